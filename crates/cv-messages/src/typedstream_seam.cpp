#include "typedstream_seam.hpp"

namespace cv_messages::detail {

cv_core::Result<DecodedBody, DecodeFailure> decode_body(std::span<const uint8_t>) {
  // The typedstream decoder is not part of this build yet: every attributed
  // body reads as undecodable and the text column is used.
  return cv_core::fail(DecodeFailure{"Malformed", "malformed at byte 0: no typedstream decoder"});
}

}  // namespace cv_messages::detail
