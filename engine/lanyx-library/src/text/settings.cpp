// Settings derived from the text properties of a style chain.
#include "lanyx_library/text/settings.hpp"

#include <algorithm>
#include <cmath>

#include "lanyx_library/math/equation.hpp"
#include "lanyx_library/foundations/style_chain.hpp"

namespace lanyx_library::text {

namespace {

const std::vector<FontFamily>& fallback_families() {
  static const std::vector<FontFamily> list = [] {
    std::vector<FontFamily> v;
    for (std::string_view name :
         {"libertinus serif", "twitter color emoji", "noto color emoji", "apple color emoji", "segoe ui emoji"})
      v.push_back(FontFamily::with_coverage(name, std::nullopt));
    return v;
  }();
  return list;
}

uint32_t tag(std::string_view t) { return Tag::of(t).number(); }

using math::EquationElem;
using math::MathSize;

// Scripts inside equations are set smaller by the math font's own
// percentages; everywhere else the factor is 1.
double math_scale(const StyleChain& styles) {
  MathSize size = EquationElem::size_in(styles);
  if (size != MathSize::Script && size != MathSize::ScriptScript) return 1.0;
  math::ScriptScale scale = EquationElem::script_scale_in(styles);
  return double(size == MathSize::Script ? scale.script : scale.script_script) / 100.0;
}

}  // namespace

std::vector<const FontFamily*> families(const StyleChain& styles) {
  std::vector<const FontFamily*> out;
  bool fallback = TextElem::fallback_in(styles);
  using Field = TextElem::Field;
  const FontList* list = styles.find_as<FontList>(TextElem::VTABLE, uint8_t(Field::font));
  static const FontList defaults = default_font_list();
  if (!list) list = &defaults;
  for (const FontFamily& f : list->families) out.push_back(&f);
  if (fallback)
    for (const FontFamily& f : fallback_families()) out.push_back(&f);
  return out;
}

FontVariant variant(const StyleChain& styles) {
  FontVariant v{TextElem::style_in(styles), TextElem::weight_in(styles), TextElem::stretch_in(styles)};
  int64_t delta = std::clamp<int64_t>(TextElem::weight_delta_in(styles).v, INT16_MIN, INT16_MAX);
  // A signed 16-bit saturating sum, then the weight range.
  int64_t sum = std::clamp<int64_t>(int64_t(v.weight.value) + delta, INT16_MIN, INT16_MAX);
  v.weight = FontWeight{uint16_t(std::clamp<int64_t>(sum, 100, 900))};
  if (TextElem::italic_toggle_in(styles).v)
    v.style = v.style == FontStyle::Normal ? FontStyle::Italic : FontStyle::Normal;
  return v;
}

std::vector<FeatureRecord> features(const StyleChain& styles) {
  std::vector<FeatureRecord> out;
  auto push = [&](std::string_view t, uint32_t value) { out.push_back({tag(t), value}); };
  if (!TextElem::kerning_in(styles)) push("kern", 0);
  if (auto sc = TextElem::small_capitals_in(styles)) {
    push("smcp", 1);
    if (*sc == Smallcaps::All) push("c2sc", 1);
  }
  if (uint32_t n = TextElem::alternates_in(styles).v) push("salt", n);
  uint32_t sets = TextElem::stylistic_set_in(styles).bits;
  for (int n = 1; n <= 20; ++n) {
    if (!(sets & (1u << n))) continue;
    char name[5] = {'s', 's', char('0' + n / 10), char('0' + n % 10), 0};
    push(name, 1);
  }
  if (!TextElem::ligatures_in(styles)) {
    push("liga", 0);
    push("clig", 0);
  }
  if (TextElem::discretionary_ligatures_in(styles)) push("dlig", 1);
  if (TextElem::historical_ligatures_in(styles)) push("hlig", 1);
  if (auto t = TextElem::number_type_in(styles); t.is_custom())
    push(t.custom_value() == NumberType::Lining ? "lnum" : "onum", 1);
  if (auto w = TextElem::number_width_in(styles); w.is_custom())
    push(w.custom_value() == NumberWidth::Proportional ? "pnum" : "tnum", 1);
  if (TextElem::slashed_zero_in(styles)) push("zero", 1);
  if (TextElem::fractions_in(styles)) push("frac", 1);
  // Math fonts carry script-optimised glyphs behind the script-style feature.
  MathSize math = EquationElem::size_in(styles);
  if (math == MathSize::Script) push("ssty", 1);
  if (math == MathSize::ScriptScript) push("ssty", 2);
  for (const auto& [t, value] : TextElem::features_in(styles).pairs) out.push_back({t.number(), value});
  return out;
}

std::string language(const StyleChain& styles) {
  std::string out(TextElem::lang_in(styles).as_str());
  if (auto region = TextElem::region_in(styles)) {
    out += '-';
    out += region->as_str();
  }
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

layout::Abs resolve(const TextSize& size, const StyleChain& styles) {
  double factor = math_scale(styles);
  const layout::Length& l = size.v;
  double length = l.abs.get();
  if (!l.em.is_zero()) {
    // The fold multiplies every em factor into the next outer size and the
    // chain ends on the absolute 11pt default, so the folded size is absolute.
    // An unfolded em size meets the script factor twice (in the current size
    // and in the result); the resolved lookup of `size` passes the folded,
    // absolute size, which meets it once.
    double current = TextElem::size_in(styles).v.abs.get() * factor;
    double part = l.em.get() * current;
    length += std::isfinite(part) ? part : 0.0;
  }
  return layout::Abs::of(factor * length);
}

layout::Abs resolved_size(const StyleChain& styles) { return resolve(TextElem::size_in(styles), styles); }

layout::Dir resolved_dir(const StyleChain& styles) {
  TextDir d = TextElem::dir_in(styles);
  if (d.v) return *d.v;
  return TextElem::lang_in(styles).dir();
}

Locale Locale::get_in(const StyleChain& styles) {
  return Locale{TextElem::lang_in(styles), TextElem::region_in(styles)};
}

}  // namespace lanyx_library::text
