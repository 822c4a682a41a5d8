#include "lanyx_utils/math_class.hpp"

#include <algorithm>
#include <array>
#include <iterator>

namespace lanyx_utils::math_class {
namespace {

struct Range {
  char32_t first;
  char32_t last;
  MathClass cls;
};

constexpr Range kTable[] = {
#include "math_class_table.inc"
};

static_assert(std::is_sorted(std::begin(kTable), std::end(kTable),
                             [](const Range& a, const Range& b) { return a.last < b.first; }));

constexpr std::optional<MathClass> lookup(char32_t c) {
  // Overrides of the table, for how these read in formulas: "." and "/" and
  // the ellipses are plain symbols, ":" relates ("f: A -> B"), and a few
  // delimiters and operators the table leaves out or mislabels.
  switch (c) {
    case U'.':
    case U'/':
    case U'\u22A5':
    case U'\u22EE':
    case U'\u22EF':
    case U'\u22F0':
    case U'\u22F1':
      return MathClass::Normal;
    case U':':
      return MathClass::Relation;
    case U'\u060C':
      return MathClass::Punctuation;
    case U'\u214B':
    case U'\u27C7':
      return MathClass::Binary;
    // The plus and minus signs are unary or binary by context (Unicode's
    // math class "vary"), the not signs unary (its class "unary"); the TeX
    // table knows neither class and calls them binary or ordinary.
    case U'+':
    case U'-':
    case U'\u00B1':
    case U'\u2212':
    case U'\u2213':
      return MathClass::Vary;
    case U'\u00AC':
    case U'\u2310':
      return MathClass::Unary;
    case U'\u23B0':
    case U'\u27C5':
      return MathClass::Opening;
    case U'\u23B1':
    case U'\u27C6':
      return MathClass::Closing;
    default:
      break;
  }
  auto it =
      std::lower_bound(std::begin(kTable), std::end(kTable), c, [](const Range& r, char32_t v) { return r.last < v; });
  if (it != std::end(kTable) && it->first <= c) return it->cls;
  return std::nullopt;
}

// ASCII, by far the most frequent in formulas, without the search.
constexpr auto kAscii = [] {
  std::array<std::optional<MathClass>, 128> out{};
  for (char32_t c = 0; c < 128; ++c) out[c] = lookup(c);
  return out;
}();

}  // namespace

std::optional<MathClass> default_math_class(char32_t c) { return c < 128 ? kAscii[c] : lookup(c); }

}  // namespace lanyx_utils::math_class
