// Image formats and raster decoding, over files the encoders write here so
// that each fixture shows exactly the property under test.
#include "lanyx_library/visualize/image.hpp"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <lcms2.h>
#include <png.h>
#include <webp/encode.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

#include "lanyx_library/engine.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/text/elem.hpp"
#include "lanyx_library/text/lang.hpp"
#include "lanyx_library/visualize/image_elem.hpp"
#include "lanyx_testing/test_world.hpp"

namespace lanyx_library::visualize {
namespace {

using Buf = std::vector<uint8_t>;
using ColorType = PixelBuffer::ColorType;

// Checks how image bytes become pixels, metadata and image values, mostly with fixtures built in
// memory by the real encoders. Spec structs and encode functions produce plain PNG and JPEG files;
// helpers then splice in density chunks or EXIF blocks, so that a test varies one property of a
// base file. decode_ok and decode_err feed the result straight to the raster decoder under a
// declared format. The later tests wrap bytes in an image element instead and go through decode,
// which also picks the format and carries over the element's fields.
Bytes bytes_of(const Buf& b) { return Bytes::from(b); }
Bytes bytes_of(std::string_view s) { return Bytes::from(Buf(s.begin(), s.end())); }

// ---- fixtures ----

void put_be32(Buf& out, uint32_t v) {
  // Most significant byte first, as PNG chunks and the TIFF blocks built here need it: the shifts
  // run 24, 16, 8, 0.
  for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

// Lays out length, type, body and checksum. The length counts the body alone, while the checksum
// covers type and body, so both are joined in one buffer first. The type must have four
// characters.
Buf png_chunk(const char* type, const Buf& body) {
  Buf out;
  put_be32(out, uint32_t(body.size()));
  Buf typed(type, type + 4);
  typed.insert(typed.end(), body.begin(), body.end());
  out.insert(out.end(), typed.begin(), typed.end());
  put_be32(out, uint32_t(crc32(0, typed.data(), uInt(typed.size()))));
  return out;
}

// Unit 1 states the two densities per metre; unit 0 gives just the ratio between the axes.
Buf phys(uint32_t x, uint32_t y, uint8_t unit) {
  Buf b;
  put_be32(b, x);
  put_be32(b, y);
  b.push_back(unit);
  return png_chunk("pHYs", b);
}

// Tests fill this by position, as in {1, 1, PNG_COLOR_TYPE_RGB, 16, {}}, so the order of the
// fields matters. An empty icc means that no profile is embedded.
struct PngSpec {
  uint32_t width = 2, height = 2;
  int color = PNG_COLOR_TYPE_RGB;
  int depth = 8;
  Buf icc;
};

// The write callback of libpng; the io pointer is the output vector handed over in encode_png.
void png_write_vec(png_structp png, png_bytep data, png_size_t len) {
  auto* out = static_cast<Buf*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + len);
}

// Samples must hold spec.height rows without padding between them, each as long as libpng computes
// for the colour type and depth.
Buf encode_png(const PngSpec& spec, const Buf& samples) {
  Buf out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, png_write_vec, nullptr);
  png_set_IHDR(png, info, spec.width, spec.height, spec.depth, spec.color, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // A palette image needs its colour table before the header chunks are written. Two entries
  // suffice for one bit per pixel.
  if (spec.color == PNG_COLOR_TYPE_PALETTE) {
    png_color palette[2] = {{10, 20, 30}, {200, 100, 50}};
    png_set_PLTE(png, info, palette, 2);
  }
  if (!spec.icc.empty())
    png_set_iCCP(png, info, "test", 0, spec.icc.data(), png_uint_32(spec.icc.size()));
  png_write_info(png, info);
  // The row length comes from the header set above: two RGB pixels at 8 bits take 6 bytes, two
  // palette pixels at 1 bit take one.
  size_t rowbytes = png_get_rowbytes(png, info);
  for (uint32_t y = 0; y < spec.height; ++y)
    png_write_row(png, const_cast<png_bytep>(samples.data() + y * rowbytes));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Inserts a chunk right after IHDR (before the image data) or before IEND.
Buf with_chunk(Buf png, const Buf& chunk, bool after_data) {
  // The IEND chunk is 12 bytes: length, type and checksum with no body. At the front, 8 bytes of
  // signature are followed by 25 of IHDR, which are 13 bytes of body and 12 of framing.
  size_t at = after_data ? png.size() - 12 : 8 + 25;
  png.insert(png.begin() + long(at), chunk.begin(), chunk.end());
  return png;
}

// Also filled by position. For the density unit, 0 means none, 1 per inch and 2 per centimetre; it
// is written in the JFIF header, so it needs jfif to be true.
struct JpegSpec {
  uint32_t width = 4, height = 3;
  int components = 3;
  J_COLOR_SPACE space = JCS_RGB;
  bool jfif = true;
  uint8_t unit = 0;
  uint16_t xd = 1, yd = 1;
};

Buf encode_jpeg(const JpegSpec& spec, const Buf& samples) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long len = 0;
  // The library allocates and grows this buffer itself; mem and len are valid once compression has
  // finished.
  jpeg_mem_dest(&c, &mem, &len);
  c.image_width = spec.width;
  c.image_height = spec.height;
  c.input_components = spec.components;
  c.in_color_space = spec.space;
  // Defaults depend on the input colour space, which must be set before. They also reset quality,
  // the JFIF flag and the densities, so those are assigned afterwards.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 100, TRUE);
  c.write_JFIF_header = spec.jfif ? TRUE : FALSE;
  c.density_unit = spec.unit;
  c.X_density = spec.xd;
  c.Y_density = spec.yd;
  jpeg_start_compress(&c, TRUE);
  // The library advances next_scanline with each row written, which both ends the loop and selects
  // the row in samples.
  while (c.next_scanline < c.image_height) {
    JSAMPROW row =
        const_cast<JSAMPROW>(samples.data() + c.next_scanline * spec.width * spec.components);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  // The bytes are copied out before the library's buffer is released; it comes from malloc and is
  // the caller's to free.
  Buf out(mem, mem + len);
  free(mem);  // NOLINT
  jpeg_destroy_compress(&c);
  return out;
}

// The length of pixel sets the number of channels: three bytes make an RGB image, one a grey one.
Buf solid(uint32_t w, uint32_t h, Buf pixel) {
  Buf out;
  for (uint32_t i = 0; i < w * h; ++i) out.insert(out.end(), pixel.begin(), pixel.end());
  return out;
}

// A big-endian TIFF block with one directory of (tag, type, count, value).
struct Entry {
  uint16_t tag, type;
  uint32_t count;
  Buf value;
};

Buf tiff(const std::vector<Entry>& entries) {
  // MM announces big-endian order, 42 is the format's fixed number, and the last four bytes place
  // the directory right after this header, at offset 8.
  Buf out = {'M', 'M', 0, 42, 0, 0, 0, 8};
  auto be16 = [&](Buf& b, uint16_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
  };
  be16(out, uint16_t(entries.size()));
  // Long values follow the directory: 8 bytes of header, 2 for the entry count, 12 per entry and 4
  // for the next directory's offset. With two entries they start at 38.
  uint32_t extra_at = 8 + 2 + uint32_t(entries.size()) * 12 + 4;
  Buf extra;
  for (const Entry& e : entries) {
    be16(out, e.tag);
    be16(out, e.type);
    put_be32(out, e.count);
    // Up to four bytes sit in the entry itself, left-aligned and padded with zeros. Anything
    // longer goes to the extra area and the entry stores its offset: two rationals in a two-entry
    // block land at 38 and 46.
    if (e.value.size() <= 4) {
      Buf v = e.value;
      v.resize(4, 0);
      out.insert(out.end(), v.begin(), v.end());
    } else {
      put_be32(out, extra_at + uint32_t(extra.size()));
      extra.insert(extra.end(), e.value.begin(), e.value.end());
    }
  }
  // A zero offset ends the chain of directories.
  put_be32(out, 0);
  out.insert(out.end(), extra.begin(), extra.end());
  return out;
}

// Type 3 is a 16-bit number, so the value fits inside its directory entry.
Entry orientation(uint16_t v) { return {0x0112, 3, 1, {uint8_t(v >> 8), uint8_t(v)}}; }
// Type 5 is a pair of 32-bit numbers, numerator first. At eight bytes it is stored behind the
// directory.
Entry rational(uint16_t tag, uint32_t num, uint32_t den) {
  Buf v;
  put_be32(v, num);
  put_be32(v, den);
  return {tag, 5, 1, v};
}

// Places an APP1 EXIF segment after the JPEG's first segment (its JFIF
// header when it has one, so that the file still starts like a JFIF file).
Buf with_exif(Buf jpeg, const Buf& tiff_block) {
  Buf seg = {0xFF, 0xE1};
  // The segment length counts its own two bytes and the six of the Exif marker, but not the two
  // marker bytes 0xFF 0xE1. It is a 16-bit field, so the block must stay small.
  uint32_t len = uint32_t(tiff_block.size()) + 8;
  seg.push_back(uint8_t(len >> 8));
  seg.push_back(uint8_t(len));
  seg.insert(seg.end(), {'E', 'x', 'i', 'f', 0, 0});
  seg.insert(seg.end(), tiff_block.begin(), tiff_block.end());
  size_t at = 2;
  // The first segment starts after the two-byte start marker. If it is the JFIF one, its two
  // marker bytes and its stated length are skipped: a length of 16 gives an insertion point of 2 +
  // 2 + 16 = 20.
  if (jpeg[3] == 0xE0) at += 2 + (size_t(jpeg[4]) << 8 | jpeg[5]);
  jpeg.insert(jpeg.begin() + long(at), seg.begin(), seg.end());
  return jpeg;
}

// For data that must decode: the result is dereferenced after the expectation, since a function
// returning a value cannot use the ASSERT macros.
RasterImage decode_ok(const Buf& data, ExchangeFormat f, Smart<Bytes> icc = {}) {
  auto r = RasterImage::new_impl(bytes_of(data), RasterFormat::exchange(f), std::move(icc));
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
  return *r;
}

// A successful decode returns a marker text, which matches no expected message and makes the
// failed comparison easy to read.
std::string decode_err(const Buf& data, RasterFormat f) {
  auto r = RasterImage::new_impl(bytes_of(data), f, {});
  return r.ok() ? "<decoded>" : r.error();
}

// ---- format detection ----

TEST(ImageFormats, DetectionBySignatureAndContent) {
  using R = std::optional<ImageFormat>;
  auto ex = [](ExchangeFormat f) { return R(ImageFormat::raster(RasterFormat::exchange(f))); };
  R svg = ImageFormat::vector(VectorFormat::Svg), pdf = ImageFormat::vector(VectorFormat::Pdf);
  // Puts the PDF marker more than 2100 bytes in, beyond the stretch that is searched. The case
  // with the marker a few bytes from the start is recognised.
  std::string late_pdf = "II*\0" + std::string(2100, ' ') + "%PDF-1.7";
  // Inputs with zero bytes or a cut signature are built with an explicit length. Seven of the
  // eight PNG signature bytes are not enough, and a RIFF container counts only when it names WEBP.
  // Gzip data is taken for a compressed SVG without being unpacked.
  struct Case {
    std::string data;
    R want;
  } cases[] = {
      {std::string("\x89PNG\r\n\x1a\n", 8), ex(ExchangeFormat::Png)},
      {std::string("\x89PNG\r\n\x1a", 7), std::nullopt},
      {"\xFF\xD8\xFF\xE0", ex(ExchangeFormat::Jpg)},
      {"GIF87a..", ex(ExchangeFormat::Gif)},
      {"GIF89a..", ex(ExchangeFormat::Gif)},
      {std::string("RIFF\xFF\x00\x12\x34WEBPVP8 ", 16), ex(ExchangeFormat::Webp)},
      {"RIFF\x01\x02\x03\x04WAVE", std::nullopt},
      {"\x1F\x8B garbage", svg},
      {"<?xml?><svg xmlns=\"http://www.w3.org/2000/svg\"/>", svg},
      {std::string("II*\0", 4) + " %PDF-1.4", pdf},
      {late_pdf, std::nullopt},
      {"BM....", std::nullopt},
  };
  for (const Case& c : cases) {
    auto d = std::span(reinterpret_cast<const uint8_t*>(c.data.data()), c.data.size());
    EXPECT_EQ(sniff_image_format(d), c.want) << c.data.substr(0, 12);
  }
}

TEST(ImageFormats, ExtensionsAreCaseSensitive) {
  auto fmt_of = [](std::string_view p) {
    // The parsed path is dereferenced at once, so each test path must be valid.
    return determine_format_from_path(*lanyx_syntax::VirtualPath::from_str(p));
  };
  EXPECT_EQ(fmt_of("/a/b.jpeg"), ImageFormat::raster(RasterFormat::exchange(ExchangeFormat::Jpg)));
  EXPECT_EQ(fmt_of("/b.svgz"), ImageFormat::vector(VectorFormat::Svg));
  EXPECT_EQ(fmt_of("/b.pdf"), ImageFormat::vector(VectorFormat::Pdf));
  EXPECT_EQ(fmt_of("/b.PNG"), std::nullopt);
  EXPECT_EQ(fmt_of("/b.tiff"), std::nullopt);
  EXPECT_EQ(fmt_of("/noext"), std::nullopt);
}

TEST(ImageFormats, DebugForms) {
  EXPECT_EQ(ImageFormat::raster(RasterFormat::exchange(ExchangeFormat::Webp)).debug(),
            "Raster(Exchange(Webp))");
  EXPECT_EQ(ImageFormat::raster(RasterFormat::pixel({PixelEncoding::Lumaa8, 2, 1})).debug(),
            "Raster(Pixel(PixelFormat { encoding: Lumaa8, width: 2, height: 1 }))");
}

// ---- raw samples ----

TEST(RawSamples, LayoutChecksInOrder) {
  auto raw = [](PixelEncoding e, uint32_t w, uint32_t h) { return RasterFormat::pixel({e, w, h}); };
  // Four pixels of three bytes need exactly 12, so one byte too few and one too many are both
  // refused.
  EXPECT_EQ(decode_err(Buf(11), raw(PixelEncoding::Rgb8, 2, 2)),
            "pixel dimensions and pixel data do not match");
  EXPECT_EQ(decode_err(Buf(13), raw(PixelEncoding::Rgb8, 2, 2)),
            "pixel dimensions and pixel data do not match");
  // Zero pixels need zero bytes, so the empty buffer would match the dimensions; the check for
  // zero size has to come before the length comparison.
  EXPECT_EQ(decode_err(Buf(), raw(PixelEncoding::Rgb8, 0, 2)), "zero-sized images are not allowed");
  // 65536 * 65536 is 2^32, one more than 32 bits can hold. The buffer is empty, so the message
  // also shows that the size is checked before the length.
  EXPECT_EQ(decode_err(Buf(), raw(PixelEncoding::Rgba8, 65536, 65536)),
            "pixel dimensions are too large");
  // Area fits, the channel product does not.
  EXPECT_EQ(decode_err(Buf(), raw(PixelEncoding::Lumaa8, 65536, 32768)),
            "pixel dimensions are too large");

  Buf samples = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  auto r = RasterImage::new_impl(bytes_of(samples), raw(PixelEncoding::Rgb8, 2, 2), {});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->pixels().color_type(), ColorType::Rgb8);
  EXPECT_EQ(r->pixels().samples(), samples);
  EXPECT_FALSE(r->dpi());
  EXPECT_FALSE(r->exif_orientation());
  EXPECT_FALSE(r->icc());
  // One arbitrary byte is kept as the profile, so it is stored without being parsed here.
  auto with_icc = RasterImage::new_impl(bytes_of(samples), raw(PixelEncoding::Rgb8, 2, 2),
                                        Smart<Bytes>::custom(bytes_of("P")));
  ASSERT_TRUE(with_icc.ok());
  ASSERT_TRUE(with_icc->icc());
  EXPECT_EQ(with_icc->icc()->size(), 1u);
}

// ---- PNG ----

TEST(PngDecoding, ColourTypesAndDepths) {
  // 16-bit samples come out big-endian, as stored.
  Buf wide = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
  auto r16 = decode_ok(encode_png({1, 1, PNG_COLOR_TYPE_RGB, 16, {}}, wide), ExchangeFormat::Png);
  EXPECT_EQ(r16.pixels().color_type(), ColorType::Rgb16);
  EXPECT_EQ(r16.pixels().samples(), wide);

  // A two-colour palette at one bit per pixel expands to RGB.
  auto pal = decode_ok(encode_png({2, 1, PNG_COLOR_TYPE_PALETTE, 1, {}}, {0b01000000}),
                       ExchangeFormat::Png);
  // Bits are read from the top, so 0b01000000 is index 0 followed by index 1; the other six bits
  // pad the byte.
  EXPECT_EQ(pal.pixels().color_type(), ColorType::Rgb8);
  EXPECT_EQ(pal.pixels().samples(), (Buf{10, 20, 30, 200, 100, 50}));

  auto ga =
      decode_ok(encode_png({1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {}}, {7, 9}), ExchangeFormat::Png);
  // Grey with alpha keeps its two channels and is not widened to RGBA.
  EXPECT_EQ(ga.pixels().color_type(), ColorType::LumaA8);
}

TEST(PngDecoding, DensityFromPhysBeforeImageData) {
  Buf base = encode_png({}, solid(2, 2, {1, 2, 3}));
  auto dpi = [&](const Buf& png) { return decode_ok(png, ExchangeFormat::Png).dpi(); };
  ASSERT_TRUE(dpi(with_chunk(base, phys(2835, 2835, 1), false)));
  // Per metre to per inch: 2835 * 0.0254 = 72.009.
  EXPECT_NEAR(*dpi(with_chunk(base, phys(2835, 2835, 1), false)), 72.009, 1e-9);
  // When the axes differ the larger density counts: 3000 * 0.0254 = 76.2.
  EXPECT_NEAR(*dpi(with_chunk(base, phys(1000, 3000, 1), false)), 76.2, 1e-9);
  // Without a unit there is no density. The next case has a valid one, but it stands after the
  // image data and is ignored.
  EXPECT_FALSE(dpi(with_chunk(base, phys(2835, 2835, 0), false)));
  EXPECT_FALSE(dpi(with_chunk(base, phys(2835, 2835, 1), true)));
  EXPECT_FALSE(dpi(base));
}

TEST(PngDecoding, EmbeddedOrCallerProfile) {
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsUInt32Number size = 0;
  // Without a buffer this call reports the size needed; the second one fills the vector allocated
  // to that size.
  cmsSaveProfileToMem(srgb, nullptr, &size);
  Buf profile(size);
  cmsSaveProfileToMem(srgb, profile.data(), &size);
  cmsCloseProfile(srgb);
  Buf png = encode_png({1, 1, PNG_COLOR_TYPE_RGB, 8, profile}, {1, 2, 3});
  auto embedded = decode_ok(png, ExchangeFormat::Png);
  ASSERT_TRUE(embedded.icc());
  // The profile is compressed inside the PNG, so the matching size shows that it comes back
  // unpacked.
  EXPECT_EQ(embedded.icc()->size(), profile.size());
  auto custom = decode_ok(png, ExchangeFormat::Png, Smart<Bytes>::custom(bytes_of("mine")));
  ASSERT_TRUE(custom.icc());
  // The caller's profile replaces the embedded one; 4 is the length of its placeholder text.
  EXPECT_EQ(custom.icc()->size(), 4u);
  EXPECT_FALSE(custom.same(embedded));
}

// ---- JPEG ----

TEST(JpegDecoding, GreyAndCmykColourSpaces) {
  auto grey =
      decode_ok(encode_jpeg({4, 3, 1, JCS_GRAYSCALE}, solid(4, 3, {128})), ExchangeFormat::Jpg);
  EXPECT_EQ(grey.pixels().color_type(), ColorType::Luma8);
  // libjpeg marks CMYK files as Adobe's, whose inks are stored inverted.
  auto cmyk = decode_ok(encode_jpeg({4, 3, 4, JCS_CMYK, false}, solid(4, 3, {255, 0, 255, 255})),
                        ExchangeFormat::Jpg);
  // The decoder converts CMYK to RGB. With inverted inks 255 means no ink, so the fixture is full
  // magenta alone, which comes out as red 255, green 0 and blue 255. The tolerance of 3 allows for
  // lossy compression.
  EXPECT_EQ(cmyk.pixels().color_type(), ColorType::Rgb8);
  EXPECT_EQ(cmyk.width(), 4u);
  auto px = cmyk.pixels().pixel(1, 1);
  EXPECT_NEAR(px[0], 255, 3);
  EXPECT_NEAR(px[1], 0, 3);
  EXPECT_NEAR(px[2], 255, 3);
}

TEST(JpegDecoding, ExifOrientationTurnsThePixels) {
  // Unequal sides make a quarter turn visible in the dimensions.
  Buf jpeg = encode_jpeg({40, 30}, solid(40, 30, {200, 10, 10}));
  // Orientation 6 swaps the sides, 40 x 30 to 30 x 40, and the value is still reported after the
  // pixels have been turned.
  auto turned = decode_ok(with_exif(jpeg, tiff({orientation(6)})), ExchangeFormat::Jpg);
  EXPECT_EQ(turned.width(), 30u);
  EXPECT_EQ(turned.height(), 40u);
  EXPECT_EQ(turned.exif_orientation(), 6u);
  // 1 is the upright orientation, and 0 and 9 lie outside the defined 1 to 8. All three leave the
  // pixels alone but are reported as found.
  for (uint16_t o : {0, 1, 9}) {
    auto same = decode_ok(with_exif(jpeg, tiff({orientation(o)})), ExchangeFormat::Jpg);
    EXPECT_EQ(same.width(), 40u);
    EXPECT_EQ(same.exif_orientation(), uint32_t(o));
  }
  // Type 2 is text. An orientation of the wrong type counts as absent, even though its character
  // is a valid digit.
  auto text = decode_ok(with_exif(jpeg, tiff({{0x0112, 2, 2, {'6', 0}}})), ExchangeFormat::Jpg);
  EXPECT_FALSE(text.exif_orientation());
  EXPECT_EQ(text.width(), 40u);
}

TEST(JpegDecoding, DensitySources) {
  Buf px = solid(4, 3, {9, 9, 9});
  auto dpi = [](const Buf& jpeg) { return decode_ok(jpeg, ExchangeFormat::Jpg).dpi(); };
  // As with PNG, the larger of the two axes is taken.
  EXPECT_EQ(dpi(encode_jpeg({4, 3, 3, JCS_RGB, true, 1, 72, 96}, px)), 96.0);
  // Per centimetre to per inch: 118 * 2.54 = 299.72.
  EXPECT_NEAR(*dpi(encode_jpeg({4, 3, 3, JCS_RGB, true, 2, 118, 118}, px)), 299.72, 1e-9);
  EXPECT_FALSE(dpi(encode_jpeg({4, 3, 3, JCS_RGB, true, 0, 72, 72}, px)));
  // EXIF wins over JFIF, even when it states no usable density.
  Buf jfif72 = encode_jpeg({4, 3, 3, JCS_RGB, true, 1, 72, 72}, px);
  EXPECT_EQ(dpi(with_exif(jfif72, tiff({rational(0x011A, 300, 1), rational(0x011B, 150, 1)}))),
            300.0);
  // Both a zero density and, in the next case, a zero denominator give no density at all; the 72
  // of the JFIF header is not used as a fallback.
  EXPECT_FALSE(dpi(with_exif(jfif72, tiff({rational(0x011A, 0, 1), rational(0x011B, 0, 1)}))));
  EXPECT_FALSE(dpi(with_exif(jfif72, tiff({rational(0x011A, 300, 0)}))));
  // An orientation-only EXIF block leaves the JFIF density in force.
  EXPECT_EQ(dpi(with_exif(jfif72, tiff({orientation(1)}))), 72.0);
}

// ---- orientation ----

TEST(PixelBuffer, OrientationsMatchTheirTransforms) {
  // A 3 x 2 grey image whose samples name their own position: 10 * y + x.
  auto buf = foundations::Arc<PixelBuffer>::make(ColorType::Luma8, 3, 2, Buf{0, 1, 2, 10, 11, 12});
  struct Case {
    uint32_t o, w;
    Buf want;
  } cases[] = {
      {1, 3, {0, 1, 2, 10, 11, 12}}, {2, 3, {2, 1, 0, 12, 11, 10}}, {3, 3, {12, 11, 10, 2, 1, 0}},
      {4, 3, {10, 11, 12, 0, 1, 2}}, {5, 2, {0, 10, 1, 11, 2, 12}}, {6, 2, {10, 0, 11, 1, 12, 2}},
      {7, 2, {12, 2, 11, 1, 10, 0}}, {8, 2, {2, 12, 1, 11, 0, 10}}, {9, 3, {0, 1, 2, 10, 11, 12}},
  };
  // Orientations 5 to 8 exchange the sides, so the width drops from 3 to 2. Under 6 the first
  // output row is the first column read upwards, 10 then 0. The undefined 9 leaves the image as it
  // is.
  for (const Case& c : cases) {
    auto out = PixelBuffer::oriented(buf, c.o);
    EXPECT_EQ(out->width(), c.w) << c.o;
    EXPECT_EQ(out->samples(), c.want) << c.o;
  }
  // The pixel at (2, 0) of the file ends at (0, 2) under orientation 5.
  EXPECT_EQ(PixelBuffer::oriented(buf, 5)->pixel(0, 2)[0], 2);
}

// ---- GIF and WebP ----

int gif_write_vec(GifFileType* gif, const GifByteType* data, int len) {
  auto* out = static_cast<Buf*>(gif->UserData);
  out->insert(out->end(), data, data + len);
  return len;
}

// A 4 x 2 animation of two frames: the first fills the screen with colour 1,
// the second (2 x 1 at (1, 1)) paints colour 2.
Buf animated_gif() {
  Buf out;
  int err = 0;
  GifFileType* gif = EGifOpen(&out, gif_write_vec, &err);
  EGifSetGifVersion(gif, true);
  // The map's size must be a power of two. Colour 1 is red and colour 2 blue.
  GifColorType colors[4] = {{0, 0, 0}, {255, 0, 0}, {0, 0, 255}, {0, 255, 0}};
  ColorMapObject* map = GifMakeMapObject(4, colors);
  EGifPutScreenDesc(gif, 4, 2, 2, 0, map);
  GifPixelType first[4] = {1, 1, 1, 1};
  // With no local colour map the frame uses the screen's.
  EGifPutImageDesc(gif, 0, 0, 4, 2, false, nullptr);
  for (int y = 0; y < 2; ++y) EGifPutLine(gif, first, 4);
  GifPixelType second[2] = {2, 2};
  EGifPutImageDesc(gif, 1, 1, 2, 1, false, nullptr);
  EGifPutLine(gif, second, 2);
  // Closing writes the trailer, so the output is complete only after this call. The screen
  // descriptor took a copy of the map, which leaves this one to be freed separately.
  EGifCloseFile(gif, &err);
  GifFreeMapObject(map);
  return out;
}

TEST(GifAndWebp, GifFirstFrameOnly) {
  auto r = decode_ok(animated_gif(), ExchangeFormat::Gif);
  EXPECT_EQ(r.pixels().color_type(), ColorType::Rgba8);
  EXPECT_EQ(r.width(), 4u);
  EXPECT_EQ(r.height(), 2u);
  // Had the second frame been drawn, two pixels of the lower row would be blue. The palette
  // colours come out as opaque RGBA.
  EXPECT_EQ(r.pixels().samples(), solid(4, 2, {255, 0, 0, 255}));
  EXPECT_FALSE(r.dpi());
}

TEST(GifAndWebp, WebpLossyAndLossless) {
  uint8_t* out = nullptr;
  Buf rgb = solid(8, 8, {0, 128, 255});
  // The fourth number is the stride, 8 pixels of 3 bytes. The library allocates the output, which
  // is copied into a vector before WebPFree releases it.
  size_t len = WebPEncodeRGB(rgb.data(), 8, 8, 24, 90, &out);
  Buf lossy(out, out + len);
  WebPFree(out);
  auto r = decode_ok(lossy, ExchangeFormat::Webp);
  EXPECT_EQ(r.pixels().color_type(), ColorType::Rgb8);
  EXPECT_EQ(r.width(), 8u);
  EXPECT_FALSE(r.dpi());

  Buf rgba = solid(3, 2, {1, 2, 3, 0});
  len = WebPEncodeLosslessRGBA(rgba.data(), 3, 2, 12, &out);
  Buf lossless(out, out + len);
  WebPFree(out);
  auto a = decode_ok(lossless, ExchangeFormat::Webp);
  EXPECT_EQ(a.pixels().color_type(), ColorType::Rgba8);
  // Only alpha is compared, because the lossless encoder may rewrite the colour beneath fully
  // transparent pixels under its default settings.
  EXPECT_EQ(a.pixels().pixel(2, 1)[3], 0);
}

// ---- failures and sharing ----

TEST(RasterErrors, BadDataAndLimits) {
  auto ex = [](ExchangeFormat f) { return RasterFormat::exchange(f); };
  Buf png = encode_png({}, solid(2, 2, {1, 2, 3}));
  Buf jpeg = encode_jpeg({}, solid(4, 3, {1, 2, 3}));
  // The declared format decides; the bytes are not sniffed.
  EXPECT_EQ(decode_err(jpeg, ex(ExchangeFormat::Png)).rfind("failed to decode image (", 0), 0u);
  EXPECT_EQ(decode_err(png, ex(ExchangeFormat::Jpg)).rfind("failed to decode image (", 0), 0u);
  EXPECT_EQ(
      decode_err(Buf{'G', 'I', 'F'}, ex(ExchangeFormat::Gif)).rfind("failed to decode image (", 0),
      0u);
  EXPECT_EQ(decode_err(Buf{'R', 'I', 'F', 'F'}, ex(ExchangeFormat::Webp))
                .rfind("failed to decode image (", 0),
            0u);
  // Cutting 20 bytes removes the 12 of IEND and the last 8 of the image data chunk.
  Buf truncated(png.begin(), png.end() - 20);
  EXPECT_EQ(decode_err(truncated, ex(ExchangeFormat::Png)).rfind("failed to decode image (", 0),
            0u);

  // A 100000 x 100000 PNG header: the buffer would exceed the budget.
  Buf ihdr;
  put_be32(ihdr, 100000);
  put_be32(ihdr, 100000);
  // Depth 8, colour type RGB, then compression, filter and interlace method, completing the 13
  // bytes of IHDR.
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  Buf huge = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Buf chunk = png_chunk("IHDR", ihdr);
  huge.insert(huge.end(), chunk.begin(), chunk.end());
  // Two bytes that merely start a compressed stream. There are no pixels to decode, so the size
  // error must come from the header alone.
  Buf idat = png_chunk("IDAT", {0x78, 0x9c});
  huge.insert(huge.end(), idat.begin(), idat.end());
  // The pixels would take 100000 * 100000 * 3 bytes, about 30 GB.
  EXPECT_EQ(decode_err(huge, ex(ExchangeFormat::Png)), "file is too large");

  // The same JPEG with its frame header claiming 60000 x 60000 pixels.
  Buf big = jpeg;
  // Finds the baseline frame header, 0xFF 0xC0. After the marker come two bytes of length and one
  // of precision, then height and width, so they start at i + 5. 0xEA60 is 60000.
  for (size_t i = 2; i + 9 < big.size(); ++i) {
    if (big[i] == 0xFF && big[i + 1] == 0xC0) {
      big[i + 5] = 0xEA, big[i + 6] = 0x60, big[i + 7] = 0xEA, big[i + 8] = 0x60;
      break;
    }
  }
  EXPECT_EQ(decode_err(big, ex(ExchangeFormat::Jpg)), "file is too large");
}

TEST(RasterErrors, DecodesAreSharedPerInput) {
  Buf png = encode_png({}, solid(2, 2, {4, 5, 6}));
  auto a = decode_ok(png, ExchangeFormat::Png);
  auto b = decode_ok(png, ExchangeFormat::Png);
  // bytes_of builds a separate buffer for each call, so sharing depends on equal content and not
  // on the same storage.
  EXPECT_TRUE(a.same(b));
  // The profile is part of what identifies a decode, so the same file with another profile is not
  // shared.
  EXPECT_FALSE(a.same(decode_ok(png, ExchangeFormat::Png, Smart<Bytes>::custom(bytes_of("x")))));

  auto one = Image::new_impl(a, std::nullopt, {});
  // Images built from the shared raster with equal arguments share one record as well. An
  // alternative text, as below, makes a different record with a different hash.
  EXPECT_EQ(one.rec.get(), Image::new_impl(b, std::nullopt, {}).rec.get());
  auto described = Image::new_impl(a, std::string("a cat"), {});
  EXPECT_NE(one.rec.get(), described.rec.get());
  EXPECT_NE(one.hash(), described.hash());
  EXPECT_EQ(described.debug(),
            "Image { format: Raster(Exchange(Png)), width: 2, height: 2, alt: Some(\"a cat\"), "
            "scaling: Auto }");
}

// ---- decoding elements ----

// An element over `data`, written in /doc.lnx; `path` (when given) is the
// path the script named, so that its extension can decide the format.
foundations::Packed<ImageElem> element(const Buf& data,
                                       std::optional<std::string> path = std::nullopt) {
  lanyx_syntax::Span span =
      lanyx_syntax::Span::from_range(lanyx_testing::TestWorld::id("/doc.lnx"), 0, 1);
  ImageElem e;
  loading::DataSource source{bytes_of(data)};
  if (path) source = loading::DataSource{foundations::PathOrStr{foundations::Str(*path)}};
  // The loaded bytes are always the given data; a path is merely recorded as the source, and no
  // file is read for it.
  e.source = LoadedSource{source, loading::Loaded{std::nullopt, span, bytes_of(data)}};
  return *foundations::Packed<ImageElem>::from(
      foundations::Content::make(std::move(e)).spanned(span));
}

// Expects exactly one error without hints and returns its message. An unexpected success fails the
// expectation and returns an empty text before the error is touched.
std::string decode_error(const foundations::Packed<ImageElem>& elem) {
  Engine engine;
  auto r = decode(elem, engine, foundations::StyleChain());
  EXPECT_FALSE(r);
  if (r) return "";
  EXPECT_EQ(r.error().size(), 1u);
  EXPECT_TRUE(r.error()[0].hints.empty());
  return r.error()[0].message;
}

TEST(ImageDecode, ErrorsAtTheElement) {
  // No path means no extension, so the bytes are inspected, and these match no known signature.
  EXPECT_EQ(decode_error(element(Buf{'h', 'e', 'l', 'l', 'o'})), "unknown image format");
  // The signature says PNG; what follows is no PNG.
  Buf broken = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0};
  EXPECT_EQ(decode_error(element(broken)).rfind("failed to decode image (", 0), 0u);
  // The extension decides without looking at the bytes: a PNG named .jpg.
  Buf png = encode_png({}, solid(2, 2, {1, 2, 3}));
  EXPECT_EQ(decode_error(element(png, "pic.jpg")).rfind("failed to decode image (", 0), 0u);
}

TEST(ImageDecode, FormatSourcesAndWrapping) {
  PngSpec spec;
  spec.width = 3;
  Buf png = encode_png(spec, solid(3, 2, {1, 2, 3}));
  Engine engine;
  // Unknown extension: the bytes decide.
  auto sniffed = decode(element(png, "pic.dat"), engine, foundations::StyleChain());
  ASSERT_TRUE(sniffed);
  EXPECT_EQ(sniffed->format(), ImageFormat::raster(RasterFormat::exchange(ExchangeFormat::Png)));
  // The width of 3 differs from the spec's default height of 2, so swapped dimensions would show.
  EXPECT_EQ(sniffed->width(), 3.0);

  // The field wins over everything; alt and scaling travel into the image.
  auto elem = element(Buf{1, 2, 3, 4, 5, 6});
  // Six bytes are two RGB pixels. Raw samples carry no signature, so the format has to come from
  // this field, together with the dimensions.
  elem.make_mut().format.set(Smart<ImageFormat>::custom(
      ImageFormat::raster(RasterFormat::pixel({PixelEncoding::Rgb8, 2, 1}))));
  elem.make_mut().alt.set(foundations::Str("two pixels"));
  elem.make_mut().scaling.set(Smart<ImageScaling>::custom(ImageScaling::Pixelated));
  auto raw = decode(elem, engine, foundations::StyleChain());
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->alt(), std::optional<std::string>("two pixels"));
  EXPECT_TRUE(raw->scaling().is_custom());
  EXPECT_EQ(raw->width(), 2.0);
  EXPECT_EQ(raw->height(), 1.0);
  // The same six bytes now face a 2 x 2 layout that needs 12. Setting the field raises nothing;
  // the mismatch appears when the element is decoded.
  elem.make_mut().format.set(Smart<ImageFormat>::custom(
      ImageFormat::raster(RasterFormat::pixel({PixelEncoding::Rgb8, 2, 2}))));
  EXPECT_EQ(decode_error(elem), "pixel dimensions and pixel data do not match");
}

TEST(ImageElement, SynthesisRecordsTheLocale) {
  // The lookup returns an untyped pointer, which is null when the element lacks the capability;
  // hence the check before its use.
  const auto* synth = static_cast<const foundations::SynthesizeOps*>(
      foundations::capability(ImageElem::elem(), foundations::caps::Synthesize));
  ASSERT_NE(synth, nullptr);
  foundations::Styles s;
  // The language comes from the style chain and is not set on the element, so the locale found
  // later must have been resolved from the styles.
  text::TextElem::set_property(s, text::TextElem::Field::lang, *text::lang::parse_lang("de"));
  text::TextElem::set_property(s, text::TextElem::Field::region, text::lang::parse_region("at"));
  Engine engine;
  foundations::Content elem = element(encode_png({}, solid(2, 2, {1, 2, 3}))).content();
  // Made before synthesis, so that a change written into shared storage would show up in this
  // copy.
  foundations::Content shared = elem;
  // Taken before synthesis, to show afterwards that adding the locale changes the hash.
  auto before = elem.payload_hash();
  ASSERT_TRUE(synth->synthesize(elem, engine, foundations::StyleChain(s)));
  ASSERT_TRUE(elem.payload<ImageElem>().locale);
  // The region was given in lower case and comes out in upper case.
  EXPECT_EQ(elem.payload<ImageElem>().locale->rfc_3066(), "de-AT");
  // The shared copy keeps its own payload; the synthesized one hashes anew.
  EXPECT_FALSE(shared.payload<ImageElem>().locale);
  EXPECT_NE(elem.payload_hash(), before);
  EXPECT_NE(elem.debug().find("locale: Some(Locale { lang: de, region: Some(AT) })"), std::string::npos);
}

}  // namespace
}  // namespace lanyx_library::visualize
