// Base64 as data URLs carry it.
#include "lanyx_svg/base64.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lanyx_svg {
namespace {

std::string b64(std::string_view text) {
  return base64(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

TEST(Base64, Rfc4648VectorsAndPadding) {
  // The RFC's vectors: 1, 2 and 3 bytes give 4 characters with two, one and
  // no "=".
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(b64(in), out) << in;
}

TEST(Base64, HighBytesUseTheLastLettersOfTheAlphabet) {
  // 0xFB 0xFF reads 111110 111111 1111(00): "+", "/", then "8".
  EXPECT_EQ(base64(std::vector<uint8_t>{0xFB, 0xFF}), "+/8=");
  EXPECT_EQ(base64(std::vector<uint8_t>{0x00, 0x00, 0x00, 0xFF}), "AAAA/w==");
  // Long input: no line breaks, length 4 * ceil(n / 3).
  std::vector<uint8_t> many(1000, 0xAB);
  std::string text = base64(many);
  EXPECT_EQ(text.size(), 4u * 334u);
  EXPECT_EQ(text.find('\n'), std::string::npos);
  std::string out = "data:,";
  append_base64(out, std::vector<uint8_t>{'f', 'o'});
  EXPECT_EQ(out, "data:,Zm8=");
}

}  // namespace
}  // namespace lanyx_svg
