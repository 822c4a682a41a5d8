// Loops that join what their bodies give: content pieces, strings, arrays
// and argument lists, in every loop form, and loops that grow a value of
// their own (`c = c + x`, `c = x + c`, `fold`), at 1,000, 10,000 and 100,000
// iterations. The complexity reports show the time growing linearly with the
// count, and `peak_MiB` the most memory one evaluation held at once (the
// result and what it took to make it), which must grow with the result
// too; the document one lays the joined content out as well.
// Built with the rest, run by hand.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>

#ifdef CORVANE_FAST_ALLOCATOR
#include <jemalloc/jemalloc.h>
#endif

#include "compile_loop.hpp"
#include "lanyx/compile.hpp"
#include "lanyx_eval/eval.hpp"
#include "lanyx_library/library.hpp"
#include "lanyx_testing/test_world.hpp"

namespace {

namespace fd = lanyx_library::foundations;

// Each source holds `N` where the iteration count goes. While loops stop at
// 10,000 runs of a body, so the while form nests a loop of ten in each run.
struct Form {
  const char* name;
  const char* source;
};
constexpr Form kForms[] = {
    {"for-content", "for i in range(N) [w#i ]"},
    {"for-code-block", "for i in range(N) { [w#i ]; [x] }"},
    {"for-nested", "for i in range(int(N / 100)) { for j in range(100) { [w#j ] } }"},
    {"while-nested",
     "let i = 0; while i < int(N / 10) { i += 1; let j = 0; while j < 10 { j += 1; [w#j ] } }"},
    {"add-assign", "let c = []; for i in range(N) { c += [w#i ] }; c"},
    {"assign-append", "let c = []; for i in range(N) { c = c + [w#i ] }; c"},
    {"assign-prepend", "let c = []; for i in range(N) { c = [w#i ] + c }; c"},
    {"assign-array", "let a = (); for i in range(N) { a = a + (i,) }; a"},
    {"fold-content", "range(N).fold([], (acc, i) => acc + [w#i ])"},
    {"fold-array", "range(N).fold((), (acc, i) => acc + (i,))"},
    {"for-str", "for i in range(N) { str(i) }"},
    {"for-array", "for i in range(N) { (i,) }"},
    {"for-args", "for i in range(N) { arguments(i) }"},
};

// The most the calling thread has held at once since the last reset, in
// MiB (the evaluation runs on it); zero where the allocator cannot tell.
void reset_peak() {
#ifdef CORVANE_FAST_ALLOCATOR
  mallctl("thread.peak.reset", nullptr, nullptr, nullptr, 0);
#endif
}
double peak_mib() {
  uint64_t bytes = 0;
#ifdef CORVANE_FAST_ALLOCATOR
  size_t size = sizeof bytes;
  if (mallctl("thread.peak.read", &bytes, &size, nullptr, 0) != 0) bytes = 0;
#endif
  return double(bytes) / (1024.0 * 1024.0);
}

std::string with_count(const char* source, int64_t n) {
  std::string text = source;
  std::string count = std::to_string(n);
  for (size_t at = text.find('N'); at != std::string::npos; at = text.find('N', at + count.size())) {
    text.replace(at, 1, count);
  }
  return text;
}

void loop_join(benchmark::State& state, const Form& form) {
  std::string text = with_count(form.source, state.range(0));
  static const lanyx_library::LazyLibrary library(lanyx_library::LibraryBuilder(lanyx_eval::routines()).build());
  double peak = 0;
  for (auto _ : state) {
    // From cold caches, so that every iteration evaluates the whole loop.
    lanyx_utils::memo::evict(0);
    reset_peak();
    {
      lanyx_library::Engine engine;
      engine.library = &library;
      auto v = lanyx_eval::eval_string(engine, text, lanyx_syntax::Span::detached(), lanyx_syntax::SyntaxMode::Code,
                                       fd::Scope());
      if (!v) {
        state.SkipWithError(("the loop did not evaluate: " + v.error().front().message).c_str());
        return;
      }
      benchmark::DoNotOptimize(*v);
    }
    peak = std::max(peak, peak_mib());
  }
  state.counters["peak_MiB"] = peak;
  state.SetComplexityN(state.range(0));
}

// One family per form, so that each gets a complexity fit of its own.
const bool kRegistered = [] {
  for (const Form& form : kForms) {
    benchmark::RegisterBenchmark(("BM_LoopJoin/" + std::string(form.name)).c_str(),
                                 [&form](benchmark::State& state) { loop_join(state, form); })
        ->RangeMultiplier(10)
        ->Range(1000, 100000)
        ->Complexity(benchmark::oN)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

// The joined content of a markup loop laid out into pages.
void BM_LoopJoinDocument(benchmark::State& state) {
  lanyx_testing::TestWorld world(lanyx_library::LibraryBuilder(lanyx::ROUTINES()).build());
  world.add_font_path("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  world.add_source("/main.lnx", "#set text(font: \"DejaVu Sans\")\n#let c = for i in range(" +
                                    std::to_string(state.range(0)) + ") [w#i ]\n#c\n");
  size_t pages = lanyx_bench::compile_each_iteration(state, world);
  state.counters["pages"] = double(pages);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LoopJoinDocument)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace
