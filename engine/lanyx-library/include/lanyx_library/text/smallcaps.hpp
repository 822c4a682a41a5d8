// Small capitals: the `smallcaps` element and the setting its paged rule
// leaves in the text style, which the text's OpenType feature list turns
// into "smcp" (and "c2sc" for `All`). Immutable values; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "lanyx_library/foundations/element_decl.hpp"

namespace lanyx_library::text {

enum class Smallcaps : uint8_t { Minuscules, All };
std::string debug_text(Smallcaps v);
template <class H>
void hash_into(H& h, Smallcaps v) {
  h.write_u8(uint8_t(v));
}

#define LANYX_SMALLCAPS_FIELDS(F, E)                                     \
  F(E, SETTABLE, all, "all", bool, false,                                \
    "Whether to turn uppercase letters into small capitals as well.")    \
  F(E, REQUIRED, body, "body", ::lanyx_library::foundations::Content, _, \
    "The content to display in small capitals.")
struct SmallcapsElem {
  LANYX_ELEMENT_PAYLOAD(SmallcapsElem, LANYX_SMALLCAPS_FIELDS)
  // The setting the element stands for under `styles`.
  Smallcaps setting(const foundations::StyleChain& styles) const {
    return get_all(styles) ? Smallcaps::All : Smallcaps::Minuscules;
  }
};

}  // namespace lanyx_library::text
