// Rounding, integer powers, the engine version and default math classes.
#include "lanyx_utils/numeric.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "lanyx_utils/hash.hpp"
#include "lanyx_utils/math_class.hpp"
#include "lanyx_utils/panic.hpp"
#include "lanyx_utils/version.hpp"

namespace lanyx_utils {
namespace {

using numeric::Scalar;

// Comparisons are exact rather than within a tolerance, so a result that is off in the last bit
// fails.
TEST(Rounding, Floats) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    int16_t digits;
    double expect;
  };
  // Ties go away from zero: 1250 at -2 digits is 12.5 hundreds, which becomes 13 and so 1300, and
  // -2.5 becomes -3. 0.49999999999999994 is the largest double below 0.5; adding 0.5 and taking
  // the floor would wrongly give 1. 0.1 + 0.2 must come back untouched at 15 digits, not as 0.3.
  // At -309 digits the rounding unit 10^309 is beyond the range of a double, and 123 still has to
  // give zero instead of NaN.
  const std::vector<Case> cases = {
      {2.5, 0, 3.0},
      {-2.5, 0, -3.0},
      {0.49999999999999994, 0, 0.0},
      {1.2345, 2, 1.23},
      {1.235, 1, 1.2},
      {1234.5, -2, 1200.0},
      {1250.0, -2, 1300.0},
      {0.1 + 0.2, 15, 0.1 + 0.2},
      {9007199254740993.0, 3, 9007199254740993.0},
      {123.0, -309, 0.0},
      {1e300, -300, 1e300},
      {inf, 2, inf},
      {-inf, -2, -inf},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(numeric::round_with_precision(c.value, c.digits), c.expect)
        << c.value << " @ " << c.digits;
  }
  // Zero and negative zero compare equal, so the sign that survives from -123 needs its own
  // signbit check.
  double neg_zero = numeric::round_with_precision(-123.0, -309);
  EXPECT_EQ(neg_zero, 0.0);
  EXPECT_TRUE(std::signbit(neg_zero));
  // NaN is unequal to itself and so can't be a row of the table above.
  EXPECT_TRUE(std::isnan(numeric::round_with_precision(std::nan(""), 3)));
}

TEST(Rounding, Integers) {
  const int64_t max = std::numeric_limits<int64_t>::max();
  const int64_t min = std::numeric_limits<int64_t>::min();
  struct Case {
    int64_t value;
    int16_t digits;
    std::optional<int64_t> expect;
  };
  // An empty optional means the rounded value doesn't fit in int64_t. The maximum ends in 807, so
  // rounding to tens gives 810, three too many. At -19 digits the unit is 10^19: the maximum is
  // about 0.92 units and rounds up out of range, while 4 * 10^18 is 0.4 units and rounds to 0.
  // From -20 digits on, half a unit exceeds every int64_t, so the result is 0 and never an
  // overflow.
  const std::vector<Case> cases = {
      {1234, 3, 1234},
      {1249, -2, 1200},
      {1250, -2, 1300},
      {-1250, -2, -1300},
      {5, -2, 0},
      {15, -1, 20},
      {-14, -1, -10},
      {max, -1, std::nullopt},
      {max, -19, std::nullopt},
      {min, -1, std::nullopt},
      {123, -20, 0},
      {max, -32768, 0},
      {4'000'000'000'000'000'000, -19, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(numeric::round_int_with_precision(c.value, c.digits), c.expect)
        << c.value << " @ " << c.digits;
  }
}

TEST(Scalar, NeverNaNAndIntegerPowers) {
  EXPECT_EQ(Scalar(std::nan("")).get(), 0.0);
  // The equality above would also accept -0.0, so this pins the replacement for NaN to positive
  // zero.
  EXPECT_FALSE(std::signbit(Scalar(std::nan("")).get()));
  // The quotient is NaN in plain floating point, so results of arithmetic have to be normalised
  // too, not only constructor arguments.
  EXPECT_EQ((Scalar(0.0) / Scalar(0.0)).get(), 0.0);
  struct Case {
    double base;
    int32_t exp;
    double expect;
  };
  // Infinity is a legal Scalar, as 0 to the power -1 shows; only NaN is replaced. The last row
  // becomes 0 to the power 0 once the constructor has turned NaN into 0, hence 1. The expected
  // value for 10 to the power -3 is written as a division because the comparison is exact.
  for (const Case& c : {Case{2.0, -2, 0.25}, Case{2.0, 10, 1024.0}, Case{-3.0, 3, -27.0},
                        Case{1.5, 0, 1.0}, Case{0.0, -1, std::numeric_limits<double>::infinity()},
                        Case{10.0, -3, 1.0 / 1000.0}, Case{std::nan(""), 0, 1.0}}) {
    EXPECT_EQ(Scalar(c.base).powi(c.exp).get(), c.expect) << c.base << "^" << c.exp;
  }
  hash::StableHasher h;
  // This is 1.0 as an IEEE 754 double: sign 0, biased exponent 1023, fraction 0.
  h.write_u64(0x3ff0000000000000ULL);
  EXPECT_EQ(hash::hash128(Scalar(1.0)), h.finish128()) << "hashes as its bit pattern";
}

TEST(Version, BuiltInAndParser) {
  version::LanyxVersion v = version::version();
  // The text and the numbers are literals, so a change of the engine's version has to be made here
  // as well.
  EXPECT_EQ(v.text, "0.15.1");
  EXPECT_FALSE(v.extra.has_value());
  EXPECT_EQ(v.major, 0u);
  EXPECT_EQ(v.minor, 15u);
  EXPECT_EQ(v.patch, 1u);

  EXPECT_EQ(version::parse_version("1.2.3-rc.1+build.5").patch, 3u);
  // Each string breaks one rule: no text, a missing part, a part that isn't a number, a leading
  // zero, a trailing space, an empty pre-release after the dash, and 2^32, one more than 32
  // unsigned bits hold.
  for (const char* bad : {"", "1.2", "1.2.x", "01.2.3", "1.2.3 ", "1.2.3-", "4294967296.0.0"}) {
    EXPECT_THROW(version::parse_version(bad), InternalError) << bad;
  }
  try {
    version::parse_version("1.x.0");
  } catch (const InternalError& e) {
    // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
    // detailed reason after it open.
    EXPECT_EQ(
        std::string(e.what()).rfind("failed to parse \"1.x.0\" as semantic version number: ", 0),
        0u);
  }
}

TEST(MathClass, OverridesAndTable) {
  using math_class::MathClass;
  struct Case {
    char32_t c;
    std::optional<MathClass> expect;
  };
  // An empty optional is a different answer from Normal: '!' has the class Normal, while '~' and
  // the space have no default class at all.
  const std::vector<Case> cases = {
      // overrides
      {U':', MathClass::Relation},
      {U'/', MathClass::Normal},
      {U'.', MathClass::Normal},
      {U'\u22EE', MathClass::Normal},
      {U'\u060C', MathClass::Punctuation},
      {U'\u27C7', MathClass::Binary},
      {U'\u23B0', MathClass::Opening},
      {U'\u27C6', MathClass::Closing},
      {U'+', MathClass::Vary},
      {U'-', MathClass::Vary},
      {U'\u2212', MathClass::Vary},
      {U'\u00B1', MathClass::Vary},
      {U'\u2213', MathClass::Vary},
      {U'\u00AC', MathClass::Unary},
      {U'\u2310', MathClass::Unary},
      // from the generated table
      {U'\u00D7', MathClass::Binary},
      {U'=', MathClass::Relation},
      {U'(', MathClass::Opening},
      {U']', MathClass::Closing},
      {U'|', MathClass::Fence},
      {U',', MathClass::Punctuation},
      {U'\u2211', MathClass::Large},
      {U'\u0301', MathClass::Diacritic},
      {U'\U0001D434', MathClass::Alphabetic},
      {U'\u00B7', MathClass::Binary},
      // plain letters, digits and punctuation, by their Unicode category
      {U'a', MathClass::Alphabetic},
      {U'Z', MathClass::Alphabetic},
      {U'\u00E9', MathClass::Alphabetic},
      {U'7', MathClass::Normal},
      {U'!', MathClass::Normal},
      {U'"', MathClass::Normal},
      {U'?', MathClass::Normal},
      {U'\u00AB', MathClass::Normal},
      // absent
      {U'~', std::nullopt},
      {U' ', std::nullopt},
      {U'\U0010FFFF', std::nullopt},
  };
  // The cast makes a failure print the code point as a number.
  for (const Case& c : cases)
    EXPECT_EQ(math_class::default_math_class(c.c), c.expect) << uint32_t(c.c);
}

}  // namespace
}  // namespace lanyx_utils
