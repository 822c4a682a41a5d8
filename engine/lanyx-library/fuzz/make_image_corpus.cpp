// Writes the seeds of the raster decoders' fuzz corpus (a developer tool,
// built as lanyx_make_image_corpus):
//   build/engine/lanyx-library/lanyx_make_image_corpus engine/lanyx-library/fuzz/image_corpus
// jpeglib.h needs FILE declared first.
#include <cstdio>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <webp/encode.h>

#include <string>
#include <vector>

using Buf = std::vector<unsigned char>;

// Mode "wb" truncates, so a rerun replaces each seed. fopen makes no directories: the png, jpg,
// gif, webp and raw folders must already exist under the corpus directory.
static void save(const std::string& path, const Buf& b) {
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(b.data(), 1, b.size(), f);
  std::fclose(f);
}

// libpng hands over the encoded stream piece by piece, so each call appends to the Buf registered
// with png_set_write_fn.
static void png_write_vec(png_structp png, png_bytep data, png_size_t len) {
  auto* out = static_cast<Buf*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + len);
}

static Buf png(int w, int h, int color, int depth, bool phys) {
  Buf out;
  png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  png_set_write_fn(p, &out, png_write_vec, nullptr);
  png_set_IHDR(p, info, w, h, depth, color, PNG_INTERLACE_ADAM7, 0, 0);
  if (color == PNG_COLOR_TYPE_PALETTE) {
    png_color pal[2] = {{1, 2, 3}, {200, 100, 50}};
    png_set_PLTE(p, info, pal, 2);
  }
  // 2835 pixels per metre is about 72 per inch (2835 * 0.0254 = 72.01), which gives the seed a
  // stated resolution.
  if (phys) png_set_pHYs(p, info, 2835, 2835, PNG_RESOLUTION_METER);
  png_write_info(p, info);
  // Sized by libpng because samples may be packed: 5 pixels at depth 1 fit in 1 byte. At that
  // depth the bits of 0x5a are palette indices 0 and 1, both within the two entries of `pal`.
  Buf row(png_get_rowbytes(p, info), 0x5a);
  // With Adam7 every pass must be given all rows at full width; libpng picks out the pixels that
  // belong to the pass.
  int passes = png_set_interlace_handling(p);
  for (int pass = 0; pass < passes; ++pass)
    for (int y = 0; y < h; ++y) png_write_row(p, row.data());
  png_write_end(p, info);
  png_destroy_write_struct(&p, &info);
  return out;
}

static Buf jpeg(int w, int h, int comps, J_COLOR_SPACE cs, bool progressive) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  // Starting from null and 0 makes libjpeg allocate the buffer. `mem` and `len` are final only
  // after jpeg_finish_compress, and the caller frees the memory.
  unsigned char* mem = nullptr;
  unsigned long len = 0;
  jpeg_mem_dest(&c, &mem, &len);
  c.image_width = w;
  c.image_height = h;
  c.input_components = comps;
  c.in_color_space = cs;
  // Derives its settings from in_color_space, so that is set first; the progressive script comes
  // after, since the defaults would reset it.
  jpeg_set_defaults(&c);
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  Buf row(w * comps, 0x80);
  while (c.next_scanline < c.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  Buf out(mem, mem + len);
  free(mem);
  jpeg_destroy_compress(&c);
  return out;
}

static int gif_write_vec(GifFileType* gif, const GifByteType* data, int len) {
  static_cast<Buf*>(gif->UserData)
      ->insert(static_cast<Buf*>(gif->UserData)->end(), data, data + len);
  // giflib takes any count other than `len` as a failed write.
  return len;
}

static Buf gif(bool interlace) {
  Buf out;
  int err = 0;
  GifFileType* g = EGifOpen(&out, gif_write_vec, &err);
  EGifSetGifVersion(g, true);
  GifColorType colors[4] = {{0, 0, 0}, {255, 0, 0}, {0, 0, 255}, {0, 255, 0}};
  ColorMapObject* map = GifMakeMapObject(4, colors);
  EGifPutScreenDesc(g, 4, 4, 2, 0, map);
  GraphicsControlBlock gcb{};
  // Index 3 is transparent, so the third pixel of each row in the first frame is see-through. The
  // extension covers only the next image, not the second frame.
  gcb.TransparentColor = 3;
  GifByteType ext[4];
  EGifGCBToExtension(&gcb, ext);
  EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, 4, ext);
  GifPixelType line[4] = {1, 2, 3, 1};
  EGifPutImageDesc(g, 0, 0, 4, 4, interlace, nullptr);
  // giflib stores rows in the order given, even when interlaced; identical rows make that order
  // irrelevant.
  for (int y = 0; y < 4; ++y) EGifPutLine(g, line, 4);
  EGifPutImageDesc(g, 1, 1, 2, 2, false, nullptr);
  for (int y = 0; y < 2; ++y) EGifPutLine(g, line, 2);
  EGifCloseFile(g, &err);
  GifFreeMapObject(map);
  return out;
}

int main(int argc, char** argv) {
  constexpr const char* kUsage = "usage: lanyx_make_image_corpus CORPUS_DIR\n";
  const std::string first = argc > 1 ? argv[1] : "";
  if (argc == 2 && (first == "--help" || first == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // A leading '-' is refused so that a mistyped option is not used as a directory.
  if (argc != 2 || first.empty() || first[0] == '-') {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::string dir = first;
  save(dir + "/png/rgb8.png", png(3, 2, PNG_COLOR_TYPE_RGB, 8, true));
  save(dir + "/png/rgba16.png", png(2, 2, PNG_COLOR_TYPE_RGB_ALPHA, 16, false));
  save(dir + "/png/palette1.png", png(5, 3, PNG_COLOR_TYPE_PALETTE, 1, false));
  save(dir + "/jpg/rgb.jpg", jpeg(9, 7, 3, JCS_RGB, false));
  save(dir + "/jpg/grey_progressive.jpg", jpeg(8, 8, 1, JCS_GRAYSCALE, true));
  save(dir + "/jpg/cmyk.jpg", jpeg(4, 4, 4, JCS_CMYK, false));
  save(dir + "/gif/two_frames.gif", gif(false));
  save(dir + "/gif/interlaced.gif", gif(true));
  Buf rgba(4 * 4 * 4, 0x40);
  unsigned char* out = nullptr;
  // The stride is 4 * 3 = 12 bytes, so only the first 48 of the 64 bytes are read; the lossless
  // call below uses all of them.
  size_t n = WebPEncodeRGB(rgba.data(), 4, 4, 12, 80, &out);
  save(dir + "/webp/lossy.webp", Buf(out, out + n));
  WebPFree(out);
  n = WebPEncodeLosslessRGBA(rgba.data(), 4, 4, 16, &out);
  save(dir + "/webp/lossless.webp", Buf(out, out + n));
  WebPFree(out);
  // The fuzz entry's format_for splits the first byte, which also stays in the sample data: 0x24
  // gives encoding 0 and layout numbers 1 and 1.
  save(dir + "/raw/rgb8_2x1", Buf{0x24, 1, 2});
  save(dir + "/raw/mismatch", Buf{0x07, 1, 2});
  return 0;
}
