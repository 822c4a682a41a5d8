// The stack element and its children.
#include "lanyx_library/layout/stack.hpp"

#include "lanyx_library/foundations/element_impl.hpp"
#include "lanyx_library/layout/values.hpp"

namespace lanyx_library::foundations {

// Lets a stack take a mixed list of children, each either spacing or content, and defines the
// stack element itself. The casts turn script values into children by trying the spacing cast and
// then the content cast. The into_value and debug_text overloads go the other way and build on
// those for spacing and content.
CastInfo Cast<layout::StackChild>::input() {
  return CastInfo::type(types::kRelative) + CastInfo::type(types::kFraction) +
         CastInfo::type(types::kContent);
}
bool Cast<layout::StackChild>::castable(const Value& v) {
  return Cast<layout::Spacing>::castable(v) || Cast<Content>::castable(v);
}
HintedResult<layout::StackChild> Cast<layout::StackChild>::from_value(Value v) {
  // Spacing is tried first, so a value that both casts accept becomes spacing.
  if (Cast<layout::Spacing>::castable(v)) {
    auto s = Cast<layout::Spacing>::from_value(std::move(v));
    if (!s) return std::move(s).error();
    return layout::StackChild{*s};
  }
  if (Cast<Content>::castable(v)) {
    auto c = Cast<Content>::from_value(std::move(v));
    if (!c) return std::move(c).error();
    return layout::StackChild{std::move(*c)};
  }
  // Neither cast accepts the value, so the error lists the kinds given by input().
  return error(v);
}

}  // namespace lanyx_library::foundations

namespace lanyx_library::layout {

using namespace foundations;
using foundations::Value;

Value into_value(const StackChild& c) {
  if (const Spacing* s = c.as_spacing()) return into_value(*s);
  // Dereferenced without a test: a child that is not spacing must hold content.
  return Value::content(*c.as_content());
}

Value into_value(const std::vector<StackChild>& children) {
  Array a;
  for (const StackChild& c : children) a.push_back(into_value(c));
  return Value::array(std::move(a));
}

std::string debug_text(const StackChild& c) {
  if (const Spacing* s = c.as_spacing()) return debug_text(*s);
  return c.as_content()->debug(false);
}

std::string debug_text(const std::vector<StackChild>& children) {
  std::string out = "[";
  for (size_t i = 0; i < children.size(); ++i) {
    // The separator goes before every child but the first, so an empty list prints as "[]".
    if (i) out += ", ";
    out += debug_text(children[i]);
  }
  return out + "]";
}

LANYX_ELEMENT_DEFINE(StackElem, LANYX_STACK_ELEM_FIELDS)
LANYX_ELEMENT_VTABLE(
    StackElem, .name = "stack", .title = "Stack",
    .docs =
        "Arranges content and spacing horizontally or vertically.\n\n"
        "The children are laid out one after another along `dir`; `spacing` goes between "
        "two adjacent content children, never next to explicit spacing.",
    .file = __FILE__, .type_name = "StackElem");

}  // namespace lanyx_library::layout
