// Image layout.
#include "lanyx_layout/image.hpp"

#include <cmath>

#include "common.hpp"
#include "lanyx_library/layout/container.hpp"
#include "lanyx_library/visualize/image_elem.hpp"
#include "lanyx_library/visualize/shape.hpp"
#include "lanyx_timing/timing.hpp"
#include "rules/families.hpp"
#include "rules/wrap.hpp"

namespace lanyx_layout::image {

using flow::Locator;
namespace vis = lanyx_library::visualize;

namespace {

// Turns an image element into a frame holding one image item. image_rule wraps the element in a
// block that carries its width and height, with layout_image as the callback; layout_image decodes
// the image, picks a target size from the region, fits the image to it and centers it. An infinite
// target or fitted size ends in an error at the element's span.
constexpr double kRawPerInch = 9144;

// NaN comes from 0 / 0 or zero times infinity and counts as no extent; infinity passes through,
// for the finiteness checks to report.
double num_or_zero(double v) { return std::isnan(v) ? 0.0 : v; }

// The image's size in its own units over its units per inch: a raster's
// density (72 when it declares none), 96 for SVG, 72 for a PDF page.
Size natural_size(const vis::Image& image) {
  double per_inch = image.dpi().value_or(72);
  return Size{Abs::of(image.width() / per_inch * kRawPerInch),
              Abs::of(image.height() / per_inch * kRawPerInch)};
}

}  // namespace

diag::SourceResult<Frame> layout_image(const Content& content, Engine& engine, Locator&,
                                       const StyleChain& styles, Region region) {
  auto timing = lanyx_timing::scope("layout_image", content.span().raw());
  const auto* elem = fnd::Packed<vis::ImageElem>::from_ref(content);
  auto image = vis::decode(*elem, engine, styles);
  if (!image) return diag::fail(std::move(image).error());

  double X = region.size.x.get(), Y = region.size.y.get();
  double ratio = image->width() / image->height();
  Size natural = natural_size(*image);
  double tw, th;
  // An expanded axis takes the region's extent, and a lone one sets the other by the ratio, capped
  // at the region. With neither, the image may shrink but not exceed its natural size: 200 by 100
  // in a region of 150 by 60 gives min(200, 150, 120) = 120 by min(100, 60, 75) = 60.
  if (region.expand.x && region.expand.y) {
    tw = X, th = Y;
  } else if (region.expand.x) {
    tw = X, th = std::min(Y, X / ratio);
  } else if (region.expand.y) {
    tw = std::min(X, ratio * Y), th = Y;
  } else {
    tw = std::min({natural.x.get(), X, ratio * Y});
    th = std::min({natural.y.get(), Y, X / ratio});
  }
  tw = num_or_zero(tw), th = num_or_zero(th);
  if (!std::isfinite(tw) || !std::isfinite(th)) {
    return diag::fail(diag::Diagnostics{diag::SourceDiagnostic::error(
        content.span(), "cannot expand image to fill an infinite region")});
  }

  bool wide = ratio > X / Y;
  vis::ImageFit fit = (*elem)->get_fit(styles);
  double fw, fh;
  if (fit == vis::ImageFit::Stretch) {
    fw = tw, fh = th;
  } else if ((fit == vis::ImageFit::Contain) == wide) {
    fw = tw, fh = tw / ratio;
  } else {
    fw = th * ratio, fh = th;
  }
  fw = num_or_zero(fw), fh = num_or_zero(fh);
  if (!std::isfinite(fw) || !std::isfinite(fh)) {
    return diag::fail(diag::Diagnostics{diag::SourceDiagnostic::error(
        content.span(), "cannot expand image to fill an infinite region")});
  }

  Size fitted{Abs::of(fw), Abs::of(fh)};
  Size target{Abs::of(tw), Abs::of(th)};
  Frame frame = Frame::soft(fitted);
  frame.push(Point{}, lay::ImageItem{*image, fitted, content.span()});
  frame.resize(target, Axes<FixedAlignment>{FixedAlignment::Center, FixedAlignment::Center});
  // The tolerance keeps a mere rounding difference from adding a clip. The clip must follow the
  // resize, since it is cut to the frame's size.
  if (fit == vis::ImageFit::Cover && (fw > tw + kEpsilon || fh > th + kEpsilon)) {
    frame.clip(vis::rect_curve(frame.size()));
  }
  return frame;
}

diag::SourceResult<Content> image_rule(const Content& content, Engine&, const StyleChain& styles) {
  const auto* elem = fnd::Packed<vis::ImageElem>::from_ref(content);
  lay::BlockElem block = rules::single_block(content, &layout_image);
  block.width.set((*elem)->get_width(styles));
  block.height.set((*elem)->get_height(styles));
  return std::move(block).pack();
}

}  // namespace lanyx_layout::image

namespace lanyx_layout::rules {

void register_images(NativeRuleMap& map) {
  map.add(lanyx_library::foundations::Target::Paged, lanyx_library::visualize::ImageElem::VTABLE,
          &image::image_rule);
}

}  // namespace lanyx_layout::rules
