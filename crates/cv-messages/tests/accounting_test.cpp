/*
 * Checks the accounting functions on records built in memory, with no database: the wording and
 * length limit of an id list, the fixed order of the warning lines, and the class counts and
 * reconciliation of the final summary. Expected lines are compared as exact text, so a change of
 * wording in the library has to be made here as well.
 */
#include "cv_messages/accounting.hpp"

#include <gtest/gtest.h>

#include "cv_messages/attachments.hpp"
#include "cv_messages/chats.hpp"
#include "cv_messages/messages.hpp"

using namespace cv_messages;
using cv_model::RecordClass;

namespace {

// Both ends are included, so 1 to 20 gives twenty ids.
std::vector<int64_t> range(int64_t from, int64_t to) {
  std::vector<int64_t> v;
  for (int64_t k = from; k <= to; ++k) v.push_back(k);
  return v;
}

// Without `in_chat` the conversation stays unset, which is what makes accounting count the message
// as having none. An omitted status leaves the body with no decode status at all.
cv_model::Message message(int64_t id, cv_model::MessageKind kind, bool in_chat,
                          std::optional<cv_model::DecodeStatus> status = {}) {
  cv_model::Message m;
  m.id = cv_model::MessageId(id);
  m.kind = std::move(kind);
  if (in_chat) m.conversation = cv_model::ConversationId(1);
  m.body.status = std::move(status);
  return m;
}

}  // namespace

TEST(IdList, ListsTwentyIdsInAppendOrderAndCountsTheRest) {
  // An empty list gives no line at all, rather than a line saying 0.
  EXPECT_FALSE(accounting::id_list("x", {}));
  EXPECT_EQ(*accounting::id_list("replies whose original message is not in the archive", {12, 40}),
            "2 replies whose original message is not in the archive (ROWIDs 12, 40)");
  // Repeats and order are kept: 5, 3, 5 counts as three.
  EXPECT_EQ(*accounting::id_list("t", {5, 3, 5}), "3 t (ROWIDs 5, 3, 5)");
  // Twenty is the last length shown whole, so its text ends with 20 and the bracket; one id more
  // is only counted.
  std::string twenty = *accounting::id_list("t", range(1, 20));
  EXPECT_EQ(twenty.substr(twenty.size() - 7), "19, 20)");
  EXPECT_EQ(*accounting::id_list("t", range(1, 21)),
            "21 t (ROWIDs 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, "
            "and 1 more)");
}

TEST(Warnings, OneLinePerListInTheFixedOrder) {
  messages::Notes notes;
  // Each list holds a different id, so a line built from the wrong list shows up in the
  // comparison.
  notes.orphan_reactions = {1};
  notes.orphan_replies = {2};
  notes.unresolved_senders = {3};
  notes.emoji_tapbacks_without_emoji = {4};
  notes.unparsed_summary_info = {5};
  notes.undecoded_edit_text = {6};
  notes.duplicate_guids = {7};
  chats::ChatJoins joins;
  joins.multi_chat_rows = {8};
  joins.missing_chat_rows = {9};
  attachments::AttachmentLoad load;
  load.check_failed = {11};
  load.unsafe_paths = {12};
  // A plain count rather than a list of ids, so its line carries no ROWIDs.
  load.dangling_joins = 3;
  auto deleted = message(10, cv_model::MessageKind::of(cv_model::MessageKind::Text), false);
  deleted.recently_deleted = true;
  // Also recently deleted but joined to a chat, so 13 must not appear in the expected lines.
  auto deleted_in_chat = message(13, cv_model::MessageKind::of(cv_model::MessageKind::Text), true);
  deleted_in_chat.recently_deleted = true;

  auto lines = accounting::warnings(notes, joins, load, {deleted, deleted_in_chat});
  const std::vector<std::string> want = {
      "1 reaction rows whose target message is not in the archive (ROWIDs 1)",
      "1 replies whose original message is not in the archive (ROWIDs 2)",
      "1 incoming rows whose handle_id does not resolve; sender kept as unknown (ROWIDs 3)",
      "1 emoji tapbacks with no associated_message_emoji; kind kept as unknown (ROWIDs 4)",
      "1 rows whose message_summary_info could not be parsed; edit history skipped (ROWIDs 5)",
      "1 rows with edit revisions whose text could not be decoded; text left empty (ROWIDs 6)",
      "1 rows sharing a GUID with an earlier row; the lowest ROWID is the link target (ROWIDs 7)",
      "1 rows joined to more than one chat; assigned to the lowest chat ROWID (ROWIDs 8)",
      "1 rows joined only to chats that do not exist; counted as no conversation (ROWIDs 9)",
      "1 rows in Recently Deleted with no chat join; counted as no conversation (ROWIDs 10)",
      "1 attachments whose file check failed (not \"not found\"); status unknown (ROWIDs 11)",
      "1 attachments whose stored path could not be resolved safely; status unknown (ROWIDs 12)",
      "3 message_attachment_join rows point at attachments that do not exist",
  };
  EXPECT_EQ(lines, want);
  EXPECT_TRUE(accounting::warnings({}, {}, {}, {}).empty());
}

TEST(Build, ClassifiesCountsAndReconciles) {
  using K = cv_model::MessageKind;
  using S = cv_model::DecodeStatus;
  // Rows 1 and 2 are the two plain messages; the warning on 3 moves it to the decode problems. Row
  // 4 has failed too, but the lack of a chat decides first and it counts as no conversation. Row 6
  // remains a sticker despite its failed body.
  std::vector<cv_model::Message> ms = {
      message(1, K::of(K::Text), true),
      message(2, K::of(K::Text), true, S::ok()),
      message(3, K::of(K::Text), true, S::warning("w")),
      message(4, K::of(K::Text), false, S::failed("f")),
      message(5, K::of(K::Reaction), true),
      message(6, K::of(K::Sticker), true, S::failed("f")),
      message(7, K::app_message("com.x"), true),
      message(8, K::of(K::Audio), true),
      message(9, K::group_event({}), true),
      message(10, K::unknown("associated_message_type 1001"), true),
      message(11, K::of(K::Location), true),
  };
  attachments::AttachmentLoad load;
  // Nine differs from the five attachments added below, which shows that the source count is taken
  // from here and not from the map's size.
  load.source_rows = 9;
  const cv_model::FileStatus statuses[] = {
      cv_model::FileStatus::Present, cv_model::FileStatus::Present, cv_model::FileStatus::Missing,
      cv_model::FileStatus::NotDownloaded, cv_model::FileStatus::Unknown};
  int64_t id = 0;
  for (auto s : statuses) {
    auto& a = load.attachments[cv_model::AttachmentId(++id)];
    a.id = cv_model::AttachmentId(id);
    a.status = s;
  }
  auto acc = accounting::build(14, ms, load, {"earlier"});
  EXPECT_EQ(acc.by_class, (std::map<RecordClass, uint64_t>{{RecordClass::Message, 2},
                                                           {RecordClass::Reaction, 1},
                                                           {RecordClass::Sticker, 1},
                                                           {RecordClass::AppMessage, 1},
                                                           {RecordClass::Audio, 1},
                                                           {RecordClass::Location, 1},
                                                           {RecordClass::GroupEvent, 1},
                                                           {RecordClass::MessageDecodeProblem, 1},
                                                           {RecordClass::NoConversation, 1},
                                                           {RecordClass::Unknown, 1}}));
  // 14 source rows less the 11 messages built.
  EXPECT_EQ(acc.unexplained, 3u);
  EXPECT_EQ(acc.source_message_rows, 14u);
  EXPECT_EQ(acc.source_attachment_rows, 9u);
  EXPECT_EQ(acc.attachments_present, 2u);
  EXPECT_EQ(acc.attachments_missing, 1u);
  EXPECT_EQ(acc.attachments_not_downloaded, 1u);
  EXPECT_EQ(acc.warnings, std::vector<std::string>{"earlier"});

  // More messages than source rows: the difference would be below zero, so unexplained stops at 0
  // and a warning reports both numbers.
  auto over = accounting::build(0, ms, load, {});
  EXPECT_EQ(over.unexplained, 0u);
  EXPECT_EQ(over.warnings,
            std::vector<std::string>{"reader produced 11 rows but the message table has 0"});
  // Classes with no rows get no entry, not a zero.
  EXPECT_TRUE(accounting::build(0, {}, {}, {}).by_class.empty());
}
