// The rules of figures, captions, footnotes, footnote entries and
// references: a figure stacks its body and caption into one block that may
// float; captions, markers, entries and references show what their
// elements realize.
#include "lanyx_library/model/figure.hpp"

#include "common.hpp"
#include "families.hpp"
#include "lanyx_library/layout/container.hpp"
#include "lanyx_library/layout/place.hpp"
#include "lanyx_library/layout/spacing.hpp"
#include "lanyx_library/model/footnote.hpp"
#include "lanyx_library/model/par.hpp"
#include "lanyx_library/model/reference.hpp"
#include "lanyx_library/pdf/pdf.hpp"

namespace lanyx_layout::rules {

namespace {

using diag::SourceResult;
using lanyx_library::foundations::Target;
namespace model = lanyx_library::model;
namespace pdf = lanyx_library::pdf;

// Builds a failed result with one error at the span and a hint attached to it.
SourceResult<Content> fail_at(lanyx_syntax::Span span, std::string message, std::string hint) {
  auto d = diag::SourceDiagnostic::error(span, std::move(message));
  d.hint(std::move(hint));
  return diag::fail(diag::Diagnostics{std::move(d)});
}

// Body and caption in one unbreakable block (the figure's show-set), placed
// at the top or bottom of the column or page when it floats.
SourceResult<Content> figure_rule(const Content& elem, Engine&, const StyleChain& styles) {
  const auto& fig = elem.payload<model::FigureElem>();
  // Starts as the bare body; the caption, the gap and a paragraph break are joined to it before
  // the block is made.
  Content realized = fig.body;
  // The gap is made only along with a caption, so a figure without one has no stray space at its
  // edge.
  if (auto caption = fig.get_caption(styles)) {
    bool top = caption->v.payload<model::FigureCaption>().get_position(styles) == lay::OuterVAlignment::Top;
    lay::VElem gap;
    gap.amount = lay::Spacing::rel(Rel<Length>{Ratio(), fig.get_gap(styles)});
    gap.weak.set(true);
    Content spacing = std::move(gap).pack().spanned(elem.span());
    // The caption goes in as an element, not yet realized: caption_rule turns it into a block of
    // its own later. The gap lies between caption and body in both orders.
    realized = top ? fnd::content::sequence({caption->v, std::move(spacing), std::move(realized)})
                   : fnd::content::sequence({std::move(realized), std::move(spacing), caption->v});
  }
  // The break comes last inside the block, so that trailing inline text is closed off as a
  // paragraph. It is a shared element without a place in the source, hence the figure's span where
  // none is set.
  Content parbreak = lanyx_library::model::ParbreakElem::shared();
  parbreak.set_span_if_detached(elem.span());
  realized = fnd::content::add(std::move(realized), std::move(parbreak));
  Content block = lay::BlockElem::packed(std::move(realized)).spanned(elem.span());

  model::FigurePlacement placement = fig.get_placement(styles);
  lay::PlacementScope scope = fig.get_scope(styles);
  // Placement has three cases. None keeps the block in the flow; auto floats it with an automatic
  // alignment, leaving the side open; a given side, such as top, floats it there, centred
  // horizontally.
  if (placement) {
    lay::PlaceElem place;
    place.body = std::move(block);
    place.float_.set(true);
    place.scope.set(scope);
    place.alignment.set(placement->is_auto() ? fnd::Smart<lay::Alignment>()
                                             : fnd::Smart<lay::Alignment>::custom(lay::Alignment::both(
                                                   lay::HAlignment::Center, placement->custom_value())));
    return std::move(place).pack();
  }
  // Floating figures have already returned, so a parent scope here belongs to a figure in the
  // flow, where it could have no effect. It is reported as an error instead of being silently
  // dropped.
  if (scope == lay::PlacementScope::Parent) {
    return fail_at(elem.span(), "parent-scoped placement is only available for floating figures",
                   "you can enable floating placement with `figure(placement: auto, ..)`");
  }
  return block;
}

// Realizes the caption's text and wraps it in a block, which sets it apart from the figure's body.
// An error from realizing is passed on unchanged.
SourceResult<Content> caption_rule(const Content& elem, Engine& engine, const StyleChain& styles) {
  auto realized = model::FigureCaption::realize(elem, engine, styles);
  if (!realized) return realized;
  return lay::BlockElem::packed(std::move(*realized));
}

// A zero-width weak space, then the number raised and tagged as the note's
// label.
SourceResult<Content> footnote_rule(const Content& elem, Engine& engine, const StyleChain& styles) {
  auto marker = model::FootnoteElem::realize(elem, engine, styles);
  if (!marker) return marker;
  // The raised number and the tag around it are both built here, so each is given the footnote's
  // span to point back to the source.
  Content raised = model::superscript(std::move(*marker)).spanned(elem.span());
  return fnd::content::sequence(
      {lay::HElem::hole(),
       pdf::PdfMarkerTag::make(std::move(raised), pdf::MarkerKind{pdf::MarkerKind::Tag::Label}).spanned(elem.span())});
}

// The indent, the tagged number, a thin weak space, the note's text.
SourceResult<Content> footnote_entry_rule(const Content& elem, Engine& engine, const StyleChain& styles) {
  auto parts = model::FootnoteEntry::realize(elem, engine, styles);
  // The parts are a number and a body rather than one content, so the error has to be taken out to
  // fit this rule's result type.
  if (!parts) return std::move(parts).error();
  lay::HElem indent;
  // Unlike the thin space below, the indent is not marked weak.
  indent.amount = lay::Spacing::rel(Rel<Length>{Ratio(), elem.payload<model::FootnoteEntry>().get_indent(styles)});
  lay::HElem thin;
  // Scales with the font size: at 10pt text, 0.05em is 0.5pt.
  thin.amount = lay::Spacing::rel(Rel<Length>{Ratio(), Length::ems(0.05)});
  thin.weak.set(true);
  // The number alone is tagged as the label; the body follows outside the tag.
  return fnd::content::sequence(
      {std::move(indent).pack(),
       pdf::PdfMarkerTag::make(std::move(parts->number), pdf::MarkerKind{pdf::MarkerKind::Tag::Label}),
       std::move(thin).pack(), std::move(parts->body)});
}

// The reference's own realization is the whole result, errors included; no block is added, so it
// can stay within a line of text.
SourceResult<Content> ref_rule(const Content& elem, Engine& engine, const StyleChain& styles) {
  return model::RefElem::realize(elem, engine, styles);
}

}  // namespace

// Captions are registered apart from figures because figure_rule leaves the caption element in its
// output and relies on this entry to have it shown.
void register_figures(NativeRuleMap& map) {
  map.add(Target::Paged, model::FigureElem::VTABLE, &figure_rule);
  map.add(Target::Paged, model::FigureCaption::VTABLE, &caption_rule);
  map.add(Target::Paged, model::FootnoteElem::VTABLE, &footnote_rule);
  map.add(Target::Paged, model::FootnoteEntry::VTABLE, &footnote_entry_rule);
  map.add(Target::Paged, model::RefElem::VTABLE, &ref_rule);
}

}  // namespace lanyx_layout::rules
