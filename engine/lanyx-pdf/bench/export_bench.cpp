// Exports a 1,000-page text document and reports pages per second.

#include <benchmark/benchmark.h>

#include "../tests/fake_layout.hpp"

namespace {

using namespace lanyx_pdf::testing;

lanyx_pdf::ExportDocument thousand_pages() {
  auto sans = instance(kSans);
  std::vector<text::TextItem> lines;
  // The 40 text items are built once and reused on every page, so the pages carry identical text.
  for (int i = 0; i < 40; ++i) {
    lines.push_back(run(
        sans, "Line " + std::to_string(i) + ": the quick brown fox jumps over the lazy dog", 10));
  }
  lanyx_pdf::ExportDocument doc;
  for (int p = 0; p < 1000; ++p) {
    auto f = a6();
    // Lines step down by 10 pt from 20 pt, so the last one (i = 39) lands at 410 pt.
    for (size_t i = 0; i < lines.size(); ++i)
      f.push({Abs::pt(20), Abs::pt(20 + 10 * double(i))}, lines[i]);
    doc.pages.push_back(make_page(f));
  }
  return doc;
}

void BM_Export1000Pages(benchmark::State& state) {
  // Built before the timed loop, so only the export is measured.
  auto doc = thousand_pages();
  lanyx_pdf::PdfOptions o;
  o.tagged = false;
  for (auto _ : state) {
    auto r = lanyx_pdf::pdf(doc, o);
    benchmark::DoNotOptimize(r);
  }
  // The 1000.0 must match the page count in thousand_pages(). kIsRate divides the total by the
  // measured time: 10 iterations in 5 s give 2,000 pages/s.
  state.counters["pages/s"] = benchmark::Counter(1000.0 * static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Export1000Pages)->Unit(benchmark::kMillisecond);

}  // namespace
