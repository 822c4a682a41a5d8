// The markup and math elements evaluation builds (stand-ins, see the header).
#include "standin_elems.hpp"

#include "lanyx_library/foundations/element_impl.hpp"

namespace lanyx_eval::standin {

using namespace lanyx_library::foundations;

// Defines the fields and the vtable of one element. The caption serves as both title and docs, and
// `#Elem` turns the type into text, so `LrElem` gives "LrElem". Extra arguments become further
// vtable initializers, with `__VA_OPT__` adding the comma only when there are some.
#define LANYX_STANDIN(Elem, Fields, script, caption, ...)                                         \
  LANYX_ELEMENT_DEFINE(Elem, Fields)                                                              \
  LANYX_ELEMENT_VTABLE(Elem, .name = script, .title = caption, .docs = caption, .file = __FILE__, \
                       .type_name = #Elem __VA_OPT__(, ) __VA_ARGS__);

// Each field list must be the one its struct's payload uses in the header.
LANYX_STANDIN(AlignPointElem, LANYX_EVAL_NO_FIELDS, "align-point", "Alignment Point")
LANYX_STANDIN(LrElem, LANYX_EVAL_BODY_FIELDS, "lr", "Left/Right")
LANYX_STANDIN(AttachElem, LANYX_EVAL_ATTACH_FIELDS, "attach", "Attachment")
LANYX_STANDIN(PrimesElem, LANYX_EVAL_PRIMES_FIELDS, "primes", "Primes")
LANYX_STANDIN(FracElem, LANYX_EVAL_FRAC_FIELDS, "frac", "Fraction")
LANYX_STANDIN(RootElem, LANYX_EVAL_ROOT_FIELDS, "root", "Root")

const Content& align_point() {
  // Built on the first call and shared by later ones, so the returned reference stays valid while
  // the program runs.
  static const Content shared = AlignPointElem{}.pack();
  return shared;
}

}  // namespace lanyx_eval::standin
