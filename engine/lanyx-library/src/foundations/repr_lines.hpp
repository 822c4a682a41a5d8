// A representation text under construction, as lines whose indentation is
// counted apart from their text. Nesting a block one level deeper adds to
// each line's count instead of copying the block's text, so a deeply nested
// value's repr costs time linear in the length of the text it produces.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lanyx_library::foundations {

struct ReprLines {
  struct Line {
    size_t indent = 0;
    std::string text;
  };
  std::vector<Line> lines = std::vector<Line>(1);  // never empty

  // The text split at '\n'.
  static ReprLines from(std::string_view text);
  // The length of the flat text.
  size_t size() const;
  // Adds to the start of the first line or the end of the last one.
  void prepend(std::string_view s);
  void append(std::string_view s);
  // Continues the last line with the first line of `more`, then takes its
  // other lines.
  void append_lines(ReprLines&& more);
  // Removes leading and trailing whitespace of the flat text.
  void trim();
  std::string flatten() const;
};

// `pretty_array_like` over texts kept as lines.
ReprLines pretty_array_lines(std::vector<ReprLines> parts, bool trailing_comma);

}  // namespace lanyx_library::foundations
