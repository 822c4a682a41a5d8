// export-report.json: the machine-readable account of one export.
//
// Built after the package writer has returned, from the archive, the
// selection, the `Outcome` and what the workflow knows; written once and read
// by nothing in the system. Keys are sorted by their UTF-8 bytes at every
// depth; the file is pretty-printed with two spaces and ends with one line
// feed, and is on stable storage when `write_report` succeeds.
//
// "outputs" names a file only when the package really holds it: a transcript
// that failed is not named, whatever `transcript_pdf` says.
//
// Both calls run on the export's worker thread and read without locks.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "cv_core/instant.hpp"
#include "cv_core/result.hpp"
#include "cv_export_package/package.hpp"
#include "cv_export_package/selection.hpp"
#include "cv_model/archive.hpp"

namespace cv_export_package::report {

inline constexpr const char* kReportJson = "export-report.json";

struct ReportInputs {
  std::optional<std::string> attachment_home;
  const cv_model::Archive& archive;
  const ExportSelection& selection;
  std::string export_id;
  std::string app_version;
  std::optional<std::string> from_input;  // the start day as the request gave it
  std::optional<std::string> to_input;    // the end day as the request gave it
  std::optional<std::string> time_zone_warning;
  std::string display_tz;  // IANA name of the zone the export shows times in
  bool messages_csv = false;
  bool transcript_pdf = false;
  bool attachments = false;
  bool snapshot_kept = false;
};

// The report, stamped with the system clock's current time.
nlohmann::json report_json(const ReportInputs& inputs, const Outcome& outcome);
// The same, stamped with `created_at`.
nlohmann::json report_json(const ReportInputs& inputs, const Outcome& outcome,
                           const cv_core::UtcInstant& created_at);

nlohmann::json counts_json(const cv_model::ExportCounts& counts);
nlohmann::json accounting_json(const cv_model::Accounting& accounting);

// Writes export-report.json into `folder`, through its descriptor; fails
// under "could not write {}".
cv_core::Status write_report(const cv_core::HeldFolder& folder, const nlohmann::json& report);

}  // namespace cv_export_package::report
