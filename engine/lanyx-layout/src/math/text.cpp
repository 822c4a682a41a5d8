// Words, numbers and single glyphs in math.
#include <hb-ot.h>

#include <cmath>
#include <span>

#include "lanyx_layout/inline.hpp"
#include "lanyx_layout/math/context.hpp"
#include "lanyx_library/foundations/str.hpp"
#include "lanyx_library/math/equation.hpp"
#include "lanyx_library/realize.hpp"
#include "lanyx_library/text/elem.hpp"
#include "lanyx_library/text/font/math.hpp"
#include "lanyx_library/text/props.hpp"
#include "lanyx_timing/timing.hpp"
#include "lanyx_utils/math_alphabet.hpp"
#include "lanyx_utils/math_class.hpp"

namespace lanyx_layout::math::text {

namespace tx = lx::text;
namespace ir = lx::math::ir;
using lx::layout::Abs;
using lx::layout::Frame;

// Hands the string to inline layout as a single text element and wraps the outcome as one math
// fragment. The region is infinite in both directions, so there is no width at which a line would
// have to wrap.
LayoutResult layout_text(const ir::TextKind& item, MathContext& ctx, const StyleChain& styles,
                         const MathProperties& props) {
  auto timing = lanyx_timing::scope("math text layout", props.span.raw());
  lx::foundations::Content elem = tx::TextElem::packed(item.text).spanned(props.span);
  // The pair points at `elem`, which must therefore live until the inline layout is done.
  lx::realize::Pair pair{&elem, styles};
  lx::introspection::Locator locator = item.locator;
  auto laid = inline_::layout_inline(ctx.engine, std::span<const lx::realize::Pair>(&pair, 1), locator, styles,
                                     Size(Abs::inf(), Abs::inf()), false);
  if (!laid.ok()) return LayoutResult(std::move(laid).error());
  FrameFragment f = FrameFragment::make(props.size, props.class_, styles, std::move(*laid).into_frame());
  // Tells layout_scripts to place scripts as on a letter, without regard to the height of the
  // frame.
  f.text_like = true;
  ctx.push(std::move(f));
  return std::monostate{};
}

// Sets each character as a glyph of its own and joins them in one frame, so that scripts attach to
// the whole number. A character for which no glyph can be made is left out without an error.
void layout_number(const ir::NumberKind& item, MathContext& ctx, const StyleChain& styles,
                   const MathProperties& props) {
  auto timing = lanyx_timing::scope("math number layout", props.span.raw());
  std::vector<MathFragment> digits;
  std::string_view text = item.text.view();
  for (size_t i = 0; i < text.size();) {
    // next_char moves `i` past the character it reads, which is why the loop has no step of its
    // own.
    char32_t c = lx::foundations::str::next_char(text, i);
    if (auto g = GlyphFragment::synthetic(ctx.engine, styles, c, props.span)) digits.emplace_back(std::move(*g));
  }
  // A single segment and no alignment points: the digits simply follow one another.
  run::RowCells cells;
  cells.push_back(std::move(digits));
  Frame frame = run::row_into_line_frame(std::move(cells), {}, ir::Alternation::Right);
  FrameFragment f = FrameFragment::make(props.size, props.class_, styles, std::move(frame));
  f.text_like = true;
  ctx.push(std::move(f));
}

namespace {

bool is_dotless(char32_t c) { return c == 0x131 || c == 0x237 || c == 0x1D6A4 || c == 0x1D6A5; }

// Looks through the tags of the whole substitution table, not those of one script or language.
// HarfBuzz fills at most 64 at a time and reports the number written in `count`, so a table of 100
// takes two rounds. The zero count check stops the loop if nothing more is returned.
bool has_gsub_feature(const tx::FontInstance& font, hb_tag_t tag) {
  hb_face_t* face = hb_font_get_face(font.shaping_face());
  hb_tag_t tags[64];
  for (unsigned start = 0;;) {
    unsigned count = 64;
    unsigned total = hb_ot_layout_table_get_feature_tags(face, HB_OT_TAG_GSUB, start, &count, tags);
    for (unsigned i = 0; i < count; ++i) {
      if (tags[i] == tag) return true;
    }
    start += count;
    if (count == 0 || start >= total) return false;
  }
}

// The text with its dotless letters made plain i and j again, in the
// equation's alphabet: the font's dotless forms come from the styled
// letter through its feature.
std::string undotted(std::string_view text, const StyleChain& styles) {
  namespace alpha = lanyx_utils::math_alphabet;
  std::optional<lx::math::AlphabetVariant> v = lx::math::EquationElem::variant_in(styles);
  // The two enumerations list the alphabets in one order.
  std::optional<alpha::Variant> variant;
  if (v) variant = alpha::Variant(uint8_t(*v));
  bool bold = lx::math::EquationElem::bold_in(styles);
  // An explicit italic setting wins; without one, the default for the letter and alphabet applies.
  std::optional<bool> italic = lx::math::EquationElem::italic_in(styles);
  std::string out;
  for (size_t i = 0; i < text.size();) {
    char32_t c = lx::foundations::str::next_char(text, i);
    // Both the upright and the italic dotless letter map to the plain one, since append_styled
    // puts the style back.
    if (c == 0x131 || c == 0x1D6A4) c = U'i';
    if (c == 0x237 || c == 0x1D6A5) c = U'j';
    alpha::append_styled(out, c, variant, bold, italic ? *italic : alpha::default_italic(c, variant));
  }
  return out;
}

}  // namespace

// Builds one glyph from the item, with feature styles layered on as needed, and pushes it. If no
// glyph can be made nothing is pushed, and the caller gets no error.
void layout_glyph(const ir::GlyphItem& item, MathContext& ctx, const StyleChain& styles, const MathProperties& props) {
  auto timing = lanyx_timing::scope("math glyph layout", props.span.raw());
  // The flattened form of an accent, where the accent layouter asks for it.
  lx::foundations::Styles flac;
  if (item.flattened_accent) {
    tx::FontFeatures features;
    features.pairs.push_back({tx::Tag::of("flac"), 1});
    tx::TextElem::set_property(flac, tx::TextElem::Field::features, features);
  }
  StyleChain chain = styles.chain(flac);
  std::string_view text = item.text.view();
  // Declared out here because `text` is only a view and points into this string once the letters
  // are replaced; it must last until the glyph is made.
  std::string plain;
  lx::foundations::Styles dtls;
  bool dotless = false;
  for (size_t i = 0; i < text.size() && !dotless;) dotless = is_dotless(lx::foundations::str::next_char(text, i));
  // The letters are swapped only if the font has the feature. Otherwise plain letters would show
  // their dots, so the dotless characters are kept as they are.
  if (dotless && has_gsub_feature(ctx.font(), HB_TAG('d', 't', 'l', 's'))) {
    plain = undotted(text, styles);
    text = plain;
    tx::FontFeatures features;
    features.pairs.push_back({tx::Tag::of("dtls"), 1});
    tx::TextElem::set_property(dtls, tx::TextElem::Field::features, features);
  }
  // Where neither feature was set, both style sets are empty and add no properties.
  StyleChain dotless_chain = chain.chain(dtls);
  auto glyph = GlyphFragment::make(ctx.engine, text, {item.stretch_x, item.stretch_y}, dotless_chain, props.span,
                                   props.size, props.class_);
  if (!glyph) return;
  // This reads the class that make settled on, so it must come before the assignment at the end
  // that replaces it.
  if (glyph->class_ == uint8_t(lanyx_utils::math_class::MathClass::Large)) {
    // Large operators sit centred on the math axis, the drawing in place.
    double axis = glyph->item.font.math().axis_height * glyph->item.size().get();
    Abs a = Abs::of(std::isfinite(axis) ? axis : 0.0);
    // A glyph without a baseline of its own is taken to rest on its bottom edge.
    Abs old_baseline = glyph->baseline.value_or(glyph->size.y);
    // For a height of 20pt, an axis of 3pt and an old baseline of 15pt, the new baseline is 13pt
    // and the offset grows by 2pt. The middle, at 10pt, is then 3pt above the baseline.
    Abs new_baseline = Abs::of(glyph->size.y.get() / 2) + a;
    glyph->baseline = new_baseline;
    glyph->offset = glyph->offset + old_baseline - new_baseline;
  }
  // An unset class becomes 0; any other value is taken from the item's properties.
  glyph->class_ = props.class_ == ir::kUnsetClass ? uint8_t(0) : props.class_;
  ctx.push(std::move(*glyph));
}

}  // namespace lanyx_layout::math::text
