// Literal decoding shared by the parser (dictionary keys) and the typed views.
#pragma once

#include <string>
#include <string_view>

namespace lanyx_syntax::detail {

// The value of a string literal's text (quotes included), escapes resolved;
// an escape that cannot be resolved is kept as written.
std::string resolve_string_literal(std::string_view text);

}  // namespace lanyx_syntax::detail
