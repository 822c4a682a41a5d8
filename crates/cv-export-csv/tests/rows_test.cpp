/*
 * Checks text cells, reaction labels, whole rows, message order and scope on small archives made
 * in memory. The text, label and scope tests run through tables of cases, so a further case needs
 * just one more entry. Expected guids rest on the builder's naming: message 10 has guid m10 and
 * attachment 2 has guid a2. The row tests finish the archive first and then build the reaction
 * index from it, since rows of kind Reaction take their label and target from that index.
 */
#include "cv_export_csv/rows.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cv_export_csv/cells.hpp"
#include "cv_export_csv/selection.hpp"
#include "cv_export_csv/text.hpp"
#include "cv_testkit/archive_builder.hpp"

namespace {

using cv_model::AttachmentId;
using cv_model::FileStatus;
using cv_testkit::ArchiveBuilder;
using cv_testkit::utc;

const std::string kObj = "\xEF\xBF\xBC";  // U+FFFC

// Start and length are in UTF-16 units, as the run lookup expects, not in bytes: U+FFFC is one
// unit though three bytes long.
cv_model::TextRun run(uint64_t start, uint64_t length, std::string guid) {
  cv_model::TextRun r;
  r.start = start;
  r.length = length;
  r.file_transfer_guid = std::move(guid);
  return r;
}

// `ids` are the message's attachments in order; that order decides which one a placeholder without
// a matching guid gets.
struct PlaceholderCase {
  const char* name;
  std::string text;
  std::vector<int64_t> ids;
  std::vector<cv_model::TextRun> runs;
  std::string expected;
};

TEST(TextCell, PlaceholdersNameTheirAttachments) {
  // One archive serves all the cases; attachment 99 is left out of it so that an id without a row
  // can be tried.
  ArchiveBuilder b;
  b.attachment(1, FileStatus::Present, "photo.jpg");
  b.attachment(2, FileStatus::Present, "a.jpg");
  b.attachment(3, FileStatus::Present, "b.jpg");
  b.attachment(4, FileStatus::Missing, "gone.mov");
  b.attachment(5, FileStatus::NotDownloaded, "cloud.heic");
  b.attachment(6, FileStatus::Unknown);  // no names at all
  const cv_model::Archive archive = b.build();

  const std::string emoji = "\xF0\x9F\x98\x80";  // two UTF-16 units
  // In the "unmatched guid" case the placeholders are at units 0 and 6. The run at 6 claims
  // attachment 3 by guid a3; the guid "nobody" matches nothing, so the first placeholder falls
  // back to the leftover id 2.
  const PlaceholderCase cases[] = {
      {"no placeholder", "plain text", {1}, {}, "plain text"},
      {"between words", "see" + kObj + "there", {1}, {}, "see [attachment: photo.jpg] there"},
      {"spaced already", "see " + kObj + " there", {1}, {}, "see [attachment: photo.jpg] there"},
      {"in parentheses", "(" + kObj + ")", {1}, {}, "([attachment: photo.jpg])"},
      {"before a full stop", "look" + kObj + ".", {1}, {}, "look [attachment: photo.jpg]."},
      {"adjacent", kObj + kObj, {2, 3}, {}, "[attachment: a.jpg] [attachment: b.jpg]"},
      {"at the start", kObj + "hi", {1}, {}, "[attachment: photo.jpg] hi"},
      {"not recorded", "x" + kObj, {}, {}, "x [attachment not recorded]"},
      {"list used up", kObj + kObj, {2}, {}, "[attachment: a.jpg] [attachment not recorded]"},
      {"id not in archive", kObj, {99}, {}, "[attachment missing: attachment 99]"},
      {"missing file", kObj, {4}, {}, "[attachment missing: gone.mov]"},
      {"not downloaded", kObj, {5}, {}, "[attachment not downloaded: cloud.heic]"},
      {"unknown status", kObj, {6}, {}, "[attachment: unnamed attachment 6]"},
      // The run of the second placeholder claims attachment 2, so the first
      // takes the first id that no guid claimed.
      {"guid claims",
       kObj + kObj,
       {2, 3},
       {run(1, 1, "a2")},
       "[attachment: b.jpg] [attachment: a.jpg]"},
      // Runs count UTF-16 units: the emoji before the placeholder is two long.
      {"utf16 positions",
       emoji + kObj + kObj,
       {2, 3},
       {run(3, 1, "a2")},
       emoji + " [attachment: b.jpg] [attachment: a.jpg]"},
      // An empty run still covers its start position.
      {"empty run",
       kObj + kObj,
       {2, 3},
       {run(1, 0, "a2")},
       "[attachment: b.jpg] [attachment: a.jpg]"},
      {"unmatched guid",
       kObj + " and " + kObj,
       {2, 3},
       {run(0, 1, "nobody"), run(6, 1, "a3")},
       "[attachment: a.jpg] and [attachment: b.jpg]"},
  };
  for (const auto& c : cases) {
    cv_model::Message m;
    m.body.text = c.text;
    m.body.runs = c.runs;
    for (int64_t id : c.ids) m.attachments.push_back(AttachmentId(id));
    EXPECT_EQ(cv_export_csv::text_cell(archive, m), c.expected) << c.name;
  }
  cv_model::Message no_text;
  EXPECT_EQ(cv_export_csv::text_cell(archive, no_text), "");
}

// The laugh case also covers the removed suffix; an unknown kind keeps its raw number, 2099, in
// the label.
TEST(ReactionLabel, NamesEveryKind) {
  using K = cv_model::ReactionKind;
  struct Case {
    K kind;
    bool removed;
    std::string label;
  } cases[] = {
      {K::of(K::Love), false, "love"},
      {K::of(K::Like), false, "like"},
      {K::of(K::Dislike), false, "dislike"},
      {K::of(K::Laugh), true, "laugh-removed"},
      {K::of(K::Emphasis), false, "emphasize"},
      {K::of(K::Question), false, "question"},
      {K::of_emoji("\xF0\x9F\x91\x8D"), false, "emoji:\xF0\x9F\x91\x8D"},
      {K::of(K::Sticker), false, "sticker"},
      {K::unknown(2099), false, "unknown:2099"},
  };
  for (const auto& c : cases) {
    cv_model::Reaction r;
    r.kind = c.kind;
    r.removed = c.removed;
    EXPECT_EQ(cv_export_csv::reaction_label(r), c.label);
  }
}

TEST(BuildRow, FillsEveryColumnFromTheArchive) {
  ArchiveBuilder b;
  b.handle(7, "+15551234567", "Ann");
  // The conversation has no name, so its label in the row comes from its one participant, Ann.
  b.conversation(3, std::nullopt, {7});
  b.attachment(5, FileStatus::Present, "pic.jpg");
  auto& m = b.message(10, 3, utc(2024, 3, 10, 7, 30, 0), "hello");
  m.sender = cv_model::Sender::of_handle(cv_model::HandleId(7));
  m.incoming = true;
  m.transport = cv_model::Transport::SMS;
  // 5000000 ns is a whole number of milliseconds, so it prints as .005.
  m.delivered = cv_testkit::stamp(utc(2024, 3, 10, 7, 30, 1, 5000000));
  // A stamp without a UTC time leaves the read column empty, just as an absent stamp would.
  m.read = cv_testkit::stamp(std::nullopt);
  m.reply = cv_model::ReplyLink{"orig-guid", std::nullopt, std::nullopt};
  m.edits.push_back({12.5, utc(2024, 3, 10, 7, 31, 0), "helo"});
  // A revision with nothing set still gets an object, with three nulls.
  m.edits.push_back({std::nullopt, std::nullopt, std::nullopt});
  // Attachment 9 has no row in the archive. It still counts in attachment_count and
  // attachment_ids, and leaves an empty place after the semicolon in attachment_names.
  m.attachments = {AttachmentId(5), AttachmentId(9)};
  const auto archive = b.build();
  cv_model::ExportOptions options;
  options.display_zone = "America/New_York";

  auto row = cv_export_csv::build_row(
      archive, options, cv_export_csv::ReactionIndex::build(archive), archive.messages[0]);
  const cv_export_csv::MessageRow expected = {
      "10",
      "m10",
      "3",
      "Ann",
      "2024-03-10T07:30:00Z",
      "2024-03-10T03:30:00-04:00",
      "America/New_York",
      "2024-03-10T07:30:01.005Z",
      "",
      "+15551234567",
      "Ann",
      "received",
      "SMS",
      "hello",
      "orig-guid",
      "",
      "",
      "true",
      R"([{"date_raw":12.5,"date_utc":"2024-03-10T07:31:00Z","text":"helo"},{"date_raw":null,"date_utc":null,"text":null}])",
      "false",
      "Text",
      "2",
      "5;9",
      "pic.jpg;"};
  EXPECT_EQ(row, expected);
}

TEST(BuildRow, SendersReactionsAndEdits) {
  ArchiveBuilder b;
  b.conversation(1, "Team");
  auto& target = b.message(1, 1, utc(2024, 1, 1), "hi");
  cv_model::Reaction laugh;
  // The reaction's id equals the id of the second message; that match is what links its row to the
  // target m1.
  laugh.id = cv_model::MessageId(2);
  laugh.kind = cv_model::ReactionKind::of(cv_model::ReactionKind::Laugh);
  laugh.removed = true;
  target.reactions.push_back(laugh);
  auto& reaction = b.message(2, 1, utc(2024, 1, 1, 0, 1));
  reaction.kind = cv_model::MessageKind::of(cv_model::MessageKind::Reaction);
  reaction.sender = cv_model::Sender::of_handle(cv_model::HandleId(40));  // not in the archive
  // No message lists a reaction with id 3, so the index has no entry for this one and its label
  // and target stay empty.
  auto& orphan = b.message(3, 1, utc(2024, 1, 1, 0, 2));
  orphan.kind = cv_model::MessageKind::of(cv_model::MessageKind::Reaction);
  orphan.sender = cv_model::Sender::unknown();
  orphan.edited = cv_testkit::stamp(utc(2024, 1, 2));
  const auto archive = b.build();
  const auto index = cv_export_csv::ReactionIndex::build(archive);
  cv_model::ExportOptions options;

  auto r2 = cv_export_csv::build_row(archive, options, index, archive.messages[1]);
  // The address column falls back to "unknown" for a handle missing from the archive, while the
  // name column keeps the handle's number.
  EXPECT_EQ(r2[9], "unknown");
  EXPECT_EQ(r2[10], "handle:40");
  EXPECT_EQ(r2[15], "laugh-removed");
  EXPECT_EQ(r2[16], "m1");
  EXPECT_EQ(r2[17], "false");
  // Without revisions the history is an empty JSON array, not an empty cell.
  EXPECT_EQ(r2[18], "[]");

  auto r3 = cv_export_csv::build_row(archive, options, index, archive.messages[2]);
  EXPECT_EQ(r3[9], "unknown");
  EXPECT_EQ(r3[10], "Unknown sender");
  EXPECT_EQ(r3[15], "");  // a reaction row that no message lists
  EXPECT_EQ(r3[16], "");
  EXPECT_EQ(r3[17], "true");  // edited stamp without revisions
  EXPECT_EQ(r3[3], "Team");
}

// Ids 2 and 5 share raw date 20, so the id decides between them, against their input order. Id -1
// is the lowest but comes last, because its date, 30, is compared first.
TEST(Chronological, OrdersByRawDateThenId) {
  cv_model::Archive archive;
  for (auto [id, raw] :
       std::vector<std::pair<int64_t, int64_t>>{{5, 20}, {9, 10}, {2, 20}, {-1, 30}}) {
    cv_model::Message m;
    m.id = cv_model::MessageId(id);
    m.sent.raw = raw;
    archive.messages.edit().push_back(m);
  }
  std::vector<int64_t> ids;
  for (const auto* m : cv_export_csv::chronological(archive)) ids.push_back(m->id.value);
  EXPECT_EQ(ids, (std::vector<int64_t>{9, 2, 5, -1}));
}

// A message exactly at `from` is in and one exactly at `to` is out, so adjoining ranges do not
// overlap.
TEST(ScopeOf, ChosenConversationAndHalfOpenRange) {
  using cv_export_csv::Scope;
  const auto from = utc(2024, 3, 1), to = utc(2024, 4, 1);
  cv_export_csv::ExportSelection all;
  cv_export_csv::ExportSelection ranged{{cv_model::ConversationId(1)}, from, to};
  cv_export_csv::ExportSelection open_end{{}, from, std::nullopt};
  // Undated messages are tried three ways: without bounds they are in scope, with a bound they are
  // Undated, and in a conversation that was not chosen they are out of scope, since that is tested
  // first.
  struct Case {
    const char* name;
    std::optional<int64_t> conversation;
    std::optional<cv_core::UtcInstant> sent;
    // A reference, so the selections above must outlive the table.
    const cv_export_csv::ExportSelection& selection;
    Scope expected;
  } cases[] = {
      {"no conversation", std::nullopt, from, all, Scope::OutOfScope},
      {"any conversation", 8, from, all, Scope::InScope},
      {"undated, no bounds", 1, std::nullopt, all, Scope::InScope},
      {"not chosen", 2, from, ranged, Scope::OutOfScope},
      {"exactly at from", 1, from, ranged, Scope::InScope},
      {"just before from", 1, utc(2024, 2, 29, 23, 59, 59, 999999999), ranged, Scope::OutOfScope},
      {"exactly at to", 1, to, ranged, Scope::OutOfScope},
      {"just before to", 1, utc(2024, 3, 31, 23, 59, 59, 999999999), ranged, Scope::InScope},
      {"undated with bounds", 1, std::nullopt, ranged, Scope::Undated},
      {"undated, one bound", 4, std::nullopt, open_end, Scope::Undated},
      {"undated, not chosen", 2, std::nullopt, ranged, Scope::OutOfScope},
  };
  for (const auto& c : cases) {
    cv_model::Message m;
    if (c.conversation) m.conversation = cv_model::ConversationId(*c.conversation);
    // Without a sent time this makes a stamp with no UTC value, which scope_of treats as undated.
    m.sent = cv_testkit::stamp(c.sent);
    EXPECT_EQ(cv_export_csv::scope_of(m, c.selection), c.expected) << c.name;
  }
}

}  // namespace
