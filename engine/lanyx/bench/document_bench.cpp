// Lays out a generated transcript-like document of about 1,000 pages:
// numbered headings, paragraphs of running text, bullet and numbered lists,
// and a footer showing "Page N of M" with the final page count. It runs on
// one thread and on all cores; memoisation is cleared before every
// iteration, so each one lays out the whole document. Besides the wall
// time it reports the process's peak resident memory.
#include <benchmark/benchmark.h>
#include <tbb/global_control.h>
#include <tbb/info.h>

#include <algorithm>

#include "compile_loop.hpp"
#include "lanyx_testing/test_world.hpp"
#include "lanyx_utils/peak_memory.hpp"

namespace {

// Each section fills about two thirds of an A4 page.
constexpr int kSections = 1660;

std::string source() {
  return "#set text(font: \"DejaVu Sans\", size: 11pt)\n"
         "#set heading(numbering: \"1.\")\n"
         "#set page(footer: context align(center, counter(page).display(\"Page 1 of 1\", "
         "both: true)))\n"
         "#let words = (\"the\", \"message\", \"arrived\", \"late\", \"in\", \"evening\", "
         "\"and\", \"nobody\", \"answered\", \"until\", \"morning\", \"when\", \"everyone\", "
         "\"wrote\", \"back\", \"at\", \"once\", \"about\", \"plans\", \"for\", \"weekend\")\n"
         "#let para(seed, n) = range(n).map(i => words.at(calc.rem(i * 7 + seed, "
         "words.len()))).join(\" \") + \".\"\n"
         "#for s in range(" +
         std::to_string(kSections) +
         ") [\n"
         "  = Conversation #s\n"
         "  #para(s, 90)\n\n"
         "  #para(s + 3, 70)\n\n"
         "  - #para(s + 1, 8)\n"
         "  - #para(s + 2, 12)\n"
         "  + #para(s + 4, 6)\n"
         "  + #para(s + 5, 9)\n\n"
         "  #para(s + 6, 60)\n"
         "]\n";
}

void BM_ThousandPages(benchmark::State& state) {
  lanyx_testing::TestWorld world(lanyx_library::LibraryBuilder(lanyx::ROUTINES()).build());
  world.add_font_path("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  world.add_source("/main.lnx", source());
  size_t threads = state.range(0) == 0 ? size_t(tbb::info::default_concurrency()) : size_t(state.range(0));
  tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
  size_t pages = lanyx_bench::compile_each_iteration(state, world);
  state.counters["pages"] = double(pages);
  state.counters["threads"] = double(threads);
  state.counters["peak_rss_MiB"] = lanyx_utils::peak_rss_mib();
}

// Footnotes by the hundred on small pages: each in a paragraph of its own,
// or all in one breakable block, whose markers move on column after column
// as their entries take the room at the foot. The growth from one count to
// the next shows how the holding back of entries scales.
std::string footnotes(bool one_block, int count) {
  std::string notes;
  for (int i = 0; i < count; ++i) {
    notes += "M#footnote[E #lorem(" + std::to_string(2 + i % 5) + ")]";
    notes += one_block ? " " : "\n\n";
  }
  return "#set page(width: 220pt, height: 180pt, margin: 15pt)\n"
         "#set text(font: \"DejaVu Sans\", size: 8pt)\n#lorem(60)\n\n" +
         (one_block ? "#block[" + notes + "]" : notes);
}

// One breakable holder of many footnoted lines: a block of paragraphs, a
// list, or a table whose header repeats on every page. Each entry placed
// makes the holder's page smaller, and the holder is resumed there; the
// cost must grow with the notes, not with their square. Without the notes
// the same document shows what the entries add. The holder's text with each
// marker's number as a superscript and each entry (its number first) as a
// paragraph of its own after its line, all as body text, shows what the
// notes' text costs without footnotes: each attempt at the footnoted holder
// should cost about as much, and it takes two, the second with the numbers
// the first found.
enum class Holder {
  Block = 2,
  List = 3,
  Table = 4,
  NestedBlocks = 5,
  OneCell = 6,
  OneCellWithGutters = 7,
  Quote = 8,
  Columns = 9,
  BlockAsBodyText = 10,
  QuoteInOneCell = 11,
  ListAsBodyText = 12,
  TableAsBodyText = 13,
  NoHolder = 14
};

std::string held_footnotes(Holder holder, int count, bool notes) {
  auto note = [&](int i) {
    return notes ? "#footnote[Note " + std::to_string(i) + " with some words in it.]" : std::string();
  };
  // A marker's number and its entry as body text, the entry a paragraph
  // `apart` from the line of its marker.
  auto as_body_text = [&](int i, const std::string& apart) {
    if (!notes) return std::string();
    std::string n = std::to_string(i + 1);
    return "#super[" + n + "]" + apart + "#super[" + n + "] Note " + std::to_string(i) + " with some words in it.";
  };
  // The paragraphs of every holder but the list and the table.
  auto lines = [&] {
    std::string out;
    for (int i = 0; i < count; ++i) out += "Line " + std::to_string(i) + " has a note." + note(i) + "\n\n";
    return out;
  };
  std::string body;
  switch (holder) {
    case Holder::Block:
      body = "#block[" + lines() + "]";
      break;
    case Holder::BlockAsBodyText:
      for (int i = 0; i < count; ++i) {
        body += "Line " + std::to_string(i) + " has a note." + as_body_text(i, "\n\n") + "\n\n";
      }
      body = "#block[" + body + "]";
      break;
    case Holder::NoHolder:
      // The footnoted lines as paragraphs of the page: what each holder's
      // footnotes should cost, its own layout aside.
      body = lines();
      break;
    case Holder::ListAsBodyText:
      for (int i = 0; i < count; ++i) {
        body += "- Item " + std::to_string(i) + " has a note." + as_body_text(i, "\n\n  ") + "\n";
      }
      break;
    case Holder::TableAsBodyText:
      body = "#table(columns: 2, table.header([*Head A*], [*Head B*])";
      for (int i = 0; i < count; ++i) body += ", [Row " + std::to_string(i) + as_body_text(i, "\n\n") + "], [cell]";
      body += ")";
      break;
    case Holder::NestedBlocks:
      // Each resumed piece of the outer block resumes the inner ones.
      body = "#block[#block[#block[" + lines() + "]]]";
      break;
    case Holder::Quote:
      // A padded body: each piece goes on from where the last ended.
      body = "#quote(block: true)[" + lines() + "]";
      break;
    case Holder::Columns:
      // Inner columns: each region goes on from where the last ended.
      body = "#columns(2)[" + lines() + "]";
      break;
    case Holder::List:
      for (int i = 0; i < count; ++i) body += "- Item " + std::to_string(i) + " has a note." + note(i) + "\n";
      break;
    case Holder::OneCell:
      // One row over every page: each piece is resumed within the row.
      body = "#table(columns: 1, table.header([*Head*]), [" + lines() + "])";
      break;
    case Holder::QuoteInOneCell:
      // The row is laid out afresh for each layout of the table's first
      // page, each time in a new session of the quote's body, which takes
      // its long realization from the cache.
      body = "#table(columns: 1, [#quote(block: true)[" + lines() + "]])";
      break;
    case Holder::OneCellWithGutters:
      // The same beside a second cell, with gutter rows between the rows.
      body = "#table(columns: 2, gutter: 3pt, table.header([*Head A*], [*Head B*]), [" + lines() + "], [cell])";
      break;
    case Holder::Table:
      body = "#table(columns: 2, table.header([*Head A*], [*Head B*])";
      for (int i = 0; i < count; ++i) body += ", [Row " + std::to_string(i) + note(i) + "], [cell]";
      body += ")";
      break;
  }
  return "#set page(width: 200pt, height: 145pt, margin: 16pt)\n"
         "#set text(font: \"DejaVu Sans\", size: 8pt)\n" +
         body + "\n";
}

// {0: paragraphs, 1: one block, 2: block, 3: list, 4: table, 5: blocks in
// blocks, 6: one table cell, 7: one cell of a table with gutters, 8: block
// quote, 9: inner columns, 10: block 2's text as body text, 11: a block
// quote in one table cell, 12: list 3's text as body text, 13: table 4's
// text as body text, 14: block 2's paragraphs in no holder} x markers x
// {0: without, 1: with the footnotes (for 10, 12 and 13: their numbers and
// entries as body text)} (the first two always have them) x
// {0: a compile for later ones, an editor's; 1: a one-off compile, the
// export's}.
void BM_Footnotes(benchmark::State& state) {
  lanyx_testing::TestWorld world(lanyx_library::LibraryBuilder(lanyx::ROUTINES()).build());
  world.add_font_path("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  int shape = int(state.range(0));
  int count = int(state.range(1));
  world.add_source("/main.lnx", shape < 2 ? footnotes(shape != 0, count)
                                          : held_footnotes(Holder(shape), count, state.range(2) != 0));
  auto caches = state.range(3) != 0 ? lanyx::CacheUse::ThisCompile : lanyx::CacheUse::LaterCompiles;
  size_t pages = lanyx_bench::compile_each_iteration(state, world, caches);
  state.counters["pages"] = double(pages);
  state.counters["peak_rss_MiB"] = lanyx_utils::peak_rss_mib();
}

// A body over hundreds of pages in one padded cell (a table's), or in a table
// in a block in a padded cell: the holder goes on from where each page's
// piece ends, and the cost and peak memory should grow with the pages, not
// with their square.
void BM_LongPaddedCell(benchmark::State& state) {
  lanyx_testing::TestWorld world(lanyx_library::LibraryBuilder(lanyx::ROUTINES()).build());
  world.add_font_path("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  std::string body;
  for (int i = 0; i < int(state.range(1)); ++i) {
    body += "Line " + std::to_string(i) + " of a long cell, with some more words in it to fill two lines.\n\n";
  }
  std::string holder = state.range(0) == 0
                           ? "#table(columns: 1, [" + body + "])"
                           : "#grid(columns: 1, inset: 5pt, [#block[#table(columns: 1, table.header([Head]), "
                             "[#block[#quote(block: true)[" + body + "]]])]])";
  world.add_source("/main.lnx",
                   "#set page(width: 202pt, height: 141pt, margin: 25pt)\n"
                   "#set text(font: \"DejaVu Sans\", size: 9pt)\n" + holder + "\n");
  size_t pages = lanyx_bench::compile_each_iteration(state, world);
  state.counters["pages"] = double(pages);
  state.counters["peak_rss_MiB"] = lanyx_utils::peak_rss_mib();
}

// A long table of three columns with a repeated header, on A4 pages with no
// footnote anywhere: alone, beside a column of notes in a grid, or in a cell
// of a table, each with and without gutters, and all of it in one tall page.
// Each shape must cost what its rows do, linearly.
enum class TablePlace { Alone = 0, BesideNotes = 1, InTableCell = 2, OneTallPage = 3 };

std::string long_table(TablePlace place, int rows, bool gutter) {
  std::string table = "table(columns: 3, table.header([No.], [Item], [Price]), ..range(" + std::to_string(rows) +
                      ").map(i => ([#i], [item #i], [#(i * 3)])).flatten())";
  std::string gap = gutter ? ", gutter: 12pt" : "";
  std::string page = "#set page(paper: \"a4\")\n#set text(font: \"DejaVu Sans\")\n";
  switch (place) {
    case TablePlace::Alone:
      return page + "#" + table + "\n";
    case TablePlace::BesideNotes:
      return page + "#grid(columns: (2fr, 1fr)" + gap + ", " + table + ", [Notes beside the table.])\n";
    case TablePlace::InTableCell:
      return page + "#grid(columns: (2fr, 1fr)" + gap + ", table(columns: 1, " + table + "), [Notes.])\n";
    case TablePlace::OneTallPage:
      // Every row in one region: what a layout keeps per row must not grow
      // with the rows before it there.
      return "#set page(width: 300pt, height: " + std::to_string(std::max(200, rows * 4 + 100)) +
             "pt)\n#set text(font: \"DejaVu Sans\", size: 2pt)\n#set table(inset: 0.5pt)\n#" + table + "\n";
  }
  return {};
}

// {0: alone, 1: beside notes in a grid, 2: in a table cell in a grid, 3: all
// on one tall page} x rows x {0: no gutters, 1: gutters} x {0: a one-off
// compile, the export's; 1: a compile for later ones, an editor's}.
void BM_LongTable(benchmark::State& state) {
  lanyx_testing::TestWorld world(lanyx_library::LibraryBuilder(lanyx::ROUTINES()).build());
  world.add_font_path("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  world.add_source("/main.lnx", long_table(TablePlace(state.range(0)), int(state.range(1)), state.range(2) != 0));
  auto caches = state.range(3) != 0 ? lanyx::CacheUse::LaterCompiles : lanyx::CacheUse::ThisCompile;
  size_t pages = lanyx_bench::compile_each_iteration(state, world, caches);
  state.counters["pages"] = double(pages);
  state.counters["peak_rss_MiB"] = lanyx_utils::peak_rss_mib();
}

}  // namespace

// 1: one thread; 0: all cores. One iteration each: a run takes seconds.
BENCHMARK(BM_ThousandPages)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Footnotes)
    ->Args({0, 100, 1, 0})
    ->Args({0, 1000, 1, 0})
    ->Args({0, 10000, 1, 0})
    ->Args({1, 50, 1, 0})
    ->Args({1, 100, 1, 0})
    ->Args({1, 200, 1, 0})
    // Growth at 1x, 10x and 100x for each holder, with and without notes, in
    // both kinds of compile.
    ->ArgsProduct({{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, {4, 40, 400}, {0, 1}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// {0: one table cell, 1: a table in a block in a padded cell} x paragraphs.
BENCHMARK(BM_LongPaddedCell)
    ->ArgsProduct({{0, 1}, {400, 1600}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// Growth at 1x, 10x and 100x rows for each place, with and without gutters.
BENCHMARK(BM_LongTable)
    ->ArgsProduct({{0, 1, 2, 3}, {30, 300, 3000}, {0, 1}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
