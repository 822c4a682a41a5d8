// `Str`: the engine's shared UTF-8 string, 16 bytes.
//
// Texts of up to 15 bytes live inline in the value and never allocate; longer
// texts live in one reference-counted buffer shared by every copy. Copying a
// `Str` never copies bytes. Changing a shared buffer copies it first; appending
// to a buffer this value holds alone grows it in place.
//
// Layout (little-endian): bytes 0-14 hold inline text and byte 15 its length
// (0-15); a heap string has 0x80 in byte 15, the buffer pointer in bytes 0-7 and
// the length in bytes 8-14. The buffer holds an atomic count and its capacity,
// 32 bits each (a long document's pages keep millions of texts, so the header
// is kept to 8 bytes; a text of 4 GiB or more is an internal error), then the
// bytes. The text is not NUL-terminated.
//
// `Str` does not check UTF-8: callers build it from valid text (the lexer, the
// library's conversions), and every operation here works on bytes, so valid
// input stays valid. Equality and ordering are byte-wise. Copies may be shared
// between threads; a single `Str` is mutated by one thread at a time.
#pragma once

#include <atomic>
#include <bit>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

#include "lanyx_utils/rc.hpp"

namespace lanyx_utils {

class Str {
 public:
  static constexpr size_t kInlineCapacity = 15;

  Str() noexcept { std::memset(bytes_, 0, sizeof bytes_); }
  Str(std::string_view text);                                    // NOLINT: implicit by design
  Str(const char* text) : Str(std::string_view(text)) {}         // NOLINT
  Str(const std::string& text) : Str(std::string_view(text)) {}  // NOLINT
  Str(const Str& other) noexcept;
  Str(Str&& other) noexcept;
  Str& operator=(const Str& other) noexcept;
  Str& operator=(Str&& other) noexcept;
  ~Str() { release(); }

  size_t size() const noexcept { return is_inline() ? bytes_[15] : heap_len(); }
  bool empty() const noexcept { return size() == 0; }
  const char* data() const noexcept {
    return is_inline() ? reinterpret_cast<const char*>(bytes_) : heap_buf()->chars();
  }
  std::string_view view() const noexcept { return {data(), size()}; }
  operator std::string_view() const noexcept { return view(); }  // NOLINT
  std::string to_string() const { return std::string(view()); }
  const char* begin() const noexcept { return data(); }
  const char* end() const noexcept { return data() + size(); }

  // Whether the text is stored inline (no allocation).
  bool is_inline() const noexcept { return (bytes_[15] & 0x80) == 0; }
  // Whether this value holds its heap buffer alone (false for inline texts).
  bool is_unique() const noexcept;

  // Appends in place when the buffer is not shared, else copies first.
  Str& append(std::string_view more);
  Str& operator+=(std::string_view more) { return append(more); }
  Str& push(char c) { return append(std::string_view(&c, 1)); }
  friend Str operator+(Str left, std::string_view right) { return std::move(left.append(right)); }
  void clear() noexcept;

  friend bool operator==(const Str& a, const Str& b) noexcept { return a.view() == b.view(); }
  template <class T>
  requires(std::is_convertible_v<const T&, std::string_view> && !std::is_same_v<T, Str>) friend bool
  operator==(const Str& a, const T& b) noexcept {
    return a.view() == std::string_view(b);
  }
  friend std::strong_ordering operator<=>(const Str& a, const Str& b) noexcept {
    return a.view() <=> b.view();
  }
  template <class T>
  requires(std::is_convertible_v<const T&, std::string_view> &&
           !std::is_same_v<T, Str>) friend std::strong_ordering
  operator<=>(const Str& a, const T& b) noexcept {
    return a.view() <=> std::string_view(b);
  }

  // Stable hash: the text with `write_str`.
  template <class H>
  void hash_into(H& h) const {
    h.write_str(view());
  }

 private:
  struct Buf;
  static_assert(std::endian::native == std::endian::little, "Str's layout assumes little-endian");
  static constexpr uint64_t kHeapTag = uint64_t(0x80) << 56;

  Buf* heap_buf() const noexcept {
    Buf* b;
    std::memcpy(&b, bytes_, sizeof b);
    return b;
  }
  size_t heap_len() const noexcept {
    uint64_t w;
    std::memcpy(&w, bytes_ + 8, sizeof w);
    return size_t(w & ~kHeapTag);
  }
  void set_heap(Buf* buf, size_t len) noexcept;
  void set_inline(const char* text, size_t len) noexcept;
  void retain() const noexcept;
  void release() noexcept;

  alignas(8) unsigned char bytes_[16];

  struct Buf {
    CompactRefCount count;
    uint32_t capacity = 0;
    char* chars() noexcept { return reinterpret_cast<char*>(this + 1); }
    static constexpr size_t kMaxCapacity = UINT32_MAX;
    static Buf* alloc(size_t capacity);
  };
  static_assert(sizeof(Buf) == 8);
};

static_assert(sizeof(Str) == 16);

// Appends the UTF-8 encoding of a scalar value.
void push_utf8(std::string& out, char32_t c);

}  // namespace lanyx_utils

template <>
struct std::hash<lanyx_utils::Str> {
  size_t operator()(const lanyx_utils::Str& s) const noexcept {
    return std::hash<std::string_view>()(s.view());
  }
};
