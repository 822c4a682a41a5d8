// The logical structure tree handed to the writer for tagged PDF.
//
// The caller builds the whole tree once, after every page was drawn, from
// the marked-content identifiers that the page surfaces returned and the
// identifiers of tagged annotations.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "lanyx_pdf_writer/content.hpp"

namespace lanyx_pdf_writer {

// Structure types, in the writer's order.
enum class TagKind : uint8_t {
  Part,
  Art,
  Section,
  Div,
  BlockQuote,
  Caption,
  TOC,
  TOCI,
  Index,
  P,
  Hn,
  L,
  LI,
  Lbl,
  LBody,
  Table,
  TR,
  TH,
  TD,
  THead,
  TBody,
  TFoot,
  Span,
  Quote,
  Note,
  Reference,
  BibEntry,
  Code,
  Link,
  Annot,
  Figure,
  Formula,
  Form,
  NonStruct,
  Datetime,
  Terms,
  Title,
  Strong,
  Em,
  Document,
};

// One structure attribute: its owner ("Layout", "List", "Table"), its key
// and its value, already written as PDF syntax by `attr_*` below.
struct TagAttr {
  std::string owner;
  std::string key;
  std::string value;
  friend bool operator==(const TagAttr&, const TagAttr&) = default;
};
TagAttr attr_name(std::string owner, std::string key, std::string_view name);
TagAttr attr_number(std::string owner, std::string key, double v);
TagAttr attr_text(std::string owner, std::string key, std::string_view text);
TagAttr attr_raw(std::string owner, std::string key, std::string syntax);

// A structure element's extent on one page, in points from the page's top
// left corner (y downwards), as the drawing measured it.
struct TagBBox {
  uint32_t page = 0;
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  friend bool operator==(const TagBBox&, const TagBBox&) = default;
};

struct Tag {
  TagKind kind = TagKind::Span;
  uint16_t level = 1;                // Hn
  std::optional<std::string> title;  // Hn
  std::optional<std::string> alt;    // Figure, Formula and others
  std::optional<std::string> lang;
  std::optional<std::string> id;  // the element identifier, unique
  std::optional<std::string> expansion;
  std::vector<TagAttr> attrs;
  std::optional<TagBBox> bbox;  // written as the Layout attribute BBox
  // Set on Figure and Formula tags so a missing alternative text is told
  // apart from an alternative text that is not expected.
  uint64_t location = 0;
};

struct AnnotId {
  uint32_t page = 0;
  uint32_t index = 0;
  friend bool operator==(const AnnotId&, const AnnotId&) = default;
};

struct TagGroup;
using TagNode = std::variant<TagGroup, MarkedId, AnnotId>;
struct TagGroup {
  Tag tag;
  std::vector<TagNode> children;
};

struct TagTree {
  std::vector<TagNode> children;
};

// "heading (Hn)" and the rest, as messages name structure types.
const char* tag_kind_display(TagKind k);

}  // namespace lanyx_pdf_writer
