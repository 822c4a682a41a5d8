/*
 * Checks the model's plain values: date conversion, id ordering and hashing, enumerator names,
 * copying, JSON output and the white-space rules. Each test builds its values in memory and stands
 * alone. Several expectations pin numbers or orders that other code can lean on, such as the
 * numbering of RecordClass and the ten keys of the observations.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <unordered_set>

#include "cv_model/archive.hpp"
#include "cv_model/text.hpp"

using namespace cv_model;

// The largest nanosecond count still converts: INT64_MAX is 9223372036 seconds and 854775807
// nanoseconds, which falls in 2293. The same number taken as seconds has no representable date.
TEST(Stamp, ConvertsWithTheArchiveUnit) {
  struct Case {
    int64_t raw;
    TimeUnit unit;
    const char* utc;  // nullptr: no utc
  } cases[] = {
      {1, TimeUnit::Seconds, "2001-01-01T00:00:01Z"},
      {1000000001, TimeUnit::Nanoseconds, "2001-01-01T00:00:01.000000001Z"},
      {0, TimeUnit::Seconds, nullptr},
      {-5, TimeUnit::Nanoseconds, nullptr},
      {700000000, TimeUnit::Unknown, nullptr},
      {INT64_MAX, TimeUnit::Seconds, nullptr},  // beyond any representable year
      {INT64_MAX, TimeUnit::Nanoseconds, "2293-04-11T23:47:16.854775807Z"},
  };
  for (const auto& c : cases) {
    Stamp s = Stamp::from_raw(c.raw, c.unit);
    // The raw value and the unit must survive even where no date comes out.
    EXPECT_EQ(s.raw, c.raw);
    EXPECT_EQ(s.unit, c.unit);
    if (c.utc) {
      // Must be an ASSERT, because the next line dereferences the optional.
      ASSERT_TRUE(s.utc) << c.raw;
      EXPECT_EQ(s.utc->rfc3339(), c.utc);
    } else {
      EXPECT_FALSE(s.utc) << c.raw;
    }
  }
}

TEST(Ids, OrderAndHashBySignedValue) {
  std::vector<MessageId> ids{MessageId(3), MessageId(-2), MessageId(0)};
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids.front(), MessageId(-2));
  std::unordered_set<HandleId> set{HandleId(1), HandleId(1), HandleId(-1)};
  // The repeated HandleId(1) collapses into one entry while -1 stays apart, so hash and equality
  // agree and the sign counts.
  EXPECT_EQ(set.size(), 2u);
  EXPECT_EQ(ConversationId(-7).to_string(), "-7");
}

TEST(DebugTexts, AreTheVariantNames) {
  EXPECT_EQ(debug_text(SourceKind::MacMessages), "MacMessages");
  EXPECT_EQ(debug_text(SourceKind::IosBackup), "IosBackup");
  EXPECT_EQ(debug_text(TimeUnit::Seconds), "Seconds");
  EXPECT_EQ(debug_text(TimeUnit::Nanoseconds), "Nanoseconds");
  EXPECT_EQ(debug_text(TimeUnit::Unknown), "Unknown");
  const char* classes[] = {"Message",    "Reaction",  "Sticker",  "AppMessage", "Audio", "Location",
                           "GroupEvent", "MessageDecodeProblem", "NoConversation", "Unknown"};
  // Casting 0 to 9 ties each name to its enumerator's number, so reordering RecordClass or the
  // name table breaks this loop.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(debug_text(static_cast<RecordClass>(i)), classes[i]);
  // by_class iterates in variant order.
  std::map<RecordClass, uint64_t> by_class{{RecordClass::Unknown, 1}, {RecordClass::Message, 2}};
  // Unknown is inserted first, yet Message comes out first, as the map sorts by enumerator value
  // and not by insertion.
  EXPECT_EQ(by_class.begin()->first, RecordClass::Message);
  EXPECT_EQ(MessageKind::of(MessageKind::GroupEvent).name(), "GroupEvent");
  EXPECT_EQ(MessageKind::unknown("x").name(), "Unknown");
}

// Changing a handle in the copy must leave the source as it was: `b` then labels the sender "Ann"
// while `a` still falls back to the address.
TEST(Archive, CopiesShareNothing) {
  Archive a;
  a.handles[HandleId(1)] = Handle{HandleId(1), "+15550001", std::nullopt, std::nullopt, std::nullopt};
  Archive b = a;
  b.handles[HandleId(1)].name = "Ann";
  EXPECT_FALSE(a.handles[HandleId(1)].name);
  EXPECT_EQ(b.sender_label(Sender::of_handle(HandleId(1))), "Ann");
  EXPECT_EQ(a.sender_label(Sender::of_handle(HandleId(1))), "+15550001");
}

TEST(Observations, SerialiseByFieldName) {
  Observations o;
  o.services["iMessage"] = 3;
  Json j = o.to_json();
  // Only one map was filled, yet all ten keys are there.
  EXPECT_EQ(j.size(), 10u);
  EXPECT_EQ(j["services"]["iMessage"], 3);
  EXPECT_TRUE(j["decode_errors"].is_object());
}

TEST(Text, UnicodeWhiteSpaceRules) {
  EXPECT_TRUE(text::is_blank(""));
  // Mixes ASCII white space with a no-break space, an em space and an ideographic space, which a
  // byte-wise ASCII test would miss.
  EXPECT_TRUE(text::is_blank(" \t\n\u00a0\u2003\u3000"));
  EXPECT_FALSE(text::is_blank(" a "));
  EXPECT_FALSE(text::is_blank("\xff"));  // an invalid byte is not white space
  EXPECT_EQ(text::trim("\u2003 iMessage\r\n"), "iMessage");
  EXPECT_EQ(text::trim(" "), "");
  // The text is tested for blankness but returned with its spaces.
  EXPECT_EQ(text::non_blank(" x "), std::optional<std::string>(" x "));
  EXPECT_FALSE(text::non_blank("\u00a0"));
}
