// Let bindings, destructuring assignments and the one pattern matcher that
// every binding site shares.
#include <functional>
#include <unordered_set>

#include "lanyx_library/foundations/array.hpp"
#include "vm.hpp"

namespace lanyx_eval {

using lanyx_library::diag::fail;

namespace {

using Binder = std::function<SourceResult<std::monostate>(Vm&, const ast::Expr&, Value)>;

// Binder for `let`: creates a new variable, so the target has to be a plain identifier. The
// binding keeps the identifier's span.
SourceResult<std::monostate> define_binder(Vm& vm, const ast::Expr& expr, Value value) {
  auto ident = expr.to<ast::Ident>();
  if (!ident) return error(expr.span(), "cannot assign to this expression");
  vm.bind(*ident, fd::Binding(std::move(value), ident->span()));
  return std::monostate{};
}

// Binder for assignments: writes into an existing place, so targets such as `d.key` or `a.at(0)`
// work too. The value is already computed when the place is resolved, and nothing runs between
// taking the pointer and writing through it.
SourceResult<std::monostate> assign_binder(Vm& vm, const ast::Expr& expr, Value value) {
  auto place = access_expr(vm, expr);
  if (!place) return fail(std::move(place).error());
  **place = std::move(value);
  return std::monostate{};
}

// A node that is no pattern becomes a placeholder, which accepts a value and binds nothing.
ast::Pattern pattern_of(const SyntaxNode& node) {
  if (auto p = ast::Pattern::from_untyped(node)) return *p;
  return ast::Pattern::placeholder();
}

// The sink expression of a spread item; none for a bare `..`.
std::optional<ast::Expr> spread_sink(const SyntaxNode& node) {
  for (const SyntaxNode& c : node.children()) {
    if (auto e = ast::Expr::from_untyped(c)) return e;
  }
  return std::nullopt;
}

// Builds the error for a length mismatch. The spread is left out of `count`, as it may take
// nothing: `(a, ..r, b)` against one element gives "not enough" and "at least 2 elements", while
// `(a, b)` against three gives "too many" and "2 elements".
SourceDiagnostic wrong_number_of_elements(const ast::Destructuring& pattern, size_t len) {
  size_t count = 0;
  bool spread = false;
  for (const auto& item : pattern.items()) {
    if (item.kind == ast::DestructuringItem::Pattern) ++count;
    if (item.kind == ast::DestructuringItem::Spread) spread = true;
  }
  std::string expected;
  if (spread) {
    expected = count == 1 ? "at least 1 element" : "at least " + std::to_string(count) + " elements";
  } else if (count == 0) {
    expected = "an empty array";
  } else if (count == 1) {
    expected = "a single element";
  } else {
    expected = std::to_string(count) + " elements";
  }
  std::string quantity = len > count ? "too many" : "not enough";
  SourceDiagnostic d = SourceDiagnostic::error(pattern.span(), quantity + " elements to destructure");
  d.hints.push_back("the provided array has a length of " + std::to_string(len) + ", but the pattern expects " +
                    expected);
  return d;
}

std::string missing_key(std::string_view key) { return fd::dict::missing_key(key); }

SourceResult<std::monostate> destructure_impl(Vm& vm, const ast::Pattern& pattern, Value value,
                                              const Binder& binder);

// Matches items from left to right, with `i` as the next element not yet taken. Binding happens
// along the way, so when `(a, b)` meets one element, `a` is already bound by the time the error is
// returned.
SourceResult<std::monostate> destructure_array(Vm& vm, const ast::Destructuring& pattern, const fd::Array& array,
                                               const Binder& binder) {
  size_t len = array.size();
  auto items = pattern.items();
  size_t i = 0;
  for (const auto& item : items) {
    switch (item.kind) {
      case ast::DestructuringItem::Pattern: {
        if (i >= len) return Diagnostics{wrong_number_of_elements(pattern, len)};
        auto r = destructure_impl(vm, pattern_of(*item.node), array[i], binder);
        if (!r) return r;
        ++i;
        break;
      }
      case ast::DestructuringItem::Named:
        return error(item.node->span(), "cannot destructure named pattern from an array");
      case ast::DestructuringItem::Spread: {
        // Compared as a sum because the sizes are unsigned: the subtraction below would wrap if
        // the array were shorter than the other items need.
        if (len + 1 < items.size()) return Diagnostics{wrong_number_of_elements(pattern, len)};
        // The spread takes what the other items leave, counting itself as one item. For `(a, ..r,
        // z)` and five elements this is 5 + 1 - 3 = 3: `r` gets indices 1 to 3 and `z` index 4.
        // With two elements it is 0 and `r` becomes an empty array.
        size_t sink_size = len + 1 - items.size();
        // Keeps the copy below inside the array.
        if (i + sink_size > len) return Diagnostics{wrong_number_of_elements(pattern, len)};
        if (auto sink = spread_sink(*item.node)) {
          fd::Array part;
          part.reserve(sink_size);
          for (size_t k = i; k < i + sink_size; ++k) part.push_back(array[k]);
          auto r = binder(vm, *sink, Value::array(std::move(part)));
          if (!r) return r;
        }
        i += sink_size;
        break;
      }
    }
  }
  // Elements are left over, as when `(a, b)` meets three of them and `i` stops at 2.
  if (i < len) return Diagnostics{wrong_number_of_elements(pattern, len)};
  return std::monostate{};
}

// Matches by key, so the order of the items does not matter to what they receive. Unlike in an
// array, entries that no item names are ignored unless a spread collects them.
SourceResult<std::monostate> destructure_dict(Vm& vm, const ast::Destructuring& pattern, const fd::Dict& dict,
                                              const Binder& binder) {
  std::unordered_set<std::string> used;
  std::optional<ast::Expr> sink;
  for (const auto& item : pattern.items()) {
    switch (item.kind) {
      case ast::DestructuringItem::Pattern: {
        ast::Pattern p = pattern_of(*item.node);
        auto ident = ast::Ident::from_untyped(p.to_untyped());
        // The name serves as both key and target here, so nothing but an identifier will do. Other
        // targets need the `key: pattern` form.
        if (p.kind() != ast::Pattern::Expression || !ident) {
          return error(item.node->span(), "cannot destructure unnamed pattern from dictionary");
        }
        const Value* v = dict.get(ident->as_str());
        if (!v) return error(ident->span(), missing_key(ident->as_str()));
        auto r = binder(vm, ast::Expr(&ident->to_untyped()), *v);
        if (!r) return r;
        used.insert(std::string(ident->as_str()));
        break;
      }
      case ast::DestructuringItem::Named: {
        ast::Named named(item.node);
        ast::Ident key = named.name();
        const Value* v = dict.get(key.as_str());
        if (!v) return error(key.span(), missing_key(key.as_str()));
        // Goes through the full matcher, so the right side can nest, as in `(pos: (x, y))`.
        auto r = destructure_impl(vm, named.pattern(), *v, binder);
        if (!r) return r;
        used.insert(std::string(key.as_str()));
        break;
      }
      // Only noted here and bound after the loop, when `used` is complete; the spread may
      // therefore stand before other items. A bare `..` leaves `sink` empty.
      case ast::DestructuringItem::Spread: sink = spread_sink(*item.node); break;
    }
  }
  if (sink) {
    fd::Dict rest;
    for (const auto& [k, v] : dict) {
      // With `(a, ..rest)` and keys `a`, `b` and `c`, `rest` receives `b` and `c`.
      if (!used.count(std::string(k.view()))) rest.insert(k, v);
    }
    auto r = binder(vm, *sink, Value::dict(std::move(rest)));
    if (!r) return r;
  }
  return std::monostate{};
}

// The recursive core shared by `let` and assignment, which differ just in the binder passed down.
// It owns `value`, which keeps the array or dictionary alive while the helpers work on references
// to it.
SourceResult<std::monostate> destructure_impl(Vm& vm, const ast::Pattern& pattern, Value value,
                                              const Binder& binder) {
  switch (pattern.kind()) {
    case ast::Pattern::Expression: return binder(vm, ast::Expr(&pattern.to_untyped()), std::move(value));
    // The value has been evaluated by now and is simply dropped.
    case ast::Pattern::Placeholder: return std::monostate{};
    case ast::Pattern::Parenthesized:
      return destructure_impl(vm, ast::Parenthesized(&pattern.to_untyped()).pattern(), std::move(value), binder);
    case ast::Pattern::Destructuring: {
      ast::Destructuring d(&pattern.to_untyped());
      if (value.is(fd::Kind::Array)) return destructure_array(vm, d, value.as_array(), binder);
      if (value.is(fd::Kind::Dict)) return destructure_dict(vm, d, value.as_dict(), binder);
      return error(pattern.span(), "cannot destructure " + std::string(value.ty().long_name()));
    }
  }
  return std::monostate{};
}

}  // namespace

// Declares new variables for the names in the pattern; assignment to existing places goes through
// `eval_destruct_assign`.
SourceResult<std::monostate> destructure(Vm& vm, const ast::Pattern& pattern, Value value) {
  return destructure_impl(vm, pattern, std::move(value), &define_binder);
}

// Without an initialiser the name is bound to a default `Value`. The initialiser is evaluated
// before anything is bound, so in `let x = x + 1` the right side sees the earlier `x`.
SourceResult<Value> eval_let(Vm& vm, const ast::LetBinding& let) {
  Value value;
  if (auto init = let.init()) {
    auto v = eval_expr(vm, *init);
    if (!v) return v;
    value = std::move(*v);
  }
  // The initialiser may have set off a flow event that is still pending. The statement then ends
  // without binding anything.
  if (vm.flow) return Value();
  ast::LetKind kind = let.kind();
  // A function binding has a name rather than a pattern, so it bypasses the matcher.
  if (kind.kind == ast::LetKind::Function) {
    vm.bind(*kind.name, fd::Binding(std::move(value), kind.name->span()));
    return Value();
  }
  auto r = destructure(vm, *kind.pattern, std::move(value));
  if (!r) return fail(std::move(r).error());
  return Value();
}

// The right side is evaluated in full before the first write, so `(a, b) = (b, a)` swaps: with 1
// and 2 the array is (2, 1), giving `a` 2 and `b` 1.
SourceResult<Value> eval_destruct_assign(Vm& vm, const ast::DestructAssignment& assign) {
  auto v = eval_expr(vm, assign.value());
  if (!v) return v;
  auto r = destructure_impl(vm, assign.pattern(), std::move(*v), &assign_binder);
  if (!r) return fail(std::move(r).error());
  return Value();
}

}  // namespace lanyx_eval
