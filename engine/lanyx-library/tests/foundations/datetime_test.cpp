/*
 * Pins the exact text and values that datetime and duration operations produce, so a change in
 * wording, spacing or field order fails here. Small helpers turn a success or a failure into one
 * string, which lets a single comparison cover both the result and its error. The datetime tests
 * go from construction through arithmetic and TOML conversion to pattern display, and the last
 * test covers durations. The tests share no state, and expected values follow from calendar rules
 * or second counts.
 */
#include "lanyx_library/foundations/datetime.hpp"

#include <gtest/gtest.h>

#include "lanyx_library/foundations/ops.hpp"
#include "support.hpp"

namespace lanyx_library::foundations {
namespace {
using namespace testing;

// The result is dereferenced unchecked, so callers must pass a real calendar date; invalid input
// is tested through built() instead.
Datetime date(int y, unsigned m, unsigned d) { return *Datetime::from_ymd(y, m, d); }
Datetime time(unsigned h, unsigned m, unsigned s) { return *Datetime::from_hms(h, m, s); }
Duration secs(int64_t s) { return Duration{s, 0}; }

// Returns the repr on success, otherwise the error with each hint appended after " | ", so the
// order of hints is checked too.
std::string built(datetime::Parts p) {
  std::string error;
  std::vector<std::string> hints;
  auto d = datetime::construct(p, &error, &hints);
  if (d) return datetime::repr(*d);
  for (auto& h : hints) error += " | " + h;
  return error;
}

TEST(DatetimeConstruct, ChecksTimeFirstThenDate) {
  using P = datetime::Parts;
  EXPECT_EQ(built(P{2024, 2, 29, {}, {}, {}}), "datetime(year: 2024, month: 2, day: 29)");
  // Divisible by 400, so a leap year; 1900 below is divisible by 100 but not by 400, so its 29
  // February is rejected.
  EXPECT_EQ(built(P{2000, 2, 29, {}, {}, {}}), "datetime(year: 2000, month: 2, day: 29)");
  EXPECT_EQ(built(P{2023, 2, 29, {}, {}, {}}), "date is invalid");
  EXPECT_EQ(built(P{1900, 2, 29, {}, {}, {}}), "date is invalid");
  EXPECT_EQ(built(P{0, 1, 1, {}, {}, {}}), "datetime(year: 0, month: 1, day: 1)");
  EXPECT_EQ(built(P{-9999, 1, 1, {}, {}, {}}), "datetime(year: -9999, month: 1, day: 1)");
  EXPECT_EQ(built(P{10000, 1, 1, {}, {}, {}}), "date is invalid");
  EXPECT_EQ(built(P{2024, 1, 0, {}, {}, {}}), "date is invalid");
  EXPECT_EQ(built(P{{}, {}, {}, 23, 59, 59}), "datetime(hour: 23, minute: 59, second: 59)");
  EXPECT_EQ(built(P{{}, {}, {}, 24, 0, 0}), "time is invalid");
  // Hints name only the absent fields, in hour, minute, second order, whichever field was given.
  EXPECT_EQ(built(P{{}, {}, {}, {}, 1, {}}),
            "time is incomplete | add the `hour` and `second` arguments to get a valid time");
  EXPECT_EQ(built(P{{}, {}, {}, {}, 1, 1}), "time is incomplete | add the `hour` argument to get a valid time");
  EXPECT_EQ(built(P{{}, {}, {}, 1, {}, {}}),
            "time is incomplete | add the `minute` and `second` arguments to get a valid time");
  EXPECT_EQ(built(P{{}, {}, 3, {}, {}, {}}),
            "date is incomplete | add the `year` and `month` arguments to get a valid date");
  // Both halves are bad here, a lone year and hour 25; only the time error appears, which proves
  // the time is checked first.
  EXPECT_EQ(built(P{2000, {}, {}, 25, 0, 0}), "time is invalid");
  EXPECT_EQ(built(P{}),
            "at least one of date or time must be fully specified | add the `hour`, `minute`, and `second` arguments "
            "to get a valid time | add the `year`, `month`, and `day` arguments to get a valid date");
  EXPECT_EQ(built(P{2012, 8, 3, 18, 2, 23}),
            "datetime(\n  year: 2012,\n  month: 8,\n  day: 3,\n  hour: 18,\n  minute: 2,\n  second: 23,\n)");
  EXPECT_EQ(built(P{-1, 1, 1, {}, {}, {}}), "datetime(year: -1, month: 1, day: 1)");
}

TEST(DatetimeArithmetic, ShiftsDifferencesAndOrder) {
  // Weekdays count from Monday as 1, so Thursday 1970-01-01 gives 4.
  EXPECT_EQ(date(2024, 1, 1).weekday(), 1u);
  EXPECT_EQ(date(1970, 1, 1).weekday(), 4u);
  EXPECT_EQ(date(2000, 2, 29).weekday(), 2u);
  EXPECT_EQ(date(2024, 12, 31).ordinal(), 366u);

  EXPECT_EQ(datetime::repr(*datetime::shift(date(2024, 2, 28), secs(86400))), "datetime(year: 2024, month: 2, day: 29)");
  // Adding part of a day to a plain date promotes it to a datetime at 01:00, whereas the whole-day
  // shift above keeps it a date.
  auto one = *datetime::shift(date(2024, 1, 1), secs(3600));
  EXPECT_EQ(one.kind, Datetime::Kind::DateTime);
  EXPECT_EQ(one.hour(), 1u);
  // A bare time has no day to carry into, so it wraps at midnight: 23:30 plus one hour is 00:30,
  // and 00:00:00 minus one second is 23:59:59.
  auto late = *datetime::shift(time(23, 30, 0), secs(3600));
  EXPECT_EQ(datetime::repr(late), "datetime(hour: 0, minute: 30, second: 0)");
  EXPECT_EQ(datetime::repr(*datetime::shift(time(0, 0, 0), secs(-1))), "datetime(hour: 23, minute: 59, second: 59)");
  // Leaving the supported years yields an empty result, even for a shift as large as INT64_MAX
  // seconds.
  EXPECT_FALSE(datetime::shift(date(9999, 12, 31), secs(86400)));
  EXPECT_FALSE(datetime::shift(date(2000, 1, 1), secs(INT64_MAX)));

  std::string error;
  auto sixty = datetime::difference(date(2024, 3, 1), date(2024, 1, 1), &error);
  // 31 days of January plus 29 of February make 60 days, times 86400 seconds.
  EXPECT_EQ(sixty->seconds, 5184000);
  // Differences between times are signed and do not wrap: 1 h minus 23 h is -22 h, not 2 h.
  EXPECT_EQ(datetime::difference(time(1, 0, 0), time(23, 0, 0), &error)->seconds, -22 * 3600);
  EXPECT_FALSE(datetime::difference(date(2024, 1, 1), Datetime::join(date(2024, 1, 1), time(0, 0, 0)), &error));
  EXPECT_EQ(error, "cannot subtract datetime from date");
  EXPECT_FALSE(datetime::compare(date(2024, 1, 1), time(1, 0, 0), &error));
  EXPECT_EQ(error, "cannot compare date and time");
  // Equality between values has no error to report, so differing kinds are simply unequal, even
  // when the datetime is midnight of that same date.
  EXPECT_FALSE(Value::datetime(date(2024, 1, 1)) == Value::datetime(Datetime::join(date(2024, 1, 1), time(0, 0, 0))));
  EXPECT_EQ(*datetime::compare(date(2024, 1, 2), date(2024, 1, 1), &error), std::strong_ordering::greater);
}

TEST(DatetimeToml, OnlyWholeMatchesOfTheFourLayouts) {
  auto conv = [](std::string text) {
    Dict d;
    d.insert(Str("$__toml_private_datetime"), S(text));
    auto r = datetime::from_toml_dict(d);
    return r ? datetime::repr(*r) : std::string("none");
  };
  EXPECT_EQ(conv("1979-05-27T07:32:00Z").substr(0, 9), "datetime(");
  EXPECT_NE(conv("1979-05-27T07:32:00Z"), "none");
  EXPECT_NE(conv("1979-05-27T07:32:00"), "none");
  EXPECT_EQ(conv("1979-05-27"), "datetime(year: 1979, month: 5, day: 27)");
  EXPECT_EQ(conv("07:32:00"), "datetime(hour: 7, minute: 32, second: 0)");
  // The text must match a layout to its end, so a fraction, a numeric offset or a space in place
  // of the T gives no datetime.
  EXPECT_EQ(conv("07:32:00.5"), "none");
  EXPECT_EQ(conv("1979-05-27T07:32:00+01:00"), "none");
  EXPECT_EQ(conv("1979-05-27 07:32:00"), "none");
  EXPECT_EQ(conv("1979-13-27"), "none");
  // The key must be the sole entry: a second one blocks conversion although the date text is
  // valid.
  Dict two;
  two.insert(Str("$__toml_private_datetime"), S("1979-05-27"));
  two.insert(Str("x"), I(1));
  EXPECT_FALSE(datetime::from_toml_dict(two));
}

// Without a pattern, display gets a null pointer and uses the default layout for the kind. The
// "parse: " prefix separates a malformed pattern from one that parses but cannot be rendered.
std::string shown(const Datetime& d, std::optional<std::string> pattern) {
  std::string error;
  std::optional<datetime::DisplayPattern> p;
  if (pattern) {
    p = datetime::DisplayPattern::parse(*pattern, &error);
    if (!p) return "parse: " + error;
  }
  auto out = datetime::display(d, p ? &*p : nullptr, &error);
  return out ? *out : error;
}

TEST(DatetimeDisplay, PatternsAndTheirErrors) {
  Datetime d = date(2012, 8, 3), t = time(18, 2, 23);
  EXPECT_EQ(shown(d, {}), "2012-08-03");
  EXPECT_EQ(shown(t, {}), "18:02:23");
  EXPECT_EQ(shown(Datetime::join(d, t), {}), "2012-08-03 18:02:23");
  EXPECT_EQ(shown(date(2020, 5, 1), "y:[year repr:last_two]"), "y:20");
  EXPECT_EQ(shown(t, "h:[hour repr:12][period]"), "h:06PM");
  EXPECT_EQ(shown(t, "[period case:lower]"), "pm");
  EXPECT_EQ(shown(d, "[month repr:long] [day padding:none], [weekday repr:short]"), "August 3, Fri");
  EXPECT_EQ(shown(d, "[month repr:short] [day padding:space]"), "Aug  3");
  // 2012 is a leap year, so 3 August is day 213 + 3 = 216. Friday is 4 when Monday counts as 0.
  EXPECT_EQ(shown(d, "[ordinal] [week_number] [weekday repr:monday one_indexed:false]"), "216 31 4");
  // 1 January 2021 is a Friday, so ISO rules put it in week 53 of 2020; the year must use the same
  // base to agree with the week.
  EXPECT_EQ(shown(date(2021, 1, 1), "[year base:iso_week]-W[week_number repr:iso]"), "2020-W53");
  EXPECT_EQ(shown(date(-5, 1, 1), "[year] [year sign:mandatory]"), "-0005 -0005");
  EXPECT_EQ(shown(d, "[year sign:mandatory]"), "+2012");
  EXPECT_EQ(shown(d, "\\[year\\]"), "[year]");
  EXPECT_EQ(shown(d, "a]b"), "a]b");
  // Nested patterns sit in doubled brackets; first renders its first alternative, the month, and
  // drops the year.
  EXPECT_EQ(shown(d, "[optional [[day]]]/[first [[month]][[year]]]"), "03/08");

  EXPECT_EQ(shown(d, "[hour]"), "failed to format datetime (insufficient information)");
  EXPECT_EQ(shown(t, "[year]"), "failed to format datetime (insufficient information)");
  EXPECT_EQ(shown(Datetime::join(d, t), "[offset_hour]"), "failed to format datetime (insufficient information)");
  // With its count, ignore parses and only fails at display; without it, parsing already fails.
  EXPECT_EQ(shown(d, "[ignore count:2]"), "invalid component 'ignore'");
  EXPECT_EQ(shown(d, "[yeer]"), "parse: invalid component name 'yeer' at index 1");
  EXPECT_EQ(shown(d, "[year"), "parse: missing closing bracket for bracket at index 0");
  // Indexes are zero-based and point at the offending piece: "x [year " takes 0 to 7, so the
  // modifier starts at 8.
  EXPECT_EQ(shown(d, "x [year repr:half]"), "parse: invalid modifier 'repr:half' at index 8");
  EXPECT_EQ(shown(d, "[]"), "parse: expected component name at index 1");
  EXPECT_EQ(shown(d, "[ignore]"), "parse: missing required modifier count for component at index 0");
  // The index is that of the character after the backslash, or of the backslash itself when
  // nothing follows, as in the next case.
  EXPECT_EQ(shown(d, "a\\b"), "parse: expected valid escape sequence at index 2");
  EXPECT_EQ(shown(d, "x\\"), "parse: expected valid escape sequence at index 1");
}

TEST(Duration, ConstructionDecompositionAndForm) {
  auto make = [](int64_t s, int64_t m, int64_t h, int64_t d, int64_t w) {
    auto r = duration::construct(s, m, h, d, w);
    return r ? duration::repr(*r) : std::string("overflow");
  };
  EXPECT_EQ(make(0, 0, 0, 0, 0), "duration()");
  // Units are summed before being split again, so -7 days and 1 week cancel out.
  EXPECT_EQ(make(0, 0, 0, -7, 1), "duration()");
  EXPECT_EQ(make(0, 0, 12, 3, 0), "duration(days: 3, hours: 12)");
  EXPECT_EQ(make(90, 0, 0, 0, 0), "duration(minutes: 1, seconds: 30)");
  EXPECT_EQ(make(-90, 0, 0, 0, 0), "duration(minutes: -1, seconds: -30)");
  EXPECT_EQ(make(0, 0, 0, 8, 0), "duration(weeks: 1, days: 1)");
  EXPECT_EQ(make(59, 59, 23, 6, 0), "duration(days: 6, hours: 23, minutes: 59, seconds: 59)");
  // One second more than the case above carries through every unit: 6 d 23 h 59 min 60 s is
  // exactly 604800 s.
  EXPECT_EQ(make(60, 59, 23, 6, 0), "duration(weeks: 1)");
  EXPECT_EQ(make(5, 4, 3, 2, 1),
            "duration(\n  weeks: 1,\n  days: 2,\n  hours: 3,\n  minutes: 4,\n  seconds: 5,\n)");
  // One week more than fits once multiplied by 604800; the next case overflows in the sum instead.
  EXPECT_EQ(make(0, 0, 0, 0, INT64_MAX / 604800 + 1), "overflow");
  EXPECT_EQ(make(INT64_MAX, 1, 0, 0, 0), "overflow");
  EXPECT_EQ(duration::repr(Duration{0, 500000000}), "duration()");

  EXPECT_EQ(duration::total_seconds(*duration::construct(0, 0, 36, 0, 0)) / 86400, 1.5);
  EXPECT_EQ(duration::total_seconds(*duration::construct(-90, 0, 0, 0, 0)) / 60, -1.5);
  EXPECT_EQ(duration::repr(*duration::add(secs(59), secs(1))), "duration(minutes: 1)");
  // 1.5 s minus 2 s is -0.5 s. Adding the fields separately gives -1 and +500000000, so the result
  // must be normalised until both parts agree in sign.
  EXPECT_EQ(*duration::add(Duration{1, 500000000}, Duration{-2, 0}), (Duration{0, -500000000}));
  EXPECT_FALSE(duration::add(secs(INT64_MAX), secs(1)));
}

}  // namespace
}  // namespace lanyx_library::foundations
