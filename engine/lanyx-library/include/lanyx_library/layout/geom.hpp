// Two-axis, four-side and four-corner containers, points and sizes.
//
// `Axes<T>` holds one value per axis (x horizontal, y vertical); `Size` is an
// `Axes<Abs>` (width, height) and `Point` a position in a frame, whose origin
// is the top-left corner with y growing downwards. `Sides<T>` holds left, top,
// right, bottom and `Corners<T>` top-left, top-right, bottom-right,
// bottom-left: that declared order governs equality, hashing, folding and
// every text. All are plain values that own their entries; any thread.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "lanyx_library/layout/units.hpp"
#include "lanyx_utils/hash.hpp"

namespace lanyx_library::layout {

enum class Axis : uint8_t { X, Y };

template <class T>
struct Axes {
  T x{};
  T y{};

  static constexpr Axes splat(const T& v) { return {v, v}; }
  template <class F>
  auto map(F&& f) const -> Axes<decltype(f(x))> {
    return {f(x), f(y)};
  }
  template <class U, class F>
  auto zip_map(const Axes<U>& other, F&& f) const -> Axes<decltype(f(x, other.x))> {
    return {f(x, other.x), f(y, other.y)};
  }
  const T& get(Axis a) const { return a == Axis::X ? x : y; }
  T& get_mut(Axis a) { return a == Axis::X ? x : y; }

  friend constexpr bool operator==(const Axes&, const Axes&) = default;
  template <class H>
  void hash_into(H& h) const {
    lanyx_utils::hash::feed(h, x);
    lanyx_utils::hash::feed(h, y);
  }
};

// A width (x) and a height (y).
struct Size : Axes<Abs> {
  constexpr Size() = default;
  constexpr Size(Abs w, Abs h) : Axes<Abs>{w, h} {}
  constexpr Size(const Axes<Abs>& a) : Axes<Abs>(a) {}  // NOLINT: a size is a pair
  static constexpr Size zero() { return {}; }
  constexpr Abs width() const { return x; }
  constexpr Abs height() const { return y; }
  bool is_finite() const { return x.is_finite() && y.is_finite(); }
  constexpr bool is_zero() const { return x.is_zero() && y.is_zero(); }
  friend constexpr bool operator==(const Size&, const Size&) = default;
};

constexpr Size operator+(Size a, Size b) { return {a.x + b.x, a.y + b.y}; }
constexpr Size operator-(Size a, Size b) { return {a.x - b.x, a.y - b.y}; }

struct Point {
  Abs x;
  Abs y;

  static constexpr Point zero() { return {}; }
  static constexpr Point with_x(Abs x) { return {x, Abs::zero()}; }
  static constexpr Point with_y(Abs y) { return {Abs::zero(), y}; }
  constexpr bool is_zero() const { return x.is_zero() && y.is_zero(); }
  static constexpr Point max(Point a, Point b) { return {layout::max(a.x, b.x), layout::max(a.y, b.y)}; }
  static constexpr Point min(Point a, Point b) { return {layout::min(a.x, b.x), layout::min(a.y, b.y)}; }
  constexpr Size to_size() const { return {x, y}; }

  friend constexpr bool operator==(Point, Point) = default;
  template <class H>
  void hash_into(H& h) const {
    x.hash_into(h);
    y.hash_into(h);
  }
};

constexpr Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
constexpr Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
constexpr Point operator-(Point a) { return {-a.x, -a.y}; }
constexpr Point& operator+=(Point& a, Point b) { return a = a + b; }

// Each axis resolved against the matching extent of a size.
inline Size relative_to(const Axes<Rel<Abs>>& a, Size whole) {
  return {relative_to(a.x, whole.x), relative_to(a.y, whole.y)};
}

enum class Side : uint8_t { Left, Top, Right, Bottom };

template <class T>
struct Sides {
  T left{};
  T top{};
  T right{};
  T bottom{};

  static Sides splat(T v) {
    Sides s{v, v, v, std::move(v)};
    return s;
  }
  bool is_uniform() const { return left == top && top == right && right == bottom; }
  template <class F>
  auto map(F&& f) const -> Sides<decltype(f(left))> {
    return {f(left), f(top), f(right), f(bottom)};
  }
  const T& get(Side s) const {
    switch (s) {
      case Side::Left: return left;
      case Side::Top: return top;
      case Side::Right: return right;
      default: return bottom;
    }
  }

  friend bool operator==(const Sides&, const Sides&) = default;
  template <class H>
  void hash_into(H& h) const {
    lanyx_utils::hash::feed(h, left);
    lanyx_utils::hash::feed(h, top);
    lanyx_utils::hash::feed(h, right);
    lanyx_utils::hash::feed(h, bottom);
  }
};

// Whether every side is a zero ratio plus a zero length (negative zeros too).
inline bool is_zero(const Sides<Rel<Abs>>& s) {
  for (const auto* r : {&s.left, &s.top, &s.right, &s.bottom}) {
    if (!r->rel.is_zero() || !r->abs.is_zero()) return false;
  }
  return true;
}

template <class T>
struct Corners {
  T top_left{};
  T top_right{};
  T bottom_right{};
  T bottom_left{};

  static Corners splat(T v) {
    Corners c{v, v, v, std::move(v)};
    return c;
  }
  bool is_uniform() const {
    return top_left == top_right && top_right == bottom_right && bottom_right == bottom_left;
  }
  template <class F>
  auto map(F&& f) const -> Corners<decltype(f(top_left))> {
    return {f(top_left), f(top_right), f(bottom_right), f(bottom_left)};
  }

  friend bool operator==(const Corners&, const Corners&) = default;
  template <class H>
  void hash_into(H& h) const {
    lanyx_utils::hash::feed(h, top_left);
    lanyx_utils::hash::feed(h, top_right);
    lanyx_utils::hash::feed(h, bottom_right);
    lanyx_utils::hash::feed(h, bottom_left);
  }
};

// Folding of per-position optional entries: a set inner entry wins whole,
// an unset one takes the outer entry.
template <class T>
Sides<std::optional<T>> fold(Sides<std::optional<T>> inner, const Sides<std::optional<T>>& outer) {
  auto pick = [](std::optional<T>& in, const std::optional<T>& out) {
    if (!in) in = out;
  };
  pick(inner.left, outer.left);
  pick(inner.top, outer.top);
  pick(inner.right, outer.right);
  pick(inner.bottom, outer.bottom);
  return inner;
}
template <class T>
Corners<std::optional<T>> fold(Corners<std::optional<T>> inner, const Corners<std::optional<T>>& outer) {
  auto pick = [](std::optional<T>& in, const std::optional<T>& out) {
    if (!in) in = out;
  };
  pick(inner.top_left, outer.top_left);
  pick(inner.top_right, outer.top_right);
  pick(inner.bottom_right, outer.bottom_right);
  pick(inner.bottom_left, outer.bottom_left);
  return inner;
}

// Developer texts.
std::string debug(Size s);
std::string debug(Point p);
template <class T, class F>
std::string debug_axes(const Axes<T>& a, F&& item) {
  return "Axes(" + item(a.x) + ", " + item(a.y) + ")";
}
// A uniform container as "Sides::splat(x)", else a record text; `pretty`
// puts each field on its own line, indented by four spaces.
template <class T, class F>
std::string debug_sides(const Sides<T>& s, F&& item, bool pretty = false);
template <class T, class F>
std::string debug_corners(const Corners<T>& c, F&& item, bool pretty = false);

namespace detail {
std::string debug_record(std::string_view name, const std::pair<std::string_view, std::string>* fields, size_t n,
                         bool pretty);
std::string debug_splat(std::string_view name, const std::string& item, bool pretty);
}  // namespace detail

template <class T, class F>
std::string debug_sides(const Sides<T>& s, F&& item, bool pretty) {
  if (s.is_uniform()) return detail::debug_splat("Sides::splat", item(s.left), pretty);
  std::pair<std::string_view, std::string> f[] = {
      {"left", item(s.left)}, {"top", item(s.top)}, {"right", item(s.right)}, {"bottom", item(s.bottom)}};
  return detail::debug_record("Sides", f, 4, pretty);
}
template <class T, class F>
std::string debug_corners(const Corners<T>& c, F&& item, bool pretty) {
  if (c.is_uniform()) return detail::debug_splat("Corners::splat", item(c.top_left), pretty);
  std::pair<std::string_view, std::string> f[] = {{"top_left", item(c.top_left)},
                                                  {"top_right", item(c.top_right)},
                                                  {"bottom_right", item(c.bottom_right)},
                                                  {"bottom_left", item(c.bottom_left)}};
  return detail::debug_record("Corners", f, 4, pretty);
}

// "None", or "Some(x)".
template <class T, class F>
std::string debug_option(const std::optional<T>& o, F&& item, bool pretty = false) {
  if (!o) return "None";
  return detail::debug_splat("Some", item(*o), pretty);
}

}  // namespace lanyx_library::layout
