// Shapes: rounded and stroked rectangles, clip outlines, and the layouts of
// rect, square, circle, ellipse, line, polygon and curve.
#include "lanyx_layout/shapes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "../describe.hpp"
#include "../element_fixture.hpp"
#include "inline_impl.hpp"
#include "lanyx_layout/flow.hpp"
#include "lanyx_library/visualize/color.hpp"
#include "sanitized.hpp"

namespace lanyx_layout::shapes {
namespace {

using lanyx_layout::testing::describe_shapes;
using lanyx_layout::testing::Evaluated;
using lanyx_layout::testing::first_message;
using lanyx_layout::testing::shape_text;
using lay::Axes;
using lay::Point;
using lay::Ratio;
using vis::FixedStroke;

Abs pt(double v) { return Abs::pt(v); }
Rel<Abs> rel_pt(double v) { return Rel<Abs>{Ratio::zero(), pt(v)}; }

FixedStroke stroke_of(double thickness, bool dashed = false) {
  FixedStroke s;
  s.thickness = pt(thickness);
  if (dashed) s.dash = vis::FixedDash{{pt(2), pt(2)}, Abs()};
  return s;
}

vis::Paint red() { return vis::Paint{fnd::Color(vis::ProcessColor::luma(0.5f))}; }

std::vector<std::string> texts(const std::vector<vis::Shape>& shapes) {
  std::vector<std::string> out;
  for (const auto& s : shapes) out.push_back(shape_text(s));
  return out;
}

TEST(StyledRect, UniformUnroundedRectanglesAreOneRectangle) {
  Size size(pt(100), pt(50));
  EXPECT_EQ(texts(styled_rect(size, {}, red(), StrokeSet::splat(stroke_of(2)))),
            std::vector<std::string>{"rect 100x50 fill stroke 2"});
  EXPECT_EQ(texts(styled_rect(size, {}, red(), {})), std::vector<std::string>{"rect 100x50 fill"});
  EXPECT_EQ(texts(styled_rect(size, {}, std::nullopt, {})),
            std::vector<std::string>{"rect 100x50"});
}

// Sides that differ only in a grey's alpha are separate strokes: a
// transparent side is never drawn with its opaque neighbour's paint.
TEST(StyledRect, TransparentSidesAreNotDrawnOpaque) {
  FixedStroke opaque = stroke_of(2), clear = stroke_of(2);
  clear.paint = vis::Paint{fnd::Color(vis::ProcessColor::luma(0.f, 0.f))};
  StrokeSet sides{clear, opaque, clear, opaque};
  std::vector<std::string> paints;
  for (const vis::Shape& s : styled_rect(Size(pt(100), pt(50)), {}, std::nullopt, sides))
    paints.push_back(s.stroke ? s.stroke->paint.repr() : s.fill->repr());
  std::sort(paints.begin(), paints.end());
  EXPECT_EQ(paints, (std::vector<std::string>{"luma(0%)", "luma(0%)", "luma(0%, 0%)", "luma(0%, 0%)"}));
}

TEST(StyledRect, RoundedCornersAreOneCubicEach) {
  Size size(pt(100), pt(50));
  auto radius = Corners<Rel<Abs>>::splat(rel_pt(5));
  // A fill without strokes: one closed curve of four quarter arcs.
  EXPECT_EQ(texts(styled_rect(size, radius, red(), {})),
            std::vector<std::string>{
                "curve M 0,5 C 0,2.24 2.24,0 5,0 L 95,0 C 97.76,0 100,2.24 100,5 L 100,45 C "
                "100,47.76 97.76,50 95,50 L 5,50 C 2.24,50 0,47.76 0,45 Z fill"});
  // A uniform 2pt stroke: the centre line has radius 4 and runs as one open
  // path from the top edge round to where it started.
  EXPECT_EQ(texts(styled_rect(size, radius, std::nullopt, StrokeSet::splat(stroke_of(2)))),
            std::vector<std::string>{
                "curve M 4,0 L 96,0 C 98.21,0 100,1.79 100,4 L 100,46 C 100,48.21 98.21,50 96,50 "
                "L 4,50 C 1.79,50 0,48.21 0,46 L 0,4 C 0,1.79 1.79,0 4,0 stroke 2"});
}

TEST(StyledRect, StrokesThickerThanTheirRadiusBecomeAFilledRing) {
  // 4pt strokes round a 2pt radius: the outer boundary keeps the radius,
  // the inner one is sharp; outer clockwise, inner against the clock.
  Size size(pt(100), pt(50));
  auto shapes = styled_rect(size, Corners<Rel<Abs>>::splat(rel_pt(2)), std::nullopt,
                            StrokeSet::splat(stroke_of(4)));
  EXPECT_EQ(texts(shapes),
            std::vector<std::string>{
                "curve M 2,2 L 0,-2 L 100,-2 C 101.1,-2 102,-1.1 102,0 L 102,50 C 102,51.1 "
                "101.1,52 100,52 L 0,52 C -1.1,52 -2,51.1 -2,50 L -2,0 C -2,-1.1 -1.1,-2 0,-2 L "
                "2,2 L 2,48 L 98,48 L 98,2 Z fill"});
}

TEST(StyledRect, ABottomRuleIsAFilledBarCentredOnTheEdge) {
  StrokeSet only_bottom;
  only_bottom.bottom = stroke_of(2);
  EXPECT_EQ(texts(styled_rect(Size(pt(100), pt(50)), {}, std::nullopt, only_bottom)),
            std::vector<std::string>{"curve M 100,49 L 100,51 L 0,51 L 0,49 Z fill"});
}

TEST(StyledRect, FillLiesBelowStrokedBelowFilledSegments) {
  // A dashed top side is a stroked path; the solid left side, ending next
  // to unstroked sides, a filled outline drawn last.
  StrokeSet s;
  s.left = stroke_of(2);
  s.top = stroke_of(2, true);
  auto shapes = styled_rect(Size(pt(100), pt(50)), {}, red(), s);
  ASSERT_EQ(shapes.size(), 3u);
  EXPECT_TRUE(shapes[0].fill && !shapes[0].stroke);
  EXPECT_TRUE(!shapes[1].fill && shapes[1].stroke && shapes[1].stroke->dash);
  EXPECT_TRUE(shapes[2].fill && !shapes[2].stroke);
  // Uniform dashes stay one stroked path whatever the radii.
  auto dashed = styled_rect(Size(pt(100), pt(50)), Corners<Rel<Abs>>::splat(rel_pt(1)),
                            std::nullopt, StrokeSet::splat(stroke_of(4, true)));
  ASSERT_EQ(dashed.size(), 1u);
  EXPECT_TRUE(dashed[0].stroke && !dashed[0].fill);
}

TEST(StyledRect, RoundCapsBulgeAndRadiiClampToHalfTheSide) {
  StrokeSet left;
  left.left = stroke_of(2);
  left.left->cap = vis::LineCap::Round;
  auto capped = texts(styled_rect(Size(pt(100), pt(50)), {}, std::nullopt, left));
  ASSERT_EQ(capped.size(), 1u);
  // Both ends get a cubic beyond the cut instead of a straight line.
  EXPECT_EQ(std::count(capped[0].begin(), capped[0].end(), 'C'), 2) << capped[0];
  // 100% is clamped to half the smaller side: a 20pt square becomes a circle.
  auto round = styled_rect(Size(pt(20), pt(20)),
                           Corners<Rel<Abs>>::splat(Rel<Abs>{Ratio::one(), Abs()}), red(), {});
  EXPECT_EQ(texts(round).front().substr(0, 26), "curve M 0,10 C 0,4.48 4.48");
}

TEST(FillAndStroke, ShapesGoUnderTheContentAtTheOutset) {
  Frame frame = Frame::soft(Size(pt(40), pt(20)));
  frame.push(Point(), lay::ShapeItem{vis::Shape{vis::Geometry{Point{pt(1), Abs()}}, std::nullopt,
                                                vis::FillRule::NonZero, std::nullopt},
                                     {}});
  auto outset = Sides<Rel<Abs>>::splat(rel_pt(2));
  fill_and_stroke(frame, red(), {}, outset, {}, lanyx_syntax::Span::detached());
  EXPECT_EQ(describe_shapes(frame), "(-2,-2) rect 44x24 fill\n(0,0) line 1,0\n");
  EXPECT_EQ(frame.size(), Size(pt(40), pt(20)));
}

TEST(ClipRect, FollowsTheInnerEdgeOfStrokesAndCorners) {
  Size size(pt(100), pt(50));
  auto text = [](vis::Curve c) {
    return shape_text(vis::Shape{vis::Geometry{std::move(c)}, std::nullopt, vis::FillRule::NonZero,
                                 std::nullopt});
  };
  EXPECT_EQ(text(clip_rect(size, {}, {}, {})), "curve M 0,0 L 100,0 L 100,50 L 0,50 Z");
  EXPECT_EQ(text(clip_rect(size, {}, StrokeSet::splat(stroke_of(2)), {})),
            "curve M 1,1 L 99,1 L 99,49 L 1,49 Z");
  EXPECT_EQ(text(clip_rect(size, {}, {}, Sides<Rel<Abs>>::splat(rel_pt(2)))),
            "curve M -2,-2 L 102,-2 L 102,52 L -2,52 Z");
  // A 5pt radius inside 2pt strokes: arcs of radius 3 centred 4pt in.
  EXPECT_EQ(
      text(clip_rect(size, Corners<Rel<Abs>>::splat(rel_pt(5)), StrokeSet::splat(stroke_of(2)), {}))
          .substr(0, 37),
      "curve M 1,4 C 1,2.34 2.34,1 4,1 L 96,");
  // Only a top stroke: the unstroked left side borrows its half width
  // under the rounded corner; the sharp top-right passes through (W, t/2).
  StrokeSet top;
  top.top = stroke_of(2);
  Corners<Rel<Abs>> tl;
  tl.top_left = rel_pt(5);
  std::string t = text(clip_rect(size, tl, top, {}));
  EXPECT_EQ(t.substr(0, 13), "curve M 1,4 C") << t;
  EXPECT_NE(t.find("L 100,1 "), std::string::npos) << t;
}

// The element of the markup laid out by its layouter into a region.
ShapeResult lay_out(Evaluated& ev, Region region) {
  Locator locator;
  const fnd::Content& c = ev.elem();
  auto& e = ev.engine();
  const auto& s = ev.styles();
  if (auto p = fnd::Packed<vis::RectElem>::from_ref(c))
    return layout_rect(*p, e, locator, s, region);
  if (auto p = fnd::Packed<vis::SquareElem>::from_ref(c))
    return layout_square(*p, e, locator, s, region);
  if (auto p = fnd::Packed<vis::CircleElem>::from_ref(c))
    return layout_circle(*p, e, locator, s, region);
  if (auto p = fnd::Packed<vis::EllipseElem>::from_ref(c))
    return layout_ellipse(*p, e, locator, s, region);
  if (auto p = fnd::Packed<vis::LineElem>::from_ref(c))
    return layout_line(*p, e, locator, s, region);
  if (auto p = fnd::Packed<vis::PolygonElem>::from_ref(c))
    return layout_polygon(*p, e, locator, s, region);
  if (auto p = fnd::Packed<vis::CurveElem>::from_ref(c))
    return layout_curve(*p, e, locator, s, region);
  ADD_FAILURE() << "not a shape: " << c.elem().name();
  return Frame();
}

struct Case {
  const char* markup;
  double width, height;
  bool expand_x;
  std::string expected;  // the frame's size, then its items
};

std::string outcome(const Case& c) {
  Evaluated ev(c.markup);
  Region region{Size(pt(c.width), pt(c.height)), Axes<bool>{c.expand_x, false}};
  auto frame = lay_out(ev, region);
  if (!frame) return "error: " + first_message(frame.error());
  return testing::size_text(frame->size()) + "\n" + describe_shapes(*frame);
}

TEST(ShapeLayout, DefaultSizesFillsAndAutomaticStrokes) {
  const Case cases[] = {
      {"#rect()", 200, 200, false, "45x30\n(0,0) rect 45x30 stroke 1\n"},
      {"#rect()", 20, 200, false, "20x30\n(0,0) rect 20x30 stroke 1\n"},
      {"#rect()", 200, 200, true, "200x30\n(0,0) rect 200x30 stroke 1\n"},
      {"#square()", 200, 200, false, "30x30\n(0,0) rect 30x30 stroke 1\n"},
      {"#square()", 50, 200, true, "50x50\n(0,0) rect 50x50 stroke 1\n"},
      // A fill drops the automatic stroke; no fill and no stroke, no shape.
      {"#rect(fill: red)", 200, 200, false, "45x30\n(0,0) rect 45x30 fill\n"},
      {"#rect(stroke: none)", 200, 200, false, "45x30\n"},
      // One side given: only it is stroked, 1pt.
      {"#rect(stroke: (left: red))", 200, 200, false,
       "45x30\n(0,0) curve M 0.5,30 L -0.5,30 L -0.5,0 L 0.5,0 Z fill\n"},
      // A circle has one elliptical outline; the outset lets it spill over.
      {"#circle()", 200, 200, false,
       "30x30\n(0,0) curve M 0,15 C 0,6.72 6.72,0 15,0 C 23.28,0 30,6.72 30,15 C 30,23.28 "
       "23.28,30 15,30 C 6.72,30 0,23.28 0,15 stroke 1\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c), c.expected) << c.markup;
}

TEST(ShapeLayout, BodiesSitInsideTheInset) {
  const Case cases[] = {
      {"#rect(inset: 10pt, block(width: 20pt, height: 10pt))", 200, 200, false,
       "40x30\n(0,0) rect 40x30 stroke 1\n(10,10) group 20x10\n"},
      {"#rect(width: 100%, fill: red, block(width: 20pt, height: 10pt))", 200, 200, true,
       "200x20\n(0,0) rect 200x20 fill\n(5,5) group 20x10\n"},
      // A square measures its body once and takes its larger side.
      {"#square(stroke: none, block(width: 20pt, height: 8pt))", 200, 200, false,
       "30x30\n(5,5) group 20x8\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c), c.expected) << c.markup;
  // Round shapes add about 14.64% of their size on each side.
  Evaluated ev("#circle(stroke: none, block(width: 20pt, height: 20pt))");
  auto frame = lay_out(ev, Region{Size(pt(200), pt(200)), Axes<bool>{false, false}});
  ASSERT_TRUE(frame.ok());
  EXPECT_NEAR(frame->width().to_pt(), (20 + 10) / (1 - 2 * 0.1464466094067262), 0.01);
}

TEST(ShapeLayout, OutsetsMoveTheOutlineNotTheFrame) {
  Case c{"#ellipse(outset: 5pt)", 200, 200, false, ""};
  std::string out = outcome(c);
  EXPECT_EQ(out.substr(0, 32), "45x30\n(-5,-5) curve M 0,20 C 0,8") << out;
}

// A negative size is laid out as given: the outline is drawn mirrored, and
// a body gets no room. Only a size that is not finite is an error.
TEST(ShapeLayout, NegativeSizesLayOutAndInfiniteOnesAreErrors) {
  Evaluated ev("#rect(fill: red)");
  auto negative = lay_out(ev, Region{Size(pt(-10), pt(200)), Axes<bool>{true, false}});
  ASSERT_TRUE(negative.ok()) << first_message(negative.error());
  EXPECT_EQ(testing::size_text(negative->size()) + "\n" + describe_shapes(*negative),
            "-10x30\n(0,0) rect -10x30 fill\n");
  auto infinite = lay_out(ev, Region{Size(Abs::inf(), pt(200)), Axes<bool>{true, false}});
  ASSERT_FALSE(infinite.ok());
  EXPECT_EQ(first_message(infinite.error()), "cannot create shape with infinite size");
  // A body in a negative width has no room: the shape is its inset wide.
  Evaluated body("#rect(fill: red, block(width: 20pt, height: 10pt))");
  auto negative_body = lay_out(body, Region{Size(pt(-10), pt(200)), Axes<bool>{true, false}});
  ASSERT_TRUE(negative_body.ok()) << first_message(negative_body.error());
  EXPECT_EQ(testing::size_text(negative_body->size()), "10x20");
}

// An inset larger than the shape leaves its body no room: the body gets a
// zero width and the shape is the inset, with a warning, never an error.
TEST(ShapeLayout, InsetsWiderThanTheShapeLeaveTheBodyNoRoom) {
  const Case cases[] = {
      {"#rect(width: 100%, fill: red, inset: 3pt, block(height: 2pt))", 4, 200, true,
       "6x8\n(0,0) rect 6x8 fill\n(3,3) group 0x2\n"},
      {"#square(stroke: none, inset: 3pt, block(height: 2pt))", 4, 4, true, "6x6\n(3,3) group 0x2\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c), c.expected) << c.markup;
}

TEST(LineLayout, SpansFromTheOriginToTheFarthestEnd) {
  const Case cases[] = {
      {"#line()", 200, 200, false, "30x0\n(0,0) line 30,0 stroke 1\n"},
      {"#line(start: (10pt, 10pt), end: (0pt, 0pt))", 200, 200, false,
       "10x10\n(10,10) line -10,-10 stroke 1\n"},
      {"#line(length: 100%)", 150, 200, false, "150x0\n(0,0) line 150,0 stroke 1\n"},
      {"#line(length: 100%, angle: 90deg)", 150, 80, false, "0x80\n(0,0) line 0,80 stroke 1\n"},
      {"#line(start: (-10pt, 0pt), stroke: 2pt)", 200, 200, false,
       "20x0\n(-10,0) line 30,0 stroke 2\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c), c.expected) << c.markup;
}

TEST(PolygonLayout, ClosesThroughItsVertices) {
  const Case cases[] = {
      {"#polygon((20%, 0pt), (60%, 0pt), (80%, 2cm), (0%, 2cm))", 100, 200, false,
       "80x56.69\n(0,0) curve M 20,0 L 60,0 L 80,56.69 L 0,56.69 Z stroke 1\n"},
      {"#polygon(fill: red, (0pt, 0pt), (10pt, 5pt))", 100, 200, false,
       "10x5\n(0,0) curve M 0,0 L 10,5 Z fill\n"},
      {"#polygon(stroke: none, (3pt, 4pt))", 100, 200, false, "3x4\n(0,0) curve M 3,4 Z\n"},
      {"#polygon()", 100, 200, false, "0x0\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c), c.expected) << c.markup;
}

TEST(CurveLayout, BuildsMovesLinesCubicsAndCloses) {
  const Case cases[] = {
      {"#curve(curve.line((50pt, 0pt)), curve.line((50pt, 50pt)))", 200, 200, false,
       "50x50\n(0,0) curve M 0,0 L 50,0 L 50,50 stroke 1\n"},
      // A smooth close after lines is a cubic whose controls are its ends.
      {"#curve(fill: red, curve.line((50pt, 0pt)), curve.line((50pt, 50pt)), curve.close())", 200,
       200, false, "50x50\n(0,0) curve M 0,0 L 50,0 L 50,50 C 50,50 0,0 0,0 Z fill\n"},
      {"#curve(curve.line((50pt, 0pt)), curve.close(mode: \"straight\"))", 200, 200, false,
       "50x0\n(0,0) curve M 0,0 L 50,0 Z stroke 1\n"},
      // An automatic first control mirrors the previous cubic's last one.
      {"#curve(curve.move((0pt, 50pt)), curve.cubic(none, (20pt, 0pt), (50pt, 0pt)), "
       "curve.cubic(auto, none, (100pt, 50pt)))",
       200, 200, false,
       "100x50\n(0,0) curve M 0,50 C 0,50 20,0 50,0 C 80,0 100,50 100,50 stroke 1\n"},
      {"#curve(curve.quad(none, (30pt, 30pt)))", 200, 200, false,
       "30x30\n(0,0) curve M 0,0 C 20,20 30,30 30,30 stroke 1\n"},
      {"#curve(curve.line((40pt, 40pt), relative: true), curve.line((40pt, -40pt), relative: "
       "true), curve.line((40pt, 40pt), relative: true), curve.line((40pt, -40pt), relative: "
       "true), curve.line((40pt, 40pt), relative: true))",
       200, 200, false,
       "200x40\n(0,0) curve M 0,0 L 40,40 L 80,0 L 120,40 L 160,0 L 200,40 stroke 1\n"},
      {"#curve(curve.move((10pt, 20pt)))", 200, 200, false, "10x20\n"},
      {"#curve(curve.line((-20pt, -20pt)))", 200, 200, false,
       "0x0\n(0,0) curve M 0,0 L -20,-20 stroke 1\n"},
      // A cubic bulging past its ends grows the frame to its extreme.
      {"#curve(curve.cubic((0pt, 40pt), (40pt, 40pt), (40pt, 0pt)))", 200, 200, false,
       "40x30\n(0,0) curve M 0,0 C 0,40 40,40 40,0 stroke 1\n"},
      {"#curve(curve.line((50%, 50%)))", 100, INFINITY, false,
       "50x0\n(0,0) curve M 0,0 L 50,0 stroke 1\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c), c.expected) << c.markup;
}

// A curve of components built directly, past the constructors' checks.
fnd::Content curve_of(std::vector<std::pair<vis::CurveComponent::Kind, Point>> parts) {
  vis::CurveElem curve;
  for (auto [kind, p] : parts) {
    vis::RelPoint at{Rel<lay::Length>{Ratio::zero(), lay::Length{p.x, {}}},
                     Rel<lay::Length>{Ratio::zero(), lay::Length{p.y, {}}}};
    if (kind == vis::CurveComponent::Kind::Move) {
      vis::CurveMove m;
      m.start = at;
      curve.components.push_back({kind, std::move(m).pack()});
    } else {
      vis::CurveLine l;
      l.end = at;
      curve.components.push_back({kind, std::move(l).pack()});
    }
  }
  return std::move(curve).pack();
}

TEST(CurveLayout, PathsWithoutAFiniteSegmentAreLeftEmptyWithAWarning) {
  using K = vis::CurveComponent::Kind;
  const Abs inf = Abs::inf();
  const std::vector<std::pair<K, Point>> all_infinite[] = {
      {{K::Move, Point{inf, inf}}},
      {{K::Move, Point{inf, pt(0)}}, {K::Line, Point{inf, inf}}},
  };
  for (const auto& parts : all_infinite) {
    Evaluated ev("#none");
    fnd::Content c = curve_of(parts);
    Locator locator;
    auto frame = layout_curve(*fnd::Packed<vis::CurveElem>::from_ref(c), ev.engine(), locator,
                              ev.styles(), Region{Size(pt(100), pt(100)), {}});
    ASSERT_TRUE(frame.ok());
    EXPECT_EQ(frame->size(), Size());
    EXPECT_TRUE(frame->is_empty());
    // The engines of these tests share one sink, which keeps each warning
    // once: other tests' warnings may come first.
    const auto& warnings = ev.engine().warnings();
    EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [](const auto& w) {
      return w.message == "curve has no finite segment and is left empty";
    }));
  }
  // With one finite segment, the infinite part is an error.
  Evaluated ev("#none");
  fnd::Content c = curve_of({{K::Line, Point{pt(10), pt(10)}}, {K::Line, Point{inf, pt(10)}}});
  Locator locator;
  auto frame = layout_curve(*fnd::Packed<vis::CurveElem>::from_ref(c), ev.engine(), locator,
                            ev.styles(), Region{Size(pt(100), pt(100)), {}});
  ASSERT_FALSE(frame.ok());
  EXPECT_EQ(first_message(frame.error()), "cannot create curve with infinite size");
}

}  // namespace
}  // namespace lanyx_layout::shapes

namespace lanyx_layout::shapes {
namespace {

std::string container(const char* markup) {
  Evaluated ev(markup);
  Locator locator;
  auto frame = flow::layout_frame(ev.engine(), ev.elem(), locator, ev.styles(),
                                  Region{Size(pt(200), pt(200)), Axes<bool>{false, false}});
  if (!frame) return "error: " + first_message(frame.error());
  return describe_shapes(*frame);
}

TEST(ContainerShapes, BoxesAndBlocksDrawUnderTheirClippedContent) {
  // The clip comes first (so the contents are one clipped group), then the
  // fill and the rounded stroke go beneath it.
  std::string block = container(
      "#block(width: 40pt, height: 20pt, fill: red, stroke: 2pt, radius: 3pt, clip: true, "
      "block(width: 50pt, height: 5pt))");
  // The fill follows the stroke's centre line (radius 3 - 1).
  EXPECT_EQ(block,
            "(0,0) curve M 0,2 C 0,0.9 0.9,0 2,0 L 38,0 C 39.1,0 40,0.9 40,2 L 40,18 C 40,19.1 "
            "39.1,20 38,20 L 2,20 C 0.9,20 0,19.1 0,18 Z fill\n"
            "(0,0) curve M 2,0 L 38,0 C 39.1,0 40,0.9 40,2 L 40,18 C 40,19.1 39.1,20 38,20 L 2,20 "
            "C 0.9,20 0,19.1 0,18 L 0,2 C 0,0.9 0.9,0 2,0 stroke 2\n"
            "(0,0) group 40x20 clipped\n  (0,0) group 50x5\n");
  // Only a bottom rule: one filled bar on the bottom edge.
  std::string rule = container("#block(width: 40pt, height: 20pt, stroke: (bottom: 1pt))");
  EXPECT_EQ(rule, "(0,0) group 40x20\n  (0,0) curve M 40,19.5 L 40,20.5 L 0,20.5 L 0,19.5 Z fill\n")
      << rule;
}

}  // namespace
}  // namespace lanyx_layout::shapes

namespace lanyx_layout::shapes {
namespace {

TEST(ContainerShapes, BoxesDrawTheirFillAndStrokeAndClip) {
  auto box = [](const char* markup) {
    Evaluated ev(markup);
    Locator locator;
    auto frame =
        inline_::layout_box(ev.elem(), ev.engine(), locator, ev.styles(), Size(pt(200), pt(200)));
    return frame ? describe_shapes(*frame) : "error: " + first_message(frame.error());
  };
  EXPECT_EQ(box("#box(width: 20pt, height: 10pt, fill: red, stroke: 1pt)"),
            "(0,0) rect 20x10 fill stroke 1\n");
  // Clipped with an outset: the contents become one clipped group, the
  // rectangle grows 2pt beyond the box on each side.
  EXPECT_EQ(box("#box(width: 20pt, height: 10pt, fill: red, outset: 2pt, clip: true, "
                "box(width: 30pt, height: 5pt))"),
            "(-2,-2) rect 24x14 fill\n(0,0) group 20x10 clipped\n  (0,0) group 30x5\n");
}

}  // namespace
}  // namespace lanyx_layout::shapes

namespace lanyx_layout::shapes {
namespace {

// Insets whose ratios take a whole axis or more leave no room and no finite
// size to grow back to: a block warns as a box does, and both keep their
// body at the body's own size.
TEST(ContainerInsets, BlocksWarnLikeBoxesAndKeepTheirBody) {
  struct Laid {
    std::string size, warning;
  };
  auto lay = [](const std::string& markup, bool inline_box) -> Laid {
    Evaluated ev(markup);
    Locator locator;
    size_t before = ev.engine().warnings().size();
    auto frame = inline_box ? inline_::layout_box(ev.elem(), ev.engine(), locator, ev.styles(), Size(pt(200), pt(200)))
                            : flow::layout_frame(ev.engine(), ev.elem(), locator, ev.styles(),
                                                 Region{Size(pt(200), pt(200)), Axes<bool>{false, false}});
    if (!frame) return {"error: " + first_message(frame.error()), ""};
    const auto& warnings = ev.engine().warnings();
    EXPECT_LE(warnings.size(), before + 1) << markup;
    return {testing::size_text(frame->size()), warnings.size() > before ? warnings[before].message : ""};
  };
  const std::string body = "block(width: 20pt, height: 10pt)";
  Laid box = lay("#box(inset: (x: 50%), " + body + ")", true);
  EXPECT_EQ(box.warning, "box inset must leave room for the body");
  for (const char* breakable : {"true", "false"}) {
    Laid block = lay(std::string("#block(breakable: ") + breakable + ", inset: (x: 50%), " + body + ")", false);
    EXPECT_EQ(block.warning, "block inset must leave room for the body") << breakable;
    EXPECT_EQ(block.size, box.size) << breakable;
    // Ratios past 100% leave the body no room at all: it gets none, and the
    // block keeps that size.
    Laid over =
        lay(std::string("#block(breakable: ") + breakable + ", height: 50pt, inset: (y: 60%), " + body + ")", false);
    EXPECT_EQ(over.warning, "block inset must leave room for the body") << breakable;
    EXPECT_EQ(over.size, "20x0") << breakable;
  }
  // Insets that leave room warn about nothing.
  EXPECT_EQ(lay("#block(inset: (x: 25%), " + body + ")", false).warning, "");

  // Only an inset that takes the room is warned about: a container of
  // negative size had none to take, with an inset or without.
  struct Case {
    std::string markup;
    const char* warning;
  };
  const Case cases[] = {
      {"#box(width: -20pt, height: 10pt, fill: blue)", ""},
      {"#box(width: 10pt, height: -20pt, inset: 2pt)", ""},
      {"#box(width: 10pt, height: 10pt, inset: (x: 8pt))", "box inset must leave room for the body"},
      {"#block(width: -20pt, height: 10pt, inset: 2pt)", ""},
      {"#block(breakable: false, width: -20pt, height: 10pt, inset: 2pt)", ""},
      {"#block(width: 10pt, height: -20pt, inset: 2pt)", ""},
      {"#block(width: 10pt, height: 10pt, inset: (y: 8pt))", "block inset must leave room for the body"},
      {"#block(breakable: false, width: 10pt, inset: (x: 8pt))", "block inset must leave room for the body"},
      // A negative inset gives room: around a container of negative size it
      // takes none.
      {"#box(width: -20pt, height: 10pt, inset: -5pt)[x]", ""},
      {"#block(width: -20pt, height: 10pt, inset: -5pt)[x]", ""},
      {"#rect(width: -20pt, height: 10pt, inset: -5pt)[x]", ""},
      // Shapes follow the same rule, with a body as without a size.
      {"#rect(width: 4pt, inset: 3pt)[x]", "rect inset must leave room for the body"},
      {"#square(width: 4pt, inset: 3pt)[x]", "square inset must leave room for the body"},
      {"#ellipse(width: 4pt, inset: 3pt)[x]", "ellipse inset must leave room for the body"},
      {"#circle(width: 4pt, inset: 1.5pt)[x]", "circle inset must leave room for the body"},
      {"#rect(inset: 60%, block(width: 20pt, height: 10pt))", "rect inset must leave room for the body"},
      {"#rect(width: 20pt, inset: 3pt)[x]", ""},
      {"#circle(width: 40pt, inset: 3pt)[x]", ""},
      // Table and grid cells too, against the width of their columns.
      {"#table(columns: 10pt, inset: 20pt)[a]", "table cell inset must leave room for the body"},
      {"#table(columns: 10pt, inset: (x: 4pt, y: 40pt))[a]", ""},
      {"#table(columns: 30pt, inset: (x: 45%))[a]", ""},
      {"#table(columns: 10pt, table.cell(inset: (left: 11pt))[a])", "table cell inset must leave room for the body"},
      {"#table(columns: (6pt, 6pt), table.cell(colspan: 2, inset: 5pt)[a])", ""},
      {"#table(columns: (6pt, 6pt), inset: 5pt)[a]", "table cell inset must leave room for the body"},
      {"#table(columns: (20pt, 6pt), inset: 5pt)[a]", ""},
      {"#grid(columns: 10pt, inset: 6pt)[a]", "grid cell inset must leave room for the body"},
      {"#grid(columns: 10pt)[a]", ""},
      // Automatic columns are as wide as their insets need, and a default
      // inset warns of nothing.
      {"#table(columns: 3, inset: 0.37em, [], [a], [bb])", ""},
      {"#table(columns: (auto, 1fr), [a], [b])", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lay(c.markup, c.markup.starts_with("#box")).warning, c.warning) << c.markup;
  }
}

// A fixed height that needs more regions than a block may be spread over, or
// that is not finite, is an error, not a hang.
TEST(BlockLayout, HeightsTooLargeToSpreadAreErrors) {
  lay::Regions pages{Size(pt(100), pt(100)), Axes<bool>{false, false}, pt(100), {}, pt(100)};
  for (const char* markup :
       {"#block(height: 1e308pt)", "#block(height: 1e300pt)", "#block(height: 1e12pt, fill: red)"}) {
    Evaluated ev(markup);
    auto start = std::chrono::steady_clock::now();
    auto fragment = flow::layout_fragment(ev.engine(), ev.elem(), Locator(), ev.styles(), pages);
    // A generous bound: the spreading must end, not be fast.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20) * lanyx_test::kSanitizedSlower)
        << markup;
    ASSERT_FALSE(fragment) << markup;
    EXPECT_EQ(first_message(fragment.error()), "block height is too large to lay out") << markup;
  }
  // A tall block that the regions can take is spread over them.
  Evaluated tall("#block(height: 250pt)");
  auto fragment = flow::layout_fragment(tall.engine(), tall.elem(), Locator(), tall.styles(), pages);
  ASSERT_TRUE(fragment) << first_message(fragment.error());
  ASSERT_EQ(fragment->frames().size(), 3u);
  EXPECT_EQ(testing::size_text(fragment->frames()[2].size()), "0x50");
}

}  // namespace
}  // namespace lanyx_layout::shapes
