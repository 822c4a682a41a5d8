// Shorthands for building values and reading results in the tests.
#pragma once

#include <string>
#include <vector>

#include "lanyx_library/foundations/cast.hpp"
#include "lanyx_library/foundations/args.hpp"
#include "lanyx_library/foundations/context.hpp"
#include "lanyx_library/foundations/func.hpp"
#include "lanyx_library/foundations/ty.hpp"
#include "lanyx_library/foundations/value.hpp"
#include "small_stack.hpp"
#include "lanyx_utils/memo.hpp"

namespace lanyx_library::foundations::testing {

inline Value I(int64_t v) { return Value::integer(v); }
inline Value F(double v) { return Value::float_(v); }
inline Value B(bool v) { return Value::boolean(v); }
inline Value S(std::string_view v) { return Value::str(Str(v)); }
inline Value D(std::string_view v) { return Value::decimal(*Decimal::parse(v)); }
inline Value Pt(double v) { return Value::length(Length::pt(v)); }
inline Value Em(double v) { return Value::length(Length::ems(v)); }
inline Value Pct(double v) { return Value::ratio({Scalar(v / 100.0)}); }
inline Value Deg(double v) { return Value::angle({Scalar(v * 0.017453292519943295)}); }
inline Value Frac(double v) { return Value::fraction({Scalar(v)}); }
inline Value Rl(double pct, double pt) { return Value::relative({{Scalar(pct / 100.0)}, Length::pt(pt)}); }
inline Value Arr(std::vector<Value> items) { return Value::array(Array(std::move(items))); }
inline Value Dct(std::vector<std::pair<std::string, Value>> entries) {
  Dict d;
  for (auto& [k, v] : entries) d.insert(Str(k), std::move(v));
  return Value::dict(std::move(d));
}

using lanyx_test::on_small_stack;

// Arguments with detached spans: the positional values, then the named ones.
inline Args make_args(std::vector<Value> positional, std::vector<std::pair<Str, Value>> named = {},
                      Span span = Span::detached()) {
  Args a = Args::from_values(span, std::move(positional));
  for (auto& [n, v] : named) a.items.push_back(Arg{span, n, std::move(v), span});
  return a;
}

// Calls a native function in a context that knows nothing.
inline diag::SourceResult<Value> call_native(Engine& engine, const NativeFuncData& f, Args args) {
  static const Context nowhere;
  return foundations::call_native(engine, f, TrackedContext(nowhere), std::move(args));
}

// The repr of a success, or the message (and hints, after " | ") of a failure.
inline std::string text(const diag::HintedResult<Value>& r) {
  if (r) return r->repr().to_string();
  std::string out = r.error().message();
  for (const auto& h : r.error().hints()) out += " | " + h;
  return out;
}
inline std::string text(const diag::SourceResult<Value>& r) {
  if (r) return r->repr().to_string();
  std::string out;
  for (const auto& d : r.error()) {
    if (!out.empty()) out += " ; ";
    out += d.message;
    for (const auto& h : d.hints) out += " | " + h.v;
  }
  return out;
}

// Calls a definition of a type's scope (or its constructor, for "") and
// gives the repr of the result or its messages.
inline std::string call(const NativeTypeRecord& ty, std::string_view name, std::vector<Value> pos,
                        std::vector<std::pair<Str, Value>> named = {}) {
  Engine engine;
  const NativeFuncData* f = nullptr;
  if (name.empty()) {
    f = ty.constructor();
  } else {
    const Binding* b = ty.scope().get(name);
    if (!b) return "no definition " + std::string(name);
    f = b->read().as_func().native_data();
  }
  return text(call_native(engine, *f, make_args(std::move(pos), std::move(named))));
}

}  // namespace lanyx_library::foundations::testing
