// Images as the writer embeds them.
//
// An `Image` belongs to no document: it is made once (from JPEG bytes, kept
// as they are, or from a `CustomImage` that produces 8-bit samples on
// demand) and drawn into any number of documents, which share one embedded
// object per image. Custom images are encoded (Deflate) at most once, on the
// thread pool, while the document is finished; the output does not depend on
// how many threads the pool has.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "lanyx_base/result.hpp"
#include "lanyx_pdf_writer/bytes.hpp"

namespace lanyx_pdf_writer {

enum class ImageColorSpace : uint8_t { Gray, Rgb, Cmyk };

// Pixel data the caller produces lazily; every method may be called from a
// pool thread, and samples are asked for at most once per image.
class CustomImage {
 public:
  virtual ~CustomImage() = default;
  virtual uint32_t width() const = 0;
  virtual uint32_t height() const = 0;
  virtual ImageColorSpace color_space() const = 0;
  virtual bool has_alpha() const = 0;
  virtual std::optional<SharedBytes> icc_profile() const = 0;
  // 8-bit colour samples, row by row from the top.
  virtual std::span<const uint8_t> color_samples() const = 0;
  // One 8-bit alpha value per pixel, or empty.
  virtual std::span<const uint8_t> alpha_samples() const = 0;
  // Identifies equal images.
  virtual unsigned __int128 hash() const = 0;
};

class Image {
 public:
  // Reads only the JPEG header; the bytes stay DCT-encoded. The profile is
  // kept only when it is valid for the JPEG's colour space.
  static lanyx_base::Result<std::shared_ptr<Image>, std::string> from_jpeg(
      SharedBytes data, std::optional<SharedBytes> icc, bool interpolate);
  // Queries size, colour space, alpha and profile now; encodes later.
  static std::shared_ptr<Image> from_custom(std::shared_ptr<const CustomImage> custom,
                                            bool interpolate);

  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  bool interpolate() const { return interpolate_; }
  bool has_alpha() const { return has_alpha_; }
  bool is_jpeg() const { return jpeg_; }
  // Equal hashes count as the same image.
  unsigned __int128 hash() const { return hash_; }
  // 0 when the colour space is unknown (the document reports it on finish).
  uint8_t components() const { return components_; }
  const std::optional<SharedBytes>& icc() const { return icc_; }

  // The encoded streams; computed once, by the first caller.
  struct Encoded {
    std::string color;  // Flate or DCT data
    std::string alpha;  // Flate data, empty without alpha
  };
  const Encoded& encoded() const;

 private:
  Image() = default;
  bool jpeg_ = false;
  bool interpolate_ = false;
  bool has_alpha_ = false;
  uint32_t width_ = 0, height_ = 0;
  uint8_t components_ = 0;
  unsigned __int128 hash_ = 0;
  SharedBytes jpeg_data_;
  std::shared_ptr<const CustomImage> custom_;
  std::optional<SharedBytes> icc_;
  mutable std::once_flag once_;
  mutable Encoded encoded_;
};

// Deflate (zlib format) at the writer's fixed level.
std::string deflate(std::string_view data);

}  // namespace lanyx_pdf_writer
