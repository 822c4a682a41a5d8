// The stand-in elements of realization (see the header).
#include "lanyx_library/foundations/standin_elems.hpp"

#include <fmt/format.h>

#include "lanyx_library/foundations/element_impl.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/introspection/counter.hpp"

namespace lanyx_library::foundations {

namespace {
constexpr CapabilityEntry kLocated[] = {{&caps::Locatable, nullptr}};

// A numbered block equation steps the equation counter; an inline or
// unnumbered one leaves it.
std::optional<introspection::CounterUpdate> count_equation(const Content& elem) {
  const auto& e = elem.payload<EquationElem>();
  if (!e.block.local().value_or(false) || !e.numbering.local().value_or(std::nullopt)) return std::nullopt;
  return introspection::CounterUpdate::step(1);
}
constexpr CountOps kEquationCount{&count_equation};
constexpr CapabilityEntry kEquationCaps[] = {{&caps::Locatable, nullptr}, {&caps::Count, &kEquationCount}};
}  // namespace

#define STANDIN(E, FIELDS, NAME, TITLE, ...)                                                 \
  LANYX_ELEMENT_DEFINE(E, FIELDS)                                                            \
  LANYX_ELEMENT_VTABLE(E, .name = NAME, .title = TITLE, .docs = TITLE ".", .file = __FILE__, \
                       .type_name = #E __VA_OPT__(, ) __VA_ARGS__);

STANDIN(CiteElem, LANYX_CITE_FIELDS, "cite", "Cite", .capabilities = kLocated)
STANDIN(CiteGroup, LANYX_CITE_GROUP_FIELDS, "cite-group", "Cite Group", .capabilities = kLocated)
STANDIN(EquationElem, LANYX_EQUATION_FIELDS, "equation", "Equation", .capabilities = kEquationCaps)

std::string debug_text(MathSize v) {
  constexpr std::string_view names[] = {"ScriptScript", "Script", "Text", "Display"};
  return std::string(names[size_t(v)]);
}
std::string debug_text(const ScriptScale& v) { return fmt::format("({}, {})", v.script, v.script_script); }

MathSize EquationElem::size_in(const StyleChain& styles) {
  return styles.get_cloned(VTABLE, kSizeProperty, MathSize::Text);
}
ScriptScale EquationElem::script_scale_in(const StyleChain& styles) {
  return styles.get_cloned(VTABLE, kScriptScaleProperty, ScriptScale{});
}
void EquationElem::set_size(Styles& styles, MathSize v) { styles::set(styles, VTABLE, kSizeProperty, v); }
void EquationElem::set_script_scale(Styles& styles, ScriptScale v) {
  styles::set(styles, VTABLE, kScriptScaleProperty, v);
}

}  // namespace lanyx_library::foundations

#undef STANDIN
