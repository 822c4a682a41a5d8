// Function values: names, scopes, closures, with-bound functions and calling.
#include "lanyx_library/foundations/func.hpp"

#include "lanyx_library/foundations/context.hpp"
#include "lanyx_library/foundations/element.hpp"
#include "lanyx_library/foundations/plugin.hpp"
#include "lanyx_library/foundations/selector.hpp"
#include "lanyx_library/foundations/native.hpp"
#include "lanyx_library/foundations/ops.hpp"
#include "lanyx_library/foundations/ty.hpp"
#include "lanyx_utils/memo.hpp"
#include "lanyx_utils/panic.hpp"
#include "lanyx_timing/timing.hpp"

namespace lanyx_library::foundations {

namespace {
// Walks down through nested `WithBound` layers: for `f.with(1).with(2)` it takes two steps and
// ends at `f`. The result refers to a function owned by the chain, or to the argument itself, so
// it's valid only as long as `f` is kept alive.
const Func& innermost(const Func& f) {
  const Func* p = &f;
  while (p->kind() == Func::Kind::With) p = &static_cast<const WithBound*>(p->object())->func;
  return *p;
}
}  // namespace

// Pre-applied arguments don't hide a function's scope, because the lookup starts at the innermost
// function. Closures and plugin functions have none, so callers must handle a null result.
const Scope* Func::scope() const {
  const Func& f = innermost(*this);
  switch (f.kind()) {
    case Kind::Native: return &f.native_data()->scope();
    case Kind::Element: return &element_scope(Element(*f.element_info()));
    default: return nullptr;
  }
}

// ---- Closures.

Closure::Closure(NodeTag t, lanyx_syntax::SyntaxNode n, std::vector<Value> d, Scope c, size_t pos)
    : tag(t), node(std::move(n)), defaults(std::move(d)), captured(std::move(c)), num_pos_params(pos) {}
Closure::~Closure() = default;

// The name is read from the syntax tree, not stored: a closure counts as named when its first
// child is an identifier. The result is a view taken from the node the closure holds, so it
// shouldn't be kept longer than the closure.
std::optional<std::string_view> Closure::name() const {
  if (tag != NodeTag::ClosureExpr || node.kind() != lanyx_syntax::SyntaxKind::Closure) return std::nullopt;
  const lanyx_syntax::SyntaxNode& inner = node.unwrapped();
  // A leaf or a node without children has no first child, and `front()` below must not be called
  // on an empty list.
  if (!inner.is_inner() || inner.children().empty()) return std::nullopt;
  const lanyx_syntax::SyntaxNode& first = inner.children().front().unwrapped();
  if (first.kind() != lanyx_syntax::SyntaxKind::Ident) return std::nullopt;
  return first.leaf_text();
}

std::string Closure::repr() const {
  auto n = name();
  return n ? std::string(*n) : "(..) => ..";
}

std::string Closure::debug() const {
  auto n = name();
  return "Func(" + (n ? std::string(*n) : std::string("..")) + ")";
}

// Identity is tested first because it's cheap. Otherwise the other object must be a closure too
// and the digests must agree, so separately created closures can be equal.
bool Closure::equals(const Opaque& other) const {
  return this == &other || (dynamic_cast<const Closure*>(&other) && digest() == other.digest());
}

// `equals` compares digests, so whatever makes two closures behave differently has to be fed here.
void Closure::hash(DynSink& h) const {
  h.write_i64(int64_t(tag));
  // The node is hashed by a `StableHasher` of its own, and only the 128-bit result goes into the
  // sink.
  lanyx_utils::hash::StableHasher sh;
  node.hash_into(sh);
  h.write_u128(sh.finish128());
  // The count marks where the defaults end and the captured scope begins.
  h.write_usize(defaults.size());
  for (const Value& v : defaults) v.hash(h);
  captured.hash(h);
  h.write_u64(uint64_t(num_pos_params));
}

// ---- With-bound functions.

bool WithBound::equals(const Opaque& other) const {
  // Unlike closures, bound functions compare part by part. Wrapping the parts as values lets
  // `ops::equal` handle whatever kind of function is inside, including another bound one.
  if (this == &other) return true;
  auto* o = dynamic_cast<const WithBound*>(&other);
  return o && ops::equal(Value::func(func), Value::func(o->func)) &&
         ops::equal(Value::args(args), Value::args(o->args));
}

void WithBound::hash(DynSink& h) const {
  hash_func(func, h);
  hash_args(args, h);
}

Func with_args(Func func, Args args) {
  // Read before `func` is moved from. The order in which call arguments are evaluated isn't fixed,
  // so asking for the span inside the call below could come too late.
  Span span = func.span();
  return Func::shared(Func::Kind::With, Arc<WithBound>::make(std::move(func), std::move(args)), span);
}

// ---- Calling.

SourceResult<Value> Func::call_impl(Engine& engine, TrackedContext context, Args args) const {
  return call_with(engine, context, std::move(args), true);
}

SourceResult<Value> Func::call_uncached(Engine& engine, TrackedContext context, Args args) const {
  return call_with(engine, context, std::move(args), false);
}

// All calls end up here. `kind_` says which member of `u_` is in use, and the casts below depend
// on it. `cached` is handed to the closure evaluator and passed on through bound functions;
// native, element and plugin calls ignore it.
SourceResult<Value> Func::call_with(Engine& engine, TrackedContext context, Args args, bool cached) const {
  // Held until this call returns, with a value or an error alike.
  auto timing = lanyx_timing::scope("func call", span_.raw());
  switch (kind_) {
    case Kind::Native: return call_native(engine, *u_.native, context, std::move(args));
    case Kind::Element: {
      auto content = Element(*u_.element).vtable().construct(engine, args);
      if (!content) return diag::fail(std::move(content).error());
      // Runs after the constructor has had its turn with `args`, so an error from the constructor
      // wins over one about the arguments that remain.
      auto done = std::move(args).finish();
      if (!done) return diag::fail(std::move(done).error());
      return Value::content(std::move(*content));
    }
    case Kind::Closure: {
      if (!engine.routines().eval_closure) lanyx_utils::panic("a closure was called without an evaluator");
      return engine.routines().eval_closure(*this, *static_cast<const Closure*>(u_.obj), engine, context,
                                           std::move(args), cached);
    }
    case Kind::Plugin: return call_plugin_func(*this, std::move(args));
    // Peels one layer per call. For `f.with(1).with(2)` called with 3, the outer layer joins (2,
    // 3) and calls `f.with(1)`, which joins (1, 2, 3) and calls `f`.
    case Kind::With: {
      const auto& bound = *static_cast<const WithBound*>(u_.obj);
      // The stored arguments first, then the given ones; errors placed at the
      // list point at the wrapped function when the call came from library code.
      Args joined(args.span.is_detached() ? bound.func.span() : args.span);
      joined.items.reserve(bound.args.items.size() + args.items.size());
      // Copied, not moved: the bound function keeps its arguments for later calls.
      for (const Arg& a : bound.args.items) joined.items.push_back(a);
      // Items may be moved out only when nobody else holds the list; a shared one is copied so its
      // other holders keep their values.
      if (args.items.is_unique()) {
        for (Arg& a : std::move(args.items).into_vector()) joined.items.push_back(std::move(a));
      } else {
        for (const Arg& a : args.items) joined.items.push_back(a);
      }
      return bound.func.call_with(engine, context, std::move(joined), cached);
    }
  }
  return Value();
}

namespace {
// Counts above INT64_MAX don't fit the signed integer type and become floats: 2^63 turns into
// 9223372036854775808.0 instead of a negative number.
Value count_value(uint64_t n) {
  if (n <= uint64_t(INT64_MAX)) return Value::integer(int64_t(n));
  return Value::float_(double(n));
}
}  // namespace

// The `call` overloads serve callers that have plain values and no argument list. The list gets
// the function's own span, so errors have a place to point to.
SourceResult<Value> Func::call(Engine& engine, TrackedContext context, Value arg) const {
  return call_impl(engine, context, Args::from_values(span_, {std::move(arg)}));
}
SourceResult<Value> Func::call(Engine& engine, TrackedContext context, Value a, Value b) const {
  return call_impl(engine, context, Args::from_values(span_, {std::move(a), std::move(b)}));
}
SourceResult<Value> Func::call(Engine& engine, TrackedContext context, Content arg) const {
  return call_impl(engine, context, Args::from_values(span_, {Value::content(std::move(arg))}));
}
SourceResult<Value> Func::call(Engine& engine, TrackedContext context, size_t arg) const {
  return call_impl(engine, context, Args::from_values(span_, {count_value(arg)}));
}
SourceResult<Value> Func::call(Engine& engine, TrackedContext context, size_t a, size_t b) const {
  return call_impl(engine, context, Args::from_values(span_, {count_value(a), count_value(b)}));
}
// For a number of arguments known only at run time; an empty span calls the function without
// arguments.
SourceResult<Value> Func::call(Engine& engine, TrackedContext context, std::span<const uint64_t> args) const {
  std::vector<Value> values;
  values.reserve(args.size());
  for (uint64_t n : args) values.push_back(count_value(n));
  return call_impl(engine, context, Args::from_values(span_, std::move(values)));
}

// ---- The function type's methods.

namespace {

constexpr std::string_view kFile = "foundations/func";

// Takes every argument after the receiver, leaving the call's list empty.
Func with_(Func self, Args& rest) { return with_args(std::move(self), rest.take()); }

CastInfo func_type() { return CastInfo::type(types::kFunc); }
CastInfo selector_type() { return CastInfo::type(types::kSelector); }

// Leaves the positional arguments after the receiver for the caller's check,
// so that a field message wins over an unexpected argument.
diag::StrResult<Value> where_(Func self, Args& rest) {
  // The selector or the error comes from `where_selector`; this wrapper only turns the result into
  // a `Value`.
  auto selector = where_selector(std::move(self), rest);
  if (!selector) return std::move(selector).error();
  return selector->into_value();
}

constexpr NativeParam kWhereParams[] = {
    native::required("self", ""),
    native::variadic("fields", "The fields to filter for.").with_input(&Cast<Value>::input),
};

constexpr NativeParam kWithParams[] = {
    native::required("self", ""),
    native::variadic("arguments", "The arguments to apply to the function.").with_input(&Cast<Value>::input),
};

}  // namespace

LANYX_NATIVE(kWith, with_, kWithParams, .file = kFile, .name = "with", .title = "With",
             .docs = "Returns a new function that has the given arguments pre-applied.",
             .qualified_name = "Func::with", .build_returns = func_type);

LANYX_NATIVE(kWhere, where_, kWhereParams, .file = kFile, .name = "where", .title = "Where",
             .docs = "Returns a selector that filters for elements belonging to this function whose fields have "
                     "the values of the given arguments.\n\n```example\n#show heading.where(level: 2): set "
                     "text(blue)\n= Section\n== Subsection\n```",
             .qualified_name = "Func::where_", .build_returns = selector_type);

// Splits `args` in two: named ones become field filters, positional ones are put back for the
// caller. For `heading.where(level: 2)` the result has one filter, the id of `level` with the
// value 2; without named arguments the filter list is empty.
diag::StrResult<Selector> where_selector(Func self, Args& args) {
  Dict named = args.to_named();
  Args positional(args.span);
  for (Arg& a : std::move(args.items).into_vector()) {
    if (a.is_positional()) positional.items.push_back(std::move(a));
  }
  // Done before the checks below, so the named arguments are gone from `args` even when an error
  // is returned.
  args = std::move(positional);
  // Tests the function itself and doesn't look through bound layers, so `heading.with(level:
  // 1).where()` is refused.
  if (self.kind() != Func::Kind::Element) return std::string("`where()` can only be called on element functions");
  Element e(*self.element_info());
  Selector::Filters filters;
  for (const auto& entry : named) {
    // `label` is handled before the field lookup and gets the fixed id 255, so it's accepted for
    // each element.
    if (entry.key.view() == "label") {
      filters.push_back({255, entry.value});
      continue;
    }
    auto id = field_id(e, entry.key.view());
    if (!id) {
      return "element `" + std::string(e.name()) + "` does not have field `" + entry.key.to_string() + "`";
    }
    filters.push_back({*id, entry.value});
  }
  return Selector::elem(e, std::move(filters));
}

void func_scope(Scope& s) {
  s.define(&kWith);
  s.define(&kWhere);
}

}  // namespace lanyx_library::foundations
