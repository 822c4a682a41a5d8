/*
 * Checks the filter that decides which database strings may appear as they are in the
 * observations, and the counter that tallies them.
 */
#include "cv_messages/observe.hpp"

#include <gtest/gtest.h>

using namespace cv_messages::observe;

// Length is limited to 200 bytes: \"a\" plus 199 digits passes, one more digit doesn't. A UUID is
// withheld in either letter case, even inside a longer name.
TEST(Guarded, KeepsIdentifiersAndWithholdsEverythingPersonal) {
  const std::string w(kWithheld);
  struct Case {
    std::string in;
    bool kept;
  } cases[] = {
      {"com.apple.messages.URLBalloonProvider", true},
      {"public.jpeg", true},
      {"image/heic", true},
      {"iMessage", true},
      {"SMS", true},
      {"a" + std::string(199, '1'), true},
      {std::string(36, 'a'), true},  // hex digits without dashes: no UUID shape
      {"+15551234567", false},
      {"", false},
      {"a" + std::string(200, '1'), false},
      {"two words", false},
      {"caf\xC3\xA9", false},
      {"123e4567-e89b-12d3-a456-426614174000", false},
      {"x:123E4567-E89B-12D3-A456-426614174000.jpg", false},
  };
  for (const auto& c : cases) EXPECT_EQ(guarded(c.in), c.kept ? c.in : w) << c.in;
}

// Two different withheld strings end up under the same label, so the total shows how many there
// were but not what they said.
TEST(Count, AddsUpRepeatsAndWithheldValues) {
  std::map<std::string, uint64_t> m;
  count(m, "SMS");
  count(m, "SMS");
  count(m, guarded("+1555"));
  count(m, guarded("a b"));
  EXPECT_EQ(m.at("SMS"), 2u);
  EXPECT_EQ(m.at(std::string(kWithheld)), 2u);
  EXPECT_EQ(m.size(), 2u);
}
