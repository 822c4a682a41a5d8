// Fuzz entry for the raster decoders, one format per build of this file: any
// bytes must decode or fail with one of the decoder's messages, and what
// decodes must hold a buffer of exactly its stated size.
//
// Built with libFuzzer when CORVANE_FUZZ is on; in every build, the shared
// replay main (cmake/fuzz/) feeds it the committed corpus of its format.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "lanyx_library/visualize/image.hpp"
#include "lanyx_utils/memo.hpp"

namespace {

using namespace lanyx_library::visualize;

void check(bool ok) {
  if (!ok) std::abort();
}

RasterFormat format_for(const std::uint8_t* data, std::size_t size) {
#if defined(LANYX_FUZZ_FORMAT_png)
  (void)data, (void)size;
  return RasterFormat::exchange(ExchangeFormat::Png);
#elif defined(LANYX_FUZZ_FORMAT_jpg)
  (void)data, (void)size;
  return RasterFormat::exchange(ExchangeFormat::Jpg);
#elif defined(LANYX_FUZZ_FORMAT_gif)
  (void)data, (void)size;
  return RasterFormat::exchange(ExchangeFormat::Gif);
#elif defined(LANYX_FUZZ_FORMAT_webp)
  (void)data, (void)size;
  return RasterFormat::exchange(ExchangeFormat::Webp);
#else
  // Raw samples: the first byte picks the encoding and a small layout.
  uint8_t b = size > 0 ? data[0] : 0;
  return RasterFormat::pixel({PixelEncoding(b % 4), uint32_t(b >> 2 & 7), uint32_t(b >> 5)});
#endif
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Decoded images are memoised; every input is a new one, so drop them
  // (else a fuzzing process keeps every input it ran).
  struct Drop {
    ~Drop() { lanyx_utils::memo::evict(0); }
  } drop;
  auto bytes = Bytes::from(std::vector<uint8_t>(data, data + size));
  auto r = RasterImage::new_impl(bytes, format_for(data, size), {});
  if (!r) {
    const std::string& m = r.error();
    check(m == "file is too large" || m.starts_with("failed to decode image (") ||
          m == "zero-sized images are not allowed" || m == "pixel dimensions are too large" ||
          m == "pixel dimensions and pixel data do not match");
    return 0;
  }
  const PixelBuffer& p = r->pixels();
  check(p.samples().size() == size_t(p.width()) * p.height() * p.channels() * p.bytes_per_sample());
  if (r->dpi()) check(*r->dpi() > 0);
  return 0;
}
