// Bitmap colour glyphs: PNG pictures in a font's strikes.
//
// Two tables hold them: CBLC (an index of strikes and glyph ranges) with
// CBDT (the pictures and their metrics), and sbix (strikes of pictures
// placed by an origin offset). Only PNG pictures are drawn; the other kinds
// (bit-packed monochrome and grey images, JPEG and TIFF in sbix) are read as
// missing. Every read checks its bounds, so a damaged table draws less,
// never past its bytes; pictures larger than a cap are left out, and a PNG
// that does not decode draws as nothing.

#include "bitmap_glyph.hpp"

#include <hb.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string_view>

#include "lanyx_pdf_writer/image.hpp"

namespace lanyx_pdf_writer {

namespace {

constexpr uint32_t kMaxPicture = 2048;    // pixels per side
constexpr uint32_t kMaxSubtables = 4096;  // index subtables per strike
constexpr uint32_t kMaxStrikes = 64;

struct Bytes {
  std::string_view d;
  bool has(size_t at, size_t n) const { return at <= d.size() && d.size() - at >= n; }
  std::optional<uint32_t> u(size_t at, int n) const {
    if (!has(at, static_cast<size_t>(n))) return std::nullopt;
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | static_cast<unsigned char>(d[at + static_cast<size_t>(i)]);
    return v;
  }
  std::optional<int32_t> s8(size_t at) const {
    auto v = u(at, 1);
    if (!v) return std::nullopt;
    return static_cast<int8_t>(*v);
  }
  std::optional<int32_t> s16(size_t at) const {
    auto v = u(at, 2);
    if (!v) return std::nullopt;
    return static_cast<int16_t>(*v);
  }
};

std::string_view bitmap_table(hb_face_t* face, hb_tag_t tag, hb_blob_t*& blob) {
  blob = hb_face_reference_table(face, tag);
  unsigned len = 0;
  const char* data = hb_blob_get_data(blob, &len);
  return {data ? data : "", data ? len : 0};
}

// The size of a PNG from its header, or nothing when the bytes are no PNG
// or the picture is empty or too large.
std::optional<std::pair<uint32_t, uint32_t>> png_size(std::string_view png) {
  static const char sig[] = "\x89PNG\r\n\x1a\n";
  Bytes b{png};
  if (!b.has(0, 24) || png.substr(0, 8) != std::string_view(sig, 8) || png.substr(12, 4) != "IHDR") return std::nullopt;
  uint32_t w = *b.u(16, 4), h = *b.u(20, 4);
  if (w == 0 || h == 0 || w > kMaxPicture || h > kMaxPicture) return std::nullopt;
  return std::pair{w, h};
}

// A glyph's picture and where it lies, in pixels of its strike with y up.
struct Picture {
  std::string_view png;
  uint32_t width = 0, height = 0;
  // The box it fills, from its left edge and top.
  float left = 0, top = 0, box_width = 0, box_height = 0;
  float ppem = 0;
};

// A PNG picture as an image of the writer: its size read now, its samples
// decoded (by libpng) when the document encodes it.
class PngImage final : public CustomImage {
 public:
  PngImage(std::string_view png, uint32_t w, uint32_t h) : png_(png), w_(w), h_(h) {
    uint64_t a = 1469598103934665603ull, b = 0x9E3779B97F4A7C15ull;
    for (unsigned char c : png_) {
      a = (a ^ c) * 1099511628211ull;
      b = (b + c) * 0xC2B2AE3D27D4EB4Full;
      b ^= b >> 29;
    }
    hash_ = (static_cast<unsigned __int128>(a) << 64) | b;
  }
  uint32_t width() const override { return w_; }
  uint32_t height() const override { return h_; }
  ImageColorSpace color_space() const override { return ImageColorSpace::Rgb; }
  bool has_alpha() const override { return true; }
  std::optional<SharedBytes> icc_profile() const override { return std::nullopt; }
  std::span<const uint8_t> color_samples() const override {
    decode();
    return rgb_;
  }
  std::span<const uint8_t> alpha_samples() const override {
    decode();
    return alpha_;
  }
  unsigned __int128 hash() const override { return hash_; }

 private:
  void decode() const {
    std::call_once(once_, [this] {
      size_t n = static_cast<size_t>(w_) * h_;
      rgb_.assign(n * 3, 0);
      alpha_.assign(n, 0);
      png_image img;
      std::memset(&img, 0, sizeof img);
      img.version = PNG_IMAGE_VERSION;
      if (!png_image_begin_read_from_memory(&img, png_.data(), png_.size())) return;
      img.format = PNG_FORMAT_RGBA;
      std::vector<uint8_t> rgba;
      bool ok = img.width == w_ && img.height == h_;
      if (ok) {
        rgba.resize(PNG_IMAGE_SIZE(img));
        ok = png_image_finish_read(&img, nullptr, rgba.data(), 0, nullptr) != 0;
      }
      png_image_free(&img);
      // A picture that fails to decode stays fully transparent.
      if (!ok || rgba.size() < n * 4) return;
      for (size_t i = 0; i < n; ++i) {
        std::memcpy(&rgb_[i * 3], &rgba[i * 4], 3);
        alpha_[i] = rgba[i * 4 + 3];
      }
    });
  }

  std::string png_;
  uint32_t w_, h_;
  unsigned __int128 hash_ = 0;
  mutable std::once_flag once_;
  mutable std::vector<uint8_t> rgb_, alpha_;
};

}  // namespace

struct BitmapFace {
  hb_blob_t* cblc_blob = nullptr;
  hb_blob_t* cbdt_blob = nullptr;
  hb_blob_t* sbix_blob = nullptr;
  Bytes cblc, cbdt, sbix;
  uint32_t glyph_count = 0;
  struct Strike {
    uint32_t ppem;
    size_t at;  // the CBLC size record, or the sbix strike
    bool sbix;
  };
  std::vector<Strike> strikes;

  ~BitmapFace() {
    hb_blob_destroy(cblc_blob);
    hb_blob_destroy(cbdt_blob);
    hb_blob_destroy(sbix_blob);
  }

  std::optional<Picture> picture(uint32_t glyph, uint32_t strike) const {
    if (strike >= strikes.size() || glyph >= glyph_count) return std::nullopt;
    const Strike& s = strikes[strike];
    return s.sbix ? sbix_picture(s, glyph, 0) : cbdt_picture(s, glyph);
  }

  // The metrics of a CBDT picture (height, width, bearing x, bearing y).
  struct Metrics {
    uint32_t height = 0, width = 0;
    int32_t bx = 0, by = 0;
  };
  static std::optional<Metrics> metrics(const Bytes& b, size_t at) {
    auto h = b.u(at, 1), w = b.u(at + 1, 1);
    auto bx = b.s8(at + 2), by = b.s8(at + 3);
    if (!h || !w || !bx || !by) return std::nullopt;
    return Metrics{*h, *w, *bx, *by};
  }

  std::optional<Picture> cbdt_picture(const Strike& s, uint32_t glyph) const {
    const Bytes& c = cblc;
    auto array = c.u(s.at, 4), count = c.u(s.at + 8, 4);
    auto start = c.u(s.at + 40, 2), end = c.u(s.at + 42, 2);
    if (!array || !count || !start || !end || glyph < *start || glyph > *end) return std::nullopt;
    for (uint32_t i = 0; i < std::min(*count, kMaxSubtables); ++i) {
      size_t rec = *array + static_cast<size_t>(i) * 8;
      auto first = c.u(rec, 2), last = c.u(rec + 2, 2), extra = c.u(rec + 4, 4);
      if (!first || !last || !extra) return std::nullopt;
      if (glyph < *first || glyph > *last) continue;
      size_t head = *array + static_cast<size_t>(*extra);
      auto index_format = c.u(head, 2), image_format = c.u(head + 2, 2), image_data = c.u(head + 4, 4);
      if (!index_format || !image_format || !image_data) return std::nullopt;
      size_t body = head + 8, k = glyph - *first;
      std::optional<uint32_t> off, next;
      std::optional<Metrics> shared;
      switch (*index_format) {
        case 1:
          off = c.u(body + k * 4, 4);
          next = c.u(body + (k + 1) * 4, 4);
          break;
        case 3:
          off = c.u(body + k * 2, 2);
          next = c.u(body + (k + 1) * 2, 2);
          break;
        case 2:
        case 5: {
          auto size = c.u(body, 4);
          shared = metrics(c, body + 4);
          if (!size || !shared) return std::nullopt;
          size_t slot = k;
          if (*index_format == 5) {
            auto n = c.u(body + 12, 4);
            if (!n) return std::nullopt;
            // Glyph ids in increasing order.
            uint32_t lo = 0, hi = *n;
            bool found = false;
            while (lo < hi) {
              uint32_t mid = lo + (hi - lo) / 2;
              auto g = c.u(body + 16 + static_cast<size_t>(mid) * 2, 2);
              if (!g) return std::nullopt;
              if (*g == glyph) {
                slot = mid;
                found = true;
                break;
              }
              if (*g < glyph)
                lo = mid + 1;
              else
                hi = mid;
            }
            if (!found) return std::nullopt;
          }
          uint64_t o = static_cast<uint64_t>(*size) * slot;
          if (o > UINT32_MAX - *size) return std::nullopt;
          off = static_cast<uint32_t>(o);
          next = static_cast<uint32_t>(o + *size);
          break;
        }
        case 4: {
          auto n = c.u(body, 4);
          if (!n) return std::nullopt;
          for (uint32_t j = 0; j < *n && j < 65536; ++j) {
            auto g = c.u(body + 4 + static_cast<size_t>(j) * 4, 2);
            if (!g) return std::nullopt;
            if (*g != glyph) continue;
            off = c.u(body + 4 + static_cast<size_t>(j) * 4 + 2, 2);
            next = c.u(body + 4 + static_cast<size_t>(j + 1) * 4 + 2, 2);
            break;
          }
          break;
        }
        default:
          return std::nullopt;
      }
      if (!off || !next || *next <= *off) return std::nullopt;
      size_t at = static_cast<size_t>(*image_data) + *off, len = *next - *off;
      if (!cbdt.has(at, len)) return std::nullopt;
      Bytes g{cbdt.d.substr(at, len)};
      std::optional<Metrics> m;
      size_t data = 0;
      switch (*image_format) {
        case 17:  // small metrics, length, PNG
          m = metrics(g, 0);
          data = 5;
          break;
        case 18:  // big metrics, length, PNG
          m = metrics(g, 0);
          data = 8;
          break;
        case 19:  // metrics in the index, length, PNG
          m = shared;
          break;
        default:
          return std::nullopt;
      }
      auto png_len = g.u(data, 4);
      if (!m || !png_len || !g.has(data + 4, *png_len)) return std::nullopt;
      std::string_view png = g.d.substr(data + 4, *png_len);
      auto size = png_size(png);
      if (!size) return std::nullopt;
      Picture p;
      p.png = png;
      p.width = size->first;
      p.height = size->second;
      // The metrics place the picture; a PNG of another size is stretched
      // over the box they give, as renderers draw it.
      p.box_width = static_cast<float>(m->width ? m->width : p.width);
      p.box_height = static_cast<float>(m->height ? m->height : p.height);
      p.left = static_cast<float>(m->bx);
      p.top = static_cast<float>(m->by);
      p.ppem = static_cast<float>(s.ppem);
      return p;
    }
    return std::nullopt;
  }

  std::optional<Picture> sbix_picture(const Strike& s, uint32_t glyph, int depth) const {
    const Bytes& b = sbix;
    auto o0 = b.u(s.at + 4 + static_cast<size_t>(glyph) * 4, 4);
    auto o1 = b.u(s.at + 4 + static_cast<size_t>(glyph + 1) * 4, 4);
    if (!o0 || !o1 || *o1 < *o0 + 8) return std::nullopt;
    size_t at = s.at + *o0, len = *o1 - *o0;
    if (!b.has(at, len)) return std::nullopt;
    auto ox = b.s16(at), oy = b.s16(at + 2);
    auto type = b.u(at + 4, 4);
    if (!ox || !oy || !type) return std::nullopt;
    std::string_view data = b.d.substr(at + 8, len - 8);
    if (*type == HB_TAG('d', 'u', 'p', 'e')) {
      auto other = Bytes{data}.u(0, 2);
      if (!other || depth >= 4 || *other >= glyph_count) return std::nullopt;
      return sbix_picture(s, *other, depth + 1);
    }
    if (*type != HB_TAG('p', 'n', 'g', ' ')) return std::nullopt;
    auto size = png_size(data);
    if (!size) return std::nullopt;
    Picture p;
    p.png = data;
    p.width = size->first;
    p.height = size->second;
    p.left = static_cast<float>(*ox);
    p.top = static_cast<float>(*oy) + static_cast<float>(p.height);
    p.box_width = static_cast<float>(p.width);
    p.box_height = static_cast<float>(p.height);
    p.ppem = static_cast<float>(s.ppem);
    return p;
  }
};

void BitmapFaceDeleter::operator()(BitmapFace* f) const { delete f; }

BitmapFacePtr open_bitmap_face(hb_face_t* face, uint32_t glyph_count) {
  BitmapFacePtr bf(new BitmapFace());
  bf->glyph_count = glyph_count;
  bf->cblc.d = bitmap_table(face, HB_TAG('C', 'B', 'L', 'C'), bf->cblc_blob);
  bf->cbdt.d = bitmap_table(face, HB_TAG('C', 'B', 'D', 'T'), bf->cbdt_blob);
  bf->sbix.d = bitmap_table(face, HB_TAG('s', 'b', 'i', 'x'), bf->sbix_blob);
  if (!bf->cbdt.d.empty()) {
    auto n = bf->cblc.u(4, 4);
    for (uint32_t i = 0; n && i < std::min(*n, kMaxStrikes); ++i) {
      size_t rec = 8 + static_cast<size_t>(i) * 48;
      auto ppem = bf->cblc.u(rec + 45, 1);
      if (ppem && *ppem > 0) bf->strikes.push_back({*ppem, rec, false});
    }
  }
  if (bf->strikes.empty()) {
    auto n = bf->sbix.u(4, 4);
    for (uint32_t i = 0; n && i < std::min(*n, kMaxStrikes); ++i) {
      auto off = bf->sbix.u(8 + static_cast<size_t>(i) * 4, 4);
      auto ppem = off ? bf->sbix.u(*off, 2) : std::nullopt;
      if (ppem && *ppem > 0) bf->strikes.push_back({*ppem, *off, true});
    }
  }
  if (bf->strikes.empty()) return nullptr;
  // A face counts as a bitmap face only when some glyph has a picture.
  for (uint32_t g = 0; g < glyph_count; ++g) {
    if (has_bitmap(*bf, g)) return bf;
  }
  return nullptr;
}

bool has_bitmap(const BitmapFace& face, uint32_t glyph) {
  for (uint32_t s = 0; s < face.strikes.size(); ++s) {
    if (face.picture(glyph, s)) return true;
  }
  return false;
}

uint32_t nearest_strike(const BitmapFace& face, uint32_t glyph, float size) {
  float want = size * 300.f / 72.f;
  uint32_t best = 0;
  float best_d = INFINITY;
  for (uint32_t s = 0; s < face.strikes.size(); ++s) {
    float ppem = static_cast<float>(face.strikes[s].ppem);
    float d = std::fabs(ppem - want);
    // Of two as near, the larger one.
    if (d < best_d || (d == best_d && ppem > static_cast<float>(face.strikes[best].ppem))) {
      if (!face.picture(glyph, s)) continue;
      best = s;
      best_d = d;
    }
  }
  return best;
}

void draw_bitmap_glyph(const Font& font, uint32_t glyph, uint32_t strike, Surface& surface) {
  const BitmapFace* bf = font.bitmap_face();
  if (!bf) return;
  auto p = bf->picture(glyph, strike);
  if (!p) return;
  auto image = Image::from_custom(std::make_shared<PngImage>(p->png, p->width, p->height), false);
  float unit = 1000.f / p->ppem;  // glyph space per pixel
  // Images fill their box from the top down: y flips at the picture's top.
  surface.push_transform(Transform{1, 0, 0, -1, p->left * unit, p->top * unit});
  surface.draw_image(image, p->box_width * unit, p->box_height * unit);
  surface.pop();
}

}  // namespace lanyx_pdf_writer
