// Attachment previews: picture detection, reading, decoding, HEIF conversion
// through a child process, downscaling and thumbnail encoding.
#include "cv_export_pdf/attachments.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <fstream>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include <mutex>
#include <random>
#include <thread>

#include "bidi.hpp"
#include "cv_core/ascii.hpp"
#include "cv_core/os_error.hpp"
#include "cv_core/owned_folder.hpp"
#include "lanyx_library/visualize/image.hpp"

// Turns attachment ids into what the transcript prints for them: a picture with its shown size, or
// a line of text that stands in for it. `preview` sorts out ids by status and `is_picture`, then
// `make_thumbnail` reads the file, has HEIF converted to JPEG by the child process, decodes,
// shrinks and encodes again. Failures travel back as values, and a picture that fails becomes a
// text line plus a warning. The caller's `Previews` carries state from one call to the next: the
// files made so far give the next path number and the count against the limit. The fallback
// converter path is process-wide and sits behind a mutex.
extern char** environ;

namespace cv_export_pdf::attachments {

namespace fs = std::filesystem;
using cv_core::Result;

namespace {
// Wraps a message so that one `return bad(...)` converts to a failed `Result` of whatever value
// type the calling function returns.
lanyx_base::Unexpected<std::string> bad(std::string message) { return {std::move(message)}; }
}  // namespace

namespace {

#ifndef __APPLE__
constexpr const char* kConverterName = "corvane-sips";

// Guards the path returned by `converter_fallback`, which hands out a bare reference; take this
// lock before reading or assigning through it.
std::mutex converter_lock;
fs::path& converter_fallback() {
  static fs::path path;
  return path;
}

bool executable(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec) && access(p.c_str(), X_OK) == 0;
}

// `readlink` neither adds a terminating zero nor reports truncation. A result that fills the
// buffer may therefore be cut short, so the buffer doubles from 4096 and the link is read again
// until there is room to spare.
std::optional<fs::path> running_program() {
  std::vector<char> buf(4096);
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return std::nullopt;
    if (size_t(n) < buf.size()) return fs::path(std::string(buf.data(), size_t(n)));
    buf.resize(buf.size() * 2);
  }
}
#endif

}  // namespace

// Takes the first candidate that is a regular file with execute permission. For the program
// /opt/app/bin/x these are /opt/app/bin/corvane-sips, /opt/app/libexec/corvane-sips and
// /opt/app/libexec/corvane/corvane-sips, and then the fallback. On macOS both arguments are
// ignored.
std::optional<fs::path> find_converter(const fs::path& program, const fs::path& fallback) {
#ifdef __APPLE__
  (void)program;
  (void)fallback;
  return fs::path("/usr/bin/sips");
#else
  const fs::path dir = program.parent_path();
  for (const fs::path& candidate : {dir / kConverterName, dir.parent_path() / "libexec" / kConverterName,
                                    dir.parent_path() / "libexec" / "corvane" / kConverterName}) {
    // With an empty program path the candidates would be relative and resolve against the working
    // directory, so they are skipped and just the fallback remains.
    if (!dir.empty() && executable(candidate)) return candidate;
  }
  if (!fallback.empty() && executable(fallback)) return fallback;
  return std::nullopt;
#endif
}

void set_converter_fallback(fs::path path) {
#ifndef __APPLE__
  std::lock_guard guard(converter_lock);
  converter_fallback() = std::move(path);
#else
  (void)path;
#endif
}

fs::path converter_path() {
#ifdef __APPLE__
  return "/usr/bin/sips";
#else
  auto program = running_program();
  fs::path fallback;
  {
    // The lock covers just the copy; the file checks in `find_converter` run after it is released,
    // so a slow disk does not hold up `set_converter_fallback`.
    std::lock_guard guard(converter_lock);
    fallback = converter_fallback();
  }
  if (auto found = find_converter(program ? *program : fs::path(), fallback)) return *found;
  // Nothing to run: the name beside the program, which then fails to start
  // and leaves the picture without a preview.
  return (program ? program->parent_path() : fs::path()) / kConverterName;
#endif
}

float Previews::clamp_thumbnail_size(float requested) {
  // `std::clamp` would pass NaN through, and infinity would become 480, so both get the default of
  // 180 first, as do zero and negative sizes. Other values are limited: 10 becomes 24 and 1000
  // becomes 480.
  if (!std::isfinite(requested) || requested <= 0) return 180.0f;
  return std::clamp(requested, 24.0f, 480.0f);
}

std::string size_text(std::optional<uint64_t> bytes) {
  if (!bytes) return "size unknown";
  double kb = double(*bytes) / 1000.0;
  // The bound is 999.95 rather than 1000 because one decimal is printed: 999,960 bytes would
  // otherwise read "1000.0 KB" and instead reads "1.0 MB". Units are decimal, so 1,500 bytes is
  // "1.5 KB" and 0 bytes is "0.0 KB".
  if (kb < 999.95) return fmt::format("{:.1f} KB", kb);
  return fmt::format("{:.1f} MB", double(*bytes) / 1000000.0);
}

std::optional<std::string> io_error(const std::error_code& error) {
  // No text means that the file does not exist. `preview` relies on this to print the "attachment
  // missing" line instead of "preview unavailable", so other errors must return a message.
  if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory) return std::nullopt;
  if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted) return "permission denied";
  return fmt::format("read failed: {}", cv_core::os_error_text(error));
}

// ---- decoded images

uint32_t DecodedImage::channels() const {
  switch (layout) {
    case Layout::Luma8:
    case Layout::Luma16:
      return 1;
    case Layout::LumaA8:
    case Layout::LumaA16:
      return 2;
    case Layout::Rgb8:
    case Layout::Rgb16:
      return 3;
    case Layout::Rgba8:
    case Layout::Rgba16:
      return 4;
  }
  return 3;
}

uint32_t DecodedImage::bytes_per_sample() const {
  switch (layout) {
    case Layout::Luma16:
    case Layout::LumaA16:
    case Layout::Rgb16:
    case Layout::Rgba16:
      return 2;
    default:
      return 1;
  }
}

bool DecodedImage::has_alpha() const { return channels() == 2 || channels() == 4; }

// Returns pixels with at least one row and one column, which `make_thumbnail` needs because it
// divides by the longer side. The format is detected from the bytes; the file's name and declared
// type play no part.
Result<DecodedImage, std::string> decode(std::span<const uint8_t> bytes) {
  namespace vis = lanyx_library::visualize;
  if (bytes.size() < 4) return bad(fmt::format("unreadable image: {}", "the file is too short to be an image"));
  auto format = vis::detect_exchange_format(bytes);
  if (!format) return bad(fmt::format("cannot decode image: {}", "the image format is not supported"));
  // The engine's decoders keep to the allocation budget; the side limit is
  // checked on what they report.
  auto data = lanyx_library::foundations::Bytes::from(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  auto raster = vis::RasterImage::new_impl(std::move(data), vis::RasterFormat::exchange(*format), {});
  if (!raster) return bad(fmt::format("cannot decode image: {}", raster.error()));
  const vis::PixelBuffer& pixels = raster->pixels();
  if (pixels.width() > kMaxDecodedSide || pixels.height() > kMaxDecodedSide)
    return bad(fmt::format("cannot decode image: {}", "the image is larger than 30000 pixels on a side"));
  if (pixels.width() == 0 || pixels.height() == 0) return bad(("image has no pixels"));
  DecodedImage out;
  // The engine's colour type is cast by its number, so the enumerators of `Layout` must keep the
  // same numbering as the engine's.
  out.layout = DecodedImage::Layout(uint8_t(pixels.color_type()));
  out.width = pixels.width();
  out.height = pixels.height();
  out.samples = pixels.samples();
  return out;
}

// ---- HEIF conversion

namespace {

constexpr std::string_view kPreviewFolderPrefix = "corvane-preview-";
constexpr size_t kPreviewFolderDigits = 16;

// "corvane-preview-" and 16 lower-case hex digits.
bool is_preview_folder_name(std::string_view name) {
  if (name.size() != kPreviewFolderPrefix.size() + kPreviewFolderDigits ||
      name.substr(0, kPreviewFolderPrefix.size()) != kPreviewFolderPrefix)
    return false;
  for (char c : name.substr(kPreviewFolderPrefix.size()))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// The folder of one conversion, holding the converted picture of the user's
// photo. It is marked and locked while the conversion runs and removed with
// what it holds when it goes; should the process die first, the next import
// or export finds it by its unlocked mark and removes it.
struct TempDir {
  explicit TempDir(cv_core::OwnedFolder owned) : folder(std::move(owned)) {}
  TempDir(TempDir&&) = default;
  ~TempDir() { (void)folder.remove(); }
  const fs::path& path() const { return folder.path(); }
  cv_core::OwnedFolder folder;
};

Result<TempDir, std::string> make_temp_dir() {
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  if (ec) return bad(fmt::format("cannot create temp directory: {}", cv_core::os_error_text(ec)));
  std::random_device rd;
  auto next_name = [&] {
    // Two 32-bit draws fill 64 bits, and the zero-padded width of 16 keeps small numbers at full
    // length. A change to this format needs the same change in `is_preview_folder_name`, or
    // abandoned folders would no longer be recognised.
    return fmt::format("{}{:016x}", kPreviewFolderPrefix, (uint64_t(rd()) << 32) | rd());
  };
  // The mode is octal 0700, so other users of the machine cannot look into the folder while it
  // holds the converted photo.
  auto folder = cv_core::OwnedFolder::create(base, next_name, 0700);
  if (!folder.ok())
    return bad(fmt::format("cannot create temp directory: {}", cv_core::os_error_text(folder.error())));
  return TempDir(std::move(folder).value());
}

}  // namespace

// Looks in the same base directory that `make_temp_dir` uses; when that directory cannot be
// determined, an empty result is returned and nothing is removed.
cv_core::Sweep remove_abandoned_preview_folders() {
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  if (ec) return {};
  return cv_core::remove_abandoned_folders(base, is_preview_folder_name);
}

Result<std::vector<uint8_t>, std::string> heif_to_jpeg(const fs::path& path, uint32_t px) {
  return heif_to_jpeg(converter_path(), path, px, kConversionTimeLimit);
}

// Runs the converter on one file and returns the JPEG it wrote. The output goes to a private
// temporary folder that `made` owns until the function returns, so each exit, including the
// failures, removes it; the JPEG is read into memory before that.
Result<std::vector<uint8_t>, std::string> heif_to_jpeg(const fs::path& tool, const fs::path& path, uint32_t px,
                                                       std::chrono::milliseconds time_limit) {
  auto made = make_temp_dir();
  if (!made) return bad(made.error());
  const TempDir& temp = *made;
  fs::path out = temp.path() / "preview.jpg";

  // `-Z` gives the longest side allowed for the output in pixels, with the proportions kept. On
  // Linux the helper is called with the same arguments, so it has to understand this sips command
  // line.
  std::vector<std::string> args = {tool.string(),      "-s",          "format", "jpeg",      "-Z",
                                   std::to_string(px), path.string(), "--out",  out.string()};
  // The pointers refer into the strings of `args`, which must stay unchanged until the spawn; the
  // null at the end marks the end of the list.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input, output and error all point to /dev/null, so the tool can neither wait for
  // input nor write into the application's own output.
  for (int fd = 0; fd <= 2; ++fd)
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  pid_t pid = 0;
  // Started directly, never through a shell: the path stays one argument.
  int rc = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // `posix_spawn` returns its error number instead of setting errno, hence the text is made from
  // `rc`.
  if (rc != 0) return bad(fmt::format("cannot run sips: {}", cv_core::os_error_text(rc)));

  auto start = std::chrono::steady_clock::now();
  int status = 0;
  // Polls without blocking, because a plain `waitpid` has no time limit. The status is checked
  // before the clock, so a child that has already finished is not reported as timed out.
  for (;;) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0) {
      if (errno == EINTR) continue;
      return bad(fmt::format("cannot wait for sips: {}", cv_core::os_error_text(errno)));
    }
    if (std::chrono::steady_clock::now() - start >= time_limit) {
      kill(pid, SIGKILL);
      // SIGKILL takes effect asynchronously. Waiting here collects the child, so no zombie stays
      // behind and it has stopped writing before the temporary folder is removed; a signal that
      // interrupts the wait just repeats it.
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return bad(("sips timed out"));
    }
    std::this_thread::sleep_for(kConversionPoll);
  }
  // `WIFEXITED` comes first because the exit code has a meaning only for a normal exit; a tool
  // ended by a signal counts as a failed conversion too.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return bad(("sips could not convert the HEIC file"));

  std::ifstream in(out, std::ios::binary);
  if (!in) return bad(fmt::format("sips produced no output: {}", cv_core::os_error_text(errno ? errno : ENOENT)));
  // The extra parentheses around the first argument keep this from being parsed as a function
  // declaration.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return bad(fmt::format("sips produced no output: {}", cv_core::os_error_text(EIO)));
  return bytes;
}

// ---- thumbnails

namespace {

// Resamples one axis with the triangle filter, widened by the scale when
// shrinking so that every source pixel contributes.
std::vector<float> resample_axis(const std::vector<float>& src, uint32_t src_len, uint32_t dst_len, uint32_t lines,
                                 uint32_t stride_len, uint32_t channels, bool horizontal) {
  // src is laid out as lines x src_len (horizontal) or src_len x lines.
  std::vector<float> dst(size_t(lines) * dst_len * channels);
  // Shrinking 4 pixels to 2 gives ratio, scale and support 2. Output pixel 0 has its center at 1.0
  // and takes source pixels 0 to 2 with raw weights 0.75, 0.75 and 0.25, which after division by
  // their sum 1.75 become about 0.43, 0.43 and 0.14.
  double ratio = double(src_len) / double(dst_len);
  double scale = std::max(1.0, ratio);
  double support = 1.0 * scale;
  std::vector<float> weights;
  for (uint32_t o = 0; o < dst_len; ++o) {
    double center = (o + 0.5) * ratio;
    int64_t lo = std::max<int64_t>(0, int64_t(std::floor(center - support)));
    int64_t hi = std::min<int64_t>(src_len, int64_t(std::ceil(center + support)));
    weights.clear();
    double sum = 0;
    for (int64_t i = lo; i < hi; ++i) {
      double x = std::abs((double(i) + 0.5 - center) / scale);
      double w = x < 1.0 ? 1.0 - x : 0.0;
      weights.push_back(float(w));
      sum += w;
    }
    // Without a positive sum the division below would fail, so the source pixel nearest to the
    // center, kept inside the window, gets the whole weight.
    if (sum <= 0) {
      weights.assign(size_t(hi - lo), 0.0f);
      weights[size_t(std::clamp<int64_t>(int64_t(center) - lo, 0, hi - lo - 1))] = 1.0f;
      sum = 1;
    }
    // At the borders the window is cut off and the raw weights add up to less than elsewhere;
    // dividing by the sum keeps the edges from turning darker.
    for (auto& w : weights) w = float(w / sum);
    for (uint32_t line = 0; line < lines; ++line) {
      for (uint32_t c = 0; c < channels; ++c) {
        float acc = 0;
        for (int64_t i = lo; i < hi; ++i) {
          // `lo` and `hi` bound `i` to the source axis, and `stride_len` is the source's row width
          // in pixels for both directions. The vertical pass therefore steps a whole row for each
          // `i`, the horizontal one a single pixel.
          size_t at = horizontal ? (size_t(line) * stride_len + size_t(i)) * channels + c
                                 : (size_t(i) * stride_len + line) * channels + c;
          acc += weights[size_t(i - lo)] * src[at];
        }
        size_t to =
            horizontal ? (size_t(line) * dst_len + o) * channels + c : (size_t(o) * lines + line) * channels + c;
        dst[to] = acc;
      }
    }
  }
  return dst;
}

// Filters rows first and columns second. The picture between the passes is already `w` wide but
// still has the old height, which is why the second call passes `w` as both line count and stride.
DecodedImage resize(const DecodedImage& img, uint32_t w, uint32_t h) {
  uint32_t ch = img.channels(), bps = img.bytes_per_sample();
  size_t n = size_t(img.width) * img.height * ch;
  std::vector<float> samples(n);
  // Samples of 16 bits are stored high byte first; the write-back below uses the same order, and
  // so do both encoders.
  for (size_t i = 0; i < n; ++i)
    samples[i] = bps == 2 ? float((uint32_t(img.samples[2 * i]) << 8) | img.samples[2 * i + 1]) : float(img.samples[i]);
  auto across = resample_axis(samples, img.width, w, img.height, img.width, ch, true);
  auto down = resample_axis(across, img.height, h, w, w, ch, false);
  DecodedImage out;
  out.layout = img.layout;
  out.width = w;
  out.height = h;
  float max = bps == 2 ? 65535.0f : 255.0f;
  out.samples.resize(down.size() * bps);
  for (size_t i = 0; i < down.size(); ++i) {
    // Rounds to the nearest value instead of cutting off, after limiting to the sample's range so
    // that a small floating-point excess cannot wrap around, such as 255.6 becoming 0.
    auto v = uint32_t(std::lround(std::clamp(down[i], 0.0f, max)));
    if (bps == 2) {
      out.samples[2 * i] = uint8_t(v >> 8);
      out.samples[2 * i + 1] = uint8_t(v);
    } else {
      out.samples[i] = uint8_t(v);
    }
  }
  return out;
}

// `mgr` has to stay the first member: libjpeg knows just the address of the `jpeg_error_mgr`, and
// `jpeg_fail` casts it back to the whole struct.
struct JpegErrors {
  jpeg_error_mgr mgr;
  jmp_buf jump;
  std::string message;
};

// libjpeg requires that an error handler does not return. The message is saved first, since the
// jump leaves this frame, and then control goes back to the `setjmp` in `encode_jpeg`.
void jpeg_fail(j_common_ptr cinfo) {
  auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  errors->message = text;
  longjmp(errors->jump, 1);
}

// Writes three 8-bit channels whatever the input depth. An alpha channel would be dropped, so
// `make_thumbnail` sends pictures that have one to `encode_png`.
Result<std::vector<uint8_t>, std::string> encode_jpeg(const DecodedImage& img) {
  // Everything the encoder writes lives behind pointers, so an error exit
  // finds it in memory rather than in registers.
  auto rgb = std::make_unique<std::vector<uint8_t>>(size_t(img.width) * img.height * 3);
  uint32_t ch = img.channels(), bps = img.bytes_per_sample();
  for (size_t p = 0; p < size_t(img.width) * img.height; ++p) {
    for (uint32_t c = 0; c < 3; ++c) {
      // A grey pixel repeats its one sample for red, green and blue. For 16-bit RGB, the green of
      // pixel 2 is at (2 * 3 + 1) * 2 = 14.
      size_t at = (p * ch + (ch == 1 ? 0 : c)) * bps;
      (*rgb)[p * 3 + c] = img.samples[at];  // the high byte of a 16-bit sample
    }
  }
  auto errors = std::make_unique<JpegErrors>();
  // `make_unique` zeroes the struct, so `jpeg_destroy_compress` finds null pointers and does
  // nothing harmful even if creating the compressor is what failed.
  auto cinfo = std::make_unique<jpeg_compress_struct>();
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  cinfo->err = jpeg_std_error(&errors->mgr);
  // The standard handler set up on the line above ends the process on an error; replacing it turns
  // the error into a returned message.
  errors->mgr.error_exit = jpeg_fail;
  if (setjmp(errors->jump)) {
    jpeg_destroy_compress(cinfo.get());
    free(buffer);
    return bad(fmt::format("cannot encode thumbnail: {}", errors->message));
  }
  jpeg_create_compress(cinfo.get());
  // Starting from a null buffer, libjpeg allocates the output itself and leaves freeing it to the
  // caller, so the bytes are copied into a vector before `free`.
  jpeg_mem_dest(cinfo.get(), &buffer, &size);
  cinfo->image_width = img.width;
  cinfo->image_height = img.height;
  cinfo->input_components = 3;
  cinfo->in_color_space = JCS_RGB;
  jpeg_set_defaults(cinfo.get());
  jpeg_set_quality(cinfo.get(), kJpegQuality, TRUE);
  jpeg_start_compress(cinfo.get(), TRUE);
  while (cinfo->next_scanline < cinfo->image_height) {
    JSAMPROW row = rgb->data() + size_t(cinfo->next_scanline) * img.width * 3;
    jpeg_write_scanlines(cinfo.get(), &row, 1);
  }
  jpeg_finish_compress(cinfo.get());
  std::vector<uint8_t> out(buffer, buffer + size);
  jpeg_destroy_compress(cinfo.get());
  free(buffer);
  return out;
}

// Reached by the libpng callbacks through the I/O pointer and the error pointer: one appends
// encoded bytes, the other stores the message before it jumps.
struct PngWriter {
  std::vector<uint8_t> out;
  std::string error;
};

void png_write_mem(png_structp png, png_bytep data, png_size_t len) {
  auto* w = static_cast<PngWriter*>(png_get_io_ptr(png));
  w->out.insert(w->out.end(), data, data + len);
}

void png_write_fail(png_structp png, png_const_charp msg) {
  auto* w = static_cast<PngWriter*>(png_get_error_ptr(png));
  w->error = msg ? msg : "unknown error";
  png_longjmp(png, 1);
}

Result<std::vector<uint8_t>, std::string> encode_png(const DecodedImage& img) {
  auto writer = std::make_unique<PngWriter>();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, writer.get(), png_write_fail, nullptr);
  if (!png) return bad(("cannot encode thumbnail: out of memory"));
  png_infop info = png_create_info_struct(png);
  auto rows = std::make_unique<std::vector<png_bytep>>();
  // A later libpng error comes back to this condition with a nonzero `setjmp` result, so both
  // structs are freed in one place. `error` is still empty when it was the info struct that could
  // not be allocated, which gives the "out of memory" text.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return bad(fmt::format("cannot encode thumbnail: {}", writer->error.empty() ? "out of memory" : writer->error));
  }
  int type = img.channels() == 2   ? PNG_COLOR_TYPE_GRAY_ALPHA
             : img.channels() == 4 ? PNG_COLOR_TYPE_RGB_ALPHA
             : img.channels() == 1 ? PNG_COLOR_TYPE_GRAY
                                   : PNG_COLOR_TYPE_RGB;
  png_set_write_fn(png, writer.get(), png_write_mem, nullptr);
  // PNG stores 16-bit samples high byte first, which is how `samples` holds them, so the rows are
  // passed on without swapping bytes.
  png_set_IHDR(png, info, img.width, img.height, int(img.bytes_per_sample() * 8), type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 1);                           // fast
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);  // adaptive
  size_t stride = size_t(img.width) * img.channels() * img.bytes_per_sample();
  for (uint32_t y = 0; y < img.height; ++y) rows->push_back(const_cast<png_bytep>(img.samples.data() + y * stride));
  png_write_info(png, info);
  png_write_image(png, rows->data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::move(writer->out);
}

// Bytes 4 to 7 must read "ftyp" and bytes 8 to 11 hold the major brand, hence the minimum of 12
// bytes. The compatible brands that may follow are not looked at. AVIF is listed too and takes the
// same way through the converter.
bool is_heif(std::span<const uint8_t> b) {
  if (b.size() < 12 || std::string_view(reinterpret_cast<const char*>(b.data()) + 4, 4) != "ftyp") return false;
  std::string_view brand(reinterpret_cast<const char*>(b.data()) + 8, 4);
  for (std::string_view known : {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1", "avif"})
    if (brand == known) return true;
  return false;
}

// Decides from the archive's metadata alone, without opening the file. Any one match is enough:
// MIME type, then uniform type identifier, then file extension, all without regard to case, so
// "IMG_1.HEIC" counts even when both types are absent.
bool is_picture(const cv_model::Attachment& a) {
  auto lower = [](const std::optional<std::string>& s) { return s ? cv_core::ascii::lowered(*s) : std::string(); };
  std::string mime = lower(a.mime_type), uti = lower(a.uti);
  for (std::string_view m : {"image/jpeg", "image/jpg", "image/png", "image/gif", "image/webp", "image/heic",
                             "image/heif", "image/heic-sequence", "image/heif-sequence"})
    if (mime == m) return true;
  for (std::string_view u : {"public.jpeg", "public.png", "com.compuserve.gif", "org.webmproject.webp", "public.heic",
                             "public.heif", "public.heics"})
    if (uti == u) return true;
  // The file name is a substitute for an absent transfer name, not a second try: a transfer name
  // without a known extension ends the search.
  const std::optional<std::string>& name = a.transfer_name ? a.transfer_name : a.filename;
  if (!name) return false;
  auto dot = name->rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = cv_core::ascii::lowered(name->substr(dot + 1));
  for (std::string_view e : {"jpg", "jpeg", "png", "gif", "webp", "heic", "heif", "heics"})
    if (ext == e) return true;
  return false;
}

// What a picture is called in its alternative text.
const char* picture_kind(const cv_model::Attachment& a) {
  if (a.is_sticker) return "Sticker";
  auto lower = [](const std::optional<std::string>& s) { return s ? cv_core::ascii::lowered(*s) : std::string(); };
  const std::optional<std::string>& stored = a.transfer_name ? a.transfer_name : a.filename;
  const std::string name = lower(stored), mime = lower(a.mime_type), uti = lower(a.uti);
  // Types match when they contain the key, so "gif" finds both "image/gif" and
  // "com.compuserve.gif". A name has to end in a dot and the key: "a.gif" matches, "agif" does
  // not.
  auto any = [&](std::initializer_list<std::string_view> keys) {
    for (std::string_view k : keys) {
      if (mime.find(k) != std::string::npos || uti.find(k) != std::string::npos) return true;
      if (name.size() > k.size() && name.compare(name.size() - k.size(), k.size(), k) == 0 &&
          name[name.size() - k.size() - 1] == '.')
        return true;
    }
    return false;
  };
  if (any({"gif"})) return "GIF";
  if (any({"png", "webp"})) return "Image";
  return "Photo";
}

// A failure of reading, decoding or encoding: a message, or none when the
// file turned out not to exist.
using Failure = std::optional<std::string>;
lanyx_base::Unexpected<Failure> lost(Failure f) { return {std::move(f)}; }

Result<std::vector<uint8_t>, Failure> read_file(const fs::path& path) {
  std::error_code ec;
  auto status = fs::status(path, ec);
  if (ec) return lost(io_error(ec));
  if (!fs::is_regular_file(status)) return lost(Failure("not a regular file"));
  uint64_t size = fs::file_size(path, ec);
  if (ec) return lost(io_error(ec));
  // The size is checked before anything is read, so a very large file costs no memory.
  if (size > kMaxFileBytes) return lost(Failure("file larger than 64 MB"));
  // Streams do not report why opening failed, so errno is cleared first; if it is still zero
  // afterwards, a general I/O error is reported rather than a stale one.
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) return lost(io_error(std::error_code(errno ? errno : EIO, std::generic_category())));
  std::vector<uint8_t> bytes;
  bytes.reserve(size);
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) return lost(io_error(std::error_code(EIO, std::generic_category())));
  return bytes;
}

struct Thumbnail {
  std::vector<uint8_t> bytes;
  const char* extension;
  // The shown size in points, which is independent of the pixel size of `bytes`.
  float w, h;
};

Result<Thumbnail, Failure> make_thumbnail(const cv_model::Attachment& a, const Previews& previews, uint32_t px) {
  auto read = read_file(*a.path);
  if (!read) return lost(read.error());
  std::vector<uint8_t> bytes = std::move(*read);
  if (is_heif(bytes)) {
    // An absolute path begins with a slash, so the converter cannot take it for an option, and it
    // does not depend on the working directory.
    if (a.path->empty() || a.path->front() != '/') return lost(Failure("HEIC path is not absolute"));
    auto converted = heif_to_jpeg(previews.converter, *a.path, px, previews.time_limit);
    if (!converted) return lost(Failure(converted.error()));
    bytes = std::move(*converted);
  }
  auto decoded = decode(bytes);
  if (!decoded) return lost(Failure(decoded.error()));
  DecodedImage img = std::move(*decoded);
  uint32_t W = img.width, H = img.height, M = std::max(W, H);
  // A 4000 x 3000 picture with `px` 360 gives 0.09 and becomes 360 x 270. The limit of 1 keeps
  // small pictures at their own size, and `side` keeps a very thin one at least one pixel wide.
  float s = std::min(float(px) / float(M), 1.0f);
  if (s < 1.0f) {
    auto side = [&](uint32_t n) { return std::max<uint32_t>(1, uint32_t(std::lround(float(n) * s))); };
    img = resize(img, side(W), side(H));
  }
  // The longer side is shown at the thumbnail size, or at one point per pixel when the picture is
  // smaller. With a size of 180, 4000 x 3000 is shown as 180 x 135 points and 100 x 50 stays 100 x
  // 50. `W` and `H` are from before the resize, so its rounding does not distort the proportions.
  float d = std::min(previews.thumbnail_size, float(std::max<uint32_t>(M, 1)));
  Thumbnail t{{}, "jpg", d * float(W) / float(M), d * float(H) / float(M)};
  auto encoded = img.has_alpha() ? encode_png(img) : encode_jpeg(img);
  if (!encoded) return lost(Failure(encoded.error()));
  t.bytes = std::move(*encoded);
  t.extension = img.has_alpha() ? "png" : "jpg";
  return t;
}

}  // namespace

// Gives one entry per id in the order given; an id that occurs twice is handled twice and gets two
// preview files. No failure of a single attachment stops the others.
std::vector<Entry> preview(const cv_model::Archive& archive, std::span<const cv_model::AttachmentId> ids,
                           Previews& previews) {
  // Looked up once and kept in `previews`, so later calls with the same object skip the search.
  if (previews.converter.empty()) previews.converter = converter_path();
  std::vector<Entry> entries;
  entries.reserve(ids.size());
  for (const auto& id : ids) {
    auto found = archive.attachments.find(id);
    if (found == archive.attachments.end()) {
      previews.warnings.push_back(fmt::format("attachment {} is referenced but not in the archive", id.value));
      entries.push_back(LineEntry{fmt::format("[attachment missing: attachment {}]", id.value)});
      continue;
    }
    const cv_model::Attachment& a = found->second;
    std::string prefix = a.hidden ? "[hidden attachment] " : "";
    // The name is the archive's text: isolated, it keeps its own order and
    // cannot reorder the rest of the line.
    std::string name = bidi::isolate(a.display_name());
    std::string missing = fmt::format("{}[attachment missing: {}]", prefix, name);
    std::string caption = prefix + fmt::format("{} · {}", name, size_text(a.total_bytes));
    auto status_line = [&](std::string_view status) { return fmt::format("{} · {}", caption, status); };

    // Each `continue` moves on to the next id, while the `break` for a present file leaves just
    // the switch and goes on to the preview below.
    switch (a.status) {
      case cv_model::FileStatus::Missing:
        entries.push_back(LineEntry{missing});
        continue;
      case cv_model::FileStatus::NotDownloaded:
        entries.push_back(LineEntry{status_line("not downloaded")});
        continue;
      case cv_model::FileStatus::Unknown:
        entries.push_back(LineEntry{status_line("file status unknown")});
        continue;
      case cv_model::FileStatus::Present:
        break;
    }
    if (!a.path || !is_picture(a)) {
      entries.push_back(LineEntry{caption});
      continue;
    }
    // Counts the files collected in `previews`, including those of earlier calls. Attachments past
    // the limit keep their caption line, and their files are not opened.
    if (previews.files.size() >= kMaxPreviewFiles) {
      previews.warnings.push_back(
          fmt::format("attachment {}: thumbnail limit reached, listed without preview", id.value));
      entries.push_back(LineEntry{status_line("preview omitted: thumbnail limit reached")});
      continue;
    }
    // Two pixels per point keep the picture sharp in print and when zoomed: 180 points ask for 360
    // pixels.
    auto px = uint32_t(std::clamp(std::ceil(2.0 * double(previews.thumbnail_size)), 16.0, 4096.0));
    auto thumb = make_thumbnail(a, previews, px);
    if (!thumb) {
      // The error is itself an optional. An empty one means the archive called the file present
      // but it is gone, so the entry gets the same text as a missing attachment.
      if (!thumb.error()) {
        previews.warnings.push_back(fmt::format("attachment {} was not found at its resolved path", id.value));
        entries.push_back(LineEntry{missing});
      } else {
        previews.warnings.push_back(fmt::format("attachment {}: no preview ({})", id.value, *thumb.error()));
        entries.push_back(LineEntry{status_line(fmt::format("preview unavailable: {}", *thumb.error()))});
      }
      continue;
    }
    // The number is the file's index in `previews.files`, so the path has to be made before the
    // push. Failed pictures add no file and leave no gap in the numbering.
    std::string path = fmt::format("/att/{}.{}", previews.files.size(), thumb->extension);
    previews.files.push_back(PreviewFile{path, std::move(thumb->bytes)});
    entries.push_back(ImageEntry{std::move(path), thumb->w, thumb->h, caption,
                                 fmt::format("{} {}", picture_kind(a), a.display_name())});
  }
  return entries;
}

}  // namespace cv_export_pdf::attachments
