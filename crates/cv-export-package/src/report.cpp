/*
 * Builds the JSON report of one export and writes it into the export folder. report_json joins
 * what the caller asked for (ReportInputs), what was read (the archive) and what write_outputs
 * achieved (Outcome), with small helpers turning each part into JSON; write_report then serialises
 * the result. An output that was not made appears as null, so the top-level keys are the same for
 * every export. The json type sorts object keys, so the order of the assignments does not show in
 * the file; the order within arrays does.
 */
#include "cv_export_package/report.hpp"

#include <fmt/format.h>

#include "cv_export_csv/cells.hpp"
#include "cv_export_csv/text.hpp"
#include "cv_export_package/spreadsheet.hpp"
#include "output_file.hpp"

namespace cv_export_package::report {

using nlohmann::json;

namespace {

// A text that is present but empty stays an empty string; null means there was none. For
// names_source and note, write_outputs has already turned blank text into no value.
json text_or_null(const std::optional<std::string>& text) {
  return text ? json(*text) : json(nullptr);
}

json instant_or_null(const std::optional<cv_core::UtcInstant>& at) {
  return at ? json(cv_export_csv::rfc3339_utc(*at)) : json(nullptr);
}

// A POSIX path may hold bytes that are not UTF-8, so the text is made valid before it enters the
// JSON.
std::string path_text(const std::filesystem::path& path) {
  return cv_export_csv::valid_utf8(path.native());
}

std::string whole_seconds(const cv_core::UtcInstant& at) {
  return at.rfc3339(cv_core::UtcInstant::Fraction::None);
}

// Both conditions are needed: the classes must add up to the rows of the source, and no row may be
// left unexplained. With 100 source rows, classes of 90 and 10 reconcile; 90 and 9 do not, even if
// unexplained is 0.
bool reconciles(const cv_model::Accounting& accounting) {
  uint64_t sum = 0;
  for (const auto& [cls, count] : accounting.by_class) sum += count;
  return accounting.unexplained == 0 && sum == accounting.source_message_rows;
}

json summary_json(const attachments::Summary& s) {
  return json{{"copied", s.copied},         {"copy_failed", s.copy_failed},
              {"missing", s.missing},       {"not_downloaded", s.not_downloaded},
              {"referenced", s.referenced}, {"unknown", s.unknown}};
}

// Pads to at least four hex digits and lets longer values grow: 0x41 gives U+0041, 0x1F600 gives
// U+1F600.
std::string code_point_text(char32_t cp) {
  return fmt::format("U+{:04X}", static_cast<uint32_t>(cp));
}

// The variant holds either the error text of a failed rendering or the report of a written
// transcript; "written" tells a reader of the JSON which of the two shapes it has.
json pdf_json(const PdfResult& pdf) {
  if (const auto* error = std::get_if<std::string>(&pdf)) {
    return json{{"error", *error}, {"written", false}};
  }
  const auto& report = std::get<cv_export_pdf::RenderReport>(pdf);
  json glyphs = json::array();
  for (const auto& [cp, count] : report.missing_glyphs) {
    std::string ch;
    cv_export_csv::append_utf8(ch, cp);
    glyphs.push_back(json{{"char", ch}, {"code_point", code_point_text(cp)}, {"count", count}});
  }
  return json{{"missing_glyphs", std::move(glyphs)}, {"pages", report.pages}, {"written", true}};
}

}  // namespace

json counts_json(const cv_model::ExportCounts& counts) {
  // Starts as an object because a default json is null: with nothing skipped the report shows {}
  // here, not null.
  json skipped = json::object();
  for (const auto& [reason, count] : counts.skipped) skipped[reason] = count;
  return json{{"attachments_present", counts.attachments_present},
              {"attachments_referenced", counts.attachments_referenced},
              {"group_events_exported", counts.group_events_exported},
              {"messages_exported", counts.messages_exported},
              {"messages_in_source_for_scope", counts.messages_in_source_for_scope},
              {"reactions_exported", counts.reactions_exported},
              {"skipped", std::move(skipped)}};
}

json accounting_json(const cv_model::Accounting& a) {
  json by_class = json::object();
  for (const auto& [cls, count] : a.by_class)
    by_class[std::string(cv_model::debug_text(cls))] = count;
  return json{{"attachments_missing", a.attachments_missing},
              {"attachments_not_downloaded", a.attachments_not_downloaded},
              {"attachments_present", a.attachments_present},
              {"by_class", std::move(by_class)},
              {"reconciles", reconciles(a)},
              {"source_attachment_rows", a.source_attachment_rows},
              {"source_message_rows", a.source_message_rows},
              {"unexplained", a.unexplained}};
}

json report_json(const ReportInputs& inputs, const Outcome& outcome) {
  return report_json(inputs, outcome, cv_core::UtcInstant::now());
}

// Takes the time as a parameter and does not read the clock itself, so a caller can fix
// created_at_utc.
json report_json(const ReportInputs& in, const Outcome& outcome,
                 const cv_core::UtcInstant& created_at) {
  const cv_model::Archive& archive = in.archive;
  // Null in two cases: no PDF was asked for, or its rendering failed. Counts, outputs and warnings
  // treat both alike; only the "pdf" entry tells them apart, as null or as an error with "written"
  // false.
  const cv_export_pdf::RenderReport* transcript =
      outcome.pdf ? std::get_if<cv_export_pdf::RenderReport>(&*outcome.pdf) : nullptr;

  json r = json::object();
  r["accounting"] = accounting_json(archive.accounting);
  r["app"] = json{{"name", "Corvane"}, {"version", in.app_version}};
  r["attachments"] = outcome.attachments ? summary_json(*outcome.attachments) : json(nullptr);
  r["counts"] = json{{"csv", outcome.counts ? counts_json(*outcome.counts) : json(nullptr)},
                     {"pdf", transcript ? counts_json(transcript->counts) : json(nullptr)}};
  r["created_at_utc"] = whole_seconds(created_at);
  r["export_id"] = in.export_id;
  r["names_source"] = text_or_null(outcome.names_source);
  r["note"] = text_or_null(outcome.note);
  r["observations"] = archive.observations.to_json();

  // Only files that are there: a flag without its output names nothing.
  const bool has_csv = in.messages_csv && outcome.counts;
  // If the PDF was asked for but its rendering failed, the flag is set and transcript is null, so
  // the report names no transcript file.
  const bool has_pdf = in.transcript_pdf && transcript;
  const bool has_attachments = in.attachments && outcome.attachments;
  r["outputs"] =
      json{{"attachment_index_csv", has_attachments ? json(attachments::kIndexCsv) : json(nullptr)},
           {"attachments_dir", has_attachments ? json(attachments::kFolder) : json(nullptr)},
           {"messages_csv", has_csv ? json(kMessagesCsv) : json(nullptr)},
           {"transcript_pdf", has_pdf ? json(kTranscriptPdf) : json(nullptr)}};
  r["pdf"] = outcome.pdf ? pdf_json(*outcome.pdf) : json(nullptr);
  r["report_version"] = 1;
  r["schema"] = json{{"date_unit", std::string(cv_model::debug_text(archive.schema.date_unit))},
                     {"fingerprint", archive.schema.fingerprint}};

  json ids = json::array();
  // An empty selection means every conversation, so the ids are resolved against the archive and
  // listed in full; all_conversations keeps the fact that none was picked by hand.
  for (const auto& id : effective_conversations(archive, in.selection)) ids.push_back(id.value);
  r["selection"] = json{{"all_conversations", in.selection.conversations.empty()},
                        {"conversation_ids", std::move(ids)},
                        {"display_tz", in.display_tz},
                        {"from_input", text_or_null(in.from_input)},
                        {"from_utc_inclusive", instant_or_null(in.selection.from)},
                        {"to_input", text_or_null(in.to_input)},
                        {"to_utc_exclusive", instant_or_null(in.selection.to)}};

  const cv_model::SourceInfo& src = archive.source;
  r["source"] = json{{"attachment_home", text_or_null(in.attachment_home)},
                     {"kind", std::string(cv_model::debug_text(src.kind))},
                     {"snapshot_kept", in.snapshot_kept},
                     {"snapshot_path", path_text(src.snapshot_path)},
                     {"snapshot_sha256", text_or_null(src.snapshot_sha256)},
                     {"snapshot_taken_at_utc", whole_seconds(src.snapshot_taken_at)},
                     {"source_path", path_text(src.source_path)},
                     {"wal_present", src.wal_present}};

  // Each warning carries the part it came from as a prefix, since the texts of all parts end up in
  // one list.
  json warnings = json::array();
  if (in.time_zone_warning) warnings.push_back("time zone: " + *in.time_zone_warning);
  // Same test as the "reconciles" flag in the accounting entry, so flag and warning cannot
  // disagree.
  if (!reconciles(archive.accounting))
    warnings.push_back("accounting: source rows do not reconcile with classified rows");
  for (const auto& w : archive.accounting.warnings) warnings.push_back("reader: " + w);
  if (outcome.attachments)
    for (const auto& w : outcome.attachments->warnings) warnings.push_back("attachments: " + w);
  if (transcript) {
    for (const auto& w : transcript->warnings) warnings.push_back("pdf: " + w);
    if (!transcript->missing_glyphs.empty()) {
      // Counts the entries, not how often they occur: one code point missing 40 times adds 1 here,
      // while its 40 stands in the "pdf" entry.
      warnings.push_back(fmt::format("pdf: {} characters have no glyph in the bundled fonts",
                                     transcript->missing_glyphs.size()));
    }
  }
  r["warnings"] = std::move(warnings);
  return r;
}

cv_core::Status write_report(const cv_core::HeldFolder& folder, const json& report) {
  const std::filesystem::path path = folder.path() / kReportJson;
  // CV_TRY returns from the lambda, not from write_report, so a failure at any step passes through
  // the one place below that adds the path to the error.
  auto write = [&]() -> cv_core::Status {
    // Texts that are not valid UTF-8 are written with U+FFFD rather than
    // costing the user the whole report.
    std::string text = report.dump(2, ' ', false, json::error_handler_t::replace);
    text += '\n';
    CV_TRY(auto file, detail::OutputFile::create(folder, kReportJson));
    CV_TRY_VOID(file.write(text));
    // The folder is synced only after the file is finished, so that the sync covers the entry of
    // the finished file.
    CV_TRY_VOID(file.finish());
    return detail::sync_dir(folder);
  };
  auto status = write();
  if (!status.ok())
    return cv_core::fail(std::move(status).error().context("could not write " + shown(path)));
  return {};
}

}  // namespace cv_export_package::report
