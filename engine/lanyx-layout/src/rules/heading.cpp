// The heading rule: the displayed number, a small weak gap and the title in
// a block, with a hanging indent so that wrapped lines of the title start
// under the title rather than under the number. Size, weight, spacing and
// stickiness come from the heading's show-set styles, already in the chain.
#include "lanyx_library/model/heading.hpp"

#include "common.hpp"
#include "families.hpp"
#include "lanyx_layout/flow.hpp"
#include "lanyx_library/introspection/counter.hpp"
#include "lanyx_library/introspection/counter_display.hpp"
#include "lanyx_library/introspection/locator.hpp"
#include "lanyx_library/layout/container.hpp"
#include "lanyx_library/layout/spacing.hpp"
#include "lanyx_utils/panic.hpp"

namespace lanyx_layout::rules {

namespace {

using diag::SourceResult;
using lanyx_library::foundations::Target;
namespace intro = lanyx_library::introspection;
namespace model = lanyx_library::model;

// The gap between number and title.
constexpr double kNumberGapEm = 0.3;

Content h_elem(Abs amount, bool weak) {
  lay::HElem h;
  h.amount = lay::Spacing::rel(Rel<Length>{Ratio(), Length{amount, lay::Em::zero()}});
  if (weak) h.weak.set(true);
  return std::move(h).pack();
}

SourceResult<Content> heading_rule(const Content& elem, Engine& engine, const StyleChain& styles) {
  const auto& heading = elem.payload<model::HeadingElem>();
  Content realized = heading.body;
  Abs gap = resolve(Length{Abs(), lay::Em::of(kNumberGapEm)}, styles);

  auto hanging = heading.get_hanging_indent(styles);
  Abs indent = hanging.is_custom() ? resolve(hanging.custom_value(), styles) : Abs();

  if (auto numbering = heading.get_numbering(styles)) {
    auto location = elem.location();
    if (!location) lanyx_utils::panic("a numbered heading was shown without a location");
    auto number = intro::counter_display_at(intro::Counter::of(model::HeadingElem::elem()), engine,
                                            *location, &styles, *numbering, elem.span());
    if (!number) return number;
    number->set_span_if_detached(elem.span());
    // Only a number at the physical left edge is measured to hang; centred,
    // end-aligned and right-to-left start-aligned headings get no indent.
    if (hanging.is_auto() && resolved_align(styles).x == FixedAlignment::Start) {
      auto link = intro::LocatorLink::measuring(*location, elem.span());
      intro::Locator locator(0, &link);
      Region unbounded{Size{Abs::inf(), Abs::inf()}, Axes<bool>{false, false}};
      auto measured = flow::layout_frame(engine, *number, locator, styles, unbounded);
      if (!measured) return diag::fail(std::move(measured).error());
      indent = measured->width() + gap;
    }
    realized = fnd::content::sequence({std::move(*number), h_elem(gap, true), std::move(realized)});
  }

  lay::BlockElem block;
  if (indent.get() != 0) {
    realized = fnd::content::sequence({h_elem(-indent, false), std::move(realized)});
    lay::Sides<std::optional<fnd::Rel>> inset;
    std::optional<fnd::Rel> side = fnd::Rel{Ratio(), Length{indent, lay::Em::zero()}};
    switch (text_dir(styles)) {
      case Dir::LTR:
        inset.left = side;
        break;
      case Dir::RTL:
        inset.right = side;
        break;
      case Dir::TTB:
        inset.top = side;
        break;
      case Dir::BTT:
        inset.bottom = side;
        break;
    }
    block.inset.set(inset);
  }
  block.body.set(lay::BlockBody{std::move(realized)});
  return std::move(block).pack();
}

}  // namespace

void register_headings(NativeRuleMap& map) {
  map.add(Target::Paged, model::HeadingElem::VTABLE, &heading_rule);
}

}  // namespace lanyx_layout::rules
