/*
 * Turns a loaded image into web-ready bytes, and those bytes into a data URL, each step behind its
 * own memo cache. `make` keys the image together with the current renderer limits; on a miss
 * `convert` picks the route by image kind. Raster and SVG images always give a value, while a PDF
 * page may give an error, which is cached like a success because the cache stores the whole
 * Result.
 */
#include "lanyx_svg/image.hpp"


#include <variant>

#include "lanyx_svg/base64.hpp"
#include "lanyx_svg/pdf_svg.hpp"
#include "lanyx_timing/timing.hpp"
#include "lanyx_utils/memo.hpp"
#include "lanyx_utils/panic.hpp"
#include "png.hpp"

namespace lanyx_svg {

namespace {

namespace vis = lanyx_library::visualize;
using Made = lanyx_base::Result<WebImage, std::string>;

// `convert` casts the loader's value straight to WebFormat, so a reordering of either enum has to
// stop the build.
static_assert(uint8_t(vis::ExchangeFormat::Png) == uint8_t(WebFormat::Png) &&
                  uint8_t(vis::ExchangeFormat::Jpg) == uint8_t(WebFormat::Jpg) &&
                  uint8_t(vis::ExchangeFormat::Gif) == uint8_t(WebFormat::Gif) &&
                  uint8_t(vis::ExchangeFormat::Webp) == uint8_t(WebFormat::Webp),
              "an exchange format is the web format of the same value");

// The image, and for a PDF page the limits its renderer ran under: a page
// that failed under narrowed limits is no answer under the usual ones.
struct WebImageKey {
  Image image;
  PdfSvgLimits limits;
  // The limits enter the hash only for PDF pages, so changing them leaves the entries of raster
  // and SVG images reachable.
  void hash_into(lanyx_utils::hash::DynSink& h) const {
    h.write_u128(image.hash());
    if (std::holds_alternative<vis::PdfImage>(image.kind())) {
      h.write_u64(uint64_t(limits.time.count()));
      h.write_u64(uint64_t(limits.bytes));
    }
  }
};

struct WebUrlKey {
  WebImage image;
  void hash_into(lanyx_utils::hash::DynSink& h) const { image.hash_into(h); }
};

lanyx_utils::memo::Cache<Made, WebImageKey>& web_image_cache() {
  static lanyx_utils::memo::Cache<Made, WebImageKey> cache("web image");
  return cache;
}
lanyx_utils::memo::Cache<lanyx_utils::Str, WebUrlKey>& web_url_cache() {
  static lanyx_utils::memo::Cache<lanyx_utils::Str, WebUrlKey> cache("web image url");
  return cache;
}

Bytes bytes_of_text(std::string text) { return Bytes::from(std::vector<uint8_t>(text.begin(), text.end())); }

// The loader has inflated this document once and kept it within its size
// limit, so inflating it again succeeds.
std::string inflated_svg(std::span<const uint8_t> data) {
  auto text = vis::inflate_svg(data);
  if (!text) lanyx_utils::panic("a compressed SVG the loader read does not inflate");
  return std::move(*text);
}

// Inlined links are tested first: a compressed SVG with links must come out as its prepared text,
// not merely as its inflated source.
WebImage svg_for_web(const vis::SvgImage& svg) {
  // The document as drawn has its links inlined (and is inflated).
  if (svg.inner().links_inlined) return WebImage{bytes_of_text(svg.inner().prepared), WebFormat::Svg};
  auto raw = svg.data().view();
  // The gzip signature. The length test keeps both index reads in range for empty or one-byte
  // data.
  if (raw.size() >= 2 && raw[0] == 0x1F && raw[1] == 0x8B)
    return WebImage{bytes_of_text(inflated_svg(raw)), WebFormat::Svg};
  return WebImage{svg.data(), WebFormat::Svg};
}

Made convert(const Image& image, const PdfSvgLimits& limits) {
  if (const auto* raster = std::get_if<vis::RasterImage>(&image.kind())) {
    const vis::RasterFormat& format = raster->format();
    if (format.is_exchange()) return WebImage{raster->data(), WebFormat(uint8_t(format.as_exchange()))};
    auto timing = lanyx_timing::scope("encode web png");
    return WebImage{Bytes::from(encode_web_png(raster->pixels(), raster->icc())), WebFormat::Png};
  }
  if (const auto* svg = std::get_if<vis::SvgImage>(&image.kind())) return svg_for_web(*svg);
  const auto& page = std::get<vis::PdfImage>(image.kind());
  // Indices count from 0: with 3 pages, 0 to 2 pass, and 3 panics instead of becoming an error
  // Result.
  if (page.page_index() >= page.document().page_count())
    lanyx_utils::panic("a PDF image's page lies outside its document");
  auto timing = lanyx_timing::scope("convert pdf page to svg");
  auto svg = pdf_page_to_svg(page.document().data().view(), page.page_index(), limits);
  if (!svg) return lanyx_base::Unexpected<std::string>{std::move(svg).error()};
  return WebImage{bytes_of_text(std::move(*svg)), WebFormat::Svg};
}

}  // namespace

std::string_view mime_type(WebFormat format) {
  switch (format) {
    case WebFormat::Png:
      return "image/png";
    case WebFormat::Jpg:
      return "image/jpeg";
    case WebFormat::Gif:
      return "image/gif";
    case WebFormat::Webp:
      return "image/webp";
    case WebFormat::Svg:
      return "image/svg+xml";
  }
  return "application/octet-stream";
}

lanyx_base::Result<WebImage, std::string> WebImage::make(const Image& image) {
  // The limits are read once, into the key, so the conversion runs under the very values it is
  // cached by, even if they are changed meanwhile.
  return web_image_cache().call([](WebImageKey key) { return convert(key.image, key.limits); },
                                WebImageKey{image, web_pdf_limits()});
}

lanyx_utils::Str WebImage::to_base64_url() const {
  return web_url_cache().call(
      [](WebUrlKey key) {
        std::string_view mime = mime_type(key.image.format);
        std::string url;
        // 5 for "data:" and 8 for ";base64,": 4 bytes of PNG need 5 + 9 + 8 + 8 = 30 characters,
        // and the appends below cause no regrowth.
        url.reserve(5 + mime.size() + 8 + (key.image.data.size() + 2) / 3 * 4);
        url += "data:";
        url += mime;
        url += ";base64,";
        append_base64(url, key.image.data.view());
        return lanyx_utils::Str(url);
      },
      WebUrlKey{*this});
}

WebImageCacheCounts web_image_cache_counts() {
  return {web_image_cache().hits(), web_image_cache().misses(), web_url_cache().hits(), web_url_cache().misses()};
}

}  // namespace lanyx_svg
