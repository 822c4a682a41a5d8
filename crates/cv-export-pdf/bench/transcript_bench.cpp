// Renders synthetic transcripts of 1,000, 10,000 and 20,000 messages end to
// end (build, compile, PDF) and reports wall time, pages and the process's
// peak resident memory. The mix is meant to look like a real chat: two
// people, replies, reactions, edits, a day change every forty messages, about
// one message in twelve with Hebrew or Arabic words and some emoji.
//
// With CORVANE_BENCH_PDF_DIR set, each size's PDF is written there as
// transcript-<messages>.pdf, so that two builds' documents can be compared.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "cv_export_pdf/transcript.hpp"
#include "cv_testkit/archive_builder.hpp"

namespace {

using cv_testkit::ArchiveBuilder;

const char* kWords[] = {"meet",  "tomorrow", "coffee", "sounds", "great", "train",  "late", "dinner",
                        "photo", "weekend",  "call",   "later",  "okay",  "thanks", "see",  "soon"};

std::string sentence(int i) {
  std::string s;
  int n = 4 + (i * 7) % 18;
  for (int w = 0; w < n; ++w) {
    if (w) s += ' ';
    s += kWords[(i * 31 + w * 17) % 16];
  }
  if (i % 12 == 5) s += (i % 24 == 5) ? " שלום חבר" : " مرحبا صديقي";
  if (i % 9 == 2) s += " 😀";
  if (i % 15 == 7) s += " 👍🏽";
  return s;
}

cv_model::Archive synthetic(int messages) {
  ArchiveBuilder b;
  b.handle(1, "+15550001", "Ann");
  auto& c = b.conversation(10, {}, {1});
  c.service_name = "iMessage";
  c.message_count = uint64_t(messages);
  auto start = cv_testkit::utc(2024, 1, 1, 8);
  for (int i = 0; i < messages; ++i) {
    // Forty messages a day, eighteen minutes apart.
    auto at = cv_core::UtcInstant::from_unix_nanos(*start.unix_nanos() + int64_t(i / 40) * 86'400'000'000'000 +
                                                   int64_t(i % 40) * 1'080'000'000'000);
    auto& m = b.message(1000 + i, 10, at, sentence(i));
    m.guid = "m" + std::to_string(1000 + i);
    if (i % 2) {
      m.sender = cv_model::Sender::of_handle(cv_model::HandleId(1));
      m.incoming = true;
    }
    if (i % 10 == 3 && i > 0) m.reply = cv_model::ReplyLink{"m" + std::to_string(1000 + i - 1), 0, std::nullopt};
    if (i % 8 == 1) {
      cv_model::Reaction r;
      r.id = cv_model::MessageId(900000 + i);
      r.sender = cv_model::Sender::of_handle(cv_model::HandleId(1));
      r.kind = cv_model::ReactionKind::of(cv_model::ReactionKind::Love);
      r.date = cv_testkit::stamp(at);
      m.reactions.push_back(r);
    }
    if (i % 25 == 4) {
      m.edited = cv_testkit::stamp(at);
      m.edits.push_back(cv_model::EditRevision{std::nullopt, at, sentence(i + 1)});
    }
  }
  b.base().source.snapshot_taken_at = start;
  return b.build();
}

long peak_rss_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

void BM_RenderTranscript(benchmark::State& state) {
  auto archive = synthetic(int(state.range(0)));
  cv_model::ExportOptions options;
  options.app_name = "Corvane";
  options.app_version = "1.0.0";
  cv_export_pdf::PdfOptions pdf;
  pdf.export_id = "BENCH";
  pdf.thumbnail_size = 144;
  uint64_t pages = 0;
  std::vector<uint8_t> pdf_bytes;
  for (auto _ : state) {
    auto rendered = cv_export_pdf::render_transcript(archive, {}, options, pdf);
    if (!rendered) {
      state.SkipWithError(rendered.error().display().c_str());
      return;
    }
    pages = rendered->report.pages;
    benchmark::DoNotOptimize(rendered->pdf.data());
    pdf_bytes = std::move(rendered->pdf);
  }
  if (const char* dir = std::getenv("CORVANE_BENCH_PDF_DIR"); dir && *dir && !pdf_bytes.empty()) {
    std::string path = std::string(dir) + "/transcript-" + std::to_string(state.range(0)) + ".pdf";
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(pdf_bytes.data()), std::streamsize(pdf_bytes.size()));
  }
  state.counters["pages"] = double(pages);
  state.counters["peak_rss_MB"] = double(peak_rss_mb());
}

BENCHMARK(BM_RenderTranscript)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// One message of "a", that many U+0301 combining acute accents and " tail":
// one grapheme cluster as long as a message can make it. Run one size per
// process (--benchmark_filter) for its own peak.
void BM_RenderLongCluster(benchmark::State& state) {
  ArchiveBuilder b;
  b.handle(1, "+15550001", "Ann");
  auto& c = b.conversation(10, {}, {1});
  c.service_name = "iMessage";
  c.message_count = 1;
  auto at = cv_testkit::utc(2024, 1, 1, 8);
  std::string text = "a";
  for (int64_t i = 0; i < state.range(0); ++i) text += "\xCC\x81";
  text += " tail";
  b.message(1000, 10, at, text).guid = "m1000";
  b.base().source.snapshot_taken_at = at;
  auto archive = b.build();
  cv_model::ExportOptions options;
  options.app_name = "Corvane";
  options.app_version = "1.0.0";
  cv_export_pdf::PdfOptions pdf;
  pdf.export_id = "BENCH";
  for (auto _ : state) {
    auto rendered = cv_export_pdf::render_transcript(archive, {}, options, pdf);
    if (!rendered) {
      state.SkipWithError(rendered.error().display().c_str());
      return;
    }
    benchmark::DoNotOptimize(rendered->pdf.data());
  }
  state.counters["peak_rss_MB"] = double(peak_rss_mb());
}

BENCHMARK(BM_RenderLongCluster)
    ->Arg(2000)
    ->Arg(10000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
