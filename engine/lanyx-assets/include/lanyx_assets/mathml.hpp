// The MathML operator dictionary and three character tables of MathML.
//
// For an operator text and a form the dictionary gives the spacing and
// properties a MathML renderer derives for an `mo` element, so that the
// converter writes attributes only where the formula differs from them.
// The fence, automatic-italic and horizontal-stretch tables answer the
// converter's other questions about single characters. All data is constant
// and generated from data/mathml_operators.txt by tools/gen_mathml_tables.py;
// every function is pure and any thread may call it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace lanyx_assets::mathml {

// An operator's form, in the order of its byte.
enum class Form : uint8_t { Infix, Prefix, Postfix };

struct OperatorInfo {
  // Property bits.
  static constexpr uint8_t kStretchy = 1 << 0;
  static constexpr uint8_t kSymmetric = 1 << 1;
  static constexpr uint8_t kLargeop = 1 << 2;
  static constexpr uint8_t kMovablelimits = 1 << 3;
  static constexpr uint8_t kNoForm = 255;

  double lspace;  // em
  double rspace;  // em
  uint8_t properties;
  uint8_t form;  // a `Form`, or kNoForm

  // The category (0 to 14) of `text` in `form`; 0 when the dictionary has
  // none.
  static uint8_t get_operator_category(std::string_view text, Form form);
  // The record of the category for `form`; unless `explicit_form`, a text
  // without one falls back to infix, postfix and prefix, in this order.
  static const OperatorInfo& of(std::string_view text, Form form, bool explicit_form);
};

// The 15 category records.
std::span<const OperatorInfo> categories();

// The code U+0320..U+0331 of a two-character operator ("!!" ... "||").
std::optional<char32_t> map_two_ascii_chars(std::string_view text);

// Whether the text (one character or a two-character operator) is a fence.
bool is_fence(std::string_view text);
// Whether a lone `mi` of exactly this one character shows in italic.
bool will_auto_transform(std::string_view text);
// Whether the text is exactly one character that stretches horizontally.
bool stretches_horizontally(std::string_view text);

// The category of a range-table key (form * 0x1000 + reduced code), as the
// dictionary's packed table gives it.
uint8_t category_of_key(uint16_t key);

}  // namespace lanyx_assets::mathml
