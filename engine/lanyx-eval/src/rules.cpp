// Set, show and context rules.
#include "rules.hpp"

#include "call.hpp"
#include "lanyx_library/foundations/cast.hpp"
#include "lanyx_library/foundations/context_elem.hpp"
#include "lanyx_library/foundations/element.hpp"
#include "lanyx_library/foundations/selector.hpp"
#include "lanyx_library/foundations/style.hpp"

namespace lanyx_eval {

using lanyx_library::diag::fail;

// Evaluation runs in a fixed order, condition, target, then arguments, and the first failure ends
// the rule with its diagnostics. `eval_show_rule` also calls this for `show x: set y(..)`, so both
// forms produce styles the same way.
SourceResult<fd::Styles> eval_set_rule(Vm& vm, const ast::SetRule& rule) {
  // A false condition returns empty styles before the target and arguments are evaluated, so
  // errors in those parts don't surface. A value that isn't a boolean is an error placed at the
  // condition.
  if (auto cond = rule.condition()) {
    auto v = eval_expr(vm, *cond);
    if (!v) return fail(std::move(v).error());
    auto b = fd::Cast<bool>::from_value(std::move(*v));
    if (!b) return error_at(cond->span(), b.error());
    if (!*b) return fd::Styles();
  }
  ast::Expr target = rule.target();
  auto v = eval_expr(vm, target);
  if (!v) return fail(std::move(v).error());
  auto func = fd::Cast<fd::Func>::from_value(std::move(*v));
  if (!func) {
    HintedString e = std::move(func).error();
    return error(target.span(), e.message(), hint_if_shadowed_std(vm, target, e.hints()));
  }
  // `element_info()` is dereferenced below, so a function of another kind, such as a closure, has
  // to be turned away first.
  if (func->kind() != fd::Func::Kind::Element) {
    return error(target.span(), "only element functions can be used in set rules");
  }
  auto args = eval_args(vm, rule.args());
  if (!args) return fail(std::move(args).error());
  // Arguments without a position of their own take the rule's, so that a diagnostic about them can
  // still be placed.
  if (args->span.is_detached()) args->span = rule.span();
  auto styles = fd::element_set(fd::Element(*func->element_info()), vm.engine, *args);
  if (!styles) return fail(std::move(styles).error());
  // `element_set` works on the arguments by reference and `finish` consumes them afterwards. It
  // can still fail the rule, so styles leave here only when both steps succeed.
  auto done = std::move(*args).finish();
  if (!done) return fail(std::move(done).error());
  fd::styles::set_span(*styles, rule.span());
  fd::styles::mark_from_set_rule(*styles);
  fd::styles::share(*styles);
  return styles;
}

namespace {

// True only for a plain element selector with this name. A missing selector or one of another kind
// gives false, and the kind is tested before `element()` is read.
bool selects(const std::optional<fd::Selector>& s, std::string_view elem) {
  return s && s->kind() == fd::Selector::Kind::Elem && s->element().name() == elem;
}

// Recognizes block spacing by the properties `above` and `below`, either of which is enough.
// Entries that hold no property are skipped.
bool sets_block_spacing(const fd::Styles& styles) {
  for (const auto& entry : fd::styles::entries(styles)) {
    const fd::Property* p = entry.get().property();
    if (!p || p->elem.name() != "block") continue;
    std::string_view field = fd::field_name(p->elem, p->id);
    if (field == "above" || field == "below") return true;
  }
  return false;
}

}  // namespace

SourceResult<fd::Recipe> eval_show_rule(Vm& vm, const ast::ShowRule& rule) {
  std::optional<fd::Selector> selector;
  if (auto expr = rule.selector()) {
    auto v = eval_expr(vm, *expr);
    if (!v) return fail(std::move(v).error());
    // Kept apart from the evaluation above so that a value that can't select anything is reported
    // at the selector, with the hint for a shadowed standard name.
    auto s = fd::ShowableSelector::from_value(std::move(*v));
    if (!s) {
      HintedString e = std::move(s).error();
      return error(expr->span(), e.message(), hint_if_shadowed_std(vm, *expr, e.hints()));
    }
    selector = std::move(s->selector);
  }
  ast::Expr transform = rule.transform();
  std::optional<fd::Transformation> transformation;
  // A set rule is evaluated directly for its styles rather than as a value. If its condition is
  // false the styles are empty, but the recipe is still built: `show par: set block(above: 1em) if
  // false` gives a style recipe without entries and therefore no warning below.
  if (auto set = transform.to<ast::SetRule>()) {
    auto styles = eval_set_rule(vm, *set);
    if (!styles) return fail(std::move(styles).error());
    transformation = fd::Transformation::style(std::move(*styles));
  } else {
    auto v = eval_expr(vm, transform);
    if (!v) return fail(std::move(v).error());
    auto t = fd::Transformation::from_value(std::move(*v));
    if (!t) return error_at(transform.span(), t.error());
    transformation = std::move(*t);
  }
  // The selector is copied because the checks below still read it. The transformation is moved, so
  // they read it back through the recipe.
  fd::Recipe recipe(selector, std::move(*transformation), rule.span());
  // Both checks only warn, and the recipe is returned either way.
  if (selects(selector, "page")) {
    vm.warn(rule.span(), "`show page` is not supported and has no effect",
            {"customize pages with `set page(..)` instead"});
  } else if (selects(selector, "par") && recipe.transform().kind() == fd::Transformation::Kind::Style &&
             sets_block_spacing(recipe.transform().the_styles())) {
    vm.warn(rule.span(), "`show par: set block(spacing: ..)` has no effect anymore",
            {"write `set par(spacing: ..)` instead",
             "this is specific to paragraphs as they are not considered blocks anymore"});
  }
  return recipe;
}

// The body isn't evaluated here. Its captured variables are collected from the current scopes and
// stored with the syntax in a closure, which the returned element carries for later.
fd::Content eval_contextual(Vm& vm, const ast::Contextual& ctx) {
  ast::Expr body = ctx.body();
  CapturesVisitor visitor(&vm.scopes, fd::scope::CaptureSource::ByContext);
  visitor.visit(body.to_untyped());
  auto record = fd::Arc<fd::Closure>::make(fd::Closure::NodeTag::ContextExpr, body.to_untyped(),
                                           std::vector<Value>{}, std::move(visitor).finish(), 0);
  fd::Func func = fd::Func::shared(fd::Func::Kind::Closure, std::move(record), body.span());
  fd::Content out = fd::Content::make(fd::ContextElem{std::move(func)});
  out.set_span_if_detached(body.span());
  return out;
}

// Consumes the content and the recipe and lends this machine's engine and context. A failure comes
// back as diagnostics.
SourceResult<fd::Content> apply_recipe(Vm& vm, fd::Content content, fd::Recipe recipe) {
  return fd::content::styled_with_recipe(std::move(content), vm.engine, vm.context, std::move(recipe));
}

}  // namespace lanyx_eval
