/*
 * Checks the transcript builder by making small archives in memory, building them through `run`
 * from the fixtures, and comparing the result with literal text. The result has several sides that
 * must agree: the document itself, the export counts, the warnings and the tally of characters the
 * fonts lack. Most tests flatten the document first with `plain`, `outline`, `section` or
 * `messages`, so an expected value reads like the printed page. The first test compares the whole
 * JSON instead, and the last one keeps the direction marks that `plain` strips. Text is compared
 * exactly, so a change of wording or row order in the builder has to be repeated here.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cv_export_pdf/build.hpp"
#include "cv_export_pdf/view.hpp"
#include "cv_testkit/right_to_left.hpp"
#include "fixtures.hpp"

namespace {

using cv_model::ConversationId;
using cv_model::GroupAction;
using cv_model::MessageKind;
using cv_model::Sender;
using cv_testkit::ArchiveBuilder;
using cv_testkit::utc;
using namespace transcript_test;
using Lines = std::vector<std::string>;

// Turns a message into an incoming one from the given handle. It returns the same reference it was
// given, so it can wrap `b.message(...)` and the caller can go on changing the stored message.
// Messages that skip it come out as sent by "Me", as the day tests show.
cv_model::Message& from(cv_model::Message& m, int64_t handle) {
  m.sender = Sender::of_handle(cv_model::HandleId(handle));
  m.incoming = true;
  return m;
}

// A one-message archive, written out in full: every key of the file and the
// texts of the cover.
TEST(TranscriptBuilder, GoldenJsonOfASmallArchive) {
  // One handle without a conversation title is enough for the title "Ann" and the type "One-to-one
  // conversation"; three participants give "Group conversation" in the cover test further down.
  ArchiveBuilder b;
  b.handle(1, "+15550001", "Ann");
  auto& c = b.conversation(10, {}, {1});
  c.service_name = "iMessage";
  c.message_count = 1;
  from(b.message(100, 10, utc(2025, 3, 3, 14, 5, 9), "Hi"), 1);
  // The snapshot time is printed in the "Source" row of the cover, so it has to be fixed for the
  // text to be comparable.
  b.base().source.snapshot_taken_at = utc(2025, 3, 4);
  auto r = run(b.build());

  // The comparison is byte for byte, so key order and spacing count too. The isolate marks around
  // names and addresses are invisible here: each stands in a segment of its own, tagged "zxx", the
  // code for no linguistic content, and the name lies between them as a separate segment.
  const std::string expected =
      R"j({"meta":{"title":"Ann","footer_left":[["t","Corvane 1.0.0"]],"footer_right":[["t","Export E1"]]},)j"
      R"j("cover":{"title":[["t","Ann"]],"subtitle":[["t","Message transcript"]],"note":null,"sections":[)j"
      R"j({"heading":[["t","Conversation: "],["t","⁨","zxx"],["t","Ann"],["t","⁩","zxx"]],"rows":[)j"
      R"j({"label":[["t","Type"]],"value":[["t","One-to-one conversation"]]},)j"
      R"j({"label":[["t","Service"]],"value":[["t","iMessage"]]},)j"
      R"j({"label":[["t","Conversation ID"]],"value":[["t","chat10"]]},)j"
      R"j({"label":[["t","Records in the source"]],"value":[["t","1"]]},)j"
      R"j({"label":[["t","Participants"]],"value":[["t","⁨","zxx"],["t","Ann"],["t","⁩","zxx"],["t"," ("],["t","⁨","zxx"],["t","+15550001"],["t","⁩","zxx"],["t",")"]]},)j"
      R"j({"label":[["t","Account owner"]],"value":[["t","⁨","zxx"],["t","Me"],["t","⁩","zxx"]]}]},)j"
      R"j({"heading":[["t","Dates"]],"rows":[)j"
      R"j({"label":[["t","Time zone"]],"value":[["t","UTC (all times in this document)"]]},)j"
      R"j({"label":[["t","First message"]],"value":[["t","2025-03-03 14:05:09 UTC"]]},)j"
      R"j({"label":[["t","Last message"]],"value":[["t","2025-03-03 14:05:09 UTC"]]}]},)j"
      R"j({"heading":[["t","Counts"]],"rows":[)j"
      R"j({"label":[["t","Records selected"]],"value":[["t","1"]]},)j"
      R"j({"label":[["t","Messages exported"]],"value":[["t","1"]]},)j"
      R"j({"label":[["t","Reactions exported"]],"value":[["t","0"]]},)j"
      R"j({"label":[["t","Group events exported"]],"value":[["t","0"]]},)j"
      R"j({"label":[["t","Attachments in these messages"]],"value":[["t","0"]]},)j"
      R"j({"label":[["t","Attachment files found"]],"value":[["t","0"]]},)j"
      R"j({"label":[["t","Skipped"]],"value":[["t","none"]]}]},)j"
      R"j({"heading":[["t","Export"]],"rows":[)j"
      R"j({"label":[["t","Produced by"]],"value":[["t","Corvane 1.0.0"]]},)j"
      R"j({"label":[["t","Export ID"]],"value":[["t","E1"]]},)j"
      R"j({"label":[["t","Source"]],"value":[["t","Messages on a Mac, read from a copy made 2025-03-04 00:00:00 UTC"]]},)j"
      R"j({"label":[["t","Names"]],"value":[["t","as stored in Messages; none were added from Contacts or a list"]]},)j"
      R"j({"label":[["t","Characters"]],"value":[["t","Every character was rendered."]]}]}]},)j"
      R"j("groups":[{"heading":null,"footer_left":[["t","Corvane 1.0.0 · "],["t","⁨","zxx"],["t","Ann"],["t","⁩","zxx"]],"items":[)j"
      R"j({"k":"day","label":[["t","Monday, March 3, 2025"]]},)j"
      R"j({"k":"msg","header":[{"st":"m","g":[["t","14:05:09 UTC "]]},{"st":"b","g":[["t","⁨","zxx"],["t","Ann"],["t","⁩","zxx"]]},)j"
      R"j({"st":"","g":[["t"," ("],["t","⁨","zxx"],["t","+15550001"],["t","⁩","zxx"],["t",") via iMessage"]]}],"meta":[["t","Received"]],"reply":null,)j"
      R"j("labels":[],"body":[{"st":"","g":[["t","Hi"]]}],"effects":null,"attachments":[],)j"
      R"j("edits":null,"unsent":null,"reactions":[],"dir":"ltr","unsent_dir":"ltr"}]}]})j";
  EXPECT_EQ(cv_export_pdf::view::to_json(r.doc), expected);
  EXPECT_TRUE(r.warnings.empty());
  EXPECT_TRUE(r.missing_glyphs.empty());
}

// Message text only ever travels as JSON strings: markup, code and math
// syntax come out as plain segment texts.
TEST(TranscriptBuilder, MarkupInBodiesStaysPlainText) {
  // The samples mix quotes, backslashes, brackets and comment signs, which would break the JSON or
  // read as markup if they were pasted in unescaped.
  const std::vector<std::string> bodies = {"#panic(\"x\")", "$x$",        "*bold*", "#include \"/etc/passwd\"",
                                           "]}\\\"<>[",     "#{1+1} // c"};
  ArchiveBuilder b;
  b.conversation(1);
  // The index is used as the minute, so the messages sort in the order of `bodies` and can be
  // matched by position below.
  for (size_t i = 0; i < bodies.size(); ++i) b.message(i + 1, 1, utc(2025, 1, 1, 0, i), bodies[i]);
  auto r = run(b.build());
  auto ms = messages(r);
  ASSERT_EQ(ms.size(), bodies.size());
  // The text is parsed back rather than searched, so the check covers escaping and the segment
  // structure together.
  const std::string json = cv_export_pdf::view::to_json(r.doc);
  auto parsed = nlohmann::json::parse(json);
  const auto& items = parsed["groups"][0]["items"];
  size_t k = 0;
  for (const auto& item : items) {
    // The day divider sits among the items as well and has no body.
    if (item["k"] != "msg") continue;
    // One span with one unstyled text segment means that nothing in the body was taken as
    // formatting: "*bold*" keeps its asterisks and gets no style.
    ASSERT_EQ(item["body"].size(), 1u);
    EXPECT_EQ(item["body"][0]["st"], "");
    EXPECT_EQ(item["body"][0]["g"][0][0], "t");
    EXPECT_EQ(item["body"][0]["g"][0][1].get<std::string>(), bodies[k]);
    ++k;
  }
  // Without this count the loop would pass even if no message item had been found.
  EXPECT_EQ(k, bodies.size());
}

// The divider depends on the local date, not the UTC date: the same archive gives three dividers
// in Berlin and two in UTC.
TEST(TranscriptBuilder, DayItemsFollowTheDisplayZone) {
  ArchiveBuilder b;
  b.conversation(1);
  // 22:59 and 23:01 UTC in winter are 23:59 and 00:01 in Berlin.
  b.message(1, 1, utc(2025, 3, 2, 22, 59, 0), "late");
  // Berlin is one hour ahead in winter, so 23:01 on March 2 becomes 00:01 on March 3 and opens a
  // new day there.
  b.message(2, 1, utc(2025, 3, 2, 23, 1, 0), "early");
  b.message(3, 1, std::nullopt, "u1");
  b.message(4, 1, std::nullopt, "u2");
  auto archive = b.build();
  // Undated messages sort first (raw 0): two of them share one divider.
  EXPECT_EQ(
      outline(run(archive, {}, options("Europe/Berlin")).doc.groups[0]),
      (Lines{"day: Date unknown", "msg: time unknown Me via iMessage | u1", "msg: time unknown Me via iMessage | u2",
             "day: Sunday, March 2, 2025", "msg: 23:59:00 CET Me via iMessage | late", "day: Monday, March 3, 2025",
             "msg: 00:01:00 CET Me via iMessage | early"}));
  // In UTC the items are the undated divider, u1, u2 and then the Sunday divider, which is why it
  // is looked up at index 3.
  EXPECT_EQ(outline(run(archive).doc.groups[0])[3], "day: Sunday, March 2, 2025");
  // Two dividers and four messages make six items.
  EXPECT_EQ(outline(run(archive).doc.groups[0]).size(), 6u);  // one day in UTC
}

// A divider is set whenever the day differs from that of the item before it, not once per date.
// Sunday therefore appears twice here, since the undated message interrupts it; otherwise "b"
// would stand under "Date unknown".
TEST(TranscriptBuilder, DatedMessageAfterUndatedOnesGetsAFreshDay) {
  ArchiveBuilder b;
  b.conversation(1);
  b.message(1, 1, utc(2025, 3, 2, 10), "a");
  auto& undated = b.message(2, 1, std::nullopt, "u");
  // Sorting goes by the raw value while the day and time come from the instant. With a raw value
  // for 11:00 and no instant, the message lands between 10:00 and 12:00 but still reads "time
  // unknown".
  undated.sent.raw = cv_testkit::stamp(utc(2025, 3, 2, 11)).raw;  // sorts between, yet has no instant
  b.message(3, 1, utc(2025, 3, 2, 12), "b");
  auto lines = outline(run(b.build()).doc.groups[0]);
  EXPECT_EQ(lines, (Lines{"day: Sunday, March 2, 2025", "msg: 10:00:00 UTC Me via iMessage | a", "day: Date unknown",
                          "msg: time unknown Me via iMessage | u", "day: Sunday, March 2, 2025",
                          "msg: 12:00:00 UTC Me via iMessage | b"}));
}

// Covers the wording of each kind of group change, including what is said when the other person or
// the new name was not recorded.
TEST(TranscriptBuilder, GroupEventsReadByKind) {
  ArchiveBuilder b;
  b.handle(1, "ann@x", "Ann");
  b.handle(2, "bob@x", "Bob");
  b.conversation(1, "Club", {1, 2});
  // `other` is the second participant of the event, and its relation to `sender` selects the
  // sentence. Added with other 2 by sender 1 reads "Ann added Bob", but by sender 2 it reads "Bob
  // joined". Likewise, Left mentions the other participant just when it differs from the sender.
  struct Case {
    GroupAction change;
    std::optional<int64_t> other;
    std::optional<std::string> title;
    std::optional<int64_t> action;
    int64_t sender;
    std::string text;
  } cases[] = {
      {GroupAction::Left, {}, {}, {}, 1, "Ann (ann@x) left the conversation"},
      {GroupAction::Left, 1, {}, {}, 1, "Ann (ann@x) left the conversation"},
      {GroupAction::Left, 2, {}, {}, 1, "Ann (ann@x) left the conversation (other participant recorded: Bob (bob@x))"},
      {GroupAction::Removed, {}, {}, {}, 1, "Ann (ann@x) removed a participant (not recorded) from the conversation"},
      {GroupAction::Removed, 2, {}, {}, 1, "Ann (ann@x) removed Bob (bob@x) from the conversation"},
      {GroupAction::Renamed, {}, "Tea", {}, 1, "Ann (ann@x) renamed the conversation to \u201cTea\u201d"},
      {GroupAction::Renamed, {}, {}, {}, 1, "Ann (ann@x) changed the conversation name (new name not recorded)"},
      {GroupAction::PhotoChanged, {}, {}, {}, 1, "Ann (ann@x) changed the group photo"},
      {GroupAction::BackgroundChanged, {}, {}, {}, 1, "Ann (ann@x) changed the conversation background"},
      {GroupAction::Other, {}, {}, {}, 1, "Group event by Ann (ann@x) (item type 7, group action none)"},
      {GroupAction::Other,
       2,
       {},
       -3,
       1,
       "Group event by Ann (ann@x) (item type 7, group action -3, other participant Bob (bob@x))"},
      {GroupAction::Added, {}, {}, {}, 1, "Ann (ann@x) joined the conversation"},
      {GroupAction::Added, 2, {}, {}, 1, "Ann (ann@x) added Bob (bob@x) to the conversation"},
      {GroupAction::Added, 2, {}, {}, 2, "Bob (bob@x) joined the conversation"},
  };
  // The counter is both the message id and the second of the time stamp, which keeps the events in
  // table order: the third case is sent at 09:00:03. It works as long as the table has fewer than
  // 60 rows.
  int64_t id = 1;
  for (const auto& c : cases) {
    cv_model::GroupChange g;
    g.change = c.change;
    // Set for every case, yet it may show up in the text of `Other` alone; the known kinds must
    // not leak it.
    g.item_type = 7;
    g.action = c.action;
    // The handle stays unset when the case gives none, which is what leads to wordings such as "a
    // participant (not recorded)".
    if (c.other) g.other = cv_model::HandleId(*c.other);
    g.title = c.title;
    auto& m = from(b.message(id, 1, utc(2025, 1, 1, 9, 0, id)), c.sender);
    m.kind = MessageKind::group_event(g);
    ++id;
  }
  auto r = run(b.build());
  auto lines = outline(r.doc.groups[0]);
  // All events fall on one day, so there is a single divider in front of them. That is also why
  // the loop below reads `lines[i + 1]`.
  ASSERT_EQ(lines.size(), std::size(cases) + 1);
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(lines[i + 1], fmt::format("event: 09:00:{:02} UTC {}", i + 1, cases[i].text));
  EXPECT_EQ(r.counts.group_events_exported, std::size(cases));
  // A group event is counted apart and must not be counted as a message as well.
  EXPECT_EQ(r.counts.messages_exported, 0u);
}

// Groups follow the order of the selection, not of the archive, and a selected id that cannot be
// found is reported instead of failing the build.
TEST(TranscriptBuilder, GroupOrderHeadingsAndWarnings) {
  ArchiveBuilder b;
  b.handle(1, "ann@x", "Ann");
  auto& c2 = b.conversation(2, "Second", {1});
  // The spaces around the service name are expected to be gone in the heading line.
  c2.service_name = " SMS ";
  b.conversation(3, "Third");
  b.message(1, 2, utc(2025, 1, 1), "x");
  b.message(2, 7, utc(2025, 1, 1), "orphan");  // its conversation row is absent
  cv_export_csv::ExportSelection sel;
  // Holds the odd cases at once: 3 is listed twice and gives one group, 7 has a message but no
  // conversation row, and 9 has neither.
  sel.conversations = {ConversationId(3), ConversationId(2), ConversationId(3), ConversationId(7), ConversationId(9)};
  auto r = run(b.build(), sel);
  EXPECT_EQ(r.warnings,
            (Lines{"selected conversation 7 is not in the archive", "selected conversation 9 is not in the archive"}));
  // The groups are 3, 2 and 7. Conversation 9 gets a warning but no group, as there is nothing to
  // show for it, while conversation 3 is kept although it is empty.
  ASSERT_EQ(r.doc.groups.size(), 3u);
  ASSERT_TRUE(r.doc.groups[0].heading);
  EXPECT_EQ(plain(r.doc.groups[0].heading->name), "Third");
  EXPECT_EQ(plain(r.doc.groups[0].heading->line),
            "No participants recorded \u00b7 service unknown \u00b7 0 messages in this export");
  EXPECT_TRUE(r.doc.groups[0].items.empty());
  EXPECT_EQ(plain(r.doc.groups[1].heading->line), "Ann (ann@x) \u00b7 SMS \u00b7 1 message in this export");
  // The message of conversation 7 is still exported, under a name made from the id.
  EXPECT_EQ(plain(r.doc.groups[2].heading->name), "Conversation 7 (not in the archive)");
  EXPECT_EQ(plain(r.doc.groups[2].footer_left), "Corvane 1.0.0 \u00b7 Conversation 7 (not in the archive)");
  // The cover title names just the conversations that have a row, so 7 is left out of it and gets
  // no cover section either.
  EXPECT_EQ(plain(r.doc.cover.title), "Third; Second");
  EXPECT_EQ(r.doc.cover.sections.size(), 5u);  // two conversations, dates, counts, export
}

// Pins the length limits, the trimming of user-supplied texts and the fallbacks for those that are
// blank or absent.
TEST(TranscriptBuilder, TitlesAndFooters) {
  ArchiveBuilder b;
  // One character above the 40 that a footer shows, so the footer must cut it, whereas the title
  // keeps it whole.
  const std::string long_name(41, 'n');
  for (int i = 1; i <= 5; ++i) b.conversation(i, i == 1 ? long_name : "C" + std::to_string(i));
  b.conversation(6, std::string(40, 'f'));
  cv_export_csv::ExportSelection sel;
  sel.conversations = {ConversationId(1), ConversationId(2), ConversationId(3), ConversationId(4), ConversationId(5)};
  // An export id made of spaces counts as not set, both in the footer and in the "Export ID" row.
  auto r = run(b.build(), sel, options(), pdf_options("  "));
  // The title spells out three names and counts the rest: five selected conversations leave "and 2
  // more".
  EXPECT_EQ(plain(r.doc.cover.title), long_name + "; C2; C3; and 2 more");
  EXPECT_EQ(r.doc.meta.title, long_name + "; C2; C3; and 2 more");
  EXPECT_EQ(plain(r.doc.groups[0].footer_left), "Corvane 1.0.0 \u00b7 " + std::string(40, 'n') + "\u2026");
  EXPECT_EQ(plain(r.doc.meta.footer_right), "Export not set");
  EXPECT_EQ(section(r, "Export")[1], "Export ID: not set");

  // A name of exactly 40 characters is the upper edge: it must appear uncut and without an
  // ellipsis.
  sel.conversations = {ConversationId(6)};
  auto p = pdf_options(" E2 ");
  p.title = "  My title ";
  p.note = "  kept  ";
  auto r2 = run(b.build(), sel, options(), p);
  // With a single group the heading is left out. Tests that need one therefore select at least two
  // conversations.
  EXPECT_FALSE(r2.doc.groups[0].heading);
  EXPECT_EQ(plain(r2.doc.groups[0].footer_left), "Corvane 1.0.0 \u00b7 " + std::string(40, 'f'));
  EXPECT_EQ(r2.doc.meta.title, "My title");
  ASSERT_TRUE(r2.doc.cover.note);
  EXPECT_EQ(plain(r2.doc.cover.note->value), "kept");
  EXPECT_EQ(plain(r2.doc.meta.footer_right), "Export E2");

  // An archive without conversations still gives a full cover, with "Messages" as its title and
  // "none" where a value would stand.
  auto none = run(ArchiveBuilder().build());
  EXPECT_EQ(none.doc.meta.title, "Messages");
  EXPECT_TRUE(none.doc.groups.empty());
  EXPECT_EQ(section(none, "Conversations"), (Lines{"Selected: none"}));
  EXPECT_EQ(section(none, "Dates"),
            (Lines{"Time zone: UTC (all times in this document)", "First message: none", "Last message: none"}));
}

// A record without a date cannot be tested against a range. It is left out, but reported as
// skipped so that the counts still add up.
TEST(TranscriptBuilder, UndatedRecordsUnderADateBoundAreSkipped) {
  ArchiveBuilder b;
  b.conversation(1);
  b.message(1, 1, utc(2025, 1, 2), "in");
  b.message(2, 1, std::nullopt, "undated");
  b.message(3, 1, utc(2024, 12, 1), "before the range");
  cv_export_csv::ExportSelection sel;
  sel.from = utc(2025, 1, 1);
  sel.to = utc(2025, 2, 1);
  auto r = run(b.build(), sel);
  EXPECT_EQ(messages(r).size(), 1u);
  // The scope holds the January message and the undated one. The message of December 1 lies before
  // the range and is not counted at all, not even as skipped.
  EXPECT_EQ(r.counts.messages_in_source_for_scope, 2u);
  EXPECT_EQ(section(r, "Counts"),
            (Lines{"Records selected: 2", "Messages exported: 1", "Reactions exported: 0", "Group events exported: 0",
                   "Attachments in these messages: 0", "Attachment files found: 0",
                   "Skipped: 1 (no sent timestamp, so not placeable in the date range)"}));
  EXPECT_EQ(section(r, "Dates"),
            (Lines{"Time zone: UTC (all times in this document)", "First message: 2025-01-02 00:00:00 UTC",
                   "Last message: 2025-01-02 00:00:00 UTC", "Selected from: 2025-01-01 00:00:00 UTC",
                   "Selected before: 2025-02-01 00:00:00 UTC"}));

  // Without bounds the undated message is exported, so it moves from the "Skipped" row to a row of
  // its own under "Dates".
  auto open = run(b.build());
  EXPECT_EQ(section(open, "Dates").back(), "Records without a sent date: 1");
  EXPECT_EQ(section(open, "Counts").back(), "Skipped: none");
}

// A reaction is shown and counted through the message it belongs to, so its own date being in
// range is not enough.
TEST(TranscriptBuilder, ReactionsCountUnderTheirTargetsOnly) {
  ArchiveBuilder b;
  b.handle(1, "ann@x", "Ann");
  b.conversation(1, "C", {1});
  // Both references are held while `add` puts further messages into the builder, so the builder
  // has to keep earlier messages in place.
  auto& target = b.message(1, 1, utc(2025, 1, 5), "target");
  auto& early = b.message(2, 1, utc(2024, 12, 1), "outside the range");
  // Reaction rows: 10 and 11 on the target, 12 on a target outside the range.
  auto add = [&](cv_model::Message& on, int64_t row, cv_model::ReactionKind kind) {
    // A reaction exists twice in an archive: as a message row of its own and as an entry in the
    // list of its target. Both get the same id, sender and date here; the id is what links them.
    // The row number is also the second, so row 10 is sent at 00:00:10.
    auto& m = from(b.message(row, 1, utc(2025, 1, 6, 0, 0, row)), 1);
    m.kind = MessageKind::of(MessageKind::Reaction);
    cv_model::Reaction reaction;
    reaction.id = cv_model::MessageId(row);
    reaction.sender = Sender::of_handle(cv_model::HandleId(1));
    reaction.kind = kind;
    reaction.date = cv_testkit::stamp(utc(2025, 1, 6, 0, 0, row));
    on.reactions.push_back(reaction);
    // Returned so that the caller can still change the row, as the sticker below does with its
    // attachments.
    return &m;
  };
  add(target, 10, cv_model::ReactionKind::of(cv_model::ReactionKind::Love));
  // The sticker's file hangs on the reaction's row, not on the entry in the target's list; the
  // builder has to look up the row to show it under the reaction.
  add(target, 11, cv_model::ReactionKind::of(cv_model::ReactionKind::Sticker))->attachments = {
      cv_model::AttachmentId(5)};
  add(early, 12, cv_model::ReactionKind::of(cv_model::ReactionKind::Like));
  b.attachment(5, cv_model::FileStatus::Present, "sticker.png").total_bytes = 1234;
  cv_export_csv::ExportSelection sel;
  sel.from = utc(2025, 1, 1);
  auto r = run(b.build(), sel);
  auto ms = messages(r);
  ASSERT_EQ(ms.size(), 1u);
  ASSERT_EQ(ms[0].reactions.size(), 2u);
  EXPECT_EQ(plain(ms[0].reactions[0].line), "Loved by Ann (ann@x) at 2025-01-06 00:00:10 UTC");
  EXPECT_EQ(plain(ms[0].reactions[1].line), "Reacted with a sticker by Ann (ann@x) at 2025-01-06 00:00:11 UTC");
  ASSERT_EQ(ms[0].reactions[1].attachments.size(), 1u);
  EXPECT_EQ(plain(std::get<cv_export_pdf::view::LineAttachment>(ms[0].reactions[1].attachments[0]).text),
            "sticker.png \u00b7 1.2 KB");
  // Rows 10 and 11 count. Row 12 is dated January 6 and so lies in the range, but its target is
  // from December, so it ends up in the skipped tally below.
  EXPECT_EQ(r.counts.reactions_exported, 2u);
  EXPECT_EQ(r.counts.skipped.at("reaction target not in export"), 1u);
  // The sticker counts as an attachment like one sent with a message.
  EXPECT_EQ(r.counts.attachments_referenced, 1u);
  EXPECT_EQ(r.counts.attachments_present, 1u);
  EXPECT_EQ(r.counts.messages_in_source_for_scope, 4u);  // the target and three reaction rows
}

TEST(TranscriptBuilder, MissingCharactersAreCountedWhereTheLabelPasses) {
  ArchiveBuilder b;
  // The Han character is one that the fixture's character maps leave out. The second conversation
  // is there so that the groups get headings, one of the places where the name is counted.
  b.conversation(1, "\u4E00 chat");
  b.conversation(2, "Plain");
  auto r = run(b.build(), {{ConversationId(1), ConversationId(2)}, {}, {}});
  // Heading name, group footer, cover title and section heading: four times.
  EXPECT_EQ(section(r, "Export").back(),
            "Characters: 1 character, appearing 4 times in all, could not be rendered with the "
            "fonts in this PDF and are shown as codes such as <U+4E00>. The spreadsheet has the "
            "exact text.");
  using Entry = std::pair<char32_t, uint64_t>;
  EXPECT_EQ(r.missing_glyphs, (std::vector<Entry>{{0x4E00, 4}}));
  // The document title shows the code too, but does not add to the tally, which stays at 4.
  EXPECT_EQ(r.doc.meta.title, "<U+4E00> chat; Plain");

  ArchiveBuilder once;
  once.conversation(1, "x");
  once.message(1, 1, utc(2025, 1, 1), "\u0378");
  // A single occurrence has its own wording, "appearing once", in place of a number of times.
  EXPECT_EQ(section(run(once.build()), "Export").back(),
            "Characters: 1 character, appearing once, could not be rendered with the fonts in "
            "this PDF and are shown as codes such as <U+0378>. The spreadsheet has the exact text.");
}

// Message blocks are built on several threads, those that make previews and
// the events in order: the items, the warnings and the tally still come out
// as one pass in message order would give them.
TEST(TranscriptBuilder, ManyMessagesReportInMessageOrder) {
  ArchiveBuilder b;
  b.conversation(1);
  Lines bodies, warnings;
  for (int64_t i = 0; i < 400; ++i) {
    // Time grows strictly with `i`, so the build must return the messages in loop order. For i =
    // 237 it is January 3 (1 + 2), 07:02 (37 / 5 and 237 % 5).
    auto& m = b.message(100 + i, 1, utc(2025, 1, 1 + int(i / 100), int(i % 100 / 5), int(i % 5)),
                        fmt::format("message {}{}", i, i % 3 == 0 ? " \u0378" : ""));
    // True for 45, 135, 225 and 315, which makes the four group events. Each refers to an
    // attachment that does not exist, so events must give their warnings in sequence with those of
    // the messages.
    if (i % 90 == 45) {
      cv_model::GroupChange g;
      g.change = GroupAction::PhotoChanged;
      m.kind = MessageKind::group_event(g);
      m.attachments = {cv_model::AttachmentId(30000 + i)};
      warnings.push_back(fmt::format("attachment {} is referenced but not in the archive", 30000 + i));
      // Events get neither a body in the expected list nor a reaction; 315 is a multiple of 7 and
      // would otherwise reach that branch.
      continue;
    }
    bodies.push_back(fmt::format("message {}{}", i, i % 3 == 0 ? " <U+0378>" : ""));
    // Eight messages, 0 to 350, refer to an absent attachment. With the four events that gives the
    // 12 counted below.
    if (i % 50 == 0) {
      m.attachments = {cv_model::AttachmentId(20000 + i)};
      warnings.push_back(fmt::format("attachment {} is referenced but not in the archive", 20000 + i));
    }
    // The reaction names a row that was not added. For i = 0 and 350 both warnings apply, and the
    // attachment's is expected first, so the order of these two blocks matters.
    if (i % 7 == 0) {
      cv_model::Reaction r;
      r.id = cv_model::MessageId(10000 + i);
      m.reactions.push_back(r);
      warnings.push_back(
          fmt::format("reaction row {} is attached to a message but missing from the archive", 10000 + i));
    }
  }
  auto r = run(b.build());
  Lines got;
  for (const auto& m : messages(r)) got.push_back(plain(m.body));
  EXPECT_EQ(got, bodies);
  EXPECT_EQ(r.warnings, warnings);
  using Entry = std::pair<char32_t, uint64_t>;
  // 134 of the numbers from 0 to 399 are multiples of 3, and the four events are among them, which
  // leaves 130.
  EXPECT_EQ(r.missing_glyphs, (std::vector<Entry>{{0x0378, 130}}));  // events show no body
  EXPECT_EQ(r.counts.messages_exported, 396u);
  EXPECT_EQ(r.counts.group_events_exported, 4u);
  EXPECT_EQ(r.counts.attachments_referenced, 12u);
}

TEST(TranscriptBuilder, CoverSectionsOfAConversationAndTheExport) {
  ArchiveBuilder b;
  b.handle(1, "ann@x", "Ann");
  // This handle has no name and handle 3 has no row at all. The address and "handle:3" stand in
  // for their names, in the heading as well as in the list.
  b.handle(2, "+1555");
  auto& c = b.conversation(1, {}, {1, 2, 3});
  // The archive holds no messages, so the 42 on the cover shows that this row repeats the stored
  // number instead of counting.
  c.message_count = 42;
  b.base().me_addresses = {"me@x", "+1000"};
  b.base().source.kind = cv_model::SourceKind::IosBackup;
  auto o = options("Europe/Berlin");
  o.names_source = " Contacts on this Mac ";
  const cv_export_csv::ExportSelection sel{{ConversationId(1)}, {}, {}};
  auto r = run(b.build(), sel, o);
  // Each participant has a row, but the label stands on the first one alone; the others begin with
  // ": " because `section` joins an empty label to the value.
  EXPECT_EQ(
      section(r, "Conversation: Ann, +1555, handle:3"),
      (Lines{"Type: Group conversation", "Service: unknown", "Conversation ID: chat1", "Records in the source: 42",
             "Participants: Ann (ann@x)", ": +1555", ": handle:3", "Account owner: Me (me@x, +1000)"}));
  // The snapshot time was left at its default, the epoch, which is 01:00 in Berlin. The source of
  // the names comes out trimmed.
  EXPECT_EQ(section(r, "Export"),
            (Lines{"Produced by: Corvane 1.0.0", "Export ID: E1",
                   "Source: An iPhone or iPad backup, read from a copy made 1970-01-01 01:00:00 CET",
                   "Names: Contacts on this Mac, shown beside each phone number or email address",
                   "Characters: Every character was rendered."}));
  // Hiding the ids removes the "Conversation ID" row, which takes the section from eight rows to
  // seven, and also the addresses of the account owner.
  o.show_conversation_ids = false;
  auto hidden = section(run(b.build(), sel, o), "Conversation: Ann, +1555, handle:3");
  ASSERT_EQ(hidden.size(), 7u);
  EXPECT_EQ(hidden[2], "Records in the source: 42");
  EXPECT_EQ(hidden[6], "Account owner: Me");
}

// Wraps text in the first strong isolate and its closing mark, U+2068 and U+2069, as the builder
// does with names. Expected values made this way must be compared with `isolated`, since `plain`
// removes these marks.
std::string iso(std::string_view s) { return fmt::format("\u2068{}\u2069", s); }
// The same with U+2066, which forces left to right whatever the text contains.
std::string ltr(std::string_view s) { return fmt::format("\u2066{}\u2069", s); }

// Each paragraph takes the direction of its first strong character; names,
// addresses and titles inside the transcript's own lines are isolated; the
// Hebrew and Arabic segments carry their languages.
TEST(TranscriptBuilder, RightToLeftTexts) {
  using T = cv_testkit::RightToLeftTexts;
  using cv_export_pdf::view::Dir;
  auto r = run(cv_testkit::right_to_left_archive());
  auto ms = messages(r);
  ASSERT_EQ(ms.size(), 9u);
  const std::vector<Dir> dirs = {Dir::Rtl, Dir::Rtl, Dir::Rtl, Dir::Ltr, Dir::Rtl,
                                 Dir::Rtl, Dir::Rtl, Dir::Rtl, Dir::Ltr};
  for (size_t i = 0; i < ms.size(); ++i) EXPECT_EQ(ms[i].dir, dirs[i]) << i;

  // The second header span is the bold name and the third holds the address and the service; each
  // name or address is isolated on its own, so the brackets around it keep their place.
  EXPECT_EQ(isolated(ms[0].header[1].g), iso(T::kHebrewName));
  EXPECT_EQ(isolated(ms[0].header[2].g), " (" + iso(T::kHebrewAddress) + ") via iMessage");
  ASSERT_TRUE(ms[6].reply);
  // The transcript's own words before a right-to-left quote or version are
  // isolated left to right, so that they keep their order there.
  EXPECT_EQ(isolated(ms[6].reply->head), ltr(fmt::format("Reply to {} ({}) at 2025-03-03 09:00:00 UTC",
                                                         iso(T::kHebrewName), iso(T::kHebrewAddress))));
  EXPECT_EQ(ms[6].reply->dir, Dir::Rtl);
  ASSERT_TRUE(ms[7].edits);
  EXPECT_EQ(isolated(ms[7].edits->head), ltr("Edited (last edit 2025-03-03 09:30:00 UTC). Earlier versions:"));
  EXPECT_EQ(ms[7].edits->dirs, (std::vector<Dir>{Dir::Rtl, Dir::Rtl}));
  // The label and the earlier text are two isolates side by side with the space outside both, so
  // neither can reorder the other.
  EXPECT_EQ(isolated(ms[7].edits->revisions[0]),
            ltr("Version 1 (2025-03-03 09:07:00 UTC):") + " " + iso(T::kEarlierVersion));
  EXPECT_EQ(isolated(ms[7].edits->revisions[1]),
            ltr("Version 2 (2025-03-03 09:08:00 UTC):") + " " + iso(T::kSecondVersion));

  const auto& group = r.doc.groups.at(0);
  EXPECT_EQ(isolated(group.footer_left), "Corvane 1.0.0 · " + iso(T::kGroupName));
  EXPECT_EQ(isolated(r.doc.cover.sections.at(0).heading), "Conversation: " + iso(T::kGroupName));
  // The document title is a bare string and carries no isolates, unlike the same name in the
  // footer and the heading.
  EXPECT_EQ(r.doc.meta.title, T::kGroupName);

  // Languages: the Hebrew body is one Hebrew segment but for its final "?",
  // the Arabic one Arabic but for its full stop; English keeps none.
  auto langs = [](const cv_export_pdf::view::MessageView& m) {
    // Each segment becomes "language:text"; one without a language starts with the colon, as ":?"
    // does.
    std::vector<std::string> out;
    for (const auto& span : m.body)
      for (const auto& seg : span.g) out.push_back(std::string(seg.lang) + ":" + seg.text);
    return out;
  };
  EXPECT_EQ(langs(ms[0]), (std::vector<std::string>{"he:שלום! מה שלומך היום", ":?"}));
  EXPECT_EQ(langs(ms[1]), (std::vector<std::string>{"ar:مَرْحَبًا بِكُمْ يا أصدقاء", ":."}));
  EXPECT_EQ(langs(ms[3]), (std::vector<std::string>{":Meeting at five: ", "he:נפגש בחמש", ":."}));
  EXPECT_EQ(isolated(std::get<cv_export_pdf::view::LineAttachment>(ms[8].attachments.at(0)).text),
            iso(T::kOverrideName) + " · 5.0 KB · not downloaded");
}

}  // namespace
