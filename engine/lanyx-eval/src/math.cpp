// Math nodes and math calls: equations, groups, attachments, fractions,
// roots, identifiers, and calls whose arguments are math.
#include "call.hpp"
#include "lanyx_utils/panic.hpp"
#include "lanyx_library/foundations/leaf_elems.hpp"
#include "markup.hpp"
#include "lanyx_library/math/attach.hpp"
#include "lanyx_library/math/equation.hpp"
#include "lanyx_library/math/frac.hpp"
#include "lanyx_library/math/lr.hpp"
#include "lanyx_library/math/math.hpp"
#include "lanyx_library/math/root.hpp"
#include "lanyx_library/text/space.hpp"

namespace lanyx_eval {

using lanyx_library::diag::fail;
using fd::Content;

namespace {

// Wraps content that already includes its delimiters. Delimited groups and the fallback for calls
// on non-functions both end here.
Content lr_of(Content body) {
  lanyx_library::math::LrElem lr;
  lr.body = std::move(body);
  return std::move(lr).pack();
}
Content primes_of(size_t count) {
  lanyx_library::math::PrimesElem p;
  p.count = lanyx_library::math::PrimeCount{uint64_t(count)};
  return std::move(p).pack();
}

// Evaluates an operand and displays the value as content, so values that are not content can stand
// in math too. The span is filled in only when the content has none, which lets content made
// elsewhere keep pointing to its own origin.
SourceResult<Content> display_operand(Vm& vm, const ast::Expr& e) {
  auto v = eval_expr(vm, e);
  if (!v) return fail(std::move(v).error());
  Content c = std::move(*v).display();
  c.set_span_if_detached(e.span());
  return c;
}

// A math group written in parentheses: `(`, ..., `)`.
bool deparenthesized(const ast::Expr& e) {
  const SyntaxNode& n = e.to_untyped();
  if (n.kind() != SyntaxKind::Math) return false;
  const auto& kids = n.children();
  // The size test has to come first, since front() and back() must not be called on an empty list.
  // For `(a + b)/c` the numerator passes and the denominator does not.
  return kids.size() >= 2 && kids.front().kind() == SyntaxKind::LeftParen &&
         kids.back().kind() == SyntaxKind::RightParen;
}

// Resolves a name through the math lookup of the scopes, which differs from the lookup for code.
// An unknown name becomes an error at the identifier; a deprecated binding only warns and is still
// read.
SourceResult<Value> eval_math_ident(Vm& vm, const ast::MathIdent& ident) {
  auto found = vm.scopes.get_in_math(ident.as_str());
  if (!found) return error_at(ident.span(), found.error());
  const fd::Binding& b = **found;
  if (const auto* dep = b.deprecation()) {
    HintedString w = dep->warning();
    vm.warn(ident.span(), w.message(), w.hints());
  }
  return b.read();
}

Value math_content(Content c) { return Value::content(std::move(c)); }

}  // namespace

// Evaluates the expressions in source order and stops at the first failure, dropping the pieces
// gathered so far. The reserved size is only a hint; longer sequences grow as usual.
SourceResult<std::vector<Content>> eval_math_seq(Vm& vm, const SyntaxNode& node) {
  std::vector<Content> pieces;
  pieces.reserve(4);
  for (const ast::Expr& e : ast::Math(&node).exprs()) {
    auto c = display_operand(vm, e);
    if (!c) return fail(std::move(c).error());
    pieces.push_back(std::move(*c));
  }
  return pieces;
}

// Recurses down the target until it meets an identifier, then reads the fields on the way back up.
// For `a.b.c` the name `a` is looked up first, then `b` is read from it, then `c` from that
// result.
SourceResult<Value> eval_math_access(Vm& vm, const SyntaxNode& node) {
  SourceResult<Value> out = Value();
  if (auto ident = ast::MathIdent::from_untyped(node)) {
    out = eval_math_ident(vm, *ident);
  } else {
    ast::MathFieldAccess access(&node);
    auto target = eval_math_access(vm, *access.target().node);
    if (!target) return target;
    ast::MathIdent field = access.field();
    out = access_field(vm, std::move(*target), field.as_str(), field.span());
  }
  // Runs at each level of the recursion, so in `a.b` the inner `a` can be traced by itself. Failed
  // reads are not traced.
  if (out && vm.traced && node.span() == *vm.traced) vm.trace(*out);
  return out;
}

SourceResult<Value> eval_math_node(Vm& vm, const ast::Expr& expr) {
  const SyntaxNode& node = expr.to_untyped();
  switch (expr.kind()) {
    case SyntaxKind::Math: {
      auto pieces = eval_math_seq(vm, node);
      if (!pieces) return fail(std::move(pieces).error());
      return math_content(fd::content::sequence(std::move(*pieces)));
    }
    case SyntaxKind::Equation: {
      ast::Equation eq(&node);
      auto pieces = eval_math_seq(vm, eq.body().to_untyped());
      if (!pieces) return fail(std::move(pieces).error());
      lanyx_library::math::EquationElem e;
      e.block.set(eq.block());
      e.body = fd::content::sequence(std::move(*pieces));
      return math_content(std::move(e).pack());
    }
    case SyntaxKind::MathText: {
      ast::MathTextValue t = ast::MathText(&node).get();
      // Numbers become plain text elements, while the other math text becomes symbols.
      if (t.kind == ast::MathTextValue::Number) return math_content(fd::leaf::text(fd::Str(t.text)));
      return math_content(fd::leaf::symbol(fd::Str(t.text)));
    }
    case SyntaxKind::MathIdent:
    case SyntaxKind::MathFieldAccess: return eval_math_access(vm, node);
    case SyntaxKind::MathAlignPoint:
      return math_content(lanyx_library::math::AlignPointElem::shared());
    case SyntaxKind::MathDelimited: {
      ast::MathDelimited d(&node);
      // Opening delimiter, body and closing delimiter are evaluated in source order, so the first
      // failure reported is the leftmost one.
      auto open = display_operand(vm, d.open());
      if (!open) return fail(std::move(open).error());
      auto body = eval_math_seq(vm, d.body().to_untyped());
      if (!body) return fail(std::move(body).error());
      auto close = display_operand(vm, d.close());
      if (!close) return fail(std::move(close).error());
      // The delimiters are joined to the body and go inside the LrElem, in the order open, body,
      // close. It has no separate fields for them here.
      Content all = fd::content::add(fd::content::add(std::move(*open), fd::content::sequence(std::move(*body))), std::move(*close));
      return math_content(lr_of(std::move(all)));
    }
    case SyntaxKind::MathAttach: {
      ast::MathAttach a(&node);
      auto base = display_operand(vm, a.base());
      if (!base) return fail(std::move(base).error());
      lanyx_library::math::AttachElem e;
      e.base = std::move(*base);
      if (auto top = a.top()) {
        auto t = display_operand(vm, *top);
        if (!t) return fail(std::move(t).error());
        e.t.set(std::move(*t));
      }
      // Primes go to the top right slot and leave the top slot free, so `f'^2` keeps both: one
      // prime in `tr` and the 2 in `t`. Slots without a written attachment stay unset.
      if (auto primes = a.primes()) e.tr.set(primes_of(primes->count()));
      if (auto bottom = a.bottom()) {
        auto b = display_operand(vm, *bottom);
        if (!b) return fail(std::move(b).error());
        e.b.set(std::move(*b));
      }
      return math_content(std::move(e).pack());
    }
    case SyntaxKind::MathPrimes:
      return math_content(primes_of(ast::MathPrimes(&node).count()));
    case SyntaxKind::MathFrac: {
      ast::MathFrac f(&node);
      auto num = display_operand(vm, f.num());
      if (!num) return fail(std::move(num).error());
      auto denom = display_operand(vm, f.denom());
      if (!denom) return fail(std::move(denom).error());
      lanyx_library::math::FracElem e;
      e.num = std::move(*num);
      e.denom = std::move(*denom);
      // Both flags are read from the syntax, so they do not depend on what the operands evaluate
      // to.
      e.num_deparenthesized.set(deparenthesized(f.num()));
      e.denom_deparenthesized.set(deparenthesized(f.denom()));
      return math_content(std::move(e).pack());
    }
    case SyntaxKind::MathRoot: {
      ast::MathRoot r(&node);
      auto radicand = display_operand(vm, r.radicand());
      if (!radicand) return fail(std::move(radicand).error());
      lanyx_library::math::RootElem e;
      if (auto index = r.index()) {
        e.index.set(fd::leaf::text(fd::Str(std::to_string(*index))));
      } else {
        // The index is set explicitly to nothing, not left unset, so a plain root states that it
        // has no index. A written index of 3 becomes the text "3" above.
        e.index.set(std::nullopt);
      }
      e.radicand = std::move(*radicand);
      return math_content(std::move(e).pack());
    }
    case SyntaxKind::MathCall: return eval_math_call(vm, ast::MathCall(&node));
    default:
      // The last stop for both dispatchers, since eval_markup_node hands its unknown kinds here. A
      // kind without a rule is a programming error and yields no diagnostic.
      lanyx_utils::panic("expression of kind " + std::string(lanyx_syntax::name(expr.kind())) + " has no rule");
  }
}

// ---- Math calls.

namespace {

// Evaluates call arguments and turns semicolons into rows. For `mat(1, 2; 3, 4)` the semicolon
// folds the first two values into one array and row_start becomes 1; the end folds 3 and 4,
// leaving two positional arrays. `row_start` is the index of the first positional argument not yet
// folded.
SourceResult<fd::Args> eval_math_args(Vm& vm, const ast::MathArgs& list) {
  std::vector<fd::Arg> named;
  std::vector<fd::Arg> positional;
  bool row_closed = false;
  size_t row_start = 0;
  Span list_span = list.span();
  // Moves the values from `start` onwards into one array, cuts the list back to `start` and
  // appends the array there. Rows before `start` are untouched. A row has no node of its own, so
  // it carries the span of the whole argument list.
  auto drain = [&](size_t start) {
    fd::Array row;
    row.reserve(positional.size() - start);
    for (size_t i = start; i < positional.size(); ++i) row.push_back(std::move(positional[i].value));
    positional.resize(start);
    positional.push_back(fd::Arg{list_span, std::nullopt, Value::array(std::move(row)), list_span});
  };
  auto items = list.content_items();
  // Whether a semicolon comes before the next argument; moves `i` onto it.
  auto semicolon_after = [&](size_t& i) {
    // Looks only across the delimiters and spaces up to the next argument. `i` moves only on
    // success; otherwise the main loop carries on from where it was.
    for (size_t k = i + 1; k < items.size() && items[k].kind != ast::MathArgItem::Arg; ++k) {
      if (items[k].kind == ast::MathArgItem::Semicolon) {
        i = k;
        return true;
      }
    }
    return false;
  };
  for (size_t i = 0; i < items.size(); ++i) {
    const ast::MathArgItem& item = items[i];
    if (item.kind != ast::MathArgItem::Arg) continue;
    const ast::CallArg& arg = *item.arg;
    switch (arg.kind) {
      case ast::CallArg::Positional: {
        ast::Expr e = arg.positional();
        // The parser gives a semicolon with nothing before it (`f(; a)`,
        // `mat(a;; b)`) an empty math argument. It is no value of a row:
        // the semicolon only closes a row that holds something.
        if (e.kind() == lanyx_syntax::SyntaxKind::Math && e.to_untyped().children().empty()) {
          size_t at = i;
          if (semicolon_after(at)) {
            i = at;
            // For `mat(a;; b)` the first semicolon has folded `a`, so size and row_start are both
            // 1 and the second one adds no empty row. For `f(; a)` both are 0, row_closed stays
            // false and `a` remains a plain argument.
            if (positional.size() > row_start) {
              drain(row_start);
              row_closed = true;
              row_start = positional.size();
            }
            continue;
          }
        }
        auto v = eval_expr(vm, e);
        if (!v) return fail(std::move(v).error());
        positional.push_back(fd::Arg{e.span(), std::nullopt, std::move(*v), e.span()});
        break;
      }
      case ast::CallArg::Named: {
        ast::Named pair(arg.node);
        ast::Expr e = pair.expr();
        auto v = eval_expr(vm, e);
        if (!v) return fail(std::move(v).error());
        // Named arguments go to a list of their own, so they never end up inside a row.
        named.push_back(fd::Arg{pair.span(), fd::Str(pair.name().as_str()), std::move(*v), e.span()});
        break;
      }
      case ast::CallArg::Spread: {
        ast::Spread spread(arg.node);
        Span s = spread.span();
        auto v = eval_expr(vm, spread.expr());
        if (!v) return fail(std::move(v).error());
        // A spread may yield both sorts of argument: those with a name join the named list, the
        // rest join the row that is still open.
        auto spread_ok =
            spread_args(std::move(*v), s, [&](fd::Arg a) { (a.name ? named : positional).push_back(std::move(a)); });
        if (!spread_ok) return fail(std::move(spread_ok).error());
        break;
      }
    }
    // A semicolon before the next argument closes the row.
    if (semicolon_after(i)) {
      // `i` now stands on the semicolon, so the loop's increment continues behind it and the same
      // semicolon cannot close two rows.
      drain(row_start);
      row_closed = true;
      row_start = positional.size();
    }
  }
  // The last row usually has no semicolon after it. It is folded only if an earlier one made this
  // a call with rows, so `f(a, b)` keeps two separate arguments.
  if (row_closed && positional.size() > row_start) drain(row_start);
  fd::Args out;
  out.items.reserve(named.size() + positional.size());
  // Named arguments come first whatever the source order was; within each group the order is kept.
  for (fd::Arg& a : named) out.items.push_back(std::move(a));
  for (fd::Arg& a : positional) out.items.push_back(std::move(a));
  return out;
}

// Changes only the first occurrence and returns the text as it was when there is none. The hints
// use it to turn `a: b` into `a\: b`.
std::string replace_first(std::string text, std::string_view what, std::string_view with) {
  if (size_t p = text.find(what); p != std::string::npos) text.replace(p, what.size(), with);
  return text;
}

// Typesets a call whose callee is no function: `x(a, b)` becomes the displayed `x` followed by the
// list, with its parentheses, commas and spaces as content. The arguments are evaluated here, one
// by one, and not through eval_math_args.
SourceResult<Value> math_fallback(Vm& vm, const ast::MathCall& call, const SyntaxNode& callee, Value callee_value) {
  ast::MathArgs list = call.args();
  std::vector<Content> pieces;
  // Named and spread arguments have no meaning here and are collected, so that one run reports all
  // of them. An argument that fails to evaluate returns at once with its own diagnostics instead.
  Diagnostics errors;
  std::string callee_text = callee.full_text();
  for (const ast::MathArgItem& item : list.content_items()) {
    Span span = item.node->span();
    switch (item.kind) {
      case ast::MathArgItem::OpenParen:
      case ast::MathArgItem::CloseParen:
      case ast::MathArgItem::Comma:
      case ast::MathArgItem::Semicolon: {
        Content c = fd::leaf::symbol(fd::Str(std::string(1, item.delimiter)));
        c.set_span_if_detached(span);
        pieces.push_back(std::move(c));
        break;
      }
      case ast::MathArgItem::Space: {
        Content c = lanyx_library::text::space::SpaceElem::shared();
        c.set_span_if_detached(span);
        pieces.push_back(std::move(c));
        break;
      }
      case ast::MathArgItem::Arg: {
        const ast::CallArg& arg = *item.arg;
        std::string text = item.node->full_text();
        if (arg.kind == ast::CallArg::Positional) {
          auto c = display_operand(vm, arg.positional());
          if (!c) return fail(std::move(c).error());
          pieces.push_back(std::move(*c));
        } else if (arg.kind == ast::CallArg::Named) {
          SourceDiagnostic d = SourceDiagnostic::error(span, "named-argument syntax can only be used with functions");
          d.hints = {"`" + callee_text + "` is not a function",
                     "to render the colon as text, escape it: `" + replace_first(text, ":", "\\:") + "`"};
          errors.push_back(std::move(d));
        } else {
          SourceDiagnostic d = SourceDiagnostic::error(span, "spread-argument syntax can only be used with functions");
          d.hints = {"`" + callee_text + "` is not a function",
                     "to render the dots as text, add a space: `" + replace_first(text, "..", ".. ") + "`"};
          errors.push_back(std::move(d));
        }
        break;
      }
    }
  }
  if (!errors.empty()) return errors;
  Content lr = lr_of(fd::content::sequence(std::move(pieces)));
  // The list and the callee get separate spans, so each half of the result points to its own
  // source.
  lr.set_span_if_detached(list.span());
  Content head = std::move(callee_value).display();
  head.set_span_if_detached(callee.span());
  return Value::content(fd::content::add(std::move(head), std::move(lr)));
}

}  // namespace

// Resolves the callee first, because that decides how the arguments are read: as call arguments
// for a function, as plain content for anything else. The depth check comes before any evaluation,
// so runaway nesting ends in an error at this call.
SourceResult<Value> eval_math_call(Vm& vm, const ast::MathCall& call) {
  ast::MathAccess callee = call.callee();
  Span span = call.span();
  if (!call_depth_ok(vm)) return depth_exceeded(span);
  const SyntaxNode& callee_node = *callee.node;
  std::optional<FieldCallee> resolved;
  Span target_span = callee_node.span();
  if (auto ident = callee.ident()) {
    auto v = eval_math_ident(vm, *ident);
    if (!v) return v;
    // This branch calls eval_math_ident directly and so bypasses the tracing in eval_math_access;
    // it has to do its own.
    if (vm.traced && callee_node.span() == *vm.traced) vm.trace(*v);
    // The cast consumes its input, while the original is still needed for the fallback when the
    // value is no function. Hence the copy.
    Value copy = *v;
    auto func = fd::Cast<fd::Func>::from_value(std::move(copy));
    if (func) {
      resolved = FieldCallee{FieldCallee::Member, std::move(*func), {}, "", {}};
    } else {
      resolved = FieldCallee{FieldCallee::NotFunction, std::nullopt, std::move(*v), std::move(func).error(), {}};
    }
  } else {
    ast::MathFieldAccess access = *callee.field_access();
    const SyntaxNode& target_node = *access.target().node;
    target_span = target_node.span();
    auto target = eval_math_access(vm, target_node);
    if (!target) return target;
    ast::MathIdent field = access.field();
    std::string_view name = field.as_str();
    // Only arrays and dictionaries are refused. A field named `push` on another kind of value goes
    // through the ordinary lookup below.
    if ((name == "push" || name == "pop" || name == "insert" || name == "remove") &&
        (target->is(fd::Kind::Array) || target->is(fd::Kind::Dict))) {
      return error(span, "cannot call mutating methods in math",
                   {"try using code mode to call the method: `#" + call.to_untyped().full_text() + "`"});
    }
    auto r = eval_field_callee(vm, callee_node, name, field.span(), std::move(*target), true);
    if (!r) return fail(std::move(r).error());
    resolved = std::move(*r);
  }
  // Has to come before the arguments are evaluated: the fallback evaluates them itself, and doing
  // both would run their effects twice.
  if (resolved->kind == FieldCallee::NotFunction) {
    return math_fallback(vm, call, callee_node, std::move(*resolved->value));
  }
  auto args = eval_math_args(vm, call.args());
  if (!args) return fail(std::move(args).error());
  if (args->span.is_detached()) args->span = span;
  if (resolved->kind == FieldCallee::Method) {
    // A method receives its target as the first argument, so `a.f(b)` calls `f` with `a` and then
    // `b`. Index 0 puts it ahead of the named arguments too.
    args->insert(0, target_span, std::move(resolved->receiver));
  }
  return call_func(vm, std::move(*resolved->func), std::move(*args), span);
}

}  // namespace lanyx_eval
