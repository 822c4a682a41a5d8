// Font families and coverage, the folds, script values and debug texts of
// the text property types.
#include <fmt/format.h>

#include <mutex>

#include "lanyx_library/foundations/array.hpp"
#include "lanyx_library/foundations/repr.hpp"
#include "lanyx_library/layout/values.hpp"
#include "lanyx_library/text/font/book.hpp"
#include "lanyx_library/text/props.hpp"
#include "lanyx_utils/panic.hpp"

namespace lanyx_library::text {

using foundations::Value;

namespace {

// Gives the text property types their shared behaviour: which characters a font family covers, how
// nested style values combine, and how values appear in scripts and debug output.
// FontFamily::covers_char tests a character against the pattern that Covers supplies, and the fold
// functions take the inner value first and the outer one second. The into_value overloads build
// script values, with s wrapping plain names, and the edge debug texts are made from those script
// values. Names of edges and styles come from tables indexed by the enum's number, so table order
// and enum order must change together.
Value s(std::string_view v) { return Value::str(Str(v)); }

// Multiplying zero by infinity gives NaN; the font size fold uses this to turn such a result into
// zero.
double nan_to_zero(double v) { return std::isnan(v) ? 0.0 : v; }

// Byte length of the UTF-8 sequence a lead byte starts.
size_t utf8_len(uint8_t lead) { return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4; }

// The end of a bracketed class that starts at p[0] == '[', or npos. Read as
// the regex engine reads it: classes do not nest, so a '[' inside is a
// literal unless it opens a POSIX class such as [:alpha:].
size_t class_end(std::string_view p) {
  size_t i = 1;
  if (i < p.size() && p[i] == '^') ++i;
  if (i < p.size() && p[i] == ']') ++i;  // a leading ']' is a literal
  while (i < p.size()) {
    char c = p[i];
    if (c == '\\') {
      // Skips the backslash together with the whole character after it, so an escaped "]" does not
      // end the class. A backslash at the very end moves one byte on and the search ends with
      // npos.
      i += 1 + (i + 1 < p.size() ? utf8_len(uint8_t(p[i + 1])) : 0);
      continue;
    }
    if (c == '[' && i + 1 < p.size() && p[i + 1] == ':') {
      // Jumps over a POSIX class so that its own "]" does not end the outer one. In "[[:alpha:]]"
      // the ":]" is found at index 8, reading resumes at 10, and the "]" there closes the class.
      if (size_t close = p.find(":]", i + 2); close != std::string_view::npos) {
        i = close + 2;
        continue;
      }
    }
    if (c == ']') return i;
    i += utf8_len(uint8_t(c));
  }
  return std::string_view::npos;
}

}  // namespace

// Whether a pattern is one character-shaped atom: a literal character
// (escaped or not), the dot, a bracketed class, a Unicode property class or
// a Perl class.
bool is_single_char_pattern(std::string_view p) {
  if (p.empty()) return false;
  if (p == ".") return true;
  // The class has to close on the last byte: "[ab]" closes at index 3 and passes, while "[a]b"
  // closes at 2 and fails. An unclosed class gives npos and fails too.
  if (p[0] == '[') return class_end(p) == p.size() - 1;
  if (p[0] == '\\') {
    if (p.size() < 2) return false;
    char c = p[1];
    if (c == 'p' || c == 'P') {
      // The short form takes one letter, as in \pL. In the braced form the first "}" must also be
      // the last byte, so \p{L}\p{N} is rejected as two atoms.
      if (p.size() == 3) return std::isalpha(uint8_t(p[2]));
      return p.size() > 3 && p[2] == '{' && p.back() == '}' && p.find('}') == p.size() - 1;
    }
    if (c == 'x' || c == 'u') {
      if (p.size() > 3 && p[2] == '{') return p.back() == '}' && p.find('}') == p.size() - 1;
      // Without braces, just \x followed by exactly two hex digits passes, such as \x41.
      return c == 'x' && p.size() == 4 && std::isxdigit(uint8_t(p[2])) && std::isxdigit(uint8_t(p[3]));
    }
    // Other escaped letters and digits pass just when listed. \b is left out because it matches a
    // word boundary, a position and not a character.
    if (std::isalnum(uint8_t(c)))
      return p.size() == 2 && std::string_view("dDsSwWntrfvae0").find(c) != std::string_view::npos;
    return p.size() == 1 + utf8_len(uint8_t(c));
  }
  // A lone ']', '{' or '}' is a literal to the regex engine.
  if (std::string_view("^$|()[*+?").find(p[0]) != std::string_view::npos) return false;
  // The pattern must be exactly as long as its first character: "é" is two bytes with a two-byte
  // lead and passes, while "ab" is two bytes with a one-byte lead and fails.
  return p.size() == utf8_len(uint8_t(p[0]));
}

namespace {

const Regex& latin_in_cjk() {
  // Compiled once on first use. The class is negated, so it matches characters other than the
  // listed punctuation: a family with this coverage does not claim U+2019 or the dashes.
  static const Regex r = [] {
    auto made = Regex::create("[^\u00B7\u2013\u2014\u2018\u2019\u201C\u201D\u2025-\u2027\u2E3A]");
    if (!made) lanyx_utils::panic("the latin-in-cjk coverage pattern does not compile");
    return *made;
  }();
  return r;
}

std::string ratio_debug(const std::optional<layout::Ratio>& r) {
  return r ? "Some(" + layout::repr(*r) + ")" : "None";
}

}  // namespace

// ---- Families.

bool operator==(const Covers& a, const Covers& b) {
  if (a.kind != b.kind) return false;
  if (a.kind == Covers::Kind::LatinInCjk) return true;
  // Patterns are compared as text, so two spellings of the same class, such as [ab] and [ba],
  // count as different.
  return a.regex->pattern() == b.regex->pattern();
}

// Any kind other than LatinInCjk reads regex without a check, so such a value must hold one.
const Regex& Covers::as_regex() const { return kind == Kind::LatinInCjk ? latin_in_cjk() : *regex; }

// The name is lowercased on the way in: "Noto Sans" is stored as "noto sans", and script values
// and debug texts show that form.
FontFamily FontFamily::with_coverage(std::string_view name, std::optional<Covers> covers) {
  return FontFamily{Str(unicode_lower(name)), std::move(covers)};
}

bool FontFamily::covers_char(std::string_view character) const {
  const Regex* r = coverage();
  // A family without coverage accepts every character.
  return !r || r->is_match(character);
}

Value into_value(const FontFamily& f) {
  if (!f.covers) return Value::str(f.name);
  foundations::Dict d;
  d.insert(Str("name"), Value::str(f.name));
  d.insert(Str("covers"), f.covers->kind == Covers::Kind::LatinInCjk ? s("latin-in-cjk") : f.covers->regex->into_value());
  return Value::dict(std::move(d));
}

Value into_value(const FontList& l) {
  // A single family is returned bare and not as a one-element array; an empty list gives an empty
  // array.
  if (l.families.size() == 1) return into_value(l.families[0]);
  foundations::Array a;
  for (const FontFamily& f : l.families) a.push_back(into_value(f));
  return Value::array(std::move(a));
}

std::string debug_text(const FontList& l) {
  std::vector<std::string> parts;
  for (const FontFamily& f : l.families) {
    std::string p = "FontFamily { name: " + foundations::repr_str(f.name.view()) + ", covers: ";
    if (!f.covers) p += "None";
    else if (f.covers->kind == Covers::Kind::LatinInCjk) p += "Some(LatinInCjk)";
    else p += "Some(Regex(" + f.covers->regex->repr() + "))";
    parts.push_back(p + " }");
  }
  return "FontList([" + fmt::format("{}", fmt::join(parts, ", ")) + "])";
}

// ---- Features.

std::vector<int64_t> StylisticSets::into_array() const {
  // Set n is stored in bit n and bit 0 has no set, so bits of 0b1010 give 1 and 3, in ascending
  // order.
  std::vector<int64_t> out;
  for (int64_t n = 1; n <= 20; ++n)
    if (bits & (1u << n)) out.push_back(n);
  return out;
}

std::string tag_hint_helper(size_t index, std::string_view key) {
  return fmt::format("occurred in tag at index {} (`{}`)", index, foundations::repr_str(key));
}

// ---- Folds.

TextSize fold(const TextSize& inner, const TextSize& outer) {
  // The inner em part is measured against the outer size. An inner size of 1.5em plus 2pt inside
  // an outer size of 10pt gives 2 + 1.5 × 10 = 17pt.
  double a = inner.v.abs.get() + nan_to_zero(inner.v.em.get() * outer.v.abs.get());
  // If the outer size still has an em part, the factors multiply: 1.5em inside 1.2em stays
  // relative as 1.8em.
  double e = inner.v.em.get() * outer.v.em.get();
  return TextSize{layout::Length{layout::Abs::of(nan_to_zero(a)), layout::Em::of(nan_to_zero(e))}};
}

Costs fold(const Costs& inner, const Costs& outer) {
  // Each cost is settled on its own: the inner value wins where it is set, and the outer one fills
  // the gaps.
  return Costs{inner.hyphenation ? inner.hyphenation : outer.hyphenation, inner.runt ? inner.runt : outer.runt,
               inner.widow ? inner.widow : outer.widow, inner.orphan ? inner.orphan : outer.orphan};
}

FontFeatures fold(const FontFeatures& inner, const FontFeatures& outer) {
  // Outer pairs come first and inner ones after them, without removing duplicates. A tag set on
  // both levels appears twice, with the inner value later.
  FontFeatures out = outer;
  out.pairs.insert(out.pairs.end(), inner.pairs.begin(), inner.pairs.end());
  return out;
}

FontVariations fold(const FontVariations& inner, const FontVariations& outer) { return outer.chain(inner); }

WeightDelta fold(const WeightDelta& inner, const WeightDelta& outer) {
  int64_t sum;
  // A sum can overflow just when both terms have the same sign, so the sign of inner tells which
  // limit to saturate at.
  if (__builtin_add_overflow(inner.v, outer.v, &sum)) sum = inner.v > 0 ? INT64_MAX : INT64_MIN;
  return WeightDelta{sum};
}

// Toggles combine as exclusive or, so an inner toggle inside an outer one cancels it.
ItalicToggle fold(const ItalicToggle& inner, const ItalicToggle& outer) { return ItalicToggle{inner.v != outer.v}; }

// ---- Script values.

Value into_value(FontStyle v) { return s(style_name(v)); }
Value into_value(FontWeight v) {
  std::string_view name = weight_name(v);
  // Weights that have no name appear in scripts as their number.
  return name.empty() ? Value::integer(v.value) : s(name);
}
Value into_value(FontStretch v) { return Value::ratio(layout::Ratio::of(v.to_ratio())); }
Value into_value(const TextSize& v) { return Value::length(v.v); }
Value into_value(const TextDir& v) { return v.v ? layout::into_value(*v.v) : Value::auto_(); }
Value into_value(const Costs& c) {
  foundations::Dict d;
  // Unset costs are written out with their defaults, so scripts see four ratios, while the debug
  // text keeps showing None.
  d.insert(Str("hyphenation"), Value::ratio(c.hyphenation_or_default()));
  d.insert(Str("runt"), Value::ratio(c.runt_or_default()));
  d.insert(Str("widow"), Value::ratio(c.widow_or_default()));
  d.insert(Str("orphan"), Value::ratio(c.orphan_or_default()));
  return Value::dict(std::move(d));
}
Value into_value(Alternates v) { return Value::integer(v.v); }
Value into_value(StylisticSets v) {
  foundations::Array a;
  for (int64_t n : v.into_array()) a.push_back(Value::integer(n));
  return Value::array(std::move(a));
}
Value into_value(NumberType v) { return s(v == NumberType::Lining ? "lining" : "old-style"); }
Value into_value(NumberWidth v) { return s(v == NumberWidth::Proportional ? "proportional" : "tabular"); }

namespace {
Str tag_text(Tag t) {
  std::string text(t.text());
  // Tags are printable ASCII once cast; anything else becomes the
  // replacement character.
  std::string out;
  for (char c : text) {
    // The check goes byte by byte, so each byte from 0x80 up becomes its own replacement
    // character.
    if (uint8_t(c) < 0x80) out += c;
    else out += "\uFFFD";
  }
  return Str(out);
}
}  // namespace

Value into_value(Tag v) { return Value::str(tag_text(v)); }

Value into_value(const FontFeatures& f) {
  foundations::Dict d;
  for (const auto& [tag, value] : f.pairs) d.insert(tag_text(tag), Value::integer(value));
  return Value::dict(std::move(d));
}

Value into_value(const FontVariations& v) {
  foundations::Dict d;
  for (const auto& [tag, value] : v.pairs) d.insert(tag_text(tag), Value::float_(value));
  return Value::dict(std::move(d));
}

Value into_value(const TopEdge& e) {
  if (auto* l = std::get_if<layout::Length>(&e.v)) return Value::length(*l);
  static constexpr std::string_view kNames[] = {"ascender", "cap-height", "x-height", "baseline", "bounds"};
  return s(kNames[size_t(std::get<TopEdgeMetric>(e.v))]);
}
Value into_value(const BottomEdge& e) {
  if (auto* l = std::get_if<layout::Length>(&e.v)) return Value::length(*l);
  static constexpr std::string_view kNames[] = {"baseline", "descender", "bounds"};
  return s(kNames[size_t(std::get<BottomEdgeMetric>(e.v))]);
}

// ---- Debug texts.

std::string debug_text(FontStyle v) {
  static constexpr std::string_view kNames[] = {"Normal", "Italic", "Oblique"};
  return std::string(kNames[size_t(v)]);
}
std::string debug_text(FontWeight v) { return fmt::format("FontWeight({})", v.value); }
std::string debug_text(FontStretch v) { return fmt::format("FontStretch({})", v.value); }
std::string debug_text(const TextSize& v) { return "TextSize(" + layout::repr(v.v) + ")"; }
std::string debug_text(const TextDir& v) {
  if (!v.v) return "TextDir(Auto)";
  return std::string("TextDir(Custom(") + (*v.v == layout::Dir::LTR ? "LTR" : "RTL") + "))";
}
std::string debug_text(const Costs& c) {
  return "Costs { hyphenation: " + ratio_debug(c.hyphenation) + ", runt: " + ratio_debug(c.runt) +
         ", widow: " + ratio_debug(c.widow) + ", orphan: " + ratio_debug(c.orphan) + " }";
}
std::string debug_text(NumberType v) { return v == NumberType::Lining ? "Lining" : "OldStyle"; }
std::string debug_text(NumberWidth v) { return v == NumberWidth::Proportional ? "Proportional" : "Tabular"; }
std::string debug_text(Alternates v) { return fmt::format("Alternates({})", v.v); }
std::string debug_text(StylisticSets v) { return fmt::format("StylisticSets({})", v.bits); }
std::string debug_text(const FontFeatures& f) {
  std::vector<std::string> parts;
  for (const auto& [tag, value] : f.pairs) parts.push_back(fmt::format("(\"{}\", {})", tag.text(), value));
  return "FontFeatures([" + fmt::format("{}", fmt::join(parts, ", ")) + "])";
}
std::string debug_text(const FontVariations& v) {
  std::vector<std::string> parts;
  for (const auto& [tag, value] : v.pairs)
    parts.push_back(fmt::format("(\"{}\", {})", tag.text(), foundations::debug_float(value)));
  return "FontVariations([" + fmt::format("{}", fmt::join(parts, ", ")) + "])";
}
std::string debug_text(WeightDelta v) { return fmt::format("WeightDelta({})", v.v); }
std::string debug_text(ItalicToggle v) { return std::string("ItalicToggle(") + (v.v ? "true" : "false") + ")"; }
std::string debug_text(const TopEdge& e) { return "TopEdge(" + std::string(into_value(e).repr().view()) + ")"; }
std::string debug_text(const BottomEdge& e) { return "BottomEdge(" + std::string(into_value(e).repr().view()) + ")"; }

}  // namespace lanyx_library::text

namespace lanyx_library::text {

namespace {
std::string bytes_debug(const uint8_t* b, size_t n) {
  std::vector<std::string> parts;
  for (size_t i = 0; i < n; ++i) parts.push_back(std::to_string(b[i]));
  return "[" + fmt::format("{}", fmt::join(parts, ", ")) + "]";
}
}  // namespace

// Prints the three stored bytes as decimal numbers whatever the length is, followed by the length
// itself: the letters e and n show as 101 and 110.
std::string debug_text(const Lang& v) { return "Lang(" + bytes_debug(v.code.data(), 3) + ", " + std::to_string(v.len) + ")"; }
std::string debug_text(const std::optional<Region>& v) {
  if (!v) return "None";
  return "Some(Region(" + bytes_debug(v->code.data(), 2) + "))";
}
std::string debug_text(const foundations::Smart<WritingScript>& v) {
  if (v.is_auto()) return "Auto";
  const WritingScript& w = v.custom_value();
  return "Custom(WritingScript(" + bytes_debug(w.code.data(), 4) + ", " + std::to_string(w.len) + "))";
}
foundations::Value into_value(const Lang& v) { return foundations::Value::str(Str(v.as_str())); }
foundations::Value into_value(const Region& v) { return foundations::Value::str(Str(v.as_str())); }
foundations::Value into_value(const WritingScript& v) { return foundations::Value::str(Str(v.as_str())); }

}  // namespace lanyx_library::text
