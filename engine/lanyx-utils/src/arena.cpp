/*
 * Hands out memory by moving a cursor through the newest chunk, and adds a larger chunk when a
 * request does not fit. A reset ends the life of everything handed out.
 */
#include "lanyx_utils/arena.hpp"

#include <cstdint>

namespace lanyx_utils {

namespace {
constexpr size_t kFirstChunk = 4096;
}

void* Arena::allocate(size_t size, size_t align) {
  auto fits = [&](std::byte* cursor, std::byte* limit) -> std::byte* {
    if (!cursor) return nullptr;
    auto addr = reinterpret_cast<uintptr_t>(cursor);
    // Rounds up to a multiple of `align`, which must be a power of two: 4099 at align 8 becomes
    // 4104.
    uintptr_t aligned = (addr + align - 1) & ~uintptr_t(align - 1);
    if (aligned + size > reinterpret_cast<uintptr_t>(limit)) return nullptr;
    return cursor + (aligned - addr);
  };
  std::byte* at = fits(cursor_, limit_);
  if (!at) {
    size_t last = chunks_.empty() ? kFirstChunk / 2 : chunks_.back().size;
    size_t want = last * 2;
    while (want < size + align) want *= 2;
    chunks_.push_back({std::make_unique<std::byte[]>(want), want});
    cursor_ = chunks_.back().bytes.get();
    limit_ = cursor_ + want;
    at = fits(cursor_, limit_);
  }
  cursor_ = at + size;
  used_ += size;
  return at;
}

void Arena::reset() noexcept {
  // Newest first, so a destructor may still use objects registered earlier.
  for (auto it = dtors_.rbegin(); it != dtors_.rend(); ++it) it->run(it->obj);
  dtors_.clear();
  if (chunks_.size() > 1) {
    // The newest chunk is the largest, as sizes at least double.
    Chunk keep = std::move(chunks_.back());
    chunks_.clear();
    chunks_.push_back(std::move(keep));
  }
  if (!chunks_.empty()) {
    cursor_ = chunks_.back().bytes.get();
    limit_ = cursor_ + chunks_.back().size;
  }
  used_ = 0;
}

}  // namespace lanyx_utils
