// The grid and table element families as scripts write them: track sizings,
// the gutter shorthand, per-cell properties, the children casts with their
// messages between the two families, and the cell, line, header and footer
// fields with their casts and style reads.
#include <gtest/gtest.h>

#include "grid_support.hpp"

namespace lanyx_library::layout::grid_testing {
namespace {

// One script expression and what it must give. A success has exactly one entry, and a failure has
// one entry for each error or hint line, in order.
struct Case {
  const char* code;
  std::vector<std::string> expected;  // the repr, or the error lines
};

void check(const Case& c) {
  // The snippet has evaluated the code by the time ok() is asked. Error positions are line:column
  // counted from 1, so in "grid(columns: 3)" the 3 stands at 1:15.
  Snippet s(c.code);
  // Both outcomes become a list of strings, so a case that fails unexpectedly shows its errors in
  // the mismatch instead of stopping the test.
  std::vector<std::string> got = s.ok() ? std::vector<std::string>{s.value().repr().to_string()} : s.errors();
  // The code is printed with a mismatch because the cases run in a loop, where the source position
  // of the check is the same for each.
  EXPECT_EQ(got, c.expected) << c.code;
}

// Shorthands are expanded when the argument is cast, and the field reads back the expanded form:
// the count 3 becomes three auto tracks and a lone 1fr becomes an array of one. The empty array
// stays empty and is not replaced by one auto track.
TEST(GridElem, TrackSizingsCastAndReadBack) {
  // An integer is a count when it stands alone but is not a sizing inside an array, which is why
  // (1, 2) is refused. A count must be at least 1.
  const Case cases[] = {
      {"grid(columns: 3).columns", {"(auto, auto, auto)"}},
      {"grid(columns: 1fr).columns", {"(1fr,)"}},
      {"grid(columns: ()).columns", {"()"}},
      {"grid(columns: (10pt, 50%)).columns", {"(0% + 10pt, 50% + 0pt)"}},
      {"grid(columns: 0)", {"1:15: number must be positive"}},
      {"grid(columns: -2)", {"1:15: number must be positive"}},
      // An array item fails with the sizing's own error, not the list's.
      {"grid(columns: (1, 2))", {"1:15: expected auto, relative length, or fraction, found integer"}},
      {"grid(columns: 2.5)", {"1:15: expected auto, relative length, fraction, integer, or array, found float"}},
      {"grid(columns: none)", {"1:15: expected auto, relative length, fraction, integer, or array, found none"}},
      // A count no grid could hold fails at once instead of allocating.
      {"grid(columns: 100000000)", {"1:15: grids and tables are limited to 262144 cells"}},
  };
  for (const Case& c : cases) check(c);
}

// The shorthand fills whichever of the two gutter fields was not given, so column-gutter: 1pt with
// gutter: 4pt reads back as 1pt and 4pt. The shorthand itself is not stored, hence has() is false
// and reading it is an error.
TEST(GridElem, GutterSetsBothGuttersAndIsNoField) {
  // Equality looks at the stored fields, so the shorthand equals its long form. A field set to an
  // empty array still differs from a field that was not set, although both describe the same
  // columns.
  const Case cases[] = {
      {"let g = grid(gutter: 4pt); (g.column-gutter, g.row-gutter, g.has(\"gutter\"))",
       {"((0% + 4pt,), (0% + 4pt,), false)"}},
      {"let g = grid(column-gutter: 1pt, gutter: 4pt); (g.column-gutter, g.row-gutter)",
       {"((0% + 1pt,), (0% + 4pt,))"}},
      {"grid(gutter: 4pt).gutter", {"1:19: grid does not have field \"gutter\""}},
      {"grid(gutter: 1pt) == grid(column-gutter: 1pt, row-gutter: 1pt)", {"true"}},
      {"grid() == grid(columns: ())", {"false"}},
  };
  for (const Case& c : cases) check(c);
}

// The element stores the single value, array or function as written; a function reads back as a
// function, not as its result. The expected types differ by property: align accepts auto, fill
// accepts none.
TEST(GridElem, PerCellPropertiesKeepTheirForm) {
  const Case cases[] = {
      {"grid(fill: (red, blue)).fill", {"(rgb(\"#ff4136\"), rgb(\"#0074d9\"))"}},
      {"type(grid(fill: (x, y) => red).fill)", {"function"}},
      {"grid(inset: 2pt).inset", {"0% + 2pt"}},
      {"grid(align: 1)", {"1:13: expected alignment, auto, array, or function, found integer"}},
      {"grid(fill: \"red\")", {"1:12: expected color, gradient, tiling, none, array, or function, found string"}},
  };
  for (const Case& c : cases) check(c);
}

// Children that are not grid items are wrapped in a cell, while lines, headers and footers pass
// through as they are. Bad children are collected rather than stopping at the first, so two wrong
// ones give two errors, each with its own hint.
TEST(GridElem, ChildrenAreSortedAndWrapped) {
  // Inside a header or footer, nesting is checked before the family: grid.footer(table.header())
  // complains about the nesting, not about the table header. A table.cell there gets the family
  // message, since cells may be nested.
  const Case cases[] = {
      {"grid(none, \"x\", [y]).children.map(c => c.func())", {"(cell, cell, cell)"}},
      {"grid(grid.cell(x: 1)[a], grid.hline(), grid.header([h])).children.map(c => c.func())",
       {"(cell, hline, header)"}},
      // Styled content holding a cell is a body, not a cell.
      {"grid[#set text(red); #grid.cell(x: 1)[a]].children.first().has(\"x\")", {"false"}},
      {"grid((1, 2))", {"1:6: expected content, found array"}},
      {"grid(table.cell[a], table.hline(), [b])",
       {"1:6: cannot use `table.cell` as a grid cell", "hint: use `grid.cell` instead",
        "1:21: cannot use `table.hline` as a grid line", "hint: use `grid.hline` instead"}},
      {"grid(table.header())", {"1:6: cannot use `table.header` as a grid header", "hint: use `grid.header` instead"}},
      {"grid(table.footer())", {"1:6: cannot use `table.footer` as a grid footer", "hint: use `grid.footer` instead"}},
      {"grid.header(grid.header())", {"1:13: cannot place a grid header within another header or footer"}},
      {"grid.footer(table.header())", {"1:13: cannot place a table header within another header or footer"}},
      {"grid.header(grid.footer())", {"1:13: cannot place a grid footer within another footer or header"}},
      {"grid.header(table.cell[a])", {"1:13: cannot use `table.cell` as a grid cell", "hint: use `grid.cell` instead"}},
  };
  for (const Case& c : cases) check(c);
}

// The mirror of the grid rules, with the two families swapped in messages and hints. Plain content
// becomes a table.cell here, also inside a table header, and the nesting check again comes before
// the family check.
TEST(GridElem, TableChildrenRefuseTheGridFamily) {
  const Case cases[] = {
      {"table(grid.cell[a], grid.cell[b])",
       {"1:7: cannot use `grid.cell` as a table cell", "hint: use `table.cell` instead",
        "1:21: cannot use `grid.cell` as a table cell", "hint: use `table.cell` instead"}},
      {"table(grid.vline())", {"1:7: cannot use `grid.vline` as a table line", "hint: use `table.vline` instead"}},
      {"table(grid.header())", {"1:7: cannot use `grid.header` as a table header", "hint: use `table.header` instead"}},
      {"table(grid.footer())", {"1:7: cannot use `grid.footer` as a table footer", "hint: use `table.footer` instead"}},
      {"table.footer(table.header())", {"1:14: cannot place a table header within another header or footer"}},
      {"table.header(grid.header())", {"1:14: cannot place a grid header within another header or footer"}},
      {"table(table.header([a]), [b], table.footer([c])).children.map(c => c.func())", {"(header, cell, footer)"}},
      {"table.header([a]).children.first().func() == table.cell", {"true"}},
  };
  for (const Case& c : cases) check(c);
}

// fields() lists what was set, so x: 0 shows up although it is the lowest position. Positions
// start at 0 and spans at 1. A missing body is reported at the call itself, 1:1, since there is no
// argument to point at.
TEST(GridCell, FieldsCastsAndReads) {
  // is_repeated can be neither passed nor seen from scripts. For stroke, none is a value of its
  // own, and a dictionary keeps just the sides that were written.
  const Case cases[] = {
      {"grid.cell[a].fields()", {"(body: [a])"}},
      {"grid.cell(x: 0, y: 0)[a].fields().keys()", {"(\"body\", \"x\", \"y\")"}},
      {"grid.cell(x: -1)[a]", {"1:14: number must be at least zero"}},
      {"grid.cell(colspan: 0)[a]", {"1:20: number must be positive"}},
      {"grid.cell(rowspan: -2)[a]", {"1:20: number must be positive"}},
      {"grid.cell(x: 2)", {"1:1: missing argument: body"}},
      {"grid.cell(x: 1.5)[a]", {"1:14: expected integer or auto, found float"}},
      {"grid.cell([a], [b])", {"1:16: unexpected argument"}},
      {"grid.cell(is_repeated: true)[a]", {"1:11: unexpected argument: is_repeated"}},
      {"grid.cell[a].has(\"is_repeated\")", {"false"}},
      {"grid.cell(stroke: none)[a].stroke", {"none"}},
      {"grid.cell(stroke: (left: none))[a].stroke", {"(left: none)"}},
  };
  for (const Case& c : cases) check(c);
}

// The allowed positions depend on the direction of the line: top or bottom for horizontal lines,
// the four sideways names for vertical ones. The message prints the value in its normal order, so
// top + left appears as left + top.
TEST(GridLines, FieldsCastsAndReads) {
  // An end of 0 is refused because start cannot lie below 0, and the line would cover nothing. An
  // explicit none is accepted as an end and stays visible in fields().
  const Case cases[] = {
      {"grid.hline(position: bottom).position", {"bottom"}},
      {"grid.hline(position: left)", {"1:22: expected `top` or `bottom`, found left"}},
      {"grid.hline(position: top + left)", {"1:22: expected `top` or `bottom`, found left + top"}},
      {"grid.vline(position: right).position", {"right"}},
      {"grid.vline(position: center)", {"1:22: expected `start`, `left`, `right`, or `end`, found center"}},
      {"grid.vline(position: \"left\")", {"1:22: expected alignment, found string"}},
      {"grid.hline(end: 0)", {"1:17: number must be positive"}},
      {"grid.hline(end: none).fields()", {"(end: none)"}},
      {"grid.vline(start: -1)", {"1:19: number must be at least zero"}},
      {"grid.hline(1)", {"1:12: unexpected argument"}},
      {"grid.hline(x: 1)", {"1:12: unexpected argument: x"}},
  };
  for (const Case& c : cases) check(c);
}

// A level runs from 1 to 4294967295, the largest unsigned 32-bit value; one more is "too large"
// rather than wrapping to 0. Footers have no level at all.
TEST(GridHeader, LevelAndRepeat) {
  // With two bad arguments, the table header reports repeat and does not go on to level. Header
  // children are wrapped as in the grid, so the plain [a] counts as a cell next to the explicit
  // one.
  const Case cases[] = {
      {"grid.header().fields()", {"(children: ())"}},
      {"grid.header(level: 0)", {"1:20: number must be positive"}},
      {"grid.header(level: 4294967296)", {"1:20: number too large"}},
      {"grid.header(level: 4294967295).level", {"4294967295"}},
      {"grid.header(level: 1.5)", {"1:20: expected integer, found float"}},
      {"grid.footer(level: 1)", {"1:13: unexpected argument: level"}},
      {"table.header(repeat: 1, level: 0)", {"1:22: expected boolean, found integer"}},
      {"grid.header([a], grid.cell[b], grid.hline()).children.map(c => c.func())", {"(cell, cell, hline)"}},
  };
  for (const Case& c : cases) check(c);
}

}  // namespace
}  // namespace lanyx_library::layout::grid_testing
