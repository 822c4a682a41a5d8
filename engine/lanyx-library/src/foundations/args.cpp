// Argument lists: the extraction cores, consume, insert, finish and the
// messages of a call's arguments.
#include "lanyx_library/foundations/args.hpp"

#include "lanyx_library/foundations/repr.hpp"
#include "lanyx_library/foundations/ty.hpp"

namespace lanyx_library::foundations {

namespace {

// Returns an index into the whole list, counting named arguments, so that it can be passed to
// `remove`.
std::optional<size_t> first_positional(const Args& a) {
  for (size_t i = 0; i < a.items.size(); ++i) {
    if (a.items[i].is_positional()) return i;
  }
  return std::nullopt;
}

// Casts a removed argument; a refusal lands at the value's span.
bool cast_removed(Arg&& item, args_detail::StoreFn store, void* out, Diagnostics& errors) {
  Span at = item.value_span;
  auto refused = store(std::move(item.value), at, out);
  // `store` returns the refusal, so an empty result means the value was accepted and written to
  // `out`.
  if (!refused) return true;
  for (auto& d : diag::at(at, *refused)) errors.push_back(std::move(d));
  return false;
}

}  // namespace

namespace args_detail {

// The argument leaves the list even if its cast fails; only `Absent` leaves the list, `out` and
// `errors` as they were.
Took eat(Args& a, StoreFn store, void* out, Diagnostics& errors) {
  auto i = first_positional(a);
  if (!i) return Took::Absent;
  return cast_removed(a.items.remove(*i), store, out, errors) ? Took::Ok : Took::Failed;
}

// Like `eat`, but absence is itself an error, so `Absent` is never returned.
Took expect(Args& a, std::string_view what, StoreFn store, void* out, Diagnostics& errors) {
  Took took = eat(a, store, out, errors);
  if (took != Took::Absent) return took;
  errors.push_back(a.missing_argument(what));
  return Took::Failed;
}

// Takes the first positional argument of a fitting type and leaves the others for later
// extraction. With `1, "a"` and a string wanted, `"a"` is removed and `1` stays.
Took find(Args& a, CastableFn castable, StoreFn store, void* out, Diagnostics& errors) {
  for (size_t i = 0; i < a.items.size(); ++i) {
    const Arg& item = a.items[i];
    if (item.is_positional() && castable(item.value)) {
      // `item` refers into the list and is invalid after the removal, so the function has to
      // return here.
      return cast_removed(a.items.remove(i), store, out, errors) ? Took::Ok : Took::Failed;
    }
  }
  return Took::Absent;
}

Took named(Args& a, std::string_view name, StoreFn store, void* out, Diagnostics& errors) {
  Took took = Took::Absent;
  // The index advances only past arguments that stay, because a removal shifts the next one into
  // position `i`. With `a: 1, 2, a: 3`, both `a` arguments are removed, `out` ends up from 3, and
  // only `2` is left.
  for (size_t i = 0; i < a.items.size();) {
    if (!a.items[i].is_named(name)) {
      ++i;
      continue;
    }
    // A later occurrence replaces the earlier result; a failure stops here.
    if (!cast_removed(a.items.remove(i), store, out, errors)) return Took::Failed;
    took = Took::Ok;
  }
  return took;
}

// No positional arguments is a valid outcome, so the result is `Ok` and never `Absent`. Unlike
// `named`, a failed cast does not stop the loop: every bad argument gets its error, and the good
// ones are still pushed.
Took all(Args& a, StoreFn push, void* out, Diagnostics& errors) {
  // Leaves the list untouched when there is nothing to take, which saves rebuilding it.
  if (!first_positional(a)) return Took::Ok;
  // One pass that keeps the named arguments in place: removing the
  // positional ones one by one would shift the rest each time, and a call
  // may have very many of them.
  bool failed = false;
  std::vector<Arg> rest;
  for (Arg& item : std::move(a.items).into_vector()) {
    if (!item.is_positional()) {
      rest.push_back(std::move(item));
    } else if (!cast_removed(std::move(item), push, out, errors)) {
      failed = true;
    }
  }
  a.items = lanyx_utils::CowVec<Arg>(std::move(rest));
  return failed ? Took::Failed : Took::Ok;
}

}  // namespace args_detail

// The values have no places of their own, so the list's span serves as both the argument's span
// and the value's.
Args Args::from_values(Span list_span, std::vector<Value> values) {
  Args a(list_span);
  a.items.reserve(values.size());
  for (Value& v : values) a.items.push_back(Arg{list_span, std::nullopt, std::move(v), list_span});
  return a;
}

// Takes the first `n` positional arguments in order and steps over named ones. When there are too
// few, the ones already removed are not put back.
SourceResult<std::vector<Arg>> Args::consume(size_t n) {
  std::vector<Arg> out;
  out.reserve(n);
  for (size_t i = 0; i < items.size() && out.size() < n;) {
    if (items[i].is_positional()) {
      out.push_back(items.remove(i));
    } else {
      ++i;
    }
  }
  if (out.size() < n) return Diagnostics{diag::SourceDiagnostic::error(span, "not enough arguments")};
  return out;
}

// `index` counts all arguments, named ones included. The new argument is positional and carries
// the list's span, with a separate span for its value.
void Args::insert(size_t index, Span value_span, Value value) {
  items.insert(index, Arg{span, std::nullopt, std::move(value), value_span});
}

Args Args::take() {
  Args out(span);
  out.items = std::move(items);
  // Makes the emptied list explicit instead of relying on its moved-from state; the span stays
  // usable for later messages.
  items = {};
  return out;
}

// Called last, on an rvalue, once the known parameters have been extracted: anything still in the
// list is unexpected. Only the first leftover is reported, with its name if it has one.
SourceResult<std::monostate> Args::finish() && {
  Args list = std::move(*this);
  if (list.items.empty()) return std::monostate{};
  const Arg& first = list.items.front();
  std::string message = "unexpected argument";
  if (first.name) message += ": " + first.name->to_string();
  return Diagnostics{diag::SourceDiagnostic::error(first.span, std::move(message))};
}

// Distinguishes an argument that is absent from one that was written with its name. For a
// positional `body` passed as `body: [x]`, the error points at that argument and hints at removing
// `body:`.
diag::SourceDiagnostic Args::missing_argument(std::string_view what) const {
  for (const Arg& item : items) {
    if (item.is_named(what)) {
      auto d = diag::SourceDiagnostic::error(item.span, "the argument `" + std::string(what) + "` is positional");
      d.hints.push_back("try removing `" + std::string(what) + ":`");
      return d;
    }
  }
  return diag::SourceDiagnostic::error(span, "missing argument: " + std::string(what));
}

// Searches from the back so that the last of several equal names wins, as in `args_detail::named`.
// The pointer leads into `items` and holds only until the list changes.
diag::StrResult<const Value*> Args::field(std::string_view name) const {
  for (size_t i = items.size(); i-- > 0;) {
    if (items[i].is_named(name)) return &items[i].value;
  }
  return "no named argument " + repr_str(name);
}

Array Args::to_pos() const {
  Array out;
  for (const Arg& item : items) {
    if (item.is_positional()) out.push_back(item.value);
  }
  return out;
}

Dict Args::to_named() const {
  Dict out;
  for (const Arg& item : items) {
    if (item.name) out.insert(*item.name, item.value);
  }
  return out;
}

CastInfo Cast<Args>::input() { return CastInfo::type(types::kArgs); }
// The kind is checked first, so `v` is still intact for the error message; only then is the list
// moved out of it.
HintedResult<Args> Cast<Args>::from_value(Value v) {
  if (!v.is(Kind::Args)) return input().error(v);
  return std::move(v.as_args_mut());
}

}  // namespace lanyx_library::foundations
