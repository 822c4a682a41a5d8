/*
 * Checks how one database row becomes a message, and how rows are built in bulk. The build tests
 * feed rows to a Context, whose attachments, handles, conversations and time unit stand in for the
 * loaded database, and get back a message plus an optional pending reaction. Problems in the data
 * don't stop a build: they show up as a body status, in the notes by ROWID, or as counts in the
 * observations. Notes and observations add up across builds on the same Context, so a test with
 * several cases resets them or expects the running total. The detail functions for bodies,
 * mentions, reactions and group events are also called directly.
 */
#include "cv_messages/messages.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "bodies.hpp"
#include "body.hpp"
#include "cv_testkit/plist_bytes.hpp"
#include "events.hpp"
#include "reader_fixture.hpp"

using namespace reader_test;
using cv_messages::detail::DecodedBody;
using cv_messages::detail::DecodeFailure;
using cv_model::BodySource;
using cv_model::DecodeStatus;
using cv_model::MessageKind;
namespace pl = cv_testkit::plist;

// A decoded body with text wins over the text column, and the two are compared after trimming, so
// \"hi \" and \" hi\" agree while \"hello\" and \"hallo\" give a warning. When decoding fails or
// yields empty text, the column is used if there is one. A failure still shows in the status even
// without a column, whereas an empty decode without a column leaves no status at all.
TEST(Body, FollowsTheBodyTable) {
  using Decoded = cv_core::Result<DecodedBody, DecodeFailure>;
  cv_model::TextRun run;
  run.length = 3;
  // The first string is the kind under which the failure is counted; the second goes into the
  // status message after the \"attributedBody: \" prefix.
  const Decoded fails = cv_core::fail(DecodeFailure{"Truncated", "truncated at byte 9"});
  const Decoded empty = DecodedBody{};
  // The last member maps attribute names to counts. \"x y\" and \"z z\" contain spaces and so
  // aren't identifiers: their counts 1 and 4 are added under the one withheld label, giving 5.
  const Decoded hi = DecodedBody{" hi", {run}, {{"NSFont", 2}, {"x y", 1}, {"z z", 4}}};
  const Decoded hallo = DecodedBody{"hallo", {run}, {}};
  const std::string disagree = "text column and attributedBody disagree; attributedBody kept";
  struct Case {
    std::optional<std::string_view> column;
    // A null pointer means the row has no attributedBody. The others point at the locals above,
    // which must outlive the loop.
    const Decoded* decoded;
    BodySource source;
    std::optional<std::string> text;
    size_t runs;
    std::optional<DecodeStatus> status;
  } cases[] = {
      {"   ", nullptr, BodySource::TextColumn, "   ", 0, DecodeStatus::ok()},
      {std::nullopt, nullptr, BodySource::Absent, std::nullopt, 0, std::nullopt},
      {"col", &fails, BodySource::TextColumn, "col", 0,
       DecodeStatus::failed("attributedBody: truncated at byte 9")},
      {std::nullopt, &fails, BodySource::Absent, std::nullopt, 0,
       DecodeStatus::failed("attributedBody: truncated at byte 9")},
      {"col", &empty, BodySource::TextColumn, "col", 0,
       DecodeStatus::warning("attributedBody decoded to empty text; text column used")},
      {std::nullopt, &empty, BodySource::Absent, std::nullopt, 0, std::nullopt},
      {std::nullopt, &hi, BodySource::AttributedBody, " hi", 1, DecodeStatus::ok()},
      {"hi ", &hi, BodySource::AttributedBody, " hi", 1, DecodeStatus::ok()},
      {"hello", &hallo, BodySource::AttributedBody, "hallo", 1, DecodeStatus::warning(disagree)},
  };
  for (const auto& c : cases) {
    // Fresh observations for each case, so the exact counts below can't pick up anything from an
    // earlier one.
    cv_model::Observations obs;
    cv_model::Body b = cv_messages::detail::make_body(c.column, c.decoded, obs);
    SCOPED_TRACE(c.column.value_or("<none>"));
    EXPECT_EQ(b.source, c.source);
    EXPECT_EQ(b.text, c.text);
    EXPECT_EQ(b.runs.size(), c.runs);
    EXPECT_EQ(b.status, c.status);
    if (c.decoded == &fails) {
      EXPECT_EQ(obs.decode_errors, (cv_model::CountMap{{"Truncated", 1}}));
    }
    if (c.decoded == &hi) {
      EXPECT_EQ(obs.attribute_keys,
                (cv_model::CountMap{{"NSFont", 2}, {"(withheld: not an identifier)", 5}}));
    }
  }
}

// An empty blob and an integer cell are both treated as no body at all, so the text column is used
// with status ok and nothing is counted as a decode error.
TEST(BuildMessage, EmptyOrNonBlobAttributedBodyCountsAsAbsent) {
  Context c;
  for (Cell body : {Cell::blob({}), i(7)}) {
    auto [m, p] = c.build(row({{"ROWID", i(1)}, {"text", t("x")}, {"attributedBody", body}}));
    EXPECT_EQ(m.body.source, BodySource::TextColumn);
    EXPECT_EQ(m.body.status, DecodeStatus::ok());
  }
  EXPECT_TRUE(c.observations.decode_errors.empty());
}

// The bytes fail at the very first one, 'n' (0x6e), where the version byte 4 is expected. With no
// text column to fall back on, the source is Absent, but the status still tells this apart from a
// row that never had a body.
TEST(BuildMessage, UndecodableAttributedBodyFailsItsStatusAndIsCounted) {
  Context c;
  auto [m, p] =
      c.build(row({{"ROWID", i(1)}, {"attributedBody", Cell::blob({'n', 'o', 'p', 'e'})}}));
  EXPECT_EQ(m.body.source, BodySource::Absent);
  ASSERT_TRUE(m.body.status);
  EXPECT_EQ(m.body.status->tag, DecodeStatus::Failed);
  EXPECT_EQ(m.body.status->message,
            "attributedBody: not a typedstream: version byte 0x6e, expected 0x04");
  EXPECT_EQ(c.observations.decode_errors, (cv_model::CountMap{{"NotTypedstream", 1}}));
}

TEST(BuildMessage, DecodedBodyIsComparedWithTheTextColumn) {
  Context c;
  // The run length 3 covers the whole text \" hi\", leading space included.
  auto body = attributed_body(" hi", {{3, {{"__kIMMessagePartAttributeName", "0"}}}});
  auto [same, p] = c.build(row({{"text", t("hi ")}, {"attributedBody", Cell::blob(body)}}));
  EXPECT_EQ(same.body.source, BodySource::AttributedBody);
  // The decoded text is kept with its space; trimming is done just for the comparison with the
  // column.
  EXPECT_EQ(same.body.text, " hi");
  EXPECT_EQ(same.body.status, DecodeStatus::ok());
  EXPECT_EQ(c.observations.attribute_keys,
            (cv_model::CountMap{{"__kIMMessagePartAttributeName", 1}}));

  auto [differs, q] = c.build(
      row({{"text", t("hello")}, {"attributedBody", Cell::blob(attributed_body("hallo"))}}));
  EXPECT_EQ(differs.body.text, "hallo");
  EXPECT_EQ(differs.body.status,
            DecodeStatus::warning("text column and attributedBody disagree; attributedBody kept"));
}

// The cases show which rule wins when several apply. A nonzero item_type comes before
// associated_message_type, an unknown associated type comes before the audio flag, and audio comes
// before the balloon id. The URL balloon counts as plain text, while other balloon ids are trimmed
// and make an app message, unless they are blank.
TEST(BuildMessage, KindRules) {
  Context c;
  cv_model::Attachment sticker;
  sticker.id = cv_model::AttachmentId(9);
  sticker.is_sticker = true;
  c.load.attachments[sticker.id] = sticker;
  // Message 50 owns a sticker attachment, so it becomes a Sticker even though its row has text and
  // no associated type.
  c.load.by_message[50] = {sticker.id};
  struct Case {
    Row r;
    MessageKind want;
  } cases[] = {
      {row({{"text", t("hi")}}), MessageKind::of(MessageKind::Text)},
      {row({{"item_type", i(1)}, {"associated_message_type", i(2000)}}),
       MessageKind::group_event(
           cv_model::GroupChange{1, {}, {}, {}, cv_model::GroupAction::Other})},
      {row({{"associated_message_type", i(2001)}}), MessageKind::of(MessageKind::Reaction)},
      {row({{"associated_message_type", t(" 3005 ")}}), MessageKind::of(MessageKind::Reaction)},
      {row({{"associated_message_type", i(1000)}}), MessageKind::of(MessageKind::Sticker)},
      {row({{"ROWID", i(50)}, {"text", t("with sticker")}}), MessageKind::of(MessageKind::Sticker)},
      {row({{"associated_message_type", i(1001)}}),
       MessageKind::unknown("associated_message_type 1001")},
      {row({{"associated_message_type", i(4000)}, {"is_audio_message", i(1)}}),
       MessageKind::unknown("associated_message_type 4000")},
      {row({{"is_audio_message", i(1)}, {"balloon_bundle_id", t("com.x")}}),
       MessageKind::of(MessageKind::Audio)},
      {row({{"balloon_bundle_id", t(" com.apple.messages.URLBalloonProvider ")}}),
       MessageKind::of(MessageKind::Text)},
      {row({{"balloon_bundle_id", t(" com.example.app \n")}}),
       MessageKind::app_message("com.example.app")},
      {row({{"balloon_bundle_id", t("  ")}}), MessageKind::of(MessageKind::Text)},
  };
  for (const auto& cs : cases) {
    auto [m, p] = c.build(cs.r);
    EXPECT_EQ(m.kind, cs.want) << m.kind.name() << " " << m.kind.text;
    // A pending reaction comes back exactly when the kind is Reaction. The item_type 1 row also
    // has associated type 2000 and must not return one, or a group event would be linked as a
    // tapback.
    EXPECT_EQ(p.has_value(), cs.want.tag == MessageKind::Reaction);
  }
}

// is_from_me is decided first, so handle 42, which isn't loaded, causes no note on an own message.
// On an incoming message the same handle gives an unknown sender and a note. Handle ids 0 and -2
// mean no handle and aren't noted, and the text cell \"5\" resolves like the integer 5.
TEST(BuildMessage, SenderRules) {
  Context c;
  c.add_handle(5, "+15550000005");
  struct Case {
    Row r;
    cv_model::Sender want;
    bool noted;
  } cases[] = {
      {row({{"ROWID", i(1)}, {"is_from_me", i(1)}, {"handle_id", i(42)}}), cv_model::Sender::me(),
       false},
      {row({{"ROWID", i(2)}, {"is_from_me", i(0)}, {"handle_id", i(42)}}),
       cv_model::Sender::unknown(), true},
      {row({{"ROWID", i(3)}, {"handle_id", i(0)}}), cv_model::Sender::unknown(), false},
      {row({{"ROWID", i(4)}, {"handle_id", i(-2)}}), cv_model::Sender::unknown(), false},
      {row({{"ROWID", i(5)}, {"handle_id", t("5")}}),
       cv_model::Sender::of_handle(cv_model::HandleId(5)), false},
  };
  for (const auto& cs : cases) {
    // Notes would otherwise pile up, and the exact comparison below would see the ROWIDs of
    // earlier cases.
    c.notes = {};
    auto [m, p] = c.build(cs.r);
    EXPECT_EQ(m.sender, cs.want) << m.id.value;
    EXPECT_EQ(m.incoming, cs.want.tag != cv_model::Sender::Me);
    EXPECT_EQ(c.notes.unresolved_senders,
              cs.noted ? std::vector<int64_t>{m.id.value} : std::vector<int64_t>{});
  }
}

// Zero and negative dates differ: date_delivered 0 means no stamp at all, while date_read -5 keeps
// a stamp with its raw value but no instant. The message's own guid is stored untrimmed, whereas
// the guid of the reply's target is trimmed.
TEST(BuildMessage, DatesRepliesAndRawCells) {
  Context c;
  c.keep_raw = true;
  auto [m, p] = c.build(row({{"ROWID", i(3)},
                             {"guid", t(" G ")},
                             {"service", t("SMS")},
                             {"date", t("700000000")},
                             {"date_delivered", i(0)},
                             {"date_read", i(-5)},
                             {"thread_originator_guid", t("  ABC  ")},
                             {"thread_originator_part", t("1:0:5")},
                             {"attributedBody", Cell::blob({})},
                             {"r", Cell::real(std::nan(""))},
                             {"b", Cell::blob({1, 2, 3})}}));
  EXPECT_EQ(m.sent.utc, cv_core::UtcInstant::from_civil(2023, 3, 8, 20, 26, 40));
  EXPECT_FALSE(m.delivered);
  ASSERT_TRUE(m.read);
  EXPECT_EQ(m.read->raw, -5);
  EXPECT_FALSE(m.read->utc);
  EXPECT_EQ(m.guid, " G ");
  EXPECT_EQ(m.transport, cv_model::Transport::SMS);
  ASSERT_TRUE(m.reply);
  EXPECT_EQ(m.reply->guid, "ABC");
  EXPECT_EQ(m.reply->part, 1u);
  // Building a row only records the guid; the target id needs all messages and is filled in by
  // order_and_link.
  EXPECT_FALSE(m.reply->target);
  // Raw cells must be representable as JSON: the bytes 1, 2, 3 become base64 \"AQID\", NaN becomes
  // null because JSON has no such number, and text stays as it was, even in a date column.
  EXPECT_EQ(m.raw->at("b"), "AQID");
  EXPECT_TRUE(m.raw->at("r").is_null());
  EXPECT_EQ(m.raw->at("date"), "700000000");
  EXPECT_EQ(m.raw->at("attributedBody"), "");

  c.unit = cv_model::TimeUnit::Nanoseconds;
  // The same moment in the other unit: 700000000000000000 nanoseconds divided by 1000000000 is
  // 700000000 seconds, the date of the row above.
  auto [n, q] = c.build(row({{"date", i(700000000000000000)}}));
  EXPECT_EQ(n.sent.utc, m.sent.utc);
}

// A date whose size doesn't suit the database's unit keeps its raw value, but turning it into an
// instant would give a wrong one. 2000000000000 read as seconds would lie more than 60000 years
// ahead.
TEST(BuildMessage, ADateNotSizedForTheUnitKeepsNoInstantAndNotesTheRow) {
  Context c;  // a seconds database
  const double inf = std::numeric_limits<double>::infinity();
  auto [big, p1] = c.build(row({{"ROWID", i(4)}, {"date", i(2000000000000)}}));
  EXPECT_EQ(big.sent.raw, 2000000000000);
  EXPECT_FALSE(big.sent.utc);
  auto [endless, p2] = c.build(row({{"ROWID", i(5)}, {"date", Cell::real(inf)}}));
  EXPECT_FALSE(endless.sent.utc);
  // The sent date is fine here; an unfitting date_read alone is enough to put the row in the
  // notes.
  auto [read_late, p3] =
      c.build(row({{"ROWID", i(6)}, {"date", i(700000000)}, {"date_read", i(2000000000000)}}));
  EXPECT_TRUE(read_late.sent.utc);
  ASSERT_TRUE(read_late.read);
  EXPECT_FALSE(read_late.read->utc);
  // A date_read of 0 means unset and not unfitting, so row 7 is missing from the list below.
  auto [fine, p4] = c.build(row({{"ROWID", i(7)}, {"date", i(700000000)}, {"date_read", i(0)}}));
  EXPECT_TRUE(fine.sent.utc);
  EXPECT_EQ(c.notes.unfitting_dates, (std::vector<int64_t>{4, 5, 6}));

  c.unit = cv_model::TimeUnit::Nanoseconds;
  // The reverse mismatch: 700000000 nanoseconds is just 0.7 seconds after the epoch, too small to
  // be believed.
  auto [small, p5] = c.build(row({{"ROWID", i(8)}, {"date", i(700000000)}}));
  EXPECT_FALSE(small.sent.utc);
  EXPECT_EQ(c.notes.unfitting_dates.back(), 8);
}

// The part is the text before the first colon, trimmed and with an optional plus sign, so
// \"1:0:5\" gives 1. 4294967296 is 2^32, one more than 32 bits can hold, and gives nothing instead
// of wrapping to 0. The integer cell 3 gives nothing because the part is read from text cells. In
// all these cases the reply itself is kept.
TEST(BuildMessage, ReplyPartNumbers) {
  Context c;
  struct Case {
    Cell part;
    std::optional<uint32_t> want;
  } cases[] = {{t("1:0:5"), 1},
               {t(" +2 "), 2},
               {t("x:0:5"), std::nullopt},
               {t("4294967296"), std::nullopt},
               {i(3), std::nullopt},
               {t(""), std::nullopt}};
  for (const auto& cs : cases) {
    auto [m, p] =
        c.build(row({{"thread_originator_guid", t("G")}, {"thread_originator_part", cs.part}}));
    ASSERT_TRUE(m.reply);
    EXPECT_EQ(m.reply->part, cs.want);
  }
  // A blank originator guid means the message isn't a reply, so no link is created that could
  // later turn up as an orphan.
  auto [blank, p] = c.build(row({{"thread_originator_guid", t("   ")}}));
  EXPECT_FALSE(blank.reply);
}

// In the plist, \"ec\" maps a part number to a list of versions whose \"t\" holds the text, here
// one edit \"v1\", and the array \"rp\" marks the message as unsent. date_retracted is 0, so the
// unsent sign must come from the summary alone.
TEST(BuildMessage, SummaryInfoGivesEditsAndTheUnsentSign) {
  Context c;
  auto info =
      pl::binary(pl::dict({{"ec", pl::dict({{"0", pl::array({pl::dict({{"t", pl::str("v1")}})})}})},
                           {"rp", pl::array({pl::integer(0)})}}));
  auto [m, p] = c.build(
      row({{"ROWID", i(1)}, {"date_retracted", i(0)}, {"message_summary_info", Cell::blob(info)}}));
  EXPECT_TRUE(m.unsent);
  EXPECT_FALSE(m.retracted);
  ASSERT_EQ(m.edits.size(), 1u);
  EXPECT_EQ(m.edits[0].text, "v1");
  // The top-level keys are counted once each; the nested \"0\" and \"t\" are not.
  EXPECT_EQ(c.observations.summary_info_keys, (cv_model::CountMap{{"ec", 1}, {"rp", 1}}));

  // The other way round: the blob can't be parsed, so the row is noted and has no edits, and
  // unsent comes from the nonzero date_retracted.
  auto [n, q] = c.build(row(
      {{"ROWID", i(2)}, {"date_retracted", i(5)}, {"message_summary_info", Cell::blob({'x'})}}));
  EXPECT_TRUE(n.unsent);
  EXPECT_TRUE(n.retracted);
  EXPECT_TRUE(n.edits.empty());
  EXPECT_EQ(c.notes.unparsed_summary_info, std::vector<int64_t>{2});
}

// A null cell and a column the row lacks are counted differently: row two's null associated type
// adds to \"NULL\", while row three has no such column and adds nothing.
TEST(BuildMessages, CountsObservationsForEveryRowEvenWithoutRowid) {
  Context c;
  std::vector<Row> rows = {
      row({{"ROWID", i(1)},
           {"associated_message_type", i(2000)},
           {"item_type", i(0)},
           {"service", t("iMessage")},
           {"balloon_bundle_id", t("com.a.b")}}),
      row({{"ROWID", Cell{}},
           {"associated_message_type", Cell{}},
           {"group_action_type", i(3)},
           {"service", t("+1555 0000")}}),
      row({{"ROWID", i(2)}, {"service", t("  ")}}),
  };
  auto built = cv_messages::messages::build_messages(rows, c.ctx(), c.notes, c.observations);
  EXPECT_EQ(built.messages.size(), 2u);
  EXPECT_EQ(built.reactions.size(), 1u);
  const auto& o = c.observations;
  EXPECT_EQ(o.associated_message_types, (cv_model::CountMap{{"2000", 1}, {"NULL", 1}}));
  // A row is counted when it has either of the two columns, with the one it lacks shown as NULL;
  // row three has neither and is left out.
  EXPECT_EQ(o.item_types,
            (cv_model::CountMap{{"item=0 action=NULL", 1}, {"item=NULL action=3", 1}}));
  // The phone-like service is counted under the withheld label so that its text doesn't reach the
  // output, and the blank service isn't counted.
  EXPECT_EQ(o.services,
            (cv_model::CountMap{{"iMessage", 1}, {"(withheld: not an identifier)", 1}}));
  EXPECT_EQ(o.balloon_bundle_ids, (cv_model::CountMap{{"com.a.b", 1}}));
}

TEST(Mentions, PointRunsAtTheHandleOfTheirAddress) {
  Context c;
  c.add_handle(1, "ann@example.com");
  c.add_handle(2, "Bob@Example.com");
  c.add_handle(3, "bob@example.com");  // exact match outside the conversation
  cv_model::Conversation conv;
  conv.id = cv_model::ConversationId(7);
  conv.participants = {cv_model::HandleId(2), cv_model::HandleId(99)};
  c.conversations[conv.id] = conv;

  cv_model::Message m;
  m.conversation = conv.id;
  auto mention = [](std::string who) {
    cv_model::TextRun r;
    r.mention = std::move(who);
    return r;
  };
  m.body.runs = {mention("ann@example.com"), mention("bob@example.com"), mention("ANN@example.com"),
                 mention("nobody"), mention("")};
  m.body.runs[2].attributes["__kIMMentionConfirmedMention"] = "kept";
  cv_messages::detail::resolve_mentions(m, c.ctx());
  const auto& r = m.body.runs;
  EXPECT_EQ(r[0].mention, "ann@example.com");
  // An exact match changes nothing, so no original spelling needs saving.
  EXPECT_TRUE(r[0].attributes.empty());
  EXPECT_EQ(r[1].mention, "bob@example.com");  // exact, in the handles at large
  EXPECT_EQ(r[2].mention, "ann@example.com");
  EXPECT_EQ(r[2].attributes.at("__kIMMentionConfirmedMention"), "kept");
  // An address without a handle is left as written, and so is the empty one below.
  EXPECT_EQ(r[3].mention, "nobody");
  EXPECT_EQ(r[4].mention, "");

  m.body.runs = {mention("BOB@example.com")};  // folded: the conversation's handle first
  cv_messages::detail::resolve_mentions(m, c.ctx());
  EXPECT_EQ(m.body.runs[0].mention, "Bob@Example.com");
  // Handles 2 and 3 both match when case is ignored, and the participant, 2, wins. The spelling
  // from the message is saved as an attribute because the mention itself now holds the handle's
  // address.
  EXPECT_EQ(m.body.runs[0].attributes.at("__kIMMentionConfirmedMention"), "BOB@example.com");
}

// Types in the 3000s remove the kind whose type is 1000 lower: 3001 is a removed Like, as 2001 is
// a Like. Type 2006 needs an emoji that isn't blank; without one the kind is unknown and the row
// is noted, also for the removal 3006. Types 2008 and 3999 are unknown too, but no emoji was
// expected of them, so nothing is noted.
TEST(Reactions, KindRemovalAndEmojiNotes) {
  using cv_model::ReactionKind;
  struct Case {
    int64_t type;
    std::optional<std::string> emoji;
    ReactionKind want;
    bool removed;
    bool noted;
  } cases[] = {
      {2000, {}, ReactionKind::of(ReactionKind::Love), false, false},
      {2001, {}, ReactionKind::of(ReactionKind::Like), false, false},
      {3001, {}, ReactionKind::of(ReactionKind::Like), true, false},
      {2005, {}, ReactionKind::of(ReactionKind::Question), false, false},
      {2006, "\xF0\x9F\x91\x8D ", ReactionKind::of_emoji("\xF0\x9F\x91\x8D "), false, false},
      {2006, " ", ReactionKind::unknown(2006), false, true},
      {2006, {}, ReactionKind::unknown(2006), false, true},
      {3006, {}, ReactionKind::unknown(3006), true, true},
      {2007, {}, ReactionKind::of(ReactionKind::Sticker), false, false},
      {2008, {}, ReactionKind::unknown(2008), false, false},
      {3999, {}, ReactionKind::unknown(3999), true, false},
  };
  for (const auto& cs : cases) {
    Row r = row({{"associated_message_type", i(cs.type)}});
    // The column is added only when the case has an emoji, so a missing column and a blank value
    // are tested as separate situations.
    if (cs.emoji) r.push("associated_message_emoji", t(*cs.emoji));
    cv_messages::messages::Notes notes;
    auto p = cv_messages::detail::pending_reaction(r, 11, cs.type, cv_model::Sender::me(),
                                                   cv_model::Stamp{}, notes);
    EXPECT_EQ(p.reaction.kind, cs.want) << cs.type;
    EXPECT_EQ(p.reaction.removed, cs.removed) << cs.type;
    EXPECT_EQ(notes.emoji_tapbacks_without_emoji.size(), cs.noted ? 1u : 0u) << cs.type;
    EXPECT_EQ(p.reaction.id, cv_model::MessageId(11));
  }
}

// The form is \"p:\", a part number, a slash and the guid, so \"p:0/ABC\" gives part 0 of ABC. A
// part that isn't a number is dropped while the guid stays, but a blank guid drops the part as
// well. \"bp:\" carries no part. Prefixes are case-sensitive, so \"P:1/ABC\" is taken whole as a
// guid. Outer spaces are trimmed and inner ones kept, as in \"A B\".
TEST(Reactions, TargetGuidAndPart) {
  struct Case {
    std::string in;
    std::optional<std::string> guid;
    std::optional<uint32_t> part;
  } cases[] = {
      {"p:0/ABC", "ABC", 0}, {"p:+2/ABC", "ABC", 2},     {"p:x/ABC", "ABC", {}},
      {"p:ABC", "ABC", {}},  {"bp:ABC", "ABC", {}},      {"p:1/   ", {}, {}},
      {"X", "X", {}},        {"P:1/ABC", "P:1/ABC", {}}, {" p:3/ A B ", "A B", 3},
      {"", {}, {}},
  };
  for (const auto& cs : cases) {
    Row r = row({{"associated_message_guid", t(cs.in)}});
    cv_messages::messages::Notes notes;
    auto p = cv_messages::detail::pending_reaction(r, 1, 2000, cv_model::Sender::me(), {}, notes);
    EXPECT_EQ(p.target_guid, cs.guid) << cs.in;
    EXPECT_EQ(p.reaction.part, cs.part) << cs.in;
  }
  cv_messages::messages::Notes notes;
  // An integer cell isn't converted to text, so the reaction has no target and would be listed as
  // an orphan when linked.
  auto none = cv_messages::detail::pending_reaction(row({{"associated_message_guid", i(5)}}), 1,
                                                    2000, cv_model::Sender::me(), {}, notes);
  EXPECT_FALSE(none.target_guid);
}

// The second argument is the item type and is stored as given. With type 2, a title that isn't
// blank makes the action Renamed and keeps its outer spaces; a blank title is dropped and the
// action is Other.
TEST(GroupEvents, PayloadFromTheRow) {
  using cv_model::GroupAction;
  auto g = cv_messages::detail::group_change(
      row({{"group_action_type", i(1)}, {"other_handle", i(77)}, {"group_title", t("  ")}}), 2);
  EXPECT_EQ(g, (cv_model::GroupChange{2, 1, cv_model::HandleId(77), {}, GroupAction::Other}));
  g = cv_messages::detail::group_change(
      row({{"other_handle", i(0)}, {"group_title", t(" Book club ")}}), 2);
  EXPECT_EQ(g, (cv_model::GroupChange{2, {}, {}, " Book club ", GroupAction::Renamed}));
  // Handle ids of zero or below mean no other person, so the field stays empty instead of pointing
  // at an impossible handle.
  g = cv_messages::detail::group_change(row({{"other_handle", i(-3)}}), 1);
  EXPECT_FALSE(g.other);
}
