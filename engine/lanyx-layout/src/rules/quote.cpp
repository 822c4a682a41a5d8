// The quote rule: quotation marks where wanted, then either an inline quote
// (a label attribution adds a citation) or a block quote: the body as a
// block, then the attribution on its own end-aligned line, all padded. The
// pad's sides and the block quote's spacing come from the quote's show-set.
#include "lanyx_library/model/quote.hpp"

#include "common.hpp"
#include "families.hpp"
#include "lanyx_library/layout/align_elem.hpp"
#include "lanyx_library/layout/container.hpp"
#include "lanyx_library/layout/pad.hpp"
#include "lanyx_library/layout/spacing.hpp"
#include "lanyx_library/model/cite.hpp"
#include "lanyx_library/text/space.hpp"

namespace lanyx_layout::rules {

namespace {

using diag::SourceResult;
using lanyx_library::foundations::Target;
namespace model = lanyx_library::model;

// The gap above a block quote's attribution line.
constexpr double kAttributionGapEm = 0.9;

SourceResult<Content> quote_rule(const Content& elem, Engine&, const StyleChain& styles) {
  const auto& quote = elem.payload<model::QuoteElem>();
  bool block = quote.get_block(styles);
  Content realized = quote.body;

  auto quotes = quote.get_quotes(styles);
  bool marks = quotes.is_auto() ? !block : quotes.custom_value();
  if (marks) {
    Content hole = lay::HElem::hole();
    realized =
        model::QuoteElem::quoted(fnd::content::sequence({hole, std::move(realized), hole}), styles);
  }

  auto attribution = quote.get_attribution(styles);
  if (block) {
    std::vector<Content> parts{lay::BlockElem::packed(std::move(realized))};
    if (attribution) {
      lay::VElem gap;
      gap.amount =
          lay::Spacing::rel(Rel<Length>{Ratio(), Length{Abs(), lay::Em::of(kAttributionGapEm)}});
      gap.weak.set(true);
      parts.push_back(std::move(gap).pack());
      fnd::Styles end;
      fnd::styles::set(end, lay::AlignElem::elem(), uint8_t(lay::AlignElem::Field::alignment),
                       lay::Alignment::h(lay::HAlignment::End));
      parts.push_back(fnd::content::styled_with_map(
          lay::BlockElem::packed(attribution->realize(elem.span())), std::move(end)));
    }
    lay::PadElem pad;
    pad.body = fnd::content::sequence(std::move(parts));
    return std::move(pad).pack();
  }

  // Inline, only a label attribution shows: as a citation of the entry.
  if (attribution) {
    if (const auto* label = std::get_if<fnd::Label>(&attribution->v)) {
      auto cite = lanyx_library::model::cite::CiteElem::of(*label);
      realized = fnd::content::sequence({std::move(realized),
                                         lanyx_library::text::space::SpaceElem::shared(),
                                         std::move(cite).pack().spanned(elem.span())});
    }
  }
  return realized;
}

}  // namespace

void register_quotes(NativeRuleMap& map) {
  map.add(Target::Paged, model::QuoteElem::VTABLE, &quote_rule);
}

}  // namespace lanyx_layout::rules
