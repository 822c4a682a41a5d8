// The value model's hot paths: growing values by `+` in loops (as templates
// build documents), hashing values, searching strings with patterns and
// zipping many arrays.
// Built with the rest, run by hand; the complexity reports show appends and
// pattern searches growing linearly with their count.
#include <benchmark/benchmark.h>

#include "lanyx_library/foundations/args.hpp"
#include "lanyx_library/foundations/context.hpp"
#include "lanyx_library/foundations/func.hpp"
#include "lanyx_library/foundations/leaf_elems.hpp"
#include "lanyx_library/foundations/ops.hpp"
#include "lanyx_library/foundations/regex.hpp"
#include "lanyx_library/foundations/ty.hpp"
#include "lanyx_library/foundations/value.hpp"

namespace {

using namespace lanyx_library::foundations;

template <class MakeEmpty, class MakePiece>
void append_loop(benchmark::State& state, MakeEmpty empty, MakePiece piece) {
  for (auto _ : state) {
    Value acc = empty();
    for (int64_t i = 0; i < state.range(0); ++i) acc = std::move(ops::add(std::move(acc), piece())).value();
    benchmark::DoNotOptimize(acc);
  }
  state.SetComplexityN(state.range(0));
}

void BM_AppendStr(benchmark::State& state) {
  append_loop(state, [] { return Value::str(Str()); }, [] { return Value::str(Str("ab")); });
}
void BM_AppendBytes(benchmark::State& state) {
  append_loop(state, [] { return Value::bytes(Bytes::from({})); }, [] { return Value::bytes(Bytes::from({1, 2})); });
}
void BM_AppendArray(benchmark::State& state) {
  append_loop(state, [] { return Value::array(Array()); },
              [] { return Value::array(Array({Value::integer(1)})); });
}
void BM_AppendContent(benchmark::State& state) {
  append_loop(state, [] { return Value::content(Content::empty()); },
              [] { return Value::content(leaf::text(Str("ab"))); });
}
BENCHMARK(BM_AppendStr)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN);
BENCHMARK(BM_AppendBytes)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN);
BENCHMARK(BM_AppendArray)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN);
BENCHMARK(BM_AppendContent)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN);

// Values hashed per second: one integer, and an array of 100 of them.
void BM_HashInt(benchmark::State& state) {
  Value v = Value::integer(42);
  for (auto _ : state) benchmark::DoNotOptimize(lanyx_utils::hash::hash128(v));
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_HashInt);

void BM_HashIntArray(benchmark::State& state) {
  Array items;
  for (int64_t i = 0; i < state.range(0); ++i) items.push_back(Value::integer(i));
  Value v = Value::array(std::move(items));
  for (auto _ : state) benchmark::DoNotOptimize(lanyx_utils::hash::hash128(v));
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_HashIntArray)->Arg(100);

// The repr of `x = (x,)` nested N deep is about N^2 bytes (every level
// indents the lines inside it); the time follows the text's length.
void BM_ReprNested(benchmark::State& state) {
  Value x = Value::integer(0);
  for (int64_t i = 0; i < state.range(0); ++i) x = Value::array(Array({std::move(x)}));
  for (auto _ : state) benchmark::DoNotOptimize(x.repr());
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReprNested)->RangeMultiplier(2)->Range(250, 4000)->Complexity(benchmark::oNSquared);

// `("ab " * n + "x").ends-with(regex("\\bab"))`: a match is tried from every
// word, each attempt over the one marked copy of the text that the word
// boundary needs; 1x, 10x and 100x the words.
void BM_EndsWithWordBoundary(benchmark::State& state) {
  std::string words;
  for (int64_t i = 0; i < state.range(0); ++i) words += "ab ";
  const Str text(words + "x");
  const StrPattern pattern{Regex::create("\\bab").value()};
  for (auto _ : state) benchmark::DoNotOptimize(str::ends_with(text, pattern));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_EndsWithWordBoundary)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// Matches as long as the text that end short of its end.
void BM_EndsWithLongMatches(benchmark::State& state) {
  const Str text(std::string(size_t(state.range(0)), 'a') + "bx");
  const StrPattern pattern{Regex::create("a+b").value()};
  for (auto _ : state) benchmark::DoNotOptimize(str::ends_with(text, pattern));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_EndsWithLongMatches)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// Zipping `n` one-item arrays: the arrays are taken in one pass.
void BM_ArrayZip(benchmark::State& state) {
  static const Context nowhere;
  const NativeFuncData* zip = types::kArray.scope().get("zip")->read().as_func().native_data();
  std::vector<Value> arrays;
  for (int64_t i = 0; i < state.range(0); ++i) arrays.push_back(Value::array(Array{Value::integer(i)}));
  lanyx_library::Engine engine;
  for (auto _ : state) {
    auto r = call_native(engine, *zip, TrackedContext(nowhere), Args::from_values(lanyx_syntax::Span::detached(), arrays));
    benchmark::DoNotOptimize(r);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ArrayZip)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN);

}  // namespace
