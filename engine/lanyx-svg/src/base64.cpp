/*
 * Turns bytes into Base64 text: the output is sized once, then filled through a pointer, and the
 * string-returning form runs the appending one on an empty string.
 */
#include "lanyx_svg/base64.hpp"

namespace lanyx_svg {

namespace {
constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}  // namespace

void append_base64(std::string& out, std::span<const uint8_t> data) {
  size_t start = out.size();
  out.resize(start + (data.size() + 2) / 3 * 4);
  char* p = out.data() + start;
  size_t i = 0;
  for (; i + 3 <= data.size(); i += 3) {
    uint32_t v = uint32_t(data[i]) << 16 | uint32_t(data[i + 1]) << 8 | data[i + 2];
    *p++ = kBase64Alphabet[v >> 18];
    *p++ = kBase64Alphabet[(v >> 12) & 63];
    *p++ = kBase64Alphabet[(v >> 6) & 63];
    *p++ = kBase64Alphabet[v & 63];
  }
  size_t rest = data.size() - i;
  if (rest == 0) return;
  // Missing bytes count as zero bits: the single byte 0x4D gives v = 0x4D0000 and "TQ==", the pair
  // 0x4D 0x61 gives "TWE=".
  uint32_t v = uint32_t(data[i]) << 16 | (rest == 2 ? uint32_t(data[i + 1]) << 8 : 0);
  *p++ = kBase64Alphabet[v >> 18];
  *p++ = kBase64Alphabet[(v >> 12) & 63];
  *p++ = rest == 2 ? kBase64Alphabet[(v >> 6) & 63] : '=';
  *p = '=';
}

std::string base64(std::span<const uint8_t> data) {
  std::string out;
  append_base64(out, data);
  return out;
}

}  // namespace lanyx_svg
