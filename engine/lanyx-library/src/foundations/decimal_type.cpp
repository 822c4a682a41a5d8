// The `decimal` type: its constructor, with the warning for float literals.
#include "lanyx_library/foundations/native.hpp"
#include "lanyx_library/foundations/numbers.hpp"
#include "lanyx_library/foundations/repr.hpp"
#include "lanyx_syntax/linked.hpp"
#include "lanyx_library/engine.hpp"
#include "lanyx_syntax/source.hpp"

namespace lanyx_library::foundations {

// Also the source of the type mismatch error in `from_value`, so changing this list changes what
// users are told is accepted.
CastInfo Cast<ToDecimal>::input() {
  return CastInfo::type(types::kDecimal) + CastInfo::type(types::kInt) + CastInfo::type(types::kBool) +
         CastInfo::type(types::kFloat) + CastInfo::type(types::kStr);
}
// Must accept exactly the kinds that have a case in `from_value`; a kind accepted only here would
// end in that function's error branch.
bool Cast<ToDecimal>::castable(const Value& v) {
  switch (v.kind()) {
    case Kind::Bool: case Kind::Int: case Kind::Decimal: case Kind::Float: case Kind::Str: case Kind::Symbol:
      return true;
    default:
      return false;
  }
}
// Reduces the accepted kinds to four tags. Booleans become the integers 1 and 0, and symbols
// become their text, so `decimal_construct` needs no case for either.
HintedResult<ToDecimal> Cast<ToDecimal>::from_value(Value v) {
  ToDecimal t;
  switch (v.kind()) {
    case Kind::Bool: t.tag = ToDecimal::Tag::Int; t.i = v.as_bool() ? 1 : 0; return t;
    case Kind::Int: t.tag = ToDecimal::Tag::Int; t.i = v.as_int(); return t;
    case Kind::Decimal: t.tag = ToDecimal::Tag::Decimal; t.dec = v.as_decimal(); return t;
    case Kind::Float: t.tag = ToDecimal::Tag::Float; t.f = v.as_float(); return t;
    case Kind::Str: t.tag = ToDecimal::Tag::Str; t.text = v.as_str(); return t;
    case Kind::Symbol: t.tag = ToDecimal::Tag::Str; t.text = v.as_symbol().get(); return t;
    default: return input().error(v);
  }
}

namespace {

// Turns each U+2212 minus sign into an ASCII hyphen so that text written by `Decimal::display` can
// be parsed again. The sign takes three bytes in UTF-8, hence the step of three; all other bytes
// are copied unchanged.
std::string replace_minus(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    if (s.substr(i, 3) == "\u2212") {
      out.push_back('-');
      i += 3;
    } else {
      out.push_back(s[i++]);
    }
  }
  return out;
}

// The float literal's text when the span points at one, else nothing.
std::optional<std::string> float_literal_at(Engine& engine, Span span) {
  auto id = span.id();
  if (!id) return std::nullopt;
  auto src = world_source(engine.world, *id);
  if (!src) return std::nullopt;
  lanyx_syntax::LinkedNode root(src->root());
  std::optional<lanyx_syntax::LinkedNode> node;
  uint64_t n = span.number();
  // A span holds either a node number or an encoded byte range. Numbers in the full range are
  // looked up in the tree directly; otherwise the range is resolved first and the node covering it
  // is searched.
  if (n >= lanyx_syntax::Span::kFullStart && n < lanyx_syntax::Span::kFullEnd) {
    node = root.find_number(n);
  } else {
    auto range = lanyx_syntax::resolve_range(lanyx_syntax::DiagSpan(span), nullptr);
    if (range) node = root.find_range(range->start, range->end);
  }
  // Only a literal written at the span counts. A float that comes from a variable or a calculation
  // has another node kind there and yields nothing.
  if (!node || node->kind() != lanyx_syntax::SyntaxKind::Float) return std::nullopt;
  return std::string(node->get().leaf_text());
}

}  // namespace

// Decimals pass through, integers convert exactly and strings are parsed, each returning from the
// switch. Only floats go on to the code below, where precision may be lost and conversion may
// fail.
SourceResult<Decimal> decimal_construct(Engine& engine, Spanned<ToDecimal> value) {
  const ToDecimal& t = value.v;
  switch (t.tag) {
    case ToDecimal::Tag::Decimal: return t.dec;
    case ToDecimal::Tag::Int: return Decimal::from_i64(t.i);
    case ToDecimal::Tag::Str: {
      auto d = Decimal::parse(replace_minus(t.text.view()));
      // Quotes the text as the user wrote it, before the minus signs were replaced.
      if (!d) return diag::at(value.span, HintedString("invalid decimal: " + t.text.to_string()));
      return *d;
    }
    case ToDecimal::Tag::Float: break;
  }
  // The warning does not stop the conversion. Its hint repeats the literal's source text, not the
  // float's value, so the suggested string keeps every digit the user typed.
  if (auto literal = float_literal_at(engine, value.span)) {
    auto w = diag::SourceDiagnostic::warning(value.span, "creating a decimal using imprecise float literal");
    w.hints.push_back("use a string in the decimal constructor to avoid loss of precision: `decimal(" +
                      repr_str(*literal) + ")`");
    engine.warn(std::move(w));
  }
  auto refuse = [&] {
    return diag::at(value.span, HintedString("float is not a valid decimal: " + format_float(t.f, std::nullopt, true, "")));
  };
  // Has to come before `from_f64`, which reads the exponent bits without a separate case for
  // infinity or NaN.
  if (!std::isfinite(t.f)) return refuse();
  auto d = Decimal::from_f64(t.f);
  if (!d) return refuse();
  return *d;
}

namespace {

CastInfo decimal_output() { return CastInfo::type(types::kDecimal); }

constexpr NativeParam kParams[] = {native::required("value", "The value that should be converted to a decimal.")};

// Adapts `decimal_construct` to the native call form by wrapping its result in a `Value`; errors
// are handed on unchanged.
SourceResult<Value> construct(Engine& engine, Spanned<ToDecimal> value) {
  auto d = decimal_construct(engine, std::move(value));
  if (!d) return diag::fail(std::move(d).error());
  return Value::decimal(*d);
}

LANYX_NATIVE(kConstruct, construct, kParams, .file = "foundations/decimal", .name = "decimal", .title = "Construct",
             .docs = "Converts a value to a `decimal`.", .qualified_name = "Decimal::construct",
             .build_returns = decimal_output);

}  // namespace

const NativeFuncData* decimal_constructor() { return &kConstruct; }

}  // namespace lanyx_library::foundations
