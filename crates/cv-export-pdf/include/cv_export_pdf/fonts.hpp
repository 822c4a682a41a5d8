// The eight fonts embedded in the program, and the two tables made of them.
//
// `BUNDLED` lists the font files in font-book order: Noto Sans in four styles,
// Noto Sans Hebrew, Amiri regular and bold, and the COLR v1 Noto Color Emoji.
// Their bytes are static and never copied. `LANYX_FONTS` (the engine fonts
// the transcript world offers) and `COVERAGE` (the parsed faces the glyph
// preflight asks which code points can be shown) are each built once per
// process, on first use, under a once-only guard; afterwards they only change
// when the process ends, and any thread may read them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cv_core/result.hpp"
#include "lanyx_library/text/font/face.hpp"
#include "lanyx_library/text/font/info.hpp"

namespace cv_export_pdf::fonts {

struct BundledFont {
  std::string_view path;  // the file's name inside the program
  std::span<const uint8_t> bytes;
  bool emoji = false;  // the colour emoji font
};

// The eight embedded files, in font-book order.
std::span<const BundledFont> BUNDLED();

// The engine fonts, one per entry in order, or the path of the first entry
// that the engine could not read as a font.
using LanyxFonts = cv_core::Result<std::vector<lanyx_library::text::Font>, std::string>;
const LanyxFonts& LANYX_FONTS();
// What LANYX_FONTS is built with, for any list of files.
LanyxFonts make_lanyx_fonts(std::span<const BundledFont> files);

// The parsed faces by role; a file that does not parse is left out.
struct FontCoverage {
  std::vector<lanyx_library::text::Face> text;   // the entries that are not emoji, in order
  std::vector<lanyx_library::text::Face> emoji;  // the colour emoji face

  // Whether any face of the list maps the code point to a glyph.
  static bool covers(std::span<const lanyx_library::text::Face> faces, char32_t c);
};
const FontCoverage& COVERAGE();
FontCoverage make_coverage(std::span<const BundledFont> files);

}  // namespace cv_export_pdf::fonts
