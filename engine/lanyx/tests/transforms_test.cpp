// Transforms and columns compiled end to end and printed as text (page
// sizes, then every item's position relative to its parent, its kind and
// size, in points rounded to 0.01). Pages are 200 x 200 with margins of 10,
// so bodies start at (10,10) and are 180 wide. Each expectation is worked
// out in the comment above it.
#include <gtest/gtest.h>

#include "documents.hpp"
#include "lanyx_library/introspection/tag.hpp"
#include "lanyx_library/text/item.hpp"
#include "text_runs.hpp"

namespace lanyx {
namespace {

namespace layout = lanyx_library::layout;

using test_support::pt;

// Items with their positions; groups show their size and, when they have
// one, their transform as (sx ky kx sy tx ty); tags are left out.
std::string describe_frame(const layout::Frame& frame, int indent = 1) {
  std::string out;
  std::string pad(size_t(indent) * 2, ' ');
  for (const auto& [pos, item] : frame.items()) {
    if (std::holds_alternative<lanyx_library::introspection::Tag>(item.v)) continue;
    out += pad + "(" + pt(pos.x.to_pt()) + "," + pt(pos.y.to_pt()) + ") ";
    if (const auto* g = std::get_if<layout::GroupItem>(&item.v)) {
      out += "group " + pt(g->frame.width().to_pt()) + "x" + pt(g->frame.height().to_pt());
      if (const layout::Transform& t = g->transform(); !t.is_identity()) {
        out += " (" + pt(t.sx.get()) + " " + pt(t.ky.get()) + " " + pt(t.kx.get()) + " " + pt(t.sy.get()) + " " +
               pt(t.tx.to_pt()) + " " + pt(t.ty.to_pt()) + ")";
      }
      out += "\n" + describe_frame(g->frame, indent + 1);
      continue;
    }
    if (const auto* t = std::get_if<lanyx_library::text::TextItem>(&item.v)) {
      out += "text \"" + std::string(t->text.view()) + "\"";
    } else if (std::holds_alternative<layout::ShapeItem>(item.v)) {
      out += "shape";
    }
    out += "\n";
  }
  return out;
}

using test_support::Case;

test_support::Printed compile_doc(const std::string& body) {
  return test_support::print(test_support::compile_body("width: 200pt, height: 200pt, margin: 10pt", body),
                             [](const PagedDocument& doc) {
                               std::string pages;
                               for (const auto& page : doc.pages()) pages += "page\n" + describe_frame(page.frame);
                               return pages;
                             });
}

void run_transform_case(const Case& c) { test_support::expect_pages(c, compile_doc(c.source)); }

// A line of 10pt text is 7.6 tall above its baseline; blocks and paragraphs
// are 12 apart.
TEST(Transforms, MoveRotateScaleAndSkew) {
  const Case cases[] = {
      // Half the body width (90) and 5 down; the frame stays 10 tall, so the
      // paragraph after sits at 10 + 10 + 12.
      {"move", "#move(dx: 50%, dy: 5pt, rect(width: 20pt, height: 10pt))\nafter",
       "page\n  (100,15) shape\n  (10,39.6) text \"after\"\n"},
      // About the centre (50,10): (x,y) -> (60 - y, x - 40). Without reflow
      // the frame keeps 100x20...
      {"rotate", "#rotate(90deg, rect(width: 100pt, height: 20pt))\nafter",
       "page\n  (10,10) group 100x20 (0 1 -1 0 60 -40)\n    (0,0) shape\n"
       "  (10,49.6) text \"after\"\n"},
      // ...with reflow it becomes the 20x100 box of the turned corners, whose
      // top left (40,-40) moves to the frame's origin.
      {"rotate with reflow", "#rotate(90deg, reflow: true, rect(width: 100pt, height: 20pt))\nafter",
       "page\n  (-30,50) group 100x20 (0 1 -1 0 60 -40)\n    (0,0) shape\n"
       "  (10,129.6) text \"after\"\n"},
      // Both axes by 2 about the centre: the box is 40x20, the contents move
      // by (10,5); the box has no baseline, so it sits on the line.
      {"scale with reflow", "#box(scale(x: 200%, y: auto, reflow: true, rect(width: 20pt, height: 10pt)))b",
       "page\n  (10,10) group 40x20\n    (10,5) group 20x10 (2 0 0 2 -10 -5)\n      (0,0) shape\n"
       "  (50,30) text \"b\"\n"},
      // A length twice the natural width is the factor 2.
      {"scale to a length", "#box(scale(x: 40pt, y: auto, reflow: true, rect(width: 20pt, height: 10pt)))b",
       "page\n  (10,10) group 40x20\n    (10,5) group 20x10 (2 0 0 2 -10 -5)\n      (0,0) shape\n"
       "  (50,30) text \"b\"\n"},
      // Mirrored vertically the result has no baseline: the box's bottom
      // sits on the line's baseline.
      {"mirror", "x#box(scale(y: -100%, reflow: true)[a])b",
       "page\n  (10,17.6) text \"x\"\n  (15.92,10) group 6.13x7.6\n"
       "    (0,0) group 6.13x7.6 (1 0 0 -1 0 7.6)\n      (0,7.6) text \"a\"\n"
       "  (22.05,17.6) text \"b\"\n"},
      // Skewed by 45deg about the middle of its 7.6 height, "a" leans 3.8
      // out on each side; the baseline stays on the line.
      {"skew with reflow", "x#box(skew(ax: 45deg, reflow: true)[a])b",
       "page\n  (10,17.6) text \"x\"\n  (15.92,10) group 13.73x7.6\n"
       "    (3.8,0) group 6.13x7.6 (1 0 1 1 -3.8 0)\n      (0,7.6) text \"a\"\n"
       "  (29.64,17.6) text \"b\"\n"},
  };
  for (const Case& c : cases) run_transform_case(c);
  EXPECT_EQ(compile_doc("#scale(x: auto, y: auto)[a]").errors, std::vector<std::string>{"x and y cannot both be auto"});
}

TEST(Transforms, ColumnsSplitTheirRegion) {
  const Case cases[] = {
      // 10% of 180 plus 2 is a gutter of 20: two columns of 80.
      {"gutter", "#columns(2, gutter: 10% + 2pt)[a #colbreak() b]",
       "page\n  (10,10) group 180x180\n    (0,7.6) text \"a\"\n    (100,7.6) text \"b\"\n"},
      // By default two columns with 4% (7.2) between them.
      {"defaults", "#columns[a #colbreak() b]",
       "page\n  (10,10) group 180x180\n    (0,7.6) text \"a\"\n    (93.6,7.6) text \"b\"\n"},
  };
  for (const Case& c : cases) run_transform_case(c);
}

}  // namespace
}  // namespace lanyx
