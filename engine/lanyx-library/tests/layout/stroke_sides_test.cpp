// Per-side strokes: the three states of a side through the four-sided cast,
// folding across style levels and conversion back, over a small stroke type
// of the test's own.
#include <gtest/gtest.h>

#include "../foundations/support.hpp"
#include "lanyx_library/layout/values.hpp"

namespace lanyx_library::layout::test_stroke {

// Two parts, each automatic (unset) or given.
struct Stroke {
  // Points as a plain number, so strokes compare by value and need no font size.
  std::optional<double> thickness;  // points
  std::optional<std::string> paint;
  friend bool operator==(const Stroke&, const Stroke&) = default;
};
// Works part by part: an unset part of the inner stroke is filled from the outer one, a given part
// stays. Thickness 2 without paint over a red stroke without thickness gives thickness 2 and red.
inline Stroke fold(Stroke inner, const Stroke& outer) {
  if (!inner.thickness) inner.thickness = outer.thickness;
  if (!inner.paint) inner.paint = outer.paint;
  return inner;
}

}  // namespace lanyx_library::layout::test_stroke

namespace lanyx_library::foundations {

// A length is a thickness, a string a paint, a dictionary names the parts.
template <>
struct Cast<layout::test_stroke::Stroke> {
  using S = layout::test_stroke::Stroke;
  // These two types reach the user through the error text. The optional wrapper adds none to them,
  // which gives "length, dictionary, or none".
  static CastInfo input() { return CastInfo::type(types::kLength) + CastInfo::type(types::kDict); }
  static bool castable(const Value& v) { return v.is(Kind::Length) || v.is(Kind::Dict); }
  static HintedResult<S> from_value(Value v) {
    // A bare length leaves the paint unset, not empty, so folding can still supply it from an
    // outer level.
    if (v.is(Kind::Length)) return S{v.as_length().abs_pt(), std::nullopt};
    if (!v.is(Kind::Dict)) return input().error(v);
    S s;
    for (const auto& e : v.as_dict()) {
      if (e.key.view() == "thickness") {
        s.thickness = e.value.as_length().abs_pt();
      } else if (e.key.view() == "paint") {
        s.paint = e.value.as_str().to_string();
      } else {
        // The first unknown key ends the cast, and the parts read so far are dropped with the
        // stroke.
        return HintedString("unexpected stroke part " + e.key.to_string());
      }
    }
    return s;
  }
};

}  // namespace lanyx_library::foundations

namespace lanyx_library::layout {
namespace {

using foundations::Cast;
using foundations::CastInfo;
using foundations::Value;
using test_stroke::Stroke;
namespace ft = foundations::testing;
using Sides4 = StrokeSides<Stroke>;
using Side1 = std::optional<std::optional<Stroke>>;

// The outer optional is empty: the side was not mentioned and may still take a value from an outer
// level.
const Side1 kUnset;
// The outer optional is set and holds an empty inner one: an explicit none. Starting from
// std::nullopt instead would empty the outer optional and give the same state as kUnset.
const Side1 kNone = std::optional<Stroke>();
Side1 red() { return std::optional<Stroke>(Stroke{std::nullopt, "red"}); }
Side1 thick(double t) { return std::optional<Stroke>(Stroke{t, std::nullopt}); }

diag::HintedResult<Sides4> cast(Value v) {
  using Opt = std::optional<Stroke>;
  // The second argument lists the accepted types for the error. A dictionary appears in both
  // summands, yet the message names it once.
  return sides_from_value<Opt>(std::move(v), Cast<Opt>::input() + CastInfo::type(foundations::types::kDict));
}

TEST(StrokeSides, CastGivesEachSideOneOfThreeStates) {
  // None for the whole stroke marks all four sides as explicitly none, while the empty dictionary
  // below leaves all four unset.
  EXPECT_EQ(cast(Value()).value(), Sides4::splat(kNone));
  EXPECT_EQ(cast(ft::Dct({})).value(), Sides4{});
  EXPECT_EQ(cast(ft::Pt(2)).value(), Sides4::splat(thick(2)));
  // A dictionary without side keys is one stroke for all four sides.
  EXPECT_EQ(cast(ft::Dct({{"paint", ft::S("red")}, {"thickness", ft::Pt(1)}})).value(),
            Sides4::splat(std::optional<Stroke>(Stroke{1, "red"})));
  // Sides are stored as left, top, right, bottom. "x" covers left and right, so "rest" reaches top
  // and bottom alone.
  EXPECT_EQ(cast(ft::Dct({{"rest", ft::Dct({{"paint", ft::S("red")}})}, {"x", Value()}})).value(),
            (Sides4{kNone, red(), kNone, red()}));
  // One side key is enough to read the dictionary as sides, which makes "paint" an unknown key
  // here. Without a side key the next case goes to the stroke cast, whose own error comes back.
  EXPECT_EQ(cast(ft::Dct({{"left", ft::Pt(1)}, {"paint", ft::S("red")}})).error().message(),
            "unexpected key \"paint\", valid keys are \"left\", \"top\", \"right\", \"bottom\", \"x\", \"y\", and "
            "\"rest\"");
  EXPECT_EQ(cast(ft::Dct({{"foo", ft::Pt(1)}})).error().message(), "unexpected stroke part foo");
  EXPECT_EQ(cast(ft::S("x")).error().message(), "expected length, dictionary, or none, found string");
}

TEST(StrokeSides, FoldingKeepsInnerStatesAndMergesStrokes) {
  EXPECT_EQ(fold_strokes(Sides4{}, Sides4::splat(red())), Sides4::splat(red()));
  // An explicit none on the left holds against the outer red; the three unset sides take it.
  EXPECT_EQ(fold_strokes(Sides4{kNone, kUnset, kUnset, kUnset}, Sides4::splat(red())),
            (Sides4{kNone, red(), red(), red()}));
  // Thickness comes from the inner stroke and paint from the outer one.
  Side1 top_merged = std::optional<Stroke>(Stroke{2, "red"});
  EXPECT_EQ(fold_strokes(Sides4{kUnset, thick(2), kUnset, kUnset}, Sides4::splat(red())),
            (Sides4{red(), top_merged, red(), red()}));
  // An outer none does not erase a stroke given further in.
  EXPECT_EQ(fold_strokes(Sides4::splat(thick(2)), Sides4::splat(kNone)), Sides4::splat(thick(2)));
  // An inner auto hides every outer value; an outer auto is ignored.
  using Smart = foundations::Smart<Sides4>;
  auto fold_smart = [](Smart in, const Smart& out) {
    return foundations::fold(std::move(in), out, [](const Sides4& a, const Sides4& b) { return fold_strokes(a, b); });
  };
  EXPECT_TRUE(fold_smart(Smart(), Smart::custom(Sides4::splat(red()))).is_auto());
  EXPECT_EQ(fold_smart(Smart::custom(Sides4::splat(thick(1))), Smart()).custom_value(), Sides4::splat(thick(1)));
}

TEST(StrokeSides, BackToScriptValues) {
  // Reads the thickness unchecked, so the sides passed here must be none or carry a thickness.
  auto entry = [](const std::optional<Stroke>& s) { return s ? ft::Pt(*s->thickness) : Value(); };
  // Four equal sides collapse into one value; sides that differ become a dictionary that leaves
  // out the unset ones.
  EXPECT_EQ(sides_into_value(Sides4::splat(thick(2)), entry).repr().to_string(), "2pt");
  EXPECT_EQ(sides_into_value(Sides4::splat(kNone), entry).repr().to_string(), "none");
  EXPECT_EQ(sides_into_value(Sides4{kUnset, kNone, kUnset, kUnset}, entry).repr().to_string(), "(top: none)");
}

TEST(LengthHint, AddsToFailuresOnly) {
  diag::HintedResult<Length> bad = diag::HintedString("expected length, found string");
  // Hints are appended in call order, and a successful result passes through with its value
  // unchanged.
  auto out = hint(hint(std::move(bad), "first"), "second");
  EXPECT_EQ(out.error().hints(), (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(hint(diag::HintedResult<Length>(Length::pt(1)), "x").value(), Length::pt(1));
}

}  // namespace
}  // namespace lanyx_library::layout
