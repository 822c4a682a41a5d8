// Test fonts from the Debian font packages that scripts/setup installs,
// loaded by path (never through the machine's font configuration).
#pragma once

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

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
inline const std::string kAsanaMath = "/usr/share/fonts/opentype/asana-math/Asana-Math.otf";
inline const std::string kTexGyreMath = "/usr/share/texmf/fonts/opentype/public/tex-gyre-math/";
// The fonts scripts/setup extracts from the TeX Live fonts package (the
// build passes the folder).
inline const std::string kMathFontCache = LANYX_MATH_FONT_CACHE "/";
inline const std::string kNewCmMath = kMathFontCache + "NewCMMath-Book.otf";
inline const std::string kStixTwoMath = kMathFontCache + "STIXTwoMath-Regular.otf";

// Every math font the tests have: the Debian packages' and the extracted ones.
inline std::vector<std::string> math_fonts() {
  std::vector<std::string> out = {
      kLatinModernMath, kStixMath, kAsanaMath, kNewCmMath, kMathFontCache + "NewCMMath-Regular.otf", kStixTwoMath};
  for (const char* name : {"bonum", "dejavu", "pagella", "schola", "termes"})
    out.push_back(kTexGyreMath + "texgyre" + name + "-math.otf");
  return out;
}

}  // namespace lanyx_library::text::testing
