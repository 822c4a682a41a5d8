// The source expression of a content-security hash. Shared by the program and
// by the asset generator, so that both spell a digest the same way.
#include <string>
#include <string_view>

#include "corvane_app/assets.hpp"
#include "cv_core/sha256.hpp"

namespace corvane_app::assets {

namespace {

std::string base64(const unsigned char* bytes, std::size_t size) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((size + 2) / 3 * 4);
  for (std::size_t i = 0; i < size; i += 3) {
    unsigned value = unsigned(bytes[i]) << 16;
    if (i + 1 < size) value |= unsigned(bytes[i + 1]) << 8;
    if (i + 2 < size) value |= unsigned(bytes[i + 2]);
    out += kAlphabet[(value >> 18) & 63];
    out += kAlphabet[(value >> 12) & 63];
    out += i + 1 < size ? kAlphabet[(value >> 6) & 63] : '=';
    out += i + 2 < size ? kAlphabet[value & 63] : '=';
  }
  return out;
}

}  // namespace

std::string sha256_source(std::string_view text) {
  cv_core::Sha256 hasher;
  hasher.update(text);
  auto digest = hasher.finish();
  return "'sha256-" + base64(digest.data(), digest.size()) + "'";
}

}  // namespace corvane_app::assets
