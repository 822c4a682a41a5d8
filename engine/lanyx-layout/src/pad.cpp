// Padding layout: the regions shrink by the padding, the body is laid out in
// them, and every frame grows back around it.
#include "lanyx_layout/pad.hpp"

#include "common.hpp"
#include "lanyx_library/layout/pad.hpp"
#include "lanyx_timing/timing.hpp"

namespace lanyx_layout::pad {

using flow::Locator;

namespace {

// v - (abs + ratio × v).
Abs shrink(Abs v, const Rel<Abs>& sum) { return nan_zero(v - lay::relative_to(sum, v)); }

}  // namespace

diag::SourceResult<Fragment> layout_pad(const Content& content, Engine& engine, Locator locator,
                                        const StyleChain& styles, const Regions& regions) {
  auto timing = lanyx_timing::scope("layout_pad", content.span().raw());
  const auto& elem = content.payload<lay::PadElem>();
  lay::Sides<Rel<Abs>> sides{
      resolve(elem.get_left(styles), styles), resolve(elem.get_top(styles), styles),
      resolve(elem.get_right(styles), styles), resolve(elem.get_bottom(styles), styles)};
  Rel<Abs> horizontal = sides.left + sides.right;
  Rel<Abs> vertical = sides.top + sides.bottom;
  // Ratios that take the whole width or height leave no room to grow back.
  if (horizontal.rel.get() >= 1.0 || vertical.rel.get() >= 1.0) {
    return diag::fail(diag::Diagnostics{diag::SourceDiagnostic::error(
        content.span(), "padding ratios must add up to less than 100% on each axis")});
  }

  std::vector<Abs> backlog;
  for (Abs h : regions.backlog) backlog.push_back(shrink(h, vertical));
  Regions pod = regions;
  pod.size = Size{shrink(regions.size.x, horizontal), shrink(regions.size.y, vertical)};
  pod.full = shrink(regions.full, vertical);
  pod.backlog = backlog;
  if (regions.last) pod.last = shrink(*regions.last, vertical);

  auto fragment = flow::layout_fragment(engine, elem.body, locator, styles, pod);
  if (!fragment) return diag::fail(std::move(fragment.error()));
  for (Frame& frame : fragment->frames_mut()) {
    auto grow = [](Abs size, const Rel<Abs>& sum) {
      double d = 1.0 - sum.rel.get();
      if (std::isnan(d)) d = 1.0;
      return nan_zero(Abs::of((size + sum.abs).get() / d));
    };
    Size size{grow(frame.width(), horizontal), grow(frame.height(), vertical)};
    Point offset{lay::relative_to(sides.left, size.x), lay::relative_to(sides.top, size.y)};
    frame.set_size(size);
    if (!offset.is_zero()) frame.translate(offset);
  }
  return fragment;
}

}  // namespace lanyx_layout::pad
