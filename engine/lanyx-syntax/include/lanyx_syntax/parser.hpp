// Parsing Lanyx text into a lossless syntax tree.
//
// The entry points never fail: malformed text becomes error nodes inside the
// tree and warnings wrap nodes (`SyntaxNode::errors_and_warnings` gathers
// them). The full text of the result always equals the input. Nesting is
// bounded (256 levels); deeper input becomes one "maximum parsing depth
// exceeded" error node instead of exhausting the stack. Pure functions of
// their text: they may run concurrently on different threads. Spans of the
// result are detached until a `Source` numbers the tree.
#pragma once

#include <string_view>

#include "lanyx_syntax/node.hpp"

namespace lanyx_syntax {

// The whole text as markup; the root is a `Markup` node.
SyntaxNode parse(std::string_view text);
// The whole text as code; the root is a `Code` node.
SyntaxNode parse_code(std::string_view text);
// The whole text as math; the root is a `Math` node.
SyntaxNode parse_math(std::string_view text);

}  // namespace lanyx_syntax
