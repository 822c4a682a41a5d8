// `Shared` and `Arc<T>`: the count of polymorphic shared objects.
//
// Boxed script objects (`Bounds`), content boxes, closures and the other
// payloads whose concrete type lives in another part of the library share one
// intrusive atomic count in a common base, so a handle is one pointer whatever
// the concrete type. Counting follows `lanyx_utils::Rc`: relaxed increments,
// release decrements with an acquire fence before deletion, acquire load for
// the uniqueness test. Objects behind an `Arc` are immutable unless the
// handle is unique.
#pragma once

#include <atomic>
#include <cstddef>
#include <utility>

#include "lanyx_utils/rc.hpp"

namespace lanyx_library::foundations {

class Shared {
 public:
  Shared() = default;
  Shared(const Shared&) : count_(1) {}
  Shared& operator=(const Shared&) { return *this; }
  virtual ~Shared() = default;

  void retain() const noexcept { count_.fetch_add(1, std::memory_order_relaxed); }
  void release() const noexcept {
    if (count_.fetch_sub(1, std::memory_order_release) == 1) {
      lanyx_utils::acquire_last(count_);
      delete this;
    }
  }
  bool is_unique() const noexcept { return count_.load(std::memory_order_acquire) == 1; }

 private:
  mutable std::atomic<size_t> count_{1};
};

template <class T>
class Arc {
 public:
  Arc() noexcept = default;
  // Adopts a freshly made object (count 1).
  explicit Arc(T* adopted) noexcept : p_(adopted) {}
  template <class... A>
  static Arc make(A&&... args) {
    return Arc(new T(std::forward<A>(args)...));
  }
  template <class U>
  Arc(const Arc<U>& o) noexcept : p_(o.get()) {  // NOLINT: upcast
    if (p_) p_->retain();
  }
  Arc(const Arc& o) noexcept : p_(o.p_) {
    if (p_) p_->retain();
  }
  Arc(Arc&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  Arc& operator=(Arc o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~Arc() {
    if (p_) p_->release();
  }

  T* get() const noexcept { return p_; }
  T& operator*() const noexcept { return *p_; }
  T* operator->() const noexcept { return p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  bool is_unique() const noexcept { return p_ && p_->is_unique(); }
  friend bool ptr_eq(const Arc& a, const Arc& b) noexcept { return a.p_ == b.p_; }

 private:
  T* p_ = nullptr;
};

}  // namespace lanyx_library::foundations
