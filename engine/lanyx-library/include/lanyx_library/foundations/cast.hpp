// Casting script values to native types, and the messages of failed casts.
//
// `CastInfo` describes what a parameter accepts; joining descriptions with
// `+` keeps the first operand's entries first and drops repeats, and
// `CastInfo::error` words the one message every script sees for a wrongly
// typed argument ("expected integer or float, found string"), with a hint
// for the usual slips. `Cast<T>` is the casting protocol of a native type T:
// `input`, `output`, `castable` (a cheap kind test, no range checks) and
// `from_value`. The cores are plain functions; only the small generic shapes
// (optional, Smart) are templates.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "lanyx_library/diag.hpp"
#include "lanyx_library/foundations/ty.hpp"
#include "lanyx_library/foundations/value.hpp"

namespace lanyx_library::foundations {

using diag::HintedResult;
using diag::HintedString;

class CastInfo {
 public:
  enum class Tag : uint8_t { Any, Value, Type, Union };

  static CastInfo any() { return CastInfo(Tag::Any); }
  static CastInfo value(foundations::Value v, std::string_view docs) {
    CastInfo c(Tag::Value);
    c.value_ = std::move(v);
    c.docs_ = docs;
    return c;
  }
  static CastInfo type(const NativeTypeRecord& rec) {
    CastInfo c(Tag::Type);
    c.type_ = &rec;
    return c;
  }
  static CastInfo union_of(std::vector<CastInfo> list) {
    CastInfo c(Tag::Union);
    c.list_ = std::move(list);
    return c;
  }

  Tag tag() const { return tag_; }
  const foundations::Value& the_value() const { return value_; }
  std::string_view docs() const { return docs_; }
  const NativeTypeRecord* the_type() const { return type_; }
  const std::vector<CastInfo>& list() const { return list_; }

  // Every non-union entry, depth first, in list order.
  void walk(const std::function<void(const CastInfo&)>& visit) const;
  // The message for a found value this description does not accept.
  HintedString error(const foundations::Value& found) const;

  friend CastInfo operator+(CastInfo a, CastInfo b);
  friend bool operator==(const CastInfo& a, const CastInfo& b);

 private:
  explicit CastInfo(Tag t) : tag_(t) {}
  Tag tag_;
  foundations::Value value_;
  std::string_view docs_;
  const NativeTypeRecord* type_ = nullptr;
  std::vector<CastInfo> list_;
};

// Whether a string may be written as a label literal `<...>`.
bool is_valid_label_literal(std::string_view s);

// Unit types standing for none and auto, and the type without values.
struct NoneValue {};
struct AutoValue {};
struct Never {};

// An unsigned count, non-zero integers and the positive float.
template <class T>
struct NonZero {
  T v;
  friend bool operator==(NonZero, NonZero) = default;
};
struct PositiveF64 {
  double v;
};

// The casting protocol. Specialised for each castable native type.
template <class T>
struct Cast;

#define LANYX_DECLARE_CAST(T)                               \
  template <>                                               \
  struct Cast<T> {                                          \
    static CastInfo input();                                \
    static CastInfo output() { return input(); }            \
    static bool castable(const Value& v);                   \
    static HintedResult<T> from_value(Value v);             \
    static HintedString error(const Value& found) { return input().error(found); } \
  }

LANYX_DECLARE_CAST(bool);
LANYX_DECLARE_CAST(int64_t);
LANYX_DECLARE_CAST(uint64_t);
LANYX_DECLARE_CAST(uint32_t);
LANYX_DECLARE_CAST(uint8_t);
LANYX_DECLARE_CAST(int32_t);
LANYX_DECLARE_CAST(NonZero<uint64_t>);
LANYX_DECLARE_CAST(NonZero<uint32_t>);
LANYX_DECLARE_CAST(NonZero<int64_t>);
LANYX_DECLARE_CAST(double);
LANYX_DECLARE_CAST(PositiveF64);
LANYX_DECLARE_CAST(Decimal);
LANYX_DECLARE_CAST(Content);
LANYX_DECLARE_CAST(Func);
LANYX_DECLARE_CAST(Type);
LANYX_DECLARE_CAST(NoneValue);
LANYX_DECLARE_CAST(AutoValue);
LANYX_DECLARE_CAST(Never);
LANYX_DECLARE_CAST(Str);
LANYX_DECLARE_CAST(Bytes);
LANYX_DECLARE_CAST(Length);
LANYX_DECLARE_CAST(Angle);
LANYX_DECLARE_CAST(Ratio);
LANYX_DECLARE_CAST(Fr);
// LANYX_DECLARE_CAST stays defined for the casts other modules declare.

// Any value, unchanged.
template <>
struct Cast<Value> {
  static CastInfo input() { return CastInfo::any(); }
  static CastInfo output() { return CastInfo::any(); }
  static bool castable(const Value&) { return true; }
  static HintedResult<Value> from_value(Value v) { return v; }
};

// A value with the span it came from; the span is dropped for the cast.
template <class T>
struct Cast<lanyx_syntax::Spanned<T>> {
  static CastInfo input() { return Cast<T>::input(); }
  static bool castable(const Value& v) { return Cast<T>::castable(v); }
};

// Optional T: none is absent (tested first), then T.
template <class T>
struct Cast<std::optional<T>> {
  static CastInfo input() { return Cast<T>::input() + CastInfo::type(types::kNone); }
  static bool castable(const Value& v) { return v.is_none() || Cast<T>::castable(v); }
  static HintedResult<std::optional<T>> from_value(Value v) {
    if (v.is_none()) return std::optional<T>();
    if (Cast<T>::castable(v)) {
      auto r = Cast<T>::from_value(std::move(v));
      if (!r) return diag::fail(std::move(r).error());
      return std::optional<T>(std::move(*r));
    }
    return input().error(v);
  }
};

// Auto or a custom value.
template <class T>
class Smart {
 public:
  Smart() = default;  // auto
  static Smart custom(T v) {
    Smart s;
    s.v_ = std::move(v);
    return s;
  }
  bool is_auto() const { return !v_.has_value(); }
  bool is_custom() const { return v_.has_value(); }
  const T& custom_value() const { return *v_; }
  friend bool operator==(const Smart&, const Smart&) = default;
  template <class H>
  void hash_into(H& h) const {
    h.write_discriminant(v_ ? 1 : 0);
    if (v_) lanyx_utils::hash::feed(h, *v_);
  }

 private:
  std::optional<T> v_;
};

template <class T>
struct Cast<Smart<T>> {
  static CastInfo input() { return Cast<T>::input() + CastInfo::type(types::kAuto); }
  static bool castable(const Value& v) { return v.is_auto() || Cast<T>::castable(v); }
  static HintedResult<Smart<T>> from_value(Value v) {
    if (v.is_auto()) return Smart<T>();
    if (Cast<T>::castable(v)) {
      auto r = Cast<T>::from_value(std::move(v));
      if (!r) return diag::fail(std::move(r).error());
      return Smart<T>::custom(std::move(*r));
    }
    return input().error(v);
  }
};

// Smart of optional T: none is a custom absent value, auto is auto.
template <class T>
struct Cast<Smart<std::optional<T>>> {
  static CastInfo input() {
    return Cast<T>::input() + CastInfo::type(types::kNone) + CastInfo::type(types::kAuto);
  }
  static bool castable(const Value& v) { return v.is_none() || v.is_auto() || Cast<T>::castable(v); }
  static HintedResult<Smart<std::optional<T>>> from_value(Value v) {
    using S = Smart<std::optional<T>>;
    if (v.is_none()) return S::custom(std::nullopt);
    if (v.is_auto()) return S();
    if (Cast<T>::castable(v)) {
      auto r = Cast<T>::from_value(std::move(v));
      if (!r) return diag::fail(std::move(r).error());
      return S::custom(std::optional<T>(std::move(*r)));
    }
    return input().error(v);
  }
};

// Style folding: two custom values fold (inner onto outer); otherwise the
// inner value stands, so an inner auto stays auto.
template <class T, class F>
Smart<T> fold(Smart<T> inner, const Smart<T>& outer, F&& fold_payload) {
  if (inner.is_custom() && outer.is_custom()) {
    return Smart<T>::custom(fold_payload(inner.custom_value(), outer.custom_value()));
  }
  return inner;
}
template <class T, class F>
std::optional<T> fold(std::optional<T> inner, const std::optional<T>& outer, F&& fold_payload) {
  if (inner && outer) return fold_payload(*inner, *outer);
  return inner;
}

// Smart and optional values as script values: auto, none, or the payload.
template <class T, class F>
Value smart_into_value(const Smart<T>& s, F&& payload_into_value) {
  if (s.is_auto()) return Value::auto_();
  return payload_into_value(s.custom_value());
}
template <class T, class F>
Value optional_into_value(const std::optional<T>& o, F&& payload_into_value) {
  if (!o) return Value();
  return payload_into_value(*o);
}

// Debug texts of Smart values with flag, integer and optional payloads.
std::string smart_debug(bool is_auto, const std::string& payload_debug, bool pretty);

// A type's constructor as a function, or "type {} does not have a constructor".
HintedResult<Func> type_constructor(Type t);

// Native values as script values: function results, field values. Types of other modules add
// overloads next to themselves (found by argument-dependent lookup).
inline Value into_value(Value v) { return v; }
inline Value into_value(bool v) { return Value::boolean(v); }
inline Value into_value(int64_t v) { return Value::integer(v); }
inline Value into_value(double v) { return Value::float_(v); }
inline Value into_value(Str v) { return Value::str(std::move(v)); }
inline Value into_value(Func v) { return Value::func(std::move(v)); }
inline Value into_value(Array v) { return Value::array(std::move(v)); }
inline Value into_value(Dict v) { return Value::dict(std::move(v)); }
inline Value into_value(Content v) { return Value::content(std::move(v)); }
inline Value into_value(Type v) { return Value::type(v); }
inline Value into_value(NoneValue) { return Value(); }
template <class T>
Value into_value(const std::optional<T>& v) {
  return v ? into_value(*v) : Value();
}
template <class T>
Value into_value(const Smart<T>& v) {
  return v.is_auto() ? Value::auto_() : into_value(v.custom_value());
}

}  // namespace lanyx_library::foundations
