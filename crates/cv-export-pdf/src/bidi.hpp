// Direction helpers for texts that mix left-to-right and right-to-left
// writing: the direction a paragraph takes from its first strong character,
// and first-strong isolates that keep a name or an address in its own order
// inside a line of the transcript's own words.
#pragma once

#include <string>
#include <string_view>

#include "cv_export_pdf/view.hpp"

namespace cv_export_pdf::bidi {

// The direction of the first character that is strongly left to right or
// right to left, skipping what lies between an isolate initiator and its
// matching pop (Unicode's bidirectional algorithm, rules P2 and P3); left
// to right when there is none.
view::Dir first_strong(std::string_view text);

// `text` between U+2068 FIRST STRONG ISOLATE and U+2069 POP DIRECTIONAL
// ISOLATE. The isolate also closes any embedding or override the text leaves
// open, so nothing in it can reorder the rest of the line.
std::string isolate(std::string_view text);

// `text` between U+2066 LEFT-TO-RIGHT ISOLATE and U+2069: the transcript's
// own English words inside a right-to-left paragraph, which then read as
// written ("Version 1 (…):", not ":Version 1 (…)").
std::string isolate_ltr(std::string_view text);

// `text` without isolate initiators and pops, for plain-text places such as
// the document title.
std::string without_isolates(std::string_view text);

}  // namespace cv_export_pdf::bidi
