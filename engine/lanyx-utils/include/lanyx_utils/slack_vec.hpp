// `SlackVec<T>`: a vector with free room at both ends.
//
// The items lie side by side as in a std::vector, and the storage keeps free
// slots before the first item as well as after the last, so that adding at
// the front is amortised constant time like adding at the back: a sequence
// built by putting each new piece before the others grows by one slot a step,
// not by moving everything it holds.
//
// Growth: when one end runs out of room, the new storage holds at least twice
// the items, the end that ran out gets at least half of the free room and the
// other end keeps the room it had, up to the other half. Appending alone never
// leaves room in front, so such a vector costs what a std::vector costs.
// `capacity()` counts the slots from the first item to the end of the
// storage: what the vector can hold by appending without moving.
#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace lanyx_utils {

template <class T>
class SlackVec {
 public:
  using value_type = T;
  using size_type = size_t;
  using reference = T&;
  using const_reference = const T&;
  using iterator = T*;
  using const_iterator = const T*;

  SlackVec() noexcept = default;
  SlackVec(std::initializer_list<T> items) { append_copies(items.begin(), items.end()); }
  SlackVec(std::vector<T>&& items) {  // NOLINT: taken over implicitly, as the vector it replaces
    reserve(items.size());
    for (T& item : items) emplace_back(std::move(item));
  }
  SlackVec(const std::vector<T>& items) { append_copies(items.begin(), items.end()); }  // NOLINT: as above
  template <class It>
  SlackVec(It first, It last) {
    append_copies(first, last);
  }
  SlackVec(const SlackVec& other) { append_copies(other.begin(), other.end()); }
  SlackVec(SlackVec&& other) noexcept
      : buf_(std::exchange(other.buf_, nullptr)),
        cap_(std::exchange(other.cap_, 0)),
        head_(std::exchange(other.head_, 0)),
        len_(std::exchange(other.len_, 0)) {}
  SlackVec& operator=(const SlackVec& other) {
    if (this != &other) {
      SlackVec copy(other);
      swap(copy);
    }
    return *this;
  }
  SlackVec& operator=(SlackVec&& other) noexcept {
    if (this != &other) {
      SlackVec taken(std::move(other));
      swap(taken);
    }
    return *this;
  }
  ~SlackVec() { free_all(); }

  void swap(SlackVec& other) noexcept {
    std::swap(buf_, other.buf_);
    std::swap(cap_, other.cap_);
    std::swap(head_, other.head_);
    std::swap(len_, other.len_);
  }
  friend void swap(SlackVec& a, SlackVec& b) noexcept { a.swap(b); }

  size_t size() const noexcept { return len_; }
  bool empty() const noexcept { return len_ == 0; }
  size_t capacity() const noexcept { return cap_ - head_; }
  // The free slots before the first item.
  size_t front_room() const noexcept { return head_; }
  T* data() noexcept { return buf_ ? buf_ + head_ : nullptr; }
  const T* data() const noexcept { return buf_ ? buf_ + head_ : nullptr; }
  T* begin() noexcept { return data(); }
  T* end() noexcept { return data() + len_; }
  const T* begin() const noexcept { return data(); }
  const T* end() const noexcept { return data() + len_; }
  T& operator[](size_t i) noexcept { return data()[i]; }
  const T& operator[](size_t i) const noexcept { return data()[i]; }
  T& front() noexcept { return data()[0]; }
  const T& front() const noexcept { return data()[0]; }
  T& back() noexcept { return data()[len_ - 1]; }
  const T& back() const noexcept { return data()[len_ - 1]; }

  // Room for `n` items from the first one on, without moving them again.
  void reserve(size_t n) {
    if (n > capacity()) regrow(head_, n - len_);
  }

  void push_back(T item) { emplace_back(std::move(item)); }
  template <class... Args>
  T& emplace_back(Args&&... args) {
    // Built aside first: the arguments may be items of this vector.
    T item(std::forward<Args>(args)...);
    if (head_ + len_ == cap_) grow_back(1);
    T* slot = new (buf_ + head_ + len_) T(std::move(item));
    ++len_;
    return *slot;
  }
  void push_front(T item) {
    if (head_ == 0) grow_front(1);
    new (buf_ + head_ - 1) T(std::move(item));
    --head_;
    ++len_;
  }
  void pop_back() {
    --len_;
    buf_[head_ + len_].~T();
  }
  void clear() noexcept {
    std::destroy(begin(), end());
    len_ = 0;
    head_ = 0;
  }

  // Inserts before `pos`: at either end in amortised constant time per item,
  // elsewhere by moving the items after `pos` back. A range must not be this
  // vector's own items.
  T* insert(const T* pos, T item) {
    size_t at = size_t(pos - begin());
    if (at == 0 && len_ > 0) {
      push_front(std::move(item));
    } else if (at == len_) {
      push_back(std::move(item));
    } else {
      push_back(std::move(item));
      std::rotate(begin() + at, end() - 1, end());
    }
    return begin() + at;
  }
  template <class It>
  T* insert(const T* pos, It first, It last) {
    size_t at = size_t(pos - begin());
    size_t n = size_t(std::distance(first, last));
    if (n == 0) return begin() + at;
    if (at == len_) {
      if (cap_ - head_ - len_ < n) grow_back(n);
      for (; first != last; ++first) {
        new (buf_ + head_ + len_) T(*first);
        ++len_;
      }
    } else if (at == 0) {
      if (head_ < n) grow_front(n);
      T* slot = buf_ + head_ - n;
      for (size_t i = 0; i < n; ++i, ++first) {
        new (slot + i) T(*first);
      }
      head_ -= n;
      len_ += n;
    } else {
      size_t old = len_;
      insert(end(), first, last);
      std::rotate(begin() + at, begin() + old, end());
    }
    return begin() + at;
  }
  T* erase(const T* pos) {
    size_t at = size_t(pos - begin());
    std::move(begin() + at + 1, end(), begin() + at);
    pop_back();
    return begin() + at;
  }

  friend bool operator==(const SlackVec& a, const SlackVec& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  template <class It>
  void append_copies(It first, It last) {
    if constexpr (std::is_base_of_v<std::forward_iterator_tag, typename std::iterator_traits<It>::iterator_category>) {
      reserve(size_t(std::distance(first, last)));
    }
    for (; first != last; ++first) emplace_back(*first);
  }

  void grow_back(size_t more) {
    size_t spare = std::max({len_ + more, 2 * len_, size_t(4)}) - len_;
    size_t front = std::min({head_, spare / 2, spare - more});
    regrow(front, spare - front);
  }
  void grow_front(size_t more) {
    size_t spare = std::max({len_ + more, 2 * len_, size_t(4)}) - len_;
    size_t back = std::min({cap_ - head_ - len_, spare / 2, spare - more});
    regrow(spare - back, back);
  }
  // New storage with `front` free slots, the items, then `back` free slots.
  void regrow(size_t front, size_t back) {
    size_t cap = front + len_ + back;
    T* fresh = static_cast<T*>(::operator new(cap * sizeof(T), std::align_val_t(alignof(T))));
    if (buf_) {
      std::uninitialized_move(begin(), end(), fresh + front);
      std::destroy(begin(), end());
      ::operator delete(buf_, std::align_val_t(alignof(T)));
    }
    buf_ = fresh;
    cap_ = cap;
    head_ = front;
  }
  void free_all() noexcept {
    if (!buf_) return;
    std::destroy(begin(), end());
    ::operator delete(buf_, std::align_val_t(alignof(T)));
    buf_ = nullptr;
  }

  T* buf_ = nullptr;
  size_t cap_ = 0;
  size_t head_ = 0;
  size_t len_ = 0;
};

}  // namespace lanyx_utils
