// The `image` element and its decoding into a shared `Image`.
//
// An image element holds its source already loaded: constructing it reads
// the file (through the world) or takes the given bytes, so a missing file
// fails at the call of `image` even when the image is never shown. An ICC
// profile given as a path or bytes is loaded the same way, at the construct
// or set call. Decoding happens later, when layout or another target asks
// for the image: `decode` picks the format (field, extension, then the
// bytes), runs the raster loader and wraps the result with the element's
// alternative description and scaling hint. Decoding is memoised per
// payload and per image value, so it may run on layout worker threads.
#pragma once

#include <optional>

#include "lanyx_library/diag.hpp"
#include "lanyx_library/foundations/element_decl.hpp"
#include "lanyx_library/layout/container.hpp"
// The positive count's value, hash and debug forms.
#include "lanyx_library/layout/page.hpp"
#include "lanyx_library/loading/loading.hpp"
#include "lanyx_library/text/lang.hpp"
#include "lanyx_library/visualize/image.hpp"

namespace lanyx_library::visualize {

// A data source with the bytes it gave: read back as the source the script
// passed, equal when both the sources and the loaded bytes are.
struct LoadedSource {
  loading::DataSource source;
  loading::Loaded loaded;

  friend bool operator==(const LoadedSource& a, const LoadedSource& b);
  // The source's hash, then the loaded bytes' content hash.
  template <class H>
  void hash_into(H& h) const {
    source.hash_into(h);
    h.write_u128(loaded.data.data ? loaded.data.data->digest() : 0);
  }
};

foundations::Value into_value(const LoadedSource& s);
foundations::Value into_value(const Smart<ImageFormat>& f);
foundations::Value into_value(const ImageFormat& f);
foundations::Value into_value(ImageFit f);
foundations::Value into_value(ImageScaling s);
std::string debug_text(const LoadedSource& s);
std::string debug_text(const ImageFormat& f);
std::string debug_text(ImageFit f);
std::string debug_text(ImageScaling s);

inline foundations::NonZero<uint64_t> default_page() { return {1}; }

#define LANYX_IMAGE_FIELDS(F, E)                                                                  \
  F(E, REQUIRED, source, "source", ::lanyx_library::visualize::LoadedSource, _,                   \
    "A path to an image file or raw bytes making up an image in one of the supported formats.")   \
  F(E, SETTABLE, format, "format",                                                                \
    ::lanyx_library::foundations::Smart<::lanyx_library::visualize::ImageFormat>,                 \
    ::lanyx_library::foundations::Smart<::lanyx_library::visualize::ImageFormat>(),               \
    "The image's format; detected from the path or the data by default.")                         \
  F(E, SETTABLE, width, "width",                                                                  \
    ::lanyx_library::foundations::Smart<::lanyx_library::foundations::Rel>,                       \
    ::lanyx_library::foundations::Smart<::lanyx_library::foundations::Rel>(),                     \
    "The width of the image.")                                                                    \
  F(E, SETTABLE, height, "height", ::lanyx_library::layout::Sizing,                               \
    ::lanyx_library::layout::Sizing(), "The height of the image.")                                \
  F(E, SETTABLE, alt, "alt", std::optional<::lanyx_library::foundations::Str>, std::nullopt,      \
    "A text describing the image.")                                                               \
  F(E, SETTABLE, page, "page", ::lanyx_library::foundations::NonZero<uint64_t>,                   \
    ::lanyx_library::visualize::default_page(),                                                   \
    "The page of a PDF file to use, counting from one; ignored for other formats.")               \
  F(E, SETTABLE, fit, "fit", ::lanyx_library::visualize::ImageFit,                                \
    ::lanyx_library::visualize::ImageFit::Cover,                                                  \
    "How the image should adjust itself to a given area (the area is defined by the `width` and " \
    "`height` fields).")                                                                          \
  F(E, SETTABLE, scaling, "scaling",                                                              \
    ::lanyx_library::foundations::Smart<::lanyx_library::visualize::ImageScaling>,                \
    ::lanyx_library::foundations::Smart<::lanyx_library::visualize::ImageScaling>(),              \
    "A hint to viewers how they should scale the image.")                                         \
  F(E, SETTABLE, icc, "icc",                                                                      \
    ::lanyx_library::foundations::Smart<::lanyx_library::visualize::LoadedSource>,                \
    ::lanyx_library::foundations::Smart<::lanyx_library::visualize::LoadedSource>(),              \
    "An ICC profile for the image; by default the one the file carries, if any.")

struct ImageElem {
  LANYX_ELEMENT_PAYLOAD(ImageElem, LANYX_IMAGE_FIELDS)
  // The language and region where the element was realized: recorded by
  // synthesis for the language of the alternative description.
  std::optional<text::Locale> locale;
};

// Decodes the element's loaded source into an image: the format from the
// `format` field, else the path's extension, else the bytes. Warnings go to
// the engine's sink.
diag::SourceResult<Image> decode(const foundations::Packed<ImageElem>& elem, Engine& engine,
                                 const foundations::StyleChain& styles);

}  // namespace lanyx_library::visualize

namespace lanyx_library::foundations {
// The field tables name debug texts in this namespace.
using visualize::debug_text;

LANYX_DECLARE_CAST(visualize::ImageFormat);
LANYX_DECLARE_CAST(visualize::RasterFormat);
LANYX_DECLARE_CAST(visualize::ExchangeFormat);
LANYX_DECLARE_CAST(visualize::VectorFormat);
LANYX_DECLARE_CAST(visualize::PixelFormat);
LANYX_DECLARE_CAST(visualize::PixelEncoding);
LANYX_DECLARE_CAST(visualize::ImageFit);
LANYX_DECLARE_CAST(visualize::ImageScaling);
LANYX_DECLARE_CAST(visualize::LoadedSource);
}  // namespace lanyx_library::foundations
