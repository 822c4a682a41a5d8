/*
 * Turns lengths, ratios, angles and colours into CSS text and keeps declarations in a list sorted
 * by property name. A value passes through an `emit` overload into a `Writer`, which holds the
 * output string, a warning sink and a `failed` flag; `CalcWriter` joins the terms of a sum and
 * `CallWriter` the arguments of a colour function. `PropertiesBuilder` reports warnings at its
 * span and stores the text only if the writer did not fail, while `to_css` and `color_attr`
 * discard warnings and return what was written.
 */
#include "lanyx_html/css.hpp"

#include <algorithm>
#include <cmath>

#include "lanyx_library/engine.hpp"
#include "lanyx_library/foundations/repr.hpp"
#include "lanyx_library/visualize/color.hpp"

namespace lanyx_html::css {

using lanyx_library::visualize::ProcessColor;
using lanyx_library::visualize::ProcessKind;

// ---- Declarations.

namespace {
size_t lower_bound_of(std::span<const Properties::Entry> es, std::string_view name) {
  return size_t(std::lower_bound(es.begin(), es.end(), name,
                                 [](const Properties::Entry& e, std::string_view n) { return e.first < n; }) -
                es.begin());
}
}  // namespace

// Keeps `v_` sorted by name with each name held once: a repeated name has its value replaced, a
// new one is inserted at its sorted place. The binary search here and in `get` depends on that
// order, and so does the index-by-index `operator==`: pushing "width" then "color" gives the same
// list as the reverse.
void Properties::push(std::string_view name, Str value) {
  size_t at = lower_bound_of(v_.as_span(), name);
  if (at < v_.size() && v_[at].first == name) {
    v_.mut_at(at).second = std::move(value);
  } else {
    v_.insert(at, Entry{name, std::move(value)});
  }
}

// The pointer leads into `v_`, so it must not be kept across a later `push`.
const Str* Properties::get(std::string_view name) const {
  size_t at = lower_bound_of(v_.as_span(), name);
  return at < v_.size() && v_[at].first == name ? &v_[at].second : nullptr;
}

bool operator==(const Properties& a, const Properties& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a.v_[i].first != b.v_[i].first || a.v_[i].second.view() != b.v_[i].second.view()) return false;
  }
  return true;
}

std::string debug_text(const Properties& p) {
  std::string out = "Properties([";
  for (size_t i = 0; i < p.size(); ++i) {
    if (i) out += ", ";
    out += "(" + lanyx_library::foundations::repr_str(p.entries()[i].first) + ", " +
           lanyx_library::foundations::repr_str(p.entries()[i].second.view()) + ")";
  }
  return out + "])";
}

// ---- Numbers.

std::string number(double v, int precision) {
  // From 2^53 upwards a double has no fractional part, so there is nothing to round, and scaling a
  // huge value could overflow. Below that, 0.126 at precision 2 becomes 12.6, then 13, then 0.13.
  if (std::isfinite(v) && std::fabs(v) < 9007199254740992.0) {
    double scale = std::pow(10.0, precision);
    double r = std::round(v * scale) / scale;
    // Keep the sign of a value that rounds to zero.
    v = r == 0.0 ? std::copysign(0.0, v) : r;
  }
  return lanyx_library::foundations::plain_float(v);
}

// Text already in `out` stays there; a caller that must not use a partial value has to check
// `failed`.
void Writer::fail(std::string message) {
  sink.emit(lanyx_library::diag::HintedString(std::move(message)));
  failed = true;
}

namespace {
constexpr const char* kNotFinite = "CSS value must be finite";
double nan_as_zero(double v) { return std::isnan(v) ? 0.0 : v; }
}  // namespace

// ---- Calls.

void CallWriter::separate(bool slash) {
  // The first argument gets no separator, and the slash form sets off the alpha, as in "rgb(50% 0%
  // 0% / 25%)".
  if (count_ > 0) w_.out += slash ? " / " : " ";
  ++count_;
}

void CallWriter::ratio(double fraction, bool slash) {
  separate(slash);
  w_.out += css::number(nan_as_zero(fraction) * 100.0, 2) + "%";
}

void CallWriter::angle(Angle a, bool slash) {
  separate(slash);
  w_.out += css::number(nan_as_zero(a.get() / Angle::kRadPerDeg), 4) + "deg";
}

void CallWriter::number(double v, bool slash) {
  separate(slash);
  w_.out += css::number(v, 4);
}

// ---- Sums.

void CalcWriter::term(double v, int precision, std::string_view unit) {
  // Zero terms vanish, so a length of only 2.5pt has no em part. NaN is not equal to zero and
  // therefore reaches the finite check below.
  if (v == 0.0) return;
  if (!std::isfinite(v)) {
    w_.fail(kNotFinite);
    return;
  }
  if (terms_ == 0) {
    w_.out += number(v, precision);
  } else if (v < 0) {
    // The sign becomes the operator and the magnitude follows: 1.5em with -2.5pt reads "1.5em -
    // 2.5pt". A leading negative term keeps its own sign instead.
    w_.out += " - " + number(-v, precision);
  } else {
    w_.out += " + " + number(v, precision);
  }
  w_.out += unit;
  ++terms_;
}

void CalcWriter::sum(Em em) { term(em.get(), 4, "em"); }
void CalcWriter::sum(Abs abs) { term(abs.to_pt(), 4, "pt"); }
void CalcWriter::ratio(Ratio r) { term(r.get() * 100.0, 2, "%"); }

// Finishes the sum when the writer goes out of scope, since only then is the number of terms
// known: none gives "0", one stands bare, and two or more are wrapped in "calc(...)". The `Writer`
// must outlive this object, and the text is incomplete until it is destroyed.
CalcWriter::~CalcWriter() {
  if (terms_ == 0) {
    w_.out += "0";
  } else if (terms_ >= 2) {
    w_.out.insert(start_, "calc(");
    w_.out += ")";
  }
}

void emit(Writer& w, const Length& v) {
  CalcWriter calc(w);
  calc.sum(v.em);
  calc.sum(v.abs);
}

void emit(Writer& w, const Rel& v) {
  CalcWriter calc(w);
  calc.ratio(v.rel);
  calc.sum(v.abs.em);
  calc.sum(v.abs.abs);
}

// ---- Colours.

namespace {

constexpr float kTolerance = 1.0f / 8192.0f;  // 2^-13

uint8_t byte_of(float x) {
  // `fmin` returns the other operand for NaN, so NaN yields 255 here; `exact_byte` still rejects
  // it, because a comparison with NaN is false.
  float scaled = std::fmin(x * 255.0f, 255.0f);
  if (!(scaled > 0.0f)) return 0;
  return uint8_t(std::nearbyint(scaled));  // ties to even in the default rounding mode
}
// Tells whether a channel survives the trip through a byte. 0.5 scales to 127.5 and rounds to 128,
// but 128/255 is about 0.502, which is further off than the tolerance, so it does not. Values
// outside 0 to 1 fail in the same way, as they are clamped first.
bool exact_byte(float x) { return std::fabs(x - float(byte_of(x)) * (1.0f / 255.0f)) < kTolerance; }
bool opaque(float a) { return std::fabs(a - 1.0f) < kTolerance; }

// A hue in degrees brought into (-180, 180].
double normal_hue(double h) { return h - 360.0 * std::ceil((h + 180.0) / 360.0 - 1.0); }

void alpha_part(CallWriter& call, float a) {
  if (!opaque(a)) call.ratio(a, true);
}

void emit_rgb(Writer& w, const ProcessColor& c) {
  float r = c[0], g = c[1], b = c[2], a = c[3];
  // The hex form is used only when it loses nothing, alpha included; one inexact channel sends the
  // whole colour to percentages.
  if (exact_byte(r) && exact_byte(g) && exact_byte(b) && exact_byte(a)) {
    w.out += fmt::format("#{:02x}{:02x}{:02x}", byte_of(r), byte_of(g), byte_of(b));
    if (byte_of(a) != 255) w.out += fmt::format("{:02x}", byte_of(a));
    return;
  }
  w.out += "rgb(";
  CallWriter call(w);
  call.ratio(r);
  call.ratio(g);
  call.ratio(b);
  alpha_part(call, a);
  w.out += ")";
}

}  // namespace

void emit(Writer& w, const Color& color) {
  ProcessColor c = color.to_process();
  switch (c.kind()) {
    case ProcessKind::Luma:
    case ProcessKind::Rgb:
    case ProcessKind::Cmyk:
      emit_rgb(w, c.to_rgb());
      return;
    case ProcessKind::Oklab: {
      w.out += "oklab(";
      CallWriter call(w);
      call.ratio(c[0]);
      call.number(c[1]);
      call.number(c[2]);
      alpha_part(call, c[3]);
      w.out += ")";
      return;
    }
    case ProcessKind::Oklch: {
      w.out += "oklch(";
      CallWriter call(w);
      call.ratio(c[0]);
      call.number(c[1]);
      call.angle(Angle::deg(normal_hue(c[2])));
      alpha_part(call, c[3]);
      w.out += ")";
      return;
    }
    case ProcessKind::LinearRgb: {
      // The space is written by hand because `CallWriter` puts no separator before its first
      // argument.
      w.out += "color(srgb-linear ";
      CallWriter call(w);
      call.ratio(c[0]);
      call.ratio(c[1]);
      call.ratio(c[2]);
      alpha_part(call, c[3]);
      w.out += ")";
      return;
    }
    case ProcessKind::Hsl:
    case ProcessKind::Hsv: {
      // CSS has no HSV function, so HSV colours are converted and share the `hsl()` form.
      ProcessColor h = c.to_hsl();
      w.out += "hsl(";
      CallWriter call(w);
      call.angle(Angle::deg(normal_hue(h[0])));
      call.ratio(h[1]);
      call.ratio(h[2]);
      alpha_part(call, h[3]);
      w.out += ")";
      return;
    }
  }
}

namespace {
template <class T>
std::string discarding(const T& v) {
  std::string out;
  lanyx_library::diag::EmptyWarningSink sink;
  Writer w{out, sink};
  emit(w, v);
  return out;
}
}  // namespace

std::string to_css(const Length& v) { return discarding(v); }
std::string to_css(const Rel& v) { return discarding(v); }
std::string to_css(const Color& v) { return discarding(v); }
std::string color_attr(const Color& v) { return discarding(v); }

// ---- Builder.

template <class T>
void PropertiesBuilder::push_encoded(std::string_view name, const T& v) {
  // Encoding into a string of its own keeps a failed value out of the declarations: the warning is
  // emitted, and any earlier value under that name stays.
  std::string out;
  lanyx_library::EngineWarningSink sink(engine_, span_);
  Writer w{out, sink};
  emit(w, v);
  if (!w.failed) props_.push(name, Str(out));
}

void PropertiesBuilder::push(std::string_view name, const Rel& v) { push_encoded(name, v); }
void PropertiesBuilder::push(std::string_view name, const Length& v) { push_encoded(name, v); }
void PropertiesBuilder::push(std::string_view name, const Color& v) { push_encoded(name, v); }

}  // namespace lanyx_html::css
