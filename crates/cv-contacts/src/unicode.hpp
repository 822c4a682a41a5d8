// The few Unicode rules the Contacts library needs, from ICU: White_Space
// trimming, the Alphabetic property, the full lower-case mapping and lossy
// UTF-8 repair. Inputs may hold ill-formed UTF-8; such bytes are neither white
// space nor alphabetic.
#pragma once

#include <string>
#include <string_view>

namespace cv_contacts::unicode {

// `text` without Unicode White_Space at either end.
std::string_view trim(std::string_view text);

// True when any character has the Unicode Alphabetic property.
bool has_alphabetic(std::string_view text);

// The full (root-locale) lower-case mapping, as UTF-8.
std::string lower(std::string_view text);

// True when `text` is well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

// `text` with every ill-formed UTF-8 sequence replaced by U+FFFD.
std::string repair_utf8(std::string_view text);

}  // namespace cv_contacts::unicode
