// Break opportunities over real paragraphs: segmentation, mandatory breaks,
// links, the Chinese and Japanese rule set and hyphenation points.
#include <gtest/gtest.h>

#include "par_fixture.hpp"

namespace lanyx_layout::inline_ {
namespace {

using testing::breaks;
using testing::prepared;
using Strings = std::vector<std::string>;

TEST(BreakOpportunities, FollowSegmentationLinksAndMandatoryBreaks) {
  struct Case {
    std::string markup;
    Strings want;
  };
  const Case cases[] = {
      {"", {"0M"}},
      {"a b", {"2", "3M"}},
      // The break after the line feed is mandatory, as is the end.
      {"a#linebreak()b", {"2M", "3M"}},
      // Inside a link, breaks follow the character classes; no break
      // follows "(" and nothing the segmenter found inside is reported.
      // (Strings, since markup would make links of these.)
      // "see " 0-4, "https://" 4-12: the link starts after "://" and breaks
      // after "a.", before "(" (never after it) and after ")".
      {"#\"see https://a.b/(x)yz\"", {"4", "12", "14", "16", "19", "21M"}},
      // A piece of 16 bytes or more before a class change breaks anywhere.
      {"#\"www.abcdefghijklmnopq.c\"",
       {"4",  "5",  "6",  "7",  "8",  "9",  "10", "11", "12", "13",
        "14", "15", "16", "17", "18", "19", "20", "21", "22", "23M"}},
  };
  for (const Case& c : cases) EXPECT_EQ(breaks(prepared(c.markup)), c.want) << c.markup;
}

TEST(BreakOpportunities, CurlyQuotesAreBracketsOnlyInUniformChineseOrJapanese) {
  // “ opens and ” closes: under the CJ rules no break follows “ and none
  // precedes ”; the default rules allow breaks between ideographs there.
  std::string text = "中\u201C文\u201D字";
  Strings zh = breaks(prepared("#set text(lang: \"zh\")\n" + text));
  Strings en = breaks(prepared(text));
  // Byte offsets: 中 0-3, “ 3-6, 文 6-9, ” 9-12, 字 12-15.
  EXPECT_EQ(zh, (Strings{"3", "12", "15M"}));
  EXPECT_NE(en, zh);
}

TEST(BreakOpportunities, HyphenationPointsCountCharactersOnBothSides) {
  struct Case {
    std::string markup;
    Strings want;
  };
  const Case cases[] = {
      // hy-phen-ation: 11 characters.
      {"#set text(hyphenate: true)\nhyphenation", {"2H2,9", "6H6,5", "11M"}},
      // Words with digits are left alone, and so is a paragraph that does
      // not hyphenate (auto in a ragged paragraph).
      {"#set text(hyphenate: true)\nhyphenation2", {"12M"}},
      {"hyphenation", {"11M"}},
      // A three-letter code and a language without patterns: none.
      {"#set text(hyphenate: true, lang: \"fin\")\nhyphenation", {"11M"}},
  };
  for (const Case& c : cases) EXPECT_EQ(breaks(prepared(c.markup)), c.want) << c.markup;
}

TEST(BreakOpportunities, GermanPatternsMapBackToUtf8Offsets) {
  // The German patterns are Latin-1; the points must still land on
  // character boundaries of the UTF-8 text (ü is two bytes).
  Strings got = breaks(prepared("#set text(hyphenate: true, lang: \"de\")\nÜbergrößenträger"));
  ASSERT_GE(got.size(), 2u);
  std::string text = "Übergrößenträger";
  for (size_t i = 0; i + 1 < got.size(); ++i) {
    size_t offset = std::stoul(got[i]);
    ASSERT_LT(offset, text.size());
    EXPECT_NE(uint8_t(text[offset]) & 0xC0, 0x80) << got[i];
    EXPECT_NE(got[i].find('H'), std::string::npos) << got[i];
  }
  EXPECT_EQ(got.back(), std::to_string(text.size()) + "M");
}

TEST(BreakKindTrim, RemovesWhatEachKindTrims) {
  EXPECT_EQ(BreakKind::optional().trim("ab \u200B "), "ab");
  EXPECT_EQ(BreakKind::mandatory().trim("ab \n"), "ab ");
  EXPECT_EQ(BreakKind::hyphenation(2, 2).trim("ab "), "ab ");
}

}  // namespace
}  // namespace lanyx_layout::inline_
