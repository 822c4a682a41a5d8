// Typed views of code expressions, with the decoding of literals.
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "ast_util.hpp"
#include "lanyx_base/number_text.hpp"
#include "literals.hpp"

namespace lanyx_syntax::ast {
using detail::first;
using detail::first_or;
using detail::last;
using detail::last_or;
using detail::nth_expr;

namespace {
// These four helpers turn a missing child into a placeholder view, so accessors can return a plain
// value even on an incomplete tree. When a node has a single matching child, first and last both
// return that child.
Expr first_expr(const SyntaxNode& n) { auto e = first<Expr>(n); return e ? *e : Expr::placeholder(); }
Expr last_expr(const SyntaxNode& n) { auto e = last<Expr>(n); return e ? *e : Expr::placeholder(); }
Pattern first_pattern(const SyntaxNode& n) { auto p = first<Pattern>(n); return p ? *p : Pattern::placeholder(); }
Pattern last_pattern(const SyntaxNode& n) { auto p = last<Pattern>(n); return p ? *p : Pattern::placeholder(); }

// A decimal double as the lexer writes it (digits, one dot, an exponent);
// 0.0 when the text does not parse, infinity on overflow. Locale-free: the
// process locale must not change what a literal means.
double parse_double(std::string_view text, bool& ok) {
  // The filter keeps words such as "inf" and "nan", as well as hexadecimal forms, away from the
  // number parser, whatever that parser would accept. The caller must look at `ok`, since 0.0 is
  // also a valid result.
  for (char c : text)
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-')) {
      ok = false;
      return 0.0;
    }
  auto v = lanyx_base::parse_double(text);
  ok = v.has_value();
  return v.value_or(0.0);
}
}  // namespace

// Children that are not expressions, such as spaces and semicolons, are left out.
std::vector<Expr> Code::exprs() const {
  std::vector<Expr> out;
  for (const auto& c : node_->children())
    if (auto e = Expr::from_untyped(c)) out.push_back(*e);
  return out;
}
Code CodeBlock::body() const { return first_or<Code>(*node_); }
std::string_view Ident::as_str() const { return node_->leaf_text(); }
// Any text other than "true" reads as false, so an empty leaf is false as well.
bool Bool::get() const { return node_->leaf_text() == "true"; }

// Yields nullopt if there are no digits, if a digit does not fit the base, or if the value falls
// outside the int64 range. For example, 0x1F sets base 16 and accumulates 1, then 1 * 16 + 15 =
// 31.
std::optional<int64_t> Int::get() const {
  std::string_view t = node_->leaf_text();
  int base = 10;
  if (t.size() > 1) {
    if (t.substr(0, 2) == "0x") base = 16;
    else if (t.substr(0, 2) == "0o") base = 8;
    else if (t.substr(0, 2) == "0b") base = 2;
    // A bare "0x" is empty after this and is caught by the test for missing digits below.
    if (base != 10) t.remove_prefix(2);
  }
  bool negative = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  if (t.empty()) return std::nullopt;
  unsigned __int128 v = 0;
  for (char c : t) {
    // Letters map to 10 through 35 and everything else to 99, so the single comparison with the
    // base rejects both foreign characters and digits that are too large. In 0b102 the 2 fails
    // because 2 >= 2.
    int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
            : std::isalpha(static_cast<unsigned char>(c)) ? std::tolower(c) - 'a' + 10
                                                           : 99;
    if (d >= base) return std::nullopt;
    v = v * unsigned(base) + unsigned(d);
    // The bound is one above INT64_MAX because that is the magnitude of INT64_MIN. Testing after
    // each digit also keeps the 128-bit accumulator far from overflow, however long the literal
    // is.
    if (v > (unsigned __int128)(INT64_MAX) + 1) return std::nullopt;
  }
  // The magnitude of INT64_MIN has no positive int64 counterpart, so it is mapped directly instead
  // of being negated.
  if (negative) return v == (unsigned __int128)(INT64_MAX) + 1 ? INT64_MIN : -int64_t(v);
  // 9223372036854775808 without a minus sign gets through the loop and is rejected here.
  if (v > INT64_MAX) return std::nullopt;
  return int64_t(v);
}

double Float::get() const {
  bool ok;
  double v = parse_double(node_->leaf_text(), ok);
  return ok ? v : 0.0;
}

// The unit is found from the end, by stepping back over lowercase letters and `%`. In "1e3em" the
// scan stops at the 3, so the exponent stays with the number: "1e3" and "em". A number that does
// not parse counts as 0.0.
std::pair<double, NumericUnit> Numeric::get() const {
  std::string_view t = node_->leaf_text();
  size_t split = t.size();
  while (split > 0 && ((t[split - 1] >= 'a' && t[split - 1] <= 'z') || t[split - 1] == '%')) split--;
  std::string_view number = t.substr(0, split), suffix = t.substr(split);
  bool ok;
  double v = parse_double(number, ok);
  if (!ok) v = 0.0;
  // Percent is the starting value and stays for `%` and for any suffix not listed. The number is
  // not scaled, so "50%" returns 50 and not 0.5.
  NumericUnit unit = NumericUnit::Percent;
  if (suffix == "pt") unit = NumericUnit::Pt;
  else if (suffix == "mm") unit = NumericUnit::Mm;
  else if (suffix == "cm") unit = NumericUnit::Cm;
  else if (suffix == "in") unit = NumericUnit::In;
  else if (suffix == "rad") unit = NumericUnit::Rad;
  else if (suffix == "deg") unit = NumericUnit::Deg;
  else if (suffix == "em") unit = NumericUnit::Em;
  else if (suffix == "fr") unit = NumericUnit::Fr;
  return {v, unit};
}

std::string Str::get() const { return lanyx_syntax::detail::resolve_string_literal(node_->leaf_text()); }

Expr Parenthesized::expr() const { return first_expr(*node_); }
Pattern Parenthesized::pattern() const { return first_pattern(*node_); }

// Spread is not an expression kind, so it needs its own test or it would be lost along with the
// commas. Entries point into the tree.
std::vector<ArrayEntry> Array::items() const {
  std::vector<ArrayEntry> out;
  for (const auto& c : node_->children()) {
    if (c.kind() == SyntaxKind::Spread) out.push_back({ArrayEntry::Spread, &c});
    else if (Expr::from_untyped(c)) out.push_back({ArrayEntry::Positional, &c});
  }
  return out;
}

// Only pairs and spreads are kept. A bare expression among the children is skipped, unlike in
// Array::items().
std::vector<DictEntry> Dict::items() const {
  std::vector<DictEntry> out;
  for (const auto& c : node_->children()) {
    if (c.kind() == SyntaxKind::Named) out.push_back({DictEntry::Named, &c});
    else if (c.kind() == SyntaxKind::Keyed) out.push_back({DictEntry::Keyed, &c});
    else if (c.kind() == SyntaxKind::Spread) out.push_back({DictEntry::Spread, &c});
  }
  return out;
}

// One node kind serves arguments, dictionary pairs, parameters and destructuring items. Callers
// choose expr() or pattern() for the part after the colon according to the context.
Ident Named::name() const { return first_or<Ident>(*node_); }
Expr Named::expr() const { return last_expr(*node_); }
Pattern Named::pattern() const { return last_pattern(*node_); }
Expr Keyed::key() const { return first_expr(*node_); }
Expr Keyed::expr() const { return last_expr(*node_); }
Expr Spread::expr() const { return first_expr(*node_); }
// Gives a name only if an identifier is a direct child: `..rest` has one, while `..f()` has an
// expression but no sink.
std::optional<Ident> Spread::sink_ident() const { return first<Ident>(*node_); }

UnaryOp Unary::op() const {
  for (const auto& c : node_->children()) {
    if (c.kind() == SyntaxKind::Plus) return UnaryOp::Positive;
    if (c.kind() == SyntaxKind::Minus) return UnaryOp::Negate;
    if (c.kind() == SyntaxKind::Not) return UnaryOp::Not;
  }
  // Without an operator token the result is Positive.
  return UnaryOp::Positive;
}
Expr Unary::expr() const { return last_expr(*node_); }

// The first operator token among the direct children decides. Operators inside the operands belong
// to nested nodes and are not seen here.
BinaryOp Binary::op() const {
  bool not_seen = false;
  for (const auto& c : node_->children()) {
    switch (c.kind()) {
      case SyntaxKind::Plus: return BinaryOp::Add;
      case SyntaxKind::Minus: return BinaryOp::Subtract;
      case SyntaxKind::Star: return BinaryOp::Multiply;
      case SyntaxKind::Slash: return BinaryOp::Divide;
      case SyntaxKind::And: return BinaryOp::And;
      case SyntaxKind::Or: return BinaryOp::Or;
      case SyntaxKind::EqEq: return BinaryOp::Equal;
      case SyntaxKind::ExclEq: return BinaryOp::NotEqual;
      case SyntaxKind::Lt: return BinaryOp::Less;
      case SyntaxKind::LtEq: return BinaryOp::LessEqual;
      case SyntaxKind::Gt: return BinaryOp::Greater;
      case SyntaxKind::GtEq: return BinaryOp::GreaterEqual;
      case SyntaxKind::Eq: return BinaryOp::Assign;
      case SyntaxKind::In: return not_seen ? BinaryOp::NotIn : BinaryOp::In;
      case SyntaxKind::PlusEq: return BinaryOp::AddAssign;
      case SyntaxKind::HyphEq: return BinaryOp::SubtractAssign;
      case SyntaxKind::StarEq: return BinaryOp::MultiplyAssign;
      case SyntaxKind::SlashEq: return BinaryOp::DivideAssign;
      // `not in` arrives as two tokens, so this one is only remembered, and the In that follows
      // then returns NotIn.
      case SyntaxKind::Not: not_seen = true; break;
      default: break;
    }
  }
  return BinaryOp::Add;
}
Expr Binary::lhs() const { return first_expr(*node_); }
Expr Binary::rhs() const { return last_expr(*node_); }
Expr FieldAccess::target() const { return first_expr(*node_); }
// In `a.b` both sides are identifiers, so the field has to be the last one and the target the
// first expression.
Ident FieldAccess::field() const { return last_or<Ident>(*node_); }
Expr FuncCall::callee() const { return first_expr(*node_); }
Args FuncCall::args() const { return last_or<Args>(*node_); }

std::vector<CallArg> Args::items() const {
  std::vector<CallArg> out;
  for (const auto& c : node_->children()) {
    if (c.kind() == SyntaxKind::Named) out.push_back({CallArg::Named, &c});
    else if (c.kind() == SyntaxKind::Spread) out.push_back({CallArg::Spread, &c});
    else if (Expr::from_untyped(c)) out.push_back({CallArg::Positional, &c});
  }
  return out;
}

// Only child 0 is tried. A search over all children would take the body of `(x) => x` for the
// name.
std::optional<Ident> Closure::name() const {
  const auto& kids = node_->children();
  if (!kids.empty()) return Ident::from_untyped(kids[0]);
  return std::nullopt;
}
Params Closure::params() const { return first_or<Params>(*node_); }
Expr Closure::body() const { return last_expr(*node_); }

// Positional parameters go through the pattern test, so `_` and destructurings are kept here,
// whereas Args::items() accepts only expressions in that place.
std::vector<ClosureParam> Params::children() const {
  std::vector<ClosureParam> out;
  for (const auto& c : node_->children()) {
    if (c.kind() == SyntaxKind::Named) out.push_back({ClosureParam::Named, &c});
    else if (c.kind() == SyntaxKind::Spread) out.push_back({ClosureParam::Spread, &c});
    else if (Pattern::from_untyped(c)) out.push_back({ClosureParam::Positional, &c});
  }
  return out;
}

Expr Contextual::body() const { return first_expr(*node_); }
// The parts are told apart only by their position among the expression children: 0 is the
// condition, 1 the body and 2 the optional else branch.
Expr Conditional::condition() const { auto e = nth_expr(*node_, 0); return e ? *e : Expr::placeholder(); }
Expr Conditional::if_body() const { auto e = nth_expr(*node_, 1); return e ? *e : Expr::placeholder(); }
std::optional<Expr> Conditional::else_body() const { return nth_expr(*node_, 2); }
Expr WhileLoop::condition() const { return first_expr(*node_); }
Expr WhileLoop::body() const { return last_expr(*node_); }
Pattern ForLoop::pattern() const { return first_pattern(*node_); }
// The search starts at `in` because the loop pattern may itself be an expression. In `for x in y
// {}` the first expression is x, but in `for (a, b) in y {}` it is y.
Expr ForLoop::iterable() const {
  auto e = detail::after_keyword(*node_, SyntaxKind::In);
  return e ? *e : Expr::placeholder();
}
Expr ForLoop::body() const { return last_expr(*node_); }
// A plain `return` yields nullopt, so callers can tell it from one that returns a value.
std::optional<Expr> FuncReturn::body() const { return first<Expr>(*node_); }

}  // namespace lanyx_syntax::ast
