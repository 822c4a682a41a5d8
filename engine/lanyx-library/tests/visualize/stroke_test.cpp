// Strokes from script values to fixed strokes, and the frame geometry with
// its bounding boxes.
#include "lanyx_library/visualize/stroke.hpp"

#include <gtest/gtest.h>

#include "../foundations/support.hpp"
#include "lanyx_library/foundations/fields.hpp"
#include "lanyx_library/foundations/ops.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/text/elem.hpp"
#include "lanyx_library/visualize/shape.hpp"
#include "lanyx_library/visualize/stroke_sides.hpp"

namespace lanyx_library::visualize {
namespace {

using foundations::Cast;
using foundations::Str;
using foundations::Value;
using foundations::types::kColor;
using foundations::types::kStroke;
using namespace foundations::testing;
using St = Stroke<Length>;

// Looked up by name in the scope of the color type, so the tests get it the way a script would. It
// reads back as rgb("#ff4136"), the text expected throughout.
Value red_color() { return kColor.scope().get("red")->read(); }
// Success and failure both come back as plain text, so one string comparison can check either the
// stroke's repr or the cast's error message.
std::string cast_text(Value v) {
  auto r = Cast<St>::from_value(std::move(v));
  return r ? repr(*r) : r.error().message();
}
// Dereferences the result without checking it, so use this only for values known to cast. Values
// that may fail go through cast_text.
St cast(Value v) { return *Cast<St>::from_value(std::move(v)); }
// Keeps three outcomes apart: auto, an explicit none and a pattern. The auto check has to come
// first, because the custom value is only meaningful once auto is ruled out.
std::string dash_text(Value v) {
  auto r = Cast<Smart<std::optional<DashPattern<Length>>>>::from_value(std::move(v));
  if (!r) return r.error().message();
  if (r->is_auto()) return "auto";
  if (!r->custom_value()) return "none";
  return into_value(*r->custom_value()).repr().to_string();
}

// The repr depends on which parts are set: thickness alone prints as a length, paint alone as a
// color, both as a sum, and any other part switches to the dictionary form.
TEST(StrokeCast, FromEachKindOfValue) {
  EXPECT_EQ(cast_text(Pt(2)), "2pt");
  EXPECT_EQ(cast_text(red_color()), "rgb(\"#ff4136\")");
  EXPECT_EQ(cast_text(Value()),
            "expected length, color, gradient, tiling, dictionary, or stroke, found none");
  EXPECT_EQ(cast_text(Dct({{"thickness", Pt(1)}, {"cap", S("round")}})),
            "(thickness: 1pt, cap: \"round\")");
  // A bare integer is no length, so thickness rejects 2, while miter-limit on the next line takes
  // the same 2 as a plain number.
  EXPECT_EQ(cast_text(Dct({{"thickness", I(2)}})), "expected length or auto, found integer");
  EXPECT_EQ(cast_text(Dct({{"miter-limit", I(2)}})), "(miter-limit: 2)");
  EXPECT_EQ(cast_text(Dct({{"color", red_color()}})),
            "unexpected key \"color\", valid keys are \"paint\", \"thickness\", \"cap\", \"join\", "
            "\"dash\", and "
            "\"miter-limit\"");
  // A bad known key wins over an unknown one.
  EXPECT_EQ(cast_text(Dct({{"color", red_color()}, {"paint", I(1)}})),
            "expected color, gradient, tiling, or auto, found integer");
  EXPECT_EQ(cast_text(Dct({{"join", S("sharp")}})),
            "expected \"miter\", \"round\", \"bevel\", or auto");
  // A length plus a color gives a stroke, and the order of the operands makes no difference. Both
  // fields end up set and the other parts stay auto, which the comparison with the hand-built
  // stroke confirms.
  Value made = *foundations::ops::add(Pt(0.5), red_color());
  EXPECT_TRUE(made == *foundations::ops::add(red_color(), Pt(0.5)));
  EXPECT_EQ(made.repr().to_string(), "0.5pt + rgb(\"#ff4136\")");
  St expected;
  expected.paint = Smart<Paint>::custom(*Cast<Paint>::from_value(red_color()));
  expected.thickness = Smart<Length>::custom(Length::pt(0.5));
  EXPECT_EQ(cast(made), expected);
  // Automatic and given-as-default differ.
  EXPECT_FALSE(into_value(St{}) == into_value(cast(Pt(1))));
  foundations::WarnSink warn = [](diag::HintedString) {};
  EXPECT_EQ(foundations::fields::field(made, "thickness", warn)->repr().to_string(), "0.5pt");
  // A part that was never set can still be read and yields auto. Only a name that is no stroke
  // field, like the misspelled one below, gives an error.
  EXPECT_EQ(foundations::fields::field(made, "cap", warn)->repr().to_string(), "auto");
  EXPECT_EQ(foundations::fields::field(made, "colour", warn).error(),
            "stroke does not contain field \"colour\"");
}

TEST(StrokeCast, DashPatterns) {
  // "solid" is a real pattern with an empty array, distinct from none. Both differ from auto,
  // which leaves the choice to an outer stroke.
  EXPECT_EQ(dash_text(S("solid")), "(array: (), phase: 0pt)");
  EXPECT_EQ(dash_text(Value()), "none");
  EXPECT_EQ(dash_text(Value::auto_()), "auto");
  // Named patterns expand to lengths mixed with the keyword "dot". The dot has no length yet,
  // since it later takes on the stroke's thickness.
  EXPECT_EQ(dash_text(S("dash-dotted")), "(array: (3pt, 2pt, \"dot\", 2pt), phase: 0pt)");
  EXPECT_NE(dash_text(S("Dotted")).find("expected \"solid\", \"dotted\""), std::string::npos);
  // In the dictionary form the array is required, while the phase may be left out and then
  // defaults to 0pt.
  EXPECT_EQ(dash_text(Dct({{"phase", Pt(1)}})), "dictionary does not contain key \"array\"");
  EXPECT_EQ(dash_text(Dct({{"array", Arr({Pt(2), S("dot")})}, {"phase", Pt(1)}})),
            "(array: (2pt, \"dot\"), phase: 1pt)");
  EXPECT_EQ(dash_text(Dct({{"array", Arr({})}})), "(array: (), phase: 0pt)");
  EXPECT_EQ(dash_text(Arr({I(1)})), "expected \"dot\" or length, found integer");
  EXPECT_EQ(dash_text(Dct({{"array", Arr({})}, {"gap", Pt(1)}})),
            "unexpected key \"gap\", valid keys are \"array\" and \"phase\"");
  // A pattern read back casts to an equal pattern.
  auto dashed = *Cast<DashPattern<Length>>::from_value(S("loosely-dotted"));
  EXPECT_EQ(*Cast<DashPattern<Length>>::from_value(into_value(dashed)), dashed);
}

TEST(StrokeConstruct, PositionalOrNamedParts) {
  // With no arguments every part stays auto, and the repr shows the default look, 1pt + black,
  // instead of an empty dictionary.
  EXPECT_EQ(call(kStroke, "", {}), "1pt + black");
  EXPECT_EQ(call(kStroke, "", {Pt(2)}), "2pt");
  // A positional value supplies the whole stroke, so a named part next to it is not merged in but
  // reported as unexpected.
  EXPECT_EQ(call(kStroke, "", {red_color()}, {{Str("thickness"), Pt(1)}}), "unexpected argument: thickness");
  EXPECT_EQ(call(kStroke, "", {Value::auto_()}),
            "expected length, color, gradient, tiling, dictionary, or stroke, found auto");
  EXPECT_EQ(call(kStroke, "", {}, {{Str("paint"), red_color()}, {Str("cap"), S("round")}}),
            "(paint: rgb(\"#ff4136\"), cap: \"round\")");
  EXPECT_EQ(call(kStroke, "", {}, {{Str("dash"), S("dashed")}}),
            "(dash: (array: (3pt, 3pt), phase: 0pt))");
  // When a named argument is repeated, the last one counts: 1pt followed by 3pt gives 3pt.
  EXPECT_EQ(call(kStroke, "", {}, {{Str("thickness"), Pt(1)}, {Str("thickness"), Pt(3)}}), "3pt");
}

TEST(StrokeFold, InnerPartsWinAndWrappersKeepTheirState) {
  // The inner stroke sets only its thickness. The outer one sets paint, thickness and dash, so the
  // fold must keep 2pt over 1pt and take the other two parts from outside.
  St inner = cast(Pt(2)), outer = cast(Dct({{"paint", red_color()}, {"thickness", Pt(1)}, {"dash", S("dashed")}}));
  St folded = fold(inner, outer);
  EXPECT_EQ(repr(folded),
            "(paint: rgb(\"#ff4136\"), thickness: 2pt, dash: (array: (3pt, 3pt), phase: 0pt))");
  // An explicit none for dash counts as a set value, so it blocks the outer dashed pattern. Only
  // an auto dash would let that pattern through.
  EXPECT_FALSE(fold(cast(Dct({{"dash", Value()}})), outer).dash.custom_value().has_value());
  using Opt = Smart<std::optional<St>>;
  // Folding goes part by part only when both sides hold a stroke. An inner none or auto stays as
  // it is, and an outer none leaves the inner stroke unchanged.
  Opt none = Opt::custom(std::nullopt), given = Opt::custom(outer);
  EXPECT_FALSE(fold(none, given).custom_value().has_value());
  EXPECT_TRUE(fold(Opt(), given).is_auto());
  EXPECT_EQ(*fold(Opt::custom(inner), none).custom_value(), inner);
  EXPECT_EQ(*fold(Opt::custom(inner), given).custom_value(), folded);
}

TEST(StrokeFix, ResolveAndFillFromTheDefault) {
  // The font size against which em lengths are resolved. Resolving only makes lengths absolute;
  // parts still on auto are filled in afterwards by unwrap_or.
  const Abs ten = Abs::pt(10);
  EXPECT_EQ(unwrap_or(resolve(St{}, ten), FixedStroke{}), FixedStroke{});
  EXPECT_EQ(FixedStroke{}.thickness.get(), 127.0);
  EXPECT_EQ(FixedStroke{}.miter_limit.get(), 4.0);
  // A dot is as long as the final line thickness, so its length is known only once defaults are
  // filled in. With thickness on auto the default gives 1pt; set to 3pt below, the same pattern
  // becomes 3pt, 2pt.
  St dotted = cast(Dct({{"dash", S("dotted")}}));
  EXPECT_EQ(unwrap_or(resolve(dotted, ten), FixedStroke{}).dash->array,
            (std::vector<Abs>{Abs::pt(1), Abs::pt(2)}));
  dotted.thickness = Smart<Length>::custom(Length::pt(3));
  EXPECT_EQ(unwrap_or(resolve(dotted, ten), FixedStroke{}).dash->array,
            (std::vector<Abs>{Abs::pt(3), Abs::pt(2)}));
  EXPECT_EQ(resolve(cast(Em(2)), ten).thickness.custom_value(), Abs::pt(20));
  // Absolute and em parts add up: 1pt + 1em at a size of 10pt is 11pt.
  St mixed = cast(Value::length(Length{Abs::pt(1), layout::Em::of(1)}));
  EXPECT_EQ(resolve(mixed, ten).thickness.custom_value(), Abs::pt(11));
  // A none dash drops the default's pattern.
  FixedStroke dashed_default;
  dashed_default.dash = FixedDash{{Abs::pt(1)}, Abs::zero()};
  EXPECT_FALSE(unwrap_or(resolve(cast(Dct({{"dash", Value()}})), ten), dashed_default).dash);
  EXPECT_TRUE(unwrap_or(resolve(St{}, ten), dashed_default).dash);
  // Back to an unresolved stroke: zero em parts, dots kept.
  St back = unresolve(resolve(cast(Dct({{"thickness", Em(1)}, {"dash", S("dotted")}})), ten));
  EXPECT_EQ(repr(back), "(thickness: 10pt, dash: (array: (\"dot\", 2pt), phase: 0pt))");
}

// Per-side strokes, written back as script values after folding.
std::string sides_text(Value inner, std::optional<Value> outer = std::nullopt) {
  auto in = Cast<StrokeSides>::from_value(std::move(inner));
  if (!in) return in.error().message();
  // With an outer value the two are folded before being written back. The outer value is
  // dereferenced unchecked, so a case must pass one that casts; only the inner value may fail.
  Value out = outer ? into_value(fold(*in, *Cast<StrokeSides>::from_value(std::move(*outer))))
                    : into_value(*in);
  // On one line, however long: "(\n  a,\n  b,\n)" reads "(a, b)".
  std::string text = out.repr().to_string(), flat;
  // Undoes the line breaks the repr puts into long dictionaries, so expectations can be written on
  // one line. Each jump stops one character short of its target because the loop's increment
  // supplies the last step.
  for (size_t i = 0; i < text.size(); ++i) {
    // A comma and newline before the closing parenthesis form a trailing comma and are dropped
    // together. The npos test must precede the indexing, which would otherwise read past the end
    // of the text.
    if (text.compare(i, 2, ",\n") == 0 && text.find_first_not_of(' ', i + 2) != std::string::npos &&
        text[text.find_first_not_of(' ', i + 2)] == ')') {
      i = text.find_first_not_of(' ', i + 2) - 1;
    } else if (text[i] == '\n') {
      i = text.find_first_not_of(' ', i + 1) - 1;
      // A line break between entries becomes one space, but the break right after the opening
      // parenthesis becomes nothing, giving "(a, b)" and not "( a, b)".
      if (flat.back() != '(') flat += ' ';
    } else {
      flat += text[i];
    }
  }
  return flat;
}

TEST(PerSideStrokes, CastFoldAndReadBack) {
  Value two_red = *foundations::ops::add(Pt(2), red_color());
  // A missing outer value means no fold takes place at all, which is different from an outer value
  // of none, which is folded like any other.
  struct Case {
    Value inner;
    std::optional<Value> outer;
    const char* out;
  };
  // A side left out takes the outer stroke, a side set to none blocks it, and a side with some
  // parts set merges with it. The more specific key wins, so x overrides rest for left and right.
  // A dictionary without side keys is read as one stroke for all sides, but a single side key
  // makes stroke keys such as paint unexpected. Four equal sides print as one value.
  const Case cases[] = {
      {Value(), std::nullopt, "none"},
      {Dct({}), std::nullopt, "(:)"},
      {Dct({}), red_color(), "rgb(\"#ff4136\")"},
      {Dct({{"left", Value()}}), red_color(),
       "(left: none, top: rgb(\"#ff4136\"), right: rgb(\"#ff4136\"), bottom: rgb(\"#ff4136\"))"},
      {Dct({{"top", Pt(2)}}), red_color(),
       "(left: rgb(\"#ff4136\"), top: 2pt + rgb(\"#ff4136\"), right: rgb(\"#ff4136\"), bottom: "
       "rgb(\"#ff4136\"))"},
      {Pt(2), Value(), "2pt"},
      {Value(), two_red, "none"},
      {Dct({{"rest", red_color()}, {"x", Value()}}), std::nullopt,
       "(left: none, top: rgb(\"#ff4136\"), right: none, bottom: rgb(\"#ff4136\"))"},
      {Dct({{"paint", red_color()}, {"thickness", Pt(1)}}), std::nullopt, "1pt + rgb(\"#ff4136\")"},
      {Dct({{"top", Value()}}), std::nullopt, "(top: none)"},
      {Dct({{"left", red_color()}, {"paint", red_color()}}), std::nullopt,
       "unexpected key \"paint\", valid keys are \"left\", \"top\", \"right\", \"bottom\", \"x\", "
       "\"y\", "
       "and \"rest\""},
      {Dct({{"left", S("red")}}), std::nullopt,
       "expected length, color, gradient, tiling, dictionary, stroke, or none, found string"},
      {S("red"), std::nullopt, "expected length, color, gradient, tiling, dictionary, stroke, or none, found string"},
      {Dct({{"rest", Dct({{"colour", red_color()}})}}), std::nullopt,
       "unexpected key \"colour\", valid keys are \"paint\", \"thickness\", \"cap\", \"join\", "
       "\"dash\", and "
       "\"miter-limit\""},
  };
  // Expectations do not stop the loop, so the inner value is attached to the message to tell which
  // case failed.
  for (const auto& c : cases)
    EXPECT_EQ(sides_text(c.inner, c.outer), c.out) << c.inner.repr().to_string();

  // The automatic form: auto hides whatever lies outside.
  auto auto_cast = Cast<AutoStrokeSides>::from_value(S("x"));
  // Must be an assertion that ends the test, because the next statement reads the error, which
  // exists only if the cast failed.
  ASSERT_FALSE(auto_cast);
  EXPECT_EQ(
      auto_cast.error().message(),
      "expected length, color, gradient, tiling, dictionary, stroke, none, or auto, found string");
  auto outer = AutoStrokeSides::custom(*Cast<StrokeSides>::from_value(red_color()));
  EXPECT_TRUE(fold(AutoStrokeSides(), outer).is_auto());
  EXPECT_EQ(fold(outer, AutoStrokeSides()), outer);
}

TEST(PerSideStrokes, ResolveAtTheTextSize) {
  foundations::Styles s;
  // The em lengths of the sides resolve against the text size found in the style chain, so the
  // 10pt set here turns the left side's 0.5em into 5pt.
  text::TextElem::set_property(s, text::TextElem::Field::size, text::TextSize{Length::pt(10)});
  foundations::StyleChain chain(s);
  auto sides = *Cast<StrokeSides>::from_value(
      Dct({{"left", Value::length(Length::ems(0.5))}, {"top", Value()}}));
  ResolvedStrokeSides r = resolve(sides, chain);
  // Each resolved side has two layers: the outer tells whether the side was given at all, the
  // inner whether it is a stroke or none. Left has both, top only the outer, right neither. Both
  // are tested before the double dereference below.
  ASSERT_TRUE(r.left && *r.left);
  EXPECT_EQ((*r.left)->thickness.custom_value(), Abs::pt(5));
  ASSERT_TRUE(r.top);
  EXPECT_FALSE(*r.top);
  EXPECT_FALSE(r.right);
}

TEST(FrameGeometry, StrokedCurvesBoxTheirOutline) {
  auto pt = [](double x, double y) { return layout::Point{Abs::pt(x), Abs::pt(y)}; };
  auto box = [](BoundingBox b) {
    char buf[96];
    // Two decimals hide rounding noise in the computed offsets, so the results can be compared as
    // text.
    std::snprintf(buf, sizeof buf, "%.2f,%.2f %.2f,%.2f", b.min.x.to_pt(), b.min.y.to_pt(),
                  b.max.x.to_pt(), b.max.y.to_pt());
    return std::string(buf);
  };
  // This one stroke is changed step by step through the test, so each expectation depends on the
  // cap, join and miter limit left by the lines above it. Reordering the cases changes their
  // results.
  FixedStroke two;
  two.thickness = Abs::pt(2);
  // A sharp turn: the miter's tip reaches 16.8 while the limit allows it,
  // otherwise the join is beveled and the bands' corners bound the box.
  Curve sharp{CurveItem::move(pt(0, 0)), CurveItem::line(pt(10, 0)), CurveItem::line(pt(0, 3))};
  // The sides meet at about 16.7 degrees, so the miter is about 6.9 times the thickness, one over
  // the sine of half that angle. A limit of 10 lets it through, a limit of 4 does not.
  two.miter_limit = Scalar(10);
  EXPECT_EQ(box(bbox(sharp, &two)), "-0.29,-1.00 16.81,3.96");
  two.miter_limit = Scalar(4);
  EXPECT_EQ(box(bbox(sharp, &two)), "-0.29,-1.00 10.29,3.96");
  // Round caps and joins add discs of half the thickness.
  two.cap = LineCap::Round;
  two.join = LineJoin::Round;
  EXPECT_EQ(box(bbox(sharp, &two)), "-1.00,-1.00 11.00,4.00");
  // A cubic's band follows its offset curves: 1pt beyond its top at 75.
  two.cap = LineCap::Butt;
  // The curve peaks at three quarters of its control points' height, 75 of 100. It starts and ends
  // vertically, so the butt ends stay at y = 0 while the band reaches 1pt out on either side.
  Curve arc{CurveItem::move(pt(0, 0)), CurveItem::cubic(pt(0, 100), pt(100, 100), pt(100, 0))};
  EXPECT_EQ(box(bbox(arc, &two)), "-1.00,0.00 101.00,76.00");
  // A closed square joins its last side to its first: no caps, mitered
  // corners 1pt out.
  two.cap = LineCap::Square;
  // The limit of 4 set earlier still applies, but a right angle needs only about 1.41, so these
  // corners keep their miter.
  two.join = LineJoin::Miter;
  EXPECT_EQ(box(bbox(rect_curve(layout::Size(Abs::pt(10), Abs::pt(5))), &two)),
            "-1.00,-1.00 11.00,6.00");
  // Square caps of an open line push its ends out by half the thickness.
  Curve open{CurveItem::move(pt(0, 0)), CurveItem::line(pt(10, 0))};
  EXPECT_EQ(box(bbox(open, &two)), "-1.00,-1.00 11.00,1.00");
}

// A dashed stroke paints only its dashes: a gap over an end leaves that end
// out of the box, and each dash gets its own caps.
TEST(FrameGeometry, DashedCurvesBoxOnlyTheirDashes) {
  auto pt = [](double x, double y) { return layout::Point{Abs::pt(x), Abs::pt(y)}; };
  // Array and phase are given in points and the stroke is 2pt thick, so a band reaches 1pt to each
  // side of the path.
  auto box = [](const Curve& c, std::vector<double> array, double phase, LineCap cap = LineCap::Butt) {
    FixedStroke s;
    s.thickness = Abs::pt(2);
    s.cap = cap;
    FixedDash d;
    for (double a : array) d.array.push_back(Abs::pt(a));
    d.phase = Abs::pt(phase);
    s.dash = d;
    BoundingBox b = bbox(c, &s);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%.2f,%.2f %.2f,%.2f", b.min.x.to_pt(), b.min.y.to_pt(), b.max.x.to_pt(),
                  b.max.y.to_pt());
    return std::string(buf);
  };
  // Along (0, 0) to (10, 0) to (10, 10), 20pt long, dashes of 4 and gaps of
  // 4 lie at 0-4, 8-12 (round the corner, down to (10, 2)) and 16-20.
  Curve bend{CurveItem::move(pt(0, 0)), CurveItem::line(pt(10, 0)), CurveItem::line(pt(10, 10))};
  EXPECT_EQ(box(bend, {4, 4}, 0), "0.00,-1.00 11.00,10.00");
  // A phase of 4 starts with a gap: the dashes lie at 4-8 and 12-16, both
  // ends of the path fall in gaps.
  EXPECT_EQ(box(bend, {4, 4}, 4), "4.00,-1.00 11.00,6.00");
  // An odd pattern repeats with dash and gap swapped: (3) is 3 on, 3 off.
  Curve line{CurveItem::move(pt(0, 0)), CurveItem::line(pt(10, 0))};
  // The dashes lie at 0-3 and 6-9, and the last point of the line falls in a gap, so the box ends
  // at 9 and not at 10.
  EXPECT_EQ(box(line, {3}, 0), "0.00,-1.00 9.00,1.00");
  // Dots of no length still paint their round caps: at 3 and 7.
  EXPECT_EQ(box(line, {0, 4}, 1, LineCap::Round), "2.00,-1.00 8.00,1.00");
  // Along a cubic the dashes follow its length: a first dash of 50pt ends
  // well before the arc's top at (50, 75).
  Curve arc{CurveItem::move(pt(0, 0)), CurveItem::cubic(pt(0, 100), pt(100, 100), pt(100, 0))};
  FixedStroke first;
  first.thickness = Abs::pt(2);
  // The gap of 1000pt is longer than the whole arc, whose control polygon measures 300pt, so
  // exactly one dash is painted.
  first.dash = FixedDash{{Abs::pt(50), Abs::pt(1000)}, Abs()};
  BoundingBox part = bbox(arc, &first);
  EXPECT_NEAR(part.min.x.to_pt(), -1, 0.01);
  EXPECT_LT(part.max.x.to_pt(), 50);
  EXPECT_LT(part.max.y.to_pt(), 74);
  // Patterns that cannot be followed stroke solid.
  EXPECT_EQ(box(line, {0, 0}, 0), "0.00,-1.00 10.00,1.00");
  // The sum of this pattern is positive, so checking the sum alone would not catch it: a single
  // negative length is enough to make the stroke solid.
  EXPECT_EQ(box(line, {-2, 4}, 0), "0.00,-1.00 10.00,1.00");
}

TEST(FrameGeometry, CurvesAndBoxes) {
  auto pt = [](double x, double y) { return layout::Point{Abs::pt(x), Abs::pt(y)}; };
  // Expected boxes go through the same formatter as the computed ones, so both sides are rounded
  // alike.
  auto box = [&](BoundingBox b) {
    return std::to_string(b.min.x.to_pt()) + "," + std::to_string(b.min.y.to_pt()) + " " +
           std::to_string(b.max.x.to_pt()) + "," + std::to_string(b.max.y.to_pt());
  };
  FixedStroke two;
  two.thickness = Abs::pt(2);
  two.cap = LineCap::Round;
  // The line runs towards negative x, yet the box still has its smaller coordinates in min.
  EXPECT_EQ(box(Geometry{pt(-3, 4)}.bbox(nullptr)), box({pt(-3, 0), pt(0, 4)}));
  // A line of no length paints nothing, not even its round caps, so the box equals the default
  // one.
  EXPECT_EQ(box(Geometry{pt(0, 0)}.bbox(&two)), box({}));
  EXPECT_EQ(box(Geometry{pt(10, 0)}.bbox(&two)), box({pt(-1, -1), pt(11, 1)}));
  two.cap = LineCap::Butt;
  EXPECT_EQ(box(Geometry{pt(10, 0)}.bbox(&two)), box({pt(0, -1), pt(10, 1)}));
  two.join = LineJoin::Bevel;
  // A negative width extends the rectangle to the left, from -10 to 0, and the stroke adds 1pt on
  // every side. Beveled corners do not shrink the box, since the straight sides already reach that
  // far.
  EXPECT_EQ(box(Geometry{layout::Size(Abs::pt(-10), Abs::pt(20))}.bbox(&two)),
            box({pt(-11, -1), pt(1, 21)}));
  // A move that is followed by another move draws nothing, so (10, 10) must not widen the box.
  Curve moves{CurveItem::move(pt(10, 10)), CurveItem::move(pt(20, 20)),
              CurveItem::line(pt(30, 30))};
  EXPECT_EQ(box(bbox(moves, nullptr)), box({pt(20, 20), pt(30, 30)}));
  EXPECT_EQ(box(bbox(Curve{CurveItem::move(pt(5, 5))}, &two)), box({}));
  Curve arc{CurveItem::move(pt(0, 0)), CurveItem::cubic(pt(0, 100), pt(100, 100), pt(100, 0))};
  // The box follows the curve itself and not its control points: the top is at 75 although the
  // control points lie at 100.
  EXPECT_EQ(box(bbox(arc, nullptr)), box({pt(0, 0), pt(100, 75)}));

  EXPECT_EQ(rect_curve(layout::Size(Abs::pt(2), Abs::pt(3))).size(), 5u);
  // The ellipse fills the given size from the origin: (10, 0) is the middle of the top edge and
  // (0, 5) the middle of the left edge, where the outline also starts.
  Curve e = ellipse_curve(layout::Size(Abs::pt(20), Abs::pt(10)));
  ASSERT_EQ(e.size(), 5u);
  EXPECT_EQ(e[1].p3, pt(10, 0));
  EXPECT_EQ(e[4].p3, pt(0, 5));
  // An empty size must give points at the origin.
  for (const CurveItem& item : ellipse_curve(layout::Size()))
    EXPECT_TRUE(item.p1.is_zero() && item.p3.is_zero());
  // Translation changes the curve in place, so a copy is moved and the original stays available
  // for comparison. The start (0, 5) shifted by (1, 2) lands at (1, 7).
  Curve moved = e;
  translate(moved, layout::Point::zero());
  EXPECT_EQ(moved, e);
  translate(moved, pt(1, 2));
  EXPECT_EQ(moved[0].p1, pt(1, 7));

  EXPECT_EQ(*Cast<FillRule>::from_value(S("even-odd")), FillRule::EvenOdd);
  // The name must match exactly, hyphen included.
  EXPECT_FALSE(Cast<FillRule>::from_value(S("evenodd")));
  EXPECT_FALSE(Cast<FillRule>::from_value(I(1)));
}

}  // namespace
}  // namespace lanyx_library::visualize
