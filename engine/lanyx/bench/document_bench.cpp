// Lays out a generated transcript-like document of about 1,000 pages:
// numbered headings, paragraphs of running text, bullet and numbered lists,
// and a footer showing "Page N of M" with the final page count. It runs on
// one thread and on all cores; memoisation is cleared before every
// iteration, so each one lays out the whole document. Besides the wall
// time it reports the process's peak resident memory.
#include <benchmark/benchmark.h>
#include <tbb/global_control.h>
#include <tbb/info.h>

#include "compile_loop.hpp"
#include "lanyx_testing/test_world.hpp"
#include "lanyx_utils/peak_memory.hpp"

namespace {

// Each section fills about two thirds of an A4 page.
constexpr int kSections = 1660;

std::string source() {
  return "#set text(font: \"DejaVu Sans\", size: 11pt)\n"
         "#set heading(numbering: \"1.\")\n"
         "#set page(footer: context align(center, counter(page).display(\"Page 1 of 1\", "
         "both: true)))\n"
         "#let words = (\"the\", \"message\", \"arrived\", \"late\", \"in\", \"evening\", "
         "\"and\", \"nobody\", \"answered\", \"until\", \"morning\", \"when\", \"everyone\", "
         "\"wrote\", \"back\", \"at\", \"once\", \"about\", \"plans\", \"for\", \"weekend\")\n"
         "#let para(seed, n) = range(n).map(i => words.at(calc.rem(i * 7 + seed, "
         "words.len()))).join(\" \") + \".\"\n"
         "#for s in range(" +
         std::to_string(kSections) +
         ") [\n"
         "  = Conversation #s\n"
         "  #para(s, 90)\n\n"
         "  #para(s + 3, 70)\n\n"
         "  - #para(s + 1, 8)\n"
         "  - #para(s + 2, 12)\n"
         "  + #para(s + 4, 6)\n"
         "  + #para(s + 5, 9)\n\n"
         "  #para(s + 6, 60)\n"
         "]\n";
}

void BM_ThousandPages(benchmark::State& state) {
  lanyx_testing::TestWorld world(lanyx_library::LibraryBuilder(lanyx::ROUTINES()).build());
  world.add_font_path("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  world.add_source("/main.lnx", source());
  size_t threads = state.range(0) == 0 ? size_t(tbb::info::default_concurrency()) : size_t(state.range(0));
  tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
  size_t pages = lanyx_bench::compile_each_iteration(state, world);
  state.counters["pages"] = double(pages);
  state.counters["threads"] = double(threads);
  state.counters["peak_rss_MiB"] = lanyx_utils::peak_rss_mib();
}

// Footnotes by the hundred on small pages: each in a paragraph of its own,
// or all in one breakable block, whose markers move on column after column
// as their entries take the room at the foot. The growth from one count to
// the next shows how the holding back of entries scales.
std::string footnotes(bool one_block, int count) {
  std::string notes;
  for (int i = 0; i < count; ++i) {
    notes += "M#footnote[E #lorem(" + std::to_string(2 + i % 5) + ")]";
    notes += one_block ? " " : "\n\n";
  }
  return "#set page(width: 220pt, height: 180pt, margin: 15pt)\n"
         "#set text(font: \"DejaVu Sans\", size: 8pt)\n#lorem(60)\n\n" +
         (one_block ? "#block[" + notes + "]" : notes);
}

void BM_Footnotes(benchmark::State& state) {
  lanyx_testing::TestWorld world(lanyx_library::LibraryBuilder(lanyx::ROUTINES()).build());
  world.add_font_path("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  world.add_source("/main.lnx", footnotes(state.range(0) != 0, int(state.range(1))));
  size_t pages = lanyx_bench::compile_each_iteration(state, world);
  state.counters["pages"] = double(pages);
  state.counters["peak_rss_MiB"] = lanyx_utils::peak_rss_mib();
}

}  // namespace

// 1: one thread; 0: all cores. One iteration each: a run takes seconds.
BENCHMARK(BM_ThousandPages)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
// {0: paragraphs, 1: one block} x markers.
BENCHMARK(BM_Footnotes)
    ->Args({0, 100})
    ->Args({0, 1000})
    ->Args({0, 10000})
    ->Args({1, 50})
    ->Args({1, 100})
    ->Args({1, 200})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
