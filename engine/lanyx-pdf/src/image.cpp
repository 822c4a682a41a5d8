// Images: raster images converted once into the writer's image objects
// (JPEG bytes kept as they are, everything else as 8-bit samples with an
// alpha soft mask, compressed on the pool) and drawn at the item's size,
// with JPEG files turned upright by their EXIF orientation. Pages of PDF
// files are embedded as form XObjects that copy the page's objects; SVG
// images are drawn as vectors into a one-page PDF by the SVG renderer and
// embedded the same way.

#include "lanyx_pdf_writer/image.hpp"

#include <cmath>
#include <mutex>

#include "convert.hpp"
#include "lanyx_pdf_writer/pdf_page.hpp"
#include "lanyx_timing/timing.hpp"
#include "lanyx_utils/memo.hpp"

namespace lanyx_pdf::convert {

namespace {

using lanyx_library::diag::DiagSpan;
using visualize::PixelBuffer;
using visualize::RasterImage;

w::SharedBytes shared(const lanyx_library::foundations::Bytes& bytes) {
  auto owner = std::make_shared<lanyx_library::foundations::Bytes>(bytes);
  auto view = owner->view();
  return w::SharedBytes(owner, view.data(), view.size());
}

// 16-bit samples are stored big-endian; scaled to 8 bits with rounding.
uint8_t to8(const uint8_t* sample, uint32_t bytes_per_sample) {
  if (bytes_per_sample == 1) return sample[0];
  uint32_t v = (uint32_t(sample[0]) << 8) | sample[1];
  return uint8_t((v + 128) / 257);
}

// A decoded raster as the writer's custom image: 8-bit gray or RGB colour
// samples and, for layouts with alpha, one alpha byte a pixel. The samples
// are made on first request (on a pool thread while the document finishes);
// 8-bit gray and RGB buffers are handed over without a copy.
class PdfRasterImage final : public w::CustomImage {
 public:
  PdfRasterImage(lanyx_library::foundations::Arc<PixelBuffer> pixels,
                 std::optional<lanyx_library::foundations::Bytes> icc, unsigned __int128 hash)
      : pixels_(std::move(pixels)), icc_(std::move(icc)), hash_(hash) {}

  uint32_t width() const override { return pixels_->width(); }
  uint32_t height() const override { return pixels_->height(); }
  w::ImageColorSpace color_space() const override {
    uint32_t c = pixels_->channels();
    return c <= 2 ? w::ImageColorSpace::Gray : w::ImageColorSpace::Rgb;
  }
  bool has_alpha() const override {
    uint32_t c = pixels_->channels();
    return c == 2 || c == 4;
  }
  // Profiles travel only with 8-bit samples: a 16-bit image's profile does
  // not describe the converted samples exactly enough to keep.
  std::optional<w::SharedBytes> icc_profile() const override {
    if (pixels_->bytes_per_sample() != 1 || !icc_) return std::nullopt;
    return shared(*icc_);
  }
  std::span<const uint8_t> color_samples() const override {
    std::call_once(once_, [this] { fill(); });
    if (direct_) return pixels_->samples();
    return color_;
  }
  std::span<const uint8_t> alpha_samples() const override {
    std::call_once(once_, [this] { fill(); });
    return alpha_;
  }
  unsigned __int128 hash() const override { return hash_; }

 private:
  void fill() const {
    const PixelBuffer& px = *pixels_;
    uint32_t channels = px.channels();
    uint32_t bps = px.bytes_per_sample();
    bool alpha = channels == 2 || channels == 4;
    if (bps == 1 && !alpha) {
      direct_ = true;
      return;
    }
    uint32_t colour = alpha ? channels - 1 : channels;
    size_t pixels = size_t(px.width()) * px.height();
    color_.resize(pixels * colour);
    if (alpha) alpha_.resize(pixels);
    const uint8_t* in = px.samples().data();
    size_t stride = size_t(channels) * bps;
    for (size_t i = 0; i < pixels; ++i) {
      const uint8_t* p = in + i * stride;
      for (uint32_t c = 0; c < colour; ++c) color_[i * colour + c] = to8(p + c * bps, bps);
      if (alpha) alpha_[i] = to8(p + colour * bps, bps);
    }
  }

  lanyx_library::foundations::Arc<PixelBuffer> pixels_;
  std::optional<lanyx_library::foundations::Bytes> icc_;
  unsigned __int128 hash_;
  mutable std::once_flag once_;
  mutable bool direct_ = false;
  mutable std::vector<uint8_t> color_;
  mutable std::vector<uint8_t> alpha_;
};

struct RasterKey {
  RasterImage raster;
  bool interpolate;
  void hash_into(lanyx_utils::hash::DynSink& h) const {
    raster.hash_into(h);
    h.write_u8(interpolate ? 1 : 0);
  }
};

using Converted = lanyx_base::Result<std::shared_ptr<w::Image>, std::string>;

bool is_jpeg(const RasterImage& r) {
  return r.format().is_exchange() && r.format().as_exchange() == visualize::ExchangeFormat::Jpg;
}

// The transform that draws a stored JPEG upright in a (w, h) item, and the
// size to draw it at, for EXIF orientations 2 to 8.
std::pair<Transform, std::pair<Abs, Abs>> orientation_transform(uint32_t exif, Abs iw, Abs ih) {
  using lanyx_library::layout::Ratio;
  auto scale = [](double x, double y) { return Transform::scale(Ratio::of(x), Ratio::of(y)); };
  auto hflip = [&](Abs sx) { return scale(-1, 1).pre_concat(Transform::translate(-sx, Abs())); };
  auto vflip = [&](Abs sy) { return scale(1, -1).pre_concat(Transform::translate(Abs(), -sy)); };
  Transform base = Transform::rotate(lanyx_library::layout::Angle::deg(90)).pre_concat(scale(1, -1));
  switch (exif) {
    case 2:
      return {hflip(iw), {iw, ih}};
    case 3:
      return {hflip(iw).pre_concat(vflip(ih)), {iw, ih}};
    case 4:
      return {vflip(ih), {iw, ih}};
    case 5:
      return {base, {ih, iw}};
    case 6:
      return {base.pre_concat(vflip(iw)), {ih, iw}};
    case 7:
      return {base.pre_concat(hflip(ih)).pre_concat(vflip(iw)), {ih, iw}};
    case 8:
      return {base.pre_concat(hflip(ih)), {ih, iw}};
    default:
      return {Transform::identity(), {iw, ih}};
  }
}

bool drawable(float v) { return std::isfinite(v) && v > 0; }

// What SVG filters draw as pixels gets this many pixels a unit.
constexpr double kSvgFilterScale = 4.0;

struct SvgKey {
  visualize::SvgImage svg;
  void hash_into(lanyx_utils::hash::DynSink& sink) const { svg.hash_into(sink); }
};

using ConvertedPage = lanyx_base::Result<std::shared_ptr<const w::PdfPage>, std::string>;

// The SVG as a page of vectors; one page per SVG, whatever size it is drawn
// at.
ConvertedPage convert_svg(const visualize::SvgImage& svg) {
  // The cache holds parsed documents: the reader's own state must outlive it.
  lanyx_pdf_reader::prepare();
  static lanyx_utils::memo::Cache<ConvertedPage, SvgKey> cache("pdf svg image");
  return cache.call(
      [](SvgKey key) -> ConvertedPage {
        auto drawn = key.svg.render_pdf(kSvgFilterScale);
        if (!drawn.ok()) return lanyx_base::Unexpected<std::string>{std::move(drawn).error()};
        auto bytes = std::make_shared<const std::string>(std::move(*drawn));
        auto doc =
            lanyx_pdf_reader::Document::load(bytes, {reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()});
        std::shared_ptr<const w::PdfPage> page;
        if (doc) page = w::PdfPage::make_drawing(std::move(*doc));
        if (!page || !page->copy()) return lanyx_base::Unexpected<std::string>{"the SVG renderer gave no page"};
        return page;
      },
      SvgKey{svg});
}

struct PdfKey {
  visualize::PdfImage pdf;
  void hash_into(lanyx_utils::hash::DynSink& sink) const { pdf.hash_into(sink); }
};

}  // namespace

std::shared_ptr<const w::PdfPage> convert_pdf(const visualize::PdfImage& pdf) {
  static lanyx_utils::memo::Cache<std::shared_ptr<const w::PdfPage>, PdfKey> cache("pdf page image");
  return cache.call([](PdfKey key) { return w::PdfPage::make(key.pdf.document().shared_pdf(), key.pdf.page_index()); },
                    PdfKey{pdf});
}

namespace {}  // namespace

Converted convert_raster(const RasterImage& raster, bool interpolate) {
  static lanyx_utils::memo::Cache<Converted, RasterKey> cache("pdf raster image");
  return cache.call(
      [](RasterKey key) -> Converted {
        if (is_jpeg(key.raster)) {
          std::optional<w::SharedBytes> icc;
          if (key.raster.icc()) icc = shared(*key.raster.icc());
          return w::Image::from_jpeg(shared(key.raster.data()), std::move(icc), key.interpolate);
        }
        return w::Image::from_custom(std::make_shared<PdfRasterImage>(key.raster.shared_pixels(), key.raster.icc(),
                                                                      lanyx_utils::hash::hash128(key.raster)),
                                     key.interpolate);
      },
      RasterKey{raster, interpolate});
}

Status handle_image(GlobalContext& gc, FrameContext& fc, const visualize::Image& image, layout::Size size,
                    w::Surface& surface, lanyx_syntax::Span span) {
  auto scope = lanyx_timing::scope("handle image");
  surface.push_transform(to_writer(fc.state().transform));
  surface.set_location(span.raw());
  bool interpolate = image.scaling().is_custom() && image.scaling().custom_value() == visualize::ImageScaling::Smooth;
  gc.drawn_image_spans.insert(span.raw());

  bool marked = false;
  if (gc.tagging()) extend_bbox(fc, gc, layout::Point{}, layout::Point{size.x, size.y});
  if (gc.tagging() && !tags::open_artifact(gc.tags)) {
    w::SpanTag tag;
    tag.alt = image.alt();
    if (auto mid = surface.start_marked(tag))
      gc.tags.groups[gc.tags.current()].children.push_back(tags::GroupChild::marked(*mid));
    marked = true;
  }
  auto finish = [&](Status s) {
    if (marked) surface.end_marked();
    surface.reset_location();
    surface.pop();
    return s;
  };

  if (const auto* pdf = std::get_if<visualize::PdfImage>(&image.kind())) {
    float dw = pt(size.x), dh = pt(size.y);
    // A page that is not drawn is not converted either.
    if (!drawable(dw) || !drawable(dh)) return finish({});
    surface.draw_pdf_page(convert_pdf(*pdf), dw, dh);
    return finish({});
  }
  const auto* raster = std::get_if<RasterImage>(&image.kind());
  if (!raster) {
    const auto& svg = std::get<visualize::SvgImage>(image.kind());
    float dw = pt(size.x), dh = pt(size.y);
    if (!drawable(dw) || !drawable(dh)) return finish({});
    ConvertedPage converted = convert_svg(svg);
    if (!converted.ok()) {
      return finish(lanyx_base::fail(Diags{
          SourceDiagnostic::error(DiagSpan(span), "failed to process image (" + std::move(converted).error() + ")")}));
    }
    surface.draw_pdf_page(converted.value(), dw, dh);
    return finish({});
  }

  auto [orient, drawn] =
      orientation_transform(is_jpeg(*raster) ? raster->exif_orientation().value_or(1) : 1, size.x, size.y);
  surface.push_transform(to_writer(orient));
  Converted converted = convert_raster(*raster, interpolate);
  if (!converted.ok()) {
    surface.pop();
    return finish(lanyx_base::fail(Diags{
        SourceDiagnostic::error(DiagSpan(span), "failed to process image (" + std::move(converted).error() + ")")}));
  }
  const std::shared_ptr<w::Image>& obj = converted.value();
  gc.first_image_spans.try_emplace(obj->hash(), span.raw());
  float dw = pt(drawn.first), dh = pt(drawn.second);
  if (drawable(dw) && drawable(dh)) surface.draw_image(obj, dw, dh);
  surface.pop();
  return finish({});
}

}  // namespace lanyx_pdf::convert
