// Dates, times of day and durations.
//
// `Datetime` is a calendar date, a time of day, or both, with no time zone,
// in the proleptic Gregorian calendar for the years -9999 to 9999. It is a
// small plain value: the date packed as year, leap flag and day of the year,
// the time as hour, minute, second and nanosecond. `Duration` is a signed
// span of seconds and nanoseconds (both of one sign) with no calendar
// meaning. Calendar arithmetic uses the date library (days since the civil
// epoch); every operation that could leave the supported range reports it
// instead of wrapping. Pure functions; any thread.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lanyx_utils/ord_map.hpp"
#include "lanyx_utils/str.hpp"

namespace lanyx_library::foundations {

class Value;

struct Datetime {
  enum class Kind : uint8_t { Date, Time, DateTime };
  Kind kind = Kind::Date;
  int32_t date = 0;   // year << 10 | leap << 9 | day of the year
  uint64_t time = 0;  // hour << 48 | minute << 40 | second << 32 | nanosecond

  static constexpr int32_t kMinYear = -9999;
  static constexpr int32_t kMaxYear = 9999;

  // A date, when the year lies in range and the day exists in that month.
  static std::optional<Datetime> from_ymd(int32_t year, uint32_t month, uint32_t day);
  // A time of day, when every part lies in range.
  static std::optional<Datetime> from_hms(uint32_t hour, uint32_t minute, uint32_t second, uint32_t nanos = 0);
  static Datetime join(const Datetime& date, const Datetime& time);
  friend bool operator==(const Datetime&, const Datetime&) = default;

  bool has_date() const { return kind != Kind::Time; }
  bool has_time() const { return kind != Kind::Date; }
  int32_t year() const { return date >> 10; }
  uint32_t ordinal() const { return uint32_t(date) & 511; }
  bool leap() const { return (date & 512) != 0; }
  uint32_t month() const;
  uint32_t day() const;
  // ISO weekday, Monday 1 to Sunday 7.
  uint32_t weekday() const;
  // Days since 1970-01-01 of the date.
  int64_t days() const;
  uint32_t hour() const { return uint32_t(time >> 48) & 0xffff; }
  uint32_t minute() const { return uint32_t(time >> 40) & 0xff; }
  uint32_t second() const { return uint32_t(time >> 32) & 0xff; }
  uint32_t nanosecond() const { return uint32_t(time & 0xffffffff); }
  // Nanoseconds since midnight.
  int64_t time_nanos() const;
};

struct Duration {
  int64_t seconds = 0;
  int32_t nanos = 0;  // same sign as seconds, |nanos| < 1e9
  friend bool operator==(const Duration&, const Duration&) = default;
};

namespace datetime {

// "date", "time" or "datetime".
const char* kind_name(const Datetime& d);
// Moves by a span: a date stays a date only at midnight; a time of day
// wraps. Nothing when the year would leave -9999 to 9999.
std::optional<Datetime> shift(const Datetime& d, const Duration& by);
// `a - b`; "cannot subtract {b} from {a}" for kinds that differ.
std::optional<Duration> difference(const Datetime& a, const Datetime& b, std::string* error);
// Ordering within one kind; "cannot compare {a} and {b}" otherwise.
std::optional<std::strong_ordering> compare(const Datetime& a, const Datetime& b, std::string* error);
std::string repr(const Datetime& d);
// The TOML date or time a one-entry dictionary stands for, if any.
std::optional<Datetime> from_toml_dict(const lanyx_utils::OrdMap<lanyx_utils::Str, Value>& d);

// The constructor's checks; `hints` receives the hints of the message.
struct Parts {
  std::optional<int32_t> year;
  std::optional<uint8_t> month, day, hour, minute, second;
};
std::optional<Datetime> construct(const Parts& p, std::string* error, std::vector<std::string>* hints);

// A parsed display pattern (the bracketed format-description language).
class DisplayPattern {
 public:
  struct Item;
  // Parses a pattern; the error is the message scripts see.
  static std::optional<DisplayPattern> parse(std::string_view text, std::string* error);
  DisplayPattern(const DisplayPattern&);
  DisplayPattern(DisplayPattern&&) noexcept;
  DisplayPattern& operator=(DisplayPattern);
  ~DisplayPattern();
  const std::string& text() const { return text_; }
  const std::vector<Item>& items() const { return *items_; }

 private:
  DisplayPattern();
  std::string text_;
  std::shared_ptr<const std::vector<Item>> items_;
};
// The value as text, with its kind's default pattern when none is given.
std::optional<std::string> display(const Datetime& d, const DisplayPattern* pattern, std::string* error);

}  // namespace datetime

namespace duration {

// seconds + 60 minutes + 3600 hours + 86400 days + 604800 weeks, checked.
std::optional<Duration> construct(int64_t seconds, int64_t minutes, int64_t hours, int64_t days, int64_t weeks);
std::optional<Duration> add(const Duration& a, const Duration& b);
std::optional<Duration> neg(const Duration& a);
// Seconds and nanoseconds of one sign, |nanos| < 1e9; nothing on overflow.
std::optional<Duration> normalise(int64_t seconds, int64_t nanos);
// Weeks, days, hours, minutes, whole seconds, each with the duration's sign.
std::array<int64_t, 5> decompose(const Duration& d);
double total_seconds(const Duration& d);
std::string repr(const Duration& d);

}  // namespace duration
}  // namespace lanyx_library::foundations
