// Decoded pixels as a PNG, for images given as raw samples.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "lanyx_library/visualize/image.hpp"

namespace lanyx_svg {

// The pixels as a PNG at the fastest compression level with every row
// filter tried (adaptive), the profile in `iCCP` when libpng accepts it for
// the pixels' colour type; a profile it refuses is left out and the pixels
// kept. Encoding into memory does not fail: a failure is an internal error.
std::vector<uint8_t> encode_web_png(const lanyx_library::visualize::PixelBuffer& pixels,
                                    const std::optional<lanyx_library::foundations::Bytes>& icc);

}  // namespace lanyx_svg
