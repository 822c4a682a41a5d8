/*
 * Defines three test elements for the element tests. One has a hand-written constructor that lets
 * an external argument fill a stored field; the other two share an empty field list and differ
 * only in their capabilities.
 */
#include "probe_elem.hpp"

#include "lanyx_library/foundations/element_impl.hpp"

namespace lanyx_library::foundations::testing {

std::string debug_text(const Sum& s) { return "Sum(" + std::to_string(s.n) + ")"; }

namespace {
// The external field: `shorthand: n` stands for `level: n`.
SourceResult<Content> construct_probe(Engine&, Args& args) {
  // Two layers: a false `shorthand` is a failed read, an empty `*shorthand` means that the
  // argument was not given.
  auto shorthand = args.named<int64_t>("shorthand");
  if (!shorthand) return std::move(shorthand).error();
  auto e = ProbeElem::construct_fields(args);
  if (!e) return std::move(e).error();
  // An explicit level wins: `level: 2, shorthand: 5` keeps 2, while `shorthand: 5` alone sets 5.
  if (*shorthand && !e->level.is_set()) e->level.set(**shorthand);
  return std::move(*e).pack();
}
constexpr CapabilityEntry kMarkCaps[] = {{&caps::Locatable, nullptr}};
constexpr CapabilityEntry kHiddenCaps[] = {{&caps::Locatable, nullptr}, {&caps::QueryExcluded, nullptr}};
}  // namespace

LANYX_ELEMENT_DEFINE(ProbeElem, LANYX_PROBE_FIELDS)
LANYX_ELEMENT_VTABLE(ProbeElem, .name = "probe", .title = "Probe", .docs = "A test element.", .file = __FILE__,
                     .type_name = "ProbeElem", .construct = &construct_probe);

LANYX_ELEMENT_DEFINE(MarkElem, LANYX_MARK_FIELDS)
LANYX_ELEMENT_VTABLE(MarkElem, .name = "mark", .title = "Mark", .file = __FILE__, .type_name = "MarkElem",
                     .capabilities = kMarkCaps);

LANYX_ELEMENT_DEFINE(HiddenElem, LANYX_MARK_FIELDS)
LANYX_ELEMENT_VTABLE(HiddenElem, .name = "hidden", .title = "Hidden", .file = __FILE__, .type_name = "HiddenElem",
                     .capabilities = kHiddenCaps);

}  // namespace lanyx_library::foundations::testing
