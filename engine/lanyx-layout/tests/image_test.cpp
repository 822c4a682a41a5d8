// Image layout over raw-sample images: the target size from the region and
// the natural size, then the fitted image, centred and clipped. Each case
// prints the frame; the expectations are worked out beside them.
#include "lanyx_layout/image.hpp"

#include <gtest/gtest.h>

#include "describe.hpp"
#include "lanyx_library/layout/container.hpp"
#include "lanyx_library/visualize/image_elem.hpp"

namespace lanyx_layout::image {
namespace {

namespace fnd = lanyx_library::foundations;
namespace lay = lanyx_library::layout;
namespace vis = lanyx_library::visualize;
using lay::Abs;
using lay::Axes;
using lay::Size;

// A grey raw-sample image of w x h pixels, with an optional fit.
fnd::Content raw_image(uint32_t w, uint32_t h, std::optional<vis::ImageFit> fit = std::nullopt) {
  std::vector<uint8_t> samples(size_t(w) * h, 128);
  fnd::Bytes data = fnd::Bytes::from(samples);
  vis::ImageElem e;
  e.source = vis::LoadedSource{
      lanyx_library::loading::DataSource{data},
      lanyx_library::loading::Loaded{std::nullopt, lanyx_syntax::Span::detached(), data}};
  e.format.set(fnd::Smart<vis::ImageFormat>::custom(
      vis::ImageFormat::raster(vis::RasterFormat::pixel({vis::PixelEncoding::Luma8, w, h}))));
  if (fit) e.fit.set(*fit);
  return fnd::Content::make(std::move(e));
}

std::string lay_out(const fnd::Content& image, double w, double h, bool expand) {
  flow::Engine engine;
  flow::Locator locator = flow::Locator::root();
  auto frame = layout_image(image, engine, locator, fnd::StyleChain(),
                            flow::Region{Size{Abs::pt(w), Abs::pt(h)}, Axes<bool>{expand, expand}});
  EXPECT_TRUE(frame);
  if (!frame) return "";
  std::string out = "frame " + testing::size_text(frame->size()) + "\n" + testing::describe(*frame);
  for (const auto& [pos, item] : frame->items()) {
    if (const auto* g = std::get_if<lay::GroupItem>(&item.v); g && g->clip()) out += "clipped\n";
  }
  return out;
}

TEST(ImageLayout, NaturalSizeShrinksToTheRegion) {
  // 144 x 72 pixels at 72 dpi: 2 x 1 inches, well inside 10 x 10 inches.
  EXPECT_EQ(lay_out(raw_image(144, 72), 720, 720, false), "frame 144x72\n  (0,0) image 144x72\n");
  // In a region 100 pt wide the width decides and the height keeps the ratio.
  EXPECT_EQ(lay_out(raw_image(144, 72), 100, 720, false), "frame 100x50\n  (0,0) image 100x50\n");
}

TEST(ImageLayout, FitModesInAWideRegion) {
  // A square image into 200 x 100 expanding both ways: the region's ratio is
  // 2, the image's 1, so it is not wide.
  // cover: as wide as the region, 200 x 200, overflowing 50 above and below,
  // and clipped to the region.
  EXPECT_EQ(lay_out(raw_image(2, 2), 200, 100, true),
            "frame 200x100\n  (0,0) group 200x100\n    (0,-50) image 200x200\nclipped\n");
  // contain: as high as the region, with 50 left and right.
  EXPECT_EQ(lay_out(raw_image(2, 2, vis::ImageFit::Contain), 200, 100, true),
            "frame 200x100\n  (50,0) image 100x100\n");
  // stretch: the region exactly, distorted.
  EXPECT_EQ(lay_out(raw_image(2, 2, vis::ImageFit::Stretch), 200, 100, true),
            "frame 200x100\n  (0,0) image 200x100\n");
}

TEST(ImageLayout, DecodingErrorsPassThroughAndTheRuleMakesABlock) {
  fnd::Content broken = raw_image(2, 2);
  broken.payload_mut<vis::ImageElem>().format.set(fnd::Smart<vis::ImageFormat>::custom(
      vis::ImageFormat::raster(vis::RasterFormat::pixel({vis::PixelEncoding::Rgb8, 2, 2}))));
  flow::Engine engine;
  flow::Locator locator = flow::Locator::root();
  auto r = layout_image(broken, engine, locator, fnd::StyleChain(),
                        flow::Region{Size{Abs::pt(10), Abs::pt(10)}, Axes<bool>{false, false}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error()[0].message, "pixel dimensions and pixel data do not match");

  fnd::Content sized = raw_image(2, 2);
  sized.payload_mut<vis::ImageElem>().width.set(
      fnd::Smart<fnd::Rel>::custom(fnd::Rel{lay::Ratio::zero(), lay::Length::pt(30)}));
  auto shown = image_rule(sized, engine, fnd::StyleChain());
  ASSERT_TRUE(shown);
  ASSERT_TRUE(shown->is<lay::BlockElem>());
  const auto& block = shown->payload<lay::BlockElem>();
  EXPECT_EQ(block.width.local(), sized.payload<vis::ImageElem>().width.local());
  EXPECT_EQ(block.height.local(), std::optional(lay::Sizing()));
  EXPECT_EQ(block.breakable.local(), std::optional(false));
}

}  // namespace
}  // namespace lanyx_layout::image
