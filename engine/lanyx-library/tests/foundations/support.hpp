// Shorthands for building values and reading results in the tests.
#pragma once

#include <pthread.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lanyx_library/foundations/cast.hpp"
#include "lanyx_library/foundations/func.hpp"
#include "lanyx_library/foundations/value.hpp"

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

// Runs `f` on a thread with a 256 KiB stack, so that a walk recursing once
// per level of a deep value crashes instead of passing on a large main stack.
template <class F>
void on_small_stack(F f) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 << 10);
  pthread_t thread;
  auto trampoline = [](void* p) -> void* {
    (*static_cast<F*>(p))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, trampoline, &f), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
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
    for (const auto& h : d.hints) out += " | " + h;
  }
  return out;
}

}  // namespace lanyx_library::foundations::testing
