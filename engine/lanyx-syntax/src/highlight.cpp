/*
 * Chooses a highlight tag for one node of the linked syntax tree, and turns a tag into a scope
 * string. The choice rests on the node's kind, with the parent or next sibling consulted where one
 * kind has several roles. Identifiers and hashes go to helpers that look at neighbouring leaves,
 * and a hash re-enters the main function with the first leaf of its expression so that both get
 * the same tag. An empty result means the node itself has no tag.
 */
#include "lanyx_syntax/highlight.hpp"

#include "lanyx_syntax/ast.hpp"

namespace lanyx_syntax {

std::string_view scope(HighlightTag tag) {
  // Indexed by the tag's numeric value, so the entries must stay in the order in which
  // HighlightTag declares its members.
  static constexpr std::string_view kScopes[] = {
      "comment.lanyx", "punctuation.lanyx", "constant.character.escape.lanyx",
      "markup.bold.lanyx", "markup.italic.lanyx", "markup.underline.link.lanyx",
      "markup.raw.lanyx", "entity.name.label.lanyx", "markup.other.reference.lanyx",
      "markup.heading.lanyx", "punctuation.definition.list.lanyx", "markup.list.term.lanyx",
      "punctuation.definition.math.lanyx", "keyword.operator.math.lanyx", "punctuation.math.lanyx",
      "keyword.lanyx", "keyword.operator.lanyx", "constant.numeric.lanyx",
      "string.quoted.double.lanyx", "entity.name.function.lanyx", "meta.interpolation.lanyx",
      "invalid.lanyx",
  };
  return kScopes[uint8_t(tag)];
}

namespace {
std::optional<SyntaxKind> parent_kind(const LinkedNode& node) {
  if (const LinkedNode* p = node.parent()) return p->kind();
  return std::nullopt;
}
}  // namespace

std::optional<HighlightTag> highlight(const LinkedNode& node) {
  using K = SyntaxKind;
  using T = HighlightTag;
  // Empty for a root node. An empty optional compares unequal to every kind, so a root takes the
  // branch for no special parent.
  auto parent = parent_kind(node);
  K k = node.kind();
  switch (k) {
    case K::Error: return T::Error;
    case K::Shebang: case K::LineComment: case K::BlockComment: return T::Comment;
    case K::Linebreak: case K::Escape: case K::Shorthand: case K::MathShorthand: return T::Escape;
    case K::Strong: return T::Strong;
    case K::Emph: return T::Emph;
    case K::Link: return T::Link;
    case K::Raw: return T::Raw;
    case K::Label: return T::Label;
    case K::Ref: return T::Ref;
    case K::Heading: return T::Heading;
    case K::ListMarker: case K::EnumMarker: case K::TermMarker: return T::ListMarker;
    case K::Markup:
      // Only the markup directly before the colon of a term item is the term; the description
      // after the colon stays untagged.
      if (parent == K::TermItem && node.next_sibling_kind() == K::Colon) return T::ListTerm;
      return std::nullopt;
    case K::Dollar: return T::MathDelimiter;
    case K::MathAlignPoint: case K::MathPrimes: case K::Hat: case K::Root: return T::MathOperator;
    case K::Underscore:
      if (parent == K::MathAttach) return T::MathOperator;
      return std::nullopt;
    case K::Slash: return parent == K::MathFrac ? T::MathOperator : T::Operator;
    case K::LeftParen: case K::RightParen: return parent == K::Math ? T::MathParen : T::Punctuation;
    case K::LeftBrace: case K::RightBrace: case K::LeftBracket: case K::RightBracket:
    case K::Comma: case K::Semicolon: case K::Colon: case K::Dot: return T::Punctuation;
    // Inside Strong the star is a delimiter and the Strong node already carries the tag; elsewhere
    // it is an operator.
    case K::Star: if (parent == K::Strong) return std::nullopt; return T::Operator;
    case K::Eq: if (parent == K::Heading) return std::nullopt; return T::Operator;
    case K::Plus: case K::Minus: case K::EqEq: case K::ExclEq: case K::Lt: case K::LtEq:
    case K::Gt: case K::GtEq: case K::PlusEq: case K::HyphEq: case K::StarEq: case K::SlashEq:
    case K::Dots: case K::Arrow: return T::Operator;
    case K::Bool: return T::Keyword;
    case K::Int: case K::Float: case K::Numeric: return T::Number;
    case K::Str: return T::String;
    case K::Ident: case K::MathIdent: return highlight_ident(node);
    case K::Hash: return highlight_hash(node);
    default:
      if (is_keyword(k)) return T::Keyword;
      return std::nullopt;
  }
}

std::optional<HighlightTag> highlight_ident(const LinkedNode& node) {
  using K = SyntaxKind;
  auto next_leaf = node.next_leaf();
  // The leaf must start exactly where the identifier ends, so `f(x)` counts as a call and `f (x)`
  // does not.
  if (next_leaf && next_leaf->offset() == node.offset() + node->len()) {
    auto p = parent_kind(*next_leaf);
    if ((next_leaf->kind() == K::LeftParen && (p == K::Args || p == K::Params || p == K::MathArgs)) ||
        (next_leaf->kind() == K::LeftBracket && p == K::ContentBlock))
      return HighlightTag::Function;
  }
  if (node.kind() == K::MathIdent) return HighlightTag::Interpolated;

  // The outermost field access this identifier belongs to.
  const LinkedNode* ancestor = &node;
  while (ancestor->parent() && ancestor->parent()->kind() == K::FieldAccess) ancestor = ancestor->parent();
  // In a show rule, a name directly before or after the colon is tagged as a function.
  if (ancestor->parent() && ancestor->parent()->kind() == K::ShowRule) {
    auto prev_leaf = node.prev_leaf();
    if ((next_leaf && next_leaf->kind() == K::Colon) || (prev_leaf && prev_leaf->kind() == K::Colon))
      return HighlightTag::Function;
  }
  // Testing the outermost access gives every name in `#a.b.c` the same tag, not just the one
  // touching the hash.
  if (auto before = ancestor->prev_leaf(); before && before->kind() == K::Hash)
    return HighlightTag::Interpolated;
  if (auto dot = node.prev_leaf(); dot && dot->kind() == K::Dot) {
    // A field takes the tag of the name to its left. Each call moves one name further left, so the
    // recursion ends.
    if (auto target = dot->prev_leaf(); target && (target->kind() == K::Ident || target->kind() == K::MathIdent))
      return highlight_ident(*target);
  }
  return std::nullopt;
}

std::optional<HighlightTag> highlight_hash(const LinkedNode& node) {
  auto next = node.next_sibling();
  if (!next) return std::nullopt;
  auto expr = ast::Expr::from_untyped(next->get());
  if (!expr || !expr->follows_hash()) return std::nullopt;
  // In `#f(x)` this leaf is `f`, so the hash is tagged as a function too.
  auto leaf = next->leftmost_leaf();
  if (!leaf) return std::nullopt;
  return highlight(*leaf);
}

}  // namespace lanyx_syntax
