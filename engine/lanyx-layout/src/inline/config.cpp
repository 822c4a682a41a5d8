// The paragraph-wide settings every stage reads, derived once per paragraph.
#include "inline_impl.hpp"
#include "lanyx_library/layout/align_elem.hpp"
#include "lanyx_library/text/settings.hpp"

namespace lanyx_layout::inline_ {

namespace tx = lx::text;

ParConfigBase base_from_styles(const StyleChain&) {
  // stand-in: the paragraph element's justify, linebreaks, indents and
  // justification limits come with the document model's `par`; until it
  // carries them, every paragraph has their defaults.
  return ParConfigBase{};
}

namespace {

// Whether every run of children with one style chain has the shared value.
template <class T, class Get>
bool uniform(std::span<const lx::realize::Pair> children, const T& shared, Get get) {
  const StyleChain* last = nullptr;
  for (const lx::realize::Pair& pair : children) {
    if (last && *last == pair.styles) continue;
    last = &pair.styles;
    if (!(get(pair.styles) == shared)) return false;
  }
  return true;
}

}  // namespace

ParConfig configuration(std::span<const lx::realize::Pair> children, const StyleChain& shared,
                        std::optional<ParPosition> position, const ParConfigBase& base) {
  ParConfig config;
  config.justify = base.justify;
  config.linebreaks = base.linebreaks == Linebreaks::Auto
                          ? (base.justify ? Linebreaks::Optimized : Linebreaks::Simple)
                          : base.linebreaks;
  config.font_size = text_size(shared);
  config.dir = tx::resolved_dir(shared);
  config.hanging_indent = position ? base.hanging_indent : Abs::zero();

  lx::layout::Alignment alignment = lx::layout::AlignElem::alignment_in(shared);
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
  start = rtl ? FixedAlignment::End : FixedAlignment::Start;

  // The first line is indented only where a reader expects a new paragraph
  // to be marked: after another paragraph, or everywhere with `all` (but not
  // at the start of list items, which their marker already marks).
  const FirstLineIndent& indent = base.first_line_indent;
  bool candidate = false;
  if (!indent.amount.is_zero() && position) {
    switch (*position) {
      case ParPosition::AfterParagraph:
        candidate = true;
        break;
      case ParPosition::AfterOther:
        candidate = indent.all;
        break;
      // stand-in: the list, enumeration and term-list elements' internal
      // nesting properties tell whether a paragraph starts a list item; the
      // document model's elements bring them.
      case ParPosition::AtStart:
        candidate = indent.all;
        break;
    }
  }
  if (candidate && config.align == start)
    config.first_line_indent = indent.amount.at(config.font_size);

  auto hyph = tx::TextElem::hyphenate_in(shared);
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
  if (hyph_uniform) config.hyphenate = hyph.is_auto() ? base.justify : hyph.custom_value();
  Lang lang = tx::TextElem::lang_in(shared);
  if (uniform(children, lang, [](const StyleChain& s) { return tx::TextElem::lang_in(s); }))
    config.lang = lang;

  config.fallback = tx::TextElem::fallback_in(shared);
  config.cjk_latin_spacing = tx::TextElem::cjk_latin_spacing_in(shared).on;
  config.costs = tx::TextElem::costs_in(shared);
  config.justification_limits = base.justification_limits;
  return config;
}

}  // namespace lanyx_layout::inline_
