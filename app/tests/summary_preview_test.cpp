/*
 * Builds small archives in memory and checks what is made from them: the import summary, the
 * indexes in Loaded and the preview of a conversation. The summary tests hand an archive straight
 * to summarize, while the PreviewOf tests go through run, which builds the archive, wraps it in
 * Loaded and asks for the preview of conversation 1. Sentences are compared word for word and
 * lists in order, so a change of wording or sorting shows up here.
 */
#include <gtest/gtest.h>

#include "corvane_app/loaded.hpp"
#include "corvane_app/preview.hpp"
#include "corvane_app/summary.hpp"
#include "cv_testkit/archive_builder.hpp"

namespace corvane_app {
namespace {

using cv_model::MessageKind;
using cv_testkit::utc;

TEST(Summary, RowsSortByLastMessageThenIdAndCountOnlyRealMessages) {
  cv_testkit::ArchiveBuilder b;
  b.handle(1, "+15550100");
  b.conversation(1, {}, {1}).last = cv_testkit::stamp(utc(2024, 1, 1));
  b.conversation(2, {}, {9}).chat_identifier = "chat-two";  // handle missing: identifier
  auto& group = b.conversation(3, {}, {9});
  group.is_group = true;
  group.service_name = "  rcs ";
  b.conversation(4, "Late").last = cv_testkit::stamp(utc(2024, 1, 1));
  b.conversation(5, "Latest").last = cv_testkit::stamp(utc(2024, 6, 1));
  b.message(10, 1, utc(2024, 1, 1), "hi");
  // Reactions and group events belong to the conversation but are not counted as messages. With
  // message 13, which has no conversation, that leaves only message 10 in both the row's count and
  // the total.
  b.message(11, 1, utc(2024, 1, 1)).kind = MessageKind::of(MessageKind::Reaction);
  b.message(12, 1, utc(2024, 1, 1)).kind = MessageKind::group_event({});
  b.message(13, std::nullopt, utc(2024, 1, 1), "nowhere");
  auto archive = b.build();
  // Set after the build, directly on the finished archive. No message lies in conversation 5, so
  // this date can reach the totals only through the conversation itself.
  archive.conversations[cv_model::ConversationId(5)].first = cv_testkit::stamp(utc(2023, 2, 1));
  archive.accounting.attachments_missing = 1;
  archive.accounting.source_message_rows = 4;
  // The four source rows are all accounted for, so the reader's warning below turns into the
  // general sentence about missing references.
  archive.accounting.by_class = {{cv_model::RecordClass::Message, 4}};
  archive.accounting.warnings = {"a reply points nowhere"};

  auto s = import::summarize(archive, "UTC");
  std::vector<int64_t> order;
  for (const auto& r : s.conversations) order.push_back(r.id);
  // Conversation 5 has the latest date. 1 and 4 share theirs, so the lower id goes first. 2 and 3
  // have no date and come last, again by id.
  EXPECT_EQ(order, (std::vector<int64_t>{5, 1, 4, 2, 3}));
  EXPECT_EQ(s.conversations[1].message_count, 1u);
  EXPECT_EQ(s.conversations[1].detail, "+15550100");
  // Handle 9 is not in the archive, so the detail falls back to the chat identifier.
  EXPECT_EQ(s.conversations[3].detail, "chat-two");
  EXPECT_EQ(s.conversations[4].detail, "");
  // "  rcs " is trimmed and put in capitals.
  EXPECT_EQ(s.conversations[4].service, "RCS");
  EXPECT_EQ(s.totals.messages, 1u);
  // Earliest and latest come from the bounds of the conversations: both are dates of conversation
  // 5, while the messages are all from 1 January 2024.
  EXPECT_EQ(s.totals.earliest, "2023-02-01T00:00:00Z");
  EXPECT_EQ(s.totals.latest, "2024-06-01T00:00:00Z");
  // The raw warning text is not shown to the user, and the count of 1 takes the singular.
  EXPECT_EQ(s.warnings,
            (std::vector<std::string>{
                "1 attachment is not on this Mac and will be listed as missing.",
                "Some messages refer to others that aren't on this Mac, such as a reply to a "
                "deleted message. They are exported as they are."}));
  EXPECT_EQ(api::to_json(s.conversations[3]),
            R"({"id":2,"name":"chat-two","detail":"chat-two","isGroup":false,"messageCount":0})");

  // Counts that do not add up replace the reader-warning sentence.
  archive.accounting.unexplained = 1;
  archive.accounting.by_class[cv_model::RecordClass::MessageDecodeProblem] = 2;
  // Added to the one missing attachment, this gives "2 attachments" in a single sentence.
  archive.accounting.attachments_not_downloaded = 1;
  s = import::summarize(archive, "UTC");
  EXPECT_EQ(s.warnings,
            (std::vector<std::string>{
                "2 attachments are not on this Mac and will be listed as missing.",
                "2 messages have text that couldn't be fully read. They are included and marked "
                "in the export.",
                "A few messages couldn't be sorted into the usual kinds. The export summary file "
                "lists them."}));
}

TEST(LoadedIndexes, FirstPositionWinsAndConversationlessMessagesAreOnlyById) {
  cv_testkit::ArchiveBuilder b;
  b.conversation(1);
  b.message(5, 1, utc(2024, 1, 1));
  // The same id again at position 1. The index by id keeps position 0, while the conversation
  // lists both.
  b.message(5, 1, utc(2024, 1, 2));
  b.message(6, std::nullopt, utc(2024, 1, 3));
  auto loaded = Loaded::build(b.build(), {});
  EXPECT_EQ(loaded.by_message.at(cv_model::MessageId(5)), 0u);
  // Message 6 is the third in the archive, so its position is 2, although no conversation lists
  // it.
  EXPECT_EQ(loaded.by_message.at(cv_model::MessageId(6)), 2u);
  EXPECT_EQ(loaded.positions(cv_model::ConversationId(1)), (std::vector<size_t>{0, 1}));
  // An unknown conversation gives an empty list and not an exception.
  EXPECT_TRUE(loaded.positions(cv_model::ConversationId(2)).empty());
  EXPECT_FALSE(loaded.names_applied);
}

TEST(Preview, AttachmentLabelsComeFromMimeThenUti) {
  struct Case {
    std::optional<std::string> mime, uti;
    const char* label;
  };
  // A MIME type is trimmed and needs its slash: "IMAGE" gives "file", and the jpeg UTI beside it
  // is not consulted. Without a MIME type the UTI decides by the words in it, with photo tried
  // before video, so "jpeg.movie" is a photo.
  const Case cases[] = {
      {"image/heic", {}, "photo"},    {"IMAGE", "public.jpeg", "file"},
      {" video/mp4 ", {}, "video"},   {"audio/x-m4a", {}, "audio"},
      {{}, "public.mpeg-4", "video"}, {{}, "com.apple.m4a-audio", "audio"},
      {{}, "jpeg.movie", "photo"},    {"  ", "com.adobe.pdf", "file"},
  };
  for (const auto& c : cases) {
    std::map<cv_model::AttachmentId, cv_model::Attachment> map;
    auto& a = map[cv_model::AttachmentId(1)];
    a.mime_type = c.mime;
    a.uti = c.uti;
    // A size of 0 counts as unknown, so the result carries no size at all.
    a.total_bytes = 0;
    auto info = preview::attachment_info(map, cv_model::AttachmentId(1));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->label, c.label) << c.mime.value_or("-") << " " << c.uti.value_or("-");
    EXPECT_EQ(info->bytes, std::nullopt);
  }
  std::map<cv_model::AttachmentId, cv_model::Attachment> map;
  map[cv_model::AttachmentId(2)].hidden = true;
  // A hidden attachment gives nothing, but an id the archive lacks still gives a placeholder, so
  // the reader can see that something was there.
  EXPECT_EQ(preview::attachment_info(map, cv_model::AttachmentId(2)), std::nullopt);
  EXPECT_EQ(preview::attachment_info(map, cv_model::AttachmentId(3)),
            (api::PreviewAttachment{"file", std::nullopt, "unknown"}));
}

class PreviewOf : public ::testing::Test {
 protected:
  PreviewOf() {
    b.handle(1, "+15550100", "Ann");
    b.handle(2, "bob@example.com", "Bob");
    // Shares her name with handle 1, so a test can tell a comparison of labels from one of ids.
    b.handle(3, "ann2@example.com", "Ann");
    b.conversation(1, {}, {1, 2});
  }
  // Builds the archive anew from b on each call, so a test can ask several times with different
  // limits. If the preview fails, the check is recorded and an empty list is returned.
  std::vector<api::PreviewMessage> run(int64_t limit = 100) {
    loaded = std::make_unique<Loaded>(Loaded::build(b.build(), {}));
    auto out = preview::preview(*loaded, 1, limit);
    EXPECT_TRUE(out.ok());
    return out.ok() ? *out : std::vector<api::PreviewMessage>{};
  }
  // The id doubles as the second of the timestamp, which keeps events in id order as long as ids
  // stay below 60. A sender of 0 means the user's own account, and other may be left out.
  cv_model::Message& event(int64_t id, cv_model::GroupAction action, int64_t sender,
                           std::optional<int64_t> other, std::optional<std::string> title = {}) {
    cv_model::GroupChange g;
    g.change = action;
    if (other) g.other = cv_model::HandleId(*other);
    g.title = title;
    auto& m = b.message(id, 1, utc(2024, 1, 1, 0, 0, static_cast<unsigned>(id)));
    m.kind = MessageKind::group_event(g);
    m.sender =
        sender ? cv_model::Sender::of_handle(cv_model::HandleId(sender)) : cv_model::Sender::me();
    return m;
  }
  cv_testkit::ArchiveBuilder b;
  std::unique_ptr<Loaded> loaded;
};

TEST_F(PreviewOf, EventSentencesNameTheActorAndTheOther) {
  using A = cv_model::GroupAction;
  event(1, A::Added, 1, 2);
  // Handles 1 and 3 are both "Ann", so the sentence becomes "Ann joined the group" instead of "Ann
  // added Ann".
  event(2, A::Added, 1, 3);  // the same label as the actor
  event(3, A::Removed, 0, std::nullopt);
  event(4, A::Renamed, 2, std::nullopt, " \n ");
  // A title of nothing but white space counts as no title; in the next event the line break inside
  // the title becomes a space.
  event(5, A::Renamed, 2, std::nullopt, "Book\nclub");
  event(6, A::Left, 9, std::nullopt);
  // There is no handle 9, so the actor is called "Someone".
  event(7, A::Other, 1, std::nullopt);
  std::vector<std::string> got;
  for (const auto& m : run()) {
    EXPECT_EQ(m.kind, "event");
    EXPECT_FALSE(m.text);
    got.push_back(m.event_text.value_or("?"));
  }
  EXPECT_EQ(
      got, (std::vector<std::string>{"Ann added Bob", "Ann joined the group", "You removed someone",
                                     "Bob renamed the group", "Bob renamed the group to Book club",
                                     "Someone left", "Ann changed the group"}));
}

TEST_F(PreviewOf, ReplyQuotesFollowWhatTheTargetHas) {
  b.base().attachments[cv_model::AttachmentId(1)].mime_type = "image/png";
  b.base().attachments[cv_model::AttachmentId(2)].hidden = true;
  b.base().attachments[cv_model::AttachmentId(3)].mime_type = "video/mp4";
  // 200 characters are quoted whole. The next message has 201 and is cut to 200 plus an ellipsis.
  b.message(1, 1, utc(2024, 1, 1), std::string(200, 'x'));
  b.message(2, 1, utc(2024, 1, 2), std::string(201, 'y')).sender =
      cv_model::Sender::of_handle(cv_model::HandleId(1));
  // Being unsent wins over the text the message still has: "gone" must not appear in the quote.
  b.message(3, 1, utc(2024, 1, 3), "gone").unsent = true;
  // U+FFFC only marks the place of an attachment and does not count as text, so the quote
  // describes the attachments. The hidden one is left out, which leaves one, named by its kind:
  // "Photo".
  b.message(4, 1, utc(2024, 1, 4), "\uFFFC").attachments = {cv_model::AttachmentId(1),
                                                            cv_model::AttachmentId(2)};
  // Attachment 9 is not in the archive but still counts, so the quote says 3. With more than one,
  // the quote gives a number and not the kinds.
  b.message(5, 1, utc(2024, 1, 5)).attachments = {
      cv_model::AttachmentId(1), cv_model::AttachmentId(3), cv_model::AttachmentId(9)};
  b.message(6, 1, utc(2024, 1, 6)).kind = MessageKind::of(MessageKind::Location);
  b.message(7, 1, utc(2024, 1, 7));
  // Targets 1 to 7 exist and 8 does not. Reply 18 therefore gets the same sentence as the orphan
  // below, whose link has no target at all. The replies are dated after their targets, so the
  // quotes come out in the order of the loop.
  for (int64_t target = 1; target <= 8; ++target) {
    auto& reply =
        b.message(10 + target, 1, utc(2024, 2, 1, 0, 0, static_cast<unsigned>(target)), "re");
    reply.reply = cv_model::ReplyLink{"g", {}, cv_model::MessageId(target)};
  }
  auto& orphan = b.message(30, 1, utc(2024, 3, 1), "re");
  orphan.reply = cv_model::ReplyLink{"lost", {}, std::nullopt};

  auto all = run(500);
  std::vector<std::string> quotes;
  for (const auto& m : all)
    if (m.reply_quote) quotes.push_back(*m.reply_quote);
  EXPECT_EQ(quotes, (std::vector<std::string>{
                        "Me: " + std::string(200, 'x'), "Ann: " + std::string(200, 'y') + "\u2026",
                        "Me: Unsent message", "Me: Photo", "Me: 3 attachments", "Me: Location",
                        "Me: No text", "A message that isn't on this Mac",
                        "A message that isn't on this Mac"}));
}

TEST_F(PreviewOf, LimitsReceiptsEditsAndReactions) {
  for (int64_t id = 1; id <= 3; ++id)
    b.message(id, 1, utc(2024, 1, static_cast<unsigned>(id)), "m");
  auto& reaction = b.message(4, 1, utc(2024, 1, 9));
  reaction.kind = MessageKind::of(MessageKind::Reaction);
  // Has no date. Its text is "last" once the placeholder and the spaces around it are gone.
  auto& last = b.message(5, 1, std::nullopt, "  last \uFFFC ");
  last.incoming = false;
  last.read = cv_testkit::stamp(utc(2024, 2, 1));
  // Only the first edit has a time, and that becomes the edited time; the undated one is passed
  // over.
  last.edits = {{1.0, utc(2024, 2, 2), "old"}, {2.0, std::nullopt, "older"}};
  last.reactions = {{cv_model::MessageId(4),
                     cv_model::Sender::of_handle(cv_model::HandleId(2)),
                     cv_model::ReactionKind::of_emoji("\U0001F44D"),
                     {},
                     cv_testkit::stamp(std::nullopt),
                     true}};
  auto& unsent = b.message(6, 1, utc(2024, 3, 1));
  unsent.unsent = true;
  // Set to show that an unsent message does not also appear as edited.
  unsent.edited = cv_testkit::stamp(utc(2024, 3, 2));

  // A limit of zero or less is raised to one message.
  EXPECT_EQ(run(0).size(), 1u);
  EXPECT_EQ(run(-5).size(), 1u);
  auto all = run(100000);
  // Six messages less the reaction, message 4.
  ASSERT_EQ(all.size(), 5u);  // the reaction shows only on its target
  const auto& m = all[0];     // undated, so first in archive order
  EXPECT_EQ(m.time, "");
  EXPECT_EQ(m.text, "last");
  EXPECT_EQ(m.read_label, "Read by recipient");
  EXPECT_EQ(m.edited, "2024-02-02T00:00:00Z");
  ASSERT_EQ(m.reaction_info.size(), 1u);
  EXPECT_EQ(m.reaction_info[0].label, "Reacted \U0001F44D");
  EXPECT_EQ(m.reaction_info[0].time, "");
  EXPECT_TRUE(m.reaction_info[0].removed);
  EXPECT_EQ(all[4].edited, std::nullopt);
  // Empty and not absent: the message was unsent, but no time is known for it. The JSON below
  // keeps the empty "unsent", while the absent "edited" has no key.
  EXPECT_EQ(all[4].unsent, "");
  std::string json = api::to_json(std::vector<api::PreviewMessage>{all[4]});
  EXPECT_EQ(json, R"([{"id":6,"time":"2024-03-01T00:00:00Z","sender":"Me","isMe":true,)"
                  R"("transport":"iMessage","kind":"text","reactions":[],"reactionInfo":[],)"
                  R"("attachments":[],"unsent":""}])");
}

TEST(Preview, UnknownConversationFails) {
  cv_testkit::ArchiveBuilder b;
  auto loaded = Loaded::build(b.build(), {});
  // The error has two parts: a sentence for the user that says what to do next, and a detail that
  // names the id asked for.
  auto out = preview::preview(loaded, 42, 10);
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error().message,
            "That conversation isn't available any more. Read your messages again from the start.");
  EXPECT_EQ(out.error().detail,
            "preview asked for conversation 42, which the archive does not have");
}

}  // namespace
}  // namespace corvane_app
