// Files embedded in the program by the build (embed.py): the fonts and the
// transcript template. Each is followed by a zero byte.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

extern "C" {
extern const uint8_t cv_font_noto_sans_regular[], cv_font_noto_sans_regular_end[];
extern const uint8_t cv_font_noto_sans_bold[], cv_font_noto_sans_bold_end[];
extern const uint8_t cv_font_noto_sans_italic[], cv_font_noto_sans_italic_end[];
extern const uint8_t cv_font_noto_sans_bold_italic[], cv_font_noto_sans_bold_italic_end[];
extern const uint8_t cv_font_noto_sans_hebrew[], cv_font_noto_sans_hebrew_end[];
extern const uint8_t cv_font_amiri_regular[], cv_font_amiri_regular_end[];
extern const uint8_t cv_font_amiri_bold[], cv_font_amiri_bold_end[];
extern const uint8_t cv_font_noto_color_emoji[], cv_font_noto_color_emoji_end[];
extern const uint8_t cv_transcript_template[], cv_transcript_template_end[];
}

namespace cv_export_pdf::embedded {

inline std::span<const uint8_t> between(const uint8_t* begin, const uint8_t* end) {
  return {begin, size_t(end - begin)};
}

// The transcript template's text.
inline std::string_view template_text() {
  auto bytes = between(cv_transcript_template, cv_transcript_template_end);
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace cv_export_pdf::embedded
