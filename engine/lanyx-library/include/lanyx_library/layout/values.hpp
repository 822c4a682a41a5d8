// The geometric types as script values: casts, conversions back, and the
// boxed direction and alignment objects.
//
// Directions and alignments travel in `Value::Dyn` as shared immutable
// objects (one per distinct value, made once), typed "direction" and
// "alignment". The casts follow the value model's protocol (`Cast<T>`): a
// value of another type fails with the standard cast error; the kinds
// narrower than `Alignment` fail with their own messages naming the found
// alignment. Four-sided and four-cornered values are read from a single value
// or from a dictionary keyed by side or corner with shorthand keys; unset
// entries stay distinct from script none. Pure functions; any thread.
#pragma once

#include <optional>

#include "lanyx_library/foundations/cast.hpp"
#include "lanyx_library/layout/align.hpp"
#include "lanyx_library/layout/dir.hpp"
#include "lanyx_library/layout/geom.hpp"

namespace lanyx_library::layout {

using foundations::Value;

inline Value into_value(const Length& l) { return Value::length(l); }
Value into_value(Dir d);
Value into_value(Alignment a);
Value into_value(const Rel<Length>& r);
// One value when uniform and set, else a dictionary of the set entries.
Value into_value(const Sides<std::optional<Rel<Length>>>& s);
Value into_value(const Corners<std::optional<Rel<Length>>>& c);
// A point as a two-item array (x, then y).
Value into_value(const Axes<Rel<Length>>& p);
// A list of pairs as an array of two-item arrays.
Value into_value(const std::vector<Axes<Rel<Length>>>& pairs);

// The object inside a dynamic value, if it is of that type.
std::optional<Dir> dir_of(const Value& v);
std::optional<Alignment> alignment_of(const Value& v);

// `self + other` for two alignment values, reached from the `+` operator.
diag::HintedResult<Value> add_alignments(const Value& left, const Value& right);
// The fields "x" and "y" of an alignment; nothing for other names.
std::optional<Value> alignment_field(Alignment a, std::string_view name);

// "cannot convert a length with non-zero em units (`2pt + 5em`) to pt" with
// its two hints, unless the em part is zero.
diag::Result<std::monostate, diag::HintedString> ensure_that_em_is_zero(const Length& l, std::string_view unit);

// The scopes of the types "length", "direction" and "alignment", and the
// values that the library also binds globally (ltr, ..., start, ..., bottom).
void length_scope(foundations::Scope& s);
void direction_scope(foundations::Scope& s);
void alignment_scope(foundations::Scope& s);
void define_direction_values(foundations::Scope& s);
void define_alignment_values(foundations::Scope& s);

// Debug texts of the values stored as style properties (folded by `fold`).
std::string debug_text(Alignment a);
std::string debug_text(Dir d);
inline std::string debug_text(const Length& l) { return debug(l); }
inline std::string debug_text(const Rel<Length>& r) { return debug(r); }
std::string debug_text(const Axes<Rel<Length>>& p);
std::string debug_text(const Sides<std::optional<Rel<Length>>>& s);
std::string debug_text(const Corners<std::optional<Rel<Length>>>& c);

// A failed length conversion with one more hint.
template <class T>
diag::HintedResult<T> hint(diag::HintedResult<T> r, std::string text) {
  if (!r) r.error().with_hint(std::move(text));
  return r;
}

namespace detail {
// "unexpected key(s) ..." with the keys in quotes, and optionally ", valid
// keys are ...".
diag::HintedString unexpected_keys(const foundations::Dict& d, const std::vector<std::string>* expected);
bool has_any(const foundations::Dict& d, const std::vector<std::string>& keys);
// left, top, right, bottom, x, y, rest.
const std::vector<std::string>& side_keys();
// top-left, top-right, bottom-right, bottom-left, left, top, right, bottom, rest.
const std::vector<std::string>& corner_keys();

// Removes one entry and casts it; an absent key gives nothing.
template <class T>
diag::HintedResult<std::optional<T>> take(foundations::Dict& d, std::string_view key) {
  auto v = d.remove(key);
  if (!v) return std::optional<T>();
  auto r = foundations::Cast<T>::from_value(std::move(*v));
  if (!r) return std::move(r).error();
  return std::optional<T>(std::move(r).value());
}
}  // namespace detail

// The four-sided cast with entries of type T: an empty dictionary leaves
// every side unset; a dictionary with a side key is read key by key (rest,
// x, y, left, top, right, bottom; a side's own key, else its axis key, else
// rest); a value T accepts goes to all four sides; a dictionary without side
// keys is an unexpected-key error; anything else is the cast error over T's
// inputs and dictionary (`input`).
template <class T>
diag::HintedResult<Sides<std::optional<T>>> sides_from_value(Value v, const foundations::CastInfo& input) {
  using Opt = std::optional<T>;
  using foundations::Cast;
  if (v.is(foundations::Kind::Dict)) {
    foundations::Dict d = v.as_dict();  // our own copy: a shared dictionary stays as it is
    if (d.empty()) return Sides<Opt>{};
    if (detail::has_any(d, detail::side_keys())) {
      Opt taken[7];  // in take order
      const char* order[] = {"rest", "x", "y", "left", "top", "right", "bottom"};
      for (size_t i = 0; i < 7; ++i) {
        auto r = detail::take<T>(d, order[i]);
        if (!r) return std::move(r).error();
        taken[i] = std::move(r).value();
      }
      const Opt& x = taken[1] ? taken[1] : taken[0];
      const Opt& y = taken[2] ? taken[2] : taken[0];
      Sides<Opt> out{taken[3] ? taken[3] : x, taken[4] ? taken[4] : y, taken[5] ? taken[5] : x,
                     taken[6] ? taken[6] : y};
      if (!d.empty()) return detail::unexpected_keys(d, &detail::side_keys());
      return out;
    }
  }
  if (Cast<T>::castable(v)) {
    auto r = Cast<T>::from_value(std::move(v));
    if (!r) return std::move(r).error();
    return Sides<Opt>::splat(std::move(r).value());
  }
  if (v.is(foundations::Kind::Dict)) return detail::unexpected_keys(v.as_dict(), nullptr);
  return input.error(v);
}

// One value when uniform and set, else a dictionary of the set sides.
template <class T, class F>
Value sides_into_value(const Sides<std::optional<T>>& s, F&& entry) {
  if (s.is_uniform() && s.left) return entry(*s.left);
  foundations::Dict d;
  const std::pair<const char*, const std::optional<T>*> entries[] = {
      {"left", &s.left}, {"top", &s.top}, {"right", &s.right}, {"bottom", &s.bottom}};
  for (const auto& [key, e] : entries) {
    if (*e) d.insert(lanyx_utils::Str(key), entry(**e));
  }
  return Value::dict(std::move(d));
}

// Per-side strokes: unset, explicitly none, or a stroke (`S` has
// `fold(inner, outer)`). An unset side takes the outer side; if either side is
// none the inner one wins; two strokes fold part by part.
template <class S>
using StrokeSides = Sides<std::optional<std::optional<S>>>;

template <class S>
StrokeSides<S> fold_strokes(StrokeSides<S> inner, const StrokeSides<S>& outer) {
  auto side = [](std::optional<std::optional<S>>& in, const std::optional<std::optional<S>>& out) {
    if (!in) {
      in = out;
    } else if (out && *in && *out) {
      in = std::optional<S>(fold(std::move(**in), **out));
    }
  };
  side(inner.left, outer.left);
  side(inner.top, outer.top);
  side(inner.right, outer.right);
  side(inner.bottom, outer.bottom);
  return inner;
}

}  // namespace lanyx_library::layout

namespace lanyx_library::foundations {

LANYX_DECLARE_CAST(Rel);
LANYX_DECLARE_CAST(layout::Dir);
LANYX_DECLARE_CAST(layout::Side);
LANYX_DECLARE_CAST(layout::Alignment);
LANYX_DECLARE_CAST(layout::HAlignment);
LANYX_DECLARE_CAST(layout::OuterHAlignment);
LANYX_DECLARE_CAST(layout::VAlignment);
LANYX_DECLARE_CAST(layout::OuterVAlignment);
LANYX_DECLARE_CAST(layout::PageNumberAlign);
LANYX_DECLARE_CAST(layout::EquationNumberAlign);
LANYX_DECLARE_CAST(layout::Axes<Rel>);
LANYX_DECLARE_CAST(layout::Axes<Ratio>);
LANYX_DECLARE_CAST(layout::Axes<Length>);
LANYX_DECLARE_CAST(layout::Sides<std::optional<Rel>>);
LANYX_DECLARE_CAST(layout::Corners<std::optional<Rel>>);

}  // namespace lanyx_library::foundations
