/*
 * Writes the small archive as a spreadsheet and checks both the file and the counts returned with
 * it. The full export is compared byte for byte with the golden text; the others look for single
 * rows, the header or the error. In the successful exports, messages, reactions, group events and
 * skipped rows add up to the number in scope.
 */
#include "cv_export_package/spreadsheet.hpp"

#include <gtest/gtest.h>

#include "cv_testkit/temp_dir.hpp"
#include "fixtures.hpp"

namespace {

using cv_testkit::utc;
using export_fixtures::read_file;

// The archive crosses a clock change in this zone: 06:30 UTC is 01:30 at -05:00, and an hour later
// it is 03:30 at -04:00.
cv_model::ExportOptions new_york() {
  cv_model::ExportOptions options;
  options.display_zone = "America/New_York";
  return options;
}

TEST(WriteCsvFile, GoldenFileForAWholeArchive) {
  cv_testkit::TempDir dir;
  const auto archive = export_fixtures::small_archive();
  auto counts = cv_export_package::write_csv_file(
      archive, {}, new_york(), export_fixtures::held(dir.path()), "messages.csv");
  ASSERT_TRUE(counts.ok()) << counts.error().display();
  EXPECT_EQ(read_file(dir / "messages.csv"), export_fixtures::kSmallArchiveCsv);

  cv_model::ExportCounts expected;
  // Three messages, one reaction and one group event. The message without a conversation is not in
  // scope.
  expected.messages_in_source_for_scope = 5;
  expected.messages_exported = 3;
  expected.reactions_exported = 1;
  expected.group_events_exported = 1;
  expected.attachments_referenced = 2;
  // Attachment 5 counts as present by its status, although no folder was given and it has no path.
  // Attachment 9 is referenced but has no row.
  expected.attachments_present = 1;
  EXPECT_EQ(*counts, expected);
}

TEST(WriteCsvFile, RangeSkipsUndatedMessagesAndCountsThem) {
  cv_testkit::TempDir dir;
  const auto archive = export_fixtures::small_archive();
  // From 07:00 to 09:30 exactly: m2 and m3 are inside, m6 sits on the end bound.
  cv_export_package::ExportSelection range{{}, utc(2024, 3, 10, 7), utc(2024, 3, 10, 9, 30)};
  auto counts = cv_export_package::write_csv_file(archive, range, new_york(),
                                                  export_fixtures::held(dir.path()), "m.csv");
  ASSERT_TRUE(counts.ok());
  const std::string csv = read_file(dir / "m.csv");
  // A row follows the line ending of the one before, so searching for both finds an id only at the
  // start of a row.
  EXPECT_EQ(csv.find("\r\n4,"), std::string::npos);
  EXPECT_NE(csv.find("\r\n2,m2,"), std::string::npos);
  EXPECT_NE(csv.find("\r\n3,m3,"), std::string::npos);
  EXPECT_EQ(csv.find("\r\n6,"), std::string::npos);

  cv_model::ExportCounts expected;
  // The two exported rows and the undated message. Dated messages outside the range are not
  // counted at all, not even as skipped.
  expected.messages_in_source_for_scope = 3;
  expected.messages_exported = 1;
  expected.reactions_exported = 1;
  expected.attachments_referenced = 2;
  expected.attachments_present = 1;
  expected.skipped = {{"no sent timestamp, so not placeable in the date range", 1}};
  EXPECT_EQ(*counts, expected);
}

TEST(WriteCsvFile, NoMatchGivesHeaderOnly) {
  cv_testkit::TempDir dir;
  const auto archive = export_fixtures::small_archive();
  cv_export_package::ExportSelection none{{cv_model::ConversationId(99)}, {}, {}};
  auto counts = cv_export_package::write_csv_file(archive, none, new_york(),
                                                  export_fixtures::held(dir.path()), "m.csv");
  ASSERT_TRUE(counts.ok());
  const std::string csv = read_file(dir / "m.csv");
  EXPECT_EQ(csv, std::string(export_fixtures::kSmallArchiveCsv).substr(0, csv.size()));
  // The first line ending is also the end of the file, so there is one line and no rows. An empty
  // file would pass the comparison above but not this one.
  EXPECT_EQ(csv.find("\r\n"), csv.size() - 2);
  EXPECT_EQ(*counts, cv_model::ExportCounts{});
}

TEST(WriteCsvFile, FailuresNameTheFile) {
  cv_testkit::TempDir dir;
  const auto archive = export_fixtures::small_archive();
  auto missing_folder = cv_export_package::write_csv_file(
      archive, {}, new_york(), export_fixtures::removed_folder(dir / "no"), "m.csv");
  ASSERT_FALSE(missing_folder.ok());
  EXPECT_EQ(missing_folder.error().display(), "could not write " +
                                                  cv_export_package::shown(dir / "no" / "m.csv") +
                                                  ": No such file or directory (os error 2)");

  cv_model::ExportOptions bad_zone;
  bad_zone.display_zone = "Nowhere/City";
  auto unknown = cv_export_package::write_csv_file(archive, {}, bad_zone,
                                                   export_fixtures::held(dir.path()), "m.csv");
  ASSERT_FALSE(unknown.ok());
  EXPECT_NE(unknown.error().display().find("unknown time zone \"Nowhere/City\""),
            std::string::npos);
  // An unknown zone leaves no file behind, not even one with just the header.
  EXPECT_FALSE(std::filesystem::exists(dir / "m.csv"));
}

}  // namespace
