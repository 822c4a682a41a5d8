/*
 * Exercises the steps that run over whole collections once single rows have been turned into
 * messages. order_and_link sorts messages, joins replies and reactions to their targets by guid
 * and records what it couldn't join in Notes. The other tests cover per-conversation counts and
 * dates, the owner's own addresses, and the order of a message's attachments. Small builders make
 * the inputs, with dates given as raw seconds so the expected order can be read off the numbers.
 */
#include <gtest/gtest.h>

#include "cv_messages/messages.hpp"
#include "cv_messages/runs.hpp"
#include "reader_fixture.hpp"

using namespace reader_test;
using cv_messages::messages::Notes;
using cv_messages::messages::PendingReaction;
using cv_model::MessageId;

namespace {

// Takes the raw date in seconds. Zero and negative values keep their raw number but yield no
// instant, which the statistics test relies on.
cv_model::Message msg(int64_t id, int64_t raw, std::string guid) {
  cv_model::Message m;
  m.id = MessageId(id);
  m.sent = cv_model::Stamp::from_raw(raw, cv_model::TimeUnit::Seconds);
  m.guid = std::move(guid);
  return m;
}

// A target of nullopt stands for a reaction whose row named no message, as opposed to one naming a
// guid that no message has.
PendingReaction tap(int64_t id, int64_t raw, std::optional<std::string> target) {
  PendingReaction p;
  p.reaction.id = MessageId(id);
  p.reaction.date = cv_model::Stamp::from_raw(raw, cv_model::TimeUnit::Seconds);
  p.target_guid = std::move(target);
  return p;
}

std::vector<int64_t> ids(const std::vector<cv_model::Message>& ms) {
  std::vector<int64_t> out;
  for (const auto& m : ms) out.push_back(m.id.value);
  return out;
}

}  // namespace

// By raw date the order is 8 (-5), 5 and 7 (both 100, lower ROWID first), 3, 9, 6, 10. Guid G is
// held by 9, 5 and 3; the lowest ROWID, 3, becomes the target although 5 is older, and 5 and 9 are
// noted as duplicates. The blank guids of 7 and 10 aren't duplicates of each other.
TEST(OrderAndLink, SortsByDateThenRowidAndLinksToTheLowestRowidOfAGuid) {
  std::vector<cv_model::Message> ms = {msg(9, 300, "G"), msg(5, 100, "G"), msg(3, 200, "G"),
                                       msg(8, -5, "H"),  msg(7, 100, ""),  msg(6, 400, "R")};
  // The reply is set on message 6, which is at index 5 both before and after sorting, so the later
  // checks on ms[5] still look at it.
  ms[5].reply = cv_model::ReplyLink{"G", 2, {}};
  auto orphan = msg(10, 500, "");
  orphan.reply = cv_model::ReplyLink{"missing", {}, {}};
  ms.push_back(orphan);

  Notes notes;
  std::vector<PendingReaction> taps = {tap(20, 50, "G"),         tap(21, 50, "G"),
                                       tap(19, 50, "G"),         tap(22, 10, "G"),
                                       tap(23, 0, std::nullopt), tap(24, 0, "zz")};
  // Reaction 21 gets a part so the test can see that the field moves with its reaction through the
  // sort.
  taps[1].reaction.part = 4;
  cv_messages::messages::order_and_link(ms, std::move(taps), notes);

  EXPECT_EQ(ids(ms), (std::vector<int64_t>{8, 5, 7, 3, 9, 6, 10}));
  EXPECT_EQ(notes.duplicate_guids, (std::vector<int64_t>{5, 9}));
  const auto& target = ms[3];  // ROWID 3
  ASSERT_EQ(target.id, MessageId(3));
  std::vector<int64_t> reaction_ids;
  for (const auto& r : target.reactions) reaction_ids.push_back(r.id.value);
  // Reactions are ordered like messages: 22 has the earliest date (10), then 19, 20 and 21 share
  // date 50 and go by id, whatever order they came in.
  EXPECT_EQ(reaction_ids, (std::vector<int64_t>{22, 19, 20, 21}));
  EXPECT_EQ(target.reactions[3].part, 4u);
  EXPECT_EQ(ms[5].reply->target, MessageId(3));
  EXPECT_EQ(ms[5].reply->part, 2u);
  EXPECT_FALSE(ms[6].reply->target);
  EXPECT_EQ(ms[6].reply->guid, "missing");
  EXPECT_EQ(notes.orphan_replies, (std::vector<int64_t>{10}));
  // 23 has no target guid and 24 names one that no message has; both end up in the same list.
  EXPECT_EQ(notes.orphan_reactions, (std::vector<int64_t>{23, 24}));
}

// A reply with a blank guid must not link to a message whose own guid is blank, or unrelated
// messages would be joined.
TEST(OrderAndLink, WithoutAnyGuidEveryReplyAndReactionIsAnOrphan) {
  std::vector<cv_model::Message> ms = {msg(1, 1, ""), msg(2, 2, "")};
  ms[1].reply = cv_model::ReplyLink{"", {}, {}};
  Notes notes;
  cv_messages::messages::order_and_link(ms, {tap(3, 0, "x")}, notes);
  EXPECT_EQ(notes.orphan_replies, (std::vector<int64_t>{2}));
  EXPECT_EQ(notes.orphan_reactions, (std::vector<int64_t>{3}));
}

// Conversation 1 gets four messages with raw dates -5, 100, 300 and 200. All four are counted, but
// -5 has no instant, so first is 100. Last is 300 although 200 comes later in the list, so the
// dates are compared and not taken from the list's ends.
TEST(ConversationStats, CountEveryMessageAndDateOnlyThoseWithAnInstant) {
  std::map<cv_model::ConversationId, cv_model::Conversation> convs;
  for (int64_t id : {1, 2}) convs[cv_model::ConversationId(id)].id = cv_model::ConversationId(id);
  std::vector<cv_model::Message> ms = {msg(1, -5, ""),  msg(2, 100, ""), msg(3, 300, ""),
                                       msg(4, 200, ""), msg(5, 0, ""),   msg(6, 1, "")};
  for (int k = 0; k < 4; ++k) ms[static_cast<size_t>(k)].conversation = cv_model::ConversationId(1);
  ms[4].conversation = cv_model::ConversationId(2);
  ms[5].conversation = cv_model::ConversationId(99);  // unknown: skipped
  cv_messages::messages::fill_conversation_stats(convs, ms);
  const auto& one = convs.at(cv_model::ConversationId(1));
  EXPECT_EQ(one.message_count, 4u);
  EXPECT_EQ(one.first->raw, 100);
  EXPECT_EQ(one.last->raw, 300);
  const auto& two = convs.at(cv_model::ConversationId(2));
  EXPECT_EQ(two.message_count, 1u);
  // The one message here has raw date 0, so it is counted while both dates stay empty.
  EXPECT_FALSE(two.first);
  EXPECT_FALSE(two.last);
}

// Trimming makes the first two rows equal and they merge, while \"Me@\" and \"me@\" stay apart
// because case is kept. The result is in byte order: \"+\", then \"M\", then \"m\". The text cell
// \"1\" counts as from the owner, and a blank or integer address adds nothing, nor does a row
// without is_from_me.
TEST(MeAddresses, TrimmedSortedUniqueAndOnlyFromTheOwner) {
  std::vector<Row> rows = {
      row({{"is_from_me", i(1)}, {"destination_caller_id", t("  me@example.com ")}}),
      row({{"is_from_me", i(1)}, {"destination_caller_id", t("me@example.com")}}),
      row({{"is_from_me", i(1)}, {"destination_caller_id", t("Me@example.com")}}),
      row({{"is_from_me", i(0)}, {"destination_caller_id", t("other@example.com")}}),
      row({{"is_from_me", t("1")}, {"DESTINATION_CALLER_ID", t("+15550001")}}),
      row({{"is_from_me", i(1)}, {"destination_caller_id", t("   ")}}),
      row({{"is_from_me", i(1)}, {"destination_caller_id", i(5)}}),
      row({{"destination_caller_id", t("nobody")}}),
  };
  EXPECT_EQ(cv_messages::messages::me_addresses(rows),
            (std::vector<std::string>{"+15550001", "Me@example.com", "me@example.com"}));
  EXPECT_TRUE(cv_messages::messages::me_addresses({rows[3]}).empty());
}

// An attachment's place is the smallest start among the runs that name its guid. A2 appears at 5
// and 2 and counts as 2, A3 is at 2 and A4 at 9, so the order of the runs themselves doesn't
// matter.
TEST(OrderAttachments, BodyPlacedFirstInTextOrderThenTheRest) {
  std::map<cv_model::AttachmentId, cv_model::Attachment> atts;
  auto add = [&](int64_t id, std::string guid) {
    atts[cv_model::AttachmentId(id)].id = cv_model::AttachmentId(id);
    atts[cv_model::AttachmentId(id)].guid = std::move(guid);
  };
  add(1, "A1");
  add(2, "A2");
  add(3, "A3");
  add(4, "A4");
  auto run = [](uint64_t start, std::optional<std::string> guid) {
    cv_model::TextRun r;
    r.start = start;
    r.file_transfer_guid = std::move(guid);
    return r;
  };
  using cv_model::AttachmentId;
  // Attachment 5 has no entry in the map, so it has no guid to match; it must stay in the list and
  // not be dropped.
  std::vector<AttachmentId> list = {AttachmentId(1), AttachmentId(2), AttachmentId(3),
                                    AttachmentId(4), AttachmentId(5)};
  std::vector<cv_model::TextRun> runs = {run(9, "A4"), run(2, "A3"), run(5, "A2"), run(2, "A2"),
                                         run(0, std::nullopt)};
  cv_messages::runs::order_attachments(list, runs, atts);
  // A2 and A3 both first appear at 2 and keep id order; A1 and the unknown 5 follow.
  EXPECT_EQ(list, (std::vector<AttachmentId>{AttachmentId(2), AttachmentId(3), AttachmentId(4),
                                             AttachmentId(1), AttachmentId(5)}));

  // No run names an attachment here, so the list keeps its given order, 3 before 1, and isn't
  // sorted by id.
  std::vector<AttachmentId> kept = {AttachmentId(3), AttachmentId(1)};
  cv_messages::runs::order_attachments(kept, {run(0, std::nullopt)}, atts);
  EXPECT_EQ(kept, (std::vector<AttachmentId>{AttachmentId(3), AttachmentId(1)}));
}
