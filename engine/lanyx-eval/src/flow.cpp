// Conditionals, for and while loops, and the static checks of loop
// conditions.
#include "lanyx_library/foundations/cast.hpp"
#include "lanyx_library/foundations/ops.hpp"
#include "lanyx_library/foundations/str.hpp"
#include "lanyx_timing/timing.hpp"
#include "vm.hpp"

namespace lanyx_eval {

using lanyx_library::diag::fail;

namespace {

// Applies to while loops only; a for loop is bounded by its items.
constexpr size_t kMaxIterations = 10'000;

// Evaluates a condition and casts it to a boolean. A value that does not cast is an error at the
// condition, not a silent false.
SourceResult<bool> eval_condition(Vm& vm, const ast::Expr& cond) {
  auto v = eval_expr(vm, cond);
  if (!v) return fail(std::move(v).error());
  auto b = fd::Cast<bool>::from_value(std::move(*v));
  if (!b) return error_at(cond.span(), b.error());
  return *b;
}

// Sets a loop's event aside while it runs and puts it back when it ends.
void end_loop(Vm& vm, std::optional<FlowEvent> saved) {
  // The event from before the loop takes precedence over a return raised inside it.
  if (saved) vm.flow = std::move(saved);
  // A loop body may run zero times, so a return from it counts as conditional, which keeps
  // eval_code from warning about discarded content.
  if (vm.flow && vm.flow->kind == FlowEvent::Kind::Return) vm.flow->conditional = true;
}

// Joins one iteration's value; true when the loop must stop.
SourceResult<bool> iteration(Vm& vm, Value& output, Value value, Span body) {
  // Joins before looking at the event, so what the body produced ahead of a `break` or `continue`
  // is kept.
  auto joined = fd::ops::join(std::move(output), std::move(value));
  if (!joined) return error(body, std::move(joined).error());
  output = std::move(*joined);
  if (!vm.flow) return false;
  switch (vm.flow->kind) {
    // Break and continue end at the nearest loop and are cleared here. A return stays pending, so
    // that the code around the loop stops too.
    case FlowEvent::Kind::Break: vm.flow.reset(); return true;
    case FlowEvent::Kind::Continue: vm.flow.reset(); return false;
    case FlowEvent::Kind::Return: return true;
  }
  return true;
}

}  // namespace

// Evaluates only the chosen branch. A false condition without an else gives none.
SourceResult<Value> eval_conditional(Vm& vm, const ast::Conditional& cond) {
  auto test = eval_condition(vm, cond.condition());
  if (!test) return fail(std::move(test).error());
  std::optional<ast::Expr> branch = *test ? std::optional<ast::Expr>(cond.if_body()) : cond.else_body();
  SourceResult<Value> out = branch ? eval_expr(vm, *branch) : SourceResult<Value>(Value());
  if (!out) return out;
  // Tells eval_code that the return depended on a test, so content before it is not reported as
  // discarded.
  if (vm.flow && vm.flow->kind == FlowEvent::Kind::Return) vm.flow->conditional = true;
  return out;
}

SourceResult<Value> eval_while(Vm& vm, const ast::WhileLoop& loop) {
  auto timing = lanyx_timing::scope("while loop", loop.span().raw());
  // Set aside so that iteration does not take an event raised before the loop for one of its own
  // and clear it.
  std::optional<FlowEvent> saved = std::move(vm.flow);
  vm.flow.reset();
  Value output;
  ast::Expr condition = loop.condition();
  ast::Expr body = loop.body();
  for (size_t count = 0;; ++count) {
    auto test = eval_condition(vm, condition);
    if (!test) return fail(std::move(test).error());
    if (!*test) break;
    // Tested once, after the condition came out true, so `while false` is no error. With no
    // variable in the condition and no break or return in the body, nothing could end the loop.
    if (count == 0 && is_invariant(condition.to_untyped()) && !can_diverge(body.to_untyped())) {
      return error(condition.span(), "condition is always true");
    }
    // Comes after the condition test: the body may run 10,000 times, and the error arises only if
    // the condition then holds once more.
    if (count >= kMaxIterations) return error(loop.span(), "loop seems to be infinite");
    auto v = eval_expr(vm, body);
    if (!v) return v;
    auto stop = iteration(vm, output, std::move(*v), body.span());
    if (!stop) return fail(std::move(stop).error());
    if (*stop) break;
  }
  end_loop(vm, std::move(saved));
  return output;
}

SourceResult<Value> eval_for(Vm& vm, const ast::ForLoop& loop) {
  auto timing = lanyx_timing::scope("for loop", loop.span().raw());
  std::optional<FlowEvent> saved = std::move(vm.flow);
  vm.flow.reset();
  Value output;
  // Evaluated before the loop's scope is entered, so in `for x in x` the second x is the outer
  // one.
  auto iterable = eval_expr(vm, loop.iterable());
  if (!iterable) return iterable;
  ast::Pattern pattern = loop.pattern();
  ast::Expr body = loop.body();
  bool plain = pattern.kind() == ast::Pattern::Expression || pattern.kind() == ast::Pattern::Placeholder;

  // Binds each value and runs the body; false to stop early.
  auto each = [&](Value value) -> SourceResult<bool> {
    // Binding comes first, since the body reads the names the pattern sets.
    auto bound = destructure(vm, pattern, std::move(value));
    if (!bound) return fail(std::move(bound).error());
    auto v = eval_expr(vm, body);
    if (!v) return fail(std::move(v).error());
    auto stop = iteration(vm, output, std::move(*v), body.span());
    if (!stop) return stop;
    // Turns iteration's answer round: it says whether to stop, while callers ask whether to go on.
    return !*stop;
  };

  vm.scopes.enter_block();
  Value it = std::move(*iterable);
  switch (it.kind()) {
    case fd::Kind::Array: {
      fd::Array items = std::move(it.as_array_mut());
      for (const Value& v : items) {
        auto go = each(v);
        if (!go) return fail(std::move(go).error());
        if (!*go) break;
      }
      break;
    }
    case fd::Kind::Dict: {
      fd::Dict entries = std::move(it.as_dict_mut());
      for (const auto& [k, v] : entries) {
        // An entry becomes a two-item array, so `(k, v)` takes it apart as key and value.
        fd::Array pair;
        pair.push_back(Value::str(k));
        pair.push_back(v);
        auto go = each(Value::array(std::move(pair)));
        if (!go) return fail(std::move(go).error());
        if (!*go) break;
      }
      break;
    }
    case fd::Kind::Str:
    case fd::Kind::Bytes: {
      // The items here are strings or integers, which have no parts to bind, so a destructuring
      // pattern is refused even when the text is empty.
      if (pattern.kind() == ast::Pattern::Destructuring) {
        return error(pattern.span(), "cannot destructure values of " + std::string(it.ty().long_name()));
      }
      if (!plain) return error(loop.iterable().span(), "cannot loop over " + std::string(it.ty().long_name()));
      if (it.is(fd::Kind::Str)) {
        // The clusters are views into this string, so it has to live as long as the loop.
        fd::Str text = it.as_str();
        for (std::string_view cluster : fd::str::clusters(text.view())) {
          auto go = each(Value::str(fd::Str(cluster)));
          if (!go) return fail(std::move(go).error());
          if (!*go) break;
        }
      } else {
        fd::Bytes bytes = it.as_bytes();
        for (uint8_t b : bytes.view()) {
          auto go = each(Value::integer(b));
          if (!go) return fail(std::move(go).error());
          if (!*go) break;
        }
      }
      break;
    }
    default: return error(loop.iterable().span(), "cannot loop over " + std::string(it.ty().long_name()));
  }
  vm.scopes.leave_block();
  end_loop(vm, std::move(saved));
  return output;
}

// True if no variable is found in the expression, so that its value cannot change between
// iterations. `1 < 2` is invariant, `i < 2` is not.
bool is_invariant(const SyntaxNode& node) {
  switch (node.kind()) {
    case SyntaxKind::Ident:
    case SyntaxKind::MathIdent: return false;
    // Only the target counts. The field name is an identifier as well and would otherwise make
    // `"ab".len` look variable.
    case SyntaxKind::FieldAccess: return is_invariant(ast::FieldAccess(&node).target().to_untyped());
    case SyntaxKind::FuncCall: {
      ast::FuncCall call(&node);
      auto args = ast::cast_last<ast::Args>(node);
      return is_invariant(call.callee().to_untyped()) && (!args || is_invariant(args->to_untyped()));
    }
    default:
      for (const SyntaxNode& c : node.children()) {
        if (!is_invariant(c)) return false;
      }
      return true;
  }
}

// Searches the whole tree for a break or return keyword, including nested loops and closures. One
// found there also turns off the early error in eval_while, leaving the iteration limit to end the
// loop.
bool can_diverge(const SyntaxNode& node) {
  if (node.kind() == SyntaxKind::Break || node.kind() == SyntaxKind::Return) return true;
  for (const SyntaxNode& c : node.children()) {
    if (can_diverge(c)) return true;
  }
  return false;
}

}  // namespace lanyx_eval
