// Operators, field reads and the array and dictionary literals.
#include "lanyx_library/foundations/array.hpp"
#include "lanyx_library/foundations/ops.hpp"
#include "vm.hpp"

namespace lanyx_eval {

using lanyx_library::diag::fail;
using lanyx_library::diag::HintedResult;
using BinaryFn = HintedResult<Value> (*)(Value, Value);
namespace ops = fd::ops;

SourceResult<Value> eval_unary(Vm& vm, const ast::Unary& unary) {
  auto v = eval_expr(vm, unary.expr());
  if (!v) return v;
  HintedResult<Value> r = Value();
  switch (unary.op()) {
    case ast::UnaryOp::Positive: r = ops::pos(std::move(*v)); break;
    case ast::UnaryOp::Negate: r = ops::neg(std::move(*v)); break;
    case ast::UnaryOp::Not: r = ops::not_(std::move(*v)); break;
  }
  // The operators know nothing about source positions, so their errors get the span of the whole
  // expression here.
  if (!r) return error_at(unary.span(), r.error());
  return std::move(*r);
}

namespace {

// Strips any number of parentheses, so `((x))` gives `x`. It works on syntax only and evaluates
// nothing.
ast::Expr unparenthesized(ast::Expr e) {
  while (auto p = e.to<ast::Parenthesized>()) e = p->expr();
  return e;
}

bool names(const ast::Expr& e, std::string_view name) {
  auto ident = unparenthesized(e).to<ast::Ident>();
  return ident && ident->as_str() == name;
}

// Joins that cannot fail and that grow their operand in place when it is held
// alone: text and content, and two collections or argument lists of a kind.
bool joins_in_place(const Value& l, const Value& r) {
  auto texty = [](fd::Kind k) { return k == fd::Kind::Content || k == fd::Kind::Str || k == fd::Kind::Symbol; };
  // Text-like kinds may be mixed, so a string and content pass. Otherwise the kinds must match: an
  // array with a dictionary fails the next test, and two integers fail the switch.
  if (texty(l.kind()) && texty(r.kind())) return true;
  if (l.kind() != r.kind()) return false;
  switch (l.kind()) {
    case fd::Kind::Array: case fd::Kind::Dict: case fd::Kind::Args: case fd::Kind::Bytes: return true;
    default: return false;
  }
}

// The binding `name` lets go of its value, which the assignment around the
// join replaces anyway. A binding that cannot change keeps it: the assignment
// reports that once the join is done, as it would have.
void release_replaced(Vm& vm, std::string_view name) {
  auto found = vm.scopes.get_mut(name);
  if (!found) return;
  auto value = (*found)->value_mut();
  if (!value) return;
  **value = Value();
}

// Evaluates left, then right, then applies `op`. When `short_on` is set and equals the left value,
// that value is the result and the right side is not evaluated: `false and f()` never calls `f`.
SourceResult<Value> apply_binary(Vm& vm, const ast::Binary& binary, BinaryFn op, std::optional<bool> short_on) {
  // Taken on entry, so that the operands' own assignments see none of it.
  Vm::ReplacedJoin replaced = std::exchange(vm.replaced_join, {});
  // Compares node addresses, so only the exact join marked by apply_assignment matches. In `x = x
  // + (y + z)` the inner join finds the marker already cleared.
  bool releases = replaced.join == &binary.to_untyped();
  auto lhs = eval_expr(vm, binary.lhs());
  if (!lhs) return lhs;
  if (short_on && ops::equal(*lhs, Value::boolean(*short_on))) return lhs;
  auto rhs = eval_expr(vm, binary.rhs());
  if (!rhs) return rhs;
  // The order matters. Both operands may read the variable, so it can be emptied only after they
  // are evaluated, and it must be emptied before `op` so that the operand is no longer shared with
  // it. The kind test keeps out joins that could fail after the old value is gone.
  if (releases && joins_in_place(*lhs, *rhs)) release_replaced(vm, replaced.target);
  auto r = op(std::move(*lhs), std::move(*rhs));
  if (!r) return error_at(binary.span(), r.error());
  return std::move(*r);
}

// Plain assignment as an operator that ignores the old value. Its address also serves as a tag:
// apply_assignment compares `op` with it to tell `=` from the compound forms.
HintedResult<Value> replace(Value, Value r) { return r; }

SourceResult<Value> apply_assignment(Vm& vm, const ast::Binary& binary, BinaryFn op) {
  ast::Expr lhs = binary.lhs();
  // `x = x + e` and `x = e + x` join into what `x` holds, as `x += e` does.
  Vm::ReplacedJoin replaced;
  if (op == &replace) {
    auto target = unparenthesized(lhs).to<ast::Ident>();
    auto join = unparenthesized(binary.rhs()).to<ast::Binary>();
    // Only a direct operand counts. `x = (x + a) + b` is not marked, because the left operand of
    // the outer join is itself a join and not the name.
    if (target && join && join->op() == ast::BinaryOp::Add &&
        (names(join->lhs(), target->as_str()) || names(join->rhs(), target->as_str()))) {
      replaced = {&join->to_untyped(), target->as_str()};
    }
  }
  // Installed for compound assignments too, where it is empty and hides any marker from outside.
  // The outer marker is put back before the error check, so a failing right side cannot leave this
  // one behind.
  Vm::ReplacedJoin outer = std::exchange(vm.replaced_join, replaced);
  auto rhs = eval_expr(vm, binary.rhs());
  vm.replaced_join = outer;
  if (!rhs) return rhs;
  if (op == &replace) {
    // Plain assignment to a field inserts the key into the dictionary, so `d.k = 1` does not need
    // `k` to exist. Compound forms need an old value and go through access_expr instead.
    if (auto field = lhs.to<ast::FieldAccess>()) {
      auto dict = access_dict(vm, *field);
      if (!dict) return fail(std::move(dict).error());
      fd::dict::insert(**dict, fd::Str(field->field().as_str()), std::move(*rhs));
      return Value();
    }
  }
  // The place is looked up after the right side has run, so no pointer into a variable is held
  // while other code may change it.
  auto place = access_expr(vm, lhs);
  if (!place) return fail(std::move(place).error());
  Value old = std::move(**place);
  auto r = op(std::move(old), std::move(*rhs));
  if (!r) return error_at(binary.span(), r.error());
  **place = std::move(*r);
  return Value();
}

}  // namespace

SourceResult<Value> eval_binary(Vm& vm, const ast::Binary& binary) {
  using Op = ast::BinaryOp;
  switch (binary.op()) {
    case Op::Add: return apply_binary(vm, binary, &ops::add, std::nullopt);
    case Op::Subtract: return apply_binary(vm, binary, &ops::sub, std::nullopt);
    case Op::Multiply: return apply_binary(vm, binary, &ops::mul, std::nullopt);
    case Op::Divide: return apply_binary(vm, binary, &ops::div, std::nullopt);
    // `and` is settled by a false left side and `or` by a true one. The other operators pass
    // nullopt and evaluate both sides.
    case Op::And: return apply_binary(vm, binary, &ops::and_, false);
    case Op::Or: return apply_binary(vm, binary, &ops::or_, true);
    case Op::Equal: return apply_binary(vm, binary, &ops::eq, std::nullopt);
    case Op::NotEqual: return apply_binary(vm, binary, &ops::neq, std::nullopt);
    case Op::Less: return apply_binary(vm, binary, &ops::lt, std::nullopt);
    case Op::LessEqual: return apply_binary(vm, binary, &ops::leq, std::nullopt);
    case Op::Greater: return apply_binary(vm, binary, &ops::gt, std::nullopt);
    case Op::GreaterEqual: return apply_binary(vm, binary, &ops::geq, std::nullopt);
    case Op::In: return apply_binary(vm, binary, &ops::in_, std::nullopt);
    case Op::NotIn: return apply_binary(vm, binary, &ops::not_in, std::nullopt);
    case Op::Assign: return apply_assignment(vm, binary, &replace);
    case Op::AddAssign: return apply_assignment(vm, binary, &ops::add);
    case Op::SubtractAssign: return apply_assignment(vm, binary, &ops::sub);
    case Op::MultiplyAssign: return apply_assignment(vm, binary, &ops::mul);
    case Op::DivideAssign: return apply_assignment(vm, binary, &ops::div);
  }
  return Value();
}

SourceResult<Value> eval_field_access(Vm& vm, const ast::FieldAccess& access) {
  auto target = eval_expr(vm, access.target());
  if (!target) return target;
  ast::Ident field = access.field();
  return access_field(vm, std::move(*target), field.as_str(), field.span());
}

SourceResult<Value> eval_array(Vm& vm, const ast::Array& literal) {
  fd::Array out;
  // Stays true while no positional item and no array spread has been seen; spreading none does not
  // change it. It only decides whether the dictionary hint below can apply.
  bool empty_so_far = true;
  auto items = literal.items();
  for (size_t i = 0; i < items.size(); ++i) {
    const ast::ArrayEntry& item = items[i];
    if (item.kind == ast::ArrayEntry::Positional) {
      auto v = eval_expr(vm, ast::Expr(item.node));
      if (!v) return v;
      out.push_back(std::move(*v));
      empty_so_far = false;
      continue;
    }
    ast::Spread spread(item.node);
    auto v = eval_expr(vm, spread.expr());
    if (!v) return v;
    if (v->is_none()) continue;
    if (v->is(fd::Kind::Array)) {
      const fd::Array& more = v->as_array();
      out.reserve(out.size() + more.size());
      for (const Value& x : more) out.push_back(x);
      empty_so_far = false;
      continue;
    }
    std::string message = "cannot spread " + std::string(v->ty().long_name()) + " into array";
    if (v->is(fd::Kind::Dict) && empty_so_far) {
      bool only_dicts = true;
      for (size_t k = i + 1; k < items.size() && only_dicts; ++k) {
        if (items[k].kind != ast::ArrayEntry::Spread) {
          only_dicts = false;
          break;
        }
        // Evaluated only to choose the hint. The value is thrown away, and a failure merely drops
        // the hint, so the error about the first spread is the one reported.
        auto next = eval_expr(vm, ast::Spread(items[k].node).expr());
        if (!next || !next->is(fd::Kind::Dict)) only_dicts = false;
      }
      if (only_dicts) {
        std::string text = literal.to_untyped().full_text();
        // Opens the literal as a dictionary: `(..a, ..b)` is suggested as `(: ..a, ..b)`.
        if (size_t p = text.find('('); p != std::string::npos) text.replace(p, 1, "(: ");
        return error(spread.span(), message, {"add a colon to create a dictionary instead: `" + text + "`"});
      }
    }
    return error(spread.span(), message);
  }
  return Value::array(std::move(out));
}

SourceResult<Value> eval_dict(Vm& vm, const ast::Dict& literal) {
  fd::Dict out;
  // Wrong key types are collected across the whole literal and reported together. A key or value
  // that fails to evaluate still returns at once.
  Diagnostics key_errors;
  for (const ast::DictEntry& item : literal.items()) {
    switch (item.kind) {
      case ast::DictEntry::Named: {
        ast::Named named(item.node);
        auto v = eval_expr(vm, named.expr());
        if (!v) return v;
        fd::dict::insert(out, fd::Str(named.name().as_str()), std::move(*v));
        break;
      }
      case ast::DictEntry::Keyed: {
        ast::Keyed keyed(item.node);
        auto k = eval_expr(vm, keyed.key());
        if (!k) return k;
        fd::Str key;
        auto cast = fd::Cast<fd::Str>::from_value(std::move(*k));
        if (cast) {
          key = std::move(*cast);
        } else {
          for (auto& d : error_at(keyed.key().span(), cast.error())) key_errors.push_back(std::move(d));
        }
        // The value is evaluated even after a bad key, so later keys are still checked. The entry
        // then goes in under a placeholder key, but that dictionary is never returned because
        // key_errors is not empty.
        auto v = eval_expr(vm, keyed.expr());
        if (!v) return v;
        fd::dict::insert(out, std::move(key), std::move(*v));
        break;
      }
      case ast::DictEntry::Spread: {
        ast::Spread spread(item.node);
        auto v = eval_expr(vm, spread.expr());
        if (!v) return v;
        // This leaves the switch, not the loop, so spreading none adds nothing and the next entry
        // follows.
        if (v->is_none()) break;
        if (!v->is(fd::Kind::Dict)) {
          return error(spread.span(), "cannot spread " + std::string(v->ty().long_name()) + " into dictionary");
        }
        for (const auto& [k, x] : v->as_dict()) fd::dict::insert(out, k, x);
        break;
      }
    }
  }
  if (!key_errors.empty()) return key_errors;
  return Value::dict(std::move(out));
}

}  // namespace lanyx_eval
