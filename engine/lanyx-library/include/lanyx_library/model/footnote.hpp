// Footnotes: `footnote` leaves a numbered marker in the text, linked to its
// entry; `footnote.entry` is one entry of the listing that flow layout makes
// at the foot of the page for every footnote with a content body. A footnote
// whose body is a label repeats the footnote bearing that label: the same
// number, a link to the same entry, no entry of its own.
//
// The entry sits at variant 1 of its footnote's location, so the marker's
// link and the entry meet. Numbers come from the footnote counter at the
// declaration location, read through the introspector and recorded like
// every counter reading. Immutable values; any thread.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "lanyx_library/foundations/element_decl.hpp"
#include "lanyx_library/introspection/location.hpp"
#include "lanyx_library/layout/units.hpp"
#include "lanyx_library/model/numbering.hpp"

namespace lanyx_library::model {

using foundations::Content;

// The note's content, or the label of the footnote this one repeats.
struct FootnoteBody {
  std::variant<Content, foundations::Label> v;
  const Content* content() const { return std::get_if<Content>(&v); }
  const foundations::Label* reference() const { return std::get_if<foundations::Label>(&v); }
  friend bool operator==(const FootnoteBody&, const FootnoteBody&) = default;
  void hash_into(lanyx_utils::hash::DynSink& h) const;
};
foundations::Value into_value(const FootnoteBody& b);

#define LANYX_FOOTNOTE_FIELDS(F, E)                                                                       \
  F(E, SETTABLE, numbering, "numbering", ::lanyx_library::model::Numbering, default_footnote_numbering(), \
    "How to number footnotes.")                                                                           \
  F(E, REQUIRED, body, "body", ::lanyx_library::model::FootnoteBody, _,                                   \
    "The content to put into the footnote, or the label of a footnote to repeat.")
struct FootnoteElem {
  LANYX_ELEMENT_PAYLOAD(FootnoteElem, LANYX_FOOTNOTE_FIELDS)

  // The location of the footnote whose entry this marker stands for: its
  // own for a content body, else the end of the chain of labels (cycles are
  // cut); the error text names what went wrong.
  static diag::StrResult<introspection::Location> declaration_location(const Content& elem, Engine& engine);
  // The marker: the number at the declaration location, linked to the
  // entry.
  static diag::SourceResult<Content> realize(const Content& elem, Engine& engine,
                                             const foundations::StyleChain& styles);
  // "Footnote 3" in the text language: the marker's alternative text.
  static std::string alt_text(const foundations::StyleChain& styles, std::string_view number);
};

// The footnote an entry lists (always a `footnote` element).
struct FootnoteNote {
  Content v;
  friend bool operator==(const FootnoteNote&, const FootnoteNote&) = default;
  void hash_into(lanyx_utils::hash::DynSink& h) const { v.hash_dyn(h); }
};
foundations::Value into_value(const FootnoteNote& n);

#define LANYX_FOOTNOTE_ENTRY_FIELDS(F, E)                                                                            \
  F(E, REQUIRED, note, "note", ::lanyx_library::model::FootnoteNote, _, "The footnote for this entry.")              \
  F(E, SETTABLE, separator, "separator", Content, default_footnote_separator(),                                      \
    "The separator between the document body and the footnote listing.")                                             \
  F(E, SETTABLE, clearance, "clearance", ::lanyx_library::layout::Length, ::lanyx_library::layout::Length::ems(1.0), \
    "The amount of clearance between the document body and the separator.")                                          \
  F(E, SETTABLE, gap, "gap", ::lanyx_library::layout::Length, ::lanyx_library::layout::Length::ems(0.5),             \
    "The gap between footnote entries.")                                                                             \
  F(E, SETTABLE, indent, "indent", ::lanyx_library::layout::Length, ::lanyx_library::layout::Length::ems(1.0),       \
    "The indent of each footnote entry.")
struct FootnoteEntry {
  LANYX_ELEMENT_PAYLOAD(FootnoteEntry, LANYX_FOOTNOTE_ENTRY_FIELDS)

  struct Parts {
    // The number in superscript, linked back to the marker.
    Content number;
    Content body;
  };
  static diag::SourceResult<Parts> realize(const Content& elem, Engine& engine, const foundations::StyleChain& styles);
};

// The empty markers of the HTML target: where a marker stands and where the
// listing goes.
#define LANYX_FOOTNOTE_NO_FIELDS(F, E)
struct FootnoteMarker {
  LANYX_ELEMENT_PAYLOAD(FootnoteMarker, LANYX_FOOTNOTE_NO_FIELDS)
};
struct FootnoteContainer {
  LANYX_ELEMENT_PAYLOAD(FootnoteContainer, LANYX_FOOTNOTE_NO_FIELDS)
};

// Footnote numbers in superscript: `body` in a `super` element with all
// its settings left to the styles.
Content superscript(Content body);

// How deep footnotes may nest in each other's entries before layout cuts
// the chain: a footnote whose entry brings a footnote again (through a show
// rule, say) would otherwise lay out entries without end.
inline constexpr size_t kMaxFootnoteNesting = 32;

}  // namespace lanyx_library::model

namespace lanyx_library::foundations {
std::string debug_text(const model::FootnoteBody& b);
std::string debug_text(const model::FootnoteNote& n);
template <>
struct Cast<model::FootnoteBody> {
  static CastInfo input();
  static bool castable(const Value& v);
  static diag::HintedResult<model::FootnoteBody> from_value(Value v);
};
template <>
struct Cast<model::FootnoteNote> {
  static CastInfo input();
  static bool castable(const Value& v);
  static diag::HintedResult<model::FootnoteNote> from_value(Value v);
};
}  // namespace lanyx_library::foundations
