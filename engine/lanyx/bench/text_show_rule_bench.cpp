// Compiles one paragraph of N words under a text show rule that replaces
// every word ("a" into [b]), next to the same paragraph without the rule and
// to a word-boundary pattern and to words holding three matches each
// ("banana"), and to two rules whose matches overlap in every word. Every
// match of a run is replaced in one pass over its text, so the time should
// grow linearly with N: compare 500 and 5,000 (and 50,000). Memoisation is cleared before every iteration,
// so each one compiles the whole document.
#include <benchmark/benchmark.h>

#include <string>

#include "compile_loop.hpp"
#include "lanyx_testing/test_world.hpp"

namespace {

std::string paragraph(const std::string& rule, const std::string& word, int64_t n) {
  std::string source =
      "#set page(width: 300pt, height: auto)\n#set text(font: \"DejaVu Sans\", size: 10pt)\n" + rule + "\n";
  for (int64_t i = 0; i < n; ++i) source += (i ? " " : "") + word;
  return source + "\n";
}

void compile_each_iteration(benchmark::State& state, const std::string& source, int64_t matches) {
  lanyx_testing::TestWorld world(lanyx_library::LibraryBuilder(lanyx::ROUTINES()).build());
  world.add_font_path("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  world.add_source("/main.lnx", source);
  lanyx_bench::compile_each_iteration(state, world);
  state.counters["matches"] = double(matches);
  state.SetComplexityN(state.range(0));
}

void BM_WordsWithoutRule(benchmark::State& state) {
  compile_each_iteration(state, paragraph("", "a", state.range(0)), 0);
}

void BM_EveryWordShown(benchmark::State& state) {
  compile_each_iteration(state, paragraph("#show \"a\": [b]", "a", state.range(0)), state.range(0));
}

void BM_EveryWordAtAWordBoundary(benchmark::State& state) {
  compile_each_iteration(state, paragraph("#show regex(\"\\\\ba\\\\b\"): [b]", "a", state.range(0)), state.range(0));
}

// Two rules whose matches overlap in every word ("abab": the inner rule's
// "ab" ends inside the outer rule's word), so the outer rule is searched
// again from inside each of its matches, over a text marked once for its
// word boundary.
void BM_OverlappingRulesAtAWordBoundary(benchmark::State& state) {
  compile_each_iteration(state,
                         paragraph("#show regex(\"\\\\w+\\\\b\"): [W]\n#show \"ab\": [X]", "abab", state.range(0) / 2),
                         state.range(0));
}

void BM_ThreeMatchesInEachWord(benchmark::State& state) {
  compile_each_iteration(state, paragraph("#show \"a\": [o]", "banana", state.range(0) / 3), state.range(0));
}

}  // namespace

// The argument is the number of matches (of words, for the plain paragraph).
BENCHMARK(BM_WordsWithoutRule)
    ->Arg(500)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Complexity(benchmark::oN);
BENCHMARK(BM_EveryWordShown)
    ->Arg(500)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Complexity(benchmark::oN);
BENCHMARK(BM_EveryWordAtAWordBoundary)
    ->Arg(500)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Complexity(benchmark::oN);
// 1x, 10x and 100x the matches.
BENCHMARK(BM_OverlappingRulesAtAWordBoundary)
    ->Arg(500)
    ->Arg(5000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Complexity(benchmark::oN);
BENCHMARK(BM_ThreeMatchesInEachWord)
    ->Arg(501)
    ->Arg(5001)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Complexity(benchmark::oN);
