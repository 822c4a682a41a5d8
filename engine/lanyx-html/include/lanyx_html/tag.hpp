// What realization asks of an HTML tag: its default CSS display, and whether
// an element of it may stand inside a paragraph.
//
// Both are fixed lookups on the interned tag, so they match the lowercase
// names exactly ("DIV" is not "div") and custom elements have no default.
// Constant data; any thread may ask.
#pragma once

#include <optional>

#include "lanyx_html/dom.hpp"

namespace lanyx_html::property {

enum class Display : uint8_t {
  Block,
  Inline,
  Table,
  Ruby,
  ListItem,
  TableRowGroup,
  TableHeaderGroup,
  TableFooterGroup,
  TableRow,
  TableCell,
  TableColumnGroup,
  TableColumn,
  TableCaption,
  RubyText,
  Contents,
  None,
  InlineBlock,
  InlineTable,
  Math,
};

// The default display of a known HTML or MathML tag, or none.
std::optional<Display> default_for(dom::HtmlTag tag);

}  // namespace lanyx_html::property

namespace lanyx_html::tag {

// Whether the tag is phrasing content that is displayed.
bool should_group_into_pars(dom::HtmlTag tag);
// Whether the tag is one of the MathML tags.
bool is_mathml(dom::HtmlTag tag);
// Whether spaces beside an element of the tag collapse, as beside a line
// break: `br` and tags displayed as blocks.
bool breaks_spaces(dom::HtmlTag tag);

}  // namespace lanyx_html::tag
