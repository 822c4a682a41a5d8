/*
 * Pins down the text helpers at their edge cases: UTF-8 repair, validation and UTF-16 length,
 * ASCII case folding, and Base64 encoding. Inputs are spelled as raw bytes so that malformed
 * sequences can be written exactly.
 */
#include <gtest/gtest.h>

#include "cv_core/ascii.hpp"
#include "cv_core/utf8.hpp"

namespace {

using cv_core::utf8::lossy;

TEST(Utf8Lossy, ReplacesEachInvalidSequence) {
  EXPECT_EQ(lossy("ok \xF0\x9F\x91\x8D"), "ok \xF0\x9F\x91\x8D");
  // The literal is split because a hex escape takes every hex digit after it, and "b" is one.
  EXPECT_EQ(lossy("a\x80"
                  "b"),
            "a\xEF\xBF\xBD"
            "b");
  // A truncated sequence is one replacement; an overlong form and a
  // surrogate are replaced byte by byte after the lead.
  EXPECT_EQ(lossy("\xE2\x82"), "\xEF\xBF\xBD");
  EXPECT_EQ(lossy("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");
  // After ED only 80 to 9F may follow, so A0 ends the sequence and all three bytes are replaced
  // singly.
  EXPECT_EQ(lossy("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Utf8Valid, AcceptsOnlyStrictUtf8AtTheEdgesOfEachRange) {
  struct Case {
    const char* bytes;
    bool valid;
  };
  // Pairs sit on either side of a limit: F4 8F BF BF is the last code point, F4 90 80 80 the first
  // value past it.
  const Case cases[] = {
      {"", true},
      {"\xC2\x80", true},
      {"\xEF\xBF\xBF", true},
      {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xE0\x9F\xBF", false},      // overlong
      {"\xF0\x8F\xBF\xBF", false},  // overlong
      {"\xED\xBF\xBF", false},      // surrogate
      {"\xF0\x9F\x98", false},      // truncated
      {"\xC1\xBF", false},
  };
  for (const auto& c : cases) EXPECT_EQ(cv_core::utf8::is_valid(c.bytes), c.valid) << c.bytes;
}

TEST(Utf8Utf16Length, CountsFourByteCharactersTwice) {
  // One unit each for the 1-, 2- and 3-byte characters and a surrogate pair for the 4-byte one: 1
  // + 1 + 1 + 2 = 5.
  EXPECT_EQ(cv_core::utf8::utf16_length("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), 5u);
}

TEST(Ascii, FoldsOnlyAToZ) {
  EXPECT_TRUE(cv_core::ascii::iequal("RowID", "rowid"));
  EXPECT_FALSE(cv_core::ascii::iequal("rowid", "rowi"));
  // The second bytes differ only by 0x20, like ASCII letter cases, yet must not be folded.
  EXPECT_FALSE(cv_core::ascii::iequal("\xC3\x89", "\xC3\xA9"));
  EXPECT_TRUE(cv_core::ascii::icontains("disk I/O: Permission DENIED", "permission denied"));
  EXPECT_FALSE(cv_core::ascii::icontains("denied", "permission denied"));
}

}  // namespace

#include "cv_core/base64.hpp"

namespace {

TEST(Base64, PadsTheStandardVectors) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}};
  for (auto [in, out] : cases) {
    auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(in.data()), in.size());
    EXPECT_EQ(cv_core::base64(bytes), out) << in;
  }
  // The bits regroup as 62, 63 and 60, giving "+", "/" and "8", which covers both non-alphanumeric
  // symbols of the standard alphabet.
  const std::uint8_t high[] = {0xFB, 0xFF};
  EXPECT_EQ(cv_core::base64(high), "+/8=");
}

}  // namespace
