// Places: mutable references into bindings and the collections they hold,
// the mutating methods of arrays and dictionaries, and field reads.
#include "lanyx_library/foundations/array.hpp"
#include "lanyx_library/foundations/element.hpp"
#include "lanyx_library/foundations/fields.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "vm.hpp"

namespace lanyx_eval {

using lanyx_library::diag::fail;

namespace {

// Gives a pointer to the value inside the variable's binding, so a write through it changes the
// variable itself. Lookup and write access fail separately: `get_mut` may give no binding, and
// `value_mut` may refuse the one it gave. Both errors point at the name.
SourceResult<Value*> access_ident(Vm& vm, const ast::Ident& ident) {
  if (vm.traced && ident.span() == *vm.traced) {
    // Recorded before the place is handed out, so the trace shows what the variable held ahead of
    // the coming write. A name that is not found records nothing here and is reported by `get_mut`
    // below.
    if (auto b = vm.scopes.get(ident.as_str())) vm.trace((*b)->read());
  }
  auto found = vm.scopes.get_mut(ident.as_str());
  if (!found) return error_at(ident.span(), found.error());
  auto value = (*found)->value_mut();
  if (!value) return error(ident.span(), std::move(value).error());
  return *value;
}

// For `a.b.c = 1`, `access_dict` resolves `a.b` to a mutable dictionary by going back through
// `access_expr`, and `c` is then looked up in it. A failed lookup is reported over the whole
// access, while errors from the target keep their own spans.
SourceResult<Value*> access_field_place(Vm& vm, const ast::FieldAccess& access) {
  auto dict = access_dict(vm, access);
  if (!dict) return fail(std::move(dict).error());
  auto v = fd::dict::at_mut(**dict, access.field().as_str());
  if (!v) return error_at(access.span(), v.error());
  return *v;
}

// Lets `a.at(0) = x` or `d.at("k").push(x)` reach into a collection: `at`, `first` and `last`
// yield a pointer to the element instead of a copy of it.
SourceResult<Value*> access_call(Vm& vm, const ast::FuncCall& call) {
  auto callee = call.callee().to<ast::FieldAccess>();
  std::string_view method = callee ? callee->field().as_str() : std::string_view();
  if (!callee || (method != "at" && method != "first" && method != "last")) {
    // The call is still evaluated, so an error inside it is reported in preference to the
    // complaint about the temporary value.
    auto v = eval_call(vm, call);
    if (!v) return fail(std::move(v).error());
    return error(call.span(), "cannot mutate a temporary value");
  }
  Span span = call.span();
  fd::Args args;
  if (auto list = ast::cast_last<ast::Args>(call.to_untyped())) {
    // Arguments are evaluated before the target is resolved. They can run code that changes the
    // same collection, which could leave a pointer taken earlier dangling.
    auto evaluated = eval_args(vm, *list);
    if (!evaluated) return fail(std::move(evaluated).error());
    args = std::move(*evaluated);
  }
  if (args.span.is_detached()) args.span = span;
  auto place = access_expr(vm, callee->target());
  if (!place) return place;
  // Whatever goes wrong with the method's own arguments is the call's fault,
  // so it is reported at the call rather than at a single argument.
  auto at_call = [&](Diagnostics errors) -> SourceResult<Value*> {
    for (auto& d : errors) d.span = span;
    lanyx_library::trace(
        vm.engine.world, errors, [&] { return lanyx_library::diag::Tracepoint::call(std::string(method)); }, span);
    return fail(std::move(errors));
  };
  Value& target = **place;
  Value* out = nullptr;
  if (target.is(fd::Kind::Array) && method == "at") {
    auto index = args.expect<int64_t>("index");
    if (!index) return at_call(std::move(index).error());
    auto v = fd::array::at_mut(target.as_array_mut(), *index);
    if (!v) return at_call(error(span, std::move(v).error()));
    out = *v;
  } else if (target.is(fd::Kind::Array)) {
    fd::Array& a = target.as_array_mut();
    // Must come before the indexing below: with no elements, `a.size() - 1` would wrap round to a
    // huge index. With three elements `last` takes index 2.
    if (a.empty()) return at_call(error(span, "array is empty"));
    out = method == "first" ? &a.make_mut()[0] : &a.make_mut()[a.size() - 1];
  } else if (target.is(fd::Kind::Dict) && method == "at") {
    auto key = args.expect<fd::Str>("key");
    if (!key) return at_call(std::move(key).error());
    auto v = fd::dict::at_mut(target.as_dict_mut(), key->view());
    if (!v) return at_call(error_at(span, v.error()));
    // The type does have a method of this name, but its result is not a place, so the message
    // differs from the one for an unknown method.
    out = *v;
  } else if (target.ty().record().scope().get(method)) {
    return at_call(error(span, "cannot mutate a temporary value"));
  } else {
    return at_call(error(span, missing_method(target.ty(), method)));
  }
  // Rejects what the chosen branch did not take, such as the second argument of `a.at(0, 1)`. The
  // check changes only `args`, so `out` stays valid across it.
  auto done = std::move(args).finish();
  if (!done) return at_call(std::move(done).error());
  return out;
}

}  // namespace

// Resolves an expression to a place that can be written through. Names, field accesses and calls
// have handlers of their own, and the last two come back here for their targets, so a chain such
// as `a.b.at(0).c` is walked from the variable outwards. The pointer refers into live storage: use
// it before anything else can change the binding or its collections.
SourceResult<Value*> access_expr(Vm& vm, const ast::Expr& expr) {
  ast::Expr e = expr;
  while (auto p = e.to<ast::Parenthesized>()) e = p->expr();
  if (auto ident = e.to<ast::Ident>()) return access_ident(vm, *ident);
  if (auto field = e.to<ast::FieldAccess>()) return access_field_place(vm, *field);
  if (auto call = e.to<ast::FuncCall>()) return access_call(vm, *call);
  // Evaluated for its errors alone; the value is dropped, since a write to it would be lost.
  auto v = eval_expr(vm, e);
  if (!v) return fail(std::move(v).error());
  return error(e.span(), "cannot mutate a temporary value");
}

// Resolves the target of a field access, not the field, to a mutable dictionary. Any other value
// is an error at the target, worded by whether its type has fields that merely cannot be written.
SourceResult<fd::Dict*> access_dict(Vm& vm, const ast::FieldAccess& access) {
  ast::Expr target = access.target();
  auto place = access_expr(vm, target);
  if (!place) return fail(std::move(place).error());
  Value& v = **place;
  if (v.is(fd::Kind::Dict)) return &v.as_dict_mut();
  std::string ty(v.ty().long_name());
  switch (v.kind()) {
    case fd::Kind::Symbol: case fd::Kind::Content: case fd::Kind::Func: case fd::Kind::Args: case fd::Kind::Module:
      return error(target.span(), "cannot mutate fields on " + ty);
    default: break;
  }
  fd::Type t = v.ty();
  namespace ty_ = fd::types;
  // These values are changed by building a new one, which the hint says. Alignment and stroke are
  // matched by type, the others by kind.
  if (v.is(fd::Kind::Length) || v.is(fd::Kind::Relative) || v.is(fd::Kind::Version) ||
      t == fd::Type(&ty_::kAlignment) || t == fd::Type(&ty_::kStroke)) {
    return error(target.span(), "fields on " + ty + " are not yet mutable",
                 {"try creating a new " + ty + " with the updated field value instead"});
  }
  return error(target.span(), ty + " does not have accessible fields");
}

// Names the same two methods that `call_method_mut` accepts for a dictionary; keep the two in
// step.
bool is_dict_mutating_method(std::string_view name) { return name == "insert" || name == "remove"; }

std::string missing_method(fd::Type ty, std::string_view method) {
  return "type " + std::string(ty.long_name()) + " has no method `" + std::string(method) + "`";
}

// Runs a mutating method directly on `target`, which must be a place and not a copy, or the change
// is lost. `pop` and `remove` return the element taken out; `push` and `insert` leave `output` at
// its default value.
SourceResult<Value> call_method_mut(Value& target, std::string_view method, fd::Args args, Span span) {
  Value output;
  if (target.is(fd::Kind::Array)) {
    fd::Array& a = target.as_array_mut();
    if (method == "push") {
      auto v = args.expect<Value>("value");
      if (!v) return fail(std::move(v).error());
      a.push_back(std::move(*v));
    } else if (method == "pop") {
      if (a.empty()) return error(span, "array is empty");
      auto v = fd::array::pop(a);
      if (!v) return error(span, std::move(v).error());
      output = std::move(*v);
    } else if (method == "insert") {
      // Positional arguments are taken in the order of these calls, so the index has to be read
      // before the value.
      auto index = args.expect<int64_t>("index");
      if (!index) return fail(std::move(index).error());
      auto v = args.expect<Value>("value");
      if (!v) return fail(std::move(v).error());
      auto r = fd::array::insert(a, *index, std::move(*v));
      if (!r) return error(span, std::move(r).error());
    } else if (method == "remove") {
      auto index = args.expect<int64_t>("index");
      if (!index) return fail(std::move(index).error());
      // `default` is optional: the outer result fails on a bad argument, while an absent one
      // passes an empty optional on to `remove`.
      auto def = args.named<Value>("default");
      if (!def) return fail(std::move(def).error());
      auto r = fd::array::remove(a, *index, std::move(*def));
      if (!r) return error(span, std::move(r).error());
      output = std::move(*r);
    } else {
      return error(span, missing_method(target.ty(), method));
    }
  } else if (target.is(fd::Kind::Dict)) {
    fd::Dict& d = target.as_dict_mut();
    if (method == "insert") {
      auto key = args.expect<fd::Str>("key");
      if (!key) return fail(std::move(key).error());
      auto v = args.expect<Value>("value");
      if (!v) return fail(std::move(v).error());
      fd::dict::insert(d, std::move(*key), std::move(*v));
    } else if (method == "remove") {
      auto key = args.expect<fd::Str>("key");
      if (!key) return fail(std::move(key).error());
      auto def = args.named<Value>("default");
      if (!def) return fail(std::move(def).error());
      auto r = fd::dict::remove(d, key->view(), std::move(*def));
      if (!r) return error(span, std::move(r).error());
      output = std::move(*r);
    } else {
      return error(span, missing_method(target.ty(), method));
    }
  } else {
    return error(span, missing_method(target.ty(), method));
  }
  auto done = std::move(args).finish();
  if (!done) return fail(std::move(done).error());
  return output;
}

// Reads a field, with a second chance for element functions: a field the function itself lacks may
// be a style property, whose current value comes from the style chain of the context.
SourceResult<Value> access_field(Vm& vm, Value target, std::string_view field, Span span) {
  auto v = fd::value_field(target, field, fd::engine_warnings(vm.engine, span));
  if (v) return std::move(*v);
  // Kept as the answer for each way the style lookup can turn out not to apply.
  Diagnostics held = error(span, std::move(v).error());
  if (!target.is(fd::Kind::Func) || target.as_func().kind() != fd::Func::Kind::Element) return held;
  fd::Element elem(*target.as_func().element_info());
  // 255 is the id of `label`, which is not looked up in the styles, so it ends with the held error
  // just as an unknown field does.
  std::optional<uint8_t> id = field == "label" ? std::optional<uint8_t>(255) : fd::field_id(elem, field);
  if (!id || *id == 255) return held;
  const auto& fields = elem.vtable().fields;
  // The bounds check has to precede the indexing; a field without a getter cannot be read from
  // styles.
  if (*id >= fields.size() || !fields[*id].get_from_styles) return held;
  auto styles = fd::context_styles(vm.context);
  fd::StyleChain empty;
  // Without a context the getter still runs, on an empty chain, to learn whether the field is
  // readable at all. If it is not, the held error is returned; if it is, the missing context is
  // the real cause and its error is returned instead.
  const fd::StyleChain& chain = styles ? **styles : empty;
  auto got = fields[*id].get_from_styles(chain);
  if (!got) return held;
  if (!styles) return error_at(span, styles.error());
  return std::move(*got);
}

}  // namespace lanyx_eval
