// Grids and tables in whole documents: realization resolves their cells,
// the paged rule wraps them in a breakable block, and the grid layouter
// lays them out page by page. Pages are 100 x 100 with margins of 10, so
// bodies start at (10,10) and are 80 x 80.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <map>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "describe.hpp"
#include "documents.hpp"
#include "lanyx_library/layout/grid_cells.hpp"
#include "lanyx_layout/flow.hpp"
#include "lanyx_layout/grid.hpp"
#include "lanyx_testing/test_world.hpp"
#include "lanyx_utils/memo.hpp"
#include "lanyx_utils/peak_memory.hpp"
#include "sanitized.hpp"

#ifdef CORVANE_FAST_ALLOCATOR
#include <jemalloc/jemalloc.h>
#endif

namespace lanyx {
namespace {

std::string pages_of(const std::string& body) {
  auto r = test_support::compile_body("width: 100pt, height: 100pt, margin: 10pt", body);
  if (!r.output) return "error: " + r.output.error().front().message;
  return lanyx_layout::testing::describe(*r.output);
}

TEST(GridDocuments, TableHeadersRepeatOnEveryPage) {
  // 25pt rows: the header and two rows fill 75 of the first page's 80; the
  // third row goes to the second page, under the repeated header. Every
  // cell instance is located (a start and an end tag around it), the
  // repeated header cell too.
  std::string pages = pages_of(
      "#table(columns: (20pt,), rows: 25pt, inset: 0pt, stroke: none, "
      "table.header(block(width: 1pt, height: 1pt)), block(width: 2pt, height: 1pt), "
      "block(width: 3pt, height: 1pt), block(width: 4pt, height: 1pt))");
  EXPECT_EQ(pages,
            "page 1 #1 100x100\n"
            "  (10,10) start table\n"
            "  (10,10) group 20x75\n"
            "    (0,0) start cell\n"
            "    (0,0) group 1x1\n"
            "    (0,0) end\n"
            "    (0,25) start cell\n"
            "    (0,25) group 2x1\n"
            "    (0,25) end\n"
            "    (0,50) start cell\n"
            "    (0,50) group 3x1\n"
            "    (0,50) end\n"
            "page 2 #2 100x100\n"
            "  (10,10) start cell\n"
            "  (10,10) group 1x1\n"
            "  (10,10) end\n"
            "  (10,35) start cell\n"
            "  (10,35) group 4x1\n"
            "  (10,35) end\n"
            "  (10,60) end\n");
}

TEST(GridDocuments, ADaySeparatorSharesTheWidthAroundItsLabel) {
  // Three columns: the label's automatic width in the middle, the two
  // fractional columns sharing the rest (80 - 8 - 19.74 for "Day", halved:
  // 26.13); each line spans its column and sits at the row's middle.
  std::string pages = pages_of(
      "#grid(columns: (1fr, auto, 1fr), column-gutter: 4pt, align: horizon, "
      "line(length: 100%), [Day], line(length: 100%))");
  EXPECT_EQ(pages,
            "page 1 #1 100x100\n"
            "  (10,10) start grid\n"
            "  (10,10) group 80x7.6\n"
            "    (0,0) start cell\n"
            "    (0,3.8) shape\n"
            "    (0,0) end\n"
            "    (30.13,0) start cell\n"
            "    (30.13,7.6) text \"Day\"\n"
            "    (30.13,0) end\n"
            "    (53.87,0) start cell\n"
            "    (53.87,3.8) shape\n"
            "    (53.87,0) end\n"
            "  (10,17.6) end\n");
}

}  // namespace
}  // namespace lanyx

namespace lanyx {
namespace {

size_t page_count(const std::string& pages) {
  size_t n = 0;
  for (size_t at = pages.find("page "); at != std::string::npos; at = pages.find("\npage ", at + 1)) ++n;
  return n;
}

TEST(GridDocuments, MixedTablesLayOutAcrossPages) {
  // Text cells, gutters, lines, fills, spans, a repeated header and footer
  // over several pages: everything lays out without error.
  const char* sources[] = {
      "#table(columns: (auto, 1fr), gutter: 3pt, fill: (x, y) => if y == 0 { gray }, "
      "table.header[A][B], ..range(12).map(i => ([#i], [row #i with some words])).flatten(), "
      "table.footer[F][G])",
      "#grid(columns: 2, stroke: 0.5pt, inset: 2pt, grid.cell(rowspan: 6)[tall], "
      "..range(10).map(i => [#i]))",
      "#table(columns: 3, rows: (auto, 1fr, 20pt), [a], table.cell(colspan: 2)[b], [c], [d], [e], "
      "table.hline(stroke: 2pt), [f], [g], [h], table.vline(x: 1, stroke: none))",
      "#set text(dir: rtl)\n#table(columns: (1fr, 2fr), [a], [b], table.cell(rowspan: 2)[c], [d], "
      "[e])",
      // A breakable cell over an automatic row and fixed rows, with gutters
      // that may vanish at page breaks.
      "#grid(columns: 2, gutter: 5pt, rows: (auto, 20pt, 20pt), grid.cell(rowspan: 3, breakable: "
      "true, block(width: 10pt, height: 150pt)), [a], [b], [c])",
      // Headers of two levels, one with a cell spanning its rows, and a
      // header that ends the table.
      "#table(columns: 2, table.header(level: 1, table.cell(rowspan: 2)[H], [x], [y]), "
      "table.header(level: 2)[s][t], ..range(16).map(i => [#i]), table.header[late][end])",
  };
  for (const char* s : sources) {
    std::string pages = pages_of(s);
    EXPECT_EQ(pages.rfind("error", 0), std::string::npos) << s << "\n" << pages;
    EXPECT_GE(page_count(pages), 1u) << s;
  }
}

// The words w`from` to w`to`.
std::string words(int from, int to) {
  std::string out;
  for (int i = from; i <= to; ++i) out += fmt::format("{}w{}", i == from ? "" : " ", i);
  return out;
}

// A block in a cell that opens with a column break starts with an empty
// piece in any region. The row's pieces have their heights given one by one,
// as its measurement found them: the block breaks there as it did then,
// drawing each word once and none over another.
TEST(GridDocuments, ACellBlockThatOpensWithABreakDrawsEachWordOnceApart) {
  struct Case {
    const char* name;
    std::string page, body;
  };
  const Case cases[] = {
      {"block taller than a page", "width: 525pt, height: 787pt, margin: 21pt",
       "#set text(size: 10pt)\n#grid(columns: 1, gutter: 4pt, [#block[#colbreak()\n\n#block(width: 100%, height: "
       "402.3pt, fill: silver)\n\n#list.item[w1]\n\n" + words(2, 64) + "\n\n" + words(65, 92) +
           " #box(width: 8pt, height: 216.1pt, fill: gray) " + words(93, 118) + "\n\n" + words(119, 134) + "]])"},
      {"cell of a second row", "width: 188pt, height: 171pt, margin: 20pt",
       "#set text(size: 9pt)\n#grid(columns: 2, gutter: 4pt, [w1 w2 w3], [], [], [#block[#colbreak()\n\n#grid(columns: "
       "1, gutter: 4pt, [" + words(4, 23) + "], [" + words(24, 44) + "])]])"},
      {"after paragraphs, two page columns", "width: 325pt, height: 82pt, margin: 18pt, columns: 2",
       "#set text(size: 6pt)\n" + words(1, 7) + "\n\n" + words(12, 16) + "\n\nw54 w55\n\nw56 w57 w58\n\nw77 w78\n\n"
       "#grid(columns: 1, gutter: 4pt, [#block[#colbreak()\n\n#grid(columns: 1, gutter: 4pt, [" + words(79, 88) +
           "], [" + words(89, 98) + "], [" + words(99, 106) + "])]])"},
  };
  for (const Case& c : cases) {
    auto r = test_support::compile_body(c.page, c.body);
    ASSERT_TRUE(r.output) << c.name << ": " << r.output.error().front().message;
    // The words of the text: no list marker.
    std::vector<test_support::PlacedWord> placed = test_support::placed_words(*r.output);
    std::erase_if(placed, [](const test_support::PlacedWord& w) { return w.text.empty() || w.text[0] != 'w'; });
    std::vector<std::string> drawn;
    for (const auto& w : placed) drawn.push_back(w.text);
    // Every word the body writes.
    std::vector<std::string> expected;
    for (size_t at = 0; at < c.body.size(); ++at) {
      size_t end = at + 1;
      while (end < c.body.size() && std::isdigit(static_cast<unsigned char>(c.body[end]))) ++end;
      bool starts = at == 0 || !std::isalnum(static_cast<unsigned char>(c.body[at - 1]));
      if (c.body[at] == 'w' && starts && end > at + 1) expected.push_back(c.body.substr(at, end - at));
    }
    std::sort(drawn.begin(), drawn.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(drawn, expected) << c.name;
    constexpr double kSlack = 0.5;
    bool apart = true;
    for (size_t i = 0; i < placed.size() && apart; ++i) {
      for (size_t j = i + 1; j < placed.size() && apart; ++j) {
        const auto &a = placed[i], &b = placed[j];
        double across = std::min(a.right, b.right) - std::max(a.left, b.left);
        double down = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
        apart = a.page != b.page || across <= kSlack || down <= kSlack;
        EXPECT_TRUE(apart) << c.name << ": " << a.text << " and " << b.text << " on page " << a.page;
      }
    }
  }
}

}  // namespace
}  // namespace lanyx

namespace lanyx {
namespace {

// Fractional rows share the room the grid's region began with: where the
// grid starts below the top of the page, the row after them ends at the
// page's foot (90), not below it, at the top level and in a table's cell.
TEST(GridDocuments, FractionalRowsShareTheRoomTheirRegionBeganWith) {
  const char* grid = "#grid(rows: (auto, 1fr, auto), [w1], [], [w2])";
  const std::string bodies[] = {
      fmt::format("#block(height: 30pt) w0\n\n{}\n\nw3", grid),
      fmt::format("#table(columns: 1, inset: 0pt, [#block(height: 30pt) w0], [{}], [w3])", grid),
  };
  for (const std::string& body : bodies) {
    auto r = test_support::compile_body("width: 100pt, height: 100pt, margin: 10pt", body);
    ASSERT_TRUE(r.output) << body;
    bool found = false;
    for (const auto& w : test_support::placed_words(*r.output)) {
      if (w.text != "w2") continue;
      found = true;
      EXPECT_EQ(w.page, 1u) << body;
      EXPECT_LE(w.bottom, 90.0 + 0.01) << body;
      EXPECT_GE(w.bottom, 85.0) << body;
    }
    EXPECT_TRUE(found) << body;
  }
}

// A long table of three columns under a header, the shape the tests of long
// tables put in their holders.
std::string long_table(int rows) {
  return "table(columns: 3, table.header([No.], [Item], [Price]), ..range(" + std::to_string(rows) +
         ").map(i => ([#i], [item #i], [#(i * 3)])).flatten())";
}

// The cells of `long_table(rows)`, its header's among them.
double long_table_cells(int rows) { return 3.0 * rows + 3; }

// A world holding `body` on pages of `paper`, in the font the counts were
// taken with.
void set_table_document(lanyx_testing::TestWorld& world, const std::string& paper, const std::string& body) {
  world.add_font_path("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  world.add_source("/main.lnx",
                   "#set page(paper: \"" + paper + "\")\n#set text(font: \"DejaVu Sans\", size: 10pt)\n" + body);
}

// What the cells of a table in a cell hold is laid out directly in a compile
// that no later one follows, where the cell's own layout goes through its
// cache: once for each room the cell is asked in and not found there
// (measured for its row, then laid out at the row's height), its padding's
// block and the body within, some four layouts a cell, and a few more for
// the header repeated on each page (4.2 to 4.6 at 240 rows and more, up to
// 5.4 at 60). Laid out again by every layout of the grids around the
// table, as everything within its cells was before their own layouts were
// memoised, it would come to many times this.
constexpr double kHoldingsPerCell = 6;
// And the caches keep, once such a compile is done, the layouts of each
// cell in the rooms it was asked in (its width measured, its row measured,
// the row laid out), and little else: 3.1 to 4.3 entries for each cell of
// the table at 240 rows, up to 5.1 at 60. Each cell's blocks kept a layout
// of their own beside each of the cell's, found again once in some two
// hundred (7.3 to 8.8 entries a cell at 240 rows, 7.9 to 10.4 at 60; at
// 3,000 rows in a table's cell of a grid, 19 MB of the 59 MB alive at the
// end of the layout).
constexpr double kEntriesPerCell = 6;

// The lesser of two compiles of `body` from cold caches, in seconds of the
// processor's time (of the process, on all its threads), and the pages of
// the last. Time on the clock would take in whatever else the machine runs
// meanwhile (tests run side by side), and a short compile held up that way
// makes a ratio of two look like growth.
std::pair<double, size_t> fastest_compile(const std::string& page, const std::string& body) {
  double best = 1e9;
  size_t pages = 0;
  for (int run = 0; run < 2; ++run) {
    lanyx_utils::memo::evict(0);
    std::clock_t begin = std::clock();
    auto r = test_support::compile_body(page, body);
    best = std::min(best, double(std::clock() - begin) / CLOCKS_PER_SEC);
    EXPECT_TRUE(r.output) << body.substr(0, 200);
    pages = r.output ? r.output->pages().size() : 0;
  }
  return {best, pages};
}

// A long table on one tall page, the layout keeping where it stood after
// each row: what it keeps per row must not grow with the rows before it in
// the region (it copied them all, 28,800 rows took 7 s). Four times the rows
// take about four times as long, however slow the build; the square would
// take sixteen.
TEST(GridDocuments, RowsOfOneRegionCostWhatTheyHold) {
  auto seconds = [](int rows) {
    std::string body = "#set text(size: 0.3pt)\n#set table(inset: 0pt, stroke: none)\n#table(columns: 3, ..range(" +
                       std::to_string(rows) + ").map(i => ([#i], [r], [c])).flatten())\nw-end";
    auto [time, pages] = fastest_compile("width: 120pt, height: 14000pt, margin: 0pt", body);
    EXPECT_EQ(pages, 1u) << rows;
    return time;
  };
  seconds(100);  // fonts and caches of the first compile
  double small = seconds(5000), large = seconds(20000);
  EXPECT_LT(large, 7 * small) << "5,000 rows " << small << " s, 20,000 rows " << large << " s";
}

// A long table in a grid cell beside a column of notes, with gutters and
// without, and in a cell of a table in such a cell, on pages of A4 with no
// footnote anywhere: an ordinary page, which must cost what its rows do.
// The grid's one row cannot be resumed within where it has gutters, and
// each page's piece laid the whole table out again (3,000 rows: 68 s).
TEST(GridDocuments, LongTablesBesideNotesCostWhatTheirRowsDo) {
  const char* shapes[] = {
      "#grid(columns: (2fr, 1fr), gutter: 12pt, {}, [Notes beside the table.])",
      "#grid(columns: (2fr, 1fr), {}, [Notes beside the table.])",
      "#grid(columns: (2fr, 1fr), gutter: 12pt, table(columns: 1, {}), [Notes.])",
  };
  fastest_compile("paper: \"a4\"", "w");  // fonts and caches of the first compile
  for (const char* shape : shapes) {
    auto seconds = [&](int rows) {
      std::string table = long_table(rows);
      auto [time, pages] = fastest_compile("paper: \"a4\"", fmt::format(fmt::runtime(shape), table) + "\nw-end");
      EXPECT_GT(pages, size_t(rows / 40)) << rows << " rows in " << shape;
      return time;
    };
    double small = seconds(150), large = seconds(600);
    EXPECT_LT(large, 8 * small) << shape << ": 150 rows " << small << " s, 600 rows " << large << " s";
  }
}

// The same shapes counted in the grid regions laid out for each page, which
// unlike time is the same on every machine and build: a page's piece laid
// out again from the table's start, or from more layouts of the table than
// its row keeps, shows as many more regions a page however fast the
// machine. A row over many pages whose next piece, in the rooms its first
// layout had, was laid out again from where its cells stood (and so each
// grid within) counted twice the regions or more. The bounds leave a
// quarter over what the layouts cost now.
TEST(GridDocuments, LongTablesBesideNotesLayOutAFewRegionsAPage) {
  struct Shape {
    const char* source;
    double regions_per_page;
  };
  const Shape shapes[] = {
      {"#{}", 2.5},
      {"#grid(columns: (2fr, 1fr), gutter: 12pt, {}, [Notes beside the table.])", 6.5},
      {"#grid(columns: (2fr, 1fr), {}, [Notes beside the table.])", 7.5},
      {"#grid(columns: (2fr, 1fr), gutter: 12pt, table(columns: 1, {}), [Notes.])", 10},
      {"#grid(columns: (2fr, 1fr), table(columns: 1, {}), [Notes.])", 11.5},
  };
  const int rows = lanyx_test::kSanitizedSlower > 1 ? 400 : 1200;
  std::string table = long_table(rows);
  for (const Shape& shape : shapes) {
    lanyx_utils::memo::evict(0);
    size_t before = lanyx_layout::grid::grid_regions_laid_out();
    auto r = test_support::compile_body("paper: \"a4\"", fmt::format(fmt::runtime(shape.source), table));
    ASSERT_TRUE(r.output) << shape.source;
    size_t pages = r.output->pages().size();
    size_t regions = lanyx_layout::grid::grid_regions_laid_out() - before;
    EXPECT_GT(pages, size_t(rows / 40)) << shape.source;
    EXPECT_LE(double(regions), shape.regions_per_page * double(pages))
        << shape.source << ": " << regions << " regions for " << pages << " pages";
  }
}

// The same in a compile that no later one follows (an export's), where the
// layouts within a block go without their caches: a table in a cell is laid
// out by every layout of the grids around it, each asking its cells again
// with the same regions. A layout asked again was laid out whole again (the
// middle table's columns and measured row, then that measurement again to
// keep where it stood, and every cell of a table in a cell), and the table
// in a padded cell was laid out once to see whether it breaks and once more
// to keep its states, which counted far more regions and layouts laid out directly
// a page than a compile that keeps its caches. A table two cells deep, and
// the table whose cell holds it, now lay out what they hold through the
// caches, where each layout of the grid around them laid 1,600 layouts a
// page out directly and 18 regions. The bounds leave a tenth over what the
// layouts cost now (a quarter where the gain was larger), below what they
// cost before.
TEST(GridDocuments, LongTablesInCellsLayOutAFewRegionsAPageInAOneOffCompile) {
  struct Shape {
    const char* source;
    double regions_per_page;
    double direct_per_page;
  };
  const Shape shapes[] = {
      {"#grid(columns: (2fr, 1fr), {}, [Notes beside the table.])", 6.5, 1200},
      {"#grid(columns: (2fr, 1fr), gutter: 12pt, table(columns: 1, {}), [Notes.])", 10, 20},
      {"#grid(columns: (2fr, 1fr), table(columns: 1, {}), [Notes.])", 11, 20},
  };
  const int rows = lanyx_test::kSanitizedSlower > 1 ? 400 : 1200;
  std::string table = long_table(rows);
  for (const Shape& shape : shapes) {
    lanyx_testing::TestWorld world(lanyx_library::LibraryBuilder(ROUTINES()).build());
    set_table_document(world, "a4", fmt::format(fmt::runtime(shape.source), table));
    lanyx_utils::memo::evict(0);
    size_t before = lanyx_layout::grid::grid_regions_laid_out();
    size_t direct_before = lanyx_layout::flow::nested_layouts_laid_out_directly();
    size_t holdings_before = lanyx_layout::flow::holdings_laid_out_directly();
    auto r = compile(world, default_stages(), CacheUse::ThisCompile);
    ASSERT_TRUE(r.output) << shape.source;
    size_t pages = r.output->pages().size();
    size_t regions = lanyx_layout::grid::grid_regions_laid_out() - before;
    size_t direct = lanyx_layout::flow::nested_layouts_laid_out_directly() - direct_before;
    EXPECT_GT(pages, size_t(rows / 40)) << shape.source;
    EXPECT_LE(double(regions), shape.regions_per_page * double(pages))
        << shape.source << ": " << regions << " regions for " << pages << " pages";
    EXPECT_LE(double(direct), shape.direct_per_page * double(pages))
        << shape.source << ": " << direct << " layouts laid out directly for " << pages << " pages";
    size_t holdings = lanyx_layout::flow::holdings_laid_out_directly() - holdings_before;
    EXPECT_LE(double(holdings), kHoldingsPerCell * long_table_cells(rows))
        << shape.source << ": " << holdings << " layouts laid out directly in cells for " << rows << " rows";
  }
}

// Tables whose cells span rows down the long cell `{lines}`: the last cell,
// spanning its rows, or one beside it that goes on past its row; written
// with `{gutter}`.
const char* const kTablesWithCellsSpanningRows[] = {
    "table(columns: 1, {gutter}table.header([H1]), ..range(12).map(i => [Row #i]), "
    "table.cell(rowspan: 2)[{lines}])",
    "table(columns: 2, {gutter}table.header([H1], [H2]), ..range(24).map(i => [Row #i]), "
    "table.cell(rowspan: 2)[{lines}], [Side])",
    "table(columns: 2, {gutter}table.header([H1], [H2]), ..range(24).map(i => [Row #i]), "
    "table.cell(rowspan: 3)[{lines}], [Side], [Below], [Last], table.footer([F1], [F2]))",
    "table(columns: 2, {gutter}table.cell(rowspan: 2)[{lines}], [Beside], [Below])",
    "table(columns: 2, {gutter}table.cell(rowspan: 2)[Side], [{lines}], [Below])",
};

// The grid regions laid out a page on short pages for `markup` of a cell of
// `lines` lines, each `line` (a loop's body, over `i`).
double grid_regions_a_page(const std::function<std::string(const std::string&)>& markup, const char* line,
                           int lines, CacheUse caches) {
  std::string body =
      "#set text(size: 8pt)\n" + markup(fmt::format("#for i in range({}) [{}]", lines, line)) + "\n";
  lanyx_utils::memo::evict(0);
  size_t regions = lanyx_layout::grid::grid_regions_laid_out();
  auto r = test_support::compile_body("width: 220pt, height: 110pt, margin: 15pt", body, caches);
  EXPECT_TRUE(r.output) << body;
  size_t pages = r.output ? r.output->pages().size() : 1;
  EXPECT_GT(pages, size_t(lines / 12)) << body;
  return double(lanyx_layout::grid::grid_regions_laid_out() - regions) / double(pages);
}

// A cell spanning rows down a long table, starting past the table's first
// pieces: each piece after them was laid out again from the row before
// the cell, and so on to the cell's end, where the cell is laid out; what
// that replay laid past its piece was thrown away, and the next piece laid
// it out again, for the square of the table's pages in all (a table
// beside a cell spanning two rows of a table with gutters, 160 lines down
// 144 pages: 2,801 regions a page, now 27). Over tables in what holds
// them, with gutters and without, after nothing, after text and after a
// footnote, in both kinds of compile, counted in the grid regions laid out
// a page at two lengths: a page costs what it did at a quarter of the
// length, and a few dozen regions at most.
TEST(GridDocuments, CellsSpanningRowsDownLongTablesLayOutAFewRegionsAPage) {
  const char* holders[] = {
      "#{}",
      "#table(columns: 1, {})",
      "#grid(columns: (2fr, 1fr), gutter: 12pt, {}, [Notes.])",
      "#table(columns: 2, gutter: 3pt, table.cell(rowspan: 2)[Side], [#block[#{}]], table.footer([F]))",
  };
  const char* befores[] = {"", "Words before.#footnote[A note.]\n\n", "Words before.\n\n"};
  const char* gutters[] = {"", "gutter: 3pt, "};
  // The sanitized builds take every few shapes.
  const size_t stride = lanyx_test::kSanitizedSlower > 1 ? 7 : 1;
  size_t shape = 0;
  for (const char* holder : holders) {
    for (const char* before : befores) {
      for (const char* table : kTablesWithCellsSpanningRows) {
        for (const char* gutter : gutters) {
          if (shape++ % stride != 0) continue;
          auto markup = [&](const std::string& lines) {
            std::string t = fmt::format(fmt::runtime(table), fmt::arg("gutter", gutter), fmt::arg("lines", lines));
            return before + fmt::format(fmt::runtime(holder), t);
          };
          std::string name = markup("...");
          for (CacheUse caches : {CacheUse::LaterCompiles, CacheUse::ThisCompile}) {
            const char* line = "Line #i of the cell. ";
            double small = grid_regions_a_page(markup, line, 40, caches);
            double large = grid_regions_a_page(markup, line, 160, caches);
            EXPECT_LE(large, 1.25 * small + 1)
                << name << ": " << small << " regions a page at 40 lines, " << large << " at 160";
            EXPECT_LE(large, 40.0) << name;
          }
        }
      }
    }
  }
}

// The same kinds of cell with a footnote every other line, whose text runs
// on down many pages past the rows it spans (the last of them grown for it),
// or beside a cell spanning rows that goes on past its row. Each page the
// entries took room from asked for the table's next piece in a room no
// layout had met, and that piece was replayed from the row before the cell,
// laying the cell out to its end, for the square of the pages in all (a
// footnote every ten words of 4,000 in a cell spanning the two rows of a
// table with gutters: 0.27, 1.7 and 8.4 s down 75, 175 and 375 pages; now
// 0.06, 0.13 and 0.27 s; beside a cell spanning two rows, 0.30, 1.7 and
// 8.9 s, now 0.06, 0.16 and 0.30 s). Such a row now goes on from where its
// cells and those spanning rows into it stand. Over the same tables in what
// holds them, with gutters and without, after nothing and after a
// footnote, in both kinds of compile taken in turn: a page costs about what
// it did at a quarter of the length.
TEST(GridDocuments, CellsSpanningRowsWithFootnotesDownLongTablesLayOutAFewRegionsAPage) {
  const char* holders[] = {
      "#{}",
      "#table(columns: 1, {})",
      "#grid(columns: (2fr, 1fr), gutter: 12pt, {}, [Notes.])",
      "#table(columns: 2, gutter: 3pt, table.cell(rowspan: 2)[Side], [#block[#{}]], table.footer([F]))",
  };
  const char* befores[] = {"", "Words before.#footnote[A note.]\n\n"};
  const char* gutters[] = {"", "gutter: 3pt, "};
  // Every other shape (the sanitized builds every ninth), the kinds of
  // compile in turn over those taken.
  const size_t stride = lanyx_test::kSanitizedSlower > 1 ? 9 : 2;
  size_t shape = 0;
  for (const char* holder : holders) {
    for (const char* before : befores) {
      for (const char* table : kTablesWithCellsSpanningRows) {
        for (const char* gutter : gutters) {
          size_t index = shape++;
          if (index % stride != 0) continue;
          CacheUse caches = index / stride % 2 == 0 ? CacheUse::ThisCompile : CacheUse::LaterCompiles;
          auto markup = [&](const std::string& lines) {
            std::string t = fmt::format(fmt::runtime(table), fmt::arg("gutter", gutter), fmt::arg("lines", lines));
            return before + fmt::format(fmt::runtime(holder), t);
          };
          const char* line = "Line #i of the cell.#if calc.rem(i, 2) == 0 [#footnote[Note #i.]] ";
          double small = grid_regions_a_page(markup, line, 40, caches);
          double large = grid_regions_a_page(markup, line, 160, caches);
          EXPECT_LE(large, 1.5 * small + 2)
              << markup("...") << ": " << small << " regions a page at 40 lines, " << large << " at 160";
        }
      }
    }
  }
  lanyx_utils::memo::evict(0);
}

// The same kind of cell, spanning the last two rows of a one-column table
// with a header, in a block in a cell of a table with gutters beside a cell
// spanning its two rows, at a hostile length: 2,560 words down 2,566 short
// pages. The table's rows before the cell are laid out once; each piece of
// the cell is then replayed from the row before it, or taken as a replay
// laid it ahead, and the state after each piece held its own copy of the
// rooms, full heights and drawn hashes from that row to its piece, and of
// the rooms of every page after it: the states a layout kept held the
// square of the pages (720 MB at its peak with a footnote in the table, 184
// MB with the note's text in its place; 227 and 59 MB now, growing with
// the pages). Counted in the process's peak memory, which only a larger
// compile before this one can hide; the sanitized builds lay a shorter
// table out and only check its pages.
TEST(GridDocuments, CellsSpanningRowsDownLongTablesHoldNoSquareOfTheirPages) {
  struct Shape {
    const char* note;
    double megabytes;
  };
  // The smaller first, so that the larger's peak does not hide its own.
  const Shape shapes[] = {{" w265 w266 w267 ", 110}, {"#footnote[w265 w266 w267]", 400}};
  const bool sanitized = lanyx_test::kSanitizedSlower > 1;
  const int words = sanitized ? 320 : 2560;
  for (const Shape& shape : shapes) {
    std::string cell;
    for (int i = 0; i < words; ++i) cell += fmt::format("w{} ", 1000 + i);
    std::string body = fmt::format(
        "#set text(size: 9pt)\n#v(1fr)\n\n#table(columns: 2, gutter: 4pt, table.cell(rowspan: 2)[w165 w166 w167 "
        "w168], [#block[#table(columns: 1, table.header([H1]), [w258 w1{}], [w317 w318], "
        "table.cell(rowspan: 2)[{}])]], table.footer([H2]))\n",
        shape.note, cell);
    lanyx_utils::memo::evict(0);
    double before = lanyx_utils::peak_rss_mib();
    auto r = test_support::compile_body("width: 180pt, height: 104pt, margin: 22pt", body, CacheUse::ThisCompile);
    ASSERT_TRUE(r.output) << shape.note;
    EXPECT_GT(r.output->pages().size(), size_t(words)) << shape.note;
    if (!sanitized) {
      EXPECT_LT(lanyx_utils::peak_rss_mib() - before, shape.megabytes) << shape.note;
    }
  }
  lanyx_utils::memo::evict(0);
}

// The same cell at two lengths, with its footnote and with the note's text in
// its place, and a block within a stroked block down the columns of short
// pages. Such a block has no state to go on from, so each of its pieces is
// taken from its layout in the regions it was drawn in and those after them:
// they were gathered and hashed once more for each, every region from the
// block's first on, for the square of the pages (the cell took 0.21, 0.55 and
// 1.54 s at 1,280, 2,560 and 5,120 words; the block in columns 0.21, 0.68 and
// 2.25 s at 20,000, 40,000 and 80,000). They come out the same from region
// to region and are now gathered only where they change, and of the heights
// at their end that repeat the last only those are written out that stay: a
// count that stays near the pages however long the document is.
TEST(GridDocuments, BlocksGoingOnOverManyRegionsGatherTheirRegionsOnce) {
  const bool sanitized = lanyx_test::kSanitizedSlower > 1;
  auto words = [](int from, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += fmt::format("w{} ", from + i);
    return out;
  };
  auto in_cell = [&](const char* note) {
    return [&words, note](int count) {
      return fmt::format(
          "#set text(size: 9pt)\n#v(1fr)\n\n#table(columns: 2, gutter: 4pt, table.cell(rowspan: 2)[w165 w166 "
          "w167 w168], [#block[#table(columns: 1, table.header([H1]), [w258 w1{}], [w317 w318], "
          "table.cell(rowspan: 2)[{}])]], table.footer([H2]))\n",
          note, words(1000, count));
    };
  };
  struct Shape {
    const char* name;
    std::function<std::string(int)> body;
    const char* page;
    int words;
    // At least the words the shape's pages hold on the whole (its first
    // words, the shortest, fit more to a page than later ones): the document
    // must run over more pages than its words fill at that many a page.
    int words_a_page;
  };
  const Shape shapes[] = {
      {"a cell", in_cell(" w265 w266 w267 "), "width: 180pt, height: 104pt, margin: 22pt", sanitized ? 80 : 320, 1},
      {"a cell with a footnote", in_cell("#footnote[w265 w266 w267]"), "width: 180pt, height: 104pt, margin: 22pt",
       sanitized ? 80 : 320, 1},
      {"page columns",
       [&](int count) {
         return "#set text(size: 9pt)\n#block(stroke: 0.5pt, inset: 2pt)[#block[" + words(0, count) + "]]\n";
       },
       "width: 180pt, height: 104pt, margin: 22pt, columns: 2", sanitized ? 1000 : 4000, 20},
  };
  for (const Shape& shape : shapes) {
    auto per_page = [&](int count) {
      lanyx_utils::memo::evict(0);
      size_t gathered = lanyx_layout::flow::spill_heights_gathered();
      auto r = test_support::compile_body(shape.page, shape.body(count), CacheUse::ThisCompile);
      EXPECT_TRUE(r.output) << shape.name;
      size_t pages = r.output ? r.output->pages().size() : 1;
      EXPECT_GT(pages, size_t(count / shape.words_a_page)) << shape.name;
      return double(lanyx_layout::flow::spill_heights_gathered() - gathered) / double(pages);
    };
    double small = per_page(shape.words), large = per_page(4 * shape.words);
    EXPECT_LE(large, 1.5 * small + 8) << shape.name << ": " << small << " heights a page at " << shape.words
                                      << " words, " << large << " at four times as many";
  }
  lanyx_utils::memo::evict(0);
}

// A footnote every ten words in a table's cell, in a block quote in one, in
// a list item in one and in a block with an inset in one, each at a length
// and four times it. The cell's row is laid out whole over all its regions
// (as it is measured, and again where a replay lays the grid out from its
// start), and each region's piece of the padded body it holds was given the
// regions left, one fewer each time: each was shrunk by the padding (or the
// inset), and looked through for the tallest, anew, for the square of the
// regions (a footnote every ten words down 6,375 pages: 8.7-9.0 s, 8.1 s
// now). They are shrunk once for the composition they come from, with the
// tallest ahead of each, where they are a part of its backlog: a count that
// stays near the pages however long the cell is. So must the blank regions
// the cell's grid, resumed in each region, stands for those drawn before it
// (one for each region before the piece, for each piece: 130 million down
// 8,282 pages).
TEST(GridDocuments, PaddedBodiesGoingOnOverManyRegionsShrinkTheirRegionsOnce) {
  const bool sanitized = lanyx_test::kSanitizedSlower > 1;
  auto notes = [](int count) {
    std::string out;
    for (int i = 0; i < count; i += 10) {
      for (int j = i; j < i + 10; ++j) out += fmt::format(" w{}", j);
      out += fmt::format("#footnote[n{}]", i / 10);
    }
    return out;
  };
  const std::pair<const char*, const char*> holders[] = {
      {"a cell", "#table(columns: 2, gutter: 4pt, [a], [{}])"},
      {"a block quote in a cell", "#table(columns: 2, gutter: 4pt, [a], [#quote(block: true)[{}]])"},
      {"a list item in a cell", "#table(columns: 2, [a], [- first\n- {}])"},
      {"an inset block in a cell", "#table(columns: 2, gutter: 4pt, [a], [#block(inset: 3pt, stroke: 0.5pt)[{}]])"},
  };
  const int words = sanitized ? 400 : 1600;
  for (const auto& [name, holder] : holders) {
    struct Read {
      double heights = 0;
      double blanks = 0;
    };
    auto per_page = [&](int count) {
      lanyx_utils::memo::evict(0);
      size_t read = lanyx_layout::flow::heights_shrunk() + lanyx_layout::flow::ahead_heights_scanned();
      size_t blanks = lanyx_layout::grid::blank_regions_made();
      auto r = test_support::compile_body("width: 200pt, height: 120pt, margin: 20pt",
                                          "#set text(size: 9pt)\n" + fmt::format(fmt::runtime(holder), notes(count)),
                                          CacheUse::ThisCompile);
      EXPECT_TRUE(r.output) << name;
      size_t pages = r.output ? r.output->pages().size() : 1;
      EXPECT_GT(pages, size_t(count / 20)) << name;
      return Read{
          double(lanyx_layout::flow::heights_shrunk() + lanyx_layout::flow::ahead_heights_scanned() - read) /
              double(pages),
          double(lanyx_layout::grid::blank_regions_made() - blanks) / double(pages)};
    };
    Read small = per_page(words), large = per_page(4 * words);
    EXPECT_LE(large.heights, 1.5 * small.heights + 8)
        << name << ": " << small.heights << " heights a page at " << words << " words, " << large.heights
        << " at four times as many";
    EXPECT_LE(large.blanks, 1.5 * small.blanks + 8)
        << name << ": " << small.blanks << " blank regions a page at " << words << " words, " << large.blanks
        << " at four times as many";
  }
  lanyx_utils::memo::evict(0);
}

// A long table on short pages, without a footnote, at a length and four
// times it: each page's piece of it is resumed from the rows before, and
// stood a blank for every page drawn before it (440 a page at 1,200 rows,
// 2,339 at four times as many). It makes none.
TEST(GridDocuments, LongTablesResumedOnEachPageStandNoBlankForThePagesBefore) {
  const bool sanitized = lanyx_test::kSanitizedSlower > 1;
  const int rows = sanitized ? 300 : 1200;
  auto per_page = [&](int count) {
    std::string body = "#set text(size: 9pt)\n#table(columns: 2";
    for (int i = 0; i < count; ++i) body += fmt::format(", [w{} w{} w{}]", 3 * i, 3 * i + 1, 3 * i + 2);
    body += ")\n";
    lanyx_utils::memo::evict(0);
    size_t blanks = lanyx_layout::grid::blank_regions_made();
    auto r = test_support::compile_body("width: 200pt, height: 120pt, margin: 20pt", body, CacheUse::ThisCompile);
    EXPECT_TRUE(r.output);
    size_t pages = r.output ? r.output->pages().size() : 1;
    EXPECT_GT(pages, size_t(count / 5));
    return double(lanyx_layout::grid::blank_regions_made() - blanks) / double(pages);
  };
  double small = per_page(rows), large = per_page(4 * rows);
  EXPECT_LE(large, 1.5 * small + 8) << small << " blank regions a page at " << rows << " rows, " << large
                                    << " at four times as many";
  lanyx_utils::memo::evict(0);
}

// A table of 10,000 rows in a block in a cell of a table with gutters, down
// 5,000 short pages. The cell's row is laid out over all of them, and each
// region the table is given comes with the rooms of every region after it;
// each piece of the table that the flows ask for again is replayed from the
// row before it, and the state after it held its own copy of those rooms,
// for the square of the pages (246 MB at its peak, 675 MB at twice the
// length; 166 and 301 MB now). Counted in the process's peak memory; the
// sanitized builds lay a shorter table out and only check its pages.
TEST(GridDocuments, TablesDownLongRowsOfCellsHoldNoSquareOfTheirPages) {
  const bool sanitized = lanyx_test::kSanitizedSlower > 1;
  const int rows = sanitized ? 1000 : 10000;
  std::string body = "#set text(size: 9pt)\n#table(columns: 2, gutter: 3pt, [a], [#block(breakable: true, stroke: "
                     "0.5pt)[#table(columns: 1, [x]";
  for (int i = 0; i < rows; ++i) body += fmt::format(", [w{}]", i);
  body += ")]])\n";
  lanyx_utils::memo::evict(0);
  double before = lanyx_utils::peak_rss_mib();
  auto r = test_support::compile_body("width: 180pt, height: 104pt, margin: 22pt", body, CacheUse::ThisCompile);
  ASSERT_TRUE(r.output);
  EXPECT_GT(r.output->pages().size(), size_t(rows / 2));
  if (!sanitized) {
    EXPECT_LT(lanyx_utils::peak_rss_mib() - before, 180.0);
  }
  lanyx_utils::memo::evict(0);
}

// A long table in a table's cell of a grid, compiled as an export is. The
// table within is laid out through the caches (each layout of the grids
// around it asks for it again), and it measures each of its cells in the
// room below the rows above, once with the regions after it and again with
// those the grids around give it. A cell measured again in the same room
// with other regions after it is found where it was laid out there; kept
// once for each, the layouts of the cell and of all it holds take 276 MB
// over what the process held before at 12,000 rows, against 258 MB. Counted
// in the process's peak memory, which only a larger compile before this one
// can hide; the sanitized builds lay a shorter table out and only check its
// pages.
TEST(GridDocuments, TablesInTablesCellsAreMeasuredOnceInEachRoom) {
  const bool sanitized = lanyx_test::kSanitizedSlower > 1;
  const int rows = sanitized ? 600 : 12000;
  lanyx_testing::TestWorld world(lanyx_library::LibraryBuilder(ROUTINES()).build());
  set_table_document(world, "a4",
                     fmt::format("#grid(columns: (2fr, 1fr), gutter: 12pt, table(columns: 1, {}), [Notes.])",
                                 long_table(rows)));
  lanyx_utils::memo::evict(0);
  double before = lanyx_utils::peak_rss_mib();
  auto r = compile(world, default_stages(), CacheUse::ThisCompile);
  ASSERT_TRUE(r.output);
  EXPECT_GT(r.output->pages().size(), size_t(rows / 40));
  if (!sanitized) {
    EXPECT_LT(lanyx_utils::peak_rss_mib() - before, 266.0);
  }
  lanyx_utils::memo::evict(0);
}

// A table in what holds it, over every nesting of two holders from cells of
// grids and tables (with gutters and without), breakable blocks and padding,
// in both kinds of compile. Realizing a grid or table resolves each of its
// cells; one alone in a cell was realized again by each layout of that
// cell, and so by every layout of the grids around it (a table in a table's
// cell: 22 times a compile, a tenth of its instructions). Counted in cells
// resolved, the same on every machine and build: a compile lays the
// document out twice, each resolving every grid once, and the bound leaves
// half as much again.
TEST(GridDocuments, TablesInCellsAreRealizedOnceALayoutWhateverHoldsThem) {
  const char* holders[] = {
      "grid(columns: (2fr, 1fr), {}, [Notes.])",
      "grid(columns: (2fr, 1fr), gutter: 12pt, {}, [Notes.])",
      "table(columns: 1, {})",
      "table(columns: 1, gutter: 4pt, table.header([Head]), {})",
      "block(breakable: true, inset: 3pt, stroke: 0.5pt, {})",
      "pad(x: 6pt, {})",
  };
  const int rows = lanyx_test::kSanitizedSlower > 1 ? 40 : 120;
  std::string table = long_table(rows);
  // The table's items and header; what holds it adds a handful.
  const double cells = 3.0 * rows + 1;
  std::vector<std::string> shapes;
  for (const char* outer : holders) {
    shapes.push_back(outer);
    for (const char* inner : holders) shapes.push_back(fmt::format(fmt::runtime(outer), inner));
  }
  for (const std::string& shape : shapes) {
    for (CacheUse use : {CacheUse::LaterCompiles, CacheUse::ThisCompile}) {
      lanyx_testing::TestWorld world(lanyx_library::LibraryBuilder(ROUTINES()).build());
      set_table_document(world, "a6", "#" + fmt::format(fmt::runtime(shape), table));
      lanyx_utils::memo::evict(0);
      size_t before = lanyx_library::layout::grid::grid_children_resolved();
      auto r = compile(world, default_stages(), use);
      ASSERT_TRUE(r.output) << shape;
      EXPECT_GT(r.output->pages().size(), size_t(rows / 40)) << shape;
      size_t resolved = lanyx_library::layout::grid::grid_children_resolved() - before;
      EXPECT_LE(double(resolved), 3 * cells) << shape << (use == CacheUse::ThisCompile ? ", one-off" : "") << ": "
                                             << resolved << " cells resolved for " << cells;
    }
  }
}

// Tables nested two and three cells deep in grids and tables, with gutters
// and without, directly in their cells or in blocks there, compiled as an
// export is: each layout of the grids around a table in a cell asks it
// again, and laid out directly, every level within it was laid out anew
// each time (a table in a table's cell of a grid, 1,600 layouts laid out
// directly a page, and up to six times the grid regions a compile for later
// ones lays out, which keeps its caches). A table whose cell held the table
// in a block was taken for one holding no grid, and laid out directly what
// each layout around it asked again: 276 layouts laid out directly a page
// and three times the grid regions. Counted a page, the same on every
// machine and build: the grid regions within a few of what that compile
// lays out, and next to no layout laid out directly.
TEST(GridDocuments, TablesNestedInCellsLayOutInAOneOffCompileAsInOneForLaterOnes) {
  const char* holders[] = {
      "grid(columns: (2fr, 1fr), {}, [Notes.])",
      "grid(columns: (2fr, 1fr), gutter: 12pt, {}, [Notes.])",
      "table(columns: 1, {})",
      "table(columns: 1, gutter: 4pt, table.header([Head]), {})",
      "grid(columns: (2fr, 1fr), block(breakable: true, {}), [Notes.])",
      "table(columns: 1, gutter: 4pt, block(inset: 3pt, {}))",
  };
  const int rows = lanyx_test::kSanitizedSlower > 1 ? 60 : 240;
  std::string table = long_table(rows);
  std::vector<std::string> shapes;
  for (const char* outer : holders)
    for (const char* inner : holders) {
      std::string two = fmt::format(fmt::runtime(outer), inner);
      shapes.push_back(two);
      if (lanyx_test::kSanitizedSlower == 1) shapes.push_back(fmt::format(fmt::runtime(two), "table(columns: 1, {})"));
    }
  // The grid regions a page of each shape, compiled for later ones and one-off.
  std::map<std::string, std::pair<double, double>> per_page;
  for (const std::string& shape : shapes) {
    auto counts = [&](CacheUse use) {
      lanyx_testing::TestWorld world(lanyx_library::LibraryBuilder(ROUTINES()).build());
      set_table_document(world, "a6", "#" + fmt::format(fmt::runtime(shape), table));
      lanyx_utils::memo::evict(0);
      size_t regions = lanyx_layout::grid::grid_regions_laid_out();
      size_t direct = lanyx_layout::flow::nested_layouts_laid_out_directly();
      size_t holdings = lanyx_layout::flow::holdings_laid_out_directly();
      auto r = compile(world, default_stages(), use);
      EXPECT_TRUE(r.output) << shape;
      double pages = r.output ? double(r.output->pages().size()) : 1;
      holdings = lanyx_layout::flow::holdings_laid_out_directly() - holdings;
      if (use == CacheUse::ThisCompile) {
        size_t kept = lanyx_utils::memo::entries_kept();
        EXPECT_LE(double(kept), kEntriesPerCell * long_table_cells(rows))
            << shape << ": " << kept << " entries kept after a one-off compile for " << rows << " rows";
      }
      EXPECT_LE(double(holdings), kHoldingsPerCell * long_table_cells(rows))
          << shape << ": " << holdings << " layouts laid out directly in cells for " << rows << " rows";
      return std::pair<double, double>((lanyx_layout::grid::grid_regions_laid_out() - regions) / pages,
                                       (lanyx_layout::flow::nested_layouts_laid_out_directly() - direct) / pages);
    };
    auto later = counts(CacheUse::LaterCompiles);
    auto once = counts(CacheUse::ThisCompile);
    EXPECT_LE(once.first, later.first + 3) << shape << ": " << once.first << " grid regions a page one-off, "
                                           << later.first << " compiled for later ones";
    EXPECT_LE(once.second, 20) << shape << ": " << once.second << " layouts laid out directly a page";
    per_page[shape] = {later.first, once.first};
  }
  // The outer grid without gutters may resume its long row within, and so
  // keeps where its cells stand; measuring the row once more only to keep
  // that laid every level within out again, a region a page more than the
  // same shape with gutters. Where the row is resumed within no more often
  // than that, it lays out no more. (With a block in a cell within, the
  // grid without gutters lays out a region of the whole document more than
  // its twin, in either kind of compile.)
  const std::string prefix = "grid(columns: (2fr, 1fr), ", suffix = ", [Notes.])";
  for (const auto& [shape, counts] : per_page) {
    if (shape.rfind(prefix, 0) != 0 || shape.rfind(prefix + "gutter", 0) == 0) continue;
    if (shape.find("block(") != std::string::npos) continue;
    std::string inner = shape.substr(prefix.size(), shape.size() - prefix.size() - suffix.size());
    std::string twin = fmt::format(fmt::runtime(holders[1]), inner);
    auto found = per_page.find(twin);
    if (found == per_page.end()) continue;
    EXPECT_LE(counts.first, found->second.first) << shape << " against " << twin;
    EXPECT_LE(counts.second, found->second.second) << shape << " against " << twin << ", one-off";
  }
}

// The regions the flows compose in a compile of `body` from cold caches, or
// what else `counter` counts over it.
double regions_composed(const std::string& page, const std::string& body, CacheUse use,
                        size_t (*counter)() = lanyx_layout::flow::flow_regions_composed) {
  lanyx_utils::memo::evict(0);
  size_t before = counter();
  auto r = test_support::compile_body(page, body, use);
  EXPECT_TRUE(r.output) << body;
  return double(counter() - before);
}

// Expects an export of `body` to compose at most `times` the regions a
// compile for later ones composes, and a hundred more.
void expect_export_within(const std::string& page, const std::string& body, double times) {
  double later = regions_composed(page, body, CacheUse::LaterCompiles);
  double once = regions_composed(page, body, CacheUse::ThisCompile);
  EXPECT_LE(once, times * later + 100) << page << ": " << once << " regions composed one-off, " << later
                                       << " compiled for later ones:\n" << body;
}

// A grid in a block in a cell of a table, in a block in a cell of a grid,
// on short pages, compiled as an export is: the table's cells held the
// grid only in blocks, so it was taken for one holding none, and each
// replay of a grid's rows from its last checkpoint laid what its cells hold
// out directly, and with it every grid within, whose own pieces replayed as
// often in turn (a block quote around it: 9,168 regions composed against
// 629 a compile for later ones composes). Counted in regions composed, the
// same on every machine and build, over what holds the grid, the gutters
// of the grids around the table, whether a block holds the table's grid,
// the height of the page and of a box in the innermost cell: an export
// composes at most twice what a compile for later ones does (most come
// within a fifth), where 30 of these 144 composed more before.
TEST(GridDocuments, GridsInBlocksInCellsCostAnExportAboutWhatACompileForLaterOnesCosts) {
  const bool sanitized = lanyx_test::kSanitizedSlower > 1;
  const std::vector<double> heights = sanitized ? std::vector<double>{180} : std::vector<double>{180, 229, 280};
  const std::vector<double> boxes = sanitized ? std::vector<double>{114} : std::vector<double>{60, 114};
  for (const char* holder : {"#quote(block: true)[{}]", "#block[{}]", "{}"})
    for (bool outer_gutter : {true, false})
      for (bool table_gutter : {true, false})
        for (bool in_block : {true, false})
          for (double height : heights)
            for (double box : boxes) {
              std::string inner = fmt::format(
                  "#grid(columns: 2, row-gutter: 3pt, grid.header([H1], [H2]), [w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 "
                  "w11 w12 w13 w14 w15 w16 w17 w18 #box(width: 8pt, height: {}pt, fill: gray)], [w20 w21 w22], "
                  "[], [w23], [], [], [w24 w25], [], [], [w26 w27 w28], grid.cell(colspan: 2)[w29 w30 w31], [], "
                  "[w32], [w33 w34], [w35], [], [], [], [], [w36 w37], [w38])",
                  box);
              std::string cell = in_block ? "[#block[#block(breakable: false)[]\n\n" + inner + "]]" : "[" + inner + "]";
              std::string table = fmt::format(
                  "#table(columns: 1, {}[], {}, [], table.cell(rowspan: 2)[], [], [], [], [], [], [], [], "
                  "table.cell(rowspan: 3)[w40 w41 w42 w43])",
                  table_gutter ? "column-gutter: 3pt, " : "", cell);
              std::string grid = fmt::format(
                  "#grid(columns: 2, {}[w50 w51 w52], [], grid.cell(colspan: 2)[], [w53 w54 w55 w56], [w57], [], "
                  "[], [], [w58 w59], [], [#block[{}]], [], [], [w60 w61 w62 w63], [], [w64 w65 w66], "
                  "[w67 w68 w69], [], [])\n\n#figure(box(width: 30pt, height: 14pt, fill: teal), caption: [])",
                  outer_gutter ? "gutter: 4pt, " : "", table);
              std::string body = "#set text(size: 8pt)\n" + fmt::format(fmt::runtime(holder), grid);
              std::string page = fmt::format("width: 347pt, height: {}pt, margin: 24pt", height);
              expect_export_within(page, body, 2);
            }
  lanyx_utils::memo::evict(0);
}

// A table in no cell whose tall cell holds a grid, directly or in a block,
// with text after it, on short pages of one column or two, compiled as an
// export is: each replay of the table's rows laid out what its cells hold
// directly, the grid within and all the block's lines, as often as the
// flows around the table asked for its pieces (up to 11 times the regions a
// compile for later ones composes). Counted in regions composed: at most
// five times what that compile composes, where 11 of these 108 composed
// more before. (Most now come within twice; in a block quote, with the
// grid in a block, a dozen still compose three to five times as many.)
TEST(GridDocuments, TablesWhoseTallCellsHoldGridsCostAnExportAFewTimesWhatACompileForLaterOnesCosts) {
  const bool sanitized = lanyx_test::kSanitizedSlower > 1;
  const std::vector<int> lengths = sanitized ? std::vector<int>{80} : std::vector<int>{30, 50, 80};
  const std::vector<int> heights = sanitized ? std::vector<int>{100} : std::vector<int>{100, 111, 125};
  auto words = [](int n, int from) {
    std::string out;
    for (int i = 0; i < n; ++i) out += fmt::format("{}w{}", i ? " " : "", from + i);
    return out;
  };
  for (const char* holder : {"#quote(block: true)[{}]", "#block[{}]", "{}"})
    for (bool in_block : {true, false})
      for (int length : lengths)
        for (int height : heights)
          for (int columns : {2, 1}) {
            std::string text = "#grid(columns: 1, column-gutter: 3pt, [])\n\nw134 שלום עולם " +
                               words(length / 2, 147) + " 日本語の文章です مرحبا بالعالم " +
                               words(length - length / 2, 232);
            std::string cell = in_block ? "[#block[" + text + "]]" : "[" + text + "]";
            std::string table = "#table(columns: 1, row-gutter: 3pt, [" + words(22, 28) + "], [], [], " + cell +
                                ", [], table.cell(rowspan: 3)[], [], [], [], [], [], [])";
            std::string body =
                "#set text(size: 8pt)\n" + fmt::format(fmt::runtime(holder), words(20, 1) + "\n\n" + table);
            std::string page = fmt::format("width: 249pt, height: {}pt, margin: 25pt, columns: {}", height, columns);
            expect_export_within(page, body, 5);
          }
  lanyx_utils::memo::evict(0);
}

// A table in no cell, in a block after another, whose cell holds a table,
// directly or in a block, on short pages, compiled as an export is: the
// blocks around it lay it out whole as often as the page asks them, and
// each of those layouts laid its cells' tables out anew (up to 16 times the
// regions a compile for later ones composes). From its third whole layout
// on it lays them out through the caches. Counted in regions composed, over
// what holds it, its gutters, whether a block holds the inner table, the
// inner table's rows and the page's height: at most eight times what that
// compile composes, where 12 of these 72 composed more before. (They still
// compose up to seven times as many.)
TEST(GridDocuments, TablesAskedAgainByTheBlocksAroundThemCostAnExportAFewTimesWhatACompileForLaterOnesCosts) {
  const bool sanitized = lanyx_test::kSanitizedSlower > 1;
  const std::vector<int> row_counts = sanitized ? std::vector<int>{30} : std::vector<int>{8, 30};
  const std::vector<int> heights = sanitized ? std::vector<int>{112} : std::vector<int>{100, 112};
  auto empty_cells = [](int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += i ? ", []" : "[]";
    return out;
  };
  const std::string lead =
      "#block[#table(columns: 1, column-gutter: 3pt, table.header([]), " + empty_cells(17) + ")]\n\n";
  const std::string bibliography =
      "\n\n#bibliography(bytes(\"@book{k0, title = {Alpha}, author = {Xa, Jane}, year = {2001}}\\n\"), "
      "title: none, style: \"chicago-notes\")";
  for (const char* holder : {"#block[{}]", "#quote(block: true)[{}]", "{}"})
    for (const char* gutter : {"row-gutter: 3pt, ", "", "gutter: 4pt, "})
      for (bool in_block : {true, false})
        for (int rows : row_counts)
          for (int height : heights) {
            std::string inner = "#table(columns: 1, gutter: 4pt, table.header([]), " + empty_cells(rows) + ")";
            std::string cell = in_block ? "[#block[" + inner + "]]" : "[" + inner + "]";
            std::string table = fmt::format("#table(columns: 2, {}table.header([], []), {}, [], "
                                            "table.cell(rowspan: 3)[], [])",
                                            gutter, cell);
            std::string held = "#box(width: 8pt, height: 27.4pt, fill: gray) #cite(<k0>) w1\n\n" + table + "\n\nw2";
            std::string body = lead + fmt::format(fmt::runtime(holder), held) + bibliography;
            std::string page = fmt::format("width: 258pt, height: {}pt, margin: 19pt", height);
            expect_export_within(page, body, 8);
          }
  lanyx_utils::memo::evict(0);
}

// A long table in a block, an inset block or a block quote, held in a
// padding, a block quote, columns or a layout function's answer, compiled
// as an export is. Laid out directly inside the page's blocks, the holder's
// body was laid out, then once more to keep its states, and with it the
// table and all it holds: the table's grid was laid out twice as often as in
// a compile for later ones (3,000 rows in a block quote took 0.42 s, now
// 0.28 s). Counted in grid regions laid out, the same on every machine
// and build, over the holders, what holds the table in them, its rows and
// the page's height: an export lays out no more than a compile for later
// ones, where every one of these 72 laid out about twice as many before.
TEST(GridDocuments, TablesInBlocksInPaddingsAndColumnsAreLaidOutInAnExportAsOftenAsForLaterOnes) {
  const bool sanitized = lanyx_test::kSanitizedSlower > 1;
  const std::vector<int> row_counts = sanitized ? std::vector<int>{40} : std::vector<int>{40, 120};
  const std::vector<int> heights = sanitized ? std::vector<int>{120} : std::vector<int>{120, 160, 200};
  for (const char* outer : {"#pad(x: 6pt)[{}]", "#quote(block: true)[w1 w2 w3\n\n{}]", "#columns(2)[{}]",
                            "#layout(size => [{}])"})
    for (const char* inner : {"#block[{}]", "#block(inset: 4pt, fill: luma(235))[{}]", "#quote(block: true)[{}]"})
      for (int rows : row_counts)
        for (int height : heights) {
          std::string table = "#table(columns: 3, table.header([No.], [Item], [Price])";
          for (int i = 0; i < rows; ++i) table += fmt::format(", [{}], [item {}], [#block[{}]]", i, i, 3 * i);
          table += ")";
          std::string body = "#set text(size: 8pt)\n" +
                             fmt::format(fmt::runtime(outer), fmt::format(fmt::runtime(inner), table));
          std::string page = fmt::format("width: 300pt, height: {}pt, margin: 20pt", height);
          auto grid_regions = lanyx_layout::grid::grid_regions_laid_out;
          double later = regions_composed(page, body, CacheUse::LaterCompiles, grid_regions);
          double once = regions_composed(page, body, CacheUse::ThisCompile, grid_regions);
          EXPECT_LE(once, 1.05 * later + 2) << page << ": " << once << " grid regions one-off, " << later
                                            << " compiled for later ones:\n" << body;
        }
  lanyx_utils::memo::evict(0);
}

// A row of a grid with gutters whose cell holds a table, over many pages,
// with a footnote in every row of the table: the entries take room from
// each page the row is drawn on, so no earlier layout of a piece serves and
// each is laid out for its room. Resumed within, the row costs what each
// piece holds; laid out again from its start for each page, it cost the
// square of its pages. Counted in grid regions a page, the same on every
// machine and build: ten times the pages (four sanitized) take no more
// regions a page than a few times those of the short row.
TEST(GridDocuments, LongRowsOfGridsWithGuttersHoldingGridsCostWhatTheirPiecesDo) {
  const char* shapes[] = {
      "#table(columns: 2, gutter: 4pt, {}, [Notes beside.])",
      "#grid(columns: (2fr, 1fr), gutter: 12pt, table(columns: 1, {}), [Notes.])",
      "#table(columns: 1, gutter: 4pt, table.header([Head]), block({}))",
  };
  // Below some thirty rows the row's first pages still weigh in the count
  // (12 rows give a third of what 30 do), so the sanitized builds take the
  // same short row and only four times its length.
  const int rows = 30;
  const int times = lanyx_test::kSanitizedSlower > 1 ? 4 : 10;
  for (const char* shape : shapes) {
    auto regions_a_page = [&](int n) {
      std::string table = "table(columns: 1, gutter: 2pt, ..range(" + std::to_string(n) +
                          ").map(i => [Row #i has a note.#footnote[The note of row #i.]]))";
      lanyx_utils::memo::evict(0);
      size_t before = lanyx_layout::grid::grid_regions_laid_out();
      auto r = test_support::compile_body("width: 200pt, height: 200pt, margin: 20pt",
                                          fmt::format(fmt::runtime(shape), table));
      EXPECT_TRUE(r.output) << shape;
      size_t pages = r.output ? r.output->pages().size() : 1;
      EXPECT_GT(pages, size_t(n / 12)) << n << " rows in " << shape;
      return double(lanyx_layout::grid::grid_regions_laid_out() - before) / double(pages);
    };
    double small = regions_a_page(rows), large = regions_a_page(times * rows);
    EXPECT_LT(large, 3 * small + 10) << shape << ": " << small << " regions a page for " << rows << " rows, " << large
                                     << " for " << times * rows;
  }
}

#ifdef CORVANE_FAST_ALLOCATOR
// The bytes the process's blocks hold now, all threads and arenas.
double heap_in_use() {
  uint64_t epoch = 1;
  mallctl("epoch", nullptr, nullptr, &epoch, sizeof epoch);
  size_t allocated = 0;
  size_t size = sizeof allocated;
  EXPECT_EQ(mallctl("stats.allocated", &allocated, &size, nullptr, 0), 0);
  return double(allocated);
}
#endif

// A long table in another grid's cell: beside a column of notes, after a
// title there, in a block there, and all that in a block quote; the grid's
// gutter, then the table, go in the braces.
const char* const kTablesInGridCells[] = {
    "#grid(columns: (2fr, 1fr){}, {}, [Notes beside the table.])",
    "#grid(columns: (2fr, 1fr){}, [Prices:\n #{}], [Notes.])",
    "#grid(columns: (2fr, 1fr){}, block(breakable: true, {}), [Notes.])",
    "#quote(block: true, grid(columns: (2fr, 1fr){}, {}, [Notes.]))",
};

// A long table in another grid's cell (beside a column of notes, after a
// title there, in a block there, all that in a block quote, or in a table's
// one cell), with and without gutters, compiled as an export is. The cell
// holding the table was measured through the caches, at a room no other
// layout asks for, and its entry, never found again, held the whole table
// until the compile ended: a 3,000-row table beside notes peaked at 79 MB,
// 73 MB without it. The table's cells were also kept once for each of the
// two sets of regions they were measured in (see
// `TablesInGridCellsComposeInAnExportWhatTheyComposeAlone`), and each whole
// for the width of its column. Counted in the bytes the caches hold at the
// compile's end, for each row of the table (the blocks that threads keep
// for reuse blur this by a few hundred kilobytes): what is left in them,
// the layouts of the table's own cells kept for each layout of the table,
// is some 3 KB a row, or 3.5 once the process has met footnotes (which keep
// more), where it was 4.7 to 9.6 KB; in a table's one cell, whose table is
// laid out once more to size its column, 3.6 KB, or 5.5, where it was 8.1,
// or 10, and then 5.7, or 7.6, while the cells of that layout's rows past
// its room were kept too, never found again. In a table's cell in a grid,
// the cells measured for the widths of the middle table's column and the
// inner table's kept their paddings and the paddings' bodies besides: 24.1
// KB a row, 15.3 to 17.7 KB without them; and the paddings of the inner
// table's cells past the room of the middle one's measurement: 15 KB a row,
// 12.7 KB without them.
TEST(GridDocuments, TablesInGridCellsLeaveAnExportsCachesHoldingLittleOfThem) {
#ifndef CORVANE_FAST_ALLOCATOR
  GTEST_SKIP() << "counts the bytes of the allocator the application ships with";
#else
  struct Shape {
    const char* source;
    double bytes_a_row;
  };
  const Shape shapes[] = {
      {kTablesInGridCells[0], 4200},
      {kTablesInGridCells[1], 4200},
      {kTablesInGridCells[2], 4200},
      {kTablesInGridCells[3], 4200},
      {"#table(columns: 1{}, {})", 6500},
      {"#grid(columns: (2fr, 1fr){}, table(columns: 1, {}), [Notes.])", 14000},
  };
  const int rows = 1500;
  std::string table = long_table(rows);
  for (const Shape& shape : shapes)
    for (const char* gutter : {"", ", gutter: 12pt"}) {
      std::string body = fmt::format(fmt::runtime(shape.source), gutter, table);
      lanyx_testing::TestWorld world(lanyx_library::LibraryBuilder(ROUTINES()).build());
      set_table_document(world, "a4", body);
      lanyx_utils::memo::evict(0);
      auto r = compile(world, default_stages(), CacheUse::ThisCompile);
      ASSERT_TRUE(r.output) << body;
      // What the compile let go in the background is not held.
      lanyx_utils::memo::wait_for_eviction();
      double compiled = heap_in_use();
      lanyx_utils::memo::evict(0);
      double held = compiled - heap_in_use();
      EXPECT_LE(held, shape.bytes_a_row * rows)
          << shape.source << gutter << fmt::format(": the caches hold {:.0f} bytes a row", held / rows);
    }
  lanyx_utils::memo::evict(0);
#endif
}

// The same tables in grids' cells, with and without gutters, compiled as an
// export is. Each layout of the grid around a table measures its row in
// the regions the page has left, and lays it out in the heights that
// measurement gave; the table within measures each of its cells in the
// same room either way, with other regions after it, and the second was
// laid out anew (a quarter more regions composed than the table alone, and
// 7% more instructions). Found in the room it was measured in, a cell is
// laid out no more often in a grid's cell than on the page: counted in
// regions composed, the same on every machine and build, within a tenth of
// what the same table alone composes. Each is compiled again with the
// rooms kept anew every 6,000 (about every other compile): started over at
// once, the rooms a layout had just kept were lost to the next, and the
// compile running when the bound was reached composed a seventh more.
TEST(GridDocuments, TablesInGridCellsComposeInAnExportWhatTheyComposeAlone) {
  const int rows = lanyx_test::kSanitizedSlower > 1 ? 200 : 600;
  const std::string table = long_table(rows);
  const double alone = regions_composed("paper: \"a4\"", "#" + table, CacheUse::ThisCompile);
  // The bound the process runs with, and one reached about every other
  // compile; the first is set again at the end.
  struct Restore {
    size_t bound;
    ~Restore() { lanyx_layout::flow::bound_room_hints(bound); }
  } usual{lanyx_layout::flow::bound_room_hints(6000)};
  for (size_t bound : {usual.bound, size_t(6000)}) {
    lanyx_layout::flow::bound_room_hints(bound);
    for (const char* shape : kTablesInGridCells)
      for (const char* gutter : {"", ", gutter: 12pt"}) {
        std::string body = fmt::format(fmt::runtime(shape), gutter, table);
        double held = regions_composed("paper: \"a4\"", body, CacheUse::ThisCompile);
        EXPECT_LE(held, 1.1 * alone + 50) << shape << gutter << " (rooms kept anew every " << bound << "): " << held
                                          << " regions composed, " << alone << " for the table alone";
      }
  }
}

// A table beside notes so long that its row spans 800 pages, compiled as an
// export is. What a compile leaves behind once it ends and its caches are
// dropped is the rooms its layouts were found in, which are only hints,
// kept within a bound of their count for the next compile: a hint kept
// the heights of every piece of the row that its cell was laid out in, up
// to 800 of them, and the process held 322 MB more after the export than
// before it (3 MB now). Counted in the bytes still held, on the allocator
// the application ships with: a few dozen megabytes at most, whatever the
// row spans.
TEST(GridDocuments, AnExportOfAVeryLongTableBesideNotesLeavesLittleHeld) {
#ifndef CORVANE_FAST_ALLOCATOR
  GTEST_SKIP() << "counts the bytes of the allocator the application ships with";
#else
  lanyx_testing::TestWorld world(lanyx_library::LibraryBuilder(ROUTINES()).build());
  set_table_document(world, "a4", fmt::format(fmt::runtime(kTablesInGridCells[0]), ", gutter: 12pt", long_table(30000)));
  lanyx_utils::memo::evict(0);
  lanyx_utils::memo::wait_for_eviction();
  const double before = heap_in_use();
  {
    auto r = compile(world, default_stages(), CacheUse::ThisCompile);
    ASSERT_TRUE(r.output);
    EXPECT_GT(r.output->pages().size(), size_t(750));
  }
  lanyx_utils::memo::evict(0);
  lanyx_utils::memo::wait_for_eviction();
  const double held = heap_in_use() - before;
  EXPECT_LE(held, 32e6) << fmt::format("{:.0f} MB held after the export", held / 1e6);
#endif
}

}  // namespace
}  // namespace lanyx
