// The shape elements: their fields read from arguments, set rules and the
// folded strokes, and the regular polygon's vertices.
#include <gtest/gtest.h>

#include "../foundations/support.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/visualize/curve.hpp"
#include "lanyx_library/visualize/line.hpp"
#include "lanyx_library/visualize/polygon.hpp"
#include "lanyx_library/visualize/shape_elems.hpp"

namespace lanyx_library::visualize {
namespace {

using foundations::Str;
using foundations::StyleChain;
using foundations::Styles;
using foundations::Value;
using namespace foundations::testing;
using Named = std::vector<std::pair<Str, Value>>;

// Checks how shape elements read arguments, apply set rules and report errors, without laying
// anything out. A test builds `Args`, gives them to an element's construct or set function, then
// reads fields through a `StyleChain`, which supplies rule values where the element has none of
// its own. `line` and `set` call the field functions of `LineElem` directly, while `call`, `elem`,
// `shape` and `shape_set` go through an element's vtable. Results are mostly compared as repr text
// or error messages, so a change in wording or formatting fails these tests too.
Value color(std::string_view name) { return foundations::types::kColor.scope().get(name)->read(); }

// A refused argument fails the expectation with its message and yields a default element, so the
// rest of the test still runs.
LineElem line(Named named) {
  foundations::Args args = make_args({}, std::move(named));
  auto r = LineElem::construct_fields(args);
  EXPECT_TRUE(r) << (r ? "" : r.error()[0].message);
  return r ? *r : LineElem{};
}
// Only for arguments the set rule accepts, as the result is dereferenced unchecked.
Styles set(Named named) {
  foundations::Args args = make_args({}, std::move(named));
  return *LineElem::set_fields(args);
}

// Each getter is read against an empty chain and against a styled one, which separates defaults
// from values that come from a rule.
TEST(LineElement, FieldsFromArgumentsAndStyles) {
  LineElem plain = line({});
  StyleChain none;
  EXPECT_EQ(plain.get_length(none), default_line_length());
  EXPECT_EQ(default_line_length().abs.abs.get(), 3810.0);
  EXPECT_EQ(unwrap_or(resolve(plain.get_stroke(none), Abs::pt(10)), FixedStroke{}), FixedStroke{});
  // The same name given twice is no error here: the later 2pt wins over 1pt.
  EXPECT_EQ(line({{Str("length"), Pt(1)}, {Str("length"), Pt(2)}}).get_length(none).abs, Length::pt(2));

  foundations::Args bad = make_args({}, {{Str("start"), Arr({Pt(1)})}});
  auto r = LineElem::construct_fields(bad);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error()[0].message, "array must contain exactly two items");

  // An explicit none is a set value: the styled end point does not apply.
  Styles ends = set({{Str("end"), Arr({Pt(5), Pt(5)})}});
  StyleChain styled(ends);
  EXPECT_FALSE(line({{Str("end"), Value()}}).get_end(styled).has_value());
  EXPECT_TRUE(line({}).get_end(styled).has_value());

  // Strokes fold: the line's own parts win, the set rule's fill the rest.
  Styles red = set({{Str("stroke"), color("red")}});
  StyleChain red_chain(red);
  // The line holds only a thickness and the rule only a paint, so the folded stroke has both.
  EXPECT_EQ(repr(line({{Str("stroke"), Pt(2)}}).get_stroke(red_chain)), "2pt + rgb(\"#ff4136\")");
  Styles dashed = set({{Str("stroke"), Dct({{"dash", S("dashed")}})}});
  StyleChain dashed_chain(dashed);
  // The name "dashed" reads back as its pattern of 3pt on, 3pt off. With no thickness set, the
  // repr is a dictionary that lists just the parts present.
  EXPECT_EQ(repr(line({{Str("stroke"), color("blue")}}).get_stroke(dashed_chain)),
            "(paint: rgb(\"#0074d9\"), dash: (array: (3pt, 3pt), phase: 0pt))");
  // Without styles the line reads back its own partial stroke.
  EXPECT_EQ(repr(line({{Str("stroke"), Pt(2)}}).get_stroke(none)), "2pt");
}

TEST(PolygonElement, VerticesFillAndStroke) {
  foundations::Args two_bad = make_args({I(1), Arr({Pt(1)})});
  auto r = PolygonElem::construct_fields(two_bad);
  // Both positional values are bad, an integer and a one-item array, and both are reported:
  // reading goes on after the first error.
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().size(), 2u);
  foundations::Args empty = make_args({});
  // No vertices at all is accepted and gives an empty list.
  EXPECT_TRUE(PolygonElem::construct_fields(empty)->vertices.empty());

  auto polygon = [](Named named) {
    foundations::Args args = make_args({}, std::move(named));
    return *PolygonElem::construct_fields(args);
  };
  foundations::Args set_args = make_args({}, {{Str("stroke"), color("red")}});
  Styles red = *PolygonElem::set_fields(set_args);
  StyleChain chain(red);
  // A stroke here can be auto, none or custom. Only a custom one folds with the rule's red; an
  // explicit auto or none replaces it, as the next two checks show.
  AutoStroke own = polygon({{Str("stroke"), Pt(2)}}).get_stroke(chain);
  EXPECT_EQ(repr(*own.custom_value()), "2pt + rgb(\"#ff4136\")");
  EXPECT_TRUE(polygon({{Str("stroke"), Value::auto_()}}).get_stroke(chain).is_auto());
  EXPECT_FALSE(polygon({{Str("stroke"), Value()}}).get_stroke(chain).custom_value());
  EXPECT_EQ(polygon({{Str("fill-rule"), S("even-odd")}}).get_fill_rule(chain), FillRule::EvenOdd);
}

TEST(PolygonElement, RegularVertices) {
  // Adds the em and point parts of each coordinate and leaves out any ratio. The sum makes sense
  // because each call below uses a single unit.
  auto text_of = [](const Vertices& v) {
    std::string out;
    for (const RelPoint& p : v) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "(%.3f, %.3f) ", p.x.abs.em.get() + p.x.abs.abs.to_pt(),
                    p.y.abs.em.get() + p.y.abs.abs.to_pt());
      out += buf;
    }
    return out;
  };
  // The size is the diameter of the circle through the vertices: with radius 0.5 a triangle is 0.5
  // * sqrt(3) = 0.866 wide and 0.75 high. The points are shifted so that the smallest x and y are
  // 0, and the first vertex is repeated at the end, giving four points for three vertices.
  EXPECT_EQ(text_of(regular_vertices(Length::ems(1), 3)), "(0.866, 0.750) (0.000, 0.750) (0.433, 0.000) (0.866, 0.750) ");
  EXPECT_EQ(text_of(regular_vertices(Length::ems(1), 6)),
            "(0.750, 0.866) (0.250, 0.866) (0.000, 0.433) (0.250, 0.000) (0.750, 0.000) (1.000, 0.433) (0.750, 0.866) ");
  // The closing point remains even for zero vertices, so the list is never empty here. Two
  // vertices give a flat line of the full size, there and back.
  EXPECT_EQ(text_of(regular_vertices(Length::pt(10), 0)), "(0.000, 0.000) ");
  EXPECT_EQ(text_of(regular_vertices(Length::pt(10), 2)), "(10.000, 0.000) (0.000, 0.000) (10.000, 0.000) ");

  const auto* f = PolygonElem::VTABLE.store ? foundations::element_scope(PolygonElem::elem()).get("regular") : nullptr;
  ASSERT_NE(f, nullptr);
  const auto& rec = *f->read().as_func().native_data();
  Engine engine;
  // Calls the native function behind `regular` directly, with new arguments each time, and returns
  // its result or error as text.
  auto run = [&](Named named) { return foundations::testing::text(call_native(engine, rec, make_args({}, std::move(named)))); };
  // `regular` has its own parameters: a ratio is refused as size, and `fill-rule`, though a field
  // of the element, is not accepted.
  EXPECT_EQ(run({{Str("size"), Pct(50)}}), "expected length, found ratio");
  EXPECT_EQ(run({{Str("vertices"), I(-1)}}), "number must be at least zero");
  EXPECT_EQ(run({{Str("fill-rule"), S("even-odd")}}), "unexpected argument: fill-rule");
  // An explicit none must be stored as a set fill without a value, while the fill rule, which
  // `regular` does not take, stays unset. The four points are the default three vertices plus the
  // repeated first one.
  auto made = call_native(engine, rec, make_args({}, {{Str("fill"), Value()}}));
  ASSERT_TRUE(made);
  const auto& p = made->as_content().payload<PolygonElem>();
  EXPECT_TRUE(p.fill.is_set());
  EXPECT_FALSE(*p.fill.local());
  EXPECT_FALSE(p.fill_rule.is_set());
  EXPECT_EQ(p.vertices.size(), 4u);
}

// An element called as a script calls it: the repr of the content, or the
// messages of every error; leftover arguments are the caller's to report.
std::string call(const foundations::ContentVtable& e, std::vector<Value> pos, Named named = {}) {
  Engine engine;
  foundations::Args args = make_args(std::move(pos), std::move(named));
  // `construct` removes what it uses from `args`, so whatever is still in `items` below was not
  // taken by the element.
  auto r = e.construct(engine, args);
  std::string out;
  if (!r) {
    for (const auto& d : r.error()) out += (out.empty() ? "" : " / ") + d.message;
    return out;
  }
  out = r->repr().to_string();
  if (!args.items.empty()) out += " [leftover]";
  return out;
}
// Builds content to be used as an argument elsewhere. The arguments must be valid, as the result
// is dereferenced unchecked.
Value elem(const foundations::ContentVtable& e, std::vector<Value> pos) {
  Engine engine;
  foundations::Args args = make_args(std::move(pos));
  return Value::content(*e.construct(engine, args));
}
Value pt_pair(double x, double y) { return Arr({Pt(x), Pt(y)}); }

TEST(CurveElement, ComponentsAndTheirArguments) {
  Value line = elem(CurveLine::VTABLE, {pt_pair(1, 2)});
  struct Case {
    const foundations::ContentVtable* e;
    std::vector<Value> pos;
    Named named;
    const char* out;
  };
  // Notable rows: a string turns into content but is still no curve element, so `I(5)` and
  // `S("x")` fail with different messages. A bad `fill` is reported alone, without the bad
  // component beside it. `control-start` of a cubic accepts auto where `control-end` does not. A
  // lone point given to a quad becomes its control, so the end is what is missing. The mode of a
  // close is named only, so a positional "straight" is left over. Infinite coordinates are refused
  // in points and in em.
  const std::vector<Case> cases = {
      {&CurveElem::VTABLE, {}, {}, "curve(components: ())"},
      {&CurveElem::VTABLE,
       {line, I(5), S("x")},
       {},
       "expected content, found integer / expecting a curve element"},
      {&CurveElem::VTABLE,
       {I(5)},
       {{Str("fill"), I(3)}},
       "expected color, gradient, tiling, or none, found integer"},
      {&CurveElem::VTABLE, {elem(LineElem::VTABLE, {})}, {}, "expecting a curve element"},
      {&CurveCubic::VTABLE,
       {Value(), Value(), pt_pair(1, 1)},
       {},
       "cubic(\n  control-start: none,\n  control-end: none,\n  end: (0% + 1pt, 0% + 1pt),\n)"},
      {&CurveCubic::VTABLE,
       {Value::auto_(), Value::auto_(), pt_pair(1, 1)},
       {},
       "expected array or none, found auto"},
      {&CurveCubic::VTABLE,
       {I(1), Value(), pt_pair(1, 1)},
       {},
       "expected array, auto, or none, found integer"},
      {&CurveQuad::VTABLE,
       {I(1), pt_pair(1, 1)},
       {},
       "expected array, none, or auto, found integer"},
      {&CurveQuad::VTABLE, {pt_pair(1, 1)}, {}, "missing argument: end"},
      {&CurveQuad::VTABLE, {}, {}, "missing argument: control"},
      {&CurveLine::VTABLE, {}, {{Str("end"), pt_pair(1, 1)}}, "the argument `end` is positional"},
      {&CurveMove::VTABLE, {Arr({Pt(1)})}, {}, "array must contain exactly two items"},
      {&CurveMove::VTABLE,
       {pt_pair(1, 1)},
       {{Str("relative"), I(1)}},
       "expected boolean, found integer"},
      {&CurveClose::VTABLE, {S("straight")}, {}, "close() [leftover]"},
      {&CurveClose::VTABLE, {}, {{Str("mode"), S("round")}}, "expected \"smooth\" or \"straight\""},
      {&CurveClose::VTABLE, {}, {{Str("mode"), S("straight")}}, "close(mode: \"straight\")"},
      {&CurveMove::VTABLE,
       {Arr({Value::length(Length::pt(INFINITY)), Pt(0)})},
       {},
       "curve points must be finite"},
      {&CurveQuad::VTABLE,
       {Arr({Pt(1), Value::length(Length::ems(-INFINITY))}), pt_pair(0, 0)},
       {},
       "curve points must be finite"},
  };
  // The element's name is added to a failure because several rows share the same expected text.
  for (const auto& c : cases) EXPECT_EQ(call(*c.e, c.pos, c.named), c.out) << c.e->name;
}

TEST(CurveElement, FieldsStylesAndDebugText) {
  Value move = elem(CurveMove::VTABLE, {pt_pair(1, 2)});
  Engine engine;
  foundations::Args args = make_args({move});
  auto curve = CurveElem::VTABLE.construct(engine, args);
  ASSERT_TRUE(curve);
  // Components keep their kind next to the original content: the kind is checked first, then the
  // conversion back to a script array. The trailing comma in that repr marks an array of one item.
  const auto& components = curve->payload<CurveElem>().components;
  ASSERT_EQ(components.size(), 1u);
  EXPECT_EQ(components[0].kind, CurveComponent::Kind::Move);
  EXPECT_EQ(into_value(components).repr().to_string(), "(move(start: (0% + 1pt, 0% + 2pt)),)");

  // A set rule's `relative` holds unless the element gives its own.
  foundations::Args set_args = make_args({}, {{Str("relative"), Value::boolean(true)}});
  Styles relative = *CurveLine::set_fields(set_args);
  StyleChain chain(relative);
  foundations::Args bare = make_args({pt_pair(0, 0)});
  foundations::Args own = make_args({pt_pair(0, 0)}, {{Str("relative"), Value::boolean(false)}});
  // `bare` takes true from the rule, while `own` keeps its explicit false: being set is what
  // counts, not being true.
  EXPECT_TRUE(CurveLine::construct_fields(bare)->get_relative(chain));
  EXPECT_FALSE(CurveLine::construct_fields(own)->get_relative(chain));

  // Unset on the element, smooth when read against empty styles.
  foundations::Args none = make_args({});
  CurveClose close = *CurveClose::construct_fields(none);
  // A copy is packed so that `close` itself can still be read below.
  foundations::Content packed = CurveClose(close).pack();
  EXPECT_EQ(CurveClose::VTABLE.debug(packed, false), "CurveClose { mode: None }");
  EXPECT_EQ(close.get_mode(StyleChain()), CloseMode::Smooth);

  // Strokes fold over set rules.
  foundations::Args red_args = make_args({}, {{Str("stroke"), color("red")}});
  Styles red = *CurveElem::set_fields(red_args);
  foundations::Args thick = make_args({}, {{Str("stroke"), Pt(2)}});
  // The element gives the 2pt and the rule the paint, as with lines and polygons.
  EXPECT_EQ(repr(*CurveElem::construct_fields(thick)->get_stroke(StyleChain(red)).custom_value()),
            "2pt + rgb(\"#ff4136\")");
}

TEST(ShapeLimits, InfiniteCoordinatesAndHugeVertexCounts) {
  Value inf = Value::length(Length::pt(INFINITY));
  // One infinite coordinate in one vertex is enough to refuse the whole polygon.
  EXPECT_EQ(call(PolygonElem::VTABLE, {pt_pair(0, 0), Arr({inf, Pt(0)})}),
            "polygon vertices must be finite");
  // A line has two ways to state its extent, `length` and `end`, and each is checked for infinity.
  EXPECT_EQ(call(LineElem::VTABLE, {}, {{Str("length"), inf}}), "line coordinates must be finite");
  EXPECT_EQ(call(LineElem::VTABLE, {}, {{Str("end"), Arr({Pt(0), inf})}}),
            "line coordinates must be finite");
  const auto& rec = *foundations::element_scope(PolygonElem::elem())
                         .get("regular")
                         ->read()
                         .as_func()
                         .native_data();
  Engine engine;
  auto run = [&](Named named) {
    return foundations::testing::text(call_native(engine, rec, make_args({}, std::move(named))));
  };
  // The limit is tested from both sides: one above it is an error, and the limit itself still
  // builds a polygon below. That last check only looks for "polygon(", as the full text would list
  // more than 100000 points.
  EXPECT_EQ(run({{Str("vertices"), I(int64_t(kMaxRegularVertices) + 1)}}),
            "number of vertices must be at most 100000");
  EXPECT_EQ(run({{Str("size"), inf}}), "polygon size must be finite");
  EXPECT_NE(run({{Str("vertices"), I(int64_t(kMaxRegularVertices))}}).find("polygon("),
            std::string::npos);
}

// ---- Rectangles, squares, ellipses and circles.

// A repr on one line, relative lengths without their zero ratio.
std::string plain(const Value& v) {
  std::string text = v.repr().to_string(), out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Drops "0% + " unless a digit comes before it: "0% + 1pt" becomes "1pt", but "50% + 1pt"
    // keeps its ratio. Testing `i == 0` first prevents a read before the start. Adding 4 is enough
    // for five characters, since the loop adds the last step.
    if (text.compare(i, 5, "0% + ") == 0 && (i == 0 || !std::isdigit(uint8_t(text[i - 1])))) {
      i += 4;
    } else if (text.compare(i, 2, ",\n") == 0 && text[text.find_first_not_of(' ', i + 2)] == ')') {
      // A comma and line break before a closing parenthesis are dropped together: `i` stops one
      // short, so the next round copies the parenthesis.
      i = text.find_first_not_of(' ', i + 2) - 1;
    } else if (text[i] == '\n') {
      // Other line breaks and their indentation shrink to one space, or to nothing right after an
      // opening parenthesis. So "(\n  left: 0pt,\n  top: 1pt,\n)" becomes "(left: 0pt, top: 1pt)".
      i = text.find_first_not_of(' ', i + 1) - 1;
      if (out.back() != '(') out += ' ';
    } else {
      out += text[i];
    }
  }
  return out;
}

// The width, height and inset a shape reads through a chain.
template <class E>
std::string reads(const E& e, const StyleChain& styles) {
  // The order is fixed and the expected texts rely on it: "10pt | 5pt | 5pt" is width 10pt, height
  // 5pt, inset 5pt.
  return plain(into_value(e.get_width(styles))) + " | " + plain(into_value(e.get_height(styles))) + " | " +
         plain(into_value(e.get_inset(styles)));
}
template <class E>
E shape(std::vector<Value> pos, Named named = {}, std::string* leftover = nullptr) {
  Engine engine;
  foundations::Args args = make_args(std::move(pos), std::move(named));
  auto r = E::VTABLE.construct(engine, args);
  EXPECT_TRUE(r) << (r ? "" : r.error()[0].message);
  // Finishing the arguments reports those that `construct` did not take. `leftover` is written in
  // either case, with an empty string when nothing remains, so one variable can serve several
  // calls.
  auto done = args.take().finish();
  if (leftover) *leftover = done ? "" : done.error()[0].message;
  return r ? r->template payload<E>() : E{};
}
template <class E>
Styles shape_set(std::vector<Value> pos, Named named) {
  Engine engine;
  foundations::Args args = make_args(std::move(pos), std::move(named));
  // Goes through the vtable's set function, where shorthands such as `size` are turned into width
  // and height before they are stored.
  auto r = E::VTABLE.set(engine, args);
  EXPECT_TRUE(r) << (r ? "" : r.error()[0].message);
  return r ? *r : Styles();
}

TEST(BoxShapes, DefaultsAndTheSizeShorthands) {
  StyleChain none;
  RectElem plain = shape<RectElem>({});
  // With neither arguments nor rules, the sides are auto and the inset is 5pt. Radius and outset
  // read as "(:)" below, an empty dictionary, meaning no corner or side is set.
  EXPECT_EQ(reads(plain, none), "auto | auto | 5pt");
  EXPECT_TRUE(plain.get_stroke(none).is_auto());
  EXPECT_FALSE(plain.get_fill(none));
  EXPECT_EQ(into_value(plain.get_radius(none)).repr().to_string(), "(:)");
  EXPECT_EQ(into_value(plain.get_outset(none)).repr().to_string(), "(:)");
  EXPECT_FALSE(plain.get_body(none));

  EXPECT_EQ(reads(shape<SquareElem>({}, {{Str("size"), Pt(20)}}), none), "20pt | 20pt | 5pt");
  EXPECT_EQ(reads(shape<SquareElem>({}, {{Str("size"), Em(2)}}), none), "2em | 2em | 5pt");
  // The radius is doubled into both sides, 10pt to 20pt and 1em to 2em, and keeps its unit.
  EXPECT_EQ(reads(shape<CircleElem>({}, {{Str("radius"), Pt(10)}}), none), "20pt | 20pt | 5pt");
  EXPECT_EQ(reads(shape<CircleElem>({}, {{Str("radius"), Em(1)}}), none), "2em | 2em | 5pt");
  // An automatic shorthand is stored, so it hides widths set by rules.
  Styles wide = shape_set<SquareElem>({}, {{Str("width"), Pt(50)}});
  EXPECT_EQ(reads(shape<SquareElem>({}, {{Str("size"), Value::auto_()}}), StyleChain(wide)), "auto | auto | 5pt");
  // The rule sets the width alone, so the height stays auto; compare the line above, where the
  // explicit auto hides the 50pt.
  EXPECT_EQ(reads(shape<SquareElem>({}), StyleChain(wide)), "50pt | auto | 5pt");
  // A shorthand in a set rule becomes both sides.
  Styles cm = shape_set<SquareElem>({}, {{Str("size"), Value::length(Length{Abs::cm(1), layout::Em()})}});
  // 1 cm is 72 / 2.54 = 28.346 points, which the repr rounds to 28.35.
  EXPECT_EQ(reads(shape<SquareElem>({}), StyleChain(cm)), "28.35pt | 28.35pt | 5pt");
  Styles r5 = shape_set<CircleElem>({}, {{Str("radius"), Pt(5)}});
  EXPECT_EQ(reads(shape<CircleElem>({}), StyleChain(r5)), "10pt | 10pt | 5pt");

  // Given with a shorthand, width and height are left over.
  std::string leftover;
  // When a shorthand is present, width and height are not read at all, so the caller's check for
  // unused arguments is what reports them.
  shape<SquareElem>({}, {{Str("size"), Pt(10)}, {Str("height"), Pt(5)}}, &leftover);
  EXPECT_EQ(leftover, "unexpected argument: height");
  shape<CircleElem>({}, {{Str("radius"), Pt(5)}, {Str("width"), Pt(3)}}, &leftover);
  EXPECT_EQ(leftover, "unexpected argument: width");
  EXPECT_EQ(reads(shape<SquareElem>({}, {{Str("width"), Pt(10)}, {Str("height"), Pt(5)}}), none),
            "10pt | 5pt | 5pt");
  // The shorthands are no fields.
  EXPECT_FALSE(SquareElem::VTABLE.field_id(SquareElem::VTABLE, "size"));
  EXPECT_FALSE(CircleElem::VTABLE.field_id(CircleElem::VTABLE, "radius"));
  EXPECT_EQ(CircleElem::VTABLE.field_id(CircleElem::VTABLE, "width"), std::optional<uint8_t>(1));
}

TEST(BoxShapes, ArgumentsFoldingAndBodies) {
  Engine engine;
  // Returns the first error message, or "ok" on success. Arguments left unused do not count as
  // errors here.
  auto error = [&](const foundations::ContentVtable& e, Named named) {
    foundations::Args args = make_args({}, std::move(named));
    auto r = e.construct(engine, args);
    return r ? std::string("ok") : r.error()[0].message;
  };
  // Width and height differ on purpose in these checks: a fraction is refused as a width but
  // accepted as a height.
  EXPECT_EQ(error(RectElem::VTABLE, {{Str("width"), Value::fraction(layout::Fr::one())}}),
            "expected relative length or auto, found fraction");
  EXPECT_EQ(error(RectElem::VTABLE, {{Str("height"), Value::fraction(layout::Fr::one())}}), "ok");
  // An ellipse has one stroke, so a dictionary can only name parts of a stroke. A rectangle also
  // accepts sides as keys, which is why the same value passes below.
  EXPECT_EQ(error(EllipseElem::VTABLE, {{Str("stroke"), Dct({{"left", color("red")}})}}),
            "unexpected key \"left\", valid keys are \"paint\", \"thickness\", \"cap\", \"join\", \"dash\", and "
            "\"miter-limit\"");
  EXPECT_EQ(error(RectElem::VTABLE, {{Str("stroke"), Dct({{"left", color("red")}})}}), "ok");

  // Insets and radii fold side by side and corner by corner.
  Styles left = shape_set<RectElem>({}, {{Str("inset"), Dct({{"left", Pt(0)}})}, {Str("radius"), Pt(4)}});
  StyleChain chain(left);
  // Each side is looked up on its own: top 1pt comes from the element, left 0pt from the rule, and
  // right and bottom keep the default 5pt. For the radius, the element's 0pt covers the top left,
  // and the rule's single 4pt fills the other three corners.
  RectElem own = shape<RectElem>({}, {{Str("inset"), Dct({{"top", Pt(1)}})}, {Str("radius"), Dct({{"top-left", Pt(0)}})}});
  EXPECT_EQ(plain(into_value(own.get_inset(chain))),
            "(left: 0pt, top: 1pt, right: 5pt, bottom: 5pt)");
  EXPECT_EQ(plain(into_value(own.get_radius(chain))),
            "(top-left: 0pt, top-right: 4pt, bottom-right: 4pt, bottom-left: 4pt)");
  // A single stroke folds over a set rule's.
  Styles red = shape_set<EllipseElem>({}, {{Str("stroke"), color("red")}});
  auto stroke = shape<EllipseElem>({}, {{Str("stroke"), Pt(2)}}).get_stroke(StyleChain(red));
  EXPECT_EQ(repr(*stroke.custom_value()), "2pt + rgb(\"#ff4136\")");

  // A positional string is the body; an integer stays over.
  EXPECT_TRUE(shape<RectElem>({S("x")}).get_body(StyleChain()));
  std::string leftover;
  // Unlike a string, an integer is not converted to content, so the body stays empty and the value
  // remains among the arguments.
  EXPECT_FALSE(shape<RectElem>({I(5)}, {}, &leftover).get_body(StyleChain()));
  EXPECT_EQ(leftover, "unexpected argument");
  // A set rule takes a positional body too, and a shape without its own then reads that one.
  Styles bodied = shape_set<RectElem>({S("b")}, {});
  EXPECT_TRUE(shape<RectElem>({}).get_body(StyleChain(bodied)));
  // Only what was given is stored, and shown.
  RectElem filled = shape<RectElem>({}, {{Str("fill"), color("red")}});
  // The first 48 characters end right after "fill: Some", so the check covers which fields are
  // stored but not how the paint is printed.
  EXPECT_EQ(RectElem::VTABLE.debug(std::move(filled).pack(), false).substr(0, 48),
            "RectElem { width: None, height: None, fill: Some");
}

}  // namespace
}  // namespace lanyx_library::visualize
