// Throughput of the private copy and of its fingerprint on a database of a
// realistic size (tens of megabytes), with the product's step size and pause.
#include <benchmark/benchmark.h>

#include "cv_source_mac/snapshot.hpp"
#include "cv_testkit/chat_db.hpp"
#include "cv_testkit/mac_home.hpp"
#include "cv_testkit/temp_dir.hpp"

namespace {

struct Source {
  cv_testkit::MacHome home;
  cv_testkit::TempDir out{"cv-snap-bench"};
  Source() {
    auto db = home.create_chat_db();
    db.exec("BEGIN");
    for (int i = 0; i < 40000; ++i)
      db.add_message({{"text", std::string(800, static_cast<char>('a' + i % 26))},
                      {"date", int64_t{i} * 1000000000}});
    db.exec("COMMIT");
  }
};

Source& source() {
  static Source s;
  return s;
}

void BM_Snapshot(benchmark::State& state) {
  Source& s = source();
  cv_source_mac::SnapshotOptions options;
  options.home = s.home.home();
  for (auto _ : state) {
    auto info = cv_source_mac::snapshot(s.home.chat_db_path(), s.out / "current.db", options);
    if (!info.ok()) state.SkipWithError(info.error().display().c_str());
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(std::filesystem::file_size(s.home.chat_db_path())));
}
BENCHMARK(BM_Snapshot)->Unit(benchmark::kMillisecond);

void BM_Sha256File(benchmark::State& state) {
  Source& s = source();
  for (auto _ : state) benchmark::DoNotOptimize(cv_source_mac::sha256_file(s.home.chat_db_path()));
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(std::filesystem::file_size(s.home.chat_db_path())));
}
BENCHMARK(BM_Sha256File)->Unit(benchmark::kMillisecond);

}  // namespace
