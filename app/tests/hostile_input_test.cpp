// Crafted and damaged Messages folders through the whole import and export,
// as a new user's folder could hold them: what each one gives, and that the
// folder being read is left exactly as it was.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "corvane_app/import_workflow.hpp"
#include "corvane_app/loaded.hpp"
#include "corvane_app/logging.hpp"
#include "corvane_app/message_workflows.hpp"
#include "cv_testkit/chat_db.hpp"
#include "cv_testkit/folder_state.hpp"
#include "cv_testkit/mac_home.hpp"
#include "cv_testkit/message_rows.hpp"
#include "fs_util.hpp"
#include "test_app.hpp"

namespace corvane_app::testing {
namespace {

namespace fs = std::filesystem;
namespace rows = cv_testkit::message_rows;
using nlohmann::json;

// The renderer returns the four bytes "%PDF" in place of a laid-out document, so exports here
// exercise reading and copying without real PDF work.
WorkflowHooks quiet_hooks() {
  WorkflowHooks h;
  h.emit = [](std::string_view, const std::string&) -> std::optional<std::string> {
    return std::nullopt;
  };
  h.renderer = [](const cv_model::Archive&, const cv_export_package::ExportSelection&,
                  const cv_model::ExportOptions&,
                  const cv_export_pdf::PdfOptions&) -> cv_core::Result<cv_export_pdf::Rendered> {
    cv_export_pdf::Rendered out;
    out.pdf = {'%', 'P', 'D', 'F'};
    return out;
  };
  return h;
}

// The constructor prepares the folders but no database. Each test writes its own chat.db and then
// imports, because what is under test is the state of the folder at import time.
class HostileInput : public ::testing::Test {
 protected:
  HostileInput() : t(message_workflows(quiet_hooks())) {
    fs::create_directories(messages() / "Attachments");
    fs::create_directories(t.platform.home / "Documents");
  }

  fs::path messages() const { return t.platform.messages_db.parent_path(); }
  // Dereferences the current state without a check, so a test must first assert that an import
  // resolved.
  const cv_model::Archive& archive() const { return t.state.current()->archive; }

  Answer import() { return t.call("import_messages"); }
  // The reader's warning lines of the last import.
  std::vector<std::string> reader_lines(const logging::Capture& log) const {
    std::vector<std::string> out;
    for (const auto& line : log.lines("reader")) out.push_back(line.message);
    return out;
  }

  // Must stay declared before home, which is initialised from t.platform.home and is destroyed
  // first.
  TestApp t;
  // The reader finds "~/" and the default Messages folder through HOME.
  cv_testkit::ScopedHome home{t.platform.home};
};

// Matches the whole line, so the count, the wording and the ROWID list in a warning are all
// pinned.
bool has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST_F(HostileInput, OnlyFilesInsideTheMessagesFolderAreCopied) {
  // The file really exists in the home folder, so a "missing" status below comes from where it
  // lies, not from its absence.
  const fs::path secret = t.platform.home / "secret.key";
  std::ofstream(secret) << "private key";
  std::ofstream(messages() / "Attachments/ok.jpg") << "jpeg";
  fs::create_directories(messages() / "Attachments/bb/01");
  std::ofstream(messages() / "Attachments/bb/01/x.jpeg") << "jpeg too";
  fs::create_symlink(secret, messages() / "Attachments/link.jpg");

  // Row 5 gives the length 5 explicitly to keep the embedded NUL; a plain literal would end there.
  // Row 6 climbs out of 01 and back in, so it stays inside the folder. Row 7 climbs from
  // Attachments through Messages and Library to the home folder, reaching the same secret as rows
  // 2 and 3, yet is expected as "unknown" because of how its path is written.
  struct Case {
    int64_t id;
    std::string stored;
    const char* status;  // in attachment-index.csv
  } cases[] = {
      {1, "~/Library/Messages/Attachments/ok.jpg", "copied"},
      {2, secret.string(), "missing"},
      {3, "~/secret.key", "missing"},
      {4, "~/Library/Messages/Attachments/link.jpg", "missing"},
      {5, secret.string() + std::string("\0.jpg", 5), "unknown"},
      {6, "~/Library/Messages/Attachments/bb/01/../01/x.jpeg", "copied"},
      {7, "~/Library/Messages/Attachments/../../../secret.key", "unknown"},
  };
  int64_t chat = 0;
  {
    auto db = cv_testkit::ChatDb::create(t.platform.messages_db);
    int64_t ann = db.add_handle("ann@example.com");
    chat = db.add_chat("ann@example.com", {ann});
    // The text is U+FFFC, the placeholder character Messages puts where an attachment stands. All
    // the cases hang on this one message.
    int64_t message = db.add_message(rows::received("\xEF\xBF\xBC", 700000000000000000, ann), chat);
    for (const auto& c : cases)
      db.add_attachment(
          {{"ROWID", c.id}, {"filename", c.stored}, {"transfer_state", 5}, {"mime_type", "x/y"}},
          message);
  }
  // Taken once the database is written and its handle has gone out of scope, so any later
  // difference comes from the import or the export.
  const auto before = cv_testkit::folder_state(messages());

  logging::Capture log;
  ASSERT_TRUE(import().resolved);
  auto warnings = reader_lines(log);
  EXPECT_TRUE(has(warnings,
                  "3 attachments whose file lies outside the Messages folder being read; status "
                  "missing (ROWIDs 2, 3, 4)"))
      << json(warnings).dump();
  EXPECT_TRUE(has(warnings,
                  "2 attachments whose stored path could not be resolved safely; status unknown "
                  "(ROWIDs 5, 7)"))
      << json(warnings).dump();

  json request = {{"conversationIds", {chat}},
                  {"timezone", "UTC"},
                  {"outputDir", (t.platform.home / "Documents").string()},
                  {"includeAttachments", true}};
  Answer exported = t.call("export_messages", json{{"request", request}}.dump());
  ASSERT_TRUE(exported.resolved) << exported.json;
  fs::path folder = json::parse(exported.json)["folder"].get<std::string>();

  std::ifstream index(folder / "attachment-index.csv");
  std::string header, line;
  // Skips the column names, which std::stoll below could not parse.
  std::getline(index, header);
  std::map<int64_t, std::string> statuses;
  while (std::getline(index, line)) {
    std::vector<std::string> cells;
    std::stringstream split(line);
    // Splits on bare commas without CSV quoting; a quoted comma would change the cell count and
    // stop at the assertion. Cell 0 holds the ROWID and cell 5 the status.
    for (std::string cell; std::getline(split, cell, ',');) cells.push_back(cell);
    ASSERT_EQ(cells.size(), 8u) << line;
    statuses[std::stoll(cells[0])] = cells[5];
  }
  // A ROWID absent from the index yields an empty string from operator[], so a dropped row fails
  // here as well.
  for (const auto& c : cases) EXPECT_EQ(statuses[c.id], c.status) << c.stored;
  std::vector<std::string> copies;
  for (const auto& e : fs::directory_iterator(folder / "attachments"))
    copies.push_back(e.path().filename().string());
  // Directory iteration has no set order. The expected names are the ROWID plus the stored
  // extension, so just rows 1 and 6 left a copy.
  std::sort(copies.begin(), copies.end());
  EXPECT_EQ(copies, (std::vector<std::string>{"1.jpg", "6.jpeg"}));

  EXPECT_EQ(cv_testkit::folder_state(messages()), before);
}

TEST_F(HostileInput, OneOddDateDecidesNothingAndIsNamed) {
  const double inf = std::numeric_limits<double>::infinity();
  using cv_model::TimeUnit;
  // In each case the first two dates agree and the third is the odd one, which must neither change
  // the unit nor be converted. For example, 500000000 among nanoseconds would read as half a
  // second after the start of 2001.
  struct Case {
    const char* what;
    std::vector<cv_testkit::Value> dates;  // ROWIDs 1, 2, 3
    TimeUnit unit;
  } cases[] = {
      {"infinity among seconds", {int64_t{700000000}, int64_t{710000000}, inf}, TimeUnit::Seconds},
      {"nanoseconds among seconds",
       {int64_t{700000000}, int64_t{710000000}, int64_t{10000000000000}},
       TimeUnit::Seconds},
      {"seconds among nanoseconds",
       {int64_t{700000000000000000}, int64_t{710000000000000000}, int64_t{500000000}},
       TimeUnit::Nanoseconds},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts each case from an empty folder, so no database or side file of the previous case is
    // read.
    fs::remove_all(messages());
    fs::create_directories(messages());
    {
      auto db = cv_testkit::ChatDb::create(t.platform.messages_db);
      int64_t ann = db.add_handle("ann@example.com");
      int64_t chat = db.add_chat("ann@example.com", {ann});
      int64_t id = 0;
      for (const auto& date : c.dates)
        db.add_message({{"ROWID", ++id}, {"text", "hi"}, {"handle_id", ann}, {"date", date}}, chat);
    }
    const auto before = cv_testkit::folder_state(messages());
    logging::Capture log;
    ASSERT_TRUE(import().resolved);
    EXPECT_EQ(archive().schema.date_unit, c.unit);
    // Maps each ROWID to whether its message kept a date; the row with the odd date must still be
    // imported, just undated.
    std::map<int64_t, bool> dated;
    for (const auto& m : archive().messages) dated[m.id.value] = m.sent.utc.has_value();
    EXPECT_EQ(dated, (std::map<int64_t, bool>{{1, true}, {2, true}, {3, false}}));
    EXPECT_TRUE(has(reader_lines(log),
                    "1 rows with a date that does not fit the database's date unit; date left "
                    "empty (ROWIDs 3)"))
        << json(reader_lines(log)).dump();
    EXPECT_EQ(cv_testkit::folder_state(messages()), before);
  }
}

// Four kinds of unreadable chat.db must all give the same "not read" sentence, leave something in
// the log and leave the folder as it was.
TEST_F(HostileInput, ADamagedDatabaseIsNotReportedAsMissingAccess) {
  const fs::path db = t.platform.messages_db;
  struct Case {
    const char* what;
    std::function<void()> arrange;
  } cases[] = {
      {"random bytes",
       [&] {
         // A fixed seed and wrapping unsigned arithmetic give the same 8192 bytes on every run;
         // the shift keeps the top byte of each 32-bit value.
         std::string bytes;
         uint32_t x = 12345;
         for (int i = 0; i < 8192; ++i)
           bytes += static_cast<char>((x = x * 1103515245 + 12345) >> 24);
         std::ofstream(db, std::ios::binary) << bytes;
       }},
      {"a truncated database",
       [&] {
         // The temporary ChatDb is gone at the end of this statement, before the file is cut. The
         // 1000 bytes left still include SQLite's 100-byte header, so the start looks like a
         // database.
         cv_testkit::ChatDb::create(db).add_handle("ann@example.com");
         fs::resize_file(db, 1000);
       }},
      {"a folder named chat.db", [&] { fs::create_directories(db / "inner"); }},
      {"a link to a text file",
       [&] {
         std::ofstream(t.platform.home / "notes.txt") << "just some notes";
         fs::create_symlink(t.platform.home / "notes.txt", db);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(messages());
    fs::create_directories(messages());
    c.arrange();
    const auto before = cv_testkit::folder_state(messages());
    logging::Capture log;
    Answer a = import();
    EXPECT_FALSE(a.resolved);
    // Answers carry JSON text, so the sentence is compared in its quoted form.
    EXPECT_EQ(a.json, js(std::string(import::kNotReadSentence)));
    EXPECT_FALSE(log.lines("import_messages").empty());
    EXPECT_EQ(cv_testkit::folder_state(messages()), before);
  }
}

TEST_F(HostileInput, AWalDatabaseWithoutItsLogIsReadWithoutCreatingOne) {
  {
    // The inner scope ends the writer's connection. SQLite removes the log when the last
    // connection closes, while the database header stays marked as WAL, which is the state this
    // test needs.
    auto db = cv_testkit::ChatDb::create(t.platform.messages_db, cv_testkit::ChatDbLayout::modern(),
                                         cv_testkit::JournalMode::Wal);
    int64_t ann = db.add_handle("ann@example.com");
    db.add_message(rows::received("hello", 700000000000000000, ann), db.add_chat("c", {ann}));
  }
  ASSERT_FALSE(fs::exists(t.platform.messages_db.string() + "-wal"));
  const auto before = cv_testkit::folder_state(messages());
  Answer a = import();
  ASSERT_TRUE(a.resolved) << a.json;
  EXPECT_FALSE(archive().source.wal_present);
  EXPECT_EQ(archive().messages.size(), 1u);
  // An ordinary open of a WAL database can create "-wal" and "-shm" files beside it; either would
  // show up as a difference here.
  EXPECT_EQ(cv_testkit::folder_state(messages()), before);
}

TEST_F(HostileInput, HugeArgumentsAreCutInTheLog) {
  const std::string huge(10 * 1024 * 1024, 'a');
  logging::Capture log;
  // The answers are ignored, as the log is what counts. The four calls send the 10 MiB value bare,
  // inside a path, as a state name and as a folder to open.
  t.call("set_source_folder", json{{"path", huge}}.dump());
  t.call("set_source_folder", json{{"path", "/" + huge + "/chat.db"}}.dump());
  t.call("set_onboarding_state", json{{"state", huge}}.dump());
  t.call("open_folder", json{{"path", "/" + huge}}.dump());
  auto lines = log.lines();
  ASSERT_GE(lines.size(), 4u);
  for (const auto& line : lines) {
    EXPECT_LT(line.message.size(), 1024u) << line.area;
    EXPECT_NE(line.message.find(" bytes cut)"), std::string::npos) << line.message;
  }
  // With a limit of 256 bytes, 300 bytes leave 44 cut; the quotes are not counted.
  EXPECT_EQ(detail::quoted(std::string(300, 'b')),
            '"' + std::string(256, 'b') + "\" (+44 bytes cut)");
  // A cut never splits a character.
  EXPECT_EQ(detail::clipped(std::string(255, 'c') + "\xC3\xA9"),
            std::string(255, 'c') + " (+2 bytes cut)");
}

}  // namespace
}  // namespace corvane_app::testing
