/*
 * Runs the attachment export against real files in temporary folders and checks the summary, the
 * progress calls, the copied files and the index together. ArchiveBuilder makes the archive,
 * run_export does the export and records its progress, and the tests then read the output folder
 * back. CopyName tests the naming of the copies on its own, without any files.
 */
#include "cv_export_package/attachments.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <utility>
#include <vector>

#include "cv_testkit/temp_dir.hpp"
#include "fixtures.hpp"

namespace {

namespace fs = std::filesystem;
using cv_model::FileStatus;
using cv_testkit::utc;
using export_fixtures::read_file;
using export_fixtures::write_file;
using Calls = std::vector<std::pair<uint64_t, uint64_t>>;

// Progress is kept beside the result, so a test can check the calls made even when the export
// failed.
struct Run {
  cv_core::Result<cv_export_package::attachments::Summary> summary;
  Calls progress;
};

Run run_export(const cv_model::Archive& archive,
               const cv_export_package::ExportSelection& selection, const fs::path& folder) {
  Calls calls;
  auto summary = cv_export_package::attachments::export_attachments(
      archive, selection, export_fixtures::held(folder),
      [&](uint64_t done, uint64_t total) { calls.emplace_back(done, total); });
  return {std::move(summary), calls};
}

// Eight distinct attachments are in scope, and each ends in exactly one status: 12 copied, 13
// missing, 14 not downloaded, 15 and 18 unknown, 16, 17 and 19 failed. That gives 1 + 1 + 1 + 2 +
// 3 = 8, the referenced count.
TEST(ExportAttachments, EveryOutcomeInTheIndex) {
  cv_testkit::TempDir src, out;
  cv_testkit::ArchiveBuilder b;
  b.conversation(1);
  b.conversation(2);
  write_file(src / "IMG_0001.HEIC", "heic bytes");
  auto& photo =
      b.attachment(12, FileStatus::Present, "IMG_0001.HEIC", (src / "IMG_0001.HEIC").string());
  photo.mime_type = "image/heic";
  photo.total_bytes = 10;
  b.attachment(13, FileStatus::Missing, "=cmd|calc");
  b.attachment(14, FileStatus::NotDownloaded, "a,b\nc.pdf");
  b.attachment(15, FileStatus::Unknown);
  b.attachment(16, FileStatus::Present, "nopath.png");
  b.attachment(17, FileStatus::Present, "gone.png", (src / "gone.png").string());
  // Opening a pipe for reading normally waits for a writer, so an export that opened it like a
  // file could hang here. It has to be reported as not a regular file.
  ASSERT_EQ(::mkfifo((src / "pipe.png").c_str(), 0600), 0);
  b.attachment(19, FileStatus::Present, "pipe.png", (src / "pipe.png").string());

  auto refer = [&](int64_t id, std::optional<int64_t> conv, cv_core::UtcInstant at,
                   std::vector<int64_t> atts) {
    auto& m = b.message(id, conv, at);
    for (int64_t a : atts) m.attachments.push_back(cv_model::AttachmentId(a));
  };
  const auto from = utc(2024, 1, 1), to = utc(2024, 2, 1);
  refer(30, 1, from, {12});  // exactly at the start: in scope
  // 12 is listed twice in this message and must give one index row; 18 is never added to the
  // builder, so it is a reference without an attachment row.
  refer(10, 1, utc(2024, 1, 5), {12, 13, 12, 18});
  refer(20, 1, utc(2024, 1, 6), {12, 14, 15, 16, 17, 19});
  refer(40, 2, utc(2024, 1, 7), {13});             // conversation not chosen
  refer(41, std::nullopt, utc(2024, 1, 7), {14});  // no conversation
  refer(42, 1, to, {15});                          // exactly at the end
  const auto archive = b.build();

  auto run = run_export(archive, {{cv_model::ConversationId(1)}, from, to}, out.path());
  ASSERT_TRUE(run.summary.ok()) << run.summary.error().display();
  const auto& s = *run.summary;
  EXPECT_EQ(s.referenced, 8u);
  EXPECT_EQ(s.copied, 1u);
  EXPECT_EQ(s.missing, 1u);
  EXPECT_EQ(s.not_downloaded, 1u);
  EXPECT_EQ(s.unknown, 2u);
  EXPECT_EQ(s.copy_failed, 3u);
  // Ordered by attachment id. The plain statuses of 13, 14 and 15 bring no warning; a reference
  // without a row does, although it counts as unknown just like 15.
  EXPECT_EQ(s.warnings, (std::vector<std::string>{
                            "attachment 16 is marked present but has no resolved path",
                            "attachment 17: copy failed: No such file or directory (os error 2)",
                            "attachment 18 is referenced by a message but has no attachment row",
                            "attachment 19: copy failed: not a regular file",
                        }));
  // One call before the work starts, then one for each attachment whatever its outcome, so the bar
  // reaches 8 of 8 although only one file is copied.
  EXPECT_EQ(run.progress,
            (Calls{{0, 8}, {1, 8}, {2, 8}, {3, 8}, {4, 8}, {5, 8}, {6, 8}, {7, 8}, {8, 8}}));

  EXPECT_EQ(read_file(out / "attachments" / "12.heic"), "heic bytes");
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(out / "attachments"))
    files.push_back(e.path().filename());
  // Failed copies leave nothing behind, not even an empty file.
  EXPECT_EQ(files, std::vector<std::string>{"12.heic"});

  // One row per pair of attachment and message, sorted by attachment id and then message id:
  // message 30 has the earliest date and still comes last for 12. The name starting with = gets a
  // leading apostrophe, and the one with a comma and a line break is quoted. Only copied rows name
  // an exported file.
  EXPECT_EQ(read_file(out / "attachment-index.csv"),
            "id,guid,original_name,mime,bytes,status,message_id,exported_file\r\n"
            "12,a12,IMG_0001.HEIC,image/heic,10,copied,10,attachments/12.heic\r\n"
            "12,a12,IMG_0001.HEIC,image/heic,10,copied,20,attachments/12.heic\r\n"
            "12,a12,IMG_0001.HEIC,image/heic,10,copied,30,attachments/12.heic\r\n"
            "13,a13,'=cmd|calc,,,missing,10,\r\n"
            "14,a14,\"a,b\nc.pdf\",,,not_downloaded,20,\r\n"
            "15,a15,,,,unknown,20,\r\n"
            "16,a16,nopath.png,,,copy_failed,20,\r\n"
            "17,a17,gone.png,,,copy_failed,20,\r\n"
            "18,,,,,unknown,10,\r\n"
            "19,a19,pipe.png,,,copy_failed,20,\r\n");
}

TEST(ExportAttachments, NothingReferencedStillMakesFolderAndIndex) {
  cv_testkit::TempDir out;
  cv_testkit::ArchiveBuilder b;
  b.conversation(1);
  b.message(1, 1, utc(2024, 1, 1), "no attachments");
  auto run = run_export(b.build(), {}, out.path());
  ASSERT_TRUE(run.summary.ok());
  EXPECT_EQ(*run.summary, cv_export_package::attachments::Summary{});
  // Even with nothing to do there is one progress call, with a total of 0, so code that computes a
  // percentage from it must allow for that.
  EXPECT_EQ(run.progress, (Calls{{0, 0}}));
  EXPECT_TRUE(fs::is_empty(out / "attachments"));
  EXPECT_EQ(read_file(out / "attachment-index.csv"),
            "id,guid,original_name,mime,bytes,status,message_id,exported_file\r\n");
}

TEST(ExportAttachments, CopyReplacesAnOldFileAndKeepsPermissionBits) {
  cv_testkit::TempDir src, out;
  write_file(src / "photo.JPG", "new");
  ASSERT_EQ(::chmod((src / "photo.JPG").c_str(), 0640), 0);
  fs::create_directories(out / "attachments");
  // The old text is longer than the new one, so a copy that wrote over it without truncating would
  // leave a visible tail.
  write_file(out / "attachments" / "12.jpg", "old and longer");
  // The old copy is read-only, which would stop an ordinary user from opening it for writing; the
  // export has to replace it all the same.
  ASSERT_EQ(::chmod((out / "attachments" / "12.jpg").c_str(), 0400), 0);

  cv_testkit::ArchiveBuilder b;
  b.conversation(1);
  b.attachment(12, FileStatus::Present, "photo.JPG", (src / "photo.JPG").string());
  b.message(1, 1, std::nullopt).attachments = {cv_model::AttachmentId(12)};  // undated, no bounds
  auto run = run_export(b.build(), {}, out.path());
  ASSERT_TRUE(run.summary.ok());
  EXPECT_EQ(run.summary->copied, 1u);
  EXPECT_EQ(read_file(out / "attachments" / "12.jpg"), "new");
  struct stat st {};
  ASSERT_EQ(::stat((out / "attachments" / "12.jpg").c_str(), &st), 0);
  // The bits come from the source file (0640), not from the copy that was replaced (0400).
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(ExportAttachments, FolderThatCannotBeMadeFailsBeforeAnyProgress) {
  cv_testkit::TempDir out;
  // A regular file takes the name of the folder, so creating the folder must fail, and with it the
  // export, before any progress call or index.
  write_file(out / "attachments", "a file in the way");
  cv_testkit::ArchiveBuilder b;
  auto run = run_export(b.build(), {}, out.path());
  ASSERT_FALSE(run.summary.ok());
  EXPECT_EQ(run.summary.error().contexts(),
            std::vector<std::string>{"could not create " +
                                     cv_export_package::shown(out / "attachments")});
  EXPECT_TRUE(run.progress.empty());
  EXPECT_FALSE(fs::exists(out / "attachment-index.csv"));
}

// The path is tried first, then the filename, then the transfer name, and the first usable
// extension wins. Usable means 1 to 16 characters without the likes of a tilde, a space or an
// accented letter. If none qualifies, the name is the bare id.
TEST(CopyName, FirstUsableExtensionLowercased) {
  struct Case {
    std::optional<std::string> path, filename, transfer;
    // The cases also fix what counts as an extension: only the last part of archive.tar.gz,
    // nothing for .profile or a trailing dot, nothing when the path ends in two dots, but .d for
    // dir.d/ in spite of the slash.
    std::string expected;
  } cases[] = {
      {"/x/IMG_0001.HEIC", {}, {}, "12.heic"},
      {"/x/noext", "~/Library/photo.JPG", {}, "12.jpg"},
      {"/x/a.we~rd", {}, "b.png", "12.png"},
      {"/x/a.has space", {}, {}, "12"},
      {"/x/a.abcdefghijklmnopq", "f.abcdefghijklmnop", {}, "12.abcdefghijklmnop"},  // 17 vs 16
      {"/x/.profile", {}, {}, "12"},
      {"/x/archive.tar.gz", {}, {}, "12.gz"},
      {"/x/photo.jpg/..", {}, "t.gif", "12.gif"},
      {"/x/dir.d/", {}, {}, "12.d"},
      {"/x/caf\xC3\xA9.\xC3\xA9t\xC3\xA9", {}, {}, "12"},
      {"/x/trailingdot.", {}, {}, "12"},
      {{}, {}, {}, "12"},
  };
  for (const auto& c : cases) {
    cv_model::Attachment a;
    a.id = cv_model::AttachmentId(12);
    a.path = c.path;
    a.filename = c.filename;
    a.transfer_name = c.transfer;
    EXPECT_EQ(cv_export_package::attachments::copy_name(a), c.expected) << c.path.value_or("-");
  }
}

}  // namespace

// Between the import and the export a folder on the way, or the file itself,
// was swapped for a link that leads out of the Messages folder: nothing from
// outside is copied, and the attachment is missing as the import would have
// said.
TEST(ExportAttachments, LinksSwappedInAfterTheImportAreNotFollowed) {
  cv_testkit::TempDir home;
  // Resolved first because the temporary folder may itself lie behind a link; the only links on
  // the way are then the ones made below.
  const fs::path messages = fs::canonical(home.path()) / "Messages";
  const fs::path outside = fs::canonical(home.path()) / "outside";
  fs::create_directories(messages / "Attachments/aa");
  fs::create_directories(messages / "Attachments/bb");
  fs::create_directories(outside);
  write_file(outside / "secret.jpg", "secret");
  write_file(messages / "Attachments/ok.jpg", "inside");
  write_file(messages / "Attachments/aa/a.jpg", "inside too");
  write_file(messages / "Attachments/bb/b.jpg", "inside too");
  fs::create_directories(messages / "Attachments/cc");
  write_file(messages / "Attachments/cc/c.jpg", "inside too");

  cv_testkit::ArchiveBuilder b;
  b.conversation(1);
  auto& m = b.message(1, 1, std::nullopt);
  // One file for each case: 21 stays untouched, 22 gets a link in place of its folder, 23 becomes
  // a link itself, and 24 loses its folder to a plain file.
  const std::pair<int64_t, fs::path> files[] = {{21, messages / "Attachments/ok.jpg"},
                                                {22, messages / "Attachments/aa/a.jpg"},
                                                {23, messages / "Attachments/bb/b.jpg"},
                                                {24, messages / "Attachments/cc/c.jpg"}};
  for (const auto& [id, path] : files) {
    b.attachment(id, FileStatus::Present, path.filename().string(), path.string());
    m.attachments.push_back(cv_model::AttachmentId(id));
  }
  const auto archive = b.build();

  // After the import: the folder aa leads outside, b.jpg is a link to the secret.
  fs::rename(messages / "Attachments/aa", home / "aa-moved");
  fs::create_symlink(outside, messages / "Attachments/aa");
  // Renamed so that aa/a.jpg leads to a real file through the link. Otherwise 22 would be missing
  // merely because nothing has that name, and the test would pass even if links were followed.
  fs::rename(outside / "secret.jpg", outside / "a.jpg");
  fs::remove(messages / "Attachments/bb/b.jpg");
  fs::create_symlink(outside / "a.jpg", messages / "Attachments/bb/b.jpg");
  // No link, but no folder either: a copy that failed.
  fs::remove_all(messages / "Attachments/cc");
  // The path to c.jpg now runs through a regular file, which the system reports as "Not a
  // directory". That is an error of the copy, not a link leading outside, so 24 counts as failed
  // and not as missing.
  write_file(messages / "Attachments/cc", "a file");

  cv_testkit::TempDir out;
  auto run = run_export(archive, {}, out.path());
  ASSERT_TRUE(run.summary.ok()) << run.summary.error().display();
  EXPECT_EQ(run.summary->copied, 1u);
  EXPECT_EQ(run.summary->missing, 2u);
  EXPECT_EQ(run.summary->copy_failed, 1u);
  // The two attachments outside the folder share a single warning that lists their ids, placed
  // after the warning for the single failed copy.
  EXPECT_EQ(run.summary->warnings,
            (std::vector<std::string>{
                "attachment 24: copy failed: Not a directory (os error 20)",
                "2 attachments whose file lies outside the Messages folder being read; status "
                "missing (ROWIDs 22, 23)"}));
  std::vector<std::string> copies;
  for (const auto& e : fs::directory_iterator(out / "attachments"))
    copies.push_back(e.path().filename());
  EXPECT_EQ(copies, std::vector<std::string>{"21.jpg"});
  // 22 and 23 were marked present in the archive; the index shows what the export found, not the
  // status from the import.
  EXPECT_EQ(read_file(out / "attachment-index.csv"),
            "id,guid,original_name,mime,bytes,status,message_id,exported_file\r\n"
            "21,a21,ok.jpg,,,copied,1,attachments/21.jpg\r\n"
            "22,a22,a.jpg,,,missing,1,\r\n"
            "23,a23,b.jpg,,,missing,1,\r\n"
            "24,a24,c.jpg,,,copy_failed,1,\r\n");
}
