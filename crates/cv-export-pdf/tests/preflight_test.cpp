/*
 * Checks how Preflight cuts a text into text, emoji, word and missing-character segments, and how
 * it counts the characters no font covers. Most tests use small hand-made character maps, so that
 * the expected cuts don't depend on real fonts; the last one repeats key cases with the embedded
 * fonts. Expected segments are built with the short helpers and compared as strings made by show.
 * A Preflight remembers its lookups and adds to its tally over its whole life, so the table of
 * cuts uses a new one for each row.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cv_export_csv/text.hpp"
#include "cv_export_pdf/fonts.hpp"
#include "cv_export_pdf/glyphs.hpp"

namespace {

using cv_export_pdf::glyphs::CharMaps;
using cv_export_pdf::glyphs::Preflight;
using cv_export_pdf::glyphs::Seg;
using cv_export_pdf::glyphs::Segs;

// A small stand-for of the embedded fonts' character maps: the text faces
// cover Latin, Hebrew, Arabic and some symbols; the emoji face covers the
// emoji planes (but not U+1F6FF), U+2764, the keycap parts and the space.
std::shared_ptr<const CharMaps> maps() {
  auto m = std::make_shared<CharMaps>();
  // U+2764 and U+263A are covered here and by the emoji face as well, so coverage alone can't
  // decide between them and the variation selector has to.
  m->text_faces.push_back([](char32_t c) {
    return c == 0 || (c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c < 0x0370) || c == 0x2764 || c == 0x263A ||
           c == 0x2026 || c == 0xFFFD;
  });
  m->text_faces.push_back([](char32_t c) { return c >= 0x0590 && c <= 0x05FF; });  // Hebrew
  m->text_faces.push_back([](char32_t c) { return c >= 0x0600 && c <= 0x06FF; });  // Arabic
  // Digits, "#", "*" and the space are covered here too, as they would be in a real emoji font.
  // Plain text such as "a 1#" must still stay text.
  m->emoji_faces.push_back([](char32_t c) {
    return (c >= 0x1F000 && c != 0x1F6FF) || c == 0x2764 || c == 0x263A || c == 0x20E3 || c == ' ' ||
           (c >= '0' && c <= '9') || c == '#' || c == '*' || c == 0xA9 || (c >= 0xE0020 && c <= 0xE007F);
  });
  return m;
}

// Lets the tables be written in code points while Preflight gets UTF-8.
std::string u8(std::u32string s) {
  std::string out;
  for (char32_t c : s) cv_export_csv::append_utf8(out, c);
  return out;
}

// These helpers build expected segments: ordinary text, emoji, a marker for an uncovered
// character, and a chunk of a long word.
Seg t(std::u32string s) { return {Seg::kText, u8(std::move(s))}; }
Seg e(std::u32string s) { return {Seg::kEmoji, u8(std::move(s))}; }
// Takes the marker as it is written, such as "<U+0378>", and not the character it stands for.
Seg m(std::string s) { return {Seg::kMissing, std::move(s)}; }
Seg w(std::u32string s) { return {Seg::kWord, u8(std::move(s))}; }
// Text and run pieces in Hebrew and in Arabic.
Seg he(std::u32string s) { return {Seg::kText, u8(std::move(s)), "he"}; }
Seg ar(std::u32string s) { return {Seg::kText, u8(std::move(s)), "ar"}; }
Seg whe(std::u32string s) { return {Seg::kWord, u8(std::move(s)), "he"}; }
// "zxx" is the standard language tag for content that isn't language. Isolate controls carry it,
// which keeps them apart from the text on either side.
Seg zxx(std::u32string s) { return {Seg::kText, u8(std::move(s)), "zxx"}; }

std::u32string rep(char32_t c, size_t n) { return std::u32string(n, c); }

// Writes the language only where one is set. Comparing these strings checks kind, language and
// text at once and makes a failure readable.
std::string show(const Segs& segs) {
  std::string out;
  for (const auto& s : segs) {
    out += std::string("[") + s.kind + ":";
    if (!s.lang.empty()) out += std::string(s.lang) + ":";
    out += s.text + "]";
  }
  return out;
}

struct Case {
  const char* name;
  std::u32string in;
  Segs out;
};

// Rows cover the clean-up of line ends, markers, emoji sequences, languages and the cutting of
// long runs.
TEST(Preflight, SegmentsByCase) {
  // One more than the 40 letters that stay whole, so it is cut into chunks of 16, 16 and 9.
  const std::u32string word41 = rep('a', 41);
  // The hyphen at index 29 ends a first run of 30 characters and leaves 40, and neither is over
  // the limit, so nothing is cut.
  std::u32string dash30 = rep('x', 70);
  dash30[29] = '-';
  // Here the run up to and including the hyphen has 50 characters and is cut into 16, 16, 16 and
  // 2. The 20 letters after it form a run of their own and stay text, together with what follows.
  std::u32string dash50 = rep('x', 70);
  dash50[49] = '-';
  // The accent follows the 16th letter, just where a chunk would end. It has to stay with its
  // letter, so the first chunk holds 17 code points and the others 16 and 14.
  std::u32string accent = rep('a', 16) + U"\u0301" + rep('b', 30);

  // U+FFFC is dropped before runs are measured, so 20 and 21 letters around one make a run of 41
  // and are cut. Chunks are counted before they are split by language: with 30 letters, an alef
  // and 30 more, the second chunk is 14 letters, the alef and one letter, which gives three
  // segments. A joiner with no emoji after it is left to the text.
  const Case cases[] = {
      {"empty", U"", {}},
      {"only object replacement", U"\uFFFC\uFFFC", {}},
      {"CR LF", U"a\r\nb", {t(U"a\nb")}},
      {"lone CR at the end", U"a\r", {t(U"a\n")}},
      {"line separators", U"a\u2028b\u2029", {t(U"a\nb\n")}},
      {"uncovered", U"x\u0378\u0378y", {t(U"x"), m("<U+0378>"), m("<U+0378>"), t(U"y")}},
      {"supplementary marker", U"\U0001D400", {m("<U+1D400>")}},
      {"Han and Thai", U"\u4E00\u0E01", {m("<U+4E00>"), m("<U+0E01>")}},
      {"controls", std::u32string(U"\x01\t\n") + U'\0', {m("<U+0001>"), t(std::u32string(U"\t\n") + U'\0')}},
      {"invisibles never looked up", U"\u200B\uFE0F\U000E0001\u00AD", {t(U"\u200B\uFE0F\U000E0001\u00AD")}},
      {"heart alone", U"\u2764", {t(U"\u2764")}},
      {"heart as emoji", U"\u2764\uFE0F", {e(U"\u2764\uFE0F")}},
      {"text presentation", U"\u263A\uFE0E", {t(U"\u263A\uFE0E")}},
      {"digit alone", U"1", {t(U"1")}},
      {"keycap with selector", U"1\uFE0F\u20E3", {e(U"1\uFE0F\u20E3")}},
      {"keycap", U"1\u20E3", {e(U"1\u20E3")}},
      {"space and digits in text", U"a 1#", {t(U"a 1#")}},
      {"space with selector", U" \uFE0F", {e(U" \uFE0F")}},
      {"flag", U"\U0001F1FA\U0001F1F8", {e(U"\U0001F1FA\U0001F1F8")}},
      {"three indicators", U"\U0001F1FA\U0001F1F8\U0001F1EB", {e(U"\U0001F1FA\U0001F1F8\U0001F1EB")}},
      {"zwj sequence", U"\U0001F469\u200D\U0001F4BB", {e(U"\U0001F469\u200D\U0001F4BB")}},
      {"zwj at the end", U"\U0001F469\u200D", {e(U"\U0001F469"), t(U"\u200D")}},
      {"zwj before line feed", U"\U0001F469\u200D\n", {e(U"\U0001F469"), t(U"\u200D\n")}},
      {"skin tone", U"\U0001F44D\U0001F3FD!", {e(U"\U0001F44D\U0001F3FD"), t(U"!")}},
      {"tag sequence", U"\U0001F3F4\U000E0067\U000E0062\U000E007F", {e(U"\U0001F3F4\U000E0067\U000E0062\U000E007F")}},
      {"uncovered emoji", U"\U0001F600\U0001F6FF", {e(U"\U0001F600"), m("<U+1F6FF>")}},
      {"Hebrew and Arabic are text marked with their languages",
       U"\u05E9\u05DC\u05D5\u05DD \u0633\u0644\u0627\u0645",
       {he(U"\u05E9\u05DC\u05D5\u05DD"), t(U" "), ar(U"\u0633\u0644\u0627\u0645")}},
      {"spaces and punctuation between words of one language take it",
       U"Hi \u05E9\u05DC\u05D5\u05DD, \u05E2\u05D5\u05DC\u05DD!",
       {t(U"Hi "), he(U"\u05E9\u05DC\u05D5\u05DD, \u05E2\u05D5\u05DC\u05DD"), t(U"!")}},
      {"isolate controls are pieces of their own without a language",
       U"\u2068\u05D3\u05E0\u05D4\u2069 (\u2068+972\u2069)",
       {zxx(U"\u2068"), he(U"\u05D3\u05E0\u05D4"), zxx(U"\u2069"), t(U" ("), zxx(U"\u2068"), t(U"+972"), zxx(U"\u2069"),
        t(U")")}},
      {"points and vowel marks stay with their letters",
       U"\u05E9\u05B8\u05C1 a\u0301 \u0645\u064E\u0631\u0652",
       {he(U"\u05E9\u05B8\u05C1"), t(U" a\u0301 "), ar(U"\u0645\u064E\u0631\u0652")}},
      {"40 letters stay whole", rep('a', 40), {t(rep('a', 40))}},
      {"line end before a long run", U"x\r\n" + word41, {t(U"x\n"), w(rep('a', 16)), w(rep('a', 16)), w(rep('a', 9))}},
      {"object replacement inside a long run",
       rep('a', 20) + U"\uFFFC" + rep('a', 21) + U" \u05D0\u2029",
       {w(rep('a', 16)), w(rep('a', 16)), w(rep('a', 9)), t(U" "), he(U"\u05D0"), t(U"\n")}},
      {"41 letters", U"hi " + word41, {t(U"hi "), w(rep('a', 16)), w(rep('a', 16)), w(rep('a', 9))}},
      {"separator at 30", dash30, {t(dash30)}},
      {"separator at 50",
       dash50 + U" z",
       {w(rep('x', 16)), w(rep('x', 16)), w(rep('x', 16)), w(U"x-"), t(rep('x', 20) + U" z")}},
      {"long run with a Hebrew letter is cut like any other",
       rep('a', 30) + U"\u05D0" + rep('b', 30),
       {w(rep('a', 16)), w(rep('a', 14)), whe(U"\u05D0"), w(U"b"), w(rep('b', 16)), w(rep('b', 13))}},
      {"120 Hebrew letters",
       rep(U'\u05D0', 120),
       {whe(rep(U'\u05D0', 16)), whe(rep(U'\u05D0', 16)), whe(rep(U'\u05D0', 16)), whe(rep(U'\u05D0', 16)),
        whe(rep(U'\u05D0', 16)), whe(rep(U'\u05D0', 16)), whe(rep(U'\u05D0', 16)), whe(rep(U'\u05D0', 8))}},
      {"a Hebrew point after the 16th letter stays in its chunk",
       rep(U'\u05D1', 16) + U"\u05BC" + rep(U'\u05D1', 30),
       {whe(rep(U'\u05D1', 16) + U"\u05BC"), whe(rep(U'\u05D1', 16)), whe(rep(U'\u05D1', 14))}},
      {"combining mark stays in its chunk", accent, {w(rep('a', 16) + U"\u0301"), w(rep('b', 16)), w(rep('b', 14))}},
  };
  for (const auto& c : cases) {
    // A new one for each row, so that no lookup or tally carries over.
    Preflight p(maps());
    Segs got = p.rich(u8(c.in));
    EXPECT_EQ(show(got), show(c.out)) << c.name;
  }
}

TEST(Preflight, TallyAddsUpAcrossTextsInCodePointOrder) {
  Preflight p(maps());
  // The higher code point comes first in the text, yet the result lists U+0378 first, so the tally
  // must sort by code point and not by first appearance. U+0378 occurs once in each text and
  // counts 2.
  p.rich(u8(U"\u4E00 \u0378"));
  p.rich(u8(U"\u0378\u200B\uFE0F"));  // invisibles are never counted
  p.rich("plain");
  using Entry = std::pair<char32_t, uint64_t>;
  EXPECT_EQ(p.missing_glyphs(), (std::vector<Entry>{{0x0378, 2}, {0x4E00, 1}}));
}

// Counts the questions put to the emoji face to show that a character is asked about once and then
// remembered.
TEST(Preflight, LookupAsksTheEmojiFaceFirstAndMemoises) {
  int emoji_calls = 0;
  auto maps = std::make_shared<CharMaps>();
  maps->emoji_faces.push_back([&](char32_t c) {
    ++emoji_calls;
    return c == '1';
  });
  maps->text_faces.push_back([](char32_t c) { return c == '1' || c == 'a'; });
  Preflight p(maps);
  // Both faces cover "1", and the emoji face wins because it is asked first.
  EXPECT_TRUE(p.lookup('1').emoji);
  EXPECT_TRUE(p.lookup('a').covered);
  EXPECT_FALSE(p.lookup('a').emoji);
  EXPECT_FALSE(p.lookup('b').covered);
  p.rich("aaa111bbb");
  // The three different characters looked up cost one question each. The nine characters passed to
  // rich are the same three and add none.
  EXPECT_EQ(emoji_calls, 3);
}

TEST(Preflight, WithoutFontsEveryVisibleCharacterIsAMarker) {
  Preflight p(std::make_shared<CharMaps>());
  // The tab is text even though no font covers it, while each letter becomes a marker.
  EXPECT_EQ(show(p.rich("a\tb")), show({m("<U+0061>"), t(U"\t"), m("<U+0062>")}));
}

TEST(Preflight, BrokenUtf8ReadsAsReplacementCharacter) {
  Preflight p(maps());
  EXPECT_EQ(show(p.rich("a\xff")), show({t(U"a\uFFFD")}));
  // Each broken sequence is one character, also where a long run is cut.
  EXPECT_EQ(show(p.rich("\xe2\x82" + std::string(40, 'b') + "\xff")),
            show({w(U"\uFFFD" + rep('b', 15)), w(rep('b', 16)), w(rep('b', 9) + U"\uFFFD")}));
}

// A fork serves another thread: it asks the fonts only about characters that
// no preflight of the build has met, and its tally joins only when added.
TEST(Preflight, ForksShareTheMemoAndKeepTheirTallies) {
  int emoji_calls = 0;
  auto maps = std::make_shared<CharMaps>();
  maps->emoji_faces.push_back([&](char32_t) {
    ++emoji_calls;
    return false;
  });
  maps->text_faces.push_back([](char32_t c) { return c == 'a'; });
  Preflight p(maps);
  Preflight fork = p.fork();
  fork.rich("abba");
  // Four characters but only two different ones, so two questions.
  EXPECT_EQ(emoji_calls, 2);
  p.rich("ab\u0378");
  // "a" and "b" are known from the fork, so only U+0378 is new to the fonts.
  EXPECT_EQ(emoji_calls, 3);
  using Entry = std::pair<char32_t, uint64_t>;
  // The memo is shared but the counts aren't: this one saw "b" once and the fork saw it twice.
  EXPECT_EQ(p.missing_glyphs(), (std::vector<Entry>{{'b', 1}, {0x0378, 1}}));
  EXPECT_EQ(fork.missing_glyphs(), (std::vector<Entry>{{'b', 2}}));
  // Adding brings "b" to 3 and leaves U+0378 at 1.
  p.add_tally(fork);
  EXPECT_EQ(p.missing_glyphs(), (std::vector<Entry>{{'b', 3}, {0x0378, 1}}));
}

}  // namespace

namespace {

// The embedded fonts themselves: what they cover decides text against emoji.
TEST(Preflight, WithTheEmbeddedFonts) {
  // One Preflight serves all rows here, which is fine because only the segments are compared and
  // remembered lookups don't change them.
  Preflight p(cv_export_pdf::glyphs::char_maps(cv_export_pdf::fonts::COVERAGE()));
  // Most rows repeat assumptions built into the hand-made maps, so a change of fonts that breaks
  // one of them shows up here. The null character is covered by these fonts, while U+0001 and
  // U+007F become markers.
  const Case cases[] = {
      {"heart alone", U"\u2764", {t(U"\u2764")}},
      {"heart as emoji", U"\u2764\uFE0F", {e(U"\u2764\uFE0F")}},
      {"text presentation", U"\u263A\uFE0E", {t(U"\u263A\uFE0E")}},
      {"keycap", U"1\uFE0F\u20E3", {e(U"1\uFE0F\u20E3")}},
      {"digits and space stay text", U"a 1 #", {t(U"a 1 #")}},
      {"null is mapped", std::u32string(1, U'\0'), {t(std::u32string(1, U'\0'))}},
      {"controls are not", U"\x01\x7f", {m("<U+0001>"), m("<U+007F>")}},
      {"Han and Thai are not", U"\u4E00\u0E01", {m("<U+4E00>"), m("<U+0E01>")}},
      {"Hebrew and Arabic",
       U"\u05E9\u05DC\u05D5\u05DD \u0633\u0644\u0627\u0645",
       {he(U"\u05E9\u05DC\u05D5\u05DD"), t(U" "), ar(U"\u0633\u0644\u0627\u0645")}},
      {"family", U"\U0001F469\u200D\U0001F4BB ok", {e(U"\U0001F469\u200D\U0001F4BB"), t(U" ok")}},
  };
  for (const auto& c : cases) EXPECT_EQ(show(p.rich(u8(c.in))), show(c.out)) << c.name;
}

}  // namespace
