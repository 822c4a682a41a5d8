// Cell texts and the one CSV dialect shared by both spreadsheets of an export.
//
// The dialect: UTF-8 without a byte-order mark, "," between fields, a field
// quoted only when it holds a comma, a double quote, a carriage return or a
// line feed (inner quotes doubled), every record ended by CR LF. Data cells go
// through `safe_cell` first, so that a spreadsheet program never runs a cell
// as a formula; header cells do not.
//
// Timestamps: UTC with "Z", and local times with a numeric offset, each with
// a fraction of 3, 6 or 9 digits only when the nanoseconds are not zero.
// Everything here is a pure function and may be called from any thread.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cv_core/instant.hpp"

namespace cv_export_csv {

// "'" before a text whose first character is a tab, a carriage return, "+",
// "-", "=" or "@"; any other text (the empty one too) unchanged.
std::string safe_cell(std::string_view text);

// Appends one record of the dialect (fields as given, unguarded) to `out`.
void append_record(std::string& out, std::span<const std::string> fields);
void append_record(std::string& out, std::span<const std::string_view> fields);

// 2024-03-01T17:05:09Z, 2024-03-01T17:05:09.120Z, ...123456789Z.
std::string rfc3339_utc(const cv_core::UtcInstant& instant);

// An IANA time zone resolved against the system's time-zone database.
class DisplayZone {
 public:
  // No value when the database does not know the name.
  static std::optional<DisplayZone> find(std::string_view name);

  const std::string& name() const { return name_; }
  // The wall-clock time in this zone at `instant` followed by its offset from
  // UTC rounded to whole minutes: 2024-03-10T03:30:00-04:00 (UTC shows +00:00).
  std::string local_timestamp(const cv_core::UtcInstant& instant) const;

  // The wall-clock time in this zone at `instant`, as seconds since
  // 1970-01-01T00:00:00 of that clock, with the zone's abbreviation then
  // ("CET", "EDT", "+0330") as the time-zone database gives it.
  struct Local {
    int64_t seconds = 0;
    std::string abbreviation;
  };
  Local local(const cv_core::UtcInstant& instant) const;

 private:
  DisplayZone(std::string name, const void* zone) : name_(std::move(name)), zone_(zone) {}
  std::string name_;
  const void* zone_;  // a date::time_zone of the process-wide database
};

}  // namespace cv_export_csv
