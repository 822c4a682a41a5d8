// Measured content's locations: elements laid out only to be measured take
// the location of their closest match in the real document, found by layout
// key near the measure call's location, and the lookup is recorded.
#pragma once

#include "lanyx_library/introspection/convergence.hpp"
#include "lanyx_library/introspection/locator.hpp"

namespace lanyx_library::introspection {

struct MeasureIntrospection {
  using Output = std::optional<Location>;
  u128 key = 0;
  Location base;
  Span measure_span;
  Span elem_span;

  static constexpr uint64_t kTypeId = 0x6d656173757265ULL;
  Output introspect(Engine&, const TrackedIntrospector& i) const { return tracked::locator(i, key, base); }
  diag::SourceDiagnostic diagnose(const History<Output>& h) const;
  void hash_fields(lanyx_utils::hash::DynSink& h) const;
  friend bool operator==(const MeasureIntrospection&, const MeasureIntrospection&) = default;
  std::string debug() const;
};

// The location of a measured element: its match, or the anchor itself.
Location measuring_lookup(Engine& engine, u128 key, Span elem_span, const Resolved& measuring);

}  // namespace lanyx_library::introspection
