// Colour values: readers, equality, conversions, text forms, adjustments and
// mixing. Everything is single precision unless a comment says otherwise.
#include "lanyx_library/visualize/color.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "lanyx_library/foundations/repr.hpp"

namespace lanyx_library::visualize {
namespace {

using foundations::format_float;
using foundations::repr_str;

// Converts, compares, adjusts, prints and mixes colours, where a process colour is a kind plus
// four floats and a spot colour is a colorant plus a tint. Most conversions run through
// rgb_unclamped or oklab_unclamped, which leave values out of range so that the public to_ methods
// can limit them at the end. Color picks the process or the spot path and leaves channel
// arithmetic to ProcessColor. Operations done in another space, such as negate and rotate, convert
// there, change the channels and convert back. Hues are in degrees and may lie outside one turn,
// so readers and comparisons wrap them first.
constexpr double kRadPerDeg = Angle::kRadPerDeg;

// fmax and fmin return the other operand when one is NaN, so a NaN comes out as 0.
float clamp01(float x) { return std::fmin(std::fmax(x, 0.f), 1.f); }

// The hue brought into (-180, 180].
float wrap_half(float h) { return h + std::ceil((180.f + h) / 360.f - 1.f) * -360.f; }

// Hue readers: vector form [0, 360) in single precision, angle form through
// a double remainder, comparison form by floor.
float hue_vec(float h) {
  // wrap_half leaves a value in (-180, 180], and the negative half is then moved up: -90 stays -90
  // and becomes 270, while 540 wraps to 180.
  float r = std::fmod(wrap_half(h), 360.f);
  return r < 0.f ? r + 360.f : r;
}

Angle hue_angle(float h) {
  double x = std::fmod(double(wrap_half(h)), 360.0);
  if (x < 0) x += 360.0;
  double rad = x * kRadPerDeg;
  // A NaN hue, which an infinite input also leads to, becomes the zero angle.
  return Angle::of(std::isnan(rad) ? 0.0 : rad);
}

// Maps equal directions to the same number for comparison: -90 gives 270 and 360 gives 0.
float hue_cmp(float h) { return h - 360.f * std::floor(h / 360.f); }

uint8_t to_u8(float v) { return unit_to_byte(v); }

// ---- Building blocks.

float decode(float v) {  // sRGB transfer, encoded to linear
  // The factors are 1/12.92, 1/1.055 and 0.055/1.055 worked out in advance. Negative input takes
  // this linear branch, so pow never gets a negative base.
  if (v <= 0.04045f) return v * 0.07739938f;
  return std::pow(std::fma(v, 0.94786727f, 0.0521327f), 2.4f);
}

float encode(float v) {  // linear to encoded
  // Inverse of decode. Negative input stays on the straight part here too, which keeps colours
  // outside the sRGB range free of NaN.
  if (v <= 0.0031308f) return 12.92f * v;
  return 1.055f * std::pow(v, 0.41666666f) - 0.055f;
}

using V3 = std::array<float, 3>;

V3 lms_to_oklab(float l, float m, float s) {
  // cbrt is defined for negative numbers, where pow with a fractional exponent gives NaN. Colours
  // outside the sRGB range can produce such cone values.
  float l_ = std::cbrt(l), m_ = std::cbrt(m), s_ = std::cbrt(s);
  return {0.2104542553f * l_ + 0.7936177850f * m_ - 0.0040720468f * s_,
          1.9779984951f * l_ - 2.4285922050f * m_ + 0.4505937099f * s_,
          0.0259040371f * l_ + 0.7827717662f * m_ - 0.8086757660f * s_};
}

V3 linear_to_oklab(float r, float g, float b) {
  return lms_to_oklab(0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b,
                      0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b,
                      0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b);
}

V3 oklab_lms(float L, float a, float b) {
  float l_ = L + 0.3963377774f * a + 0.2158037573f * b;
  float m_ = L - 0.1055613458f * a - 0.0638541728f * b;
  float s_ = L - 0.0894841775f * a - 1.2914855480f * b;
  // Cubing undoes the cube root taken in lms_to_oklab and keeps the sign.
  return {l_ * l_ * l_, m_ * m_ * m_, s_ * s_ * s_};
}

V3 oklab_to_linear(float L, float a, float b) {
  auto [l, m, s] = oklab_lms(L, a, b);
  return {4.0767416621f * l - 3.3077115913f * m + 0.2309699292f * s,
          -1.2684380046f * l + 2.6097574011f * m - 0.3413193965f * s,
          -0.0041960863f * l - 0.7034186147f * m + 1.7076147010f * s};
}

V3 oklch_to_oklab(float L, float C, float h) {
  // A negative chroma counts as zero; otherwise it would point to the opposite hue.
  float c = std::fmax(C, 0.f);
  float rad = h * 0.017453292f;
  return {L, c * std::cos(rad), c * std::sin(rad)};
}

V3 oklab_to_oklch(float L, float a, float b) {
  float c = std::fmax(std::hypot(a, b), 0.f);
  // Negating both arguments and adding half a turn gives a range from 0 to 360 instead of -180 to
  // 180. For a = 0 and b = 1, atan2 returns -90 degrees and the hue is 90.
  float h = (std::atan2(-b, -a) + 3.1415927f) * 57.29578f;
  return {L, c, h};
}

// HSL or HSV to encoded sRGB.
V3 hue_to_rgb(bool hsv, float h, float s, float lv) {
  float H = h - 360.f * std::floor(h / 360.f);
  // A tiny negative hue can round up to exactly 360 in single precision. That case, like a
  // subnormal one, counts as hue 0, which keeps hp below 6.
  float hp = (std::fpclassify(H) == FP_SUBNORMAL || H >= 360.f) ? 0.f : H / 60.f;
  float c, m;
  if (hsv) {
    // c is the spread between the largest and smallest channel, and m is the smallest, added back
    // to all three at the end.
    c = s * lv;
    m = lv - c;
  } else {
    c = (1.f - std::fabs(2.f * lv - 1.f)) * s;
    m = lv - c / 2.f;
  }
  // x is the middle channel, which rises and falls between 0 and c within each pair of sectors.
  // For hue 90 with full saturation and value, hp is 1.5 and x is 0.5, so the result is (0.5, 1,
  // 0).
  float x = c * (1.f - std::fabs(hp - 2.f * std::floor(hp / 2.f) - 1.f));
  V3 o;
  if (hp >= 0.f && hp < 1.f) o = {c, x, 0};
  else if (hp >= 1.f && hp < 2.f) o = {x, c, 0};
  else if (hp >= 2.f && hp < 3.f) o = {0, c, x};
  else if (hp >= 3.f && hp < 4.f) o = {0, x, c};
  else if (hp >= 4.f && hp < 5.f) o = {x, 0, c};
  else o = {c, 0, x};
  return {o[0] + m, o[1] + m, o[2] + m};
}

// Encoded sRGB to (hue, saturation, lightness or value).
V3 rgb_to_hue(bool hsv, float r, float g, float b) {
  // Negative channels, possible since the input is unclamped, are raised to zero before the
  // extremes are compared.
  r = std::fmax(r, 0.f);
  g = std::fmax(g, 0.f);
  b = std::fmax(b, 0.f);
  float mx, mn, diff, off;
  // off is the sector where the largest channel sits: 0 for red, 2 for green, 4 for blue. When b
  // exceeds the current maximum, mn already holds the smaller of r and g, so it stays.
  if (r > g) {
    mx = r, mn = g, diff = g - b, off = 0;
  } else {
    mx = g, mn = r, diff = b - r, off = 2;
  }
  if (b > mx) {
    mx = b, diff = r - g, off = 4;
  } else {
    mn = std::fmin(b, mn);
  }
  float hue = 0, sat = 0;
  float d = mx - mn;
  // Grey has no spread and keeps hue 0 without a division by zero. The hue may come out negative:
  // (1, 0, 0.5) gives 60 × -0.5 = -30, which hue_vec later reads as 330.
  if (mx != mn) hue = 60.f * (diff / d + off);
  if (hsv) {
    if (mx != mn) sat = d / mx;
    return {hue, sat, mx};
  }
  float sum = mx + mn;
  // The divisor is the largest spread possible at this lightness, which shrinks towards both black
  // and white.
  if (mx != mn) sat = sum > 1.f ? d / (2.f - sum) : d / sum;
  return {hue, sat, sum / 2.f};
}

// True for zero, subnormal, infinite and NaN values; to_hue_space uses it to avoid dividing by
// them.
bool unusable(float x) { return !std::isnormal(x); }

float luminance(float r, float g, float b) { return 0.2126729f * r + 0.7151522f * g + 0.0721750f * b; }

V3 rgb_to_cmy_k(float r, float g, float b, float& k) {
  k = 1.f - std::fmax(std::fmax(r, g), b);
  // Pure black would divide by zero below. Otherwise the ink shares are relative to what black
  // leaves: (0.5, 0.25, 0) has k = 0.5 and gives (0, 0.5, 1).
  if (k == 1.f) return {0, 0, 0};
  return {(1.f - r - k) / (1.f - k), (1.f - g - k) / (1.f - k), (1.f - b - k) / (1.f - k)};
}

// Encoded sRGB of any kind, unclamped, with its alpha.
std::array<float, 4> rgb_unclamped(const ProcessColor& c) {
  // Luma keeps its alpha in slot 1 and the other kinds with alpha keep it in slot 3. In CMYK slot
  // 3 is the black ink, and to_rgba supplies an alpha of 1.
  switch (c.kind()) {
    case ProcessKind::Luma: return {c[0], c[0], c[0], c[1]};
    case ProcessKind::Rgb: return {c[0], c[1], c[2], c[3]};
    case ProcessKind::LinearRgb: return {encode(c[0]), encode(c[1]), encode(c[2]), c[3]};
    case ProcessKind::Oklab: {
      V3 l = oklab_to_linear(c[0], c[1], c[2]);
      return {encode(l[0]), encode(l[1]), encode(l[2]), c[3]};
    }
    case ProcessKind::Oklch: {
      V3 o = oklch_to_oklab(c[0], c[1], c[2]);
      V3 l = oklab_to_linear(o[0], o[1], o[2]);
      return {encode(l[0]), encode(l[1]), encode(l[2]), c[3]};
    }
    case ProcessKind::Cmyk: return c.as_cmyk().to_rgba();
    case ProcessKind::Hsl:
    case ProcessKind::Hsv: {
      V3 o = hue_to_rgb(c.kind() == ProcessKind::Hsv, c[0], c[1], c[2]);
      return {o[0], o[1], o[2], c[3]};
    }
  }
  return {};
}

std::array<float, 4> clamp4(std::array<float, 4> v) {
  for (float& x : v) x = clamp01(x);
  return v;
}

// Oklab of any kind, unclamped, with its alpha.
std::array<float, 4> oklab_unclamped(const ProcessColor& c) {
  switch (c.kind()) {
    case ProcessKind::Oklab: return {c[0], c[1], c[2], c[3]};
    case ProcessKind::Oklch: {
      V3 o = oklch_to_oklab(c[0], c[1], c[2]);
      return {o[0], o[1], o[2], c[3]};
    }
    case ProcessKind::Luma: {
      // Grey is the D65 white point scaled by its linear luminance, so X and Z follow from y and
      // go straight to cone values without passing through RGB.
      float y = decode(c[0]);
      float x = 0.95047f * y, z = 1.08883f * y;
      V3 o = lms_to_oklab(0.8190224f * x + 0.36190626f * y - 0.12887378f * z,
                          0.03298367f * x + 0.92928684f * y + 0.03614467f * z,
                          0.0481772f * x + 0.26423952f * y + 0.63354784f * z);
      return {o[0], o[1], o[2], c[1]};
    }
    case ProcessKind::LinearRgb: {
      V3 o = linear_to_oklab(c[0], c[1], c[2]);
      return {o[0], o[1], o[2], c[3]};
    }
    default: {  // sRGB, CMYK, HSL, HSV go through encoded sRGB
      auto e = rgb_unclamped(c);
      V3 o = linear_to_oklab(decode(e[0]), decode(e[1]), decode(e[2]));
      return {o[0], o[1], o[2], e[3]};
    }
  }
}

// NaN is printed as 0%.
std::string pct(float x) { return format_float(std::isnan(x) ? 0.0 : double(x) * 100.0, 2, false, "%"); }
std::string num(float x) { return format_float(double(x), 3, false, ""); }
std::string deg(float h) { return format_float(hue_angle(h).to_deg(), 2, false, "deg"); }
std::string f32(float x) { return fmt::format("{}", x); }
std::string angle_debug(float h) { return layout::debug(hue_angle(h)); }

// Lightening and darkening of one lightness channel.
float lighten_ch(float v, float a) {
  // A positive amount covers that share of the way up to 1, and a negative one that share of the
  // way down to 0. For v = 0.4, an amount of 0.5 gives 0.7 and -0.5 gives 0.2.
  float d = a >= 0.f ? 1.f - v : v;
  return clamp01(v + std::fmax(d, 0.f) * a);
}
float darken_ch(float v, float a) {
  float d = a <= 0.f ? 1.f - v : v;
  return clamp01(v - std::fmax(d, 0.f) * a);
}

ProcessColorSpace own_space(ProcessKind k) {
  // Indexed by ProcessKind, whose order differs from that of ProcessColorSpace: luma comes first
  // among the kinds but fourth in debug_name's list. The two numbers must not be cast into each
  // other.
  static constexpr ProcessColorSpace table[] = {
      ProcessColorSpace::D65Gray, ProcessColorSpace::Oklab, ProcessColorSpace::Oklch, ProcessColorSpace::Srgb,
      ProcessColorSpace::LinearRgb, ProcessColorSpace::Cmyk, ProcessColorSpace::Hsl, ProcessColorSpace::Hsv};
  return table[size_t(k)];
}

bool is_hue_space(ProcessColorSpace s) {
  return s == ProcessColorSpace::Oklch || s == ProcessColorSpace::Hsl || s == ProcessColorSpace::Hsv;
}

}  // namespace

uint8_t unit_to_byte(float v) {
  float x = std::round(v * 255.f);
  // NaN and out-of-range values are settled before the cast, because converting them to uint8_t is
  // undefined. round takes halves away from zero, so 0.5 becomes 127.5 and then 128.
  if (std::isnan(x) || x < 0.f) return 0;
  if (x > 255.f) return 255;
  return uint8_t(x);
}

Angle hue_as_angle(float h) { return hue_angle(h); }

std::string_view debug_name(ProcessColorSpace s) {
  static constexpr std::string_view names[] = {"Oklab", "Oklch", "Srgb", "D65Gray", "LinearRgb", "Hsl", "Hsv", "Cmyk"};
  return names[size_t(s)];
}

// ---- Readers.

std::optional<float> ProcessColor::alpha() const {
  // CMYK has no alpha, so callers must check the kind or the optional before reading the value.
  if (kind_ == ProcessKind::Cmyk) return std::nullopt;
  return kind_ == ProcessKind::Luma ? c_[1] : c_[3];
}

ProcessColorSpace ProcessColor::space() const { return own_space(kind_); }

// Gives a uniform view for mixing and comparing: luma repeats its grey in three slots with alpha
// in the fourth, and hues are brought into one turn. For CMYK the fourth slot is black.
std::array<float, 4> ProcessColor::to_vec4() const {
  switch (kind_) {
    case ProcessKind::Luma: return {c_[0], c_[0], c_[0], c_[1]};
    case ProcessKind::Oklch: return {c_[0], c_[1], hue_vec(c_[2]), c_[3]};
    case ProcessKind::Hsl:
    case ProcessKind::Hsv: return {hue_vec(c_[0]), c_[1], c_[2], c_[3]};
    default: return c_;
  }
}

std::array<uint8_t, 4> ProcessColor::to_vec4_u8() const {
  auto v = to_vec4();
  return {to_u8(v[0]), to_u8(v[1]), to_u8(v[2]), to_u8(v[3])};
}

bool operator==(const ProcessColor& a, const ProcessColor& b) {
  // Colours of different kinds are never equal, even when they would look the same.
  if (a.kind_ != b.kind_) return false;
  const auto &x = a.c_, &y = b.c_;
  switch (a.kind_) {
    case ProcessKind::Luma: return to_u8(x[0]) == to_u8(y[0]);
    // RGB compares as bytes, so 0.5 and 0.501 are equal because both round to 128. The kinds below
    // compare as floats.
    case ProcessKind::Rgb: return a.to_vec4_u8() == b.to_vec4_u8();
    case ProcessKind::Oklch:
      // The wrapped form makes hue 0 equal to hue 360.
      return x[0] == y[0] && x[1] == y[1] && hue_cmp(x[2]) == hue_cmp(y[2]) && x[3] == y[3];
    case ProcessKind::Hsl:
    case ProcessKind::Hsv:
      return hue_cmp(x[0]) == hue_cmp(y[0]) && x[1] == y[1] && x[2] == y[2] && x[3] == y[3];
    default: return x[0] == y[0] && x[1] == y[1] && x[2] == y[2] && x[3] == y[3];
  }
}

// ---- Conversions.

ProcessColor ProcessColor::to_rgb() const {
  if (kind_ == ProcessKind::Rgb) return *this;
  auto v = rgb_unclamped(*this);
  // Linear RGB alone keeps its out-of-range values here; the other kinds are limited to 0 to 1.
  if (kind_ != ProcessKind::LinearRgb) v = clamp4(v);
  return rgb(v[0], v[1], v[2], v[3]);
}

ProcessColor ProcessColor::to_linear_rgb() const {
  switch (kind_) {
    case ProcessKind::LinearRgb: return *this;
    case ProcessKind::Oklab:
    case ProcessKind::Oklch: {
      auto o = oklab_unclamped(*this);
      V3 l = oklab_to_linear(o[0], o[1], o[2]);
      auto v = clamp4({l[0], l[1], l[2], o[3]});
      return linear_rgb(v[0], v[1], v[2], v[3]);
    }
    case ProcessKind::Hsl:
    case ProcessKind::Hsv: {
      // HSL and HSV are limited while still encoded, before decode, unlike the default branch,
      // which limits the linear result.
      auto e = clamp4(rgb_unclamped(*this));
      return linear_rgb(decode(e[0]), decode(e[1]), decode(e[2]), e[3]);
    }
    default: {  // luma, sRGB, CMYK: decode, then clamp
      auto e = rgb_unclamped(*this);
      auto v = clamp4({decode(e[0]), decode(e[1]), decode(e[2]), e[3]});
      return linear_rgb(v[0], v[1], v[2], v[3]);
    }
  }
}

ProcessColor ProcessColor::to_oklab() const {
  if (kind_ == ProcessKind::Oklab) return *this;
  auto o = oklab_unclamped(*this);
  // Lightness and alpha are limited, but a and b pass through because they are signed and have no
  // fixed end.
  return oklab(clamp01(o[0]), o[1], o[2], clamp01(o[3]));
}

ProcessColor ProcessColor::to_oklch() const {
  if (kind_ == ProcessKind::Oklch) return *this;
  auto o = oklab_unclamped(*this);
  V3 l = oklab_to_oklch(o[0], o[1], o[2]);
  return oklch(clamp01(l[0]), l[1], l[2], clamp01(o[3]));
}

namespace {
// HSL and HSV share their paths: `hsv` selects the target.
ProcessColor to_hue_space(const ProcessColor& c, bool hsv) {
  ProcessKind target = hsv ? ProcessKind::Hsv : ProcessKind::Hsl;
  if (c.kind() == target) return c;
  // The hue is passed on as it is, and the other channels are limited on the way into the new
  // colour.
  auto make = [&](float h, float s, float lv, float a) {
    return hsv ? ProcessColor::hsv(h, clamp01(s), clamp01(lv), clamp01(a))
               : ProcessColor::hsl(h, clamp01(s), clamp01(lv), clamp01(a));
  };
  if (c.kind() == ProcessKind::Luma) return make(0, 0, c[0], c[1]);
  if (c.kind() == ProcessKind::Hsl || c.kind() == ProcessKind::Hsv) {
    float s = c[1], lv = c[2];
    if (hsv) {  // from HSL
      // t is the saturation times the distance from the lightness to the nearer end, so value is
      // the largest channel. Lightness 0.5 with saturation 1 gives t = 0.5, value 1 and saturation
      // 2 × 0.5 / 1 = 1.
      float t = lv < 0.5f ? s * lv : s * (1.f - lv);
      float value = lv + t;
      return make(c[0], unusable(value) ? 0.f : 2.f * t / value, value, c[3]);
    }
    // x is twice the lightness. Saturation 1 with value 1 gives x = 1, div = 1, saturation 1 and
    // lightness 0.5. Black and white leave an unusable divisor and get saturation 0.
    float x = (2.f - s) * lv;
    float div = x < 1.f ? x : 2.f - x;
    float sat = (unusable(lv) || unusable(div)) ? 0.f : s * lv / div;
    return make(c[0], sat, x / 2.f, c[3]);
  }
  auto e = rgb_unclamped(c);
  V3 h = rgb_to_hue(hsv, e[0], e[1], e[2]);
  return make(h[0], h[1], h[2], e[3]);
}
}  // namespace

ProcessColor ProcessColor::to_hsl() const { return to_hue_space(*this, false); }
ProcessColor ProcessColor::to_hsv() const { return to_hue_space(*this, true); }

ProcessColor ProcessColor::to_cmyk() const {
  float k = 0;
  switch (kind_) {
    case ProcessKind::Cmyk: return *this;
    case ProcessKind::Luma: {
      // Grey is printed with four inks in fixed proportions. White has t = 0 and uses no ink,
      // while black uses the full listed shares.
      float t = 1.f - c_[0];
      return cmyk(0.75f * t, 0.68f * t, 0.67f * t, 0.90f * t);
    }
    case ProcessKind::Rgb:
    case ProcessKind::LinearRgb: {
      // RGB and linear RGB go in unclamped, while the default branch limits its values first.
      auto e = rgb_unclamped(*this);
      V3 cmy = rgb_to_cmy_k(e[0], e[1], e[2], k);
      // Black needs its own case because rgb_to_cmy_k returns early with k equal to 1.
      return k == 1.f ? cmyk(0, 0, 0, 1) : cmyk(cmy[0], cmy[1], cmy[2], k);
    }
    default: {
      auto e = clamp4(rgb_unclamped(*this));
      V3 cmy = rgb_to_cmy_k(e[0], e[1], e[2], k);
      return k == 1.f ? cmyk(0, 0, 0, 1) : cmyk(cmy[0], cmy[1], cmy[2], k);
    }
  }
}

ProcessColor ProcessColor::to_luma() const {
  float y;
  switch (kind_) {
    case ProcessKind::Luma: return *this;
    case ProcessKind::LinearRgb: y = luminance(c_[0], c_[1], c_[2]); break;
    case ProcessKind::Oklab:
    case ProcessKind::Oklch: {
      auto o = oklab_unclamped(*this);
      auto [l, m, s] = oklab_lms(o[0], o[1], o[2]);
      // Takes luminance directly from the cone values, so Oklab and Oklch colours need no step
      // through RGB.
      y = -0.04057576f * l + 1.1122868f * m - 0.07171106f * s;
      break;
    }
    default: {
      auto e = rgb_unclamped(*this);
      y = luminance(decode(e[0]), decode(e[1]), decode(e[2]));
    }
  }
  // The grey level is stored encoded, hence encode on the linear luminance. The result is opaque
  // whatever alpha the source had.
  return luma(clamp01(encode(y)), 1.f);
}

ProcessColor ProcessColor::to_space(ProcessColorSpace s) const {
  switch (s) {
    case ProcessColorSpace::Oklab: return to_oklab();
    case ProcessColorSpace::Oklch: return to_oklch();
    case ProcessColorSpace::Srgb: return to_rgb();
    case ProcessColorSpace::D65Gray: return to_luma();
    case ProcessColorSpace::LinearRgb: return to_linear_rgb();
    case ProcessColorSpace::Hsl: return to_hsl();
    case ProcessColorSpace::Hsv: return to_hsv();
    case ProcessColorSpace::Cmyk: return to_cmyk();
  }
  return *this;
}

// ---- Adjustments.

ProcessColor ProcessColor::lighten(Ratio factor) const {
  float a = float(factor.get());
  ProcessColor o = *this;
  switch (kind_) {
    case ProcessKind::Cmyk:
      // Lightening scales down each ink, black included: 0.8 at 25% becomes 0.6.
      for (float& c : o.c_) c = clamp01(c - c * a);
      break;
    case ProcessKind::Rgb:
    case ProcessKind::LinearRgb:
      for (int i = 0; i < 3; ++i) o.c_[i] = lighten_ch(c_[i], a);
      break;
    case ProcessKind::Hsl:
    case ProcessKind::Hsv: o.c_[2] = lighten_ch(c_[2], a); break;
    // Luma, Oklab and Oklch carry their lightness in slot 0, and alpha stays as it was.
    default: o.c_[0] = lighten_ch(c_[0], a);
  }
  return o;
}

ProcessColor ProcessColor::darken(Ratio factor) const {
  float a = float(factor.get());
  ProcessColor o = *this;
  switch (kind_) {
    case ProcessKind::Cmyk:
      // Moves each ink towards full coverage: 0.8 at 25% becomes 0.8 + 0.25 × 0.2 = 0.85.
      for (float& c : o.c_) c = clamp01(c + a * (1.f - c));
      break;
    case ProcessKind::Rgb:
    case ProcessKind::LinearRgb:
      for (int i = 0; i < 3; ++i) o.c_[i] = darken_ch(c_[i], a);
      break;
    case ProcessKind::Hsl:
    case ProcessKind::Hsv: o.c_[2] = darken_ch(c_[2], a); break;
    default: o.c_[0] = darken_ch(c_[0], a);
  }
  return o;
}

namespace {
SourceResult<ProcessColor> change_saturation(const ProcessColor& c, Span span, Ratio factor, bool up) {
  // Grey has no hue to strengthen, so it is refused with a hint and not silently returned.
  if (c.kind() == ProcessKind::Luma) {
    return diag::at(span, HintedString(up ? "cannot saturate grayscale color" : "cannot desaturate grayscale color")
                              .with_hint("try converting your color to RGB first"));
  }
  float a = float(factor.get());
  auto step = [&](const ProcessColor& h) {
    float s = up ? lighten_ch(h[1], a) : darken_ch(h[1], a);
    return h.kind() == ProcessKind::Hsl ? ProcessColor::hsl(h[0], s, h[2], h[3]) : ProcessColor::hsv(h[0], s, h[2], h[3]);
  };
  if (c.kind() == ProcessKind::Hsl || c.kind() == ProcessKind::Hsv) return step(c);
  // Colours of other kinds take a round trip through HSV and come back in their own space; HSL and
  // HSV are changed in place.
  return step(c.to_hsv()).to_space(c.space());
}
}  // namespace

SourceResult<ProcessColor> ProcessColor::saturate(Span span, Ratio factor) const {
  return change_saturation(*this, span, factor, true);
}
SourceResult<ProcessColor> ProcessColor::desaturate(Span span, Ratio factor) const {
  return change_saturation(*this, span, factor, false);
}

// The result depends on the space chosen, as the channels are inverted there before the colour
// returns to its own space.
ProcessColor ProcessColor::negate(ProcessColorSpace s) const {
  ProcessColor c = to_space(s);
  auto& v = c.c_;
  switch (c.kind_) {
    case ProcessKind::Luma: v[0] = 1.f - v[0]; break;
    case ProcessKind::Oklab: v = {1.f - v[0], -v[1], -v[2], v[3]}; break;
    // The hue turns by half a circle: 90 becomes 270. Wrapping first keeps the result in the range
    // above 0 and up to 360.
    case ProcessKind::Oklch: v = {1.f - v[0], v[1], wrap_half(v[2]) + 180.f, v[3]}; break;
    case ProcessKind::Rgb:
    case ProcessKind::LinearRgb: v = {1.f - v[0], 1.f - v[1], 1.f - v[2], v[3]}; break;
    // The three colour inks are inverted and black is kept.
    case ProcessKind::Cmyk: v = {1.f - v[0], 1.f - v[1], 1.f - v[2], v[3]}; break;
    case ProcessKind::Hsl:
    case ProcessKind::Hsv: v[0] = wrap_half(v[0]) + 180.f; break;
  }
  return c.to_space(space());
}

// ---- Text forms.

StrResult<ProcessColor> ProcessColor::from_str(std::string_view text) {
  if (!text.empty() && text[0] == '#') text.remove_prefix(1);
  auto digit = [](char ch) -> int {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
  };
  for (char ch : text) {
    // Characters are checked before the length, so a string that is both too long and not
    // hexadecimal reports the letters.
    if (digit(ch) < 0) return std::string("color string contains non-hexadecimal letters");
  }
  // Alpha starts at 255, so the three- and six-digit forms are opaque.
  std::array<uint8_t, 4> bytes{255, 255, 255, 255};
  size_t n = text.size();
  if (n == 3 || n == 4) {
    // Multiplying by 17 doubles the digit: "a" is 10 and becomes 170, the same as "aa".
    for (size_t i = 0; i < n; ++i) bytes[i] = uint8_t(17 * digit(text[i]));
  } else if (n == 6 || n == 8) {
    for (size_t i = 0; i < n / 2; ++i) bytes[i] = uint8_t(16 * digit(text[2 * i]) + digit(text[2 * i + 1]));
  } else {
    return std::string("color string has wrong length");
  }
  auto f = [](uint8_t b) { return float(b) / 255.f; };
  return rgb(f(bytes[0]), f(bytes[1]), f(bytes[2]), f(bytes[3]));
}

std::string ProcessColor::to_hex() const {
  ProcessColor c = to_rgb();
  uint8_t b[4];
  for (int i = 0; i < 4; ++i) {
    // The caps on both sides are needed because a linear RGB colour can leave to_rgb with values
    // outside 0 to 1. fmin also turns NaN into 255.
    float x = std::fmin(c.c_[i] * 255.f, 255.f);
    // Under the default rounding mode this takes halves to the even number, unlike unit_to_byte:
    // 2.5 becomes 2 here and 3 there.
    x = std::nearbyint(x);
    b[i] = x < 0.f ? 0 : uint8_t(x);
  }
  std::string out = fmt::format("#{:02x}{:02x}{:02x}", b[0], b[1], b[2]);
  // An opaque colour gets the six-digit form. The test is on the rounded byte, so an alpha of
  // 0.999 is left out too.
  if (b[3] != 255) out += fmt::format("{:02x}", b[3]);
  return out;
}

std::string ProcessColor::repr() const {
  const auto& v = c_;
  auto with_alpha = [&](std::string head, std::string body, float alpha) {
    // Alpha is left out just when it is exactly 1.
    if (alpha == 1.f) return head + "(" + body + ")";
    return head + "(" + body + ", " + pct(alpha) + ")";
  };
  switch (kind_) {
    case ProcessKind::Luma: return with_alpha("luma", pct(v[0]), v[1]);
    case ProcessKind::Oklab: return with_alpha("oklab", pct(v[0]) + ", " + num(v[1]) + ", " + num(v[2]), v[3]);
    case ProcessKind::Oklch: return with_alpha("oklch", pct(v[0]) + ", " + num(v[1]) + ", " + deg(v[2]), v[3]);
    case ProcessKind::Rgb: return "rgb(" + repr_str(to_hex()) + ")";
    case ProcessKind::LinearRgb:
      return with_alpha("color.linear-rgb", pct(v[0]) + ", " + pct(v[1]) + ", " + pct(v[2]), v[3]);
    case ProcessKind::Cmyk: return "cmyk(" + pct(v[0]) + ", " + pct(v[1]) + ", " + pct(v[2]) + ", " + pct(v[3]) + ")";
    case ProcessKind::Hsl: return with_alpha("color.hsl", deg(v[0]) + ", " + pct(v[1]) + ", " + pct(v[2]), v[3]);
    case ProcessKind::Hsv: return with_alpha("color.hsv", deg(v[0]) + ", " + pct(v[1]) + ", " + pct(v[2]), v[3]);
  }
  return {};
}

std::string ProcessColor::debug() const {
  static constexpr std::string_view names[] = {"Luma", "Oklab", "Oklch", "Rgb", "LinearRgb", "Cmyk", "Hsl", "Hsv"};
  const auto& v = c_;
  std::string parts;
  switch (kind_) {
    case ProcessKind::Luma: parts = f32(v[0]) + ", " + f32(v[1]); break;
    case ProcessKind::Oklch:
      parts = f32(v[0]) + ", " + f32(v[1]) + ", " + angle_debug(v[2]) + ", " + f32(v[3]);
      break;
    case ProcessKind::Hsl:
    case ProcessKind::Hsv:
      parts = angle_debug(v[0]) + ", " + f32(v[1]) + ", " + f32(v[2]) + ", " + f32(v[3]);
      break;
    default: parts = f32(v[0]) + ", " + f32(v[1]) + ", " + f32(v[2]) + ", " + f32(v[3]);
  }
  // The names follow the order of ProcessKind, so a new kind has to be added at the matching
  // place.
  return std::string(names[size_t(kind_)]) + "(" + parts + ")";
}

// ---- Spot colours.

SpotColorant::SpotColorant(std::optional<SpotColorantName> name, ProcessColor fallback)
    : rec_(foundations::Arc<Record>::make(std::move(name), fallback)) {}

StrResult<SpotColor> SpotColorant::tint(double t) const {
  if (t < 0) return std::string("spot color tint must be positive");
  if (t > 1) return std::string("spot color tint must not exceed 100%");
  // Builds a colorant with its own record from the same name and fallback; operator== still finds
  // it equal through those contents.
  return SpotColor(SpotColorant(name(), fallback()), t);
}

std::string SpotColorant::name_repr() const {
  const auto& n = name();
  if (!n) return "none";
  // The special name is quoted like a custom one, while a missing name prints as a bare none.
  return repr_str(n->all ? std::string_view("all") : n->text.view());
}

std::string SpotColorant::repr() const { return "color.spot(" + name_repr() + ", " + fallback().repr() + ")"; }

std::string SpotColorant::debug() const {
  const auto& n = name();
  std::string name_text = !n ? "None" : n->all ? "Some(All)" : "Some(Custom(" + repr_str(n->text.view()) + "))";
  return "SpotColorant { name: " + name_text + ", fallback: " + fallback().debug() + " }";
}

bool operator==(const SpotColorant& a, const SpotColorant& b) {
  // Sharing a record settles equality at once; separate records are compared by name and fallback.
  return a.same_record(b) || (a.name() == b.name() && a.fallback() == b.fallback());
}

// A full tint gives the fallback unchanged, and a tint of 0.25 lightens it by 75%.
ProcessColor SpotColor::process_equivalent() const { return colorant.fallback().lighten(Ratio::of(1.0 - tint)); }

std::string SpotColor::repr() const {
  return colorant.repr() + ".tint(" + format_float(100.0 * tint, 2, false, "%") + ")";
}

std::string ColorSpace::debug(bool pretty) const {
  std::string head = process() ? "Process" : "Spot";
  std::string payload = process() ? std::string(debug_name(*process())) : spot()->debug();
  if (pretty) return head + "(\n    " + payload + ",\n)";
  return head + "(" + payload + ")";
}

// ---- Whole colours.

ProcessColor Color::to_process() const {
  if (auto* p = process()) return *p;
  return spot()->process_equivalent();
}

ColorSpace Color::space() const {
  if (auto* p = process()) return p->space();
  return spot()->colorant;
}

HintedResult<Color> Color::to_space(const ColorSpace& s) const {
  // A spot colour can go to a process space through its tinted fallback. The way back does not
  // exist, since a process colour has no colorant.
  if (auto* p = s.process()) return Color(to_process().to_space(*p));
  const SpotColorant& target = *s.spot();
  const SpotColor* sc = spot();
  if (!sc) {
    return diag::fail(HintedString("cannot convert process color to spot colorant space")
                          .with_hint("process color cannot be expressed in spot colorant `" + target.name_repr() + "`")
                          .with_hint("try converting the spot color to the process space instead"));
  }
  if (sc->colorant == target) return *this;
  return diag::fail(HintedString("cannot convert spot color to different spot colorant")
                        .with_hint("colorant of the color is `" + sc->colorant.name_repr() + "`")
                        .with_hint("colorant of the color space is `" + target.name_repr() + "`"));
}

Color Color::lighten(Ratio factor) const {
  if (auto* p = process()) return p->lighten(factor);
  double t = spot()->tint;
  // Less tint means a lighter colour: 0.8 at 25% gives 0.6. clamp passes NaN through, so the next
  // line turns it into 0.
  double r = std::clamp(t - t * factor.get(), 0.0, 1.0);
  return SpotColor(spot()->colorant, std::isnan(r) ? 0.0 : r);
}

Color Color::darken(Ratio factor) const {
  if (auto* p = process()) return p->darken(factor);
  double t = spot()->tint;
  // Covers a share of the way to full tint: 0.8 at 25% gives 0.85.
  double r = std::clamp(t + (1.0 - t) * factor.get(), 0.0, 1.0);
  return SpotColor(spot()->colorant, std::isnan(r) ? 0.0 : r);
}

SourceResult<Color> Color::saturate(Span span, Ratio factor) const {
  if (spot()) {
    return diag::at(span, HintedString("cannot saturate spot color").with_hint("try using the fallback color instead"));
  }
  auto r = process()->saturate(span, factor);
  if (!r) return diag::fail(std::move(r).error());
  return Color(*r);
}

SourceResult<Color> Color::desaturate(Span span, Ratio factor) const {
  if (spot()) {
    return diag::at(span,
                    HintedString("cannot desaturate spot color").with_hint("try using the fallback color instead"));
  }
  auto r = process()->desaturate(span, factor);
  if (!r) return diag::fail(std::move(r).error());
  return Color(*r);
}

HintedResult<Color> Color::negate(const std::optional<ColorSpace>& s) const {
  // Without a given space, a spot colour is negated as a tint of its own colorant and a process
  // colour in Oklab.
  ColorSpace target = s ? *s : spot() ? ColorSpace(spot()->colorant) : ColorSpace(ProcessColorSpace::Oklab);
  auto converted = to_space(target);
  if (!converted) return converted;
  Color negated = *converted;
  if (auto* sc = negated.spot()) {
    double t = 1.0 - sc->tint;
    negated = SpotColor(sc->colorant, std::isnan(t) ? 0.0 : t);
  } else {
    const ProcessColor& p = *negated.process();
    // The colour is already in the target space, so the conversions inside negate have nothing to
    // do.
    negated = p.negate(p.space());
  }
  // The result returns to the space the colour came from, and an error from that conversion
  // reaches the caller.
  return negated.to_space(space());
}

SourceResult<Color> Color::rotate(Span span, Angle angle, ProcessColorSpace s) const {
  if (!is_hue_space(s)) return diag::at(span, HintedString("this color space does not support hue rotation"));
  ProcessColor c = to_process().to_space(s);
  // The angle is held in radians and the hue channels in degrees. The sum may pass 360, which the
  // hue readers wrap.
  float add = float(angle.get() / kRadPerDeg);
  ProcessColor turned = s == ProcessColorSpace::Oklch ? ProcessColor::oklch(c[0], c[1], c[2] + add, c[3])
                        : s == ProcessColorSpace::Hsl ? ProcessColor::hsl(c[0] + add, c[1], c[2], c[3])
                                                      : ProcessColor::hsv(c[0] + add, c[1], c[2], c[3]);
  auto r = Color(turned).to_space(space());
  if (!r) return diag::at(span, r.error());
  return *r;
}

StrResult<Color> Color::scale_alpha(Ratio scale) const {
  if (spot()) return std::string("spot colors do not have an alpha component");
  const ProcessColor& p = *process();
  if (p.kind() == ProcessKind::Cmyk) return std::string("CMYK does not have an alpha component");
  float a = float(scale.get());
  float alpha = *p.alpha();
  // A positive scale moves alpha towards opaque and a negative one towards clear, each by a share
  // of the way left. From 0.6, a scale of 0.5 gives 0.8 and -0.5 gives 0.3.
  float d = scale.get() > 0 ? 1.f - alpha : alpha;
  float na = clamp01(alpha + d * a);
  switch (p.kind()) {
    case ProcessKind::Luma: return Color(ProcessColor::luma(p[0], na));
    case ProcessKind::Oklab: return Color(ProcessColor::oklab(p[0], p[1], p[2], na));
    case ProcessKind::Oklch: return Color(ProcessColor::oklch(p[0], p[1], p[2], na));
    case ProcessKind::Rgb: return Color(ProcessColor::rgb(p[0], p[1], p[2], na));
    case ProcessKind::LinearRgb: return Color(ProcessColor::linear_rgb(p[0], p[1], p[2], na));
    case ProcessKind::Hsl: return Color(ProcessColor::hsl(p[0], p[1], p[2], na));
    default: return Color(ProcessColor::hsv(p[0], p[1], p[2], na));
  }
}

StrResult<Color> Color::transparentize(Ratio scale) const { return scale_alpha(Ratio::of(-scale.get())); }

HintedResult<Color> Color::mix(std::span<const WeightedColor> colors, const std::optional<ColorSpace>& given) {
  std::optional<ColorSpace> space = given;
  if (!space) space = automatic_space(colors, [](const WeightedColor& wc) -> const Color& { return wc.color; });
  const ProcessColorSpace* ps = space->process();
  bool hue_based = ps && is_hue_space(*ps);
  // With three or more hues there is no single shorter way round the circle to choose.
  if (hue_based && colors.size() > 2) return diag::fail(HintedString("cannot mix more than two colors in a hue-based space"));

  auto vec = [&](const Color& c) -> std::array<float, 4> {
    if (auto* sc = c.spot()) {
      // A tint fills all four slots so that the same summing loop serves spot colours; slot 0 is
      // read at the end.
      float t = float(sc->tint);
      return {t, t, t, t};
    }
    return c.process()->to_vec4();
  };
  std::array<float, 4> sum{0, 0, 0, 0};
  float total = 0;
  std::array<float, 4> hues{};  // hue of each of two colours, for the hue rule
  size_t hue_index = ps && *ps == ProcessColorSpace::Oklch ? 2 : 0;
  size_t i = 0;
  for (const WeightedColor& wc : colors) {
    // Each colour is converted before it is summed, so the slots of v mean the same thing for all
    // of them.
    auto converted = wc.color.to_space(*space);
    if (!converted) return diag::fail(std::move(converted).error());
    auto v = vec(*converted);
    float w = float(wc.weight);
    for (int k = 0; k < 4; ++k) sum[k] += v[k] * w;
    total += w;
    if (i < 2) hues[i] = v[hue_index];
    ++i;
  }
  // Written as a negation so that a NaN total is refused too. An empty list has a total of 0 and
  // ends here as well.
  if (!(total > 0.f)) return diag::fail(HintedString("sum of weights must be positive"));
  std::array<float, 4> m;
  for (int k = 0; k < 4; ++k) m[k] = sum[k] / total;
  if (hue_based && colors.size() == 2) {
    float ha = hues[0], hb = hues[1];
    // Lifts the smaller hue by a full turn when the two are more than half a circle apart. Hues
    // 350 and 10 become 350 and 370, and equal weights give 360, where the plain mean would be
    // 180.
    if (std::fabs(ha - hb) > 180.f) (ha < hb ? ha : hb) += 360.f;
    m[hue_index] = (ha * float(colors[0].weight) + hb * float(colors[1].weight)) / total;
  }
  if (const SpotColorant* sc = space->spot()) {
    float t = m[0];
    double tint = std::isnan(t) ? 0.0 : std::clamp(double(t), 0.0, 1.0);
    return Color(SpotColor(SpotColorant(sc->name(), sc->fallback()), tint));
  }
  switch (*ps) {
    case ProcessColorSpace::Oklab: return Color(ProcessColor::oklab(m[0], m[1], m[2], m[3]));
    case ProcessColorSpace::Oklch: return Color(ProcessColor::oklch(m[0], m[1], m[2], m[3]));
    case ProcessColorSpace::Srgb: return Color(ProcessColor::rgb(m[0], m[1], m[2], m[3]));
    // to_vec4 repeats the grey in the first three slots, so slot 0 is the level and slot 3 the
    // alpha.
    case ProcessColorSpace::D65Gray: return Color(ProcessColor::luma(m[0], m[3]));
    case ProcessColorSpace::LinearRgb: return Color(ProcessColor::linear_rgb(m[0], m[1], m[2], m[3]));
    case ProcessColorSpace::Hsl: return Color(ProcessColor::hsl(m[0], m[1], m[2], m[3]));
    case ProcessColorSpace::Hsv: return Color(ProcessColor::hsv(m[0], m[1], m[2], m[3]));
    case ProcessColorSpace::Cmyk: return Color(ProcessColor::cmyk(m[0], m[1], m[2], m[3]));
  }
  return diag::fail(HintedString("sum of weights must be positive"));
}

std::string Color::repr() const { return process() ? process()->repr() : spot()->repr(); }

std::string Color::debug() const {
  if (auto* p = process()) return p->debug();
  return "SpotColor { colorant: " + spot()->colorant.debug() + ", tint: " + layout::debug(Ratio::of(spot()->tint)) +
         " }";
}

bool operator==(const Color& a, const Color& b) {
  if (a.is_spot() != b.is_spot()) return false;
  if (auto* p = a.process()) return *p == *b.process();
  return a.spot()->colorant == b.spot()->colorant && a.spot()->tint == b.spot()->tint;
}

bool Color::same_rendering(const Color& o) const {
  if (is_spot() != o.is_spot()) return false;
  if (auto* p = process()) {
    // Compares exact floats after wrapping hues, so it is stricter than operator== for RGB: two
    // colours that share bytes can still differ here.
    return p->kind() == o.process()->kind() && p->to_vec4() == o.process()->to_vec4();
  }
  return spot()->colorant == o.spot()->colorant && spot()->tint == o.spot()->tint;
}

// ---- Named colours.

std::span<const NamedColor> named_colors() {
  using P = ProcessColor;
  // The table is static, so the returned span stays valid for the whole run.
  static constexpr NamedColor table[] = {
      {"black", P::luma(0.f)},
      {"gray", P::luma(0.6666666f)},
      {"white", P::luma(1.f)},
      {"silver", P::luma(0.8666667f)},
      {"navy", P::rgb(0.f, 0.121569f, 0.247059f)},
      {"blue", P::rgb(0.f, 0.454902f, 0.85098f)},
      {"aqua", P::rgb(0.4980392f, 0.858823f, 1.f)},
      {"teal", P::rgb(0.223529f, 0.8f, 0.8f)},
      {"eastern", P::rgb(0.13725f, 0.615686f, 0.678431f)},
      {"purple", P::rgb(0.694118f, 0.05098f, 0.788235f)},
      {"fuchsia", P::rgb(0.941177f, 0.070588f, 0.745098f)},
      {"maroon", P::rgb(0.521569f, 0.078431f, 0.294118f)},
      {"red", P::rgb(1.f, 0.254902f, 0.211765f)},
      {"orange", P::rgb(1.f, 0.521569f, 0.105882f)},
      {"yellow", P::rgb(1.f, 0.8627451f, 0.f)},
      {"olive", P::rgb(0.239216f, 0.6f, 0.4392157f)},
      {"green", P::rgb(0.1803922f, 0.8f, 0.2509804f)},
      {"lime", P::rgb(0.0039216f, 1.f, 0.4392157f)},
  };
  return table;
}

// ---- Colour maps.

namespace {
#include "color_maps.inc"
}  // namespace

std::span<const ColorMap> color_maps() { return kMaps; }

}  // namespace lanyx_library::visualize
