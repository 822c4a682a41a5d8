// Whole reads of generated databases, and the phase named by each failure.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "bodies.hpp"
#include "cv_messages/cv_messages.hpp"
#include "cv_schema/detect.hpp"
#include "cv_testkit/chat_db.hpp"
#include "cv_testkit/message_rows.hpp"
#include "cv_testkit/plist_bytes.hpp"
#include "cv_testkit/temp_dir.hpp"

namespace rows = cv_testkit::message_rows;
namespace pl = cv_testkit::plist;
using cv_model::MessageId;
using cv_model::MessageKind;
using cv_model::RecordClass;
using cv_testkit::ChatDb;
using cv_testkit::ChatDbLayout;

namespace {

// Nanoseconds in one second. The modern layout stores dates in nanoseconds, so times in these
// tests are whole seconds multiplied by this: 700'000'000 * kNs is 7.0e17, which still fits in a
// signed 64-bit integer.
constexpr int64_t kNs = 1'000'000'000;

// Detects the layout first and hands it to the read, in the order a real caller has to follow. The
// source info carries the database path so that a test can check that it arrives in the archive
// unchanged.
cv_core::Result<cv_model::Archive> read(ChatDb& db, cv_messages::ReadOptions options) {
  auto schema = cv_schema::detect(db.connection());
  EXPECT_TRUE(schema.ok());
  cv_model::SourceInfo source;
  source.snapshot_path = db.path();
  return cv_messages::read_archive(db.connection(), *schema, source, options);
}

// Messages are ordered by date, so a ROWID says nothing about the position and the list is
// searched from the start. An unknown id throws, which ends the test with a message that names the
// id. The reference points into the archive, so the archive must outlive it.
const cv_model::Message& by_id(const cv_model::Archive& a, int64_t id) {
  for (const auto& m : a.messages)
    if (m.id == MessageId(id)) return m;
  throw std::out_of_range("no message " + std::to_string(id));
}

}  // namespace

// Thirteen message rows, each standing for one case, are written first and the whole archive is
// checked afterwards. The ids returned by the inserts are kept, because the links, the counts and
// the ROWIDs in the warnings are all checked against them. A row added here changes several totals
// further down.
TEST(ReadArchive, ReadsAModernDatabaseWithEveryKindOfRow) {
  cv_testkit::TempDir dir;
  ChatDb db = ChatDb::create(dir / "chat.db", ChatDbLayout::modern());
  // This folder is passed to the read as the home, so stored paths that start with "~" lead here.
  // Of the files the attachment rows name, just here.jpg is created, which is what separates
  // present from missing below.
  const auto home = dir.path() / "home";
  const auto files = home / "Library/Messages/Attachments";
  std::filesystem::create_directories(files);
  std::ofstream(files / "here.jpg") << "jpeg";

  int64_t bob = db.add_handle("+15550001");
  int64_t ann = db.add_handle("ann@example.com", "SMS");
  int64_t direct = db.add_chat("+15550001", {bob});
  int64_t club = db.add_chat("chat42", {bob, ann}, {{"display_name", "Book club"}});
  // The base time. The rows sit whole seconds away from it, so the expected order and the first
  // and last dates of a chat can be read from the offsets.
  const int64_t t0 = 700'000'000 * kNs;

  // The GUID G1 is what the reply and the first tapback below point at. A later row carries the
  // same GUID, so these links also show which of the two rows wins.
  int64_t hello =
      db.add_message(rows::with(rows::received("hello", t0, bob), {{"guid", "G1"}}), direct);
  int64_t reply = db.add_message(rows::reply("hi back", t0 + 5 * kNs, 0, "G1"), direct);
  db.exec(
      "UPDATE message SET is_from_me = 1, destination_caller_id = ' me@example.com ' WHERE ROWID "
      "= " +
      std::to_string(reply));
  // Type 2000 on G1 has to end up as a Love reaction on the hello message. The next tapback names
  // a GUID that no row has, so it can be attached to nothing and must show up in a warning instead
  // of vanishing.
  int64_t love = db.add_message(rows::tapback(2000, "G1", t0 + 7 * kNs, ann), direct);
  int64_t lost_love = db.add_message(rows::tapback(2001, "NOPE", t0 + 8 * kNs, ann), direct);
  // Edit history as the summary column holds it: under "ec", part "0" has one earlier revision
  // with a text and a date. It must give one edit, "frist", while the row itself keeps the current
  // text.
  auto summary = pl::binary(
      pl::dict({{"ec", pl::dict({{"0", pl::array({pl::dict({{"t", pl::str("frist")},
                                                            {"d", pl::real(7.0e8)}})})}})}}));
  int64_t edit = db.add_message(
      rows::edited("first", t0 + 9 * kNs, t0 + 10 * kNs, cv_testkit::Blob{summary}), direct);
  // An unsent message has no body left, so its body source must be Absent, yet the row remains in
  // the archive and counts as a message of the club chat.
  int64_t gone = db.add_message(rows::unsent(t0 + 11 * kNs, t0 + 12 * kNs), club);
  // Item type 1 with action 2 is read as a rename, and the new title comes along with it. The same
  // pair appears in the observations as "item=1 action=2".
  int64_t rename = db.add_message(rows::group_event(1, 2, t0 + 13 * kNs, 0, "Readers"), club);
  // The body places two of the four attachments and mentions Ann in other letters.
  auto photo_body = reader_test::attributed_body(
      "a b c", {{1, {{"__kIMFileTransferGUIDAttributeName", "ATT-LATER"}}},
                {1, {{"__kIMMentionConfirmedMention", "ANN@EXAMPLE.COM"}}},
                {1, {{"__kIMFileTransferGUIDAttributeName", "ATT-HERE"}}}});
  // The row has both a plain text and an attributed body. The attributed body must win, because
  // the attachment places and the mention are found in its runs alone.
  int64_t photos = db.add_message(rows::with(rows::received("a b c", t0 + 14 * kNs, ann),
                                             {{"attributedBody", cv_testkit::Blob{photo_body}}}),
                                  club);
  // No handle 42 was added. The message is kept with an unknown sender and listed in a warning,
  // not dropped.
  int64_t stranger = db.add_message(rows::received("who?", t0 + 15 * kNs, 42), club);
  // Added without a chat, then linked to the direct chat through the recently deleted table alone.
  // That link marks the message as deleted but does not give it a conversation, so it is counted
  // under NoConversation and not in the direct chat's message count.
  int64_t deleted = db.add_message(rows::received("oops", t0 + 16 * kNs, bob));
  db.mark_recently_deleted(direct, deleted);
  // This row shares G1 with hello and is one second older, but its ROWID is higher. Links go to
  // the lowest ROWID, so the reply and the tapback must still find hello. Its date makes it the
  // first message of the archive.
  int64_t dup =
      db.add_message(rows::with(rows::received("again", t0 - kNs, bob), {{"guid", "G1"}}), direct);
  // The original of this reply does not exist. The reply stays in the archive with an empty
  // target, and a warning names it.
  int64_t orphan = db.add_message(rows::reply("re?", t0 + 17 * kNs, bob, "MISSING"), direct);
  int64_t app = db.add_message(rows::app_message("com.example.game", t0 + 18 * kNs, bob), direct);

  // The four attachments are inserted as present, missing, pending, unsafe. The body names
  // ATT-LATER before ATT-HERE, so the order expected on the message differs from the insert order.
  int64_t present = db.add_attachment({{"guid", "ATT-HERE"},
                                       {"filename", "~/Library/Messages/Attachments/here.jpg"},
                                       {"transfer_state", 5},
                                       {"mime_type", "image/jpeg"}},
                                      photos);
  // With no GUID in the row, no run of the body can name this attachment, so it has to follow the
  // ones the body places.
  int64_t missing = db.add_attachment(
      {{"filename", "~/Library/Messages/Attachments/gone.jpg"}, {"transfer_state", 5}}, photos);
  // The file is absent and the transfer state is 0, so the status is NotDownloaded. The attachment
  // before it is just as absent, but its state of 5 makes it Missing.
  int64_t pending = db.add_attachment({{"guid", "ATT-LATER"},
                                       {"filename", "~/Library/Messages/Attachments/later.mov"},
                                       {"transfer_state", 0}},
                                      photos);
  // The ".." parts climb out of the Messages folder, so the path is refused and the status stays
  // Unknown. The row is still counted and still listed on its message.
  int64_t unsafe = db.add_attachment(
      {{"filename", "~/Library/Messages/../../etc/passwd"}, {"transfer_state", 5}}, photos);
  // A join to an attachment id that does not exist. It must add nothing to the message and be
  // counted in the last warning.
  db.join_message_attachment(photos, 9999);

  cv_messages::ReadOptions options;
  options.home = home.string();
  auto archive = read(db, options);
  ASSERT_TRUE(archive.ok()) << archive.error().display();
  const cv_model::Archive& a = *archive;

  EXPECT_EQ(a.schema.date_unit, cv_model::TimeUnit::Nanoseconds);
  EXPECT_EQ(a.source.snapshot_path, db.path());
  EXPECT_EQ(a.me_addresses, std::vector<std::string>{"me@example.com"});
  EXPECT_EQ(a.handles.size(), 2u);
  // One message for each inserted row. Tapbacks stay in this list as records of their own even
  // when they are also attached to their target, so love is found both here and in the reactions
  // of hello.
  ASSERT_EQ(a.messages.size(), 13u);
  EXPECT_EQ(a.messages.front().id, MessageId(dup));  // the earliest date comes first
  // Equal dates are allowed, so the check is "not later than" and not "earlier than".
  for (size_t k = 1; k < a.messages.size(); ++k)
    EXPECT_LE(a.messages[k - 1].sent.raw, a.messages[k].sent.raw);

  const auto& target = by_id(a, hello);
  ASSERT_EQ(target.reactions.size(), 1u);
  EXPECT_EQ(target.reactions[0].id, MessageId(love));
  EXPECT_EQ(target.reactions[0].kind.tag, cv_model::ReactionKind::Love);
  EXPECT_EQ(target.reactions[0].part, 0u);
  EXPECT_EQ(by_id(a, love).kind.tag, MessageKind::Reaction);
  EXPECT_EQ(by_id(a, reply).reply->target, MessageId(hello));
  EXPECT_EQ(by_id(a, reply).sender, cv_model::Sender::me());
  EXPECT_FALSE(by_id(a, orphan).reply->target);
  ASSERT_EQ(by_id(a, edit).edits.size(), 1u);
  EXPECT_EQ(by_id(a, edit).edits[0].text, "frist");
  EXPECT_TRUE(by_id(a, edit).edited);
  EXPECT_TRUE(by_id(a, gone).unsent);
  EXPECT_EQ(by_id(a, gone).body.source, cv_model::BodySource::Absent);
  EXPECT_EQ(by_id(a, rename).kind.group->change, cv_model::GroupAction::Renamed);
  EXPECT_EQ(by_id(a, rename).kind.group->title, "Readers");
  EXPECT_EQ(by_id(a, stranger).sender, cv_model::Sender::unknown());
  EXPECT_TRUE(by_id(a, deleted).recently_deleted);
  EXPECT_FALSE(by_id(a, deleted).conversation);
  EXPECT_EQ(by_id(a, app).kind, MessageKind::app_message("com.example.game"));
  const auto& p = by_id(a, photos);
  EXPECT_EQ(p.body.source, cv_model::BodySource::AttributedBody);
  // The two attachments named by the body come first, in body order: ATT-LATER, then ATT-HERE. The
  // two it does not name follow by ROWID.
  EXPECT_EQ(p.attachments, (std::vector<cv_model::AttachmentId>{
                               cv_model::AttachmentId(pending), cv_model::AttachmentId(present),
                               cv_model::AttachmentId(missing), cv_model::AttachmentId(unsafe)}));
  ASSERT_EQ(p.body.runs.size(), 3u);
  // The mention is given as the address of the matching handle, although the body wrote it in
  // capitals. The attribute map keeps the spelling found in the body.
  EXPECT_EQ(p.body.runs[1].mention, "ann@example.com");
  EXPECT_EQ(p.body.runs[1].attributes.at("__kIMMentionConfirmedMention"), "ANN@EXAMPLE.COM");
  EXPECT_EQ(by_id(a, hello).transport, cv_model::Transport::iMessage);

  using cv_model::FileStatus;
  auto status = [&](int64_t id) { return a.attachments.at(cv_model::AttachmentId(id)).status; };
  EXPECT_EQ(status(present), FileStatus::Present);
  EXPECT_EQ(a.attachments.at(cv_model::AttachmentId(present)).path, (files / "here.jpg").string());
  EXPECT_EQ(status(missing), FileStatus::Missing);
  EXPECT_EQ(status(pending), FileStatus::NotDownloaded);
  EXPECT_EQ(status(unsafe), FileStatus::Unknown);

  const auto& d = a.conversations.at(cv_model::ConversationId(direct));
  // The eight are hello, the reply, both tapbacks, the edited message, the duplicate, the orphaned
  // reply and the app message. The deleted row is left out. The dates run from the duplicate, one
  // second before t0, to the app message at 18 seconds after it.
  EXPECT_EQ(d.message_count, 8u);
  EXPECT_EQ(d.first->raw, t0 - kNs);
  EXPECT_EQ(d.last->raw, t0 + 18 * kNs);
  EXPECT_EQ(a.conversations.at(cv_model::ConversationId(club)).message_count, 4u);
  EXPECT_TRUE(a.conversations.at(cv_model::ConversationId(club)).is_group);

  const auto& acc = a.accounting;
  EXPECT_EQ(acc.source_message_rows, 13u);
  EXPECT_EQ(acc.unexplained, 0u);
  // Each source row falls into one class, so the counts add up to the row count: 8 + 2 + 1 + 1 + 1
  // = 13, which is why unexplained is 0. The deleted row counts as NoConversation and not also as
  // Message.
  EXPECT_EQ(acc.by_class, (std::map<RecordClass, uint64_t>{{RecordClass::Message, 8},
                                                           {RecordClass::Reaction, 2},
                                                           {RecordClass::AppMessage, 1},
                                                           {RecordClass::GroupEvent, 1},
                                                           {RecordClass::NoConversation, 1}}));
  // Present, missing and not downloaded make up three of the four rows. The fourth has the status
  // Unknown and is reported through its warning.
  EXPECT_EQ(acc.source_attachment_rows, 4u);
  EXPECT_EQ(acc.attachments_present, 1u);
  EXPECT_EQ(acc.attachments_missing, 1u);
  EXPECT_EQ(acc.attachments_not_downloaded, 1u);
  // Joins ids with a comma and a space, the way the warnings print their ROWIDs.
  auto ids = [](std::initializer_list<int64_t> l) {
    std::string s;
    for (int64_t v : l) s += (s.empty() ? "" : ", ") + std::to_string(v);
    return s;
  };
  // The list is compared as a whole, so the wording of the warnings, their order and the absence
  // of further ones are fixed here.
  EXPECT_EQ(
      acc.warnings,
      (std::vector<std::string>{
          "1 reaction rows whose target message is not in the archive (ROWIDs " + ids({lost_love}) +
              ")",
          "1 replies whose original message is not in the archive (ROWIDs " + ids({orphan}) + ")",
          "1 incoming rows whose handle_id does not resolve; sender kept as unknown (ROWIDs " +
              ids({stranger}) + ")",
          "1 rows sharing a GUID with an earlier row; the lowest ROWID is the link target "
          "(ROWIDs " +
              ids({dup}) + ")",
          "1 rows in Recently Deleted with no chat join; counted as no conversation (ROWIDs " +
              ids({deleted}) + ")",
          "1 attachments whose stored path could not be resolved safely; status unknown (ROWIDs " +
              ids({unsafe}) + ")",
          "1 message_attachment_join rows point at attachments that do not exist",
      }));

  const auto& o = a.observations;
  EXPECT_EQ(o.services, (cv_model::CountMap{{"iMessage", 12}}));  // the group event has none
  // The counts cover all thirteen rows: a row that is no reaction is counted under "0", so 11 + 1
  // + 1 = 13.
  EXPECT_EQ(o.associated_message_types, (cv_model::CountMap{{"0", 11}, {"2000", 1}, {"2001", 1}}));
  EXPECT_EQ(o.item_types.at("item=1 action=2"), 1u);
  EXPECT_EQ(o.balloon_bundle_ids, (cv_model::CountMap{{"com.example.game", 1}}));
  // Three of the four attachments have no MIME type. They are left out of the map instead of being
  // counted under an empty key.
  EXPECT_EQ(o.attachment_mime_types, (cv_model::CountMap{{"image/jpeg", 1}}));
  EXPECT_EQ(o.summary_info_keys, (cv_model::CountMap{{"ec", 1}}));
  EXPECT_EQ(o.attribute_keys, (cv_model::CountMap{{"__kIMFileTransferGUIDAttributeName", 2},
                                                  {"__kIMMentionConfirmedMention", 1}}));
}

// The old layout differs in three ways that matter here: upper-case names, dates in seconds and
// fewer columns. The read has to cope without the missing columns and still account for both rows.
TEST(ReadArchive, ReadsAnOldLayoutWithSecondsAndNoOptionalColumns) {
  cv_testkit::TempDir dir;
  ChatDb db = ChatDb::create(dir / "chat.db", ChatDbLayout::old().upper_case());
  int64_t h = db.add_handle("+15550001");
  int64_t c = db.add_chat("+15550001", {h});
  int64_t one = db.insert_present(
      "message", rows::with(rows::received("one", 700'000'000, h), {{"guid", "OLD-1"}}));
  db.join_chat_message(c, one);
  // This message is not joined to a chat, unlike the one before it. It must be kept without a
  // conversation and counted as such, and that alone raises no warning.
  auto sent = rows::sent("two", 700'000'100, "me@example.com");
  db.insert_present("message", rows::with(sent, {{"guid", "OLD-2"}}));
  cv_messages::ReadOptions options;
  options.check_files = false;
  auto archive = read(db, options);
  ASSERT_TRUE(archive.ok()) << archive.error().display();
  EXPECT_EQ(archive->schema.date_unit, cv_model::TimeUnit::Seconds);
  ASSERT_EQ(archive->messages.size(), 2u);
  // Dates count from the start of 2001 in UTC, which is 978307200 in Unix time. Adding 700000000
  // gives 1678307200, the instant written here.
  EXPECT_EQ(archive->messages[0].sent.utc, cv_core::UtcInstant::from_civil(2023, 3, 8, 20, 26, 40));
  EXPECT_EQ(archive->messages[0].body.text, "one");
  EXPECT_FALSE(archive->messages[1].conversation);
  EXPECT_TRUE(archive->me_addresses.empty());  // no destination_caller_id column
  EXPECT_EQ(archive->accounting.by_class.at(RecordClass::NoConversation), 1u);
  EXPECT_EQ(archive->accounting.unexplained, 0u);
  EXPECT_TRUE(archive->accounting.warnings.empty());
}

// The join tables for messages and attachments remain while the tables they point to are gone, so
// the read must also cope with half of a relation. Handle 3 of the one message cannot resolve, and
// the message must still be read.
TEST(ReadArchive, OnlyTheMessageTableIsRequired) {
  cv_testkit::TempDir dir;
  ChatDbLayout layout = ChatDbLayout::modern();
  for (const char* t : {"handle", "chat", "attachment", "chat_handle_join"}) layout.drop_table(t);
  ChatDb db = ChatDb::create(dir / "chat.db", layout);
  db.add_message(rows::received("x", 1, 3));
  auto archive = read(db, {});
  ASSERT_TRUE(archive.ok()) << archive.error().display();
  EXPECT_TRUE(archive->handles.empty());
  EXPECT_TRUE(archive->conversations.empty());
  EXPECT_TRUE(archive->attachments.empty());
  EXPECT_EQ(archive->messages.size(), 1u);
}

TEST(ReadArchive, FailuresNameTheirPhase) {
  cv_testkit::TempDir dir;
  {
    // Detection succeeds even without a message table. It is the read that refuses, with a message
    // of its own and not an SQLite error.
    ChatDb db = ChatDb::create(dir / "none.db", ChatDbLayout::modern().drop_table("message"));
    auto r = read(db, {});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().display(), "the database has no message table");
  }
  // A table that vanishes after its layout was taken makes that phase's query fail.
  ChatDb db = ChatDb::create(dir / "chat.db", ChatDbLayout::modern());
  // Taken once, while the tables are in place, and used for the reads below, so each read expects
  // tables that may have been renamed since.
  const auto schema = *cv_schema::detect(db.connection());
  // The context is the phase a failure must name, not the table: both chat tables report "reading
  // chats", and both attachment tables "reading attachments". The message table already fails when
  // its rows are counted, before any are read.
  struct Case {
    std::string table, context;
  } cases[] = {
      {"handle", "reading handles"},
      {"chat", "reading chats"},
      {"chat_handle_join", "reading chats"},
      {"chat_message_join", "reading chat_message_join"},
      {"chat_recoverable_message_join", "reading chat_recoverable_message_join"},
      {"attachment", "reading attachments"},
      {"message_attachment_join", "reading attachments"},
      {"message", "counting messages"},
  };
  // The name is restored before the result is checked, so the next case starts from a whole
  // database and just one table is gone at a time.
  for (const auto& c : cases) {
    db.exec("ALTER TABLE " + c.table + " RENAME TO gone");
    auto r = cv_messages::read_archive(db.connection(), schema, {}, {});
    db.exec("ALTER TABLE gone RENAME TO " + c.table);
    ASSERT_FALSE(r.ok()) << c.table;
    // The front of the chain is the phase, and SQLite's own "no such table" must still be found in
    // the displayed text.
    EXPECT_EQ(r.error().chain().front(), c.context) << c.table;
    EXPECT_NE(r.error().display().find("no such table"), std::string::npos) << r.error().display();
  }

  // The rows themselves failing: a column that errors only when it is read.
  db.exec("ALTER TABLE message RENAME TO message_rows");
  // The view takes the place of the message table. Counting its rows does not need the date, so
  // the count succeeds, and json() raises its error when the rows themselves are read. That moves
  // the failure from "counting messages" to "reading messages".
  db.exec(
      "CREATE VIEW message AS SELECT ROWID, guid, text, json('not json') AS date FROM "
      "message_rows");
  // The view needs a row, so that there is a date to read.
  db.exec("INSERT INTO message_rows (guid) VALUES ('X')");
  auto r = cv_messages::read_archive(db.connection(), schema, {}, {});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().chain().front(), "reading messages");
}
