// The BibLaTeX parser: `.bib` text to entries of the processor's record.
//
// It reads entries in braces or parentheses, `@string` abbreviations with
// `#` concatenation and the month macros, and skips `@preamble`, `@comment`
// and text between entries. Fields become CSL variables: entry types map to
// CSL types, names are split into their parts, dates read as ISO 8601-2,
// `crossref` and `xdata` inherit within the file, and the LaTeX markup of a
// value becomes rich text (accents in NFC, formatting commands, braces that
// stop case changes, math between dollar signs translated to Lanyx math
// markup, or kept as plain source text when it uses anything else).
//
// The text is untrusted: every failure is an error with a byte range and a
// fixed description (one that a bound refuses also names the entry that
// reaches it), and the limits below bound what a hostile file can make the
// parser build. Entries that share a key are all returned. Entries that
// inherit a field share its value with their parent (see `Shared`).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lanyx_csl/entry.hpp"

namespace lanyx_csl::biblatex {

// The bytes one value may expand to through abbreviations, and all values
// of a file together.
inline constexpr size_t kMaxValueBytes = size_t(1) << 20;
inline constexpr size_t kMaxExpandedBytes = size_t(64) << 20;
// How deep braces may nest inside a value.
inline constexpr size_t kMaxBraceDepth = 128;
// The fields all entries of a file together may take in from their
// `crossref` and `xdata` parents. A child shares its parent's values rather
// than copying them, so a large parent costs its size once however many
// children it has; what a file can multiply is the count of fields taken
// in, since a chain whose every entry adds a field of its own makes each
// child below it take in one more. Chains may be of any length, listed in
// either order; 100,000 children of one parent, each taking in 20 fields,
// stay within.
inline constexpr size_t kMaxInheritedFields = size_t(1) << 21;

struct Error {
  enum class Kind { Parse, Type };
  Kind kind = Kind::Parse;
  size_t start = 0, end = 0;  // byte range in the text
  std::string description;    // one line, fixed per kind of fault
};

using Result = std::variant<std::vector<Entry>, std::vector<Error>>;

Result parse(std::string_view text);

}  // namespace lanyx_csl::biblatex
