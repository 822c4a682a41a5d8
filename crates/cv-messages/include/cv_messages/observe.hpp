// Counters of the identifier-like values met while reading (services, bundle
// identifiers, attribute keys, MIME types, ...), kept in the archive's
// `Observations` so the export report can show what a database uses.
//
// `guarded` lets only identifier-like values through, so no message text,
// address, phone number or UUID ever reaches a counter key. Neither function
// fails; both run on the reading thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace cv_messages::observe {

// The key every value that is not identifier-like is counted under.
inline constexpr std::string_view kWithheld = "(withheld: not an identifier)";

// Adds 1 to the count of `key`, creating it at 0 first.
void count(std::map<std::string, uint64_t>& counts, std::string key);

// The value itself when it is 1 to 200 bytes of ASCII letters, digits and
// . _ - : / +, holds at least one letter and contains nothing shaped like a
// UUID; otherwise `kWithheld`.
std::string guarded(std::string_view value);

}  // namespace cv_messages::observe
