// Rules that hand an element to its layouter through a wrapper block, and
// rules that turn an element into other content without logic of their own.
#include "common.hpp"
#include "families.hpp"
#include "../flow/resume.hpp"
#include "lanyx_layout/flow.hpp"
#include "lanyx_layout/pad.hpp"
#include "lanyx_layout/repeat.hpp"
#include "lanyx_layout/stack.hpp"
#include "lanyx_library/foundations/context.hpp"
#include "lanyx_library/foundations/element.hpp"
#include "lanyx_library/foundations/value.hpp"
#include "lanyx_library/layout/align_elem.hpp"
#include "lanyx_library/layout/hide.hpp"
#include "lanyx_library/layout/measure.hpp"
#include "lanyx_library/layout/pad.hpp"
#include "lanyx_library/layout/repeat.hpp"
#include "lanyx_library/layout/stack.hpp"
#include "lanyx_library/model/emph.hpp"
#include "lanyx_library/pdf/pdf.hpp"
#include "lanyx_library/visualize/line.hpp"
#include "lanyx_timing/timing.hpp"
#include "wrap.hpp"

namespace lanyx_layout::rules {

namespace {

using diag::SourceResult;
using lanyx_library::foundations::Target;
using lanyx_library::introspection::Locator;

// ---- Wrapper callbacks.

SourceResult<Fragment> pad_callback(const Content& elem, Engine& engine, Locator& locator,
                                    const StyleChain& styles, Regions regions) {
  return pad::layout_pad(elem, engine, locator, styles, regions);
}

SourceResult<Fragment> stack_callback(const Content& elem, Engine& engine, Locator& locator,
                                      const StyleChain& styles, Regions regions) {
  return stack::layout_stack(elem, engine, locator, styles, regions);
}

// Calls the script function with the size of the region the element is laid
// out in (its full height, not what is left of it) and lays its answer out
// in the same regions.
SourceResult<Fragment> layout_callback(const Content& elem, Engine& engine, Locator& locator,
                                       const StyleChain& styles, Regions regions) {
  auto timing = lanyx_timing::scope("layout", elem.span().raw());
  // Taken first: neither the function nor what its answer lays out may
  // see it.
  flow::ResumeRecord* record = flow::take_resume_record();
  fnd::Context context(elem.location(), &styles);
  fnd::Dict size;
  size.insert(fnd::Str("width"), fnd::Value::length(Length{regions.size.x, lay::Em::zero()}));
  size.insert(fnd::Str("height"), fnd::Value::length(Length{regions.full, lay::Em::zero()}));
  const auto& func = elem.payload<lay::LayoutElem>().func;
  auto answer = func.call(engine, fnd::TrackedContext(context), fnd::Value::dict(std::move(size)));
  if (!answer) return diag::fail(std::move(answer).error());
  Content shown = std::move(*answer).display();
  // As a padded body does (see `layout_pad`): an answer that breaks, in a
  // block that resumes its pieces, keeps where it stands after each piece.
  // The function is asked once, for the first region, either way.
  std::vector<std::shared_ptr<const flow::LayoutResume>> states;
  auto fragment = flow::layout_fragment_kept(engine, shown, locator, styles, regions, record, states);
  if (fragment) {
    for (auto& state : states) record->states.push_back(std::move(state));
  }
  return fragment;
}

// ---- Rules.

SourceResult<Content> pad_rule(const Content& elem, Engine&, const StyleChain&) {
  return multi_wrapper(elem, &pad_callback);
}

SourceResult<Content> stack_rule(const Content& elem, Engine&, const StyleChain&) {
  return multi_wrapper(elem, &stack_callback);
}

SourceResult<Content> layout_rule(const Content& elem, Engine&, const StyleChain&) {
  return multi_wrapper(elem, &layout_callback);
}

SourceResult<Content> repeat_rule(const Content& elem, Engine&, const StyleChain&) {
  return single_wrapper(elem, &repeat::layout_repeat);
}

// The body under the element's alignment folded over the one in force: a
// one-axis alignment keeps the other axis from outside.
SourceResult<Content> align_rule(const Content& elem, Engine&, const StyleChain& styles) {
  const auto& align = elem.payload<lay::AlignElem>();
  fnd::Styles set;
  fnd::styles::set(set, lay::AlignElem::elem(), uint8_t(lay::AlignElem::Field::alignment),
                   align.get_alignment(styles));
  return fnd::content::styled_with_map(align.body, std::move(set));
}

SourceResult<Content> hide_rule(const Content& elem, Engine&, const StyleChain&) {
  return fnd::content::styled_with_map(elem.payload<lay::HideElem>().body,
                                       lay::HideElem::hidden_style());
}

// A line with no field set: the divider's show-set styles give its length
// and stroke.
SourceResult<Content> divider_rule(const Content& elem, Engine&, const StyleChain&) {
  return lanyx_library::visualize::LineElem{}.pack().spanned(elem.span());
}

}  // namespace

void register_forwarding(NativeRuleMap& map) {
  namespace pdf = lanyx_library::pdf;
  map.add(Target::Paged, lanyx_library::model::DividerElem::VTABLE, &divider_rule);
  map.add(Target::Paged, lay::AlignElem::VTABLE, &align_rule);
  map.add(Target::Paged, lay::PadElem::VTABLE, &pad_rule);
  map.add(Target::Paged, lay::StackElem::VTABLE, &stack_rule);
  map.add(Target::Paged, lay::RepeatElem::VTABLE, &repeat_rule);
  map.add(Target::Paged, lay::HideElem::VTABLE, &hide_rule);
  map.add(Target::Paged, lay::LayoutElem::VTABLE, &layout_rule);
  map.add(Target::Paged, pdf::AttachElem::VTABLE, &pdf::attach_rule);
  map.add(Target::Paged, pdf::ArtifactElem::VTABLE, &pdf::artifact_rule);
  map.add(Target::Paged, pdf::PdfMarkerTag::VTABLE, &pdf::marker_rule);
}

}  // namespace lanyx_layout::rules
