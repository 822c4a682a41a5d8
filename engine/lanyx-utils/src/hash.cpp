/*
 * Formats 128-bit values as hex and computes a 128-bit SipHash-style hash over streamed bytes.
 * write_slow packs input into little-endian 64-bit words, holding an incomplete word in tail_
 * between calls. finish128 mixes that remainder and the length into a copy of the state, so
 * hashing may go on afterwards.
 */
#include "lanyx_utils/hash.hpp"

#include <cstring>

namespace lanyx_utils {

std::string hex128(u128 v) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(32, '0');
  for (int i = 31; i >= 0; --i) {
    out[size_t(i)] = kDigits[unsigned(v & 0xf)];
    v >>= 4;
  }
  return out;
}

namespace hash {
namespace {

constexpr uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct State {
  uint64_t v0, v1, v2, v3;
  void round() {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  }
};

// For n below 8 the upper bytes stay zero; finish128 needs the top one free for the length.
uint64_t load_le(const uint8_t* p, size_t n) {
  uint64_t v = 0;
  if (n == 8) {
    // The build is little-endian (see str.hpp), so a word loads as is.
    std::memcpy(&v, p, 8);
    return v;
  }
  for (size_t i = 0; i < n; ++i) v |= uint64_t(p[i]) << (8 * i);
  return v;
}

}  // namespace

void StableHasher::write_slow(const uint8_t* data, size_t n) {
  length_ += n;
  size_t i = 0;
  if (ntail_ != 0) {
    size_t take = 8 - ntail_;
    if (take > n) take = n;
    // With 3 bytes held and 10 arriving, 5 go in from bit 24 up and complete the word; the other 5
    // become the new tail.
    tail_ |= load_le(data, take) << (8 * ntail_);
    if (ntail_ + take < 8) {
      ntail_ += take;
      return;
    }
    compress(tail_);
    i = take;
    ntail_ = 0;
    tail_ = 0;
  }
  size_t left = (n - i) & 7;
  size_t end = n - left;
  for (; i < end; i += 8) compress(load_le(data + i, 8));
  tail_ = load_le(data + i, left);
  ntail_ = left;
}

u128 StableHasher::finish128() const {
  State s{v0_, v1_, v2_, v3_};
  // Only the length modulo 256 enters, in the top byte.
  uint64_t b = ((length_ & 0xff) << 56) | tail_;
  s.v3 ^= b;
  s.round();
  s.v0 ^= b;
  s.v2 ^= 0xee;
  s.round();
  s.round();
  s.round();
  uint64_t first = s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
  s.v1 ^= 0xdd;
  s.round();
  s.round();
  s.round();
  uint64_t second = s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
  return make_u128(first, second);
}

}  // namespace hash
}  // namespace lanyx_utils
