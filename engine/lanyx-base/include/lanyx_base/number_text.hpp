// Number texts that do not depend on the process locale.
//
// The window shell sets the user's locale for the whole process, and the C
// library's conversions (`strtod`, `printf("%g")`) then read and write the
// locale's decimal mark: under a German locale "1.5" would read as 1. Every
// number text the engine and the archive libraries read or write goes
// through these instead; they always use '.' and never group digits.
// Callable from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lanyx_base {

// Reads a whole decimal text: an optional sign, digits with at most one '.',
// and an optional exponent ("1.5", "-2e-3", ".5", "7."), or "inf",
// "infinity" and "nan" in any case. Magnitudes beyond the double range
// become infinity, those below it zero (with the text's sign). Anything else,
// leading or trailing spaces included, gives no value.
std::optional<double> parse_double(std::string_view text);

// The shortest text that reads back as the same double ("0.1", "1e+300",
// "-0", "inf", "nan").
std::string format_double(double value);

}  // namespace lanyx_base
