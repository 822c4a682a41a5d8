// Track sizings and per-cell properties: casts, read-back, folding and the
// resolution of a property at one cell.
#include "lanyx_library/foundations/array.hpp"
#include "lanyx_library/foundations/context.hpp"
#include "lanyx_library/layout/grid.hpp"
#include "lanyx_library/text/elem.hpp"
#include "lanyx_library/text/settings.hpp"

namespace lanyx_library::layout {

using foundations::Array;
using foundations::CastInfo;
using foundations::Kind;
using foundations::Value;
namespace types = foundations::types;

// ---- Track sizings.

std::string debug_text(const TrackSizings& t) {
  std::string out = "TrackSizings([";
  bool first = true;
  for (const Sizing& s : t.items()) {
    out += (first ? "" : ", ") + debug_text(s);
    first = false;
  }
  return out + "])";
}

// Reads back as an array whatever form was given: `columns: 3` comes back as three autos and a
// single length as an array of one.
Value into_value(const TrackSizings& t) {
  Array out;
  for (const Sizing& s : t.items()) out.push_back(into_value(s));
  return Value::array(std::move(out));
}

// ---- Per-cell properties.

namespace {

// What T itself accepts (no array, no function).
template <class T>
struct Entry {
  // Used for the list of accepted types in error messages, both for a value given directly and for
  // the result of a per-cell function.
  static CastInfo input() { return foundations::Cast<T>::input(); }
};
template <>
struct Entry<InsetSides> {
  // A plain length or ratio counts as a relative length.
  static CastInfo input() {
    return CastInfo::type(types::kRelative) + CastInfo::type(types::kDict);
  }
};

template <class T>
T default_entry() {
  // What a cell gets when the user passed an empty array, for instance no fill or automatic
  // alignment.
  return T();
}

}  // namespace

template <class T>
Value into_value(const Celled<T>& c) {
  using foundations::into_value;
  // A Celled holds a single value, a function or a list of entries. The unchecked dereference of
  // entries() below depends on the first two having been ruled out.
  if (const T* v = c.value()) return into_value(*v);
  if (const Func* f = c.function()) return Value::func(*f);
  Array out;
  for (const T& e : *c.entries()) out.push_back(into_value(e));
  return Value::array(std::move(out));
}

template <class T>
std::string debug_text(const Celled<T>& c) {
  using foundations::debug_text;
  if (const T* v = c.value()) return "Value(" + debug_text(*v) + ")";
  if (const Func* f = c.function()) return "Func(" + Value::func(*f).debug() + ")";
  std::string out = "Array([";
  bool first = true;
  for (const T& e : *c.entries()) {
    out += (first ? "" : ", ") + debug_text(e);
    first = false;
  }
  return out + "])";
}

// Merging needs both sides known now. A function or an array yields its value only per cell, so if
// either side is one, the inner setting replaces the outer one whole.
CelledInset fold(CelledInset inner, const CelledInset& outer) {
  if (!inner.is_value() || !outer.is_value()) return inner;
  return CelledInset(layout::fold(*inner.value(), *outer.value()));
}

CelledStroke fold(CelledStroke inner, const CelledStroke& outer) {
  if (!inner.is_value() || !outer.is_value()) return inner;
  return CelledStroke(visualize::fold(*inner.value(), *outer.value()));
}

namespace {

// The text size the stroke's font-relative lengths resolve against.
Abs font_size(const StyleChain& styles) { return text::resolved_size(styles); }

// Calls a per-cell function with (x, y) and casts its result to T.
template <class T>
diag::SourceResult<T> call_at(const Func& f, Engine& engine, const StyleChain& styles, size_t x,
                              size_t y) {
  foundations::Context context(std::nullopt, &styles);
  auto result = f.call(engine, foundations::TrackedContext(context), x, y);
  if (!result) return std::move(result).error();
  Value v = std::move(*result);
  // The type is tested first so that the message lists what T accepts for a cell. A value of the
  // right type can still fail in from_value. Both errors point at the function, since the value
  // has no place of its own in the source.
  if (!foundations::Cast<T>::castable(v)) return diag::at(f.span(), Entry<T>::input().error(v));
  auto cast = foundations::Cast<T>::from_value(std::move(v));
  if (!cast) return diag::at(f.span(), cast.error());
  return std::move(*cast);
}

}  // namespace

template <class T>
diag::SourceResult<T> resolve_celled(const Celled<T>& c, Engine& engine, const StyleChain& styles,
                                     size_t x, size_t y) {
  // A single value holds for every cell and a function is called with the position. An array goes
  // by column only and starts over: with three entries, column 4 takes entry 4 % 3 = 1 in every
  // row. The empty check keeps the modulo from dividing by zero.
  if (const T* v = c.value()) return *v;
  if (const Func* f = c.function()) return call_at<T>(*f, engine, styles, x, y);
  const auto& list = *c.entries();
  if (list.empty()) return default_entry<T>();
  return list[x % list.size()];
}

ResolvedCelledStroke resolve_stroke_property(const CelledStroke& c, const StyleChain& styles) {
  // Values and array entries are resolved once here instead of once per cell. A function is kept
  // as it is, because its result is known only when resolve_celled calls it.
  Abs size = font_size(styles);
  ResolvedCelledStroke out;
  if (const SideStrokes* v = c.value()) {
    out.v = visualize::resolve(*v, size);
  } else if (const Func* f = c.function()) {
    out.v = *f;
  } else {
    std::vector<ResolvedStrokeSides> list;
    for (const SideStrokes& e : *c.entries()) list.push_back(visualize::resolve(e, size));
    out.v = std::move(list);
  }
  return out;
}

diag::SourceResult<ResolvedStrokeSides> resolve_celled(const ResolvedCelledStroke& c, Engine& engine,
                                                       const StyleChain& styles, size_t x, size_t y) {
  if (const auto* v = std::get_if<0>(&c.v)) return *v;
  if (const Func* f = std::get_if<1>(&c.v)) {
    auto sides = call_at<SideStrokes>(*f, engine, styles, x, y);
    if (!sides) return std::move(sides).error();
    // The function's result still holds font-relative lengths, so it is resolved here with the
    // same text size as the other two forms.
    return visualize::resolve(*sides, font_size(styles));
  }
  const auto& list = std::get<2>(c.v);
  if (list.empty()) return ResolvedStrokeSides{};
  return list[x % list.size()];
}

// These templates are defined in a source file, so each type in use needs an instance here.
// SideStrokes gets no resolve_celled: strokes are resolved through the ResolvedCelledStroke
// overload.
#define LANYX_CELLED_INSTANCE(T)                                                    \
  template Value into_value(const Celled<T>& c);                                    \
  template std::string debug_text(const Celled<T>& c);                              \
  template diag::SourceResult<T> resolve_celled(const Celled<T>& c, Engine& engine, \
                                                const StyleChain& styles, size_t x, size_t y);
LANYX_CELLED_INSTANCE(std::optional<Paint>)
LANYX_CELLED_INSTANCE(Smart<Alignment>)
LANYX_CELLED_INSTANCE(InsetSides)
template Value into_value(const Celled<SideStrokes>& c);
template std::string debug_text(const Celled<SideStrokes>& c);
#undef LANYX_CELLED_INSTANCE

}  // namespace lanyx_library::layout

namespace lanyx_library::foundations {

using layout::Celled;
using layout::Sizing;
using layout::TrackSizings;

CastInfo Cast<TrackSizings>::input() {
  return CastInfo::type(types::kAuto) + CastInfo::type(types::kRelative) +
         CastInfo::type(types::kFraction) + CastInfo::type(types::kInt) +
         CastInfo::type(types::kArray);
}
bool Cast<TrackSizings>::castable(const Value& v) {
  return Cast<Sizing>::castable(v) || v.is(Kind::Int) || v.is(Kind::Array);
}
HintedResult<TrackSizings> Cast<TrackSizings>::from_value(Value v) {
  if (Cast<Sizing>::castable(v)) {
    // One sizing means one track, so `columns: 1fr` gives a single column.
    auto s = Cast<Sizing>::from_value(std::move(v));
    if (!s) return std::move(s).error();
    TrackSizings t;
    t.push_back(*s);
    return t;
  }
  if (v.is(Kind::Array)) {
    TrackSizings t;
    for (const Value& item : v.as_array()) {
      auto s = Cast<Sizing>::from_value(item);
      if (!s) return std::move(s).error();
      t.push_back(*s);
    }
    // An empty array gives no sizings; for columns the resolver then takes a single one, and for
    // gutters it counts as no gutter.
    return t;
  }
  if (v.is(Kind::Int)) {
    // The sign is checked first, so the conversion to unsigned below cannot turn a negative count
    // into a huge one. A count of 3 becomes three auto tracks.
    int64_t n = v.as_int();
    if (n <= 0) return HintedString("number must be positive");
    // A count past what any grid may hold is refused here rather than
    // allocated; the resolver names the limit.
    if (uint64_t(n) > layout::kMaxGridCells) return HintedString(layout::cell_limit_message());
    return TrackSizings::repeat_auto(size_t(n));
  }
  return error(v);
}

template <class T>
CastInfo Cast<Celled<T>>::input() {
  return layout::Entry<T>::input() + CastInfo::type(types::kArray) + CastInfo::type(types::kFunc);
}
template <class T>
bool Cast<Celled<T>>::castable(const Value& v) {
  return v.is(Kind::Array) || v.is(Kind::Func) || Cast<T>::castable(v);
}
template <class T>
HintedResult<Celled<T>> Cast<Celled<T>>::from_value(Value v) {
  // An array is always read as a list of entries and never offered to T as a whole. The first
  // entry that fails ends the cast.
  if (v.is(Kind::Array)) {
    std::vector<T> items;
    for (const Value& item : v.as_array()) {
      auto e = Cast<T>::from_value(item);
      if (!e) return std::move(e).error();
      items.push_back(std::move(*e));
    }
    return Celled<T>::array(std::move(items));
  }
  if (v.is(Kind::Func)) return Celled<T>::func(v.as_func());
  if (Cast<T>::castable(v)) {
    auto e = Cast<T>::from_value(std::move(v));
    if (!e) return std::move(e).error();
    return Celled<T>(std::move(*e));
  }
  return input().error(v);
}

// The casts are defined in this file too, so a new per-cell property type needs its line here.
template struct Cast<Celled<std::optional<visualize::Paint>>>;
template struct Cast<Celled<Smart<layout::Alignment>>>;
template struct Cast<Celled<layout::InsetSides>>;
template struct Cast<Celled<layout::SideStrokes>>;

}  // namespace lanyx_library::foundations
