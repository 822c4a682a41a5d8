// Differential check of the stable hasher against OpenSSL's SipHash-1-3 with
// a 16-byte output and an all-zero key, over every length from 0 to 300.
#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <cstring>
#include <random>
#include <vector>

#include "lanyx_utils/hash.hpp"

namespace lanyx_utils::hash {
namespace {

// The checks here are EXPECT and not ASSERT because a fatal gtest assertion can't be used in a
// function that returns a value.
std::vector<uint8_t> openssl_siphash13(const std::vector<uint8_t>& data) {
  EVP_MAC* mac = EVP_MAC_fetch(nullptr, "SIPHASH", nullptr);
  EXPECT_NE(mac, nullptr);
  EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
  unsigned char key[16] = {};
  // OpenSSL defaults to 2 and 4 rounds, so both counts are set. The parameter array stores
  // pointers to these variables, which must stay alive until EVP_MAC_init has read them.
  unsigned int size = 16, c_rounds = 1, d_rounds = 3;
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_uint(OSSL_MAC_PARAM_SIZE, &size),
      OSSL_PARAM_construct_uint(OSSL_MAC_PARAM_C_ROUNDS, &c_rounds),
      OSSL_PARAM_construct_uint(OSSL_MAC_PARAM_D_ROUNDS, &d_rounds),
      OSSL_PARAM_construct_end(),
  };
  std::vector<uint8_t> out(16);
  size_t out_len = 0;
  EXPECT_EQ(EVP_MAC_init(ctx, key, sizeof key, params), 1);
  EXPECT_EQ(EVP_MAC_update(ctx, data.data(), data.size()), 1);
  EXPECT_EQ(EVP_MAC_final(ctx, out.data(), &out_len, out.size()), 1);
  EXPECT_EQ(out_len, 16u);
  EVP_MAC_CTX_free(ctx);
  EVP_MAC_free(mac);
  return out;
}

// The lowest byte comes first, so bits 0 to 7 of the value land in out[0], the order in which
// OpenSSL writes its output.
std::vector<uint8_t> le_bytes(u128 v) {
  std::vector<uint8_t> out(16);
  for (int i = 0; i < 16; ++i) out[size_t(i)] = uint8_t(v >> (8 * i));
  return out;
}

TEST(StableHasher, AgreesWithOpenSslForEveryLengthAndChunking) {
  // The fixed seed gives the same bytes in every run, so a failing length can be reproduced.
  std::mt19937_64 rng(20261216);
  for (size_t len = 0; len <= 300; ++len) {
    std::vector<uint8_t> data(len);
    for (auto& b : data) b = uint8_t(rng());
    std::vector<uint8_t> expected = openssl_siphash13(data);

    StableHasher whole;
    whole.write(data.data(), data.size());
    ASSERT_EQ(le_bytes(whole.finish128()), expected) << "length " << len;

    // The same bytes in uneven pieces, partly through the typed writes.
    StableHasher pieces;
    size_t at = 0;
    // Steps run from 1 to 11 and start again, so pieces straddle the hasher's 8-byte words at
    // changing offsets. Length 20 is cut into 1, 2, 3, 4, 5 and a last piece of 5, where min cuts
    // the step of 6.
    for (size_t step = 1; at < len; step = step % 11 + 1) {
      size_t n = std::min(step, len - at);
      if (n == 8) {
        uint64_t word;
        // The position is seldom a multiple of 8, so the word is copied out instead of read
        // through a cast pointer.
        std::memcpy(&word, data.data() + at, 8);
        pieces.write_u64(word);
      } else if (n == 2) {
        pieces.write_u16(uint16_t(data[at] | (data[at + 1] << 8)));
      } else {
        pieces.write(data.data() + at, n);
      }
      at += n;
    }
    // The whole hash already matched OpenSSL, so equality here covers the pieces too. It is
    // finished a second time, so finish128 must not disturb the state.
    ASSERT_EQ(pieces.finish128(), whole.finish128()) << "length " << len;
  }
}

}  // namespace
}  // namespace lanyx_utils::hash
