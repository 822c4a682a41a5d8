/*
 * Checks the string functions with tables of inputs and expected outputs: clusters, byte indices
 * and slices, code points, repetition and repr, then searching, replacing, trimming and splitting.
 * Many checks compare rendered text, where `shown` turns a result into either its repr or its
 * error message, so that one comparison covers success and failure. Patterns are built by `T` for
 * literal text and `R` for a regex, and both go through the same functions. Positions are byte
 * offsets, not character counts. Tests over large texts bound time or memory loosely, to catch a
 * cost that grows out of proportion to the input.
 */
#include "lanyx_library/foundations/str.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "lanyx_library/foundations/ops.hpp"
#include "lanyx_library/foundations/regex.hpp"
#include "lanyx_library/foundations/repr.hpp"
#include "lanyx_utils/peak_memory.hpp"
#include "sanitized.hpp"
#include "support.hpp"

namespace lanyx_library::foundations {
namespace {
using namespace testing;

// A string result comes out quoted and an error bare, so the two can't be confused: "\"z\"" is a
// value, "string is empty" an error. The second overload quotes a plain `Str` the same way.
std::string shown(const diag::StrResult<Value>& r) { return r ? r->repr().to_string() : r.error(); }
std::string shown(const diag::StrResult<Str>& r) { return r ? repr_str(*r) : r.error(); }

const std::string kFlag = "\U0001F1E9\U0001F1EA";              // regional indicators D E
const std::string kThumb = "\U0001F44D\U0001F3FD";             // thumbs up, skin tone
// Five code points, three emoji and two joiners, in 18 bytes, that must count as one cluster.
const std::string kFamily = "\U0001F468\u200D\U0001F469\u200D\U0001F467";  // joined by ZWJ

TEST(StrClusters, ForwardsAndBackwards) {
  struct Case {
    std::string text, first, last;
    size_t count;
  };
  // The count is of clusters: "ab" and a flag make 3, though the flag alone is two code points.
  // Where the whole text is one cluster, it is both first and last.
  const Case cases[] = {
      {"e\u0301x", "e\u0301", "x", 2},
      {"ab" + kFlag, "a", kFlag, 3},
      {kThumb + "!", kThumb, "!", 2},
      {"x" + kFamily, "x", kFamily, 2},
      {"\u05E9\u05C1\u05B8", "\u05E9\u05C1\u05B8", "\u05E9\u05C1\u05B8", 1},  // Hebrew letter with points
      {"\r\n", "\r\n", "\r\n", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shown(str::first(Str(c.text), {})), repr_str(c.first)) << c.text;
    EXPECT_EQ(shown(str::last(Str(c.text), {})), repr_str(c.last)) << c.text;
    EXPECT_EQ(str::clusters(c.text).size(), c.count) << c.text;
  }
  // The default stands in only for an empty string; "ab" with the default "z" still gives "a".
  EXPECT_EQ(shown(str::first(Str(""), {})), "string is empty");
  EXPECT_EQ(shown(str::last(Str(""), Str("z"))), "\"z\"");
  EXPECT_EQ(shown(str::first(Str("ab"), Str("z"))), "\"a\"");
  // Size is in bytes: two code points of four bytes each.
  EXPECT_EQ(Str(kThumb).size(), 8u);
  // Reversal keeps clusters whole.
  EXPECT_EQ(str::rev(Str("ae\u0301" + kFlag)).view(), kFlag + "e\u0301a");
}

TEST(StrIndexing, ByteIndicesAndBoundaries) {
  struct Case {
    std::string text;
    int64_t index;
    bool with_default;
    const char* out;
  };
  const Case cases[] = {
      {"abc", 0, false, "\"a\""},
      {"abc", -1, false, "\"c\""},
      {"abc", 3, true, "0"},
      {"abc", 3, false, "no default value was specified and string index out of bounds (index: 3, len: 3)"},
      {"abc", -4, false, "no default value was specified and string index out of bounds (index: -4, len: 3)"},
      {"\u00e9", 1, true, "string index 1 is not a character boundary"},
      {"\u00e9", -1, false, "string index -1 is not a character boundary"},
      {"e\u0301", 1, false, "\"\\u{301}\""},
      {"abc", INT64_MIN, true, "0"},
  };
  for (const auto& c : cases) {
    // The default is a number, whose repr has no quotes, so "0" in the table can only be the
    // default.
    auto def = c.with_default ? std::optional<Value>(I(0)) : std::nullopt;
    EXPECT_EQ(shown(str::at(Str(c.text), c.index, def)), c.out) << c.text << " " << c.index;
  }
}

TEST(StrIndexing, Slices) {
  struct Case {
    int64_t start;
    std::optional<int64_t> end, count;
    const char* out;
  };
  // The text has 6 bytes. Start -3 becomes 3, and with a count of 2 the end is 5, giving "de". A
  // count of -1 from 0 gives the end -1, which again counts from the back, so the slice stops at
  // 5. An end of 6 is allowed, unlike in `at`, and an end before the start gives an empty string.
  // In the last row start plus count would overflow; the index reported is the largest integer,
  // not a wrapped negative one.
  const Case cases[] = {
      {1, 3, {}, "\"bc\""},
      {-3, {}, {}, "\"def\""},
      {-3, {}, 2, "\"de\""},
      {2, 1, {}, "\"\""},
      {0, {}, -1, "\"abcde\""},
      {0, 6, {}, "\"abcdef\""},
      {0, 7, {}, "string index out of bounds (index: 7, len: 6)"},
      {0, 2, 1, "`end` and `count` are mutually exclusive"},
      {INT64_MIN, {}, {}, "string index out of bounds (index: -9223372036854775808, len: 6)"},
      {3, {}, INT64_MAX, "string index out of bounds (index: 9223372036854775807, len: 6)"},
  };
  for (const auto& c : cases) EXPECT_EQ(shown(str::slice(Str("abcdef"), c.start, c.end, c.count)), c.out) << c.start;
  EXPECT_EQ(shown(str::slice(Str("\u00e4b"), 1, {}, {})), "string index 1 is not a character boundary");
}

TEST(StrCodepoints, ConversionsAndNormalForms) {
  // "a", the accent and "b" are three code points, but the accent joins the "a" in one cluster.
  EXPECT_EQ(str::codepoints(Str("a\u0301b")).size(), 3u);
  EXPECT_EQ(str::clusters_array(Str("a\u0301b")).size(), 2u);
  EXPECT_EQ(shown(str::from_unicode(97)), "\"a\"");
  // 55296 is 0xd800, the first surrogate, and 1114112 is 0x110000, one past the last code point,
  // 0x10ffff.
  EXPECT_EQ(shown(str::from_unicode(55296)), "0xd800 is not a valid codepoint");
  EXPECT_EQ(shown(str::from_unicode(1114112)), "0x110000 is not a valid codepoint");
  EXPECT_EQ(*str::char_from_value(S("a")), U'a');
  EXPECT_EQ(str::char_from_value(S("ab")).error().message(), "expected exactly one character");
  // One character means one code point, not one cluster: "e" with a combining accent is refused,
  // while the composed form of the same letter is accepted.
  EXPECT_EQ(str::char_from_value(S("e\u0301")).error().message(), "expected exactly one character");
  EXPECT_TRUE(str::char_from_value(S("\u00e9")));

  EXPECT_EQ(str::normalize("\u00e9", str::NormalForm::NFD), "e\u0301");
  EXPECT_EQ(str::normalize("e\u0301", str::NormalForm::NFC), "\u00e9");
  // Two steps at once: the compatibility mapping turns the long s into "s", then composition joins
  // it with the accent.
  EXPECT_EQ(str::normalize("\u017f\u0301", str::NormalForm::NFKC), "\u015b");
  // The names are matched by case, so "NFC" is refused.
  EXPECT_EQ(str::normal_form_from_value(S("NFC")).error().message(),
            "expected \"nfc\", \"nfd\", \"nfkc\", or \"nfkd\"");
}

TEST(StrRepeat, SizeIsCheckedFirst) {
  EXPECT_EQ(shown(str::repeat(Str("ab"), 3)), "\"ababab\"");
  EXPECT_EQ(shown(str::repeat(Str("ab"), 0)), "\"\"");
  // 2 bytes times 2^63 is 2^64, which wraps to 0 in 64 bits, so a plain product would look small
  // enough. The next count gives 2^41, which doesn't wrap but is over the limit.
  EXPECT_EQ(shown(str::repeat(Str("ab"), uint64_t(1) << 63)), "cannot repeat this string 9223372036854775808 times");
  EXPECT_EQ(shown(str::repeat(Str("ab"), uint64_t(1) << 40)), "cannot repeat this string 1099511627776 times");
}

// Repetition doubles what it has built; every count, doubled or not, gives
// whole pieces in order.
TEST(StrRepeat, EveryCountGivesWholePieces) {
  // The counts lie on and around powers of two, where doubling comes out even or leaves a rest:
  // 1025 is 1024 and one more. The two-byte letter in the piece would show a copy that stopped
  // inside a character.
  for (uint64_t count : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 1000u, 1025u}) {
    std::string expected;
    for (uint64_t i = 0; i < count; ++i) expected += "a\u00e9c";
    EXPECT_EQ(str::repeat(Str("a\u00e9c"), count)->view(), expected) << count;
  }
  // Half the limit plus one, times two bytes, is just over the limit.
  EXPECT_FALSE(str::repeat(Str("ab"), ops::kMaxRepeatBytes / 2 + 1));
  // Many copies of a one-byte piece, each in place.
  const size_t many = ops::kMaxRepeatBytes / 16;
  auto big = str::repeat(Str("z"), many);
  ASSERT_TRUE(big);
  EXPECT_EQ(big->view().size(), many);
  // Finding no byte other than 'z' proves that the whole buffer was filled, which the size alone
  // does not.
  EXPECT_EQ(big->view().find_first_not_of('z'), std::string_view::npos);
}

TEST(StrRepr, EscapesByCategory) {
  EXPECT_EQ(repr_str("a\"b"), "\"a\\\"b\"");
  EXPECT_EQ(repr_str("\t\n\r\\"), "\"\\t\\n\\r\\\\\"");
  // The length is given explicitly because a plain literal would end at its zero byte and be read
  // as empty.
  EXPECT_EQ(repr_str(std::string_view("\0", 1)), "\"\\u{0}\"");
  EXPECT_EQ(repr_str("'"), "\"'\"");
  EXPECT_EQ(repr_str("e\u0301"), "\"e\\u{301}\"");
  // Characters that would be invisible or ambiguous in print are escaped with as few hex digits as
  // they need. The plain space, the emoji and the Hebrew letter in the next check stay as they
  // are.
  EXPECT_EQ(repr_str("\u00a0\u00ad\u200d\u2028\ue000\u0085"),
            "\"\\u{a0}\\u{ad}\\u{200d}\\u{2028}\\u{e000}\\u{85}\"");
  EXPECT_EQ(repr_str("\U0001F600 \u05D0"), "\"\U0001F600 \u05D0\"");
  EXPECT_EQ(repr_str(""), "\"\"");
}

// ---- Patterns.

StrPattern T(std::string_view s) { return StrPattern{Str(s)}; }
// Dereferences the result at once, so it is for patterns that compile; tests of bad patterns call
// `Regex::create` themselves.
StrPattern R(std::string_view s) { return StrPattern{*Regex::create(s)}; }

std::string matches_text(const Str& s, const StrPattern& p) { return Value::array(str::matches(s, p)).repr().to_string(); }

TEST(StrSearch, TextAndRegexPatterns) {
  EXPECT_TRUE(str::contains(Str("abc"), T("")));
  EXPECT_TRUE(str::contains(Str(""), T("")));
  EXPECT_EQ(str::position(Str("abc"), T("")).repr().view(), "0");
  EXPECT_EQ(str::find(Str("abc"), T("")).repr().view(), "\"\"");
  EXPECT_EQ(str::position(Str("\u00e4b"), T("b")).repr().view(), "2");
  EXPECT_EQ(str::match(Str("Is there a"), T("for this?")).repr().view(), "none");
  // An empty pattern matches before each character and at the end: offsets 0, 1, 2 and 3.
  EXPECT_EQ(str::matches(Str("abc"), T("")).size(), 4u);
  // Matches don't overlap: after the one at 0 to 2 the search goes on at 2, where a single "a" is
  // left.
  EXPECT_EQ(matches_text(Str("aaa"), T("aa")), "((start: 0, end: 2, text: \"aa\", captures: ()),)");

  auto m = str::match(Str("Is this not an apple?"), R("not (a|an) (apple|cat)"));
  EXPECT_EQ(m.repr().view(), "(\n  start: 8,\n  end: 20,\n  text: \"not an apple\",\n  captures: (\"an\", \"apple\"),\n)");
  // A group that took no part still holds its place as `none`, so later captures keep their
  // numbers.
  EXPECT_EQ(str::match(Str("ab"), R("(x)?b")).repr().view(), "(start: 1, end: 2, text: \"b\", captures: (none,))");
  // Groups are numbered by their opening parenthesis, so the outer "ab" comes before the inner
  // "a".
  EXPECT_EQ(str::match(Str("ab"), R("((a)b)")).as_dict().get("captures")->repr().view(), "(\"ab\", \"a\")");
  // At the same start the earlier alternative wins, not the longer one. The `ends_with` checks
  // below depend on this too.
  EXPECT_EQ(str::find(Str("ab"), R("a|ab")).repr().view(), "\"a\"");

  // The pattern does match in "abc", but at 1; a match has to begin at 0 to count.
  EXPECT_FALSE(str::starts_with(Str("abc"), R("b")));
  EXPECT_TRUE(str::starts_with(Str("abc"), R("^")));
  EXPECT_TRUE(str::ends_with(Str(""), R("")));
  EXPECT_TRUE(str::ends_with(Str("abc"), R("")));
  EXPECT_TRUE(str::ends_with(Str("ab"), R("ab|a")));
  // At 0 the search takes "a", which ends at 1, and nothing matches from there on. With the
  // alternatives swapped, as above, "ab" is taken and reaches the end.
  EXPECT_FALSE(str::ends_with(Str("ab"), R("a|ab")));
  EXPECT_TRUE(str::ends_with(Str("aXbab"), R("a.")));
  // The leftmost match that can end at the end ("ab" at 0) is not the one
  // the restart search takes there ("a"); a later start ends there.
  EXPECT_TRUE(str::ends_with(Str("ab"), R("a|ab|b")));
  EXPECT_FALSE(str::ends_with(Str("abc"), R("a|abc")));
  // With `(?m)`, `$` also holds before a newline, so "a" matches at the end of its line but not of
  // the text. Only the alternative `b` gets there.
  EXPECT_TRUE(str::ends_with(Str("xa\nb"), R("(?m)a$|b")));
  EXPECT_FALSE(str::ends_with(Str("xa\nb"), R("(?m)a$")));
}

TEST(StrSearch, UnicodeClassesInHebrewAndArabic) {
  const Str hebrew("\u05E9\u05DC\u05D5\u05DD 42 world");
  EXPECT_EQ(str::find(hebrew, R("\\p{Hebrew}+")).repr().view(), "\"\u05E9\u05DC\u05D5\u05DD\"");
  // Four Hebrew letters of two bytes each and a space come before the digits: 4 * 2 + 1 = 9.
  EXPECT_EQ(str::position(hebrew, R("\\d+")).repr().view(), "9");
  EXPECT_FALSE(str::contains(Str("abc"), R("\\p{Arabic}")));
  // Arabic-Indic digits are digits, an Arabic word is a run of word characters.
  const Str arabic("\u0633\u0644\u0627\u0645 \u0661\u0662");
  EXPECT_EQ(str::find(arabic, R("\\d+")).repr().view(), "\"\u0661\u0662\"");
  EXPECT_EQ(str::find(arabic, R("\\w+")).repr().view(), "\"\u0633\u0644\u0627\u0645\"");
  EXPECT_EQ(str::split(arabic, R("\\s")).size(), 2u);
  EXPECT_EQ(str::find(Str("x\u3000y"), R("\\s")).repr().view(), "\"\\u{3000}\"");
  EXPECT_TRUE(str::contains(Str("\u05D0"), R("\\p{Script=Hebrew}")));
  EXPECT_TRUE(str::contains(Str("A"), R("\\p{Uppercase_Letter}")));
  // `(?<x>` opens a named group and must not be taken for the look-behind `(?<=`, which is
  // refused.
  EXPECT_EQ(str::find(Str("d\u00e9f"), R("(?<x>\u00e9)")).repr().view(), "\"\u00e9\"");
  EXPECT_EQ(str::find(Str("abc"), R(".")).repr().view(), "\"a\"");
}

// Word boundaries and the shorthand classes, outside and inside bracket
// classes, negated or not, follow Unicode in every script.
TEST(StrSearch, UnicodeWordBoundariesAndShorthands) {
  struct Case {
    std::string_view text, pattern;
    // Empty where the pattern must match nowhere in the text.
    std::optional<std::string_view> found;
  };
  // The expected text is the first match. In "naïve", `\B\w\B` skips the "n", which has a boundary
  // before it, and takes the "a". The bracketed rows matter because a negated shorthand inside a
  // class, such as `[^\W]`, has to give the same answer as the shorthand alone.
  const Case cases[] = {
      // Latin
      {"été", "\\b\\w+\\b", "été"},
      {"é", "\\b\\w\\b", "é"},
      {"naïve", "\\B\\w\\B", "a"},
      {"é", "\\W", std::nullopt},
      {"é", "[\\W]", std::nullopt},
      {"é", "[^\\W]", "é"},
      {"é!", "[\\W]", "!"},
      {"aé_1", "[^\\W_\\d]+", "aé"},
      // Hebrew
      {"שלום עולם", "\\b\\w+\\b", "שלום"},
      {"שלום", "\\B\\w", "ל"},
      {"שלום", "\\w\\b", "ם"},
      {"א1", "[\\W\\d]", "1"},
      {"1א", "[^\\W\\d]", "א"},
      {"־א", "[\\w]", "א"},
      // Arabic
      {"سلام ١٢", "\\b\\d+\\b", "١٢"},
      {"٣", "\\D", std::nullopt},
      {"٣", "[\\D]", std::nullopt},
      {"٣", "[^\\D]", "٣"},
      {"س٣", "[\\D]", "س"},
      {"سلام_", "[^\\W_]+", "سلام"},
      // CJK
      {"漢字 かな", "\\b\\w+\\b", "漢字"},
      {"字。", "[\\W]", "。"},
      {"字\u3000字", "\\S\\s", "字\u3000"},
      {"\u3000", "[\\S]", std::nullopt},
      {"字\u3000", "[\\s]", "\u3000"},
      {"\u3000", "[^\\S]", "\u3000"},
      {"字字", "\\b字\\B字\\b", "字字"},
      {"字字", "字\\b字", std::nullopt},
  };
  for (const Case& c : cases) {
    Value found = str::find(Str(c.text), R(c.pattern));
    if (!c.found) {
      EXPECT_TRUE(found.is(Kind::None)) << c.pattern << " in " << c.text;
    } else {
      // Asserts rather than expects, because the next line reads the value as a string.
      ASSERT_TRUE(found.is(Kind::Str)) << c.pattern << " in " << c.text;
      EXPECT_EQ(found.as_str().view(), *c.found) << c.pattern << " in " << c.text;
    }
  }
  // Positions, captures, pieces and multi-line anchors stay those of the
  // text as written.
  auto pieces = str::split(Str("été"), R("\\b"));
  // The boundaries at the start and the end split too, leaving an empty piece on either side of
  // the word.
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[1].as_str().view(), "été");
  EXPECT_EQ(str::position(Str("a été"), R("\\bé")).repr().view(), "2");
  auto m = str::match(Str("x שלום"), R("\\b(\\w)(\\w+)\\b"));
  // The "x" can't match, since the pattern needs two word characters in a row, so the match starts
  // at byte 2.
  EXPECT_EQ(m.as_dict().get("start")->as_int(), 2);
  EXPECT_EQ(m.as_dict().get("captures")->repr().view(), "(\"ש\", \"לום\")");
  EXPECT_EQ(str::matches(Str("é\nб\n字"), R("(?m)^\\b\\w\\b$")).size(), 3u);
  // The boundaries are at 0, 2, 3 and 5.
  EXPECT_EQ(str::matches(Str("ab cd"), R("\\b")).size(), 4u);
  EXPECT_TRUE(str::ends_with(Str("été"), R("\\w\\b")));
  EXPECT_FALSE(str::starts_with(Str(" été"), R("\\b")));
  // The marker bytes of the search are ordinary characters of a text.
  EXPECT_EQ(str::find(Str("A\x01"
                          "A"),
                      R("\\bA\\b"))
                .repr()
                .view(),
            "\"A\"");
  EXPECT_EQ(str::matches(Str("A\x01"
                             "A"),
                         R("\\bA\\b"))
                .size(),
            2u);
  // Only the two groups written in the pattern count; handling `\b` must not add others, or the
  // captures would shift.
  EXPECT_EQ(R("(a)\\b(b)?").regex().groups(), 2u);
}

// Every pattern method over a text of 100,000 words with a word-boundary
// pattern, which runs over a marked copy of the text: the copy is made once
// per call, not once per attempt. The bound is generous; only a cost that
// grows with the square of the text comes near it.
TEST(StrSearch, WordBoundaryPatternsOverHugeTexts) {
  // 100,000 times three bytes and a final "x" make 300,001 bytes, with the "x" at offset 300000.
  std::string words;
  for (int i = 0; i < 100000; ++i) words += "ab ";
  words += "x";
  const Str text(words);
  const StrPattern word = R("\\bab"), last = R("\\bx");
  auto start = std::chrono::steady_clock::now();
  // The costly answer is the negative one: no match of `\bab` ends at the end, and that has to be
  // established over the whole text.
  EXPECT_FALSE(str::ends_with(text, word));
  EXPECT_TRUE(str::ends_with(text, last));
  EXPECT_TRUE(str::starts_with(text, word));
  EXPECT_TRUE(str::contains(text, last));
  EXPECT_EQ(str::find(text, last).repr().view(), "\"x\"");
  EXPECT_EQ(str::position(text, last).repr().view(), "300000");
  EXPECT_EQ(str::match(text, last).as_dict().get("start")->as_int(), 300000);
  EXPECT_EQ(str::matches(text, word).size(), 100000u);
  auto replaced = str::replace(text, word, {Str("c")}, std::nullopt);
  ASSERT_TRUE(replaced);
  // Each "ab" shrinks to "c", which leaves 100,000 times two bytes and the "x".
  EXPECT_EQ(replaced->size(), 200001u);
  EXPECT_EQ(str::split(text, word).size(), 100001u);
  // Only the first "ab" goes, even with repeat on, because a space follows it: 300,001 - 2 =
  // 299,999.
  EXPECT_EQ(str::trim(text, word, str::StrSide::Start, true).size(), 299999u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30) * lanyx_test::kSanitizedSlower);
}

// Matches as long as the text that all end short of its end: tried start by
// start they cost the square of the text. The bound only a runaway reaches.
TEST(StrSearch, EndsWithOverLongMatchesThatEndElsewhere) {
  const Str text(std::string(100000, 'a') + "bx");
  auto start = std::chrono::steady_clock::now();
  // From any of the 100,000 starts the match runs up to the "b", one byte short of the end.
  EXPECT_FALSE(str::ends_with(text, R("a+b")));
  EXPECT_FALSE(str::ends_with(text, R("[ab]+b")));
  EXPECT_TRUE(str::ends_with(text, R("a+bx|x")));
  EXPECT_TRUE(str::ends_with(text, R("b?x")));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30) * lanyx_test::kSanitizedSlower);
}

// A long replacement at each of many matches asks for more than a string may
// hold: an error, as repetition gives, never an allocation failure, and given
// before the result is built (a gigabyte of it, and several in the sanitizer
// builds, before the limit was met).
TEST(StrReplace, ResultsLargerThanAStringMayHoldAreErrors) {
  const Str text(std::string(100000, 'a'));
  const Str long_piece(std::string(100000, 'b'));
  // The full result would take 100,000 * 100,000 = 10^10 bytes, far over the limit of 2^30.
  // Literal and regex patterns must both refuse it.
  for (const StrPattern& p : {T("a"), R("a")}) {
    // The peak never goes down, so the difference also shows memory that the call took and gave
    // back.
    double before = lanyx_utils::peak_rss_mib();
    auto replaced = str::replace(text, p, {long_piece}, std::nullopt);
    EXPECT_LT(lanyx_utils::peak_rss_mib() - before, 256.0);
    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.error().front().message, "the replaced string would be longer than 1073741824 bytes");
    // Within the bound the same replacement is whole.
    auto few = str::replace(text, p, {long_piece}, uint64_t(3));
    ASSERT_TRUE(few);
    // Three long pieces and the 99,997 letters left over.
    EXPECT_EQ(few->size(), 3 * 100000u + 99997u);
  }
}

TEST(StrSearch, EmptyMatchesNeverSplitCharacters) {
  // Two letters of two bytes each: the empty matches are at 0, 2 and 4, not at all five byte
  // offsets.
  EXPECT_EQ(str::matches(Str("\u00e4\u00f6"), R("")).size(), 3u);
  auto ends = str::matches(Str("\u00e4\u00f6"), R("x*"));
  ASSERT_EQ(ends.size(), 3u);
  EXPECT_EQ(ends[1].as_dict().get("start")->as_int(), 2);
}

TEST(RegexValue, ErrorsAndIdentity) {
  auto unclosed = Regex::create("(ab");
  ASSERT_FALSE(unclosed);
  EXPECT_EQ(unclosed.error().substr(0, 18), "regex parse error:");
  auto look = Regex::create("(?<=a)b");
  ASSERT_FALSE(look);
  EXPECT_EQ(look.error(),
            "regex parse error:\n    (?<=a)b\n    ^^^^\nerror: look-around, including look-ahead and look-behind, is not supported");
  EXPECT_NE(Regex::create("a(?!b)").error().find("look-around"), std::string::npos);
  EXPECT_NE(Regex::create("(a)\\1").error().find("error: backreferences are not supported"), std::string::npos);
  // Counted repeats of a large Unicode class multiply the size of the compiled program. The
  // comparison stops before the number, so it doesn't depend on the limit's value.
  EXPECT_EQ(Regex::create("\\pL{1000}\\pL{1000}\\pL{1000}").error().substr(0, 36), "Compiled regex exceeds size limit of");

  Value a = R("a").regex().into_value(), a2 = R("a").regex().into_value(), g = R("(?:a)").regex().into_value();
  EXPECT_EQ(a, a2);
  // Identity goes by the pattern as written: `a` and `(?:a)` match the same texts but are
  // different values.
  EXPECT_FALSE(a == g);
  EXPECT_EQ(lanyx_utils::hash::hash128(a), lanyx_utils::hash::hash128(a2));
  EXPECT_EQ(R("\\d+").regex().into_value().repr().view(), "regex(\"\\\\d+\")");
  EXPECT_EQ(text(diag::HintedResult<Value>(Regex::from_value(I(1)).error())), "expected regex, found integer");
  EXPECT_EQ(pattern_from_value(I(1)).error().message(), "expected string or regex, found integer");
  EXPECT_EQ(optional_pattern_from_value(I(1)).error().message(), "expected string, regex, or none, found integer");
}

// ---- Replace, trim and split.

std::string replaced(std::string_view s, const StrPattern& p, str::Replacement with, std::optional<uint64_t> n = {}) {
  auto r = str::replace(Str(s), p, with, n);
  return r ? r->to_string() : r.error().front().message;
}

TEST(StrReplace, LiteralsCountsAndCallbacks) {
  EXPECT_EQ(replaced("abc", T(""), {Str("-")}), "-a-b-c-");
  EXPECT_EQ(replaced("aaa", T("a"), {Str("b")}, 2), "bba");
  EXPECT_EQ(replaced("aaa", T("a"), {Str("b")}, 0), "aaa");
  // The replacement is inserted as it stands; "$1" does not refer to a group.
  EXPECT_EQ(replaced("a1b22", R("\\d+"), {Str("$1")}), "a$1b$1");
  // `a*` takes all three letters, and no further empty match is counted right behind it at the
  // end, so there is one dash and not two.
  EXPECT_EQ(replaced("aaa", R("a*"), {Str("-")}), "-");
  EXPECT_EQ(replaced("abc", R("x*"), {Str("-")}), "-a-b-c-");

  std::vector<std::string> seen;
  // Records the argument it gets and answers with the match's start as a string, so the result
  // "a1c" shows that the returned text is used.
  Callback start{[&](std::vector<Value> args) -> diag::SourceResult<Value> {
                   seen.push_back(args[0].repr().to_string());
                   return S(std::to_string(args[0].as_dict().get("start")->as_int()));
                 },
                 Span::detached()};
  EXPECT_EQ(replaced("abc", T("b"), {start}), "a1c");
  EXPECT_EQ(seen, std::vector<std::string>{"(start: 1, end: 2, text: \"b\", captures: ())"});
  Callback number{[](std::vector<Value>) -> diag::SourceResult<Value> { return I(1); }, Span::detached()};
  // A callback's result is not converted: it has to be a string already.
  EXPECT_EQ(replaced("abc", T("b"), {number}), "expected string, found integer");
  int calls = 0;
  Callback failing{[&](std::vector<Value>) -> diag::SourceResult<Value> {
                     ++calls;
                     return diag::Diagnostics{diag::SourceDiagnostic::error(Span::detached(), "boom")};
                   },
                   Span::detached()};
  EXPECT_EQ(replaced("aXa", T("a"), {failing}), "boom");
  // There are two matches but just one call: the first failure ends the replacement.
  EXPECT_EQ(calls, 1);
}

TEST(StrTrim, WhiteSpaceTextsAndRegexes) {
  using str::StrSide;
  // Without a pattern white space is trimmed, and without `at` both sides are.
  struct Case {
    std::string text;
    std::optional<StrPattern> pattern;
    std::optional<StrSide> at;
    bool repeat;
    std::string out;
  };
  // With repeat off, one match still goes from each side: "aaXaa" gives "aXa", and "ababab" keeps
  // its middle "ab". In "XabYab" no match touches the start, so nothing is removed. Patterns that
  // match only emptily leave the text alone and must not keep the repeated trim running forever.
  const Case cases[] = {
      {"  a b  ", {}, {}, true, "a b"},
      {" a ", {}, StrSide::Start, true, "a "},
      {" a ", {}, StrSide::End, true, " a"},
      {"\u3000a\u00a0", {}, {}, false, "a"},
      {"aaXaa", T("a"), {}, true, "X"},
      {"aaXaa", T("a"), {}, false, "aXa"},
      {"aaXaa", T("a"), StrSide::End, true, "aaX"},
      {"aaa", T("a"), {}, true, ""},
      {"abc", T(""), {}, true, "abc"},
      {"ababab", R("ab"), {}, true, ""},
      {"ababab", R("ab"), {}, false, "ab"},
      {"abXab", R("ab"), {}, true, "X"},
      {"XabYab", R("ab"), StrSide::Start, true, "XabYab"},
      {"abc", R("x*"), {}, true, "abc"},
  };
  for (const auto& c : cases) EXPECT_EQ(str::trim(Str(c.text), c.pattern, c.at, c.repeat).view(), c.out) << c.text;
}

TEST(StrSplit, WhiteSpaceTextsAndRegexes) {
  // Without a pattern the text splits at runs of white space and gives no empty pieces; with a
  // pattern empty pieces are kept, as "a,,b," shows with four pieces.
  auto pieces = [](std::string_view s, std::optional<StrPattern> p) {
    return Value::array(str::split(Str(s), p)).repr().to_string();
  };
  EXPECT_EQ(pieces(" a  b ", {}), "(\"a\", \"b\")");
  EXPECT_EQ(pieces("", {}), "()");
  EXPECT_EQ(pieces("   ", {}), "()");
  EXPECT_EQ(pieces("a\u00a0b\u3000c", {}), "(\"a\", \"b\", \"c\")");
  EXPECT_EQ(pieces("a,,b,", T(",")), "(\"a\", \"\", \"b\", \"\")");
  // The empty pattern matches at four places in "abc", which makes five pieces, the outer two
  // empty.
  EXPECT_EQ(pieces("abc", T("")), "(\"\", \"a\", \"b\", \"c\", \"\")");
  EXPECT_EQ(pieces("abc", T("x")), "(\"abc\",)");
  // The group only marks part of the separator; what it captured does not appear among the pieces.
  EXPECT_EQ(pieces("a1b2c", R("(\\d)")), "(\"a\", \"b\", \"c\")");
  EXPECT_EQ(pieces(",a", R(",")), "(\"\", \"a\")");
  EXPECT_EQ(pieces("abc", R("")), "(\"\", \"a\", \"b\", \"c\", \"\")");
  EXPECT_EQ(pieces("\u00e4\u00f6\u00fc", T("\u00f6")), "(\"\u00e4\", \"\u00fc\")");
  // One compiled value serves several methods.
  StrPattern comma = R(",");
  EXPECT_EQ(str::split(Str("a,b"), comma).size(), 2u);
  EXPECT_TRUE(str::contains(Str("a,b"), comma));
}

}  // namespace
}  // namespace lanyx_library::foundations
