// Decoding an image element: choosing the format, running the loader of
// that format and wrapping the payload into the shared image value.
#include <fmt/format.h>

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
  // An explicit format wins even when the extension or the bytes disagree: "png" given for a path
  // ending in .svg still goes to the raster loader.
  Smart<ImageFormat> given = elem->get_format(styles);
  if (given.is_custom()) return given.custom_value();
  const LoadedSource& source = elem->source;
  if (source.source.is_path()) {
    // Resolution needs the file id from the element's span. If it yields nothing, or the extension
    // is unknown, control falls through to the byte check: a file named chart.dat that starts with
    // "%PDF-" is still found to be a PDF.
    auto resolved = source.source.path().resolve_if_some(elem.content().span().id());
    if (resolved) {
      if (auto f = determine_format_from_path(resolved->path)) return f;
    }
  }
  // Byte sources come straight here. An empty result is not an error yet; decode turns it into
  // one.
  return sniff_image_format(source.loaded.data.view());
}

// The loader reports failures as plain text, so the element's span is attached here to give the
// user a place to look.
diag::SourceResult<ImageKind> load_raster(const Packed<ImageElem>& elem, const StyleChain& styles,
                                          RasterFormat format) {
  Smart<LoadedSource> icc = elem->get_icc(styles);
  // Auto has to stay auto: a default Smart means no profile was chosen, while a custom one carries
  // the loaded bytes without the source they came from.
  Smart<Bytes> profile = icc.is_auto() ? Smart<Bytes>() : Smart<Bytes>::custom(icc.custom_value().loaded.data);
  auto raster = RasterImage::new_impl(elem->source.loaded.data, std::move(format), std::move(profile));
  if (!raster) {
    return diag::Diagnostics{diag::SourceDiagnostic::error(elem.content().span(), std::move(raster).error())};
  }
  return ImageKind(std::move(*raster));
}

// SVG: linked images resolve against the SVG's own file, or, for bytes,
// against the file the element was written in.
diag::SourceResult<ImageKind> load_svg(const Packed<ImageElem>& elem, Engine& engine, const StyleChain& styles) {
  const LoadedSource& source = elem->source;
  // This is a view over the loaded bytes, not a copy, and it serves the substring search alone.
  std::string_view raw(reinterpret_cast<const char*>(source.loaded.data.view().data()), source.loaded.data.size());
  // The match leads to a warning, and loading goes on.
  if (raw.find("<foreignObject") != std::string_view::npos) {
    diag::SourceDiagnostic w = diag::SourceDiagnostic::warning(elem.content().span(), "image contains foreign object");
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
  // Family names are copied into owned strings, in the order the style chain gives them, because
  // the vector is handed over to the SVG loader.
  std::vector<std::string> families;
  for (const text::FontFamily* f : text::families(styles)) families.emplace_back(f->name.view());
  auto svg = SvgImage::with_fonts_images(source.loaded.data, engine.world, std::move(families), base);
  if (!svg) {
    const LoadFailure& f = svg.error();
    diag::LoadedData data = source.loaded.view();
    if (f.line > 0) {
      return diag::Diagnostics{diag::load_err_in_text(
          data, diag::ReportTextPos::line_col({f.line - 1, f.column > 0 ? f.column - 1 : 0}), f.message)};
    }
    // Without a line there is no text position to show, so the error concerns the data as a whole.
    return diag::Diagnostics{diag::load_err_in_binary(data, diag::ReportTextPos::none(), f.message)};
  }
  return ImageKind(std::move(*svg));
}

// A PDF page: failures point at the source argument and name its file.
diag::SourceResult<ImageKind> load_pdf(const Packed<ImageElem>& elem, Engine& engine, const StyleChain& styles) {
  const LoadedSource& source = elem->source;
  diag::LoadedData data = source.loaded.view();
  // Shared by the failure exits below. It captures `data` by reference, so it must not outlive
  // this call.
  auto failure = [&](std::string reason, std::vector<std::string> hints) {
    diag::SourceDiagnostic d =
        diag::load_err_in_binary(data, diag::ReportTextPos::none(), "failed to load PDF (" + reason + ")");
    d.with_hints(std::move(hints));
    return diag::Diagnostics{std::move(d)};
  };
  auto document = PdfDocument::make(source.loaded.data);
  if (!document) {
    // Encryption is told apart because its hints tell the user what to do; other load errors share
    // the generic text.
    if (document.error() == lanyx_pdf_reader::LoadError::Encrypted) {
      return failure("the PDF is encrypted or password-protected",
                     {"such PDFs are currently not supported", "preprocess the PDF to remove the encryption"});
    }
    return failure("the PDF could not be loaded", {"perhaps the PDF file is malformed"});
  }
  if (document->has_optional_content()) {
    diag::SourceDiagnostic w =
        diag::SourceDiagnostic::warning(elem.content().span(), "PDF contains optional content groups");
    w.hint("the image might display incorrectly in PDF export");
    w.hint("preprocess the PDF to flatten or remove optional content groups");
    engine.warn(std::move(w));
  }
  // Users count pages from 1 and PdfImage from 0, so page 1 becomes index 0. The NonZero type of
  // the field rules out page 0, which would wrap around in the subtraction.
  uint64_t page = elem->get_page(styles).v;
  auto image = PdfImage::make(*document, size_t(page - 1));
  if (!image) {
    size_t count = document->page_count();
    // Asking for page 5 of a one-page file gives "page 5 does not exist" with the hint "the
    // document only has 1 page"; with three pages the hint ends in "3 pages".
    return failure(fmt::format("page {} does not exist", page),
                   {fmt::format("the document only has {} page{}", count, count == 1 ? "" : "s")});
  }
  return ImageKind(std::move(*image));
}

}  // namespace

// Settles the format first, since it selects the loader, then attaches the alt text and scaling,
// which the loaders know nothing about.
diag::SourceResult<Image> decode(const Packed<ImageElem>& elem, Engine& engine, const StyleChain& styles) {
  std::optional<ImageFormat> format = choose_format(elem, styles);
  if (!format) {
    return diag::Diagnostics{diag::SourceDiagnostic::error(elem.content().span(), "unknown image format")};
  }
  // The explicit return type lets the three loaders share one result. PDF is the fallthrough, so a
  // new vector format needs its own branch before it.
  diag::SourceResult<ImageKind> kind = [&]() -> diag::SourceResult<ImageKind> {
    if (format->is_raster()) return load_raster(elem, styles, format->as_raster());
    if (format->as_vector() == VectorFormat::Svg) return load_svg(elem, engine, styles);
    return load_pdf(elem, engine, styles);
  }();
  if (!kind) return diag::fail(std::move(kind).error());
  std::optional<foundations::Str> alt = elem->get_alt(styles);
  std::optional<std::string> alt_text;
  if (alt) alt_text = std::string(alt->view());
  return Image::new_impl(std::move(*kind), std::move(alt_text), elem->get_scaling(styles));
}

}  // namespace lanyx_library::visualize
