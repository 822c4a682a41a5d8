// Outlines: a generated list of the outlinable elements of a document (a
// table of contents by default), its entries, and the invisible prefix
// records by which the entries of one outline line up their numbers.
//
// An outline gathers its entries anew on every layout attempt through a
// recorded query, so it settles with the compile's repeated attempts. Prefix
// records written in one attempt are read in the next; the reduction of an
// outline's records into per-level widths is memoised on their hash.
#pragma once

#include <optional>
#include <variant>
#include <vector>

#include "lanyx_library/foundations/element_decl.hpp"
#include "lanyx_library/foundations/selector.hpp"
#include "lanyx_library/introspection/location.hpp"
#include "lanyx_library/layout/units.hpp"
#include "lanyx_library/model/counts.hpp"

namespace lanyx_library::model {

using foundations::Content;
using foundations::Smart;
using lanyx_syntax::Span;

// The indent of entries: a relative length per nesting level, or a function
// of the nesting level (from 0) giving a relative length.
struct OutlineIndent {
  std::variant<foundations::Rel, foundations::Func> v;
  friend bool operator==(const OutlineIndent& a, const OutlineIndent& b);
  void hash_into(lanyx_utils::hash::DynSink& h) const;
};
foundations::Value into_value(const OutlineIndent& i);
std::string debug_text(const OutlineIndent& i);

foundations::LocatableSelector default_outline_target();

#define LANYX_OUTLINE_FIELDS(F, E)                                                               \
  F(E, SETTABLE, title, "title", Smart<std::optional<Content>>, Smart<std::optional<Content>>(), \
    "The title of the outline.")                                                                 \
  F(E, SETTABLE, target, "target", foundations::LocatableSelector, default_outline_target(),     \
    "The type of element to include in the outline.")                                            \
  F(E, SETTABLE, depth, "depth", std::optional<Positive>, std::nullopt,                          \
    "The maximum level up to which elements are included in the outline.")                       \
  F(E, SETTABLE, indent, "indent", Smart<OutlineIndent>, Smart<OutlineIndent>(),                 \
    "How to indent the outline's entries.")
struct OutlineElem {
  LANYX_ELEMENT_PAYLOAD(OutlineElem, LANYX_OUTLINE_FIELDS)
};

// The default fill between an entry's body and its page number.
Content default_outline_fill();

#define LANYX_OUTLINE_ENTRY_FIELDS(F, E)                                                  \
  F(E, REQUIRED, level, "level", Positive, _, "The nesting level of this outline entry.") \
  F(E, REQUIRED, element, "element", Content, _, "The element this entry refers to.")     \
  F(E, SETTABLE, fill, "fill", std::optional<Content>,                                    \
    std::optional<Content>(default_outline_fill()),                                       \
    "Content to fill the space between the title and the page number.")
struct OutlineEntry {
  LANYX_ELEMENT_PAYLOAD(OutlineEntry, LANYX_OUTLINE_ENTRY_FIELDS)
  // The hidden property naming the enclosing outline (index 3).
  static constexpr uint8_t kParent = 3;
  static std::optional<Content> parent_in(const foundations::StyleChain& styles);

  // The element's outline capability, or "cannot outline {name}".
  diag::StrResult<const foundations::OutlinableOps*> outlinable() const;
  // The element's location, or why it has none.
  diag::HintedResult<introspection::Location> element_location() const;
  // The element's number (with a figure's supplement), none when unnumbered.
  diag::SourceResult<std::optional<Content>> prefix(Engine& engine,
                                                    const foundations::StyleChain& styles,
                                                    Span span) const;
  // The page number of the element, in its page's numbering.
  diag::SourceResult<Content> page(Engine& engine, const foundations::StyleChain& styles,
                                   Span span) const;
  diag::SourceResult<Content> body() const;
  // The body, the fill (or 1fr of spacing) and the page number.
  diag::SourceResult<Content> inner(Engine& engine, const foundations::StyleChain& styles,
                                    Span span) const;
  // Prefix and inner content laid out so that prefixes of one outline line
  // up and the inner content wraps under its first line.
  diag::SourceResult<Content> indented(Engine& engine, const foundations::StyleChain& styles,
                                       Span span, std::optional<Content> prefix, Content inner,
                                       layout::Length gap) const;
  diag::SourceResult<Content> build_inner(const foundations::StyleChain& styles, Content body,
                                          Content page) const;
};

// An invisible record of one entry's prefix width; its key is the location
// of the outline the entry belongs to.
#define LANYX_PREFIX_INFO_FIELDS(F, E) \
  F(E, REQUIRED, key, "key", introspection::Location, _, "The location of the outline.")
struct PrefixInfo {
  LANYX_ELEMENT_PAYLOAD(PrefixInfo, LANYX_PREFIX_INFO_FIELDS)
  layout::Abs width;
  uint64_t level = 1;
};

// One gathered element: its entry, its level and whether it is listed.
struct GatheredEntry {
  Content entry;
  uint64_t level;
  bool included;
};
struct OutlineNode {
  Content entry;
  uint64_t level;
  std::vector<OutlineNode> children;
};

// The elements the outline's target finds, in document order; "cannot
// outline {name}" for one without the outline capability.
diag::SourceResult<std::vector<GatheredEntry>> realize_iter(const Content& outline, Engine& engine,
                                                            const foundations::StyleChain& styles);
// The listed entries, in order.
diag::SourceResult<std::vector<Content>> realize_flat(const Content& outline, Engine& engine,
                                                      const foundations::StyleChain& styles);
// The listed entries as a tree: an entry after omitted ones nests as if its
// level were the smallest among them.
diag::SourceResult<std::vector<OutlineNode>> realize_tree(const Content& outline, Engine& engine,
                                                          const foundations::StyleChain& styles);
// An unnumbered heading with the title ("Contents" for auto), or none.
std::optional<Content> realize_title(const Content& outline, const foundations::StyleChain& styles);

// The widest prefix per level (index = level - 1) of one outline's records.
using PrefixWidths = std::vector<std::optional<layout::Abs>>;
PrefixWidths determine_prefix_widths(const std::vector<Content>& records);

}  // namespace lanyx_library::model

namespace lanyx_library::foundations {
template <>
struct Cast<model::OutlineIndent> {
  static CastInfo input();
  static bool castable(const Value& v);
  static diag::HintedResult<model::OutlineIndent> from_value(Value v);
};
std::string debug_text(const introspection::Location& l);
std::string debug_text(const model::Positive& p);
}  // namespace lanyx_library::foundations
