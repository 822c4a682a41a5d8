// The bytes a value feeds a hasher, and the expected streams built by hand,
// for tests that pin hash orders.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "lanyx_library/layout/units.hpp"
#include "lanyx_utils/hash.hpp"

namespace lanyx_library::layout {

// Collects the bytes a hash is fed.
struct Recorder : lanyx_utils::hash::HashSink<Recorder> {
  std::vector<uint8_t> bytes;
  void write_bytes(const uint8_t* data, size_t n) {
    size_t old = bytes.size();
    bytes.resize(old + n);
    std::memcpy(bytes.data() + old, data, n);
  }
};

// The expected stream, built by hand.
struct Bytes {
  std::vector<uint8_t> b;
  Bytes& word(uint64_t v) { return raw(&v, 8); }
  Bytes& f64(double d) { return raw(&d, 8); }
  Bytes& abs(Abs a) { return f64(a.get()); }
  Bytes& u128(unsigned __int128 v) { return raw(&v, 16); }
  Bytes& byte(uint8_t v) { return raw(&v, 1); }
  Bytes& raw(const void* p, size_t n) {
    size_t old = b.size();
    b.resize(old + n);
    std::memcpy(b.data() + old, p, n);
    return *this;
  }
};

template <class T>
std::vector<uint8_t> fed(const T& v) {
  Recorder r;
  lanyx_utils::hash::feed(r, v);
  return r.bytes;
}

}  // namespace lanyx_library::layout
