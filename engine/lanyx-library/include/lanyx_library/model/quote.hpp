// Quotes: quoted material inline or as a block, with an optional
// attribution (content, or a label naming a bibliography entry).
//
// Nested quotes alternate their marks through a hidden depth property that
// folds by addition: an outermost quote gets double marks, one inside it
// single marks, and so on, in the marks of the text language.
#pragma once

#include <optional>
#include <variant>

#include "lanyx_library/foundations/element_decl.hpp"

namespace lanyx_library::model {

using foundations::Content;
using foundations::Smart;
using lanyx_syntax::Span;

struct Attribution {
  std::variant<Content, foundations::Label> v;
  friend bool operator==(const Attribution&, const Attribution&) = default;
  void hash_into(lanyx_utils::hash::DynSink& h) const;
  // An em dash, a space, then the content or a prose citation of the label.
  Content realize(Span span) const;
};
foundations::Value into_value(const Attribution& a);
std::string debug_text(const Attribution& a);

#define LANYX_QUOTE_FIELDS(F, E)                                                       \
  F(E, SETTABLE, block, "block", bool, false, "Whether this is a block quote.")        \
  F(E, SETTABLE, quotes, "quotes", Smart<bool>, Smart<bool>(),                         \
    "Whether double quotes should be added.")                                          \
  F(E, SETTABLE, attribution, "attribution", std::optional<Attribution>, std::nullopt, \
    "The attribution of this quote, usually the author or source.")                    \
  F(E, REQUIRED, body, "body", Content, _, "The quote.")
struct QuoteElem {
  LANYX_ELEMENT_PAYLOAD(QuoteElem, LANYX_QUOTE_FIELDS)
  // The hidden nesting depth (index 4).
  static constexpr uint8_t kDepth = 4;
  static uint64_t depth_in(const foundations::StyleChain& styles);

  // The body between the language's quotation marks: double at even depth,
  // single at odd; the depth inside raised by one.
  static Content quoted(Content body, const foundations::StyleChain& styles);
};

}  // namespace lanyx_library::model

namespace lanyx_library::foundations {
template <>
struct Cast<model::Attribution> {
  static CastInfo input();
  static bool castable(const Value& v);
  static diag::HintedResult<model::Attribution> from_value(Value v);
};
}  // namespace lanyx_library::foundations
