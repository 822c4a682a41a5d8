/*
 * Pins the text form, range limits and carrying arithmetic of UtcInstant, whose nanoseconds count
 * forward from the second even before 1970.
 */
#include "cv_core/instant.hpp"

#include <gtest/gtest.h>

using cv_core::UtcInstant;

TEST(UtcInstant, Rfc3339FormattingAndParsingRoundTrip) {
  // For example, second -1 with 123456789 nanoseconds is 23:59:59.123456789, and 5000000
  // nanoseconds print as .005.
  struct Case {
    int64_t secs;
    uint32_t nanos;
    const char* text;
  } cases[] = {
      {0, 0, "1970-01-01T00:00:00Z"},
      {cv_core::kAppleEpochUnixSeconds, 0, "2001-01-01T00:00:00Z"},
      {951782400, 5000000, "2000-02-29T00:00:00.005Z"},
      {-1, 123456789, "1969-12-31T23:59:59.123456789Z"},
      {UtcInstant::kMaxUnixSeconds, 0, "9999-12-31T23:59:59Z"},
      {UtcInstant::kMinUnixSeconds, 0, "0000-01-01T00:00:00Z"},
  };
  for (const auto& c : cases) {
    auto t = UtcInstant::from_unix(c.secs, c.nanos);
    ASSERT_TRUE(t) << c.text;
    EXPECT_EQ(t->rfc3339(), c.text);
    EXPECT_EQ(UtcInstant::parse_rfc3339(c.text), t) << c.text;
  }
  // The offset is subtracted: 12:00 minus 2:30 is 09:30 UTC.
  EXPECT_EQ(UtcInstant::parse_rfc3339("2024-06-01T12:00:00+02:30")->rfc3339(),
            "2024-06-01T09:30:00Z");
  EXPECT_FALSE(UtcInstant::parse_rfc3339("2024-02-30T00:00:00Z"));
  EXPECT_FALSE(UtcInstant::parse_rfc3339("2024-01-01 00:00:00"));
}

TEST(UtcInstant, RangeLimitsAndArithmetic) {
  EXPECT_FALSE(UtcInstant::from_unix(UtcInstant::kMaxUnixSeconds + 1));
  EXPECT_FALSE(UtcInstant::from_unix(0, 1000000000));
  auto t = *UtcInstant::from_unix(10, 500000000);
  // 500000000 + 600000000 = 1100000000 nanoseconds, so one second carries and 100000000 remain.
  EXPECT_EQ(t.plus(0, 600000000)->unix_seconds(), 11);
  EXPECT_EQ(t.plus(0, 600000000)->subsec_nanos(), 100000000u);
  // 10.5 - 11 = -0.5, held as second -1 plus 500000000 nanoseconds.
  EXPECT_EQ(t.plus(-11)->rfc3339(UtcInstant::Fraction::Millis), "1969-12-31T23:59:59.500Z");
  // 10 + INT64_MAX would overflow, so the sum must be refused.
  EXPECT_FALSE(t.plus(INT64_MAX));
  EXPECT_EQ(UtcInstant::from_unix_nanos(-1).rfc3339(), "1969-12-31T23:59:59.999999999Z");
}
