// The expression dispatch, code and markup sequences, and blocks.
#include <string>

#include "lanyx_library/foundations/element.hpp"
#include "lanyx_library/foundations/leaf_elems.hpp"
#include "lanyx_library/foundations/ops.hpp"
#include "lanyx_library/foundations/selector.hpp"
#include "lanyx_library/foundations/symbol.hpp"
#include "markup.hpp"
#include "rules.hpp"
#include "vm.hpp"

namespace lanyx_eval {

namespace {

using fd::Content;

// Lengths hold an absolute part and an em part. `3mm` fills the first and leaves the second zero,
// while `2em` does the reverse.
Value literal_numeric(const ast::Numeric& n) {
  auto [v, unit] = n.get();
  namespace ly = lanyx_library::layout;
  switch (unit) {
    case ast::NumericUnit::Pt: return Value::length(ly::Length::pt(v));
    case ast::NumericUnit::Mm: return Value::length({ly::Abs::mm(v), ly::Em::zero()});
    case ast::NumericUnit::Cm: return Value::length({ly::Abs::cm(v), ly::Em::zero()});
    case ast::NumericUnit::In: return Value::length({ly::Abs::inches(v), ly::Em::zero()});
    case ast::NumericUnit::Rad: return Value::angle(ly::Angle::rads(v));
    case ast::NumericUnit::Deg: return Value::angle(ly::Angle::deg(v));
    case ast::NumericUnit::Em: return Value::length({ly::Abs::zero(), ly::Em::of(v)});
    case ast::NumericUnit::Fr: return Value::fraction(ly::Fr::of(v));
    // Ratios are stored as parts of one, so `50%` becomes 0.5.
    case ast::NumericUnit::Percent: return Value::ratio(ly::Ratio::of(v / 100.0));
  }
  // Reached only with a unit outside the cases above, which gives none.
  return Value();
}

// Picks the evaluator by syntax kind. It does no stack check, span or trace step itself, so nested
// expressions must go back through eval_expr, as the parenthesized case does.
SourceResult<Value> dispatch(Vm& vm, const ast::Expr& expr) {
  const SyntaxNode& node = expr.to_untyped();
  Span span = expr.span();
  switch (expr.kind()) {
    case SyntaxKind::None: return Value();
    case SyntaxKind::Auto: return Value::auto_();
    case SyntaxKind::Bool: return Value::boolean(ast::Bool(&node).get());
    case SyntaxKind::Int: {
      // The lexer lets through every decimal literal, however long: one that
      // does not fit is refused here rather than read as some other number.
      if (auto v = ast::Int(&node).get()) return Value::integer(*v);
      return error(span,
                   "integer literal `" + std::string(node.leaf_text()) +
                       "` is outside the range of integers (-9223372036854775808 to 9223372036854775807)",
                   {"try using a floating point number"});
    }
    case SyntaxKind::Float: return Value::float_(ast::Float(&node).get());
    case SyntaxKind::Numeric: return literal_numeric(ast::Numeric(&node));
    case SyntaxKind::Str: return Value::str(fd::Str(ast::Str(&node).get()));
    case SyntaxKind::Ident: return eval_ident(vm, ast::Ident(&node));
    case SyntaxKind::CodeBlock: return eval_code_block(vm, ast::CodeBlock(&node));
    // eval_content_block yields Content rather than Value, so a failure has to be rewrapped in the
    // other result type and a success wrapped as a value. The include case below does the same.
    case SyntaxKind::ContentBlock: {
      auto c = eval_content_block(vm, ast::ContentBlock(&node));
      if (!c) return lanyx_library::diag::fail(std::move(c).error());
      return Value::content(std::move(*c));
    }
    case SyntaxKind::Parenthesized: return eval_expr(vm, ast::Parenthesized(&node).expr());
    case SyntaxKind::Array: return eval_array(vm, ast::Array(&node));
    case SyntaxKind::Dict: return eval_dict(vm, ast::Dict(&node));
    case SyntaxKind::Unary: return eval_unary(vm, ast::Unary(&node));
    case SyntaxKind::Binary: return eval_binary(vm, ast::Binary(&node));
    case SyntaxKind::FieldAccess: return eval_field_access(vm, ast::FieldAccess(&node));
    case SyntaxKind::FuncCall: return eval_call(vm, ast::FuncCall(&node));
    case SyntaxKind::Closure: return eval_closure_expr(vm, ast::Closure(&node));
    case SyntaxKind::LetBinding: return eval_let(vm, ast::LetBinding(&node));
    case SyntaxKind::DestructAssignment: return eval_destruct_assign(vm, ast::DestructAssignment(&node));
    // eval_code and eval_markup pick out set and show rules before they call eval_expr, because a
    // rule needs the rest of its sequence to act on. A rule that arrives here stands somewhere
    // else, such as in an operand.
    case SyntaxKind::SetRule: return error(span, "set is only allowed directly in code and content blocks");
    case SyntaxKind::ShowRule: return error(span, "show is only allowed directly in code and content blocks");
    case SyntaxKind::Contextual: return Value::content(eval_contextual(vm, ast::Contextual(&node)));
    case SyntaxKind::Conditional: return eval_conditional(vm, ast::Conditional(&node));
    case SyntaxKind::WhileLoop: return eval_while(vm, ast::WhileLoop(&node));
    case SyntaxKind::ForLoop: return eval_for(vm, ast::ForLoop(&node));
    case SyntaxKind::ModuleImport: return eval_import(vm, ast::ModuleImport(&node));
    case SyntaxKind::ModuleInclude: {
      auto c = eval_include(vm, ast::ModuleInclude(&node));
      if (!c) return lanyx_library::diag::fail(std::move(c).error());
      return Value::content(std::move(*c));
    }
    case SyntaxKind::LoopBreak:
      // The first event wins: an event that is already pending is not replaced. Nothing unwinds at
      // this point; the enclosing sequences and loops look at vm.flow after an expression returns
      // and stop there.
      if (!vm.flow) vm.flow = FlowEvent::brk(span);
      return Value();
    case SyntaxKind::LoopContinue:
      if (!vm.flow) vm.flow = FlowEvent::cont(span);
      return Value();
    case SyntaxKind::FuncReturn: return eval_return(vm, ast::FuncReturn(&node));
    case SyntaxKind::Escape: return Value::symbol(fd::Symbol::runtime_char(ast::Escape(&node).get()));
    case SyntaxKind::Shorthand: return Value::symbol(fd::Symbol::runtime_char(ast::Shorthand(&node).get()));
    case SyntaxKind::MathShorthand:
      return Value::symbol(fd::Symbol::runtime_char(ast::MathShorthand(&node).get()));
    default: return eval_markup_node(vm, expr);
  }
}

}  // namespace

namespace {
// The same on a fresh stack segment, for a level that lacks the room.
SourceResult<Value> dispatch_on_fresh_stack(Vm& vm, const ast::Expr& expr) {
  // Holds none only until the callback writes the real result over it.
  SourceResult<Value> v = Value();
  on_fresh_stack([&] { v = dispatch(vm, expr); });
  return v;
}
}  // namespace

// Evaluates one expression, then gives the result a span if it lacks one and reports it when it is
// traced. The room on the stack is checked at this level before going deeper, so long chains of
// nesting continue on a new segment.
SourceResult<Value> eval_expr(Vm& vm, const ast::Expr& expr) {
  // Every level of syntax nesting passes here: the result is made in place,
  // not assigned over a placeholder.
  SourceResult<Value> v = has_stack_room() ? dispatch(vm, expr) : dispatch_on_fresh_stack(vm, expr);
  // An error leaves here untouched, without a span step or a trace.
  if (!v) return v;
  Span span = expr.span();
  // Inner expressions finish first, so content made deeper down already carries the narrower span
  // and keeps it. An outer level fills in a span only where there is none, and functions follow
  // the same rule.
  if (v->is(fd::Kind::Content)) {
    v->as_content_mut().set_span_if_detached(span);
  } else if (v->is(fd::Kind::Func) && v->as_func().span().is_detached()) {
    *v = Value::func(v->as_func().spanned(span));
  }
  // Comes after the span step, so the tracer sees the value just as the caller gets it.
  if (vm.traced && span == *vm.traced) vm.trace(*v);
  return v;
}

// ---- Sequences.

namespace {

// Takes the pending event out on entry; on success puts an event that was
// pending before back in place of whatever the sequence raised.
class FlowIsolation {
 public:
  // Moving out of an optional leaves it engaged, so the reset is what really empties vm.flow.
  // Without it the first expression of the sequence would seem to have raised an event, and the
  // sequence would stop there.
  explicit FlowIsolation(Vm& vm) : vm_(vm), saved_(std::move(vm.flow)) { vm.flow.reset(); }
  // Has to be called at the successful end of a sequence; the error returns skip it. With nothing
  // saved it leaves vm.flow alone, which is how a `break` inside a block reaches the loop around
  // it.
  void restore() {
    if (saved_) vm_.flow = std::move(saved_);
  }

 private:
  Vm& vm_;
  std::optional<FlowEvent> saved_;
};

// The result must hold a value, as it is dereferenced unchecked. Callers return on an error first.
Content display(SourceResult<Value>&& v) { return std::move(*v).display(); }


// Warns when a return with a value of its own throws away content already joined. In `{ [a];
// return 5 }` the output is content and the return carries 5, so it warns. A bare `return` has no
// value, and one inside a conditional or loop is marked conditional; neither warns.
void warn_for_discarded_content(Vm& vm, const Value& output) {
  if (!vm.flow || vm.flow->kind != FlowEvent::Kind::Return || !vm.flow->value || vm.flow->conditional) return;
  if (!output.is(fd::Kind::Content)) return;
  std::vector<std::string> hints{"try omitting the `return` to automatically join all values"};
  if (has_state_or_counter_update(output.as_content())) {
    hints.push_back("state/counter updates are content that must end up in the document to have an effect");
  }
  vm.warn(vm.flow->span, "this return unconditionally discards the content before it", std::move(hints));
}

}  // namespace

// Evaluates the expressions from index `from` on and joins their values into one. A set or show
// rule covers what follows it: in `a; set ...; b; c` the recursive call evaluates b and c, the
// styles wrap that result, and it is then joined to a.
SourceResult<Value> eval_code(Vm& vm, const std::vector<ast::Expr>& exprs, size_t from) {
  FlowIsolation isolation(vm);
  Value output;
  for (size_t i = from; i < exprs.size(); ++i) {
    const ast::Expr& expr = exprs[i];
    Span span = expr.span();
    Value value;
    if (auto set = expr.to<ast::SetRule>()) {
      auto styles = eval_set_rule(vm, *set);
      if (!styles) return lanyx_library::diag::fail(std::move(styles).error());
      // The rule's own arguments may raise an event. The rest must then not run, and what was
      // joined so far is the result.
      if (vm.flow) break;
      auto rest = eval_code(vm, exprs, i + 1);
      if (!rest) return rest;
      value = Value::content(fd::content::styled_with_map(display(std::move(rest)), std::move(*styles)));
      // Ends the loop without a `break`, since the styled rest must still pass through the join
      // and the flow check below.
      i = exprs.size();
    } else if (auto show = expr.to<ast::ShowRule>()) {
      auto recipe = eval_show_rule(vm, *show);
      if (!recipe) return lanyx_library::diag::fail(std::move(recipe).error());
      if (vm.flow) break;
      auto rest = eval_code(vm, exprs, i + 1);
      if (!rest) return rest;
      auto styled = apply_recipe(vm, display(std::move(rest)), std::move(*recipe));
      if (!styled) return lanyx_library::diag::fail(std::move(styled).error());
      value = Value::content(std::move(*styled));
      i = exprs.size();
    } else {
      auto v = eval_expr(vm, expr);
      if (!v) return v;
      value = std::move(*v);
    }
    // Join reports a plain message for values that do not fit together; the span of the expression
    // being added is attached here.
    auto joined = fd::ops::join(std::move(output), std::move(value));
    if (!joined) return error(span, std::move(joined).error());
    output = std::move(*joined);
    // Checked after the join, so the value of the expression that raised the event still counts
    // towards the output.
    if (vm.flow) {
      warn_for_discarded_content(vm, output);
      break;
    }
  }
  isolation.restore();
  return output;
}

// Works like eval_code, with the same recursion for set and show rules, but gathers pieces of
// content and puts them in sequence at the end instead of joining values step by step.
SourceResult<Content> eval_markup(Vm& vm, const std::vector<ast::Expr>& exprs, size_t from) {
  FlowIsolation isolation(vm);
  std::vector<Content> pieces;
  // The sizes are unsigned, so the clamp keeps the subtraction from wrapping round if `from` lies
  // past the end.
  pieces.reserve(exprs.size() - std::min(from, exprs.size()));
  for (size_t i = from; i < exprs.size(); ++i) {
    const ast::Expr& expr = exprs[i];
    if (auto set = expr.to<ast::SetRule>()) {
      auto styles = eval_set_rule(vm, *set);
      if (!styles) return lanyx_library::diag::fail(std::move(styles).error());
      if (vm.flow) break;
      auto rest = eval_markup(vm, exprs, i + 1);
      if (!rest) return rest;
      pieces.push_back(fd::content::styled_with_map(std::move(*rest), std::move(*styles)));
      // The recursive call has consumed the remaining expressions, so going on would evaluate them
      // twice.
      break;
    }
    if (auto show = expr.to<ast::ShowRule>()) {
      auto recipe = eval_show_rule(vm, *show);
      if (!recipe) return lanyx_library::diag::fail(std::move(recipe).error());
      if (vm.flow) break;
      auto rest = eval_markup(vm, exprs, i + 1);
      if (!rest) return rest;
      auto styled = apply_recipe(vm, std::move(*rest), std::move(*recipe));
      if (!styled) return styled;
      pieces.push_back(std::move(*styled));
      break;
    }
    auto v = eval_expr(vm, expr);
    if (!v) return lanyx_library::diag::fail(std::move(v).error());
    // A label does not become a piece; it is handed over along with the pieces gathered before it.
    if (v->is(fd::Kind::Label)) {
      attach_label(vm, pieces, v->as_label(), expr.span());
    } else {
      Content c = std::move(*v).display();
      c.set_span_if_detached(expr.span());
      pieces.push_back(std::move(c));
    }
    // The piece that raised the event is already stored and stays in the result.
    if (vm.flow) break;
  }
  isolation.restore();
  return fd::content::sequence(std::move(pieces));
}

// Runs the body in a scope of its own. An event raised in the body is still in vm.flow on return,
// for the enclosing loop or sequence to handle.
SourceResult<Value> eval_code_block(Vm& vm, const ast::CodeBlock& block) {
  vm.scopes.enter_block();
  auto out = eval_code(vm, block.body().exprs());
  if (!out) return out;
  vm.scopes.leave_block();
  return out;
}

SourceResult<Content> eval_content_block(Vm& vm, const ast::ContentBlock& block) {
  vm.scopes.enter_block();
  auto out = eval_markup(vm, block.body().exprs());
  if (!out) return out;
  vm.scopes.leave_block();
  return out;
}

}  // namespace lanyx_eval
