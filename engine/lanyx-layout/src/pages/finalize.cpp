// Page finalization: binding side, assembly, pending tags, page counter.
#include "lanyx_layout/pages/finalize.hpp"

#include <utility>

namespace lanyx_layout::pages::finalize {

using lanyx_library::layout::Point;
using lanyx_library::layout::Size;

diag::SourceResult<document::Page> finalize(
    Engine& engine, lanyx_library::introspection::ManualPageCounter& counter,
    std::vector<lanyx_library::introspection::Tag>& tags, LayoutedPage page) {
  // The binding lies on the right edge of pages whose physical number has the
  // binding value's parity: binding left on even pages, right on odd ones.
  bool flip = uint64_t(page.binding) % 2 == counter.physical() % 2;
  document::Abs x = page.two_sided && flip ? page.margin.right : page.margin.left;
  document::Sides<document::Abs> bleed = page.bleed;
  if (page.bleed_two_sided && flip) std::swap(bleed.left, bleed.right);

  const auto& m = page.margin;
  Size size{page.body.width() + m.left + m.right, page.body.height() + m.top + m.bottom};
  document::Frame frame = document::Frame::hard(size);

  // Tags that arrived before the page come first, beneath everything.
  for (auto& tag : tags) frame.push(Point{}, std::move(tag));
  tags.clear();

  Point bleed_origin{-bleed.left, -bleed.top};
  if (page.background) frame.push_frame(bleed_origin, std::move(*page.background));
  if (page.header) frame.push_frame(Point{x, document::Abs()}, std::move(*page.header));
  frame.push_frame(Point{x, m.top}, std::move(page.body));
  if (page.footer) {
    document::Abs y = size.y - page.footer->height();
    frame.push_frame(Point{x, y}, std::move(*page.footer));
  }
  if (page.foreground) frame.push_frame(bleed_origin, std::move(*page.foreground));

  if (auto visited = counter.visit(engine, frame); !visited)
    return diag::fail(std::move(visited.error()));
  uint64_t number = counter.logical();
  counter.step();
  frame.shrink_to_fit();

  return document::Page{std::move(frame),
                        std::move(page.fill),
                        std::move(page.numbering),
                        std::move(page.supplement),
                        bleed,
                        number,
                        page.span};
}

}  // namespace lanyx_layout::pages::finalize
