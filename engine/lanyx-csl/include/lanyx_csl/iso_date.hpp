// Dates as bibliography files write them: ISO 8601-2 level 1 ("2021",
// "2021-03", "2021-03-04", seasons "2021-21" to "2021-24", negative years,
// years of fewer than four digits ("950", "-350": a negative year is a year
// before the common era, -350 being 350 BC),
// "?" uncertain and "~" or "%" approximate, ranges "2019/2020" and open
// ranges "2019/.." or "/2020").
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "lanyx_csl/entry.hpp"

namespace lanyx_csl {

// The date, or a one-line description of what is wrong: "malformed date" or
// "date out of range". An open end of a range is kept as an end of year 0
// alone, as CSL-JSON writes it; an open start as the known end alone, since
// the entry record has no open starts.
std::variant<Date, std::string> parse_iso_date(std::string_view text);

}  // namespace lanyx_csl
