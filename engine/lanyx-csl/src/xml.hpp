// A small read-only XML tree for styles and locale files, read by libxml2
// with the engine's loader settings: no network, no DTD, no external entity,
// only the predefined entities and character references. Every node keeps the
// line and column it starts at, so that errors can point at the input.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lanyx_csl::detail {

// Bounds on untrusted style and locale text, checked before and while parsing.
inline constexpr size_t kMaxStyleBytes = 4u << 20;
inline constexpr int kMaxXmlDepth = 64;
inline constexpr size_t kMaxXmlElements = 100000;

struct XmlNode {
  std::string name;  // local name, without a namespace prefix
  std::vector<std::pair<std::string, std::string>> attrs;
  std::vector<XmlNode> children;  // elements only
  std::string text;               // the concatenated character data
  int line = 0;
  int column = 0;

  const std::string* attr(std::string_view key) const {
    for (auto& [k, v] : attrs)
      if (k == key) return &v;
    return nullptr;
  }
};

struct XmlError {
  std::string message;
  int line = 0;
  int column = 0;
};

// Parses `text`; on failure returns nothing and fills `error`.
std::optional<XmlNode> parse_xml(std::string_view text, XmlError& error);

}  // namespace lanyx_csl::detail
