// Letter case: the `upper` and `lower` functions and the case setting they
// leave on content.
//
// A string is converted at once with the language-independent Unicode full
// case mappings; content only gains the text element's internal case
// property, which the paragraph collector applies to each text run it
// gathers (the nearest setting wins). Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "lanyx_library/foundations/content.hpp"
#include "lanyx_library/foundations/func.hpp"

namespace lanyx_library::text {

enum class Case : uint8_t { Lower, Upper };
std::string debug_text(Case v);
template <class H>
void hash_into(H& h, Case v) {
  h.write_u8(uint8_t(v));
}

// The argument and result of `upper` and `lower`: a string or content.
struct Caseable {
  std::variant<foundations::Str, foundations::Content> v;
};

// `text` in the case asked for: a converted string, or the content with the
// case property set.
Caseable change_case(Caseable text, Case which);
// The whole string under the Unicode full upper- or lower-case mapping.
std::string convert_case(std::string_view text, Case which);

const foundations::NativeFuncData* upper_func();
const foundations::NativeFuncData* lower_func();

}  // namespace lanyx_library::text
