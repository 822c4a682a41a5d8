// The measuring lookup and its record.
#include "lanyx_library/introspection/measure.hpp"

#include <fmt/format.h>

namespace lanyx_library::introspection {

// Finds locations for elements that are laid out just to be measured. `next_location` uses the
// hash when the locator resolves to one; otherwise `measuring_lookup` asks for a match through a
// `MeasureIntrospection` record.
diag::SourceDiagnostic MeasureIntrospection::diagnose(const History<Output>&) const {
  diag::SourceDiagnostic d = diag::SourceDiagnostic::warning(measure_span, "a measured element did not stabilize");
  d.hint("measurement tries to resolve introspections by finding the closest matching elements in the real document");
  if (!elem_span.is_detached()) d.spanned_hint("the closest match for this element did not stabilize", elem_span);
  return d;
}

// Both spans are hashed too, so the same key measured from two places makes two distinct records.
void MeasureIntrospection::hash_fields(lanyx_utils::hash::DynSink& h) const {
  h.write_u128(key);
  base.hash_into(h);
  h.write_u64(measure_span.raw());
  h.write_u64(elem_span.raw());
}

std::string MeasureIntrospection::debug() const {
  return fmt::format("MeasureIntrospection({}, {}, {}, {})", lanyx_utils::hex128(key), base.debug(),
                     measure_span.raw(), elem_span.raw());
}

Location measuring_lookup(Engine& engine, u128 key, Span elem_span, const Resolved& measuring) {
  MeasureIntrospection record{key, measuring.anchor, measuring.span, elem_span};
  // The record is moved away, so the fallback reads the anchor from `measuring`. Without a match
  // the element takes the anchor's own location.
  return introspect(engine, std::move(record)).value_or(measuring.anchor);
}

Location SplitLocator::next_location(Engine& engine, u128 key, Span elem_span) {
  Resolved r = next_inner(key).resolve();
  if (r.kind == Resolved::Kind::Hashed) return Location{r.hash};
  return measuring_lookup(engine, key, elem_span, r);
}

}  // namespace lanyx_library::introspection
