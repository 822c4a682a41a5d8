// Test fonts from the Debian font packages that scripts/setup installs,
// loaded by path (never through the machine's font configuration).
#pragma once

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "lanyx_library/text/font/info.hpp"

namespace lanyx_library::text::testing {

inline foundations::Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return foundations::Bytes::from(std::move(data));
}

inline std::optional<Font> load(const std::string& path, uint32_t index = 0) {
  return Font::new_font(read_file(path), index);
}

inline const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/";
inline const std::string kNoto = "/usr/share/fonts/truetype/noto/";
inline const std::string kAmiri = "/usr/share/fonts/opentype/fonts-hosny-amiri/";
inline const std::string kLatinModernMath = "/usr/share/texmf/fonts/opentype/public/lm-math/latinmodern-math.otf";
inline const std::string kStixMath = "/usr/share/fonts/opentype/stix-word/STIXMath-Regular.otf";

}  // namespace lanyx_library::text::testing
