// Declaring native functions: a plain C++ function, a constant parameter
// table and one macro. Include this only in the .cpp files that declare
// functions; everything else needs `func.hpp` at most.
//
// A function:
//
//   namespace {
//   // The logic, as an ordinary function. Script parameters come in table
//   // order; `Engine&`, `TrackedContext`, `Span` (the span of the call's
//   // argument list) and `Args&` (the raw rest of the list) may stand anywhere
//   // and are supplied by the thunk.
//   diag::StrResult<double> log(Span call, Spanned<Num> value, double base);
//
//   constexpr NativeParam kLogParams[] = {
//       native::required("value", "The number whose logarithm to calculate."),
//       native::named("base", "The base of the logarithm.", [] { return Value::float_(10.0); }),
//   };
//   CastInfo float_type() { return CastInfo::type(types::kFloat); }
//   }  // namespace
//
//   LANYX_NATIVE(kLog, log, kLogParams,
//                .file = "foundations/calc", .name = "log", .title = "Logarithm",
//                .docs = "Calculates the logarithm of a number.", .qualified_name = "log",
//                .build_returns = float_type);
//
// The designators after the table are `NativeFuncData`'s fields in their
// order (`file`, `name`, `title`, `docs`, `keywords`, `qualified_name`,
// `build_scope`, `build_returns`, `contextual`); any may be left out but
// `name`. The record is `constinit`: its address is the function.
//
// Parameter kinds and the C++ type each needs (T is any type with a
// `Cast<T>`, or `Spanned<T>` to keep the value's span):
//
//   native::required(name, docs)          T                  expect<T>(name)
//   native::optional(name, docs)          std::optional<T>   eat<T>()
//   native::find(name, docs)              std::optional<T>   find<T>()
//   native::variadic(name, docs)          std::vector<T>     all<T>()
//   native::named(name, docs[, default])  std::optional<T>   named<T>(name); absent stays absent
//   native::named(name, docs, default)    T                  named<T>(name), else the default cast to T
//
// (A named parameter that also accepts none is `std::optional<std::optional<T>>`:
// the outer optional says whether it was given.)
//
// A `static_assert` in the thunk checks the table against the signature
// (count and shape of every parameter). After extracting, the thunk refuses
// leftovers with `Args::finish` before the function runs, unless the function
// takes `Args&` itself: then the caller checks after the body, and further
// table entries may describe what the body takes from the raw rest.
//
// Results: `void` (none), a `Value`, or anything `into_value` converts (bool,
// int64_t, double, Str, Func, Args, Array, Dict, Content, Type, and types that
// declare their own `into_value` overload); each may be wrapped in
// `SourceResult` (diagnostics pass unchanged), or `HintedResult`/`StrResult`
// (the error lands at the call's span).
//
// A method of a type is a function whose first parameter is
// `native::required("self", "")`, with `qualified_name` "Type::method"; the
// type's scope builder defines it, in the documented order:
//
//   void int_scope(Scope& s) { s.define(&kSignum); s.define(&kBitNot); ... }
//
// and the type record names the builder (`NativeTypeRecord::build_scope`).
// A function's own members (`assert.eq`) work the same way through
// `.build_scope`. A module is a scope wrapped as a module value, built when
// the library is built (never during static initialisation):
//
//   Module module() { Scope s; s.define(&kAbs); ...; return Module{Str("calc"), ...}; }
#pragma once

#include <array>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "lanyx_library/foundations/args.hpp"
#include "lanyx_library/foundations/context.hpp"
#include "lanyx_library/foundations/func.hpp"
#include "lanyx_utils/memo.hpp"

namespace lanyx_library::foundations {

// (`into_value`, the conversion of results into values, is in cast.hpp.)

namespace native {

constexpr NativeParam required(std::string_view name, std::string_view docs) {
  return NativeParam{name, docs, ParamRead::Expect, nullptr, nullptr, true, false, false, true, false};
}
constexpr NativeParam optional(std::string_view name, std::string_view docs) {
  return NativeParam{name, docs, ParamRead::Eat, nullptr, nullptr, true, false, false, false, false};
}
constexpr NativeParam find(std::string_view name, std::string_view docs) {
  return NativeParam{name, docs, ParamRead::Find, nullptr, nullptr, true, false, false, false, false};
}
constexpr NativeParam variadic(std::string_view name, std::string_view docs) {
  return NativeParam{name, docs, ParamRead::All, nullptr, nullptr, true, false, true, true, false};
}
constexpr NativeParam named(std::string_view name, std::string_view docs) {
  return NativeParam{name, docs, ParamRead::Named, nullptr, nullptr, false, true, false, false, false};
}
constexpr NativeParam named(std::string_view name, std::string_view docs, Value (*default_value)()) {
  NativeParam p{name, docs, ParamRead::Named, nullptr, default_value, false, true, false, false, false};
  p.has_default = true;
  return p;
}

// The table of a function without script parameters.
inline constexpr std::array<NativeParam, 0> kNoParams{};

}  // namespace native

namespace native_detail {

using args_detail::Took;

enum class Role : uint8_t { Engine, Context, CallSpan, RawArgs, Script };

template <class P>
constexpr Role role_of() {
  using D = std::remove_cvref_t<P>;
  if constexpr (std::is_same_v<P, Engine&>) return Role::Engine;
  else if constexpr (std::is_same_v<D, TrackedContext>) return Role::Context;
  else if constexpr (std::is_same_v<D, Span>) return Role::CallSpan;
  else if constexpr (std::is_same_v<P, Args&>) return Role::RawArgs;
  else return Role::Script;
}

template <class T>
struct Optional : std::false_type {};
template <class T>
struct Optional<std::optional<T>> : std::true_type {
  using inner = T;
};
template <class T>
struct Vector : std::false_type {};
template <class T>
struct Vector<std::vector<T>> : std::true_type {
  using inner = T;
};
template <class T>
struct Unspanned {
  using type = T;
};
template <class T>
struct Unspanned<Spanned<T>> {
  using type = T;
};

template <class F>
struct Sig;
template <class R, class... Ps>
struct Sig<R (*)(Ps...)> {
  using Ret = R;
  using Params = std::tuple<Ps...>;
  static constexpr size_t arity = sizeof...(Ps);
  static constexpr Role roles[arity + 1] = {role_of<Ps>()..., Role::Script};
  using Script = decltype(std::tuple_cat(
      std::declval<std::conditional_t<role_of<Ps>() == Role::Script, std::tuple<std::decay_t<Ps>>, std::tuple<>>>()...));
  static constexpr bool raw = ((role_of<Ps>() == Role::RawArgs) || ... || false);
};
template <class R, class... Ps>
struct Sig<R (*)(Ps...) noexcept> : Sig<R (*)(Ps...)> {};

template <class S>
constexpr size_t script_index(size_t k) {
  size_t n = 0;
  for (size_t i = 0; i < k; ++i) n += S::roles[i] == Role::Script;
  return n;
}

// A parameter is named by its table and index, not by a reference to the
// table's entry: clang before 18 takes no reference to a subobject as a
// template argument.

// The cast target of a parameter of C++ type P: P itself where the extraction
// yields it, else the item of the vector or the optional (P when the shape is
// wrong, so that only the static_assert below reports it).
template <class P, const auto& Table, size_t J>
inline constexpr bool kDirect =
    Table[J].read == ParamRead::Expect || (Table[J].read == ParamRead::Named && !Optional<P>::value);

template <class P, const auto& Table, size_t J>
constexpr auto pick_target() {
  if constexpr (kDirect<P, Table, J>) return std::type_identity<P>{};
  else if constexpr (Table[J].read == ParamRead::All && Vector<P>::value) return std::type_identity<typename Vector<P>::inner>{};
  else if constexpr (Table[J].read != ParamRead::All && Optional<P>::value) return std::type_identity<typename Optional<P>::inner>{};
  else return std::type_identity<P>{};
}
template <class P, const auto& Table, size_t J>
using TargetOf = typename decltype(pick_target<P, Table, J>())::type;

// The storage of a script parameter: an optional filled by the extraction
// where the function takes the plain type, else the C++ type itself.
template <class P, const auto& Table, size_t J>
using Slot = std::conditional_t<kDirect<P, Table, J>, std::optional<P>, P>;

template <class P, const auto& Table, size_t J>
constexpr bool shape_fits() {
  if constexpr (Table[J].read == ParamRead::All) return Vector<P>::value;
  else if constexpr (Table[J].read == ParamRead::Expect) return true;
  else if constexpr (Table[J].read == ParamRead::Named) return Optional<P>::value || Table[J].has_default;
  else return Optional<P>::value;
}

[[noreturn]] void bad_default(std::string_view param);

template <class P, const auto& Table, size_t J>
bool extract(Args& a, Slot<P, Table, J>& slot, Diagnostics& errors) {
  static_assert(shape_fits<P, Table, J>(),
                "parameter table and signature disagree: a variadic parameter needs std::vector<T>, an optional "
                "positional one std::optional<T>, a named one std::optional<T> or a default in the table");
  using T = TargetOf<P, Table, J>;
  if constexpr (Table[J].read == ParamRead::Expect) {
    return args_detail::expect(a, Table[J].name, &args_detail::store<T>, &slot, errors) == Took::Ok;
  } else if constexpr (Table[J].read == ParamRead::Eat) {
    return args_detail::eat(a, &args_detail::store<T>, &slot, errors) != Took::Failed;
  } else if constexpr (Table[J].read == ParamRead::Find) {
    return args_detail::find(a, &args_detail::Target<T>::castable, &args_detail::store<T>, &slot, errors) !=
           Took::Failed;
  } else if constexpr (Table[J].read == ParamRead::All) {
    return args_detail::all(a, &args_detail::push<T>, &slot, errors) != Took::Failed;
  } else {
    Took took = args_detail::named(a, Table[J].name, &args_detail::store<T>, &slot, errors);
    if (took == Took::Failed) return false;
    if constexpr (kDirect<P, Table, J>) {
      if (took == Took::Absent) {
        if (args_detail::store<T>(Table[J].default_value(), Span::detached(), &slot)) bad_default(Table[J].name);
      }
    }
    return true;
  }
}

template <class P, const auto& Table, size_t J>
CastInfo input_of() {
  if constexpr (Table[J].has_input) {
    return Table[J].input();
  } else {
    return Cast<typename Unspanned<TargetOf<P, Table, J>>::type>::input();
  }
}

template <auto Fn, const auto& Table>
struct Native {
  using S = Sig<decltype(Fn)>;
  using Script = typename S::Script;
  static constexpr size_t kCount = std::tuple_size_v<Script>;
  // A function taking the raw rest may describe what it takes from it in
  // further entries; those are documentation only.
  static_assert(kCount == std::size(Table) || (S::raw && kCount < std::size(Table)),
                "parameter table and signature disagree: the table needs one entry per script parameter");

  template <size_t J>
  using P = std::tuple_element_t<J, Script>;

  template <class Seq>
  struct SlotsOf;
  template <size_t... Js>
  struct SlotsOf<std::index_sequence<Js...>> {
    using type = std::tuple<Slot<P<Js>, Table, Js>...>;
  };
  using Slots = typename SlotsOf<std::make_index_sequence<kCount>>::type;

  template <size_t K>
  static decltype(auto) arg(Engine& engine, TrackedContext& context, Args& args, Slots& slots) {
    constexpr Role role = S::roles[K];
    if constexpr (role == Role::Engine) {
      return (engine);
    } else if constexpr (role == Role::Context) {
      return (context);
    } else if constexpr (role == Role::CallSpan) {
      return Span(args.span);
    } else if constexpr (role == Role::RawArgs) {
      return (args);
    } else {
      constexpr size_t j = script_index<S>(K);
      if constexpr (kDirect<P<j>, Table, j>) {
        return std::move(*std::get<j>(slots));
      } else {
        return std::move(std::get<j>(slots));
      }
    }
  }

  template <size_t... Js>
  static bool extract_all(Args& args, Slots& slots, Diagnostics& errors, std::index_sequence<Js...>) {
    return (extract<P<Js>, Table, Js>(args, std::get<Js>(slots), errors) && ... && true);
  }

  template <size_t... Ks>
  static decltype(auto) invoke(Engine& engine, TrackedContext& context, Args& args, Slots& slots,
                               std::index_sequence<Ks...>) {
    return Fn(arg<Ks>(engine, context, args, slots)...);
  }

  template <class R>
  static SourceResult<Value> into_result(R&& r, Span call) {
    if constexpr (std::is_same_v<std::remove_cvref_t<R>, SourceResult<Value>>) {
      return std::forward<R>(r);
    } else {
      return convert(std::forward<R>(r), call);
    }
  }
  template <class T>
  static SourceResult<Value> convert(SourceResult<T>&& r, Span) {
    if (!r) return diag::fail(std::move(r).error());
    return into_value(std::move(*r));
  }
  template <class T>
  static SourceResult<Value> convert(diag::HintedResult<T>&& r, Span call) {
    if (!r) return diag::at(call, r.error());
    return into_value(std::move(*r));
  }
  template <class T>
  static SourceResult<Value> convert(diag::StrResult<T>&& r, Span call) {
    if (!r) return Diagnostics{diag::SourceDiagnostic::error(call, r.error())};
    return into_value(std::move(*r));
  }
  template <class T>
  static SourceResult<Value> convert(T&& v, Span) {
    return into_value(std::forward<T>(v));
  }

  static SourceResult<Value> body(Engine& engine, TrackedContext context, Args& args) {
    Slots slots{};
    Diagnostics errors;
    if (!extract_all(args, slots, errors, std::make_index_sequence<kCount>{})) return errors;
    Span call = args.span;
    if constexpr (!S::raw) {
      auto done = args.take().finish();
      if (!done) return diag::fail(std::move(done).error());
    }
    using Seq = std::make_index_sequence<S::arity>;
    if constexpr (std::is_void_v<typename S::Ret>) {
      invoke(engine, context, args, slots, Seq{});
      return Value();
    } else {
      return into_result(invoke(engine, context, args, slots, Seq{}), call);
    }
  }

  template <size_t... Js>
  static CastInfo input(size_t j, std::index_sequence<Js...>) {
    using Fp = CastInfo (*)();
    static constexpr Fp inputs[kCount + 1] = {&input_of<P<Js>, Table, Js>..., nullptr};
    if constexpr (kCount < std::size(Table)) {
      if (j >= kCount) {
        const NativeParam& extra = std::span<const NativeParam>(Table)[j];
        return extra.input ? extra.input() : CastInfo::any();
      }
    }
    return inputs[j]();
  }
  static CastInfo param_input(size_t j) { return input(j, std::make_index_sequence<kCount>{}); }
};

}  // namespace native_detail
}  // namespace lanyx_library::foundations

// Emits the constant record `id` of the C++ function `fn` with the parameter
// table `table`; the remaining arguments are designated initializers of
// `NativeFuncData` (see the header comment).
#define LANYX_NATIVE(id, fn, table, ...)                                                                \
  constinit const ::lanyx_library::foundations::NativeFuncData id {                                    \
    .function = &::lanyx_library::foundations::native_detail::Native<fn, table>::body,                  \
    .param_table = std::span<const ::lanyx_library::foundations::NativeParam>(table),                   \
    .param_input = &::lanyx_library::foundations::native_detail::Native<fn, table>::param_input,        \
    __VA_ARGS__                                                                                         \
  }
