// Stack layout: children one after another along a direction, with fixed,
// relative or fractional spacing between them, across as many regions as
// needed. `StackLayouter` is also driven directly by list item layout.
#pragma once

#include <vector>

#include "lanyx_layout/flow.hpp"
#include "lanyx_library/layout/align.hpp"
#include "lanyx_library/layout/spacing.hpp"
#include "lanyx_library/layout/stack.hpp"

namespace lanyx_layout::stack {

namespace diag = lanyx_library::diag;

using lanyx_library::layout::Axes;
using lanyx_library::layout::FixedAlignment;
using lanyx_library::layout::Size;
using lanyx_library::layout::Spacing;

diag::SourceResult<flow::Fragment> layout_stack(const flow::Content& elem, flow::Engine& engine,
                                                flow::Locator locator,
                                                const flow::StyleChain& styles,
                                                const flow::Regions& regions);

// Lays its children out in the regions it is given, whose backlog it reads
// where its maker holds it: the layouter lives within the call that gives
// it its regions. A copy of its own would cost each layout all the regions
// after the first, and a list's pieces down a grid cell's regions are each
// laid out by a layouter of their own.
class StackLayouter {
 public:
  StackLayouter(lanyx_syntax::Span span, lanyx_library::layout::Dir dir, flow::Locator locator,
                const flow::StyleChain& styles, const flow::Regions& regions);

  void layout_spacing(const Spacing& spacing);
  diag::SourceResult<std::monostate> layout_fragment(flow::Fragment fragment,
                                                     Axes<FixedAlignment> align);
  diag::SourceResult<std::monostate> finish_region();
  diag::SourceResult<flow::Fragment> finish();

  // The current regions (the region the next child is laid out in).
  const flow::Regions& regions() const { return regions_; }
  flow::SplitLocator& locator() { return locator_; }
  // How much of the current region's main axis its children take.
  flow::Abs used_main() const { return used_main_; }
  // The regions finished so far.
  const std::vector<flow::Frame>& finished() const { return finished_; }

 private:
  struct Item {
    enum class Kind : uint8_t { Absolute, Fractional, Child };
    Kind kind = Kind::Absolute;
    flow::Abs abs;
    lanyx_library::layout::Fr fr;
    flow::Frame frame;
    Axes<FixedAlignment> align;
  };

  lanyx_syntax::Span span_;
  lanyx_library::layout::Dir dir_;
  bool horizontal_;
  flow::Regions regions_;
  Axes<bool> expand_;
  Size initial_;
  flow::Abs used_main_;
  flow::Abs used_cross_;
  double fr_ = 0;
  std::vector<Item> items_;
  std::vector<flow::Frame> finished_;
  flow::SplitLocator locator_;
  flow::StyleChain styles_;
};

}  // namespace lanyx_layout::stack
