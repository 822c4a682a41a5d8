// Bullet lists, numbered lists and term lists, with their items.
//
// Markup items evaluate to single items that realization groups into one
// list; calling `list`, `enum` or `terms` builds one from its arguments. Each
// list kind carries a nesting property down to nested content, set only by
// its layout and never by scripts: the bullet-list depth (summed), the
// numbers of the enclosing enumeration items (concatenated, outermost first)
// and the term-list flag. Paragraph layout reads them for the first-line
// indent. The default marker list, numbering and separator are built once and
// shared.
#pragma once

#include <vector>

#include "lanyx_library/foundations/element_decl.hpp"
#include "lanyx_library/foundations/style.hpp"
#include "lanyx_library/layout/align.hpp"
#include "lanyx_library/layout/units.hpp"
#include "lanyx_library/model/counts.hpp"
#include "lanyx_library/model/numbering.hpp"

namespace lanyx_library::model {

using foundations::Content;
using foundations::Smart;
using layout::Length;

// How bullet-list items are introduced: markers used in turn by nesting
// depth (never empty), or a function from the depth to a marker.
class ListMarker {
 public:
  explicit ListMarker(std::vector<Content> markers) : v_(std::move(markers)) {}
  explicit ListMarker(foundations::Func f) : v_(std::move(f)) {}
  const std::vector<Content>* markers() const { return std::get_if<std::vector<Content>>(&v_); }
  const foundations::Func* func() const { return std::get_if<foundations::Func>(&v_); }
  // The marker at `depth`: the entry at depth modulo their count, or the
  // function's result shown as content.
  diag::SourceResult<Content> resolve(Engine& engine, const foundations::StyleChain& styles,
                                      uint64_t depth) const;
  friend bool operator==(const ListMarker& a, const ListMarker& b);
  void hash_into(lanyx_utils::hash::DynSink& h) const;

 private:
  std::variant<std::vector<Content>, foundations::Func> v_;
};
// "•", "‣", "–", built once.
ListMarker default_list_marker();
foundations::Value into_value(const ListMarker& m);
std::string debug_text(const ListMarker& m);

// The alignment of markers and numbers: the end, without vertical part.
inline layout::Alignment default_marker_align() { return layout::Alignment::kEnd; }

#define LANYX_LIST_FIELDS(F, E)                                                           \
  F(E, SETTABLE, tight, "tight", bool, true, "Whether the items are spaced tightly.")     \
  F(E, SETTABLE, marker, "marker", ListMarker, default_list_marker(),                     \
    "The marker that introduces each item.")                                              \
  F(E, SETTABLE, indent, "indent", Length, Length{}, "The indent of each item.")          \
  F(E, SETTABLE, body_indent, "body-indent", Length, Length::ems(0.5),                    \
    "The spacing between the marker and the body of each item.")                          \
  F(E, SETTABLE, spacing, "spacing", Smart<Length>, Smart<Length>(),                      \
    "The spacing between the items.")                                                     \
  F(E, SETTABLE, marker_align, "marker-align", layout::Alignment, default_marker_align(), \
    "The alignment of the markers.")                                                      \
  F(E, VARIADIC, children, "children", std::vector<Content>, _, "The bullet list's children.")
struct ListElem {
  LANYX_ELEMENT_PAYLOAD(ListElem, LANYX_LIST_FIELDS)
  // The internal nesting depth (index 7): the sum along the chain.
  static constexpr uint8_t kDepth = 7;
  static uint64_t depth_in(const foundations::StyleChain& styles);
  // One more level of nesting, for an item's body.
  static foundations::Style depth_step();
};

#define LANYX_LIST_ITEM_FIELDS(F, E) F(E, REQUIRED, body, "body", Content, _, "The item's body.")
struct ListItem {
  LANYX_ELEMENT_PAYLOAD(ListItem, LANYX_LIST_ITEM_FIELDS)
};

#define LANYX_ENUM_FIELDS(F, E)                                                           \
  F(E, SETTABLE, tight, "tight", bool, true, "Whether the items are spaced tightly.")     \
  F(E, SETTABLE, numbering, "numbering", Numbering, default_enum_numbering(),             \
    "How to number the items.")                                                           \
  F(E, SETTABLE, start, "start", Smart<Unsigned>, Smart<Unsigned>(),                      \
    "Which number to start the list with.")                                               \
  F(E, SETTABLE, full, "full", bool, false,                                               \
    "Whether to display the full numbering, with all parent numbers.")                    \
  F(E, SETTABLE, reversed, "reversed", bool, false, "Whether to reverse the numbering.")  \
  F(E, SETTABLE, indent, "indent", Length, Length{}, "The indent of each item.")          \
  F(E, SETTABLE, body_indent, "body-indent", Length, Length::ems(0.5),                    \
    "The space between the numbering and the body of each item.")                         \
  F(E, SETTABLE, spacing, "spacing", Smart<Length>, Smart<Length>(),                      \
    "The spacing between the items.")                                                     \
  F(E, SETTABLE, number_align, "number-align", layout::Alignment, default_marker_align(), \
    "The alignment of the numbers.")                                                      \
  F(E, VARIADIC, children, "children", std::vector<Content>, _, "The numbered list's items.")
struct EnumElem {
  LANYX_ELEMENT_PAYLOAD(EnumElem, LANYX_ENUM_FIELDS)
  // The internal numbers of the enclosing items (index 10), outermost first.
  static constexpr uint8_t kParents = 10;
  static foundations::NumberList parents_in(const foundations::StyleChain& styles);
  static foundations::Style parent(uint64_t number);

  // The labels of the items, in order: the numbers each item is shown with
  // (the parents first when `full`), following `start`, `reversed` and the
  // items' own numbers.
  std::vector<std::vector<uint64_t>> numbers(const foundations::StyleChain& styles) const;
  // One item's label: a pattern formats all numbers when `full`, else the
  // last one at the nesting level; a function gets them as arguments.
  diag::SourceResult<Content> label(Engine& engine, const foundations::StyleChain& styles,
                                    std::span<const uint64_t> numbers, Span span) const;
};

#define LANYX_ENUM_ITEM_FIELDS(F, E)                                              \
  F(E, POSITIONAL_SETTABLE, number, "number", Smart<Unsigned>, Smart<Unsigned>(), \
    "The item's number.")                                                         \
  F(E, REQUIRED, body, "body", Content, _, "The item's body.")
struct EnumItem {
  LANYX_ELEMENT_PAYLOAD(EnumItem, LANYX_ENUM_ITEM_FIELDS)
};

// A weak horizontal spacing of 0.6em, built once.
Content default_term_separator();

#define LANYX_TERMS_FIELDS(F, E)                                                      \
  F(E, SETTABLE, tight, "tight", bool, true, "Whether the items are spaced tightly.") \
  F(E, SETTABLE, separator, "separator", Content, default_term_separator(),           \
    "The separator between the item and the description.")                            \
  F(E, SETTABLE, indent, "indent", Length, Length{}, "The indentation of each item.") \
  F(E, SETTABLE, hanging_indent, "hanging-indent", Length, Length::ems(2),            \
    "The hanging indent of the description.")                                         \
  F(E, SETTABLE, spacing, "spacing", Smart<Length>, Smart<Length>(),                  \
    "The spacing between the items.")                                                 \
  F(E, VARIADIC, children, "children", std::vector<Content>, _, "The term list's children.")
struct TermsElem {
  LANYX_ELEMENT_PAYLOAD(TermsElem, LANYX_TERMS_FIELDS)
  // The internal term-list flag (index 6).
  static constexpr uint8_t kInTermList = 6;
  static bool in_term_list_in(const foundations::StyleChain& styles);
  static foundations::Style in_term_list();
};

#define LANYX_TERM_ITEM_FIELDS(F, E)                                               \
  F(E, REQUIRED, term, "term", Content, _, "The term described by the list item.") \
  F(E, REQUIRED, description, "description", Content, _, "The description of the term.")
struct TermItem {
  LANYX_ELEMENT_PAYLOAD(TermItem, LANYX_TERM_ITEM_FIELDS)
};

// The spacing between items: `spacing` when it is a length, else the
// paragraph leading for tight lists and the paragraph spacing for wide ones.
Length item_spacing(const Smart<Length>& spacing, bool tight,
                    const foundations::StyleChain& styles);

// An item with `styles` applied to its body (to both term and description of
// a term item), copied first when shared: what grouping does to the styles
// an item carries beyond those of its list.
Content list_item_styled(const Content& item, foundations::Styles styles);

// Whether content lies inside a list item, enumeration item or term item.
bool in_list(const foundations::StyleChain& styles);

}  // namespace lanyx_library::model

namespace lanyx_library::foundations {
template <>
struct Cast<model::ListMarker> {
  static CastInfo input();
  static bool castable(const Value& v);
  static diag::HintedResult<model::ListMarker> from_value(Value v);
};
}  // namespace lanyx_library::foundations
