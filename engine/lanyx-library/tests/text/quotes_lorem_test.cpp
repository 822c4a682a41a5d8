// Smart quotes (the table by language, custom marks, the quoter) and blind
// text (reproducible, sentence-shaped, prefix-stable).
#include <gtest/gtest.h>

#include <thread>

#include "lanyx_library/text/lorem.hpp"
#include "lanyx_library/text/smartquote.hpp"

namespace lanyx_library::text {
namespace {

// Takes a two- or three-letter code and reads the first two characters unchecked, so the code must
// have at least two. The third slot is padded with a space while len keeps the real length: "de"
// becomes 'd', 'e', ' ' with len 2, and "deu" fills all three slots.
Lang lang(std::string_view code) {
  Lang l;
  l.len = uint8_t(code.size());
  l.code = {uint8_t(code[0]), uint8_t(code[1]), uint8_t(code.size() > 2 ? code[2] : ' ')};
  return l;
}
// An empty string means no region, which lets a table row write "" instead of an optional. Any
// other code needs two characters, because both are read unchecked.
std::optional<Region> region(std::string_view code) {
  if (code.empty()) return std::nullopt;
  Region r;
  r.code = {uint8_t(code[0]), uint8_t(code[1])};
  return r;
}

// Joins the marks in the order single open, single close, double open, double close, so one string
// comparison covers all four and a failure shows which one differs.
std::string marks(const SmartQuotes& q) {
  return std::string(q.single_open) + "|" + std::string(q.single_close) + "|" +
         std::string(q.double_open) + "|" + std::string(q.double_close);
}

TEST(SmartQuotes, TableByLanguageRegionAndColumn) {
  struct Row {
    const char* lang;
    const char* region;
    bool alt;
    const char* expected;
  };
  // The regional rows come in contrasting pairs: Spanish for ES matches plain Spanish while MX
  // switches to other marks, and German for CH swaps its default and alternative columns' style.
  // The three-letter "deu" is not treated as "de"; it gets the same marks as English.
  const Row rows[] = {
      {"en", "", false, "‘|’|“|”"},
      {"de", "", false, "‚|‘|„|“"},
      {"de", "CH", false, "‹|›|«|»"},
      {"de", "CH", true, "‚|‘|„|“"},
      {"fr", "", false, "“|”|«\u202F|\u202F»"},
      {"fr", "", true, "‘|’|“|”"},
      {"fr", "CH", false, "‹\u202F|\u202F›|«\u202F|\u202F»"},
      {"he", "", false, "’|’|”|”"},
      {"ar", "", false, "’|‘|«|»"},
      {"ar", "", true, "’|‘|”|“"},
      {"fa", "", false, "’|‘|”|“"},
      {"es", "", false, "“|”|«|»"},
      {"es", "ES", false, "“|”|«|»"},
      {"es", "MX", false, "‘|’|“|”"},
      {"deu", "", false, "‘|’|“|”"},
      {"cs", "", true, "›|‹|»|«"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(marks(SmartQuotes::get({}, lang(r.lang), region(r.region), r.alt)), r.expected)
        << r.lang << " " << r.region << " " << r.alt;
}

TEST(SmartQuotes, CustomMarksReplaceOneKindAndIgnoreTheColumn) {
  SmartQuoteDict d;
  // Only the double marks are set. The single marks are still looked up, and the alternative flag
  // still applies to them: the result has ›‹, not the ‚‘ that plain German gives in the table
  // above.
  d.double_ = Smart<SmartQuoteSet>::custom(SmartQuoteSet{Str("("), Str(")")});
  auto custom = Smart<SmartQuoteDict>::custom(d);
  EXPECT_EQ(marks(SmartQuotes::get(custom, lang("de"), std::nullopt, true)), "›|‹|(|)");
}

// Runs the quoter over a text in which `"` and `'` stand for straight
// quotes and every other character is copied.
std::string quote(std::string_view text, const SmartQuotes& q) {
  SmartQuoter quoter;
  std::u32string out;
  std::string bytes;
  std::optional<char32_t> before;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length of the UTF-8 sequence, so the text must be valid UTF-8 and i
    // must always stand on a lead byte.
    size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    std::string_view piece = text.substr(i, n);
    // Advance by the length in the input before a quote is swapped for its mark, since the mark
    // may take more bytes than the one-byte quote it replaces.
    i += n;
    if (piece == "\"" || piece == "'") piece = quoter.quote(before, q, piece == "\"");
    bytes += piece;
    // The previous character: the last code point appended.
    size_t k = bytes.size() - 1;
    while (k > 0 && (static_cast<unsigned char>(bytes[k]) & 0xC0) == 0x80) --k;
    std::string_view last(bytes.data() + k, bytes.size() - k);
    char32_t cp = static_cast<unsigned char>(last[0]);
    if (last.size() > 1) {
      // Keeps only the payload bits of the lead byte. For ’ (E2 80 99) the size is 3, so the mask
      // is 0xFF >> 4 = 0x0F and leaves 2; the two following bytes add six bits each, giving
      // 0x2019.
      cp &= 0xFF >> (last.size() + 1);
      for (size_t j = 1; j < last.size(); ++j)
        cp = (cp << 6) | (static_cast<unsigned char>(last[j]) & 0x3F);
    }
    // The quoter sees what was written, not what was read: after an opening quote the previous
    // character is the mark itself, or U+202F for French. It is empty only at the start of the
    // text.
    before = cp;
  }
  return bytes;
}

TEST(SmartQuoter, OpensClosesApostrophesAndPrimes) {
  SmartQuotes en = SmartQuotes::get({}, lang("en"), std::nullopt, false);
  struct Row {
    const char* in;
    const char* out;
  };
  // The same character can give different marks depending on what is open. In 5" nothing is open,
  // so the digit turns the quote into a prime; in "1" a double quotation is open, so the quote
  // after the digit closes it.
  const Row rows[] = {
      {"\"one 'two' three\"", "“one ‘two’ three”"},
      {"it's", "it’s"},
      {"5' 5\"", "5′ 5″"},
      {"\"1\"", "“1”"},
      {"'a'", "‘a’"},                  // inside a single quotation a letter closes it
      {"\"(\"x\")\"", "“(“x”)”"},      // after a bracket a quote opens
      {"a\"b\" x\"", "a“b” x“"},       // after a letter with nothing open: opens
      {"\"a \"b\" c\"", "“a “b” c”"},  // nested doubles close innermost first
  };
  for (const Row& r : rows) EXPECT_EQ(quote(r.in, en), r.out) << r.in;
  SmartQuotes de = SmartQuotes::get({}, lang("de"), std::nullopt, false);
  EXPECT_EQ(quote("\"Ja\"", de), "„Ja“");
  SmartQuotes fr = SmartQuotes::get({}, lang("fr"), std::nullopt, false);
  EXPECT_EQ(quote("\"Oui\"", fr), "«\u202FOui\u202F»");
  SmartQuotes he = SmartQuotes::get({}, lang("he"), std::nullopt, false);
  EXPECT_EQ(quote("\"שלום\"", he), "”שלום”");
}

TEST(SmartQuoter, DepthIsCappedAt32) {
  SmartQuotes en = SmartQuotes::get({}, lang("en"), std::nullopt, false);
  SmartQuoter q;
  // One opening more than the cap. The 33rd still returns an opening mark but leaves the depth at
  // 32, so the single closing quote after it brings the depth to 31.
  for (int i = 0; i < 33; ++i) EXPECT_EQ(q.quote(U' ', en, true), "“");
  EXPECT_EQ(q.depth, 32);
  EXPECT_EQ(q.quote(U'a', en, true), "”");
  EXPECT_EQ(q.depth, 31);
}

std::vector<std::string> words(const std::string& s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    size_t j = s.find(' ', i);
    if (j == std::string::npos) j = s.size();
    // Skips empty stretches between adjacent spaces and a dash standing alone, so the size of the
    // result can be compared with the count passed to lorem_text.
    if (j > i && s.substr(i, j - i) != "\u2013") out.push_back(s.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

// Removes trailing ASCII punctuation, so "ipsum." and "ipsum," both become "ipsum". The cast
// matters because std::ispunct is undefined for negative char values.
std::string strip_end(std::string w) {
  while (!w.empty() && std::ispunct(static_cast<unsigned char>(w.back()))) w.pop_back();
  return w;
}

TEST(Lorem, SmallCountsStartTheText) {
  EXPECT_EQ(lorem_text(0), "");
  EXPECT_EQ(lorem_text(1), "Lorem.");
  EXPECT_EQ(lorem_text(2), "Lorem ipsum.");
}

TEST(Lorem, LongerTextsAreSentencesThatExtendShorterOnes) {
  std::string long_text = lorem_text(3000);
  EXPECT_EQ(long_text, lorem_text(3000));
  std::vector<std::string> all = words(long_text);
  ASSERT_EQ(all.size(), 3000u);
  char last = long_text.back();
  EXPECT_TRUE(last == '.' || last == '!' || last == '?');
  for (size_t n : {3u, 57u, 400u, 2999u}) {
    std::vector<std::string> part = words(lorem_text(n));
    ASSERT_EQ(part.size(), n);
    // Stops one word early because the last word of a shorter text carries the closing mark:
    // lorem_text(1) is "Lorem." but lorem_text(2) begins with "Lorem". The last word is compared
    // below without its punctuation.
    for (size_t i = 0; i + 1 < n; ++i) EXPECT_EQ(part[i], all[i]) << n << " " << i;
    EXPECT_EQ(strip_end(part[n - 1]), strip_end(all[n - 1]));
  }
  // After a sentence end the next counted word is capitalised; en dashes
  // stand alone between spaces and are not counted.
  size_t dashes = 0;
  for (size_t i = 0; i + 1 < all.size(); ++i) {
    char end = all[i].back();
    if (end == '.' || end == '!' || end == '?') {
      EXPECT_TRUE(std::isupper(static_cast<unsigned char>(all[i + 1][0]))) << all[i + 1];
    }
  }
  for (size_t at = long_text.find("\u2013"); at != std::string::npos;
       at = long_text.find("\u2013", at + 1)) {
    ++dashes;
    EXPECT_EQ(long_text[at - 1], ' ');
    // The en dash takes three bytes in UTF-8, so at + 3 is the first byte after it.
    EXPECT_EQ(long_text[at + 3], ' ');
  }
  // Without a dash in the text the loop above would check nothing and still pass.
  EXPECT_GT(dashes, 0u);
}

TEST(Lorem, ThreadsGetTheSameText) {
  std::string a, b;
  std::thread t1([&] { a = lorem_text(500); });
  std::thread t2([&] { b = lorem_text(500); });
  // Each thread writes its own string, and both must be joined before the strings are read.
  t1.join();
  t2.join();
  EXPECT_EQ(a, b);
}

TEST(ChaCha20, MatchesTheKeystreamOfAnAllZeroKey) {
  // The first words of the ChaCha20 block for the zero key, counter 0 and
  // nonce 0 (the published test vector 76 b8 e0 ad a0 f1 3d 90 ...).
  ChaCha20Rng rng(std::array<uint8_t, 32>{});
  // Words come out in keystream order, each with its first byte lowest: 76 b8 e0 ad reads as
  // 0xade0b876.
  EXPECT_EQ(rng.next_u32(), 0xade0b876u);
  EXPECT_EQ(rng.next_u32(), 0x903df1a0u);
}

}  // namespace
}  // namespace lanyx_library::text
