// The image rule: a decoded image as an `img` whose source is a data URL.
#include "lanyx_svg/image.hpp"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "common.hpp"
#include "lanyx_html/rules.hpp"
#include "lanyx_library/visualize/image_elem.hpp"

namespace lanyx_html::rules {

namespace diag = lanyx_library::diag;
namespace vis = lanyx_library::visualize;

std::optional<std::string> image_size_attr(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  double r = std::round(v);
  if (r >= 9223372036854775807.0) return std::to_string(INT64_MAX);
  if (r <= -9223372036854775808.0) return std::to_string(INT64_MIN);
  return std::to_string(int64_t(r));
}

SourceResult<Content> image_rule(const Content& elem, Engine& engine, const StyleChain& styles) {
  const auto* image_elem = fnd::Packed<vis::ImageElem>::from_ref(elem);
  auto image = vis::decode(*image_elem, engine, styles);
  if (!image) return diag::fail(std::move(image).error());

  auto web = lanyx_svg::WebImage::make(*image);
  if (!web) {
    // The renderer of PDF pages runs apart and may fail or be stopped; that
    // ends this image, not the document's process.
    return diag::fail(diag::at(
        elem.span(), diag::HintedString("failed to convert PDF page to SVG").with_hint(std::move(web).error())));
  }

  HtmlElem img = HtmlElem::make(tag("img"));
  img = std::move(img).with_attr(attr("src"), web->to_base64_url());
  if (auto alt = (*image_elem)->get_alt(styles)) img = std::move(img).with_attr(attr("alt"), *alt);
  if (auto w = image_size_attr(image->width())) img = std::move(img).with_attr(attr("width"), *w);
  if (auto h = image_size_attr(image->height())) img = std::move(img).with_attr(attr("height"), *h);

  css::PropertiesBuilder builder(engine, elem.span());
  if (auto width = (*image_elem)->get_width(styles); width.is_custom()) builder.push("width", width.custom_value());
  // The height is held for the body: the pointer reads into it.
  if (auto sized = (*image_elem)->get_height(styles); const auto* height = sized.as_rel()) builder.push("height", *height);
  css::Properties props = std::move(builder).finish();
  if (auto scaling = image->scaling(); scaling.is_custom())
    props.push("image-rendering", Str(scaling.custom_value() == vis::ImageScaling::Smooth ? "smooth" : "pixelated"));
  return html_block(std::move(img).with_css(std::move(props)), elem.span());
}

}  // namespace lanyx_html::rules
