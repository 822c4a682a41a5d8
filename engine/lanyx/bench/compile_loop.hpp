// The timed loop the document benchmarks share: the world's document is
// compiled once an iteration, each time from cold memo caches, so that every
// iteration does the whole work.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>

#include "lanyx/compile.hpp"
#include "lanyx_testing/test_world.hpp"
#include "lanyx_utils/memo.hpp"

namespace lanyx_bench {

// The pages of the last compile; 0, with the state failed, when the document
// did not compile. `caches` says whom the compile's caches are for: an
// editor's later compiles, or the compile alone, as the export's.
inline size_t compile_each_iteration(benchmark::State& state, lanyx_testing::TestWorld& world,
                                     lanyx::CacheUse caches = lanyx::CacheUse::LaterCompiles) {
  size_t pages = 0;
  for (auto _ : state) {
    lanyx_utils::memo::evict(0);
    auto result = lanyx::compile(world, lanyx::default_stages(), caches);
    if (!result.output) {
      state.SkipWithError(("the document did not compile: " + result.output.error()[0].message).c_str());
      return 0;
    }
    pages = result.output->pages().size();
    benchmark::DoNotOptimize(pages);
  }
  return pages;
}

}  // namespace lanyx_bench
