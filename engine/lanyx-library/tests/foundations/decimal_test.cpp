/*
 * Pins how Decimal parses, prints, calculates, rounds and converts, mostly through tables of
 * decimal text. Operands enter through parse and results leave through digits, so most checks
 * cover the exact scale, trailing zeros included, and not only the value. Operations that can fail
 * return an optional, which the tables show as "none". Where the scale should not matter, the
 * checks compare Decimal values instead of text.
 */
#include "lanyx_library/foundations/decimal.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace lanyx_library::foundations {
namespace {

// A text that does not parse fails the test but yields a default Decimal, so the remaining rows of
// a table still run.
Decimal d(std::string_view s) {
  auto r = Decimal::parse(s);
  EXPECT_TRUE(r.has_value()) << s;
  return r.value_or(Decimal());
}

std::string show(const std::optional<Decimal>& r) { return r ? r->digits() : "none"; }

TEST(DecimalParse, AcceptsExactlyTheGrammar) {
  struct Case {
    const char* in;
    const char* out;  // digits text, or "none"
  };
  // The largest magnitude is 2^96 - 1, which ends in 335 here; one more is refused. At most 28
  // decimal places are kept, and a trailing zero counts as a place, so the 29-place row is refused
  // although its value equals the accepted one above. A minus sign on a parsed zero is dropped.
  const Case cases[] = {
      {"3.141592653", "3.141592653"},
      {"1.50", "1.50"},
      {"1_000", "1000"},
      {"1_000.000_1", "1000.0001"},
      {"+.5", "0.5"},
      {"5.", "5"},
      {".5", "0.5"},
      {"-0", "0"},
      {"-0.00", "0.00"},
      {"0.0000000000000000000000000001", "0.0000000000000000000000000001"},
      {"79228162514264337593543950335", "79228162514264337593543950335"},
      {"79228162514264337593543950336", "none"},
      {"0.00000000000000000000000000010", "none"},
      {"1e3", "none"},
      {" 1", "none"},
      {"_1", "none"},
      {".", "none"},
      {"", "none"},
      {"1.2.3", "none"},
  };
  for (const auto& c : cases) EXPECT_EQ(show(Decimal::parse(c.in)), c.out) << c.in;
}

TEST(DecimalText, DisplayUsesTheMinusSignAndReprTheHyphen) {
  EXPECT_EQ(d("-2.5").display(), "\u22122.5");
  EXPECT_EQ(d("-2.5").digits(), "-2.5");
  EXPECT_EQ(d("0.005").display(), "0.005");
  EXPECT_EQ(d("0.00").display(), "0.00");
  // Unlike parsing "-0", converting the double -0.0 keeps the sign.
  EXPECT_EQ(Decimal::from_f64(-0.0)->display(), "\u22120");
  // The magnitude of INT64_MIN is 2^63, which does not fit in int64_t, so the conversion cannot
  // simply negate its argument.
  EXPECT_EQ(Decimal::from_i64(INT64_MIN).digits(), "-9223372036854775808");
}

TEST(DecimalArithmetic, ExactOrRoundedOnceOrNothing) {
  struct Case {
    const char* a;
    char op;
    const char* b;
    const char* out;
  };
  // Sums take the larger scale, so 1 - 1.00 is 0.00, but adding to a zero gives the other
  // operand's scale. Products add the scales: 1.5 * 2.0 is 3.00. Digits past 28 places are rounded
  // off, so 1e-16 squared becomes a zero with 28 places. An exact quotient may keep a trailing
  // zero, as in 1 / 2 = 0.50. The remainder takes the sign of the dividend, except that a zero
  // result has none.
  const Case cases[] = {
      {"0.5", '+', "0.25", "0.75"},
      {"1.5", '+', "1", "2.5"},
      {"1", '-', "1.00", "0.00"},
      {"0.00", '+', "0.5", "0.5"},
      {"79228162514264337593543950333", '+', "0.46", "79228162514264337593543950333"},
      {"79228162514264337593543950335", '+', "1", "none"},
      {"1.5", '*', "2.0", "3.00"},
      {"0.1", '*', "0.1", "0.01"},
      {"1.0000000000000000000000000001", '*', "1.5", "1.5000000000000000000000000002"},
      {"0.0000000000000001", '*', "0.0000000000000001", "0.0000000000000000000000000000"},
      {"1", '/', "3", "0.3333333333333333333333333333"},
      {"2", '/', "3", "0.6666666666666666666666666667"},
      {"1", '/', "7", "0.1428571428571428571428571429"},
      {"1", '/', "2", "0.50"},
      {"1", '/', "4", "0.25"},
      {"10", '/', "4", "2.50"},
      {"1", '/', "8", "0.125"},
      {"1", '/', "1024", "0.00097656250"},
      {"6", '/', "2", "3"},
      {"6.0", '/', "2", "3.0"},
      {"1", '/', "0.5", "2.0"},
      {"1", '/', "0.25", "4"},
      {"600", '/', "2.0", "300"},
      {"1", '/', "0", "none"},
      {"7", '%', "2.5", "2.0"},
      {"0.7", '%', "0.25", "0.20"},
      {"-7", '%', "2", "-1"},
      {"5", '%', "7", "5"},
      {"-4", '%', "2", "0"},
  };
  for (const auto& c : cases) {
    Decimal a = d(c.a), b = d(c.b);
    std::optional<Decimal> r;
    switch (c.op) {
      case '+': r = a.checked_add(b); break;
      case '-': r = a.checked_sub(b); break;
      case '*': r = a.checked_mul(b); break;
      case '/': r = a.checked_div(b); break;
      case '%': r = a.checked_rem(b); break;
    }
    EXPECT_EQ(show(r), c.out) << c.a << " " << c.op << " " << c.b;
  }
}

TEST(DecimalArithmetic, EuclideanDivisionAndRemainder) {
  struct Case {
    int64_t a, b;
    const char* q;
    const char* r;
  };
  // The remainder is never negative, whichever operand is, and the quotient adjusts to it: -7 = 2
  // * -4 + 1, and 7 = -2 * -3 + 1.
  const Case cases[] = {{-7, 2, "-4", "1"}, {7, -2, "-3", "1"}, {-7, -2, "4", "1"}, {7, 2, "3", "1"}};
  for (const auto& c : cases) {
    Decimal a = Decimal::from_i64(c.a), b = Decimal::from_i64(c.b);
    EXPECT_EQ(show(a.checked_div_euclid(b)), c.q) << c.a << " " << c.b;
    EXPECT_EQ(show(a.checked_rem_euclid(b)), c.r) << c.a << " " << c.b;
  }
}

TEST(DecimalRound, HalfAwayFromZeroAtAnyPosition) {
  struct Case {
    const char* in;
    int32_t digits;
    const char* out;
  };
  // Negative digits count places left of the point: 1250 at -2 is a tie between 1200 and 1300 and
  // goes away from zero. A position finer than the scale changes nothing, so 1.5 at 3 stays 1.5.
  // The sign of a zero result depends on the case: -4 at -1 gives 0, but -5 at -30 gives -0.
  const Case cases[] = {
      {"2.5", 0, "3"},         {"-2.5", 0, "-3"},         {"1.25", 1, "1.3"},     {"1.5", 3, "1.5"},
      {"1234.5", -2, "1200"},  {"1250", -2, "1300"},      {"-1250", -2, "-1300"}, {"-4", -1, "0"},
      {"-5", -30, "-0"},       {"-6.5", 0, "-7"},         {"7.123456789", 6, "7.123457"},
      {"3333.45", -2, "3300"}, {"-48953.45", -3, "-49000"}, {"0.4", 0, "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(show(d(c.in).round(c.digits)), c.out) << c.in << " " << c.digits;
}

TEST(DecimalFloat, KeepsTheBinaryDigitsThatFit) {
  struct Case {
    double in;
    const char* out;
  };
  // The double nearest 0.1 lies slightly above it, and those extra digits are kept instead of the
  // shortest text. 1e-30 lies below the last of 28 places and becomes 0. The final row is 2^96,
  // one above the largest magnitude, and a double holds it exactly.
  const Case cases[] = {
      {0.1, "0.1000000000000000055511151231"},
      {3.14, "3.1400000000000001243449787565"},
      {0.5, "0.5"},
      {1e20, "100000000000000000000"},
      {1e-30, "0"},
      {1e30, "none"},
      {79228162514264337593543950336.0, "none"},
  };
  for (const auto& c : cases) EXPECT_EQ(show(Decimal::from_f64(c.in)), c.out) << c.in;
  EXPECT_EQ(d("0.1").to_f64(), 0.1);
  EXPECT_EQ(d("-2.5").to_f64(), -2.5);
  EXPECT_EQ(d("123").to_f64(), 123.0);
}

TEST(DecimalCompare, ByValueWhateverTheScale) {
  EXPECT_EQ(d("1.50"), d("1.5"));
  EXPECT_EQ(d("0.00"), Decimal::from_f64(-0.0).value());
  EXPECT_LT(d("-1"), d("0.5"));
  EXPECT_GT(d("10"), d("9.999"));
  // Floor goes towards negative infinity and ceil towards positive infinity, so -3.14 gives -4 and
  // -3. The ceil of -0.5 is a zero that keeps its minus sign.
  EXPECT_EQ(d("-3.14").floor().digits(), "-4");
  EXPECT_EQ(d("-3.14").ceil().digits(), "-3");
  EXPECT_EQ(d("-0.5").ceil().display(), "\u22120");
  EXPECT_EQ(d("234.23949211").fract().digits(), "0.23949211");
  // The fraction is dropped before the range check, so INT64_MIN with .9 behind it still fits,
  // while 2^63 does not.
  EXPECT_EQ(d("-9223372036854775808.9").trunc_to_i64(), INT64_MIN);
  EXPECT_EQ(d("9223372036854775808").trunc_to_i64(), std::nullopt);
}

TEST(DecimalPower, SquaresAndReciprocals) {
  EXPECT_EQ(show(d("2.5").checked_powi(2)), "6.25");
  // A negative exponent takes the reciprocal, which is why a zero base has no result below. This
  // check compares values, so the scale of the reciprocal does not matter.
  EXPECT_EQ(d("2").checked_powi(-1).value(), d("0.5"));
  EXPECT_EQ(show(d("0").checked_powi(-1)), "none");
  EXPECT_EQ(show(d("7").checked_powi(0)), "1");
}

}  // namespace
}  // namespace lanyx_library::foundations
