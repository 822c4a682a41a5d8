// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace cv_core::utf8 {

// One sequence read at the front of a text.
struct Sequence {
  std::size_t length = 0;  // bytes it covers, at least 1
  bool valid = false;      // false: `length` is the longest start of a valid
                           // sequence (1 for a byte that cannot start one)
};

// Reads the sequence that `s` (not empty) begins with.
Sequence next(std::string_view s);

bool is_valid(std::string_view s);

// The character that starts at `pos` in `s` (pos < s.size()), moving `pos`
// past it; a broken sequence reads as U+FFFD and is passed over whole.
char32_t decode(std::string_view s, std::size_t& pos);

// `s` with each broken sequence (the longest start of a valid one, or a single
// byte that cannot start one) replaced by one U+FFFD.
std::string lossy(std::string_view s);

// The length in UTF-16 code units of valid UTF-8: characters at or above
// U+10000 (four-byte sequences) count two.
std::uint64_t utf16_length(std::string_view s);

}  // namespace cv_core::utf8
