// A list kept in blocks of a fixed size, for lists that grow very long while
// they are in use: growing adds a block and moves none of the elements but
// those of a first block not yet full, so a long list never needs room for
// itself twice over, as a vector that doubles does. The first block grows as
// it fills, since most lists stay small.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace lanyx_base {

template <class T, size_t kBlock = 1024>
class BlockVec {
 public:
  static constexpr size_t kBlockSize = kBlock;

  // Appends and gives back the element's index.
  size_t push(T v) {
    if (blocks_.empty() || blocks_.back().size() == kBlock) {
      blocks_.emplace_back();
      if (blocks_.size() > 1) blocks_.back().reserve(kBlock);
    }
    blocks_.back().push_back(std::move(v));
    return count_++;
  }
  T& operator[](size_t i) { return blocks_.at(i / kBlock).at(i % kBlock); }
  const T& operator[](size_t i) const { return blocks_.at(i / kBlock).at(i % kBlock); }
  size_t size() const { return count_; }

 private:
  std::vector<std::vector<T>> blocks_;
  size_t count_ = 0;
};

}  // namespace lanyx_base
