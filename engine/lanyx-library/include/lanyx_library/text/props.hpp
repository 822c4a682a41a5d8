// The value types of the text properties and their script casts: font
// families with coverage restrictions, feature settings, size, direction,
// costs, the internal cells of strong and emphasized text, and the casts of
// font variants, tags, variations, languages, regions and scripts.
//
// Plain immutable values; families share their name and compiled regex by
// reference count, so any thread may read them. Cast failures are hinted
// strings; the set rule attaches the argument's span.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lanyx_library/foundations/cast.hpp"
#include "lanyx_library/foundations/regex.hpp"
#include "lanyx_library/layout/dir.hpp"
#include "lanyx_library/layout/units.hpp"
#include "lanyx_library/text/edges.hpp"
#include "lanyx_library/text/font/instance.hpp"
#include "lanyx_library/text/lang.hpp"

namespace lanyx_library::text {

using foundations::Regex;
using foundations::Str;

// ---- Font families.

struct Covers {
  enum class Kind : uint8_t { LatinInCjk, Regex } kind = Kind::LatinInCjk;
  std::optional<Regex> regex;  // for Kind::Regex
  // The expression a character must match; the latin-in-cjk one is shared.
  const Regex& as_regex() const;
  friend bool operator==(const Covers& a, const Covers& b);
};

struct FontFamily {
  Str name;  // lower-cased
  std::optional<Covers> covers;
  static FontFamily with_coverage(std::string_view name, std::optional<Covers> covers);
  const Regex* coverage() const { return covers ? &covers->as_regex() : nullptr; }
  // Whether the family may serve a character (its text alone).
  bool covers_char(std::string_view character) const;
  friend bool operator==(const FontFamily&, const FontFamily&) = default;
};

struct FontList {
  std::vector<FontFamily> families;
  friend bool operator==(const FontList&, const FontList&) = default;
};

// ---- Features.

struct Alternates {
  uint32_t v = 0;
  friend bool operator==(Alternates, Alternates) = default;
};
struct StylisticSets {
  uint32_t bits = 0;  // bit n: stylistic set n (1..20)
  std::vector<int64_t> into_array() const;
  friend bool operator==(StylisticSets, StylisticSets) = default;
};
enum class NumberType : uint8_t { Lining, OldStyle };
enum class NumberWidth : uint8_t { Proportional, Tabular };
struct FontFeatures {
  std::vector<std::pair<Tag, uint32_t>> pairs;
  friend bool operator==(const FontFeatures&, const FontFeatures&) = default;
};
struct WeightDelta {
  int64_t v = 0;
  friend bool operator==(WeightDelta, WeightDelta) = default;
};
struct ItalicToggle {
  bool v = false;
  friend bool operator==(ItalicToggle, ItalicToggle) = default;
};

// ---- Size, direction, costs.

struct TextSize {
  layout::Length v = layout::Length::pt(11);
  friend bool operator==(const TextSize&, const TextSize&) = default;
};
struct TextDir {
  std::optional<layout::Dir> v;  // nothing: auto
  friend bool operator==(const TextDir&, const TextDir&) = default;
};
struct Costs {
  std::optional<layout::Ratio> hyphenation, runt, widow, orphan;
  layout::Ratio hyphenation_or_default() const { return hyphenation.value_or(layout::Ratio::of(1)); }
  layout::Ratio runt_or_default() const { return runt.value_or(layout::Ratio::of(1)); }
  layout::Ratio widow_or_default() const { return widow.value_or(layout::Ratio::of(1)); }
  layout::Ratio orphan_or_default() const { return orphan.value_or(layout::Ratio::of(1)); }
  friend bool operator==(const Costs&, const Costs&) = default;
};

// Folds along the style chain (inner onto outer).
TextSize fold(const TextSize& inner, const TextSize& outer);
Costs fold(const Costs& inner, const Costs& outer);
FontFeatures fold(const FontFeatures& inner, const FontFeatures& outer);
FontVariations fold(const FontVariations& inner, const FontVariations& outer);
WeightDelta fold(const WeightDelta& inner, const WeightDelta& outer);
ItalicToggle fold(const ItalicToggle& inner, const ItalicToggle& outer);

// Whether a coverage pattern is one character-shaped atom: a literal
// character (escaped or not), the dot, a bracketed class, a Unicode property
// class or a Perl class.
bool is_single_char_pattern(std::string_view pattern);

// "occurred in tag at index {i} (`{key repr}`)".
std::string tag_hint_helper(size_t index, std::string_view key);

// Debug texts of the style values.
std::string debug_text(const FontList& v);
std::string debug_text(FontStyle v);
std::string debug_text(FontWeight v);
std::string debug_text(FontStretch v);
std::string debug_text(const TextSize& v);
std::string debug_text(const TextDir& v);
std::string debug_text(const Costs& v);
std::string debug_text(Alternates v);
std::string debug_text(NumberType v);
std::string debug_text(NumberWidth v);
std::string debug_text(StylisticSets v);
std::string debug_text(const FontFeatures& v);
std::string debug_text(const FontVariations& v);
std::string debug_text(WeightDelta v);
std::string debug_text(ItalicToggle v);
std::string debug_text(const TopEdge& v);
std::string debug_text(const BottomEdge& v);

// Hashes of the style values.
template <class H>
void hash_into(H& h, const FontFamily& f) {
  h.write_str(f.name.view());
  if (!f.covers) {
    h.write_discriminant(0);
    return;
  }
  h.write_discriminant(1);
  h.write_discriminant(uint8_t(f.covers->kind));
  if (f.covers->regex) h.write_str(f.covers->regex->pattern().view());
}
template <class H>
void hash_into(H& h, const FontList& l) {
  h.write_usize(l.families.size());
  for (const FontFamily& f : l.families) hash_into(h, f);
}
template <class H>
void hash_into(H& h, FontStyle s) { h.write_u8(uint8_t(s)); }
template <class H>
void hash_into(H& h, FontWeight w) { h.write_u16(w.value); }
template <class H>
void hash_into(H& h, FontStretch s) { h.write_u16(s.value); }
template <class H>
void hash_into(H& h, const TextSize& s) { lanyx_utils::hash::feed(h, s.v); }
template <class H>
void hash_into(H& h, const TextDir& d) {
  h.write_discriminant(d.v ? 1 : 0);
  if (d.v) h.write_u8(uint8_t(*d.v));
}
template <class H>
void hash_into(H& h, const Costs& c) {
  for (const auto* r : {&c.hyphenation, &c.runt, &c.widow, &c.orphan}) lanyx_utils::hash::feed(h, *r);
}
template <class H>
void hash_into(H& h, NumberType v) { h.write_u8(uint8_t(v)); }
template <class H>
void hash_into(H& h, NumberWidth v) { h.write_u8(uint8_t(v)); }
template <class H>
void hash_into(H& h, Alternates a) { h.write_u32(a.v); }
template <class H>
void hash_into(H& h, StylisticSets s) { h.write_u32(s.bits); }
template <class H>
void hash_into(H& h, const FontFeatures& f) {
  h.write_usize(f.pairs.size());
  for (const auto& [tag, value] : f.pairs) {
    h.write_u32(tag.number());
    h.write_u32(value);
  }
}
template <class H>
void hash_into(H& h, WeightDelta d) { h.write_i64(d.v); }
template <class H>
void hash_into(H& h, ItalicToggle t) { h.write_u8(t.v ? 1 : 0); }
template <class H>
void hash_into(H& h, const TopEdge& e) {
  h.write_discriminant(uint8_t(e.v.index()));
  if (auto* m = std::get_if<TopEdgeMetric>(&e.v)) h.write_u8(uint8_t(*m));
  else lanyx_utils::hash::feed(h, std::get<layout::Length>(e.v));
}
template <class H>
void hash_into(H& h, const BottomEdge& e) {
  h.write_discriminant(uint8_t(e.v.index()));
  if (auto* m = std::get_if<BottomEdgeMetric>(&e.v)) h.write_u8(uint8_t(*m));
  else lanyx_utils::hash::feed(h, std::get<layout::Length>(e.v));
}

// Script values of the types.
foundations::Value into_value(const FontFamily& v);
foundations::Value into_value(const FontList& v);
foundations::Value into_value(FontStyle v);
foundations::Value into_value(FontWeight v);
foundations::Value into_value(FontStretch v);
foundations::Value into_value(const TextSize& v);
foundations::Value into_value(const TextDir& v);
foundations::Value into_value(const Costs& v);
foundations::Value into_value(Alternates v);
foundations::Value into_value(StylisticSets v);
foundations::Value into_value(NumberType v);
foundations::Value into_value(NumberWidth v);
foundations::Value into_value(const FontFeatures& v);
foundations::Value into_value(const FontVariations& v);
foundations::Value into_value(const TopEdge& v);
foundations::Value into_value(const BottomEdge& v);
foundations::Value into_value(Tag v);

}  // namespace lanyx_library::text

namespace lanyx_library::text {
std::string debug_text(const Lang& v);
std::string debug_text(const std::optional<Region>& v);
std::string debug_text(const foundations::Smart<WritingScript>& v);
foundations::Value into_value(const Lang& v);
foundations::Value into_value(const Region& v);
foundations::Value into_value(const WritingScript& v);
template <class H>
void hash_into(H& h, const WritingScript& w) {
  h.write_usize(4);
  h.write(w.code.data(), 4);
  h.write_u8(w.len);
}
}  // namespace lanyx_library::text

namespace lanyx_library::foundations {
LANYX_DECLARE_CAST(text::FontStyle);
LANYX_DECLARE_CAST(text::FontWeight);
LANYX_DECLARE_CAST(text::FontStretch);
LANYX_DECLARE_CAST(text::Tag);
LANYX_DECLARE_CAST(text::FontVariations);
LANYX_DECLARE_CAST(text::FontFamily);
LANYX_DECLARE_CAST(text::Covers);
LANYX_DECLARE_CAST(text::FontList);
LANYX_DECLARE_CAST(text::Alternates);
LANYX_DECLARE_CAST(text::StylisticSets);
LANYX_DECLARE_CAST(text::NumberType);
LANYX_DECLARE_CAST(text::NumberWidth);
LANYX_DECLARE_CAST(text::FontFeatures);
LANYX_DECLARE_CAST(text::TextSize);
LANYX_DECLARE_CAST(text::TopEdge);
LANYX_DECLARE_CAST(text::BottomEdge);
LANYX_DECLARE_CAST(text::TextDir);
LANYX_DECLARE_CAST(text::Costs);
LANYX_DECLARE_CAST(text::lang::Lang);
LANYX_DECLARE_CAST(text::lang::Region);
LANYX_DECLARE_CAST(text::lang::WritingScript);
}  // namespace lanyx_library::foundations
