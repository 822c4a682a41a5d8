// The logical structure tree handed to the writer for tagged PDF.
//
// The caller builds the whole tree once, after every page was drawn, from
// the marked-content identifiers that the page surfaces returned and the
// identifiers of tagged annotations.
#pragma once

#include <cstdint>
#include <memory>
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

// An optional text behind a pointer. A long document's tree has a tag for
// every paragraph, and nearly none has any of its texts: as optional
// strings they took 200 of a tag's 264 bytes, through the export's end.
// Copies are deep.
class TagText {
 public:
  TagText() = default;
  TagText(std::nullopt_t) {}  // NOLINT: reads as an optional
  TagText(std::string text) : text_(std::make_unique<std::string>(std::move(text))) {}  // NOLINT
  TagText(const char* text) : TagText(std::string(text)) {}                              // NOLINT
  TagText(std::optional<std::string> text) {                                            // NOLINT
    if (text) text_ = std::make_unique<std::string>(std::move(*text));
  }
  TagText(const TagText& o) : text_(o.text_ ? std::make_unique<std::string>(*o.text_) : nullptr) {}
  TagText(TagText&&) noexcept = default;
  TagText& operator=(const TagText& o) {
    if (this != &o) text_ = o.text_ ? std::make_unique<std::string>(*o.text_) : nullptr;
    return *this;
  }
  TagText& operator=(TagText&&) noexcept = default;
  ~TagText() = default;

  bool has_value() const { return text_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  const std::string& operator*() const { return *text_; }
  std::string& operator*() { return *text_; }
  const std::string* operator->() const { return text_.get(); }
  std::string* operator->() { return text_.get(); }
  void reset() { text_.reset(); }
  friend bool operator==(const TagText& a, const TagText& b) {
    return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
  }

 private:
  std::unique_ptr<std::string> text_;
};

struct Tag {
  TagKind kind = TagKind::Span;
  uint16_t level = 1;  // Hn
  TagText title;       // Hn
  TagText alt;         // Figure, Formula and others
  TagText lang;
  TagText id;  // the element identifier, unique
  TagText expansion;
  std::vector<TagAttr> attrs;
  std::optional<TagBBox> bbox;  // written as the Layout attribute BBox
  // Set on Figure and Formula tags so a missing alternative text is told
  // apart from an alternative text that is not expected.
  uint64_t location = 0;
};
static_assert(sizeof(Tag) == 104);

struct AnnotId {
  uint32_t page = 0;
  uint32_t index = 0;
  friend bool operator==(const AnnotId&, const AnnotId&) = default;
};

struct TagGroup;

// A node's group, kept behind a pointer: most nodes of a long document are
// marked-content leaves of eight bytes, and a node is as large as its
// largest kind. Copies are deep, as copies of the group itself would be.
class TagGroupBox {
 public:
  TagGroupBox(TagGroup group);  // NOLINT: a node is made from its group
  TagGroupBox(const TagGroupBox& other);
  TagGroupBox(TagGroupBox&& other) noexcept;
  TagGroupBox& operator=(const TagGroupBox& other);
  TagGroupBox& operator=(TagGroupBox&& other) noexcept;
  ~TagGroupBox();

  TagGroup& operator*() const { return *group_; }
  TagGroup* operator->() const { return group_.get(); }

 private:
  std::unique_ptr<TagGroup> group_;
};

using TagNode = std::variant<TagGroupBox, MarkedId, AnnotId>;
struct TagGroup {
  Tag tag;
  std::vector<TagNode> children;
};

inline TagGroupBox::TagGroupBox(TagGroup group) : group_(std::make_unique<TagGroup>(std::move(group))) {}
inline TagGroupBox::TagGroupBox(const TagGroupBox& other) : group_(std::make_unique<TagGroup>(*other.group_)) {}
inline TagGroupBox::TagGroupBox(TagGroupBox&& other) noexcept = default;
inline TagGroupBox& TagGroupBox::operator=(const TagGroupBox& other) {
  if (this != &other) group_ = std::make_unique<TagGroup>(*other.group_);
  return *this;
}
inline TagGroupBox& TagGroupBox::operator=(TagGroupBox&& other) noexcept = default;
inline TagGroupBox::~TagGroupBox() = default;

// The group of a node, or null for a leaf.
inline TagGroup* group_of(const TagNode& n) {
  const auto* box = std::get_if<TagGroupBox>(&n);
  return box ? &**box : nullptr;
}

struct TagTree {
  std::vector<TagNode> children;
};

// "heading (Hn)" and the rest, as messages name structure types.
const char* tag_kind_display(TagKind k);

}  // namespace lanyx_pdf_writer
