// Raw text and code: the `raw` element, its lines (`raw.line`), the raw text
// value and the highlighting that turns a raw element into its lines.
//
// Realization synthesizes a raw element: its text is split into lines (tabs
// expanded to the chain's tab size), each line highlighted, and the lines
// stored in the synthesized `lines` field. The engine's own languages
// ("lnx", "lanyx" for markup, "lnxc" for code, "lnxm" for math) are
// highlighted from the Lanyx syntax tree; every other language is looked up
// in the document's own syntaxes and then the built-in collection and
// highlighted by the general highlighter (grammar.hpp), or left plain. The
// theme is the document's own or the built-in one; a theme of none leaves
// every line plain. Each highlighted piece is text with its
// span and offset, coloured by `fill` and wrapped in `strong`, `emph` and
// `underline` as the theme asks. Elements are immutable values; the
// built-in theme is built once under a one-time guard; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "lanyx_library/foundations/element_decl.hpp"
#include "lanyx_library/layout/align.hpp"
#include "lanyx_library/loading/codecs.hpp"
#include "lanyx_library/loading/loading.hpp"

namespace lanyx_library {
struct Routines;
}

namespace lanyx_library::text {

namespace grammar {
struct Theme;
class SyntaxSet;
}  // namespace grammar

using foundations::Content;
using foundations::Str;
using foundations::StyleChain;
using lanyx_syntax::Span;

// The largest tab size a document may ask for: each tab is expanded into up
// to that many spaces.
inline constexpr uint64_t kMaxTabSize = 256;

// The raw text: one string (from calls and value display) or the lines of a
// markup raw block, each with its own span, without terminators.
struct RawContent {
  std::variant<Str, std::vector<std::pair<Str, Span>>> v;

  // The string, or the lines joined with "\n".
  std::string text() const;
  // Equal when the joined texts are equal (spans do not count).
  friend bool operator==(const RawContent& a, const RawContent& b) { return a.text() == b.text(); }
  template <class H>
  void hash_into(H& h) const {
    h.write_str(text());
  }
};
foundations::Value into_value(const RawContent& r);

// A tab size within `kMaxTabSize`.
struct TabSize {
  uint64_t v = 2;
  friend bool operator==(TabSize, TabSize) = default;
  template <class H>
  void hash_into(H& h) const {
    h.write_u64(v);
  }
};
std::string debug_text(TabSize t);
foundations::Value into_value(TabSize t);

// The synthesized lines, `raw.line` contents in order.
struct RawLines {
  std::vector<Content> v;
  // Lines are derived from the other fields: they never decide equality.
  friend bool operator==(const RawLines&, const RawLines&) { return true; }
  template <class H>
  void hash_into(H& h) const {
    lanyx_utils::hash::feed(h, v);
  }
};
foundations::Value into_value(const RawLines& l);
std::string debug_text(const RawLines& l);

// One decoded syntax file: a set holding its one definition, with the
// 128-bit hash of the file's bytes, which stands for it in hashing and
// comparing. Copies share the set.
struct RawSyntax {
  std::shared_ptr<const grammar::SyntaxSet> set;
  lanyx_utils::u128 hash = 0;

  // The file's bytes as a syntax, memoised on their hash: the error's
  // message and position in the data when they are not one.
  static diag::Result<RawSyntax, loading::LoadError> decode(const foundations::Bytes& bytes);

  friend bool operator==(const RawSyntax& a, const RawSyntax& b) { return a.set == b.set || a.hash == b.hash; }
  template <class H>
  void hash_into(H& h) const {
    h.write_u128(hash);
  }
};

// A decoded theme file, hashed and compared by its bytes' hash.
struct RawTheme {
  std::shared_ptr<const grammar::Theme> theme;
  lanyx_utils::u128 hash = 0;

  static diag::Result<RawTheme, loading::LoadError> decode(const foundations::Bytes& bytes);

  friend bool operator==(const RawTheme& a, const RawTheme& b) { return a.theme == b.theme || a.hash == b.hash; }
  template <class H>
  void hash_into(H& h) const {
    h.write_u128(hash);
  }
};

bool same_source(const loading::DataSource& a, const loading::DataSource& b);

// The `syntaxes` value: the sources as written and, in the same order, one
// decoded syntax per source. Set rules add up, outer ones first.
struct RawSyntaxes {
  std::vector<loading::DataSource> sources;
  std::vector<RawSyntax> sets;

  // Loads and decodes every source in order; the first that fails ends it.
  static diag::SourceResult<RawSyntaxes> load(const TrackedWorld& world,
                                              const lanyx_syntax::Spanned<std::vector<loading::DataSource>>& sources);

  friend bool operator==(const RawSyntaxes& a, const RawSyntaxes& b);
  template <class H>
  void hash_into(H& h) const {
    h.write_str("RawSyntaxes");
    h.write_usize(sources.size());
    for (const auto& s : sources) s.hash_into(h);
    h.write_usize(sets.size());
    for (const auto& s : sets) s.hash_into(h);
  }
};
// The outer value's sources and sets, then the inner's.
RawSyntaxes fold(RawSyntaxes inner, RawSyntaxes outer);
foundations::Value into_value(const RawSyntaxes& s);
std::string debug_text(const RawSyntaxes& s);

// The `theme` value: auto (the built-in theme), none (no highlighting) or a
// loaded theme with its source as written.
struct RawThemeValue {
  enum class Kind : uint8_t { Auto, None, Loaded };
  Kind kind = Kind::Auto;
  std::optional<loading::DataSource> source;
  RawTheme theme;

  static diag::SourceResult<RawThemeValue> load(const TrackedWorld& world,
                                                const lanyx_syntax::Spanned<loading::DataSource>& source);

  friend bool operator==(const RawThemeValue& a, const RawThemeValue& b);
  template <class H>
  void hash_into(H& h) const {
    h.write_discriminant(uint64_t(kind));
    if (kind == Kind::Loaded) {
      source->hash_into(h);
      theme.hash_into(h);
    }
  }
};
foundations::Value into_value(const RawThemeValue& t);
std::string debug_text(const RawThemeValue& t);

#define LANYX_RAW_FIELDS(F, E)                                                                                    \
  F(E, REQUIRED, text, "text", ::lanyx_library::text::RawContent, _, "The raw text.")                             \
  F(E, SETTABLE, block, "block", bool, false, "Whether the raw text is displayed as a separate block.")           \
  F(E, SETTABLE, lang, "lang", std::optional<::lanyx_library::foundations::Str>, std::nullopt,                    \
    "The language to syntax-highlight in.")                                                                       \
  F(E, SETTABLE, align, "align", ::lanyx_library::layout::HAlignment, ::lanyx_library::layout::HAlignment::Start, \
    "The horizontal alignment that each line in a raw block should have.")                                        \
  F(E, SETTABLE_FOLDED, syntaxes, "syntaxes", ::lanyx_library::text::RawSyntaxes,                                 \
    ::lanyx_library::text::RawSyntaxes{}, "Additional syntax definitions to load.")                               \
  F(E, SETTABLE, theme, "theme", ::lanyx_library::text::RawThemeValue, ::lanyx_library::text::RawThemeValue{},    \
    "The theme to use for syntax highlighting.")                                                                  \
  F(E, SETTABLE, tab_size, "tab-size", ::lanyx_library::text::TabSize, ::lanyx_library::text::TabSize{},          \
    "The size for a tab stop in spaces.")                                                                         \
  F(E, SYNTHESIZED, lines, "lines", ::lanyx_library::text::RawLines, _, "The stylized lines of raw text.")
struct RawElem {
  LANYX_ELEMENT_PAYLOAD(RawElem, LANYX_RAW_FIELDS)
};

#define LANYX_RAW_LINE_FIELDS(F, E)                                                           \
  F(E, REQUIRED, number, "number", int64_t, _,                                                \
    "The line number of the raw line inside of the raw block, starts at 1.")                  \
  F(E, REQUIRED, count, "count", int64_t, _, "The total number of lines in the raw block.")   \
  F(E, REQUIRED, text, "text", ::lanyx_library::foundations::Str, _, "The line of raw text.") \
  F(E, REQUIRED, body, "body", ::lanyx_library::foundations::Content, _, "The highlighted raw text.")
struct RawLine {
  LANYX_ELEMENT_PAYLOAD(RawLine, LANYX_RAW_LINE_FIELDS)
};

// Tabs expanded to stops every `tab_size` columns (grapheme clusters, reset
// after each line break); a size of 0 removes tabs.
std::string expand_tabs(std::string_view text, uint64_t tab_size);
// The element's lines under `styles`, highlighted with its theme (or the
// built-in one) by the engine's own highlighter for its own languages and
// by the general highlighter for the others; memoised on the element and
// the styles. For the HTML target coloured pieces go through the routines'
// span routine when there is one.
std::vector<Content> highlight(const Content& raw, const StyleChain& styles, const Routines* routines = nullptr);

// The built-in theme ("Lanyx Light"), built once.
const grammar::Theme& raw_theme();

// Inline raw code in the language "lnxc", as values without a display form
// show.
Content raw_inline_code(Str text);

}  // namespace lanyx_library::text

namespace lanyx_library::foundations {
// Where the generated field code looks for it.
std::string debug_text(const text::RawContent& r);
}  // namespace lanyx_library::foundations
