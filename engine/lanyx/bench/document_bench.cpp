// Lays out a generated document of about 1,000 pages, on one thread and on
// all cores. Each run of the document holds blocks for four pages, so there
// are 250 page runs to spread over the pool. Memoisation is cleared before
// every iteration: each one lays out the whole document.
#include <benchmark/benchmark.h>
#include <tbb/global_control.h>
#include <tbb/info.h>

#include "lanyx/compile.hpp"
#include "lanyx_testing/test_world.hpp"
#include "lanyx_utils/memo.hpp"

namespace {

void BM_ThousandPages(benchmark::State& state) {
  lanyx_testing::TestWorld world(lanyx_library::LibraryBuilder(lanyx::ROUTINES()).build());
  world.add_source(
      "/main.lnx",
      "#for run in range(250) [\n"
      "  #for i in range(8) [#block(height: 300pt, breakable: false)[#metadata(i) <b>]]\n"
      "  #pagebreak()\n"
      "]");
  size_t threads =
      state.range(0) == 0 ? size_t(tbb::info::default_concurrency()) : size_t(state.range(0));
  tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
  size_t pages = 0;
  for (auto _ : state) {
    lanyx_utils::memo::evict(0);
    auto result = lanyx::compile(world);
    if (!result.output) {
      state.SkipWithError("the document did not compile");
      break;
    }
    pages = result.output->pages().size();
    benchmark::DoNotOptimize(pages);
  }
  state.counters["pages"] = double(pages);
  state.counters["threads"] = double(threads);
}

}  // namespace

// 1: one thread; 0: all cores.
BENCHMARK(BM_ThousandPages)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
