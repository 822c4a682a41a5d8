// The hot paths of the foundations: hashing, cached hashes, string copies,
// interning and memo hits. Built with the rest, run by hand.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "lanyx_utils/hash.hpp"
#include "lanyx_utils/memo.hpp"
#include "lanyx_utils/pico.hpp"
#include "lanyx_utils/str.hpp"

namespace {

using namespace lanyx_utils;

void BM_HashBytes(benchmark::State& state) {
  std::string data(size_t(state.range(0)), 'x');
  for (auto _ : state) {
    // The hasher is built anew in each iteration, so its setup and finish are part of the measured
    // time and weigh most at 16 bytes.
    hash::StableHasher h;
    h.write(data.data(), data.size());
    benchmark::DoNotOptimize(h.finish128());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_HashBytes)->Arg(16)->Arg(1024)->Arg(65536);

void BM_HashWords(benchmark::State& state) {
  for (auto _ : state) {
    hash::StableHasher h;
    for (uint64_t i = 0; i < 64; ++i) h.write_u64(i);
    benchmark::DoNotOptimize(h.finish128());
  }
}
BENCHMARK(BM_HashWords);

void BM_LazyHashCached(benchmark::State& state) {
  hash::LazyHash<std::vector<std::string>> lazy(std::vector<std::string>(1000, "entry"));
  // The first call computes the hash outside the loop, so the loop times only repeated reads.
  lazy.hash();
  for (auto _ : state) benchmark::DoNotOptimize(lazy.hash());
}
BENCHMARK(BM_LazyHashCached);

void BM_StrCopy(benchmark::State& state) {
  Str s(std::string(size_t(state.range(0)), 'y'));
  for (auto _ : state) {
    Str copy = s;
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(BM_StrCopy)->Arg(8)->Arg(64);

void BM_PicoInline(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(pico::PicoStr::intern("heading"));
}
BENCHMARK(BM_PicoInline);

// Declared ahead because the two types refer to each other: `replay` takes a `World`, and `World`
// names `WorldCall` as its `Call`.
struct World;
struct WorldCall {
  uint64_t index;
  u128 replay(const World& w) const;
  template <class H>
  void hash_into(H& h) const {
    h.write_u64(index);
  }
};
struct World {
  using Call = WorldCall;
  std::vector<uint64_t> values = std::vector<uint64_t>(64, 7);
};
// Defined after `World` is complete, since it reads `values`.
u128 WorldCall::replay(const World& w) const { return hash::hash128(w.values[index]); }

// Each read is recorded together with its value. The index is unchecked, so `n` must not exceed
// the 64 values; with every value 7, `n` = 64 sums to 448.
uint64_t sum_impl(memo::Tracked<World> w, uint64_t n) {
  uint64_t s = 0;
  for (uint64_t i = 0; i < n; ++i) s += w.record(WorldCall{i}, w.untracked().values[i]);
  return s;
}

void BM_MemoHit(benchmark::State& state) {
  static memo::Cache<uint64_t, memo::Tracked<World>, uint64_t> cache("bench sum");
  World world;
  auto n = uint64_t(state.range(0));
  // Fills the cache before timing starts, so the loop measures hits; the larger argument gives a
  // call with 64 recorded reads instead of one.
  cache.call(sum_impl, world, n);
  for (auto _ : state) benchmark::DoNotOptimize(cache.call(sum_impl, world, n));
}
BENCHMARK(BM_MemoHit)->Arg(1)->Arg(64);

}  // namespace
