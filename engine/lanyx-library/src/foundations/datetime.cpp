// Calendar values and spans of time; the calendar arithmetic of the date library.
#include "lanyx_library/foundations/datetime.hpp"

#include <date/date.h>
#include <fmt/format.h>

#include <cstdio>

#include "lanyx_library/foundations/repr.hpp"
#include "lanyx_library/foundations/value.hpp"

namespace lanyx_library::foundations {

namespace {
// Both constants are 64 bits wide, so products such as seconds times kNanos are computed in 64
// bits instead of int.
constexpr int64_t kNanos = 1000000000;
constexpr int64_t kDay = 86400;

bool is_leap(int32_t y) { return date::year{y}.is_leap(); }

// Goes through the day count because the packed date holds a day of the year, not a month and a
// day.
date::year_month_day civil(const Datetime& d) {
  return date::year_month_day{date::sys_days{date::days{d.days()}}};
}
}  // namespace

// Packs a checked date into one integer: the year times 1024, plus 512 in a leap year, plus the
// day of the year counted from 1. 1 March 2024 is day 61, so it becomes 2024 * 1024 + 512 + 61 =
// 2073149. The day of the year is at most 366 and stays below the 512 bit, which lets compare
// order dates by the plain integer.
std::optional<Datetime> Datetime::from_ymd(int32_t year, uint32_t month, uint32_t day) {
  if (year < kMinYear || year > kMaxYear || month < 1 || month > 12 || day < 1) return std::nullopt;
  date::year_month_day ymd{date::year{year}, date::month{month}, date::day{day}};
  // The range test above knows nothing of month lengths or leap years; this rejects dates such as
  // 29 February 2023.
  if (!ymd.ok()) return std::nullopt;
  auto jan1 = date::sys_days{date::year{year} / 1 / 1};
  auto ordinal = (date::sys_days{ymd} - jan1).count() + 1;
  Datetime d;
  d.kind = Kind::Date;
  d.date = year * 1024 + (is_leap(year) ? 512 : 0) + int32_t(ordinal);
  return d;
}

// Packs hour, minute and second into separate bit fields above the low 32 bits, which hold the
// nanoseconds. A value below one billion fits those bits, so the fields cannot overlap. Second 60
// is rejected, so leap seconds have no representation.
std::optional<Datetime> Datetime::from_hms(uint32_t hour, uint32_t minute, uint32_t second, uint32_t nanos) {
  if (hour > 23 || minute > 59 || second > 59 || nanos >= kNanos) return std::nullopt;
  Datetime d;
  d.kind = Kind::Time;
  d.time = (uint64_t(hour) << 48) | (uint64_t(minute) << 40) | (uint64_t(second) << 32) | nanos;
  return d;
}

// Copies the packed fields without looking at either kind: the caller must pass a value with a
// date first and one with a time second.
Datetime Datetime::join(const Datetime& date, const Datetime& time) {
  Datetime d;
  d.kind = Kind::DateTime;
  d.date = date.date;
  d.time = time.time;
  return d;
}

// Days since 1 January 1970. The subtraction is needed because the day of the year starts at 1, so
// 1970-01-01 itself gives 0.
int64_t Datetime::days() const {
  auto jan1 = date::sys_days{date::year{year()} / 1 / 1};
  return jan1.time_since_epoch().count() + int64_t(ordinal()) - 1;
}
uint32_t Datetime::month() const { return unsigned(civil(*this).month()); }
uint32_t Datetime::day() const { return unsigned(civil(*this).day()); }
// ISO numbering runs from Monday as 1 to Sunday as 7; the formatter's name table and week
// arithmetic depend on that range.
uint32_t Datetime::weekday() const { return date::weekday{date::sys_days{date::days{days()}}}.iso_encoding(); }
int64_t Datetime::time_nanos() const {
  return (int64_t(hour()) * 3600 + int64_t(minute()) * 60 + int64_t(second())) * kNanos + nanosecond();
}

namespace datetime {

namespace {
std::optional<Datetime> date_from_days(int64_t days) {
  // Beyond a few million days the year is out of range anyway; keep the
  // library's year type from overflowing.
  if (days < -4000000 || days > 4000000) return std::nullopt;
  date::year_month_day ymd{date::sys_days{date::days{days}}};
  // from_ymd applies the supported year range again, so a day count inside the coarse limit can
  // still give no date.
  return Datetime::from_ymd(int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()));
}
// The argument must lie within one day, from 0 up to but excluding kDay * kNanos, because the
// result of from_hms is dereferenced unchecked. For example, 3661000000005 gives 01:01:01 and 5
// nanoseconds.
Datetime time_from_nanos(int64_t nanos_of_day) {
  int64_t secs = nanos_of_day / kNanos;
  return *Datetime::from_hms(uint32_t(secs / 3600), uint32_t(secs / 60 % 60), uint32_t(secs % 60),
                             uint32_t(nanos_of_day % kNanos));
}
// One number line for all kinds: dates count from 1970-01-01, bare times from midnight. The sum is
// 128 bits wide because 64-bit nanoseconds reach only about 292 years either side of the epoch.
__int128 total_nanos(const Datetime& d) {
  __int128 t = 0;
  if (d.has_date()) t += __int128(d.days()) * kDay * kNanos;
  if (d.has_time()) t += d.time_nanos();
  return t;
}
}  // namespace

const char* kind_name(const Datetime& d) {
  switch (d.kind) {
    case Datetime::Kind::Date: return "date";
    case Datetime::Kind::Time: return "time";
    case Datetime::Kind::DateTime: return "datetime";
  }
  return "datetime";
}

// Adds a span, which may be negative. A bare time wraps around midnight, while a value with a date
// moves along the calendar and gives nothing once it leaves the supported range.
std::optional<Datetime> shift(const Datetime& d, const Duration& by) {
  constexpr __int128 kDayNanos = __int128(kDay) * kNanos;
  __int128 delta = __int128(by.seconds) * kNanos + by.nanos;
  if (d.kind == Datetime::Kind::Time) {
    __int128 t = (__int128(d.time_nanos()) + delta) % kDayNanos;
    // The remainder takes the sign of the dividend: 01:00 minus two hours is -1 hour, which
    // becomes 23:00 here.
    if (t < 0) t += kDayNanos;
    return time_from_nanos(int64_t(t));
  }
  __int128 t = total_nanos(d) + delta;
  __int128 days = t / kDayNanos, rem = t % kDayNanos;
  // Division truncates toward zero, but the day must be rounded down. Noon on 1969-12-31 is -12
  // hours, split into day 0 and -12 hours; this turns it into day -1 and +12 hours.
  if (rem < 0) {
    rem += kDayNanos;
    days -= 1;
  }
  if (days < -4000000 || days > 4000000) return std::nullopt;
  auto date = date_from_days(int64_t(days));
  if (!date) return std::nullopt;
  // A plain date stays a date when it moves by whole days. Twelve hours added to it give a
  // datetime at noon instead.
  if (d.kind == Datetime::Kind::Date && rem == 0) return date;
  return Datetime::join(*date, time_from_nanos(int64_t(rem)));
}

// Both values must be of the same kind; otherwise the error is set and nothing is returned.
std::optional<Duration> difference(const Datetime& a, const Datetime& b, std::string* error) {
  if (a.kind != b.kind) {
    *error = fmt::format("cannot subtract {} from {}", kind_name(b), kind_name(a));
    return std::nullopt;
  }
  __int128 diff = total_nanos(a) - total_nanos(b);
  // Quotient and remainder both truncate toward zero, so seconds and nanos never have opposite
  // signs: -1.5 seconds becomes -1 and -500000000.
  return Duration{int64_t(diff / kNanos), int32_t(diff % kNanos)};
}

std::optional<std::strong_ordering> compare(const Datetime& a, const Datetime& b, std::string* error) {
  if (a.kind != b.kind) {
    *error = fmt::format("cannot compare {} and {}", kind_name(a), kind_name(b));
    return std::nullopt;
  }
  // Within one year the leap bit is the same on both sides, so the packed integers sort by year
  // and then by day of the year.
  if (auto c = a.date <=> b.date; c != 0) return c;
  return a.time_nanos() <=> b.time_nanos();
}

std::string repr(const Datetime& d) {
  std::vector<std::string> parts;
  if (d.has_date()) {
    parts.push_back(fmt::format("year: {}", d.year()));
    parts.push_back(fmt::format("month: {}", d.month()));
    parts.push_back(fmt::format("day: {}", d.day()));
  }
  if (d.has_time()) {
    parts.push_back(fmt::format("hour: {}", d.hour()));
    parts.push_back(fmt::format("minute: {}", d.minute()));
    parts.push_back(fmt::format("second: {}", d.second()));
  }
  return "datetime" + pretty_array_like(parts, false);
}

namespace {
// Reads exactly `n` ASCII digits at `pos`.
bool digits(std::string_view s, size_t& pos, size_t n, int& out) {
  // Checked before reading, so text that is too short fails without an access past its end.
  if (pos + n > s.size()) return false;
  out = 0;
  for (size_t i = 0; i < n; ++i) {
    char c = s[pos + i];
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  // The position moves after all the digits have matched; a failed read leaves it where it was.
  pos += n;
  return true;
}
bool lit(std::string_view s, size_t& pos, char c) {
  if (pos >= s.size() || s[pos] != c) return false;
  ++pos;
  return true;
}
std::optional<Datetime> toml_date(std::string_view s, size_t& pos) {
  int y, m, d;
  // The chain stops at the first mismatch, so y, m and d have all been set by the time they are
  // used below.
  if (!digits(s, pos, 4, y) || !lit(s, pos, '-') || !digits(s, pos, 2, m) || !lit(s, pos, '-') || !digits(s, pos, 2, d)) {
    return std::nullopt;
  }
  return Datetime::from_ymd(y, uint32_t(m), uint32_t(d));
}
std::optional<Datetime> toml_time(std::string_view s, size_t& pos) {
  int h, m, sec;
  if (!digits(s, pos, 2, h) || !lit(s, pos, ':') || !digits(s, pos, 2, m) || !lit(s, pos, ':') ||
      !digits(s, pos, 2, sec)) {
    return std::nullopt;
  }
  // Fractional seconds are not consumed here, so they fail the caller's test that the whole text
  // was read.
  return Datetime::from_hms(uint32_t(h), uint32_t(m), uint32_t(sec));
}
}  // namespace

// Recognises a date that arrives as a dictionary with one reserved key and a string value.
// Anything else gives nothing, which tells the caller that this is an ordinary dictionary or
// malformed text.
std::optional<Datetime> from_toml_dict(const lanyx_utils::OrdMap<lanyx_utils::Str, Value>& dict) {
  if (dict.size() != 1) return std::nullopt;
  const auto& e = dict.entry(0);
  if (e.key != "$__toml_private_datetime" || !e.value.is(Kind::Str)) return std::nullopt;
  std::string_view s = e.value.as_str().view();
  // Date-time with "Z", date-time, date, time: the first whole match wins.
  {
    size_t pos = 0;
    auto date = toml_date(s, pos);
    if (date && lit(s, pos, 'T')) {
      auto time = toml_time(s, pos);
      // A trailing Z is accepted and then dropped, since the value has no offset field. A numeric
      // offset such as +02:00 does not match.
      if (time && (pos == s.size() || (lit(s, pos, 'Z') && pos == s.size()))) return Datetime::join(*date, *time);
      return std::nullopt;
    }
    if (date && pos == s.size()) return date;
  }
  // Starts again from the beginning, because the date attempt may have moved its own position.
  size_t pos = 0;
  auto time = toml_time(s, pos);
  if (time && pos == s.size()) return time;
  return std::nullopt;
}

namespace {
// Joins the names the way English lists them: one name, two with "and", or more with commas. The
// list must not be empty, as the last case reads its final element.
std::string missing_phrase(const std::vector<std::string_view>& names) {
  std::vector<std::string> q;
  for (auto n : names) q.push_back(fmt::format("`{}`", n));
  if (q.size() == 1) return fmt::format("the {} argument", q[0]);
  if (q.size() == 2) return fmt::format("the {} and {} arguments", q[0], q[1]);
  std::string head;
  for (size_t i = 0; i + 1 < q.size(); ++i) head += (i ? ", " : "") + q[i];
  return fmt::format("the {}, and {} arguments", head, q.back());
}
}  // namespace

// Builds a value from optional parts. Hour, minute and second must be given together or not at
// all, and so must year, month and day. The time is checked first, so its error is the one
// reported when both groups are wrong.
std::optional<Datetime> construct(const Parts& p, std::string* error, std::vector<std::string>* hints) {
  auto fail = [&](std::string msg, std::vector<std::string> h) {
    *error = std::move(msg);
    *hints = std::move(h);
    return std::nullopt;
  };
  std::optional<Datetime> time;
  if (p.hour || p.minute || p.second) {
    if (!p.hour || !p.minute || !p.second) {
      std::vector<std::string_view> missing;
      if (!p.hour) missing.push_back("hour");
      if (!p.minute) missing.push_back("minute");
      if (!p.second) missing.push_back("second");
      return fail("time is incomplete", {fmt::format("add {} to get a valid time", missing_phrase(missing))});
    }
    time = Datetime::from_hms(*p.hour, *p.minute, *p.second);
    if (!time) return fail("time is invalid", {});
  }
  std::optional<Datetime> date;
  if (p.year || p.month || p.day) {
    if (!p.year || !p.month || !p.day) {
      std::vector<std::string_view> missing;
      if (!p.year) missing.push_back("year");
      if (!p.month) missing.push_back("month");
      if (!p.day) missing.push_back("day");
      return fail("date is incomplete", {fmt::format("add {} to get a valid date", missing_phrase(missing))});
    }
    date = Datetime::from_ymd(*p.year, *p.month, *p.day);
    if (!date) return fail("date is invalid", {});
  }
  if (date && time) return Datetime::join(*date, *time);
  if (date) return date;
  if (time) return time;
  // Reached when no part was given at all, since a partly filled group has already returned above.
  return fail("at least one of date or time must be fully specified",
              {"add the `hour`, `minute`, and `second` arguments to get a valid time",
               "add the `year`, `month`, and `day` arguments to get a valid date"});
}

}  // namespace datetime

namespace duration {

// Brings nanos below one second in magnitude and gives both fields the same sign. 2 seconds and
// -500000000 nanos become 1 second and 500000000. Zero seconds needs no correction, as nanos alone
// then carries the sign.
std::optional<Duration> normalise(int64_t seconds, int64_t nanos) {
  int64_t carry = nanos / kNanos;
  nanos -= carry * kNanos;
  if (__builtin_add_overflow(seconds, carry, &seconds)) return std::nullopt;
  if (seconds > 0 && nanos < 0) {
    seconds -= 1;
    nanos += kNanos;
  } else if (seconds < 0 && nanos > 0) {
    seconds += 1;
    nanos -= kNanos;
  }
  return Duration{seconds, int32_t(nanos)};
}

// Sums the units in seconds, so 30 seconds, 2 minutes and 1 hour give 30 + 120 + 3600 = 3750.
// Overflow in any product or running sum gives nothing, even if a later negative part would bring
// the total back into range.
std::optional<Duration> construct(int64_t seconds, int64_t minutes, int64_t hours, int64_t days, int64_t weeks) {
  int64_t total = seconds;
  const std::pair<int64_t, int64_t> parts[] = {{minutes, 60}, {hours, 3600}, {days, 86400}, {weeks, 604800}};
  for (auto [n, unit] : parts) {
    int64_t product;
    if (__builtin_mul_overflow(n, unit, &product) || __builtin_add_overflow(total, product, &total)) return std::nullopt;
  }
  return Duration{total, 0};
}

std::optional<Duration> add(const Duration& a, const Duration& b) {
  int64_t s;
  if (__builtin_add_overflow(a.seconds, b.seconds, &s)) return std::nullopt;
  // The two nanos can add up to more than a second: 1.7 + 0.6 seconds gives 1 second and
  // 1300000000 nanos, which is carried into 2 seconds and 300000000.
  return normalise(s, int64_t(a.nanos) + b.nanos);
}

std::optional<Duration> neg(const Duration& a) {
  // The smallest 64-bit integer has no positive counterpart, so negating it would overflow.
  if (a.seconds == INT64_MIN) return std::nullopt;
  return Duration{-a.seconds, -a.nanos};
}

// Splits greedily from weeks down to seconds: 90061 seconds become 0 weeks, 1 day, 1 hour, 1
// minute and 1 second, and -90061 gives the same parts negated.
std::array<int64_t, 5> decompose(const Duration& d) {
  int64_t s = d.seconds;
  std::array<int64_t, 5> out{};
  const int64_t units[] = {604800, 86400, 3600, 60};
  for (size_t i = 0; i < 4; ++i) {
    out[i] = s / units[i];  // truncates toward zero, keeping the sign
    s -= out[i] * units[i];
  }
  out[4] = s;
  return out;
}

double total_seconds(const Duration& d) { return double(d.nanos) / 1e9 + double(d.seconds); }

std::string repr(const Duration& d) {
  static constexpr const char* kNames[] = {"weeks", "days", "hours", "minutes", "seconds"};
  auto parts_n = decompose(d);
  std::vector<std::string> parts;
  for (size_t i = 0; i < 5; ++i) {
    // Zero parts are left out, so 5400 seconds list only hours: 1 and minutes: 30.
    if (parts_n[i] != 0) parts.push_back(fmt::format("{}: {}", kNames[i], parts_n[i]));
  }
  return "duration" + pretty_array_like(parts, false);
}

}  // namespace duration
}  // namespace lanyx_library::foundations
