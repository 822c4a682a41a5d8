/*
 * Keeps a growable set of small integers as 64-bit words, in one heap block that starts with the
 * word count and capacity. Empty sets point at a shared static header, so making or moving one
 * allocates nothing. Inserting is what grows the block; lookups past its end just answer false.
 */
#include "lanyx_utils/bitset.hpp"

#include <algorithm>
#include <cstring>
#include <new>

namespace lanyx_utils::bitset {

struct BitSet::Header {
  size_t len;
  size_t cap;
  uint64_t* words() noexcept { return reinterpret_cast<uint64_t*>(this + 1); }
};

BitSet::Header* BitSet::allocate(size_t cap) {
  void* mem = ::operator new(sizeof(Header) + cap * sizeof(uint64_t));
  return new (mem) Header{0, cap};
}

BitSet::Header* BitSet::empty() noexcept {
  // Shared by every empty set and never written: growth always allocates.
  static Header shared{0, 0};
  return &shared;
}

BitSet::BitSet() noexcept : head_(empty()) {}

BitSet::BitSet(const BitSet& other) : head_(empty()) {
  if (other.head_->len == 0) return;
  // Sized to the words in use, so a copy drops the spare capacity of its source.
  head_ = allocate(other.head_->len);
  head_->len = other.head_->len;
  std::memcpy(head_->words(), other.head_->words(), head_->len * sizeof(uint64_t));
}

BitSet::BitSet(BitSet&& other) noexcept : head_(other.head_) { other.head_ = empty(); }

BitSet& BitSet::operator=(const BitSet& other) {
  if (this != &other) {
    BitSet copy(other);
    std::swap(head_, copy.head_);
  }
  return *this;
}

BitSet& BitSet::operator=(BitSet&& other) noexcept {
  // The old block goes to `other`, which frees it when it is destroyed or reuses it.
  std::swap(head_, other.head_);
  return *this;
}

BitSet::~BitSet() {
  if (!is_empty_header()) ::operator delete(head_);
}

void BitSet::insert(size_t bit) {
  size_t word = bit / 64;
  if (word >= head_->len) {
    size_t needed = word + 1;
    if (needed > head_->cap) {
      // Doubles, or jumps straight to a far bit: with capacity 4, bit 700 is in word 10, so 11
      // words are needed and max(8, 11) gives 11.
      size_t cap = std::max(head_->cap == 0 ? size_t(4) : head_->cap * 2, needed);
      Header* grown = allocate(cap);
      grown->len = head_->len;
      if (head_->len) std::memcpy(grown->words(), head_->words(), head_->len * sizeof(uint64_t));
      if (!is_empty_header()) ::operator delete(head_);
      head_ = grown;
    }
    // Fresh storage is uninitialized, so the words between the old length and the new one must be
    // cleared before they count as members.
    std::fill(head_->words() + head_->len, head_->words() + needed, uint64_t(0));
    head_->len = needed;
  }
  head_->words()[word] |= uint64_t(1) << (bit % 64);
}

bool BitSet::contains(size_t bit) const noexcept {
  size_t word = bit / 64;
  return word < head_->len && (head_->words()[word] >> (bit % 64)) & 1;
}

std::span<const uint64_t> BitSet::words() const noexcept { return {head_->words(), head_->len}; }

size_t BitSet::capacity_words() const noexcept { return head_->cap; }

bool operator==(const BitSet& a, const BitSet& b) noexcept {
  auto x = a.words(), y = b.words();
  return std::equal(x.begin(), x.end(), y.begin(), y.end());
}

}  // namespace lanyx_utils::bitset
