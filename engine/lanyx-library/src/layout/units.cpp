// Units: resolution, orders, divisions and texts.
#include "lanyx_library/layout/units.hpp"

#include "lanyx_library/foundations/repr.hpp"

namespace lanyx_library::layout {

using foundations::debug_float;
using foundations::format_float;

namespace {
// Resolves em lengths and ratios to absolute ones, compares and divides lengths, and writes units
// as text. Comparison and division work only where both operands reduce to the same single kind,
// and return nothing otherwise. All orderings go through Scalar, which gives doubles the strong
// ordering that the callers return. Each unit has two text forms, repr and debug, and they treat
// zero parts differently.
std::strong_ordering order(double a, double b) { return Scalar(a) <=> Scalar(b); }
// A product that is not finite contributes nothing.
double finite_or_zero(double v) { return std::isfinite(v) ? v : 0.0; }
}  // namespace

// 1.5em at a font size of 12pt gives 18pt. A zero em returns first, whatever the font size is.
Abs Em::at(Abs font_size) const {
  if (is_zero()) return Abs::zero();
  return Abs::of(finite_or_zero(get() * font_size.get()));
}

Abs Ratio::of_abs(Abs whole) const { return Abs::of(finite_or_zero(whole.get() * get())); }

// 12pt and 1em cannot be ordered without a font size, so the result is empty. That also holds for
// a mixed length such as 1pt + 1em compared with itself.
std::optional<std::strong_ordering> partial_cmp(const Length& a, const Length& b) {
  if (a.em.is_zero() && b.em.is_zero()) return order(a.abs.get(), b.abs.get());
  if (a.abs.is_zero() && b.abs.is_zero()) return order(a.em.get(), b.em.get());
  return std::nullopt;
}

// 4em divided by 2em gives 2, while 6pt divided by 2em gives nothing.
std::optional<double> try_div(const Length& a, const Length& b) {
  if (a.abs.is_zero() && b.abs.is_zero()) return a.em / b.em;
  if (a.em.is_zero() && b.em.is_zero()) return a.abs / b.abs;
  return std::nullopt;
}

// With no ratio on either side the lengths decide, which can still give nothing. 50% against 20%
// compares by ratio, but 50% against 10pt has no order.
std::optional<std::strong_ordering> partial_cmp(const Rel<Length>& a, const Rel<Length>& b) {
  if (a.rel.is_zero() && b.rel.is_zero()) return partial_cmp(a.abs, b.abs);
  if (a.abs.is_zero() && b.abs.is_zero()) return order(a.rel.get(), b.rel.get());
  return std::nullopt;
}

std::optional<double> try_div(const Rel<Length>& a, const Rel<Length>& b) {
  if (a.rel.is_zero() && b.rel.is_zero()) return try_div(a.abs, b.abs);
  if (a.abs.is_zero() && b.abs.is_zero()) return a.rel / b.rel;
  return std::nullopt;
}

// Zero parts are left out, and a zero length still prints, as its point part, because em is tested
// first.
std::string repr(const Length& l) {
  if (l.em.is_zero()) return format_float(l.abs.to_pt(), 2, false, "pt");
  std::string em = format_float(l.em.get(), 2, false, "em");
  if (l.abs.is_zero()) return em;
  return format_float(l.abs.to_pt(), 2, false, "pt") + " + " + em;
}

// Both parts are written even when one is zero, unlike in rel_debug.
std::string repr(const Rel<Length>& r) { return repr(r.rel) + " + " + repr(r.abs); }
std::string repr(Angle a) { return format_float(a.to_deg(), 2, false, "deg"); }
std::string repr(Ratio r) { return format_float(r.get() * 100.0, 2, false, "%"); }
std::string repr(Fr f) { return format_float(f.get(), 2, false, "fr"); }

std::string debug(Abs a) { return debug_float(a.to_pt()) + "pt"; }
std::string debug(Em e) { return debug_float(e.get()) + "em"; }
std::string debug(const Length& l) {
  if (!l.abs.is_zero() && !l.em.is_zero()) return debug(l.abs) + " + " + debug(l.em);
  if (!l.em.is_zero()) return debug(l.em);
  return debug(l.abs);
}
std::string debug(Ratio r) { return debug_float(r.get() * 100.0) + "%"; }
std::string debug(Angle a) { return debug_float(a.to_deg()) + "deg"; }
std::string debug(Fr f) { return debug_float(f.get()) + "fr"; }

namespace {
// Serves both Abs and Length, whose default value is the zero it compares against. If both parts
// are zero, the length is printed.
template <class T>
std::string rel_debug(const Rel<T>& r) {
  if (r.rel.is_zero()) return debug(r.abs);
  if (r.abs == T{}) return debug(r.rel);
  return debug(r.rel) + " + " + debug(r.abs);
}
}  // namespace

std::string debug(const Rel<Abs>& r) { return rel_debug(r); }
std::string debug(const Rel<Length>& r) { return rel_debug(r); }

}  // namespace lanyx_library::layout
