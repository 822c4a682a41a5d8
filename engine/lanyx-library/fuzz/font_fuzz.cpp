// Fuzz target for font bytes: any bytes must parse as a face or be refused,
// and every table reader must stay in bounds and within its limits, from the
// face's info through its instances (shaping face, metrics with metric
// variations, math constants, vertical advances, outlines) to selection, and
// the MATH table's glyph info and variants with the assemblies built from
// them.
//
// Built with libFuzzer when CORVANE_FUZZ is on (scripts/fuzz); in every
// build, the shared replay main (cmake/fuzz/) feeds it the committed corpus
// under CTest.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "lanyx_library/text/font/book.hpp"
#include "lanyx_library/text/font/instance.hpp"
#include "lanyx_library/text/font/math.hpp"
#include "lanyx_utils/memo.hpp"

namespace {

using namespace lanyx_library::text;
using lanyx_library::layout::Abs;

void check(bool ok) {
  if (!ok) std::abort();
}

void check_metrics(const FontMetrics& m) {
  for (double v : {m.ascender, m.cap_height, m.x_height, m.descender, m.strikethrough.position,
                   m.strikethrough.thickness, m.underline.position, m.underline.thickness, m.overline.position})
    check(std::isfinite(v));
}

void exercise_instance(const FontInstance& inst) {
  check_metrics(inst.metrics());
  const MathConstants& c = inst.math();
  check(std::isfinite(c.space_width) && std::isfinite(c.axis_height) && std::isfinite(c.fraction_rule_thickness));
  uint16_t glyphs = inst.font().ttf().glyph_count();
  for (uint32_t g : {0u, 1u, uint32_t(glyphs), 0xFFFFu}) {
    auto id = uint16_t(std::min<uint32_t>(g, 0xFFFF));
    (void)inst.y_advance(id);
    (void)inst.glyph_box(id);
    (void)inst.edges(TopEdge{TopEdgeMetric::Bounds}, BottomEdge{BottomEdgeMetric::Bounds}, Abs::pt(10),
                     TextEdgeBounds{TextEdgeBounds::Kind::Glyph, nullptr, id});
  }
}

void exercise_math(const Face& face) {
  auto table = MathTable::of(face);
  if (!table) return;
  (void)table->has_kern_info();
  uint16_t overlap = table->min_connector_overlap();
  // The first glyphs, where a small input's coverage points, and the edges.
  std::vector<uint16_t> ids;
  for (uint16_t g = 0; g < 64; ++g) ids.push_back(g);
  ids.push_back(uint16_t(face.glyph_count() - 1));
  ids.push_back(face.glyph_count());
  ids.push_back(0xFFFF);
  for (uint16_t id : ids) {
    (void)table->italics_correction(id);
    (void)table->top_accent_attachment(id);
    (void)table->is_extended_shape(id);
    for (int corner = 0; corner < 4; ++corner) {
      if (auto k = table->kern(id, MathCorner(corner))) check(k->kerns.size() == k->heights.size() + 1);
    }
    for (bool vertical : {true, false}) {
      auto c = table->construction(id, vertical);
      if (!c || !c->assembly) continue;
      for (double target : {0.0, 1e3, 1e12, double(INFINITY)}) {
        AssemblyLayout l = c->assembly->layout(overlap, 0.01, target);
        check(l.pieces.size() <= MathGlyphAssembly::kMaxGlyphs);
        check(l.repeats <= MathGlyphAssembly::kMaxRepeats);
        check(std::isfinite(l.full));
        for (const auto& p : l.pieces) check(std::isfinite(p.advance) && p.part < c->assembly->parts.size());
      }
    }
  }
}

void exercise(const Font& font) {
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
  exercise_math(face);

  // The default instance, and one at the coordinates of a bold oblique
  // condensed run at a large size, with a raw setting for an axis on top.
  exercise_instance(FontInstance::make(font, {}));
  FontVariant wanted{FontStyle::Oblique, FontWeight{700}, FontStretch{750}};
  FontVariations raw;
  raw.pairs.push_back({Tag::of("wght"), 1e9f});
  exercise_instance(FontInstance::instantiate(font, wanted, raw, Abs::pt(72)));

  FontBook book;
  book.push(info);
  (void)book.select(unicode_lower(info.family), wanted);
  (void)book.select_fallback(&info, wanted, "A\u0627");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto bytes = lanyx_library::foundations::Bytes::from(std::vector<uint8_t>(data, data + size));
  for (uint32_t index : {0u, 1u}) {
    if (auto font = Font::new_font(bytes, index)) exercise(*font);
  }
  // Instances are memoised; every input is a new font, so drop them.
  lanyx_utils::memo::evict(0);
  return 0;
}
