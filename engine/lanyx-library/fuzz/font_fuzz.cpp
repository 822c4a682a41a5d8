// Fuzz target for font bytes: any bytes must parse as a face or be refused,
// and every table reader must stay in bounds and within its limits.
//
// Built with libFuzzer when CORVANE_FUZZ is on (scripts/fuzz-fonts); in every
// build, the shared replay main (cmake/fuzz/) feeds it the committed corpus
// under CTest.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "lanyx_library/text/font/info.hpp"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void exercise(const lanyx_library::text::Font& font) {
  using namespace lanyx_library::text;
  const FontInfo& info = font.info();
  for (const AxisInfo& a : info.axes) check(!(a.min > a.def) && !(a.def > a.max));
  check(info.variant.weight.value >= 100 && info.variant.weight.value <= 900);
  check(info.coverage.runs().size() % 2 == 0);
  const Face& face = font.ttf();
  check(face.units_per_em() >= 16 && face.units_per_em() <= 16384);
  (void)face.glyph_of(' ');
  (void)face.os2();
  (void)face.post();
  for (const CmapSubtable& s : face.cmap_subtables()) (void)s.glyph('A');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto bytes = lanyx_library::foundations::Bytes::from(std::vector<uint8_t>(data, data + size));
  for (uint32_t index : {0u, 1u}) {
    if (auto font = lanyx_library::text::Font::new_font(bytes, index)) exercise(*font);
  }
  return 0;
}
