// Output targets and the hidden element that holds the current one.
#include "lanyx_library/foundations/target.hpp"

#include "lanyx_library/foundations/element_impl.hpp"
#include "lanyx_library/foundations/native.hpp"

namespace lanyx_library::foundations {

namespace {
constexpr std::string_view kBundleDocs =
    "The target for _bundle_ export. This export target can produce multiple\n"
    "[documents]($document) and [assets]($asset) from a single Lanyx project.";
}

// The switch names every target and has no default, so a compiler can point out a newly added one.
// The return after it covers values outside the enum.
std::string_view target_debug_name(Target t) {
  switch (t) {
    case Target::Paged: return "Paged";
    case Target::Html: return "Html";
    case Target::Bundle: return "Bundle";
  }
  return "Paged";
}
// These spellings are used in both directions: `from_value` compares input with them, and the
// `target` function returns them.
std::string_view target_str(Target t) {
  switch (t) {
    case Target::Paged: return "paged";
    case Target::Html: return "html";
    case Target::Bundle: return "bundle";
  }
  return "paged";
}
std::string debug_text(Target t) { return std::string(target_debug_name(t)); }

// The strings are written out here apart from `target_str`, which does the actual matching, so the
// two must agree. A new target needs an entry in this list, in both switches above and in the loop
// of `from_value`.
CastInfo Cast<Target>::input() {
  return CastInfo::value(Value::str(Str("paged")), "The target that is used for paged, fully laid-out content.") +
         CastInfo::value(Value::str(Str("html")), "The target that is used for HTML export.") +
         CastInfo::value(Value::str(Str("bundle")), kBundleDocs);
}

// Matching is exact, so "html" is accepted and "HTML" is not. A string that names no target and a
// value that is no string end in the same error, built from the accepted inputs.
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

// The target is an ordinary style field, so the answer depends on the chain passed in and can
// differ between parts of one document.
Target target_of(const StyleChain& styles) { return TargetElem::target_in(styles); }

namespace {
// Needs the styles of the context. If there are none to be had, the error is placed at the call's
// span. The double dereference first unwraps the result, then follows the pointer to the chain.
SourceResult<Str> current_target(TrackedContext context, Span span) {
  auto styles = context_styles(context);
  if (!styles) return diag::at(span, styles.error());
  return Str(target_str(target_of(**styles)));
}
// Describes the result as the three target strings instead of any string, reusing the input
// description so that the two cannot drift apart.
CastInfo target_out() { return Cast<Target>::input(); }
}  // namespace

// Marked contextual because `current_target` reads the style chain from the context; it takes no
// arguments of its own.
LANYX_NATIVE(kTargetFn, current_target, native::kNoParams, .file = "foundations/target", .name = "target",
             .title = "Target",
             .docs = "Returns the current export target.\n\n"
                     "This function returns either\n"
                     "- `{\"paged\"}` (for PDF, PNG and SVG export, and within an HTML frame),\n"
                     "- `{\"html\"}` (for HTML export), or\n"
                     "- `{\"bundle\"}` (for bundle export).\n\n"
                     "The design of this function is not yet finalized and for this reason it is\n"
                     "meant for templates and show rules. It is contextual because the target can\n"
                     "vary within one compilation: within an HTML frame of an HTML export it is\n"
                     "`{\"paged\"}`.\n\n"
                     "```example\n#let kbd(it) = context {\n  if target() == \"html\" {\n"
                     "    html.elem(\"kbd\", it)\n  } else {\n"
                     "    set text(fill: rgb(\"#1f2328\"))\n"
                     "    box(fill: rgb(\"#f6f8fa\"), inset: 2pt, outset: 2pt, radius: 3pt, stroke: 0.5pt, it)\n"
                     "  }\n}\n\nPress #kbd[F1] for help.\n```",
             .qualified_name = "target", .build_returns = target_out, .contextual = true);

const NativeFuncData* target_function() { return &kTargetFn; }

}  // namespace lanyx_library::foundations
