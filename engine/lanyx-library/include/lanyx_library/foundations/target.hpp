// Output targets: paged, HTML or bundle, read from the style chain.
//
// The current target is a style, the `target` field of the hidden element
// `TargetElem`; the compile pipeline sets it for the whole document and
// library code may set it locally. Reading it from a chain with none set
// gives `Paged`.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "lanyx_library/foundations/element_decl.hpp"

namespace lanyx_library::foundations {

enum class Target : uint8_t { Paged, Html, Bundle };

std::string_view target_debug_name(Target t);  // "Paged", "Html", "Bundle"
std::string_view target_str(Target t);         // "paged", "html", "bundle"
inline Value into_value(Target t) { return Value::str(Str(target_str(t))); }
std::string debug_text(Target t);

template <>
struct Cast<Target> {
  static CastInfo input();
  static bool castable(const Value& v) { return v.is(Kind::Str); }
  static diag::HintedResult<Target> from_value(Value v);
};

#define LANYX_TARGET_ELEM_FIELDS(F, E) F(E, SETTABLE, target, "target", Target, Target::Paged, "The compilation target.")

struct TargetElem {
  LANYX_ELEMENT_PAYLOAD(TargetElem, LANYX_TARGET_ELEM_FIELDS)
};

// The innermost target property of the chain, or `Paged`.
Target target_of(const StyleChain& styles);

// The contextual built-in `target`: the current target's string form.
const NativeFuncData* target_function();

}  // namespace lanyx_library::foundations
