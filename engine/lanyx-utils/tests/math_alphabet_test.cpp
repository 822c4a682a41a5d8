// The alphanumeric styling against Unicode's own data: every mathematical
// form that UnicodeData.txt decomposes to a plain letter or digit is what
// styling that character in the form's alphabet gives, holes included.
#include "lanyx_utils/math_alphabet.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace lanyx_utils::math_alphabet {
namespace {

std::string utf8(std::u32string_view s) {
  std::string out;
  for (char32_t c : s) {
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string styled(char32_t c, std::optional<Variant> v, bool bold, bool italic) {
  std::string out;
  append_styled(out, c, v, bold, italic);
  return out;
}

struct Alphabet {
  const char* name;  // as UnicodeData names it, after "MATHEMATICAL "
  std::optional<Variant> variant;
  bool bold;
  bool italic;
};

// Each alphabet and the settings that select it.
const Alphabet kAlphabets[] = {
    {"BOLD ITALIC", std::nullopt, true, true},
    {"BOLD SCRIPT", Variant::Chancery, true, false},
    {"BOLD FRAKTUR", Variant::Fraktur, true, false},
    {"BOLD", std::nullopt, true, false},
    {"ITALIC", std::nullopt, false, true},
    {"SCRIPT", Variant::Chancery, false, false},
    {"FRAKTUR", Variant::Fraktur, false, false},
    {"DOUBLE-STRUCK ITALIC", Variant::DoubleStruck, false, true},
    {"DOUBLE-STRUCK", Variant::DoubleStruck, false, false},
    {"SANS-SERIF BOLD ITALIC", Variant::SansSerif, true, true},
    {"SANS-SERIF BOLD", Variant::SansSerif, true, false},
    {"SANS-SERIF ITALIC", Variant::SansSerif, false, true},
    {"SANS-SERIF", Variant::SansSerif, false, false},
    {"MONOSPACE", Variant::Monospace, false, false},
};

const Alphabet* alphabet_of(const std::string& name) {
  for (const Alphabet& a : kAlphabets) {
    std::string prefix = a.name;
    if (name.rfind("MATHEMATICAL " + prefix + " ", 0) == 0) return &a;
    // The letterlike symbols name the alphabet without the prefix.
    std::string letterlike = prefix == "FRAKTUR" ? "BLACK-LETTER" : prefix;
    if (name.rfind(letterlike + " ", 0) == 0 && name.find("MATHEMATICAL") == std::string::npos) return &a;
  }
  return nullptr;
}

char32_t class_of(char32_t plain) {
  if (plain >= U'0' && plain <= U'9') return U'0';
  if (plain < 0x80) return U'a';
  return U'\u03B1';
}

TEST(MathAlphabet, EveryFormOfUnicodeDataIsReached) {
  std::ifstream in("/usr/share/unicode/UnicodeData.txt");
  ASSERT_TRUE(in) << "unicode-data is installed by scripts/setup";
  std::string line;
  // Checked forms per letter class (digits, Latin, Greek and other).
  std::map<char32_t, size_t> checked;
  size_t holes = 0;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream ss(line);
    for (std::string part; std::getline(ss, part, ';');) f.push_back(part);
    if (f.size() < 6 || f[5].rfind("<font> ", 0) != 0) continue;
    char32_t cp = char32_t(std::stoul(f[0], nullptr, 16));
    char32_t plain = char32_t(std::stoul(f[5].substr(7), nullptr, 16));
    const std::string& name = f[1];
    bool mathematical = name.rfind("MATHEMATICAL ", 0) == 0;
    bool letterlike = cp >= 0x2100 && cp <= 0x214F;
    if (!mathematical && !letterlike) continue;
    const Alphabet* a = name.rfind("PLANCK CONSTANT", 0) == 0 ? &kAlphabets[4] : alphabet_of(name);
    if (!a) continue;  // the information source sign
    // U+2113 is the older script l; the mathematical block has its own.
    if (cp == 0x2113) continue;
    std::string got = styled(plain, a->variant, a->bold, a->italic);
    std::u32string want(1, cp);
    // The chancery selector follows the script capitals that take it.
    if (a->variant == Variant::Chancery && !a->bold && plain >= U'A' && plain <= U'Z') want += U'\uFE00';
    EXPECT_EQ(got, utf8(want)) << name;
    ++checked[class_of(plain)];
    if (letterlike) ++holes;
  }
  EXPECT_GT(checked[U'0'], 0u);
  EXPECT_GT(checked[U'a'], 0u);
  EXPECT_GT(checked[U'\u03B1'], 0u);
  EXPECT_GT(holes, 0u);
}

TEST(MathAlphabet, SelectorsMissingStylesAndDefaults) {
  struct Case {
    char32_t c;
    std::optional<Variant> v;
    bool bold, italic;
    std::u32string want;
  } cases[] = {
      // Roundhand script capitals take the second selector.
      {U'B', Variant::Roundhand, false, false, U"\u212C\uFE01"},
      // Bold script capitals take none.
      {U'B', Variant::Chancery, true, false, U"\U0001D4D1"},
      // No italic digits: the bold digit; no sans Greek but the bold one.
      {U'1', std::nullopt, true, true, U"\U0001D7CF"},
      {U'\u03B1', Variant::SansSerif, false, false, U"\u03B1"},
      {U'\u03B1', Variant::SansSerif, true, false, U"\U0001D770"},
      // The dotless letters have italic forms only.
      {U'\u0131', std::nullopt, false, true, U"\U0001D6A4"},
      {U'\u0131', std::nullopt, true, false, U"\u0131"},
      // Characters outside every alphabet stay.
      {U'+', Variant::Fraktur, true, true, U"+"},
  };
  for (const Case& c : cases) EXPECT_EQ(styled(c.c, c.v, c.bold, c.italic), utf8(c.want)) << uint32_t(c.c);

  EXPECT_TRUE(default_italic(U'x', std::nullopt));
  EXPECT_TRUE(default_italic(U'\u03B1', Variant::Serif));
  EXPECT_FALSE(default_italic(U'\u0393', std::nullopt)) << "capital Greek stays upright";
  EXPECT_FALSE(default_italic(U'1', std::nullopt));
  EXPECT_FALSE(default_italic(U'x', Variant::SansSerif));
}

}  // namespace
}  // namespace lanyx_utils::math_alphabet
