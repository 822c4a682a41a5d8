// The grid layouter: column and row sizing, rows across regions, cells
// spanning rows, repeated headers and footers, lines and fills. Each grid
// comes from source text, is resolved and laid out into regions of a given
// width and heights; every region's frame is printed with its items (tags
// left out). Expectations are worked out in the comments above them.
#include "lanyx_layout/grid.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "../../src/grid/layouter.hpp"
#include "../describe.hpp"
#include "../element_fixture.hpp"
#include "lanyx_library/foundations/sequence.hpp"
#include "lanyx_library/layout/pad.hpp"

namespace lanyx_layout::grid {
namespace {

using lanyx_layout::testing::describe_shapes;
using lanyx_layout::testing::Evaluated;
using lanyx_layout::testing::first_message;

struct Laid {
  std::string frames;  // "frame WxH" then its items, per region
  std::string error;
};

Laid lay_grid(const std::string& markup, double width, std::vector<double> heights,
              std::optional<double> last = std::nullopt) {
  Evaluated ev(markup);
  const Content& elem = ev.elem();
  auto cells = elem.is<lanyx_library::model::TableElem>()
                   ? lg::table_to_cellgrid(elem, ev.engine(), ev.styles())
                   : lg::grid_to_cellgrid(elem, ev.engine(), ev.styles());
  if (!cells) return {"", "resolve: " + first_message(cells.error())};
  std::vector<Abs> backlog;
  for (size_t i = 1; i < heights.size(); ++i) backlog.push_back(Abs::pt(heights[i]));
  std::optional<Abs> last_height;
  if (last) last_height = Abs::pt(*last);
  Regions regions{Size(Abs::pt(width), Abs::pt(heights[0])), Axes<bool>{true, false},
                  Abs::pt(heights[0]), backlog, last_height};
  auto fragment =
      layout_cell_grid(*cells, ev.engine(), Locator(), ev.styles(), regions, elem.span());
  if (!fragment) return {"", first_message(fragment.error())};
  Laid out;
  for (const Frame& f : fragment->frames())
    out.frames += "frame " + testing::size_text(f.size()) + "\n" + describe_shapes(f, 1, false);
  return out;
}

void expect_frames(const std::string& markup, double width, std::vector<double> heights,
                   const std::string& expected) {
  Laid laid = lay_grid(markup, width, std::move(heights));
  EXPECT_EQ(laid.error, "") << markup;
  EXPECT_EQ(laid.frames, expected) << markup;
}

TEST(GridLayout, FixedAutoAndFractionalColumnsWithGutters) {
  // 20pt, gutter 5, auto (its 30pt cell), gutter 5, and 1fr taking the rest
  // of 100pt: 40pt. The one automatic row is as tall as its tallest cell.
  expect_frames(
      "#grid(columns: (20pt, auto, 1fr), column-gutter: 5pt, block(width: 10pt, height: 8pt), "
      "block(width: 30pt, height: 12pt), block(width: 5pt, height: 4pt))",
      100, {200},
      "frame 100x12\n"
      "  (0,0) group 10x8\n"
      "  (25,0) group 30x12\n"
      "  (60,0) group 5x4\n");
  // Fractions share what the others leave, in proportion: 1fr and 3fr of 60.
  expect_frames(
      "#grid(columns: (20pt, 1fr, 3fr, 20pt), block(width: 1pt, height: 1pt), block(width: 1pt, "
      "height: 1pt), block(width: 1pt, height: 1pt), block(width: 1pt, height: 1pt))",
      100, {200},
      "frame 100x1\n"
      "  (0,0) group 1x1\n"
      "  (20,0) group 1x1\n"
      "  (35,0) group 1x1\n"
      "  (80,0) group 1x1\n");
}

TEST(GridLayout, AutomaticColumnsTooWideShareTheRoomFairly) {
  // 100pt for columns wanting 20, 60 and 80: the 20pt one keeps its width,
  // the other two get 40 each.
  expect_frames(
      "#grid(columns: 3, block(width: 20pt, height: 5pt), block(width: 60pt, height: 5pt), "
      "block(width: 80pt, height: 5pt))",
      100, {200},
      "frame 100x5\n"
      "  (0,0) group 20x5\n"
      "  (20,0) group 60x5\n"
      "  (60,0) group 80x5\n");
}

TEST(GridLayout, FractionalRowsShareTheRegionsFreeHeight) {
  // 100pt high, 20pt taken by the fixed row: 1fr and 3fr get 20 and 60,
  // and the frame is as tall as the region.
  expect_frames(
      "#grid(columns: (10pt,), rows: (1fr, 3fr, 20pt), block(width: 10pt, height: 100%), "
      "block(width: 10pt, height: 100%), block(width: 10pt, height: 100%))",
      100, {100},
      "frame 10x100\n"
      "  (0,0) group 10x20\n"
      "  (0,20) group 10x60\n"
      "  (0,80) group 10x20\n");
}

TEST(GridLayout, RowsThatDoNotFitMoveToTheNextRegion) {
  // Three 30pt rows in regions of 70 and 100: two in the first, one in the
  // second.
  expect_frames(
      "#grid(columns: (10pt,), rows: 30pt, block(width: 1pt, height: 1pt), block(width: 2pt, "
      "height: 1pt), block(width: 3pt, height: 1pt))",
      100, {70, 100},
      "frame 10x60\n"
      "  (0,0) group 1x1\n"
      "  (0,30) group 2x1\n"
      "frame 10x30\n"
      "  (0,0) group 3x1\n");
}

TEST(GridLayout, RowspansBreakAcrossRegions) {
  // A breakable cell over three 30pt rows, 80pt tall, in regions of 70 and
  // 100: its rows get 60 in the first region and 30 in the second, so the
  // cell is laid out into those two heights (60 there, the other 20 here)
  // once its last row is placed. Its pieces carry the cell as their parent.
  expect_frames(
      "#grid(columns: 2, rows: 30pt, grid.cell(rowspan: 3, breakable: true, block(width: 5pt, "
      "height: 80pt)), block(width: 10pt, height: 5pt), block(width: 10pt, height: 5pt), "
      "block(width: 10pt, height: 5pt))",
      100, {70, 100},
      "frame 15x60\n"
      "  (5,0) group 10x5\n"
      "  (5,30) group 10x5\n"
      "  (0,0) group 5x60 parent\n"
      "    (0,0) group 5x60\n"
      "frame 15x30\n"
      "  (0,0) group 5x30 parent\n"
      "    (0,0) group 5x20\n"
      "  (5,0) group 10x5\n");
  // Not breakable (the default for fixed rows): all three rows move on.
  expect_frames(
      "#grid(columns: 2, rows: 30pt, grid.cell(rowspan: 3, block(width: 5pt, height: 10pt)), "
      "block(width: 10pt, height: 5pt), block(width: 10pt, height: 5pt), block(width: 10pt, "
      "height: 5pt))",
      100, {70, 100},
      "frame 15x0\n"
      "frame 15x90\n"
      "  (5,0) group 10x5\n"
      "  (5,30) group 10x5\n"
      "  (0,0) group 5x10\n"
      "  (5,60) group 10x5\n");
}

TEST(GridLayout, HeadersRepeatAndFootersStayAtTheBottom) {
  // Header, three rows and a footer, 20pt each, in regions of 70: the
  // footer's 20pt are reserved, so each region holds the header, one row
  // and the footer.
  expect_frames(
      "#grid(columns: (10pt,), rows: 20pt, grid.header(block(width: 1pt, height: 1pt)), "
      "block(width: 2pt, height: 1pt), block(width: 3pt, height: 1pt), block(width: 4pt, height: "
      "1pt), grid.footer(block(width: 9pt, height: 1pt)))",
      100, {70, 70, 70},
      "frame 10x60\n"
      "  (0,0) group 1x1\n"
      "  (0,20) group 2x1\n"
      "  (0,40) group 9x1\n"
      "frame 10x60\n"
      "  (0,0) group 1x1\n"
      "  (0,20) group 3x1\n"
      "  (0,40) group 9x1\n"
      "frame 10x60\n"
      "  (0,0) group 1x1\n"
      "  (0,20) group 4x1\n"
      "  (0,40) group 9x1\n");
  // A header left alone at the bottom of a region moves to the next one.
  expect_frames(
      "#grid(columns: (10pt,), rows: 20pt, block(width: 2pt, height: 1pt), "
      "grid.header(block(width: "
      "1pt, height: 1pt)), block(width: 3pt, height: 1pt))",
      100, {50, 100},
      "frame 10x20\n"
      "  (0,0) group 2x1\n"
      "frame 10x40\n"
      "  (0,0) group 1x1\n"
      "  (0,20) group 3x1\n");
}

TEST(GridLines, TheStrongerStrokeWinsASharedEdge) {
  // The left cell overrides its right side with 2pt: between the cells the
  // override wins over the neighbour's 1pt from the grid. Thicker lines are
  // drawn last.
  expect_frames(
      "#grid(columns: (10pt, 10pt), rows: 10pt, stroke: 1pt, grid.cell(stroke: (right: 2pt))[], "
      "[])",
      100, {100},
      "frame 20x10\n"
      "  (0,-0.5) line 0,11 stroke 1\n"
      "  (20,-0.5) line 0,11 stroke 1\n"
      "  (-0.5,0) line 21,0 stroke 1\n"
      "  (-0.5,10) line 21,0 stroke 1\n"
      "  (10,-1) line 0,12 stroke 2\n");
  // An explicit line wins over both cells; one without stroke removes it.
  expect_frames(
      "#grid(columns: (10pt, 10pt), rows: 10pt, stroke: 1pt, grid.vline(x: 1, stroke: 3pt), "
      "grid.hline(y: 1, stroke: none), [], [])",
      100, {100},
      "frame 20x10\n"
      "  (0,-0.5) line 0,11 stroke 1\n"
      "  (20,-0.5) line 0,11 stroke 1\n"
      "  (-0.5,0) line 21,0 stroke 1\n"
      "  (10,-1.5) line 0,13 stroke 3\n");
  // A cell spanning both columns interrupts the line between them.
  expect_frames(
      "#grid(columns: (10pt, 10pt), rows: 10pt, stroke: 1pt, grid.cell(colspan: 2)[], [], [])", 100,
      {100},
      "frame 20x20\n"
      "  (0,-0.5) line 0,21 stroke 1\n"
      "  (10,9.5) line 0,11 stroke 1\n"
      "  (20,-0.5) line 0,21 stroke 1\n"
      "  (-0.5,0) line 21,0 stroke 1\n"
      "  (-0.5,10) line 21,0 stroke 1\n"
      "  (-0.5,20) line 21,0 stroke 1\n");
}

// The horizontal lines of a grid with the paint of each segment, "y: x+len
// paint" in points.
std::vector<std::string> painted_rules(const std::string& markup) {
  Evaluated ev(markup);
  auto cells = lg::grid_to_cellgrid(ev.elem(), ev.engine(), ev.styles());
  EXPECT_TRUE(cells);
  if (!cells) return {};
  Regions regions{Size(Abs::pt(100), Abs::pt(100)), Axes<bool>{true, false}, Abs::pt(100), {}, std::nullopt};
  auto fragment = layout_cell_grid(*cells, ev.engine(), Locator(), ev.styles(), regions, ev.elem().span());
  EXPECT_TRUE(fragment);
  if (!fragment) return {};
  std::vector<std::string> out;
  for (const auto& [pos, item] : fragment->frames()[0].items()) {
    const auto* shape = std::get_if<lay::ShapeItem>(&item.v);
    if (!shape || !shape->shape->stroke) continue;
    const auto* end = std::get_if<lay::Point>(&shape->shape->geometry.shape);
    if (!end || !end->y.is_zero()) continue;
    out.push_back(
        fmt::format("{}: {}+{} {}", pos.y.to_pt(), pos.x.to_pt(), end->x.to_pt(), shape->shape->stroke->paint.repr()));
  }
  return out;
}

// A line segment continues only where the stroke draws alike: a grey that
// differs in alpha alone starts a segment of its own.
TEST(GridLines, TransparentGreysAreNotMergedWithOpaqueOnes) {
  EXPECT_EQ(painted_rules("#grid(columns: (10pt, 10pt, 10pt), rows: 10pt, stroke: (x, y) => (bottom: 4pt + "
                          "if x == 1 { luma(0%, 0%) } else { luma(0%) }), [], [], [])"),
            (std::vector<std::string>{"10: -2+14 luma(0%)", "10: 8+14 luma(0%, 0%)", "10: 18+14 luma(0%)"}));
  // Strokes that draw alike still make one segment.
  EXPECT_EQ(painted_rules("#grid(columns: (10pt, 10pt, 10pt), rows: 10pt, stroke: (bottom: 4pt + luma(0%)), [], "
                          "[], [])"),
            (std::vector<std::string>{"10: -2+34 luma(0%)"}));
}

TEST(GridLines, FillsLieUnderLinesPerCell) {
  expect_frames(
      "#grid(columns: (10pt, 10pt), rows: 10pt, stroke: (bottom: 1pt), grid.cell(fill: red)[], "
      "[], grid.cell(colspan: 2, fill: blue)[])",
      100, {100},
      "frame 20x20\n"
      "  (0,0) rect 10x10 fill\n"
      "  (0,10) rect 20x10 fill\n"
      "  (-0.5,10) line 21,0 stroke 1\n"
      "  (-0.5,20) line 21,0 stroke 1\n");
}

TEST(GridLayout, RightToLeftGridsStartAtTheRight) {
  // The first column takes the right 30pt (70 to 100), and inside each cell
  // the block starts at the right as well.
  expect_frames(
      "#set text(dir: rtl)\n#grid(columns: (30pt, 70pt), block(width: 1pt, height: 1pt), "
      "block(width: 2pt, height: 1pt))",
      100, {100},
      "frame 100x1\n"
      "  (99,0) group 1x1\n"
      "  (68,0) group 2x1\n");
}

TEST(GridLayout, NegativeTracksAreErrors) {
  Laid laid = lay_grid("#grid(columns: (-10pt,), [])", 100, {100});
  EXPECT_EQ(laid.error, "cannot create grid with a negative track size");
  laid = lay_grid("#grid(rows: (-10pt,), [])", 100, {100});
  EXPECT_EQ(laid.error, "cannot create grid with a negative track size");
}

TEST(GridLayout, SubtractEndSizesTrimsFromTheEnd) {
  auto pts = [](std::vector<double> v) {
    std::vector<Abs> out;
    for (double d : v) out.push_back(Abs::pt(d));
    return out;
  };
  struct Case {
    double amount;
    std::vector<double> expected;
  };
  for (const Case& c :
       {Case{15, {30, 15}}, Case{60, {}}, Case{0, {30, 20, 10}}, Case{-5, {30, 20, 10}}}) {
    auto sizes = pts({30, 20, 10});
    subtract_end_sizes(sizes, Abs::pt(c.amount));
    EXPECT_EQ(sizes, pts(c.expected)) << c.amount;
  }
}

}  // namespace
}  // namespace lanyx_layout::grid

namespace lanyx_layout::grid {
namespace {

namespace fd = lanyx_library::foundations;

TEST(CellRules, InsetsPadAndAlignmentsStyleTheBody) {
  Content body = Content::empty();
  using Inset = fd::Smart<lay::InsetSides>;
  auto side = [](double pt, double em) {
    return std::optional<fd::Rel>(
        fd::Rel{lay::Ratio::zero(), Length{Abs::pt(pt), lay::Em::of(em)}});
  };
  // Automatic or all-zero insets leave the body as it is.
  EXPECT_EQ(show_cell(body, Inset(), fd::Smart<lay::Alignment>()), body);
  EXPECT_EQ(show_cell(body, Inset::custom(lay::InsetSides::splat(side(0, 0))),
                      fd::Smart<lay::Alignment>()),
            body);
  // Only the top: a pad whose other sides are zero.
  lay::InsetSides top;
  top.top = side(5, 0);
  Content padded = show_cell(body, Inset::custom(top), fd::Smart<lay::Alignment>());
  ASSERT_TRUE(padded.is<lay::PadElem>());
  const auto& pad = padded.payload<lay::PadElem>();
  EXPECT_EQ(pad.get_top(fd::StyleChain()), *side(5, 0));
  EXPECT_EQ(pad.get_left(fd::StyleChain()), fd::Rel());
  // An em is not zero; an alignment styles the body without a new element.
  EXPECT_TRUE(show_cell(body, Inset::custom(lay::InsetSides::splat(side(0, 1))),
                        fd::Smart<lay::Alignment>())
                  .is<lay::PadElem>());
  Content aligned =
      show_cell(body, Inset(), fd::Smart<lay::Alignment>::custom(lay::Alignment::kCenter));
  EXPECT_TRUE(aligned.is<fd::StyledElem>());
}

TEST(CellRules, GridsBecomeBreakableWrapperBlocksAndTitlesBlocks) {
  Evaluated ev("#grid()");
  auto block = grid_rule(ev.elem(), ev.engine(), ev.styles());
  ASSERT_TRUE(block.ok());
  ASSERT_TRUE(block->is<lay::BlockElem>());
  const auto& b = block->payload<lay::BlockElem>();
  EXPECT_FALSE(b.breakable.is_set());
  EXPECT_FALSE(b.width.is_set());
  auto body = b.get_body(fd::StyleChain());
  ASSERT_TRUE(body);
  const auto* multi = std::get_if<lay::BlockMultiCallback>(&body->v);
  ASSERT_TRUE(multi);
  EXPECT_EQ(multi->captured, ev.elem());

  Evaluated untitled("#title()");
  auto failed = title_rule(untitled.elem(), untitled.engine(), untitled.styles());
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(first_message(failed.error()), "document title was not set");
  EXPECT_EQ(failed.error().front().hints.size(), 2u);
  Evaluated titled("#title[Chat]");
  auto shown = title_rule(titled.elem(), titled.engine(), titled.styles());
  ASSERT_TRUE(shown.ok());
  ASSERT_TRUE(shown->is<lay::BlockElem>());
  auto title_body = shown->payload<lay::BlockElem>().get_body(fd::StyleChain());
  ASSERT_TRUE(title_body && std::holds_alternative<Content>(title_body->v));
}

}  // namespace
}  // namespace lanyx_layout::grid

namespace lanyx_layout::grid {
namespace {

TEST(GridLayout, AutomaticRowsBreakAcrossRegions) {
  // A 150pt breakable cell in regions of 100: its automatic row takes the
  // whole first region and 50pt of the second.
  expect_frames("#grid(columns: (10pt,), block(width: 5pt, height: 150pt))", 100, {100, 100},
                "frame 10x100\n"
                "  (0,0) group 10x100 parent\n"
                "    (0,0) group 5x100\n"
                "frame 10x50\n"
                "  (0,0) group 10x50 parent\n"
                "    (0,0) group 5x50\n");
  // Without rows, one empty frame as wide as the columns allow.
  expect_frames("#grid(columns: (30pt, 200pt))", 100, {100}, "frame 100x0\n");
}

TEST(GridLayout, GutterRowsNeverEndOrStartARegion) {
  // 30pt rows with 10pt gutters in regions of 75: the gutter after the
  // second row would end the first region and is dropped there.
  expect_frames(
      "#grid(columns: (10pt,), rows: 30pt, row-gutter: 10pt, block(width: 1pt, height: 1pt), "
      "block(width: 2pt, height: 1pt), block(width: 3pt, height: 1pt))",
      100, {75, 100},
      "frame 10x70\n"
      "  (0,0) group 1x1\n"
      "  (0,40) group 2x1\n"
      "frame 10x30\n"
      "  (0,0) group 3x1\n");
}

TEST(GridLines, RegionsBreakingTheGridTakeItsBordersAndFills) {
  // Two 30pt rows in regions of 40: the first region's bottom border uses
  // the bottom stroke of the grid's last row (3pt); the second region's
  // top border the top stroke of row 0 (2pt). A filled cell spanning both
  // rows is filled in each region, sized to its rows there.
  std::string frames =
      lay_grid(
          "#grid(columns: (10pt, 10pt), rows: 30pt, stroke: (top: 2pt, bottom: 3pt), "
          "grid.cell(rowspan: 2, breakable: true, fill: red)[], [], [])",
          100, {40, 100})
          .frames;
  EXPECT_EQ(frames,
            "frame 20x30\n"
            "  (0,0) rect 10x30 fill\n"
            "  (-1,0) line 22,0 stroke 2\n"
            "  (-1.5,30) line 23,0 stroke 3\n"
            "frame 20x30\n"
            "  (0,0) rect 10x30 fill\n"
            "  (-1,0) line 22,0 stroke 2\n"
            "  (-1.5,30) line 23,0 stroke 3\n");
}

TEST(GridLayout, RepeatedCellsGetTheirOwnLocations) {
  // The header cell laid out in two regions: two located instances, the
  // second marked as a repetition.
  Evaluated ev(
      "#grid(columns: (10pt,), rows: 30pt, grid.header(block(width: 1pt, height: 1pt)), "
      "block(width: 2pt, height: 1pt), block(width: 3pt, height: 1pt))");
  auto cells = lg::grid_to_cellgrid(ev.elem(), ev.engine(), ev.styles());
  ASSERT_TRUE(cells.ok());
  std::vector<Abs> backlog{Abs::pt(70)};
  Regions regions{Size(Abs::pt(100), Abs::pt(70)), Axes<bool>{true, false}, Abs::pt(70), backlog,
                  std::nullopt};
  auto fragment =
      layout_cell_grid(*cells, ev.engine(), Locator(), ev.styles(), regions, ev.elem().span());
  ASSERT_TRUE(fragment.ok());
  ASSERT_EQ(fragment->size(), 2u);
  std::vector<std::pair<uint64_t, bool>> headers;
  for (const Frame& f : fragment->frames()) {
    for (const auto& [pos, item] : f.items()) {
      const auto* tag = std::get_if<lanyx_library::introspection::Tag>(&item.v);
      if (!tag || tag->kind != lanyx_library::introspection::Tag::Kind::Start || !pos.y.is_zero())
        continue;
      const auto& cell = tag->elem.payload<lay::GridCell>();
      headers.emplace_back(uint64_t(tag->elem.location()->hash),
                           cell.is_repeated.is_set() && *cell.is_repeated.local());
    }
  }
  ASSERT_EQ(headers.size(), 2u);
  EXPECT_NE(headers[0].first, headers[1].first);
  EXPECT_FALSE(headers[0].second);
  EXPECT_TRUE(headers[1].second);
}

}  // namespace
}  // namespace lanyx_layout::grid

namespace lanyx_layout::grid {
namespace {

TEST(GridLayout, FootersSkipRegionsTooSmallForThem) {
  // A 30pt repeated footer in regions of 20, 20 and 100: two empty regions
  // go by before the footer's room is reserved in the third.
  expect_frames(
      "#grid(columns: (10pt,), rows: 30pt, block(width: 1pt, height: 1pt), "
      "grid.footer(block(width: 9pt, height: 1pt)))",
      100, {20, 20, 100},
      "frame 0x0\n"
      "frame 0x0\n"
      "frame 10x60\n"
      "  (0,0) group 1x1\n"
      "  (0,30) group 9x1\n");
}

TEST(GridLayout, ALaterHeaderOfTheSameLevelReplacesTheFirst) {
  // The second header fits below the first row but nothing follows it
  // there, so it moves to the next region, where it repeats instead of the
  // first one.
  expect_frames(
      "#grid(columns: (10pt,), rows: 20pt, grid.header(block(width: 1pt, height: 1pt)), "
      "block(width: 2pt, height: 1pt), grid.header(block(width: 5pt, height: 1pt)), block(width: "
      "3pt, height: 1pt), block(width: 4pt, height: 1pt))",
      100, {60, 60},
      "frame 10x40\n"
      "  (0,0) group 1x1\n"
      "  (0,20) group 2x1\n"
      "frame 10x60\n"
      "  (0,0) group 5x1\n"
      "  (0,20) group 3x1\n"
      "  (0,40) group 4x1\n");
}

}  // namespace
}  // namespace lanyx_layout::grid

namespace lanyx_layout::grid {
namespace {

TEST(GridLines, TheLineBelowAHeaderFollowsItsRepetitions) {
  // A 3pt line below the header: in the second region it lies below the
  // repeated header again, not the 1pt stroke of the row that follows.
  std::string frames = lay_grid(
                           "#grid(columns: (10pt,), rows: 20pt, stroke: 1pt, grid.header([]), "
                           "grid.hline(y: 1, stroke: 3pt), [], [], [])",
                           100, {50, 50, 50})
                           .frames;
  size_t second = frames.find("frame", 1);
  ASSERT_NE(second, std::string::npos) << frames;
  std::string region = frames.substr(second, frames.find("frame", second + 1) - second);
  EXPECT_NE(region.find("(-1.5,20) line 13,0 stroke 3"), std::string::npos) << frames;
  EXPECT_EQ(region.find("(-0.5,20)"), std::string::npos) << frames;
}

}  // namespace
}  // namespace lanyx_layout::grid
