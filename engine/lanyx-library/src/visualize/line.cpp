// The line element's fields.
#include "lanyx_library/visualize/line.hpp"

#include <cmath>

#include "lanyx_library/foundations/element_impl.hpp"
#include "lanyx_library/layout/values.hpp"

namespace lanyx_library::layout {
// The field values of lines as script values and debug text (found by
// argument lookup from the element's generic field operations).
static foundations::Value into_value(Angle a) { return foundations::Value::angle(a); }
static std::string debug_text(Angle a) { return debug(a); }
}  // namespace lanyx_library::layout

namespace lanyx_library::visualize {

// The ratio part is zero, so the default is a plain 30pt that does not vary with the container.
RelLength default_line_length() { return RelLength{Ratio::zero(), Length::pt(30)}; }

// The ratio, absolute and em parts are stored separately, so each is tested: one infinite or NaN
// part makes the whole length fail, even next to an ordinary 10pt.
bool is_finite(const RelLength& l) {
  return std::isfinite(l.rel.get()) && std::isfinite(l.abs.abs.get()) &&
         std::isfinite(l.abs.em.get());
}
bool is_finite(const RelPoint& p) { return is_finite(p.x) && is_finite(p.y); }

// `what` is put in front of "must be finite", so it has to read as a plural subject, as "line
// coordinates" does.
diag::SourceDiagnostic non_finite_error(lanyx_syntax::Span span, std::string_view what) {
  return diag::SourceDiagnostic::error(span, std::string(what) + " must be finite");
}

namespace {
diag::SourceResult<foundations::Content> construct_line(Engine&, foundations::Args& args) {
  auto r = LineElem::construct_fields(args);
  if (!r) return std::move(r).error();
  const LineElem& e = *r;
  // An unset field passes before its local value is dereferenced, so the order of the operands
  // matters. `end` can also be set yet hold nothing, hence its extra test and second dereference.
  bool finite = (!e.start.is_set() || is_finite(*e.start.local())) &&
                (!e.end.is_set() || !*e.end.local() || is_finite(**e.end.local())) &&
                (!e.length.is_set() || is_finite(*e.length.local()));
  if (!finite) return diag::Diagnostics{non_finite_error(args.span, "line coordinates")};
  // `e` refers into `r`, so the checks have to be finished before this move.
  return foundations::Content::make(std::move(*r));
}
}  // namespace

LANYX_ELEMENT_DEFINE(LineElem, LANYX_LINE_FIELDS)
LANYX_ELEMENT_VTABLE(LineElem, .name = "line", .title = "Line",
                     .docs = "A line from one point to another, or for a length in a direction.",
                     .file = __FILE__, .type_name = "LineElem", .construct = construct_line);

}  // namespace lanyx_library::visualize
