// Part numbers as the database writes them: an optional "+", then ASCII
// digits, fitting 32 bits.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace cv_messages::detail {

inline std::optional<uint32_t> parse_u32(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  uint64_t acc = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    acc = acc * 10 + static_cast<uint64_t>(c - '0');
    if (acc > UINT32_MAX) return std::nullopt;
  }
  return static_cast<uint32_t>(acc);
}

}  // namespace cv_messages::detail
