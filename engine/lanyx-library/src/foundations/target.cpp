// Output targets and the hidden element that holds the current one.
#include "lanyx_library/foundations/target.hpp"

#include "lanyx_library/foundations/element_impl.hpp"

namespace lanyx_library::foundations {

namespace {
constexpr std::string_view kBundleDocs =
    "The target for _bundle_ export. This export target can produce multiple\n"
    "[documents]($document) and [assets]($asset) from a single Lanyx project.";
}

std::string_view target_debug_name(Target t) {
  switch (t) {
    case Target::Paged: return "Paged";
    case Target::Html: return "Html";
    case Target::Bundle: return "Bundle";
  }
  return "Paged";
}
std::string_view target_str(Target t) {
  switch (t) {
    case Target::Paged: return "paged";
    case Target::Html: return "html";
    case Target::Bundle: return "bundle";
  }
  return "paged";
}
std::string debug_text(Target t) { return std::string(target_debug_name(t)); }

CastInfo Cast<Target>::input() {
  return CastInfo::value(Value::str(Str("paged")), "The target that is used for paged, fully laid-out content.") +
         CastInfo::value(Value::str(Str("html")), "The target that is used for HTML export.") +
         CastInfo::value(Value::str(Str("bundle")), kBundleDocs);
}

diag::HintedResult<Target> Cast<Target>::from_value(Value v) {
  if (v.is(Kind::Str)) {
    for (Target t : {Target::Paged, Target::Html, Target::Bundle}) {
      if (v.as_str().view() == target_str(t)) return t;
    }
  }
  return input().error(v);
}

LANYX_ELEMENT_DEFINE(TargetElem, LANYX_TARGET_ELEM_FIELDS)
LANYX_ELEMENT_VTABLE(TargetElem, .name = "target", .title = "Target",
                     .docs = "This element exists solely to host the `target` style chain field. It is\n"
                             "never constructed and not visible to users.",
                     .file = __FILE__, .type_name = "TargetElem");

Target target_of(const StyleChain& styles) { return TargetElem::target_in(styles); }

}  // namespace lanyx_library::foundations
