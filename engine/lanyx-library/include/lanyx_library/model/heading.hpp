// Headings: a section title with an absolute level (given, or the offset
// plus the depth), an optional numbering, the supplement references put
// before its number, and whether outlines list it and the PDF bookmarks it.
//
// Realization synthesizes each heading once, on its own copy: the level
// becomes an integer, the supplement content, and a numbered, located
// heading gets the plain text of its displayed number in `numbers` (not a
// field: scripts cannot read or set it). The capabilities read the element
// with an empty style chain, so they see what synthesis stored.
#pragma once

#include <optional>

#include "lanyx_library/foundations/element_decl.hpp"
#include "lanyx_library/layout/units.hpp"
#include "lanyx_library/model/counts.hpp"
#include "lanyx_library/model/numbering.hpp"
#include "lanyx_library/model/reference.hpp"

namespace lanyx_library::model {

using foundations::Content;
using foundations::Smart;

#define LANYX_HEADING_FIELDS(F, E)                                                                 \
  F(E, SETTABLE, level, "level", Smart<Positive>, Smart<Positive>(),                               \
    "The absolute nesting depth of the heading.")                                                  \
  F(E, SETTABLE, depth, "depth", Positive, Positive{1},                                            \
    "The relative nesting depth of the heading.")                                                  \
  F(E, SETTABLE, offset, "offset", Unsigned, Unsigned{0},                                          \
    "The starting offset of each heading's level.")                                                \
  F(E, SETTABLE, numbering, "numbering", std::optional<Numbering>, std::nullopt,                   \
    "How to number the heading.")                                                                  \
  F(E, SETTABLE, supplement, "supplement", Smart<std::optional<Supplement>>,                       \
    Smart<std::optional<Supplement>>(), "A supplement for the heading.")                           \
  F(E, SETTABLE, outlined, "outlined", bool, true,                                                 \
    "Whether the heading should appear in the outline.")                                           \
  F(E, SETTABLE, bookmarked, "bookmarked", Smart<bool>, Smart<bool>(),                             \
    "Whether the heading should appear as a bookmark in the exported PDF's outline.")              \
  F(E, SETTABLE, hanging_indent, "hanging-indent", Smart<layout::Length>, Smart<layout::Length>(), \
    "The indent all but the first line of a heading should have.")                                 \
  F(E, REQUIRED, body, "body", Content, _, "The heading's title.")
struct HeadingElem {
  LANYX_ELEMENT_PAYLOAD(HeadingElem, LANYX_HEADING_FIELDS)
  // The plain text of the displayed number, filled by synthesis.
  std::optional<lanyx_utils::Str> numbers;

  // The level in effect when it is an integer, else offset plus depth.
  uint64_t resolve_level(const foundations::StyleChain& styles) const;
  // Whether the PDF export makes a bookmark of it (`bookmarked`, auto
  // following `outlined`).
  bool is_bookmarked() const;
  // "1.b Body", or the body's text alone without a number.
  std::string bookmark_title() const;
};

}  // namespace lanyx_library::model
