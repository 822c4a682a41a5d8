// The move, rotate, scale and skew elements.
#include "lanyx_library/layout/transform_elems.hpp"

#include "field_lookup.hpp"
#include "lanyx_library/foundations/element_impl.hpp"
#include "lanyx_library/layout/values.hpp"

namespace lanyx_library::foundations {

// Defines the move, rotate, scale and skew elements, along with an amount type that lets a scale
// factor be a ratio or a length. Scale has hand-written argument handling, because one positional
// factor can fill two fields. Both its constructor and its set rule go through read_scale, then
// copy over only the arguments that were given. The other three elements rely on what the macros
// generate.
CastInfo Cast<layout::ScaleAmount>::input() {
  return CastInfo::type(types::kRatio) + CastInfo::type(types::kLength);
}
bool Cast<layout::ScaleAmount>::castable(const Value& v) {
  return v.is(Kind::Ratio) || v.is(Kind::Length);
}
HintedResult<layout::ScaleAmount> Cast<layout::ScaleAmount>::from_value(Value v) {
  if (v.is(Kind::Ratio)) return layout::ScaleAmount{v.as_ratio()};
  if (v.is(Kind::Length)) return layout::ScaleAmount{v.as_length()};
  return error(v);
}

}  // namespace lanyx_library::foundations

namespace lanyx_library::layout {

using namespace foundations;
using foundations::Value;

// Keeps the kind the amount was made with, so 50% returns as a ratio and 5pt as a length. An
// amount that is not a ratio must hold a length.
Value into_value(const ScaleAmount& s) {
  if (const Ratio* r = s.as_ratio()) return Value::ratio(*r);
  return Value::length(*s.as_length());
}
std::string debug_text(const ScaleAmount& s) {
  if (const Ratio* r = s.as_ratio()) return "Ratio(" + debug(*r) + ")";
  return "Length(" + debug(*s.as_length()) + ")";
}

namespace {

Alignment default_transform_origin() {
  return Alignment::both(HAlignment::Center, VAlignment::Horizon);
}
// A ratio of one keeps the content at its own size, and it is wrapped as a custom value like an
// amount given by a script.
Smart<ScaleAmount> default_scale_amount() {
  return Smart<ScaleAmount>::custom(ScaleAmount{Ratio::one()});
}

// The scale's arguments: a positional factor for both axes, each axis's own
// name winning over it.
struct ScaleArgs {
  // The outer optional records whether the argument was given at all, which is separate from the
  // Smart value inside. An empty one leaves the field unset instead of writing a default.
  std::optional<Smart<ScaleAmount>> x, y;
  std::optional<Alignment> origin;
  std::optional<bool> reflow;
};

SourceResult<ScaleArgs> read_scale(Args& args) {
  ScaleArgs out;
  // A missing factor is not an error: the call succeeds with an empty optional, and only a failed
  // read returns here.
  auto factor = args.template find<Smart<ScaleAmount>>();
  if (!factor) return std::move(factor).error();
  auto x = args.template named<Smart<ScaleAmount>>("x");
  if (!x) return std::move(x).error();
  // With a factor of 50% and `x` given as 200%, x becomes 200% and y 50%. If neither is given, the
  // optional stays empty.
  out.x = *x ? *x : *factor;
  auto y = args.template named<Smart<ScaleAmount>>("y");
  if (!y) return std::move(y).error();
  out.y = *y ? *y : *factor;
  auto origin = args.template named<Alignment>("origin");
  if (!origin) return std::move(origin).error();
  out.origin = *origin;
  auto reflow = args.template named<bool>("reflow");
  if (!reflow) return std::move(reflow).error();
  out.reflow = *reflow;
  return out;
}

SourceResult<Content> construct_scale(Engine&, Args& args) {
  auto a = read_scale(args);
  if (!a) return std::move(a).error();
  // The body is read after read_scale has looked for the factor. A missing body is an error here,
  // while set_scale never asks for one.
  auto body = args.template expect<Content>("body");
  if (!body) return std::move(body).error();
  ScaleElem e;
  // Fields that were not given stay unset, so they can still be told apart from fields set to
  // their default.
  if (a->x) e.x.set(*a->x);
  if (a->y) e.y.set(*a->y);
  if (a->origin) e.origin.set(*a->origin);
  if (a->reflow) e.reflow.set(*a->reflow);
  e.body = std::move(*body);
  return std::move(e).pack();
}

SourceResult<Styles> set_scale(Engine&, Args& args) {
  auto a = read_scale(args);
  if (!a) return std::move(a).error();
  using F = ScaleElem::Field;
  // Only given arguments become styles: setting `x` alone adds one entry, while a positional
  // factor adds one for each axis.
  Styles s;
  if (a->x) styles::set(s, ScaleElem::VTABLE, uint8_t(F::x), *a->x);
  if (a->y) styles::set(s, ScaleElem::VTABLE, uint8_t(F::y), *a->y);
  if (a->origin) styles::set(s, ScaleElem::VTABLE, uint8_t(F::origin), *a->origin);
  if (a->reflow) styles::set(s, ScaleElem::VTABLE, uint8_t(F::reflow), *a->reflow);
  return s;
}

}  // namespace

LANYX_ELEMENT_DEFINE(MoveElem, LANYX_MOVE_ELEM_FIELDS)
LANYX_ELEMENT_VTABLE(MoveElem, .name = "move", .title = "Move",
                     .docs = "Moves content without affecting layout.", .file = __FILE__,
                     .type_name = "MoveElem");

LANYX_ELEMENT_DEFINE(RotateElem, LANYX_ROTATE_ELEM_FIELDS)
LANYX_ELEMENT_VTABLE(RotateElem, .name = "rotate", .title = "Rotate",
                     .docs = "Rotates content without affecting layout.", .file = __FILE__,
                     .type_name = "RotateElem");

// The element overrides construct and set because the positional factor is not a field of its own.
LANYX_ELEMENT_DEFINE(ScaleElem, LANYX_SCALE_ELEM_FIELDS)
LANYX_ELEMENT_VTABLE(ScaleElem, .name = "scale", .title = "Scale",
                     .docs = "Scales content without affecting layout.", .file = __FILE__,
                     .type_name = "ScaleElem", .field_id = &stored_field_id,
                     .construct = &construct_scale, .set = &set_scale);

LANYX_ELEMENT_DEFINE(SkewElem, LANYX_SKEW_ELEM_FIELDS)
LANYX_ELEMENT_VTABLE(SkewElem, .name = "skew", .title = "Skew", .docs = "Skews content.",
                     .file = __FILE__, .type_name = "SkewElem");

}  // namespace lanyx_library::layout
