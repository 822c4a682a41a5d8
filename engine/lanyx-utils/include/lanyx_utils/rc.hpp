// The engine's one reference count.
//
// `Rc<T>` owns a heap box holding an atomic count and a `T`. Copies share the box;
// the last one to go destroys the value. Shared values are immutable: a holder
// that wants to change one calls `make_mut()`, which mutates in place only when
// the count is 1 and otherwise clones the value into a box of its own first
// (copy on write). The uniqueness test is an acquire load of the count, so a
// holder that sees 1 also sees every write made through handles already dropped.
//
// Counting (`RefCount` and `CompactRefCount`, shared by `Str`, `CowVec`, glyph
// lists and any hand-made shared box such as content): increments are
// relaxed, decrements release, and the thread that drops the count to 0
// issues an acquire fence before destroying the value (`acquire_last`; an
// acquire load of the count under ThreadSanitizer).
// `Rc<T>` is not polymorphic: a box holds exactly a `T`. Payloads of several
// kinds behind one handle use a hand-written table of operations in the box
// (as content does) with an embedded `RefCount`.
// Handles may be copied and dropped on any thread; the value itself is only
// read through shared handles.
//
// An `Rc` may be empty (default-constructed or moved from); dereferencing an
// empty one is a bug. Values never form cycles, so counting alone frees them.
#pragma once

#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "lanyx_utils/hash.hpp"

namespace lanyx_utils {

// ThreadSanitizer does not model fences, and would report the destruction
// that follows as racing with the other threads' last uses.
#if defined(__SANITIZE_THREAD__)
#define LANYX_UTILS_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define LANYX_UTILS_TSAN 1
#endif
#endif

// Called by the thread whose release decrement of `count` took it to zero,
// before it destroys what the count kept: orders every other thread's use
// before the destruction. A fence, or under ThreadSanitizer an acquire load
// of the count itself, which gives the same order in a form it sees.
template <class T>
inline void acquire_last([[maybe_unused]] const std::atomic<T>& count) noexcept {
#ifdef LANYX_UTILS_TSAN
  (void)count.load(std::memory_order_acquire);
#else
  std::atomic_thread_fence(std::memory_order_acquire);
#endif
}

// The counting rules, written once: embed one in any shared allocation
// (`Rc`, `Str`, `CowVec` and hand-made boxes such as content use it). A new
// count is 1. `RefCount` counts in a word. `CompactRefCount` counts in 32
// bits, for a box made by the million whose header has no word to spare: a
// count that leaves the range a real one can have (past 2^31, some 16 GiB of
// handles) is set to the middle of the range beyond it and stays there,
// never reaching zero again. The box is then kept for good, and no number of
// racing increments and decrements can wrap the count round to a box freed
// under its holders. (A word never gets that far.)
template <class N>
class BasicRefCount {
 public:
  BasicRefCount() noexcept = default;
  BasicRefCount(const BasicRefCount&) = delete;
  BasicRefCount& operator=(const BasicRefCount&) = delete;

  static constexpr bool kSaturates = sizeof(N) < sizeof(size_t);
  static constexpr N kSaturated = N(3) << (8 * sizeof(N) - 2);

  void retain() noexcept {
    N before = n_.fetch_add(1, std::memory_order_relaxed);
    if constexpr (kSaturates) {
      if (before >= kLimit) n_.store(kSaturated, std::memory_order_relaxed);
    }
  }
  // Drops one reference; true when it was the last, in which case the caller
  // destroys the allocation (the acquire fence has been issued).
  [[nodiscard]] bool release() noexcept {
    N before = n_.fetch_sub(1, std::memory_order_release);
    if (before == 1) {
      acquire_last(n_);
      return true;
    }
    if constexpr (kSaturates) {
      if (before > kLimit) n_.store(kSaturated, std::memory_order_relaxed);
    }
    return false;
  }
  bool is_unique() const noexcept { return n_.load(std::memory_order_acquire) == 1; }
  // For tests and diagnostics only; may be stale.
  size_t load_relaxed() const noexcept { return n_.load(std::memory_order_relaxed); }
  // For tests only: a count that starts at `n`.
  explicit BasicRefCount(N n) noexcept : n_(n) {}

 private:
  static constexpr N kLimit = N(1) << (8 * sizeof(N) - 1);
  std::atomic<N> n_{1};
};
using RefCount = BasicRefCount<size_t>;
using CompactRefCount = BasicRefCount<uint32_t>;

template <class T>
class FlaggedRc;

template <class T>
class Rc {
 public:
  Rc() noexcept = default;
  explicit Rc(T value) : box_(new Box{std::move(value)}) {}
  template <class... Args>
  static Rc make(Args&&... args) {
    Rc r;
    r.box_ = new Box(std::in_place, std::forward<Args>(args)...);
    return r;
  }

  Rc(const Rc& other) noexcept : box_(other.box_) { retain(); }
  Rc(Rc&& other) noexcept : box_(std::exchange(other.box_, nullptr)) {}
  Rc& operator=(const Rc& other) noexcept {
    if (box_ != other.box_) {
      other.retain();
      release();
      box_ = other.box_;
    }
    return *this;
  }
  Rc& operator=(Rc&& other) noexcept {
    if (this != &other) {
      release();
      box_ = std::exchange(other.box_, nullptr);
    }
    return *this;
  }
  ~Rc() { release(); }

  explicit operator bool() const noexcept { return box_ != nullptr; }
  const T& operator*() const noexcept { return box_->value; }
  const T* operator->() const noexcept { return &box_->value; }
  const T* get() const noexcept { return box_ ? &box_->value : nullptr; }

  // Whether this handle is the only one (acquire, see above).
  bool is_unique() const noexcept { return box_ && box_->count.is_unique(); }
  // The number of handles; for tests and diagnostics only, it may be stale.
  size_t use_count() const noexcept { return box_ ? box_->count.load_relaxed() : 0; }

  // Mutable access, cloning the value first if it is shared.
  T& make_mut() {
    if (!is_unique()) *this = Rc(T(box_->value));
    return box_->value;
  }
  // Mutable access only if unique, else null; never clones.
  T* get_mut() noexcept { return is_unique() ? &box_->value : nullptr; }

  // Consumes the handle: moves the value out if unique, else copies it.
  T take() && {
    if (is_unique()) {
      T out = std::move(box_->value);
      release();
      box_ = nullptr;
      return out;
    }
    T out = box_->value;
    release();
    box_ = nullptr;
    return out;
  }

  // Identity of the shared box (for pointer-equality fast paths).
  const void* identity() const noexcept { return box_; }
  friend bool ptr_eq(const Rc& a, const Rc& b) noexcept { return a.box_ == b.box_; }

  // Equal when both are empty, share a box, or hold equal values.
  friend bool operator==(const Rc& a, const Rc& b) requires std::equality_comparable<T> {
    if (a.box_ == b.box_) return true;
    return a.box_ && b.box_ && a.box_->value == b.box_->value;
  }

  // A shared value hashes as the value it holds.
  template <class H>
  void hash_into(H& h) const {
    hash::feed(h, **this);
  }

 private:
  friend class FlaggedRc<T>;
  struct Box {
    template <class... Args>
    explicit Box(std::in_place_t, Args&&... args) : value(std::forward<Args>(args)...) {}
    explicit Box(T v) : value(std::move(v)) {}
    RefCount count;
    T value;
  };

  void retain() const noexcept {
    if (box_) box_->count.retain();
  }
  void release() noexcept {
    if (box_ && box_->count.release()) delete box_;
  }

  Box* box_ = nullptr;
};

// A handle like `Rc<T>` that keeps two flags of its holder in the low bits of
// the box's address (a box holds an atomic count, so it is aligned to at
// least 8 bytes): a holder with a handle and two flags takes one word for
// them, where a value of its own would take a second. Copies and moves carry
// the flags with the box, as a copy of the whole holder would; `reset` and
// `take` change the box and leave the flags where they are. A moved-from
// handle is empty and its flags are clear.
template <class T>
class FlaggedRc {
 public:
  static constexpr uintptr_t kFlags = 3;

  FlaggedRc() noexcept = default;
  FlaggedRc(const FlaggedRc& other) noexcept : word_(other.word_) { retain(); }
  FlaggedRc(FlaggedRc&& other) noexcept : word_(std::exchange(other.word_, 0)) {}
  FlaggedRc& operator=(const FlaggedRc& other) noexcept {
    if (box() != other.box()) {
      other.retain();
      release();
    }
    word_ = other.word_;
    return *this;
  }
  FlaggedRc& operator=(FlaggedRc&& other) noexcept {
    if (this != &other) {
      release();
      word_ = std::exchange(other.word_, 0);
    }
    return *this;
  }
  ~FlaggedRc() { release(); }

  uintptr_t flags() const noexcept { return word_ & kFlags; }
  void set_flags(uintptr_t flags) noexcept { word_ = (word_ & ~kFlags) | (flags & kFlags); }

  // Holds the box of `rc` in place of its own; the flags stay.
  void reset(Rc<T> rc) noexcept {
    release();
    word_ = flags() | reinterpret_cast<uintptr_t>(std::exchange(rc.box_, nullptr));
  }
  // Hands the box over as a plain handle and holds none; the flags stay.
  Rc<T> take() noexcept {
    Rc<T> out;
    out.box_ = box();
    word_ = flags();
    return out;
  }

  explicit operator bool() const noexcept { return box() != nullptr; }
  const T& operator*() const noexcept { return box()->value; }
  const T* operator->() const noexcept { return &box()->value; }
  bool is_unique() const noexcept { return box() && box()->count.is_unique(); }
  // Mutable access, cloning the value first if it is shared.
  T& make_mut() {
    if (!is_unique()) reset(Rc<T>(T(box()->value)));
    return box()->value;
  }

 private:
  using Box = typename Rc<T>::Box;
  Box* box() const noexcept {
    static_assert(alignof(Box) > kFlags);
    return reinterpret_cast<Box*>(word_ & ~kFlags);
  }
  void retain() const noexcept {
    if (Box* b = box()) b->count.retain();
  }
  void release() noexcept {
    Box* b = box();
    if (b && b->count.release()) delete b;
  }

  uintptr_t word_ = 0;
};

}  // namespace lanyx_utils
