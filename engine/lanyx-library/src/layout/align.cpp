// Alignments: addition, folding, resolution, narrowing and texts.
#include "lanyx_library/layout/align.hpp"

namespace lanyx_library::layout {

namespace {
// This table and the three below are indexed by the numeric value of the enum, so their order must
// match the declaration of the enumerators. A new enumerator needs an entry in both the name and
// the debug table.
constexpr std::string_view kHNames[] = {"start", "left", "center", "right", "end"};
constexpr std::string_view kVNames[] = {"top", "horizon", "bottom"};
constexpr std::string_view kHDebug[] = {"Start", "Left", "Center", "Right", "End"};
constexpr std::string_view kVDebug[] = {"Top", "Horizon", "Bottom"};

// Start and end swap as a pair and so do left and right, so an inverted relative alignment stays
// relative to the text direction. Center is its own inverse.
HAlignment inv_h(HAlignment h) {
  switch (h) {
    case HAlignment::Start: return HAlignment::End;
    case HAlignment::Left: return HAlignment::Right;
    case HAlignment::Right: return HAlignment::Left;
    case HAlignment::End: return HAlignment::Start;
    default: return h;
  }
}
VAlignment inv_v(VAlignment v) {
  switch (v) {
    case VAlignment::Top: return VAlignment::Bottom;
    case VAlignment::Bottom: return VAlignment::Top;
    default: return v;
  }
}
}  // namespace

Alignment Alignment::inv() const {
  switch (tag()) {
    case Tag::H: return h(inv_h(*x()));
    case Tag::V: return v(inv_v(*y()));
    // Only the combined form reaches this branch, so both axes are present and can be
    // dereferenced.
    default: return both(inv_h(*x()), inv_v(*y()));
  }
}

// Succeeds only for one horizontal and one vertical operand, in either order: `top + left` and
// `left + top` give the same value. The tests below run from specific to general, so the last
// message is left for a vertical and a 2D operand.
diag::StrResult<Alignment> add(Alignment left, Alignment right) {
  using T = Alignment::Tag;
  T a = left.tag(), b = right.tag();
  if (a == T::H && b == T::V) return Alignment::both(*left.x(), *right.y());
  if (a == T::V && b == T::H) return Alignment::both(*right.x(), *left.y());
  if (a == T::H && b == T::H) return std::string("cannot add two horizontal alignments");
  if (a == T::V && b == T::V) return std::string("cannot add two vertical alignments");
  if (a == T::Both && b == T::Both) return std::string("cannot add two 2D alignments");
  // Pairs of horizontals and horizontal with vertical are already handled, so the other operand
  // must be 2D here.
  if (a == T::H || b == T::H) return std::string("cannot add a horizontal and a 2D alignment");
  return std::string("cannot add a vertical and a 2D alignment");
}

// The inner alignment wins on each axis it sets, and the outer one only fills the missing axis. An
// inner `center` inside `right + bottom` gives `center + bottom`; inside a plain `right` it stays
// `center`.
Alignment fold(Alignment inner, Alignment outer) {
  using T = Alignment::Tag;
  if (inner.tag() == T::H && outer.y()) return Alignment::both(*inner.x(), *outer.y());
  if (inner.tag() == T::V && outer.x()) return Alignment::both(*outer.x(), *inner.y());
  return inner;
}

// Left and right are fixed, while start and end depend on the text direction. With a positive
// direction `start` becomes Start; with a negative one it becomes End, the same side as `right`.
FixedAlignment resolve(HAlignment h, Dir text_dir) {
  bool positive = is_positive(text_dir);
  switch (h) {
    case HAlignment::Start: return positive ? FixedAlignment::Start : FixedAlignment::End;
    case HAlignment::Left: return FixedAlignment::Start;
    case HAlignment::Center: return FixedAlignment::Center;
    case HAlignment::Right: return FixedAlignment::End;
    default: return positive ? FixedAlignment::End : FixedAlignment::Start;
  }
}
FixedAlignment resolve(OuterHAlignment h, Dir text_dir) { return resolve(widen(h), text_dir); }
FixedAlignment resolve(VAlignment v) {
  return v == VAlignment::Top ? FixedAlignment::Start
         : v == VAlignment::Horizon ? FixedAlignment::Center
                                    : FixedAlignment::End;
}
// A missing axis falls back to `start` or `top`. A lone `bottom` with a negative text direction
// therefore resolves to End on both axes.
Axes<FixedAlignment> resolve(Alignment a, Dir text_dir) {
  return {resolve(a.x().value_or(HAlignment::Start), text_dir), resolve(a.y().value_or(VAlignment::Top))};
}

// Turns an alignment into an offset within the extent: for 40pt, Start gives 0pt, Center 20pt and
// End 40pt.
Abs position(FixedAlignment a, Abs extent) {
  switch (a) {
    case FixedAlignment::Start: return Abs::zero();
    case FixedAlignment::Center: return extent * 0.5;
    default: return extent;
  }
}

// Accepts a purely horizontal alignment. `left + top` is refused although it has a horizontal
// part, so that the vertical part is not dropped silently.
diag::StrResult<HAlignment> to_h(Alignment a) {
  if (a.tag() == Alignment::Tag::H) return *a.x();
  return "expected `start`, `left`, `center`, `right`, or `end`, found " + repr(a);
}
// The outer alignments have no center, so `center` is the one input that fails here.
diag::StrResult<OuterHAlignment> to_outer(HAlignment h) {
  switch (h) {
    case HAlignment::Start: return OuterHAlignment::Start;
    case HAlignment::Left: return OuterHAlignment::Left;
    case HAlignment::Right: return OuterHAlignment::Right;
    case HAlignment::End: return OuterHAlignment::End;
    default: return "expected `start`, `left`, `right`, or `end`, found " + repr(Alignment::h(h));
  }
}
diag::StrResult<OuterHAlignment> to_outer_h(Alignment a) {
  if (a.tag() == Alignment::Tag::H) return to_outer(*a.x());
  return "expected `start`, `left`, `right`, or `end`, found " + repr(a);
}
diag::StrResult<VAlignment> to_v(Alignment a) {
  if (a.tag() == Alignment::Tag::V) return *a.y();
  return "expected `top`, `horizon`, or `bottom`, found " + repr(a);
}
diag::StrResult<OuterVAlignment> to_outer(VAlignment v) {
  if (v == VAlignment::Top) return OuterVAlignment::Top;
  if (v == VAlignment::Bottom) return OuterVAlignment::Bottom;
  return "expected `top` or `bottom`, found " + repr(Alignment::v(v));
}
diag::StrResult<OuterVAlignment> to_outer_v(Alignment a) {
  if (a.tag() == Alignment::Tag::V) return to_outer(*a.y());
  return "expected `top` or `bottom`, found " + repr(a);
}

namespace {
// Converts each axis that is present with its own function and stops at the first failure,
// horizontal before vertical. The tag is copied, so it tells which of `h` and `v` were filled in;
// an absent axis keeps its default.
template <class Hk, class Vk, class FH, class FV>
diag::StrResult<SpecificAlignment<Hk, Vk>> narrow(Alignment a, FH&& fh, FV&& fv) {
  SpecificAlignment<Hk, Vk> out;
  out.tag = a.tag();
  if (auto x = a.x()) {
    auto h = fh(*x);
    if (!h) return std::move(h).error();
    out.h = h.value();
  }
  if (auto y = a.y()) {
    auto v = fv(*y);
    if (!v) return std::move(v).error();
    out.v = v.value();
  }
  return out;
}
}  // namespace

// Pages restrict the vertical axis: `center + bottom` passes, while `left + horizon` fails with a
// message that names just `horizon`, the part at fault.
diag::StrResult<SpecificAlignment<HAlignment, OuterVAlignment>> to_specific_page(Alignment a) {
  return narrow<HAlignment, OuterVAlignment>(
      a, [](HAlignment h) { return diag::StrResult<HAlignment>(h); },
      [](VAlignment v) { return to_outer(v); });
}
// The reverse of the page case: `horizon` is allowed here and `center` is refused.
diag::StrResult<SpecificAlignment<OuterHAlignment, VAlignment>> to_specific_equation(Alignment a) {
  return narrow<OuterHAlignment, VAlignment>(
      a, [](HAlignment h) { return to_outer(h); }, [](VAlignment v) { return diag::StrResult<VAlignment>(v); });
}

std::string_view repr(HAlignment h) { return kHNames[size_t(h)]; }
std::string_view repr(VAlignment v) { return kVNames[size_t(v)]; }
std::string repr(Alignment a) {
  switch (a.tag()) {
    case Alignment::Tag::H: return std::string(repr(*a.x()));
    case Alignment::Tag::V: return std::string(repr(*a.y()));
    // The horizontal part always comes first, so an alignment written as `top + left` reads back
    // as `left + top`.
    default: return std::string(repr(*a.x())) + " + " + std::string(repr(*a.y()));
  }
}

std::string_view debug(HAlignment h) { return kHDebug[size_t(h)]; }
std::string_view debug(VAlignment v) { return kVDebug[size_t(v)]; }
std::string_view debug(FixedAlignment f) {
  constexpr std::string_view names[] = {"Start", "Center", "End"};
  return names[size_t(f)];
}
std::string debug(Alignment a, bool pretty) {
  switch (a.tag()) {
    case Alignment::Tag::H: return detail::debug_splat("H", std::string(debug(*a.x())), pretty);
    case Alignment::Tag::V: return detail::debug_splat("V", std::string(debug(*a.y())), pretty);
    default:
      if (pretty) return "Both(\n    " + std::string(debug(*a.x())) + ",\n    " + std::string(debug(*a.y())) + ",\n)";
      return "Both(" + std::string(debug(*a.x())) + ", " + std::string(debug(*a.y())) + ")";
  }
}

}  // namespace lanyx_library::layout
