// Raster decoding: PNG, JPEG, GIF (first frame) and WebP from memory, and
// raw samples; EXIF orientation, embedded ICC profiles and pixel density.
//
// Image bytes are untrusted. Every decoder reads from the bytes in memory
// only, every size is checked against one allocation budget before the
// buffer is made, and the C decoders' error exits are caught with their own
// long jumps so nothing escapes into the caller.
#include <fmt/format.h>
#include <gif_lib.h>
#include <jerror.h>
#include <jpeglib.h>
#include <libexif/exif-data.h>
#include <png.h>
#include <webp/decode.h>
#include <webp/demux.h>
#include <zlib.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>

#include "lanyx_library/visualize/image.hpp"
#include "lanyx_timing/timing.hpp"
#include "lanyx_utils/memo.hpp"

namespace lanyx_library::visualize {

using foundations::Arc;
using lanyx_utils::hash::DynSink;
using ColorType = PixelBuffer::ColorType;

namespace {

// The most a decoded image may allocate.
constexpr uint64_t kAllocationBudget = 536870912;

// Bytes with no storage behind them hash as zero, so an empty value can still serve as a cache key
// without touching a null handle.
u128 bytes_hash(const Bytes& b) { return b.data ? b.data->digest() : u128(0); }

// With limit set, new_impl reports "file is too large" and ignores detail; otherwise detail
// becomes the text in brackets after "failed to decode image".
struct DecodeError {
  bool limit = false;
  std::string detail;
};

struct Decoded {
  Arc<PixelBuffer> pixels;
  std::optional<Bytes> icc;  // the embedded profile, when asked for
};

using DecodeResult = lanyx_base::Result<Decoded, DecodeError>;

// Copies the profile, because the source memory belongs to a decoder object (or to the malloc
// block in decode_jpeg) that is released before the image is returned.
Bytes icc_bytes(const uint8_t* data, size_t len) {
  return Bytes::from(std::vector<uint8_t>(data, data + len));
}

// Tests the size by division so that no product can wrap unnoticed. For 20000 by 10000 pixels of 4
// bytes a row is 80000 bytes, 536870912 / 80000 gives 6710 rows, and a height of 10000 is refused.
// An empty image passes early, which also keeps the last line from dividing by a zero row.
// bytes_per_pixel must not be zero.
bool within_budget(uint64_t width, uint64_t height, uint64_t bytes_per_pixel) {
  if (width == 0 || height == 0) return true;
  uint64_t row = width * bytes_per_pixel;
  return row / bytes_per_pixel == width && height <= kAllocationBudget / row;
}

// ---- PNG ----

// Everything the decode writes lives here, behind the pointer the decoder
// holds, so that an error exit finds it in memory and not in registers.
struct PngReader {
  std::span<const uint8_t> data;
  size_t pos = 0;
  std::string error;
  std::vector<uint8_t> samples;
  std::vector<png_bytep> rows;
  std::optional<Bytes> icc;
};

// pos never passes the end of data, so the subtraction cannot wrap. A request for more than is
// left goes to png_error, which does not return, so the copy below it is not reached.
void png_read_mem(png_structp png, png_bytep out, png_size_t len) {
  auto* r = static_cast<PngReader*>(png_get_io_ptr(png));
  if (len > r->data.size() - r->pos) png_error(png, "unexpected end of file");
  std::memcpy(out, r->data.data() + r->pos, len);
  r->pos += len;
}

// The text is copied into the reader before the jump, because the stack frames it may live in are
// gone afterwards. libpng requires that an error handler never returns.
void png_on_error(png_structp png, png_const_charp msg) {
  auto* r = static_cast<PngReader*>(png_get_error_ptr(png));
  r->error = msg ? msg : "unknown error";
  png_longjmp(png, 1);
}

// Replaces libpng's default handler, which prints to stderr; decoding carries on after a warning.
void png_on_warning(png_structp, png_const_charp) {}

// Reads the header, registers the expansions, and only then asks for the layout, so that the pixel
// type, the row size and the budget check describe the output and not the file. A palette image
// with transparency comes out as Rgba8, 2-bit grey as Luma8, and 16-bit channels stay 16 bits
// wide.
DecodeResult decode_png(std::span<const uint8_t> data, bool want_icc) {
  PngReader reader;
  reader.data = data;
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, png_on_error, png_on_warning);
  if (!png) return DecodeError{false, "out of memory"};
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return DecodeError{false, "out of memory"};
  }
  // Errors raised by the libpng calls below come back here with a non-zero value. The jump runs no
  // destructors, so anything that owns memory while such a call runs has to live in reader, which
  // is freed normally on return.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return DecodeError{false, reader.error};
  }
  png_set_read_fn(png, &reader, png_read_mem);
  // Raises libpng's own limits on the sides to the largest the format can state, which leaves
  // within_budget to judge the size by bytes.
  png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
  // Covers memory that within_budget does not see, such as a compressed profile that unpacks to
  // far more than its chunk holds.
  png_set_chunk_malloc_max(png, kAllocationBudget);
  png_read_info(png, info);
  if (want_icc) {
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 len = 0;
    if (png_get_iCCP(png, info, &name, &compression, &profile, &len) && profile && len > 0)
      reader.icc = icc_bytes(profile, len);
  }
  int color = png_get_color_type(png, info);
  int depth = png_get_bit_depth(png, info);
  if (color == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  // The buffer has no samples narrower than a byte. The values are scaled and not just widened: 3
  // in a 2-bit image becomes 255.
  if (color == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  // Covers transparency given as a palette table or as a single colour key; either one adds an
  // alpha channel, which the switch on out_color then sees.
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  png_set_interlace_handling(png);
  // From here on the getters report the layout after the transformations. color and depth were
  // read before this call and still describe the file.
  png_read_update_info(png, info);
  uint32_t width = png_get_image_width(png, info);
  uint32_t height = png_get_image_height(png, info);
  ColorType type = ColorType::Rgb8;
  int out_color = png_get_color_type(png, info);
  // No byte swap is requested, so 16-bit samples stay in PNG's big-endian order inside the pixel
  // buffer.
  bool wide = png_get_bit_depth(png, info) == 16;
  switch (out_color) {
    case PNG_COLOR_TYPE_GRAY:
      type = wide ? ColorType::Luma16 : ColorType::Luma8;
      break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      type = wide ? ColorType::LumaA16 : ColorType::LumaA8;
      break;
    case PNG_COLOR_TYPE_RGB:
      type = wide ? ColorType::Rgb16 : ColorType::Rgb8;
      break;
    default:
      type = wide ? ColorType::Rgba16 : ColorType::Rgba8;
      break;
  }
  size_t rowbytes = png_get_rowbytes(png, info);
  // rowbytes already counts channels and depth, so it stands in for the width at one byte per
  // pixel. A row of 1000 Rgba16 pixels is passed as 8000.
  if (!within_budget(rowbytes, height, 1)) {
    png_destroy_read_struct(&png, &info, nullptr);
    return DecodeError{true, {}};
  }
  reader.samples.resize(rowbytes * height);
  // An interlaced image is filled in several passes over the same rows, so libpng needs all row
  // pointers at once. They point into samples, which must not be resized after this.
  reader.rows.resize(height);
  for (uint32_t y = 0; y < height; ++y)
    reader.rows[y] = reader.samples.data() + size_t(y) * rowbytes;
  // Reading stops with the pixels: png_read_end is not called, so text or time chunks after the
  // image data are not parsed.
  png_read_image(png, reader.rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  return Decoded{Arc<PixelBuffer>::make(type, width, height, std::move(reader.samples)),
                 std::move(reader.icc)};
}

// ---- JPEG ----

struct JpegError {
  // Has to stay the first member: jpeg_on_error casts the decoder's jpeg_error_mgr pointer back to
  // the whole struct.
  jpeg_error_mgr mgr;
  jmp_buf jump;
  std::string message;
  bool limit = false;
  // What the decode writes, kept behind the decoder's pointer like PNG's.
  std::vector<uint8_t> samples;
  std::vector<uint8_t> row;
  std::optional<Bytes> icc;
};

// Formats the message while cinfo is still intact, then jumps back into decode_jpeg, as libjpeg
// does not allow error_exit to return.
void jpeg_on_error(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  char buffer[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, buffer);
  err->message = buffer;
  // An out-of-memory exit is reported to the user as a file that is too large, not as a damaged
  // one.
  err->limit = cinfo->err->msg_code == JERR_OUT_OF_MEMORY;
  longjmp(err->jump, 1);
}

// Silences warnings and traces, which the standard handler would print to stderr.
void jpeg_on_message(j_common_ptr) {}

DecodeResult decode_jpeg(std::span<const uint8_t> data, bool want_icc) {
  jpeg_decompress_struct cinfo;
  JpegError err;
  // jpeg_std_error fills in the whole handler table, so the two overrides must be set after it.
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpeg_on_error;
  err.mgr.output_message = jpeg_on_message;
  std::vector<uint8_t>& samples = err.samples;
  std::vector<uint8_t>& row = err.row;
  std::optional<Bytes>& icc = err.icc;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return DecodeError{err.limit, err.message};
  }
  jpeg_create_decompress(&cinfo);
  // Bounds the decoder's own working storage, such as the coefficient arrays of a progressive
  // file, which within_budget does not count. It has to follow jpeg_create_decompress, which sets
  // up mem.
  cinfo.mem->max_memory_to_use = long(kAllocationBudget);
  jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
  // The profile travels in APP2 markers, which the decoder drops unless told to save them. This
  // must come before jpeg_read_header, or jpeg_read_icc_profile finds nothing.
  if (want_icc) jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
  jpeg_read_header(&cinfo, TRUE);
  if (want_icc) {
    JOCTET* profile = nullptr;
    unsigned int len = 0;
    if (jpeg_read_icc_profile(&cinfo, &profile, &len) && profile) {
      if (len > 0) icc = icc_bytes(profile, len);
      free(profile);  // NOLINT: allocated by the decoder with malloc
    }
  }
  bool grey = cinfo.jpeg_color_space == JCS_GRAYSCALE;
  bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  // libjpeg has no conversion from CMYK or YCCK to RGB, so both are taken as CMYK and turned into
  // RGB in the row loop. The choice must be made between reading the header and starting the
  // decompression.
  cinfo.out_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
  // Gives the output size without starting the decompression, so the budget check comes before the
  // large allocations.
  jpeg_calc_output_dimensions(&cinfo);
  uint32_t width = cinfo.output_width, height = cinfo.output_height;
  uint32_t out_channels = grey ? 1 : 3;
  // CMYK is counted at the 4 bytes the decoder delivers, although the stored result takes 3.
  if (!within_budget(width, height, cmyk ? 4 : out_channels)) {
    jpeg_destroy_decompress(&cinfo);
    return DecodeError{true, {}};
  }
  jpeg_start_decompress(&cinfo);
  uint32_t in_channels = uint32_t(cinfo.output_components);
  samples.resize(size_t(width) * height * out_channels);
  row.resize(size_t(width) * in_channels);
  // Adobe's CMYK files store the inks inverted.
  bool inverted = cinfo.saw_Adobe_marker;
  while (cinfo.output_scanline < height) {
    // jpeg_read_scanlines moves output_scanline on, so the target row must be taken before the
    // call.
    uint32_t y = cinfo.output_scanline;
    JSAMPROW rows[1] = {row.data()};
    jpeg_read_scanlines(&cinfo, rows, 1);
    uint8_t* out = samples.data() + size_t(y) * width * out_channels;
    if (!cmyk) {
      std::memcpy(out, row.data(), size_t(width) * out_channels);
      continue;
    }
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* p = row.data() + size_t(x) * 4;
      // k and v measure light and not ink: 255 means no ink at all. Inverted files already store
      // it that way; the others are flipped here.
      uint32_t k = inverted ? p[3] : 255u - p[3];
      for (int c = 0; c < 3; ++c) {
        uint32_t v = inverted ? p[c] : 255u - p[c];
        // Scales the channel by the black channel, with 127 added to round to nearest. For v = 200
        // and k = 128 this is (25600 + 127) / 255 = 100. The largest case, 255 by 255, gives 255,
        // so the cast loses nothing.
        out[size_t(x) * 3 + c] = uint8_t((v * k + 127) / 255);
      }
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return Decoded{Arc<PixelBuffer>::make(grey ? ColorType::Luma8 : ColorType::Rgb8, width, height,
                                        std::move(samples)),
                 std::move(icc)};
}

// ---- GIF ----

struct GifReader {
  std::span<const uint8_t> data;
  size_t pos = 0;
};

// Hands out what is left when less than len remains; giflib takes the short count as a read error.
// A negative length counts as zero.
int gif_read_mem(GifFileType* gif, GifByteType* out, int len) {
  auto* r = static_cast<GifReader*>(gif->UserData);
  size_t n = std::min(size_t(len < 0 ? 0 : len), r->data.size() - r->pos);
  // Empty data may have no address at all.
  if (n) std::memcpy(out, r->data.data() + r->pos, n);
  r->pos += n;
  return int(n);
}

// GifErrorString returns null for codes it does not know, and a std::string cannot be built from
// null.
std::string gif_message(int code) {
  const char* text = GifErrorString(code);
  return text ? text : "unknown error";
}

// Paints the first frame onto a transparent canvas the size of the logical screen, so the result
// has the screen's size and not the frame's. On a 10 by 10 screen, a 4 by 4 frame at left 3, top 2
// covers columns 3 to 6 and rows 2 to 5.
DecodeResult decode_gif(std::span<const uint8_t> data) {
  GifReader reader{data, 0};
  int code = 0;
  GifFileType* gif = DGifOpen(&reader, gif_read_mem, &code);
  if (!gif) return DecodeError{false, gif_message(code)};
  // Closes the file on each way out below. The colour maps belong to gif, so they may be used only
  // while this object lives.
  struct Closer {
    GifFileType* g;
    ~Closer() {
      int ignored = 0;
      DGifCloseFile(g, &ignored);
    }
  } closer{gif};
  uint32_t width = uint32_t(std::max(0, gif->SWidth)), height = uint32_t(std::max(0, gif->SHeight));
  if (!within_budget(width, height, 4)) return DecodeError{true, {}};
  // Read records up to the first image only: later frames are ignored.
  GraphicsControlBlock gcb{};
  // The zeroed block would declare colour 0 transparent. This value is -1, which no frame index
  // matches.
  gcb.TransparentColor = NO_TRANSPARENT_COLOR;
  for (;;) {
    GifRecordType record;
    if (DGifGetRecordType(gif, &record) == GIF_ERROR)
      return DecodeError{false, gif_message(gif->Error)};
    if (record == TERMINATE_RECORD_TYPE) return DecodeError{false, "no image in file"};
    if (record == EXTENSION_RECORD_TYPE) {
      int ext_code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif, &ext_code, &ext) == GIF_ERROR)
        return DecodeError{false, gif_message(gif->Error)};
      // ext[0] is the length of the sub-block and its data starts at ext + 1. A graphics control
      // block has 4 data bytes, and ext is null for an extension without data.
      if (ext_code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4)
        DGifExtensionToGCB(ext[0], ext + 1, &gcb);
      // The remaining sub-blocks must be read through to the end, where ext becomes null, before
      // the next record type can be read.
      while (ext) {
        if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR)
          return DecodeError{false, gif_message(gif->Error)};
      }
      continue;
    }
    if (record != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif) == GIF_ERROR) return DecodeError{false, gif_message(gif->Error)};
    const GifImageDesc& desc = gif->Image;
    // A frame's own colour table takes precedence over the one shared by the file.
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!map) return DecodeError{false, "no colour table"};
    uint32_t fw = uint32_t(std::max(0, desc.Width)), fh = uint32_t(std::max(0, desc.Height));
    // The frame states its size independently of the screen, so it needs a check of its own before
    // its buffer is made.
    if (!within_budget(fw, fh, 1)) return DecodeError{true, {}};
    std::vector<GifPixelType> frame(size_t(fw) * fh);
    if (desc.Interlace) {
      // Interlaced rows arrive in four passes. With 10 rows the order is 0, 8, then 4, then 2, 6,
      // then 1, 3, 5, 7, 9.
      static constexpr uint32_t kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass)
        for (uint32_t y = kStart[pass]; y < fh; y += kStep[pass])
          if (DGifGetLine(gif, frame.data() + size_t(y) * fw, int(fw)) == GIF_ERROR)
            return DecodeError{false, gif_message(gif->Error)};
    } else {
      for (uint32_t y = 0; y < fh; ++y)
        if (DGifGetLine(gif, frame.data() + size_t(y) * fw, int(fw)) == GIF_ERROR)
          return DecodeError{false, gif_message(gif->Error)};
    }
    // Zero in all four channels is transparent, so whatever the frame does not paint stays
    // see-through.
    std::vector<uint8_t> canvas(size_t(width) * height * 4, 0);
    for (uint32_t y = 0; y < fh; ++y) {
      // A frame may reach beyond the screen. Positions are worked out in 64 bits and those outside
      // the canvas are skipped, so nothing is written past its end.
      int64_t cy = int64_t(desc.Top) + y;
      if (cy < 0 || cy >= int64_t(height)) continue;
      for (uint32_t x = 0; x < fw; ++x) {
        int64_t cx = int64_t(desc.Left) + x;
        if (cx < 0 || cx >= int64_t(width)) continue;
        int index = frame[size_t(y) * fw + x];
        // Indices beyond the colour table are left transparent, as there is no entry to read for
        // them.
        if (index == gcb.TransparentColor || index >= map->ColorCount) continue;
        uint8_t* p = canvas.data() + (size_t(cy) * width + size_t(cx)) * 4;
        p[0] = map->Colors[index].Red;
        p[1] = map->Colors[index].Green;
        p[2] = map->Colors[index].Blue;
        p[3] = 255;
      }
    }
    return Decoded{Arc<PixelBuffer>::make(ColorType::Rgba8, width, height, std::move(canvas)),
                   std::nullopt};
  }
}

// ---- WebP ----

DecodeResult decode_webp(std::span<const uint8_t> data, bool want_icc) {
  WebPBitstreamFeatures features;
  // Parses only the headers, which gives the size and the alpha flag for the budget check before
  // any pixel is decoded.
  VP8StatusCode status = WebPGetFeatures(data.data(), data.size(), &features);
  if (status != VP8_STATUS_OK)
    return DecodeError{false, fmt::format("invalid WebP data (status {})", int(status))};
  uint32_t width = uint32_t(features.width), height = uint32_t(features.height);
  bool alpha = features.has_alpha != 0;
  uint32_t channels = alpha ? 4 : 3;
  if (!within_budget(width, height, channels)) return DecodeError{true, {}};
  std::optional<Bytes> icc;
  if (want_icc) {
    WebPData wd{data.data(), data.size()};
    // A container the demuxer cannot take apart costs only the profile; the pixel decode below
    // decides whether the image fails.
    if (WebPDemuxer* demux = WebPDemux(&wd)) {
      WebPChunkIterator it;
      if (WebPDemuxGetChunk(demux, "ICCP", 1, &it)) {
        if (it.chunk.size > 0) icc = icc_bytes(it.chunk.bytes, it.chunk.size);
        WebPDemuxReleaseChunkIterator(&it);
      }
      WebPDemuxDelete(demux);
    }
  }
  std::vector<uint8_t> samples(size_t(width) * height * channels);
  int stride = int(width * channels);
  uint8_t* ok =
      alpha ? WebPDecodeRGBAInto(data.data(), data.size(), samples.data(), samples.size(), stride)
            : WebPDecodeRGBInto(data.data(), data.size(), samples.data(), samples.size(), stride);
  if (!ok) return DecodeError{false, "invalid WebP bitstream"};
  return Decoded{Arc<PixelBuffer>::make(alpha ? ColorType::Rgba8 : ColorType::Rgb8, width, height,
                                        std::move(samples)),
                 std::move(icc)};
}

// ---- Metadata ----

uint32_t be32(const uint8_t* p) {
  // The bytes are widened before the shift: as a plain int, a first byte of 128 or more shifted by
  // 24 would run into the sign bit.
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
// WebP's RIFF container stores its sizes little-endian, unlike PNG.
uint32_t le32(const uint8_t* p) {
  return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// The EXIF block of a PNG (`eXIf`) or WebP (`EXIF`) container, as raw TIFF
// data; JPEG and bare EXIF are handed to the reader whole.
std::optional<std::span<const uint8_t>> exif_payload(std::span<const uint8_t> data) {
  if (detect_exchange_format(data) == ExchangeFormat::Png) {
    // Chunks start after the 8-byte signature. Each has 12 bytes around its data: length, type and
    // checksum. IHDR with 13 data bytes at 8 thus puts the next chunk at 33.
    size_t pos = 8;
    while (pos + 12 <= data.size()) {
      uint32_t len = be32(data.data() + pos);
      // The loop condition guarantees at least 12 bytes from pos, so the subtraction cannot wrap.
      if (len > data.size() - pos - 12) return std::nullopt;
      if (std::memcmp(data.data() + pos + 4, "eXIf", 4) == 0) return data.subspan(pos + 8, len);
      if (std::memcmp(data.data() + pos + 4, "IEND", 4) == 0) return std::nullopt;
      pos += size_t(len) + 12;
    }
    return std::nullopt;
  }
  if (detect_exchange_format(data) == ExchangeFormat::Webp) {
    // Skips the RIFF tag, the file size and the WEBP tag, 4 bytes each.
    size_t pos = 12;
    while (pos + 8 <= data.size()) {
      uint32_t len = le32(data.data() + pos + 4);
      if (len > data.size() - pos - 8) return std::nullopt;
      if (std::memcmp(data.data() + pos, "EXIF", 4) == 0) return data.subspan(pos + 8, len);
      // RIFF pads odd chunks to an even length, and the padding is not counted in len: a chunk of
      // 5 bytes advances pos by 14.
      pos += size_t(len) + 8 + (len & 1);
    }
    return std::nullopt;
  }
  return data;
}

struct ExifFields {
  std::optional<uint32_t> orientation;
  std::optional<double> resolution;  // the larger of X and Y
  // Stays set when the stated value is unusable, such as 0/0. new_impl then gives no density and
  // does not go on to the JFIF or PNG fields.
  bool has_resolution = false;
};

std::optional<ExifFields> read_exif(std::span<const uint8_t> data) {
  auto payload = exif_payload(data);
  if (!payload || payload->empty()) return std::nullopt;
  // Declared outside the branch because input may point into it until the data has been loaded.
  std::vector<uint8_t> block;
  std::span<const uint8_t> input = *payload;
  // A bare TIFF block gets the header the reader expects.
  if (input.size() >= 2 &&
      ((input[0] == 'I' && input[1] == 'I') || (input[0] == 'M' && input[1] == 'M'))) {
    static constexpr uint8_t kHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
    block.assign(kHeader, kHeader + 6);
    block.insert(block.end(), input.begin(), input.end());
    input = block;
  }
  ExifData* ed = exif_data_new();
  if (!ed) return std::nullopt;
  // Read what the file says: no tags invented or dropped to suit the standard.
  exif_data_unset_option(ed, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_unset_option(ed, EXIF_DATA_OPTION_IGNORE_UNKNOWN_TAGS);
  // The call returns no status. Data it cannot make sense of leaves the first directory empty,
  // which the next check turns into "no EXIF".
  exif_data_load_data(ed, input.data(), static_cast<unsigned int>(input.size()));
  ExifContent* ifd0 = ed->ifd[EXIF_IFD_0];
  if (!ifd0 || ifd0->count == 0) {
    exif_data_unref(ed);
    return std::nullopt;
  }
  ExifByteOrder order = exif_data_get_byte_order(ed);
  ExifFields out;
  if (ExifEntry* e = exif_content_get_entry(ifd0, EXIF_TAG_ORIENTATION);
      e && e->components >= 1 && e->data) {
    // The tag is accepted in three integer widths, each with its own size check; the wider two
    // follow the file's byte order. The value is not range-checked here, as oriented ignores those
    // outside 2 to 8.
    if (e->format == EXIF_FORMAT_BYTE && e->size >= 1) out.orientation = e->data[0];
    if (e->format == EXIF_FORMAT_SHORT && e->size >= 2)
      out.orientation = exif_get_short(e->data, order);
    if (e->format == EXIF_FORMAT_LONG && e->size >= 4)
      out.orientation = exif_get_long(e->data, order);
  }
  for (ExifTag tag : {EXIF_TAG_X_RESOLUTION, EXIF_TAG_Y_RESOLUTION}) {
    ExifEntry* e = exif_content_get_entry(ifd0, tag);
    if (!e || e->format != EXIF_FORMAT_RATIONAL || e->components < 1 || !e->data || e->size < 8)
      continue;
    ExifRational r = exif_get_rational(e->data, order);
    // Divided as doubles, so a zero denominator yields infinity or NaN and does not trap; new_impl
    // drops both.
    double v = double(r.numerator) / double(r.denominator);
    out.resolution = out.has_resolution ? std::max(*out.resolution, v) : v;
    out.has_resolution = true;
  }
  exif_data_unref(ed);
  return out;
}

// Looks only at a JFIF header placed directly after the start marker. Byte 13 is the unit: 1 is
// per inch, 2 per centimetre, so 118 becomes 299.72. Unit 0 states only an aspect ratio and gives
// no density.
std::optional<double> jfif_density(std::span<const uint8_t> d) {
  if (d.size() < 18) return std::nullopt;
  if (d[0] != 0xFF || d[1] != 0xD8 || d[2] != 0xFF || d[3] != 0xE0 || d[4] != 0)
    return std::nullopt;
  if (std::memcmp(d.data() + 6, "JFIF\0", 5) != 0 || d[11] != 1) return std::nullopt;
  if ((uint32_t(d[4]) << 8 | d[5]) < 16) return std::nullopt;
  double x = double(uint32_t(d[14]) << 8 | d[15]);
  double y = double(uint32_t(d[16]) << 8 | d[17]);
  double v = std::max(x, y);
  if (d[13] == 1) return v;
  if (d[13] == 2) return v * 2.54;
  return std::nullopt;
}

// The density of a `pHYs` chunk that precedes the image data; chunks are
// checked like a streaming reader would, and any fault means no density.
std::optional<double> png_density(std::span<const uint8_t> d) {
  if (detect_exchange_format(d) != ExchangeFormat::Png) return std::nullopt;
  size_t pos = 8;
  bool header = false;
  while (pos + 8 <= d.size()) {
    uint32_t len = be32(d.data() + pos);
    if (len > 0x7fffffffu) return std::nullopt;
    const uint8_t* type = d.data() + pos + 4;
    if (!header && std::memcmp(type, "IHDR", 4) != 0) return std::nullopt;
    if (std::memcmp(type, "IDAT", 4) == 0) return std::nullopt;
    // The first test makes sure that the body fits, which keeps the second subtraction from
    // wrapping; the second leaves room for the 4 checksum bytes.
    if (len > d.size() - pos - 8 || d.size() - pos - 8 - len < 4) return std::nullopt;
    const uint8_t* body = type + 4;
    // PNG's checksum covers the type and the body but not the length field, hence 4 + len from
    // type.
    uLong crc = crc32(0, type, 4 + len);
    if (crc != be32(body + len)) return std::nullopt;
    if (std::memcmp(type, "IHDR", 4) == 0) {
      if (len != 13) return std::nullopt;
      header = true;
    }
    if (std::memcmp(type, "pHYs", 4) == 0 && len == 9) {
      // Unit 1 is the metre; otherwise the two numbers give only the pixel's aspect ratio.
      if (body[8] != 1) return std::nullopt;
      // Converts pixels per metre to pixels per inch, taking the denser axis: 11811 becomes
      // 299.9994.
      return double(std::max(be32(body), be32(body + 4))) * 0.0254;
    }
    pos += size_t(len) + 12;
  }
  return std::nullopt;
}

// ---- Raw samples ----

lanyx_base::Result<RasterImage, std::string> fail_message(std::string m) {
  return lanyx_base::Unexpected<std::string>{std::move(m)};
}

}  // namespace

// ---- The pixel buffer ----

uint32_t PixelBuffer::channels() const {
  switch (type_) {
    case ColorType::Luma8:
    case ColorType::Luma16:
      return 1;
    case ColorType::LumaA8:
    case ColorType::LumaA16:
      return 2;
    case ColorType::Rgb8:
    case ColorType::Rgb16:
      return 3;
    case ColorType::Rgba8:
    case ColorType::Rgba16:
      return 4;
  }
  return 0;
}

uint32_t PixelBuffer::bytes_per_sample() const {
  // Relies on the order of ColorType: 8-bit types must come before Luma16 and 16-bit types from it
  // onwards. A new type placed on the wrong side gets the wrong sample size.
  return uint8_t(type_) >= uint8_t(ColorType::Luma16) ? 2 : 1;
}

// The caller must keep x and y inside the image. They are not checked, and x equal to the width
// would give the first pixel of the next row.
std::span<const uint8_t> PixelBuffer::pixel(uint32_t x, uint32_t y) const {
  size_t size = size_t(channels()) * bytes_per_sample();
  return std::span<const uint8_t>(samples_).subspan((size_t(y) * width_ + x) * size, size);
}

// Works out the target of each source pixel for the EXIF orientations. 2 to 4 mirror or half-turn
// within the same size; 5 to 8 swap the sides. With 6, a clockwise quarter turn, a 3 by 2 image
// becomes 2 by 3: pixel (0, 0) goes to (1, 0) and (2, 1) to (0, 2).
Arc<PixelBuffer> PixelBuffer::oriented(Arc<PixelBuffer> buf, uint32_t orientation) {
  // 1 means upright and other values have no meaning here, so the same buffer is handed back
  // without a copy.
  if (orientation < 2 || orientation > 8) return buf;
  uint32_t w = buf->width(), h = buf->height();
  bool turned = orientation >= 5;
  uint32_t nw = turned ? h : w, nh = turned ? w : h;
  size_t size = size_t(buf->channels()) * buf->bytes_per_sample();
  std::vector<uint8_t> out(buf->samples().size());
  const uint8_t* src = buf->samples().data();
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      uint32_t dx = x, dy = y;
      switch (orientation) {
        case 2:
          dx = w - 1 - x;
          break;
        case 3:
          dx = w - 1 - x, dy = h - 1 - y;
          break;
        case 4:
          dy = h - 1 - y;
          break;
        case 5:
          dx = y, dy = x;
          break;
        case 6:
          dx = h - 1 - y, dy = x;
          break;
        case 7:
          dx = h - 1 - y, dy = w - 1 - x;
          break;
        case 8:
          dx = y, dy = w - 1 - x;
          break;
        default:
          break;
      }
      // Moves a whole pixel whatever its type. The target row is nw pixels long and the source row
      // w; mixing them up would shear a turned image.
      std::memcpy(out.data() + (size_t(dy) * nw + dx) * size, src + (size_t(y) * w + x) * size,
                  size);
    }
  }
  return Arc<PixelBuffer>::make(buf->color_type(), nw, nh, std::move(out));
}

// ---- The raster image ----

void RasterImage::hash_into(DynSink& h) const {
  // The pixels are left out because they follow from the data and the format. The flag before the
  // profile hash keeps an image without a profile apart from one whose profile hashes to zero.
  h.write_u128(bytes_hash(inner_->data));
  inner_->format.hash_into(h);
  h.write_u64(inner_->icc ? 1 : 0);
  if (inner_->icc) h.write_u128(bytes_hash(*inner_->icc));
}

// Two separately made images count as equal when their 128-bit hashes match; the pixels are never
// compared.
bool operator==(const RasterImage& a, const RasterImage& b) {
  return a.same(b) || lanyx_utils::hash::hash128(a) == lanyx_utils::hash::hash128(b);
}

namespace {

struct RasterKey {
  Bytes data;
  RasterFormat format;
  Smart<Bytes> icc;
  void hash_into(DynSink& h) const {
    h.write_u128(bytes_hash(data));
    format.hash_into(h);
    // Keeps automatic and custom profiles apart in the cache, since only the automatic setting
    // extracts the embedded one.
    h.write_discriminant(icc.is_custom() ? 1 : 0);
    if (icc.is_custom()) h.write_u128(bytes_hash(icc.custom_value()));
  }
};

// Fills in the raw samples, or says why they do not fit their layout.
std::optional<std::string> decode_raw(const RasterKey& key, RasterImageInner& inner) {
  const PixelFormat& p = key.format.as_pixel();
  if (p.width == 0 || p.height == 0) return "zero-sized images are not allowed";
  // Computed in 64 bits. The area is tested before the total, because a total of a few channels
  // per pixel cannot wrap once the area fits 32 bits.
  uint64_t area = uint64_t(p.width) * p.height;
  uint64_t total = area * channel_count(p.encoding);
  if (area > std::numeric_limits<uint32_t>::max() || total > std::numeric_limits<uint32_t>::max())
    return "pixel dimensions are too large";
  std::span<const uint8_t> data = key.data.view();
  // The samples must be packed without row padding: 10 by 10 pixels of Rgb8 take exactly 300
  // bytes.
  if (data.size() != total) return "pixel dimensions and pixel data do not match";
  ColorType type = ColorType::Rgb8;
  switch (p.encoding) {
    case PixelEncoding::Rgb8:
      type = ColorType::Rgb8;
      break;
    case PixelEncoding::Rgba8:
      type = ColorType::Rgba8;
      break;
    case PixelEncoding::Luma8:
      type = ColorType::Luma8;
      break;
    case PixelEncoding::Lumaa8:
      type = ColorType::LumaA8;
      break;
  }
  inner.pixels = Arc<PixelBuffer>::make(type, p.width, p.height,
                                        std::vector<uint8_t>(data.begin(), data.end()));
  // Raw samples embed no profile, so an automatic setting leaves the field empty.
  if (key.icc.is_custom()) inner.icc = key.icc.custom_value();
  return std::nullopt;
}

}  // namespace

// Looks the image up by data, format and profile setting. The function that does the work captures
// nothing and sees only the key, so any new input that affects the result must also go into
// RasterKey and its hash.
lanyx_base::Result<RasterImage, std::string> RasterImage::new_impl(Bytes data, RasterFormat format,
                                                                   Smart<Bytes> icc) {
  auto timing = lanyx_timing::scope("load raster image");
  static lanyx_utils::memo::Cache<lanyx_base::Result<RasterImage, std::string>, RasterKey> cache(
      "raster image");
  return cache.call(
      [](RasterKey key) -> lanyx_base::Result<RasterImage, std::string> {
        auto inner = Arc<RasterImageInner>::make();
        // The encoded bytes stay with the image, since hash_into identifies it by them.
        inner->data = key.data;
        inner->format = key.format;
        if (!key.format.is_exchange()) {
          if (auto error = decode_raw(key, *inner)) return fail_message(std::move(*error));
          return RasterImage(inner);
        }
        std::span<const uint8_t> bytes = key.data.view();
        // A custom profile overrides the embedded one, so extraction is skipped unless the setting
        // is automatic.
        bool want_icc = key.icc.is_auto();
        DecodeResult decoded = DecodeError{};
        switch (key.format.as_exchange()) {
          case ExchangeFormat::Png:
            decoded = decode_png(bytes, want_icc);
            break;
          case ExchangeFormat::Jpg:
            decoded = decode_jpeg(bytes, want_icc);
            break;
          case ExchangeFormat::Gif:
            decoded = decode_gif(bytes);
            break;
          case ExchangeFormat::Webp:
            decoded = decode_webp(bytes, want_icc);
            break;
        }
        if (!decoded) {
          if (decoded.error().limit) return fail_message("file is too large");
          return fail_message(fmt::format("failed to decode image ({})", decoded.error().detail));
        }
        inner->pixels = decoded->pixels;
        inner->icc =
            key.icc.is_custom() ? std::optional<Bytes>(key.icc.custom_value()) : decoded->icc;

        std::optional<ExifFields> exif = read_exif(bytes);
        if (exif && exif->orientation) {
          inner->exif_orientation = exif->orientation;
          // The turn is applied to the pixels themselves, so their width and height are already
          // the upright ones. exif_orientation only records the tag; applying it again would turn
          // the image twice.
          inner->pixels = PixelBuffer::oriented(inner->pixels, *exif->orientation);
        }
        // The first source that states a density decides; it must be positive.
        std::optional<double> dpi;
        if (exif && exif->has_resolution) {
          dpi = exif->resolution;
        } else if (auto jfif = jfif_density(bytes)) {
          dpi = jfif;
        } else {
          dpi = png_density(bytes);
        }
        // A zero denominator states no density, not an infinite one.
        if (dpi && *dpi > 0 && std::isfinite(*dpi)) inner->dpi = dpi;
        return RasterImage(inner);
      },
      RasterKey{std::move(data), std::move(format), std::move(icc)});
}

}  // namespace lanyx_library::visualize
