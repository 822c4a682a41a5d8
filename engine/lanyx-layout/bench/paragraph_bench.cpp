// Lays out many paragraphs of mixed Latin, Hebrew and Arabic text and
// reports paragraphs per second. Run by hand; never part of the tests.
#include <benchmark/benchmark.h>

#include "par_fixture.hpp"

namespace {

using lanyx_layout::inline_::testing::LayOptions;
using lanyx_layout::inline_::testing::prepared;
using lanyx_layout::inline_::testing::relayout;

const char* const kParagraphs[] = {
    "The quick brown fox jumps over the lazy dog, and שלום עולם is Hebrew for hello world, while "
    "مرحبا بالعالم says the same in Arabic; numbers like 1234 and 56.78 stay left to right.",
    "Typesetting mixes scripts all the time: גם עברית וגם العربية appear in one line with English, "
    "and the paragraph breaks them into lines of about the same width.",
    "Short paragraph with عربي and עברית.",
};

void BM_MixedParagraphs(benchmark::State& state) {
  LayOptions options;
  options.width_pt = 200;
  options.base.justify = state.range(1) != 0;
  size_t count = size_t(state.range(0));
  // Evaluated and realized once: the loop measures paragraph layout alone.
  std::vector<lanyx_layout::inline_::testing::Prepared> paragraphs;
  for (const char* text : kParagraphs) paragraphs.push_back(prepared(text));
  for (auto _ : state) {
    size_t lines = 0;
    for (size_t i = 0; i < count; ++i)
      lines += relayout(paragraphs[i % paragraphs.size()], options);
    benchmark::DoNotOptimize(lines);
  }
  state.counters["paragraphs/s"] =
      benchmark::Counter(double(count) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MixedParagraphs)
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
