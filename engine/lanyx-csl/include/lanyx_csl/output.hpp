// The processor's rendered output: trees of formatted pieces.
//
// Two forms exist. The resolved form (`Child`) is what callers lay out: every
// element is formatting-free, and each text leaf carries the formatting that
// CSL's nesting (flip-flops, explicit normal values, in-field markup) leaves
// on it. The nested form (`Html` in html.hpp) keeps formatting where the style
// puts it; only the tests read it. Trees are plain values owned by the caller.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace lanyx_csl {

enum class FontStyle : uint8_t { Normal, Italic, Oblique };
enum class FontVariant : uint8_t { Normal, SmallCaps };
enum class FontWeight : uint8_t { Normal, Bold, Light };
enum class TextDecoration : uint8_t { None, Underline };
enum class VerticalAlign : uint8_t { None, Baseline, Sup, Sub };

// CSL's five formatting attributes.
struct Formatting {
  FontStyle font_style = FontStyle::Normal;
  FontVariant font_variant = FontVariant::Normal;
  FontWeight font_weight = FontWeight::Normal;
  TextDecoration text_decoration = TextDecoration::None;
  VerticalAlign vertical_align = VerticalAlign::None;
  bool operator==(const Formatting&) const = default;
};

enum class Display : uint8_t { Block, LeftMargin, RightInline, Indent };

// Tags on elements that callers react to: the element holding a citation
// number, the element holding one citation item (by its index in the
// request), and the part of a prose citation in a note style that belongs
// in a note.
struct MetaTag {
  enum Kind : uint8_t { CitationNumber, Entry, Note } kind = Entry;
  size_t index = 0;
  bool operator==(const MetaTag&) const = default;
};

struct FormattedText {
  std::string text;
  Formatting formatting;
};

struct ElemChild;

struct Element {
  std::vector<ElemChild> children;
  std::optional<Display> display;
  std::optional<MetaTag> meta;
};

// A string of Lanyx math markup taken from the entry data.
struct MathPiece {
  std::string markup;
};

struct Link {
  FormattedText text;
  std::string url;
};

// Where the caller's content for a custom locator goes: the index of the
// citation item in its request, with the formatting at that place.
struct Placeholder {
  size_t index = 0;
  Formatting formatting;
};

struct ElemChild {
  std::variant<FormattedText, Element, MathPiece, Link, Placeholder> value;
};

// Whether any element among `children`, at any depth, carries `tag`.
bool has_meta(const std::vector<ElemChild>& children, MetaTag::Kind tag);

// The concatenated text of a tree (placeholders as nothing).
std::string plain_text(const std::vector<ElemChild>& children);

}  // namespace lanyx_csl
