// Images: their formats, the decoded raster payload and the shared image
// value that layout puts into frames and exporters read.
//
// Decoding is memoised per payload and per image; every value here is
// immutable once built and may be read from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "lanyx_base/result.hpp"
#include "lanyx_library/foundations/bytes.hpp"
#include "lanyx_library/foundations/cast.hpp"
#include "lanyx_library/foundations/shared.hpp"
#include "lanyx_library/visualize/svg_fonts.hpp"
#include "lanyx_library/world.hpp"
#include "lanyx_pdf_reader/reader.hpp"
#include "lanyx_syntax/path.hpp"
#include "lanyx_utils/hash.hpp"

namespace lanyx_library::visualize {

using u128 = unsigned __int128;
using foundations::Bytes;
using foundations::Smart;

// A loader's failure: its message and, for text formats, where in the data
// it went wrong (one-based line and column, 0 when unknown).
struct LoadFailure {
  std::string message;
  uint32_t line = 0, column = 0;
};

enum class ExchangeFormat : uint8_t { Png, Jpg, Gif, Webp };
enum class PixelEncoding : uint8_t { Rgb8, Rgba8, Luma8, Lumaa8 };
enum class VectorFormat : uint8_t { Svg, Pdf };
enum class ImageFit : uint8_t { Cover, Contain, Stretch };
enum class ImageScaling : uint8_t { Smooth, Pixelated };

// Script names ("png", "rgb8", "cover", ...) and debug names ("Png", ...).
std::string_view name_of(ExchangeFormat f);
std::string_view name_of(PixelEncoding e);
std::string_view name_of(VectorFormat f);
std::string_view debug_name(ExchangeFormat f);
std::string_view debug_name(PixelEncoding e);
std::string_view debug_name(VectorFormat f);
uint32_t channel_count(PixelEncoding e);

struct PixelFormat {
  PixelEncoding encoding = PixelEncoding::Rgb8;
  uint32_t width = 0;
  uint32_t height = 0;
  friend bool operator==(const PixelFormat&, const PixelFormat&) = default;
};

// An encoded exchange file, or raw samples with a declared layout.
struct RasterFormat {
  std::variant<ExchangeFormat, PixelFormat> v;
  static RasterFormat exchange(ExchangeFormat f) { return {f}; }
  static RasterFormat pixel(PixelFormat p) { return {p}; }
  bool is_exchange() const { return v.index() == 0; }
  ExchangeFormat as_exchange() const { return std::get<0>(v); }
  const PixelFormat& as_pixel() const { return std::get<1>(v); }
  friend bool operator==(const RasterFormat&, const RasterFormat&) = default;
  // Variant index, then the exchange format's index or the encoding's index
  // followed by width and height.
  void hash_into(lanyx_utils::hash::DynSink& h) const;
  std::string debug() const;
};

struct ImageFormat {
  std::variant<RasterFormat, VectorFormat> v;
  static ImageFormat raster(RasterFormat f) { return {f}; }
  static ImageFormat vector(VectorFormat f) { return {f}; }
  bool is_raster() const { return v.index() == 0; }
  const RasterFormat& as_raster() const { return std::get<0>(v); }
  VectorFormat as_vector() const { return std::get<1>(v); }
  friend bool operator==(const ImageFormat&, const ImageFormat&) = default;
  void hash_into(lanyx_utils::hash::DynSink& h) const;
  std::string debug() const;
};

// The format that a path's extension names (case-sensitive), if any.
std::optional<ImageFormat> determine_format_from_path(const lanyx_syntax::VirtualPath& path);
// The exchange format whose file signature the data begins with, if any.
std::optional<ExchangeFormat> detect_exchange_format(std::span<const uint8_t> data);
// A format found in the bytes when neither the field nor the extension decides.
std::optional<ImageFormat> sniff_image_format(std::span<const uint8_t> data);

// Decoded samples, rows top to bottom, channels interleaved; 16-bit samples
// are stored big-endian.
class PixelBuffer : public foundations::Shared {
 public:
  enum class ColorType : uint8_t { Luma8, LumaA8, Rgb8, Rgba8, Luma16, LumaA16, Rgb16, Rgba16 };
  PixelBuffer(ColorType type, uint32_t width, uint32_t height, std::vector<uint8_t> samples)
      : type_(type), width_(width), height_(height), samples_(std::move(samples)) {}
  ColorType color_type() const { return type_; }
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  const std::vector<uint8_t>& samples() const { return samples_; }
  uint32_t channels() const;
  uint32_t bytes_per_sample() const;
  // The bytes of the pixel at (x, y).
  std::span<const uint8_t> pixel(uint32_t x, uint32_t y) const;

  // Turns the buffer upright for an EXIF orientation number (1 to 8; any
  // other number leaves it unchanged).
  static foundations::Arc<PixelBuffer> oriented(foundations::Arc<PixelBuffer> buf, uint32_t orientation);

 private:
  ColorType type_;
  uint32_t width_, height_;
  std::vector<uint8_t> samples_;
};

class RasterImageInner : public foundations::Shared {
 public:
  Bytes data;
  RasterFormat format;
  foundations::Arc<PixelBuffer> pixels;
  std::optional<Bytes> icc;
  std::optional<double> dpi;
  std::optional<uint32_t> exif_orientation;
};

// A decoded raster image, shared; its hash covers the input bytes, the
// format and the profile only.
class RasterImage {
 public:
  // Decodes (memoised; failures too) into the image or an error message.
  static lanyx_base::Result<RasterImage, std::string> new_impl(Bytes data, RasterFormat format, Smart<Bytes> icc);

  const Bytes& data() const { return inner_->data; }
  const RasterFormat& format() const { return inner_->format; }
  const PixelBuffer& pixels() const { return *inner_->pixels; }
  const foundations::Arc<PixelBuffer>& shared_pixels() const { return inner_->pixels; }
  const std::optional<Bytes>& icc() const { return inner_->icc; }
  std::optional<double> dpi() const { return inner_->dpi; }
  std::optional<uint32_t> exif_orientation() const { return inner_->exif_orientation; }
  uint32_t width() const { return inner_->pixels->width(); }
  uint32_t height() const { return inner_->pixels->height(); }
  bool same(const RasterImage& other) const { return inner_.get() == other.inner_.get(); }

  void hash_into(lanyx_utils::hash::DynSink& h) const;
  friend bool operator==(const RasterImage& a, const RasterImage& b);

 private:
  explicit RasterImage(foundations::Arc<RasterImageInner> inner) : inner_(std::move(inner)) {}
  foundations::Arc<RasterImageInner> inner_;
};

// A parsed SVG document, shared. Its text is set only in faces the World's
// font book gave for it (the families the SVG names, then those where the
// image is placed, then fallbacks for what they do not cover), and every
// image it links to was read through the World and inlined, so drawing it
// reads nothing else: neither the machine's fonts nor its files.
class SvgImageInner : public foundations::Shared {
 public:
  Bytes data;            // the source bytes as given (possibly gzip-compressed)
  std::string prepared;  // decompressed, linked images inlined
  bool links_inlined = false;  // whether `prepared` has images the source links to
  std::string drawing;         // `prepared` with each text's faces named in its style
  double width = 0, height = 0;
  u128 font_hash = 0;
  // The faces the text was given, by face id, in the order they were asked for.
  std::vector<svg::FaceRecord> faces;
};

// Inflates a gzip-compressed SVG document, at most as large as the loader
// accepts any SVG.
lanyx_base::Result<std::string, LoadFailure> inflate_svg(std::span<const uint8_t> data);

class SvgImage {
 public:
  // Parses the bytes; linked images resolve against `base` through the
  // world. The error carries a position for XML syntax errors.
  static lanyx_base::Result<SvgImage, LoadFailure> with_fonts_images(Bytes data, const TrackedWorld& world,
                                                                     std::vector<std::string> families,
                                                                     std::optional<lanyx_syntax::FileId> base);

  const Bytes& data() const { return inner_->data; }
  double width() const { return inner_->width; }
  double height() const { return inner_->height; }
  u128 font_hash() const { return inner_->font_hash; }
  const SvgImageInner& inner() const { return *inner_; }
  // Draws the document stretched to `w` x `h` pixels: 8-bit RGBA samples,
  // not premultiplied. Safe from any thread.
  lanyx_base::Result<foundations::Arc<PixelBuffer>, std::string> render(uint32_t w, uint32_t h) const;
  // Draws the document as a one-page PDF file of vectors, its text as text
  // in embedded fonts; the page is `scale` times the document's size, so
  // that what must be drawn as pixels (filter effects) gets `scale` pixels a
  // unit. Safe from any thread.
  lanyx_base::Result<std::string, std::string> render_pdf(double scale) const;

  // The content hash of the bytes, then the font hash.
  void hash_into(lanyx_utils::hash::DynSink& h) const;
  friend bool operator==(const SvgImage& a, const SvgImage& b);

 private:
  explicit SvgImage(foundations::Arc<SvgImageInner> inner) : inner_(std::move(inner)) {}
  static lanyx_base::Result<SvgImage, LoadFailure> parse(Bytes data, const TrackedWorld& world,
                                                         std::vector<std::string> families,
                                                         std::optional<lanyx_syntax::FileId> base);
  foundations::Arc<SvgImageInner> inner_;
};

// A loaded PDF file: the parsed document and the bytes it was read from.
class PdfDocumentInner : public foundations::Shared {
 public:
  std::shared_ptr<const lanyx_pdf_reader::Document> pdf;
  Bytes data;
};

class PdfDocument {
 public:
  // Parses the bytes (memoised by their content, failures too); the
  // failure says whether the file is encrypted or otherwise unreadable.
  static lanyx_base::Result<PdfDocument, lanyx_pdf_reader::LoadError> make(Bytes data);

  const lanyx_pdf_reader::Document& pdf() const { return *inner_->pdf; }
  const std::shared_ptr<const lanyx_pdf_reader::Document>& shared_pdf() const { return inner_->pdf; }
  const Bytes& data() const { return inner_->data; }
  size_t page_count() const { return inner_->pdf->page_count(); }
  bool has_optional_content() const { return inner_->pdf->has_optional_content(); }
  bool same(const PdfDocument& other) const { return inner_.get() == other.inner_.get(); }

  // The content hash of the bytes.
  void hash_into(lanyx_utils::hash::DynSink& h) const;

 private:
  explicit PdfDocument(foundations::Arc<PdfDocumentInner> inner) : inner_(std::move(inner)) {}
  foundations::Arc<PdfDocumentInner> inner_;
};

class PdfImageInner : public foundations::Shared {
 public:
  PdfImageInner(PdfDocument document, size_t page_index, float width, float height)
      : document(std::move(document)), page_index(page_index), width(width), height(height) {}
  PdfDocument document;
  size_t page_index;
  // The displayed size in points: the visible box, turned with the page.
  float width, height;
};

// One page of a loaded PDF file, placed like an image.
class PdfImage {
 public:
  // None when the document has no page at the index. Memoised.
  static std::optional<PdfImage> make(PdfDocument document, size_t page_index);

  const PdfDocument& document() const { return inner_->document; }
  size_t page_index() const { return inner_->page_index; }
  float width() const { return inner_->width; }
  float height() const { return inner_->height; }

  // The document's hash, then the page index.
  void hash_into(lanyx_utils::hash::DynSink& h) const;
  friend bool operator==(const PdfImage& a, const PdfImage& b);

 private:
  explicit PdfImage(foundations::Arc<PdfImageInner> inner) : inner_(std::move(inner)) {}
  foundations::Arc<PdfImageInner> inner_;
};

// The payload of a decoded image.
using ImageKind = std::variant<RasterImage, SvgImage, PdfImage>;

class ImageRecord : public foundations::Shared {
 public:
  ImageRecord(ImageKind kind, std::optional<std::string> alt, Smart<ImageScaling> scaling, u128 hash)
      : kind_(std::move(kind)), alt_(std::move(alt)), scaling_(scaling), hash_(hash) {}
  const ImageKind& kind() const { return kind_; }
  const std::optional<std::string>& alt() const { return alt_; }
  Smart<ImageScaling> scaling() const { return scaling_; }
  u128 hash() const { return hash_; }

 private:
  ImageKind kind_;
  std::optional<std::string> alt_;
  Smart<ImageScaling> scaling_;
  u128 hash_;
};

// A decoded image as frames hold it: one shared record with its hash.
struct Image {
  foundations::Arc<ImageRecord> rec;

  // Memoised: equal kinds, descriptions and hints share one record.
  static Image new_impl(ImageKind kind, std::optional<std::string> alt, Smart<ImageScaling> scaling);

  u128 hash() const { return rec->hash(); }
  const ImageKind& kind() const { return rec->kind(); }
  const std::optional<std::string>& alt() const { return rec->alt(); }
  Smart<ImageScaling> scaling() const { return rec->scaling(); }
  ImageFormat format() const;
  double width() const;
  double height() const;
  std::optional<double> dpi() const;
  std::string debug() const;
};

}  // namespace lanyx_library::visualize
