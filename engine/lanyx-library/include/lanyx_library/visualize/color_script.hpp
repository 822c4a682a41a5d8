// Colours as script values: the casts of colours, process colours, colour
// spaces and spot colorants, the constructor functions that name the process
// spaces, and the bindings the library builder puts into the global scope.
#pragma once

#include "lanyx_library/foundations/cast.hpp"
#include "lanyx_library/foundations/module.hpp"
#include "lanyx_library/foundations/scope.hpp"
#include "lanyx_library/foundations/value.hpp"
#include "lanyx_library/visualize/color.hpp"

namespace lanyx_library::visualize {

// The constructor function that names the process space `s` in scripts
// (`rgb` for sRGB, `luma` for grey, ...).
foundations::Func space_function(ProcessColorSpace s);

inline foundations::Value into_value(Color c) { return foundations::Value::color(std::move(c)); }
// A colorant as a value of the spot colorant type.
foundations::Value into_value(const SpotColorant& c);

// A colour space as scripts see it: its constructor function, or its colorant.
foundations::Value space_value(const ColorSpace& s);

// The `map` module of the colour maps: built once, then shared.
foundations::Module color_map_module();

// The global bindings of the colour model, in their order: the eighteen
// named colours, then `luma`, `oklab`, `oklch`, `rgb` and `cmyk`.
void define_globals(foundations::Scope& global);
// Only the colour-space constructors, `luma` ... `cmyk`.
void define_color_constructors(foundations::Scope& global);

// The scope of the `color` type, and the constructor and scope of the spot
// colorant type (named by the type registry).
void color_scope(foundations::Scope& s);
const foundations::NativeFuncData* spot_constructor();
void spot_scope(foundations::Scope& s);

}  // namespace lanyx_library::visualize

namespace lanyx_library::foundations {

template <>
struct Cast<visualize::Color> {
  static CastInfo input() { return CastInfo::type(types::kColor); }
  static CastInfo output() { return input(); }
  static bool castable(const Value& v) { return v.is(Kind::Color); }
  static HintedResult<visualize::Color> from_value(Value v);
};

// A process colour; a spot colour is refused.
template <>
struct Cast<visualize::ProcessColor> {
  static CastInfo input() { return CastInfo::type(types::kColor); }
  static CastInfo output() { return input(); }
  static bool castable(const Value& v) { return v.is(Kind::Color); }
  static HintedResult<visualize::ProcessColor> from_value(Value v);
};

template <>
struct Cast<visualize::SpotColorant> {
  static CastInfo input() { return CastInfo::type(types::kSpot); }
  static CastInfo output() { return input(); }
  static bool castable(const Value& v);
  static HintedResult<visualize::SpotColorant> from_value(Value v);
};

// One of the eight constructor functions. Every value reaches `from_value`,
// which words the error itself (also where auto is accepted besides).
template <>
struct Cast<visualize::ProcessColorSpace> {
  static CastInfo input() { return CastInfo::type(types::kFunc); }
  static CastInfo output() { return input(); }
  static bool castable(const Value&) { return true; }
  static HintedResult<visualize::ProcessColorSpace> from_value(Value v);
};

// A constructor function or a spot colorant; every value reaches `from_value`.
template <>
struct Cast<visualize::ColorSpace> {
  static CastInfo input() { return CastInfo::type(types::kFunc) + CastInfo::type(types::kSpot); }
  static CastInfo output() { return input(); }
  static bool castable(const Value&) { return true; }
  static HintedResult<visualize::ColorSpace> from_value(Value v);
};

}  // namespace lanyx_library::foundations
