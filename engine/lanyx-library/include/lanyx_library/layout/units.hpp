// Units of measurement: the numeric vocabulary of layout and of scripts.
//
// `Abs` is an absolute length counted in a raw unit of 1/9144 inch, so whole
// points (127), millimetres (360), centimetres (3600) and inches (9144) are
// exact. `Em` is a multiple of the font size, `Length` the sum of both (the
// script's length), `Ratio` a proportion (1.0 is 100%), `Rel<T>` a proportion
// of some whole plus an absolute part (`Rel<Length>` as scripts write it,
// `Rel<Abs>` once resolved), `Fr` a share of free space and `Angle` radians.
//
// Every unit holds NaN-free `Scalar`s: making one from NaN, and every sum,
// difference, product or quotient that would be NaN, gives 0.0, so equality is
// total and values can key hashes. Infinities are kept. A unit hashes as the
// 64-bit patterns of its floats, in field order.
//
// All of them are plain values of one to three floats, copied freely and safe
// on any thread.
#pragma once

#include <cmath>
#include <compare>
#include <optional>
#include <string>

#include "lanyx_utils/numeric.hpp"

namespace lanyx_library::layout {

using Scalar = lanyx_utils::numeric::Scalar;

// The arithmetic of one-float units, written once: a unit opts in with
// `using IsUnit = void`, `get()` and `of(double)`.
template <class T>
concept Unit = requires(const T& t) {
  typename T::IsUnit;
  { t.get() } -> std::same_as<double>;
  { T::of(0.0) } -> std::same_as<T>;
};

template <Unit T>
constexpr T operator+(T a, T b) { return T::of(a.get() + b.get()); }
template <Unit T>
constexpr T operator-(T a, T b) { return T::of(a.get() - b.get()); }
template <Unit T>
constexpr T operator-(T a) { return T::of(-a.get()); }
template <Unit T>
constexpr T operator*(T a, double f) { return T::of(a.get() * f); }
template <Unit T>
constexpr T operator*(double f, T a) { return T::of(f * a.get()); }
template <Unit T>
constexpr T operator/(T a, double f) { return T::of(a.get() / f); }
// The quotient of two values of one unit, NaN-free like the units.
template <Unit T>
constexpr double operator/(T a, T b) { return Scalar(a.get() / b.get()).get(); }
template <Unit T>
constexpr T& operator+=(T& a, T b) { return a = a + b; }
template <Unit T>
constexpr T& operator-=(T& a, T b) { return a = a - b; }
template <Unit T>
constexpr T& operator*=(T& a, double f) { return a = a * f; }
template <Unit T>
constexpr std::strong_ordering operator<=>(T a, T b) { return Scalar(a.get()) <=> Scalar(b.get()); }
template <Unit T>
constexpr T min(T a, T b) { return a.get() <= b.get() ? a : b; }
template <Unit T>
constexpr T max(T a, T b) { return a.get() >= b.get() ? a : b; }

// An absolute length in raw units of 1/9144 inch.
struct Abs {
  using IsUnit = void;
  Scalar raw;

  static constexpr double kPt = 127.0, kMm = 360.0, kCm = 3600.0, kIn = 9144.0;

  static constexpr Abs of(double raw_units) { return Abs{Scalar(raw_units)}; }
  static constexpr Abs zero() { return Abs{}; }
  static constexpr Abs inf() { return of(INFINITY); }
  static constexpr Abs pt(double v) { return of(v * kPt); }
  static constexpr Abs mm(double v) { return of(v * kMm); }
  static constexpr Abs cm(double v) { return of(v * kCm); }
  static constexpr Abs inches(double v) { return of(v * kIn); }

  constexpr double get() const { return raw.get(); }
  constexpr double to_pt() const { return get() / kPt; }
  constexpr double to_mm() const { return get() / kMm; }
  constexpr double to_cm() const { return get() / kCm; }
  constexpr double to_inches() const { return get() / kIn; }
  constexpr bool is_zero() const { return get() == 0.0; }
  bool is_finite() const { return std::isfinite(get()); }

  friend constexpr bool operator==(Abs, Abs) = default;
  template <class H>
  void hash_into(H& h) const { raw.hash_into(h); }
};

// A length in multiples of the font size.
struct Em {
  using IsUnit = void;
  Scalar v;

  static constexpr Em of(double v) { return Em{Scalar(v)}; }
  static constexpr Em zero() { return Em{}; }
  static constexpr Em one() { return of(1.0); }

  constexpr double get() const { return v.get(); }
  constexpr bool is_zero() const { return get() == 0.0; }
  // The absolute length at a font size; 0 when the em value is 0 (the size is
  // then never needed) and when the product is not finite.
  Abs at(Abs font_size) const;

  friend constexpr bool operator==(Em, Em) = default;
  template <class H>
  void hash_into(H& h) const { v.hash_into(h); }
};

// A proportion; 1.0 is 100%.
struct Ratio {
  using IsUnit = void;
  Scalar v;

  static constexpr Ratio of(double v) { return Ratio{Scalar(v)}; }
  static constexpr Ratio zero() { return Ratio{}; }
  static constexpr Ratio one() { return of(1.0); }

  constexpr double get() const { return v.get(); }
  constexpr bool is_zero() const { return get() == 0.0; }
  constexpr bool is_one() const { return get() == 1.0; }
  // This share of a whole; 0 when the product is not finite.
  Abs of_abs(Abs whole) const;

  friend constexpr bool operator==(Ratio, Ratio) = default;
  template <class H>
  void hash_into(H& h) const { v.hash_into(h); }
};

// A share of the remaining free space.
struct Fr {
  using IsUnit = void;
  Scalar v;

  static constexpr Fr of(double v) { return Fr{Scalar(v)}; }
  static constexpr Fr zero() { return Fr{}; }
  static constexpr Fr one() { return of(1.0); }

  constexpr double get() const { return v.get(); }
  constexpr bool is_zero() const { return get() == 0.0; }

  friend constexpr bool operator==(Fr, Fr) = default;
  template <class H>
  void hash_into(H& h) const { v.hash_into(h); }
};

// An angle in radians.
struct Angle {
  using IsUnit = void;
  Scalar rad;

  static constexpr double kRadPerDeg = 0.017453292519943295;

  static constexpr Angle of(double radians) { return Angle{Scalar(radians)}; }
  static constexpr Angle zero() { return Angle{}; }
  static constexpr Angle rads(double v) { return of(v); }
  static constexpr Angle deg(double v) { return of(v * kRadPerDeg); }

  constexpr double get() const { return rad.get(); }
  constexpr double to_rad() const { return get(); }
  constexpr double to_deg() const { return get() / kRadPerDeg; }
  double sin() const { return std::sin(get()); }
  double cos() const { return std::cos(get()); }
  double tan() const { return std::tan(get()); }

  friend constexpr bool operator==(Angle, Angle) = default;
  template <class H>
  void hash_into(H& h) const { rad.hash_into(h); }
};

// The script's length: an absolute plus a font-relative part.
struct Length {
  Abs abs;
  Em em;

  static constexpr Length zero() { return {}; }
  static constexpr Length pt(double v) { return {Abs::pt(v), Em::zero()}; }
  static constexpr Length ems(double v) { return {Abs::zero(), Em::of(v)}; }
  constexpr double abs_pt() const { return abs.to_pt(); }
  constexpr bool is_zero() const { return abs.is_zero() && em.is_zero(); }
  // The absolute length at a font size: the absolute part plus the em part.
  Abs at(Abs font_size) const { return abs + em.at(font_size); }

  friend constexpr bool operator==(const Length&, const Length&) = default;
  template <class H>
  void hash_into(H& h) const {
    abs.hash_into(h);
    em.hash_into(h);
  }
};

constexpr Length operator+(Length a, Length b) { return {a.abs + b.abs, a.em + b.em}; }
constexpr Length operator-(Length a) { return {-a.abs, -a.em}; }
constexpr Length operator-(Length a, Length b) { return a + -b; }
constexpr Length operator*(Length a, double f) { return {a.abs * f, a.em * f}; }
constexpr Length operator*(double f, Length a) { return a * f; }
constexpr Length operator/(Length a, double f) { return {a.abs / f, a.em / f}; }
constexpr Length& operator+=(Length& a, Length b) { return a = a + b; }
constexpr Length& operator-=(Length& a, Length b) { return a = a - b; }

// Lengths are ordered only when both lack an em part (the absolute parts
// decide) or both lack an absolute part (the em parts decide).
std::optional<std::strong_ordering> partial_cmp(const Length& a, const Length& b);
// a / b where defined: em by em, or absolute by absolute.
std::optional<double> try_div(const Length& a, const Length& b);

// A proportion of a whole plus an absolute part.
template <class T>
struct Rel {
  Ratio rel;
  T abs;

  static constexpr Rel zero() { return {}; }
  static constexpr Rel one() { return {Ratio::one(), T{}}; }
  constexpr bool is_zero() const { return rel.is_zero() && abs == T{}; }

  friend constexpr bool operator==(const Rel&, const Rel&) = default;
  template <class H>
  void hash_into(H& h) const {
    rel.hash_into(h);
    abs.hash_into(h);
  }
};

template <class T>
constexpr Rel<T> operator+(const Rel<T>& a, const Rel<T>& b) { return {a.rel + b.rel, a.abs + b.abs}; }
template <class T>
constexpr Rel<T> operator-(const Rel<T>& a) { return {-a.rel, -a.abs}; }
template <class T>
constexpr Rel<T> operator-(const Rel<T>& a, const Rel<T>& b) { return a + -b; }
template <class T>
constexpr Rel<T> operator*(const Rel<T>& a, double f) { return {a.rel * f, a.abs * f}; }
template <class T>
constexpr Rel<T> operator/(const Rel<T>& a, double f) { return {a.rel / f, a.abs / f}; }

// The resolved part of the whole plus the absolute part; a share of the whole
// that is not finite counts as 0.
inline Abs relative_to(const Rel<Abs>& r, Abs whole) { return r.abs + r.rel.of_abs(whole); }
// A relative length with its length resolved at a font size.
inline Rel<Abs> at(const Rel<Length>& r, Abs font_size) { return {r.rel, r.abs.at(font_size)}; }

// Ordered only when both ratios are 0 (the lengths decide, and may be
// unordered) or both lengths are entirely 0 (the ratios decide).
std::optional<std::strong_ordering> partial_cmp(const Rel<Length>& a, const Rel<Length>& b);
// a / b where defined: lengths by lengths when both ratios are 0, ratios by
// ratios when both lengths are 0.
std::optional<double> try_div(const Rel<Length>& a, const Rel<Length>& b);

// Source-code texts, numbers rounded to two places: 12pt, 2pt + 5em, 1em,
// 50% + 0pt, 90deg, 33.33%, 1fr.
std::string repr(const Length& l);
std::string repr(const Rel<Length>& r);
std::string repr(Angle a);
std::string repr(Ratio r);
std::string repr(Fr f);

// Developer texts, shortest round-trip numbers with a decimal point: 12.0pt,
// 1.0em, 50.0%, 90.0deg; a relative length drops a zero part.
std::string debug(Abs a);
std::string debug(Em e);
std::string debug(const Length& l);
std::string debug(Ratio r);
std::string debug(Angle a);
std::string debug(Fr f);
std::string debug(const Rel<Abs>& r);
std::string debug(const Rel<Length>& r);

}  // namespace lanyx_library::layout
