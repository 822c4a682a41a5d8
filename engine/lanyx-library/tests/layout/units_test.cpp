// Units: the NaN rule, arithmetic, orders, divisions, resolution and texts.
#include <gtest/gtest.h>

#include <cmath>

#include "../foundations/support.hpp"
#include "lanyx_library/foundations/ops.hpp"
#include "lanyx_library/layout/units.hpp"
#include "lanyx_library/layout/values.hpp"

namespace lanyx_library::layout {
namespace {

using foundations::Value;
namespace ft = foundations::testing;

// The checks cover both ways in: a NaN handed to a constructor, and one that arithmetic on valid
// values would produce. Either way zero is stored.
TEST(Units, NanNeverStaysStored) {
  const double nan = std::nan("");
  EXPECT_EQ(Abs::of(nan).get(), 0.0);
  EXPECT_EQ(Em::of(nan).get(), 0.0);
  EXPECT_EQ(Ratio::of(nan).get(), 0.0);
  EXPECT_EQ(Fr::of(nan).get(), 0.0);
  EXPECT_EQ(Angle::of(nan).get(), 0.0);
  // inf - inf, inf * 0 and 0 / 0 would be NaN.
  EXPECT_EQ((Abs::inf() - Abs::inf()).get(), 0.0);
  EXPECT_EQ((Abs::inf() * 0.0).get(), 0.0);
  EXPECT_EQ((Abs::zero() / 0.0).get(), 0.0);
  // Dividing two lengths yields a plain number, and the NaN rule holds for that result too.
  EXPECT_EQ(Abs::zero() / Abs::zero(), 0.0);
  // The absolute part would be NaN and becomes 0, the em part is 1 - 1 = 0, so the whole length
  // counts as zero.
  Length l = Length{Abs::inf(), Em::of(1)} - Length{Abs::inf(), Em::of(1)};
  EXPECT_TRUE(l.is_zero());
  // Infinities themselves are kept.
  EXPECT_TRUE(std::isinf((Abs::inf() + Abs::pt(1)).get()));
}

// With 127 raw units to a point and 360 to a millimetre, an inch is a whole number both ways: 72 *
// 127 = 25.4 * 360 = 9144. Whole raw values are what allow exact comparison here.
TEST(Units, RawUnitsMakeWholeUnitsExact) {
  EXPECT_EQ(Abs::pt(1).get(), 127.0);
  EXPECT_EQ(Abs::mm(1).get(), 360.0);
  EXPECT_EQ(Abs::cm(1).get(), 3600.0);
  EXPECT_EQ(Abs::inches(1).get(), 9144.0);
  EXPECT_EQ(Abs::inches(1).to_pt(), 72.0);
  EXPECT_EQ(Abs::inches(1).to_mm(), 25.4);
  EXPECT_EQ(Abs::inches(1).to_cm(), 2.54);
  EXPECT_EQ(Abs::pt(72).to_inches(), 1.0);
  // Angles go through pi, which a double cannot hold exactly, hence the tolerances.
  EXPECT_NEAR(Angle::deg(180).to_rad(), M_PI, 1e-15);
  EXPECT_NEAR(Angle::rads(1).to_deg(), 57.2958, 1e-4);
}

TEST(Units, EmResolutionSkipsZeroAndDropsNonFiniteProducts) {
  EXPECT_EQ(Em::of(10).at(Abs::pt(12)), Abs::pt(120));
  // 10em at 12pt is 120pt, plus the absolute 6pt.
  EXPECT_EQ((Length{Abs::pt(6), Em::of(10)}).at(Abs::pt(12)), Abs::pt(126));
  EXPECT_EQ(Em::zero().at(Abs::inf()), Abs::zero());
  // The product would be infinite, and a non-finite product resolves to zero instead of being
  // kept.
  EXPECT_EQ(Em::of(2).at(Abs::inf()), Abs::zero());
  EXPECT_EQ(Ratio::of(0.5).of_abs(Abs::inf()), Abs::zero());
  // Half of infinity is dropped in the same way, but the absolute 2pt survives.
  EXPECT_EQ(relative_to(Rel<Abs>{Ratio::of(0.5), Abs::pt(2)}, Abs::inf()), Abs::pt(2));
}

TEST(Units, LengthAndRelativeOrders) {
  using O = std::strong_ordering;
  auto L = [](double pt, double em) { return Length{Abs::pt(pt), Em::of(em)}; };
  // Without a font size 1em cannot be ranked against 2pt, so there is no order. Two lengths
  // compare when they differ in one kind of unit and the other is zero in both, as in the next
  // three cases.
  EXPECT_EQ(partial_cmp(L(0, 1), L(2, 0)), std::nullopt);
  EXPECT_EQ(partial_cmp(L(0, 1), L(0, 0)), O::greater);
  EXPECT_EQ(partial_cmp(L(0, 0), L(0, 0)), O::equal);
  EXPECT_EQ(partial_cmp(L(2, 0), L(3, 0)), O::less);
  auto R = [](double pct, double pt) { return Rel<Length>{Ratio::of(pct / 100), Length::pt(pt)}; };
  EXPECT_EQ(partial_cmp(R(50, 0), R(25, 0)), O::greater);
  EXPECT_EQ(partial_cmp(R(0, 1), R(0, 2)), O::less);
  // Equal ratios are not enough: a nonzero ratio beside a nonzero absolute part leaves the pair
  // unordered.
  EXPECT_EQ(partial_cmp(R(50, 1), R(50, 0)), std::nullopt);
}

TEST(Units, RelativeDivision) {
  auto R = [](double pct, double pt, double em) {
    return Rel<Length>{Ratio::of(pct / 100), Length{Abs::pt(pt), Em::of(em)}};
  };
  // A quotient exists when both operands use the same single part: 50% / 25% = 2, and 3em / 2em =
  // 1.5 further down.
  EXPECT_EQ(try_div(R(50, 0, 0), R(25, 0, 0)), 2.0);
  EXPECT_EQ(try_div(R(0, 10, 0), R(0, 5, 0)), 2.0);
  EXPECT_EQ(try_div(R(0, 0, 3), R(0, 0, 2)), 1.5);
  // The dividend mixes a ratio with points, so no single number describes the quotient.
  EXPECT_EQ(try_div(R(50, 1, 0), R(25, 0, 0)), std::nullopt);
  EXPECT_EQ(try_div(R(0, 2, 1), R(0, 1, 0)), std::nullopt);
}

TEST(Units, ReprsAndDebugTexts) {
  struct Case {
    Value v;
    const char* repr;
  };
  // Values are rounded to two decimals: 1cm is 3600 / 127 = 28.346 points, shown as 28.35pt. A
  // length leaves out a zero em part, whereas a relative length shows both parts even when one is
  // zero. Infinity has no literal and is written as a product.
  const Case cases[] = {
      {ft::Pt(1), "1pt"},
      {ft::Pt(12.5), "12.5pt"},
      {ft::Pt(-1.5), "-1.5pt"},
      {ft::Em(2.5), "2.5em"},
      {ft::Em(0), "0pt"},
      {Value::length(Length::zero()), "0pt"},
      {Value::length({Abs::cm(1), Em::zero()}), "28.35pt"},
      {Value::length({Abs::inches(1), Em::zero()}), "72pt"},
      {Value::length({Abs::pt(2), Em::of(5)}), "2pt + 5em"},
      {Value::length({Abs::inf(), Em::zero()}), "float.inf * 1pt"},
      {ft::Pct(50), "50%"},
      {Value::ratio(Ratio::of(1.0 / 3.0)), "33.33%"},
      {ft::Frac(1), "1fr"},
      {ft::Deg(90), "90deg"},
      {Value::angle(Angle::rads(1)), "57.3deg"},
      {ft::Rl(50, 10), "50% + 10pt"},
      {ft::Rl(50, 0), "50% + 0pt"},
      {ft::Rl(0, 2), "0% + 2pt"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.v.repr().to_string(), c.repr);

  // Debug texts differ from reprs in two ways: whole numbers keep a decimal, and a relative length
  // drops its zero part.
  EXPECT_EQ(debug(Abs::pt(12)), "12.0pt");
  EXPECT_EQ(debug(Em::one()), "1.0em");
  EXPECT_EQ(debug(Length{Abs::pt(2), Em::of(5)}), "2.0pt + 5.0em");
  EXPECT_EQ(debug(Ratio::of(0.5)), "50.0%");
  EXPECT_EQ(debug(Angle::deg(90)), "90.0deg");
  EXPECT_EQ(debug(Rel<Abs>{Ratio::zero(), Abs::pt(12)}), "12.0pt");
  EXPECT_EQ(debug(Rel<Abs>{Ratio::of(0.5), Abs::zero()}), "50.0%");
  EXPECT_EQ(debug(Rel<Abs>{Ratio::of(0.5), Abs::pt(12)}), "50.0% + 12.0pt");
}

TEST(Units, RelativeCastAndTheEmCheck) {
  using foundations::Cast;
  // A percentage fills the ratio and leaves the length at zero; a plain length does the reverse.
  EXPECT_EQ(Cast<foundations::Rel>::from_value(ft::Pct(10)).value(), (Rel<Length>{Ratio::of(0.1), Length::zero()}));
  EXPECT_EQ(Cast<foundations::Rel>::from_value(ft::Pt(3)).value(), (Rel<Length>{Ratio::zero(), Length::pt(3)}));
  EXPECT_EQ(Cast<foundations::Rel>::from_value(Value::auto_()).error().message(),
            "expected relative length, found auto");
  using SmartRel = foundations::Smart<foundations::Rel>;
  EXPECT_TRUE(Cast<SmartRel>::from_value(Value::auto_()).value().is_auto());
  EXPECT_EQ(Cast<SmartRel>::from_value(ft::S("x")).error().message(), "expected relative length or auto, found string");
  // The hint is built from the integer that was passed, so 12 suggests 12pt.
  auto hinted = Cast<foundations::Smart<Length>>::from_value(ft::I(12)).error();
  EXPECT_EQ(hinted.message(), "expected length or auto, found integer");
  EXPECT_EQ(hinted.hints(), std::vector<std::string>{"a length needs a unit - did you mean 12pt?"});

  // The check looks at the em part alone. With 5em present the conversion is refused and the
  // message quotes the whole length.
  EXPECT_TRUE(ensure_that_em_is_zero(Length{Abs::pt(5), Em::zero()}, "pt").ok());
  auto err = ensure_that_em_is_zero(Length{Abs::pt(2), Em::of(5)}, "pt").error();
  EXPECT_EQ(err.message(), "cannot convert a length with non-zero em units (`2pt + 5em`) to pt");
  EXPECT_EQ(err.hints(), (std::vector<std::string>{
                             "use `length.to-absolute()` to resolve its em component (requires context)",
                             "or use `length.abs.pt()` instead to ignore its em component"}));
}

}  // namespace
}  // namespace lanyx_library::layout
