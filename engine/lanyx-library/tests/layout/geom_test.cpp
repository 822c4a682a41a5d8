// Pairs, sides and corners: casts from script values, conversion back,
// folding, and transforms.
#include <gtest/gtest.h>

#include <cmath>

#include "../foundations/support.hpp"
#include "lanyx_library/layout/transform.hpp"
#include "lanyx_library/layout/values.hpp"

namespace lanyx_library::layout {
namespace {

using foundations::Cast;
using foundations::Value;
namespace ft = foundations::testing;
using OptRel = std::optional<Rel<Length>>;

// Leaves the ratio at zero, so pt(3) prints as "0% + 3pt". The optional returned here is set even
// for pt(0), while {} in the tables below stands for a side or corner that was not given.
OptRel pt(double v) { return Rel<Length>{Ratio::zero(), Length::pt(v)}; }

// Joins the message and its hints with " | ", so one string comparison fixes the wording, the
// number and the order of the hints together.
std::string error_text(const diag::HintedString& e) {
  std::string out = e.message();
  for (const auto& h : e.hints()) out += " | " + h;
  return out;
}

TEST(Pairs, CastFromTwoItemArrays) {
  auto r = Cast<Axes<foundations::Rel>>::from_value(ft::Arr({ft::Pt(10), ft::Pct(20)})).value();
  EXPECT_EQ(r.x, (Rel<Length>{Ratio::zero(), Length::pt(10)}));
  EXPECT_EQ(r.y, (Rel<Length>{Ratio::of(0.2), Length::zero()}));
  const char* kCount =
      "array must contain exactly two items | the first item determines the value for the X axis and the second "
      "item the value for the Y axis";
  // Zero, one and three items share one message. The items in these arrays are valid lengths, so
  // the count alone makes the cast fail.
  for (auto bad : {ft::Arr({}), ft::Arr({ft::Pt(1)}), ft::Arr({ft::Pt(1), ft::Pt(2), ft::Pt(3)})}) {
    EXPECT_EQ(error_text(Cast<Axes<foundations::Rel>>::from_value(bad).error()), kCount);
  }
  EXPECT_EQ(error_text(Cast<Axes<Length>>::from_value(ft::Pt(5)).error()), "expected array, found length");
  EXPECT_EQ(error_text(Cast<Axes<foundations::Rel>>::from_value(ft::Arr({ft::Pt(1), ft::S("a")})).error()),
            "expected relative length, found string");
  // Both items are wrong here, and the error names the string rather than the integer: the X item
  // is cast first and its failure ends the cast.
  EXPECT_EQ(error_text(Cast<Axes<foundations::Rel>>::from_value(ft::Arr({ft::S("a"), ft::I(1)})).error()),
            "expected relative length, found string");
  using Opt = std::optional<Axes<foundations::Rel>>;
  // The optional form turns none into an empty optional and adds "or none" to the expected types,
  // but auto stays an error.
  EXPECT_FALSE(Cast<Opt>::from_value(Value()).value().has_value());
  EXPECT_EQ(error_text(Cast<Opt>::from_value(Value::auto_()).error()), "expected array or none, found auto");

  EXPECT_EQ(into_value(std::vector<Axes<Rel<Length>>>{{*pt(1), *pt(2)}, {*pt(3), *pt(4)}}).repr().to_string(),
            "((0% + 1pt, 0% + 2pt), (0% + 3pt, 0% + 4pt))");
}

TEST(Pairs, ResolveAgainstASizeAndExtremes) {
  Axes<Rel<Abs>> a{{Ratio::of(0.5), Abs::pt(1)}, {}};
  // x is 50% of 100pt plus 1pt, so 51pt. The default y has neither part and gives zero whatever
  // the height.
  EXPECT_EQ(relative_to(a, Size(Abs::pt(100), Abs::pt(50))), Size(Abs::pt(51), Abs::zero()));
  Axes<Rel<Abs>> half{{Ratio::of(0.5), Abs::pt(2)}, {Ratio::of(0.5), Abs::pt(2)}};
  // On x the 50% part drops out and the fixed 2pt remains. On y, 50% of 10pt plus 2pt gives 7pt.
  EXPECT_EQ(relative_to(half, Size(Abs::inf(), Abs::pt(10))), Size(Abs::pt(2), Abs::pt(7)))
      << "a part of an infinite extent counts as 0";
  Point p{Abs::pt(1), Abs::pt(5)}, q{Abs::pt(3), Abs::pt(2)};
  // Each axis is compared by itself, so the result may equal neither input: (1, 5) and (3, 2) give
  // (3, 5).
  EXPECT_EQ(Point::max(p, q), (Point{Abs::pt(3), Abs::pt(5)}));
  EXPECT_EQ(Point::min(p, q), (Point{Abs::pt(1), Abs::pt(2)}));
  EXPECT_EQ(debug(Size(Abs::pt(10), Abs::pt(20))), "Size(10.0pt, 20.0pt)");
  EXPECT_EQ(debug(Point{Abs::zero(), Abs::pt(5)}), "Point(0.0pt, 5.0pt)");
}

TEST(SidesCast, DictionaryKeysAndTheirPrecedence) {
  using S = Sides<OptRel>;
  auto cast = [](Value v) { return Cast<S>::from_value(std::move(v)); };
  EXPECT_EQ(cast(ft::Dct({})).value(), S{});
  // Sides are listed as left, top, right, bottom. The more specific key wins: left beats x, and
  // both beat rest, whatever their order in the dictionary.
  EXPECT_EQ(cast(ft::Dct({{"rest", ft::Pt(1)}, {"left", ft::Pt(2)}})).value(), (S{pt(2), pt(1), pt(1), pt(1)}));
  EXPECT_EQ(cast(ft::Dct({{"x", ft::Pt(1)}, {"rest", ft::Pt(2)}})).value(), (S{pt(1), pt(2), pt(1), pt(2)}));
  // x fills the right side and gives way to left. With no rest key, top and bottom stay unset
  // rather than becoming 0pt, which matters when the sides are folded later.
  EXPECT_EQ(cast(ft::Dct({{"x", ft::Pt(1)}, {"left", ft::Pt(3)}})).value(), (S{pt(3), {}, pt(1), {}}));
  EXPECT_EQ(cast(ft::Pt(4)).value(), S::splat(pt(4)));
  // With an unknown key alone the message stops after naming it. As soon as a known key is present
  // too, as in the next case, the message also lists the valid keys.
  EXPECT_EQ(error_text(cast(ft::Dct({{"foo", ft::Pt(1)}})).error()), "unexpected key \"foo\"");
  EXPECT_EQ(error_text(cast(ft::Dct({{"left", ft::Pt(1)}, {"foo", ft::Pt(2)}, {"bar", ft::Pt(3)}})).error()),
            "unexpected keys \"foo\" and \"bar\", valid keys are \"left\", \"top\", \"right\", \"bottom\", \"x\", "
            "\"y\", and \"rest\"");
  // A bad entry is reported before leftover keys.
  EXPECT_EQ(error_text(cast(ft::Dct({{"left", ft::S("a")}, {"foo", ft::Pt(2)}})).error()),
            "expected relative length, found string");
  EXPECT_EQ(error_text(cast(Value()).error()), "expected relative length or dictionary, found none");
  using Smart = foundations::Smart<S>;
  // The Smart form takes auto before it tries the sides, and its error adds auto to the expected
  // types. A plain none is still refused.
  EXPECT_TRUE(Cast<Smart>::from_value(Value::auto_()).value().is_auto());
  EXPECT_EQ(error_text(Cast<Smart>::from_value(Value()).error()),
            "expected relative length, dictionary, or auto, found none");

  // The cast leaves a dictionary that is also held elsewhere unchanged.
  Value shared = ft::Dct({{"left", ft::Pt(1)}});
  Value copy = shared;
  // The lambda takes its argument by value, so three handles to the dictionary exist at this
  // point. A cast that took entries out of the common storage would leave copy with size 0.
  ASSERT_TRUE(cast(shared));
  EXPECT_EQ(copy.as_dict().size(), 1u);
}

TEST(CornersCast, SidesReachCornersVerticalFirst) {
  using C = Corners<OptRel>;
  auto cast = [](Value v) { return Cast<C>::from_value(std::move(v)); };
  EXPECT_EQ(cast(ft::Dct({})).value(), C{});
  EXPECT_EQ(cast(ft::Dct({{"rest", ft::Pt(2)}})).value(), C::splat(pt(2)));
  // Corners run clockwise from top-left. left reaches both left corners, while the two right
  // corners have keys of their own.
  EXPECT_EQ(cast(ft::Dct({{"left", ft::Pt(5)}, {"top-right", ft::Pt(20)}, {"bottom-right", ft::Pt(10)}})).value(),
            (C{pt(5), pt(20), pt(10), pt(5)}));
  // Top-left lies on both given sides and takes 1pt from top, not 2pt from left. Bottom-right
  // touches neither side and stays unset.
  EXPECT_EQ(cast(ft::Dct({{"top", ft::Pt(1)}, {"left", ft::Pt(2)}})).value(), (C{pt(1), pt(1), {}, pt(2)}));
  // Unlike in the sides cast, rest beats a lone left here: both left corners come out as 2pt, not
  // 5pt.
  EXPECT_EQ(cast(ft::Dct({{"left", ft::Pt(5)}, {"rest", ft::Pt(2)}})).value(), C::splat(pt(2)));
  EXPECT_EQ(error_text(cast(ft::Dct({{"top-left", ft::Pt(1)}, {"foo", ft::Pt(1)}})).error()),
            "unexpected key \"foo\", valid keys are \"top-left\", \"top-right\", \"bottom-right\", \"bottom-left\", "
            "\"left\", \"top\", \"right\", \"bottom\", and \"rest\"");
  EXPECT_EQ(error_text(cast(ft::Dct({{"foo", ft::Pt(1)}})).error()), "unexpected key \"foo\"");
  EXPECT_EQ(error_text(cast(Value()).error()), "expected relative length or dictionary, found none");
}

TEST(SidesCast, BackToScriptValuesAndFolding) {
  using S = Sides<OptRel>;
  // Four equal set sides collapse into the single value, so a splat survives the trip to a script
  // value and back.
  EXPECT_EQ(into_value(S::splat(pt(3))).repr().to_string(), "0% + 3pt");
  EXPECT_EQ(into_value(S{pt(1), {}, {}, pt(2)}).repr().to_string(), "(left: 0% + 1pt, bottom: 0% + 2pt)");
  // Four unset sides are equal as well, yet they give an empty dictionary, since there is no value
  // to collapse to.
  EXPECT_EQ(into_value(S{}).repr().to_string(), "(:)");
  // The first argument of fold is the inner one: its set sides win and its open sides take the
  // outer value.
  EXPECT_EQ(fold(S{pt(1), {}, {}, {}}, S::splat(pt(2))), (S{pt(1), pt(2), pt(2), pt(2)}));
  EXPECT_EQ(fold(S::splat(pt(3)), S::splat(pt(9))), S::splat(pt(3)));
  // The first fold fills the three open sides with 10pt. No side is open after that, so the
  // outermost 0pt changes nothing.
  EXPECT_EQ(fold(fold(S{{}, pt(5), {}, {}}, S::splat(pt(10))), S::splat(pt(0))), (S{pt(10), pt(5), pt(10), pt(10)}));
  EXPECT_TRUE(is_zero(Sides<Rel<Abs>>::splat({Ratio::of(-0.0), Abs::of(-0.0)})));
  // Both parts count: a ratio of 0.1 on one side makes the whole value nonzero even with a zero
  // length.
  EXPECT_FALSE(is_zero(Sides<Rel<Abs>>{{}, {}, {}, {Ratio::of(0.1), Abs::zero()}}));
  auto dbg = [](const OptRel& o) { return debug_option(o, [](const Rel<Length>& r) { return debug(r); }); };
  EXPECT_EQ(debug_sides(S::splat(pt(1)), dbg), "Sides::splat(Some(1.0pt))");
  EXPECT_EQ(debug_sides(S{pt(1), {}, {}, {}}, dbg), "Sides { left: Some(1.0pt), top: None, right: None, bottom: None }");
}

// Tolerance for results that pass through sine and cosine, used for ratios and for lengths in
// points alike. Cases that should be exact use EXPECT_EQ instead.
constexpr double kEps = 1e-9;
void expect_near(const Transform& a, const Transform& b) {
  EXPECT_NEAR(a.sx.get(), b.sx.get(), kEps);
  EXPECT_NEAR(a.ky.get(), b.ky.get(), kEps);
  EXPECT_NEAR(a.kx.get(), b.kx.get(), kEps);
  EXPECT_NEAR(a.sy.get(), b.sy.get(), kEps);
  EXPECT_NEAR(a.tx.to_pt(), b.tx.to_pt(), kEps);
  EXPECT_NEAR(a.ty.to_pt(), b.ty.to_pt(), kEps);
}

TEST(Transform, InversionCases) {
  Transform scale{Ratio::of(2), {}, {}, Ratio::of(4), Abs::pt(10), Abs::pt(20)};
  // Each offset is negated and divided by its own scale: -10 / 2 and -20 / 4 both give -5pt.
  EXPECT_EQ(*scale.invert(), (Transform{Ratio::of(0.5), {}, {}, Ratio::of(0.25), Abs::pt(-5), Abs::pt(-5)}));
  Transform flat{Ratio::zero(), {}, {}, Ratio::of(2), Abs::pt(3), Abs::pt(4)};
  // Without skew, a zero scale does not make the inversion fail. The result undoes the offsets and
  // drops the y scale of 2 as well, so a returned value does not promise that the product is the
  // identity.
  EXPECT_EQ(*flat.invert(), Transform::translate(Abs::pt(-3), Abs::pt(-4)));
  Transform singular{Ratio::one(), Ratio::of(1e-12), Ratio::of(1e-12), Ratio::of(1e-12), {}, {}};
  // The determinant is about 1e-12, not exactly zero, and still counts as too small to divide by.
  EXPECT_FALSE(singular.invert().has_value());
  expect_near(*Transform::rotate(Angle::deg(30)).invert(), Transform::rotate(Angle::deg(-30)));
  // Turning about a point off the origin and scaling unevenly makes all six entries nonzero, so
  // this takes the general path of the inversion.
  Transform t = Transform::rotate_at(Angle::deg(30), Abs::pt(4), Abs::pt(7)).pre_concat(Transform::scale(Ratio::of(2), Ratio::of(3)));
  expect_near(t.pre_concat(*t.invert()), Transform::identity());
  EXPECT_EQ(*Transform::identity().invert(), Transform::identity());
}

TEST(Transform, CompositionAndPoints) {
  Transform r = Transform::rotate_at(Angle::deg(90), Abs::pt(10), Abs::zero());
  Point fixed = transform({Abs::pt(10), Abs::zero()}, r);
  EXPECT_NEAR(fixed.x.to_pt(), 10, kEps);
  EXPECT_NEAR(fixed.y.to_pt(), 0, kEps);
  // The point 10pt right of the pivot ends 10pt along positive y from it, which fixes the
  // direction of a positive angle.
  Point moved = transform({Abs::pt(20), Abs::zero()}, r);
  EXPECT_NEAR(moved.x.to_pt(), 10, kEps);
  EXPECT_NEAR(moved.y.to_pt(), 10, kEps);
  EXPECT_TRUE(Transform::translate(Abs::zero(), Abs::zero()).is_identity());
  EXPECT_FALSE(Transform::scale(Ratio::one(), Ratio::of(-1)).is_identity());
  Transform s = Transform::skew(Angle::deg(10), Angle::deg(20)).pre_concat(Transform::translate(Abs::pt(1), Abs::pt(2)));
  // Exact comparison on purpose: multiplying by the identity on either side must not add rounding.
  EXPECT_EQ(Transform::identity().pre_concat(s), s);
  EXPECT_EQ(s.pre_concat(Transform::identity()), s);
  // A translation that is not finite contributes nothing to a product.
  Transform inf = Transform::translate(Abs::inf(), Abs::zero());
  EXPECT_EQ(Transform::scale(Ratio::of(2), Ratio::one()).pre_concat(inf).tx, Abs::zero());
}

}  // namespace
}  // namespace lanyx_library::layout
