// `FontInstance`: a face at concrete variation coordinates, with the metrics
// read there and a shaping face ready for the shaper; `FontVariations`, the
// coordinates (standard axes from the wanted variant and size, then the
// text's own settings).
//
// Instances are immutable shared handles; any thread may use them. Making
// one re-parses bytes that `Font::new_font` already accepted, so it cannot
// fail. `instantiate` is memoised (per font, variant, size and variations,
// and the instance itself per font and normalized variations), so runs that
// resolve to the same coordinates share one shaping face.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "lanyx_library/layout/units.hpp"
#include "lanyx_library/text/edges.hpp"
#include "lanyx_library/text/font/info.hpp"

struct hb_font_t;

namespace lanyx_library::layout {
class Frame;
}

namespace lanyx_library::text {

struct MathConstants;

struct FontVariations {
  std::vector<std::pair<Tag, AxisValue>> pairs;

  // The standard axes' values for a wanted variant and size.
  static FontVariations resolve(const std::vector<AxisInfo>& axes, FontVariant variant, layout::Abs size);
  FontVariations chain(const FontVariations& other) const;
  // Sorted by tag, keeping the last pair of each tag.
  FontVariations normalized() const;
  friend bool operator==(const FontVariations&, const FontVariations&) = default;
  void hash_into(lanyx_utils::hash::DynSink& h) const;
};

struct StandardAxes {
  const AxisInfo *ital = nullptr, *slnt = nullptr, *wght = nullptr, *wdth = nullptr, *opsz = nullptr;
  static StandardAxes parse(const std::vector<AxisInfo>& axes);
};

struct LineMetrics {
  double position = 0, thickness = 0;
  friend bool operator==(const LineMetrics&, const LineMetrics&) = default;
};
struct ScriptMetrics {
  double width = 0, height = 0, horizontal_offset = 0, vertical_offset = 0;
  friend bool operator==(const ScriptMetrics&, const ScriptMetrics&) = default;
};

// Font-wide metrics in em (font units / units per em, never NaN).
struct FontMetrics {
  double units_per_em = 1000;
  double ascender = 0, cap_height = 0, x_height = 0, descender = 0;
  LineMetrics strikethrough, underline, overline;
  std::optional<ScriptMetrics> subscript, superscript;

  // From a face at the coordinates of `font` (metric variations applied);
  // `font` may be null for a face without coordinates.
  static FontMetrics from_ttf(const Face& face, hb_font_t* font);
  double to_em(double units) const;
  friend bool operator==(const FontMetrics&, const FontMetrics&) = default;
};

struct GlyphBox {
  int16_t x_min = 0, y_min = 0, x_max = 0, y_max = 0;
};

struct TextEdgeBounds {
  enum class Kind : uint8_t { Zero, Frame, Glyph } kind = Kind::Zero;
  const layout::Frame* frame = nullptr;
  uint16_t glyph = 0;
};

class FontInstanceInner : public foundations::Shared {
 public:
  FontInstanceInner(Font font, FontVariations variations, hb_font_t* face, FontMetrics metrics, bool vertical);
  ~FontInstanceInner() override;
  Font font;
  FontVariations variations;
  hb_font_t* face;  // owned
  FontMetrics metrics;
  bool has_vmtx;
  mutable std::once_flag math_once;
  mutable std::unique_ptr<MathConstants> math;
};

class FontInstance {
 public:
  // The face at the coordinates for a variant, the text's variations and a size.
  static FontInstance instantiate(const Font& font, FontVariant variant, const FontVariations& variations,
                                  layout::Abs size);
  // The instance for already normalized coordinates.
  static FontInstance make(const Font& font, const FontVariations& normalized);

  const Font& font() const;
  const FontMetrics& metrics() const;
  const FontVariations& variations() const;
  // The shaping face with the coordinates applied (scale: units per em).
  hb_font_t* shaping_face() const;
  double to_em(double units) const { return metrics().to_em(units); }

  // Top (above the baseline) and bottom (below it) of the text's box.
  std::pair<layout::Abs, layout::Abs> edges(const TopEdge& top, const BottomEdge& bottom, layout::Abs size,
                                            TextEdgeBounds bounds) const;
  // The vertical advance in em, when the face has vertical metrics.
  std::optional<double> y_advance(uint16_t glyph) const;
  // The outline's box in font units; nothing for a glyph without outline.
  std::optional<GlyphBox> glyph_box(uint16_t glyph) const;
  // The math constants, computed on first use.
  const MathConstants& math() const;

  friend bool operator==(const FontInstance& a, const FontInstance& b);
  void hash_into(lanyx_utils::hash::DynSink& h) const;

 private:
  explicit FontInstance(foundations::Arc<FontInstanceInner> inner) : inner_(std::move(inner)) {}
  foundations::Arc<FontInstanceInner> inner_;
};

}  // namespace lanyx_library::text
