#include "lanyx_utils/str.hpp"

#include <algorithm>
#include <atomic>
#include <new>

#include "lanyx_utils/memo_heap.hpp"
#include "lanyx_utils/panic.hpp"

namespace lanyx_utils {

// Text outlives the data it is read from (lanyx_utils/memo_heap.hpp).
Str::Buf* Str::Buf::alloc(size_t capacity) {
  if (capacity > kMaxCapacity) panic("a text of 4 GiB or more");
  void* mem = memo::heap::allocate_lasting(sizeof(Buf) + capacity);
  Buf* b = new (mem) Buf;
  b->capacity = uint32_t(capacity);
  return b;
}

void Str::set_heap(Buf* buf, size_t len) noexcept {
  std::memcpy(bytes_, &buf, sizeof buf);
  uint64_t w = uint64_t(len) | kHeapTag;
  std::memcpy(bytes_ + 8, &w, sizeof w);
}

void Str::set_inline(const char* text, size_t len) noexcept {
  std::memset(bytes_, 0, sizeof bytes_);
  if (len) std::memcpy(bytes_, text, len);
  bytes_[15] = static_cast<unsigned char>(len);
}

Str::Str(std::string_view text) {
  if (text.size() <= kInlineCapacity) {
    set_inline(text.data(), text.size());
    return;
  }
  Buf* b = Buf::alloc(text.size());
  std::memcpy(b->chars(), text.data(), text.size());
  set_heap(b, text.size());
}

Str::Str(const Str& other) noexcept {
  std::memcpy(bytes_, other.bytes_, sizeof bytes_);
  retain();
}

Str::Str(Str&& other) noexcept {
  std::memcpy(bytes_, other.bytes_, sizeof bytes_);
  std::memset(other.bytes_, 0, sizeof other.bytes_);
}

Str& Str::operator=(const Str& other) noexcept {
  if (this != &other) {
    other.retain();
    release();
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
  }
  return *this;
}

Str& Str::operator=(Str&& other) noexcept {
  if (this != &other) {
    release();
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    std::memset(other.bytes_, 0, sizeof other.bytes_);
  }
  return *this;
}

bool Str::is_unique() const noexcept { return !is_inline() && heap_buf()->count.is_unique(); }

void Str::retain() const noexcept {
  if (!is_inline()) heap_buf()->count.retain();
}

void Str::release() noexcept {
  if (is_inline()) return;
  Buf* b = heap_buf();
  if (b->count.release()) {
    b->~Buf();
    ::operator delete(b);
  }
}

Str& Str::append(std::string_view more) {
  if (more.empty()) return *this;
  size_t len = size();
  size_t total = len + more.size();
  if (is_inline() && total <= kInlineCapacity) {
    std::memcpy(bytes_ + len, more.data(), more.size());
    bytes_[15] = static_cast<unsigned char>(total);
    return *this;
  }
  if (is_unique() && heap_buf()->capacity >= total) {
    // `more` may point into this very buffer; it lies below `len`, so the
    // regions do not overlap.
    std::memcpy(heap_buf()->chars() + len, more.data(), more.size());
    set_heap(heap_buf(), total);
    return *this;
  }
  // Grow from the length needed, not from the old capacity: copying a shared
  // buffer must not double a capacity that was never used, or a string that is
  // copied before every append asks for 2^n bytes. Half again as much room
  // keeps appends to a string held alone amortised constant time.
  size_t cap = std::max(total + total / 2, size_t(32));
  if (cap > Buf::kMaxCapacity) cap = std::max(total, Buf::kMaxCapacity);
  Buf* b = Buf::alloc(cap);
  std::memcpy(b->chars(), data(), len);
  std::memcpy(b->chars() + len, more.data(), more.size());
  release();
  set_heap(b, total);
  return *this;
}

void Str::clear() noexcept {
  release();
  std::memset(bytes_, 0, sizeof bytes_);
}

void push_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

}  // namespace lanyx_utils
