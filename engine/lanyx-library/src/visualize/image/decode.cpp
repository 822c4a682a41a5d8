// Decoding an image element: choosing the format, running the loader of
// that format and wrapping the payload into the shared image value.
#include "lanyx_library/engine.hpp"
#include "lanyx_library/visualize/image_elem.hpp"

namespace lanyx_library::visualize {

namespace {

using foundations::Packed;
using foundations::StyleChain;

// The field, else the path's extension (resolved in the file the element
// was written in), else what the bytes look like.
std::optional<ImageFormat> choose_format(const Packed<ImageElem>& elem, const StyleChain& styles) {
  Smart<ImageFormat> given = elem->get_format(styles);
  if (given.is_custom()) return given.custom_value();
  const LoadedSource& source = elem->source;
  if (source.source.is_path()) {
    auto resolved = source.source.path().resolve_if_some(elem.content().span().id());
    if (resolved) {
      if (auto f = determine_format_from_path(resolved->path)) return f;
    }
  }
  return sniff_image_format(source.loaded.data.view());
}

diag::SourceResult<ImageKind> load_raster(const Packed<ImageElem>& elem, const StyleChain& styles,
                                          RasterFormat format) {
  Smart<LoadedSource> icc = elem->get_icc(styles);
  Smart<Bytes> profile =
      icc.is_auto() ? Smart<Bytes>() : Smart<Bytes>::custom(icc.custom_value().loaded.data);
  auto raster =
      RasterImage::new_impl(elem->source.loaded.data, std::move(format), std::move(profile));
  if (!raster) {
    return diag::Diagnostics{
        diag::SourceDiagnostic::error(elem.content().span(), std::move(raster).error())};
  }
  return ImageKind(std::move(*raster));
}

}  // namespace

diag::SourceResult<Image> decode(const Packed<ImageElem>& elem, Engine& engine,
                                 const StyleChain& styles) {
  (void)engine;
  std::optional<ImageFormat> format = choose_format(elem, styles);
  if (!format) {
    return diag::Diagnostics{
        diag::SourceDiagnostic::error(elem.content().span(), "unknown image format")};
  }
  diag::SourceResult<ImageKind> kind = [&]() -> diag::SourceResult<ImageKind> {
    if (format->is_raster()) return load_raster(elem, styles, format->as_raster());
    // Vector payloads are not decoded by this build.
    std::string name = format->as_vector() == VectorFormat::Svg ? "SVG" : "PDF";
    return diag::Diagnostics{diag::SourceDiagnostic::error(elem.content().span(),
                                                           name + " images cannot be decoded yet")};
  }();
  if (!kind) return diag::fail(std::move(kind).error());
  std::optional<foundations::Str> alt = elem->get_alt(styles);
  std::optional<std::string> alt_text;
  if (alt) alt_text = std::string(alt->view());
  return Image::new_impl(std::move(*kind), std::move(alt_text), elem->get_scaling(styles));
}

}  // namespace lanyx_library::visualize
