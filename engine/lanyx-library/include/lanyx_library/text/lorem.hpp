// Blind text: `lorem`, a Latin-like text of a given number of words.
//
// The words come from a word-pair Markov chain that has learned two built-in
// texts, driven by a ChaCha20 generator with one fixed seed from the start
// pair (Lorem, ipsum): the same count gives the same text on every call, in
// every run and on every machine, and the words for a smaller count begin
// the text for a larger one. The chain is built once per process, under a
// one-time guard, and only read afterwards; any thread may call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lanyx_library/foundations/func.hpp"

namespace lanyx_library::text {

// The most words one call may ask for: beyond it the text would take more
// memory than a document can sensibly hold.
inline constexpr uint64_t kMaxLoremWords = 1'000'000;

// A random source on the ChaCha20 stream cipher (20 rounds, 64-bit block
// counter, stream 0).
class ChaCha20Rng {
 public:
  explicit ChaCha20Rng(const std::array<uint8_t, 32>& seed);
  uint32_t next_u32();
  // Uniform in [0, n), by rejection; n > 0.
  uint32_t below(uint32_t n);

 private:
  void refill();
  std::array<uint32_t, 16> state_{}, block_{};
  size_t index_ = 16;
};

// A word-pair chain: every word is recorded as a follower of the two words
// before it. Words are views into the texts learned, which must outlive it.
class MarkovChain {
 public:
  void learn(std::string_view text);
  // Iterates from (a, b): yields a, then moves on (see lorem.cpp).
  class Walk {
   public:
    Walk(const MarkovChain& chain, std::string_view a, std::string_view b, ChaCha20Rng& rng)
        : chain_(chain), a_(a), b_(b), rng_(rng) {}
    std::string_view next();

   private:
    const MarkovChain& chain_;
    std::string_view a_, b_;
    ChaCha20Rng& rng_;
  };

 private:
  friend class Walk;
  std::optional<size_t> find(std::string_view a, std::string_view b) const;
  struct Entry {
    std::string_view a, b;
    std::vector<std::string_view> followers;
  };
  std::vector<Entry> entries_;  // in the order the pairs were first seen
  std::vector<std::vector<size_t>> buckets_ = std::vector<std::vector<size_t>>(4096);
};

// The blind text of `words` words (the empty text for 0).
std::string lorem_text(uint64_t words);

const foundations::NativeFuncData* lorem_func();

}  // namespace lanyx_library::text
