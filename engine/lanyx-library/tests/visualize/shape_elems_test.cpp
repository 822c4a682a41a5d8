// The shape elements: their fields read from arguments, set rules and the
// folded strokes, and the regular polygon's vertices.
#include <gtest/gtest.h>

#include "../foundations/support.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/visualize/line.hpp"
#include "lanyx_library/visualize/polygon.hpp"

namespace lanyx_library::visualize {
namespace {

using foundations::Str;
using foundations::StyleChain;
using foundations::Styles;
using foundations::Value;
using namespace foundations::testing;
using Named = std::vector<std::pair<Str, Value>>;

Value color(std::string_view name) { return foundations::types::kColor.scope().get(name)->read(); }

LineElem line(Named named) {
  foundations::Args args = make_args({}, std::move(named));
  auto r = LineElem::construct_fields(args);
  EXPECT_TRUE(r) << (r ? "" : r.error()[0].message);
  return r ? *r : LineElem{};
}
Styles set(Named named) {
  foundations::Args args = make_args({}, std::move(named));
  return *LineElem::set_fields(args);
}

TEST(LineElement, FieldsFromArgumentsAndStyles) {
  LineElem plain = line({});
  StyleChain none;
  EXPECT_EQ(plain.get_length(none), default_line_length());
  EXPECT_EQ(default_line_length().abs.abs.get(), 3810.0);
  EXPECT_EQ(unwrap_or(resolve(plain.get_stroke(none), Abs::pt(10)), FixedStroke{}), FixedStroke{});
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
  EXPECT_EQ(repr(line({{Str("stroke"), Pt(2)}}).get_stroke(red_chain)), "2pt + rgb(\"#ff4136\")");
  Styles dashed = set({{Str("stroke"), Dct({{"dash", S("dashed")}})}});
  StyleChain dashed_chain(dashed);
  EXPECT_EQ(repr(line({{Str("stroke"), color("blue")}}).get_stroke(dashed_chain)),
            "(paint: rgb(\"#0074d9\"), dash: (array: (3pt, 3pt), phase: 0pt))");
  // Without styles the line reads back its own partial stroke.
  EXPECT_EQ(repr(line({{Str("stroke"), Pt(2)}}).get_stroke(none)), "2pt");
}

TEST(PolygonElement, VerticesFillAndStroke) {
  foundations::Args two_bad = make_args({I(1), Arr({Pt(1)})});
  auto r = PolygonElem::construct_fields(two_bad);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().size(), 2u);
  foundations::Args empty = make_args({});
  EXPECT_TRUE(PolygonElem::construct_fields(empty)->vertices.empty());

  auto polygon = [](Named named) {
    foundations::Args args = make_args({}, std::move(named));
    return *PolygonElem::construct_fields(args);
  };
  foundations::Args set_args = make_args({}, {{Str("stroke"), color("red")}});
  Styles red = *PolygonElem::set_fields(set_args);
  StyleChain chain(red);
  AutoStroke own = polygon({{Str("stroke"), Pt(2)}}).get_stroke(chain);
  EXPECT_EQ(repr(*own.custom_value()), "2pt + rgb(\"#ff4136\")");
  EXPECT_TRUE(polygon({{Str("stroke"), Value::auto_()}}).get_stroke(chain).is_auto());
  EXPECT_FALSE(polygon({{Str("stroke"), Value()}}).get_stroke(chain).custom_value());
  EXPECT_EQ(polygon({{Str("fill-rule"), S("even-odd")}}).get_fill_rule(chain), FillRule::EvenOdd);
}

TEST(PolygonElement, RegularVertices) {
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
  EXPECT_EQ(text_of(regular_vertices(Length::ems(1), 3)), "(0.866, 0.750) (0.000, 0.750) (0.433, 0.000) (0.866, 0.750) ");
  EXPECT_EQ(text_of(regular_vertices(Length::ems(1), 6)),
            "(0.750, 0.866) (0.250, 0.866) (0.000, 0.433) (0.250, 0.000) (0.750, 0.000) (1.000, 0.433) (0.750, 0.866) ");
  EXPECT_EQ(text_of(regular_vertices(Length::pt(10), 0)), "(0.000, 0.000) ");
  EXPECT_EQ(text_of(regular_vertices(Length::pt(10), 2)), "(10.000, 0.000) (0.000, 0.000) (10.000, 0.000) ");

  const auto* f = PolygonElem::VTABLE.store ? foundations::element_scope(PolygonElem::elem()).get("regular") : nullptr;
  ASSERT_NE(f, nullptr);
  const auto& rec = *f->read().as_func().native_data();
  Engine engine;
  auto run = [&](Named named) { return foundations::testing::text(call_native(engine, rec, make_args({}, std::move(named)))); };
  EXPECT_EQ(run({{Str("size"), Pct(50)}}), "expected length, found ratio");
  EXPECT_EQ(run({{Str("vertices"), I(-1)}}), "number must be at least zero");
  EXPECT_EQ(run({{Str("fill-rule"), S("even-odd")}}), "unexpected argument: fill-rule");
  auto made = call_native(engine, rec, make_args({}, {{Str("fill"), Value()}}));
  ASSERT_TRUE(made);
  const auto& p = made->as_content().payload<PolygonElem>();
  EXPECT_TRUE(p.fill.is_set());
  EXPECT_FALSE(*p.fill.local());
  EXPECT_FALSE(p.fill_rule.is_set());
  EXPECT_EQ(p.vertices.size(), 4u);
}

}  // namespace
}  // namespace lanyx_library::visualize
