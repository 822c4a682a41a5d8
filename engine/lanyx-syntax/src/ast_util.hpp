// Child selection shared by the typed views.
#pragma once

#include "lanyx_syntax/ast.hpp"

namespace lanyx_syntax::ast::detail {

// Short local names for the casts, which spare the views the longer calls.
template <class V>
std::optional<V> first(const SyntaxNode& n) {
  return cast_first<V>(n);
}
template <class V>
std::optional<V> last(const SyntaxNode& n) {
  return cast_last<V>(n);
}
// Falls back to the placeholder of V, so an accessor can return a view by value even if the child
// is absent.
template <class V>
V first_or(const SyntaxNode& n) {
  auto v = first<V>(n);
  return v ? *v : V::placeholder();
}
template <class V>
V last_or(const SyntaxNode& n) {
  auto v = last<V>(n);
  return v ? *v : V::placeholder();
}

// The index starts at 0 and counts expression children only, so spaces, keywords and punctuation
// do not shift it.
inline std::optional<Expr> nth_expr(const SyntaxNode& n, size_t index) {
  size_t seen = 0;
  for (const auto& c : n.children())
    if (auto e = Expr::from_untyped(c)) {
      if (seen == index) return e;
      seen++;
    }
  return std::nullopt;
}

// Starting at the first child of kind `keyword`, the first following
// expression child.
template <class V = Expr>
std::optional<V> after_keyword(const SyntaxNode& n, SyntaxKind keyword) {
  const auto& kids = n.children();
  size_t i = 0;
  while (i < kids.size() && kids[i].kind() != keyword) i++;
  // Steps past the keyword itself. If the keyword was not found, i already equals the size, so the
  // loop body does not run and the result is nullopt.
  for (i++; i < kids.size(); i++)
    if (auto v = V::from_untyped(kids[i])) return v;
  return std::nullopt;
}

}  // namespace lanyx_syntax::ast::detail
