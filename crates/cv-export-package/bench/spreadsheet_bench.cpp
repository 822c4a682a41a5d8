// messages.csv for a large archive: one pass, one row in memory at a time.
#include <benchmark/benchmark.h>

#include "cv_export_package/spreadsheet.hpp"
#include "cv_testkit/archive_builder.hpp"
#include "cv_testkit/temp_dir.hpp"

namespace {

// Message i goes to conversation i % 20 + 1, which spreads the messages evenly over the 20, 37
// seconds apart. Each tenth one carries an attachment id for which no attachment is added to the
// archive.
cv_model::Archive big_archive(int64_t messages) {
  cv_testkit::ArchiveBuilder b;
  b.handle(1, "+15550001111", "Ann");
  for (int64_t c = 1; c <= 20; ++c) b.conversation(c, std::nullopt, {1});
  const auto start = cv_testkit::utc(2020, 1, 1);
  for (int64_t i = 1; i <= messages; ++i) {
    auto& m = b.message(i, i % 20 + 1, start.plus(i * 37),
                        "a message of ordinary length, with a comma and \"quotes\"");
    if (i % 10 == 0) m.attachments = {cv_model::AttachmentId(i)};
  }
  return b.build();
}

// The archive and the folder are made before the loop, so their cost stays out of the timing. Each
// round writes the same file name, and the item count makes the reported rate messages per second.
void BM_WriteCsvFile(benchmark::State& state) {
  const auto archive = big_archive(state.range(0));
  cv_model::ExportOptions options;
  options.display_zone = "Europe/Berlin";
  cv_testkit::TempDir dir;
  auto folder = cv_core::HeldFolder::open(dir.path());
  if (!folder.ok()) {
    state.SkipWithError("cannot open the folder");
    return;
  }
  for (auto _ : state) {
    auto counts = cv_export_package::write_csv_file(archive, {}, options, *folder, "messages.csv");
    benchmark::DoNotOptimize(counts);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WriteCsvFile)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
