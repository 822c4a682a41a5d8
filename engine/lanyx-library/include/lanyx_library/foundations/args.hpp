// Argument lists: what every call hands its callee.
//
// An `Args` is the span of the written argument list and the arguments in
// call order, positional and named interleaved; each argument keeps its own
// span and the span of its value. A callee consumes the list parameter by
// parameter, in declaration order:
//
//   required positional   expect<T>("name")   T, or "missing argument: name"
//   optional positional   eat<T>()            the first positional item, if any
//                         find<T>()           the first positional item T accepts
//   variadic              all<T>()            every positional item
//   named                 named<T>("name")    every item of that name; the last wins
//
// and then hands what is left to `finish`, which reports the first leftover.
// A value that does not cast is reported at its value span, a leftover or a
// positional parameter passed by name at the argument's own span, a missing
// argument at the list's span. Native functions declared with the machinery
// of `native.hpp` get all of this from their parameter table.
//
// Removing from a list whose items are shared with a clone copies them first;
// the clone never sees the change. One thread uses one list at a time.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "lanyx_library/diag.hpp"
#include "lanyx_library/foundations/cast.hpp"
#include "lanyx_library/foundations/value.hpp"

namespace lanyx_library::foundations {

using diag::Diagnostics;
using diag::SourceResult;
using diag::StrResult;
using lanyx_syntax::Spanned;

// One argument: its own span, a name when it is named, and its value with the
// value's span.
struct Arg {
  Span span;
  std::optional<Str> name;
  Value value;
  Span value_span;

  bool is_positional() const { return !name.has_value(); }
  bool is_named(std::string_view n) const { return name && name->view() == n; }
};

class Args;

namespace args_detail {

// What an extraction did: nothing to take, took and cast, or failed (the
// diagnostics say why).
enum class Took : uint8_t { Absent, Ok, Failed };

// The erased cast of one target type: casts a removed value (with its span)
// and stores the result into `out`, an `std::optional<T>` (or, for `all`, a
// `std::vector<T>`); returns the cast's error when it refuses.
using StoreFn = std::optional<diag::HintedString> (*)(Value&& value, Span span, void* out);
using CastableFn = bool (*)(const Value& value);

Took eat(Args& a, StoreFn store, void* out, Diagnostics& errors);
Took expect(Args& a, std::string_view what, StoreFn store, void* out, Diagnostics& errors);
Took find(Args& a, CastableFn castable, StoreFn store, void* out, Diagnostics& errors);
Took named(Args& a, std::string_view name, StoreFn store, void* out, Diagnostics& errors);
Took all(Args& a, StoreFn push, void* out, Diagnostics& errors);

// The cast behind a target type; a `Spanned` target keeps the value span.
template <class T>
struct Target {
  static HintedResult<T> cast(Value&& v, Span) { return Cast<T>::from_value(std::move(v)); }
  static bool castable(const Value& v) { return Cast<T>::castable(v); }
};
template <class T>
struct Target<Spanned<T>> {
  static HintedResult<Spanned<T>> cast(Value&& v, Span span) {
    auto r = Cast<T>::from_value(std::move(v));
    if (!r) return diag::fail(std::move(r).error());
    return Spanned<T>{std::move(*r), span};
  }
  static bool castable(const Value& v) { return Cast<T>::castable(v); }
};

template <class T>
std::optional<diag::HintedString> store(Value&& v, Span span, void* out) {
  auto r = Target<T>::cast(std::move(v), span);
  if (!r) return std::move(r).error();
  *static_cast<std::optional<T>*>(out) = std::move(*r);
  return std::nullopt;
}
template <class T>
std::optional<diag::HintedString> push(Value&& v, Span span, void* out) {
  auto r = Target<T>::cast(std::move(v), span);
  if (!r) return std::move(r).error();
  static_cast<std::vector<T>*>(out)->push_back(std::move(*r));
  return std::nullopt;
}

}  // namespace args_detail

class Args {
 public:
  Span span;
  lanyx_utils::CowVec<Arg> items;

  Args() = default;
  explicit Args(Span list_span) : span(list_span) {}
  // One positional argument per value; `list_span` is the list's span, every
  // argument's own span and every value span.
  static Args from_values(Span list_span, std::vector<Value> values);

  // The typed extractions (see the header comment).
  template <class T>
  SourceResult<std::optional<T>> eat() {
    std::optional<T> out;
    Diagnostics errors;
    if (args_detail::eat(*this, &args_detail::store<T>, &out, errors) == args_detail::Took::Failed) return errors;
    return out;
  }
  template <class T>
  SourceResult<T> expect(std::string_view what) {
    std::optional<T> out;
    Diagnostics errors;
    if (args_detail::expect(*this, what, &args_detail::store<T>, &out, errors) != args_detail::Took::Ok) {
      return errors;
    }
    return std::move(*out);
  }
  template <class T>
  SourceResult<std::optional<T>> find() {
    std::optional<T> out;
    Diagnostics errors;
    if (args_detail::find(*this, &args_detail::Target<T>::castable, &args_detail::store<T>, &out, errors) ==
        args_detail::Took::Failed) {
      return errors;
    }
    return out;
  }
  template <class T>
  SourceResult<std::vector<T>> all() {
    std::vector<T> out;
    Diagnostics errors;
    if (args_detail::all(*this, &args_detail::push<T>, &out, errors) == args_detail::Took::Failed) return errors;
    return out;
  }
  template <class T>
  SourceResult<std::optional<T>> named(std::string_view name) {
    std::optional<T> out;
    if (!has_named(name)) return out;
    Diagnostics errors;
    if (args_detail::named(*this, name, &args_detail::store<T>, &out, errors) == args_detail::Took::Failed) {
      return errors;
    }
    return out;
  }
  // Whether an argument of this name is given. An element's constructor
  // asks for each of its settable fields, and a call names few of them:
  // the others end here, before the erased extraction and its error list.
  bool has_named(std::string_view name) const noexcept {
    for (const Arg& a : items) {
      if (a.is_named(name)) return true;
    }
    return false;
  }
  // `named<T>(name)` into `slot` (left empty when absent); its errors, if any.
  template <class T>
  std::optional<Diagnostics> named_into(std::optional<T>& slot, std::string_view name) {
    auto r = named<T>(name);
    if (!r) return std::move(r).error();
    slot = std::move(*r);
    return std::nullopt;
  }

  // The first `n` positional arguments, removed; "not enough arguments" at the
  // list's span when there are fewer (those taken so far are gone).
  SourceResult<std::vector<Arg>> consume(size_t n);
  // Inserts a positional argument at `index` (at most the number of items):
  // its own span is the list's span, its value span `value_span`.
  void insert(size_t index, Span value_span, Value value);
  // Moves every item into a new list with the same span.
  Args take();
  // Consumes the list: fails on the first leftover item, at its own span.
  SourceResult<std::monostate> finish() &&;
  // "missing argument: {}" at the list's span, or, when `what` was given by
  // name, "the argument `{}` is positional" at that argument.
  diag::SourceDiagnostic missing_argument(std::string_view what) const;
  // The value of the last named argument `name` ("no named argument ...").
  diag::StrResult<const Value*> field(std::string_view name) const;

  // The positional values, in order, and the named ones as a dictionary (a
  // repeated name keeps its first position and its last value).
  Array to_pos() const;
  Dict to_named() const;
};

inline Value Value::args(Args v) { return owned(Kind::Args, std::move(v)); }
inline const Args& Value::as_args() const { return get<Args>(); }
inline Args& Value::as_args_mut() { return get<Args>(); }

template <>
struct Cast<Args> {
  static CastInfo input();
  static CastInfo output() { return input(); }
  static bool castable(const Value& v) { return v.is(Kind::Args); }
  static HintedResult<Args> from_value(Value v);
};

inline Value into_value(Args v) { return Value::args(std::move(v)); }

}  // namespace lanyx_library::foundations
