// Blind text: the ChaCha20 source, the word-pair chain and `lorem`.
#include "lanyx_library/text/lorem.hpp"

#include <functional>

#include "lanyx_library/foundations/native.hpp"
#include "lanyx_library/foundations/str.hpp"
#include "lanyx_library/foundations/ty.hpp"
#include "lanyx_library/text/case.hpp"

namespace lanyx_library::text {

namespace {
#include "lorem/lorem_texts.inc"

// n must lie between 1 and 31, since shifting a 32-bit value by 32 is undefined. The callers pass
// 16, 12, 8 and 7.
uint32_t rotl(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }
void quarter(std::array<uint32_t, 16>& x, int a, int b, int c, int d) {
  x[a] += x[b];
  x[d] = rotl(x[d] ^ x[a], 16);
  x[c] += x[d];
  x[b] = rotl(x[b] ^ x[c], 12);
  x[a] += x[b];
  x[d] = rotl(x[d] ^ x[a], 8);
  x[c] += x[d];
  x[b] = rotl(x[b] ^ x[c], 7);
}

// The factor makes the hash depend on order, so ("a", "b") and ("b", "a") usually land in
// different buckets.
size_t pair_hash(std::string_view a, std::string_view b) {
  return std::hash<std::string_view>()(a) * 31 + std::hash<std::string_view>()(b);
}

template <class F>
void for_each_word(std::string_view text, F&& f) {
  size_t i = 0;
  while (i < text.size()) {
    size_t start = i;
    // next_char moves i past the character it returns, so start has to be saved before the call
    // and end read after it.
    char32_t c = foundations::str::next_char(text, i);
    if (foundations::str::is_white_space(c)) continue;
    size_t end = i;
    while (i < text.size()) {
      size_t at = i;
      char32_t d = foundations::str::next_char(text, i);
      if (foundations::str::is_white_space(d)) {
        i = at;
        break;
      }
      end = i;
    }
    // The word is a view into text, not a copy, and keeps its punctuation: "dolor," is passed on
    // with the comma.
    f(text.substr(start, end - start));
  }
}

// Any fixed value does: it is the same on every call.
constexpr std::array<uint8_t, 32> kSeed = {
    0x6c, 0x6f, 0x72, 0x65, 0x6d, 0x20, 0x69, 0x70, 0x73, 0x75, 0x6d, 0x20, 0x64, 0x6f, 0x6c, 0x6f,
    0x72, 0x20, 0x73, 0x69, 0x74, 0x20, 0x61, 0x6d, 0x65, 0x74, 0x2c, 0x20, 0x4c, 0x4e, 0x58, 0x00};

const MarkovChain& shared_chain() {
  static const MarkovChain chain = [] {
    // Each text is learned by its own call, which starts with an empty window, so no pair joins
    // the end of the first text to the start of the second.
    MarkovChain c;
    c.learn(kLoremPassage);
    c.learn(kLoremLong);
    return c;
  }();
  return chain;
}

bool ends_sentence(const std::string& s) {
  return !s.empty() && (s.back() == '.' || s.back() == '!' || s.back() == '?');
}

bool is_ascii_punct(char c) {
  return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
         (c >= 0x7B && c <= 0x7E);
}

}  // namespace

ChaCha20Rng::ChaCha20Rng(const std::array<uint8_t, 32>& seed) {
  state_[0] = 0x61707865;
  state_[1] = 0x3320646e;
  state_[2] = 0x79622d32;
  state_[3] = 0x6b206574;
  // The key bytes are read in little-endian order whatever the platform: 01 02 03 04 becomes
  // 0x04030201.
  for (size_t i = 0; i < 8; ++i)
    state_[4 + i] = uint32_t(seed[4 * i]) | uint32_t(seed[4 * i + 1]) << 8 |
                    uint32_t(seed[4 * i + 2]) << 16 | uint32_t(seed[4 * i + 3]) << 24;
  // Words 12 and 13 count blocks; 14 and 15 are the stream number, 0.
}

void ChaCha20Rng::refill() {
  // The rounds work on a copy, because the untouched state is added back at the end and then
  // serves the next block with only its counter changed.
  std::array<uint32_t, 16> x = state_;
  for (int i = 0; i < 10; ++i) {
    // One pass is a double round: four quarter rounds down the columns of the 4 by 4 state, then
    // four along its diagonals. Ten passes give the 20 rounds.
    quarter(x, 0, 4, 8, 12);
    quarter(x, 1, 5, 9, 13);
    quarter(x, 2, 6, 10, 14);
    quarter(x, 3, 7, 11, 15);
    quarter(x, 0, 5, 10, 15);
    quarter(x, 1, 6, 11, 12);
    quarter(x, 2, 7, 8, 13);
    quarter(x, 3, 4, 9, 14);
  }
  for (size_t i = 0; i < 16; ++i) block_[i] = x[i] + state_[i];
  // Word 13 takes the carry when word 12 wraps to 0, which makes the two a single 64-bit block
  // counter.
  if (++state_[12] == 0) ++state_[13];
  index_ = 0;
}

uint32_t ChaCha20Rng::next_u32() {
  if (index_ >= 16) refill();
  return block_[index_++];
}

// limit equals 2^32 mod n, and draws below it are repeated. For n = 10 it is 6, so 0 to 5 are
// redrawn and the 4294967290 values left divide evenly among the ten results. n must not be 0, as
// the modulo would divide by it.
uint32_t ChaCha20Rng::below(uint32_t n) {
  // Reject the top values that would make some results more likely.
  uint32_t limit = uint32_t(-n) % n;
  for (;;) {
    uint32_t v = next_u32();
    if (v >= limit) return v % n;
  }
}

std::optional<size_t> MarkovChain::find(std::string_view a, std::string_view b) const {
  // Different pairs can share a bucket, so both words are compared in full before an index is
  // returned.
  for (size_t i : buckets_[pair_hash(a, b) % buckets_.size()])
    if (entries_[i].a == a && entries_[i].b == b) return i;
  return std::nullopt;
}

void MarkovChain::learn(std::string_view text) {
  std::string_view w0, w1;
  size_t seen = 0;
  for_each_word(text, [&](std::string_view w) {
    // The first two words only fill the window. From the third on, each word is filed under the
    // two before it: "a b a b c" gives (a, b) the followers a and c, and (b, a) the follower b.
    if (seen >= 2) {
      std::optional<size_t> i = find(w0, w1);
      if (!i) {
        i = entries_.size();
        entries_.push_back(Entry{w0, w1, {}});
        buckets_[pair_hash(w0, w1) % buckets_.size()].push_back(*i);
      }
      // Repeated followers are kept, so a word that follows a pair twice is twice as likely to be
      // drawn. It also means every entry holds at least one follower, which Walk::next relies on.
      entries_[*i].followers.push_back(w);
    }
    w0 = w1;
    w1 = w;
    ++seen;
  });
}

std::string_view MarkovChain::Walk::next() {
  // The word returned is the one at the front of the window before the step, so the two starting
  // words are the first candidates for output.
  std::string_view out = a_;
  std::optional<size_t> i = chain_.find(a_, b_);
  if (!i) {
    // A pair nothing followed: jump to a pair chosen among all recorded.
    i = rng_.below(uint32_t(chain_.entries_.size()));
    a_ = chain_.entries_[*i].a;
    b_ = chain_.entries_[*i].b;
  }
  const auto& followers = chain_.entries_[*i].followers;
  std::string_view f = followers[rng_.below(uint32_t(followers.size()))];
  a_ = b_;
  b_ = f;
  return out;
}

std::string lorem_text(uint64_t words) {
  std::string out;
  if (words == 0) return out;
  // The generator is created anew with the same seed on each call, so equal word counts give equal
  // text.
  ChaCha20Rng rng(kSeed);
  MarkovChain::Walk walk(shared_chain(), "Lorem", "ipsum", rng);
  bool capitalize = false, first = true;
  for (uint64_t counted = 0; counted < words;) {
    std::string_view w = walk.next();
    if (!first) out += ' ';
    // A dash is written but not counted as a word. The continue also leaves capitalize as it was,
    // so after "end. --" the next word still gets its capital.
    if (w == "--") {
      out += "\u2013";
      continue;
    }
    if (capitalize) {
      // n is the byte length of the first character, so a multi-byte letter is converted whole and
      // the rest of the word is copied as it stands.
      size_t n = foundations::str::char_len_at(w, 0);
      out += convert_case(w.substr(0, n), Case::Upper);
      out += w.substr(n);
    } else {
      out += w;
    }
    capitalize = ends_sentence(out);
    first = false;
    ++counted;
  }
  // Trailing ASCII punctuation is dropped before the full stop goes on, so "dolor," ends as
  // "dolor." and not "dolor,.".
  if (!ends_sentence(out)) {
    while (!out.empty() && is_ascii_punct(out.back())) out.pop_back();
    out += '.';
  }
  return out;
}

namespace {

namespace native = foundations::native;

diag::StrResult<foundations::Str> lorem(uint64_t words) {
  // The count is checked before any text is built, so an excessive request fails without
  // allocating.
  if (words > kMaxLoremWords)
    return diag::fail_message("too many words for lorem: at most " +
                              std::to_string(kMaxLoremWords) + " are allowed");
  return foundations::Str(lorem_text(words));
}

constexpr foundations::NativeParam kLoremParams[] = {
    native::required("words", "The length of the blind text in words."),
};
constexpr std::string_view kLoremKeywords[] = {"Blind Text"};
foundations::CastInfo str_type() { return foundations::CastInfo::type(foundations::types::kStr); }

}  // namespace

LANYX_NATIVE(kLorem, lorem, kLoremParams, .file = "text/lorem", .name = "lorem", .title = "Lorem",
             .docs = "Creates blind text.", .keywords = kLoremKeywords, .qualified_name = "lorem",
             .build_returns = str_type);

const foundations::NativeFuncData* lorem_func() { return &kLorem; }

}  // namespace lanyx_library::text
