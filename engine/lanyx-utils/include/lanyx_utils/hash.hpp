// Stable 128-bit hashing for the engine.
//
// Every identity hash in the engine (memoisation keys, recorded answers of
// tracked calls, element locations, warning keys, cached hashes of styles and
// content) is produced here, by one hasher whose output depends only on the
// bytes it is fed: SipHash-1-3 with 128-bit output and an all-zero key. There is
// no per-process random key, so equal inputs hash equally in every run; note that
// some inputs (element identities, which are addresses) are only fixed within
// one process.
//
// The byte stream a value produces is fixed, and written once:
// - `HashSink<D>` holds the typed byte rules (integers as little-endian bytes of
//   their width, `usize`/`isize` as 8 bytes, strings as their UTF-8 bytes plus one
//   0xff byte, enum discriminants as 8 bytes). A concrete sink only supplies
//   `write_bytes`; `StableHasher` is one, `DynSink` is the type-erased one used by
//   dynamic (virtual or table-driven) hashes.
// - `feed(h, v)` hashes a value into any sink. Types opt in with a member
//   `template <class H> void hash_into(H& h) const` (or `void hash_into(DynSink&)
//   const` for a type-erased hash), or a free function `hash_into(H&, const T&)`
//   found by argument-dependent lookup. Integers, bool, enums, strings,
//   optionals, vectors, arrays and spans (length word, then the items), pairs
//   and tuples are built in. Floating-point
//   numbers are deliberately not: hash their bits where the value model says so.
//
// Threads: a `StableHasher` is a plain value owned by one thread. A `LazyHash`
// may be hashed from many threads at once (racing computations store the same
// number); mutating its value needs exclusive access, as any mutation does.
#pragma once

#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace lanyx_utils {

using u128 = unsigned __int128;
using i128 = __int128;

// Builds a 128-bit number from its halves.
constexpr u128 make_u128(uint64_t low, uint64_t high) { return (u128(high) << 64) | low; }
constexpr uint64_t low64(u128 v) { return uint64_t(v); }
constexpr uint64_t high64(u128 v) { return uint64_t(v >> 64); }

// The 32 lowercase hex digits of the number (most significant first).
std::string hex128(u128 v);

// For std::unordered_map keyed by 128-bit hashes: the hash is already uniform.
struct U128Hash {
  size_t operator()(u128 v) const noexcept { return size_t(low64(v) ^ high64(v)); }
};

namespace hash {

// The typed byte rules, shared by every sink. `D` provides
// `void write_bytes(const uint8_t* data, size_t n)`.
template <class D>
class HashSink {
 public:
  void write(const void* data, size_t n) {
    self().write_bytes(static_cast<const uint8_t*>(data), n);
  }
  void write(std::span<const uint8_t> bytes) { write(bytes.data(), bytes.size()); }

  void write_u8(uint8_t v) { self().write_bytes(&v, 1); }
  void write_u16(uint16_t v) { write_le(v); }
  void write_u32(uint32_t v) { write_le(v); }
  void write_u64(uint64_t v) { write_le(v); }
  void write_u128(u128 v) {
    write_le(low64(v));
    write_le(high64(v));
  }
  void write_i8(int8_t v) { write_u8(uint8_t(v)); }
  void write_i16(int16_t v) { write_u16(uint16_t(v)); }
  void write_i32(int32_t v) { write_u32(uint32_t(v)); }
  void write_i64(int64_t v) { write_u64(uint64_t(v)); }
  void write_i128(i128 v) { write_u128(u128(v)); }
  void write_usize(uint64_t v) { write_u64(v); }
  void write_isize(int64_t v) { write_u64(uint64_t(v)); }

  // The UTF-8 bytes and one terminating 0xff byte, so that ("ab", "c") and
  // ("a", "bc") written as two strings differ.
  void write_str(std::string_view s) {
    write(s.data(), s.size());
    write_u8(0xff);
  }

  // An enum variant's index, 0 for the first variant.
  void write_discriminant(uint64_t index) { write_usize(index); }

 protected:
  HashSink() = default;
  ~HashSink() = default;

 private:
  D& self() { return static_cast<D&>(*this); }
  template <class U>
  void write_le(U v) {
    uint8_t b[sizeof(U)];
    if constexpr (std::endian::native == std::endian::little) {
      // One store: byte-wise stores followed by a word load stall the
      // store buffer on the hasher's hot path.
      std::memcpy(b, &v, sizeof(U));
    } else {
      for (size_t i = 0; i < sizeof(U); ++i) b[i] = uint8_t(v >> (8 * i));
    }
    self().write_bytes(b, sizeof(U));
  }
};

// The type-erased sink: dynamic hashes (`Value`, element payloads) take this so
// that they need not be templates; the bytes are those of the wrapped sink.
class DynSink : public HashSink<DynSink> {
 public:
  virtual void write_bytes(const uint8_t* data, size_t n) = 0;

 protected:
  ~DynSink() = default;
};

template <class H>
class DynSinkOf final : public DynSink {
 public:
  explicit DynSinkOf(H& inner) : inner_(inner) {}
  void write_bytes(const uint8_t* data, size_t n) override { inner_.write_bytes(data, n); }

 private:
  H& inner_;
};

// SipHash-1-3, 128-bit output, key (0, 0).
class StableHasher : public HashSink<StableHasher> {
 public:
  StableHasher() = default;

  // Inline: integer writes of a word with an empty tail are the hot path
  // of every structural hash.
  void write_bytes(const uint8_t* data, size_t n) {
    if (n == 8) {
      length_ += 8;
      uint64_t m;
      std::memcpy(&m, data, 8);  // little-endian build (see str.hpp)
      if (ntail_ == 0) {
        compress(m);
      } else {
        // A byte or two written before leaves a tail: the word completes it
        // and its rest becomes the new tail, as the byte-wise path would.
        compress(tail_ | (m << (8 * ntail_)));
        tail_ = m >> (64 - 8 * ntail_);
      }
      return;
    }
    write_slow(data, n);
  }

  // The second 64-bit output word of the 128-bit finalization.
  uint64_t finish() const { return high64(finish128()); }
  // Both output words; the first is the low half.
  u128 finish128() const;

 private:
  static constexpr uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }
  void compress(uint64_t m) {
    v3_ ^= m;
    v0_ += v1_;
    v1_ = rotl(v1_, 13);
    v1_ ^= v0_;
    v0_ = rotl(v0_, 32);
    v2_ += v3_;
    v3_ = rotl(v3_, 16);
    v3_ ^= v2_;
    v0_ += v3_;
    v3_ = rotl(v3_, 21);
    v3_ ^= v0_;
    v2_ += v1_;
    v1_ = rotl(v1_, 17);
    v1_ ^= v2_;
    v2_ = rotl(v2_, 32);
    v0_ ^= m;
  }
  void write_slow(const uint8_t* data, size_t n);

  uint64_t v0_ = 0x736f6d6570736575ULL;
  uint64_t v1_ = 0x646f72616e646f6dULL ^ 0xee;
  uint64_t v2_ = 0x6c7967656e657261ULL;
  uint64_t v3_ = 0x7465646279746573ULL;
  uint64_t length_ = 0;
  uint64_t tail_ = 0;
  size_t ntail_ = 0;
};

template <class H, class T>
void feed(H& h, const T& v);

namespace detail {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsArray : std::false_type {};
template <class T, size_t N>
struct IsArray<std::array<T, N>> : std::true_type {};
template <class T>
struct IsSpan : std::false_type {};
template <class T, size_t N>
struct IsSpan<std::span<T, N>> : std::true_type {};
template <class T>
struct IsPair : std::false_type {};
template <class A, class B>
struct IsPair<std::pair<A, B>> : std::true_type {};
template <class T>
struct IsTuple : std::false_type {};
template <class... Ts>
struct IsTuple<std::tuple<Ts...>> : std::true_type {};

template <class H, class T>
concept HasMemberHash = requires(const T& v, H& h) {
  v.hash_into(h);
};
template <class T>
concept HasDynMemberHash = requires(const T& v, DynSink& h) {
  v.hash_into(h);
};
template <class H, class T>
concept HasFreeHash = requires(const T& v, H& h) {
  hash_into(h, v);
};

template <class H, class T>
void feed_seq(H& h, const T& seq) {
  h.write_usize(uint64_t(seq.size()));
  for (const auto& item : seq) feed(h, item);
}

}  // namespace detail

// Hashes `v` into the sink `h` with the byte rules above.
template <class H, class T>
void feed(H& h, const T& v) {
  using U = std::remove_cvref_t<T>;
  if constexpr (detail::HasMemberHash<H, U>) {
    v.hash_into(h);
  } else if constexpr (detail::HasDynMemberHash<U>) {
    if constexpr (std::is_base_of_v<DynSink, H>) {
      v.hash_into(static_cast<DynSink&>(h));
    } else {
      DynSinkOf<H> dyn(h);
      v.hash_into(static_cast<DynSink&>(dyn));
    }
  } else if constexpr (detail::HasFreeHash<H, U>) {
    hash_into(h, v);
  } else if constexpr (std::is_same_v<U, bool>) {
    h.write_u8(v ? 1 : 0);
  } else if constexpr (std::is_same_v<U, u128>) {
    h.write_u128(v);
  } else if constexpr (std::is_same_v<U, i128>) {
    h.write_i128(v);
  } else if constexpr (std::is_same_v<U, char32_t>) {
    h.write_u32(uint32_t(v));
  } else if constexpr (std::is_enum_v<U>) {
    // Enumerators are expected to be numbered from 0 in declaration order.
    h.write_isize(int64_t(static_cast<std::underlying_type_t<U>>(v)));
  } else if constexpr (std::is_integral_v<U>) {
    if constexpr (sizeof(U) == 1)
      h.write_u8(uint8_t(v));
    else if constexpr (sizeof(U) == 2)
      h.write_u16(uint16_t(v));
    else if constexpr (sizeof(U) == 4)
      h.write_u32(uint32_t(v));
    else
      h.write_u64(uint64_t(v));
  } else if constexpr (std::is_convertible_v<const U&, std::string_view>) {
    h.write_str(std::string_view(v));
  } else if constexpr (detail::IsOptional<U>::value) {
    if (v) {
      h.write_discriminant(1);
      feed(h, *v);
    } else {
      h.write_discriminant(0);
    }
  } else if constexpr (detail::IsVector<U>::value || detail::IsSpan<U>::value ||
                       detail::IsArray<U>::value) {
    detail::feed_seq(h, v);
  } else if constexpr (detail::IsPair<U>::value) {
    feed(h, v.first);
    feed(h, v.second);
  } else if constexpr (detail::IsTuple<U>::value) {
    std::apply([&](const auto&... items) { (feed(h, items), ...); }, v);
  } else {
    static_assert(sizeof(U) == 0, "type has no stable hash: give it hash_into");
  }
}

// Hashes several values in order.
template <class H, class... Ts>
void feed_all(H& h, const Ts&... vs) {
  (feed(h, vs), ...);
}

// The 128-bit stable hash of a value.
template <class T>
u128 hash128(const T& v) {
  StableHasher h;
  feed(h, v);
  return h.finish128();
}

// A value with a lazily computed, cached 128-bit hash. The cache is a 16-byte
// cell plus a ready flag published with release ordering after the bytes are
// stored, so readers never see a torn value; a hash of 0 means "not computed"
// and is recomputed on every use, as it must be for values that happen to hash
// to 0.
template <class T>
class LazyHash {
 public:
  LazyHash() : value_() {}
  LazyHash(T value) : value_(std::move(value)) {}  // NOLINT: implicit by design
  LazyHash(const LazyHash& other) : value_(other.value_) { copy_cache(other); }
  LazyHash(LazyHash&& other) noexcept : value_(std::move(other.value_)) {
    copy_cache(other);
    other.reset();
  }
  LazyHash& operator=(const LazyHash& other) {
    if (this != &other) {
      value_ = other.value_;
      copy_cache(other);
    }
    return *this;
  }
  LazyHash& operator=(LazyHash&& other) noexcept {
    if (this != &other) {
      value_ = std::move(other.value_);
      copy_cache(other);
      other.reset();
    }
    return *this;
  }

  const T& get() const { return value_; }
  const T& operator*() const { return value_; }
  const T* operator->() const { return &value_; }

  // Mutable access clears the cache first: every change invalidates it.
  T& get_mut() {
    reset();
    return value_;
  }
  T into_inner() && { return std::move(value_); }

  // The cached hash, computed on first use.
  u128 hash() const {
    if (ready_.load(std::memory_order_acquire)) {
      return make_u128(low_.load(std::memory_order_relaxed), high_.load(std::memory_order_relaxed));
    }
    u128 h = hash128(value_);
    if (h != 0) {
      low_.store(low64(h), std::memory_order_relaxed);
      high_.store(high64(h), std::memory_order_relaxed);
      ready_.store(true, std::memory_order_release);
    }
    return h;
  }

  // Another hasher sees only the 16 bytes of the cached hash.
  template <class H>
  void hash_into(H& h) const {
    h.write_u128(hash());
  }

  friend bool operator==(const LazyHash& a, const LazyHash& b) { return a.value_ == b.value_; }

 private:
  void reset() {
    ready_.store(false, std::memory_order_relaxed);
    low_.store(0, std::memory_order_relaxed);
    high_.store(0, std::memory_order_relaxed);
  }
  void copy_cache(const LazyHash& other) {
    if (other.ready_.load(std::memory_order_acquire)) {
      low_.store(other.low_.load(std::memory_order_relaxed), std::memory_order_relaxed);
      high_.store(other.high_.load(std::memory_order_relaxed), std::memory_order_relaxed);
      ready_.store(true, std::memory_order_release);
    } else {
      reset();
    }
  }

  mutable std::atomic<uint64_t> low_{0};
  mutable std::atomic<uint64_t> high_{0};
  mutable std::atomic<bool> ready_{false};
  T value_;
};

}  // namespace hash

// The hash layout of a style entry. The style types themselves belong to the
// content model; these writers fix the byte order so that every caller (style
// lists, realization, memo keys) agrees on it.
namespace style_hash {

enum class StyleKind : uint64_t { Property = 0, Recipe = 1, Revocation = 2 };
enum class TransformKind : uint64_t { Content = 0, Func = 1, Style = 2 };

// A property: element identity, field index, value, span, liftable, outside.
template <class H, class V>
void property(H& h, uint64_t element_id, uint8_t field, const V& value, uint64_t span,
              bool liftable, bool outside) {
  h.write_discriminant(uint64_t(StyleKind::Property));
  h.write_u64(element_id);
  h.write_u8(field);
  hash::feed(h, value);
  h.write_u64(span);
  h.write_u8(liftable);
  h.write_u8(outside);
}

// A recipe: optional selector, transformation, span, outside. `selector` is
// called with the sink only when `has_selector`; `payload` writes what follows
// the transformation's discriminant (the content's hash; the function's hash
// and span; or the entry count and each entry's cached hash, which feeding a
// vector of `LazyHash` entries produces).
template <class H, class SelectorFn, class PayloadFn>
void recipe(H& h, bool has_selector, SelectorFn&& selector, TransformKind kind, PayloadFn&& payload,
            uint64_t span, bool outside) {
  h.write_discriminant(uint64_t(StyleKind::Recipe));
  if (has_selector) {
    h.write_discriminant(1);
    selector(h);
  } else {
    h.write_discriminant(0);
  }
  h.write_discriminant(uint64_t(kind));
  payload(h);
  h.write_u64(span);
  h.write_u8(outside);
}

// A revocation: the recipe index it revokes.
template <class H>
void revocation(H& h, uint64_t recipe_index) {
  h.write_discriminant(uint64_t(StyleKind::Revocation));
  h.write_u64(recipe_index);
}

}  // namespace style_hash

}  // namespace lanyx_utils
