// The MathML operator dictionary and character tables: the cases that show
// the lookup's rules, and every key checked against a plain reading of the
// data file the tables are generated from.
#include "lanyx_assets/mathml.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace lanyx_assets::mathml {
namespace {

// Asks for the exact form only: "+" in postfix form gives 0 here, though the dictionary has it as
// infix and prefix.
uint8_t cat(std::string_view text, Form form) { return OperatorInfo::get_operator_category(text, form); }

TEST(MathmlOperators, CategoriesOfTheDictionary) {
  struct Row {
    const char* text;
    Form form;
    uint8_t category;
  };
  // Category 0 is also the answer for a text with no entry, such as "" or "abc". A trailing U+0338
  // or U+20D2 does not change the lookup, so "+" with U+20D2 still gives the infix 3 of "+", while
  // "+x" gives 0. U+0331 alone must give 0 even though "||" maps to that same code point and has
  // prefix category 5.
  const Row rows[] = {
      {"+", Form::Infix, 3},
      {"+", Form::Prefix, 5},
      {"+", Form::Postfix, 0},
      {"∑", Form::Prefix, 11},
      {"∫", Form::Prefix, 9},
      {"(", Form::Prefix, 7},
      {"(", Form::Postfix, 0},
      {")", Form::Postfix, 8},
      {"|", Form::Infix, 1},
      {"|", Form::Prefix, 7},
      {":=", Form::Infix, 0},
      {"**", Form::Infix, 4},
      {"||", Form::Prefix, 5},
      {"||", Form::Postfix, 6},
      {"=", Form::Infix, 0},
      {"≤", Form::Infix, 0},
      {"α", Form::Infix, 0},
      {"", Form::Infix, 0},
      {"abc", Form::Infix, 0},
      {",", Form::Infix, 14},
      {";", Form::Infix, 14},
      {"∂", Form::Prefix, 13},
      {"√", Form::Prefix, 13},
      {"∼", Form::Infix, 1},
      {"∼", Form::Prefix, 5},
      {"→", Form::Infix, 2},
      {"∉", Form::Infix, 0},
      {"|\u0338", Form::Infix, 1},
      {"+\u20D2", Form::Infix, 3},
      {"+x", Form::Infix, 0},
      {"\U0001EEF0", Form::Postfix, 10},
      {"\U0001EEF0", Form::Infix, 0},
      {"\U0001D465", Form::Infix, 0},
      {"ⅅ", Form::Prefix, 13},
      {"\u2A0B", Form::Prefix, 9},
      {"\u2A1A", Form::Prefix, 9},
      {"\u2BB8", Form::Infix, 2},
      {"\u2BB9", Form::Infix, 0},
      {"\u0331", Form::Prefix, 0},
  };
  // The form is cast to int so that a failing row can print it.
  for (const Row& r : rows) EXPECT_EQ(cat(r.text, r.form), r.category) << r.text << " " << int(r.form);
}

TEST(MathmlOperators, RecordsAndTheFallbackOverForms) {
  // With the last argument false, a form that is not found falls back to the other forms, so "+"
  // asked as postfix gives its infix record. Comparing addresses checks that the reference points
  // into the shared table and not at a copy.
  const OperatorInfo& plus = OperatorInfo::of("+", Form::Postfix, false);
  EXPECT_EQ(&plus, &categories()[3]);
  EXPECT_DOUBLE_EQ(plus.lspace, 4.0 / 18.0);
  // With the last argument true there is no fallback, and the miss gives record 0.
  EXPECT_EQ(&OperatorInfo::of("+", Form::Postfix, true), &categories()[0]);
  // "|" is found in infix form, so its fence categories are never reached.
  EXPECT_EQ(&OperatorInfo::of("|", Form::Infix, false), &categories()[1]);
  // The form asked for wins when it has an entry: prefix "|" gives 7, not the infix 1.
  EXPECT_EQ(&OperatorInfo::of("|", Form::Prefix, false), &categories()[7]);
  // Postfix before prefix: a closing bracket asked in infix form.
  EXPECT_EQ(&OperatorInfo::of(")", Form::Infix, false), &categories()[8]);
  // "(" has neither an infix nor a postfix entry, so the search ends at prefix.
  EXPECT_EQ(&OperatorInfo::of("(", Form::Infix, false), &categories()[7]);
  const OperatorInfo& sum = OperatorInfo::of("∑", Form::Prefix, true);
  EXPECT_EQ(sum.properties, OperatorInfo::kSymmetric | OperatorInfo::kLargeop | OperatorInfo::kMovablelimits);
  EXPECT_EQ(sum.form, uint8_t(Form::Prefix));
  // Record 0 stands for no match and so belongs to no form, yet it still has spacing.
  EXPECT_EQ(categories()[0].form, OperatorInfo::kNoForm);
  EXPECT_DOUBLE_EQ(categories()[0].rspace, 5.0 / 18.0);
  EXPECT_DOUBLE_EQ(categories()[13].rspace, 0.0);
  EXPECT_DOUBLE_EQ(categories()[14].rspace, 3.0 / 18.0);
}

TEST(MathmlOperators, TwoCharacterOperatorsAndCharacterTables) {
  // Known pairs are mapped to single code points in the combining range, which lets a pair be
  // looked up with a key of the same size as one character.
  EXPECT_EQ(map_two_ascii_chars("!!"), U'\u0320');
  EXPECT_EQ(map_two_ascii_chars(":="), U'\u032C');
  EXPECT_EQ(map_two_ascii_chars("||"), U'\u0331');
  EXPECT_EQ(map_two_ascii_chars("|"), std::nullopt);
  EXPECT_EQ(map_two_ascii_chars("=>"), std::nullopt);
  for (const char* t : {"(", ")", "[", "]", "{", "|", "}", "||", "‖", "⟨", "⟯", "⦙"}) EXPECT_TRUE(is_fence(t)) << t;
  for (const char* t : {"", "<", "\\", "((", "abc", "⟰"}) EXPECT_FALSE(is_fence(t)) << t;
  for (const char* t : {"x", "Z", "Σ", "α", "ω", "ı", "ϑ", "∂", "∇"}) EXPECT_TRUE(will_auto_transform(t)) << t;
  // Edges of the table: U+0390 comes just before capital alpha, U+03A2 is the unassigned gap among
  // the Greek capitals, and a text of two letters never matches.
  for (const char* t : {"ℓ", "\U0001D465", "xy", "", "1", "ΐ", "\u03A2"}) EXPECT_FALSE(will_auto_transform(t)) << t;
  // U+1EEF1 is in the table and its neighbour U+1EEF2, tested below, is not.
  for (const char* t : {"=", "→", "‾", "\uFE38", "\U0001EEF1"}) EXPECT_TRUE(stretches_horizontally(t)) << t;
  for (const char* t : {"==", "|", "↑", "\U0001EEF2", ""}) EXPECT_FALSE(stretches_horizontally(t)) << t;
}

// The data file, read plainly: every entry as its own (first, last) range.
struct Data {
  // Both ends are inclusive. The category stays 0 for entries that carry none.
  struct Range {
    uint32_t first, last;
    uint8_t category = 0;
  };
  std::vector<Range> forms[3], fence, italic, stretch;
};

// Takes the first two words of each line, a list name and an item of the form
// first[-last][:category] with hexadecimal code points. An item 2B-2D:3 would become first 0x2B,
// last 0x2D, category 3.
Data read_data() {
  std::ifstream in(LANYX_MATHML_DATA);
  // The ASSERT macros need a function returning void, so a file that cannot be opened is only
  // recorded here; the entry count asserted by the caller then stops the test.
  EXPECT_TRUE(in) << LANYX_MATHML_DATA;
  Data d;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string head, item;
    words >> head >> item;
    // These lines must be skipped before the item is parsed as a hexadecimal range; none of the
    // lists below takes them.
    if (head == "two") continue;
    size_t colon = item.find(':');
    std::string codes = item.substr(0, colon);
    size_t dash = codes.find('-');
    Data::Range r{uint32_t(std::stoul(codes.substr(0, dash), nullptr, 16)), 0};
    // A single code point is a range of length one.
    r.last = dash == std::string::npos ? r.first : uint32_t(std::stoul(codes.substr(dash + 1), nullptr, 16));
    if (colon != std::string::npos) r.category = uint8_t(std::stoi(item.substr(colon + 1)));
    if (head == "infix") d.forms[0].push_back(r);
    if (head == "prefix") d.forms[1].push_back(r);
    if (head == "postfix") d.forms[2].push_back(r);
    if (head == "fence") d.fence.push_back(r);
    if (head == "italic") d.italic.push_back(r);
    if (head == "stretch") d.stretch.push_back(r);
  }
  return d;
}

// Gives the category of the first range that holds the code point, or 0. A range without a
// category counts as 1, so that the plain lists can be tested with != 0.
uint8_t scan(const std::vector<Data::Range>& ranges, uint32_t cp) {
  for (const auto& r : ranges)
    if (r.first <= cp && cp <= r.last) return r.category ? r.category : 1;
  return 0;
}

std::string utf8(uint32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += char(cp);
  } else if (cp < 0x800) {
    s += char(0xC0 | (cp >> 6));
    s += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // U+2211 becomes E2 88 91: the top four bits, then two groups of six.
    s += char(0xE0 | (cp >> 12));
    s += char(0x80 | ((cp >> 6) & 0x3F));
    s += char(0x80 | (cp & 0x3F));
  } else {
    s += char(0xF0 | (cp >> 18));
    s += char(0x80 | ((cp >> 12) & 0x3F));
    s += char(0x80 | ((cp >> 6) & 0x3F));
    s += char(0x80 | (cp & 0x3F));
  }
  return s;
}

TEST(MathmlOperators, PackedTablesAgreeWithAPlainScanOfTheData) {
  const Data d = read_data();
  // Makes sure all entries of the three forms were read before anything is compared. The number
  // has to change with the data file.
  ASSERT_EQ(d.forms[0].size() + d.forms[1].size() + d.forms[2].size(), 236u);
  // The form number must match the order of Data::forms: infix, prefix, postfix.
  for (uint32_t form = 0; form < 3; ++form) {
    for (uint32_t reduced = 0; reduced < 0x1000; ++reduced) {
      // A key has 12 bits for the character, so two blocks are folded together: 0 to 0x3FF stand
      // for themselves, and 0x400 to 0xFFF for U+2000 to U+2BFF. Prefix U+2211 is 0x2211 - 0x1C00
      // = 0x611, which makes the key 0x1611.
      uint32_t cp = reduced < 0x400 ? reduced : reduced + 0x1C00;
      ASSERT_EQ(category_of_key(uint16_t(form * 0x1000 + reduced)), scan(d.forms[form], cp))
          << form << " U+" << std::hex << cp;
    }
  }
  for (uint32_t cp = 0x20; cp <= 0x2FFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    std::string text = utf8(cp);
    EXPECT_EQ(is_fence(text), scan(d.fence, cp) != 0) << std::hex << cp;
    EXPECT_EQ(stretches_horizontally(text), scan(d.stretch, cp) != 0) << std::hex << cp;
    EXPECT_EQ(will_auto_transform(text), scan(d.italic, cp) != 0) << std::hex << cp;
  }
  // The loop builds texts of one code point only, so the two-character fence is checked by itself.
  EXPECT_TRUE(is_fence("||"));
}

}  // namespace
}  // namespace lanyx_assets::mathml
