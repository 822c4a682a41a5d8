// The engine version, parsed once from the built-in text "0.15.1" and handed
// to the `sys` module, the package manifest check and the PDF creator text.
// Built on first use, thread-safe; never changes afterwards.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace lanyx_utils::version {

inline constexpr std::string_view kLanyxVersionText = "0.15.1";

struct LanyxVersion {
  std::string_view text;
  // A second static text that some builds carry; absent in this one.
  std::optional<std::string_view> extra;
  uint32_t major = 0;
  uint32_t minor = 0;
  uint32_t patch = 0;
};

// A copy of the engine's version.
LanyxVersion version();

// Parses a major.minor.patch[-pre][+build] text into a version record; a text
// that does not parse, or a number beyond 32 bits, is an internal error.
LanyxVersion parse_version(std::string_view text);

}  // namespace lanyx_utils::version
