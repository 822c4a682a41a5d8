// The line element's fields.
#include "lanyx_library/visualize/line.hpp"

#include "lanyx_library/foundations/element_impl.hpp"
#include "lanyx_library/layout/values.hpp"

namespace lanyx_library::layout {
// The field values of lines as script values and debug text (found by
// argument lookup from the element's generic field operations).
static foundations::Value into_value(Angle a) { return foundations::Value::angle(a); }
static foundations::Value into_value(const Axes<Rel<Length>>& p) {
  return foundations::Value::array(foundations::Array({foundations::Value::relative(p.x), foundations::Value::relative(p.y)}));
}
static std::string debug_text(Angle a) { return debug(a); }
static std::string debug_text(const Axes<Rel<Length>>& p) { return "Axes(" + debug(p.x) + ", " + debug(p.y) + ")"; }
}  // namespace lanyx_library::layout

namespace lanyx_library::visualize {

RelLength default_line_length() { return RelLength{Ratio::zero(), Length::pt(30)}; }

LANYX_ELEMENT_DEFINE(LineElem, LANYX_LINE_FIELDS)
LANYX_ELEMENT_VTABLE(LineElem, .name = "line", .title = "Line",
                     .docs = "A line from one point to another, or for a length in a direction.", .file = __FILE__,
                     .type_name = "LineElem");

}  // namespace lanyx_library::visualize
