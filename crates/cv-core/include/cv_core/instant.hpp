// A UTC instant with nanosecond precision, for the dates of the archive model.
//
// Stored as whole seconds since 1970-01-01T00:00:00Z plus nanoseconds
// (0..999,999,999). Only instants from year 0 to year 9999 are representable,
// so every instant has an RFC 3339 text; constructors that could leave that
// range return no value.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>

namespace cv_core {

class UtcInstant {
 public:
  // 1970-01-01T00:00:00Z.
  constexpr UtcInstant() = default;

  static constexpr int64_t kMinUnixSeconds = -62167219200;  // 0000-01-01T00:00:00Z
  static constexpr int64_t kMaxUnixSeconds = 253402300799;  // 9999-12-31T23:59:59Z

  static std::optional<UtcInstant> from_unix(int64_t seconds, uint32_t nanos = 0);
  // From nanoseconds since the Unix epoch (always in range).
  static UtcInstant from_unix_nanos(int64_t nanos);
  static std::optional<UtcInstant> from_civil(int year, unsigned month, unsigned day,
                                              unsigned hour = 0, unsigned minute = 0,
                                              unsigned second = 0, uint32_t nanos = 0);
  // The current time from the system clock.
  static UtcInstant now();
  // Parses RFC 3339 ("2024-01-02T03:04:05.123Z", "...+02:00").
  static std::optional<UtcInstant> parse_rfc3339(const std::string& text);

  int64_t unix_seconds() const { return seconds_; }
  uint32_t subsec_nanos() const { return nanos_; }
  // Nanoseconds since the Unix epoch, when they fit in 64 bits.
  std::optional<int64_t> unix_nanos() const;

  // Adds a signed number of seconds and nanoseconds; no value when the result
  // leaves the representable range.
  std::optional<UtcInstant> plus(int64_t seconds, int64_t nanos = 0) const;

  // RFC 3339 in UTC with "Z". Fraction digits: `Auto` prints none for whole
  // seconds and else 3, 6 or 9 digits as needed; `Millis`/`Nanos` always 3/9.
  enum class Fraction { None, Auto, Millis, Micros, Nanos };
  std::string rfc3339(Fraction fraction = Fraction::Auto) const;

  struct Civil {
    int year;
    unsigned month, day, hour, minute, second;
    uint32_t nanos;
  };
  Civil civil() const;

  friend constexpr auto operator<=>(const UtcInstant&, const UtcInstant&) = default;

 private:
  constexpr UtcInstant(int64_t s, uint32_t n) : seconds_(s), nanos_(n) {}
  int64_t seconds_ = 0;
  uint32_t nanos_ = 0;
};

// 2001-01-01T00:00:00Z as Unix seconds: the epoch of Apple's stored dates.
inline constexpr int64_t kAppleEpochUnixSeconds = 978307200;

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t days_from_civil(int64_t year, unsigned month, unsigned day);
void civil_from_days(int64_t days, int64_t& year, unsigned& month, unsigned& day);

}  // namespace cv_core
