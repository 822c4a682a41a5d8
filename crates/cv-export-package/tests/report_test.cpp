/*
 * Builds export reports from hand-made archives and outcomes and checks the JSON, first as exact
 * file bytes and then field by field. `report_archive` and `full_outcome` supply the two halves of
 * the full report, and `kFullReport` is the text they must produce together with the inputs in the
 * golden test. The other tests cover a failed transcript, outputs that were not asked for, an
 * empty archive and a folder that cannot be written to. Changing a value in either helper means
 * changing the golden text as well.
 */
#include "cv_export_package/report.hpp"

#include <gtest/gtest.h>

#include "cv_testkit/temp_dir.hpp"
#include "fixtures.hpp"

namespace {

namespace fs = std::filesystem;
using cv_export_package::report::ReportInputs;
using cv_testkit::utc;
using export_fixtures::read_file;

// The numbers agree with each other so that the report reconciles: 4 messages and 1 reaction make
// the 5 source rows, and 1 present and 1 missing attachment make the 2 attachment rows.
cv_model::Archive report_archive() {
  cv_testkit::ArchiveBuilder b;
  b.conversation(8);
  b.conversation(-1);
  b.conversation(3);
  cv_model::Archive a = b.build();
  a.source.kind = cv_model::SourceKind::MacMessages;
  a.source.source_path = "/Users/ann/Library/Messages/chat.db";
  // The byte FF is never valid in UTF-8, and JSON text has to be valid. The report shows U+FFFD in
  // its place.
  a.source.snapshot_path = "/data/snapshots/current\xFF.db";
  // Almost a full second of fraction: the report must cut it off and print 08:30:00, not round up
  // to 08:30:01.
  a.source.snapshot_taken_at = utc(2024, 5, 1, 8, 30, 0, 999000000);
  a.source.snapshot_sha256 = "ab12";
  a.source.wal_present = true;
  a.schema.fingerprint = "f00d";
  a.schema.date_unit = cv_model::TimeUnit::Nanoseconds;
  a.accounting.source_message_rows = 5;
  // Listed with the reaction first, while the report prints "Message" first because its keys are
  // sorted.
  a.accounting.by_class = {{cv_model::RecordClass::Reaction, 1},
                           {cv_model::RecordClass::Message, 4}};
  a.accounting.source_attachment_rows = 2;
  a.accounting.attachments_present = 1;
  a.accounting.attachments_missing = 1;
  a.accounting.warnings = {"row 7 has no date"};
  a.observations.services = {{"SMS", 1}, {"iMessage", 4}};
  return a;
}

// The outcome of an export in which everything was written but one of two attachments could not be
// copied. The spreadsheet counts add up: 3 messages, 1 reaction and 1 skipped make the 5 in scope.
cv_export_package::Outcome full_outcome() {
  cv_export_package::Outcome o;
  cv_model::ExportCounts csv;
  csv.messages_in_source_for_scope = 5;
  csv.messages_exported = 3;
  csv.reactions_exported = 1;
  csv.skipped = {{"no sent timestamp, so not placeable in the date range", 1}};
  o.counts = csv;
  cv_export_package::attachments::Summary s;
  s.referenced = 2;
  s.copied = 1;
  s.copy_failed = 1;
  // The quotes and the line break have to come out escaped in the JSON file.
  s.warnings = {"attachment 4: copy failed: \"x\"\nfailed"};
  o.attachments = s;
  cv_export_pdf::RenderReport pdf;
  // One character inside and one outside the 16-bit range, to check that code points print with at
  // least four digits: U+00E9 and U+1F600. The warning derived from this says 2 characters, which
  // counts the entries and not the 3 occurrences.
  pdf.missing_glyphs = {{U'\u00E9', 2}, {U'\U0001F600', 1}};
  pdf.warnings = {"lanyx: font fallback"};
  // The transcript has its own counts, separate from the spreadsheet's. Fields not set here stay
  // zero and still appear in the report.
  pdf.counts.messages_exported = 3;
  pdf.pages = 4;
  o.pdf = pdf;
  o.names_source = "Contacts on this Mac";
  return o;
}

// The exact bytes of the report: two-space indent, sorted keys and a line break at the end.
// Sorting is by byte value, so "SMS" comes before "iMessage". In a raw string the backslashes are
// literal, so \" and \n below are the JSON escapes themselves. Warnings carry a prefix for their
// origin and come in a set order: time zone, reader, attachments, pdf. The "é" and the emoji are
// stored as UTF-8, so this source file must stay in that encoding.
const char* kFullReport = R"({
  "accounting": {
    "attachments_missing": 1,
    "attachments_not_downloaded": 0,
    "attachments_present": 1,
    "by_class": {
      "Message": 4,
      "Reaction": 1
    },
    "reconciles": true,
    "source_attachment_rows": 2,
    "source_message_rows": 5,
    "unexplained": 0
  },
  "app": {
    "name": "Corvane",
    "version": "1.4.0"
  },
  "attachments": {
    "copied": 1,
    "copy_failed": 1,
    "missing": 0,
    "not_downloaded": 0,
    "referenced": 2,
    "unknown": 0
  },
  "counts": {
    "csv": {
      "attachments_present": 0,
      "attachments_referenced": 0,
      "group_events_exported": 0,
      "messages_exported": 3,
      "messages_in_source_for_scope": 5,
      "reactions_exported": 1,
      "skipped": {
        "no sent timestamp, so not placeable in the date range": 1
      }
    },
    "pdf": {
      "attachments_present": 0,
      "attachments_referenced": 0,
      "group_events_exported": 0,
      "messages_exported": 3,
      "messages_in_source_for_scope": 0,
      "reactions_exported": 0,
      "skipped": {}
    }
  },
  "created_at_utc": "2024-05-01T09:00:00Z",
  "export_id": "0123456789abcdef",
  "names_source": "Contacts on this Mac",
  "note": null,
  "observations": {
    "associated_message_types": {},
    "attachment_mime_types": {},
    "attachment_transfer_states": {},
    "attachment_utis": {},
    "attribute_keys": {},
    "balloon_bundle_ids": {},
    "decode_errors": {},
    "item_types": {},
    "services": {
      "SMS": 1,
      "iMessage": 4
    },
    "summary_info_keys": {}
  },
  "outputs": {
    "attachment_index_csv": "attachment-index.csv",
    "attachments_dir": "attachments",
    "messages_csv": "messages.csv",
    "transcript_pdf": "transcript.pdf"
  },
  "pdf": {
    "missing_glyphs": [
      {
        "char": "é",
        "code_point": "U+00E9",
        "count": 2
      },
      {
        "char": "😀",
        "code_point": "U+1F600",
        "count": 1
      }
    ],
    "pages": 4,
    "written": true
  },
  "report_version": 1,
  "schema": {
    "date_unit": "Nanoseconds",
    "fingerprint": "f00d"
  },
  "selection": {
    "all_conversations": false,
    "conversation_ids": [
      8,
      -1
    ],
    "display_tz": "America/New_York",
    "from_input": "2024-03-01",
    "from_utc_inclusive": "2024-03-01T05:00:00Z",
    "to_input": "2024-03-31",
    "to_utc_exclusive": "2024-04-01T04:00:00.000000001Z"
  },
  "source": {
    "attachment_home": null,
    "kind": "MacMessages",
    "snapshot_kept": false,
    "snapshot_path": "/data/snapshots/current�.db",
    "snapshot_sha256": "ab12",
    "snapshot_taken_at_utc": "2024-05-01T08:30:00Z",
    "source_path": "/Users/ann/Library/Messages/chat.db",
    "wal_present": true
  },
  "warnings": [
    "time zone: The time zone \"Mars/Base\" is not known; times are shown in UTC.",
    "reader: row 7 has no date",
    "attachments: attachment 4: copy failed: \"x\"\nfailed",
    "pdf: lanyx: font fallback",
    "pdf: 2 characters have no glyph in the bundled fonts"
  ]
}
)";

TEST(Report, GoldenFileOfAFullExport) {
  cv_testkit::TempDir out;
  const auto archive = report_archive();
  // The chosen ids appear in the report in the order given, 8 then -1, and conversation 3 is left
  // out. The end bound is one nanosecond past the hour and must keep that fraction, since dropping
  // it would describe a different range.
  const cv_export_package::ExportSelection selection{
      {cv_model::ConversationId(8), cv_model::ConversationId(-1)},
      utc(2024, 3, 1, 5),
      utc(2024, 4, 1, 4, 0, 0, 1)};
  const ReportInputs inputs{
      .attachment_home = std::nullopt,
      .archive = archive,
      .selection = selection,
      .export_id = "0123456789abcdef",
      .app_version = "1.4.0",
      .from_input = "2024-03-01",
      .to_input = "2024-03-31",
      .time_zone_warning = "The time zone \"Mars/Base\" is not known; times are shown in UTC.",
      .display_tz = "America/New_York",
      .messages_csv = true,
      .transcript_pdf = true,
      .attachments = true,
      .snapshot_kept = false};
  // The 500 nanoseconds of the creation time are dropped: the report says 09:00:00Z. Passing a
  // fixed time is what makes a byte-for-byte comparison possible.
  const auto value =
      cv_export_package::report::report_json(inputs, full_outcome(), utc(2024, 5, 1, 9, 0, 0, 500));
  ASSERT_TRUE(
      cv_export_package::report::write_report(export_fixtures::held(out.path()), value).ok());
  EXPECT_EQ(read_file(out / "export-report.json"), kFullReport);
}

TEST(Report, FailedTranscriptAndNoAttachments) {
  cv_testkit::ArchiveBuilder b;
  b.conversation(9);
  b.conversation(2);
  auto archive = b.build();
  // Four source rows against one classified row leave 3 unexplained, so the report must say that
  // it does not reconcile.
  archive.accounting.source_message_rows = 4;
  archive.accounting.by_class = {{cv_model::RecordClass::Message, 1}};
  archive.accounting.unexplained = 3;
  archive.accounting.warnings = {"odd row"};
  // An empty selection stands for all conversations.
  const cv_export_package::ExportSelection all;
  const ReportInputs inputs{.attachment_home = std::nullopt,
                            .archive = archive,
                            .selection = all,
                            .export_id = "id",
                            .app_version = "1",
                            .from_input = std::nullopt,
                            .to_input = std::nullopt,
                            .time_zone_warning = std::nullopt,
                            .display_tz = "UTC",
                            .messages_csv = true,
                            .transcript_pdf = true,
                            .attachments = false,
                            .snapshot_kept = false};
  cv_export_package::Outcome outcome;
  // Counts that are all zero still mean that a spreadsheet was written, which the report keeps
  // apart from null.
  outcome.counts = cv_model::ExportCounts{};
  // The string alternative of the result marks the transcript as failed, although the inputs below
  // asked for one.
  outcome.pdf =
      cv_export_package::PdfResult(std::string("could not write ~/x/transcript.pdf: disk full"));
  // No creation time is passed, so the report picks one itself. For that reason the test looks at
  // single fields and not at the whole text.
  const auto r = cv_export_package::report::report_json(inputs, outcome);

  EXPECT_EQ(r["pdf"], (nlohmann::json{{"error", "could not write ~/x/transcript.pdf: disk full"},
                                      {"written", false}}));
  // Counts for the transcript come from its render report, and a failed render has none.
  EXPECT_TRUE(r["counts"]["pdf"].is_null());
  EXPECT_FALSE(r["counts"]["csv"].is_null());
  EXPECT_TRUE(r["attachments"].is_null());
  // The transcript is not there, so the report does not name it.
  EXPECT_EQ(r["outputs"], (nlohmann::json{{"attachment_index_csv", nullptr},
                                          {"attachments_dir", nullptr},
                                          {"messages_csv", "messages.csv"},
                                          {"transcript_pdf", nullptr}}));
  EXPECT_FALSE(r["accounting"]["reconciles"]);
  // The reconciliation warning comes before the reader's own. The transcript's failure is not
  // repeated here; it is found under "pdf".
  EXPECT_EQ(r["warnings"],
            (nlohmann::json{"accounting: source rows do not reconcile with classified rows",
                            "reader: odd row"}));
  // With no ids chosen, the report lists the ones that were in effect, ascending: 9 and 2 were
  // added in that order and come out as 2, 9.
  EXPECT_EQ(r["selection"], (nlohmann::json{{"all_conversations", true},
                                            {"conversation_ids", {2, 9}},
                                            {"display_tz", "UTC"},
                                            {"from_input", nullptr},
                                            {"from_utc_inclusive", nullptr},
                                            {"to_input", nullptr},
                                            {"to_utc_exclusive", nullptr}}));
  // The time itself cannot be predicted, so only its form is checked: it parses and has no
  // fraction of a second.
  const auto created = cv_core::UtcInstant::parse_rfc3339(r["created_at_utc"].get<std::string>());
  ASSERT_TRUE(created);
  EXPECT_EQ(created->subsec_nanos(), 0u);
}

TEST(Report, EmptyWarningsAndWriteFailure) {
  cv_testkit::TempDir out;
  const auto archive = cv_testkit::ArchiveBuilder().build();
  const cv_export_package::ExportSelection all;
  // The output flags are left out and take their defaults.
  const ReportInputs inputs{.attachment_home = std::nullopt,
                            .archive = archive,
                            .selection = all,
                            .export_id = "id",
                            .app_version = "1",
                            .from_input = std::nullopt,
                            .to_input = std::nullopt,
                            .time_zone_warning = std::nullopt,
                            .display_tz = "UTC"};
  const auto r = cv_export_package::report::report_json(inputs, {}, utc(2024, 1, 1));
  ASSERT_TRUE(cv_export_package::report::write_report(export_fixtures::held(out.path()), r).ok());
  const std::string text = read_file(out / "export-report.json");
  // An empty list is written as [] and not as null or left out. "warnings" sorts last among the
  // keys, so the closing brace and the final line break follow it directly.
  EXPECT_NE(text.find("\n  \"warnings\": []\n}\n"), std::string::npos);
  // The outcome passed above is empty, so there is no transcript result to report, neither written
  // nor failed.
  EXPECT_TRUE(r["pdf"].is_null());

  // The folder is opened and then removed, so creating the report file in it fails even when the
  // tests run with full rights.
  auto failed =
      cv_export_package::report::write_report(export_fixtures::removed_folder(out / "missing"), r);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(
      failed.error().contexts(),
      std::vector<std::string>{"could not write " +
                               cv_export_package::shown(out / "missing" / "export-report.json")});
}

}  // namespace
