// Web images by kind, their data URLs and caches, PDF pages drawn by the
// renderer in its child process, and the renderer's failures.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <lcms2.h>
#include <png.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "lanyx_library/engine.hpp"
#include "lanyx_svg/base64.hpp"
#include "lanyx_svg/image.hpp"
#include "lanyx_svg/pdf_svg.hpp"
#include "lanyx_testing/test_world.hpp"
#include "lanyx_utils/memo.hpp"

namespace lanyx_svg {
namespace {

namespace vis = lanyx_library::visualize;
using Buf = std::vector<uint8_t>;
using lanyx_library::foundations::Smart;
using lanyx_testing::TestWorld;

// The text is copied into a buffer of its own, so the result does not depend on the storage behind
// the view, which is often a temporary such as the string from gzip.
Bytes bytes_of(std::string_view s) { return Bytes::from(Buf(s.begin(), s.end())); }
Bytes bytes_of(const Buf& b) { return Bytes::from(b); }
std::string text_of(const Bytes& b) { return std::string(b.view().begin(), b.view().end()); }

// ---- fixtures ----

// A PDF file of pages of the given sizes and content streams; every page
// has the fonts F1, F2, ... given as font dictionaries.
struct PdfPage {
  // Written into the page's MediaBox, so in PDF units of 1/72 inch: a page of 300 by 150 is
  // expected back as an SVG of 300pt by 150pt.
  int width, height;
  std::string content;
};
// Object 1 is the catalog, 2 the page tree, then one object per font, then a page and its content
// stream for each page. Two fonts and one page give fonts 3 and 4, page 5, content 6, and `next`
// ends at 7.
std::string make_pdf(const std::vector<PdfPage>& pages, const std::vector<std::string>& fonts = {}) {
  // Ordered by object number, with no gaps from 1 on. The cross-reference table depends on both,
  // as its entries carry no number and are matched to objects by position.
  std::map<size_t, std::string> objects;
  objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  std::string resources = "<< /Font << ";
  for (size_t i = 0; i < fonts.size(); ++i) {
    objects[3 + i] = fonts[i];
    resources += "/F" + std::to_string(i + 1) + " " + std::to_string(3 + i) + " 0 R ";
  }
  resources += ">> >>";
  std::string kids;
  size_t next = 3 + fonts.size();
  for (const PdfPage& p : pages) {
    size_t page = next++, content = next++;
    kids += std::to_string(page) + " 0 R ";
    objects[page] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(p.width) + " " +
                    std::to_string(p.height) + "] /Resources " + resources + " /Contents " + std::to_string(content) +
                    " 0 R >>";
    // The length counts the content alone; the line break before "endstream" is not part of the
    // stream.
    objects[content] = "<< /Length " + std::to_string(p.content.size()) + " >>\nstream\n" + p.content + "\nendstream";
  }
  // Filled in last because the list of kids is known only after the loop; the map still writes it
  // in second place.
  objects[2] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
  std::string out = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (const auto& [id, body] : objects) {
    // Taken before the object is appended, so the offset points at the first digit of its "N 0
    // obj" line.
    offsets.push_back(out.size());
    out += std::to_string(id) + " 0 obj\n" + body + "\nendobj\n";
  }
  size_t xref = out.size();
  // Entry 0 is the head of the free list that every table starts with, so the count is the highest
  // object number plus one, which is what `next` holds by now.
  out += "xref\n0 " + std::to_string(next) + "\n0000000000 65535 f \n";
  for (size_t off : offsets) {
    char line[24];
    // A table entry must be exactly 20 bytes, since readers find entry N by multiplication: ten
    // digits, a space, five digits, a space, "n", a space and the line break. Dropping the space
    // before the break would shift every later entry.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
    out += line;
  }
  out +=
      "trailer\n<< /Size " + std::to_string(next) + " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

// A Type 1 font the file does not embed and gives no widths for, with the
// descriptor flags given (1 fixed pitch, 2 serif; 32 non-symbolic).
std::string bare_font(std::string_view name, int flags) {
  return "<< /Type /Font /Subtype /Type1 /BaseFont /" + std::string(name) +
         " /FontDescriptor << /Type /FontDescriptor /FontName /" + std::string(name) + " /Flags " +
         std::to_string(flags) +
         " /FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 >> >>";
}

// The page index counts from zero, so index 1 is the second page.
Image pdf_image(const std::string& pdf, size_t page_index) {
  auto doc = vis::PdfDocument::make(bytes_of(pdf));
  EXPECT_TRUE(doc.ok());
  auto page = vis::PdfImage::make(*doc, page_index);
  EXPECT_TRUE(page);
  return Image::new_impl(*page, std::nullopt, {});
}

// A page whose SVG is large and slow to make: many filled squares.
std::string busy_pdf() {
  std::string content;
  // The unit squares fill the page of 200 by 100 row by row without overlapping: the last, i =
  // 19999, lies at x = 199 and y = 99. Each is a path of its own, so the SVG grows with their
  // number.
  for (int i = 0; i < 20000; ++i) content += std::to_string(i % 200) + " " + std::to_string(i / 200) + " 1 1 re f\n";
  return make_pdf({{200, 100, content}});
}

Buf encode_jpeg(uint32_t w, uint32_t h) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  // With a null pointer and a size of zero, libjpeg allocates the output itself and grows it as
  // needed. The pointer and size are final only after jpeg_finish_compress, and the memory is the
  // caller's to free.
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = w;
  c.image_height = h;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  // The defaults are derived from the input colour space, so that has to be set before this call.
  jpeg_set_defaults(&c);
  jpeg_start_compress(&c, TRUE);
  Buf row(size_t(w) * 3, 0x80);
  // Writing a scanline advances next_scanline, which ends the loop. The same grey row serves for
  // every line.
  while (c.next_scanline < c.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  Buf out(mem, mem + size);
  jpeg_destroy_compress(&c);
  std::free(mem);
  return out;
}

Buf srgb_profile() {
  cmsHPROFILE p = cmsCreate_sRGBProfile();
  cmsUInt32Number len = 0;
  // The first call, without a buffer, only reports the size needed; the second one writes the
  // profile.
  cmsSaveProfileToMem(p, nullptr, &len);
  Buf out(len);
  cmsSaveProfileToMem(p, out.data(), &len);
  cmsCloseProfile(p);
  return out;
}

std::string gzip(std::string_view text) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
  // wrapper.
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // The bound for the whole input leaves room for a single deflate call with Z_FINISH to complete
  // the stream; the string is cut to the bytes really written afterwards.
  std::string out(deflateBound(&z, uLong(text.size())) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = uInt(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// A PNG read back: its header, its rows and its profile.
struct ReadPng {
  uint32_t width = 0, height = 0;
  int color = -1, depth = 0;
  Buf samples;
  Buf icc;
};
struct PngInput {
  std::span<const uint8_t> data;
  // How many bytes libpng has taken so far; never more than the size of the data.
  size_t at = 0;
};
void read_from_memory(png_structp png, png_bytep out, png_size_t len) {
  auto* in = static_cast<PngInput*>(png_get_io_ptr(png));
  // A libpng read callback has to deliver all the bytes asked for or not return. png_error jumps
  // back to the setjmp in read_png, which then returns false.
  if (in->at + len > in->data.size()) png_error(png, "truncated");
  std::memcpy(out, in->data.data() + in->at, len);
  in->at += len;
}
// Returns false when libpng reports an error; `out` may be partly filled by then, so its fields
// count only after true.
bool read_png(std::span<const uint8_t> data, ReadPng& out) {
  PngInput in{data};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // Reached a second time, with a nonzero value, when libpng fails. Both pointers are set before
  // this point and not changed until the structs are destroyed, so they are still valid for the
  // cleanup here.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &in, read_from_memory);
  png_read_info(png, info);
  out.width = png_get_image_width(png, info);
  out.height = png_get_image_height(png, info);
  out.color = png_get_color_type(png, info);
  out.depth = png_get_bit_depth(png, info);
  png_charp name;
  int compression;
  png_bytep profile;
  png_uint_32 profile_len;
  // Without a profile the call gives 0 and `icc` stays empty, which the grey case checks. The
  // profile belongs to the info struct, so it is copied before that is destroyed.
  if (png_get_iCCP(png, info, &name, &compression, &profile, &profile_len))
    out.icc.assign(profile, profile + profile_len);
  // PNG rows have no padding between them, so the samples can be compared directly with the raw
  // input: 3 RGB pixels of 8 bits make 9 bytes a row, and two rows make 18.
  size_t stride = png_get_rowbytes(png, info);
  out.samples.resize(stride * out.height);
  for (uint32_t y = 0; y < out.height; ++y) png_read_row(png, out.samples.data() + y * stride, nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// A null `icc` means that no profile is given, and `profile` keeps its default value. The samples
// must fill the picture exactly: RGB at 8 bits needs w * h * 3 bytes, grey w * h.
Image raw_image(const Buf& samples, vis::PixelEncoding encoding, uint32_t w, uint32_t h, const Buf* icc) {
  Smart<Bytes> profile = icc ? Smart<Bytes>::custom(bytes_of(*icc)) : Smart<Bytes>();
  auto raster = vis::RasterImage::new_impl(bytes_of(samples), vis::RasterFormat::pixel({encoding, w, h}), profile);
  EXPECT_TRUE(raster.ok()) << (raster.ok() ? "" : raster.error());
  return Image::new_impl(*raster, std::nullopt, {});
}

Image exchange_image(const Buf& file, vis::ExchangeFormat format) {
  auto raster = vis::RasterImage::new_impl(bytes_of(file), vis::RasterFormat::exchange(format), {});
  EXPECT_TRUE(raster.ok()) << (raster.ok() ? "" : raster.error());
  return Image::new_impl(*raster, std::nullopt, {});
}

struct SvgWorld {
  TestWorld world;
  // Made from `world`, so it has to be declared after it: members are initialised in the order of
  // their declaration.
  lanyx_library::Engine engine = world.engine();
  Image load(std::string_view svg) {
    // The SVG is given a place in the project because links in it are relative to that: "dot.jpg"
    // in /pics/doc.svg means /pics/dot.jpg. No font families are passed, as the pictures loaded
    // here have no text.
    auto image = vis::SvgImage::with_fonts_images(bytes_of(svg), engine.world, {}, TestWorld::id("/pics/doc.svg"));
    EXPECT_TRUE(image.ok()) << (image.ok() ? "" : image.error().message);
    return Image::new_impl(*image, std::nullopt, {});
  }
};

// The glyphs the renderer placed, by baseline (top to bottom): the x of each.
std::vector<std::vector<double>> glyph_rows(const std::string& svg) {
  // The fifth and sixth numbers of the matrix are the translation, hence the x and y of the glyph.
  // The other four are skipped.
  static const std::regex use(R"re(<use [^>]*transform="matrix\([^,]+,[^,]+,[^,]+,[^,]+,([^,]+),([^)]+)\)")re");
  // Glyphs share a row only when their y parses to the very same number. The map sorts by y, which
  // grows downwards in SVG, so the rows come out top to bottom; within a row the glyphs keep
  // document order.
  std::map<double, std::vector<double>> by_y;
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), use); it != std::sregex_iterator(); ++it)
    by_y[std::stod((*it)[2])].push_back(std::stod((*it)[1]));
  std::vector<std::vector<double>> rows;
  for (auto& [y, xs] : by_y) rows.push_back(xs);
  return rows;
}

// The one advance between the neighbouring glyphs of a row, or -1 when
// they are not evenly spaced.
double even_step(const std::vector<double>& xs) {
  if (xs.size() < 2) return -1;
  double step = xs[1] - xs[0];
  // Each later gap is compared with the first one: 10, 24.4, 38.8 gives 14.4, while 10, 24.4, 40
  // gives -1.
  for (size_t i = 2; i < xs.size(); ++i)
    if (std::abs(xs[i] - xs[i - 1] - step) > 0.01) return -1;
  return step;
}

const char kSvg[] = "<svg xmlns='http://www.w3.org/2000/svg' width='30' height='20'><rect width='5' height='5'/></svg>";

// ---- by kind ----

TEST(WebImage, EachKindInTheFormABrowserShows) {
  SvgWorld svgs;
  Buf jpeg = encode_jpeg(5, 3);
  // Added before the SVG that links to it is loaded further down.
  svgs.world.add_file("/pics/dot.jpg", std::string(jpeg.begin(), jpeg.end()));
  Buf icc = srgb_profile();
  Buf pixels = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 40, 50, 60, 70, 80, 90};
  std::string two_pages = make_pdf({{200, 100, "0 0 10 10 re f"}, {300, 150, "0 0 20 20 re f"}});
  std::string linking =
      "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'><image href='dot.jpg' width='8' height='8'/></svg>";

  struct Case {
    const char* name;
    Image image;
    WebFormat format;
    const char* url_start;
    // Receives the converted bytes, before any base64. The loop below compares the format and the
    // URL itself, so a check covers only what is particular to its case.
    std::function<void(const std::string&)> check;
  };
  const Case cases[] = {
      {"JpegBytesUnchanged", exchange_image(jpeg, vis::ExchangeFormat::Jpg), WebFormat::Jpg, "data:image/jpeg;base64,",
       [&](const std::string& data) { EXPECT_EQ(data, std::string(jpeg.begin(), jpeg.end())); }},
      {"RawPixelsAsPngWithTheirProfile", raw_image(pixels, vis::PixelEncoding::Rgb8, 3, 2, &icc), WebFormat::Png,
       "data:image/png;base64,",
       [&](const std::string& data) {
         ReadPng png;
         ASSERT_TRUE(read_png(std::span(reinterpret_cast<const uint8_t*>(data.data()), data.size()), png));
         EXPECT_EQ(png.width, 3u);
         EXPECT_EQ(png.height, 2u);
         EXPECT_EQ(png.color, PNG_COLOR_TYPE_RGB);
         EXPECT_EQ(png.depth, 8);
         EXPECT_EQ(png.samples, pixels);
         EXPECT_EQ(png.icc, icc);
       }},
      // libpng refuses an RGB profile for grey pixels: the pixels stay.
      {"GreyPixelsDropAProfileOfColour", raw_image({0, 128, 255, 7}, vis::PixelEncoding::Luma8, 2, 2, &icc),
       WebFormat::Png, "data:image/png;base64,",
       [&](const std::string& data) {
         ReadPng png;
         ASSERT_TRUE(read_png(std::span(reinterpret_cast<const uint8_t*>(data.data()), data.size()), png));
         EXPECT_EQ(png.color, PNG_COLOR_TYPE_GRAY);
         EXPECT_EQ(png.samples, (Buf{0, 128, 255, 7}));
         EXPECT_TRUE(png.icc.empty());
       }},
      {"SvgByteForByte", svgs.load(kSvg), WebFormat::Svg, "data:image/svg+xml;base64,",
       [&](const std::string& data) { EXPECT_EQ(data, kSvg); }},
      {"CompressedSvgInflated", svgs.load(gzip(kSvg)), WebFormat::Svg, "data:image/svg+xml;base64,",
       [&](const std::string& data) { EXPECT_EQ(data, kSvg); }},
      {"SvgLinkingAnImageInlinesIt", svgs.load(linking), WebFormat::Svg, "data:image/svg+xml;base64,",
       [&](const std::string& data) {
         // The link by name must be gone and the whole JPEG present in its place, since a browser
         // could not resolve a relative path from inside a data URL.
         EXPECT_EQ(data.find("dot.jpg"), std::string::npos);
         EXPECT_NE(data.find("data:image/jpeg;base64," + base64(jpeg)), std::string::npos);
       }},
      {"SecondPageOfAPdf", pdf_image(two_pages, 1), WebFormat::Svg, "data:image/svg+xml;base64,",
       [&](const std::string& data) {
         // A match at position 0 means that the data starts with the tag, with no XML declaration
         // in front of it.
         EXPECT_EQ(data.rfind("<svg", 0), 0u);
         // The size tells the pages apart: the first one would give 200 by 100.
         EXPECT_NE(data.find("width=\"300pt\" height=\"150pt\""), std::string::npos);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto web = WebImage::make(c.image);
    ASSERT_TRUE(web.ok()) << web.error();
    EXPECT_EQ(web->format, c.format);
    std::string data = text_of(web->data);
    c.check(data);
    std::string url(web->to_base64_url().view());
    // The base64 is computed here from the same bytes, so a wrong prefix, a line break or an
    // encoding of other data would all show.
    EXPECT_EQ(url, c.url_start + base64(web->data.view()));
  }
}

TEST(WebImage, ExchangeBytesAreSharedNotCopied) {
  Buf jpeg = encode_jpeg(2, 2);
  auto raster = vis::RasterImage::new_impl(bytes_of(jpeg), vis::RasterFormat::exchange(vis::ExchangeFormat::Jpg), {});
  ASSERT_TRUE(raster.ok());
  auto web = WebImage::make(Image::new_impl(*raster, std::nullopt, {}));
  ASSERT_TRUE(web.ok());
  // Compares the pointers, not the contents: equal bytes in a second buffer would fail.
  EXPECT_EQ(web->data.data.get(), raster->data().data.get());
}

TEST(WebImage, AnEqualImageIsConvertedAndEncodedOnce) {
  Buf pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 19};
  // The counters may already have moved in earlier tests, so only differences between two readings
  // are compared.
  WebImageCacheCounts before = web_image_cache_counts();
  auto first = WebImage::make(raw_image(pixels, vis::PixelEncoding::Rgb8, 2, 3, nullptr));
  // Built separately from equal samples, so a hit can only come from equal content and not from
  // sharing one image object.
  auto again = WebImage::make(raw_image(pixels, vis::PixelEncoding::Rgb8, 2, 3, nullptr));
  ASSERT_TRUE(first.ok() && again.ok());
  // The first URL is the miss and the one asked of `again` on the next line the hit; with the two
  // conversions above, each cache counts one of each.
  lanyx_utils::Str url = first->to_base64_url();
  EXPECT_EQ(again->to_base64_url(), url);
  WebImageCacheCounts after = web_image_cache_counts();
  EXPECT_EQ(after.image_misses - before.image_misses, 1u);
  EXPECT_EQ(after.image_hits - before.image_hits, 1u);
  EXPECT_EQ(after.url_misses - before.url_misses, 1u);
  EXPECT_EQ(after.url_hits - before.url_hits, 1u);
  EXPECT_EQ(first->data.data.get(), again->data.data.get());

  // Both caches are emptied with every other memoised function.
  lanyx_utils::memo::evict(0);
  // The same image once more has to miss in both caches after the eviction, yet give the same URL.
  auto evicted = WebImage::make(raw_image(pixels, vis::PixelEncoding::Rgb8, 2, 3, nullptr));
  ASSERT_TRUE(evicted.ok());
  EXPECT_EQ(evicted->to_base64_url(), url);
  WebImageCacheCounts later = web_image_cache_counts();
  EXPECT_EQ(later.image_misses - after.image_misses, 1u);
  EXPECT_EQ(later.url_misses - after.url_misses, 1u);
}

// ---- PDF pages ----

TEST(PdfPageToSvg, FontsTheFileLacksComeFromTheBuiltInFamilies) {
  // Neither font is embedded nor has widths: the fixed-pitch flag gives the
  // fixed-pitch family (both lines step by one advance, 0.6 em at 24 pt),
  // the serif flag the serif family (its i is narrower than its M).
  const char* text = "(iiiiiiii) Tj 0 -30 Td (MMMMMMMM) Tj";
  // The baselines lie at 160, 130, 100 and 70 from the bottom of the page. Read from the top, the
  // rows are therefore fixed-pitch i, fixed-pitch M, serif i and serif M, which is the order of
  // the indices below.
  std::string pdf = make_pdf(
      {{300, 200, std::string("BT /F1 24 Tf 10 160 Td ") + text + " ET BT /F2 24 Tf 10 100 Td " + text + " ET"}},
      {bare_font("NoSuchMono", 1 | 32), bare_font("NoSuchSerif", 2 | 32)});
  auto web = WebImage::make(pdf_image(pdf, 0));
  ASSERT_TRUE(web.ok()) << web.error();
  auto rows = glyph_rows(text_of(web->data));
  ASSERT_EQ(rows.size(), 4u);
  for (const auto& row : rows) EXPECT_EQ(row.size(), 8u);
  EXPECT_NEAR(even_step(rows[0]), 14.4, 0.01);
  EXPECT_NEAR(even_step(rows[1]), 14.4, 0.01);
  double serif_i = even_step(rows[2]), serif_m = even_step(rows[3]);
  // An uneven row gives -1, so this also checks that the glyphs are evenly spaced.
  EXPECT_GT(serif_i, 0);
  EXPECT_GT(serif_m, serif_i + 5);
}

// The renderer's failures end only it, each with its reason; its temporary
// file goes with it.
TEST(PdfPageToSvg, FailuresEndTheRendererWithAReason) {
  // A folder of its own, emptied first, so that whatever is found in it at the end was left by the
  // calls below.
  std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "web-pdf-tmp";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const char* old_tmp = std::getenv("TMPDIR");
  // Copied, because the pointer from getenv may no longer be valid once setenv has changed the
  // variable.
  std::string saved = old_tmp ? old_tmp : "";
  ::setenv("TMPDIR", dir.c_str(), 1);

  std::string busy = busy_pdf();
  // The span only refers to the string, which has to live until the conversion returns.
  auto as_span = [](const std::string& s) { return std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size()); };
  struct Case {
    const char* name;
    std::string pdf;
    PdfSvgLimits limits;
    const char* reason;
  };
  const Case cases[] = {
      {"TooSlow", busy, {std::chrono::milliseconds(1), kMaxWebSvgBytes}, "the renderer took longer than 1 ms"},
      {"TooLarge",
       busy,
       {std::chrono::milliseconds(kWebPdfSeconds * 1000), 1000},
       "the renderer's SVG is larger than 1000 bytes"},
      {"NotAPdf", "%PDF-1.4\nnothing here", {}, "the renderer failed (exit status 1)"},
  };
  for (const Case& c : cases) {
    auto svg = pdf_page_to_svg(as_span(c.pdf), 0, c.limits);
    ASSERT_FALSE(svg.ok()) << c.name;
    EXPECT_EQ(svg.error(), c.reason) << c.name;
  }
  // The page that was too slow and too large above is converted under the default limits, so those
  // failures came from the limits and not from the page.
  auto fine = pdf_page_to_svg(as_span(busy), 0);
  ASSERT_TRUE(fine.ok()) << fine.error();
  // There are 20000 squares, so an SVG with fewer bytes than that could not hold them all.
  EXPECT_GT(fine->size(), 20000u);
  EXPECT_TRUE(std::filesystem::is_empty(dir));

  // A variable that was not set is removed again rather than left empty, so later tests find the
  // environment as it was.
  if (old_tmp)
    ::setenv("TMPDIR", saved.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
  std::filesystem::remove_all(dir);
}

// A process that ends without its exit handlers (killed, or `_Exit`) while
// or after it draws leaves nothing in its temporary folder: not the font
// files an SVG's text is drawn with, not the PDF page handed to the
// renderer while the renderer still reads it.
TEST(PdfPageToSvg, AProcessEndedAbruptlyLeavesNoTemporaryFiles) {
  std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "abrupt-end-tmp";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::string busy = busy_pdf();
  // Empties the stdio buffers before the fork; otherwise the child would start with a copy of
  // pending output and could write it a second time.
  std::fflush(nullptr);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Ends straight through the kernel: no destructors, no exit handlers,
    // no sanitizer reports about the parent's threads.
    auto end = [](int code) { ::syscall(SYS_exit_group, code); };
    ::setenv("TMPDIR", dir.c_str(), 1);
    TestWorld world;
    world.add_font_path("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    lanyx_library::Engine engine = world.engine();
    auto svg = vis::SvgImage::with_fonts_images(
        bytes_of("<svg xmlns='http://www.w3.org/2000/svg' width='120' height='30'><text x='2' y='24' "
                 "font-size='20' font-family='DejaVu Sans'>Hamburg</text></svg>"),
        engine.world, {"dejavu sans"}, TestWorld::id("/pics/doc.svg"));
    // Without a loaded face no text would be drawn from a font file and the empty folder would
    // prove nothing. Exit codes 2 and 3 tell the parent which of the two preparations failed.
    if (!svg.ok() || svg->inner().faces.empty()) end(2);
    auto drawn = svg->render_pdf(1.0);
    // An embedded font program stands in a PDF under a key that starts with "FontFile", so finding
    // it shows that the text was really drawn with the font.
    if (!drawn.ok() || drawn->find("FontFile") == std::string::npos) end(3);
    // Detached, so that the main thread can end the process while this one is still in the
    // conversion. `busy` is captured by reference and stays alive, as the main thread does not
    // leave its scope.
    std::thread([&busy] {
      (void)pdf_page_to_svg(std::span(reinterpret_cast<const uint8_t*>(busy.data()), busy.size()), 0);
    }).detach();
    // Ends while the renderer still reads the page: it is started at once
    // and takes far longer than this.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    end(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // The exit status has a meaning only for a process that exited by itself; one killed by a signal
  // stops the test here.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir)) left.push_back(e.path().filename().string());
  EXPECT_TRUE(left.empty()) << ::testing::PrintToString(left);
  std::filesystem::remove_all(dir);
}

TEST(PdfPageToSvg, ConversionsUnderNarrowedLimitsAreKeptApart) {
  Image page = pdf_image(make_pdf({{120, 80, "0 0 30 30 re f"}}), 0);
  PdfSvgLimits usual = web_pdf_limits();
  // Only the size limit is narrowed, to 10 bytes, which no SVG of a page can meet; the time stays
  // as it was.
  set_web_pdf_limits({usual.time, 10});
  auto narrowed = WebImage::make(page);
  // Restored before the assertions, since a failing one returns at once and would leave the narrow
  // limit to later tests.
  set_web_pdf_limits(usual);
  ASSERT_FALSE(narrowed.ok());
  EXPECT_EQ(narrowed.error(), "the renderer's SVG is larger than 10 bytes");
  // The same image again: a failure remembered without regard to the limits would come back here
  // instead of an SVG.
  auto made = WebImage::make(page);
  ASSERT_TRUE(made.ok()) << made.error();
  EXPECT_EQ(made->format, WebFormat::Svg);
}

}  // namespace
}  // namespace lanyx_svg
