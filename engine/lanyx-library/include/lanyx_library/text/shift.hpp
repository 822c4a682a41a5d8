// Subscript and superscript: the `sub` and `super` elements and the shift
// settings they leave in the text style.
//
// Neither element lays anything out: the paged rule resolves the element's
// settings into a `ShiftSettings` (`show_script`), set as the text
// element's internal script-shift property on the body. Paragraph layout
// reads the innermost settings of a run: with `typographic` it asks the
// font for its own `subs`/`sups` glyphs, otherwise (or where the font has
// none) it scales and moves ordinary glyphs by the font's script metrics or
// the defaults below. Immutable values; any thread.
#pragma once

#include <optional>

#include "lanyx_library/foundations/element_decl.hpp"
#include "lanyx_library/layout/units.hpp"
#include "lanyx_library/text/font/instance.hpp"

namespace lanyx_library::text {

using foundations::Content;
using foundations::StyleChain;

enum class ScriptKind : uint8_t { Sub, Super };

// What a script leaves in the style: `shift` upward and `size`, both in em
// of the text size at the script element (auto: the font's script metrics).
struct ShiftSettings {
  bool typographic = true;
  foundations::Smart<layout::Em> shift;
  foundations::Smart<layout::Em> size;
  ScriptKind kind = ScriptKind::Sub;
  friend bool operator==(const ShiftSettings&, const ShiftSettings&) = default;
  template <class H>
  void hash_into(H& h) const {
    h.write_u8(typographic ? 1 : 0);
    shift.hash_into(h);
    size.hash_into(h);
    h.write_u8(uint8_t(kind));
  }
};
std::string debug_text(const ShiftSettings& s);
std::string debug_text(const std::optional<ShiftSettings>& s);

// The fallbacks for fonts without script metrics (x size, y size, x offset,
// y offset upward, in em).
inline constexpr ScriptMetrics DEFAULT_SUBSCRIPT_METRICS{0.6, 0.6, 0.0, -0.2};
inline constexpr ScriptMetrics DEFAULT_SUPERSCRIPT_METRICS{0.6, 0.6, 0.0, 0.5};

#define LANYX_SCRIPT_FIELDS(F, E)                                                    \
  F(E, SETTABLE, typographic, "typographic", bool, true,                             \
    "Whether to use dedicated glyphs from the font's script feature, if available.") \
  F(E, SETTABLE, baseline, "baseline",                                               \
    ::lanyx_library::foundations::Smart<::lanyx_library::layout::Length>,            \
    ::lanyx_library::foundations::Smart<::lanyx_library::layout::Length>(),          \
    "The downward baseline shift for synthesized scripts.")                          \
  F(E, SETTABLE, size, "size",                                                       \
    ::lanyx_library::foundations::Smart<::lanyx_library::layout::Length>,            \
    ::lanyx_library::foundations::Smart<::lanyx_library::layout::Length>(),          \
    "The font size for synthesized scripts.")                                        \
  F(E, REQUIRED, body, "body", Content, _, "The text to display in the script.")

struct SubElem {
  LANYX_ELEMENT_PAYLOAD(SubElem, LANYX_SCRIPT_FIELDS)
};
struct SuperElem {
  LANYX_ELEMENT_PAYLOAD(SuperElem, LANYX_SCRIPT_FIELDS)
};

// The settings of a script with these resolved fields at the text size of
// `styles`: the baseline negated and both lengths turned into em.
ShiftSettings show_script(const StyleChain& styles, bool typographic,
                          const foundations::Smart<layout::Length>& baseline,
                          const foundations::Smart<layout::Length>& size, ScriptKind kind);
// The settings a `sub` or `super` element stands for under `styles`;
// nullopt for any other element.
std::optional<ShiftSettings> shift_settings_of(const Content& elem, const StyleChain& styles);

}  // namespace lanyx_library::text
