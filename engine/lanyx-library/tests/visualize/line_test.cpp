// The line element: its fields read from arguments, set rules and the
// folded stroke.
#include <gtest/gtest.h>

#include "../foundations/support.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/visualize/line.hpp"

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

}  // namespace
}  // namespace lanyx_library::visualize
