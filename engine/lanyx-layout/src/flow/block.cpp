// Block layout. The collector makes no block or placed children until the
// block and place elements exist, so nothing reaches these yet.
#include "block.hpp"

namespace lanyx_layout::flow::block {

diag::SourceResult<Frame> layout_single_block(const Content&, Engine&, Locator, const StyleChain&,
                                              Region) {
  lanyx_utils::panic("blocks have no layout yet");
}
diag::SourceResult<Fragment> layout_multi_block(const Content&, Engine&, Locator, const StyleChain&,
                                                const Regions&) {
  lanyx_utils::panic("blocks have no layout yet");
}
diag::SourceResult<Frame> layout_placed_body(const Content&, Engine&, Locator, const StyleChain&,
                                             Size) {
  lanyx_utils::panic("placed elements have no layout yet");
}

}  // namespace lanyx_layout::flow::block
