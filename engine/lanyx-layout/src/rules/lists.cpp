// The paged rules of bullet lists, numbered lists and term lists. Bullet and
// numbered lists become breakable blocks laid out by the list layouter; term
// lists are built from plain elements: a padded stack of item sequences. A
// tight list keeps a weak spacing in front of it that attaches to the
// paragraph before, so that it sits as close as its own items.
#include "lanyx_layout/lists.hpp"

#include <cmath>
#include <limits>
#include <utility>

#include "common.hpp"
#include "families.hpp"
#include "lanyx_library/foundations/element.hpp"
#include "lanyx_library/foundations/style.hpp"
#include "lanyx_library/layout/pad.hpp"
#include "lanyx_library/layout/spacing.hpp"
#include "lanyx_library/layout/stack.hpp"
#include "lanyx_library/model/emph.hpp"
#include "lanyx_library/model/list.hpp"
#include "lanyx_library/model/par.hpp"
#include "lanyx_library/pdf/pdf.hpp"
#include "wrap.hpp"

namespace lanyx_layout::rules {

namespace {

namespace model = lanyx_library::model;
namespace pdf = lanyx_library::pdf;
using diag::SourceResult;
using lanyx_library::foundations::Target;

// The weak spacing before a tight list: its own spacing, else the leading.
Content leading_spacing(const fnd::Smart<Length>& spacing, const StyleChain& styles,
                        lanyx_syntax::Span span) {
  Length amount = model::item_spacing(spacing, true, styles);
  lay::VElem v;
  v.amount = lay::Spacing::rel(Rel<Length>{Ratio::zero(), amount});
  v.weak.set(true);
  v.attach.set(true);
  return std::move(v).pack().spanned(span);
}

template <class E>
SourceResult<Content> list_like(const Content& elem, const StyleChain& styles, MultiFn layout) {
  const auto& list = elem.payload<E>();
  Content block = multi_wrapper(elem, layout).spanned(elem.span());
  if (!list.get_tight(styles)) return block;
  return fnd::content::sequence(
      {leading_spacing(list.get_spacing(styles), styles, elem.span()), std::move(block)});
}

SourceResult<Content> list_rule(const Content& elem, Engine&, const StyleChain& styles) {
  return list_like<model::ListElem>(elem, styles, &lists::layout_list);
}

SourceResult<Content> enum_rule(const Content& elem, Engine&, const StyleChain& styles) {
  return list_like<model::EnumElem>(elem, styles, &lists::layout_enum);
}

Content marker_tag(Content body, pdf::MarkerKind::Tag kind, lanyx_syntax::Span span) {
  return pdf::PdfMarkerTag::make(std::move(body), pdf::MarkerKind{kind, false}).spanned(span);
}

// Every item starts `indent` in on the start side; its first line is pulled
// back by the hanging indent, so the term starts at `indent` and the
// description's further lines hang at `indent` + `hanging-indent`.
SourceResult<Content> terms_rule(const Content& elem, Engine&, const StyleChain& styles) {
  const auto& terms = elem.payload<model::TermsElem>();
  bool tight = terms.get_tight(styles);
  Content separator = terms.get_separator(styles);
  Length indent = terms.get_indent(styles);
  Length hanging = terms.get_hanging_indent(styles);
  Length gap = model::item_spacing(terms.get_spacing(styles), tight, styles);

  // The indents are spacing beside every item, and the hanging indent is
  // taken back on every first line: past what a page holds, they leave the
  // items no finite room. The error points at the rule that set them.
  for (auto [length, field] : {std::pair{indent, model::TermsElem::Field::indent},
                               std::pair{hanging, model::TermsElem::Field::hanging_indent}}) {
    Abs resolved = length.abs + (length.em.is_zero() ? Abs::zero() : length.em.at(text_size(styles)));
    if (resolved.is_finite() && std::fabs(resolved.get()) <= double(std::numeric_limits<float>::max())) continue;
    lanyx_syntax::Span span = styles.span_of(model::TermsElem::elem(), uint8_t(field));
    return diag::fail(diag::Diagnostics{diag::SourceDiagnostic::error(span.is_detached() ? elem.span() : span,
                                                                      "terms indent is too large to lay out")});
  }
  Length pad = indent + hanging;
  if (std::isnan(pad.abs.get()) || std::isnan(pad.em.get())) pad = Length{};
  std::optional<Content> unpad;
  if (!hanging.abs.is_zero() || !hanging.em.is_zero()) {
    lay::HElem h;
    h.amount = lay::Spacing::rel(Rel<Length>{Ratio::zero(), -hanging});
    unpad = std::move(h).pack();
  }

  std::vector<lay::StackChild> children;
  children.reserve(terms.children.size());
  for (const Content& child : terms.children) {
    std::vector<Content> seq;
    if (unpad) seq.push_back(*unpad);
    if (child.is<model::TermItem>()) {
      const auto& item = child.payload<model::TermItem>();
      model::StrongElem strong;
      strong.body = item.term;
      seq.push_back(marker_tag(std::move(strong).pack().spanned(item.term.span()),
                               pdf::MarkerKind::Tag::TermsItemLabel, item.term.span()));
      pdf::ArtifactElem artifact;
      artifact.body = separator;
      seq.push_back(std::move(artifact).pack().spanned(separator.span()));
      seq.push_back(item.description);
    } else {
      seq.push_back(child);
    }
    if (!tight) seq.push_back(model::ParbreakElem::shared());
    Content joined = fnd::content::sequence(std::move(seq));
    lanyx_syntax::Span span = joined.span().is_detached() ? child.span() : joined.span();
    children.push_back(lay::StackChild{
        marker_tag(std::move(joined).spanned(span), pdf::MarkerKind::Tag::TermsItemBody, span)});
  }

  lay::StackElem stack;
  stack.children = std::move(children);
  stack.spacing.set(lay::Spacing::rel(Rel<Length>{Ratio::zero(), gap}));

  lay::PadElem padded;
  fnd::Rel zero;
  fnd::Rel start{Ratio::zero(), pad};
  Dir dir = text_dir(styles);
  padded.left.set(dir == Dir::LTR ? start : zero);
  padded.right.set(dir == Dir::RTL ? start : zero);
  padded.top.set(dir == Dir::TTB ? start : zero);
  padded.bottom.set(dir == Dir::BTT ? start : zero);
  padded.body = std::move(stack).pack();
  Content out = fnd::content::styled(std::move(padded).pack(), model::TermsElem::in_term_list());

  if (!tight) return out;
  return fnd::content::sequence(
      {leading_spacing(terms.get_spacing(styles), styles, elem.span()), std::move(out)});
}

}  // namespace

void register_lists(NativeRuleMap& map) {
  map.add(Target::Paged, model::ListElem::VTABLE, &list_rule);
  map.add(Target::Paged, model::EnumElem::VTABLE, &enum_rule);
  map.add(Target::Paged, model::TermsElem::VTABLE, &terms_rule);
}

}  // namespace lanyx_layout::rules
