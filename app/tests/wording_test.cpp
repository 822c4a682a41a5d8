/*
 * Pins the exact wording the app produces for people, conversations, dates and message kinds. The
 * `words` functions are called with literals, while the `names` functions look handles up in a
 * small archive made by `ArchiveBuilder`. The cases sit mostly at the edges, such as blank names,
 * unknown handles, reversed dates and the step from listing names to counting them.
 */
#include <gtest/gtest.h>

#include "corvane_app/names.hpp"
#include "corvane_app/words.hpp"
#include "cv_testkit/archive_builder.hpp"

namespace corvane_app {
namespace {

using cv_testkit::utc;

TEST(Words, OneLineFoldsWhiteSpaceAndDropsDirectionControls) {
  // White space and control characters become one space and the ends are trimmed, but direction
  // marks vanish without a gap, hence "AnnSmith". The literal with `\x01` is split because a hex
  // escape swallows all hex digits after it, the "b" included.
  const std::pair<std::string, std::string> cases[] = {
      {"  Ann\n\tSmith  ", "Ann Smith"},
      {" \n\u200e\u200f  ", ""},
      {"Ann\u202eSmith", "AnnSmith"},
      {"Ann\u00a0Smith", "Ann Smith"},
      {"a\x01"
       "b\x7f"
       "c",
       "a b c"},
      {"\u2066x\u2069", "x"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(words::one_line(in), out) << in;
}

TEST(Words, NameListCountsTheRest) {
  using V = std::vector<std::string>;
  EXPECT_EQ(words::name_list(V{}), "");
  // Names are joined as they are; trimming is left to the caller.
  EXPECT_EQ(words::name_list(V{" A  "}), " A  ");
  EXPECT_EQ(words::name_list(V{"A", "B"}), "A and B");
  EXPECT_EQ(words::name_list(V{"A", "B", "C"}), "A, B and C");
  // Up to three names are written out and the rest is counted: four names give "1 other", five
  // give "2 others".
  EXPECT_EQ(words::name_list(V{"A", "B", "C", "D"}), "A, B, C and 1 other");
  EXPECT_EQ(words::name_list(V{"A", "B", "C", "D", "E"}), "A, B, C and 2 others");
}

TEST(Words, DatesDropFractionsAndFollowTheZone) {
  // The fraction is cut off, not rounded: 9.999 seconds stay 09.
  EXPECT_EQ(words::rfc3339(utc(2024, 3, 5, 14, 7, 9, 999'000'000)), "2024-03-05T14:07:09Z");
  EXPECT_EQ(words::range_label(std::nullopt, std::nullopt, "UTC"), "Dates unknown");
  EXPECT_EQ(words::range_label(utc(2024, 3, 1), std::nullopt, "UTC"), "Mar 2024");
  // This call and the next pass the later date first. Two dates in one month give a single label,
  // otherwise the earlier month is put in front.
  EXPECT_EQ(words::range_label(utc(2024, 3, 31), utc(2024, 3, 1), "UTC"), "Mar 2024");
  EXPECT_EQ(words::range_label(utc(2024, 3, 5), utc(2023, 1, 5), "UTC"),
            "Jan 2023 \u2013 Mar 2024");
  // Just after midnight UTC on the first is still the previous month in New York.
  EXPECT_EQ(words::month_year(utc(2024, 3, 1, 0, 30), "America/New_York"), "Feb 2024");
}

TEST(Words, OtherLabelsFollowTheTableOrder) {
  using K = cv_model::MessageKind;
  EXPECT_EQ(words::other_label(K::of(K::Sticker)), "Sticker");
  EXPECT_EQ(words::other_label(K::app_message("com.apple.messages.URLBalloonProvider")),
            "Link preview");
  // The identifier contains both "FindMy" and "Handwriting", so this pins which of the two is
  // matched first.
  EXPECT_EQ(words::other_label(K::app_message("x.FindMy.Handwriting")), "Find My message");
  EXPECT_EQ(words::other_label(K::app_message("com.example.game")), "App message");
  EXPECT_EQ(words::other_label(K::of(K::Audio)), "Audio message");
  EXPECT_EQ(words::other_label(K::of(K::Location)), "Location");
  EXPECT_EQ(words::other_label(K::unknown("odd")), "A message Corvane can't show yet");
  // Plain text and group events have no label of this kind, which is told by `nullopt` and not by
  // an empty string.
  EXPECT_EQ(words::other_label(K::of(K::Text)), std::nullopt);
  EXPECT_EQ(words::other_label(K::group_event({})), std::nullopt);
}

TEST(Names, LabelsFallBackFromNameToAddressToNothing) {
  cv_testkit::ArchiveBuilder b;
  b.handle(1, "+1 555 0100", "   ");
  b.handle(2, " ", " ");
  b.handle(3, "ann@example.com", "Ann\nSmith");
  auto archive = b.build();
  EXPECT_EQ(names::handle_label(archive.handles, cv_model::HandleId(1)), "+1 555 0100");
  EXPECT_EQ(names::handle_label(archive.handles, cv_model::HandleId(2)), std::nullopt);
  // Handle 9 is not in the archive; it is treated like handle 2, which has only blanks.
  EXPECT_EQ(names::handle_label(archive.handles, cv_model::HandleId(9)), std::nullopt);
  EXPECT_EQ(names::person(archive.handles, cv_model::Sender::of_handle(cv_model::HandleId(3))),
            "Ann Smith");
  EXPECT_EQ(names::person(archive.handles, cv_model::Sender::of_handle(cv_model::HandleId(2))),
            "Unknown sender");
  EXPECT_EQ(names::person(archive.handles, cv_model::Sender::me()), "Me");

  cv_model::Conversation c;
  // Handle 2 has neither a name nor an address and is left out of the list; the other two keep the
  // order given here.
  c.participants = {cv_model::HandleId(2), cv_model::HandleId(3), cv_model::HandleId(1)};
  EXPECT_EQ(names::conversation_name(archive.handles, c), "Ann Smith and +1 555 0100");
  c.display_name = " Book club ";
  EXPECT_EQ(names::conversation_name(archive.handles, c), "Book club");
  c.display_name = "  ";
  // With a blank display name, no usable participant and an empty identifier, only `is_group`
  // decides between the last two fallbacks.
  c.participants = {cv_model::HandleId(2)};
  c.chat_identifier = "";
  EXPECT_EQ(names::conversation_name(archive.handles, c), "Unknown contact");
  c.is_group = true;
  EXPECT_EQ(names::conversation_name(archive.handles, c), "Unnamed group");
}

}  // namespace
}  // namespace corvane_app
