// Raster images in exported PDFs, checked by structure: qpdf accepts the
// file and poppler's image list shows each image with its encoding, colour,
// soft mask and interpolation, and one object per distinct image.
#include "lanyx_library/visualize/image.hpp"

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>

#include <array>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <sstream>

#include "fake_layout.hpp"
#include "lanyx_library/engine.hpp"
#include "pdf_tools.hpp"

namespace lanyx_pdf {
namespace {

using namespace testing;
using Buf = std::vector<uint8_t>;
namespace fnd = lanyx_library::foundations;

void png_write_vec(png_structp png, png_bytep data, png_size_t len) {
  auto* out = static_cast<Buf*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + len);
}

// An RGBA PNG whose left half is opaque red and right half transparent.
Buf rgba_png(uint32_t w, uint32_t h) {
  Buf out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, png_write_vec, nullptr);
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  Buf row(size_t(w) * 4);
  for (uint32_t x = 0; x < w; ++x) {
    bool left = x < w / 2;
    row[x * 4] = 255, row[x * 4 + 1] = 0, row[x * 4 + 2] = 0, row[x * 4 + 3] = left ? 255 : 0;
  }
  for (uint32_t y = 0; y < h; ++y) png_write_row(png, row.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// An RGB JPEG of `w` x `h`, each row filled by `row_of`; `quality` and an
// APP1 marker only where given, so that plain images keep libjpeg's defaults.
Buf encode_jpeg(uint32_t w, uint32_t h, const std::function<void(uint32_t, Buf&)>& row_of,
                std::optional<int> quality = std::nullopt, std::span<const unsigned char> app1 = {}) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long len = 0;
  jpeg_mem_dest(&c, &mem, &len);
  c.image_width = w;
  c.image_height = h;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  if (quality) jpeg_set_quality(&c, *quality, TRUE);
  jpeg_start_compress(&c, TRUE);
  if (!app1.empty()) jpeg_write_marker(&c, JPEG_APP0 + 1, app1.data(), unsigned(app1.size()));
  Buf row(size_t(w) * 3);
  while (c.next_scanline < c.image_height) {
    row_of(c.next_scanline, row);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  Buf out(mem, mem + len);
  free(mem);  // NOLINT
  jpeg_destroy_compress(&c);
  return out;
}

Buf blue_jpeg(uint32_t w, uint32_t h) {
  return encode_jpeg(w, h, [w](uint32_t, Buf& row) {
    for (uint32_t x = 0; x < w; ++x) row[x * 3 + 2] = 255;
  });
}

visualize::Image decoded(const Buf& data, visualize::ExchangeFormat f,
                         fnd::Smart<visualize::ImageScaling> scaling = {}) {
  auto r = visualize::RasterImage::new_impl(fnd::Bytes::from(data), visualize::RasterFormat::exchange(f), {});
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
  return visualize::Image::new_impl(*r, std::nullopt, scaling);
}

void place(layout::Frame& f, double x, double y, const visualize::Image& image, double w, double h) {
  f.push({Abs::pt(x), Abs::pt(y)},
         layout::ImageItem{image, layout::Size(Abs::pt(w), Abs::pt(h)), lanyx_syntax::Span::detached()});
}

std::vector<uint8_t> export_untagged(const ExportDocument& doc) {
  PdfOptions o;
  o.tagged = false;
  auto r = pdf(doc, o);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().front().message);
  if (!r.ok()) return {};
  auto bytes = std::move(r).value();
  auto check = pdf_tools::qpdf_check(bytes);
  EXPECT_EQ(check.status, 0) << check.out;
  return bytes;
}

// The rows of `pdfimages -list` after its two header lines, as words.
std::vector<std::vector<std::string>> image_list(const std::vector<uint8_t>& bytes) {
  auto r = pdf_tools::run_on(bytes, "pdfimages -list");
  EXPECT_EQ(r.status, 0) << r.out;
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(r.out);
  std::string line;
  for (int skip = 0; skip < 2 && std::getline(in, line); ++skip) {
  }
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<std::string> row;
    for (std::string w; words >> w;) row.push_back(w);
    if (!row.empty()) rows.push_back(row);
  }
  return rows;
}

TEST(ExportImages, PngWithAlphaAndJpegAreEmbeddedOnce) {
  auto png = decoded(rgba_png(4, 2), visualize::ExchangeFormat::Png);
  auto jpeg = decoded(blue_jpeg(8, 6), visualize::ExchangeFormat::Jpg,
                      fnd::Smart<visualize::ImageScaling>::custom(visualize::ImageScaling::Smooth));
  ExportDocument doc;
  auto f = a6();
  place(f, 10, 10, png, 80, 40);
  place(f, 10, 100, jpeg, 80, 60);
  // The same PNG again, on a second page: one image object serves both.
  auto g = a6();
  place(g, 50, 50, png, 40, 20);
  // Zero width: nothing is drawn, and that is no error.
  place(g, 50, 150, png, 0, 20);
  doc.pages.push_back(make_page(f));
  doc.pages.push_back(make_page(g));
  auto bytes = export_untagged(doc);

  // Columns: page num type width height color comp bpc enc interp object
  // generation ...
  auto rows = image_list(bytes);
  ASSERT_EQ(rows.size(), 5u);
  auto col = [&](size_t row, size_t c) { return rows[row].at(c); };
  EXPECT_EQ(col(0, 2), "image");
  EXPECT_EQ(col(0, 3) + "x" + col(0, 4), "4x2");
  EXPECT_EQ(col(0, 6), "3");  // RGB samples (in the document's sRGB space)
  EXPECT_EQ(col(0, 7), "8");
  EXPECT_EQ(col(0, 8), "image");  // Flate-compressed samples
  EXPECT_EQ(col(0, 9), "no");     // auto scaling does not interpolate
  EXPECT_EQ(col(1, 2), "smask");
  EXPECT_EQ(col(1, 5), "gray");
  EXPECT_EQ(col(1, 3) + "x" + col(1, 4), "4x2");
  EXPECT_EQ(col(2, 2), "image");
  EXPECT_EQ(col(2, 3) + "x" + col(2, 4), "8x6");
  EXPECT_EQ(col(2, 8), "jpeg");  // the file's own bytes
  EXPECT_EQ(col(2, 9), "yes");   // smooth scaling
  // Page 2 draws the PNG's objects of page 1, and nothing for the empty one.
  EXPECT_EQ(col(3, 0), "2");
  EXPECT_EQ(col(3, 10), col(0, 10));
  EXPECT_EQ(col(4, 2), "smask");
  EXPECT_EQ(col(4, 10), col(1, 10));
}

TEST(ExportImages, AlphaBecomesASoftMaskThatRenders) {
  auto png = decoded(rgba_png(4, 2), visualize::ExchangeFormat::Png);
  ExportDocument doc;
  auto f = a6();
  place(f, 0, 0, png, 200, 100);
  doc.pages.push_back(make_page(f));
  auto bytes = export_untagged(doc);
  std::string out = pdf_tools::write_temp({}, "");
  auto run = pdf_tools::run_on(bytes, "pdftoppm -r 72 -singlefile", " '" + out + "'");
  ASSERT_EQ(run.status, 0) << run.out;
  auto ppm = pdf_tools::read_file(out + ".ppm");
  std::remove((out + ".ppm").c_str());
  std::remove(out.c_str());
  ASSERT_GT(ppm.size(), 15u);
  auto px = [&](int x, int y) {
    size_t at = 15 + (size_t(y) * 300 + size_t(x)) * 3;
    return std::array<int, 3>{ppm[at], ppm[at + 1], ppm[at + 2]};
  };
  // Opaque red on the left half, the white page through the right half.
  auto left = px(50, 50), right = px(150, 50);
  EXPECT_GT(left[0], 200);
  EXPECT_LT(left[1], 60);
  EXPECT_GT(right[1], 200);
  EXPECT_GT(right[2], 200);
}

// A 64 x 32 JPEG, red in its top-left quarter and blue elsewhere, that
// declares an EXIF orientation.
Buf oriented_jpeg(uint8_t orientation) {
  // Big-endian TIFF with one IFD entry: Orientation (0x0112), SHORT, 1.
  const unsigned char exif[] = {'E',  'x',  'i', 'f', 0, 0, 'M', 'M', 0, 42,          0, 0, 0, 8, 0, 1,
                                0x01, 0x12, 0,   3,   0, 0, 0,   1,   0, orientation, 0, 0, 0, 0, 0, 0};
  return encode_jpeg(
      64, 32,
      [](uint32_t y, Buf& row) {
        for (uint32_t x = 0; x < 64; ++x) {
          bool red = x < 32 && y < 16;
          row[x * 3] = red ? 255 : 0, row[x * 3 + 1] = 0, row[x * 3 + 2] = red ? 0 : 255;
        }
      },
      95, exif);
}

TEST(ExportImages, JpegIsDrawnUprightByItsOrientation) {
  auto render_item = [](const visualize::Image& image) {
    ExportDocument doc;
    auto f = a6();
    place(f, 0, 0, image, 200, 100);
    doc.pages.push_back(make_page(f));
    auto bytes = export_untagged(doc);
    // The file's own bytes, drawn turned: no pixels are resampled.
    auto rows = image_list(bytes);
    EXPECT_EQ(rows.size(), 1u);
    if (!rows.empty()) {
      EXPECT_EQ(rows[0].at(3) + "x" + rows[0].at(4), "64x32");
    }
    std::string out = pdf_tools::write_temp({}, "");
    auto run = pdf_tools::run_on(bytes, "pdftoppm -r 72 -singlefile", " '" + out + "'");
    EXPECT_EQ(run.status, 0) << run.out;
    auto ppm = pdf_tools::read_file(out + ".ppm");
    std::remove((out + ".ppm").c_str());
    std::remove(out.c_str());
    // Which quarter of the item is red: 0 top left, 1 top right, 2 bottom
    // left, 3 bottom right; -1 when none or several.
    int red = -1;
    const int probes[4][2] = {{50, 25}, {150, 25}, {50, 75}, {150, 75}};
    for (int q = 0; q < 4; ++q) {
      // "P6\n300 420\n255\n": the page is 300 points wide.
      size_t at = 15 + (size_t(probes[q][1]) * 300 + size_t(probes[q][0])) * 3;
      if (ppm.size() > at + 2 && ppm[at] > 200 && ppm[at + 2] < 60) red = red == -1 ? q : -2;
    }
    return red;
  };
  // Orientation 6: the stored top-left pixel lands at the item's top right.
  struct Case {
    uint8_t orientation;
    int red_quarter;
  };
  for (Case c : {Case{1, 0}, Case{3, 3}, Case{6, 1}, Case{8, 2}}) {
    SCOPED_TRACE(int(c.orientation));
    EXPECT_EQ(render_item(decoded(oriented_jpeg(c.orientation), visualize::ExchangeFormat::Jpg)), c.red_quarter);
  }
}

}  // namespace
}  // namespace lanyx_pdf
