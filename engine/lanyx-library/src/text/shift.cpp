// Subscript and superscript elements and their shift settings.
#include "lanyx_library/text/shift.hpp"

#include <cmath>

#include "lanyx_library/foundations/element_impl.hpp"
#include "lanyx_library/layout/values.hpp"
#include "lanyx_library/text/settings.hpp"

namespace lanyx_library::text {

namespace {

namespace caps = foundations::caps;
constexpr foundations::CapabilityEntry kScriptCaps[] = {{&caps::Taggable, nullptr}};

std::string debug_em(const foundations::Smart<layout::Em>& e) {
  return e.is_auto() ? "Auto" : "Custom(" + layout::debug(e.custom_value()) + ")";
}

// a / s + b in em, a / s counting as zero when not finite and a result that
// is not a number as zero (a text size of zero leaves only the em part).
layout::Em to_em(const layout::Length& l, layout::Abs s) {
  // With 6pt at a text size of 12pt, q is 0.5, and an em part of 0.25 makes the result 0.75em. A
  // zero size gives infinity or NaN here, and both are caught by the next check.
  double q = l.abs.to_pt() / s.to_pt();
  if (!std::isfinite(q)) q = 0;
  double v = q + l.em.get();
  // q is finite by now, so a NaN can only come from the em part. An infinite sum is not replaced.
  if (std::isnan(v)) v = 0;
  return layout::Em::of(v);
}

// One template serves both elements, as it needs only the three getters they share. The kind is
// passed in because the getters don't tell subscript from superscript.
template <class E>
ShiftSettings settings_of(const E& e, const StyleChain& styles, ScriptKind kind) {
  return show_script(styles, e.get_typographic(styles), e.get_baseline(styles), e.get_size(styles),
                     kind);
}

}  // namespace

std::string debug_text(const ShiftSettings& s) {
  return foundations::elem_impl::debug_struct(
      "ShiftSettings",
      {{"typographic", s.typographic ? "true" : "false"},
       {"shift", debug_em(s.shift)},
       {"size", debug_em(s.size)},
       {"kind", s.kind == ScriptKind::Sub ? "Sub" : "Super"}},
      false);
}
std::string debug_text(const std::optional<ShiftSettings>& s) {
  return s ? "Some(" + debug_text(*s) + ")" : std::string("None");
}

ShiftSettings show_script(const StyleChain& styles, bool typographic,
                          const foundations::Smart<layout::Length>& baseline,
                          const foundations::Smart<layout::Length>& size, ScriptKind kind) {
  // This is the resolved size, with the script factor for equations already applied, so absolute
  // lengths are measured against the text as it is set.
  layout::Abs s = resolved_size(styles);
  ShiftSettings out;
  out.typographic = typographic;
  if (baseline.is_custom()) {
    layout::Em e = to_em(baseline.custom_value(), s);
    // The shift has the opposite sign to the baseline: a baseline of 0.2em gives a shift of
    // -0.2em. An auto baseline skips this and leaves the default shift.
    double v = -e.get();
    // Negating zero gives -0.0, and adding 0.0 turns it back into plain zero.
    out.shift = foundations::Smart<layout::Em>::custom(layout::Em::of(std::isnan(v) ? 0 : v + 0.0));
  }
  // The size is converted in the same way but keeps its sign.
  if (size.is_custom())
    out.size = foundations::Smart<layout::Em>::custom(to_em(size.custom_value(), s));
  out.kind = kind;
  return out;
}

std::optional<ShiftSettings> shift_settings_of(const Content& elem, const StyleChain& styles) {
  if (elem.is<SubElem>()) return settings_of(elem.payload<SubElem>(), styles, ScriptKind::Sub);
  if (elem.is<SuperElem>())
    return settings_of(elem.payload<SuperElem>(), styles, ScriptKind::Super);
  // Any element other than these two has no shift settings, which is a normal result and not an
  // error.
  return std::nullopt;
}

LANYX_ELEMENT_DEFINE(SubElem, LANYX_SCRIPT_FIELDS)
LANYX_ELEMENT_VTABLE(SubElem, .name = "sub", .title = "Subscript",
                     .docs = "Renders text in subscript.", .file = __FILE__, .type_name = "SubElem",
                     .capabilities = kScriptCaps);

LANYX_ELEMENT_DEFINE(SuperElem, LANYX_SCRIPT_FIELDS)
LANYX_ELEMENT_VTABLE(SuperElem, .name = "super", .title = "Superscript",
                     .docs = "Renders text in superscript.", .file = __FILE__,
                     .type_name = "SuperElem", .capabilities = kScriptCaps);

}  // namespace lanyx_library::text
