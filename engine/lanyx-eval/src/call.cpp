// Function calls, argument lists, returns, closures and their captures.
#include <functional>

#include "call.hpp"
#include "lanyx_library/foundations/cast.hpp"
#include "lanyx_library/foundations/element.hpp"
#include "lanyx_library/foundations/fields.hpp"
#include "lanyx_library/world.hpp"
#include "lanyx_utils/stack.hpp"
#include "vm.hpp"

namespace lanyx_eval {

using lanyx_library::diag::fail;

// ---- Call depth and stack head room.

// One level of syntax nesting costs a few hundred bytes of the evaluator's
// stack and a closure call about 4 KiB (measured on a function recursing 78 levels
// through a conditional and an addition: 256 to 384 KiB). The limits bound the
// depth, but not how deep each call's body nests, so every expression checks
// the room left and goes on in a fresh segment when it runs short.
namespace {
// At the roughly 4 KiB a closure call costs, this leaves room for about 16 more levels when the
// check first fails.
constexpr size_t kMinStackRoom = 64 * 1024;
// Enough for about a thousand closure calls at 4 KiB each, so deep recursion rarely has to switch
// segments.
constexpr size_t kStackSegment = 4 * 1024 * 1024;
}  // namespace

bool has_stack_room() { return lanyx_utils::stack::has_headroom(kMinStackRoom); }

// The body returns nothing, so callers pass results out through variables it captures by
// reference. It has to have finished by the time this returns, because they read those variables
// right away.
void on_fresh_stack(const std::function<void()>& body) { lanyx_utils::stack::run_on_large_stack(body, kStackSegment); }

// Each closure call adds a level to the route (so does the file being
// evaluated); the limit counts the whole chain.
bool call_depth_ok(const Vm& vm) { return vm.engine.route.within(lanyx_library::MAX_CALL_DEPTH); }
Diagnostics depth_exceeded(Span span) { return error(span, "maximum function call depth exceeded"); }

namespace {
// The arguments are moved inside the lambda, so it can run just once. Errors leave through `out`
// in the same way as values.
SourceResult<Value> call_on_fresh_stack(Vm& vm, const fd::Func& func, fd::Args args) {
  SourceResult<Value> out = Value();
  on_fresh_stack([&] { out = func.call_impl(vm.engine, vm.context, std::move(args)); });
  return out;
}
}  // namespace

// Both plain and field calls end here once callee and arguments are known. `func` is taken by
// value, so giving it a span changes this copy and not the caller's function.
SourceResult<Value> call_func(Vm& vm, fd::Func func, fd::Args args, Span span) {
  // The function's span is filled in first because the next line may copy it into the arguments.
  if (func.span().is_detached()) func = func.spanned(span);
  if (args.span.is_detached()) args.span = func.span();
  SourceResult<Value> out = has_stack_room() ? func.call_impl(vm.engine, vm.context, std::move(args))
                                             : call_on_fresh_stack(vm, func, std::move(args));
  // A failed call adds its own trace entry to the errors on the way out, so nested failing calls
  // build up the chain from the innermost outwards. An unnamed function is traced without a name.
  if (!out) {
    auto name = func.name();
    lanyx_library::trace(
        vm.engine.world, out.error(),
        [&] { return lanyx_library::diag::Tracepoint::call(name ? std::optional<std::string>(*name) : std::nullopt); },
        span);
  }
  return out;
}

// ---- Arguments.

SourceResult<std::monostate> spread_args(Value v, Span span, const std::function<void(fd::Arg)>& push) {
  switch (v.kind()) {
    case fd::Kind::None: break;
    case fd::Kind::Array:
      // Spreading `(1, 2)` pushes two nameless arguments and spreading `(a: 1)` pushes one named
      // `a`. Repeated names are not merged here; each is pushed as an entry of its own.
      for (const Value& x : v.as_array()) push(fd::Arg{span, std::nullopt, x, span});
      break;
    case fd::Kind::Dict:
      for (const auto& [k, x] : v.as_dict()) push(fd::Arg{span, k, x, span});
      break;
    case fd::Kind::Args:
      for (const fd::Arg& a : v.as_args().items) push(a);
      break;
    default: return error(span, "cannot spread " + std::string(v.ty().long_name()));
  }
  return std::monostate{};
}

// Evaluates the items in source order and stops at the first error. `f(1, ..(2, 3), a: 4)` gives
// the four entries 1, 2, 3 and `a: 4`. The span of the list as a whole is left for the caller to
// set.
SourceResult<fd::Args> eval_args(Vm& vm, const ast::Args& list) {
  fd::Args args;
  auto items = list.items();
  // Counts syntax items, so it is a starting size and no bound: one spread may add many arguments
  // or none.
  args.items.reserve(items.size());
  for (const ast::CallArg& item : items) {
    switch (item.kind) {
      case ast::CallArg::Positional: {
        ast::Expr e = item.positional();
        auto v = eval_expr(vm, e);
        if (!v) return fail(std::move(v).error());
        args.items.push_back(fd::Arg{e.span(), std::nullopt, std::move(*v), e.span()});
        break;
      }
      case ast::CallArg::Named: {
        ast::Named named(item.node);
        ast::Expr e = named.expr();
        auto v = eval_expr(vm, e);
        if (!v) return fail(std::move(v).error());
        // The first span covers the whole `name: value` pair and the second the value alone, so a
        // message can point at either.
        args.items.push_back(fd::Arg{named.span(), fd::Str(named.name().as_str()), std::move(*v), e.span()});
        break;
      }
      case ast::CallArg::Spread: {
        ast::Spread spread(item.node);
        Span s = spread.span();
        auto v = eval_expr(vm, spread.expr());
        if (!v) return fail(std::move(v).error());
        auto spread_ok = spread_args(std::move(*v), s, [&](fd::Arg a) { args.items.push_back(std::move(a)); });
        if (!spread_ok) return fail(std::move(spread_ok).error());
        break;
      }
    }
  }
  return args;
}

// ---- Calls.

namespace {

// A call node without an argument list gets a placeholder, so callers need no separate case for
// it.
ast::Args call_args(const ast::FuncCall& call) {
  if (auto a = ast::cast_last<ast::Args>(call.to_untyped())) return *a;
  return ast::Args::placeholder();
}

// Falls back to the span of the whole call. Without this, `call_func` would fill in the function's
// span instead.
SourceResult<fd::Args> eval_call_args(Vm& vm, const ast::FuncCall& call) {
  auto args = eval_args(vm, call_args(call));
  if (!args) return args;
  if (args->span.is_detached()) args->span = call.span();
  return args;
}

std::string source_text(const SyntaxNode& node) { return node.full_text(); }

}  // namespace

// Looks the field up in the scope of the target's type, then, for content, in the scope of its
// element, and last among the value's own fields. A hit in either scope is a method and gets the
// target as receiver; a field does not. Shared by code and math, which differ here in the wording
// of the hints.
SourceResult<FieldCallee> eval_field_callee(Vm& vm, const SyntaxNode& callee, std::string_view field,
                                            Span field_span, Value target, bool in_math) {
  Span callee_span = callee.span();
  auto warn_deprecated = [&](const fd::Binding& b) {
    if (const auto* dep = b.deprecation()) {
      HintedString w = dep->warning();
      SourceDiagnostic d = SourceDiagnostic::warning(field_span, w.message());
      d.hints = w.hints();
      vm.warn(std::move(d));
    }
  };
  std::optional<Value> found;
  bool method = false;
  const fd::Scope& type_scope = target.ty().record().scope();
  if (const fd::Binding* b = type_scope.get(field)) {
    warn_deprecated(*b);
    found = b->read();
    method = true;
  } else if (target.is(fd::Kind::Content)) {
    if (const fd::Binding* eb = fd::element_scope(target.as_content().elem()).get(field)) {
      warn_deprecated(*eb);
      found = eb->read();
      method = true;
    }
  }
  if (!found) {
    fd::Kind k = target.kind();
    // These kinds may have their fields called directly, as in `module.f(x)`. The result is a
    // plain member, so the target is not passed along as an argument.
    if (k == fd::Kind::Symbol || k == fd::Kind::Func || k == fd::Kind::Type || k == fd::Kind::Module) {
      auto f = fd::value_field(target, field, fd::engine_warnings(vm.engine, field_span));
      if (!f) return error(field_span, std::move(f).error());
      found = std::move(*f);
    } else {
      bool is_content = target.is(fd::Kind::Content);
      std::string kind_word = is_content ? "element" : "type";
      std::string name = is_content ? std::string(target.as_content().elem().name())
                                    : std::string(target.ty().long_name());
      // This lookup just picks the right error, since every path from here on fails. Its warnings
      // are dropped for that reason.
      auto f = fd::value_field(target, field, [](HintedString) {});
      if (!f) return error(callee_span, kind_word + " " + name + " has no method `" + std::string(field) + "`");
      std::string text = source_text(callee);
      std::string hint_a;
      // A stored function can still be called through parentheses: for `d.f(1)` the hint suggests
      // `(d.f)(..)`, which makes the callee an ordinary expression and bypasses method lookup.
      if (f->is(fd::Kind::Func)) {
        hint_a = in_math ? "to call the stored function, use code mode and wrap the field access in parentheses: `#(" +
                               text + ")(..)`"
                         : "to call the stored function, wrap the field access in parentheses: `(" + text + ")(..)`";
      } else if (in_math) {
        hint_a = "try adding a space before the parentheses";
      } else {
        std::string what = target.is(fd::Kind::Dict) ? "key" : target.is(fd::Kind::Args) ? "argument" : "field";
        hint_a = "to access the `" + std::string(field) + "` " + what + ", remove the function arguments: `" + text + "`";
      }
      if (target.is(fd::Kind::Dict)) {
        return error(callee_span, "cannot directly call dictionary keys as functions",
                     {hint_a, "dictionary keys cannot be used with method syntax as keys could conflict with "
                              "built-in method names"});
      }
      if (target.is(fd::Kind::Args)) {
        return error(callee_span, "cannot directly call named argument fields as functions",
                     {hint_a, "named arguments cannot be used with method syntax as argument names could "
                              "conflict with built-in method names"});
      }
      return error(callee_span, "`" + std::string(field) + "` is not a valid method for " + kind_word + " `" + name + "`",
                   {hint_a});
    }
  }
  // Recorded before the cast, so that a traced callee shows its value even when it turns out not
  // to be a function.
  if (vm.traced && callee_span == *vm.traced) vm.trace(*found);
  // The cast consumes `found`; this copy lets the `NotFunction` result still hand the value back.
  Value callee_value = *found;
  auto func = fd::Cast<fd::Func>::from_value(std::move(*found));
  if (!func) return FieldCallee{FieldCallee::NotFunction, std::nullopt, std::move(callee_value), std::move(func).error(), {}};
  // `target` is moved out here, after its last use above.
  if (method) return FieldCallee{FieldCallee::Method, std::move(*func), {}, "", std::move(target)};
  return FieldCallee{FieldCallee::Member, std::move(*func), {}, "", {}};
}

// Evaluates the callee, then the arguments, then hands both to `call_func`. Calls to a field named
// like a mutating method take the arguments first and may finish without `call_func`.
SourceResult<Value> eval_call(Vm& vm, const ast::FuncCall& call) {
  ast::Expr callee = call.callee();
  Span span = call.span();
  // Tested before anything is evaluated, so a call past the limit runs neither its callee
  // expression nor its arguments.
  if (!call_depth_ok(vm)) return depth_exceeded(span);

  auto access = callee.to<ast::FieldAccess>();
  if (!access) {
    auto v = eval_expr(vm, callee);
    if (!v) return v;
    auto func = fd::Cast<fd::Func>::from_value(std::move(*v));
    if (!func) {
      HintedString e = std::move(func).error();
      return error(callee.span(), e.message(), hint_if_shadowed_std(vm, callee, e.hints()));
    }
    auto args = eval_call_args(vm, call);
    if (!args) return fail(std::move(args).error());
    return call_func(vm, std::move(*func), std::move(*args), span);
  }

  ast::Expr target = access->target();
  ast::Ident field = access->field();
  std::string_view name = field.as_str();
  // Stays empty until the arguments have been evaluated. The test further down relies on this to
  // avoid evaluating them, and their side effects, twice.
  std::optional<fd::Args> args;
  Value receiver;
  if (name == "push" || name == "pop" || name == "insert" || name == "remove") {
    // The arguments come before the place. `access_expr` gives a pointer to the stored value, and
    // an argument such as the one in `a.push(a.pop())` may change that storage while it is
    // evaluated.
    auto evaluated = eval_call_args(vm, call);
    if (!evaluated) return fail(std::move(evaluated).error());
    auto place = access_expr(vm, target);
    if (!place) return fail(std::move(place).error());
    Value& v = **place;
    // Arrays accept all four names, dictionaries those that `is_dict_mutating_method` allows. Any
    // other value goes on to the ordinary method lookup, with the arguments already at hand.
    if (v.is(fd::Kind::Array) || (v.is(fd::Kind::Dict) && is_dict_mutating_method(name))) {
      auto out = call_method_mut(v, name, std::move(*evaluated), span);
      if (!out) {
        // This path does not go through `call_func`, so it has to add the trace entry itself.
        lanyx_library::trace(
            vm.engine.world, out.error(), [&] { return lanyx_library::diag::Tracepoint::call(std::string(name)); },
            span);
      }
      return out;
    }
    // Copied, not moved: `v` refers to the variable's own storage, which must keep its value.
    receiver = v;
    args = std::move(*evaluated);
  } else {
    auto v = eval_expr(vm, target);
    if (!v) return v;
    receiver = std::move(*v);
  }
  auto resolved = eval_field_callee(vm, access->to_untyped(), name, field.span(), std::move(receiver), false);
  if (!resolved) return fail(std::move(resolved).error());
  if (resolved->kind == FieldCallee::NotFunction) {
    return error(access->span(), resolved->failure.message(), resolved->failure.hints());
  }
  if (!args) {
    auto evaluated = eval_call_args(vm, call);
    if (!evaluated) return fail(std::move(evaluated).error());
    args = std::move(*evaluated);
  }
  // The receiver becomes the first positional argument, so `x.f(2)` calls `f` with `x` and 2.
  if (resolved->kind == FieldCallee::Method) args->insert(0, target.span(), std::move(resolved->receiver));
  return call_func(vm, std::move(*resolved->func), std::move(*args), span);
}

// Does not unwind by itself: it records an event in `vm.flow`, which `run_closure` reads after the
// body has been evaluated.
SourceResult<Value> eval_return(Vm& vm, const ast::FuncReturn& ret) {
  std::optional<Value> value;
  if (auto body = ret.body()) {
    auto v = eval_expr(vm, *body);
    if (!v) return v;
    value = std::move(*v);
  }
  // An event that is already pending wins. In `return { return 1 }` the inner return sets the flow
  // while the outer value is evaluated, and the outer one must not replace it.
  if (!vm.flow) vm.flow = FlowEvent::ret(ret.span(), std::move(value));
  return Value();
}

}  // namespace lanyx_eval
