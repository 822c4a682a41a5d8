// Resolution of font-relative lengths and of start/end alignments against a
// style chain: em parts are multiplied by the resolved text size, and start
// and end follow the text direction (the `dir` property, else the direction
// of the text language). Pure functions of the chain; any thread may call
// them.
#pragma once

#include "lanyx_library/layout/align.hpp"
#include "lanyx_library/layout/dir.hpp"
#include "lanyx_library/layout/units.hpp"

namespace lanyx_library::foundations {
class StyleChain;
}

namespace lanyx_library::layout {

// The em value times the text size; 0 without reading the chain when the em
// value is 0, and 0 when the product is not finite.
Abs resolve(Em em, const foundations::StyleChain& styles);
// The absolute part plus the resolved em part.
Abs resolve(const Length& length, const foundations::StyleChain& styles);
Rel<Abs> resolve(const Rel<Length>& rel, const foundations::StyleChain& styles);

// The text direction in force.
Dir text_dir(const foundations::StyleChain& styles);
Axes<FixedAlignment> resolve(Alignment a, const foundations::StyleChain& styles);
FixedAlignment resolve(HAlignment h, const foundations::StyleChain& styles);
FixedAlignment resolve(OuterHAlignment h, const foundations::StyleChain& styles);

}  // namespace lanyx_library::layout
