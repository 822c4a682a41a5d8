// Images: JPEG headers, ICC profile checks, and Deflate encoding.

#include "lanyx_pdf_writer/image.hpp"

#include <lcms2.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace lanyx_pdf_writer {

namespace {

// A compressor kept by each thread. Starting one (`deflateInit`) allocates
// a quarter of a megabyte of window and hash tables, and the allocator gives
// freed memory back at once, so a stream per call paid for that memory's
// page faults on every page's content. `deflateReset` restarts a stream as
// a fresh one with the same parameters: the bytes are those `compress2`
// writes at the same level. The output buffer is kept too, so each call
// fills only what it writes.
class Deflater {
 public:
  Deflater() = default;
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  ~Deflater() {
    if (ready_) deflateEnd(&zs_);
  }

  std::string compress(std::string_view data) {
    if (!ready_) {
      if (deflateInit(&zs_, 6) != Z_OK) return fallback(data);
      ready_ = true;
    } else if (deflateReset(&zs_) != Z_OK) {
      return fallback(data);
    }
    uLong bound = deflateBound(&zs_, static_cast<uLong>(data.size()));
    if (data.size() > kMaxChunk || bound > kMaxChunk) return fallback(data);
    // Large data (an image) gets a buffer of its own, which is not kept.
    std::string large;
    Bytef* out = nullptr;
    if (bound <= kKept) {
      if (buffer_.size() < bound) buffer_.resize(bound);
      out = buffer_.data();
    } else {
      large.resize(bound);
      out = reinterpret_cast<Bytef*>(large.data());
    }
    zs_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs_.avail_in = static_cast<uInt>(data.size());
    zs_.next_out = out;
    zs_.avail_out = static_cast<uInt>(bound);
    if (::deflate(&zs_, Z_FINISH) != Z_STREAM_END) return fallback(data);
    size_t written = bound - zs_.avail_out;
    if (!large.empty()) {
      large.resize(written);
      return large;
    }
    return std::string(reinterpret_cast<const char*>(out), written);
  }

 private:
  // What zlib takes in one call.
  static constexpr size_t kMaxChunk = 0xFFFFFFFFu;
  // The largest output buffer a thread keeps between calls: a page's
  // content compresses to tens of kilobytes; fonts and images above this
  // take a buffer of their own, so no worker holds megabytes for good.
  static constexpr size_t kKept = size_t(1) << 20;

  static std::string fallback(std::string_view data) {
    uLongf cap = compressBound(static_cast<uLong>(data.size()));
    std::string out(cap, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &cap, reinterpret_cast<const Bytef*>(data.data()),
              static_cast<uLong>(data.size()), 6);
    out.resize(cap);
    return out;
  }

  z_stream zs_{};
  bool ready_ = false;
  std::vector<Bytef> buffer_;
};

}  // namespace

std::string deflate(std::string_view data) {
  thread_local Deflater deflater;
  return deflater.compress(data);
}

namespace {

// The number of colour components an ICC profile describes, or 0 when the
// bytes are not a profile.
unsigned icc_components(const SharedBytes& icc) {
  cmsHPROFILE p = cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()));
  if (!p) return 0;
  unsigned n = cmsChannelsOf(cmsGetColorSpace(p));
  cmsCloseProfile(p);
  return n;
}

unsigned __int128 fnv128(std::string_view bytes, uint64_t salt) {
  uint64_t a = 1469598103934665603ull ^ salt, b = 0x9E3779B97F4A7C15ull;
  for (unsigned char c : bytes) {
    a = (a ^ c) * 1099511628211ull;
    b = (b + c) * 0xC2B2AE3D27D4EB4Full;
    b ^= b >> 29;
  }
  return (static_cast<unsigned __int128>(a) << 64) | b;
}

lanyx_base::Unexpected<std::string> header_error() {
  return lanyx_base::Unexpected<std::string>{"failed to read image dimensions"};
}

}  // namespace

lanyx_base::Result<std::shared_ptr<Image>, std::string> Image::from_jpeg(
    SharedBytes data, std::optional<SharedBytes> icc, bool interpolate) {
  const uint8_t* d = data.data();
  size_t n = data.size();
  if (n < 4 || d[0] != 0xFF || d[1] != 0xD8) {
    return header_error();
  }
  size_t i = 2;
  while (i + 4 <= n) {
    if (d[i] != 0xFF) return header_error();
    uint8_t marker = d[i + 1];
    if (marker == 0xFF) {
      ++i;
      continue;
    }
    if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
      i += 2;
      continue;
    }
    size_t len = (static_cast<size_t>(d[i + 2]) << 8) | d[i + 3];
    if (len < 2 || i + 2 + len > n) break;
    bool sof =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (sof) {
      if (len < 8) return header_error();
      const uint8_t* s = d + i + 4;
      uint32_t h = (static_cast<uint32_t>(s[1]) << 8) | s[2];
      uint32_t w = (static_cast<uint32_t>(s[3]) << 8) | s[4];
      uint8_t comps = s[5];
      if (w == 0 || h == 0) return header_error();
      auto img = std::shared_ptr<Image>(new Image());
      img->jpeg_ = true;
      img->interpolate_ = interpolate;
      img->width_ = w;
      img->height_ = h;
      img->components_ = (comps == 1 || comps == 3 || comps == 4) ? comps : 0;
      img->jpeg_data_ = std::move(data);
      if (icc && img->components_ && icc_components(*icc) == img->components_)
        img->icc_ = std::move(icc);
      img->hash_ = fnv128(img->jpeg_data_.view(), interpolate ? 1 : 2) ^
                   (img->icc_ ? fnv128(img->icc_->view(), 3) : 0);
      return img;
    }
    if (marker == 0xD9 || marker == 0xDA) break;
    i += 2 + len;
  }
  return header_error();
}

std::shared_ptr<Image> Image::from_custom(std::shared_ptr<const CustomImage> custom,
                                          bool interpolate) {
  auto img = std::shared_ptr<Image>(new Image());
  img->interpolate_ = interpolate;
  img->width_ = custom->width();
  img->height_ = custom->height();
  img->has_alpha_ = custom->has_alpha();
  ImageColorSpace cs = custom->color_space();
  img->components_ = cs == ImageColorSpace::Gray ? 1 : cs == ImageColorSpace::Rgb ? 3 : 4;
  if (auto icc = custom->icc_profile(); icc && icc_components(*icc) == img->components_) {
    img->icc_ = std::move(icc);
  }
  unsigned __int128 h = custom->hash();
  img->hash_ = h * 3 + (interpolate ? 1 : 0);
  img->custom_ = std::move(custom);
  return img;
}

const Image::Encoded& Image::encoded() const {
  std::call_once(once_, [this] {
    if (jpeg_) {
      encoded_.color = std::string(jpeg_data_.view());
      return;
    }
    auto c = custom_->color_samples();
    encoded_.color = deflate({reinterpret_cast<const char*>(c.data()), c.size()});
    if (has_alpha_) {
      auto a = custom_->alpha_samples();
      encoded_.alpha = deflate({reinterpret_cast<const char*>(a.data()), a.size()});
    }
  });
  return encoded_;
}

}  // namespace lanyx_pdf_writer
