// Highlighting: the tag (one TextMate scope) of a node of a Lanyx tree, for
// colouring Lanyx code shown in raw blocks. Depends on the node's kind and,
// for some kinds, on its parent, its neighbours or what follows a hash.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "lanyx_syntax/linked.hpp"

namespace lanyx_syntax {

enum class HighlightTag : uint8_t {
  Comment, Punctuation, Escape, Strong, Emph, Link, Raw, Label, Ref, Heading, ListMarker,
  ListTerm, MathDelimiter, MathOperator, MathParen, Keyword, Operator, Number, String,
  Function, Interpolated, Error,
};

// The TextMate scope name, e.g. "keyword.lanyx".
std::string_view scope(HighlightTag tag);

std::optional<HighlightTag> highlight(const LinkedNode& node);
std::optional<HighlightTag> highlight_ident(const LinkedNode& node);
std::optional<HighlightTag> highlight_hash(const LinkedNode& node);

}  // namespace lanyx_syntax
