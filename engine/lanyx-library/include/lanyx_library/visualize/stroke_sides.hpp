// Strokes given per side of a box, block, rectangle or cell.
//
// Each side is unset (taken from outer styles), none (explicitly no stroke,
// winning over any outer stroke) or a stroke whose parts fold with the outer
// side's stroke. Scripts write one stroke for all sides, none, or a
// dictionary keyed by side ("left", "top", "right", "bottom", "x", "y",
// "rest"); a dictionary without side keys is one stroke's own dictionary.
// Rectangles and squares may leave the whole value automatic. Plain values;
// any thread.
#pragma once

#include <optional>

#include "lanyx_library/layout/values.hpp"
#include "lanyx_library/visualize/stroke.hpp"

namespace lanyx_library::foundations {
class StyleChain;
}

namespace lanyx_library::visualize {

// One side: unset, none, or a stroke.
using SideStroke = std::optional<std::optional<Stroke<Length>>>;
using StrokeSides = layout::Sides<SideStroke>;
using ResolvedSideStroke = std::optional<std::optional<Stroke<Abs>>>;
using ResolvedStrokeSides = layout::Sides<ResolvedSideStroke>;
using AutoStrokeSides = Smart<StrokeSides>;

// Side by side: an unset inner side takes the outer one; where either side
// is none the inner one stays; two strokes fold part by part. Chosen over
// the whole-side fold of `Sides` by overload resolution.
StrokeSides fold(StrokeSides inner, const StrokeSides& outer);
ResolvedStrokeSides fold(ResolvedStrokeSides inner, const ResolvedStrokeSides& outer);
// An automatic inner or outer value leaves the inner one.
AutoStrokeSides fold(AutoStrokeSides inner, const AutoStrokeSides& outer);

// Every stroke's font-relative lengths resolved at a font size, or at the
// chain's text size (read only when some side holds a stroke).
ResolvedStrokeSides resolve(const StrokeSides& s, Abs font_size);
ResolvedStrokeSides resolve(const StrokeSides& s, const foundations::StyleChain& styles);

// One value (none or the stroke) when every side is set alike, else a
// dictionary of the set sides.
foundations::Value into_value(const StrokeSides& s);
std::string debug_text(const StrokeSides& s);
std::string debug_text(const ResolvedStrokeSides& s);

}  // namespace lanyx_library::visualize

namespace lanyx_library::foundations {

LANYX_DECLARE_CAST(visualize::StrokeSides);

}  // namespace lanyx_library::foundations
