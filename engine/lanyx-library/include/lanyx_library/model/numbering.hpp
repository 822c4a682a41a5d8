// Numberings: how a list of numbers (a counter's value, a list item's
// number, a page number) becomes text.
//
// A `NumberingPattern` is a short string such as "1.a)" whose counting
// symbols stand for numbers written in one of thirty numeral systems; a
// `Numbering` is such a pattern or a script function that receives the
// numbers. Patterns are plain values, safe to share between threads.
//
// Failures: a pattern without counting symbol is "invalid numbering
// pattern"; a number a system cannot write is an error of `apply_system`,
// which `apply_system_with_fallback` turns into a warning and plain digits so
// that a document still compiles. Additive and symbolic systems grow with the
// number, so their output is bounded by `kMaxNumeralBytes`: a larger result is
// refused like any other number the system cannot write.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lanyx_library/diag.hpp"
#include "lanyx_library/foundations/cast.hpp"
#include "lanyx_library/foundations/context.hpp"
#include "lanyx_library/foundations/value.hpp"

namespace lanyx_library::foundations {
struct NativeFuncData;
}

namespace lanyx_library::model {

using lanyx_syntax::Span;

// The longest numeral one number may become, in bytes. Roman numerals of
// counters stepped to huge values would otherwise need gigabytes.
inline constexpr size_t kMaxNumeralBytes = 4096;

// The numeral systems, by their documented index.
enum class CountingSystem : uint8_t {
  Arabic,
  CircledArabic,
  DoubleCircledArabic,
  LowerLatin,
  UpperLatin,
  LowerRoman,
  UpperRoman,
  LowerGreek,
  UpperGreek,
  LowerArmenian,
  UpperArmenian,
  Hebrew,
  LowerSimplifiedChinese,
  UpperSimplifiedChinese,
  LowerTraditionalChinese,
  UpperTraditionalChinese,
  HiraganaAiueo,
  HiraganaIroha,
  KatakanaAiueo,
  KatakanaIroha,
  KoreanJamo,
  KoreanSyllable,
  EasternArabic,
  ArabicAbjad,
  Persian,
  Devanagari,
  Tibetan,
  Bengali,
  BengaliLetter,
  Symbol,
};
inline constexpr size_t kCountingSystems = 30;

// The name used in messages ("roman", "arabic.o", ...).
std::string_view system_name(CountingSystem s);
// The counting symbol that selects the system in a pattern; the traditional
// Chinese systems have none.
std::optional<std::string_view> system_shorthand(CountingSystem s);

// `n` written in the system, or why it cannot be.
diag::StrResult<std::string> apply_system(CountingSystem s, uint64_t n);
// As `apply_system`, but a failure becomes a warning at `span` and the number
// is written in the digits 0-9.
std::string apply_system_with_fallback(Engine& engine, Span span, CountingSystem s, uint64_t n);

struct NumberingPiece {
  std::string prefix;  // the text before the counting symbol
  CountingSystem system;
  friend bool operator==(const NumberingPiece&, const NumberingPiece&) = default;
};

struct NumberingPattern {
  std::vector<NumberingPiece> pieces;  // never empty
  std::string suffix;
  // Leaves out the first prefix and the suffix when applied to all levels
  // (how references show a number).
  bool trimmed = false;

  // "invalid numbering pattern" for text without counting symbol.
  static diag::StrResult<NumberingPattern> from_str(std::string_view text);
  // Every number, the i-th written with the i-th piece (the last piece for
  // further ones). With an engine, numbers a system cannot write warn and
  // fall back to digits; without one (page labels) the first such failure is
  // returned.
  diag::StrResult<std::string> apply(Engine* engine, Span span,
                                     std::span<const uint64_t> numbers) const;
  // One number written with the k-th piece (the last piece past the end),
  // between the first prefix and the suffix.
  std::string apply_kth(Engine& engine, Span span, size_t k, uint64_t number) const;
  // The pattern's text: per piece the prefix and the shorthand, then the
  // suffix.
  std::string to_string() const;
  std::string debug() const;

  friend bool operator==(const NumberingPattern&, const NumberingPattern&) = default;
  template <class H>
  void hash_into(H& h) const {
    h.write_usize(pieces.size());
    for (const auto& p : pieces) {
      h.write_str(p.prefix);
      h.write_discriminant(size_t(p.system));
    }
    h.write_str(suffix);
    h.write_u8(trimmed ? 1 : 0);
  }
};

class Numbering {
 public:
  Numbering(NumberingPattern p) : v_(std::move(p)) {}   // NOLINT: a numbering is one of these
  Numbering(foundations::Func f) : v_(std::move(f)) {}  // NOLINT

  const NumberingPattern* pattern() const { return std::get_if<NumberingPattern>(&v_); }
  const foundations::Func* func() const { return std::get_if<foundations::Func>(&v_); }

  // A function is called with the numbers as positional integers; a pattern
  // gives a string, warning at `span` for numbers it cannot write.
  diag::SourceResult<foundations::Value> apply(Engine& engine, foundations::TrackedContext context,
                                               Span span, std::span<const uint64_t> numbers) const;
  // The same numbering, its pattern trimmed (a function is unchanged).
  Numbering trimmed() const;
  // The pattern's string or the function.
  foundations::Value into_value() const;
  std::string debug() const;

  friend bool operator==(const Numbering& a, const Numbering& b);
  void hash_into(lanyx_utils::hash::DynSink& h) const;

 private:
  std::variant<NumberingPattern, foundations::Func> v_;
};

// The pattern parsed from "1.", built once.
const Numbering& default_enum_numbering();

// The script function `numbering`.
const foundations::NativeFuncData* numbering_function();

}  // namespace lanyx_library::model

namespace lanyx_library::foundations {
// A pattern string (or symbol) or a function.
template <>
struct Cast<model::Numbering> {
  static CastInfo input();
  static bool castable(const Value& v);
  static diag::HintedResult<model::Numbering> from_value(Value v);
};
}  // namespace lanyx_library::foundations

namespace lanyx_library::model {
// Field values as script values and debug text (found by argument lookup).
inline foundations::Value into_value(const Numbering& n) { return n.into_value(); }
inline std::string debug_text(const Numbering& n) { return n.debug(); }
}  // namespace lanyx_library::model
