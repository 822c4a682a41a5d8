/*
 * Checks cell guarding, record quoting, timestamps and UTF-8 repair against exact expected
 * strings. The zone cases look names up in the time zone database, so they need one that the
 * lookup can load.
 */
#include "cv_export_csv/cells.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cv_export_csv/text.hpp"
#include "cv_testkit/archive_builder.hpp"

namespace {

using cv_export_csv::DisplayZone;
using cv_testkit::utc;

// The guard looks at the first character alone, so "a=b" and a space before "=" pass unchanged. A
// leading line feed is not guarded, while tab and carriage return are.
TEST(SafeCell, GuardsOnlyFormulaStarters) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"=SUM(A1)", "'=SUM(A1)"},
      {"-5", "'-5"},
      {"+1 555", "'+1 555"},
      {"@handle", "'@handle"},
      {"\tx", "'\tx"},
      {"\rx", "'\rx"},
      {"a=b", "a=b"},
      {"", ""},
      {"\nfirst line", "\nfirst line"},
      {" =x", " =x"},
      {"'quoted", "'quoted"},
  };
  for (const auto& c : cases) EXPECT_EQ(cv_export_csv::safe_cell(c.in), c.out) << c.in;
}

// The last field is empty: it shows as a comma right before the line end, without quotes.
TEST(CsvRecord, QuotesOnlyWhereNeededAndEndsWithCrLf) {
  std::string out;
  std::vector<std::string> fields = {"plain", "a,b", "say \"hi\"", "two\nlines", "cr\r", ""};
  cv_export_csv::append_record(out, fields);
  EXPECT_EQ(out, "plain,\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\",\"cr\r\",\r\n");
}

TEST(Timestamps, UtcUsesShortestExactFraction) {
  EXPECT_EQ(cv_export_csv::rfc3339_utc(utc(2024, 3, 1, 17, 5, 9)), "2024-03-01T17:05:09Z");
  EXPECT_EQ(cv_export_csv::rfc3339_utc(utc(2024, 3, 1, 17, 5, 9, 120000000)),
            "2024-03-01T17:05:09.120Z");
  EXPECT_EQ(cv_export_csv::rfc3339_utc(utc(2024, 3, 1, 17, 5, 9, 123456000)),
            "2024-03-01T17:05:09.123456Z");
  EXPECT_EQ(cv_export_csv::rfc3339_utc(utc(2024, 3, 1, 17, 5, 9, 123456789)),
            "2024-03-01T17:05:09.123456789Z");
  // Before 1970 the seconds are negative while the fraction still counts forward, which exercises
  // the borrow from the day.
  EXPECT_EQ(cv_export_csv::rfc3339_utc(utc(1969, 12, 31, 23, 59, 59, 500000000)),
            "1969-12-31T23:59:59.500Z");
}

TEST(Timestamps, LocalTimesFollowTheZoneAcrossDaylightSaving) {
  auto ny = DisplayZone::find("America/New_York");
  ASSERT_TRUE(ny);
  // 2024-03-10 is the spring-forward day in New York (02:00 EST -> 03:00 EDT).
  EXPECT_EQ(ny->local_timestamp(utc(2024, 3, 10, 6, 59, 59)), "2024-03-10T01:59:59-05:00");
  // At 07:30 UTC, half an hour past the jump, the offset is already -04:00.
  EXPECT_EQ(ny->local_timestamp(utc(2024, 3, 10, 7, 30, 0)), "2024-03-10T03:30:00-04:00");
  EXPECT_EQ(ny->local_timestamp(utc(2024, 3, 10, 7, 30, 0, 250000000)),
            "2024-03-10T03:30:00.250-04:00");

  auto utc_zone = DisplayZone::find("UTC");
  ASSERT_TRUE(utc_zone);
  // A zone at zero offset prints +00:00; the Z belongs to rfc3339_utc.
  EXPECT_EQ(utc_zone->local_timestamp(utc(2024, 3, 10, 7, 30, 0)), "2024-03-10T07:30:00+00:00");

  auto kolkata = DisplayZone::find("Asia/Kolkata");
  ASSERT_TRUE(kolkata);
  EXPECT_EQ(kolkata->local_timestamp(utc(2024, 1, 1, 0, 0, 0)), "2024-01-01T05:30:00+05:30");
}

TEST(Timestamps, OffsetsWithSecondsShowWholeMinutes) {
  // Amsterdam kept a local mean time of +00:19:32 until 1937.
  auto ams = DisplayZone::find("Europe/Amsterdam");
  ASSERT_TRUE(ams);
  // Summer time adds an hour to the mean time: 01:19:32 is 4772 s, and (4772 + 30) / 60 gives 80
  // minutes, shown as +01:20. The clock keeps the exact seconds, hence 13:19:32.
  EXPECT_EQ(ams->local_timestamp(utc(1930, 6, 1, 12, 0, 0)), "1930-06-01T13:19:32+01:20");
}

TEST(Timestamps, UnknownZoneIsNotFound) {
  EXPECT_FALSE(DisplayZone::find("Mars/Olympus_Mons"));
  EXPECT_FALSE(DisplayZone::find(""));
}

TEST(Utf8, InvalidSequencesBecomeReplacementCharacters) {
  EXPECT_EQ(cv_export_csv::valid_utf8("caf\xC3\xA9"), "caf\xC3\xA9");
  // The literal is split because "b" is a hex digit and would join the \xFF escape.
  EXPECT_EQ(cv_export_csv::valid_utf8("a\xFF"
                                      "b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(cv_export_csv::valid_utf8("\xE2\x82"), "\xEF\xBF\xBD");  // truncated sequence
  std::string out;
  cv_export_csv::append_utf8(out, U'\U0001F600');
  EXPECT_EQ(out, "\xF0\x9F\x98\x80");
}

}  // namespace
