/*
 * Writes the messages of an archive that fall within the selection as a CSV file, one record per
 * message in chronological order, and counts what went in. write_csv_file resolves the time zone
 * and adds the file's path to any error; write_rows does the writing and the counting in one pass,
 * so the counts are returned only if the file was finished.
 */
#include "cv_export_package/spreadsheet.hpp"

#include <fmt/format.h>

#include "cv_export_csv/cells.hpp"
#include "cv_export_csv/rows.hpp"
#include "output_file.hpp"

namespace cv_export_package {

namespace {

cv_core::Result<cv_model::ExportCounts> write_rows(const cv_model::Archive& archive,
                                                   const ExportSelection& selection,
                                                   const cv_model::ExportOptions& options,
                                                   const cv_export_csv::DisplayZone& zone,
                                                   const cv_core::HeldFolder& folder,
                                                   const std::string& name) {
  CV_TRY(auto file, detail::OutputFile::create(folder, name));
  std::string record;
  cv_export_csv::append_record(record,
                               std::span<const std::string_view>(cv_export_csv::kMessageColumns));
  // The header is written before any message is looked at, so an export without messages still has
  // its columns.
  CV_TRY_VOID(file.write(record));

  const auto reactions = cv_export_csv::ReactionIndex::build(archive);
  cv_model::ExportCounts counts;
  for (const cv_model::Message* m : cv_export_csv::chronological(archive)) {
    switch (cv_export_csv::scope_of(*m, selection)) {
      case cv_export_csv::Scope::OutOfScope:
        continue;
      case cv_export_csv::Scope::Undated:
        // An undated message counts as part of the scope but gets no row; the skip entry accounts
        // for the difference. With 10 dated messages in scope and 2 undated, this count is 12 and
        // the file has 10 rows.
        counts.messages_in_source_for_scope += 1;
        cv_export_csv::add_skip(counts, cv_export_csv::kSkipUndated);
        continue;
      case cv_export_csv::Scope::InScope:
        break;
    }
    counts.messages_in_source_for_scope += 1;
    cv_export_csv::MessageRow row =
        cv_export_csv::build_row(archive, options, &zone, reactions, *m);
    for (auto& cell : row) cell = cv_export_csv::safe_cell(cell);
    // The buffer is reused for every row and append_record adds to its end, so without this each
    // write would repeat the rows before it.
    record.clear();
    cv_export_csv::append_record(record, std::span<const std::string>(row));
    CV_TRY_VOID(file.write(record));

    switch (m->kind.tag) {
      case cv_model::MessageKind::Reaction:
        counts.reactions_exported += 1;
        break;
      case cv_model::MessageKind::GroupEvent:
        counts.group_events_exported += 1;
        break;
      default:
        counts.messages_exported += 1;
        break;
    }
    // Counts references, not files: an attachment used by two messages counts twice. An id without
    // a row in the archive counts here but not as present.
    counts.attachments_referenced += m->attachments.size();
    for (const auto& id : m->attachments) {
      auto it = archive.attachments.find(id);
      if (it != archive.attachments.end() && it->second.status == cv_model::FileStatus::Present)
        counts.attachments_present += 1;
    }
  }
  CV_TRY_VOID(file.finish());
  return counts;
}

}  // namespace

cv_core::Result<cv_model::ExportCounts> write_csv_file(const cv_model::Archive& archive,
                                                       const ExportSelection& selection,
                                                       const cv_model::ExportOptions& options,
                                                       const cv_core::HeldFolder& folder,
                                                       const std::string& name) {
  const std::string context = "could not write " + shown(folder.path() / name);
  // Looked up before the file is created, so an unknown zone fails without touching the folder.
  auto zone = cv_export_csv::DisplayZone::find(options.display_zone);
  if (!zone) {
    return cv_core::fail(
        cv_core::Error(fmt::format("unknown time zone \"{}\"", options.display_zone))
            .context(context));
  }
  auto counts = write_rows(archive, selection, options, *zone, folder, name);
  if (!counts.ok()) return cv_core::fail(std::move(counts).error().context(context));
  return counts;
}

}  // namespace cv_export_package
