// Decoding an image element: choosing the format, running the loader of
// that format and wrapping the payload into the shared image value.
#include "lanyx_library/engine.hpp"
#include "lanyx_library/text/props.hpp"
#include "lanyx_library/text/settings.hpp"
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

// SVG: linked images resolve against the SVG's own file, or, for bytes,
// against the file the element was written in.
diag::SourceResult<ImageKind> load_svg(const Packed<ImageElem>& elem, Engine& engine,
                                       const StyleChain& styles) {
  const LoadedSource& source = elem->source;
  std::string_view raw(reinterpret_cast<const char*>(source.loaded.data.view().data()),
                       source.loaded.data.size());
  if (raw.find("<foreignObject") != std::string_view::npos) {
    diag::SourceDiagnostic w =
        diag::SourceDiagnostic::warning(elem.content().span(), "image contains foreign object");
    w.hint("SVG images with foreign objects might render incorrectly in Lanyx");
    w.hint("see https://docs.lanyx.dev/svg-foreign-objects for more information");
    engine.warn(std::move(w));
  }
  std::optional<lanyx_syntax::FileId> base;
  if (source.source.is_path()) {
    base = source.loaded.file;
  } else {
    base = elem.content().span().id();
  }
  std::vector<std::string> families;
  for (const text::FontFamily* f : text::families(styles)) families.emplace_back(f->name.view());
  auto svg =
      SvgImage::with_fonts_images(source.loaded.data, engine.world, std::move(families), base);
  if (!svg) {
    const LoadFailure& f = svg.error();
    diag::LoadedData data = source.loaded.view();
    if (f.line > 0) {
      return diag::Diagnostics{diag::load_err_in_text(
          data, diag::ReportTextPos::line_col({f.line - 1, f.column > 0 ? f.column - 1 : 0}),
          f.message)};
    }
    return diag::Diagnostics{
        diag::load_err_in_binary(data, diag::ReportTextPos::none(), f.message)};
  }
  return ImageKind(std::move(*svg));
}

}  // namespace

diag::SourceResult<Image> decode(const Packed<ImageElem>& elem, Engine& engine,
                                 const StyleChain& styles) {
  std::optional<ImageFormat> format = choose_format(elem, styles);
  if (!format) {
    return diag::Diagnostics{
        diag::SourceDiagnostic::error(elem.content().span(), "unknown image format")};
  }
  diag::SourceResult<ImageKind> kind = [&]() -> diag::SourceResult<ImageKind> {
    if (format->is_raster()) return load_raster(elem, styles, format->as_raster());
    if (format->as_vector() == VectorFormat::Svg) return load_svg(elem, engine, styles);
    // PDF pages are not decoded by this build.
    return diag::Diagnostics{
        diag::SourceDiagnostic::error(elem.content().span(), "PDF images cannot be decoded yet")};
  }();
  if (!kind) return diag::fail(std::move(kind).error());
  std::optional<foundations::Str> alt = elem->get_alt(styles);
  std::optional<std::string> alt_text;
  if (alt) alt_text = std::string(alt->view());
  return Image::new_impl(std::move(*kind), std::move(alt_text), elem->get_scaling(styles));
}

}  // namespace lanyx_library::visualize
