// corvane-sips: converts a HEIF picture to JPEG with the calling contract of
// macOS's sips, which the attachment previews rely on:
//
//   corvane-sips -s format jpeg -Z <px> <input> --out <output>
//
// The primary image is decoded with libheif, scaled down (never up) so that
// its longer side is at most <px> pixels, and written as baseline JPEG. The
// exit status is 0 on success and 1 on any failure of the conversion, with
// nothing printed; --help prints the usage, and arguments of another shape
// print it to stderr with exit status 2.
#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <libheif/heif.h>

#include <memory>
#include <string>
#include <string_view>

namespace {

struct Args {
  unsigned long px = 0;
  std::string input, output;
};

bool parse(int argc, char** argv, Args& args) {
  if (argc != 9) return false;
  std::string_view a[9];
  for (int i = 0; i < 9; ++i) a[i] = argv[i];
  if (a[1] != "-s" || a[2] != "format" || a[3] != "jpeg" || a[4] != "-Z" || a[7] != "--out")
    return false;
  char* end = nullptr;
  args.px = std::strtoul(argv[5], &end, 10);
  if (!end || *end != 0 || args.px == 0 || args.px > 65535) return false;
  args.input = argv[6];
  args.output = argv[8];
  return !args.input.empty() && !args.output.empty();
}

struct JpegErrors {
  jpeg_error_mgr mgr;
  jmp_buf jump;
};

void on_jpeg_error(j_common_ptr cinfo) {
  longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1);
}

bool write_jpeg(const std::string& path, const uint8_t* rgb, int stride, int width, int height) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  auto errors = std::make_unique<JpegErrors>();
  auto cinfo = std::make_unique<jpeg_compress_struct>();
  cinfo->err = jpeg_std_error(&errors->mgr);
  errors->mgr.error_exit = on_jpeg_error;
  if (setjmp(errors->jump)) {
    jpeg_destroy_compress(cinfo.get());
    std::fclose(out);
    return false;
  }
  jpeg_create_compress(cinfo.get());
  jpeg_stdio_dest(cinfo.get(), out);
  cinfo->image_width = JDIMENSION(width);
  cinfo->image_height = JDIMENSION(height);
  cinfo->input_components = 3;
  cinfo->in_color_space = JCS_RGB;
  jpeg_set_defaults(cinfo.get());
  jpeg_set_quality(cinfo.get(), 90, TRUE);
  jpeg_start_compress(cinfo.get(), TRUE);
  while (cinfo->next_scanline < cinfo->image_height) {
    auto row = const_cast<JSAMPROW>(rgb + size_t(cinfo->next_scanline) * size_t(stride));
    jpeg_write_scanlines(cinfo.get(), &row, 1);
  }
  jpeg_finish_compress(cinfo.get());
  jpeg_destroy_compress(cinfo.get());
  return std::fclose(out) == 0;
}

int convert(const Args& args) {
  heif_context* ctx = heif_context_alloc();
  if (!ctx) return 1;
  std::unique_ptr<heif_context, void (*)(heif_context*)> ctx_guard(ctx, heif_context_free);
  if (heif_context_read_from_file(ctx, args.input.c_str(), nullptr).code != heif_error_Ok) return 1;
  heif_image_handle* handle = nullptr;
  if (heif_context_get_primary_image_handle(ctx, &handle).code != heif_error_Ok) return 1;
  std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle*)> handle_guard(
      handle, heif_image_handle_release);
  heif_image* image = nullptr;
  if (heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr)
          .code != heif_error_Ok)
    return 1;
  std::unique_ptr<heif_image, void (*)(const heif_image*)> image_guard(image, heif_image_release);
  int width = heif_image_get_width(image, heif_channel_interleaved);
  int height = heif_image_get_height(image, heif_channel_interleaved);
  if (width <= 0 || height <= 0) return 1;
  int longer = std::max(width, height);
  if (static_cast<unsigned long>(longer) > args.px) {
    double s = double(args.px) / double(longer);
    int w = std::max(1, int(std::lround(width * s))), h = std::max(1, int(std::lround(height * s)));
    heif_image* scaled = nullptr;
    if (heif_image_scale_image(image, &scaled, w, h, nullptr).code != heif_error_Ok) return 1;
    image_guard.reset(scaled);
    image = scaled;
    width = w;
    height = h;
  }
  int stride = 0;
  const uint8_t* rgb = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
  if (!rgb) return 1;
  return write_jpeg(args.output, rgb, stride, width, height) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Args args;
  constexpr const char* kUsage = "usage: corvane-sips -s format jpeg -Z PIXELS INPUT --out OUTPUT\n";
  if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (!parse(argc, argv, args)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  heif_init(nullptr);
  int status = convert(args);
  heif_deinit();
  return status;
}
