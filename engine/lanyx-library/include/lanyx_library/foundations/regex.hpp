// Regular expressions and the text-or-regex patterns of string methods.
//
// A `Regex` is compiled once, by its constructor, with RE2 behind a small
// translator that gives the language's syntax: `(?<name>` groups, Unicode
// `\d`, `\w` and `\s` (also negated and inside classes) and word boundaries,
// long Unicode property names, and the refusal of
// look-around and back-references with an error that, like every other
// pattern error, begins "regex parse error:". A compiled expression is shared
// by every copy and may be searched from many threads at once; equality and
// hashing look at the pattern text alone.
//
// Offsets are UTF-8 byte offsets; no match starts or ends inside a
// character. `StrPattern` is the argument of the search, replace, trim and
// split methods of strings: a literal text or a regex.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lanyx_library/diag.hpp"
#include "lanyx_library/foundations/callback.hpp"
#include "lanyx_library/foundations/cast.hpp"
#include "lanyx_library/foundations/value.hpp"

namespace lanyx_library::foundations {

struct MatchSpan {
  size_t start = 0;
  size_t end = 0;
  friend bool operator==(const MatchSpan&, const MatchSpan&) = default;
};
// Group 0 first, then each capturing group; absent for a group that took no part.
using Captures = std::vector<std::optional<MatchSpan>>;

class RegexObject;
struct MarkedText;

// A text that one expression (or several) searches more than once. Patterns
// with word boundaries run over a marked copy of the text; it is made by the
// first search that needs it and kept for the rest, so that a loop of
// searches over one text, however many, reads it once. Borrows the text,
// which must outlive it; not for use by several threads at once.
class RegexText {
 public:
  explicit RegexText(std::string_view text);
  ~RegexText();
  RegexText(const RegexText&) = delete;
  RegexText& operator=(const RegexText&) = delete;
  std::string_view view() const { return text_; }

 private:
  friend class Regex;
  const MarkedText& marked() const;
  std::string_view text_;
  mutable std::unique_ptr<MarkedText> marked_;
};

class Regex {
 public:
  // Compiles a pattern; the error is the text scripts see.
  static diag::StrResult<Regex> create(std::string_view pattern);

  const Str& pattern() const;
  // The number of capturing groups.
  size_t groups() const;
  // Each search over a plain text prepares it anew; a caller that searches
  // one text repeatedly gives a `RegexText` instead.
  bool is_match(std::string_view text) const;
  bool is_match(const RegexText& text) const;
  // The leftmost-first match starting at or after `from`; the text before
  // `from` stays context for anchors and word boundaries.
  std::optional<MatchSpan> find_at(std::string_view text, size_t from) const;
  std::optional<MatchSpan> find_at(const RegexText& text, size_t from) const;
  std::optional<Captures> captures_at(std::string_view text, size_t from) const;
  std::optional<Captures> captures_at(const RegexText& text, size_t from) const;
  // Where a search for a match that ends at the end of the text may begin:
  // no match of the expression starting before the returned offset ends
  // there, and none at all when there is no offset. One pass over the text,
  // so that `ends-with` does not try the starts of long matches that end
  // elsewhere one by one. Patterns with word boundaries give 0.
  std::optional<size_t> earliest_end_match(const RegexText& text) const;
  // Successive non-overlapping matches, left to right; an empty match where
  // the previous match ended is skipped and the search moves one character
  // on. `visit` returns false to stop.
  void for_each(std::string_view text, const std::function<bool(const Captures&)>& visit) const;
  void for_each(const RegexText& text, const std::function<bool(const Captures&)>& visit) const;

  Value into_value() const;
  static bool castable(const Value& v);
  static HintedResult<Regex> from_value(const Value& v);
  static CastInfo input();
  std::string repr() const;

 private:
  explicit Regex(Arc<Bounds> obj) : obj_(std::move(obj)) {}
  const RegexObject& obj() const;
  Arc<Bounds> obj_;
};

// Turns the language's pattern syntax into RE2's; refuses what RE2 cannot do.
// `word_boundaries` (when given) tells whether the pattern has a \b or \B,
// which RE2 can only match over a marked copy of the text.
diag::HintedResult<std::string> translate_regex(std::string_view pattern, bool* word_boundaries = nullptr);

struct StrPattern {
  std::variant<Str, Regex> v;
  bool is_text() const { return v.index() == 0; }
  const Str& text() const { return std::get<0>(v); }
  const Regex& regex() const { return std::get<1>(v); }
};
HintedResult<StrPattern> pattern_from_value(const Value& v);
CastInfo pattern_input();
// An optional pattern: none is no pattern, and the error lists none too.
HintedResult<std::optional<StrPattern>> optional_pattern_from_value(const Value& v);

// The match dictionaries.
Value match_to_dict(size_t start, std::string_view text);
Value captures_to_dict(std::string_view text, const Captures& caps);

namespace str {

bool contains(const Str& s, const StrPattern& p);
bool starts_with(const Str& s, const StrPattern& p);
bool ends_with(const Str& s, const StrPattern& p);
Value find(const Str& s, const StrPattern& p);
Value position(const Str& s, const StrPattern& p);
Value match(const Str& s, const StrPattern& p);
Array matches(const Str& s, const StrPattern& p);

struct Replacement {
  std::variant<Str, Callback> v;
};
// `count` of none replaces every match.
diag::SourceResult<Str> replace(const Str& s, const StrPattern& p, const Replacement& with,
                                std::optional<uint64_t> count);

enum class StrSide : uint8_t { Start, End };
Str trim(const Str& s, const std::optional<StrPattern>& p, std::optional<StrSide> at, bool repeat);
Array split(const Str& s, const std::optional<StrPattern>& p);

}  // namespace str
}  // namespace lanyx_library::foundations
