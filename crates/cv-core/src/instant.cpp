/*
 * Converts between Unix time, calendar fields and RFC 3339 text, all in UTC. An instant is whole
 * seconds plus nanoseconds that count forward from that second, also before 1970. Parsing goes
 * through `from_civil`, `days_from_civil` and `from_unix`, which checks the range, then `plus`
 * applies the zone offset; formatting goes back through `civil` and `civil_from_days`.
 */
#include "cv_core/instant.hpp"

#include <chrono>
#include <cstdio>

namespace cv_core {

// Proleptic Gregorian conversions after the well-known era-based formulas.
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  // Years start in March here, so January and February belong to the year before and a leap day
  // comes last.
  y -= m <= 2;
  // Division truncates towards zero; the 399 makes it round down for negative years, so that `yoe`
  // stays within 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days, and 719468 is the count from 0000-03-01 to 1970-01-01.
  // For 1970-01-01, era 4 gives 584388 and `doe` is 135080, which together cancel it to 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civil_from_days(int64_t z, int64_t& year, unsigned& month, unsigned& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days gathered so far, so that dividing by 365 gives the year of the era
  // even on its last day.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = doy - (153 * mp + 2) / 5 + 1;
  // `mp` counts from March as 0, so 10 and 11 are January and February, which the next line moves
  // to the following year.
  month = mp < 10 ? mp + 3 : mp - 9;
  year = y + (month <= 2);
}

std::optional<UtcInstant> UtcInstant::from_unix(int64_t seconds, uint32_t nanos) {
  if (nanos >= 1000000000u) return std::nullopt;
  if (seconds < kMinUnixSeconds || seconds > kMaxUnixSeconds) return std::nullopt;
  return UtcInstant(seconds, nanos);
}

UtcInstant UtcInstant::from_unix_nanos(int64_t nanos) {
  int64_t s = nanos / 1000000000;
  int64_t n = nanos % 1000000000;
  // Keeps the nanoseconds non-negative: -1 becomes second -1 with 999999999 nanoseconds.
  if (n < 0) {
    n += 1000000000;
    s -= 1;
  }
  return UtcInstant(s, static_cast<uint32_t>(n));
}

std::optional<UtcInstant> UtcInstant::from_civil(int year, unsigned month, unsigned day,
                                                 unsigned hour, unsigned minute, unsigned second,
                                                 uint32_t nanos) {
  // A leap second, written as second 60, is refused.
  if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59) {
    return std::nullopt;
  }
  static const unsigned lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  unsigned len = lengths[month - 1] + (month == 2 && leap ? 1 : 0);
  if (day > len) return std::nullopt;
  int64_t days = days_from_civil(year, month, day);
  return from_unix(days * 86400 + hour * 3600 + minute * 60 + second, nanos);
}

UtcInstant UtcInstant::now() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  return from_unix_nanos(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count());
}

// Empty when the count does not fit 64 bits, which hold about 292 years either side of 1970.
std::optional<int64_t> UtcInstant::unix_nanos() const {
  int64_t out;
  if (__builtin_mul_overflow(seconds_, int64_t{1000000000}, &out)) return std::nullopt;
  if (__builtin_add_overflow(out, int64_t{nanos_}, &out)) return std::nullopt;
  return out;
}

std::optional<UtcInstant> UtcInstant::plus(int64_t seconds, int64_t nanos) const {
  int64_t s = seconds_;
  if (__builtin_add_overflow(s, seconds, &s)) return std::nullopt;
  if (__builtin_add_overflow(s, nanos / 1000000000, &s)) return std::nullopt;
  // The remainder has the sign of `nanos`, so `n` lies above -1000000000 and below 2000000000 and
  // one carry is enough. Adding -500000000 to 200000000 gives -300000000, stored as 700000000 with
  // one second less.
  int64_t n = static_cast<int64_t>(nanos_) + nanos % 1000000000;
  if (n < 0) {
    n += 1000000000;
    if (__builtin_sub_overflow(s, 1, &s)) return std::nullopt;
  } else if (n >= 1000000000) {
    n -= 1000000000;
    if (__builtin_add_overflow(s, 1, &s)) return std::nullopt;
  }
  return from_unix(s, static_cast<uint32_t>(n));
}

UtcInstant::Civil UtcInstant::civil() const {
  int64_t days = seconds_ / 86400;
  int64_t rem = seconds_ % 86400;
  // Second -1 gives day -1 and remainder 86399, that is 1969-12-31T23:59:59.
  if (rem < 0) {
    rem += 86400;
    days -= 1;
  }
  Civil c{};
  int64_t y;
  civil_from_days(days, y, c.month, c.day);
  c.year = static_cast<int>(y);
  c.hour = static_cast<unsigned>(rem / 3600);
  c.minute = static_cast<unsigned>(rem / 60 % 60);
  c.second = static_cast<unsigned>(rem % 60);
  c.nanos = nanos_;
  return c;
}

std::string UtcInstant::rfc3339(Fraction fraction) const {
  Civil c = civil();
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02u:%02u:%02u", c.year, c.month, c.day,
                        c.hour, c.minute, c.second);
  std::string out(buf, static_cast<size_t>(n));
  int digits = 0;
  switch (fraction) {
    case Fraction::None: digits = 0; break;
    case Fraction::Millis: digits = 3; break;
    case Fraction::Micros: digits = 6; break;
    case Fraction::Nanos: digits = 9; break;
    case Fraction::Auto:
      if (c.nanos == 0) digits = 0;
      else if (c.nanos % 1000000 == 0) digits = 3;
      else if (c.nanos % 1000 == 0) digits = 6;
      else digits = 9;
      break;
  }
  if (digits > 0) {
    char frac[16];
    // All nine digits are written with leading zeros and then cut, not rounded: 1999999
    // nanoseconds as Millis reads ".001".
    std::snprintf(frac, sizeof frac, "%09u", c.nanos);
    out += '.';
    out.append(frac, static_cast<size_t>(digits));
  }
  out += 'Z';
  return out;
}

std::optional<UtcInstant> UtcInstant::parse_rfc3339(const std::string& text) {
  int y;
  unsigned mo, d, h, mi, s;
  int consumed = 0;
  // The separator is matched but not counted among the six values. `consumed` must reach 19, which
  // refuses shortened fields: "2024-1-02T03:04:05" stops at 18.
  if (std::sscanf(text.c_str(), "%4d-%2u-%2u%*1[Tt ]%2u:%2u:%2u%n", &y, &mo, &d, &h, &mi, &s,
                  &consumed) != 6 ||
      consumed != 19) {
    return std::nullopt;
  }
  size_t i = 19;
  uint32_t nanos = 0;
  if (i < text.size() && text[i] == '.') {
    ++i;
    int digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      // Digits after the ninth are passed over without changing the value, which also keeps it
      // within 32 bits.
      if (digits < 9) nanos = nanos * 10 + static_cast<uint32_t>(text[i] - '0');
      ++digits;
      ++i;
    }
    if (digits == 0) return std::nullopt;
    // Scales a short fraction to nanoseconds: ".5" reads as 5 and becomes 500000000.
    for (int k = digits; k < 9; ++k) nanos *= 10;
  }
  // A time without a zone is refused.
  if (i >= text.size()) return std::nullopt;
  int64_t offset = 0;
  if (text[i] == 'Z' || text[i] == 'z') {
    ++i;
  } else if (text[i] == '+' || text[i] == '-') {
    unsigned oh, om;
    // The length is checked first, so the characters read after it exist.
    if (text.size() != i + 6 || std::sscanf(text.c_str() + i + 1, "%2u:%2u", &oh, &om) != 2 ||
        text[i + 3] != ':' || oh > 23 || om > 59) {
      return std::nullopt;
    }
    offset = (text[i] == '+' ? 1 : -1) * static_cast<int64_t>(oh * 3600 + om * 60);
    i += 6;
  } else {
    return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  auto base = from_civil(y, mo, d, h, mi, s, nanos);
  if (!base) return std::nullopt;
  // Local time minus offset is UTC: 12:00+02:00 becomes 10:00Z. The result is empty if this shift
  // leaves the supported range.
  return base->plus(-offset);
}

}  // namespace cv_core
