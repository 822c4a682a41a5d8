// The horizontal rules of math (fraction rules, over- and underbars): a
// line of the text fill, or a filled and outlined band when the text has a
// stroke.
#pragma once

#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/layout/frame.hpp"
#include "lanyx_syntax/span.hpp"

namespace lanyx_layout::math {

// A rule of `width` and `thickness` whose centre line starts at `at`.
void push_rule(lanyx_library::layout::Frame& frame, const lanyx_library::foundations::StyleChain& styles,
               lanyx_library::layout::Point at, lanyx_library::layout::Abs width, lanyx_library::layout::Abs thickness,
               lanyx_syntax::Span span);

// A length in em of the font size; zero when not finite.
lanyx_library::layout::Abs scaled(double em, lanyx_library::layout::Abs size);

}  // namespace lanyx_layout::math
