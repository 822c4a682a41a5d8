// Counters: what a counter counts, its value, its updates, and the two
// elements that carry updates and displays into the document.
//
// A counter's value is not a variable: it is defined at every point of the
// laid-out document by the counting elements and explicit updates before that
// point (see counter_sequence.hpp). Scripts read it only where the context
// knows a location, and change it only by placing update content.
//
// Keys, states and updates are immutable values; their shared parts
// (selectors, strings, functions) are reference-counted.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "lanyx_library/foundations/element_decl.hpp"
#include "lanyx_library/foundations/selector.hpp"
#include "lanyx_library/model/numbering.hpp"

namespace lanyx_library::introspection {

using foundations::Selector;
using lanyx_syntax::Span;

// Page (0), a selector of counting elements (1), or a custom name (2).
class CounterKey {
 public:
  // The page counter's key.
  CounterKey() = default;
  static CounterKey page() { return CounterKey(); }
  static CounterKey selector(Selector s) { return CounterKey(std::move(s)); }
  static CounterKey str(foundations::Str s) { return CounterKey(std::move(s)); }

  bool is_page() const { return v_.index() == 0; }
  const Selector* the_selector() const { return std::get_if<Selector>(&v_); }
  const foundations::Str* the_str() const { return std::get_if<foundations::Str>(&v_); }

  // The page element function, the selector value or the string.
  foundations::Value into_value() const;
  std::string debug() const;
  friend bool operator==(const CounterKey&, const CounterKey&) = default;
  void hash_into(lanyx_utils::hash::DynSink& h) const;

 private:
  explicit CounterKey(Selector s) : v_(std::move(s)) {}
  explicit CounterKey(foundations::Str s) : v_(std::move(s)) {}
  std::variant<std::monostate, Selector, foundations::Str> v_;
};

// A counter's value: one number per level, level 1 first; up to three
// levels without a heap allocation.
class CounterState {
 public:
  CounterState() = default;
  CounterState(std::initializer_list<uint64_t> numbers) {
    for (uint64_t n : numbers) push(n);
  }
  CounterState(const CounterState& o) { *this = o; }
  CounterState& operator=(const CounterState& o);

  size_t size() const { return len_; }
  bool empty() const { return len_ == 0; }
  std::span<const uint64_t> numbers() const { return {data(), len_}; }
  uint64_t operator[](size_t i) const { return data()[i]; }
  void push(uint64_t n);
  void truncate(size_t n);

  // The first number, or 1 when there is none.
  uint64_t first() const { return len_ == 0 ? 1 : data()[0]; }
  // Pads to the level with zeros, adds `amount` there (saturating) and drops
  // the deeper levels.
  void step(uint64_t level, uint64_t amount);
  // Applies an update; a failing function leaves the state unchanged.
  diag::SourceResult<std::monostate> update(Engine& engine, const struct CounterUpdate& update);

  // An array of integers (floats above the largest integer).
  foundations::Value into_value() const;
  // The numbers in decimal joined by ", ".
  std::string join() const;
  friend bool operator==(const CounterState& a, const CounterState& b);
  template <class H>
  void hash_into(H& h) const {
    h.write_usize(len_);
    for (uint64_t n : numbers()) h.write_u64(n);
  }

 private:
  const uint64_t* data() const { return len_ <= kInline ? inline_ : heap_.data(); }
  static constexpr size_t kInline = 3;
  uint64_t inline_[kInline] = {};
  std::vector<uint64_t> heap_;
  size_t len_ = 0;
};

// Set (0), step at a level (1), or a function of the old numbers (2).
struct CounterUpdate {
  std::variant<CounterState, uint64_t, foundations::Func> v;

  static CounterUpdate set(CounterState s) { return {std::move(s)}; }
  static CounterUpdate step(uint64_t level) { return {level}; }
  static CounterUpdate func(foundations::Func f) { return {std::move(f)}; }
  friend bool operator==(const CounterUpdate& a, const CounterUpdate& b);
  void hash_into(lanyx_utils::hash::DynSink& h) const;
  std::string debug() const;
};

// A counter as a script value (type "counter").
class Counter {
 public:
  explicit Counter(CounterKey key) : key_(std::move(key)) {}
  static Counter page() { return Counter(CounterKey::page()); }
  static Counter of(foundations::Element e) {
    return Counter(CounterKey::selector(Selector::elem(e)));
  }

  const CounterKey& key() const { return key_; }
  // "counter(page)", "counter(heading)", "counter(\"x\")".
  std::string repr() const;
  foundations::Value into_value() const;
  friend bool operator==(const Counter&, const Counter&) = default;
  void hash_into(lanyx_utils::hash::DynSink& h) const { key_.hash_into(h); }

 private:
  CounterKey key_;
};

// As a field value of elements (found by argument-dependent lookup).
inline foundations::Value into_value(const Counter& c) { return c.into_value(); }
inline std::string debug_text(const Counter& c) { return c.repr(); }

// The counter a value holds, if it is one.
const Counter* counter_of(const foundations::Value& v);

// The element that places an update into the document.
#define LANYX_COUNTER_UPDATE_FIELDS(F, E)                                   \
  F(E, REQUIRED, key, "key", ::lanyx_library::introspection::CounterKey, _, \
    "The key that identifies the counter.")
struct CounterUpdateElem {
  LANYX_ELEMENT_PAYLOAD(CounterUpdateElem, LANYX_COUNTER_UPDATE_FIELDS)
  CounterUpdate update = CounterUpdate::step(1);
};

// The element that shows a counter where it is placed (page numbers).
#define LANYX_COUNTER_DISPLAY_FIELDS(F, E)
struct CounterDisplayElem {
  LANYX_ELEMENT_PAYLOAD(CounterDisplayElem, LANYX_COUNTER_DISPLAY_FIELDS)
  Counter counter = Counter::page();
  foundations::Smart<model::Numbering> numbering;
  bool both = false;
};

}  // namespace lanyx_library::introspection

namespace lanyx_library::foundations {
template <>
struct Cast<introspection::CounterKey> {
  static CastInfo input();
  static bool castable(const Value& v);
  static diag::HintedResult<introspection::CounterKey> from_value(Value v);
};
template <>
struct Cast<introspection::Counter> {
  static CastInfo input();
  static bool castable(const Value& v);
  static diag::HintedResult<introspection::Counter> from_value(Value v);
};
template <>
struct Cast<introspection::CounterState> {
  static CastInfo input();
  static bool castable(const Value& v);
  static diag::HintedResult<introspection::CounterState> from_value(Value v);
};
template <>
struct Cast<introspection::CounterUpdate> {
  static CastInfo input();
  static bool castable(const Value& v);
  static diag::HintedResult<introspection::CounterUpdate> from_value(Value v);
};
inline Value into_value(const introspection::CounterKey& k) { return k.into_value(); }
inline std::string debug_text(const introspection::CounterKey& k) { return k.debug(); }
using introspection::debug_text;
using introspection::into_value;
inline Value into_value(const introspection::CounterState& s) { return s.into_value(); }
}  // namespace lanyx_library::foundations
