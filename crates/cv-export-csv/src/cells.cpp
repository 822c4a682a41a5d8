/*
 * Turns field values and instants into CSV text. UTC and local timestamps share one path: a zone's
 * offset is added to the Unix seconds and the sum is formatted as if it were UTC. Guarding and
 * quoting are separate steps: appending a record quotes its fields but does not guard them against
 * being read as formulas, so a caller who wants that guards each field first.
 */
#include "cv_export_csv/cells.hpp"

#include <date/tz.h>
#include <fmt/format.h>

#include <chrono>
#include <cstdlib>

namespace cv_export_csv {

std::string safe_cell(std::string_view text) {
  if (!text.empty()) {
    switch (text.front()) {
      case '\t':
      case '\r':
      case '+':
      case '-':
      case '=':
      case '@':
        return "'" + std::string(text);
      default:
        break;
    }
  }
  return std::string(text);
}

namespace {

// A field with a comma, quote, CR or LF is wrapped in quotes and its inner quotes are doubled. The
// commas depend on a flag, not on `out` being empty, because `out` may already hold earlier
// records.
template <typename Field>
void append_fields(std::string& out, std::span<const Field> fields) {
  bool first = true;
  for (std::string_view f : fields) {
    if (!first) out += ',';
    first = false;
    if (f.find_first_of(",\"\r\n") == std::string_view::npos) {
      out += f;
      continue;
    }
    out += '"';
    for (char c : f) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  out += "\r\n";
}

// "", ".250", ".000250", ".000000250": the shortest exact one of 3, 6 or 9 digits.
std::string fraction(uint32_t nanos) {
  if (nanos == 0) return {};
  if (nanos % 1000000 == 0) return fmt::format(".{:03}", nanos / 1000000);
  if (nanos % 1000 == 0) return fmt::format(".{:06}", nanos / 1000);
  return fmt::format(".{:09}", nanos);
}

std::string civil_text(int64_t unix_seconds, uint32_t nanos) {
  int64_t days = unix_seconds / 86400;
  int64_t secs = unix_seconds % 86400;
  // Division truncates toward zero, so times before 1970 need a borrow: -1 gives day 0 and -1 s,
  // corrected to day -1 and 86399 s, which is 23:59:59 on 1969-12-31.
  if (secs < 0) {
    secs += 86400;
    days -= 1;
  }
  int64_t year;
  unsigned month, day;
  cv_core::civil_from_days(days, year, month, day);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}", year, month, day, secs / 3600,
                     secs / 60 % 60, secs % 60, fraction(nanos));
}

}  // namespace

void append_record(std::string& out, std::span<const std::string> fields) {
  append_fields(out, fields);
}
void append_record(std::string& out, std::span<const std::string_view> fields) {
  append_fields(out, fields);
}

std::string rfc3339_utc(const cv_core::UtcInstant& instant) {
  return civil_text(instant.unix_seconds(), instant.subsec_nanos()) + "Z";
}

std::optional<DisplayZone> DisplayZone::find(std::string_view name) {
  try {
    const date::time_zone* zone = date::locate_zone(name);
    return DisplayZone(std::string(name), zone);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::string DisplayZone::local_timestamp(const cv_core::UtcInstant& instant) const {
  const auto* zone = static_cast<const date::time_zone*>(zone_);
  date::sys_seconds at{std::chrono::seconds{instant.unix_seconds()}};
  int64_t offset = zone->get_info(at).offset.count();
  // Old local mean times have offsets with seconds; the text shows whole minutes.
  int64_t minutes = (std::llabs(offset) + 30) / 60;
  // An offset that rounds to zero minutes takes a plus: -20 s prints as +00:00, not -00:00.
  char sign = offset < 0 && minutes != 0 ? '-' : '+';
  return civil_text(instant.unix_seconds() + offset, instant.subsec_nanos()) +
         fmt::format("{}{:02}:{:02}", sign, minutes / 60, minutes % 60);
}

// The seconds are shifted by the offset, so they give wall-clock fields when read as UTC but no
// longer name the instant.
DisplayZone::Local DisplayZone::local(const cv_core::UtcInstant& instant) const {
  const auto* zone = static_cast<const date::time_zone*>(zone_);
  date::sys_seconds at{std::chrono::seconds{instant.unix_seconds()}};
  auto info = zone->get_info(at);
  return Local{instant.unix_seconds() + info.offset.count(), info.abbrev};
}

}  // namespace cv_export_csv
