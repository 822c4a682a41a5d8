// Image formats, their detection, and the shared image value.
#include "lanyx_library/visualize/image.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "lanyx_utils/memo.hpp"

namespace lanyx_library::visualize {

using lanyx_utils::hash::DynSink;

// The spelling users write. into_value returns it to them, so it must agree with the name tables
// that the casts search. The switch has no default label; the empty string is reached just for a
// value outside the enumerators.
std::string_view name_of(ExchangeFormat f) {
  switch (f) {
    case ExchangeFormat::Png:
      return "png";
    case ExchangeFormat::Jpg:
      return "jpg";
    case ExchangeFormat::Gif:
      return "gif";
    case ExchangeFormat::Webp:
      return "webp";
  }
  return "";
}

// Capitalised spelling for debug output, kept apart from the user-facing names above.
std::string_view debug_name(ExchangeFormat f) {
  switch (f) {
    case ExchangeFormat::Png:
      return "Png";
    case ExchangeFormat::Jpg:
      return "Jpg";
    case ExchangeFormat::Gif:
      return "Gif";
    case ExchangeFormat::Webp:
      return "Webp";
  }
  return "";
}

// Becomes the "encoding" entry when a pixel format is turned back into a dict, so it must stay
// readable by the PixelEncoding cast.
std::string_view name_of(PixelEncoding e) {
  switch (e) {
    case PixelEncoding::Rgb8:
      return "rgb8";
    case PixelEncoding::Rgba8:
      return "rgba8";
    case PixelEncoding::Luma8:
      return "luma8";
    case PixelEncoding::Lumaa8:
      return "lumaa8";
  }
  return "";
}

std::string_view debug_name(PixelEncoding e) {
  switch (e) {
    case PixelEncoding::Rgb8:
      return "Rgb8";
    case PixelEncoding::Rgba8:
      return "Rgba8";
    case PixelEncoding::Luma8:
      return "Luma8";
    case PixelEncoding::Lumaa8:
      return "Lumaa8";
  }
  return "";
}

// Everything other than Svg is named "pdf", so a third vector format would need its own case in
// both functions.
std::string_view name_of(VectorFormat f) { return f == VectorFormat::Svg ? "svg" : "pdf"; }
std::string_view debug_name(VectorFormat f) { return f == VectorFormat::Svg ? "Svg" : "Pdf"; }

// With one byte per channel this is also the number of bytes per pixel: a 10 by 10 rgba8 image
// takes 10 * 10 * 4 = 400 bytes.
uint32_t channel_count(PixelEncoding e) {
  switch (e) {
    case PixelEncoding::Rgb8:
      return 3;
    case PixelEncoding::Rgba8:
      return 4;
    case PixelEncoding::Luma8:
      return 1;
    case PixelEncoding::Lumaa8:
      return 2;
  }
  return 0;
}

// The alternative's index goes in first, so that an exchange format and a pixel format with equal
// numbers inside feed different input to the hash.
void RasterFormat::hash_into(DynSink& h) const {
  h.write_discriminant(v.index());
  if (is_exchange()) {
    h.write_u64(uint64_t(as_exchange()));
  } else {
    const PixelFormat& p = as_pixel();
    h.write_u64(uint64_t(p.encoding));
    h.write_u32(p.width);
    h.write_u32(p.height);
  }
}

// Doubled braces print as single ones in fmt: 2 by 3 pixels in rgb8 give "Pixel(PixelFormat {
// encoding: Rgb8, width: 2, height: 3 })".
std::string RasterFormat::debug() const {
  if (is_exchange()) return fmt::format("Exchange({})", debug_name(as_exchange()));
  const PixelFormat& p = as_pixel();
  return fmt::format("Pixel(PixelFormat {{ encoding: {}, width: {}, height: {} }})", debug_name(p.encoding), p.width,
                     p.height);
}

// Nests the raster hash below its own index, so a raster and a vector format stay distinct even
// where their inner numbers agree.
void ImageFormat::hash_into(DynSink& h) const {
  h.write_discriminant(v.index());
  if (is_raster()) {
    as_raster().hash_into(h);
  } else {
    h.write_discriminant(uint64_t(as_vector()));
  }
}

std::string ImageFormat::debug() const {
  if (is_raster()) return fmt::format("Raster({})", as_raster().debug());
  return fmt::format("Vector({})", debug_name(as_vector()));
}

// Compares against lower-case spellings and does not fold case itself. No match is a normal
// outcome that sends choose_format on to the bytes.
std::optional<ImageFormat> determine_format_from_path(const lanyx_syntax::VirtualPath& path) {
  std::optional<std::string_view> ext = path.extension();
  if (!ext) return std::nullopt;
  auto raster = [](ExchangeFormat f) { return ImageFormat::raster(RasterFormat::exchange(f)); };
  if (*ext == "png") return raster(ExchangeFormat::Png);
  if (*ext == "jpg" || *ext == "jpeg") return raster(ExchangeFormat::Jpg);
  if (*ext == "gif") return raster(ExchangeFormat::Gif);
  if (*ext == "webp") return raster(ExchangeFormat::Webp);
  // A .svgz file is a gzip-compressed SVG, so it shares the format.
  if (*ext == "svg" || *ext == "svgz") return ImageFormat::vector(VectorFormat::Svg);
  if (*ext == "pdf") return ImageFormat::vector(VectorFormat::Pdf);
  return std::nullopt;
}

namespace {

// The size check must come first: it keeps memcmp from reading past the end of short or empty
// data.
bool starts_with(std::span<const uint8_t> data, std::string_view sig) {
  return data.size() >= sig.size() && std::memcmp(data.data(), sig.data(), sig.size()) == 0;
}

bool contains(std::span<const uint8_t> data, std::string_view needle) {
  std::string_view hay(reinterpret_cast<const char*>(data.data()), data.size());
  return hay.find(needle) != std::string_view::npos;
}

}  // namespace

// Checks leading bytes alone and does not validate the rest. The signatures differ in their first
// byte, so the order of the tests does not affect the result.
std::optional<ExchangeFormat> detect_exchange_format(std::span<const uint8_t> data) {
  if (starts_with(data, std::string_view("\x89PNG\r\n\x1a\n", 8))) return ExchangeFormat::Png;
  if (starts_with(data, "\xFF\xD8\xFF")) return ExchangeFormat::Jpg;
  if (starts_with(data, "GIF89a") || starts_with(data, "GIF87a")) return ExchangeFormat::Gif;
  // The four bytes after "RIFF" are the chunk size and take any value.
  if (starts_with(data, "RIFF") && data.size() >= 12 && std::memcmp(data.data() + 8, "WEBP", 4) == 0)
    return ExchangeFormat::Webp;
  return std::nullopt;
}

// Goes from strict to loose: fixed signatures at the start, then text that may sit anywhere in the
// head.
std::optional<ImageFormat> sniff_image_format(std::span<const uint8_t> data) {
  if (auto f = detect_exchange_format(data)) return ImageFormat::raster(RasterFormat::exchange(*f));
  // These two bytes open a gzip stream. It is taken for a compressed SVG without unpacking it,
  // which leaves the SVG loader to reject other content.
  if (data.size() >= 2 && data[0] == 0x1F && data[1] == 0x8B) return ImageFormat::vector(VectorFormat::Svg);
  // The search is limited to 2048 bytes so that large files stay cheap. The min is required
  // because span::first must not be asked for more than there is.
  std::span<const uint8_t> head = data.first(std::min<size_t>(data.size(), 2048));
  // The namespace is searched for, not expected at the start, because an XML declaration or
  // comments may come before the root element.
  if (contains(head, "http://www.w3.org/2000/svg")) return ImageFormat::vector(VectorFormat::Svg);
  if (contains(head, "%PDF-")) return ImageFormat::vector(VectorFormat::Pdf);
  return std::nullopt;
}

namespace {

void hash_kind(DynSink& h, const ImageKind& kind) {
  h.write_discriminant(kind.index());
  std::visit([&](const auto& payload) { payload.hash_into(h); }, kind);
}

// What makes two images the same for the cache: payload, alt text and scaling. A new property of
// the image must be hashed here too, or images differing just in it would hash alike.
struct ImageKey {
  ImageKind kind;
  std::optional<std::string> alt;
  Smart<ImageScaling> scaling;
  void hash_into(DynSink& h) const {
    hash_kind(h, kind);
    lanyx_utils::hash::feed(h, alt);
    // Whether a value is present is written before the value, so auto and a custom scaling do not
    // feed the same input.
    h.write_discriminant(scaling.is_custom() ? 1 : 0);
    if (scaling.is_custom()) h.write_discriminant(uint64_t(scaling.custom_value()));
  }
};

}  // namespace

// The cache is a function-local static, shared by all calls, so equal inputs can share one record
// instead of building it again.
Image Image::new_impl(ImageKind kind, std::optional<std::string> alt, Smart<ImageScaling> scaling) {
  static lanyx_utils::memo::Cache<Image, ImageKey> cache("image");
  return cache.call(
      [](ImageKey key) {
        // The hash has to be computed before the next line moves the payload and alt text out of
        // the key.
        u128 hash = lanyx_utils::hash::hash128(key);
        return Image{foundations::Arc<ImageRecord>::make(std::move(key.kind), std::move(key.alt), key.scaling, hash)};
      },
      ImageKey{std::move(kind), std::move(alt), scaling});
}

// Svg is what remains after the other two kinds. A new kind would be reported as SVG here and in
// dpi, while std::get in width and height would throw for it.
ImageFormat Image::format() const {
  if (const auto* r = std::get_if<RasterImage>(&kind())) return ImageFormat::raster(r->format());
  if (std::holds_alternative<PdfImage>(kind())) return ImageFormat::vector(VectorFormat::Pdf);
  return ImageFormat::vector(VectorFormat::Svg);
}

// Raster sizes are pixel counts widened to double; vector sizes are in the units that dpi relates
// to an inch.
double Image::width() const {
  if (const auto* r = std::get_if<RasterImage>(&kind())) return double(r->width());
  if (const auto* p = std::get_if<PdfImage>(&kind())) return double(p->width());
  return std::get<SvgImage>(kind()).width();
}

double Image::height() const {
  if (const auto* r = std::get_if<RasterImage>(&kind())) return double(r->height());
  if (const auto* p = std::get_if<PdfImage>(&kind())) return double(p->height());
  return std::get<SvgImage>(kind()).height();
}

// SVG user units are CSS pixels; PDF pages are measured in points.
std::optional<double> Image::dpi() const {
  // The raster value is optional, so callers must handle an image without a known density; the
  // vector kinds return fixed ones.
  if (const auto* r = std::get_if<RasterImage>(&kind())) return r->dpi();
  if (std::holds_alternative<PdfImage>(kind())) return 72.0;
  return 96.0;
}

// Format and size are asked from the payload through the methods above. A missing alt text prints
// None, and a present one is quoted inside Some(...).
std::string Image::debug() const {
  std::string alt_text = alt() ? fmt::format("Some({})", lanyx_syntax::debug_quote(*alt())) : "None";
  std::string scaling_text = "Auto";
  if (scaling().is_custom())
    scaling_text = scaling().custom_value() == ImageScaling::Smooth ? "Custom(Smooth)" : "Custom(Pixelated)";
  return fmt::format("Image {{ format: {}, width: {}, height: {}, alt: {}, scaling: {} }}", format().debug(), width(),
                     height(), alt_text, scaling_text);
}

}  // namespace lanyx_library::visualize
