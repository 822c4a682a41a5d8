// The `text` element: as content, a run of characters that stores only its
// string; as a style carrier, the text property table (33 settable
// properties, never stored on an element, and internal properties that only
// built-in show rules set). Everything that measures, shapes or exports text
// reads the properties through the style chain with the getters below or the
// derived settings of text/settings.hpp.
//
// Elements are immutable once built; the process-wide defaults are built once
// and cloned on every read, so any thread may read them.
#pragma once

#include <optional>

#include "lanyx_library/foundations/element_decl.hpp"
#include "lanyx_library/foundations/style.hpp"
#include "lanyx_library/text/case.hpp"
#include "lanyx_library/text/deco.hpp"
#include "lanyx_library/text/props.hpp"
#include "lanyx_library/text/shift.hpp"
#include "lanyx_library/text/smallcaps.hpp"
#include "lanyx_library/visualize/stroke.hpp"

namespace lanyx_library::text {

using foundations::Content;
using foundations::Smart;
using foundations::StyleChain;
using foundations::Styles;

// Auto or none: whether CJK and Latin text get automatic spacing.
struct CjkLatinSpacing {
  // The default member value makes a value-initialised `CjkLatinSpacing{}` mean auto, and the
  // table below relies on that for the property's default.
  bool on = true;  // auto
  friend bool operator==(CjkLatinSpacing, CjkLatinSpacing) = default;
};
// This overload, `into_value` and `hash_into` stand in the type's own namespace, so generic code
// that calls them unqualified finds them by argument-dependent lookup.
std::string debug_text(CjkLatinSpacing v);
foundations::Value into_value(CjkLatinSpacing v);
template <class H>
void hash_into(H& h, CjkLatinSpacing v) {
  // One byte, 1 for auto and 0 for none, drawn from the only member that equality compares, so
  // equal values hash alike.
  h.write_u8(v.on ? 1 : 0);
}

// Internal properties (no script names), by index.
enum class TextInternal : uint8_t {
  // These indices continue the field table's own, counted from zero: the 33 properties take 0 to
  // 32, `body` is 33 and `text` is 34, so 35 is the first free one. A row added to the table moves
  // that boundary, and every value here must move with it, or a public field and an internal cell
  // would share an index.
  SpanOffset = 35,
  WeightDelta = 36,
  ItalicToggle = 37,
  // Nested settings of this cell add up, whereas for `LetterCase` the nearest one replaces those
  // further out.
  Decorations = 38,
  LetterCase = 39,
  SmallCapitals = 40,
  // Read and written through `shift_settings_in` and `set_shift_settings`.
  ScriptShift = 41,
};

// Called from the `font` row's default expression. It must be declared before `TextElem`, where
// the table is expanded; the same goes for `default_fill` and the `fill` row.
FontList default_font_list();
visualize::Paint default_fill();

// Row order matters, because a field's position is its index and the internal cells are numbered
// after the last row. The `PROPERTY_FOLDED` rows (size, costs, features, variations) combine
// nested settings instead of letting the inner one replace the outer. The default of `spacing` is
// in parentheses because braces do not shield a comma from the preprocessor: without them it would
// split into two macro arguments. The type names are mostly unqualified, so the table has to be
// expanded inside this namespace.
#define LANYX_TEXT_FIELDS(F, E)                                                                                    \
  F(E, PROPERTY, font, "font", FontList, default_font_list(), "A font family descriptor or priority list of them.") \
  F(E, PROPERTY, fallback, "fallback", bool, true, "Whether to allow last resort font fallback.")                  \
  F(E, PROPERTY, style, "style", FontStyle, FontStyle::Normal, "The desired font style.")                          \
  F(E, PROPERTY, weight, "weight", FontWeight, FontWeight{400}, "The desired thickness of the font's glyphs.")      \
  F(E, PROPERTY, stretch, "stretch", FontStretch, FontStretch{1000}, "The desired width of the glyphs.")           \
  F(E, PROPERTY_FOLDED, size, "size", TextSize, TextSize{}, "The size of the glyphs.")                             \
  F(E, PROPERTY, fill, "fill", visualize::Paint, default_fill(), "The glyph fill paint.")                          \
  F(E, PROPERTY, stroke, "stroke", std::optional<visualize::Stroke<layout::Length>>, std::nullopt,                 \
    "How to stroke the text.")                                                                                     \
  F(E, PROPERTY, tracking, "tracking", layout::Length, layout::Length{}, "The amount of space between characters.") \
  F(E, PROPERTY, spacing, "spacing", foundations::Rel, (foundations::Rel{layout::Ratio::of(1), layout::Length{}}),  \
    "The amount of space between words.")                                                                          \
  F(E, PROPERTY, cjk_latin_spacing, "cjk-latin-spacing", CjkLatinSpacing, CjkLatinSpacing{},                       \
    "Whether to automatically insert spacing between CJK and Latin characters.")                                   \
  F(E, PROPERTY, baseline, "baseline", layout::Length, layout::Length{}, "An amount to shift the text baseline by.") \
  F(E, PROPERTY, overhang, "overhang", bool, true, "Whether certain glyphs can hang over into the margin.")         \
  F(E, PROPERTY, top_edge, "top-edge", TopEdge, TopEdge{}, "The top end of the conceptual frame around the text.") \
  F(E, PROPERTY, bottom_edge, "bottom-edge", BottomEdge, BottomEdge{},                                             \
    "The bottom end of the conceptual frame around the text.")                                                     \
  F(E, PROPERTY, lang, "lang", Lang, Lang{}, "An ISO 639-1/2/3 language code.")                                    \
  F(E, PROPERTY, region, "region", std::optional<Region>, std::nullopt, "An ISO 3166-1 alpha-2 region code.")      \
  F(E, PROPERTY, script, "script", Smart<WritingScript>, Smart<WritingScript>{}, "The OpenType writing script.")   \
  F(E, PROPERTY, dir, "dir", TextDir, TextDir{}, "The dominant direction for text and inline objects.")            \
  F(E, PROPERTY, hyphenate, "hyphenate", Smart<bool>, Smart<bool>{}, "Whether to hyphenate text.")                 \
  F(E, PROPERTY_FOLDED, costs, "costs", Costs, Costs{}, "The costs of various layout choices.")                   \
  F(E, PROPERTY, kerning, "kerning", bool, true, "Whether to apply kerning.")                                      \
  F(E, PROPERTY, alternates, "alternates", Alternates, Alternates{}, "Whether to apply stylistic alternates.")     \
  F(E, PROPERTY, stylistic_set, "stylistic-set", StylisticSets, StylisticSets{}, "Which stylistic sets to apply.") \
  F(E, PROPERTY, ligatures, "ligatures", bool, true, "Whether standard ligatures are active.")                      \
  F(E, PROPERTY, discretionary_ligatures, "discretionary-ligatures", bool, false,                                  \
    "Whether ligatures that should be used sparingly are active.")                                                 \
  F(E, PROPERTY, historical_ligatures, "historical-ligatures", bool, false,                                        \
    "Whether historical ligatures are active.")                                                                    \
  F(E, PROPERTY, number_type, "number-type", Smart<NumberType>, Smart<NumberType>{},                               \
    "Which kind of numbers / figures to select.")                                                                  \
  F(E, PROPERTY, number_width, "number-width", Smart<NumberWidth>, Smart<NumberWidth>{},                           \
    "The width of numbers / figures.")                                                                             \
  F(E, PROPERTY, slashed_zero, "slashed-zero", bool, false, "Whether to have a slash through the zero glyph.")     \
  F(E, PROPERTY, fractions, "fractions", bool, false, "Whether to turn numbers into fractions.")                   \
  F(E, PROPERTY_FOLDED, features, "features", FontFeatures, FontFeatures{}, "Raw OpenType features to apply.")     \
  F(E, PROPERTY_FOLDED, variations, "variations", FontVariations, FontVariations{},                                \
    "Raw OpenType variation-axis values.")                                                                         \
  F(E, EXTERNAL, body, "body", Content, Content(), "Content in which all text is styled according to the other arguments.") \
  F(E, REQUIRED, text, "text", Str, _, "The text.")

struct TextElem {
  // The expansion brings in the `Field` enumeration and the `VTABLE` that `set_property` uses to
  // address a property.
  LANYX_ELEMENT_PAYLOAD(TextElem, LANYX_TEXT_FIELDS)

  // Content holding a new text element (detached span).
  static Content packed(Str text);
  static Content packed(std::string_view text);
  // Takes a whole code point, not a UTF-8 byte: a plain `char` converts implicitly, so a byte from
  // a multi-byte sequence would compile and yield a different character.
  static Content packed(char32_t c);

  // The internal cells, read along a chain.
  static WeightDelta weight_delta_in(const StyleChain& styles);
  static ItalicToggle italic_toggle_in(const StyleChain& styles);
  // The result is a plain number, so a caller cannot tell an unset offset from one set to the
  // default.
  static size_t span_offset_in(const StyleChain& styles);
  // Nullopt leaves the text as written. With `lower` nested inside `upper`, the inner setting is
  // nearer to the text, so "Ab" comes out as "ab".
  static std::optional<Case> letter_case_in(const StyleChain& styles);
  static std::optional<Smallcaps> small_capitals_in(const StyleChain& styles);
  // The folded decoration list, outermost first.
  static Decorations decorations_in(const StyleChain& styles);
  // The innermost script settings.
  static std::optional<ShiftSettings> shift_settings_in(const StyleChain& styles);

  // Typed setters of the internal cells, for native show rules.
  static void set_weight_delta(Styles& s, WeightDelta v);
  // Like the other setters, this only records the value in `s`; content is affected once those
  // styles are applied to it.
  static void set_italic_toggle(Styles& s, ItalicToggle v);
  static void set_span_offset(Styles& s, size_t v);
  static void set_letter_case(Styles& s, std::optional<Case> v);
  static void set_small_capitals(Styles& s, std::optional<Smallcaps> v);
  // Pass only the entries the calling rule adds. The chain does the folding, so an underline
  // around a strike reads back as underline, then strike; storing a list that is already folded
  // would repeat the outer lines.
  static void set_decorations(Styles& s, Decorations v);
  // A nested script's settings hide the outer ones when read, so nothing accumulates in this cell.
  static void set_shift_settings(Styles& s, std::optional<ShiftSettings> v);
  // A typed setter of a public property.
  template <class T>
  static void set_property(Styles& s, Field f, T value) {
    // The property is identified by the element's vtable plus the field index, the same index
    // space as `TextInternal`. `T` is deduced from the argument and nothing here checks it against
    // the row's type, so pass exactly that type: `FontWeight{700}` for `weight`, since a bare 700
    // would be stored as an `int`.
    foundations::styles::set(s, VTABLE, uint8_t(f), std::move(value));
  }
};

}  // namespace lanyx_library::text
