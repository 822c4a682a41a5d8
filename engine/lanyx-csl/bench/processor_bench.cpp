// The processor alone on generated entries: 1,000 and 10,000 entries, each
// cited once plus repeats, in citations of one to three items, in an
// author-date style with disambiguation, a numeric style and a note style
// with positions. Reports the wall time per run and the peak memory. Also
// the markup reader on fields of 1,000 to 100,000 unclosed openers, and the
// BibLaTeX parser on 1,000 to 100,000 entries in crossref chains as long as
// the inheritance limit allows, and on one parent with a large abstract and
// 1,000 to 100,000 children.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "lanyx_csl/archive.hpp"
#include "lanyx_csl/biblatex.hpp"
#include "lanyx_csl/driver.hpp"

namespace {

using namespace lanyx_csl;

std::vector<Entry> make_entries(size_t n) {
  static const char* families[] = {"Smith", "Doe",    "Garcia",  "Müller", "Nguyen", "Rossi", "Kim",   "Okafor",
                                   "Brown", "Dubois", "Ivanova", "Tanaka", "Silva",  "Cohen", "Novak", "Larsen"};
  static const char* givens[] = {"Anna", "Ben", "Chloé", "David", "Eva", "Femi", "Gustav", "Hana", "Ivan", "Jun"};
  static const char* types[] = {"book", "article-journal", "chapter", "report", "webpage"};
  std::mt19937 rng(42);
  std::vector<Entry> out(n);
  for (size_t i = 0; i < n; i++) {
    Entry& e = out[i];
    e.key = "e" + std::to_string(i);
    e.type = types[i % 5];
    size_t authors = 1 + rng() % 4;
    std::vector<Name> list;
    for (size_t a = 0; a < authors; a++) {
      Name name;
      name.family = families[rng() % 16];
      name.given = givens[rng() % 10];
      if (rng() % 10 == 0) name.non_dropping_particle = "van";
      if (rng() % 15 == 0) name.dropping_particle = "de";
      if (rng() % 20 == 0) name.suffix = "Jr.";
      list.push_back(name);
    }
    if (e.type == "chapter") e.names["editor"] = {list.front()};
    e.names["author"] = std::move(list);
    Date d;
    DateParts p;
    p.year = 1990 + int64_t(rng() % 30);
    p.month = int(rng() % 13);
    p.has_year = true;
    d.start = p;
    e.dates["issued"] = d;
    e.ordinary["title"] = RichText::parse("A <i>study</i> of things, part " + std::to_string(i));
    e.ordinary["container-title"] = RichText::plain("Journal of Examples");
    e.ordinary["publisher"] = RichText::plain("Example Press");
    e.ordinary["publisher-place"] = RichText::plain("Bristol");
    e.numbers["volume"] = std::to_string(1 + rng() % 40);
    e.numbers["page"] = std::to_string(10 + rng() % 300) + "-" + std::to_string(320 + rng() % 50);
    if (e.type == "webpage") e.ordinary["URL"] = RichText::plain("https://example.com/" + e.key);
  }
  return out;
}

void run(benchmark::State& state, const char* style_name) {
  size_t n = size_t(state.range(0));
  auto entries = make_entries(n);
  const Style& style = BuiltinStyle::by_name(style_name)->style();
  std::mt19937 rng(7);
  // Each entry once, then a fifth of them again.
  std::vector<size_t> order;
  for (size_t i = 0; i < n; i++) order.push_back(i);
  for (size_t i = 0; i < n / 5; i++) order.push_back(rng() % n);
  for (auto _ : state) {
    Driver d;
    size_t k = 0;
    while (k < order.size()) {
      CitationRequest r{{}, &style, std::nullopt, builtin_locales(), std::nullopt};
      size_t group = 1 + rng() % 3;
      for (size_t g = 0; g < group && k < order.size(); g++, k++) {
        r.items.emplace_back();
        r.items.back().entry = &entries[order[k]];
      }
      d.citation(std::move(r));
    }
    RunOutput out = d.finish({&style, std::nullopt, builtin_locales()});
    benchmark::DoNotOptimize(out);
  }
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  state.counters["peak_MB"] = double(ru.ru_maxrss) / 1024.0;
}

void BM_APA(benchmark::State& s) { run(s, "american-psychological-association"); }
void BM_IEEE(benchmark::State& s) { run(s, "institute-of-electrical-and-electronics-engineers"); }
void BM_ChicagoNotes(benchmark::State& s) { run(s, "chicago-notes"); }

// A field of `n` opening tags and quotes that never close, each kind in
// turn, ending in one closed part: the reader should grow with the text.
void BM_UnclosedMarkup(benchmark::State& state) {
  static const char* openers[] = {"<i>", "<b>", "<sc>", "<sup>", "<sub>", "<span class=\"nocase\">", "\"", "'"};
  std::string text;
  for (int64_t k = 0; k < state.range(0); k++) text += std::string(openers[k % 8]) + "word ";
  text += "<i>end</i>";
  for (auto _ : state) benchmark::DoNotOptimize(RichText::parse(text, true, true));
  state.SetComplexityN(state.range(0));
}

// `n` books in one chain of crossref children, each listed after its parent
// (`range(1)` 1) or before it (0): the parser should grow with the file
// whatever the order.
void BM_CrossrefChains(benchmark::State& state) {
  const size_t n = size_t(state.range(0)), depth = n;
  const bool parent_first = state.range(1) != 0;
  std::string text;
  for (size_t from = 0; from < n; from += depth) {
    size_t len = std::min(depth, n - from);
    for (size_t k = 0; k < len; k++) {
      size_t i = from + (parent_first ? k : len - 1 - k);
      text += "@book{b" + std::to_string(i) + ", title = {Volume " + std::to_string(i) + "}, author = {Doe, Jane}";
      text +=
          i > from ? ", crossref = {b" + std::to_string(i - 1) + "}" : std::string(", publisher = {P}, date = {1950}");
      text += "}\n";
    }
  }
  for (auto _ : state) benchmark::DoNotOptimize(biblatex::parse(text));
  state.SetComplexityN(state.range(0));
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  state.counters["peak_MB"] = double(ru.ru_maxrss) / 1024.0;
}

// One `@collection` with an abstract of `range(1)` bytes and `range(0)`
// `@incollection` children: the children share the parent's values, so time
// and memory should grow with the children, not with children times
// abstract.
void BM_CrossrefChildren(benchmark::State& state) {
  const size_t n = size_t(state.range(0));
  std::string text = "@collection{p, title = {Collected Papers}, editor = {Roe, Rick and Doe, Jane}, abstract = {" +
                     std::string(size_t(state.range(1)), 'a') +
                     "}, publisher = {Press}, location = {Bristol}, date = {1999}, isbn = {978-0-00-000000-0}}\n";
  for (size_t i = 0; i < n; i++)
    text += "@incollection{c" + std::to_string(i) + ", crossref = {p}, title = {Chapter " + std::to_string(i) +
            "}, author = {Doe, Jane}, pages = {" + std::to_string(i) + "--" + std::to_string(i + 9) + "}}\n";
  for (auto _ : state) benchmark::DoNotOptimize(biblatex::parse(text));
  state.SetComplexityN(state.range(0));
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  state.counters["peak_MB"] = double(ru.ru_maxrss) / 1024.0;
}

BENCHMARK(BM_CrossrefChildren)
    ->ArgsProduct({{1000, 10000, 100000}, {7000, 70000}})
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_CrossrefChains)->ArgsProduct({{1000, 10000, 100000}, {1, 0}})->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_UnclosedMarkup)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_APA)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_IEEE)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ChicagoNotes)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
