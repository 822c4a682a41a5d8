/*
 * Turns the embedded font bytes into two results, each built on first use and kept for the
 * program's life: loaded fonts, and parsed faces for character lookups. Both start from the same
 * table, but a file that cannot be read fails the first as a whole and is merely left out of the
 * second.
 */
#include "cv_export_pdf/fonts.hpp"

#include <array>

#include "embedded.hpp"

namespace cv_export_pdf::fonts {

using embedded::between;

std::span<const BundledFont> BUNDLED() {
  static const std::array<BundledFont, 8> table = {{
      {"noto-sans/NotoSans-Regular.ttf",
       between(cv_font_noto_sans_regular, cv_font_noto_sans_regular_end), false},
      {"noto-sans/NotoSans-Bold.ttf", between(cv_font_noto_sans_bold, cv_font_noto_sans_bold_end),
       false},
      {"noto-sans/NotoSans-Italic.ttf",
       between(cv_font_noto_sans_italic, cv_font_noto_sans_italic_end), false},
      {"noto-sans/NotoSans-BoldItalic.ttf",
       between(cv_font_noto_sans_bold_italic, cv_font_noto_sans_bold_italic_end), false},
      {"noto-sans-hebrew/NotoSansHebrew-Regular.ttf",
       between(cv_font_noto_sans_hebrew, cv_font_noto_sans_hebrew_end), false},
      {"amiri/Amiri-Regular.ttf", between(cv_font_amiri_regular, cv_font_amiri_regular_end), false},
      {"amiri/Amiri-Bold.ttf", between(cv_font_amiri_bold, cv_font_amiri_bold_end), false},
      {"noto-color-emoji/Noto-COLRv1.ttf",
       between(cv_font_noto_color_emoji, cv_font_noto_color_emoji_end), true},
  }};
  // The span points into the static table, so it stays valid after the return.
  return table;
}

LanyxFonts make_lanyx_fonts(std::span<const BundledFont> files) {
  std::vector<lanyx_library::text::Font> fonts;
  fonts.reserve(files.size());
  for (const auto& file : files) {
    // Borrowed, not copied: the bytes live as long as the program.
    auto font = lanyx_library::text::Font::new_font(
        lanyx_library::foundations::Bytes::borrow(file.bytes), 0);
    // The first failure ends the load with that file's path as the error; a success therefore
    // holds one font per file, in table order.
    if (!font) return lanyx_base::Unexpected<std::string>{std::string(file.path)};
    fonts.push_back(std::move(*font));
  }
  return fonts;
}

const LanyxFonts& LANYX_FONTS() {
  // A failure is kept too: later calls return the same error without loading again.
  static const LanyxFonts fonts = make_lanyx_fonts(BUNDLED());
  return fonts;
}

FontCoverage make_coverage(std::span<const BundledFont> files) {
  FontCoverage coverage;
  for (const auto& file : files) {
    auto face = lanyx_library::text::Face::parse(file.bytes, 0);
    if (!face) continue;
    (file.emoji ? coverage.emoji : coverage.text).push_back(std::move(*face));
  }
  return coverage;
}

const FontCoverage& COVERAGE() {
  static const FontCoverage coverage = make_coverage(BUNDLED());
  return coverage;
}

bool FontCoverage::covers(std::span<const lanyx_library::text::Face> faces, char32_t c) {
  for (const auto& face : faces) {
    auto glyph = face.glyph_of(uint32_t(c));
    // Glyph 0 is the missing-glyph slot, so a character mapped to it is not covered.
    if (glyph && *glyph != 0) return true;
  }
  return false;
}

}  // namespace cv_export_pdf::fonts
