// The preflight's view of the embedded fonts: one character-map query per
// parsed face, text faces and the emoji face apart.
#include <span>

#include "cv_export_pdf/fonts.hpp"
#include "cv_export_pdf/glyphs.hpp"

namespace cv_export_pdf::glyphs {

std::shared_ptr<const CharMaps> char_maps(const fonts::FontCoverage& coverage) {
  auto maps = std::make_shared<CharMaps>();
  auto face_query = [](const lanyx_library::text::Face& face) {
    return [&face](char32_t c) {
      return fonts::FontCoverage::covers(std::span<const lanyx_library::text::Face>(&face, 1), c);
    };
  };
  for (const auto& face : coverage.text) maps->text_faces.push_back(face_query(face));
  for (const auto& face : coverage.emoji) maps->emoji_faces.push_back(face_query(face));
  return maps;
}

}  // namespace cv_export_pdf::glyphs
