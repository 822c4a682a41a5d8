#include "png.hpp"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <string>

#include "lanyx_utils/panic.hpp"

namespace lanyx_svg {

namespace {

using lanyx_library::visualize::PixelBuffer;

struct WebPngOut {
  std::vector<uint8_t> bytes;
  std::string error;
};

void web_png_write(png_structp png, png_bytep data, png_size_t len) {
  auto* out = static_cast<WebPngOut*>(png_get_io_ptr(png));
  out->bytes.insert(out->bytes.end(), data, data + len);
}
void web_png_flush(png_structp) {}
void web_png_error(png_structp png, png_const_charp message) {
  auto* out = static_cast<WebPngOut*>(png_get_error_ptr(png));
  out->error = message ? message : "unknown error";
  png_longjmp(png, 1);
}
void web_png_warning(png_structp, png_const_charp) {}

int png_color_type(PixelBuffer::ColorType t) {
  switch (t) {
    case PixelBuffer::ColorType::Luma8:
    case PixelBuffer::ColorType::Luma16:
      return PNG_COLOR_TYPE_GRAY;
    case PixelBuffer::ColorType::LumaA8:
    case PixelBuffer::ColorType::LumaA16:
      return PNG_COLOR_TYPE_GRAY_ALPHA;
    case PixelBuffer::ColorType::Rgb8:
    case PixelBuffer::ColorType::Rgb16:
      return PNG_COLOR_TYPE_RGB;
    case PixelBuffer::ColorType::Rgba8:
    case PixelBuffer::ColorType::Rgba16:
      return PNG_COLOR_TYPE_RGBA;
  }
  return PNG_COLOR_TYPE_RGB;
}

// One attempt; false (with `out.error`) when libpng raised an error. Only
// plain locals live across the jump.
bool write_web_png(const PixelBuffer& pixels, const uint8_t* icc, size_t icc_len, WebPngOut& out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &out, web_png_error, web_png_warning);
  if (!png) {
    out.error = "out of memory";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_set_write_fn(png, &out, web_png_write, web_png_flush);
  // A profile that does not fit the pixels is dropped with a warning rather
  // than ending the write.
  png_set_benign_errors(png, 1);
  png_set_compression_level(png, Z_BEST_SPEED);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
  int depth = int(pixels.bytes_per_sample() * 8);
  png_set_IHDR(png, info, pixels.width(), pixels.height(), depth, png_color_type(pixels.color_type()),
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  if (icc) png_set_iCCP(png, info, "ICC profile", PNG_COMPRESSION_TYPE_BASE, icc, png_uint_32(icc_len));
  png_write_info(png, info);
  // Samples are stored as PNG wants them: interleaved, 16-bit big-endian.
  const uint8_t* row = pixels.samples().data();
  size_t stride = size_t(pixels.width()) * pixels.channels() * pixels.bytes_per_sample();
  for (uint32_t y = 0; y < pixels.height(); ++y, row += stride) png_write_row(png, row);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::vector<uint8_t> encode_web_png(const PixelBuffer& pixels,
                                    const std::optional<lanyx_library::foundations::Bytes>& icc) {
  WebPngOut out;
  if (icc && icc->size() > 0) {
    if (write_web_png(pixels, icc->view().data(), icc->size(), out)) return std::move(out.bytes);
    // libpng refused the profile where it could not merely warn: the pixels
    // matter more than their profile.
    out = WebPngOut{};
  }
  if (!write_web_png(pixels, nullptr, 0, out)) lanyx_utils::panic("failed to encode pixels as PNG: " + out.error);
  return std::move(out.bytes);
}

}  // namespace lanyx_svg
