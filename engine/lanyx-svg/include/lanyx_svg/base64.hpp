// Base64 with the standard alphabet and "=" padding, without line breaks,
// as data URLs carry it: 4 characters for every 3 bytes begun.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace lanyx_svg {

std::string base64(std::span<const uint8_t> data);
// The same, appended to `out`.
void append_base64(std::string& out, std::span<const uint8_t> data);

}  // namespace lanyx_svg
