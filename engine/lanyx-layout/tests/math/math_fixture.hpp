// A world with the math fonts the math layout tests use, loaded by path,
// and style chains that set one of them at 10pt.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "lanyx_library/engine.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/layout/units.hpp"
#include "lanyx_library/math/ir/item.hpp"
#include "lanyx_library/text/props.hpp"

namespace lanyx_layout::math::testing {

// The fixture font built at test time: rectangles with round MATH data.
inline const std::string kRoundMath = "round math";

lanyx_library::Engine engine();

// Styles with the given families (a family may carry a coverage pattern),
// a size and the fallback setting; kept alive for the test process.
const lanyx_library::foundations::StyleChain& styles(
    const std::vector<std::pair<std::string, std::optional<std::string>>>& families, double size_pt = 10,
    bool fallback = false);
inline const lanyx_library::foundations::StyleChain& font(const std::string& family, double size_pt = 10) {
  return styles({{family, std::nullopt}}, size_pt);
}

// A length in points rounded to 0.01, as the expectations are written.
double pt(lanyx_library::layout::Abs a);

// A glyph item for `text`, optionally stretchable vertically and of a class.
lanyx_library::math::ir::MathItem glyph_item(const lanyx_library::foundations::StyleChain& styles, std::string text,
                                             std::optional<lanyx_library::math::ir::StretchInfo> y = std::nullopt,
                                             uint8_t cls = 0);

}  // namespace lanyx_layout::math::testing
