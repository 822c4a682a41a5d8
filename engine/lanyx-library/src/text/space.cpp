// The `space` and `linebreak` elements of the text module.
#include "lanyx_library/text/space.hpp"

#include "lanyx_library/foundations/element_impl.hpp"
#include "lanyx_library/text/linebreak.hpp"

namespace lanyx_library::text {

using namespace foundations;

namespace {
// Defines the space and line break elements and offers one shared packed Content for each. A space
// becomes a single blank in plain text and is represented as "[ ]"; the line break registers no
// such functions here.
void one_space(const Content&, std::string& out) { out += ' '; }
constexpr PlainTextOps kSpacePlain{&one_space};
// LabelSkipped comes with a null table, so the presence of the entry is its whole meaning and
// there is nothing to call through its pointer.
constexpr CapabilityEntry kSpaceCaps[] = {{&caps::PlainText, &kSpacePlain}, {&caps::LabelSkipped, nullptr}};
Str repr_space(const Content&) { return Str("[ ]"); }
}  // namespace

namespace space {
LANYX_ELEMENT_DEFINE(SpaceElem, LANYX_SPACE_ELEM_FIELDS)
LANYX_ELEMENT_VTABLE(SpaceElem, .name = "space", .title = "Space", .docs = "A text space.", .file = __FILE__,
                     .type_name = "SpaceElem", .capabilities = kSpaceCaps, .repr = &repr_space);

const Content& SpaceElem::shared() {
  // Built on the first call, which C++ makes thread-safe, and kept until the program ends, so
  // callers may hold the reference.
  static const Content instance = SpaceElem{}.pack();
  return instance;
}
}  // namespace space

namespace linebreak {
LANYX_ELEMENT_DEFINE(LinebreakElem, LANYX_LINEBREAK_ELEM_FIELDS)
LANYX_ELEMENT_VTABLE(LinebreakElem, .name = "linebreak", .title = "Line Break",
                     .docs = "Inserts a line break.\n\n"
                             "Advances the paragraph to the next line. A single trailing line break at the end of "
                             "a paragraph is ignored, but more than one creates additional empty lines.",
                     .file = __FILE__, .type_name = "LinebreakElem");

const Content& LinebreakElem::shared() {
  static const Content instance = LinebreakElem{}.pack();
  return instance;
}
}  // namespace linebreak

}  // namespace lanyx_library::text
