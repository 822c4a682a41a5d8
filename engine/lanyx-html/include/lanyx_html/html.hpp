// What the HTML target offers the rest of the engine through the routines
// table: the `html` module, the MathML body of an element, and text painted
// in a colour as an HTML span.
#pragma once

#include <optional>

#include "lanyx_library/foundations/module.hpp"

namespace lanyx_library::foundations {
class Content;
class StyleChain;
}  // namespace lanyx_library::foundations
namespace lanyx_library::visualize {
class Color;
}

namespace lanyx_html {

// The module "html": `elem`, `frame`, then every typed element function.
lanyx_library::foundations::Module module();

// When `content` is an HTML element with a MathML tag, its body as the
// styles give it (none when it has none); nothing for any other content.
std::optional<std::optional<lanyx_library::foundations::Content>> html_mathml_body(
    const lanyx_library::foundations::Content& content, const lanyx_library::foundations::StyleChain& styles);

// A `span` element around `content`, its text painted with `color` (the CSS
// "color" property), carrying the content's span.
lanyx_library::foundations::Content html_span_filled(lanyx_library::foundations::Content content,
                                                     const lanyx_library::visualize::Color& color);

}  // namespace lanyx_html
