/*
 * Validates, repairs, measures and decodes UTF-8. Most of it rests on next, which classifies the
 * sequence at the front of a view; its length is at least 1 even for bad bytes, so a scan moves
 * forward.
 */
#include "cv_core/utf8.hpp"

namespace cv_core::utf8 {

// s must not be empty, since p[0] is read at once.
Sequence next(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const unsigned char b = p[0];
  if (b < 0x80) return {1, true};
  // The length, and the allowed range of the second byte (which rules out
  // overlong forms, surrogates and values above U+10FFFF).
  std::size_t len = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  }
  if (len == 0) return {1, false};
  for (std::size_t j = 1; j < len; ++j) {
    if (j >= s.size()) return {j, false};
    const unsigned char c = p[j];
    // The length covers the good prefix: E2 82 at the end of the text gives {2, false}, while ED
    // A0 80 gives {1, false} because A0 is above hi = 9F.
    if (c < (j == 1 ? lo : 0x80) || c > (j == 1 ? hi : 0xBF)) return {j, false};
  }
  return {len, true};
}

bool is_valid(std::string_view s) {
  while (!s.empty()) {
    Sequence seq = next(s);
    if (!seq.valid) return false;
    s.remove_prefix(seq.length);
  }
  return true;
}

std::string lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  while (!s.empty()) {
    Sequence seq = next(s);
    if (seq.valid)
      out.append(s.substr(0, seq.length));
    else
      out += "\xEF\xBF\xBD";
    s.remove_prefix(seq.length);
  }
  return out;
}

// Expects valid input: F0 9F 98 80 counts 2, a surrogate pair, and C3 A9 counts 1.
std::uint64_t utf16_length(std::string_view s) {
  std::uint64_t units = 0;
  for (unsigned char b : s) {
    if ((b & 0xC0) != 0x80) units += 1;  // a leading byte starts a character
    if (b >= 0xF0) units += 1;
  }
  return units;
}

// pos must be below s.size() and moves past bad bytes too. C3 A9 gives (3 << 6) | 0x29 = 0xE9.
char32_t decode(std::string_view s, std::size_t& pos) {
  auto seq = next(s.substr(pos));
  const auto* p = reinterpret_cast<const unsigned char*>(s.data() + pos);
  pos += seq.length;
  if (!seq.valid) return 0xFFFD;
  switch (seq.length) {
    case 1:
      return p[0];
    case 2:
      return (char32_t(p[0] & 0x1F) << 6) | (p[1] & 0x3F);
    case 3:
      return (char32_t(p[0] & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    default:
      return (char32_t(p[0] & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) | (char32_t(p[2] & 0x3F) << 6) |
             (p[3] & 0x3F);
  }
}

}  // namespace cv_core::utf8
