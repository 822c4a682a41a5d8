// Lines along text and highlighted text: `underline`, `overline`, `strike`
// and `highlight`, and the resolved decorations they leave in the text
// style.
//
// None of these elements lays anything out. The paged rule of each resolves
// the element's settings into one `Decoration` (`decoration_of`) and sets a
// one-entry `Decorations` list as the text element's internal decoration
// property on the body; lists of nested elements fold by concatenation,
// outermost first. Paragraph layout draws every entry for every shaped run.
// Decorations hold only absolute values (a highlight's edges stay metrics or
// unresolved lengths, measured per run), so later style changes cannot
// alter them. Elements and decorations are immutable values; any thread.
#pragma once

#include <optional>
#include <variant>
#include <vector>

#include "lanyx_library/foundations/element_decl.hpp"
#include "lanyx_library/layout/geom.hpp"
#include "lanyx_library/text/edges.hpp"
#include "lanyx_library/visualize/stroke.hpp"
#include "lanyx_library/visualize/stroke_sides.hpp"

namespace lanyx_library::text {

using foundations::Content;
using foundations::StyleChain;
using layout::Abs;
using AutoStroke = foundations::Smart<visualize::Stroke<layout::Length>>;
using HighlightRadius = layout::Corners<std::optional<foundations::Rel>>;

// ---- The resolved decorations.

struct DecoUnderline {
  visualize::Stroke<Abs> stroke;
  foundations::Smart<Abs> offset;
  bool evade = true;
  bool background = false;
  friend bool operator==(const DecoUnderline&, const DecoUnderline&) = default;
};
struct DecoStrikethrough {
  visualize::Stroke<Abs> stroke;
  foundations::Smart<Abs> offset;
  bool background = false;
  friend bool operator==(const DecoStrikethrough&, const DecoStrikethrough&) = default;
};
struct DecoOverline {
  visualize::Stroke<Abs> stroke;
  foundations::Smart<Abs> offset;
  bool evade = true;
  bool background = false;
  friend bool operator==(const DecoOverline&, const DecoOverline&) = default;
};
struct DecoHighlight {
  std::optional<visualize::Paint> fill;
  layout::Sides<std::optional<visualize::FixedStroke>> stroke;
  TopEdge top_edge;
  BottomEdge bottom_edge;
  layout::Corners<layout::Rel<Abs>> radius;
  friend bool operator==(const DecoHighlight&, const DecoHighlight&) = default;
};

// Which line, in this order (the index is hashed).
struct DecoLine {
  std::variant<DecoUnderline, DecoStrikethrough, DecoOverline, DecoHighlight> v;
  friend bool operator==(const DecoLine&, const DecoLine&) = default;
};

struct Decoration {
  DecoLine line;
  Abs extent;  // added at both ends of the decorated run
  friend bool operator==(const Decoration&, const Decoration&) = default;
};

// The decoration list of a run: outermost first. One entry is held inline,
// so text under a single decoration allocates nothing for it.
class Decorations {
 public:
  Decorations() = default;
  explicit Decorations(Decoration d) : first_(std::move(d)) {}

  size_t size() const { return first_ ? 1 + rest_.size() : 0; }
  bool empty() const { return !first_; }
  const Decoration& operator[](size_t i) const { return i == 0 ? *first_ : rest_[i - 1]; }
  void push_back(Decoration d);

  friend bool operator==(const Decorations&, const Decorations&) = default;
  // The count, then per entry the line's variant index, its fields in order
  // and the extent.
  void hash_into(lanyx_utils::hash::DynSink& h) const;

 private:
  std::optional<Decoration> first_;
  std::vector<Decoration> rest_;
};

// The outer list's entries, then the inner list's.
Decorations fold(Decorations inner, const Decorations& outer);
std::string debug_text(const Decoration& d);
std::string debug_text(const Decorations& d);

// ---- The elements.

#define LANYX_UNDERLINE_FIELDS(F, E)                                              \
  F(E, SETTABLE_FOLDED, stroke, "stroke", ::lanyx_library::text::AutoStroke,      \
    ::lanyx_library::text::AutoStroke(), "How to stroke the line.")               \
  F(E, SETTABLE, offset, "offset",                                                \
    ::lanyx_library::foundations::Smart<::lanyx_library::layout::Length>,         \
    ::lanyx_library::foundations::Smart<::lanyx_library::layout::Length>(),       \
    "The position of the line relative to the baseline, positive downwards.")     \
  F(E, SETTABLE, extent, "extent", ::lanyx_library::layout::Length,               \
    ::lanyx_library::layout::Length(),                                            \
    "The amount by which to extend the line beyond (or within) the content.")     \
  F(E, SETTABLE, evade, "evade", bool, true,                                      \
    "Whether the line skips sections in which it would collide with the glyphs.") \
  F(E, SETTABLE, background, "background", bool, false,                           \
    "Whether the line is placed behind the content it decorates.")                \
  F(E, REQUIRED, body, "body", Content, _, "The content to decorate.")
#define LANYX_STRIKE_FIELDS(F, E)                                             \
  F(E, SETTABLE_FOLDED, stroke, "stroke", ::lanyx_library::text::AutoStroke,  \
    ::lanyx_library::text::AutoStroke(), "How to stroke the line.")           \
  F(E, SETTABLE, offset, "offset",                                            \
    ::lanyx_library::foundations::Smart<::lanyx_library::layout::Length>,     \
    ::lanyx_library::foundations::Smart<::lanyx_library::layout::Length>(),   \
    "The position of the line relative to the baseline, positive downwards.") \
  F(E, SETTABLE, extent, "extent", ::lanyx_library::layout::Length,           \
    ::lanyx_library::layout::Length(),                                        \
    "The amount by which to extend the line beyond (or within) the content.") \
  F(E, SETTABLE, background, "background", bool, false,                       \
    "Whether the line is placed behind the content.")                         \
  F(E, REQUIRED, body, "body", Content, _, "The content to strike through.")

struct UnderlineElem {
  LANYX_ELEMENT_PAYLOAD(UnderlineElem, LANYX_UNDERLINE_FIELDS)
};
struct OverlineElem {
  LANYX_ELEMENT_PAYLOAD(OverlineElem, LANYX_UNDERLINE_FIELDS)
};
struct StrikeElem {
  LANYX_ELEMENT_PAYLOAD(StrikeElem, LANYX_STRIKE_FIELDS)
};

// The default fill of a highlight: a translucent yellow.
visualize::Paint default_highlight_fill();

#define LANYX_HIGHLIGHT_FIELDS(F, E)                                                             \
  F(E, SETTABLE, fill, "fill", std::optional<::lanyx_library::visualize::Paint>,                 \
    ::lanyx_library::text::default_highlight_fill(), "The color to highlight the text with.")    \
  F(E, SETTABLE_FOLDED, stroke, "stroke", ::lanyx_library::visualize::StrokeSides,               \
    ::lanyx_library::visualize::StrokeSides(), "The highlight's border color.")                  \
  F(E, SETTABLE, top_edge, "top-edge", ::lanyx_library::text::TopEdge,                           \
    ::lanyx_library::text::TopEdge{::lanyx_library::text::TopEdgeMetric::Ascender},              \
    "The top end of the background rectangle.")                                                  \
  F(E, SETTABLE, bottom_edge, "bottom-edge", ::lanyx_library::text::BottomEdge,                  \
    ::lanyx_library::text::BottomEdge{::lanyx_library::text::BottomEdgeMetric::Descender},       \
    "The bottom end of the background rectangle.")                                               \
  F(E, SETTABLE, extent, "extent", ::lanyx_library::layout::Length,                              \
    ::lanyx_library::layout::Length(),                                                           \
    "The amount by which to extend the background to the sides beyond (or within) the content.") \
  F(E, SETTABLE_FOLDED, radius, "radius", ::lanyx_library::text::HighlightRadius,                \
    ::lanyx_library::text::HighlightRadius(), "How much to round the highlight's corners.")      \
  F(E, REQUIRED, body, "body", Content, _, "The content that should be highlighted.")
struct HighlightElem {
  LANYX_ELEMENT_PAYLOAD(HighlightElem, LANYX_HIGHLIGHT_FIELDS)
};

// The decoration an `underline`, `overline`, `strike` or `highlight` element
// stands for under `styles` (each setting the element's own, else the
// styles', else the default); nullopt for any other element.
std::optional<Decoration> decoration_of(const Content& elem, const StyleChain& styles);

}  // namespace lanyx_library::text
