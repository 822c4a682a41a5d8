// Numberings: how a list of numbers (a counter's value) becomes text.
//
// stand-in: the least that counters and page numbering need of numberings:
// a pattern (prefix, counting symbol, ... suffix) with the counting symbols
// 1 a A i I *, or a function; its hash, its script value and applying it.
// The document structure model replaces this header with the full pattern
// language and the numbering cast.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lanyx_library/diag.hpp"
#include "lanyx_library/foundations/cast.hpp"
#include "lanyx_library/foundations/context.hpp"
#include "lanyx_library/foundations/value.hpp"

namespace lanyx_library::model {

class NumberingPattern {
 public:
  // "invalid numbering pattern" when the text holds no counting symbol.
  static diag::StrResult<NumberingPattern> from_str(std::string_view text);
  // The numbers formatted by the pattern's pieces; numbers beyond the last
  // counting symbol reuse it with its prefix.
  std::string apply(std::span<const uint64_t> numbers) const;
  const std::string& text() const { return text_; }
  friend bool operator==(const NumberingPattern& a, const NumberingPattern& b) { return a.text_ == b.text_; }
  template <class H>
  void hash_into(H& h) const {
    h.write_str(text_);
  }

 private:
  struct Piece {
    std::string prefix;
    char32_t symbol;
  };
  std::string text_;
  std::vector<Piece> pieces_;
  std::string suffix_;
};

class Numbering {
 public:
  Numbering(NumberingPattern p) : v_(std::move(p)) {}  // NOLINT: a numbering is one of these
  Numbering(foundations::Func f) : v_(std::move(f)) {}  // NOLINT

  const NumberingPattern* pattern() const { return std::get_if<NumberingPattern>(&v_); }
  const foundations::Func* func() const { return std::get_if<foundations::Func>(&v_); }

  // A function is called with the numbers in the context; a pattern gives a
  // string.
  diag::SourceResult<foundations::Value> apply(Engine& engine, foundations::TrackedContext context,
                                               std::span<const uint64_t> numbers) const;
  // The pattern's string or the function.
  foundations::Value into_value() const;

  friend bool operator==(const Numbering& a, const Numbering& b);
  void hash_into(lanyx_utils::hash::DynSink& h) const;

 private:
  std::variant<NumberingPattern, foundations::Func> v_;
};

}  // namespace lanyx_library::model

namespace lanyx_library::model {
// As a style value (the page's numbering).
inline foundations::Value into_value(const Numbering& n) { return n.into_value(); }
inline std::string debug_text(const Numbering& n) { return n.into_value().repr().to_string(); }
}  // namespace lanyx_library::model

namespace lanyx_library::foundations {
// A pattern string or a function.
template <>
struct Cast<model::Numbering> {
  static CastInfo input();
  static bool castable(const Value& v) { return v.is(Kind::Str) || Cast<Func>::castable(v); }
  static diag::HintedResult<model::Numbering> from_value(Value v);
};
}  // namespace lanyx_library::foundations
