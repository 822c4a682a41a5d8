// The pieces of the BibLaTeX parser: the syntax pass (raw fields of each
// entry, abbreviations expanded) and the LaTeX markup converter.
#pragma once

#include <cctype>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lanyx_csl/biblatex.hpp"

namespace lanyx_csl::biblatex::detail {

struct RawField {
  // Braces kept, outer delimiters removed. An entry that inherits the field
  // holds its parent's text, not a copy of it.
  std::shared_ptr<const std::string> text;
  size_t start = 0, end = 0;
  // Whether other entries hold this text too (a parent's field its children
  // inherit, and theirs): what is made of it is made once and shared.
  bool shared = false;

  const std::string& value() const { return *text; }
};

struct RawEntry {
  std::string type;  // lower case
  std::string key;
  size_t start = 0, end = 0;                             // from the "@" to the closing delimiter
  std::vector<std::pair<std::string, RawField>> fields;  // names in lower case, in order

  const RawField* get(std::string_view name) const {
    for (auto& [n, f] : fields)
      if (n == name) return &f;
    return nullptr;
  }
};

// ASCII lower case: entry types, field names and keys compare this way.
inline std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The entries of the text, or the first syntax error.
std::variant<std::vector<RawEntry>, Error> scan(std::string_view text);

// LaTeX markup to rich text.
RichText to_rich(std::string_view latex);
// LaTeX markup to plain text (names, numbers, keys).
std::string to_plain(std::string_view latex);
// Math markup between dollar signs in Lanyx math syntax, or nothing when it
// uses what the translation table does not hold.
std::optional<std::string> translate_math(std::string_view tex);

}  // namespace lanyx_csl::biblatex::detail
