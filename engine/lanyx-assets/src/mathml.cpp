/*
 * Answers questions about operator texts from constant sorted tables. A category lookup decodes
 * the UTF-8 text, settles a few special characters directly, and packs the form and a reduced
 * character code into a 16-bit key for a binary search over ranges. The resulting category, 0 when
 * nothing matches, indexes the record table. The fence, italic and stretch tests share the decoder
 * but search tables of their own, so every searched table must stay sorted.
 */
#include "lanyx_assets/mathml.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "lanyx_utils/panic.hpp"

namespace lanyx_assets::mathml {

namespace {

// One entry covers 1 to 16 consecutive keys of one category. With len_code 0x53 it covers key to
// key + 3, and code 5 stands for category 7.
struct RangeEntry {
  uint16_t key;
  uint8_t len_code;  // length - 1 in the low four bits, the category code above
  uint8_t zero;
};
static_assert(sizeof(RangeEntry) == 4);

// Half-open, from start up to but not including start + len, whereas CharRange below includes its
// last character.
struct FenceRange {
  char32_t start;
  uint8_t len;
};
struct CharRange {
  char32_t first, last;
};

#include "mathml_tables.inc"

constexpr double kThick = 5.0 / 18.0;
constexpr double kMedium = 4.0 / 18.0;
constexpr double kThin = 3.0 / 18.0;
constexpr uint8_t S = OperatorInfo::kStretchy, Y = OperatorInfo::kSymmetric, L = OperatorInfo::kLargeop,
                  M = OperatorInfo::kMovablelimits;
constexpr uint8_t kIn = uint8_t(Form::Infix), kPre = uint8_t(Form::Prefix), kPost = uint8_t(Form::Postfix),
                  kNone = OperatorInfo::kNoForm;

// Indexed by category, so the order is fixed. Categories 0 and 1 hold equal records, but only 0
// means "not found" and lets `of` try other forms.
constexpr OperatorInfo kCategories[15] = {
    {kThick, kThick, 0, kNone},
    {kThick, kThick, 0, kNone},
    {kThick, kThick, S, kIn},
    {kMedium, kMedium, 0, kIn},
    {kThin, kThin, 0, kIn},
    {0, 0, 0, kPre},
    {0, 0, 0, kPost},
    {0, 0, S | Y, kPre},
    {0, 0, S | Y, kPost},
    {kThin, kThin, Y | L, kPre},
    {0, 0, S, kPost},
    {kThin, kThin, Y | L | M, kPre},
    {0, 0, 0, kIn},
    {kThin, 0, 0, kPre},
    {0, kThin, 0, kIn},
};

// The category each 4-bit code of the range table stands for; 255: no code.
constexpr uint8_t kCategoryOfCode[16] = {2, 5, 6, 255, 3, 7, 8, 255, 4, 9, 10, 255, 12, 11, 255, 255};

// The code points of UTF-8 text; nothing past four of them is needed.
struct Chars {
  std::array<char32_t, 4> cp{};
  size_t count = 0;
  size_t utf16 = 0;
  bool valid = true;
};

// Stops at a bad lead byte or a truncated sequence with valid = false, and after four code points.
// Empty text is valid with both counts 0.
Chars decode(std::string_view text) {
  Chars out;
  size_t i = 0;
  while (i < text.size() && out.count < out.cp.size()) {
    auto b = static_cast<unsigned char>(text[i]);
    size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > text.size()) {
      out.valid = false;
      return out;
    }
    char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    // Each further byte adds six bits: E2 88 82 goes from 0x2 to 0x88 to 0x2202.
    for (size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out.cp[out.count++] = c;
    out.utf16 += c > 0xFFFF ? 2 : 1;
    i += n;
  }
  if (i < text.size()) out.utf16 = SIZE_MAX;  // longer than any operator
  return out;
}

bool in_ranges(std::span<const CharRange> ranges, char32_t c) {
  // Finds the first range starting above c. As the ranges are sorted and disjoint, only the one
  // before it can hold c.
  auto it =
      std::upper_bound(ranges.begin(), ranges.end(), c, [](char32_t v, const CharRange& r) { return v < r.first; });
  return it != ranges.begin() && c <= std::prev(it)->last;
}

}  // namespace

std::span<const OperatorInfo> categories() { return kCategories; }

std::optional<char32_t> map_two_ascii_chars(std::string_view text) {
  if (text.size() != 2) return std::nullopt;
  for (size_t i = 0; i < std::size(kTwoCharOperators); ++i) {
    // The position in the table is the code, so reordering the table would break the range and
    // fence entries keyed by it.
    if (kTwoCharOperators[i] == text) return char32_t(0x320 + i);
  }
  return std::nullopt;
}

uint8_t category_of_key(uint16_t key) {
  auto it = std::upper_bound(std::begin(kRanges), std::end(kRanges), key,
                             [](uint16_t k, const RangeEntry& e) { return k < e.key; });
  if (it == std::begin(kRanges)) return 0;
  const RangeEntry& e = *std::prev(it);
  if (key > e.key + (e.len_code & 0x0F)) return 0;
  uint8_t category = kCategoryOfCode[e.len_code >> 4];
  // Returning 255 would make `of` index far beyond the 15 records.
  if (category == 255) lanyx_utils::panic("internal error: entered unreachable code");
  return category;
}

uint8_t OperatorInfo::get_operator_category(std::string_view text, Form form) {
  Chars chars = decode(text);
  // Also rejects empty text, and an overlay on a character above U+FFFF, which makes three UTF-16
  // units.
  if (!chars.valid || (chars.utf16 != 1 && chars.utf16 != 2)) return 0;
  char32_t key_char;
  if (chars.utf16 == 2 && chars.count == 1) {
    char32_t c = chars.cp[0];
    return form == Form::Postfix && (c == 0x1EEF0 || c == 0x1EEF1) ? 10 : 0;
  }
  if (chars.count == 2) {
    // A combining overlay (a slash or a vertical bar) keeps the base's
    // category.
    if (chars.cp[1] == 0x0338 || chars.cp[1] == 0x20D2) {
      key_char = chars.cp[0];
    } else if (auto code = map_two_ascii_chars(text)) {
      key_char = *code;
    } else {
      return 0;
    }
  } else {
    key_char = chars.cp[0];
    // That block holds the codes of the two-character operators.
    if (key_char >= 0x320 && key_char <= 0x3FF) return 0;
  }

  // Categories 1, 13 and 14 have no code in the range table, so they can only come from here.
  switch (form) {
    case Form::Prefix:
      if (key_char == 0x2145 || key_char == 0x2146 || key_char == 0x2202 || key_char == 0x221A || key_char == 0x221B ||
          key_char == 0x221C)
        return 13;
      break;
    case Form::Infix:
      if (key_char == ',' || key_char == ':' || key_char == ';') return 14;
      if (key_char == '|' || key_char == 0x223C) return 1;
      break;
    case Form::Postfix:
      break;
  }

  // Moves U+2000..U+2BFF down to 0x400..0xFFF, right behind the characters kept as they are.
  // Twelve bits then suffice and the form sits above them: U+2202 as postfix (2) gives key 0x2602.
  uint32_t reduced;
  if (key_char < 0x400) {
    reduced = key_char;
  } else if (key_char >= 0x2000 && key_char <= 0x2BFF) {
    reduced = key_char - 0x1C00;
  } else {
    return 0;
  }
  return category_of_key(uint16_t(uint32_t(form) * 0x1000 + reduced));
}

// If no form matches either, category 0 still yields a usable record with thick spacing on both
// sides.
const OperatorInfo& OperatorInfo::of(std::string_view text, Form form, bool explicit_form) {
  uint8_t category = get_operator_category(text, form);
  if (category == 0 && !explicit_form) {
    for (Form f : {Form::Infix, Form::Postfix, Form::Prefix}) {
      category = get_operator_category(text, f);
      if (category != 0) break;
    }
  }
  return kCategories[category];
}

bool is_fence(std::string_view text) {
  char32_t c;
  if (auto code = map_two_ascii_chars(text)) {
    c = *code;
  } else {
    Chars chars = decode(text);
    if (!chars.valid || chars.count != 1 || chars.utf16 == SIZE_MAX) return false;
    c = chars.cp[0];
  }
  auto it = std::upper_bound(std::begin(kFences), std::end(kFences), c,
                             [](char32_t v, const FenceRange& r) { return v < r.start; });
  return it != std::begin(kFences) && c < std::prev(it)->start + std::prev(it)->len;
}

bool will_auto_transform(std::string_view text) {
  Chars chars = decode(text);
  return chars.valid && chars.count == 1 && chars.utf16 != SIZE_MAX && in_ranges(kItalic, chars.cp[0]);
}

bool stretches_horizontally(std::string_view text) {
  Chars chars = decode(text);
  if (!chars.valid || chars.count != 1 || chars.utf16 == SIZE_MAX) return false;
  char32_t c = chars.cp[0];
  // The sorted table holds 16-bit values, so a larger character must be settled before the cast
  // cuts it: 0x1EEF0 would be looked up as 0xEEF0.
  if (c > 0xFFFF) return c == kStretchHAstral[0] || c == kStretchHAstral[1];
  return std::binary_search(std::begin(kStretchH), std::end(kStretchH), uint16_t(c));
}

}  // namespace lanyx_assets::mathml
