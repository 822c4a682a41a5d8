// The casts of the string, regex, byte, symbol, label, version, date,
// duration, array and dictionary arguments, for the files that declare those
// types' functions; and the callbacks their methods call.
#pragma once

#include "lanyx_library/foundations/array.hpp"
#include "lanyx_library/foundations/cast.hpp"
#include "lanyx_library/foundations/datetime.hpp"
#include "lanyx_library/foundations/native.hpp"
#include "lanyx_library/foundations/regex.hpp"
#include "lanyx_library/foundations/str.hpp"
#include "lanyx_library/foundations/ty.hpp"

namespace lanyx_library::foundations {

#define LANYX_KIND_CAST(T, KIND, REC, EXPR)                                           \
  template <>                                                                         \
  struct Cast<T> {                                                                    \
    static CastInfo input() { return CastInfo::type(types::REC); }                    \
    static CastInfo output() { return input(); }                                      \
    static bool castable(const Value& v) { return v.is(Kind::KIND); }                 \
    static HintedResult<T> from_value(Value v) {                                      \
      if (!v.is(Kind::KIND)) return lanyx_base::fail(input().error(v));               \
      return EXPR;                                                                    \
    }                                                                                 \
  };

LANYX_KIND_CAST(Array, Array, kArray, std::move(v.as_array_mut()))
LANYX_KIND_CAST(Dict, Dict, kDict, std::move(v.as_dict_mut()))
LANYX_KIND_CAST(Datetime, Datetime, kDatetime, v.as_datetime())
LANYX_KIND_CAST(Duration, Duration, kDuration, v.as_duration())
LANYX_KIND_CAST(Version, Version, kVersion, v.as_version())
LANYX_KIND_CAST(Label, Label, kLabel, v.as_label())
#undef LANYX_KIND_CAST

template <>
struct Cast<Regex> {
  static CastInfo input() { return Regex::input(); }
  static CastInfo output() { return input(); }
  static bool castable(const Value& v) { return Regex::castable(v); }
  static HintedResult<Regex> from_value(Value v) { return Regex::from_value(v); }
};

template <>
struct Cast<StrPattern> {
  static CastInfo input() { return pattern_input(); }
  static CastInfo output() { return input(); }
  static bool castable(const Value& v) { return v.is(Kind::Str) || v.is(Kind::Symbol) || Regex::castable(v); }
  static HintedResult<StrPattern> from_value(Value v) { return pattern_from_value(v); }
};

inline Value into_value(Regex r) { return r.into_value(); }
inline Value into_value(Datetime d) { return Value::datetime(d); }
inline Value into_value(Duration d) { return Value::duration(d); }
inline Value into_value(Bytes b) { return Value::bytes(std::move(b)); }
inline Value into_value(Symbol s) { return Value::symbol(std::move(s)); }

// A function value as the methods call it: through the engine, with the
// caller's context, each argument at the function's own span.
Callback callback(Engine& engine, TrackedContext context, const Func& f);
std::optional<Callback> callback(Engine& engine, TrackedContext context, const std::optional<Func>& f);
// The same for a function that is handed back what it returned (`fold`,
// `reduce`): its calls bypass the closure call cache (see `Func::call_uncached`).
Callback accumulating_callback(Engine& engine, TrackedContext context, const Func& f);

}  // namespace lanyx_library::foundations
