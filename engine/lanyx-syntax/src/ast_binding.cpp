// Typed views of patterns, bindings, rules and imports.
#include "ast_util.hpp"
#include "lanyx_syntax/chars.hpp"
#include "lanyx_syntax/package.hpp"
#include "lanyx_syntax/path.hpp"

namespace lanyx_syntax::ast {
using detail::first;
using detail::first_or;
using detail::last;
using detail::last_or;
using detail::nth_expr;

// Underscore, Parenthesized and Destructuring are matched before the expression test.
// Parenthesized is an expression kind too, so testing Expr first would tag `(a)` as Expression,
// and bindings() would then miss the name inside it.
std::optional<Pattern> Pattern::from_untyped(const SyntaxNode& n) {
  switch (n.kind()) {
    case SyntaxKind::Underscore: return Pattern(Placeholder, &n);
    case SyntaxKind::Parenthesized: return Pattern(Parenthesized, &n);
    case SyntaxKind::Destructuring: return Pattern(Destructuring, &n);
    default:
      if (Expr::from_untyped(n)) return Pattern(Expression, &n);
      return std::nullopt;
  }
}

Pattern Pattern::placeholder() { return Pattern(Expression, &SyntaxNode::placeholder(SyntaxKind::None)); }

// Only an identifier binds a name. Other expressions, such as a field access or a call used as an
// assignment target, yield an empty list. Parentheses are peeled one level per call, so `((a))`
// recurses twice before it reaches a.
std::vector<Ident> Pattern::bindings() const {
  switch (kind_) {
    case Expression:
      if (auto id = Ident::from_untyped(*node_)) return {*id};
      return {};
    case Placeholder: return {};
    case Parenthesized: return ast::Parenthesized(node_).pattern().bindings();
    case Destructuring: return ast::Destructuring(node_).bindings();
  }
  return {};
}

// Children that are not Named, Spread or a pattern, such as commas, are dropped. The entries point
// at the child nodes, so the tree must outlive the list.
std::vector<DestructuringItem> Destructuring::items() const {
  std::vector<DestructuringItem> out;
  for (const auto& c : node_->children()) {
    if (c.kind() == SyntaxKind::Named) out.push_back({DestructuringItem::Named, &c});
    else if (c.kind() == SyntaxKind::Spread) out.push_back({DestructuringItem::Spread, &c});
    else if (Pattern::from_untyped(c)) out.push_back({DestructuringItem::Pattern, &c});
  }
  return out;
}

// Names come out in source order, nested patterns included: `(a, b: c, ..d)` gives a, c, d. In the
// named item b is the key that is looked up, and only c is bound.
std::vector<Ident> Destructuring::bindings() const {
  std::vector<Ident> out;
  for (const auto& item : items()) {
    std::vector<Ident> more;
    switch (item.kind) {
      // The unchecked dereference holds because items() tags a child as Pattern only after the
      // same cast has succeeded.
      case DestructuringItem::Pattern: more = Pattern::from_untyped(*item.node)->bindings(); break;
      case DestructuringItem::Named: more = Named(item.node).pattern().bindings(); break;
      case DestructuringItem::Spread:
        // A bare `..` has no identifier and adds nothing.
        if (auto sink = Spread(item.node).sink_ident()) more.push_back(*sink);
        break;
    }
    out.insert(out.end(), more.begin(), more.end());
  }
  return out;
}

// A closure in the pattern position means a function definition, as in `let f(x) = x`. Its name is
// read from the closure itself, with a placeholder identifier if it has none. Anything else is
// Plain, a missing pattern included.
LetKind LetBinding::kind() const {
  auto pattern = first<Pattern>(*node_);
  if (pattern && pattern->kind() == Pattern::Expression) {
    if (auto closure = Closure::from_untyped(pattern->to_untyped())) {
      auto name = closure->name();
      return LetKind{LetKind::Function, std::nullopt, name ? *name : Ident::placeholder()};
    }
  }
  return LetKind{LetKind::Plain, pattern ? *pattern : Pattern::placeholder(), std::nullopt};
}

// The index of the initializer depends on whether the pattern also counts as an expression. In
// `let x = 1` the x is expression 0, so the value is expression 1, and `let x` yields nullopt.
// `(a)` counts in the same way.
std::optional<Expr> LetBinding::init() const {
  auto pattern = first<Pattern>(*node_);
  if (pattern) {
    bool closure = pattern->kind() == Pattern::Expression &&
                   pattern->to_untyped().kind() == SyntaxKind::Closure;
    // `_` and a destructuring are not expressions, so the first expression is already the value. A
    // closure is pattern and initializer in one, so it is returned whole.
    if (closure || pattern->kind() == Pattern::Placeholder || pattern->kind() == Pattern::Destructuring)
      return first<Expr>(*node_);
  }
  return nth_expr(*node_, 1);
}

Pattern DestructAssignment::pattern() const {
  auto p = first<Pattern>(*node_);
  return p ? *p : Pattern::placeholder();
}
Expr DestructAssignment::value() const { auto e = last<Expr>(*node_); return e ? *e : Expr::placeholder(); }

// Args is not an expression kind, so the argument list cannot be taken for the target. In `set
// text(red) if x` the target is text and the condition is x.
Expr SetRule::target() const { auto e = first<Expr>(*node_); return e ? *e : Expr::placeholder(); }
Args SetRule::args() const { return last_or<Args>(*node_); }
std::optional<Expr> SetRule::condition() const { return detail::after_keyword(*node_, SyntaxKind::If); }

// The search starts at the last colon and walks back to the nearest expression. `show a: b` gives
// a, while `show: b` has no expression before the colon and gives nullopt, as does a rule with no
// colon.
std::optional<Expr> ShowRule::selector() const {
  const auto& kids = node_->children();
  size_t colon = kids.size();
  for (size_t i = kids.size(); i-- > 0;)
    if (kids[i].kind() == SyntaxKind::Colon) {
      colon = i;
      break;
    }
  if (colon == kids.size()) return std::nullopt;
  for (size_t i = colon; i-- > 0;)
    if (auto e = Expr::from_untyped(kids[i])) return e;
  return std::nullopt;
}
Expr ShowRule::transform() const { auto e = last<Expr>(*node_); return e ? *e : Expr::placeholder(); }

Expr ModuleImport::source() const { auto e = first<Expr>(*node_); return e ? *e : Expr::placeholder(); }
std::optional<Ident> ModuleImport::new_name() const { return detail::after_keyword<Ident>(*node_, SyntaxKind::As); }
// The first star or item list decides. With neither, nullopt tells the caller that only the module
// itself is imported.
std::optional<ImportList> ModuleImport::imports() const {
  for (const auto& c : node_->children()) {
    if (c.kind() == SyntaxKind::Star) return ImportList{ImportList::Wildcard, &c};
    if (c.kind() == SyntaxKind::ImportItems) return ImportList{ImportList::Items, &c};
  }
  return std::nullopt;
}

// Derives the name a plain import binds. An identifier gives itself, a field access gives its last
// field, and a string gives a package name or file stem. Any other source has no name that syntax
// alone can tell, hence NotStatic. Only the string branch checks the result with is_ident.
lanyx_base::Result<std::string, BareNameError> ModuleImport::bare_name() const {
  Expr src = source();
  if (auto id = src.to<Ident>()) return std::string(id->as_str());
  if (auto access = src.to<FieldAccess>()) return std::string(access->field().as_str());
  if (auto str = src.to<Str>()) {
    std::string value = str->get();
    std::string candidate;
    if (!value.empty() && value[0] == '@') {
      auto spec = PackageSpec::from_str(value);
      if (!spec.ok()) return lanyx_base::fail(BareNameError::InvalidPackage);
      candidate = spec->name;
    } else {
      // The file stem of the value read as a path.
      std::string_view v = value;
      while (!v.empty() && v.back() == '/') v.remove_suffix(1);
      size_t slash = v.rfind('/');
      std::string_view name = slash == std::string_view::npos ? v : v.substr(slash + 1);
      if (name.empty() || name == "." || name == "..") return lanyx_base::fail(BareNameError::InvalidName);
      size_t dot = name.rfind('.');
      // Only the last extension is cut: "dir/util.x" gives util, but "a.b.x" gives "a.b", which
      // is_ident then rejects for its dot. A leading dot does not count as an extension, so ".x"
      // stays whole and is rejected as well.
      candidate = std::string(dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot));
    }
    if (!is_ident(candidate)) return lanyx_base::fail(BareNameError::InvalidName);
    return candidate;
  }
  return lanyx_base::fail(BareNameError::NotStatic);
}

std::vector<ImportEntry> ImportItems::iter() const {
  std::vector<ImportEntry> out;
  for (const auto& c : node_->children()) {
    if (c.kind() == SyntaxKind::ImportItemPath) out.push_back({ImportEntry::Simple, &c});
    else if (c.kind() == SyntaxKind::RenamedImportItem) out.push_back({ImportEntry::Aliased, &c});
  }
  return out;
}

// Gives the segments in order: `a.b.c` yields a, b, c.
std::vector<Ident> ImportItemPath::iter() const {
  std::vector<Ident> out;
  for (const auto& c : node_->children())
    if (auto id = Ident::from_untyped(c)) out.push_back(*id);
  return out;
}

ImportItemPath RenamedImportItem::path() const { return first_or<ImportItemPath>(*node_); }
Ident RenamedImportItem::new_name() const { return last_or<Ident>(*node_); }

// An unaliased path binds its last segment, so `a.b` introduces b, while `a.b as c` introduces c.
// A path without identifiers gives the placeholder.
Ident ImportEntry::bound_name() const {
  if (kind == Aliased) return RenamedImportItem(node).new_name();
  auto ids = ImportItemPath(node).iter();
  return ids.empty() ? Ident::placeholder() : ids.back();
}

Expr ModuleInclude::source() const { auto e = last<Expr>(*node_); return e ? *e : Expr::placeholder(); }

}  // namespace lanyx_syntax::ast
