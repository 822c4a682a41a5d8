// Math styles: the math size and alphabet variants that the equation's
// internal style properties hold, the fourteen style functions that set
// them, and the two size rules the math layout applies to fractions and
// scripts.
#pragma once

#include <cstdint>
#include <string>

#include "lanyx_library/foundations/func.hpp"
#include "lanyx_library/foundations/styles.hpp"

namespace lanyx_library::foundations {
class StyleChain;
}

namespace lanyx_library::math {

// The size math is set at, smallest first: the numeric order is the size
// order.
enum class MathSize : uint8_t { ScriptScript, Script, Text, Display };
std::string debug_text(MathSize v);
template <class H>
void hash_into(H& h, MathSize v) {
  h.write_u8(uint8_t(v));
}

// The Unicode mathematical alphabet letters are mapped to.
enum class AlphabetVariant : uint8_t { Plain, Fraktur, SansSerif, Monospace, DoubleStruck, Chancery, Roundhand };
std::string debug_text(AlphabetVariant v);
template <class H>
void hash_into(H& h, AlphabetVariant v) {
  h.write_u8(uint8_t(v));
}

// The size of numerators, denominators and table cells, and the size of
// scripts, limits and under/over annotations, under the innermost size of
// the chain.
foundations::Styles style_for_numerator(const foundations::StyleChain& styles);
foundations::Styles style_for_superscript(const foundations::StyleChain& styles);

// The style functions, in the module's order (`upright` ... `sscript`).
extern const foundations::NativeFuncData kUpright, kBold, kItalic, kSerif, kSans, kScr, kCal, kFrak, kMono, kBb,
    kDisplay, kInline, kScript, kSscript;

}  // namespace lanyx_library::math
