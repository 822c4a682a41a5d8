// The stand-in elements of realization (see the header).
#include "lanyx_library/foundations/standin_elems.hpp"

#include "lanyx_library/foundations/element_impl.hpp"

namespace lanyx_library::foundations {

namespace {
// Defines two citation elements with one macro and gives both the `Locatable` capability, which
// `validate_locatable` asks for.
constexpr CapabilityEntry kLocated[] = {{&caps::Locatable, nullptr}};
}  // namespace

// `__VA_OPT__` adds its comma only when extra arguments are given, so an element without
// capabilities expands without a stray one.
#define STANDIN(E, FIELDS, NAME, TITLE, ...)                                                 \
  LANYX_ELEMENT_DEFINE(E, FIELDS)                                                            \
  LANYX_ELEMENT_VTABLE(E, .name = NAME, .title = TITLE, .docs = TITLE ".", .file = __FILE__, \
                       .type_name = #E __VA_OPT__(, ) __VA_ARGS__);

STANDIN(CiteElem, LANYX_CITE_FIELDS, "cite", "Cite", .capabilities = kLocated)
STANDIN(CiteGroup, LANYX_CITE_GROUP_FIELDS, "cite-group", "Cite Group", .capabilities = kLocated)

}  // namespace lanyx_library::foundations

#undef STANDIN
