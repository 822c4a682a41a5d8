// Colours: process colours in eight spaces and spot colours (a tint of a
// named ink with a process fallback).
//
// A process colour is a kind and four single-precision components (alpha
// last; luma keeps grey and alpha in the first two slots, CMYK has no alpha).
// Components are stored as made or as a conversion produced them: nothing is
// clamped on storing and hues stay unreduced; readers reduce hues their own
// way (vector form for `to_vec4` and hashing, angle form for components and
// debug text, comparison form for equality).
//
// All colour arithmetic is single precision on the stored components; the
// library is built without floating-point contraction so results do not
// depend on the compiler. A colour is a small value copied by value; only a
// spot colorant lives in a shared, immutable record.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "lanyx_library/diag.hpp"
#include "lanyx_library/foundations/shared.hpp"
#include "lanyx_library/layout/units.hpp"
#include "lanyx_utils/str.hpp"

namespace lanyx_library::visualize {

using diag::HintedResult;
using diag::HintedString;
using diag::SourceResult;
using diag::StrResult;
using layout::Angle;
using layout::Ratio;
using lanyx_syntax::Span;

// The kinds of process colours, in their hashed order.
enum class ProcessKind : uint8_t { Luma, Oklab, Oklch, Rgb, LinearRgb, Cmyk, Hsl, Hsv };

// The spaces a colour converts into; a different order from the kinds.
enum class ProcessColorSpace : uint8_t { Oklab, Oklch, Srgb, D65Gray, LinearRgb, Hsl, Hsv, Cmyk };

std::string_view debug_name(ProcessColorSpace s);

// A fraction as a byte: times 255, rounded half away from zero, saturated to
// 0..255 (NaN gives 0).
uint8_t unit_to_byte(float v);
// A stored hue as an angle: wrapped into [0, 360) degrees, NaN as 0.
Angle hue_as_angle(float h);

// Four ink coverages.
struct Cmyk {
  float c, m, y, k;
  // Encoded sRGB with alpha 1 through the built-in CMYK profile (8-bit).
  std::array<float, 4> to_rgba() const;
};

// The bytes of the built-in CMYK profile (CMYK to CIELAB, ICC 2.1).
std::span<const uint8_t> builtin_cmyk_profile();

class ProcessColor {
 public:
  static constexpr ProcessColor luma(float l, float alpha = 1.f) { return {ProcessKind::Luma, {l, alpha, 0.f, 0.f}}; }
  static constexpr ProcessColor oklab(float l, float a, float b, float alpha = 1.f) {
    return {ProcessKind::Oklab, {l, a, b, alpha}};
  }
  static constexpr ProcessColor oklch(float l, float c, float h, float alpha = 1.f) {
    return {ProcessKind::Oklch, {l, c, h, alpha}};
  }
  static constexpr ProcessColor rgb(float r, float g, float b, float alpha = 1.f) {
    return {ProcessKind::Rgb, {r, g, b, alpha}};
  }
  static constexpr ProcessColor linear_rgb(float r, float g, float b, float alpha = 1.f) {
    return {ProcessKind::LinearRgb, {r, g, b, alpha}};
  }
  static constexpr ProcessColor cmyk(float c, float m, float y, float k) { return {ProcessKind::Cmyk, {c, m, y, k}}; }
  static constexpr ProcessColor hsl(float h, float s, float l, float alpha = 1.f) {
    return {ProcessKind::Hsl, {h, s, l, alpha}};
  }
  static constexpr ProcessColor hsv(float h, float s, float v, float alpha = 1.f) {
    return {ProcessKind::Hsv, {h, s, v, alpha}};
  }

  constexpr ProcessKind kind() const { return kind_; }
  // Stored component i in the kind's order (luma: grey, alpha).
  constexpr float operator[](size_t i) const { return c_[i]; }
  // The number of stored components: 2 for luma, 4 otherwise.
  constexpr size_t size() const { return kind_ == ProcessKind::Luma ? 2 : 4; }
  // The alpha, absent for CMYK.
  std::optional<float> alpha() const;
  ProcessColorSpace space() const;
  Cmyk as_cmyk() const { return {c_[0], c_[1], c_[2], c_[3]}; }

  std::array<float, 4> to_vec4() const;
  std::array<uint8_t, 4> to_vec4_u8() const;

  ProcessColor to_rgb() const;
  ProcessColor to_linear_rgb() const;
  ProcessColor to_oklab() const;
  ProcessColor to_oklch() const;
  ProcessColor to_hsl() const;
  ProcessColor to_hsv() const;
  ProcessColor to_cmyk() const;
  ProcessColor to_luma() const;
  ProcessColor to_space(ProcessColorSpace s) const;

  ProcessColor lighten(Ratio factor) const;
  ProcessColor darken(Ratio factor) const;
  SourceResult<ProcessColor> saturate(Span span, Ratio factor) const;
  SourceResult<ProcessColor> desaturate(Span span, Ratio factor) const;
  // The complement taken in `s`, returned in this colour's own space.
  ProcessColor negate(ProcessColorSpace s) const;

  // "#" and six or eight lower-case hex digits of the sRGB form.
  std::string to_hex() const;
  // An optional "#" and 3, 4, 6 or 8 hex digits.
  static StrResult<ProcessColor> from_str(std::string_view text);
  std::string repr() const;
  std::string debug() const;

  friend bool operator==(const ProcessColor& a, const ProcessColor& b);

  template <class H>
  void hash_into(H& h) const {
    h.write_isize(int64_t(kind_));
    for (float f : to_vec4()) h.write_u32(std::bit_cast<uint32_t>(f));
  }

 private:
  constexpr ProcessColor(ProcessKind k, std::array<float, 4> c) : kind_(k), c_(c) {}
  ProcessKind kind_;
  std::array<float, 4> c_;
};

struct SpotColor;

// The name of an ink: "all" plates, or a custom name.
struct SpotColorantName {
  bool all = false;
  lanyx_utils::Str text;  // custom names only
  friend bool operator==(const SpotColorantName& a, const SpotColorantName& b) {
    return a.all == b.all && (a.all || a.text == b.text);
  }
};

// A named ink with the process colour that approximates it; an absent name applies no colorant.
class SpotColorant {
 public:
  SpotColorant(std::optional<SpotColorantName> name, ProcessColor fallback);
  const std::optional<SpotColorantName>& name() const { return rec_->name; }
  const ProcessColor& fallback() const { return rec_->fallback; }
  // Whether both share one record.
  bool same_record(const SpotColorant& o) const { return rec_.get() == o.rec_.get(); }
  // A spot colour of this ink; tints outside 0..1 are refused.
  StrResult<SpotColor> tint(double t) const;

  // `none`, "all" or the quoted name, as written in scripts and hints.
  std::string name_repr() const;
  std::string repr() const;
  std::string debug() const;

  friend bool operator==(const SpotColorant& a, const SpotColorant& b);

  template <class H>
  void hash_into(H& h) const {
    const auto& n = rec_->name;
    h.write_isize(n ? 1 : 0);
    if (n) {
      h.write_isize(n->all ? 0 : 1);
      if (!n->all) h.write_str(n->text.view());
    }
    rec_->fallback.hash_into(h);
  }

 private:
  struct Record : foundations::Shared {
    Record(std::optional<SpotColorantName> n, ProcessColor f) : name(std::move(n)), fallback(f) {}
    std::optional<SpotColorantName> name;
    ProcessColor fallback;
  };
  foundations::Arc<Record> rec_;
};

struct SpotColor {
  SpotColor(SpotColorant c, double t) : colorant(std::move(c)), tint(t) {}
  // Marks this member of a colour's storage; never changes.
  ProcessKind tag_ = kSpotTag;
  SpotColorant colorant;
  double tint;
  // The fallback lightened by 1 - tint.
  ProcessColor process_equivalent() const;
  std::string repr() const;

  // One past the process kinds: what a colour's first byte holds for a spot.
  static constexpr ProcessKind kSpotTag = ProcessKind(8);
};

// The space a colour is converted, mixed or interpolated in.
class ColorSpace {
 public:
  ColorSpace(ProcessColorSpace s) : v_(s) {}  // NOLINT: implicit by design
  ColorSpace(SpotColorant c) : v_(std::move(c)) {}  // NOLINT
  const ProcessColorSpace* process() const { return std::get_if<ProcessColorSpace>(&v_); }
  const SpotColorant* spot() const { return std::get_if<SpotColorant>(&v_); }
  std::string debug(bool pretty = false) const;
  friend bool operator==(const ColorSpace& a, const ColorSpace& b) { return a.v_ == b.v_; }
  template <class H>
  void hash_into(H& h) const {
    h.write_isize(int64_t(v_.index()));
    if (auto* p = process()) {
      h.write_isize(int64_t(*p));
    } else {
      spot()->hash_into(h);
    }
  }

 private:
  std::variant<ProcessColorSpace, SpotColorant> v_;
};

struct WeightedColor;

class Color {
 public:
  Color(ProcessColor p) { new (&u_.p) ProcessColor(p); }  // NOLINT: implicit by design
  Color(SpotColor s) { new (&u_.s) SpotColor(std::move(s)); }  // NOLINT
  Color(const Color& o) {
    if (o.is_spot()) new (&u_.s) SpotColor(o.u_.s);
    else new (&u_.p) ProcessColor(o.u_.p);
  }
  Color& operator=(const Color& o) {
    if (this != &o) {
      this->~Color();
      new (this) Color(o);
    }
    return *this;
  }
  ~Color() {
    if (is_spot()) u_.s.~SpotColor();
  }

  // Both members start with a kind byte; a spot holds `SpotColor::kSpotTag`.
  bool is_spot() const { return u_.p.kind() == SpotColor::kSpotTag; }
  const ProcessColor* process() const { return is_spot() ? nullptr : &u_.p; }
  const SpotColor* spot() const { return is_spot() ? &u_.s : nullptr; }
  // The process colour itself, or a spot colour's process equivalent.
  ProcessColor to_process() const;

  ProcessColor to_rgb() const { return to_process().to_rgb(); }
  HintedResult<Color> to_space(const ColorSpace& s) const;
  // This colour's own space: its process space or its colorant.
  ColorSpace space() const;

  Color lighten(Ratio factor) const;
  Color darken(Ratio factor) const;
  SourceResult<Color> saturate(Span span, Ratio factor) const;
  SourceResult<Color> desaturate(Span span, Ratio factor) const;
  // The complement in `s`, by default Oklab (or the colour's own colorant).
  HintedResult<Color> negate(const std::optional<ColorSpace>& s) const;
  SourceResult<Color> rotate(Span span, Angle angle, ProcessColorSpace s) const;
  StrResult<Color> scale_alpha(Ratio scale) const;
  StrResult<Color> opacify(Ratio scale) const { return scale_alpha(scale); }
  StrResult<Color> transparentize(Ratio scale) const;
  std::string to_hex() const { return to_process().to_hex(); }

  // Weighted mean in `space` (automatic when absent: Oklab, or the colorant
  // shared by all spot colours).
  static HintedResult<Color> mix(std::span<const WeightedColor> colors, const std::optional<ColorSpace>& space);

  std::string repr() const;
  std::string debug() const;
  friend bool operator==(const Color& a, const Color& b);
  // Equality for decisions that change rendering (transparency, sharing a
  // resource): every component at full precision, alpha included.
  bool same_rendering(const Color& o) const;

  template <class H>
  void hash_into(H& h) const {
    h.write_isize(is_spot() ? 1 : 0);
    if (auto* p = process()) {
      p->hash_into(h);
    } else {
      spot()->colorant.hash_into(h);
      h.write_u64(std::bit_cast<uint64_t>(spot()->tint));
    }
  }

 private:
  union U {
    U() {}
    ~U() {}
    ProcessColor p;
    SpotColor s;
  } u_;
};

struct WeightedColor {
  Color color;
  double weight;
};

// The space colours mix or interpolate in when none is given: the colorant
// of every colour when all are spot colours of one colorant, else Oklab
// (also for no colours). `color_of` reads the colour of an item.
template <class Items, class Get>
ColorSpace automatic_space(const Items& items, Get&& color_of) {
  const SpotColorant* held = nullptr;
  for (const auto& item : items) {
    const SpotColor* sc = color_of(item).spot();
    if (!sc || (held && !(sc->colorant == *held))) return ProcessColorSpace::Oklab;
    if (!held) held = &sc->colorant;
  }
  if (held) return *held;
  return ProcessColorSpace::Oklab;
}

// The eighteen named colours, in their binding order.
struct NamedColor {
  std::string_view name;
  ProcessColor color;
};
std::span<const NamedColor> named_colors();

// The colour maps, in their binding order: each a name and its sRGB bytes.
struct ColorMap {
  std::string_view name;
  std::span<const std::array<uint8_t, 3>> entries;
};
std::span<const ColorMap> color_maps();

}  // namespace lanyx_library::visualize
