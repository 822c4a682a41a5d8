// `CowVec<T>`: a shared, copy-on-write vector in one pointer.
//
// The handle is a single pointer to one allocation holding an atomic count, the
// length, the capacity and the items; the empty vector is a null pointer and
// allocates nothing. Copies share the allocation. Every mutating operation first
// makes the storage exclusive: when the count is above 1 the items are copied
// into new storage owned by this handle alone, otherwise they change in place.
// The uniqueness test is an acquire load (see rc.hpp for the counting rules).
//
// Reading through a shared handle is safe from any number of threads; a single
// handle is mutated by one thread at a time. `into_vector()` moves the items out
// when the handle is unique (the value model's destructors use this to unpack
// deeply nested arrays into a work list instead of recursing).
//
// Stable hash: the item count as 8 bytes, then each item, like std::vector.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "lanyx_utils/hash.hpp"
#include "lanyx_utils/rc.hpp"

namespace lanyx_utils {

template <class T>
class CowVec {
 public:
  using value_type = T;
  using const_iterator = const T*;

  CowVec() noexcept = default;
  CowVec(std::initializer_list<T> items) { assign_copy(items.begin(), items.size()); }
  explicit CowVec(std::vector<T> items) {
    if (items.empty()) return;
    head_ = allocate(items.size());
    for (auto& item : items) push_unchecked(std::move(item));
  }
  template <class It>
  CowVec(It first, It last) {
    for (; first != last; ++first) push_back(*first);
  }

  CowVec(const CowVec& other) noexcept : head_(other.head_) { retain(); }
  CowVec(CowVec&& other) noexcept : head_(std::exchange(other.head_, nullptr)) {}
  CowVec& operator=(const CowVec& other) noexcept {
    if (head_ != other.head_) {
      other.retain();
      release();
      head_ = other.head_;
    }
    return *this;
  }
  CowVec& operator=(CowVec&& other) noexcept {
    if (this != &other) {
      release();
      head_ = std::exchange(other.head_, nullptr);
    }
    return *this;
  }
  ~CowVec() { release(); }

  size_t size() const noexcept { return head_ ? head_->len : 0; }
  bool empty() const noexcept { return size() == 0; }
  size_t capacity() const noexcept { return head_ ? head_->cap : 0; }
  const T* data() const noexcept { return head_ ? items(head_) : nullptr; }
  const T* begin() const noexcept { return data(); }
  const T* end() const noexcept { return data() + size(); }
  const T& operator[](size_t i) const noexcept { return data()[i]; }
  const T& front() const noexcept { return data()[0]; }
  const T& back() const noexcept { return data()[size() - 1]; }
  std::span<const T> as_span() const noexcept { return {data(), size()}; }

  // True for the empty vector and for storage held by this handle alone.
  bool is_unique() const noexcept { return !head_ || head_->count.is_unique(); }
  // Whether two handles share storage.
  friend bool ptr_eq(const CowVec& a, const CowVec& b) noexcept { return a.head_ == b.head_; }

  // Mutable view of the items, copying them first if shared.
  std::span<T> make_mut() {
    make_unique(capacity());
    return {head_ ? items(head_) : nullptr, size()};
  }
  T& mut_at(size_t i) { return make_mut()[i]; }

  void reserve(size_t n) {
    if (n > capacity() || !is_unique()) make_unique(std::max(n, capacity()));
  }
  void push_back(T item) {
    grow_for(size() + 1);
    push_unchecked(std::move(item));
  }
  template <class... Args>
  T& emplace_back(Args&&... args) {
    grow_for(size() + 1);
    T* slot = items(head_) + head_->len;
    new (slot) T(std::forward<Args>(args)...);
    ++head_->len;
    return *slot;
  }
  // Removes and returns the last item (the vector must not be empty).
  T pop_back() {
    make_unique(capacity());
    T* last = items(head_) + head_->len - 1;
    T out = std::move(*last);
    last->~T();
    --head_->len;
    return out;
  }
  // Inserts before position `at` (0..size), shifting later items back.
  void insert(size_t at, T item) {
    grow_for(size() + 1);
    T* base = items(head_);
    size_t len = head_->len;
    if (at == len) {
      push_unchecked(std::move(item));
      return;
    }
    new (base + len) T(std::move(base[len - 1]));
    for (size_t i = len - 1; i > at; --i) base[i] = std::move(base[i - 1]);
    base[at] = std::move(item);
    ++head_->len;
  }
  // Removes and returns the item at `at`, shifting later items forward.
  T remove(size_t at) {
    make_unique(capacity());
    T* base = items(head_);
    T out = std::move(base[at]);
    for (size_t i = at + 1; i < head_->len; ++i) base[i - 1] = std::move(base[i]);
    base[head_->len - 1].~T();
    --head_->len;
    return out;
  }
  void truncate(size_t n) {
    if (n >= size()) return;
    make_unique(capacity());
    while (head_->len > n) items(head_)[--head_->len].~T();
  }
  void resize(size_t n, const T& fill = T()) {
    if (n <= size()) return truncate(n);
    T item = fill;  // `fill` may live in this vector's storage, which may move
    grow_for(n);
    while (head_->len < n) push_unchecked(T(item));
  }
  void clear() noexcept {
    release();
    head_ = nullptr;
  }
  void extend(std::span<const T> more) {
    if (more.empty()) return;
    if (head_ && more.data() >= begin() && more.data() < end()) {
      // Extending with our own items: copy them before the storage moves.
      std::vector<T> copy(more.begin(), more.end());
      extend(std::span<const T>(copy));
      return;
    }
    grow_for(size() + more.size());
    for (const T& item : more) push_unchecked(T(item));
  }

  // Consumes the handle: moves the items out if unique, else copies them.
  std::vector<T> into_vector() && {
    std::vector<T> out;
    if (!head_) return out;
    out.reserve(head_->len);
    if (is_unique()) {
      for (size_t i = 0; i < head_->len; ++i) out.push_back(std::move(items(head_)[i]));
    } else {
      out.assign(begin(), end());
    }
    clear();
    return out;
  }

  friend bool operator==(const CowVec& a, const CowVec& b) {
    if (a.head_ == b.head_) return true;
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

  template <class H>
  void hash_into(H& h) const {
    h.write_usize(uint64_t(size()));
    for (const T& item : *this) hash::feed(h, item);
  }

 private:
  struct Head {
    RefCount count;
    size_t len;
    size_t cap;
  };
  static constexpr size_t kAlign = alignof(Head) > alignof(T) ? alignof(Head) : alignof(T);
  static constexpr size_t kItemsOffset = (sizeof(Head) + alignof(T) - 1) / alignof(T) * alignof(T);

  static T* items(Head* h) noexcept {
    return std::launder(reinterpret_cast<T*>(reinterpret_cast<unsigned char*>(h) + kItemsOffset));
  }
  static Head* allocate(size_t cap) {
    void* mem = ::operator new(kItemsOffset + cap * sizeof(T), std::align_val_t(kAlign));
    Head* h = new (mem) Head;
    h->len = 0;
    h->cap = cap;
    return h;
  }
  static void destroy(Head* h) noexcept {
    T* base = items(h);
    for (size_t i = 0; i < h->len; ++i) base[i].~T();
    h->~Head();
    ::operator delete(h, std::align_val_t(kAlign));
  }
  void retain() const noexcept {
    if (head_) head_->count.retain();
  }
  void release() noexcept {
    if (head_ && head_->count.release()) destroy(head_);
  }
  void push_unchecked(T item) {
    new (items(head_) + head_->len) T(std::move(item));
    ++head_->len;
  }
  void assign_copy(const T* src, size_t n) {
    if (n == 0) return;
    head_ = allocate(n);
    for (size_t i = 0; i < n; ++i) push_unchecked(T(src[i]));
  }
  void grow_for(size_t needed) {
    if (needed <= capacity() && is_unique()) return;
    size_t cap = capacity();
    if (needed > cap) cap = std::max({needed, cap * 2, size_t(4)});
    make_unique(cap);
  }
  // Ensures exclusive storage with at least `cap` slots (never shrinks below
  // the length): in place when unique and large enough, else a fresh
  // allocation that moves (unique) or copies (shared) the items.
  void make_unique(size_t cap) {
    if (!head_) {
      if (cap) head_ = allocate(cap);
      return;
    }
    bool unique = is_unique();
    if (unique && cap <= head_->cap) return;
    cap = std::max(cap, head_->len);
    Head* fresh = allocate(cap);
    T* src = items(head_);
    T* dst = items(fresh);
    for (size_t i = 0; i < head_->len; ++i) {
      if (unique)
        new (dst + i) T(std::move(src[i]));
      else
        new (dst + i) T(src[i]);
      ++fresh->len;
    }
    release();
    head_ = fresh;
  }

  Head* head_ = nullptr;
};

}  // namespace lanyx_utils
