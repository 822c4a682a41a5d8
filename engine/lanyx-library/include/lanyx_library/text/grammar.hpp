// The general syntax highlighter: syntax definitions in the Sublime syntax
// format, TextMate themes, scope selectors and the line highlighter.
//
// A syntax is a set of named contexts, each an ordered list of patterns:
// a regular expression (Oniguruma syntax) with scopes for the match
// and its captures and an optional change of the context stack (push, pop,
// set, embed with its escape), or an include of another context, possibly
// of another syntax of the same set. A line highlighter keeps the context
// stack from one line to the next and turns each line into pieces, each
// with the style that the theme gives the scope stack over it.
//
// Definitions are decoded once and then immutable; their regular
// expressions are compiled on first use under a once-guard, so syntaxes,
// sets and themes may be shared by any threads. A line highlighter belongs
// to one thread. Every line is bounded: each search by a retry limit, the
// line by a time limit and a step limit; a line that cannot be finished is
// an error and leaves the highlighter's state as it was before the line.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lanyx_library/diag.hpp"
#include "lanyx_library/foundations/value.hpp"

namespace lanyx_library::text::grammar {

// ---- Limits on one line.

// Backtracking steps one regular-expression search may take.
inline constexpr unsigned long kRetryLimit = 200'000;
// Wall-clock time one line may take, in milliseconds.
inline constexpr int64_t kLineTimeLimitMs = 100;
// Matches one line may take (pushes and pops that consume nothing count).
inline constexpr size_t kLineStepLimit = 20'000;
// Contexts the stack may hold.
inline constexpr size_t kStackLimit = 256;

using Rgba = std::array<uint8_t, 4>;

// A piece style: foreground and background as 8-bit RGBA and font-style bits.
struct PieceStyle {
  Rgba foreground{0, 0, 0, 255};
  Rgba background{255, 255, 255, 255};
  uint8_t font_style = 0;  // bold 1, underline 2, italic 4
  friend bool operator==(const PieceStyle&, const PieceStyle&) = default;
};
inline constexpr uint8_t kBold = 1, kUnderline = 2, kItalic = 4;

// ---- Scope selectors.

// Alternatives (separated by commas), each a path of scope prefixes
// (separated by blanks, outermost first) and the paths it excludes ("-").
struct ScopeSelector {
  std::vector<std::string> path;
  std::vector<std::vector<std::string>> excludes;
};
using ScopeSelectors = std::vector<ScopeSelector>;

ScopeSelectors parse_selectors(std::string_view text);
// How well the selectors match a scope stack (outermost first), as a
// comparable score; nothing when none matches.
std::optional<std::array<size_t, 3>> match_score(const ScopeSelectors& selectors, std::span<const std::string> stack);

// ---- Themes.

struct StyleModifier {
  std::optional<Rgba> foreground, background;
  std::optional<uint8_t> font_style;
};

struct ThemeItem {
  ScopeSelectors scope;
  StyleModifier style;
};

struct Theme {
  std::string name;
  std::optional<Rgba> foreground, background;
  std::vector<ThemeItem> items;
};

// The theme's default style refined by every item whose selector matches
// the stack, from the least to the most specific (later items win ties).
PieceStyle style_for(const Theme& theme, std::span<const std::string> stack);

// A TextMate theme from a property list (XML or binary); the error is the
// reader's description.
diag::StrResult<Theme> read_theme(std::span<const uint8_t> data);

// "#rgb", "#rrggbb" or "#rrggbbaa".
std::optional<Rgba> parse_hex_color(std::string_view text);

// ---- Syntaxes.

struct SyntaxDef;
using SyntaxRef = std::shared_ptr<const SyntaxDef>;

// Why a definition could not be loaded; `mark` is the YAML scanner's
// position (byte index, zero-based line and column) for malformed YAML.
struct SyntaxError {
  std::string description;
  struct Mark {
    size_t index = 0, line = 0, column = 0;
  };
  std::optional<Mark> mark;
};

// One definition in the Sublime syntax format, from its YAML text.
diag::Result<SyntaxRef, SyntaxError> load_syntax(std::string_view yaml);
// One definition from its decoded tree (the YAML document as values).
diag::Result<SyntaxRef, SyntaxError> syntax_from_tree(const foundations::Value& tree);

const std::string& syntax_name(const SyntaxDef& s);
const std::vector<std::string>& syntax_extensions(const SyntaxDef& s);
const std::string& syntax_scope(const SyntaxDef& s);

// Syntaxes that may include each other by scope.
class SyntaxSet {
 public:
  SyntaxSet() = default;
  explicit SyntaxSet(std::vector<SyntaxRef> syntaxes) : syntaxes_(std::move(syntaxes)) {}

  const std::vector<SyntaxRef>& syntaxes() const { return syntaxes_; }
  // The syntax with the extension (ASCII letters without regard to case),
  // the one added last first.
  const SyntaxDef* find_by_extension(std::string_view ext) const;
  // The syntax of that name (ASCII without regard to case), the last first.
  const SyntaxDef* find_by_name(std::string_view name) const;
  const SyntaxDef* find_by_scope(std::string_view scope) const;

 private:
  std::vector<SyntaxRef> syntaxes_;
};

// A highlighter over consecutive lines of one text.
class LineHighlighter {
 public:
  LineHighlighter(const SyntaxSet& set, const SyntaxDef& syntax, const Theme& theme);
  ~LineHighlighter();
  LineHighlighter(const LineHighlighter&) = delete;
  LineHighlighter& operator=(const LineHighlighter&) = delete;

  using Pieces = std::vector<std::pair<PieceStyle, std::string_view>>;
  // The line's pieces, which together make up `line` (given without its
  // terminator); an error when it could not be finished.
  diag::StrResult<Pieces> highlight(std::string_view line);

  struct State;

 private:
  const SyntaxSet& set_;
  const Theme& theme_;
  std::unique_ptr<State> state_;
};

// The built-in collection (TextMate grammars converted at build time),
// decoded once on first use; any thread.
const SyntaxSet& builtin_syntaxes();
// The licence notices of the built-in collection's grammars, as shipped.
std::string_view builtin_notices();

}  // namespace lanyx_library::text::grammar
