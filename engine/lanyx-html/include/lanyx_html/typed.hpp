// Typed attribute values and the typed element functions of the `html`
// module.
//
// Every attribute of the vocabulary has a declared type (lanyx_assets/html.hpp).
// A value given for it is checked against that type and written as the
// attribute's text, or left out (a presence attribute given false), or
// refused with a message and hints. One typed function per vocabulary element
// takes the element's own and the global attributes as named arguments and
// makes an `HtmlElem`; the records are built once, on first use, and then only
// read, from any thread.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "lanyx_assets/html.hpp"
#include "lanyx_library/diag.hpp"
#include "lanyx_library/foundations/cast.hpp"

namespace lanyx_library::foundations {
struct NativeFuncData;
struct Datetime;
struct Duration;
}  // namespace lanyx_library::foundations

namespace lanyx_html::typed {

using lanyx_assets::html::Type;
using lanyx_library::foundations::CastInfo;
using lanyx_library::foundations::Value;

// What a type accepts, for parameter descriptions and cast errors.
CastInfo input(const Type& ty);
// Whether the value is of a kind the type takes (no range checks).
bool castable(const Type& ty, const Value& v);
// The attribute text; none to leave the attribute out.
lanyx_library::diag::HintedResult<std::optional<std::string>> cast(const Type& ty, Value v);

// The attribute forms of dates and durations ("2024-05-01T10:30",
// "1h 30m"); a negative duration is refused.
std::string datetime_attr(const lanyx_library::foundations::Datetime& d);
lanyx_library::diag::StrResult<std::string> duration_attr(const lanyx_library::foundations::Duration& d);

// The typed element functions, in vocabulary order.
std::span<const lanyx_library::foundations::NativeFuncData* const> funcs();

}  // namespace lanyx_html::typed
