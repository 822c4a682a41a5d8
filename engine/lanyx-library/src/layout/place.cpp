// The place and flush elements and the placement scope.
#include "lanyx_library/layout/place.hpp"

#include "lanyx_library/foundations/element_impl.hpp"
#include "lanyx_library/foundations/func.hpp"
#include "lanyx_library/foundations/scope.hpp"
#include "lanyx_library/layout/values.hpp"

namespace lanyx_library::foundations {

// These two strings are repeated in `castable`, `from_value` and `into_value`, so a new scope must
// be added to all of them.
CastInfo Cast<layout::PlacementScope>::input() {
  return CastInfo::value(Value::str(Str("column")), "Place into the current column.") +
         CastInfo::value(
             Value::str(Str("parent")),
             "Place relative to the parent, letting the content span over all columns.");
}
// The kind is tested first, so `as_str` is only reached for strings. The match is exact, so
// "Column" is refused.
bool Cast<layout::PlacementScope>::castable(const Value& v) {
  return v.is(Kind::Str) && (v.as_str().view() == "column" || v.as_str().view() == "parent");
}
HintedResult<layout::PlacementScope> Cast<layout::PlacementScope>::from_value(Value v) {
  // After this check the value can only be "column" or "parent", which lets the line below treat
  // everything else as "parent". A new scope would need its own case there.
  if (!castable(v)) return error(v);
  return v.as_str().view() == "column" ? layout::PlacementScope::Column
                                       : layout::PlacementScope::Parent;
}

}  // namespace lanyx_library::foundations

namespace lanyx_library::layout {

using namespace foundations;
using foundations::Value;

// Gives back the same strings that the cast accepts, so a scope survives the trip to a script
// value and back.
Value into_value(PlacementScope s) {
  return Value::str(Str(s == PlacementScope::Column ? "column" : "parent"));
}
std::string debug_text(PlacementScope s) {
  return s == PlacementScope::Column ? "Column" : "Parent";
}

namespace {

// The default is an explicit start alignment, so `auto` applies only where someone asks for it.
Smart<Alignment> default_place_alignment() { return Smart<Alignment>::custom(Alignment::kStart); }
// Given in em, so it grows with the text: at a font size of 10pt it comes to 15pt.
Length default_place_clearance() { return Length::ems(1.5); }

// Placed elements get a location and tags, but locatable selectors pass
// them over.
constexpr CapabilityEntry kPlaceCaps[] = {
    {&caps::Locatable, nullptr}, {&caps::QueryExcluded, nullptr}, {&caps::Taggable, nullptr}};

// Puts `flush` in the scope of `place`, so scripts reach it as `place.flush`. The layout module
// does not define it globally.
void place_scope(Scope& s) { s.define("flush", Value::func(Func::element(&FlushElem::VTABLE))); }

u128 hash_flush(const content_detail::Header*) {
  // Nothing to hash: every flush is the same.
  return u128(0x666c757368ULL);
}
// With no fields to show, the content and the flag for pretty output are both ignored.
std::string debug_flush(const Content&, bool) { return "FlushElem"; }

}  // namespace

LANYX_ELEMENT_DEFINE(PlaceElem, LANYX_PLACE_ELEM_FIELDS)
LANYX_ELEMENT_VTABLE(
    PlaceElem, .name = "place", .title = "Place",
    .docs =
        "Places content relatively to its parent container.\n\n"
        "Placed content is overlaid at its alignment without taking space in the flow, "
        "or floats to the top or bottom of its container, displacing in-flow content.",
    .file = __FILE__, .type_name = "PlaceElem", .build_scope = &place_scope,
    .capabilities = kPlaceCaps);

// The hash and debug hooks ignore their argument. If this element ever gains a field, both must
// take it in, or flushes that differ would hash and print the same.
LANYX_ELEMENT_DEFINE(FlushElem, LANYX_FLUSH_ELEM_FIELDS)
LANYX_ELEMENT_VTABLE(
    FlushElem, .name = "flush", .title = "Flush",
    .docs =
        "Asks the layout algorithm to place pending floating elements before continuing "
        "with the content.",
    .file = __FILE__, .type_name = "FlushElem", .hash = &hash_flush, .debug = &debug_flush);

}  // namespace lanyx_library::layout
