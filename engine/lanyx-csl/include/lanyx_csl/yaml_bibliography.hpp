// The YAML bibliography reader: the CSL data model written in YAML.
//
// The top level maps citation keys to entries; an empty document is an
// empty library. Each entry maps `type` (a CSL item type; "document" when
// absent) and CSL variable names to values: strings are rich text with the
// data's markup (spans between dollar signs hold Lanyx math markup, `\$` is
// a dollar sign); names are one name or a list of them, each a mapping
// (`family`, `given`, `dropping-particle`, `non-dropping-particle`, `suffix`,
// `literal`) or a text "Family, Given" or "Given Family"; dates are ISO 8601-2 strings or a mapping with
// `date-parts`, `season`, `circa`, `literal`; numbers are integers or
// strings. An unknown key or a value of the wrong kind is an error at its
// position, so a typo is never dropped without a word.
//
// The text is untrusted: nesting depth and alias expansion are bounded.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lanyx_csl/entry.hpp"

namespace lanyx_csl::yaml {

// How deep collections may nest, and how many nodes aliases may expand to
// over the whole document.
inline constexpr size_t kMaxDepth = 127;
inline constexpr size_t kMaxAliasNodes = 100000;

struct Error {
  std::string message;
  bool has_position = false;
  size_t index = 0, line = 0, column = 0;  // zero-based
};

std::variant<std::vector<Entry>, Error> read(std::string_view text);

}  // namespace lanyx_csl::yaml
