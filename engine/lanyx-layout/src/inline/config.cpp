// The paragraph-wide settings every stage reads, derived once per paragraph.
#include <cmath>

#include "inline_impl.hpp"
#include "lanyx_library/layout/align_elem.hpp"
#include "lanyx_library/model/list.hpp"
#include "lanyx_library/model/par.hpp"
#include "lanyx_library/text/settings.hpp"

namespace lanyx_layout::inline_ {

namespace tx = lx::text;

namespace {

// The text size is consulted only for a font-relative part; products and
// sums that are not numbers count as zero.
Abs resolve_indent(const Length& length, const StyleChain& styles) {
  // With an em part of 2 and a text size of 10, this adds 20 to the absolute part. An infinite or
  // NaN product drops out here, so the absolute part survives it.
  double em = 0;
  if (!length.em.is_zero()) {
    em = length.em.get() * text_size(styles).get();
    if (!std::isfinite(em)) em = 0;
  }
  double total = length.abs.get() + em;
  return Abs::of(std::isnan(total) ? 0.0 : total);
}

}  // namespace

// Reads the settings from the styles alone, while base_from_par goes through the paragraph
// element's getters. In both, the hanging indent is resolved to an absolute length here, but the
// first-line indent stays unresolved until configuration has decided whether it applies.
ParConfigBase base_from_styles(const StyleChain& styles) {
  using lx::model::ParElem;
  ParConfigBase base;
  base.justify = ParElem::justify_in(styles);
  base.linebreaks = ParElem::linebreaks_in(styles);
  base.first_line_indent = ParElem::first_line_indent_in(styles);
  base.hanging_indent = resolve_indent(ParElem::hanging_indent_in(styles), styles);
  return base;
}

ParConfigBase base_from_par(const lx::model::ParElem& par, const StyleChain& styles) {
  ParConfigBase base;
  base.justify = par.get_justify(styles);
  base.linebreaks = par.get_linebreaks(styles);
  base.first_line_indent = par.get_first_line_indent(styles);
  base.hanging_indent = resolve_indent(par.get_hanging_indent(styles), styles);
  return base;
}

namespace {

// Whether every run of children with one style chain has the shared value.
template <class T, class Get>
bool uniform(std::span<const lx::realize::Pair> children, const T& shared, Get get) {
  // Points into `children`, so comparing costs no copy of a chain. Only neighbours are compared: a
  // chain that returns after a different one is checked again, which costs time but not
  // correctness. An empty span counts as uniform.
  const StyleChain* last = nullptr;
  for (const lx::realize::Pair& pair : children) {
    if (last && *last == pair.styles) continue;
    last = &pair.styles;
    if (!(get(pair.styles) == shared)) return false;
  }
  return true;
}

}  // namespace

// `shared` supplies the settings that hold for the whole paragraph, and `children` is only scanned
// to see whether hyphenation and language agree throughout. An empty `position` turns off both the
// hanging and the first-line indent.
ParConfig configuration(std::span<const lx::realize::Pair> children, const StyleChain& shared,
                        std::optional<ParPosition> position, const ParConfigBase& base) {
  ParConfig config;
  config.justify = base.justify;
  // An explicit choice wins; otherwise justified text gets the optimized breaker and ragged text
  // the simple one.
  config.linebreaks = base.linebreaks.is_custom()
                          ? base.linebreaks.custom_value()
                          : (base.justify ? Linebreaks::Optimized : Linebreaks::Simple);
  config.font_size = text_size(shared);
  config.dir = tx::resolved_dir(shared);
  config.hanging_indent = position ? base.hanging_indent : Abs::zero();

  lx::layout::Alignment alignment = lx::layout::AlignElem::alignment_in(shared);
  // FixedAlignment is physical here: Start is the left edge and End the right, whatever the
  // direction. Only the logical cases below swap for right-to-left text, so HAlignment::Start
  // becomes End there while Left stays Start.
  bool rtl = config.dir == Dir::RTL;
  FixedAlignment start = FixedAlignment::Start;
  if (auto h = alignment.x()) {
    using lx::layout::HAlignment;
    switch (*h) {
      case HAlignment::Center:
        config.align = FixedAlignment::Center;
        break;
      case HAlignment::Start:
        config.align = rtl ? FixedAlignment::End : FixedAlignment::Start;
        break;
      case HAlignment::End:
        config.align = rtl ? FixedAlignment::Start : FixedAlignment::End;
        break;
      case HAlignment::Left:
        config.align = FixedAlignment::Start;
        break;
      case HAlignment::Right:
        config.align = FixedAlignment::End;
        break;
    }
  } else {
    config.align = rtl ? FixedAlignment::End : FixedAlignment::Start;
  }
  // The physical side on which lines begin in this direction, to be compared with the alignment
  // below.
  start = rtl ? FixedAlignment::End : FixedAlignment::Start;

  // The first line is indented only where a reader expects a new paragraph
  // to be marked: after another paragraph, or everywhere with `all` (but not
  // at the start of list items, which their marker already marks).
  Length amount = base.first_line_indent.amount_or_default();
  // `all` extends the indent to the AfterOther and AtStart positions; AfterParagraph takes it
  // regardless.
  bool all = base.first_line_indent.all_or_default();
  bool candidate = false;
  if (!amount.is_zero() && position) {
    switch (*position) {
      case ParPosition::AfterParagraph:
        candidate = true;
        break;
      case ParPosition::AfterOther:
        candidate = all;
        break;
      case ParPosition::AtStart:
        candidate = all && !lx::model::in_list(shared);
        break;
    }
  }
  // The indent needs text set against the side where it begins, so centred text gets none.
  // Right-aligned text keeps it when it runs right to left, since both sides are then End, and
  // loses it when it runs left to right.
  if (candidate && config.align == start) config.first_line_indent = resolve_indent(amount, shared);

  auto hyph = tx::TextElem::hyphenate_in(shared);
  // Auto matches only auto, even if the explicit value would resolve to the same thing. The early
  // return also keeps custom_value from being read on an auto setting.
  auto same_hyph = [](const lx::foundations::Smart<bool>& a,
                      const lx::foundations::Smart<bool>& b) {
    if (a.is_auto() || b.is_auto()) return a.is_auto() == b.is_auto();
    return a.custom_value() == b.custom_value();
  };
  bool hyph_uniform = true;
  {
    const StyleChain* last = nullptr;
    for (const lx::realize::Pair& pair : children) {
      if (last && *last == pair.styles) continue;
      last = &pair.styles;
      if (!same_hyph(tx::TextElem::hyphenate_in(pair.styles), hyph)) {
        hyph_uniform = false;
        break;
      }
    }
  }
  // Left unset when the children disagree, so a single value is not applied to mixed text. A
  // uniform auto follows justification: on for justified paragraphs, off otherwise.
  if (hyph_uniform) config.hyphenate = hyph.is_auto() ? base.justify : hyph.custom_value();
  // Set under the same condition as hyphenation: one language throughout, or the field keeps its
  // default.
  Lang lang = tx::TextElem::lang_in(shared);
  if (uniform(children, lang, [](const StyleChain& s) { return tx::TextElem::lang_in(s); }))
    config.lang = lang;

  config.fallback = tx::TextElem::fallback_in(shared);
  config.cjk_latin_spacing = tx::TextElem::cjk_latin_spacing_in(shared).on;
  config.costs = tx::TextElem::costs_in(shared);
  config.justification_limits = lx::model::ParElem::justification_limits_in(shared);

  // Every paragraph numbers its lines with a fresh marker of the settings in
  // force; the line frames carry copies of it.
  if (auto numbering = lx::model::ParLine::numbering_in(shared)) {
    // The numbering is moved out of the local optional, which is not read again. commit copies the
    // finished marker and gives each copy its own location.
    lx::model::ParLineMarker marker{std::move(*numbering),
                                    lx::model::ParLine::number_align_in(shared),
                                    lx::model::ParLine::number_margin_in(shared),
                                    lx::model::ParLine::number_clearance_in(shared)};
    config.numbering_marker = Content::make(std::move(marker));
  }
  return config;
}

}  // namespace lanyx_layout::inline_
