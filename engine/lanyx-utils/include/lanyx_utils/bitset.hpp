// `BitSet`: a growable set of small non-negative integers.
//
// Bit i lives in word i / 64 at position i % 64. The words sit in a thin
// vector: one allocation holding the length, the capacity and the words, so the
// set itself is one pointer; every empty set shares one static empty header
// and allocates nothing. Growth appends zero words up to the word needed,
// taking at least 4 words and otherwise doubling. A set is owned by one thread
// at a time; copies are deep.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace lanyx_utils::bitset {

class BitSet {
 public:
  BitSet() noexcept;
  BitSet(const BitSet& other);
  BitSet(BitSet&& other) noexcept;
  BitSet& operator=(const BitSet& other);
  BitSet& operator=(BitSet&& other) noexcept;
  ~BitSet();

  void insert(size_t bit);
  bool contains(size_t bit) const noexcept;
  // The words in use (the set's length in words).
  std::span<const uint64_t> words() const noexcept;
  size_t capacity_words() const noexcept;

  friend bool operator==(const BitSet& a, const BitSet& b) noexcept;

 private:
  struct Header;
  static Header* empty() noexcept;
  static Header* allocate(size_t cap);
  bool is_empty_header() const noexcept { return head_ == empty(); }
  Header* head_;
};

}  // namespace lanyx_utils::bitset
