// A counter's values along the laid-out document.
//
// The value at a point is recomputed from the previous attempt's document:
// the elements that advance the counter (`counter_select`) in document order
// give the list of states it passes through (`counter_sequence`, memoised
// once per counter, selector and document answers). The three records read
// a value at a location, the final value, and the pair of current and final
// top-level numbers; `ManualPageCounter` is the page count that page layout
// keeps while it finalizes pages, independently of introspection.
#pragma once

#include <utility>

#include "lanyx_library/introspection/convergence.hpp"
#include "lanyx_library/introspection/counter.hpp"
#include "lanyx_library/layout/frame.hpp"

namespace lanyx_library::introspection {

// (state, page) pairs: the initial state on page 1, then one per counting
// element (the page is kept for the page counter only).
using CounterSequence = lanyx_utils::CowVec<std::pair<CounterState, uint64_t>>;

// The elements that advance the counter, for a reading at `loc`.
Selector counter_select(const Counter& counter, const TrackedIntrospector& i, Location loc);

diag::SourceResult<CounterSequence> counter_sequence(const Counter& counter, const Selector& selector,
                                                     Engine& engine, const TrackedIntrospector& i);

namespace counter_detail {
struct RecordFields {
  CounterKey key;
  Location location;
  Span span;
  void hash_fields(lanyx_utils::hash::DynSink& h) const {
    key.hash_into(h);
    location.hash_into(h);
    h.write_u64(span.raw());
  }
  friend bool operator==(const RecordFields&, const RecordFields&) = default;
};
using Output = diag::SourceResult<CounterState>;
u128 output_hash(const Output& o);
diag::SourceDiagnostic warning(const CounterKey& key, Span span, const History<Output>& h);
}  // namespace counter_detail

#define LANYX_COUNTER_RECORD(Name, id)                                                          \
  struct Name : counter_detail::RecordFields {                                                  \
    using Output = counter_detail::Output;                                                      \
    static constexpr uint64_t kTypeId = id;                                                     \
    Output introspect(Engine& engine, const TrackedIntrospector& i) const;                      \
    diag::SourceDiagnostic diagnose(const History<Output>& h) const {                           \
      return counter_detail::warning(key, span, h);                                             \
    }                                                                                           \
    static u128 output_hash(const Output& o) { return counter_detail::output_hash(o); }         \
    std::string debug() const;                                                                  \
    friend bool operator==(const Name& a, const Name& b) {                                      \
      return static_cast<const counter_detail::RecordFields&>(a) ==                             \
             static_cast<const counter_detail::RecordFields&>(b);                               \
    }                                                                                           \
  };
LANYX_COUNTER_RECORD(CounterAtIntrospection, 0x636f756e746174ULL)
LANYX_COUNTER_RECORD(CounterFinalIntrospection, 0x636f756e7466696eULL)
// Two numbers: the first of the value at the location and of the final one.
LANYX_COUNTER_RECORD(CounterBothIntrospection, 0x636f756e74626f74ULL)
#undef LANYX_COUNTER_RECORD

class ManualPageCounter {
 public:
  uint64_t physical() const { return physical_; }
  uint64_t logical() const { return logical_; }
  // Applies the page counter updates found in the page's frame, in order.
  diag::SourceResult<std::monostate> visit(Engine& engine, const layout::Frame& frame);
  void step();

 private:
  uint64_t physical_ = 1;
  uint64_t logical_ = 1;
};

}  // namespace lanyx_library::introspection
