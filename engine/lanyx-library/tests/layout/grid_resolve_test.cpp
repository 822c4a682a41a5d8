// Resolution of grid and table children into a cell grid: placement around
// fixed cells, spans and their conflicts, headers and footers, lines, the
// per-cell properties at each position, and the limits on what scripts ask.
#include <gtest/gtest.h>

#include "grid_support.hpp"
#include "lanyx_utils/panic.hpp"

namespace lanyx_library::layout::grid_testing {
namespace {

// Expected slots are written row by row with " / " between rows. "·" is an empty slot, "ax3y2" is
// cell a spanning three columns and two rows, and "<0" is a slot covered by the cell whose origin
// is slot 0.
struct ResolveCase {
  const char* code;
  std::vector<std::string> expected;  // the slots, or the error lines
};

// Evaluates and resolves in one go and gives either the error lines or a single layout string. A
// grid without rows therefore yields one empty string, not an empty list.
std::vector<std::string> outcome(const char* code) {
  Snippet s(code);
  auto g = s.resolve();
  if (!g) return g.error();
  return {layout_of(*g)};
}

// A mismatch does not end the loop, so one run shows all the failing cases of a table.
void check_all(std::span<const ResolveCase> cases) {
  for (const ResolveCase& c : cases) EXPECT_EQ(outcome(c.code), c.expected) << c.code;
}

// Automatic cells take the next free slot in row order and step over covered ones. With a spanning
// two rows in column 0, b goes to slot 1, slot 2 is covered, c lands in slot 3 and d opens row 2.
TEST(GridResolve, PlacesAutomaticCellsAroundFixedOnes) {
  // Without columns there is one column, so three cells make three rows. Given row sizes create
  // rows even without cells, but columns alone do not. In the fixed-column case, b and e hold
  // column 1 in rows 0 and 1, so f opens row 2.
  const ResolveCase cases[] = {
      {"grid([a], [b], [c])", {"a / b / c"}},
      {"grid(columns: 3, [a], [b], [c], [d])", {"a b c / d · ·"}},
      // Explicit cells do not move the automatic placement.
      {"grid(columns: 2, grid.cell(x: 1, y: 0)[a], grid.cell(x: 0, y: 0)[b], [c])", {"b a / c ·"}},
      {"grid(columns: 2, grid.cell(rowspan: 2)[a], [b], [c], [d])", {"ay2 b / <0 c / d ·"}},
      // A cell as wide as the grid consumes all its rows.
      {"grid(columns: 3, grid.cell(colspan: 3, rowspan: 2)[a], [b])", {"ax3y2 <0 <0 / <0 <0 <0 / b · ·"}},
      // A fixed column with an automatic row takes the first free slot of
      // that column from the top.
      {"grid(columns: 3, [a], [b], [c], [d], [e], grid.cell(x: 1)[f])", {"a b c / d e · / · f ·"}},
      {"grid(columns: 3, [a], [b], grid.cell(y: 0)[c])", {"a b c"}},
      {"grid(columns: 2, rows: (auto,) * 3)", {"· · / · · / · ·"}},
      {"grid(columns: 2)", {""}},
  };
  check_all(cases);
}

// The position in the message is that of the cell being placed, not of the one already there. Two
// wordings are kept apart: the origin slot is taken ("second cell"), or the origin is free but the
// span runs over a taken slot ("would span").
TEST(GridResolve, ConflictsAreReportedAtTheCell) {
  // Columns count from 0, so x: 3 is outside a grid of three. In the search case, c gets column 2
  // as the next free slot, and two columns from there would end at 4; the cell is refused instead
  // of moving on to the next row.
  const ResolveCase cases[] = {
      {"grid(columns: 2, grid.cell(x: 0, y: 0)[a], grid.cell(x: 0, y: 0)[b])",
       {"1:44: attempted to place a second cell at column 0, row 0",
        "hint: try specifying your cells in a different order"}},
      {"grid(columns: 2, grid.cell(x: 1, colspan: 2)[a])",
       {"1:18: cell's colspan would cause it to exceed the available column(s)",
        "hint: try placing the cell in another position or reducing its colspan"}},
      // The search does not move a cell whose span does not fit.
      {"grid(columns: 3, [a], [b], grid.cell(colspan: 2)[c])",
       {"1:28: cell's colspan would cause it to exceed the available column(s)",
        "hint: try placing the cell in another position or reducing its colspan"}},
      {"grid(columns: 3, [a], [b], [c], grid.cell(y: 0)[d])",
       {"1:33: cell could not be placed in row 0 because it was full",
        "hint: try specifying your cells in a different order"}},
      {"grid(columns: 3, grid.cell(x: 3)[a])", {"1:18: cell could not be placed at invalid column 3"}},
      {"grid(columns: 2, [a], grid.cell(x: 0, y: 0, rowspan: 2)[b])",
       {"1:23: attempted to place a second cell at column 0, row 0",
        "hint: try specifying your cells in a different order"}},
      {"grid(columns: 2, grid.cell(x: 1, y: 1)[a], grid.cell(x: 0, y: 0, colspan: 2, rowspan: "
       "2)[b])",
       {"1:44: cell would span a previously placed cell at column 1, row 1",
        "hint: try specifying your cells in a different order or reducing the cell's rowspan or "
        "colspan"}},
  };
  check_all(cases);
}

// A resolved cell's field as the cell element now holds it (what a show
// rule on cells reads).
std::string field(const grid::CellGrid& g, size_t slot, const char* name) {
  auto v = fd::content::field_access(cell_at(g, slot).body, name);
  // A failed lookup becomes text, so the comparison in the test shows the reason instead of ending
  // the test.
  if (!v) return "error: " + v.error();
  // Long reprs break over lines; the tests compare them on one.
  std::string out;
  for (char ch : v->repr().to_string()) {
    if (ch == '\n') continue;
    // Drops the indentation that is left once the newlines are gone. A break after "(" leaves no
    // space, and a break after a comma leaves one, so the result reads like a one-line repr.
    if (ch == ' ' && !out.empty() && (out.back() == ' ' || out.back() == '(')) continue;
    out += ch;
  }
  // The multi-line form ends its last entry with a comma, so "(left: 1pt, top: 2pt,)" becomes
  // "(left: 1pt, top: 2pt)". A one-item array loses its comma as well, which expected strings have
  // to allow for.
  for (size_t at; (at = out.find(",)")) != std::string::npos;) out.erase(at, 1);
  for (size_t at; (at = out.find(",  ")) != std::string::npos;) out.erase(at + 1, 1);
  return out;
}

// For tests that expect success. The snippet ends with this function, so the returned grid is used
// after the snippet that produced it is gone.
grid::CellGrid resolved(const char* code) {
  Snippet s(code);
  auto g = s.resolve();
  EXPECT_TRUE(g.ok()) << code << ": " << (g ? "" : g.error().front());
  // The failure is already recorded above with the first error line. An empty grid is returned
  // because a value is needed and there is none to move out of a failed result.
  if (!g) return grid::CellGrid{};
  return std::move(*g);
}

// Headers and footers claim full rows, also the slots they leave empty. After a header over rows 0
// and 1, a cell with x: 0 goes to row 2, and one fixed at y: 1 is an error even if its slot were
// free.
TEST(GridResolve, HeadersAndFootersTakeWholeRows) {
  // Conflicts are found in both directions. A cell on rows 3 to 5 meets the footer first at row 4,
  // and a footer cell on rows 5 and 6 runs into the cell on row 6. A footer must also be last:
  // three given rows with the footer on row 1 fail. An empty footer still counts towards the limit
  // of one.
  const ResolveCase cases[] = {
      {"grid(columns: 2, grid.header([h1], [h2]), [a], [b], [c], [d])", {"h1 h2 / a b / c d"}},
      // An empty header still takes a row, and placement goes on below it.
      {"grid(columns: 2, grid.header(), [a])", {"· · / a ·"}},
      {"grid(columns: 2, [a], [b], [c], [d], grid.header([h]))", {"a b / c d / h ·"}},
      // Automatic cells skip the footer's rows.
      {"grid(columns: 3, grid.footer(grid.cell(y: 2)[f], grid.cell(y: 3)[g]), [1], [2], [3], [4], "
       "[5], [6])",
       {"1 2 3 / 4 5 6 / f · · / g · ·"}},
      {"grid(columns: 2, grid.header([a], [b], [c], [d]), grid.cell(x: 0)[e])", {"a b / c d / e ·"}},
      {"grid(columns: 2, [a], [b], [c], [d], grid.header(grid.cell(x: 0, y: 0)[h]))",
       {"1:50: cell would cause header to expand to non-empty row 1", "hint: try moving its cells to available rows"}},
      {"grid(columns: 2, grid.header([a], [b], [c], [d]), grid.cell(x: 0, y: 1)[e])",
       {"1:51: cell would conflict with header also spanning row 1", "hint: try moving the cell or the header"}},
      {"grid(columns: 1, grid.footer(grid.cell(y: 4)[f], grid.cell(y: 5)[g]), grid.cell(y: 3, "
       "rowspan: 3)[e])",
       {"1:71: cell would conflict with footer also spanning row 4",
        "hint: try reducing the cell's rowspan or moving the footer"}},
      {"grid(columns: 1, grid.cell(y: 6)[a], grid.footer(grid.cell(y: 5, rowspan: 2)[f]))",
       {"1:50: cell would cause footer to expand to non-empty row 6", "hint: try moving its cells to available rows"}},
      {"grid(grid.footer([f]), [a])", {"1:6: footer must end at the last row"}},
      {"grid(rows: (auto,) * 3, [a], grid.footer([f]))", {"1:30: footer must end at the last row"}},
      {"grid(grid.footer(), [a], grid.footer())", {"1:26: cannot have more than one footer"}},
  };
  check_all(cases);
}

TEST(GridResolve, HeaderAndFooterRecords) {
  // Level, repetition and short life, by slot rows without gutter.
  auto headers = [](const char* code) {
    std::string out;
    // The loop reads a member of the temporary grid directly, which keeps the whole grid alive
    // while it runs. Going through a function that returns a reference into the grid would not
    // guarantee that.
    for (const auto& h : resolved(code).headers) {
      // The range is half-open, so 0..1 is one row. A flag is written when set, so its absence
      // from an expected string is checked too.
      out += std::to_string(h.inner.start) + ".." + std::to_string(h.inner.end) + " L" +
             std::to_string(h.inner.level) + (h.repeated ? " repeated" : "") +
             (h.inner.short_lived ? " short" : "") + ";";
    }
    return out;
  };
  EXPECT_EQ(headers("grid(columns: 2, grid.header([a], [b]), [c], [d], [e], [f])"),
            "0..1 L1 repeated;");
  EXPECT_EQ(headers("grid(grid.header([a]), [b], [c])"), "0..1 L1 repeated;");
  // Short-lived means nothing follows that the header could stand above. Here no row comes after
  // it, while one case earlier b and c do.
  EXPECT_EQ(headers("grid(grid.header([a]))"), "0..1 L1 repeated short;");
  // A deeper level directly after a shallower one leaves both in force, so neither is short-lived.
  EXPECT_EQ(headers("grid(grid.header(level: 1)[a], grid.header(level: 2)[b], [c])"),
            "0..1 L1 repeated;1..2 L2 repeated;");
  // A header directly followed by one of the same or a shallower level is replaced before any row
  // uses it. Level 2 followed by level 1 is short, and so is the first of two level 1 headers in
  // the next case.
  EXPECT_EQ(headers("grid(grid.header(level: 2)[a], grid.header(level: 1)[b], [c])"),
            "0..1 L2 repeated short;1..2 L1 repeated;");
  EXPECT_EQ(headers("grid(grid.header[a], grid.header[b], [c])"),
            "0..1 L1 repeated short;1..2 L1 repeated;");
  // With no cells between the headers and the footer, all three are short-lived, including levels
  // 1 and 2, which would otherwise stay in force together.
  EXPECT_EQ(
      headers("grid(grid.header(level: 1)[a], grid.header(level: 3)[b], grid.header(level: 2)[c], "
              "grid.footer[f])"),
      "0..1 L1 repeated short;1..2 L3 repeated short;2..3 L2 repeated short;");
  // The set rule supplies the default for repeat and the argument on the second header overrides
  // it. Short life is worked out independently: the first header is short although it does not
  // repeat.
  EXPECT_EQ(headers("{ set grid.header(repeat: false); grid(grid.header[a], grid.header(repeat: "
                    "true)[b], [c]) }"),
            "0..1 L1 short;1..2 L1 repeated;");

  // A grid without any top-level cell never repeats its footer.
  EXPECT_FALSE(resolved("grid(grid.header([a]), grid.footer([b]))").footer->repeated);
  // One plain cell between header and footer is enough for the footer to repeat by default. The
  // next case shows that an explicit repeat: false still wins.
  EXPECT_TRUE(resolved("grid(grid.header([a]), [c], grid.footer([b]))").footer->repeated);
  EXPECT_FALSE(resolved("grid([c], grid.footer(repeat: false)[b])").footer->repeated);
}

// With gutter, row r becomes track 2r and gutters take the odd tracks. A header also takes the
// gutter below it and a footer the gutter above it, so that the gap moves with the group.
TEST(GridResolve, GutterTurnsRowGroupsIntoTrackRanges) {
  auto g = resolved("grid(row-gutter: 2pt, grid.header([a]), grid.footer([b]))");
  ASSERT_EQ(g.headers.size(), 1u);
  EXPECT_TRUE(g.headers[0].inner.short_lived);
  EXPECT_EQ((std::pair{g.headers[0].inner.start, g.headers[0].inner.end}),
            (std::pair<size_t, size_t>{0, 2}));
  // Two rows make three tracks. The header already holds gutter track 1, so the footer begins at
  // its own track 2 instead of taking the gutter.
  EXPECT_EQ((std::pair{g.footer->inner.start, g.footer->inner.end}),
            (std::pair<size_t, size_t>{2, 3}));

  // Header rows 0 and 1 become tracks 0 and 2; with the gutters after each, the range is 0..4.
  g = resolved("grid(row-gutter: 2pt, grid.header([a], [b]), [c], [d], [e])");
  EXPECT_EQ((std::pair{g.headers[0].inner.start, g.headers[0].inner.end}),
            (std::pair<size_t, size_t>{0, 4}));
  // Three rows give five tracks. The header ends on the last row, where no gutter follows, so its
  // end is 5 and not 6.
  g = resolved("grid(row-gutter: 2pt, [a], grid.header([b], [c]))");
  EXPECT_EQ(g.headers[0].inner.end, 5u);
  // Five rows give nine tracks. The footer row is track 8, and since a plain cell stands above it,
  // the range starts at gutter track 7.
  g = resolved("grid(row-gutter: 2pt, grid.header([h]), [a], [b], [c], grid.footer([f]))");
  EXPECT_EQ((std::pair{g.footer->inner.start, g.footer->inner.end}),
            (std::pair<size_t, size_t>{7, 9}));
}

TEST(GridResolve, TracksExpandWithGutters) {
  auto g = resolved(
      "grid(columns: (16em, 1fr), column-gutter: 12pt, row-gutter: 5pt, [a], [b], [c], [d], [e])");
  // Prints the track sizes as script values. Gutter tracks appear between the others, so n tracks
  // with gutter give 2n - 1 entries.
  auto names = [](const std::vector<Sizing>& tracks) {
    std::string out;
    for (const Sizing& s : tracks)
      out += (out.empty() ? "" : ", ") + fd::Value(into_value(s)).repr().to_string();
    return out;
  };
  EXPECT_EQ(names(g.cols), "0% + 16em, 0% + 12pt, 1fr");
  EXPECT_EQ(names(g.rows), "auto, 0% + 5pt, auto, 0% + 5pt, auto");
  // The slot layout is unaffected by gutter: entries hold cells alone, while cols and rows hold
  // the gutter tracks too.
  EXPECT_EQ(layout_of(g), "a b / c d / e ·");
  EXPECT_TRUE(g.has_gutter);

  // Seven cells in three columns need three rows, one more than was given. The last size is used
  // again, which makes the third row 20pt.
  g = resolved("grid(columns: 3, rows: (10pt, 20pt), [a], [b], [c], [d], [e], [f], [g])");
  EXPECT_EQ(names(g.rows), "0% + 10pt, 0% + 20pt, 0% + 20pt");
  // A gutter on one axis turns gutter tracks on for both. The columns get a 0pt track between
  // them, so one index rule holds for both axes.
  g = resolved("grid(columns: 2, row-gutter: 1pt, [a], [b], [c])");
  EXPECT_EQ(names(g.cols), "auto, 0% + 0pt, auto");
  // An empty gutter array counts as no gutter, so the tracks keep their plain numbering.
  EXPECT_FALSE(resolved("grid(column-gutter: (), [a])").has_gutter);
  // A line creates no rows, so a grid holding just a line stays without entries.
  g = resolved("grid(columns: 2, grid.vline())");
  EXPECT_TRUE(g.entries.empty());
  EXPECT_TRUE(g.rows.empty());
}

// With gutter, both axes have tracks 0, 1 and 2 here, and odd ones are gutters. a covers the top
// row; b and c sit at (0, 2) and (2, 2).
TEST(CellGrid, LookupsInTrackCoordinates) {
  auto g = resolved("grid(columns: 2, gutter: 1pt, grid.cell(colspan: 2)[a], [b], [c])");
  // cell() answers by track alone and gives null for a gutter, although a spans across this one.
  // Asking who covers a gutter is the job of effective_parent_cell_position.
  EXPECT_EQ(g.cell(1, 0), nullptr);  // a gutter track
  EXPECT_EQ(g.cell(0, 1), nullptr);
  ASSERT_NE(g.cell(2, 2), nullptr);
  EXPECT_EQ(body_text<GridCell>(g.cell(2, 2)->body), "c");
  EXPECT_EQ(g.effective_parent_cell_position(1, 0), (std::pair<size_t, size_t>{0, 0}));
  // Track 2 of the top row is a real slot covered by a, so the lookup leads to a's origin at (0,
  // 0).
  EXPECT_EQ(g.parent_cell_position(2, 0), (std::pair<size_t, size_t>{0, 0}));
  EXPECT_EQ(g.effective_parent_cell_position(1, 2), std::nullopt);  // between two cells
  // The grid has column tracks 0 to 2, so 3 is out of range. That is an internal error, unlike the
  // null for a gutter.
  EXPECT_THROW(g.cell(3, 0), lanyx_utils::InternalError);

  // Without gutter, track and slot numbers agree. (0, 1) is covered by a and leads to (0, 0),
  // while (1, 1) holds c and is its own parent.
  g = resolved("grid(columns: 2, grid.cell(rowspan: 2)[a], [b], [c])");
  EXPECT_EQ(g.parent_cell_position(0, 1), (std::pair<size_t, size_t>{0, 0}));
  EXPECT_EQ(g.parent_cell_position(1, 1), (std::pair<size_t, size_t>{1, 1}));
}

TEST(GridResolve, LinesStandOnBoundaries) {
  // Lists the line indices in order, with an "a" for lines that stand after their track, that is,
  // on the far side of it next to the gutter.
  auto hlines = [](const grid::CellGrid& g) {
    std::string out;
    for (size_t i = 0; i < g.hlines.size(); ++i) {
      for (const auto& l : g.hlines[i]) {
        out += std::to_string(l.index) + (l.position == grid::LinePosition::After ? "a" : "") + " ";
      }
    }
    return out;
  };
  // Ends with the number of boundary lists, so "2 3 4" means lines at 2 and 3 in four lists, one
  // for each of the boundaries 0 to 3.
  auto vlines = [](const grid::CellGrid& g) {
    std::string out;
    for (const auto& list : g.vlines) {
      for (const auto& l : list) out += std::to_string(l.index) + " ";
    }
    return out + std::to_string(g.vlines.size());
  };
  // An automatic line takes the boundary reached so far: 0 before any cell, and 1 once a, b and c
  // have filled the first row.
  EXPECT_EQ(hlines(resolved("grid(columns: 3, grid.hline(), [a], [b], [c], grid.hline(), [d])")),
            "0 1 ");
  // The first line follows b and stands at boundary 2. The second follows c, at the right border,
  // boundary 3.
  EXPECT_EQ(vlines(resolved("grid(columns: 3, [a], [b], grid.vline(), [c], grid.vline())")),
            "2 3 4");
  EXPECT_EQ(vlines(resolved("grid(columns: 3, grid.vline(x: 3))")), "3 4");
  EXPECT_TRUE(resolved("grid(columns: 3, grid.vline(x: 3))").hlines.empty());
  // Lines that come first in a header stand on its top border.
  EXPECT_EQ(hlines(resolved("grid([a], grid.header(grid.hline(), grid.cell(y: 3)[h]))")), "3 ");
  // Below a row is above the next one, unless a gutter lies between them.
  EXPECT_EQ(
      hlines(resolved("grid([a], [b], grid.hline(y: 1, position: bottom), grid.hline(y: 2))")),
      "2 2 ");
  EXPECT_EQ(hlines(resolved(
                "grid(row-gutter: 1pt, [a], [b], [c], [d], grid.hline(y: 1, position: bottom))")),
            "1a ");
  // Row 1 is the last of two and no gutter follows it. The line below it therefore becomes a plain
  // line on the bottom border, index 2, without the "a" of the previous case.
  EXPECT_EQ(hlines(resolved("grid(row-gutter: 1pt, [a], [b], grid.hline(y: 1, position: bottom))")),
            "2 ");
  // An index equal to the number of rows is valid and means the bottom border.
  EXPECT_EQ(hlines(resolved("grid([a], grid.hline(y: 1))")), "1 ");

  // The border index has no row or column of its own, so asking for its bottom or end side is
  // refused, while one index further is invalid altogether. A line whose end lies before its start
  // is refused as well.
  const ResolveCase errors[] = {
      {"grid([a], grid.hline(start: 2, end: 1))", {"1:11: line cannot end before it starts"}},
      {"grid([a], grid.hline(y: 1, position: bottom))",
       {"1:11: cannot place horizontal line at the 'bottom' position of the bottom border (y = 1)",
        "hint: set the line's position to 'top' or place it at a smaller 'y' index"}},
      {"grid([a], grid.hline(y: 2))", {"1:11: cannot place horizontal line at invalid row 2"}},
      {"grid(columns: 2, grid.vline(x: 2, position: end))",
       {"1:18: cannot place vertical line at the 'end' position of the end border (x = 2)",
        "hint: set the line's position to 'start' or place it at a smaller 'x' index"}},
      {"grid(columns: 2, grid.vline(x: 3))", {"1:18: cannot place vertical line at invalid column 3"}},
      // Horizontal lines are checked first.
      {"grid(grid.vline(x: 5), grid.hline(y: 5))", {"1:24: cannot place horizontal line at invalid row 5"}},
  };
  check_all(errors);
}

TEST(GridResolve, VerticalLinePositionFollowsTheTextDirection) {
  // Uses at() for both lookups, so a line that did not land on boundary 1 throws instead of
  // reading outside the lists.
  auto position = [](const char* code) {
    auto g = resolved(code);
    return g.vlines.at(1).at(0).position == grid::LinePosition::After ? "after" : "before";
  };
  // left and right are turned into before or after using the text direction: right to left, the
  // left edge of a column is its end. start does not depend on the direction. The right-to-left
  // cases set a column gutter, since without one the end of column 1 would fall on the next
  // boundary.
  EXPECT_STREQ(position("grid(columns: 3, grid.vline(x: 1, position: left))"), "before");
  EXPECT_STREQ(position("{ set text(dir: rtl); grid(columns: 3, column-gutter: 1pt, grid.vline(x: "
                        "1, position: left)) }"),
               "after");
  EXPECT_STREQ(position("{ set text(dir: rtl); grid(columns: 3, column-gutter: 1pt, grid.vline(x: "
                        "1, position: right)) }"),
               "before");
  EXPECT_STREQ(position("{ set text(dir: rtl); grid(columns: 3, column-gutter: 1pt, grid.vline(x: "
                        "1, position: start)) }"),
               "before");
}

TEST(GridResolve, PerCellPropertiesByPosition) {
  // An array cycles through the columns: two colours over five columns give red, blue, red, blue,
  // red.
  auto g = resolved("grid(columns: 5, fill: (red, blue), ..range(5).map(i => [#i]))");
  for (size_t x = 0; x < 5; ++x)
    EXPECT_EQ(field(g, x, "fill"), x % 2 ? "rgb(\"#0074d9\")" : "rgb(\"#ff4136\")");
  // The function gets column and row. Slot 1 is (1, 0) with an odd sum and no fill; slot 3 is (1,
  // 1) with an even sum and red.
  g = resolved(
      "grid(columns: 2, fill: (x, y) => if calc.even(x + y) { red } else { none }, [a], [b], [c], "
      "[d])");
  EXPECT_EQ(field(g, 0, "fill"), "rgb(\"#ff4136\")");
  EXPECT_EQ(field(g, 1, "fill"), "none");
  EXPECT_EQ(field(g, 3, "fill"), "rgb(\"#ff4136\")");
  // The resolved cell agrees with its element: a fill of none is an empty optional here and reads
  // as "none" through the field.
  EXPECT_EQ(cell_at(g, 1).fill, std::nullopt);
  // Neighbouring cells with equal and with differing values, in turn.
  g = resolved(
      "grid(columns: 4, align: (left, left, right, left), inset: (x, y) => if x == 1 or x == 2 { 2pt } "
      "else { 1pt }, stroke: (x, y) => if x == 2 { red } else { none }, ..range(4).map(i => [#i]))");
  const char* aligns[] = {"left", "left", "right", "left"};
  for (size_t x = 0; x < 4; ++x) EXPECT_EQ(field(g, x, "align"), aligns[x]) << x;
  // The insets are 1pt, 2pt, 2pt, 1pt and the strokes none, none, red, none. Equal and differing
  // neighbours would both show a value carried over from the cell before.
  EXPECT_EQ(field(g, 1, "inset"), field(g, 2, "inset"));
  EXPECT_NE(field(g, 0, "inset"), field(g, 1, "inset"));
  EXPECT_EQ(field(g, 0, "inset"), field(g, 3, "inset"));
  EXPECT_NE(field(g, 1, "stroke"), field(g, 2, "stroke"));
  EXPECT_NE(field(g, 2, "stroke"), field(g, 3, "stroke"));
  EXPECT_EQ(field(g, 1, "stroke"), field(g, 3, "stroke"));
  // An empty array has no item for any column, so the property falls back to its default instead
  // of failing.
  g = resolved("grid(fill: (), align: (), inset: (), stroke: (), [a])");
  EXPECT_EQ(field(g, 0, "fill"), "none");
  EXPECT_EQ(field(g, 0, "align"), "auto");
  EXPECT_EQ(field(g, 0, "inset"), "(:)");

  // The cell's own values win; an axis or side it leaves open takes the
  // grid's.
  g = resolved(
      "grid(fill: blue, align: center, inset: 5pt, grid.cell(fill: none, align: top, inset: (left: "
      "0pt))[a])");
  // none written on the cell is a value and beats the grid's blue; it does not mean "not given".
  EXPECT_EQ(field(g, 0, "fill"), "none");
  // top settles the vertical axis alone, so the horizontal center still comes from the grid.
  EXPECT_EQ(field(g, 0, "align"), "center + top");
  EXPECT_EQ(field(g, 0, "inset"),
            "(left: 0% + 0pt, top: 0% + 5pt, right: 0% + 5pt, bottom: 0% + 5pt)");
  // The script gave no x. Resolution writes the found position into the element, where show rules
  // can read it.
  EXPECT_EQ(field(g, 0, "x"), "0");
  EXPECT_EQ(field(g, 0, "breakable"), "true");
  g = resolved("grid([a])");
  EXPECT_EQ(field(g, 0, "align"), "auto");

  // A value returned by the function goes through the same cast as a written one, but a lone
  // result cannot be an array or function again, so those are missing from the message. The error
  // points at the argument, not at the cell.
  const ResolveCase errors[] = {
      {"grid(fill: (x, y) => \"red\", [a])", {"1:12: expected color, gradient, tiling, or none, found string"}},
  };
  check_all(errors);
}

TEST(GridResolve, CellStrokeOverGridStroke) {
  auto g = resolved("grid(stroke: 1pt + black, grid.cell(stroke: (top: red, bottom: none))[a])");
  const grid::Cell& c = cell_at(g, 0);
  // Stops the test if either side is missing, because both are dereferenced below.
  ASSERT_TRUE(c.stroke().top && c.stroke().left);
  // The cell's red sets the paint alone, and the 1pt thickness comes from the grid's stroke.
  EXPECT_EQ(visualize::repr(visualize::unresolve(*c.stroke().top)), "1pt + rgb(\"#ff4136\")");
  EXPECT_EQ(visualize::repr(visualize::unresolve(*c.stroke().left)), "1pt + luma(0%)");
  EXPECT_FALSE(c.stroke().bottom.has_value());
  // Order is left, top, right, bottom. The side where the cell gave a visible stroke is marked;
  // the bottom, which the cell set to none, is not.
  EXPECT_EQ((std::array{c.stroke_overridden.left, c.stroke_overridden.top,
                        c.stroke_overridden.right, c.stroke_overridden.bottom}),
            (std::array{false, true, false, false}));
  // Written back with every side present, so show rules see the result.
  EXPECT_EQ(
      field(g, 0, "stroke"),
      "(left: 1pt + luma(0%), top: 1pt + rgb(\"#ff4136\"), right: 1pt + luma(0%), bottom: none)");

  // A line keeps its own stroke; whether it wins over cells is the
  // layout's business, which reads the overridden sides.
  g = resolved("grid(stroke: 1pt, grid.hline(stroke: 2pt + blue), [a])");
  EXPECT_EQ(visualize::repr(visualize::unresolve(*g.hlines[0][0].stroke)),
            "2pt + rgb(\"#0074d9\")");
  // The line's own blue is folded with the 2pt from the set rule. An explicit none on the second
  // line is not filled in by the rule and leaves no stroke.
  g = resolved(
      "{ set grid.hline(stroke: 2pt); grid(grid.hline(stroke: blue), grid.hline(stroke: none), "
      "[a]) }");
  EXPECT_EQ(visualize::repr(visualize::unresolve(*g.hlines[0][0].stroke)),
            "2pt + rgb(\"#0074d9\")");
  EXPECT_FALSE(g.hlines[0][1].stroke.has_value());
}

TEST(GridResolve, BreakableByRowSizes) {
  auto breakable = [](const char* code) {
    std::string out;
    for (const auto& e : resolved(code).entries) {
      // Covered slots hold no cell and are skipped, so the string has one letter per cell, not per
      // slot.
      if (const auto* c = std::get_if<grid::Cell>(&e)) out += c->breakable ? "b" : "-";
    }
    return out;
  };
  EXPECT_EQ(breakable("grid([a], [b])"), "bb");
  // A cell may break if its row is auto. The first row is; the 20pt size is used again for the
  // rows after it, so the other four cells cannot break.
  EXPECT_EQ(breakable("grid(rows: (auto, 20pt), [a], [b], [c], [d], [e])"), "b----");
  // a spans the auto row and a 20pt row, and one auto row is enough. b falls into row 2, which
  // repeats 20pt.
  EXPECT_EQ(breakable("grid(rows: (auto, 20pt), grid.cell(rowspan: 2)[a], [b])"), "b-");
  // Gutter tracks count too: the span crosses an auto gutter between two fixed rows, so a may
  // break and b may not.
  EXPECT_EQ(breakable("grid(rows: 20pt, row-gutter: auto, grid.cell(rowspan: 2)[a], [b])"), "b-");
  EXPECT_EQ(breakable("grid(rows: 20pt, grid.cell(rowspan: 2)[a])"), "-");
  // An explicit breakable: false wins over the auto row.
  EXPECT_EQ(breakable("grid(grid.cell(breakable: false)[a])"), "-");
}

TEST(GridResolve, CellSetRulesAndDefaultCells) {
  auto g =
      resolved("{ set grid.cell(fill: red); grid(columns: 2, [a], grid.cell(fill: none)[b]) }");
  // The set rule also reaches the plain [a], which was wrapped in a cell, while the fill written
  // on b beats it.
  EXPECT_EQ(field(g, 0, "fill"), "rgb(\"#ff4136\")");
  EXPECT_EQ(field(g, 1, "fill"), "none");
  // Default cells span one column and one row whatever the styles say.
  g = resolved(
      "{ set grid.cell(colspan: 2); grid(columns: 4, [a], grid.cell(x: 3, y: 1, colspan: 1)[b]) }");
  // The wrapped [a] takes colspan 2 from the set rule and b overrides it with 1. The fillers in
  // slots 2 to 6 stay one slot wide; at two they would overlap each other and b.
  EXPECT_EQ(layout_of(g), "ax2 <0 · · / · · · b");
  // The grid's own children stay as they were written.
  Snippet s("grid(fill: red, [a])");
  auto again = s.resolve();
  ASSERT_TRUE(again.ok());
  const auto& child = s.value().as_content().payload<GridElem>().children[0].elem;
  // Resolution writes the red fill into copies. The child inside the element keeps its fill unset,
  // so the same element can be resolved again under other styles.
  EXPECT_FALSE(child.payload<GridCell>().fill.is_set());
}

TEST(TableResolve, CellsCarryTheirKindAndTheTableDefaults) {
  auto g = resolved("table(columns: 2, table.header([h]), [a], [b], table.footer([f], [g]))");
  EXPECT_EQ(layout_of(g), "h · / a b / f g");
  // Captures the grid by reference, so after g is assigned again below, the lambda reads the new
  // grid.
  auto kind = [&](size_t slot) {
    return fd::debug_text(cell_at(g, slot).body.payload<model::TableCell>().kind);
  };
  EXPECT_EQ(kind(0), "Some(Custom(Header(1, Column)))");
  // Slot 1 is the filler beside h. It lies in the header's row but was not written by the script,
  // so its kind is Auto and not a header.
  EXPECT_EQ(kind(1), "Some(Auto)");
  EXPECT_EQ(kind(2), "Some(Custom(Data))");
  EXPECT_EQ(kind(4), "Some(Custom(Footer))");
  // Tables bring defaults that grids lack: an inset of 5pt, and a 1pt black stroke on each side.
  EXPECT_EQ(field(g, 2, "inset"), "0% + 5pt");
  EXPECT_EQ(field(g, 2, "stroke"), "1pt + black");
  ASSERT_TRUE(cell_at(g, 2).stroke().left.has_value());

  g = resolved("table(table.header(level: 2), [a])");
  EXPECT_EQ(kind(0), "Some(Custom(Header(1, Column)))");
  g = resolved(
      "{ set table(stroke: none, inset: (left: 2pt)); table(table.cell(stroke: (top: 1pt))[a]) }");
  // The set rule gives the left inset, and the other sides still take the table's default of 5pt.
  EXPECT_EQ(field(g, 0, "inset"),
            "(left: 0% + 2pt, top: 0% + 5pt, right: 0% + 5pt, bottom: 0% + 5pt)");
  // stroke: none from the set rule clears the default lines, and the cell adds its top line over
  // that.
  EXPECT_EQ(field(g, 0, "stroke"), "(left: none, top: 1pt, right: none, bottom: none)");

  const ResolveCase errors[] = {
      {"table(columns: 2, table.cell(x: 0, y: 0)[a], table.cell(x: 0, y: 0)[b])",
       {"1:46: attempted to place a second cell at column 0, row 0",
        "hint: try specifying your cells in a different order"}},
      {"table(table.footer(), table.footer())", {"1:23: cannot have more than one footer"}},
  };
  check_all(errors);
}

// Sizes from scripts are checked against the limit before slots are created, so a huge number ends
// in an error and not in a huge allocation. The limit counts cells, so rows times columns matters.
TEST(GridResolve, ScriptChosenSizesMeetTheCellLimit) {
  // A column is first checked against the grid's own width, so a huge x gives the ordinary column
  // error. The last case differs from the first: the largest signed 64-bit row times 4 columns
  // plus 1 no longer fits an index, so the calculation itself fails and there is no hint about the
  // limit.
  const ResolveCase cases[] = {
      {"grid(grid.cell(y: 1125899906842624)[a])",
       {"1:6: cell position too large", "hint: grids and tables are limited to 262144 cells"}},
      {"grid(columns: 2, grid.cell(x: 1125899906842624)[a])",
       {"1:18: cell could not be placed at invalid column 1125899906842624"}},
      {"grid(grid.cell(rowspan: 1099511627776)[a])",
       {"1:6: cell would span an exceedingly large position", "hint: try reducing the cell's rowspan or colspan",
        "hint: grids and tables are limited to 262144 cells"}},
      {"grid(columns: 4, rows: (1pt,) * 300000)",
       {"1:1: too many rows were specified", "hint: grids and tables are limited to 262144 cells"}},
      {"grid(columns: 4, grid.cell(x: 1, y: 9223372036854775807)[a])", {"1:18: cell position too large"}},
  };
  check_all(cases);
}

TEST(GridResolve, ErrorsFromElsewhereAreTracedToTheGrid) {
  // The second argument is the source of the imported file. f fails at x == 1, outside the file
  // holding the grid call.
  Snippet outside("import \"other.lnx\": f\ngrid(columns: 2, fill: f, [a], [b])",
                  "#let f(x, y) = if x == 1 { panic(\"no\") } else { none }");
  auto g = outside.resolve();
  ASSERT_FALSE(g.ok());
  // Because the error lies in another file, a trace line is added that leads back to the grid
  // call, after the error's own lines.
  EXPECT_EQ(g.error().back(), "trace: grid");
  Snippet inside(
      "grid(columns: 2, fill: (x, y) => if x == 1 { panic(\"no\") } else { none }, [a], [b])");
  auto h = inside.resolve();
  ASSERT_FALSE(h.ok());
  // An inline function lies within the grid call already, so the trace would add nothing. All
  // lines are searched, since it could otherwise turn up before the end.
  for (const std::string& line : h.error()) EXPECT_NE(line, "trace: grid");
}

}  // namespace
}  // namespace lanyx_library::layout::grid_testing
