/*
 * Checks an export from the request's JSON to the finished folder: decoding, validation against an
 * archive and a home folder, day boundaries in time zones, folder names, working folders and the
 * warnings shown at the end. A working folder is made hidden and marked, filled, and then
 * published under a free name or discarded. The folder tests run on real temporary directories,
 * because links, leftover files and held folders decide their results. Expected texts are compared
 * whole, so a change of wording in the code has to be made here too.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "corvane_app/export.hpp"
#include "cv_testkit/archive_builder.hpp"
#include "cv_testkit/temp_dir.hpp"

namespace corvane_app::export_ {
namespace {

namespace fs = std::filesystem;
using cv_testkit::utc;

TEST(ExportRequestDecoding, IsStrict) {
  // The unknown key "extra" is ignored, and the "from" nested in it does not count as a second
  // "from". The absent "to" becomes nullopt.
  auto ok = decode_request(
      R"({"conversationIds":[7,3],"from":"2024-01-01","timezone":"UTC","outputDir":"/x",)"
      R"("includeAttachments":true,"extra":{"from":1}})");
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_EQ(ok->conversation_ids, (std::vector<int64_t>{7, 3}));
  EXPECT_EQ(ok->from, "2024-01-01");
  EXPECT_EQ(ok->to, std::nullopt);
  EXPECT_TRUE(ok->include_attachments);

  // The same request by position: ids, from, to, timezone, output folder, attachments. An optional
  // date is left out with null, not by shortening the array, as the five-element case below shows.
  auto array = decode_request(R"([[1],null,"2024-02-02","Europe/Paris","/y",false])");
  ASSERT_TRUE(array.ok()) << array.error();
  EXPECT_EQ(array->to, "2024-02-02");
  EXPECT_EQ(array->timezone, "Europe/Paris");

  // Each text breaks one rule. 18446744073709551615 is the largest unsigned 64-bit value, so it
  // parses as an integer but does not fit a signed one. A repeated field is refused even when both
  // values agree.
  const std::pair<const char*, const char*> refused[] = {
      {R"({"conversationIds":[1],"timezone":"UTC","timezone":"UTC","outputDir":"/","includeAttachments":false})",
       "duplicate field `timezone`"},
      {R"({"conversationIds":[1.0],"timezone":"UTC","outputDir":"/","includeAttachments":false})",
       "invalid type: floating point `1.0`, expected i64"},
      {R"({"conversationIds":[18446744073709551615],"timezone":"UTC","outputDir":"/","includeAttachments":false})",
       "invalid value: integer `18446744073709551615`, expected i64"},
      {R"({"conversationIds":[1],"outputDir":"/","includeAttachments":false})",
       "missing field `timezone`"},
      {R"({"conversationIds":[1],"timezone":"UTC","outputDir":"/","includeAttachments":"yes"})",
       "invalid type: string \"yes\", expected a boolean"},
      {R"("request")", "invalid type: string \"request\", expected struct ExportRequest"},
      {R"([[1],null,null,"UTC","/"])",
       "invalid length 5, expected struct ExportRequest with 6 elements"},
  };
  for (const auto& [json, problem] : refused) {
    auto r = decode_request(json);
    ASSERT_FALSE(r.ok()) << json;
    EXPECT_EQ(r.error(), problem);
  }
}

// Builds an archive holding conversations 3 and 5, and a home folder with places an export may and
// may not go to. MessagesOld begins with the same letters as Messages but lies beside it, and
// link-to-messages leads into the Messages folder under another name. The member dir must stay
// declared before home, which is initialised from its path.
class Validation : public ::testing::Test {
 protected:
  Validation() {
    cv_testkit::ArchiveBuilder b;
    b.conversation(3);
    b.conversation(5);
    archive = b.build();
    fs::create_directories(home / "Library/Messages/Exports");
    fs::create_directories(home / "Library/MessagesOld");
    fs::create_directories(home / "Documents");
    std::ofstream(home / "file.txt") << "x";
    fs::create_symlink(home / "Library/Messages", home / "link-to-messages");
    context.app_version = "1.0.0";
    context.home = home;
    context.messages_folder = home / "Library/Messages";
    context.started_at = utc(2025, 3, 7, 12);
  }
  // A request that passes validation, which tests then spoil in one respect. The doubled id and
  // the blanks around the zone are deliberate: neither may cause a refusal.
  ExportRequest request(std::vector<int64_t> ids = {5, 5, 3}) {
    ExportRequest r;
    r.conversation_ids = std::move(ids);
    r.timezone = " Europe/Paris ";
    r.output_dir = (home / "Documents").string();
    return r;
  }
  cv_testkit::TempDir dir{"corvane-validation"};
  fs::path home = dir.path() / "home";
  cv_model::Archive archive;
  ExportContext context;
};

TEST_F(Validation, RefusesInOrderWithEachSentence) {
  struct Case {
    // Applied to a fresh valid request, so the refusal can only come from this change.
    std::function<void(ExportRequest&)> change;
    const char* message;
    std::string detail;
  };
  const char* kDates = "Those dates couldn't be used. Choose the dates again.";
  const char* kFolder = "That folder can't be used. Choose another folder for the export.";
  const char* kMessages =
      "Corvane never saves inside the Messages folder. Choose another folder for the export.";
  std::vector<Case> cases = {
      {[](auto& r) { r.conversation_ids.clear(); }, "Choose at least one conversation to export.",
       "export asked for no conversations"},
      {[](auto& r) {
         // Both 4 and 99 are unknown; the detail names the first one in the order of the request.
         r.conversation_ids = {3, 4, 99};
       },
       "One of the chosen conversations isn't available any more. Read your messages again from "
       "the start.",
       "export asked for unknown conversation 4"},
      {[](auto& r) { r.from = " 2024-02-30 "; }, kDates,
       "date \"2024-02-30\": input is out of range"},
      {[](auto& r) { r.to = "March"; }, kDates,
       "date \"March\": input is not a date of the form YYYY-MM-DD"},
      {[](auto& r) { r.from = "2024-03-02", r.to = "2024-03-01"; },
       "The start date is after the end date. Choose the dates again.",
       "from 2024-03-02 is after to 2024-03-01"},
      {[](auto& r) { r.to = "9999-12-31", r.timezone = "UTC"; }, kDates, "no day after 9999-12-31"},
      {[](auto& r) { r.output_dir = "Documents"; }, kFolder,
       "output folder \"Documents\" is not a folder"},
      {[&](auto& r) { r.output_dir = (home / "file.txt").string(); }, kFolder,
       "output folder \"" + (home / "file.txt").string() + "\" is not a folder"},
      {[&](auto& r) { r.output_dir = (home / "Library/Messages/Exports").string(); }, kMessages,
       "output folder is inside ~/Library/Messages"},
      {[&](auto& r) { r.output_dir = (home / "link-to-messages").string(); }, kMessages,
       "output folder is inside ~/Library/Messages"},
  };
  for (const auto& c : cases) {
    // Taken anew for each case, otherwise the changes of earlier cases would pile up and an
    // earlier check would hide the later ones.
    auto r = request();
    c.change(r);
    auto plan = validate(archive, r, context);
    ASSERT_FALSE(plan.ok()) << c.detail;
    EXPECT_EQ(plan.error().message, c.message);
    EXPECT_EQ(plan.error().detail, c.detail);
  }
}

TEST_F(Validation, AcceptsAndComputesTheRange) {
  auto r = request();
  r.from = "2024-03-10";
  r.to = "2024-03-10";
  r.timezone = "America/New_York";
  // Must be accepted: comparing paths as plain text would take MessagesOld for a folder inside
  // Messages. The trailing slash must not matter either.
  r.output_dir = (home / "Library/MessagesOld").string() + "/";
  auto plan = validate(archive, r, context);
  ASSERT_TRUE(plan.ok()) << plan.error().detail;
  // The request's 5, 5, 3 becomes 5, 3: duplicates are dropped and the order of choice is kept,
  // not sorted.
  EXPECT_EQ(plan->chosen, (std::vector<cv_model::ConversationId>{cv_model::ConversationId(5),
                                                                 cv_model::ConversationId(3)}));
  EXPECT_FALSE(plan->zone_unknown);
  // The day on which clocks jump forward is 23 hours long.
  EXPECT_EQ(plan->from_utc, utc(2024, 3, 10, 5));
  // The end is the start of the day after "to", which is also why 9999-12-31 is refused above.
  // Midnight on March 10 is at UTC-5, thus 05:00 UTC; midnight on March 11 is at UTC-4, thus 04:00
  // UTC.
  EXPECT_EQ(plan->to_utc, utc(2024, 3, 11, 4));

  // Wrong case, empty and nonexistent names are not refused. The plan falls back to UTC and sets
  // zone_unknown, the condition for the time zone warning checked further down.
  for (const char* zone : {"europe/paris", "", "Mars/Olympus"}) {
    r = request();
    r.timezone = zone;
    // A date of blanks only counts as no date, so the range stays open at the start.
    r.from = "  ";
    plan = validate(archive, r, context);
    ASSERT_TRUE(plan.ok());
    EXPECT_TRUE(plan->zone_unknown);
    EXPECT_EQ(plan->zone, "UTC");
    EXPECT_EQ(plan->from_utc, std::nullopt);
  }
  // Without a known home folder the Messages-folder check is skipped.
  context.messages_folder.reset();
  r = request();
  r.output_dir = (home / "Library/Messages/Exports").string();
  EXPECT_TRUE(validate(archive, r, context).ok());
}

// The result is the first instant of the local day, in UTC. In New York midnight comes before the
// clock change, so UTC-4 still holds and gives 04:00. In Santiago 00:00 does not exist, and the
// day starts at 01:00 with UTC-3, again 04:00. In Havana midnight occurs twice, at 04:00 and 05:00
// UTC, and the first one counts.
TEST(DayStart, GapsRepeatsAndPlainDays) {
  EXPECT_EQ(day_start({2024, 3, 10}, "UTC"), utc(2024, 3, 10));
  EXPECT_EQ(day_start({2024, 11, 3}, "America/New_York"), utc(2024, 11, 3, 4));
  // Clocks jumped from 00:00 to 01:00 in Santiago on that day.
  EXPECT_EQ(day_start({2023, 9, 3}, "America/Santiago"), utc(2023, 9, 3, 4));
  // Cuba sets clocks back from 01:00 to 00:00: the earlier midnight starts the day.
  EXPECT_EQ(day_start({2024, 11, 3}, "America/Havana"), utc(2024, 11, 3, 4));
}

TEST(FolderNaming, CleansShortensAndFallsBack) {
  // Names are cleaned one by one and then joined with ", ". Slash, colon and question mark turn
  // into dashes, and the leading dot goes, since it would hide the folder.
  EXPECT_EQ(folder_base_name({"A/B", ".Team: Lunch?"}), "A-B, Team- Lunch-");
  // Blanks and dots, and an invisible direction mark, clean to nothing, so the fixed name steps
  // in.
  EXPECT_EQ(folder_base_name({" .. ", "\u200e"}), "Messages");
  // 61 characters whose 58th and 59th are ", ": cut to 57 plus the ellipsis.
  std::string a(57, 'a');
  EXPECT_EQ(folder_base_name({a, "bcd"}), a + "\u2026");
  // Sixty characters still fit, so nothing is cut and no ellipsis is added.
  EXPECT_EQ(folder_base_name({std::string(60, 'x')}), std::string(60, 'x'));
  // Sixty emoji are 240 bytes: the name is cut to stay within the byte budget.
  std::string emoji;
  for (int i = 0; i < 60; ++i) emoji += "\U0001F600";
  // The ellipsis takes 3 of the 100 bytes. The 97 left hold 24 whole emoji of 4 bytes, which is
  // 96; a cut at 97 would split a character and leave invalid UTF-8.
  std::string cut = folder_base_name({emoji}, 100);
  EXPECT_LE(cut.size(), 100u);
  EXPECT_EQ(cut, std::string(emoji, 0, 96) + "\u2026");
  // 23:30 UTC is 08:30 on the next day in Tokyo, so the date depends on the zone.
  EXPECT_EQ(folder_date(utc(2025, 3, 7, 23, 30), "Asia/Tokyo"), "Mar 8, 2025");
  EXPECT_EQ(folder_date(utc(2025, 3, 7, 23, 30), "UTC"), "Mar 7, 2025");
  // Corvane is appended unless the last component is already exactly that; the comparison minds
  // case, so "corvane" gets a subfolder.
  EXPECT_EQ(export_root("/Users/ann/Documents"), "/Users/ann/Documents/Corvane");
  EXPECT_EQ(export_root("/Users/ann/Corvane"), "/Users/ann/Corvane");
  EXPECT_EQ(export_root("/Users/ann/corvane"), "/Users/ann/corvane/Corvane");
  EXPECT_EQ(export_root("/"), "/Corvane");
}

TEST(FolderNaming, FindsAFreeNumberedName) {
  cv_testkit::TempDir dir("corvane-folders");
  fs::path root = dir.path() / "Corvane";
  const std::string base = "Ann \u2014 Mar 7, 2025";
  // Receives the working folder of a failed publish, so that it outlives the lambda and can be
  // inspected and discarded at the end.
  std::optional<WorkingFolder> unpublished;
  // Makes, fills and publishes one export. The checks inside are EXPECT, as the fatal ASSERT forms
  // do not compile in a function that returns a value.
  auto publish = [&]() -> cv_core::Result<fs::path, std::string> {
    auto working = make_working_folder(root, base);
    if (!working.ok()) return fail_text(working.error());
    // Hidden until published, under a name that says whose it is, and
    // marked as Corvane's.
    EXPECT_EQ(working->path().filename().string().rfind("." + base + ".partial-", 0), 0u);
    EXPECT_TRUE(fs::is_regular_file(working->path() / cv_core::OWNED_FOLDER_MARK));
    std::ofstream(working->path() / "messages.csv") << "x";
    auto published = publish_export_folder(*working, root, base);
    if (published.ok()) {
      // A finished export holds what was written, and no mark.
      EXPECT_FALSE(fs::exists(*published / cv_core::OWNED_FOLDER_MARK));
      EXPECT_TRUE(fs::exists(*published / "messages.csv"));
    } else {
      // Moved out before the lambda returns, as the local object would otherwise end here along
      // with its claim on the folder.
      unpublished.emplace(std::move(working).value());
    }
    return published;
  };
  auto first = publish();
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(*first, root / base);
  fs::create_directories(root / (base + " (2)"));
  std::ofstream(root / (base + " (2)") / ".DS_Store") << "x";
  // A plain file blocks its number, so after (2) the search has to go on to (4).
  std::ofstream(root / (base + " (3)")) << "a file";
  // Empty, or holding only Finder's file: taken over.
  EXPECT_EQ(*publish(), root / (base + " (2)"));
  fs::create_directories(root / (base + " (4)"));
  EXPECT_EQ(*publish(), root / (base + " (4)"));
  EXPECT_EQ(*publish(), root / (base + " (5)"));
  // Links to a directory count as taken and are not followed or replaced. With 6 to 999 occupied,
  // and the lower names used up by the exports above, no number is left.
  for (int n = 6; n <= 999; ++n)
    fs::create_symlink("/", root / (base + " (" + std::to_string(n) + ")"));
  auto none = publish();
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "every numbered folder name is taken");
  // The one that found no name is still whole and still marked, for the
  // caller to remove.
  ASSERT_TRUE(unpublished);
  // Exactly one hidden entry may remain, the unpublished one. A second would mean that a
  // successful publish had left its working folder behind.
  size_t hidden = 0;
  for (const auto& e : fs::directory_iterator(root))
    if (e.path().filename().string().front() == '.') {
      ++hidden;
      EXPECT_EQ(e.path(), unpublished->path());
    }
  EXPECT_EQ(hidden, 1u);
  EXPECT_TRUE(fs::exists(unpublished->path() / "messages.csv"));
  EXPECT_TRUE(fs::exists(unpublished->path() / cv_core::OWNED_FOLDER_MARK));
  discard_working_folder(*unpublished);
  for (const auto& e : fs::directory_iterator(root))
    EXPECT_NE(e.path().filename().string().front(), '.') << e.path();
}

TEST(FolderNaming, RemovesOnlyWorkingFoldersNoExportHolds) {
  cv_testkit::TempDir dir("corvane-abandoned");
  fs::path root = dir.path() / "Corvane";
  const std::string base = "Ann \u2014 Mar 7, 2025";
  fs::path abandoned;
  {
    // The object ends with this block while its folder stays on disk, as if its export had stopped
    // halfway. The path is copied out first, because the checks below need it.
    auto gone = make_working_folder(root, base);
    ASSERT_TRUE(gone.ok()) << gone.error();
    abandoned = gone->path();
    fs::create_directories(abandoned / "Attachments");
    std::ofstream(abandoned / "messages.csv") << "every message";
  }
  // Stays alive while the cleaner runs; that is the one difference from the abandoned folder that
  // matters, as both are marked and named alike.
  auto live = make_working_folder(root, base);
  ASSERT_TRUE(live.ok()) << live.error();
  std::ofstream(live->path() / "messages.csv") << "being written";
  // Names of other shapes, a file and a link of the working folders' naming,
  // a folder of the user's of that naming, and a finished export: none of
  // them is this cleaner's.
  const fs::path outside = dir.path() / "outside";
  fs::create_directories(outside);
  std::ofstream(outside / "keep.txt") << "x";
  // The name fits the pattern in full, but the folder was created without the mark, so a fitting
  // name alone must not lead to removal.
  const fs::path users = root / ".Trip photos.partial-0123456789abcdef";
  fs::create_directories(users);
  std::ofstream(users / "beach.jpg") << "the user's photo";
  // Beside the finished name, these miss the pattern narrowly: a suffix that is no hex, capitals,
  // 15 digits, no leading dot, 17 digits. The pattern asks for exactly 16 lower-case hex digits.
  const std::vector<std::string> others = {base,
                                           ".notes.partial-xyz",
                                           ".a.partial-0123456789ABCDEF",
                                           ".a.partial-0123456789abcde",
                                           "a.partial-0123456789abcdef",
                                           ".a.partial-0123456789abcdef0"};
  for (const auto& name : others) fs::create_directories(root / name);
  std::ofstream(root / ".file.partial-0123456789abcdef") << "a file";
  // Following this link while deleting would destroy keep.txt outside the export root.
  fs::create_directory_symlink(outside, root / ".link.partial-0123456789abcdef");

  // The result is the number of folders removed, here only the abandoned one.
  EXPECT_EQ(remove_abandoned_working_folders(root), 1u);
  EXPECT_FALSE(fs::exists(abandoned));
  EXPECT_TRUE(fs::exists(live->path() / "messages.csv"));
  for (const auto& name : others) EXPECT_TRUE(fs::is_directory(root / name)) << name;
  EXPECT_TRUE(fs::is_regular_file(root / ".file.partial-0123456789abcdef"));
  EXPECT_TRUE(fs::is_symlink(root / ".link.partial-0123456789abcdef"));
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));
  EXPECT_TRUE(fs::exists(users / "beach.jpg"));
  // Published, the live folder is no working folder any more.
  auto published = publish_export_folder(*live, root, base);
  ASSERT_TRUE(published.ok()) << published.error();
  EXPECT_EQ(remove_abandoned_working_folders(root), 0u);
  EXPECT_TRUE(fs::exists(*published / "messages.csv"));
}

TEST(ExportResultParts, CrumbsWarningsAndThrottle) {
  // The home folder is cut from the front, and for other volumes the leading "Volumes". The
  // comparison goes by whole components: /Users/annie is not inside /Users/ann and keeps its full
  // path.
  EXPECT_EQ(crumbs("/Users/ann/Documents/Corvane/X", fs::path("/Users/ann")),
            (std::vector<std::string>{"Documents", "Corvane", "X"}));
  EXPECT_EQ(crumbs("/Volumes/Backup/Exports/Corvane/X", fs::path("/Users/ann")),
            (std::vector<std::string>{"Backup", "Exports", "Corvane", "X"}));
  EXPECT_EQ(crumbs("/Users/annie/X", fs::path("/Users/ann")),
            (std::vector<std::string>{"Users", "annie", "X"}));

  cv_export_package::Outcome outcome;
  outcome.attachments = cv_export_package::attachments::Summary{};
  outcome.attachments->copy_failed = 1;
  cv_export_pdf::RenderReport report;
  // Skipped messages are counted under the text of their reason; this one leads to the warning
  // about messages without a date.
  report.counts.skipped["no sent timestamp, so not placeable in the date range"] = 2;
  // Missing glyphs are present on purpose and must add no warning: the expected list holds just
  // the three others.
  report.missing_glyphs = {{U'\U0001F600', 1}};
  outcome.pdf = report;
  EXPECT_EQ(export_warnings(true, outcome),
            (std::vector<std::string>{
                "Times are shown in UTC because the chosen time zone wasn't recognized.",
                "1 attachment couldn't be copied. It is marked in the attachment list.",
                "2 messages have no date, so they couldn't be placed in the chosen dates. The PDF "
                "cover lists them as skipped."}));
  outcome.attachments->copy_failed = 3;
  // The pdf member now holds an error text in place of a report, so the skipped count has to come
  // from outcome.counts, which was unset before.
  outcome.pdf = std::string("renderer failed");
  outcome.counts = cv_model::ExportCounts{};
  outcome.counts->skipped["no sent timestamp, so not placeable in the date range"] = 1;
  EXPECT_EQ(export_warnings(false, outcome),
            (std::vector<std::string>{
                "3 attachments couldn't be copied. They are marked in the attachment list.",
                "1 message has no date, so they couldn't be placed in the chosen dates. The PDF "
                "cover lists them as skipped."}));

  using namespace std::chrono;
  steady_clock::time_point now{};
  // The throttle reads time through the function it is given, so the test moves the clock by
  // changing now, without sleeping.
  ProgressThrottle throttle([&] { return now; });
  // The first step passes at once. The next comes 50 ms later and is dropped, and the one 100 ms
  // after the last passed step gets through.
  EXPECT_TRUE(throttle.pass(0, 5));
  now += milliseconds(50);
  EXPECT_FALSE(throttle.pass(1, 5));
  now += milliseconds(50);
  EXPECT_TRUE(throttle.pass(2, 5));
  now -= milliseconds(500);  // a clock that went back drops the step
  EXPECT_FALSE(throttle.pass(3, 5));
  // The last step, 5 of 5, passes whatever the clock says; otherwise the progress shown could stop
  // short of the end.
  EXPECT_TRUE(throttle.pass(5, 5));
}

}  // namespace
}  // namespace corvane_app::export_
