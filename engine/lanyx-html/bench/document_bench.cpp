// A generated document realized for the HTML target through the tree
// printer: an outline, then sections each with a heading, paragraphs, a
// list, a table, a block and an inline equation, an image of its own and a
// footnote, ending with the notes.
//
// Reports the wall time of the first run, of a second run of the same
// document with the caches kept, the peak resident memory, and what the
// second run found in the caches: the memoised calls it had to run again and
// the web-image cache hits (conversions and data URLs).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

#include "lanyx_html_testing/html_tree.hpp"
#include "lanyx_svg/image.hpp"
#include "lanyx_utils/memo.hpp"
#include "lanyx_utils/peak_memory.hpp"

namespace {

// A small image per section, each with its own colour so no two are equal.
std::string section_image(size_t i) {
  char colour[8];
  std::snprintf(colour, sizeof colour, "#%06zx", (i * 2654435761u) & 0xffffff);
  return std::string(
             "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"12\"><rect width=\"16\" "
             "height=\"12\" fill=\"") +
         colour + "\"/></svg>";
}

std::string make_document(size_t sections) {
  static const char* words[] = {"the", "message", "arrived", "late", "in", "evening", "and", "nobody", "answered"};
  std::string out = "#outline()\n\n";
  for (size_t i = 0; i < sections; ++i) {
    std::string n = std::to_string(i);
    out += "= Section " + n + "\n";
    for (size_t p = 0; p < 2; ++p) {
      for (size_t w = 0; w < 30; ++w) out += std::string(words[(w * 7 + i + p) % 9]) + " ";
      out += p == 0 ? "with a note.#footnote[Note " + n + ".]\n\n" : "and $a_" + n + " / b$ inline.\n\n";
    }
    out += "- first point\n- second point\n- third point\n\n";
    out += "#table(columns: 3, table.header[Name][Count][Share], [alpha], [" + n + "], [1/3], [beta], [2], [2/3])\n\n";
    out += "$ sum_(k=0)^" + n + " x_k^2 = sqrt(y + " + n + ") $\n\n";
    out += "#image(\"/img" + n + ".svg\", alt: \"Figure " + n + "\", width: 4em)\n\n";
  }
  return out;
}

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

bool realized(const std::string& source, const lanyx_html::testing::Files& files, benchmark::State& state) {
  std::string tree = lanyx_html::testing::html_tree(source, files);
  if (tree.rfind("error:", 0) == 0 || tree.find("\nerror:") != std::string::npos) {
    auto at = tree.find("error:");
    state.SkipWithError(("the document did not realize: " + tree.substr(at, tree.find('\n', at) - at)).c_str());
    return false;
  }
  // What was made, so a run that lost its sections shows it.
  auto count = [&](std::string_view needle) {
    size_t n = 0;
    for (size_t at = tree.find(needle); at != std::string::npos; at = tree.find(needle, at + 1)) ++n;
    return double(n);
  };
  state.counters["headings"] = count("\n  h2\n");
  state.counters["endnotes"] = count("\n        sup role=doc-backlink\n");
  state.counters["warnings"] = count("\nwarning:");
  benchmark::DoNotOptimize(tree);
  return true;
}

void BM_HtmlDocument(benchmark::State& state) {
  size_t sections = size_t(state.range(0));
  std::string source = make_document(sections);
  lanyx_html::testing::Files files;
  for (size_t i = 0; i < sections; ++i) files.emplace_back("/img" + std::to_string(i) + ".svg", section_image(i));
  for (auto _ : state) {
    lanyx_utils::memo::evict(0);
    auto start = std::chrono::steady_clock::now();
    if (!realized(source, files, state)) break;
    state.counters["first_s"] = seconds_since(start);

    lanyx_svg::WebImageCacheCounts before = lanyx_svg::web_image_cache_counts();
    size_t misses = lanyx_utils::memo::misses_on_this_thread();
    start = std::chrono::steady_clock::now();
    if (!realized(source, files, state)) break;
    state.counters["second_s"] = seconds_since(start);
    state.counters["second_memo_misses"] = double(lanyx_utils::memo::misses_on_this_thread() - misses);
    lanyx_svg::WebImageCacheCounts after = lanyx_svg::web_image_cache_counts();
    state.counters["second_web_image_hits"] = double(after.image_hits - before.image_hits);
    state.counters["second_web_url_hits"] = double(after.url_hits - before.url_hits);
  }
  state.counters["peak_rss_MiB"] = lanyx_utils::peak_rss_mib();
}

}  // namespace

BENCHMARK(BM_HtmlDocument)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);
