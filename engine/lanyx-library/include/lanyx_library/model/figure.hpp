// Figures: `figure` wraps content (an image, a table, a listing, anything)
// with an optional caption into a numbered, referenceable and outlinable
// unit; `figure.caption` is its caption.
//
// Realization synthesizes each figure on its own copy: the kind (given, or
// the first image, table or raw element in the body, else image), the
// supplement (the kind's translated name unless given), the counter shared
// by all figures of the kind, and the caption's kind, supplement, numbering,
// counter and the figure's location, so that rules on captions see what
// the figure resolved. Immutable values; any thread.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "lanyx_library/foundations/element_decl.hpp"
#include "lanyx_library/introspection/counter.hpp"
#include "lanyx_library/introspection/location.hpp"
#include "lanyx_library/layout/align.hpp"
#include "lanyx_library/layout/place.hpp"
#include "lanyx_library/layout/units.hpp"
#include "lanyx_library/model/numbering.hpp"
#include "lanyx_library/model/reference.hpp"
#include "lanyx_library/text/lang.hpp"

namespace lanyx_library::model {

using foundations::Content;
using foundations::Smart;

// The kind of a figure: figures of an element's type, or a custom kind
// named by a string. All figures of one kind share a counter.
struct FigureKind {
  std::variant<foundations::Element, lanyx_utils::Str> v;
  const foundations::Element* elem() const { return std::get_if<foundations::Element>(&v); }
  const lanyx_utils::Str* name() const { return std::get_if<lanyx_utils::Str>(&v); }
  friend bool operator==(const FigureKind&, const FigureKind&) = default;
  void hash_into(lanyx_utils::hash::DynSink& h) const;
};
// The element's function or the string.
foundations::Value into_value(const FigureKind& k);
std::string debug_text(const FigureKind& k);

// A figure's caption: always a `figure.caption` element.
struct Caption {
  Content v;
  friend bool operator==(const Caption&, const Caption&) = default;
  void hash_into(lanyx_utils::hash::DynSink& h) const { v.hash_dyn(h); }
};
foundations::Value into_value(const Caption& c);
std::string debug_text(const Caption& c);

using FigurePlacement = std::optional<Smart<layout::VAlignment>>;

#define LANYX_FIGURE_FIELDS(F, E)                                                                  \
  F(E, REQUIRED, body, "body", Content, _, "The content of the figure.")                           \
  F(E, SETTABLE, alt, "alt", std::optional<lanyx_utils::Str>, std::nullopt,                        \
    "An alternative description of the figure.")                                                   \
  F(E, SETTABLE, placement, "placement", ::lanyx_library::model::FigurePlacement, std::nullopt,    \
    "The figure's placement on the page.")                                                         \
  F(E, SETTABLE, scope, "scope", ::lanyx_library::layout::PlacementScope,                          \
    ::lanyx_library::layout::PlacementScope::Column,                                               \
    "Relative to which containing scope the figure is placed.")                                    \
  F(E, SETTABLE, caption, "caption", std::optional<::lanyx_library::model::Caption>, std::nullopt, \
    "The figure's caption.")                                                                       \
  F(E, SETTABLE, kind, "kind", Smart<::lanyx_library::model::FigureKind>,                          \
    Smart<::lanyx_library::model::FigureKind>(), "The kind of figure this is.")                    \
  F(E, SETTABLE, supplement, "supplement", ::lanyx_library::model::SupplementField,                \
    ::lanyx_library::model::SupplementField(), "The figure's supplement.")                         \
  F(E, SETTABLE, numbering, "numbering", std::optional<::lanyx_library::model::Numbering>,         \
    default_figure_numbering(), "How to number the figure.")                                       \
  F(E, SETTABLE, gap, "gap", ::lanyx_library::layout::Length,                                      \
    ::lanyx_library::layout::Length::ems(0.65), "The vertical gap between the body and caption.")  \
  F(E, SETTABLE, outlined, "outlined", bool, true,                                                 \
    "Whether the figure should appear in an outline of figures.")                                  \
  F(E, SYNTHESIZED, counter, "counter", std::optional<::lanyx_library::introspection::Counter>, _, \
    "The counter of the figure's kind.")
struct FigureElem {
  LANYX_ELEMENT_PAYLOAD(FigureElem, LANYX_FIGURE_FIELDS)
  // The text locale in which the figure was synthesized (for tagged PDF).
  std::optional<text::Locale> locale;

  // The separator of the figure's caption, or the language's when it has
  // none.
  static Content resolve_separator(const Content& elem, const foundations::StyleChain& styles);
};

#define LANYX_FIGURE_CAPTION_FIELDS(F, E)                                                          \
  F(E, SETTABLE, position, "position", ::lanyx_library::layout::OuterVAlignment,                   \
    ::lanyx_library::layout::OuterVAlignment::Bottom, "The caption's position in the figure.")     \
  F(E, SETTABLE, separator, "separator", Smart<Content>, Smart<Content>(),                         \
    "The separator which will appear between the number and body.")                                \
  F(E, REQUIRED, body, "body", Content, _, "The caption's body.")                                  \
  F(E, SYNTHESIZED, kind, "kind", ::lanyx_library::model::FigureKind, _, "The figure's kind.")     \
  F(E, SYNTHESIZED, supplement, "supplement", std::optional<Content>, _,                           \
    "The figure's supplement.")                                                                    \
  F(E, SYNTHESIZED, numbering, "numbering", std::optional<::lanyx_library::model::Numbering>, _,   \
    "How to number the figure.")                                                                   \
  F(E, SYNTHESIZED, counter, "counter", std::optional<::lanyx_library::introspection::Counter>, _, \
    "The counter for the figure.")
struct FigureCaption {
  LANYX_ELEMENT_PAYLOAD(FigureCaption, LANYX_FIGURE_CAPTION_FIELDS)
  // The location of the figure owning the caption, set by its synthesis.
  std::optional<introspection::Location> figure_location;

  // Supplement, number, separator and body when the figure is numbered and
  // has a supplement; the body alone otherwise.
  static diag::SourceResult<Content> realize(const Content& elem, Engine& engine,
                                             const foundations::StyleChain& styles);
  // The caption's separator: its own content, else the styles', else the
  // language's.
  static Content resolve_separator(const Content& elem, const foundations::StyleChain& styles);
  // The separator an auto separator becomes in these styles.
  static Content local_separator_in(const foundations::StyleChain& styles);
};

}  // namespace lanyx_library::model

namespace lanyx_library::foundations {
template <>
struct Cast<model::FigureKind> {
  static CastInfo input();
  static bool castable(const Value& v);
  static diag::HintedResult<model::FigureKind> from_value(Value v);
};
template <>
struct Cast<model::Caption> {
  static CastInfo input();
  static bool castable(const Value& v);
  static diag::HintedResult<model::Caption> from_value(Value v);
};
}  // namespace lanyx_library::foundations
