// Text operators.
#include "lanyx_library/math/op.hpp"

#include "lanyx_library/foundations/element_impl.hpp"
#include "lanyx_library/foundations/leaf_elems.hpp"
#include "lanyx_library/foundations/sequence.hpp"
#include "lanyx_library/foundations/style.hpp"
#include "lanyx_library/layout/spacing.hpp"
#include "lanyx_library/math/equation.hpp"
#include "lanyx_library/math/math.hpp"
#include "lanyx_library/text/elem.hpp"

namespace lanyx_library::math {

// Registers the text operator element and fills a scope with ready-made operators. `define` goes
// through a constant table, packs one OpElem per row and binds it under the row's name. It then
// adds two differentials, which are sequences of a space and a classed letter and so are not
// OpElems. Nothing is kept between calls.
LANYX_ELEMENT_DEFINE(OpElem, LANYX_MATH_OP_FIELDS)
LANYX_ELEMENT_VTABLE(OpElem, .name = "op", .title = "Text Operator", .docs = "A text operator in an equation.",
                     .file = __FILE__, .type_name = "OpElem", .capabilities = kMathCaps);

namespace op {
namespace {
// `name` is the identifier bound in the scope and `text` is what gets typeset. They differ for
// `liminf` and `limsup`, whose text holds a thin space (U+2009) that an identifier could not
// carry.
struct Entry {
  std::string_view name;
  std::string_view text;
  bool limits;
};
constexpr Entry kOperators[] = {
    {"arccos", "arccos", false},
    {"arcsin", "arcsin", false},
    {"arctan", "arctan", false},
    {"arg", "arg", false},
    {"cos", "cos", false},
    {"cosh", "cosh", false},
    {"cot", "cot", false},
    {"coth", "coth", false},
    {"csc", "csc", false},
    {"csch", "csch", false},
    {"ctg", "ctg", false},
    {"deg", "deg", false},
    {"det", "det", true},
    {"dim", "dim", false},
    {"exp", "exp", false},
    {"gcd", "gcd", true},
    {"lcm", "lcm", true},
    {"hom", "hom", false},
    {"id", "id", false},
    {"im", "im", false},
    {"inf", "inf", true},
    {"ker", "ker", false},
    {"lg", "lg", false},
    {"lim", "lim", true},
    {"liminf", "lim\u2009inf", true},
    {"limsup", "lim\u2009sup", true},
    {"ln", "ln", false},
    {"log", "log", false},
    {"max", "max", true},
    {"min", "min", true},
    {"mod", "mod", false},
    {"Pr", "Pr", true},
    {"sec", "sec", false},
    {"sech", "sech", false},
    {"sin", "sin", false},
    {"sinc", "sinc", false},
    {"sinh", "sinh", false},
    {"sup", "sup", true},
    {"tan", "tan", false},
    {"tanh", "tanh", false},
    {"tg", "tg", false},
    {"tr", "tr", false},
};

// A thin collapsible space, then the upright letter spaced as a unary
// operator.
Content differential(std::string_view letter) {
  layout::HElem space;
  space.amount =
      layout::Spacing::rel(layout::Rel<layout::Length>{layout::Ratio::zero(), layout::Length::ems(1.0 / 6.0)});
  space.weak.set(true);
  // The italic switch wraps the bare symbol, inside the class element, so it affects the letter
  // and not the space before it.
  foundations::Styles upright;
  EquationElem::set_italic(upright, false);
  ClassElem cls;
  cls.class_ = MathClass::Unary;
  cls.body =
      foundations::content::styled_with_map(foundations::leaf::symbol(foundations::Str(letter)), std::move(upright));
  return foundations::content::sequence({std::move(space).pack(), std::move(cls).pack()});
}
}  // namespace

void define(foundations::Scope& scope) {
  for (const Entry& e : kOperators) {
    OpElem op;
    op.text = text::TextElem::packed(foundations::Str(e.text));
    // Set even when the row says false, so the field counts as given on the element instead of
    // being left open to a set rule.
    op.limits.set(e.limits);
    scope.define(e.name, foundations::Value::content(std::move(op).pack()));
  }
  // The two names differ in case alone, as do the letters they show.
  scope.define("dif", foundations::Value::content(differential("d")));
  scope.define("Dif", foundations::Value::content(differential("D")));
}
}  // namespace op

}  // namespace lanyx_library::math
