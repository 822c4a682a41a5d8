// The registry of built-in types and the `type` and `repr` functions.
#include "lanyx_library/foundations/ty.hpp"

#include "lanyx_library/foundations/cast.hpp"
#include "lanyx_library/foundations/args_type.hpp"
#include "lanyx_library/foundations/native.hpp"
#include "lanyx_library/foundations/repr.hpp"
#include "lanyx_library/introspection/introspection.hpp"
#include "lanyx_library/layout/values.hpp"
#include "lanyx_library/visualize/color_script.hpp"
#include "lanyx_library/visualize/gradient.hpp"
#include "lanyx_library/visualize/stroke.hpp"
#include "lanyx_library/visualize/tiling.hpp"

namespace lanyx_library::foundations {

// Constructors and scopes that live with their types.
const NativeFuncData* int_constructor();
void int_scope(Scope& s);
const NativeFuncData* float_constructor();
void float_scope(Scope& s);
const NativeFuncData* decimal_constructor();
// Defined at the end of this file, after the record it returns. The entry for `type` below refers
// to it, so it has to be declared up here.
const NativeFuncData* type_constructor_record();
void angle_scope(Scope& s);

const NativeFuncData* str_constructor();
void str_scope(Scope& s);
const NativeFuncData* regex_constructor();
const NativeFuncData* array_constructor();
void array_scope(Scope& s);
const NativeFuncData* dict_constructor();
void dict_scope(Scope& s);
const NativeFuncData* datetime_constructor();
void datetime_scope(Scope& s);
const NativeFuncData* duration_constructor();
void duration_scope(Scope& s);
const NativeFuncData* bytes_constructor();
void bytes_scope(Scope& s);
const NativeFuncData* version_constructor();
void version_scope(Scope& s);
const NativeFuncData* label_constructor();
const NativeFuncData* symbol_constructor();
const NativeFuncData* path_constructor();
void content_scope(Scope& s);
const NativeFuncData* selector_constructor();
void selector_scope(Scope& s);

namespace types {
namespace {
// Tiling is the one type here with an extra keyword. `REC` leaves the keywords empty, which is why
// that record is written out by hand.
constexpr std::string_view kTilingKeywords[] = {"pattern"};
}

// Fills one record: `n` serves as both the name and the last string, `ln` is the long name used in
// messages, and `t` the title. The optional arguments are the constructor and then the scope, so a
// type with only a scope passes nullptr first, as length does. `__VA_OPT__` adds the comma only
// when they are present. `constinit` makes the build fail if a record would need code at startup,
// so the records are ready before any dynamic initialiser runs.
#define REC(id, n, ln, t, ...) \
  constinit const NativeTypeRecord id{n, ln, t, "", "foundations", n, {} __VA_OPT__(, ) __VA_ARGS__};

// The constructor and scope entries are functions, not their results, so nothing is called while
// the records are set up. The order of these definitions is free; only the order in `kAll`
// matters. A type without a constructor, such as none, makes `type_constructor` fail.
REC(kNone, "none", "none", "None")
REC(kAuto, "auto", "auto", "Auto")
REC(kBool, "bool", "boolean", "Boolean")
REC(kInt, "int", "integer", "Integer", int_constructor, int_scope)
REC(kFloat, "float", "float", "Float", float_constructor, float_scope)
REC(kLength, "length", "length", "Length", nullptr, layout::length_scope)
REC(kAngle, "angle", "angle", "Angle", nullptr, angle_scope)
REC(kRatio, "ratio", "ratio", "Ratio")
REC(kRelative, "relative", "relative length", "Relative Length")
REC(kFraction, "fraction", "fraction", "Fraction")
REC(kColor, "color", "color", "Color", nullptr, visualize::color_scope)
REC(kGradient, "gradient", "gradient", "Gradient", nullptr, visualize::gradient_scope)
constinit const NativeTypeRecord kTiling{"tiling", "tiling", "Tiling", "", "foundations", "tiling", kTilingKeywords,
                                         visualize::tiling_constructor};
// A constructor without a scope, as here, just leaves the last argument out.
REC(kSymbol, "symbol", "symbol", "Symbol", symbol_constructor)
REC(kVersion, "version", "version", "Version", version_constructor, version_scope)
REC(kStr, "str", "string", "String", str_constructor, str_scope)
REC(kBytes, "bytes", "bytes", "Bytes", bytes_constructor, bytes_scope)
REC(kLabel, "label", "label", "Label", label_constructor)
REC(kDatetime, "datetime", "datetime", "Datetime", datetime_constructor, datetime_scope)
REC(kDecimal, "decimal", "decimal", "Decimal", decimal_constructor)
REC(kDuration, "duration", "duration", "Duration", duration_constructor, duration_scope)
REC(kContent, "content", "content", "Content", nullptr, content_scope)
REC(kStyles, "styles", "styles", "Styles")
REC(kArray, "array", "array", "Array", array_constructor, array_scope)
REC(kDict, "dictionary", "dictionary", "Dictionary", dict_constructor, dict_scope)
REC(kFunc, "function", "function", "Function", nullptr, func_scope)
REC(kArgs, "arguments", "arguments", "Arguments", args_constructor, args_scope)
REC(kType, "type", "type", "Type", type_constructor_record)
REC(kModule, "module", "module", "Module")
REC(kDirection, "direction", "direction", "Direction", nullptr, layout::direction_scope)
REC(kAlignment, "alignment", "alignment", "Alignment", nullptr, layout::alignment_scope)
REC(kRegex, "regex", "regex", "Regex", regex_constructor)
REC(kSelector, "selector", "selector", "Selector", selector_constructor, selector_scope)
REC(kPath, "path", "path", "Path", path_constructor)
REC(kState, "state", "state", "State", introspection::state_constructor, introspection::state_scope)
REC(kCounter, "counter", "counter", "Counter", introspection::counter_constructor, introspection::counter_scope)
REC(kLocation, "location", "location", "Location", nullptr, introspection::location_scope)
REC(kSpot, "spot", "spot colorant", "Spot Colorant", visualize::spot_constructor, visualize::spot_scope)
REC(kStroke, "stroke", "stroke", "Stroke", visualize::stroke_constructor)
#undef REC

namespace {
// Indexed by the numeric value of `Kind`, so the order must follow that enum exactly: position 3
// is int and position 13 is symbol. Swapping two entries, or inserting one where the enum has
// none, still compiles but makes `of` return the wrong type for the kinds concerned. A new type
// needs its record above and its place here.
constexpr const NativeTypeRecord* kAll[] = {
    &kNone, &kAuto, &kBool, &kInt, &kFloat, &kLength, &kAngle, &kRatio, &kRelative, &kFraction,
    &kColor, &kGradient, &kTiling, &kSymbol, &kVersion, &kStr, &kBytes, &kLabel, &kDatetime, &kDecimal,
    &kDuration, &kContent, &kStyles, &kArray, &kDict, &kFunc, &kArgs, &kType, &kModule, &kDirection,
    &kAlignment, &kRegex, &kSelector, &kPath, &kState, &kCounter, &kLocation, &kSpot, &kStroke,
};
}  // namespace

// Views the static array, so the span stays valid for the whole run.
std::span<const NativeTypeRecord* const> all() { return kAll; }

// A plain index without a range check: `k` must be one of the 39 kinds listed in `kAll`. The
// result refers to the shared record, so nothing is built per call.
Type of(Kind k) { return Type(kAll[size_t(k)]); }
}  // namespace types

// Looks up the function that a call to the type runs. The record holds a getter, which is called
// only here, once a constructor is known to exist, and its result is wrapped as a native function.
HintedResult<Func> type_constructor(Type t) {
  auto ctor = t.record().constructor;
  // Uses the long name, so for `relative` the message reads "type relative length does not have a
  // constructor".
  if (!ctor) return HintedString("type " + std::string(t.long_name()) + " does not have a constructor");
  return Func::native(ctor());
}

namespace {

// These two take any value and leave the work to it; the records below turn them into functions
// that scripts can call.
Type type_of(Value value) { return value.ty(); }
Str repr_of(Value value) { return value.repr(); }

// Given to the records below as functions, not as finished descriptions, to state that `type`
// returns a type and `repr` a string.
CastInfo type_output() { return CastInfo::type(types::kType); }
CastInfo str_output() { return CastInfo::type(types::kStr); }

// Each array describes the single parameter of its C++ function, so the two have to change
// together.
constexpr NativeParam kTypeParams[] = {native::required("value", "The value whose type's to determine.")};
constexpr NativeParam kReprParams[] = {native::required("value", "The value whose string representation to produce.")};

}  // namespace

// One record plays two parts: it is the `type` function and also the constructor in the record of
// the type named `type`. That explains the title and the qualified name, which speak of
// constructing.
LANYX_NATIVE(kTypeFunc, type_of, kTypeParams, .file = "foundations/ty", .name = "type", .title = "Construct",
             .docs = "Determines a value's type.", .qualified_name = "Type::construct", .build_returns = type_output);
LANYX_NATIVE(kReprFunc, repr_of, kReprParams, .file = "foundations/repr", .name = "repr", .title = "Representation",
             .docs = "Returns the string representation of a value.", .qualified_name = "repr",
             .build_returns = str_output);

// Gives the record to the type table, while `type_function` below returns the same one under its
// other role. Both getters stand after the records because they take their addresses.
const NativeFuncData* type_constructor_record() { return &kTypeFunc; }
const NativeFuncData* repr_function() { return &kReprFunc; }
const NativeFuncData* type_function() { return &kTypeFunc; }

}  // namespace lanyx_library::foundations
