// Bump arenas for short-lived working storage (realization's content, style
// lists and chain links live in one for the duration of a pass).
//
// `Arena` hands out memory from growing chunks and frees it all at once when it
// is destroyed or reset; objects made with `make` have their destructors run
// then, in reverse order of creation. `TypedArena<T>` stores values of one type
// and hands out references that stay valid until the arena goes. Neither is
// thread-safe: an arena belongs to one pass on one thread.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace lanyx_utils {

class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena() { reset(); }

  // Uninitialised memory of `size` bytes aligned to `align` (a power of two).
  void* allocate(size_t size, size_t align);

  // Constructs a `T` in the arena; its destructor runs when the arena resets.
  template <class T, class... Args>
  T* make(Args&&... args) {
    void* mem = allocate(sizeof(T), alignof(T));
    T* obj = new (mem) T(std::forward<Args>(args)...);
    if constexpr (!std::is_trivially_destructible_v<T>) {
      dtors_.push_back({obj, [](void* p) { static_cast<T*>(p)->~T(); }});
    }
    return obj;
  }

  // Destroys everything made here and frees all chunks but the largest.
  void reset() noexcept;

  // Bytes handed out since the last reset (for tests and statistics).
  size_t used() const noexcept { return used_; }

 private:
  struct Chunk {
    std::unique_ptr<std::byte[]> bytes;
    size_t size;
  };
  struct Dtor {
    void* obj;
    void (*run)(void*);
  };

  std::vector<Chunk> chunks_;
  std::vector<Dtor> dtors_;
  std::byte* cursor_ = nullptr;
  std::byte* limit_ = nullptr;
  size_t used_ = 0;
};

template <class T>
class TypedArena {
 public:
  TypedArena() = default;
  TypedArena(const TypedArena&) = delete;
  TypedArena& operator=(const TypedArena&) = delete;

  // Stores the value; the reference lives as long as the arena.
  T& alloc(T value) { return items_.push_back(std::move(value)), items_.back(); }
  size_t size() const noexcept { return items_.size(); }

 private:
  std::deque<T> items_;  // never moves its elements on push_back
};

}  // namespace lanyx_utils
