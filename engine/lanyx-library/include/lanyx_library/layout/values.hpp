// The geometric types as script values: casts, conversions back, and the
// boxed direction and alignment objects.
//
// Directions and alignments travel in `Value::Dyn` as shared immutable
// objects (one per distinct value, made once), typed "direction" and
// "alignment". The casts follow the value model's protocol (`Cast<T>`): a
// value of another type fails with the standard cast error; the kinds
// narrower than `Alignment` fail with their own messages naming the found
// alignment. Four-sided and four-cornered values are read from a single value
// or from a dictionary keyed by side or corner with shorthand keys; unset
// entries stay distinct from script none. Pure functions; any thread.
#pragma once

#include <optional>

#include "lanyx_library/foundations/cast.hpp"
#include "lanyx_library/layout/align.hpp"
#include "lanyx_library/layout/dir.hpp"
#include "lanyx_library/layout/geom.hpp"

namespace lanyx_library::layout {

using foundations::Value;

Value into_value(Dir d);
Value into_value(Alignment a);
Value into_value(const Rel<Length>& r);
// One value when uniform and set, else a dictionary of the set entries.
Value into_value(const Sides<std::optional<Rel<Length>>>& s);
Value into_value(const Corners<std::optional<Rel<Length>>>& c);
// A list of pairs as an array of two-item arrays.
Value into_value(const std::vector<Axes<Rel<Length>>>& pairs);

// The object inside a dynamic value, if it is of that type.
std::optional<Dir> dir_of(const Value& v);
std::optional<Alignment> alignment_of(const Value& v);

// `self + other` for two alignment values, reached from the `+` operator.
diag::HintedResult<Value> add_alignments(const Value& left, const Value& right);
// The fields "x" and "y" of an alignment; nothing for other names.
std::optional<Value> alignment_field(Alignment a, std::string_view name);

// "cannot convert a length with non-zero em units (`2pt + 5em`) to pt" with
// its two hints, unless the em part is zero.
diag::Result<std::monostate, diag::HintedString> ensure_that_em_is_zero(const Length& l, std::string_view unit);

}  // namespace lanyx_library::layout

namespace lanyx_library::foundations {

LANYX_DECLARE_CAST(Rel);
LANYX_DECLARE_CAST(layout::Dir);
LANYX_DECLARE_CAST(layout::Side);
LANYX_DECLARE_CAST(layout::Alignment);
LANYX_DECLARE_CAST(layout::HAlignment);
LANYX_DECLARE_CAST(layout::OuterHAlignment);
LANYX_DECLARE_CAST(layout::VAlignment);
LANYX_DECLARE_CAST(layout::OuterVAlignment);
LANYX_DECLARE_CAST(layout::PageNumberAlign);
LANYX_DECLARE_CAST(layout::EquationNumberAlign);
LANYX_DECLARE_CAST(layout::Axes<Rel>);
LANYX_DECLARE_CAST(layout::Axes<Ratio>);
LANYX_DECLARE_CAST(layout::Axes<Length>);
LANYX_DECLARE_CAST(layout::Sides<std::optional<Rel>>);
LANYX_DECLARE_CAST(layout::Corners<std::optional<Rel>>);

}  // namespace lanyx_library::foundations
