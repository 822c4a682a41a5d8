// Standard base64 (RFC 4648 alphabet, with "=" padding).
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace cv_core {

std::string base64(std::span<const std::uint8_t> bytes);

}  // namespace cv_core
