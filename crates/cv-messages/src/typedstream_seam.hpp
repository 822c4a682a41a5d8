// The one call into the attributedBody decoder, adapted so that message
// building and the summary info see the error kind as the name they count.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "cv_core/result.hpp"
#include "cv_model/archive.hpp"

namespace cv_messages::detail {

struct DecodedBody {
  std::string text;
  std::vector<cv_model::TextRun> runs;
  std::map<std::string, uint64_t> attribute_key_counts;
};

struct DecodeFailure {
  std::string variant;  // "NotTypedstream", "Truncated", ... as counted in the observations
  std::string display;  // the decoder's error text
};

using BodyDecode = cv_core::Result<DecodedBody, DecodeFailure>;

// Safe to call from several threads at once: the decoder keeps no state.
BodyDecode decode_body(std::span<const uint8_t> bytes);

}  // namespace cv_messages::detail
