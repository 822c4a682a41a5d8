// The curve element, its five component elements and the close mode.
#include "lanyx_library/visualize/curve.hpp"

#include "lanyx_library/foundations/element_impl.hpp"
#include "lanyx_library/layout/values.hpp"

namespace lanyx_library::visualize {
// Declared ahead of its body so that the qualified call in the foundations overload below can
// already name it.
std::string debug_text(const CurveComponents& c);
}

namespace lanyx_library::foundations {
// The debug texts of stored fields, which the element macros name in this
// namespace.
static std::string debug_text(const layout::Axes<Rel>& p) { return layout::debug_text(p); }
static std::string debug_text(const visualize::CurveComponents& c) {
  return visualize::debug_text(c);
}
}  // namespace lanyx_library::foundations

namespace lanyx_library::visualize {

using foundations::Value;

std::string debug_text(CloseMode m) { return m == CloseMode::Smooth ? "Smooth" : "Straight"; }
// Yields the same lowercase spellings that Cast<CloseMode>::from_value accepts, so a mode survives
// a round trip through a Value. The two have to change together.
Value into_value(CloseMode m) {
  return Value::str(lanyx_utils::Str(m == CloseMode::Smooth ? "smooth" : "straight"));
}

static std::string debug_text(FillRule r) { return r == FillRule::NonZero ? "NonZero" : "EvenOdd"; }

// Drops the kind tag and keeps only each element, in order. Cast<CurveComponent>::from_value works
// the kind out again from the element's type.
Value into_value(const CurveComponents& c) {
  foundations::Array out;
  for (const auto& item : c) out.push_back(Value::content(item.elem));
  return Value::array(std::move(out));
}

std::string debug_text(const CurveComponents& c) {
  // Indexed by the numeric value of the component's kind, so the order must match the enumerators
  // of CurveComponent::Kind, and a new kind needs a name here or the lookup reads past the end.
  static constexpr const char* kNames[] = {"Move", "Line", "Quad", "Cubic", "Close"};
  std::string out = "[";
  for (size_t i = 0; i < c.size(); ++i) {
    // The separator goes before every item but the first: two components give "[Move(...),
    // Line(...)]" and an empty list gives "[]".
    if (i) out += ", ";
    out += std::string(kNames[size_t(c[i].kind)]) + "(" + c[i].elem.debug() + ")";
  }
  return out + "]";
}

namespace {

// The components refuse infinite points at the call, so a curve never
// carries one into its frame.
bool finite(const std::optional<RelPoint>& p) { return !p || is_finite(*p); }
bool move_finite(const CurveMove& e) { return is_finite(e.start); }
bool line_finite(const CurveLine& e) { return is_finite(e.end); }
// The auto test comes first, so the custom value is read only when there is one.
bool quad_finite(const CurveQuad& e) {
  return is_finite(e.end) && (e.control.is_auto() || finite(e.control.custom_value()));
}
// The start control may be absent, auto or a point, and only a point is checked. The order of the
// tests keeps the dereference from running on an absent value.
bool cubic_finite(const CurveCubic& e) {
  bool start =
      !e.control_start || e.control_start->is_auto() || is_finite(e.control_start->custom_value());
  return start && finite(e.control_end) && is_finite(e.end);
}

// Finite is a template argument rather than a runtime one, so each instantiation is a plain
// function that fits the .construct slot of its element's vtable.
template <class E, bool (*Finite)(const E&)>
diag::SourceResult<foundations::Content> construct_checked(Engine&, foundations::Args& args) {
  auto r = E::construct_fields(args);
  if (!r) return std::move(r).error();
  // Has to run before the fields are moved into the content below. The error points at the span of
  // the arguments, not at the single offending point.
  if (!Finite(*r)) return diag::Diagnostics{non_finite_error(args.span, "curve points")};
  return foundations::Content::make(std::move(*r));
}

}  // namespace

LANYX_ELEMENT_DEFINE(CurveMove, LANYX_CURVE_MOVE_FIELDS)
LANYX_ELEMENT_VTABLE(CurveMove, .name = "move", .title = "Curve Move",
                     .docs = "Starts a new curve component at a point.", .file = __FILE__,
                     .type_name = "CurveMove",
                     .construct = construct_checked<CurveMove, &move_finite>);

LANYX_ELEMENT_DEFINE(CurveLine, LANYX_CURVE_LINE_FIELDS)
LANYX_ELEMENT_VTABLE(CurveLine, .name = "line", .title = "Curve Line",
                     .docs = "Adds a straight segment from the current point to a point.",
                     .file = __FILE__, .type_name = "CurveLine",
                     .construct = construct_checked<CurveLine, &line_finite>);

LANYX_ELEMENT_DEFINE(CurveQuad, LANYX_CURVE_QUAD_FIELDS)
LANYX_ELEMENT_VTABLE(CurveQuad, .name = "quad", .title = "Curve Quadratic Segment",
                     .docs = "Adds a quadratic Bézier segment from the current point to a point.",
                     .file = __FILE__, .type_name = "CurveQuad",
                     .construct = construct_checked<CurveQuad, &quad_finite>);

LANYX_ELEMENT_DEFINE(CurveCubic, LANYX_CURVE_CUBIC_FIELDS)
LANYX_ELEMENT_VTABLE(CurveCubic, .name = "cubic", .title = "Curve Cubic Segment",
                     .docs = "Adds a cubic Bézier segment from the current point to a point.",
                     .file = __FILE__, .type_name = "CurveCubic",
                     .construct = construct_checked<CurveCubic, &cubic_finite>);

// Unlike the four elements above, this one names no .construct, so construct_checked plays no part
// in building it.
LANYX_ELEMENT_DEFINE(CurveClose, LANYX_CURVE_CLOSE_FIELDS)
LANYX_ELEMENT_VTABLE(CurveClose, .name = "close", .title = "Curve Close",
                     .docs = "Closes the curve back to the start of the current subpath.",
                     .file = __FILE__, .type_name = "CurveClose");

namespace {
// Run through .build_scope of the curve element. The keys repeat the .name strings of the
// component vtables, so renaming a component means editing both places.
void curve_scope(foundations::Scope& s) {
  s.define("move", Value::func(foundations::Func::element(&CurveMove::VTABLE)));
  s.define("line", Value::func(foundations::Func::element(&CurveLine::VTABLE)));
  s.define("quad", Value::func(foundations::Func::element(&CurveQuad::VTABLE)));
  s.define("cubic", Value::func(foundations::Func::element(&CurveCubic::VTABLE)));
  s.define("close", Value::func(foundations::Func::element(&CurveClose::VTABLE)));
}
}  // namespace

// Defined after curve_scope because the vtable refers to it. It sets no .construct of its own;
// points are checked when the components are constructed.
LANYX_ELEMENT_DEFINE(CurveElem, LANYX_CURVE_FIELDS)
LANYX_ELEMENT_VTABLE(CurveElem, .name = "curve", .title = "Curve",
                     .docs = "A curve consisting of movements, lines, and Bézier segments.",
                     .file = __FILE__, .type_name = "CurveElem", .build_scope = curve_scope);

}  // namespace lanyx_library::visualize

namespace lanyx_library::foundations {

using visualize::CloseMode;
using visualize::CurveComponent;

// Also supplies the error that from_value returns for a refused value, so the strings listed here
// should match those castable accepts.
CastInfo Cast<CloseMode>::input() {
  return CastInfo::value(Value::str(Str("smooth")),
                         "Closes the curve with a smooth segment that takes into account "
                         "the\ncontrol point opposite "
                         "the start point.") +
         CastInfo::value(Value::str(Str("straight")), "Closes the curve with a straight line.");
}
// The kind test guards as_str. The match is exact and case-sensitive: "smooth" passes, "Smooth"
// does not.
bool Cast<CloseMode>::castable(const Value& v) {
  return v.is(Kind::Str) && (v.as_str().view() == "smooth" || v.as_str().view() == "straight");
}
HintedResult<CloseMode> Cast<CloseMode>::from_value(Value v) {
  if (!castable(v)) return input().error(v);
  // After the castable check only two strings are left, so anything but "smooth" must be
  // "straight". A third mode would break that assumption.
  return v.as_str().view() == "smooth" ? CloseMode::Smooth : CloseMode::Straight;
}

CastInfo Cast<CurveComponent>::input() { return Cast<Content>::input(); }
// Answers only whether the value casts to content. Whether that content is one of the five
// component elements is decided in from_value.
bool Cast<CurveComponent>::castable(const Value& v) { return Cast<Content>::castable(v); }
HintedResult<CurveComponent> Cast<CurveComponent>::from_value(Value v) {
  auto content = Cast<Content>::from_value(std::move(v));
  if (!content) return std::move(content).error();
  using K = CurveComponent::Kind;
  // Borrowed for the type tests only; the content is moved into the result once the kind is known.
  const Content& c = *content;
  K kind;
  if (c.is<visualize::CurveMove>()) {
    kind = K::Move;
  } else if (c.is<visualize::CurveLine>()) {
    kind = K::Line;
  } else if (c.is<visualize::CurveQuad>()) {
    kind = K::Quad;
  } else if (c.is<visualize::CurveCubic>()) {
    kind = K::Cubic;
  } else if (c.is<visualize::CurveClose>()) {
    kind = K::Close;
  } else {
    // Reached by content of some other type, for instance a whole curve element placed among the
    // components.
    return HintedString("expecting a curve element");
  }
  return CurveComponent{kind, std::move(*content)};
}

}  // namespace lanyx_library::foundations
