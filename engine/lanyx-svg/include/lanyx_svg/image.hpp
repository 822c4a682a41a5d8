// Images prepared for web pages: a decoded image as bytes a browser shows,
// and those bytes as a data URL.
//
// Images already in a web format keep the bytes they were loaded from (no
// decoding, no re-encoding); raw pixels become a PNG; an SVG passes byte for
// byte, except that a compressed one is inflated and one that links images
// is given as drawn, with its links inlined (inside a data URL a browser can
// neither inflate the one nor resolve the other). A PDF page becomes SVG
// through the renderer of `pdf_svg.hpp`, in a child process: that is the
// only step that can fail.
//
// Both steps are memoised, process-wide, by the hash of their argument, and
// their caches are evicted with every other memoised function. Values are
// immutable and may be used from any thread; the conversion runs without a
// lock held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "lanyx_base/result.hpp"
#include "lanyx_library/foundations/bytes.hpp"
#include "lanyx_library/visualize/image.hpp"
#include "lanyx_utils/str.hpp"

namespace lanyx_svg {

using lanyx_library::foundations::Bytes;
using lanyx_library::visualize::Image;

// The web formats; the four raster formats keep the values of the image
// loader's exchange formats.
enum class WebFormat : uint8_t { Png, Jpg, Gif, Webp, Svg };

// "image/png", "image/jpeg", "image/gif", "image/webp", "image/svg+xml".
std::string_view mime_type(WebFormat format);

struct WebImage {
  Bytes data;
  WebFormat format = WebFormat::Png;

  // The image as a browser shows it. Fails only for a PDF page the renderer
  // could not turn into SVG; the message says why. Memoised.
  static lanyx_base::Result<WebImage, std::string> make(const Image& image);

  // "data:", the MIME type, ";base64," and the Base64 of the data. Memoised.
  lanyx_utils::Str to_base64_url() const;

  // The content hash of the data, then the format.
  template <class H>
  void hash_into(H& h) const {
    h.write_u128(data.data ? data.data->digest() : 0);
    h.write_u8(uint8_t(format));
  }
};

// How often each cache answered from a stored entry and how often it ran the
// conversion (a miss is one real conversion), since the process started.
struct WebImageCacheCounts {
  size_t image_hits = 0, image_misses = 0;
  size_t url_hits = 0, url_misses = 0;
};
WebImageCacheCounts web_image_cache_counts();

}  // namespace lanyx_svg
