/*
 * Replaces characters with their styled mathematical forms by searching a constant table keyed by
 * character and style. append_styled turns the variant, bold and italic into an ordered list of
 * styles, takes the first one the table has and writes it as UTF-8; without one the character goes
 * out unchanged. default_italic answers from character ranges alone, without the table.
 */
#include "lanyx_utils/math_alphabet.hpp"

#include "lanyx_utils/str.hpp"

#include <algorithm>
#include <iterator>

namespace lanyx_utils::math_alphabet {
namespace {

struct Form {
  char32_t plain;
  Style style;
  char32_t styled;
  // Bit 0: takes U+FE00 (chancery); bit 1: takes U+FE01 (roundhand).
  uint8_t selectors;
};

// Must be sorted by plain character, then by the style's numeric value, or the binary search in
// find misses entries.
constexpr Form kForms[] = {
#include "math_alphabet_table.inc"
};

constexpr bool before(const Form& f, char32_t c, Style s) {
  return f.plain < c || (f.plain == c && uint8_t(f.style) < uint8_t(s));
}

const Form* find(char32_t c, Style s) {
  auto it = std::lower_bound(std::begin(kForms), std::end(kForms), c,
                             [s](const Form& f, char32_t v) { return before(f, v, s); });
  if (it != std::end(kForms) && it->plain == c && it->style == s) return &*it;
  return nullptr;
}

}  // namespace

std::optional<char32_t> lookup(char32_t c, Style style) {
  if (const Form* f = find(c, style)) return f->styled;
  return std::nullopt;
}

// No variant counts as Serif; any other variant gives false. Small Greek alpha to omega qualifies,
// capital Greek does not.
bool default_italic(char32_t c, std::optional<Variant> variant) {
  if (variant && *variant != Variant::Serif) return false;
  if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z')) return true;
  if (c == U'\u0131' || c == U'\u0237' || c == U'\u2202') return true;
  if (c >= U'\u03B1' && c <= U'\u03C9') return true;
  switch (c) {
    case U'\u03D1':  // theta symbol
    case U'\u03D5':  // phi symbol
    case U'\u03D6':  // pi symbol
    case U'\u03F0':  // kappa symbol
    case U'\u03F1':  // rho symbol
    case U'\u03F5':  // lunate epsilon
      return true;
    default:
      return false;
  }
}

void append_styled(std::string& out, char32_t c, std::optional<Variant> variant, bool bold, bool italic) {
  // Candidate styles, closest first; the plain character ends every list.
  Style tries[4];
  // At most four are filled, by SansSerif with both bold and italic.
  size_t n = 0;
  Variant v = variant.value_or(Variant::Serif);
  switch (v) {
    case Variant::Serif:
      if (bold && italic) tries[n++] = Style::BoldItalic;
      if (bold) tries[n++] = Style::Bold;
      if (italic) tries[n++] = Style::Italic;
      break;
    case Variant::SansSerif:
      if (bold && italic) tries[n++] = Style::SansSerifBoldItalic;
      if (bold) tries[n++] = Style::SansSerifBold;
      if (italic) tries[n++] = Style::SansSerifItalic;
      tries[n++] = Style::SansSerif;
      break;
    case Variant::Fraktur:
      // Italic has no effect here, nor for Monospace and the script variants.
      if (bold) tries[n++] = Style::BoldFraktur;
      tries[n++] = Style::Fraktur;
      break;
    case Variant::Monospace:
      tries[n++] = Style::Monospace;
      break;
    case Variant::DoubleStruck:
      if (italic) tries[n++] = Style::DoubleStruckItalic;
      tries[n++] = Style::DoubleStruck;
      break;
    case Variant::Chancery:
    case Variant::Roundhand:
      if (bold) tries[n++] = Style::BoldScript;
      tries[n++] = Style::Script;
      break;
  }
  for (size_t i = 0; i < n; ++i) {
    const Form* f = find(c, tries[i]);
    // A missing form drops to the next style: bold italic Serif without a BoldItalic entry tries
    // Bold, then Italic.
    if (!f) continue;
    push_utf8(out, f->styled);
    // Chancery and Roundhand share the Script styles, so only the selector after the character
    // tells them apart.
    if (v == Variant::Chancery && (f->selectors & 1)) push_utf8(out, U'\uFE00');
    if (v == Variant::Roundhand && (f->selectors & 2)) push_utf8(out, U'\uFE01');
    return;
  }
  push_utf8(out, c);
}

}  // namespace lanyx_utils::math_alphabet
