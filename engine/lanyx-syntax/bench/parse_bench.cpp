// Parsing throughput on a long document, and the cost of numbering it into
// a source, so that changes to the lexer and parser show their price.
#include <benchmark/benchmark.h>

#include <string>

#include "lanyx_syntax/parser.hpp"
#include "lanyx_syntax/path.hpp"
#include "lanyx_syntax/source.hpp"

namespace {

// Each section repeats the same mix of markup, math and code, so the length grows in step with the
// number of sections. Only the section numbers differ, which keeps the labels distinct: <sec0>,
// <sec1> and so on.
std::string document(size_t sections) {
  std::string text;
  for (size_t i = 0; i < sections; i++) {
    text += "= Section " + std::to_string(i) + " <sec" + std::to_string(i) + ">\n\n";
    text += "Some *strong* and _emphasized_ text with `raw` code, a link https://example.org/x "
            "and a reference @sec0. Math like $a_1^2 + sqrt(x) / (y + 1)$ sits inline.\n\n";
    text += "- first item\n  continued\n- second item\n+ enumerated\n/ Term: description\n\n";
    text += "#let f(x, y: 2) = x + y * 3\n#for (k, v) in (a: 1, b: 2) [#k: #v]\n"
            "#show heading: it => [#it.body]\n\n";
  }
  return text;
}

void BM_ParseMarkup(benchmark::State& state) {
  // Built outside the timed loop, so that only parsing is measured.
  std::string text = document(size_t(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(lanyx_syntax::parse(text));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
// Sizes of 10 and 200 sections: as long as parsing is linear, both report about the same bytes per
// second.
BENCHMARK(BM_ParseMarkup)->Arg(10)->Arg(200);

// One kind of text at a time, about a megabyte each: prose in markup, code,
// and math, each parsed in its own mode.
std::string repeated(std::string_view unit) {
  // Whole units are appended until the text reaches 1048576 bytes, so it may run over by less than
  // one unit but never ends in the middle of one. An empty unit would never get there.
  std::string text;
  while (text.size() < (1 << 20)) text += unit;
  return text;
}

// The function passed in selects the mode, so the three benchmarks below differ only in their text
// and their parser.
void parse_loop(benchmark::State& state, const std::string& text,
                lanyx_syntax::SyntaxNode (*parse)(std::string_view)) {
  for (auto _ : state) benchmark::DoNotOptimize(parse(text));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_ParseProse(benchmark::State& state) {
  parse_loop(state,
             repeated("The quick brown fox jumps over the lazy dog, and then it rests for a while in the "
                      "shade of an old tree. A second sentence follows; it has *strong* words and _some_ "
                      "emphasis.\n\n"),
             lanyx_syntax::parse);
}
BENCHMARK(BM_ParseProse);

void BM_ParseCode(benchmark::State& state) {
  parse_loop(state,
             repeated("let total = items.map(x => x.price * 1.2).sum()\n"
                      "if total > 100 and not discount { total = total - 10 } else { total += 2.5pt }\n"
                      "let (a, b) = (calc.max(1, 2, 3), \"text\" + str(total))\n"
                      "for (k, v) in (alpha: 1, beta: 2) { result.push(k + \": \" + repr(v)) }\n"),
             lanyx_syntax::parse_code);
}
BENCHMARK(BM_ParseCode);

void BM_ParseMath(benchmark::State& state) {
  parse_loop(state,
             repeated("sum_(i=1)^n a_i^2 + sqrt(x^2 + y^2) / (1 + e^(-t)) = integral_0^infinity f(x) dif x "
                      "quad mat(1, 2; 3, 4) vec(a, b) alpha beta gamma != x' + y'' \n"),
             lanyx_syntax::parse_math);
}
BENCHMARK(BM_ParseMath);

void BM_CreateSource(benchmark::State& state) {
  using namespace lanyx_syntax;
  std::string text = document(200);
  FileId id = *FileId::make(RootedPath(ProjectRoot{}, *VirtualPath::from_str("/bench.lnx")));
  // The time covers building the source from the text, hashing it and destroying it again, as it
  // is a temporary in each round.
  for (auto _ : state) benchmark::DoNotOptimize(Source(id, text).hash());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_CreateSource);

void BM_NestedClosureDefaults(benchmark::State& state) {
  // Backtracking groups nested as defaults of defaults: linear thanks to the memo.
  std::string text = "x";
  // Each round wraps the text in one more closure: two rounds give "(a: (a: x) => a) => a". A
  // level adds 10 characters, so a depth of 40 is just 401 characters long.
  for (int64_t i = 0; i < state.range(0); i++) text = "(a: " + text + ") => a";
  for (auto _ : state) benchmark::DoNotOptimize(lanyx_syntax::parse_code(text));
}
// Four times the depth should cost about four times as much; time that doubled with each level
// would stand out at once.
BENCHMARK(BM_NestedClosureDefaults)->Arg(10)->Arg(40);

}  // namespace
