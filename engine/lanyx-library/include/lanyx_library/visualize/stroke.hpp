// Strokes: how a line is drawn (paint, thickness, cap, join, dash pattern,
// miter limit).
//
// A `Stroke<Length>` is what scripts and styles hold: every part automatic
// or given. Strokes of several style levels fold part by part (the inner
// given part wins), resolve at a font size into `Stroke<Abs>`, and become
// the fully specified `FixedStroke` of frames by filling what is still
// automatic from a default.
#pragma once

#include <optional>
#include <type_traits>
#include <string>
#include <vector>

#include "lanyx_library/foundations/cast.hpp"
#include "lanyx_library/foundations/value.hpp"
#include "lanyx_library/visualize/paint.hpp"

namespace lanyx_library::visualize {

using foundations::Smart;
using layout::Length;
using Scalar = lanyx_utils::numeric::Scalar;

enum class LineCap : uint8_t { Butt, Round, Square };
enum class LineJoin : uint8_t { Miter, Round, Bevel };

std::string_view name_of(LineCap c);
std::string_view name_of(LineJoin j);

// One entry of a dash pattern: the stroke's own thickness ("dot"), or a
// length.
template <class T>
struct DashLength {
  bool line_width = false;
  T length{};
  friend bool operator==(const DashLength&, const DashLength&) = default;
  template <class H>
  void hash_into(H& h) const {
    h.write_discriminant(line_width ? 0 : 1);
    if (!line_width) length.hash_into(h);
  }
};

// Dashes and gaps alternating, starting with a dash, and the offset into the
// pattern at which drawing starts.
template <class T, class DT = DashLength<T>>
struct DashPattern {
  std::vector<DT> array;
  T phase{};
  friend bool operator==(const DashPattern&, const DashPattern&) = default;
  template <class H>
  void hash_into(H& h) const {
    h.write_usize(array.size());
    for (const DT& d : array) d.hash_into(h);
    phase.hash_into(h);
  }
};

using FixedDash = DashPattern<layout::Abs, layout::Abs>;

// A stroke with every part definite, as frames hold it.
struct FixedStroke {
  Paint paint{foundations::Color(ProcessColor::luma(0.f))};
  Abs thickness = Abs::pt(1.0);
  LineCap cap = LineCap::Butt;
  LineJoin join = LineJoin::Miter;
  std::optional<FixedDash> dash;
  Scalar miter_limit{4.0};
  friend bool operator==(const FixedStroke&, const FixedStroke&) = default;
  void hash_into(lanyx_utils::hash::DynSink& h) const;
  std::string debug() const;
};

template <class T>
struct Stroke;
// The parts in field order, each as whether it is given and then its value.
void hash_parts(const Stroke<Length>& s, lanyx_utils::hash::DynSink& h);

template <class T>
struct Stroke {
  Smart<Paint> paint;
  Smart<T> thickness;
  Smart<LineCap> cap;
  Smart<LineJoin> join;
  Smart<std::optional<DashPattern<T>>> dash;
  Smart<Scalar> miter_limit;
  friend bool operator==(const Stroke&, const Stroke&) = default;

  template <class H>
  void hash_into(H& h) const {
    if constexpr (std::is_base_of_v<lanyx_utils::hash::DynSink, H>) {
      hash_parts(*this, h);
    } else {
      lanyx_utils::hash::DynSinkOf<H> d(h);
      hash_parts(*this, d);
    }
  }
};

// Whether two strokes draw alike: equal part by part, the paints compared
// as drawing compares them (`same_rendering` of paints).
inline bool same_rendering(const FixedStroke& a, const FixedStroke& b) {
  return same_rendering(a.paint, b.paint) && a.thickness == b.thickness && a.cap == b.cap && a.join == b.join &&
         a.dash == b.dash && a.miter_limit == b.miter_limit;
}
template <class T>
bool same_rendering(const Stroke<T>& a, const Stroke<T>& b) {
  bool paint = a.paint.is_auto() ? b.paint.is_auto()
                                 : !b.paint.is_auto() && same_rendering(a.paint.custom_value(), b.paint.custom_value());
  return paint && a.thickness == b.thickness && a.cap == b.cap && a.join == b.join && a.dash == b.dash &&
         a.miter_limit == b.miter_limit;
}

// Each part of `inner` where given, else the part of `outer`; an inner dash
// of none hides an outer pattern.
template <class T>
Stroke<T> fold(Stroke<T> inner, const Stroke<T>& outer) {
  auto pick = [](auto& in, const auto& out) {
    if (in.is_auto()) in = out;
  };
  pick(inner.paint, outer.paint);
  pick(inner.thickness, outer.thickness);
  pick(inner.cap, outer.cap);
  pick(inner.join, outer.join);
  pick(inner.dash, outer.dash);
  pick(inner.miter_limit, outer.miter_limit);
  return inner;
}

// The wrapper forms: an inner automatic or none stays, whatever lies outside.
template <class T>
Smart<Stroke<T>> fold(Smart<Stroke<T>> inner, const Smart<Stroke<T>>& outer) {
  if (inner.is_auto() || outer.is_auto()) return inner;
  return Smart<Stroke<T>>::custom(fold(inner.custom_value(), outer.custom_value()));
}
template <class T>
Smart<std::optional<Stroke<T>>> fold(Smart<std::optional<Stroke<T>>> inner,
                                     const Smart<std::optional<Stroke<T>>>& outer) {
  if (inner.is_auto() || !inner.custom_value() || outer.is_auto() || !outer.custom_value()) return inner;
  return Smart<std::optional<Stroke<T>>>::custom(fold(*inner.custom_value(), *outer.custom_value()));
}
template <class T>
std::optional<Stroke<T>> fold(std::optional<Stroke<T>> inner, const std::optional<Stroke<T>>& outer) {
  if (!inner || !outer) return inner;
  return fold(*inner, *outer);
}

// Font-relative lengths resolved at `font_size`; "dot" entries stay.
Stroke<Abs> resolve(const Stroke<Length>& s, Abs font_size);
// The parts still automatic taken from `fallback`; "dot" entries become the
// chosen thickness.
FixedStroke unwrap_or(const Stroke<Abs>& s, const FixedStroke& fallback);
// An absolute stroke as an unresolved one (em parts zero).
Stroke<Length> unresolve(const Stroke<Abs>& s);

// Source text and debug form.
std::string repr(const Stroke<Length>& s);
std::string debug(const Stroke<Length>& s);
inline std::string debug_text(const Stroke<Length>& s) { return debug(s); }

// A stroke as a value of the stroke type, and the stroke a value holds.
foundations::Value into_value(const Stroke<Length>& s);
const Stroke<Length>* stroke_of(const foundations::Value& v);
// A part of a stroke value by its key; none for an unknown key.
std::optional<foundations::Value> stroke_field(const Stroke<Length>& s, std::string_view key);

// The pattern as a dictionary of its entries and phase.
foundations::Value into_value(const DashPattern<Length>& d);

// The constructor of the stroke type (named by the type registry).
const foundations::NativeFuncData* stroke_constructor();

}  // namespace lanyx_library::visualize

namespace lanyx_library::foundations {

LANYX_DECLARE_CAST(visualize::LineCap);
LANYX_DECLARE_CAST(visualize::LineJoin);
LANYX_DECLARE_CAST(visualize::DashLength<Length>);
LANYX_DECLARE_CAST(visualize::DashPattern<Length>);
LANYX_DECLARE_CAST(visualize::Stroke<Length>);

}  // namespace lanyx_library::foundations
