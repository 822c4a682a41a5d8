#include "lanyx_csl/iso_date.hpp"

#include <optional>

namespace lanyx_csl {

namespace {

constexpr const char* kMalformed = "malformed date";
constexpr const char* kRange = "date out of range";

bool leap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in(int64_t year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leap(year) ? 29 : kDays[month - 1];
}

bool digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// One date: [-]Y[YYY][-MM[-DD]] with an optional qualifier at its end.
std::variant<DateParts, std::string> one(std::string_view s, bool& circa) {
  while (!s.empty() && (s.back() == '?' || s.back() == '~' || s.back() == '%')) {
    if (s.back() != '?') circa = true;
    s.remove_suffix(1);
  }
  bool negative = !s.empty() && s.front() == '-';
  if (negative) s.remove_prefix(1);
  size_t dash = s.find('-');
  std::string_view year = s.substr(0, dash);
  // Four digits as the format writes them, or fewer for a year before 1000
  // as bibliographies write it ("950", "-350"): an ancient work must be
  // citable. Longer years are refused rather than overflowing.
  if (!digits(year)) return std::string(kMalformed);
  if (year.size() > 9) return std::string(kRange);
  DateParts p;
  p.has_year = true;
  p.year = std::stoll(std::string(year));
  if (negative) p.year = -p.year;
  if (dash == std::string_view::npos) return p;
  std::string_view rest = s.substr(dash + 1);
  size_t dash2 = rest.find('-');
  std::string_view month = rest.substr(0, dash2);
  if (!digits(month) || month.size() != 2) return std::string(kMalformed);
  int m = std::stoi(std::string(month));
  if (m >= 21 && m <= 24) {
    if (dash2 != std::string_view::npos) return std::string(kMalformed);
    p.month = m - 8;  // seasons are kept as 13 to 16
    return p;
  }
  if (m < 1 || m > 12) return std::string(kRange);
  p.month = m;
  if (dash2 == std::string_view::npos) return p;
  std::string_view day = rest.substr(dash2 + 1);
  if (!digits(day) || day.size() != 2) return std::string(kMalformed);
  int d = std::stoi(std::string(day));
  if (d < 1 || d > days_in(p.year, m)) return std::string(kRange);
  p.day = d;
  return p;
}

}  // namespace

std::variant<Date, std::string> parse_iso_date(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n')) text.remove_suffix(1);
  Date out;
  size_t slash = text.find('/');
  if (slash == std::string_view::npos) {
    if (text.empty()) return std::string(kMalformed);
    auto p = one(text, out.circa);
    if (auto* e = std::get_if<std::string>(&p)) return *e;
    out.start = std::get<DateParts>(p);
    return out;
  }
  std::string_view a = text.substr(0, slash), b = text.substr(slash + 1);
  bool open_a = a.empty() || a == "..", open_b = b.empty() || b == "..";
  if (open_a && open_b) return std::string(kMalformed);
  std::optional<DateParts> start, end;
  if (!open_a) {
    auto p = one(a, out.circa);
    if (auto* e = std::get_if<std::string>(&p)) return *e;
    start = std::get<DateParts>(p);
  }
  if (!open_b) {
    auto p = one(b, out.circa);
    if (auto* e = std::get_if<std::string>(&p)) return *e;
    end = std::get<DateParts>(p);
  }
  if (start && end) {
    out.start = start;
    out.end = end;
  } else if (start) {
    // An open end is kept as the data models write it, an end of year 0
    // alone, so that the range prints as one ("2019–") and sorts after 2019.
    out.start = start;
    DateParts open;
    open.has_year = true;
    out.end = open;
  } else {
    // The data models have no open start: the known end stands alone.
    out.start = end;
  }
  return out;
}

}  // namespace lanyx_csl
