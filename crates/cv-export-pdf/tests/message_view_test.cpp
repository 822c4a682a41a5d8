/*
 * Each test fills an archive builder, passes the built archive through run and compares the
 * resulting view of messages as plain text. The msg helper names the sender "#" plus the message
 * id, and view_of and the reply test use that name in the header to find a message again. Builder
 * references are edited first and the archive is built last, since the view shows what the archive
 * held at the time of the build. Warnings and counts come from the same run result, and they cover
 * the whole selection, not one message.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "cv_export_pdf/build.hpp"
#include "cv_testkit/temp_dir.hpp"
#include "fixtures.hpp"

namespace {

using cv_model::FileStatus;
using cv_model::MessageKind;
using cv_model::Sender;
using cv_testkit::ArchiveBuilder;
using cv_testkit::utc;
using namespace transcript_test;
using cv_export_pdf::view::LineAttachment;
using cv_export_pdf::view::MessageView;
using Lines = std::vector<std::string>;

// The UTF-8 form of U+FFFC, the object replacement character that marks an attachment's place in a
// text. Tests use it to show that a text made of it and blanks counts as empty.
const std::string kObj = "\xEF\xBF\xBC";

// One message in a one-conversation archive, as the transcript shows it.
MessageView view_of(ArchiveBuilder& b, int64_t id, std::vector<std::string>* warnings = nullptr) {
  // Each call builds and runs the whole archive again, so the warnings handed back cover all its
  // messages and not just the one asked for.
  auto r = run(b.build());
  if (warnings) *warnings = r.warnings;
  for (const auto& g : r.doc.groups) {
    for (const auto& item : g.items) {
      if (const auto* m = std::get_if<MessageView>(&item)) {
        // This is a substring search and the first hit wins: "#1" is also found in a header with
        // "#10". The calls below look up single-digit ids for that reason. A message sent by the
        // owner shows "Me" and can't be found this way.
        if (plain(m->header).find("#" + std::to_string(id)) != std::string::npos) return *m;
      }
    }
  }
  // A function that returns a value can't use the ASSERT macros, so this records a failure and the
  // caller goes on with an empty view.
  ADD_FAILURE() << "message " << id << " not shown";
  return {};
}

// Messages made here are told apart by their sender's name "#{id}".
cv_model::Message& msg(ArchiveBuilder& b, int64_t id, std::string text = "body") {
  // The handle gets the same id as the message: msg(b, 7) makes address "a7@x" with name "#7", and
  // the header then reads "#7 (a7@x)".
  b.handle(id, "a" + std::to_string(id) + "@x", "#" + std::to_string(id));
  // The message goes into conversation 1, which each test creates first. All messages made here
  // share one sent time, so a test that needs another time or none replaces it afterwards.
  auto& m = b.message(id, 1, utc(2025, 1, 1, 12, 0, 0), std::move(text));
  m.sender = Sender::of_handle(cv_model::HandleId(id));
  // Tests that want a message from the owner set the sender and turn this off again.
  m.incoming = true;
  return m;
}

// Keeps the order of the view, so comparing the result also checks the order in which labels
// appear.
Lines labels(const MessageView& v) {
  Lines out;
  for (const auto& l : v.labels) out.push_back(plain(l));
  return out;
}

// Covers an incoming message, one from the owner and one whose sender and transport are unknown.
// The delivery line differs by direction: a read time is "Read on this device" for incoming and
// "Read by recipient" for outgoing messages.
TEST(MessageView, HeaderAndDeliveryLine) {
  ArchiveBuilder b;
  b.conversation(1);
  auto& in = msg(b, 1);
  in.transport = cv_model::Transport::SMS;
  in.delivered = cv_testkit::stamp(utc(2025, 1, 1, 12, 0, 5));
  in.read = cv_testkit::stamp(utc(2025, 1, 1, 12, 1, 0));
  auto& out = msg(b, 2);
  out.sender = Sender::me();
  out.incoming = false;
  // The owner's own address, padded with blanks, is present in the raw data, yet the expected
  // header is just "Me".
  out.raw = std::map<std::string, cv_model::Json>{{"destination_caller_id", " me@x "}};
  out.read = cv_testkit::stamp(utc(2025, 1, 1, 13, 0, 0));
  // A stamp without a time must leave no trace: the expected line goes from "Sent" straight to
  // "Read by recipient".
  out.delivered = cv_testkit::stamp(std::nullopt);
  b.base().handles.at(cv_model::HandleId(2)).name = "#2";
  auto& unknown = msg(b, 3);
  unknown.sender = Sender::unknown();
  unknown.transport = cv_model::Transport::Unknown;

  // The header is three pieces with the styles "m", "b" and none. The blanks between them belong
  // to the pieces: the time ends with one and the last piece begins with one.
  auto v1 = view_of(b, 1);
  ASSERT_EQ(v1.header.size(), 3u);
  EXPECT_EQ(v1.header[0].st, "m");
  EXPECT_EQ(plain(v1.header[0].g), "12:00:00 UTC ");
  EXPECT_EQ(v1.header[1].st, "b");
  EXPECT_EQ(plain(v1.header[1].g), "#1");
  EXPECT_EQ(v1.header[2].st, "");
  EXPECT_EQ(plain(v1.header[2].g), " (a1@x) via SMS");
  EXPECT_EQ(plain(v1.meta),
            "Received \u00b7 Delivered 2025-01-01 12:00:05 UTC \u00b7 Read on this device "
            "2025-01-01 12:01:00 UTC");

  // The owner's header never shows an address; "Me" has no "#2", so find it directly.
  auto all = messages(run(b.build()));
  // Fatal on a mismatch, because the lines after it index into the list.
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(plain(all[1].header), "12:00:00 UTC Me via iMessage");
  EXPECT_EQ(plain(all[1].meta), "Sent \u00b7 Read by recipient 2025-01-01 13:00:00 UTC");
  EXPECT_EQ(plain(all[2].header), "12:00:00 UTC Unknown sender via Unknown");
}

// The table checks labels that come from the kind of a message or from an empty text; the part
// after it checks labels that come from a message's state and from decoding.
TEST(MessageView, LabelsByKindStateAndDecoding) {
  // For app messages a readable name precedes the id when the id holds a known key, so
  // "com.x.findmy" shows the id alone because its case differs. The last row is a blank, U+FFFC
  // and the wide space U+3000, which together still count as empty. A sticker without text gets
  // its own label and not the empty one.
  struct Case {
    const char* name;
    MessageKind kind;
    std::string text;
    Lines labels;
  } cases[] = {
      {"text", MessageKind::of(MessageKind::Text), "hi", {}},
      {"sticker", MessageKind::of(MessageKind::Sticker), "", {"[sticker]"}},
      {"audio", MessageKind::of(MessageKind::Audio), "", {"[audio message]"}},
      {"location", MessageKind::of(MessageKind::Location), "", {"[location]"}},
      {"unknown", MessageKind::unknown("item type 9"), "", {"[unrecognised message: item type 9]"}},
      {"app with key",
       MessageKind::app_message("com.apple.messages.URLBalloonProvider"),
       "",
       {"[app message: link preview; com.apple.messages.URLBalloonProvider]"}},
      {"first key wins",
       MessageKind::app_message("x.FindMy.DigitalTouch"),
       "",
       {"[app message: Find My; x.FindMy.DigitalTouch]"}},
      {"keys are case-sensitive",
       MessageKind::app_message("com.x.findmy"),
       "",
       {"[app message: com.x.findmy]"}},
      {"empty text",
       MessageKind::of(MessageKind::Text),
       " " + kObj + "\u3000",
       {"[empty message]"}},
  };
  int64_t id = 1;
  for (const auto& c : cases) {
    // A fresh archive for each row, so that no row sees the messages of another.
    ArchiveBuilder b;
    b.conversation(1);
    msg(b, id, c.text).kind = c.kind;
    EXPECT_EQ(labels(view_of(b, id)), c.labels) << c.name;
    ++id;
  }

  ArchiveBuilder b;
  b.conversation(1);
  auto& m = msg(b, 1, "");
  m.recently_deleted = true;
  // A warning keeps the text and adds a label, while the failed status below gives a label that
  // says there is no decoded text.
  m.body.status = cv_model::DecodeStatus::warning("odd run");
  m.attachments = {cv_model::AttachmentId(4)};  // not empty, so no "[empty message]"
  auto& f = msg(b, 2, "x");
  f.body.status = cv_model::DecodeStatus::failed("bad blob");
  std::vector<std::string> warnings;
  // The order is fixed: the deletion label comes before the decoding label.
  EXPECT_EQ(labels(view_of(b, 1, &warnings)),
            (Lines{"[in Recently Deleted]", "[text decode warning: odd run]"}));
  EXPECT_EQ(labels(view_of(b, 2)), (Lines{"[text could not be decoded: bad blob]"}));
  // Only the attachment id without a record raises a build warning. The two decoding problems
  // appear as labels and not in this list.
  EXPECT_EQ(warnings, (Lines{"attachment 4 is referenced but not in the archive"}));
}

// Makes a run with styles and no link. Start and length count UTF-16 units, not bytes or
// characters.
cv_model::TextRun style(uint64_t start, uint64_t length, bool bold, bool italic) {
  cv_model::TextRun r;
  r.start = start;
  r.length = length;
  r.bold = bold;
  r.italic = italic;
  return r;
}

// Makes a run with a link and no style, so link handling can be tested apart from styling.
cv_model::TextRun link(uint64_t start, uint64_t length, std::string target) {
  cv_model::TextRun r;
  r.start = start;
  r.length = length;
  r.link = std::move(target);
  return r;
}

// Writes each piece as its style, a colon and its text in brackets, so "[b:Hel][:lo]" shows both
// where the text was cut and how each part is styled.
std::string spans(const MessageView& v) {
  std::string out;
  for (const auto& s : v.body) out += "[" + s.st + ":" + plain(s.g) + "]";
  return out;
}

// Runs may overlap, touch, reach past the text or start inside a character. The body must still
// come out as whole characters in order, with neighbouring pieces of equal style joined.
TEST(MessageView, BodyCutIntoStyledPiecesWithLinkTargets) {
  const std::string emoji = "\xF0\x9F\x98\x80";  // two UTF-16 units
  struct Case {
    const char* name;
    std::string text;
    // With "Hello world", bold on units 0 to 5 and italic from 3 give cuts at 3 and 5: "Hel" bold,
    // "lo" both, " world" italic. With "a", an emoji and "b", the emoji takes units 1 and 2, so a
    // run starting at 2 is moved back to take the whole emoji. A start of 1 with the largest
    // length would wrap round if simply added, yet must end at the text's end.
    std::vector<cv_model::TextRun> runs;
    // A link target is written in brackets after the linked text, unless it says the same as the
    // text: " example.com/ " matches "example.com" despite the blanks and the slash. Two touching
    // runs with one target give a single "(u)" after both, and that addition doesn't take the bold
    // of the text around it.
    std::string out;
  } cases[] = {
      {"no runs", "Hello world", {}, "[:Hello world]"},
      {"overlapping styles",
       "Hello world",
       {style(0, 5, true, false), style(3, 100, false, true)},
       "[b:Hel][bi:lo][i: world]"},
      {"boundary inside a surrogate pair",
       "a" + emoji + "b",
       {style(2, 2, true, false)},
       "[:a][b:" + emoji + "b]"},
      {"run past the end is cut", "abc", {style(1, UINT64_MAX, true, false)}, "[:a][b:bc]"},
      {"link equal to its text",
       "see example.com",
       {link(4, 11, " example.com/ ")},
       "[:see example.com]"},
      {"link target written after",
       "click here now",
       {link(6, 4, "https://x.y")},
       "[:click here (https://x.y) now]"},
      {"touching link runs merge",
       "abcdef",
       {link(0, 3, "u"), link(3, 3, "u"), style(0, 6, true, false)},
       "[b:abcdef][: (u)]"},
      {"link at the end is ignored", "abc", {link(3, 2, "u")}, "[:abc]"},
      {"blank link is none", "abc", {link(0, 3, "  ")}, "[:abc]"},
      {"effects only", "abc", {}, "[:abc]"},
  };
  for (const auto& c : cases) {
    ArchiveBuilder b;
    b.conversation(1);
    auto& m = msg(b, 1, c.text);
    m.body.runs = c.runs;
    // The row's name is printed on failure, since all rows share this one line.
    EXPECT_EQ(spans(view_of(b, 1)), c.out) << c.name;
  }
}

// Effects aren't shown on the text itself but gathered in one note for the message.
TEST(MessageView, EffectsSortedAndJoined) {
  ArchiveBuilder b;
  b.conversation(1);
  auto& m = msg(b, 1, "boom");
  // Out of order and with a duplicate, so the expected "gentle, loud" proves both the sorting and
  // that each effect is named once.
  for (const char* e : {"loud", "gentle", "loud"}) {
    cv_model::TextRun r;
    r.length = 4;
    r.text_effect = e;
    m.body.runs.push_back(r);
  }
  msg(b, 2, "plain");
  auto v = view_of(b, 1);
  ASSERT_TRUE(v.effects);
  EXPECT_EQ(plain(*v.effects), "[text effect: gentle, loud]");
  // Without effects the optional stays empty, so no blank note is shown.
  EXPECT_FALSE(view_of(b, 2).effects);
}

// A reply shows a head that names the message replied to and a quote of it. The cases differ in
// how the target is found and in what there is to quote.
TEST(MessageView, ReplyHeadsAndQuotes) {
  ArchiveBuilder b;
  b.conversation(1);
  // The blanks are trimmed before the length is measured: 201 letters remain, so the quote is cut
  // to 200 and an ellipsis is added.
  auto& early = msg(b, 1, "  " + std::string(201, 'q') + " ");
  early.sent = cv_testkit::stamp(utc(2020, 1, 1));  // outside the range
  auto& unsent = msg(b, 2, "secret");
  unsent.unsent = true;
  // The text is only an object replacement and a blank, so the quote falls back to the number of
  // attachments.
  auto& pic = msg(b, 3, kObj + " ");
  pic.attachments = {cv_model::AttachmentId(1), cv_model::AttachmentId(2)};
  auto reply = [&](int64_t id, std::optional<int64_t> target, std::string guid,
                   std::optional<uint32_t> part = {}) {
    cv_model::ReplyLink l;
    l.guid = std::move(guid);
    // The target id stays unset when none is given, which leaves the guid as the only way to find
    // the message.
    if (target) l.target = cv_model::MessageId(*target);
    l.part = part;
    msg(b, id, "r").reply = l;
  };
  reply(10, 1, "m1", 2);
  reply(11, 99, "m2");  // a stale id falls back to the guid
  reply(12, {}, "m3", 0);
  reply(13, {}, "nowhere", 1);
  // This target has neither text nor time, so its reply must show "[no text]" and "unknown time".
  msg(b, 14, "").sent = cv_testkit::stamp(std::nullopt);
  reply(15, {}, "m14");
  cv_export_csv::ExportSelection sel;
  // Message 1 from 2020 falls outside the selection, yet its reply still names and quotes it:
  // targets are looked up in the whole archive.
  sel.from = utc(2024, 1, 1);
  auto r = run(b.build(), sel);
  std::map<std::string, std::pair<std::string, std::string>> got;
  for (const auto& m : messages(r)) {
    if (!m.reply) continue;
    // Piece 1 of the header is the sender's name, so the results are keyed "#10", "#11" and so on.
    got[plain(m.header[1].g)] = {plain(m.reply->head),
                                 m.reply->quote ? plain(*m.reply->quote) : "(none)"};
  }
  EXPECT_EQ(got["#10"].first, "Reply to #1 (a1@x) at 2020-01-01 00:00:00 UTC (part 2)");
  EXPECT_EQ(got["#10"].second, std::string(200, 'q') + "\u2026");
  // The unsent message still has the text "secret" in the archive; the quote must show the notice
  // instead of it.
  EXPECT_EQ(got["#11"], (std::pair<std::string, std::string>{
                            "Reply to #2 (a2@x) at 2025-01-01 12:00:00 UTC", "[message unsent]"}));
  EXPECT_EQ(got["#12"].second, "[2 attachments]");
  EXPECT_EQ(got["#13"], (std::pair<std::string, std::string>{
                            "Reply to a message that is not in this archive (part 1)", "(none)"}));
  EXPECT_EQ(got["#15"].first, "Reply to #14 (a14@x) at unknown time");
  EXPECT_EQ(got["#15"].second, "[no text]");
}

// An edited message shows its earlier versions, or says that they weren't kept. An unsent message
// shows only the note that it was unsent.
TEST(MessageView, EditsAndUnsentNote) {
  ArchiveBuilder b;
  b.conversation(1);
  auto& two = msg(b, 1, "now");
  two.edited = cv_testkit::stamp(utc(2025, 1, 1, 12, 5, 0));
  two.edits.push_back({{}, utc(2025, 1, 1, 12, 1, 0), std::string("first")});
  // An edit without a date or text but with a raw value. The number is written out in full as
  // 750000000000000000 and not in exponent form, and the missing text is stated.
  two.edits.push_back({7.5e17, {}, {}});
  two.edits.push_back({{}, {}, std::string("third")});
  auto& plain_edit = msg(b, 2, "x");
  // There are earlier versions but no date of the last edit, so the head leaves out the bracket
  // with the date.
  plain_edit.edits.push_back({{}, {}, std::string("old")});
  auto& lost = msg(b, 3, "x");
  // The opposite case: an edit date but no versions, which gives the sentence about versions not
  // retained and an empty list.
  lost.edited = cv_testkit::stamp(utc(2025, 1, 1, 12, 5, 0));
  auto& gone = msg(b, 4, "");
  gone.edited = cv_testkit::stamp(utc(2025, 1, 1, 12, 5, 0));
  gone.unsent = true;
  // This time appears in the unsent note. Message 5 has none and reads "at unknown time".
  gone.retracted = cv_testkit::stamp(utc(2025, 1, 1, 12, 6, 0));
  msg(b, 5, "").unsent = true;

  auto v1 = view_of(b, 1);
  ASSERT_TRUE(v1.edits);
  EXPECT_EQ(plain(v1.edits->head), "Edited (last edit 2025-01-01 12:05:00 UTC). Earlier versions:");
  Lines revs;
  for (const auto& r : v1.edits->revisions) revs.push_back(plain(r));
  EXPECT_EQ(revs,
            (Lines{"Version 1 (2025-01-01 12:01:00 UTC): first",
                   "Version 2 (date unknown, raw value 750000000000000000): [text not retained]",
                   "Version 3 (date unknown): third"}));
  EXPECT_EQ(plain(view_of(b, 2).edits->head), "Edited. Earlier versions:");
  auto v3 = view_of(b, 3);
  EXPECT_EQ(plain(v3.edits->head),
            "Edited (last edit 2025-01-01 12:05:00 UTC); earlier versions were not retained by "
            "the source");
  EXPECT_TRUE(v3.edits->revisions.empty());
  auto v4 = view_of(b, 4);
  // The edit date of message 4 is ignored because the message was unsent.
  EXPECT_FALSE(v4.edits);
  ASSERT_TRUE(v4.unsent);
  EXPECT_EQ(plain(*v4.unsent), "[message unsent at 2025-01-01 12:06:00 UTC]");
  EXPECT_TRUE(v4.labels.empty());  // unsent, so not an empty message
  EXPECT_EQ(plain(*view_of(b, 5).unsent), "[message unsent at unknown time]");
  EXPECT_FALSE(v1.unsent);
}

// A reaction is attached to its message and also has a row of its own in the archive. The rows
// here are missing, outside the selection or present, and each state gives a different result.
TEST(MessageView, ReactionRowsOutsideOrMissing) {
  ArchiveBuilder b;
  b.conversation(1);
  b.conversation(2);
  auto& target = msg(b, 1, "t");
  auto reaction = [&](int64_t row, cv_model::ReactionKind kind, bool removed,
                      std::optional<uint32_t> part) {
    cv_model::Reaction r;
    r.id = cv_model::MessageId(row);
    r.sender = Sender::me();
    r.kind = kind;
    r.removed = removed;
    r.part = part;
    r.date = cv_testkit::stamp(std::nullopt);
    target.reactions.push_back(r);
  };
  // Row 20 has no message in the archive. The reaction is still shown, a warning names the row,
  // and it isn't counted as exported.
  reaction(20, cv_model::ReactionKind::of_emoji("\xF0\x9F\x91\x8D"), false, 1);
  // Row 21 lies in conversation 2, which isn't selected, so this reaction is neither shown nor
  // warned about.
  reaction(21, cv_model::ReactionKind::of(cv_model::ReactionKind::Laugh), true, 0);
  // An unknown kind shows its number. Without a part, the line has no "(part ...)" ending.
  reaction(22, cv_model::ReactionKind::unknown(2042), false, {});
  b.message(21, 2, utc(2025, 1, 2)).kind = MessageKind::of(MessageKind::Reaction);  // not selected
  b.message(22, 1, utc(2025, 1, 2)).kind = MessageKind::of(MessageKind::Reaction);
  // The owner's address appears after "Me" in reaction lines, unlike in the message header.
  b.base().me_addresses = {"me@x"};
  cv_export_csv::ExportSelection sel;
  sel.conversations = {cv_model::ConversationId(1)};
  auto r = run(b.build(), sel);
  auto ms = messages(r);
  // Row 22 is in the selected conversation too, but a reaction row isn't listed as a message of
  // its own.
  ASSERT_EQ(ms.size(), 1u);
  Lines lines;
  for (const auto& rv : ms[0].reactions) lines.push_back(plain(rv.line));
  EXPECT_EQ(lines, (Lines{"Reacted \xF0\x9F\x91\x8D by Me (me@x) at unknown time (part 1)",
                          "Reacted (type 2042) by Me (me@x) at unknown time"}));
  EXPECT_EQ(r.warnings,
            (Lines{"reaction row 20 is attached to a message but missing from the archive"}));
  EXPECT_EQ(r.counts.reactions_exported, 1u);  // row 20 is not a selected record

  // A removed reaction.
  ArchiveBuilder b2;
  b2.conversation(1);
  auto& t2 = msg(b2, 1, "t");
  // The sender isn't set, which gives "Unknown sender". Being in the selection, the removed
  // reaction is shown, with "Removed:" in front.
  cv_model::Reaction gone;
  gone.id = cv_model::MessageId(30);
  gone.kind = cv_model::ReactionKind::of(cv_model::ReactionKind::Laugh);
  gone.removed = true;
  gone.date = cv_testkit::stamp(utc(2025, 1, 3));
  t2.reactions.push_back(gone);
  b2.message(30, 1, utc(2025, 1, 3)).kind = MessageKind::of(MessageKind::Reaction);
  auto v = view_of(b2, 1);
  ASSERT_EQ(v.reactions.size(), 1u);
  EXPECT_EQ(plain(v.reactions[0].line),
            "Removed: Laughed at by Unknown sender at 2025-01-03 00:00:00 UTC");
}

// Covers attachments that aren't shown as pictures: each becomes one line made of its name, size
// and status.
TEST(MessageView, AttachmentLines) {
  ArchiveBuilder b;
  b.conversation(1);
  auto& m = msg(b, 1, "files");
  auto add = [&](int64_t id, FileStatus status, std::optional<std::string> name,
                 std::optional<uint64_t> size, bool hidden = false) -> cv_model::Attachment& {
    auto& a = b.attachment(id, status, std::move(name), "/nowhere/f");
    // An unset size reads "size unknown", while a size of 0 is a real size and reads "0.0 KB".
    a.total_bytes = size;
    a.hidden = hidden;
    m.attachments.push_back(a.id);
    return a;
  };
  add(1, FileStatus::Present, "scan.PDF", 0);
  add(2, FileStatus::Present, "doc.txt", 1234);
  add(3, FileStatus::Missing, "gone.mov", 5);
  add(4, FileStatus::Missing, "secret.jpg", 5, true);
  // Sizes count in thousands with one decimal. 999949 bytes give 999.9 KB, while the next size,
  // 999950, would round to 1000.0 KB and therefore moves up to 1.0 MB.
  add(5, FileStatus::NotDownloaded, "cloud.heic", 999949);
  // There is no name here, so the last part of the path is used; the slash at its end is skipped,
  // which gives "y".
  add(6, FileStatus::Unknown, {}, 999950).filename = "~/Library/x/y/";
  add(7, FileStatus::Present, "hidden.txt", {}, true);
  m.attachments.push_back(cv_model::AttachmentId(99));
  std::vector<std::string> warnings;
  auto v = view_of(b, 1, &warnings);
  Lines lines;
  // std::get throws if an entry is a picture, so this loop also checks that all of them are text
  // lines.
  for (const auto& a : v.attachments) lines.push_back(plain(std::get<LineAttachment>(a).text));
  EXPECT_EQ(lines, (Lines{"scan.PDF \u00b7 0.0 KB", "doc.txt \u00b7 1.2 KB",
                          "[attachment missing: gone.mov]",
                          "[hidden attachment] [attachment missing: secret.jpg]",
                          "cloud.heic \u00b7 999.9 KB \u00b7 not downloaded",
                          "y \u00b7 1.0 MB \u00b7 file status unknown",
                          "[hidden attachment] hidden.txt \u00b7 size unknown",
                          "[attachment missing: attachment 99]"}));
  EXPECT_EQ(warnings, (Lines{"attachment 99 is referenced but not in the archive"}));
  auto r = run(b.build());
  // All eight references count, even the one to id 99 that has no record. Three have the status
  // Present: 1, 2 and 7.
  EXPECT_EQ(r.counts.attachments_referenced, 8u);
  EXPECT_EQ(r.counts.attachments_present, 3u);
}

// Pictures reach the view as image entries with numbered preview files; the
// preview maker's warnings join the builder's in the order they arise.
TEST(MessageView, PicturesAndPreviewWarningsInOrder) {
  cv_testkit::TempDir dir;
  const unsigned char png[] = {
      0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
      0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
      0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x44, 0x41, 0x54, 0x78,
      0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xd0, 0x00, 0x00, 0x04, 0x81, 0x01, 0x80, 0x2c, 0x55,
      0xce, 0xb0, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
  const auto dot = dir / "dot.png";
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the archive is run.
  std::ofstream(dot, std::ios::binary).write(reinterpret_cast<const char*>(png), sizeof png);

  ArchiveBuilder b;
  b.conversation(1);
  // The size is 70 bytes, or 0.07 KB, which the caption rounds to "0.1 KB".
  b.attachment(1, FileStatus::Present, "dot.png", dot.string()).total_bytes = sizeof png;
  // Marked as present although no such file was written. The view must find that out by itself,
  // show the attachment as missing and warn.
  b.attachment(2, FileStatus::Present, "lost.jpg", (dir / "lost.jpg").string());
  auto& m = msg(b, 1, "pics");
  // The lost file comes first, so the test shows that the order of the message is kept and that a
  // failed picture uses up no preview number.
  m.attachments = {cv_model::AttachmentId(2), cv_model::AttachmentId(1)};
  cv_model::Reaction r;
  r.id = cv_model::MessageId(50);  // not in the archive
  m.reactions.push_back(r);
  auto& event = msg(b, 2, "");
  cv_model::GroupChange g;
  g.change = cv_model::GroupAction::PhotoChanged;
  event.kind = MessageKind::group_event(g);
  // The event refers to the same attachment as the message and still gets a preview file of its
  // own, "/att/1.png".
  event.attachments = {cv_model::AttachmentId(1)};

  auto result = run(b.build());
  EXPECT_EQ(result.warnings,
            (Lines{"attachment 2 was not found at its resolved path",
                   "reaction row 50 is attached to a message but missing from the archive"}));
  auto v = messages(result).at(0);
  ASSERT_EQ(v.attachments.size(), 2u);
  EXPECT_EQ(plain(std::get<LineAttachment>(v.attachments[0]).text),
            "[attachment missing: lost.jpg]");
  const auto& img = std::get<cv_export_pdf::view::ImageAttachment>(v.attachments[1]);
  EXPECT_EQ(img.path, "/att/0.png");
  EXPECT_EQ(img.w, 1.0f);
  EXPECT_EQ(img.h, 1.0f);
  EXPECT_EQ(plain(img.caption), "dot.png \u00b7 0.1 KB");
  const auto& ev = std::get<cv_export_pdf::view::EventItem>(result.doc.groups[0].items.back());
  ASSERT_EQ(ev.attachments.size(), 1u);
  EXPECT_EQ(std::get<cv_export_pdf::view::ImageAttachment>(ev.attachments[0]).path, "/att/1.png");
  ASSERT_EQ(result.previews.size(), 2u);
  EXPECT_EQ(result.previews[0].path, "/att/0.png");
  EXPECT_EQ(result.counts.attachments_referenced, 3u);
  // The count goes by the recorded status and by reference: the lost file counts as present and
  // the picture counts twice.
  EXPECT_EQ(result.counts.attachments_present, 3u);
}

}  // namespace
