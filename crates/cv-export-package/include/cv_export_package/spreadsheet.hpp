// messages.csv: one row for every message of the selection, in time order.
//
// Runs on the export's worker thread and only reads the archive. One pass:
// rows are built one at a time and written through a buffer. The file is on
// stable storage when the call succeeds; after a failure what was written
// stays in place.
#pragma once

#include <filesystem>

#include "cv_core/held_folder.hpp"
#include "cv_core/result.hpp"
#include "cv_export_package/selection.hpp"
#include "cv_model/archive.hpp"

namespace cv_export_package {

inline constexpr const char* kMessagesCsv = "messages.csv";

// Writes the header and every in-scope message into the file `name` of
// `folder` (made through the folder's descriptor); counts the rows by kind, the
// attachments they refer to, and the messages skipped as undated. Fails with
// "could not write {shown path}" and the cause, also when the display zone
// of `options` is not a known time zone.
cv_core::Result<cv_model::ExportCounts> write_csv_file(const cv_model::Archive& archive,
                                                       const ExportSelection& selection,
                                                       const cv_model::ExportOptions& options,
                                                       const cv_core::HeldFolder& folder,
                                                       const std::string& name = kMessagesCsv);

}  // namespace cv_export_package
