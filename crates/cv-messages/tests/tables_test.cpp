// Handles, chats, joins and attachments read from generated databases.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cv_messages/attachments.hpp"
#include "cv_messages/chats.hpp"
#include "cv_messages/columns.hpp"
#include "cv_messages/cv_messages.hpp"
#include "cv_messages/handles.hpp"
#include "cv_testkit/chat_db.hpp"
#include "cv_testkit/temp_dir.hpp"

using cv_messages::columns::Columns;
using cv_model::ConversationId;
using cv_model::FileStatus;
using cv_model::HandleId;
using cv_testkit::ChatDb;
using cv_testkit::ChatDbLayout;

namespace {

// Takes the columns straight from the database for each table the reader knows, so a single loader
// can be tested without detecting the schema first.
Columns columns_of(ChatDb& db) {
  Columns c;
  for (std::string_view t : cv_messages::columns::kKnownTables) c.insert(t, db.columns(t));
  return c;
}

// Sets just the flags that the loaders under test look at, from the layout and not from a
// database. The other fields keep their defaults.
cv_model::SchemaInfo schema_of(const ChatDbLayout& layout) {
  cv_model::SchemaInfo s;
  s.has_recoverable_join = layout.table("chat_recoverable_message_join") != nullptr;
  s.has_is_sticker = layout.has_column("attachment", "is_sticker");
  s.has_hide_attachment = layout.has_column("attachment", "hide_attachment");
  return s;
}

// Each test gets a new object and so a folder of its own. The file name is fixed, so a test should
// call make once.
struct Fixture : testing::Test {
  cv_testkit::TempDir dir;
  ChatDb make(const ChatDbLayout& layout = ChatDbLayout::modern()) {
    return ChatDb::create(dir / "chat.db", layout);
  }
};

}  // namespace

using Handles = Fixture;
TEST_F(Handles, KeepsAddressesAsStoredAndDropsRowsWithoutAnId) {
  // The ROWID is declared loosely and the columns have no type, so that rows with a NULL, a text
  // or a repeated ROWID can be stored at all.
  ChatDb db = make(ChatDbLayout::modern().upper_case().loose_rowid("HANDLE").untyped("HANDLE"));
  // Address and service must keep their spaces. A country made of nothing but spaces counts as not
  // set.
  db.insert("HANDLE", {{"ROWID", 1}, {"ID", " +1555 "}, {"SERVICE", " SMS "}, {"COUNTRY", "   "}});
  db.insert("HANDLE", {{"ROWID", nullptr}, {"ID", "lost"}});
  // A ROWID that is NULL or not an integer cannot serve as an id, so both "lost" rows are dropped
  // without failing the read.
  db.insert("HANDLE", {{"ROWID", "x"}, {"ID", "lost"}});
  db.insert("HANDLE", {{"ROWID", 2}, {"ID", nullptr}});
  db.insert("HANDLE", {{"ROWID", 2}, {"ID", 5}, {"SERVICE", "iMessage"}});  // replaces the first 2
  Columns cols;
  cols.insert("handle", db.columns("HANDLE"));
  // The table name is looked up as the reader knows it; SQLite finds it in any case.
  auto handles = cv_messages::handles::load_handles(db.connection(), cols);
  ASSERT_TRUE(handles.ok()) << handles.error().display();
  ASSERT_EQ(handles->size(), 2u);
  const auto& one = handles->at(HandleId(1));
  EXPECT_EQ(one.address, " +1555 ");
  EXPECT_EQ(one.service, " SMS ");
  EXPECT_FALSE(one.country);
  EXPECT_FALSE(one.name);
  // The later row with ROWID 2 wins, which the service shows. Its ID is the integer 5, and that is
  // not turned into the text "5": the address is empty.
  EXPECT_EQ(handles->at(HandleId(2)).address, "");
  EXPECT_EQ(handles->at(HandleId(2)).service, "iMessage");
}

using Chats = Fixture;
TEST_F(Chats, ParticipantsGroupsAndNames) {
  ChatDb db = make();
  int64_t h1 = db.add_handle("a"), h2 = db.add_handle("b");
  // The same handle joined twice must count once. Otherwise this chat would have two participants
  // and pass for a group.
  int64_t solo = db.add_chat("solo", {h2, h2}, {{"style", 45}, {"display_name", ""}});
  // Style 45 alone does not make a group, but more than one participant does. Handle 77 has no row
  // of its own and is still kept as a participant.
  int64_t pair =
      db.add_chat("pair", {h2, h1, 77}, {{"style", 45}, {"display_name", " Book club "}});
  // The opposite case: style 43 makes a group even with no participants. The empty identifier is
  // kept as an empty text, while the blank service name counts as not set.
  int64_t group = db.add_chat("", {}, {{"style", 43}, {"service_name", "  "}});
  db.join_chat_handle(999, h1);  // no such chat
  auto cols = columns_of(db);
  auto chats = cv_messages::chats::load_chats(db.connection(), cols);
  ASSERT_TRUE(chats.ok()) << chats.error().display();
  // The join to chat 999 must not create a chat, so there are just the three that were added.
  ASSERT_EQ(chats->size(), 3u);
  const auto& s = chats->at(ConversationId(solo));
  EXPECT_EQ(s.participants, std::vector<HandleId>{HandleId(h2)});
  EXPECT_FALSE(s.is_group);
  EXPECT_FALSE(s.display_name);
  const auto& p = chats->at(ConversationId(pair));
  // Participants are ordered by id, although they were joined as h2, h1, 77.
  EXPECT_EQ(p.participants, (std::vector<HandleId>{HandleId(h1), HandleId(h2), HandleId(77)}));
  EXPECT_TRUE(p.is_group);
  EXPECT_EQ(p.display_name, " Book club ");
  const auto& g = chats->at(ConversationId(group));
  EXPECT_TRUE(g.is_group);
  EXPECT_TRUE(g.participants.empty());
  EXPECT_EQ(g.chat_identifier, "");
  EXPECT_FALSE(g.service_name);
  // Loading chats does not count messages. The count is filled in later, once the messages have
  // been built.
  EXPECT_EQ(g.message_count, 0u);
}

TEST_F(Chats, JoinsSettleMultiAndMissingChats) {
  ChatDb db = make();
  int64_t c3 = db.add_chat("three"), c7 = db.add_chat("seven");
  // The expected chat for message 10 is the one with the lower id, so the test depends on this
  // order.
  ASSERT_LT(c3, c7);
  // Message 10 is in two chats and is joined to the higher one first, and twice. It must settle on
  // the lower id and be listed once as a row with several chats.
  db.join_chat_message(c7, 10);
  db.join_chat_message(c3, 10);
  db.join_chat_message(c7, 10);
  db.join_chat_message(999, 11);  // missing, but also in a real chat
  db.join_chat_message(c3, 11);
  // Both chats of message 12 are missing, so it has no conversation and is listed once, not once
  // per join.
  db.join_chat_message(999, 12);
  db.join_chat_message(998, 12);
  // The same join stored twice is still one chat, so message 13 must not be listed as having
  // several.
  db.join_chat_message(c7, 13);
  db.join_chat_message(c7, 13);
  auto cols = columns_of(db);
  auto chats = *cv_messages::chats::load_chats(db.connection(), cols);
  auto joins = cv_messages::chats::load_joins(db.connection(), cols, chats);
  ASSERT_TRUE(joins.ok());
  EXPECT_EQ(joins->multi_chat_rows, std::vector<int64_t>{10});
  EXPECT_EQ(joins->missing_chat_rows, std::vector<int64_t>{12});
  EXPECT_EQ(joins->message_chat.at(10), ConversationId(c3));
  EXPECT_EQ(joins->message_chat.at(11), ConversationId(c3));
  EXPECT_EQ(joins->message_chat.at(13), ConversationId(c7));

  // With no chats known, each joined message counts as missing, in order of its id, and none gets
  // a conversation.
  auto none = cv_messages::chats::load_joins(db.connection(), cols, {});
  EXPECT_EQ(none->missing_chat_rows, (std::vector<int64_t>{10, 11, 12, 13}));
  EXPECT_TRUE(none->message_chat.empty());
}

TEST_F(Chats, RecentlyDeletedIsReadOnlyWhenDetected) {
  ChatDb db = make();
  db.mark_recently_deleted(1, 40);
  db.mark_recently_deleted(1, 41);
  auto cols = columns_of(db);
  cv_model::SchemaInfo schema;
  schema.has_recoverable_join = true;
  auto set = cv_messages::chats::load_recently_deleted(db.connection(), cols, schema);
  EXPECT_EQ(*set, (std::unordered_set<int64_t>{40, 41}));
  // The table and its two rows are still there. It is the flag from detection that decides, so
  // with the flag off the result must be empty.
  schema.has_recoverable_join = false;
  EXPECT_TRUE(cv_messages::chats::load_recently_deleted(db.connection(), cols, schema)->empty());
}

TEST(ResolvePath, MovesHomesAndRefusesUnsafePaths) {
  using cv_messages::attachments::resolve_path;
  const std::optional<std::string> home = "/Users/a", none;
  const std::optional<std::string> moved = "/Volumes/Backup/Messages";
  // Each case gives a stored path, the home, the chosen Messages folder and the expected result,
  // where none means the path is refused. "~" stands for the home. If a folder is chosen, it
  // replaces the Library/Messages part of that home: "~/Library/Messages/x" becomes
  // "/Volumes/Backup/Messages/x", even with no home given. Paths elsewhere, such as those of
  // another user, are left as they are.
  struct Case {
    std::string stored;
    std::optional<std::string> home, messages_dir, want;
  } cases[] = {
      {"~/Library/Messages/Attachments/x.jpg", home, none,
       "/Users/a/Library/Messages/Attachments/x.jpg"},
      {"~//Library/Messages/x", home, none, "/Users/a/Library/Messages/x"},
      {"~/Library/Messages/Attachments/x.jpg", home, moved,
       "/Volumes/Backup/Messages/Attachments/x.jpg"},
      {"/Users/a/Library/Messages/Attachments/x.jpg", home, moved,
       "/Volumes/Backup/Messages/Attachments/x.jpg"},
      {"/Users/a//Library/Messages/Attachments/x.jpg", home, moved,
       "/Volumes/Backup/Messages/Attachments/x.jpg"},
      {"/Users/b/Library/Messages/Attachments/x.jpg", home, moved,
       "/Users/b/Library/Messages/Attachments/x.jpg"},
      {"~/Documents/x.jpg", home, moved, "/Users/a/Documents/x.jpg"},
      {"~/Library/Messages/../x", home, none, none},
      {"~/Library/Messages/../x", home, moved, none},
      {"/tmp/../etc/x", home, none, none},
      // A ".." that stays inside the Messages folder is resolved.
      {"~/Library/Messages/Attachments/bb/01/../01/x.jpeg", home, none,
       "/Users/a/Library/Messages/Attachments/bb/01/x.jpeg"},
      {"~/Library/Messages/Attachments/bb/01/../01/x.jpeg", home, moved,
       "/Volumes/Backup/Messages/Attachments/bb/01/x.jpeg"},
      {"/Users/a/Library/Messages/Attachments/./bb/../x.jpeg", home, none,
       "/Users/a/Library/Messages/Attachments/x.jpeg"},
      {"/Volumes/Backup/Messages/Attachments/../x.jpeg", home, moved,
       "/Volumes/Backup/Messages/x.jpeg"},
      // Leaving it on the way, or for good, is refused.
      {"~/Library/Messages/Attachments/../../Messages/x.jpeg", home, none, none},
      {"~/Library/Messages/Attachments/../../../a/x.jpeg", home, moved, none},
      {"/Volumes/Backup/Messages/../Messages/x.jpeg", home, moved, none},
      {"/Users/a/Library/../Library/Messages/x.jpeg", home, none, none},
      {"Attachments/x.jpg", home, none, none},
      {"~x/y", home, none, none},
      {"~/x", none, none, none},
      {"~/Library/Messages/x", none, moved, "/Volumes/Backup/Messages/x"},
      {"/abs/x", none, none, "/abs/x"},
  };
  // The function works on the text of the paths. None of the folders named here has to exist for
  // the test to pass.
  for (const auto& c : cases)
    EXPECT_EQ(resolve_path(c.stored, c.home, c.messages_dir), c.want) << c.stored;
}

TEST(ProbeFile, SortsFailuresByErrno) {
  using cv_messages::attachments::Probe;
  EXPECT_EQ(cv_messages::attachments::probe_from_errno(ENOENT), Probe::Absent);
  // ENOTDIR means that a part of the path is not a folder, so there can be no file below it. A
  // refusal such as EACCES says nothing about whether the file exists, so it must not be reported
  // as absent.
  EXPECT_EQ(cv_messages::attachments::probe_from_errno(ENOTDIR), Probe::Absent);
  EXPECT_EQ(cv_messages::attachments::probe_from_errno(EACCES), Probe::Failed);
}

using Attachments = Fixture;
TEST_F(Attachments, StatusPathsObservationsAndJoins) {
  // Without column types, a transfer state keeps the text it was given, and a row can have a NULL
  // ROWID.
  ChatDb db = make(ChatDbLayout::modern().loose_rowid("attachment").untyped("attachment"));
  const auto home = dir.path() / "home";
  const auto att_dir = home / "Library/Messages/Attachments";
  std::filesystem::create_directories(att_dir / "folder");
  std::ofstream(att_dir / "here.jpg") << "x";
  // Following this link fails with an error that does not mean "not there", so row 5 must be
  // Unknown and be listed in check_failed.
  std::filesystem::create_symlink("loop", att_dir / "loop");  // a symlink to itself

  // The ROWID is set by hand so that the checks can refer to rows by number. Further columns are
  // added behind the common three.
  auto add = [&](int64_t id, cv_testkit::Value filename, cv_testkit::Value state,
                 cv_testkit::Row extra = {}) {
    cv_testkit::Row r = {{"ROWID", id}, {"filename", filename}, {"transfer_state", state}};
    r.insert(r.end(), extra.begin(), extra.end());
    return db.add_attachment(r);
  };
  // Row 1 has its file and nearly all its fields. The sticker flag is 2 on purpose: a value other
  // than zero counts as true.
  add(1, "~/Library/Messages/Attachments/here.jpg", 5,
      {{"uti", "public.jpeg"},
       {"mime_type", "image/jpeg"},
       {"total_bytes", 10},
       {"is_sticker", 2},
       {"hide_attachment", 1},
       {"transfer_name", " photo.jpg "}});
  // Rows 2 and 3 name the same absent file. State 5 makes the first Missing, and state 0 makes the
  // second NotDownloaded. The negative size of row 2 is dropped.
  add(2, "~/Library/Messages/Attachments/gone.jpg", 5, {{"total_bytes", -1}});
  add(3, "~/Library/Messages/Attachments/gone.jpg", 0);
  // Something is there, but it is a folder and not a file, so the attachment counts as Missing.
  add(4, "~/Library/Messages/Attachments/folder", 5);
  add(5, "~/Library/Messages/Attachments/loop", 5);
  add(6, "~/Library/Messages/../x", 5);
  // A blank filename is treated like none at all, so the transfer state alone decides. With no
  // filename, state 0 gives NotDownloaded, and state 5 in the next row gives Unknown.
  add(7, "   ", 0);
  add(8, nullptr, 5);
  // A state stored as text is read as a number if it is one, so "3" counts as an unfinished
  // transfer.
  add(9, nullptr, "3");
  // A relative path is refused, because there is no telling which folder it starts from. The state
  // "zz" is no number and is counted as NULL.
  add(10, "Attachments/rel.jpg", "zz");
  add(11, nullptr, nullptr, {{"uti", "x y"}, {"mime_type", "  "}});
  // A file that is there is present whatever the transfer says; one that is
  // gone without a usable state is missing.
  add(12, "~/Library/Messages/Attachments/here.jpg", 0);
  add(13, "~/Library/Messages/Attachments/here.jpg", nullptr);
  add(14, "~/Library/Messages/Attachments/gone.jpg", "done");
  // This row cannot become an attachment without an id, but it is counted as a source row and in
  // the observations. Hence 15 rows and 14 attachments.
  db.insert("attachment", {{"ROWID", nullptr}, {"transfer_state", 5}, {"uti", "public.png"}});
  // Message 100 is joined to 3 first and to 1 twice. The result must be 1, 3, each once, and the
  // join to 404 is counted as dangling.
  db.join_message_attachment(100, 3);
  db.join_message_attachment(100, 1);
  db.join_message_attachment(100, 1);
  db.join_message_attachment(100, 404);

  cv_messages::ReadOptions options;
  options.home = home.string();
  auto cols = columns_of(db);
  cv_model::Observations obs;
  auto load = cv_messages::attachments::load_attachments(
      db.connection(), cols, schema_of(ChatDbLayout::modern()), options, obs);
  ASSERT_TRUE(load.ok()) << load.error().display();
  EXPECT_EQ(load->source_rows, 15u);
  ASSERT_EQ(load->attachments.size(), 14u);
  auto status = [&](int64_t id) { return load->attachments.at(cv_model::AttachmentId(id)).status; };
  const FileStatus want[] = {
      FileStatus::Present,       FileStatus::Missing, FileStatus::NotDownloaded,
      FileStatus::Missing,       FileStatus::Unknown, FileStatus::Unknown,
      FileStatus::NotDownloaded, FileStatus::Unknown, FileStatus::NotDownloaded,
      FileStatus::Unknown,       FileStatus::Unknown, FileStatus::Present,
      FileStatus::Present,       FileStatus::Missing};
  // The array starts at 0 and the ids at 1, so row 1 is compared with want[0].
  for (int64_t id = 1; id <= 14; ++id) EXPECT_EQ(status(id), want[id - 1]) << id;

  const auto& one = load->attachments.at(cv_model::AttachmentId(1));
  EXPECT_EQ(one.path, (att_dir / "here.jpg").string());
  EXPECT_EQ(one.total_bytes, 10u);
  EXPECT_TRUE(one.is_sticker);
  EXPECT_TRUE(one.hidden);
  EXPECT_EQ(one.transfer_name, " photo.jpg ");
  // A path is given just for a file that was found. Row 2 has a filename, but its file is gone.
  EXPECT_FALSE(load->attachments.at(cv_model::AttachmentId(2)).path);
  EXPECT_FALSE(load->attachments.at(cv_model::AttachmentId(2)).total_bytes);
  EXPECT_FALSE(load->attachments.at(cv_model::AttachmentId(7)).filename);
  EXPECT_EQ(load->check_failed, std::vector<int64_t>{5});
  EXPECT_EQ(load->unsafe_paths, (std::vector<int64_t>{6, 10}));
  EXPECT_EQ(load->by_message.at(100), (std::vector<cv_model::AttachmentId>{
                                          cv_model::AttachmentId(1), cv_model::AttachmentId(3)}));
  EXPECT_EQ(load->dangling_joins, 1u);

  // Each of the 15 rows is counted once: 3 + 1 + 7 + 4. The four under NULL are rows 11 and 13,
  // which have no state, and rows 10 and 14, whose text is no number.
  EXPECT_EQ(obs.attachment_transfer_states,
            (cv_model::CountMap{{"0", 3}, {"3", 1}, {"5", 7}, {"NULL", 4}}));
  // A type that does not look like an identifier, here "x y", is counted without showing its text.
  // The row without a ROWID adds public.png.
  EXPECT_EQ(obs.attachment_utis,
            (cv_model::CountMap{
                {"(withheld: not an identifier)", 1}, {"public.jpeg", 1}, {"public.png", 1}}));
  EXPECT_EQ(obs.attachment_mime_types, (cv_model::CountMap{{"image/jpeg", 1}}));

  // Without file checks nothing is examined and nothing is unsafe.
  options.check_files = false;
  cv_model::Observations obs2;
  auto unchecked = cv_messages::attachments::load_attachments(
      db.connection(), cols, schema_of(ChatDbLayout::modern()), options, obs2);
  ASSERT_TRUE(unchecked.ok());
  EXPECT_TRUE(unchecked->unsafe_paths.empty());
  EXPECT_TRUE(unchecked->check_failed.empty());
  for (const auto& [id, a] : unchecked->attachments) {
    EXPECT_FALSE(a.path);
    // Rows 7 and 9 have no filename and an unfinished transfer, so there is nothing to look for.
    // Row 3 has state 0 too, but it names a file that nobody looked for, and row 12 shows that
    // such a file may exist. Its status is therefore Unknown.
    bool not_downloaded = !a.filename && (id.value == 7 || id.value == 9);
    EXPECT_EQ(a.status, not_downloaded ? FileStatus::NotDownloaded : FileStatus::Unknown)
        << id.value;
  }
}

TEST_F(Attachments, FilesOutsideTheMessagesFolderAreNeverPresent) {
  ChatDb db = make(ChatDbLayout::modern());
  const auto home = dir.path() / "home";
  const auto att_dir = home / "Library/Messages/Attachments";
  std::filesystem::create_directories(att_dir);
  std::ofstream(att_dir / "here.jpg") << "x";
  // A file that exists and can be read, but lies outside the Messages folder. Cases 4 to 7 reach
  // for it in different ways, and none of them may come out as Present.
  std::ofstream(home / "secret.key") << "k";
  // Both links lie in the attachments folder, and what counts is where they lead: the first goes
  // out of the folder, the second to its neighbour.
  std::filesystem::create_symlink(home / "secret.key", att_dir / "leaves.jpg");
  std::filesystem::create_symlink("here.jpg", att_dir / "stays.jpg");
  const std::string secret = (home / "secret.key").string();

  // The last stored path holds a zero byte, after which system calls would stop reading, so they
  // would see the path of the outside file. It must be refused before that. Its length is given
  // explicitly, because the literal would otherwise end at the zero byte.
  struct Case {
    int64_t id;
    std::string stored;
    FileStatus status;
  } cases[] = {
      {1, "~/Library/Messages/Attachments/here.jpg", FileStatus::Present},
      {2, (att_dir / "here.jpg").string(), FileStatus::Present},
      {3, "~/Library/Messages/Attachments/stays.jpg", FileStatus::Present},
      {4, secret, FileStatus::Missing},
      {5, "~/secret.key", FileStatus::Missing},
      {6, "~/Library/Messages/Attachments/leaves.jpg", FileStatus::Missing},
      {7, secret + std::string("\0.jpg", 5), FileStatus::Unknown},
  };
  for (const auto& c : cases)
    db.add_attachment({{"ROWID", c.id}, {"filename", c.stored}, {"transfer_state", 5}});

  // Reads the same database again under other options, so that the two results differ through the
  // options alone.
  auto load_with = [&](const cv_messages::ReadOptions& options) {
    cv_model::Observations obs;
    auto load = cv_messages::attachments::load_attachments(
        db.connection(), columns_of(db), schema_of(ChatDbLayout::modern()), options, obs);
    EXPECT_TRUE(load.ok());
    return std::move(load).value();
  };
  cv_messages::ReadOptions options;
  options.home = home.string();
  auto load = load_with(options);
  for (const auto& c : cases) {
    const auto& a = load.attachments.at(cv_model::AttachmentId(c.id));
    EXPECT_EQ(a.status, c.status) << c.stored;
    // A path is set exactly when the file is present, so nothing later can open a file that was
    // judged to be outside.
    EXPECT_EQ(a.path.has_value(), c.status == FileStatus::Present) << c.stored;
  }
  // A link inside the folder is copied from the file it names.
  EXPECT_EQ(load.attachments.at(cv_model::AttachmentId(3)).path, (att_dir / "here.jpg").string());
  // These files exist but are not used, and their Missing status alone would not show that. Case 7
  // goes to unsafe_paths instead, because its path was refused before any file was looked at.
  EXPECT_EQ(load.outside_folder, (std::vector<int64_t>{4, 5, 6}));
  EXPECT_EQ(load.unsafe_paths, std::vector<int64_t>{7});

  // A chosen folder is the folder being read: paths into the home's Messages
  // folder move under it, and other files stay outside.
  const auto chosen = dir.path() / "backup";
  // The chosen folder holds just here.jpg, with none of the links, which decides what cases 3 and
  // 6 find.
  std::filesystem::create_directories(chosen / "Attachments");
  std::ofstream(chosen / "Attachments/here.jpg") << "y";
  options.messages_dir = chosen.string();
  auto moved = load_with(options);
  // Cases 1 and 2 are stored once with "~" and once in full, and both must lead to the chosen
  // folder. The home still has a here.jpg of its own, so the path is checked and not just the
  // status.
  EXPECT_EQ(moved.attachments.at(cv_model::AttachmentId(1)).path,
            (chosen / "Attachments/here.jpg").string());
  EXPECT_EQ(moved.attachments.at(cv_model::AttachmentId(2)).status, FileStatus::Present);
  EXPECT_EQ(moved.attachments.at(cv_model::AttachmentId(3)).status, FileStatus::Missing);
  // Case 6 has left the list: its link does not exist in the chosen folder, so it is simply
  // missing. Cases 4 and 5 name a file that is there but still outside.
  EXPECT_EQ(moved.outside_folder, (std::vector<int64_t>{4, 5}));
}

TEST(LiesWithin, ComparesWholeComponents) {
  using cv_messages::attachments::lies_within;
  // The path must lie below the folder. A shared beginning is not enough, as MessagesX shows, and
  // the folder itself does not count. The root needs care because it already ends in a slash.
  EXPECT_TRUE(lies_within("/a/Messages/x", "/a/Messages"));
  EXPECT_TRUE(lies_within("/x", "/"));
  EXPECT_FALSE(lies_within("/a/MessagesX/x", "/a/Messages"));
  EXPECT_FALSE(lies_within("/a/Messages", "/a/Messages"));
  EXPECT_FALSE(lies_within("/a", "/a/Messages"));
}

TEST_F(Attachments, WithoutTheTableNothingIsRead) {
  ChatDb db = make(ChatDbLayout::modern().drop_table("attachment"));
  // The join has a row although the attachment table is gone. It must not be counted as dangling,
  // since there is no table to compare it with, and the message gets no attachments.
  db.join_message_attachment(1, 2);
  cv_model::Observations obs;
  auto load = cv_messages::attachments::load_attachments(db.connection(), columns_of(db), {},
                                                         cv_messages::ReadOptions{}, obs);
  ASSERT_TRUE(load.ok());
  EXPECT_EQ(load->source_rows, 0u);
  EXPECT_EQ(load->dangling_joins, 0u);
  EXPECT_TRUE(load->by_message.empty());
}
