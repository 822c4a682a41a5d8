/*
 * Checks that numbers are read and written with '.' while the process runs under a locale with a
 * decimal comma. The fixture switches the locale before each test body and puts the old one back
 * afterwards, so tests that run later in the same process are not affected. The cases cover
 * ordinary values, magnitudes out of range, rejected texts and round trips.
 */
#include "lanyx_base/number_text.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

// Runs a test body under a comma-decimal locale, as the window shell does for
// a German user; scripts/setup generates de_DE.UTF-8.
class CommaLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    // A null locale only queries. The name is copied into a string at once, because the next
    // setlocale call may overwrite the returned buffer.
    saved_ = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "run scripts/setup to generate de_DE.UTF-8";
    // The C library itself now reads "1,5" and stops at the '.' of "1.5".
    ASSERT_EQ(std::strtod("1.5", nullptr), 1.0);
  }
  void TearDown() override { std::setlocale(LC_ALL, saved_.c_str()); }

 private:
  std::string saved_;
};

}  // namespace

TEST_F(CommaLocale, ParsesWithTheDotWhateverTheLocale) {
  struct Case {
    const char* text;
    double want;
  } cases[] = {
      {"1.5", 1.5}, {"-2.25", -2.25}, {"+0.5", 0.5}, {".5", 0.5}, {"7.", 7.0},
      {"1e3", 1000.0}, {"2.5E-2", 0.025}, {"0.1", 0.1}, {"1.7976931348623157e308", 1.7976931348623157e308},
  };
  for (const auto& c : cases) {
    auto v = lanyx_base::parse_double(c.text);
    ASSERT_TRUE(v.has_value()) << c.text;
    EXPECT_EQ(*v, c.want) << c.text;
  }
}

TEST_F(CommaLocale, OutOfRangeBecomesInfinityOrZeroWithTheSign) {
  EXPECT_EQ(*lanyx_base::parse_double("1.5e400"), std::numeric_limits<double>::infinity());
  // The exponent alone would fit, but the six digits before the point bring the magnitude to about
  // 1e310.
  EXPECT_EQ(*lanyx_base::parse_double("-123456.7e305"), -std::numeric_limits<double>::infinity());
  // The exponent has too many digits to hold and is capped while it is read; the small leading
  // factor must not turn the result into zero.
  EXPECT_EQ(*lanyx_base::parse_double("0.00001e99999999999999"), std::numeric_limits<double>::infinity());
  auto tiny = lanyx_base::parse_double("-2.5e-400");
  EXPECT_EQ(*tiny, 0.0);
  // -0.0 == 0.0 holds, so the sign needs its own check.
  EXPECT_TRUE(std::signbit(*tiny));
  EXPECT_EQ(*lanyx_base::parse_double("0.0e5000"), 0.0);
  EXPECT_EQ(*lanyx_base::parse_double("-Infinity"), -std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(*lanyx_base::parse_double("NaN")));
}

TEST_F(CommaLocale, RejectsWhatIsNotADecimalText) {
  for (const char* bad : {"", "1,5", " 1.5", "1.5 ", ".", "e5", "1e", "1e+", "0x1p3", "1.2.3", "--1", "infx", "1_0"}) {
    EXPECT_FALSE(lanyx_base::parse_double(bad).has_value()) << '"' << bad << '"';
  }
}

TEST_F(CommaLocale, FormatsTheShortestTextThatReadsBack) {
  EXPECT_EQ(lanyx_base::format_double(1.5), "1.5");
  EXPECT_EQ(lanyx_base::format_double(0.1), "0.1");
  EXPECT_EQ(lanyx_base::format_double(-0.0), "-0");
  EXPECT_EQ(lanyx_base::format_double(std::numeric_limits<double>::infinity()), "inf");
  EXPECT_EQ(lanyx_base::format_double(std::nan("")), "nan");
  // The values include a repeating fraction and the smallest subnormal, and are compared exactly.
  for (double v : {1.0 / 3.0, 6.02214076e23, -4.9e-324, 123456789.125}) {
    EXPECT_EQ(*lanyx_base::parse_double(lanyx_base::format_double(v)), v);
  }
}
