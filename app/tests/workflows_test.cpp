// The workflow commands end to end: through the dispatcher, on generated
// chat.db files and Contacts folders in a temporary home.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "corvane_app/dispatcher.hpp"
#include "corvane_app/export.hpp"
#include "corvane_app/import_workflow.hpp"
#include "corvane_app/logging.hpp"
#include "corvane_app/message_workflows.hpp"
#include "corvane_app/settings.hpp"
#include "cv_core/sqlite.hpp"
#include "cv_testkit/chat_db.hpp"
#include "cv_testkit/contacts_db.hpp"
#include "cv_testkit/mac_home.hpp"
#include "cv_testkit/message_rows.hpp"
#include "hung_folder.hpp"
#include "test_app.hpp"

namespace corvane_app::testing {
namespace {

namespace fs = std::filesystem;
namespace rows = cv_testkit::message_rows;
using nlohmann::json;

// Nanoseconds since 2001 of a UTC civil time, as modern databases store dates.
int64_t apple_ns(int y, unsigned mo, unsigned d, unsigned h = 12) {
  // The result is dereferenced unchecked, so callers must pass a valid date.
  auto at = cv_core::UtcInstant::from_civil(y, mo, d, h);
  // Noon on 2 January 2001 is 129,600 seconds after the epoch and gives 129,600,000,000,000.
  return (at->unix_seconds() - cv_core::kAppleEpochUnixSeconds) * 1'000'000'000LL;
}

// A one-shot gate: the worker waits at `pass` until the test opens it; the
// test can wait until a worker arrived.
class Gate {
 public:
  // The arrival is counted before the wait, so `wait_arrived` can see a worker that is still held.
  // Once the gate is open, later callers pass without stopping. A gate that is never opened holds
  // its worker for good.
  void pass() {
    std::unique_lock lock(m_);
    ++arrived_;
    cv_.notify_all();
    cv_.wait(lock, [&] { return open_; });
  }
  // Arrivals are never subtracted, so this returns at once if enough workers came earlier. `n`
  // counts arrivals, not workers waiting at this moment.
  void wait_arrived(int n = 1) {
    std::unique_lock lock(m_);
    cv_.wait(lock, [&] { return arrived_ >= n; });
  }
  void open() {
    std::lock_guard lock(m_);
    open_ = true;
    // Both kinds of waiter share one condition variable, hence `notify_all`: waking a single
    // thread could pick one whose condition is still false.
    cv_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  int arrived_ = 0;
  bool open_ = false;
};

// What the hooks saw, shared with the workflows.
struct Seen {
  // Held by the hooks while they write `events`, `order` and `reads`. The tests set the other
  // fields, and clear or read these directly, only while no hook is using them.
  std::mutex m;
  std::vector<std::pair<std::string, std::string>> events;
  std::vector<std::string> order;  // "read" and "render" as they happened
  // Counts every call of the read hook, including those that then fail.
  int reads = 0;
  // A null gate means that the hook doesn't stop.
  std::shared_ptr<Gate> read_gate, render_gate;
  std::optional<std::string> emit_failure;
  std::optional<std::string> read_failure;
  std::optional<cv_contacts::Error> contacts_failure;
  bool real_renderer = false;
  std::optional<std::string> render_failure;
  fs::path contacts_dir;

  // Takes `m` itself, and `std::mutex` can't be locked twice by one thread, so a caller must have
  // released it.
  void note(const std::string& what) {
    std::lock_guard lock(m);
    order.push_back(what);
  }
  // Lists the phases in the order they were sent. Only neighbouring "pdf" entries are folded into
  // one; the two "attachments" events of an export stay separate.
  std::vector<std::string> phases() {
    std::lock_guard lock(m);
    std::vector<std::string> out;
    for (const auto& [name, payload] : events) {
      std::string phase = json::parse(payload)["phase"];
      // A render that takes long sends "pdf" again and again.
      if (phase == "pdf" && !out.empty() && out.back() == "pdf") continue;
      out.push_back(std::move(phase));
    }
    return out;
  }
  // The payload of the first event of a phase.
  std::string first(const std::string& phase) {
    // Gives the stored payload text unparsed, so a test can compare it to the byte. Without a
    // matching event the result is an empty string, which fails such a comparison.
    std::lock_guard lock(m);
    for (const auto& [name, payload] : events)
      if (json::parse(payload)["phase"] == phase) return payload;
    return {};
  }
};

// Each lambda holds its own reference to `seen` and reads the fields when called. A test can
// therefore change a gate or a failure after the app was built, and the next call follows it.
WorkflowHooks hooks_for(std::shared_ptr<Seen> seen) {
  WorkflowHooks h;
  h.emit = [seen](std::string_view name, const std::string& payload) -> std::optional<std::string> {
    std::lock_guard lock(seen->m);
    // A failed event is not recorded, so `phases()` doesn't show it.
    if (seen->emit_failure) return seen->emit_failure;
    seen->events.emplace_back(std::string(name), payload);
    return std::nullopt;
  };
  h.load_contacts = [seen]() -> cv_contacts::Result<cv_contacts::ContactsIndex> {
    if (seen->contacts_failure) return cv_core::fail(*seen->contacts_failure);
    return cv_contacts::ContactsIndex::load_dir(seen->contacts_dir);
  };
  h.read_archive =
      [seen](cv_core::sqlite::Connection& db, const cv_model::SchemaInfo& schema,
             cv_model::SourceInfo source,
             const cv_messages::ReadOptions& options) -> cv_core::Result<cv_model::Archive> {
    {
      // The lock ends with this block. `note` below takes the same mutex, and waiting at the gate
      // with it held would block the other hooks and `phases()`.
      std::lock_guard lock(seen->m);
      ++seen->reads;
    }
    seen->note("read");
    // The read is counted and noted before the gate, so a test sees it while it is still held.
    if (seen->read_gate) seen->read_gate->pass();
    if (seen->read_failure)
      return cv_core::fail(cv_core::Error(*seen->read_failure).context("reading handles"));
    return cv_messages::read_archive(db, schema, std::move(source), options);
  };
  h.renderer = [seen](
                   const cv_model::Archive& archive, const cv_export_package::ExportSelection& s,
                   const cv_model::ExportOptions& o,
                   const cv_export_pdf::PdfOptions& p) -> cv_core::Result<cv_export_pdf::Rendered> {
    // Here the gate comes before the note. A refresh that wrongly ran beside a held export would
    // thus put its "read" ahead of "render", which is what the order check in the refresh test
    // catches.
    if (seen->render_gate) seen->render_gate->pass();
    seen->note("render");
    if (seen->render_failure) return cv_core::fail(*seen->render_failure);
    if (seen->real_renderer) return cv_export_pdf::render_transcript(archive, s, o, p);
    cv_export_pdf::Rendered out;
    // Four bytes are enough for the export to write a `transcript.pdf`, and 3 is the page count
    // that the result and the log must then repeat.
    out.pdf = {'%', 'P', 'D', 'F'};
    out.report.pages = 3;
    return out;
  };
  return h;
}

// Runs the real commands on files in a temporary home. Only events, Contacts loading, archive
// reading and rendering pass through the hooks, and reading still ends in the real reader unless a
// failure is set.
class Workflows : public ::testing::Test {
 protected:
  // Members are initialised in the order they are declared, so `seen` must stay above `t`: the
  // hooks copy the pointer here.
  Workflows() : seen(std::make_shared<Seen>()), t(message_workflows(hooks_for(seen))) {
    seen->contacts_dir = t.platform.home / "Library/Application Support/AddressBook";
    // Makes the folder but no database, so a test that doesn't call `seed` finds a Mac without
    // messages.
    fs::create_directories(t.platform.messages_db.parent_path());
    fs::create_directories(t.platform.home / "Documents");
  }

  // Two conversations: Ann one to one (a photo, a tapback and a reply), and
  // the group "Book club".
  void seed(cv_testkit::JournalMode mode = cv_testkit::JournalMode::Delete) {
    // Seven rows are added below: five in Ann's chat and two in the group. Five count as messages;
    // the tapback and the renaming of the group do not.
    auto db = cv_testkit::ChatDb::create(t.platform.messages_db, cv_testkit::ChatDbLayout::modern(),
                                         mode);
    ann = db.add_handle("+1 (555) 010-0100");
    bob = db.add_handle("bob@example.com");
    chat_ann = db.add_chat("+15550100100", {ann});
    chat_group = db.add_chat("chat123", {ann, bob}, {{"display_name", "Book club"}, {"style", 43}});
    // The fixed GUID "G1" is what the tapback and the reply below point to.
    first = db.add_message(
        rows::with(rows::received("hello", apple_ns(2024, 3, 5), ann), {{"guid", "G1"}}), chat_ann);
    db.add_message(rows::sent("hi back", apple_ns(2024, 3, 6)), chat_ann);
    db.add_message(rows::tapback(2000, "G1", apple_ns(2024, 3, 6, 13), ann), chat_ann);
    db.add_message(rows::reply("indeed", apple_ns(2024, 3, 7), ann, "G1"), chat_ann);
    fs::create_directories(t.platform.home / "Library/Messages/Attachments");
    // The text is 10 bytes long, in line with `total_bytes` below. The file has to exist for the
    // attachment to be counted as present.
    std::ofstream(t.platform.home / "Library/Messages/Attachments/photo.jpg") << "jpeg bytes";
    // The text is the single character U+FFFC, the placeholder for an attachment, so the message
    // has no words of its own.
    int64_t with_photo =
        db.add_message(rows::received("\xEF\xBF\xBC", apple_ns(2024, 3, 8), ann), chat_ann);
    db.add_attachment({{"filename", "~/Library/Messages/Attachments/photo.jpg"},
                       {"mime_type", "image/jpeg"},
                       {"transfer_name", "photo.jpg"},
                       {"total_bytes", 10},
                       {"transfer_state", 5}},
                      with_photo);
    db.add_message(rows::received("see you", apple_ns(2024, 4, 1), bob), chat_group);
    // The renaming is the newest row of the group, which the preview with a limit of 1 relies on.
    db.add_message(rows::group_event(2, 0, apple_ns(2024, 4, 2), 0, "Readers"), chat_group);
  }

  // A rejection is reported but doesn't stop the test; the caller then goes on with a null value.
  json ok(const std::string& command, const std::string& args = "{}") {
    Answer a = t.call(command, args);
    EXPECT_TRUE(a.resolved) << command << ": " << a.json;
    return a.resolved ? json::parse(a.json) : json();
  }
  // Returns the rejection with its JSON quoting removed. If the command succeeded, the test is
  // marked as failed and the result is empty.
  std::string refused(const std::string& command, const std::string& args = "{}") {
    Answer a = t.call(command, args);
    EXPECT_FALSE(a.resolved) << command << ": " << a.json;
    return a.resolved ? "" : json::parse(a.json).get<std::string>();
  }
  std::string export_args(const std::string& extra = "") {
    json r = {{"conversationIds", {chat_ann, chat_group}},
              {"timezone", "Europe/Zurich"},
              {"outputDir", (t.platform.home / "Documents").string()},
              {"includeAttachments", true}};
    json patch = extra.empty() ? json::object() : json::parse(extra);
    // Keys in `extra` replace whole values at the top level of the request: a new
    // `conversationIds` list takes the place of the old one and is not merged with it.
    r.update(patch);
    return json{{"request", r}}.dump();
  }

  // Imports, then starts an export that holds `export_lock` in its
  // transcript until the test opens `seen->render_gate`.
  std::future<Answer> start_held_export() {
    seed();
    ok("import_messages");
    // Set before the dispatch, since the hook looks at the pointer only when rendering starts.
    seen->render_gate = std::make_shared<Gate>();
    auto reply = std::make_shared<RecordingReply>();
    auto answer = reply->future();
    // Unlike `t.call`, this doesn't wait for the answer. The arrival at the gate then proves that
    // the export is in its transcript, so what the caller starts next really meets a running
    // export. The caller has to open the gate, or the export never ends.
    EXPECT_TRUE(dispatch(t.app, "export_messages", export_args(), reply));
    seen->render_gate->wait_arrived();
    return answer;
  }

  std::shared_ptr<Seen> seen;
  TestApp t;
  // The reader finds "~/" and the default Messages folder through HOME.
  cv_testkit::ScopedHome home{t.platform.home};
  int64_t ann = 0, bob = 0, chat_ann = 0, chat_group = 0, first = 0;
};

TEST_F(Workflows, ImportAnnouncesItsPhasesAndPublishesTheSummary) {
  seed();
  logging::Capture log;
  json summary = ok("import_messages");
  EXPECT_EQ(seen->phases(), (std::vector<std::string>{"snapshot", "read", "index"}));
  EXPECT_EQ(seen->events[0],
            (std::pair<std::string, std::string>{"import-progress", R"({"phase":"snapshot"})"}));
  // The zone comes from `FakePlatform::time_zone_name`, so the result doesn't depend on the
  // machine.
  EXPECT_EQ(summary["timezone"], "Europe/Zurich");
  EXPECT_EQ(summary["totals"]["conversations"], 2);
  EXPECT_EQ(summary["totals"]["messages"], 5);  // no tapback, no group event
  EXPECT_EQ(summary["totals"]["attachmentsPresent"], 1);
  // The order is not by name: Ann stays second also in the Contacts test, where she is called "Ann
  // Smith".
  EXPECT_EQ(summary["conversations"][0]["name"], "Book club");
  EXPECT_EQ(summary["conversations"][0]["detail"], "+1 (555) 010-0100 \u00b7 bob@example.com");
  EXPECT_EQ(summary["conversations"][1]["service"], "iMessage");
  EXPECT_EQ(ok("list_conversations"), summary["conversations"]);

  auto lines = log.lines("import_messages");
  ASSERT_EQ(lines.size(), 1u);
  // `rfind` from position 0 tests for a prefix; the time at the end of the line varies. The 7 rows
  // include the tapback and the group event that the 5 messages leave out.
  EXPECT_EQ(lines[0].message.rfind(
                "read 2 conversations, 7 rows from " + t.platform.messages_db.string() + " in ", 0),
            0u)
      << lines[0].message;
  // The private copy is the user's only.
  struct stat st {};
  ASSERT_EQ(::stat((t.platform.data_dir / "snapshots").c_str(), &st), 0);
  // The mask drops the file type bits and keeps the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(fs::exists(t.platform.data_dir / "snapshots/current.db"));

  // A later call reads again and replaces the archive.
  ok("import_messages");
  EXPECT_EQ(seen->reads, 2);
}

// What an import killed during its copy, or an export killed during a
// picture's conversion, left in the temporary folder goes at the start of the
// next import, and only that: a folder of that naming that is not marked as
// Corvane's stays.
TEST_F(Workflows, AnImportFirstRemovesTheCopiesKilledImportsLeft) {
  seed();
  cv_testkit::TempDir tmp("corvane-import-tmp");
  // Points the temporary folder at `tmp`, so the clean-up meets only the folders made here.
  // Declared after `tmp`, it is undone before that folder is removed.
  cv_testkit::ScopedEnv scoped_tmp("TMPDIR", tmp.path());
  // Two pairs follow, one for each naming. Within a pair both names fit the pattern, so only the
  // mark file can decide which one goes.
  const fs::path left = tmp / "corvane-source-k1LLed";
  const fs::path users = tmp / "corvane-source-MyOwn1";
  const fs::path preview_left = tmp / "corvane-preview-00000000deadbeef";
  const fs::path preview_users = tmp / "corvane-preview-0123456789abcdef";
  for (const auto& folder : {left, users, preview_left, preview_users}) {
    fs::create_directories(folder);
    std::ofstream(folder / "chat.db") << "messages";
  }
  // The mark holds the name of the folder it lies in, and the test writes it for the two leftovers
  // alone.
  std::ofstream(left / cv_core::OWNED_FOLDER_MARK) << left.filename().string();
  std::ofstream(preview_left / cv_core::OWNED_FOLDER_MARK) << preview_left.filename().string();
  logging::Capture log;
  ok("import_messages");
  EXPECT_FALSE(fs::exists(left));
  EXPECT_FALSE(fs::exists(preview_left));
  EXPECT_TRUE(fs::exists(users / "chat.db"));
  EXPECT_TRUE(fs::exists(preview_users / "chat.db"));
  EXPECT_EQ(log.lines("snapshot"),
            (std::vector<logging::CapturedLine>{
                {"INFO", "snapshot",
                 "removed the private copy \"" + left.string() +
                     "\" that an interrupted import left"},
                {"INFO", "snapshot",
                 "removed the preview folder \"" + preview_left.string() +
                     "\" that an interrupted export left"}}));
}

// An export also first removes what a killed export's conversions left, with
// the process that left it gone and the app never started again between.
TEST_F(Workflows, AnExportFirstRemovesTheConversionsKilledExportsLeft) {
  seed();
  // An import clears such leftovers too. It runs before the folder is made, so only the export
  // below can have removed it.
  ok("import_messages");
  cv_testkit::TempDir tmp("corvane-export-tmp");
  cv_testkit::ScopedEnv scoped_tmp("TMPDIR", tmp.path());
  const fs::path left = tmp / "corvane-preview-00000000deadbeef";
  fs::create_directories(left);
  std::ofstream(left / "preview.jpg") << "a photo";
  std::ofstream(left / cv_core::OWNED_FOLDER_MARK) << left.filename().string();
  logging::Capture log;
  ok("export_messages", export_args());
  EXPECT_FALSE(fs::exists(left));
  // Being the first line of the export shows that the clean-up comes before the rest of its logged
  // work.
  EXPECT_EQ(log.lines("export_messages").front().message,
            "removed the preview folder \"" + left.string() + "\" that an interrupted export left");
}

// Every import and export cleans up after killed exports in each folder ever
// exported to; one on a share that stops answering must not hold them up.
TEST_F(Workflows, AFolderThatDoesNotAnswerHoldsUpNoImportOrExport) {
  seed();
  using Clock = std::chrono::steady_clock;
  auto timed = [&](const std::string& command, const std::string& args) {
    auto start = Clock::now();
    ok(command, args);
    return Clock::now() - start;
  };
  // Both commands are timed first without the stuck folder, so the limits below follow the speed
  // of the machine.
  const auto import_alone = timed("import_messages", "{}");
  const auto export_alone = timed("export_messages", export_args());
  {
    // Its clean-up is over, and the next command starts its own.
    export_::BackgroundSweep settled(t.platform.data_dir, "test");
    EXPECT_TRUE(settled.wait_for(std::chrono::seconds(30)));
  }

  const fs::path share = t.root / "share/Corvane";
  fs::create_directories(share);
  // Puts the folder on the list that the clean-ups work through; an unlisted folder would not be
  // visited. It is created and recorded before it starts to hang.
  export_::record_pending_export(t.platform.data_dir, share, [] {});
  HungFolder hung(share);
  // Held up, a command would wait for as long as the folder hangs, which is
  // until the end of this test. Each one does wait for the stuck clean-up
  // for `kPendingSweepWait` as it ends; the rest is slack for a loaded
  // machine, where a second over that wait was not always enough.
  const auto slack = export_::kPendingSweepWait + std::chrono::seconds(5);
  EXPECT_LT(timed("import_messages", "{}"), import_alone + slack);
  EXPECT_LT(timed("export_messages", export_args()), export_alone + slack);
  // Two commands ran, but the folder was reached once: the second one doesn't start another
  // clean-up next to the stuck one.
  EXPECT_EQ(hung.reached(), 1);
  const auto recorded = export_::read_pending_exports(t.platform.data_dir, "test");
  // The folder stays recorded, so a clean-up that couldn't finish is not forgotten.
  EXPECT_NE(std::find(recorded.begin(), recorded.end(), share), recorded.end());

  // No clean-up of this test goes on into the next.
  hung.release();
  export_::BackgroundSweep last(t.platform.data_dir, "test");
  EXPECT_TRUE(last.wait_for(std::chrono::seconds(30)));
}

TEST_F(Workflows, ImportFailuresKeepThePreviousArchive) {
  const std::string kNoMessages =
      "No messages were found on this Mac. Messages may not have been set up here yet.";
  logging::Capture log;
  EXPECT_EQ(refused("import_messages"), kNoMessages);
  // Without a database the import ends at its probe, before the first progress event.
  EXPECT_TRUE(seen->phases().empty());
  EXPECT_EQ(log.lines("import_messages").at(0).message.rfind("probe: ", 0), 0u);

  // A file that is there but is no database needs no Full Disk Access.
  std::ofstream(t.platform.messages_db) << "not a database at all, just some text to read";
  EXPECT_EQ(refused("import_messages"), import::kNotReadSentence);
  // Cleared away so that `seed` can create a real database under the same path.
  fs::remove(t.platform.messages_db);

  seed();
  ok("import_messages");
  seen->events.clear();
  // The copy succeeds and the read then fails, so "index" is missing from the phases. The hook
  // adds "reading handles" and the import puts "reading messages" in front of it in the log.
  seen->read_failure = "no such table: handle";
  EXPECT_EQ(refused("import_messages"), import::kNotReadSentence);
  EXPECT_EQ(seen->phases(), (std::vector<std::string>{"snapshot", "read"}));
  EXPECT_EQ(log.lines("import_messages").back().message,
            "reading messages: reading handles: no such table: handle");
  // The archive of the earlier import still answers with its two conversations.
  EXPECT_EQ(ok("list_conversations").size(), 2u);

  seen->read_failure.reset();
  seen->events.clear();
  // With a plain file where the folder belongs, the copy can't be made. The import stops in
  // "snapshot" and nothing is read.
  fs::remove_all(t.platform.data_dir / "snapshots");
  std::ofstream(t.platform.data_dir / "snapshots") << "a file in the way";
  EXPECT_EQ(refused("import_messages"), import::kNoCopySentence);
  EXPECT_EQ(seen->phases(), (std::vector<std::string>{"snapshot"}));
  EXPECT_EQ(log.lines("import_messages").back().message.rfind("creating ", 0), 0u);
}

TEST_F(Workflows, AFailingEventIsLoggedAndTheImportGoesOn) {
  seed();
  seen->emit_failure = "the window is gone";
  logging::Capture log;
  ok("import_messages");
  auto lines = log.lines("import_messages");
  // Three failed events (snapshot, read and index) and the closing summary line make four.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], (logging::CapturedLine{"ERROR", "import_messages",
                                             "progress event: the window is gone"}));
}

TEST_F(Workflows, AnImportWaitingForARunningOneReusesItsArchive) {
  seed();
  seen->read_gate = std::make_shared<Gate>();
  logging::Capture log;
  auto first_reply = std::make_shared<RecordingReply>();
  auto first_answer = first_reply->future();
  ASSERT_TRUE(dispatch(t.app, "import_messages", "{}", first_reply));
  // Makes sure that the first import is inside its read when the second one is sent; otherwise the
  // second might start a read of its own.
  seen->read_gate->wait_arrived();
  // Received while the first one reads: it waits, then answers the same summary.
  auto second_reply = std::make_shared<RecordingReply>();
  auto second_answer = second_reply->future();
  ASSERT_TRUE(dispatch(t.app, "import_messages", "{}", second_reply));
  seen->read_gate->open();
  Answer a = first_answer.get(), b = second_answer.get();
  ASSERT_TRUE(a.resolved && b.resolved);
  EXPECT_EQ(a.json, b.json);
  // One read and one log line for two answers: the waiting import took over the finished archive.
  EXPECT_EQ(seen->reads, 1);
  EXPECT_EQ(log.lines("import_messages").size(), 1u);
}

TEST_F(Workflows, RefreshCountsNewMessagesOnly) {
  // A refresh needs an earlier import; it is refused before any read.
  EXPECT_EQ(refused("refresh_messages"),
            "Your messages haven't been read yet. Go back to the start and choose Continue.");
  EXPECT_EQ(seen->reads, 0);
  seed();
  ok("import_messages");
  seen->events.clear();
  json same = ok("refresh_messages");
  EXPECT_EQ(same["newMessages"], 0);
  EXPECT_EQ(same["conversations"], ok("list_conversations"));
  // A refresh runs silently and sends no progress events.
  EXPECT_TRUE(seen->events.empty());

  auto db = cv_testkit::ChatDb::open(t.platform.messages_db);
  // Three rows are added, but only this one is a message. The refresh thus reports 1 new one, and
  // the total goes from 5 to 6.
  db.add_message(rows::received("new", apple_ns(2024, 5, 1), ann), chat_ann);
  db.add_message(rows::tapback(2001, "G1", apple_ns(2024, 5, 2), ann), chat_ann);
  db.add_message(rows::group_event(2, 0, apple_ns(2024, 5, 3), 0, "Writers"), chat_group);
  db.close();
  json fresh = ok("refresh_messages");
  EXPECT_EQ(fresh["newMessages"], 1);
  EXPECT_EQ(fresh["totals"]["messages"], 6);
  // New messages are counted against the latest read, not against the first import, so a repeat
  // gives 0.
  EXPECT_EQ(ok("refresh_messages")["newMessages"], 0);
}

TEST_F(Workflows, PreviewWordsEveryKind) {
  EXPECT_EQ(refused("preview_conversation", R"({"id":1,"limit":5})"),
            "Your messages haven't been read yet. Go back to the start and choose Continue.");
  seed();
  ok("import_messages");
  json ann_msgs = ok("preview_conversation", json{{"id", chat_ann}, {"limit", 10}}.dump());
  // Ann's chat has five rows but shows four entries: the tapback appears as a reaction on the
  // message it belongs to.
  ASSERT_EQ(ann_msgs.size(), 4u);
  EXPECT_EQ(ann_msgs[0]["sender"], "+1 (555) 010-0100");
  EXPECT_EQ(ann_msgs[0]["reactionInfo"][0]["label"], "Loved");
  EXPECT_EQ(ann_msgs[1]["isMe"], true);
  EXPECT_EQ(ann_msgs[2]["replyQuote"], "+1 (555) 010-0100: hello");
  // The placeholder character alone is no text, so the key is left out instead of being sent
  // empty.
  EXPECT_FALSE(ann_msgs[3].contains("text"));
  EXPECT_EQ(ann_msgs[3]["attachments"],
            json::parse(R"([{"label":"photo","bytes":10,"status":"present"}])"));
  json group = ok("preview_conversation", json{{"id", chat_group}, {"limit", 1}}.dump());
  // A limit of 1 keeps the newest entry, the renaming, and not the older "see you".
  ASSERT_EQ(group.size(), 1u);
  EXPECT_EQ(group[0]["kind"], "event");
  EXPECT_EQ(group[0]["eventText"], "You renamed the group to Readers");

  EXPECT_EQ(refused("preview_conversation", R"({"id":999,"limit":5})"),
            "That conversation isn't available any more. Read your messages again from the start.");
  Answer bad = t.call("preview_conversation", R"({"id":1,"limit":2.5})");
  // A fractional limit is rejected. The test leaves the wording of that rejection open.
  EXPECT_FALSE(bad.resolved);
}

TEST_F(Workflows, ContactNamesAreAppliedAndRemembered) {
  cv_testkit::ContactsDb contacts;
  // The card writes the number as "+1 555 010 0100" and the database as "+1 (555) 010-0100"; they
  // must match despite the punctuation.
  contacts.card(
      {.id = 1, .first_name = "Ann", .last_name = "Smith", .phones = {"+1 555 010 0100"}});
  contacts.write_top(seen->contacts_dir);
  logging::Capture log;
  // Nothing is imported yet, so no name can be applied, but the choice is stored and the import
  // below acts on it.
  EXPECT_EQ(ok("load_contact_names"), json::parse(R"({"status":"ok","applied":0})"));
  EXPECT_EQ(log.lines("load_contact_names").back().message,
            "nothing read yet; the next import adds the names");
  EXPECT_EQ(settings::read(t.platform.data_dir)["contactsNames"], true);

  seed();
  json summary = ok("import_messages");
  EXPECT_EQ(summary["conversations"][1]["name"], "Ann Smith");
  EXPECT_EQ(log.lines("import_messages").back().message.rfind("read 2 conversations", 0), 0u);
  bool named_line = false;
  // The line stands somewhere before the summary, so all lines are searched. One of two, because
  // Bob's address has no card.
  for (const auto& l : log.lines("import_messages"))
    named_line |= l.message == "1 of 2 addresses have a name from Contacts";
  EXPECT_TRUE(named_line);
  // Applying again counts what was named before.
  EXPECT_EQ(ok("load_contact_names"), json::parse(R"({"status":"ok","applied":1})"));

  // The refresh keeps names even when the remembered choice is gone.
  ASSERT_TRUE(settings::write(t.platform.data_dir, json::object()).ok());
  EXPECT_EQ(ok("refresh_messages")["conversations"][1]["name"], "Ann Smith");

  // The hook returns this failure before it looks at the folder, so the card still being there
  // makes no difference.
  seen->contacts_failure = cv_contacts::Error::denied();
  EXPECT_EQ(ok("load_contact_names"), json::parse(R"({"status":"denied","applied":0})"));
  EXPECT_EQ(log.lines("load_contact_names").back(),
            (logging::CapturedLine{"INFO", "load_contact_names",
                                   "no names: macOS did not allow reading Contacts"}));
  EXPECT_FALSE(settings::read(t.platform.data_dir).contains("contactsNames"));
  seen->contacts_failure.reset();
  // A missing Contacts folder is "unavailable", which is kept apart from a refusal by macOS.
  fs::remove_all(seen->contacts_dir);
  EXPECT_EQ(ok("load_contact_names"), json::parse(R"({"status":"unavailable","applied":0})"));
}

TEST_F(Workflows, ExportWritesTheWholeFolderAndReportsProgress) {
  EXPECT_EQ(refused("export_messages", export_args()),
            "Your messages haven't been read yet. Go back to the start and choose Continue.");
  seed();
  ok("import_messages");
  seen->events.clear();
  logging::Capture log;
  // The group is named twice and ahead of Ann. The report must list each conversation once, and
  // the result must count 2.
  std::string ids = json{{"conversationIds", {chat_group, chat_ann, chat_group}}}.dump();
  json result = ok("export_messages", export_args(ids));
  std::string date = export_::folder_date(cv_core::UtcInstant::now(), "Europe/Zurich");
  fs::path folder =
      t.platform.home / "Documents/Corvane" / ("Book club, +1 (555) 010-0100 \u2014 " + date);
  EXPECT_EQ(result["folder"], folder.string());
  // The crumbs begin below the home folder and end with the name of the export folder.
  EXPECT_EQ(result["folderCrumbs"].back(), folder.filename().string());
  EXPECT_EQ(result["folderCrumbs"][0], "Documents");
  EXPECT_EQ(result["conversations"], 2);
  // Messages, reactions and group events are counted apart: 5, 1 and 1 make up the seven seeded
  // rows.
  EXPECT_EQ(result["messages"], 5);
  EXPECT_EQ(result["reactions"], 1);
  EXPECT_EQ(result["groupEvents"], 1);
  EXPECT_EQ(result["attachmentsReferenced"], 1);
  EXPECT_EQ(result["attachmentsMissing"], 0);
  EXPECT_EQ(result["pdfPages"], 3);
  EXPECT_EQ(result["rangeLabel"], "Mar 2024 \u2013 Apr 2024");
  EXPECT_EQ(result["warnings"], json::array());

  for (const char* file :
       {"messages.csv", "transcript.pdf", "attachment-index.csv", "export-report.json"})
    EXPECT_TRUE(fs::is_regular_file(folder / file)) << file;
  EXPECT_TRUE(fs::is_directory(folder / "attachments"));
  std::ifstream report_file(folder / "export-report.json");
  json report = json::parse(report_file);
  EXPECT_EQ(report["selection"]["display_tz"], "Europe/Zurich");
  EXPECT_EQ(report["selection"]["conversation_ids"], json::array({chat_ann, chat_group}));
  EXPECT_EQ(report["outputs"]["transcript_pdf"], "transcript.pdf");

  // "attachments" comes twice for a single file, first with 0 of 1 done.
  EXPECT_EQ(seen->phases(),
            (std::vector<std::string>{"csv", "pdf", "attachments", "attachments", "report"}));
  EXPECT_EQ(seen->first("attachments"), R"({"phase":"attachments","done":0,"total":1})");
  EXPECT_EQ(seen->events[0].second, R"({"phase":"csv"})");
  EXPECT_EQ(log.lines("export_messages")
                .back()
                .message.rfind("exported 2 conversations, 5 messages, 3 pages in ", 0),
            0u);

  // The folder is now one that open_folder opens; a second export numbers its name.
  ok("open_folder", json{{"path", folder.string()}}.dump());
  seen->events.clear();
  json patch = json::parse(ids);
  // Without attachments their phase is not announced at all.
  patch["includeAttachments"] = false;
  json again = ok("export_messages", export_args(patch.dump()));
  EXPECT_EQ(seen->phases(), (std::vector<std::string>{"csv", "pdf", "report"}));
  // The first folder already has this name, so a number is added and nothing is overwritten.
  EXPECT_EQ(again["folder"], folder.string() + " (2)");
}

// The report says what the snapshot read, not what the folder held when the
// import began: a writer that arrives while the database is being copied has
// it read where it lies, with its log.
TEST_F(Workflows, TheReportSaysALogWasReadWhenAWriterArrivedDuringTheCopy) {
  cv_testkit::TempDir tmp("corvane-writer-tmp");
  cv_testkit::ScopedEnv scoped_tmp("TMPDIR", tmp.path());
  seed(cv_testkit::JournalMode::Wal);
  const fs::path db = t.platform.messages_db;
  // Opens a new connection on each call. It throws on failure because the gtest `ASSERT` macros
  // need a function that returns void. The timeout lets a write wait up to 5 seconds for a lock.
  auto writer_on = [&] {
    auto conn = cv_core::sqlite::Connection::open(db.string(), SQLITE_OPEN_READWRITE);
    if (!conn.ok()) throw std::runtime_error(conn.error().display());
    conn->busy_timeout(5000);
    return std::move(conn).value();
  };
  {
    // Large enough that its copy takes a while; the reader ignores the table.
    auto padding = writer_on();
    ASSERT_TRUE(padding.exec("CREATE TABLE padding(b BLOB)").ok());
    ASSERT_TRUE(padding.exec("INSERT INTO padding VALUES (zeroblob(32000000))").ok());
  }
  // SQLite folds the log in and deletes it when the last connection closes, so each round is meant
  // to start without one.
  ASSERT_FALSE(fs::exists(db.string() + "-wal"));
  // The complete size, against which a copy still being written is recognised.
  const auto full = fs::file_size(db);

  // The private copy being written, if the import is copying now.
  auto copy_in_progress = [&]() -> std::optional<fs::path> {
    // Uses the calls that report errors in `ec`, since folders can vanish while the import works;
    // an error counts as "no copy now". A `chat.db` smaller than `full` is one still being
    // written.
    std::error_code ec;
    for (fs::directory_iterator it(tmp.path(), ec), end; !ec && it != end; it.increment(ec)) {
      if (it->path().filename().string().rfind("corvane-source-", 0) != 0) continue;
      std::error_code size_ec;
      auto size = fs::file_size(it->path() / "chat.db", size_ec);
      if (!size_ec && size < full) return it->path() / "chat.db";
    }
    return std::nullopt;
  };
  // The timing is the system's: a round whose writer came too late (the
  // copy done) proves nothing and is run again.
  bool caught = false;
  for (int round = 0; round < 5 && !caught; ++round) {
    // Tells the thread to stop looking when the import ended without a copy being seen; the join
    // would hang otherwise.
    std::atomic<bool> imported{false};
    // Lives outside the thread, so the connection stays open, and the log with it, until the
    // import and the export are done.
    std::optional<cv_core::sqlite::Connection> writer;
    std::thread arriving([&] {
      while (!imported) {
        auto copy = copy_in_progress();
        if (!copy) {
          std::this_thread::yield();
          continue;
        }
        writer.emplace(writer_on());
        if (!writer->exec("INSERT INTO padding VALUES (x'00')").ok()) return;
        // Still short of the whole file once the write is in: it came during the copy.
        std::error_code ec;
        auto size = fs::file_size(*copy, ec);
        // A plain bool is enough: the thread writes it, and the test reads it only after the join.
        caught = !ec && size < full;
        return;
      }
    });
    Answer a = t.call("import_messages");
    imported = true;
    // Joined before the assertion below, because leaving the test with a joinable thread would end
    // the whole process.
    arriving.join();
    ASSERT_TRUE(a.resolved) << a.json;
    if (caught) {
      json result = ok("export_messages", export_args());
      std::ifstream report_file(fs::path(result["folder"].get<std::string>()) / "export-report.json");
      ASSERT_TRUE(report_file) << "no report";
      json report = json::parse(report_file);
      EXPECT_EQ(report["source"]["wal_present"], true);
    }
    writer.reset();  // its log is folded back in as it leaves
  }
  EXPECT_TRUE(caught) << "no writer arrived during a copy";
}

TEST_F(Workflows, OpenFolderTakesTheFolderItWasGivenThroughASymlinkedCorvaneFolder) {
  seed();
  ok("import_messages");
  fs::path elsewhere = t.platform.home / "Archive disk";
  fs::create_directories(elsewhere);
  // The "Corvane" folder itself is a link, so the export is written to `elsewhere` while its path
  // still leads through "Documents".
  fs::create_directory_symlink(elsewhere, t.platform.home / "Documents/Corvane");
  json result = ok("export_messages", export_args());
  std::string folder = result["folder"];
  // The result names the folder by the path through the link. That is the form `open_folder`
  // compares with.
  EXPECT_EQ(fs::path(folder).parent_path(), t.platform.home / "Documents/Corvane");
  EXPECT_TRUE(fs::is_regular_file(elsewhere / fs::path(folder).filename() / "messages.csv"));
  ok("open_folder", json{{"path", folder}}.dump());
  ok("open_folder", json{{"path", folder + "/"}}.dump());
  EXPECT_EQ(t.platform.opened(), (std::vector<std::string>{folder, folder + "/"}));
  // The same folder by its resolved path is another path: refused.
  std::string resolved = (elsewhere / fs::path(folder).filename()).string();
  EXPECT_FALSE(t.call("open_folder", json{{"path", resolved}}.dump()).resolved);
}

TEST_F(Workflows, TheRealRendererWritesTheTranscriptAndItsCounts) {
  seed();
  ok("import_messages");
  seen->real_renderer = true;
  json result = ok("export_messages", export_args());
  fs::path folder = std::string(result["folder"]);
  ASSERT_TRUE(fs::is_regular_file(folder / "transcript.pdf"));
  // The path holds spaces and brackets, hence the quotes. `qpdf` has to be installed; its output
  // is dropped and only the exit status counts.
  std::string check = "qpdf --check '" + (folder / "transcript.pdf").string() + "' > /dev/null 2>&1";
  EXPECT_EQ(std::system(check.c_str()), 0);
  std::ifstream report_file(folder / "export-report.json");
  json report = json::parse(report_file);
  // Only a lower limit, as the exact number of pages depends on the layout.
  EXPECT_GE(report["pdf"]["pages"].get<int>(), 2) << report.dump();
}

TEST_F(Workflows, AFailedTranscriptLeavesTheRestAndIsNotRemembered) {
  seed();
  ok("import_messages");
  seen->render_failure = "lanyx could not lay out the transcript: Nowhere/Land";
  logging::Capture log;
  EXPECT_EQ(refused("export_messages", export_args(R"({"timezone":"Nowhere/Land"})")),
            "The PDF couldn't be made. The spreadsheet and the other files were saved in the "
            "export folder.");
  fs::path corvane = t.platform.home / "Documents/Corvane";
  // Exactly one folder was made, which lets the next line take the first entry without knowing its
  // name.
  ASSERT_EQ(std::distance(fs::directory_iterator(corvane), fs::directory_iterator()), 1);
  fs::path folder = fs::directory_iterator(corvane)->path();
  EXPECT_FALSE(fs::exists(folder / "transcript.pdf"));
  for (const char* file : {"messages.csv", "attachment-index.csv", "export-report.json"})
    EXPECT_TRUE(fs::is_regular_file(folder / file)) << file;
  std::ifstream report_file(folder / "export-report.json");
  EXPECT_NE(json::parse(report_file).dump().find("Nowhere/Land"), std::string::npos);
  EXPECT_EQ(log.lines("export_messages").back().message.rfind("the PDF failed: ", 0), 0u);
  // The folder exists, yet it can't be opened: an export without its transcript is not added to
  // the folders of this session.
  EXPECT_FALSE(t.call("open_folder", json{{"path", folder.string()}}.dump()).resolved);
}

TEST_F(Workflows, ARefreshWaitsForARunningExport) {
  auto exported = start_held_export();
  auto refresh_reply = std::make_shared<RecordingReply>();
  auto refreshed = refresh_reply->future();
  ASSERT_TRUE(dispatch(t.app, "refresh_messages", "{}", refresh_reply));
  // The refresh must still be waiting after 50 ms. A slow machine can't make this check fail by
  // itself, as the gate is still closed.
  EXPECT_EQ(refreshed.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  seen->render_gate->open();
  EXPECT_TRUE(exported.get().resolved);
  EXPECT_TRUE(refreshed.get().resolved);
  // The first "read" is the import's. The second belongs to the refresh and follows "render", so
  // it began after the export went on.
  EXPECT_EQ(seen->order, (std::vector<std::string>{"read", "render", "read"}));
}

TEST_F(Workflows, AQuickCommandAnswersWhileManyCommandsWaitForALongExport) {
  auto exported = start_held_export();
  // More refreshes than the pool has running places, all waiting for the
  // export to end.
  std::vector<std::future<Answer>> refreshes;
  for (int i = 0; i < 12; ++i) {
    auto reply = std::make_shared<RecordingReply>();
    refreshes.push_back(reply->future());
    ASSERT_TRUE(dispatch(t.app, "refresh_messages", "{}", reply));
  }
  auto access_reply = std::make_shared<RecordingReply>();
  auto access = access_reply->future();
  ASSERT_TRUE(dispatch(t.app, "try_access", "{}", access_reply));
  // Kept in a variable and not asserted, because leaving the test here would keep the gate closed
  // and the export waiting.
  bool answered = access.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  EXPECT_TRUE(answered) << "try_access waited behind the refreshes";
  // A wait of zero only looks. All the refreshes are still open, so `try_access` was not answered
  // merely because they had finished.
  for (auto& refresh : refreshes)
    EXPECT_EQ(refresh.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  seen->render_gate->open();
  // Skipped when there was no answer in time, since `get` would block until one came.
  if (answered) {
    EXPECT_TRUE(access.get().resolved);
  }
  EXPECT_TRUE(exported.get().resolved);
  for (auto& refresh : refreshes) EXPECT_TRUE(refresh.get().resolved);
}

TEST_F(Workflows, AKeyGivenTwiceInTheExportRequestIsRefusedBeforeAnyWork) {
  // Inserting before the first "timezone" gives the request that key twice, with "UTC" first and
  // "Europe/Zurich" second.
  std::string args = export_args();
  // Repeat the zone inside the request; a plain parse would keep the second one.
  args.insert(args.find("\"timezone\""), R"("timezone":"UTC",)");
  Answer answer = t.call("export_messages", args);
  EXPECT_FALSE(answer.resolved);
  // Nothing has been imported in this test, yet the answer is about the repeated key. The
  // arguments are therefore checked before the archive is asked for; the request without the
  // repeat gets as far as that.
  EXPECT_NE(answer.json.find("duplicate field `timezone`"), std::string::npos) << answer.json;
  // The same key in two different objects is no repeat.
  EXPECT_EQ(refused("export_messages", export_args()),
            "Your messages haven't been read yet. Go back to the start and choose Continue.");
}

}  // namespace
}  // namespace corvane_app::testing

