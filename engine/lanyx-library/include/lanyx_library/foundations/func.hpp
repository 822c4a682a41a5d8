// Native function records and the reading of call arguments.
//
// A built-in function is a static `NativeFuncData`: a call wrapper, names,
// documentation, its parameters and a lazily built scope. The wrapper reads
// its arguments from `Args` in parameter order (`eat`, `expect`, `named`,
// `all`), each take removing what it takes, and ends with `finish`, which
// refuses leftovers. Errors point at the argument they concern.
#pragma once

#include <mutex>
#include <span>
#include <string_view>
#include <vector>

#include "lanyx_library/diag.hpp"
#include "lanyx_library/engine.hpp"
#include "lanyx_library/foundations/cast.hpp"
#include "lanyx_library/foundations/value.hpp"

namespace lanyx_library::foundations {

using diag::Diagnostics;
using diag::SourceResult;
using lanyx_syntax::Spanned;

struct NativeParamInfo {
  std::string_view name;
  std::string_view docs;
  CastInfo (*input)() = nullptr;
  Value (*default_value)() = nullptr;
  bool positional = true;
  bool named = false;
  bool variadic = false;
  bool required = true;
  bool settable = false;
};

struct NativeFuncData {
  using Call = SourceResult<Value> (*)(Engine& engine, Args& args);
  constexpr NativeFuncData(Call call_, std::string_view name_, std::string_view title_, std::string_view docs_,
                           std::span<const std::string_view> keywords_, std::span<const NativeParamInfo> params_,
                           CastInfo (*returns_)() = nullptr, void (*build_scope_)(Scope&) = nullptr)
      : call(call_), name(name_), title(title_), docs(docs_), keywords(keywords_), params(params_),
        returns(returns_), build_scope(build_scope_) {}

  Call call = nullptr;
  std::string_view name;
  std::string_view title;
  std::string_view docs;
  std::span<const std::string_view> keywords;
  std::span<const NativeParamInfo> params;
  CastInfo (*returns)() = nullptr;
  void (*build_scope)(Scope&) = nullptr;
  bool contextual = false;

  const Scope& scope() const;
  mutable std::once_flag scope_once;
  mutable Scope* scope_cell = nullptr;
};

// A function with pre-applied arguments.
class WithBound : public Opaque {
 public:
  WithBound(Func f, Args a) : func(std::move(f)), args(std::move(a)) {}
  Func func;
  Args args;
  std::string repr() const override { return "(..) => .."; }
  void hash(DynSink& h) const override;
};

// The hashes of a function and of arguments, as fed inside a value's hash.
void hash_func(const Func& f, DynSink& h);
void hash_args(const Args& a, DynSink& h);

// The scope of an element, built once.
const Scope* element_scope(const ElementInfo* elem);

namespace args {

// Removes the first positional item, cast to T; nothing when none is left.
template <class T>
SourceResult<std::optional<T>> eat(Args& a);
// As `eat`, but a missing item is the missing-argument error for `name`.
template <class T>
SourceResult<T> expect(Args& a, std::string_view name);
// Removes every item named `name`; the last one given wins.
template <class T>
SourceResult<std::optional<T>> named(Args& a, std::string_view name);
// Removes every positional item, collecting every cast error.
template <class T>
SourceResult<std::vector<T>> all(Args& a);

Diagnostics missing_argument(const Args& a, std::string_view name);
// Refuses leftover items.
diag::Result<std::monostate, Diagnostics> finish(Args& a);

// Untyped cores.
std::optional<Arg> take_positional(Args& a);
std::vector<Arg> take_named(Args& a, std::string_view name);

template <class T>
SourceResult<T> cast_item(Arg&& item) {
  auto r = Cast<T>::from_value(std::move(item.value));
  if (!r) return diag::at(item.value_span, r.error());
  return std::move(*r);
}

template <class T>
SourceResult<Spanned<T>> cast_spanned(Arg&& item) {
  Span s = item.value_span;
  auto r = cast_item<T>(std::move(item));
  if (!r) return diag::fail(std::move(r).error());
  return Spanned<T>{std::move(*r), s};
}

template <class T>
SourceResult<std::optional<T>> eat(Args& a) {
  auto item = take_positional(a);
  if (!item) return std::optional<T>();
  auto r = cast_item<T>(std::move(*item));
  if (!r) return diag::fail(std::move(r).error());
  return std::optional<T>(std::move(*r));
}

template <class T>
SourceResult<T> expect(Args& a, std::string_view name) {
  auto item = take_positional(a);
  if (!item) return missing_argument(a, name);
  return cast_item<T>(std::move(*item));
}

template <class T>
SourceResult<Spanned<T>> expect_spanned(Args& a, std::string_view name) {
  auto item = take_positional(a);
  if (!item) return missing_argument(a, name);
  return cast_spanned<T>(std::move(*item));
}

template <class T>
SourceResult<std::optional<T>> named(Args& a, std::string_view name) {
  std::optional<T> last;
  for (Arg& item : take_named(a, name)) {
    auto r = cast_item<T>(std::move(item));
    if (!r) return diag::fail(std::move(r).error());
    last = std::move(*r);
  }
  return last;
}

template <class T>
SourceResult<std::optional<Spanned<T>>> named_spanned(Args& a, std::string_view name) {
  std::optional<Spanned<T>> last;
  for (Arg& item : take_named(a, name)) {
    auto r = cast_spanned<T>(std::move(item));
    if (!r) return diag::fail(std::move(r).error());
    last = std::move(*r);
  }
  return last;
}

template <class T>
SourceResult<std::vector<T>> all(Args& a) {
  std::vector<T> out;
  Diagnostics errors;
  while (auto item = take_positional(a)) {
    auto r = cast_item<T>(std::move(*item));
    if (!r) {
      for (auto& d : std::move(r).error()) errors.push_back(std::move(d));
    } else {
      out.push_back(std::move(*r));
    }
  }
  if (!errors.empty()) return errors;
  return out;
}

}  // namespace args

// Builds arguments from positional values (detached spans); for tests and
// internal calls.
Args make_args(std::vector<Value> positional, std::vector<std::pair<Str, Value>> named = {},
               Span span = Span::detached());

// The script functions `repr` and `type`.
const NativeFuncData* repr_function();
const NativeFuncData* type_function();

// Calls a native function's wrapper.
SourceResult<Value> call_native(Engine& engine, const NativeFuncData& f, Args args);

}  // namespace lanyx_library::foundations
