// Rebuilds libhyphen's automaton of an embedded language from the form the
// build-time compiler wrote: a few milliseconds even for German, whose
// pattern file libhyphen itself takes seconds to load.
#include "hyphen_dict.hpp"

#include <hyphen.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "lanyx_utils/panic.hpp"

// The compiled dictionaries, linked into the binary by the generated
// hyphen_data.S: a table of (two-letter code, bytes, size), ended by an
// entry with an empty code.
extern "C" {
struct LanyxHyphenPatterns {
  char code[8];
  const unsigned char* data;
  unsigned long long size;
};
extern const LanyxHyphenPatterns lanyx_hyphen_patterns[];
}

namespace lanyx_layout::inline_ {

namespace {

const LanyxHyphenPatterns* find_patterns(std::string_view code) {
  for (const LanyxHyphenPatterns* p = lanyx_hyphen_patterns; p->code[0]; ++p)
    if (code == p->code) return p;
  return nullptr;
}

// A dictionary's levels with the states and transitions they point at. The
// strings point into the inflated bytes, which libhyphen only reads.
struct Compiled {
  std::vector<unsigned char> bytes;
  std::deque<HyphenDict> levels;
  std::vector<std::unique_ptr<HyphenState[]>> states;
  std::vector<std::unique_ptr<HyphenTrans[]>> trans;
};

// Which optional parts of a state follow (tools/hyphen_compile.cpp).
enum : uint8_t { kHasMatch = 1, kHasRepl = 2, kHasReplPos = 4 };

class Reader {
 public:
  Reader(std::string_view code, const unsigned char* data, size_t size) : code_(code), data_(data), size_(size) {}

  [[noreturn]] void fail() const {
    lanyx_utils::panic("the embedded hyphenation dictionary of " + std::string(code_) + " is damaged");
  }
  void check(bool ok) const {
    if (!ok) fail();
  }
  uint8_t u8() {
    check(at_ < size_);
    return data_[at_++];
  }
  uint32_t uint() {
    uint32_t v = 0;
    for (int shift = 0;; shift += 7) {
      check(shift < 32);
      uint8_t b = u8();
      v |= uint32_t(b & 0x7F) << shift;
      if (!(b & 0x80)) return v;
    }
  }
  const unsigned char* bytes(size_t n) {
    check(size_ - at_ >= n);
    const unsigned char* p = data_ + at_;
    at_ += n;
    return p;
  }
  // A string written with its length and a terminating zero.
  char* string() {
    size_t n = uint();
    const char* p = reinterpret_cast<const char*>(bytes(n + 1));
    check(p[n] == '\0');
    return const_cast<char*>(p);
  }
  bool done() const { return at_ == size_; }

 private:
  std::string_view code_;
  const unsigned char* data_;
  size_t size_;
  size_t at_ = 0;
};

std::unique_ptr<Compiled> rebuild(std::string_view code, const LanyxHyphenPatterns& p) {
  auto out = std::make_unique<Compiled>();
  {
    // The magic, the inflated length (8 bytes, little-endian), the zlib data.
    Reader head(code, p.data, size_t(p.size));
    head.check(std::memcmp(head.bytes(sizeof kHyphenMagic), kHyphenMagic, sizeof kHyphenMagic) == 0);
    uint64_t length = 0;
    const unsigned char* len = head.bytes(8);
    for (int i = 7; i >= 0; --i) length = length << 8 | len[i];
    head.check(length < (uint64_t(1) << 32));
    out->bytes.resize(size_t(length));
    size_t offset = sizeof kHyphenMagic + 8;
    uLongf inflated = uLongf(length);
    head.check(uncompress(out->bytes.data(), &inflated, p.data + offset, uLong(p.size - offset)) == Z_OK &&
               inflated == length);
  }
  Reader r(code, out->bytes.data(), out->bytes.size());
  uint32_t levels = r.uint();
  r.check(levels > 0);
  for (uint32_t l = 0; l < levels; ++l) {
    HyphenDict& d = out->levels.emplace_back();
    d.lhmin = char(r.u8());
    d.rhmin = char(r.u8());
    d.clhmin = char(r.u8());
    d.crhmin = char(r.u8());
    d.nohyphenl = int(r.uint());
    d.nohyphen = r.u8() ? r.string() : nullptr;
    std::memcpy(d.cset, r.bytes(MAX_NAME), MAX_NAME);
    r.check(std::memchr(d.cset, 0, MAX_NAME) != nullptr);
    d.utf8 = int(r.uint());
    d.num_states = int(r.uint());
    r.check(d.num_states > 0);
    d.nextlevel = nullptr;
    auto states = std::make_unique<HyphenState[]>(size_t(d.num_states));
    std::vector<HyphenTrans> trans;
    trans.reserve(size_t(d.num_states));
    std::vector<size_t> first_trans(size_t(d.num_states));
    for (int i = 0; i < d.num_states; ++i) {
      HyphenState& s = states[size_t(i)];
      uint8_t flags = r.u8();
      // Stored plus one: the start state falls back to none (-1).
      s.fallback_state = int(r.uint()) - 1;
      r.check(s.fallback_state >= -1 && s.fallback_state < d.num_states);
      s.match = flags & kHasMatch ? r.string() : nullptr;
      s.repl = flags & kHasRepl ? r.string() : nullptr;
      s.replindex = 0;
      s.replcut = 0;
      if (flags & kHasReplPos) {
        s.replindex = static_cast<signed char>(r.u8());
        s.replcut = static_cast<signed char>(r.u8());
      }
      s.num_trans = int(r.uint());
      first_trans[size_t(i)] = trans.size();
      for (int t = 0; t < s.num_trans; ++t) {
        char ch = char(r.u8());
        uint32_t to = r.uint();
        r.check(to < uint32_t(d.num_states));
        trans.push_back({ch, int(to)});
      }
    }
    auto all_trans = std::make_unique<HyphenTrans[]>(trans.size());
    std::copy(trans.begin(), trans.end(), all_trans.get());
    for (int i = 0; i < d.num_states; ++i) {
      HyphenState& s = states[size_t(i)];
      s.trans = s.num_trans ? all_trans.get() + first_trans[size_t(i)] : nullptr;
    }
    d.states = states.get();
    out->states.push_back(std::move(states));
    out->trans.push_back(std::move(all_trans));
  }
  r.check(r.done());
  for (size_t l = 0; l + 1 < out->levels.size(); ++l) out->levels[l].nextlevel = &out->levels[l + 1];
  return out;
}

}  // namespace

bool has_hyphen_dictionary(std::string_view code) { return find_patterns(code) != nullptr; }

const HyphenDict* hyphen_dictionary(std::string_view code) {
  static std::mutex lock;
  static auto* built = new std::map<std::string, std::unique_ptr<Compiled>, std::less<>>();
  std::lock_guard guard(lock);
  if (auto it = built->find(code); it != built->end()) return &it->second->levels.front();
  const LanyxHyphenPatterns* p = find_patterns(code);
  if (!p) return nullptr;
  auto [it, _] = built->emplace(std::string(code), rebuild(code, *p));
  return &it->second->levels.front();
}

std::vector<std::string> hyphen_languages() {
  std::vector<std::string> out;
  for (const LanyxHyphenPatterns* p = lanyx_hyphen_patterns; p->code[0]; ++p) out.emplace_back(p->code);
  return out;
}

}  // namespace lanyx_layout::inline_
