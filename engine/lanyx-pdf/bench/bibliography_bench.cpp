// A document citing every entry of a generated BibLaTeX file once, in
// paragraphs of generated text (some citations in groups of two or three),
// ending with the bibliography; compiled and exported to PDF. Entries mix
// books, articles, chapters, reports and web pages with DOIs and URLs.
//
// Reports per compile: the wall time of compile and export, the time spent
// in works generation, how often the processor ran (once: the first layout
// attempt sees no citations, the second sees them all), and the peak
// resident memory. A second compile after
// editing one paragraph (no citation changed) reports its time and whether
// the processor ran again (it should not). At 100, 1,000 and 10,000 entries,
// so that both compiles' growth shows: each should grow with the entries.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "lanyx/compile.hpp"
#include "lanyx_library/model/works.hpp"
#include "lanyx_pdf/paged.hpp"
#include "lanyx_testing/test_world.hpp"
#include "lanyx_utils/memo.hpp"
#include "lanyx_utils/peak_memory.hpp"

namespace {

namespace bib = lanyx_library::model::bibliography;

std::string make_bib(size_t n) {
  static const char* families[] = {"Smith", "Doe", "Garcia", "Mueller", "Nguyen", "Rossi", "Kim", "Okafor"};
  static const char* givens[] = {"Anna", "Ben", "Chloe", "David", "Eva", "Femi", "Gustav", "Hana"};
  static const char* types[] = {"book", "article", "incollection", "report", "online"};
  std::string out;
  for (size_t i = 0; i < n; i++) {
    std::string type = types[i % 5];
    out += "@" + type + "{e" + std::to_string(i) + ",\n  author = {";
    size_t authors = 1 + (i * 7) % 3;
    for (size_t a = 0; a < authors; a++) {
      if (a) out += " and ";
      out += std::string(families[(i + a * 3) % 8]) + ", " + givens[(i * 5 + a) % 8];
    }
    out += "},\n  title = {A study of things, part " + std::to_string(i) + "},\n";
    out += "  year = {" + std::to_string(1990 + i % 30) + "},\n";
    if (type == "article") out += "  journal = {Journal of Examples}, volume = {" + std::to_string(1 + i % 40) + "},\n";
    if (type == "book" || type == "incollection") out += "  publisher = {Example Press}, location = {Bristol},\n";
    if (type == "incollection") out += "  booktitle = {Collected Examples}, editor = {Roe, Rick},\n";
    if (i % 3 == 0) out += "  doi = {10.1000/ex." + std::to_string(i) + "},\n";
    if (type == "online" || i % 4 == 0) out += "  url = {https://example.com/e" + std::to_string(i) + "},\n";
    out += "  pages = {" + std::to_string(10 + i % 300) + "--" + std::to_string(320 + i % 50) + "}\n}\n";
  }
  return out;
}

std::string make_document(size_t n, const char* style, const std::string& edit) {
  std::string out = "#set text(font: \"DejaVu Sans\", size: 11pt)\n";
  static const char* words[] = {"the", "message", "arrived", "late", "in", "evening", "and", "nobody", "answered"};
  size_t k = 0;
  size_t para = 0;
  while (k < n) {
    out += para == 0 ? edit : "";
    for (size_t w = 0; w < 40; w++) out += std::string(words[(w * 7 + para) % 9]) + " ";
    size_t group = 1 + para % 3;
    for (size_t g = 0; g < group && k < n; g++, k++) out += "@e" + std::to_string(k);
    out += ".\n\n";
    para++;
  }
  out += "#bibliography(\"refs.bib\", style: \"" + std::string(style) + "\")\n";
  return out;
}

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

bool compile_to_pdf(lanyx_testing::TestWorld& world, benchmark::State& state) {
  auto result = lanyx::compile(world);
  if (!result.output) {
    state.SkipWithError(("the document did not compile: " + result.output.error()[0].message).c_str());
    return false;
  }
  auto pdf = lanyx_pdf::pdf(*result.output, lanyx_pdf::PdfOptions{});
  if (!pdf) {
    state.SkipWithError("the document did not export");
    return false;
  }
  benchmark::DoNotOptimize(pdf);
  return true;
}

void run(benchmark::State& state, const char* style) {
  size_t n = size_t(state.range(0));
  for (auto _ : state) {
    lanyx_utils::memo::evict(0);
    lanyx_testing::TestWorld world(lanyx_library::LibraryBuilder(lanyx::ROUTINES()).build());
    world.add_font_path("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    world.add_file("/refs.bib", make_bib(n));
    world.add_source("/main.lnx", make_document(n, style, ""));
    double generation = bib::generation_seconds();
    size_t first_runs = bib::processor_runs();
    auto start = std::chrono::steady_clock::now();
    if (!compile_to_pdf(world, state)) break;
    state.counters["first_s"] = seconds_since(start);
    state.counters["generation_s"] = bib::generation_seconds() - generation;
    state.counters["processor_runs"] = double(bib::processor_runs() - first_runs);

    // The same citations after an edit of the first paragraph.
    world.add_source("/main.lnx", make_document(n, style, "Edited. "));
    size_t runs = bib::processor_runs();
    start = std::chrono::steady_clock::now();
    if (!compile_to_pdf(world, state)) break;
    state.counters["edited_s"] = seconds_since(start);
    state.counters["edited_processor_runs"] = double(bib::processor_runs() - runs);
  }
  state.counters["peak_rss_MiB"] = lanyx_utils::peak_rss_mib();
}

void BM_Apa(benchmark::State& state) { run(state, "american-psychological-association"); }
void BM_Ieee(benchmark::State& state) { run(state, "institute-of-electrical-and-electronics-engineers"); }

}  // namespace

BENCHMARK(BM_Apa)->Arg(100)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ieee)->Arg(100)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
