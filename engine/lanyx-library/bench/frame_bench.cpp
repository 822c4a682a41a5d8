// Frames on the layout road: building a page of lines, hashing it the first
// time (the item list is walked) and again (the cached list hash is read),
// and copying it (the list is shared). Built with the rest, run by hand; a
// repeated hash should cost the same whatever the item count.
#include <benchmark/benchmark.h>

#include "lanyx_library/layout/frame.hpp"

namespace {

using namespace lanyx_library::layout;
using lanyx_library::introspection::Location;
using lanyx_library::introspection::Tag;

Frame page(int64_t lines) {
  Frame f = Frame::soft({Abs::pt(595), Abs::pt(842)});
  for (int64_t i = 0; i < lines; ++i) {
    Frame line = Frame::hard({Abs::pt(500), Abs::pt(12)});
    line.push(Point::zero(), Tag::end(Location{uint64_t(i + 1)}, uint64_t(i), {true, true}));
    f.push_frame({Abs::pt(40), Abs::pt(double(i) * 14)}, std::move(line));
  }
  return f;
}

void BM_BuildPage(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(page(state.range(0)));
  state.SetComplexityN(state.range(0));
}

void BM_FirstHash(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Frame f = page(state.range(0));
    state.ResumeTiming();
    benchmark::DoNotOptimize(hash128(f));
  }
  state.SetComplexityN(state.range(0));
}

void BM_CachedHash(benchmark::State& state) {
  Frame f = page(state.range(0));
  (void)hash128(f);
  for (auto _ : state) benchmark::DoNotOptimize(hash128(f));
}

void BM_CopyFrame(benchmark::State& state) {
  Frame f = page(state.range(0));
  for (auto _ : state) {
    Frame copy = f;
    benchmark::DoNotOptimize(copy);
  }
}

BENCHMARK(BM_BuildPage)->RangeMultiplier(4)->Range(16, 1024)->Complexity();
BENCHMARK(BM_FirstHash)->RangeMultiplier(4)->Range(16, 1024)->Complexity();
BENCHMARK(BM_CachedHash)->Arg(16)->Arg(1024);
BENCHMARK(BM_CopyFrame)->Arg(1024);

}  // namespace

