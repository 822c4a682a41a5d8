/*
 * Calls the decoder and recasts its result in this library's own types: text and runs are moved
 * over, key counts go into an ordered map, and a failure becomes its kind's name plus the display
 * text.
 */
#include "typedstream_seam.hpp"

#include "cv_typedstream/attributed.hpp"

namespace cv_messages::detail {

cv_core::Result<DecodedBody, DecodeFailure> decode_body(std::span<const uint8_t> bytes) {
  auto decoded = cv_typedstream::decode_attributed_body(bytes);
  if (!decoded.ok()) {
    const auto& e = decoded.error();
    return cv_core::fail(
        DecodeFailure{std::string(cv_typedstream::kind_name(e.kind())), e.display()});
  }
  DecodedBody out;
  out.text = std::move(decoded->text);
  out.runs = std::move(decoded->runs);
  for (const auto& [key, n] : decoded->attribute_key_counts)
    out.attribute_key_counts.emplace(key, n);
  return out;
}

}  // namespace cv_messages::detail
