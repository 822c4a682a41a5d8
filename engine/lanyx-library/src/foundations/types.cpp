// The registry of built-in types, the `type` function and the argument reader.
#include "lanyx_library/foundations/ty.hpp"

#include "lanyx_library/foundations/cast.hpp"
#include "lanyx_library/foundations/func.hpp"
#include "lanyx_library/foundations/repr.hpp"

namespace lanyx_library::foundations {

// Constructors and scopes that live with their types.
const NativeFuncData* int_constructor();
void int_scope(Scope& s);
const NativeFuncData* float_constructor();
void float_scope(Scope& s);
const NativeFuncData* decimal_constructor();
const NativeFuncData* type_constructor_record();
void angle_scope(Scope& s);

namespace types {
namespace {
constexpr std::string_view kTilingKeywords[] = {"pattern"};
}

#define REC(id, n, ln, t, ...) \
  constinit const NativeTypeRecord id{n, ln, t, "", "foundations", n, {} __VA_OPT__(, ) __VA_ARGS__};

REC(kNone, "none", "none", "None")
REC(kAuto, "auto", "auto", "Auto")
REC(kBool, "bool", "boolean", "Boolean")
REC(kInt, "int", "integer", "Integer", int_constructor, int_scope)
REC(kFloat, "float", "float", "Float", float_constructor, float_scope)
REC(kLength, "length", "length", "Length")
REC(kAngle, "angle", "angle", "Angle", nullptr, angle_scope)
REC(kRatio, "ratio", "ratio", "Ratio")
REC(kRelative, "relative", "relative length", "Relative Length")
REC(kFraction, "fraction", "fraction", "Fraction")
REC(kColor, "color", "color", "Color")
REC(kGradient, "gradient", "gradient", "Gradient")
constinit const NativeTypeRecord kTiling{"tiling", "tiling", "Tiling", "", "foundations", "tiling", kTilingKeywords};
REC(kSymbol, "symbol", "symbol", "Symbol")
REC(kVersion, "version", "version", "Version")
REC(kStr, "str", "string", "String")
REC(kBytes, "bytes", "bytes", "Bytes")
REC(kLabel, "label", "label", "Label")
REC(kDatetime, "datetime", "datetime", "Datetime")
REC(kDecimal, "decimal", "decimal", "Decimal", decimal_constructor)
REC(kDuration, "duration", "duration", "Duration")
REC(kContent, "content", "content", "Content")
REC(kStyles, "styles", "styles", "Styles")
REC(kArray, "array", "array", "Array")
REC(kDict, "dictionary", "dictionary", "Dictionary")
REC(kFunc, "function", "function", "Function")
REC(kArgs, "arguments", "arguments", "Arguments")
REC(kType, "type", "type", "Type", type_constructor_record)
REC(kModule, "module", "module", "Module")
REC(kDirection, "direction", "direction", "Direction")
REC(kAlignment, "alignment", "alignment", "Alignment")
REC(kRegex, "regex", "regex", "Regex")
REC(kSelector, "selector", "selector", "Selector")
REC(kPath, "path", "path", "Path")
REC(kState, "state", "state", "State")
REC(kCounter, "counter", "counter", "Counter")
REC(kLocation, "location", "location", "Location")
REC(kSpot, "spot", "spot colorant", "Spot Colorant")
REC(kStroke, "stroke", "stroke", "Stroke")
#undef REC

namespace {
constexpr const NativeTypeRecord* kAll[] = {
    &kNone, &kAuto, &kBool, &kInt, &kFloat, &kLength, &kAngle, &kRatio, &kRelative, &kFraction,
    &kColor, &kGradient, &kTiling, &kSymbol, &kVersion, &kStr, &kBytes, &kLabel, &kDatetime, &kDecimal,
    &kDuration, &kContent, &kStyles, &kArray, &kDict, &kFunc, &kArgs, &kType, &kModule, &kDirection,
    &kAlignment, &kRegex, &kSelector, &kPath, &kState, &kCounter, &kLocation, &kSpot, &kStroke,
};
}  // namespace

std::span<const NativeTypeRecord* const> all() { return kAll; }

Type of(Kind k) { return Type(kAll[size_t(k)]); }
}  // namespace types

HintedResult<Func> type_constructor(Type t) {
  auto ctor = t.record().constructor;
  if (!ctor) return HintedString("type " + std::string(t.long_name()) + " does not have a constructor");
  return Func::native(ctor());
}

namespace {

SourceResult<Value> type_call(Engine&, Args& a) {
  auto item = args::take_positional(a);
  if (!item) return args::missing_argument(a, "value");
  auto done = args::finish(a);
  if (!done) return diag::fail(std::move(done).error());
  return Value::type(item->value.ty());
}

CastInfo any_input() { return CastInfo::any(); }
CastInfo type_output() { return CastInfo::type(types::kType); }
CastInfo str_output() { return CastInfo::type(types::kStr); }

constexpr NativeParamInfo kTypeParams[] = {
    {"value", "The value whose type's to determine.", any_input, nullptr, true, false, false, true, false},
};
const NativeFuncData kTypeFunc{type_call, "type", "Construct", "Determines a value's type.", {}, kTypeParams,
                               type_output};

SourceResult<Value> repr_call(Engine&, Args& a) {
  auto item = args::take_positional(a);
  if (!item) return args::missing_argument(a, "value");
  auto done = args::finish(a);
  if (!done) return diag::fail(std::move(done).error());
  return Value::str(item->value.repr());
}

constexpr NativeParamInfo kReprParams[] = {
    {"value", "The value whose string representation to produce.", any_input, nullptr, true, false, false, true,
     false},
};

}  // namespace

const NativeFuncData kReprFunc{repr_call, "repr", "Representation",
                               "Returns the string representation of a value.", {}, kReprParams, str_output};

const NativeFuncData* type_constructor_record() { return &kTypeFunc; }
const NativeFuncData* repr_function() { return &kReprFunc; }
const NativeFuncData* type_function() { return &kTypeFunc; }

// ---- Reading arguments.

namespace args {

std::optional<Arg> take_positional(Args& a) {
  for (size_t i = 0; i < a.items.size(); ++i) {
    if (!a.items[i].name) return a.items.remove(i);
  }
  return std::nullopt;
}

std::vector<Arg> take_named(Args& a, std::string_view name) {
  std::vector<Arg> out;
  for (size_t i = 0; i < a.items.size();) {
    if (a.items[i].name && a.items[i].name->view() == name) {
      out.push_back(a.items.remove(i));
    } else {
      ++i;
    }
  }
  return out;
}

Diagnostics missing_argument(const Args& a, std::string_view name) {
  for (const Arg& item : a.items) {
    if (item.name && item.name->view() == name) {
      auto d = diag::SourceDiagnostic::error(item.span, "the argument `" + std::string(name) + "` is positional");
      d.hints.push_back("try removing `" + std::string(name) + ":`");
      return {d};
    }
  }
  return {diag::SourceDiagnostic::error(a.span, "missing argument: " + std::string(name))};
}

diag::Result<std::monostate, Diagnostics> finish(Args& a) {
  for (const Arg& item : a.items) {
    if (item.name) {
      return Diagnostics{diag::SourceDiagnostic::error(item.span, "unexpected argument: " + item.name->to_string())};
    }
    return Diagnostics{diag::SourceDiagnostic::error(item.span, "unexpected argument")};
  }
  return std::monostate{};
}

}  // namespace args

Args make_args(std::vector<Value> positional, std::vector<std::pair<Str, Value>> named, Span span) {
  Args a;
  a.span = span;
  for (auto& v : positional) a.items.push_back(Arg{Span::detached(), std::nullopt, std::move(v), Span::detached()});
  for (auto& [n, v] : named) a.items.push_back(Arg{Span::detached(), n, std::move(v), Span::detached()});
  return a;
}

SourceResult<Value> call_native(Engine& engine, const NativeFuncData& f, Args a) { return f.call(engine, a); }

void WithBound::hash(DynSink& h) const {
  hash_func(func, h);
  hash_args(args, h);
}

}  // namespace lanyx_library::foundations
