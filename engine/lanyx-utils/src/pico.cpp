/*
 * Turns strings into 64-bit values and back. intern tries three encodings in turn: the characters
 * packed into the value itself, a position in the fixed exception list, and a number from a
 * process-wide table under a lock. resolve tells them apart by the inline bit and by
 * kFirstInterned. Table numbers follow the order of first use, so they can differ between runs.
 */
#include "lanyx_utils/pico.hpp"

#include <cstdio>
#include <deque>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "lanyx_utils/panic.hpp"

namespace lanyx_utils::pico {
namespace {

// Indexed by 5-bit code: 'a' is 1, '-' is 27, '4' is 31. Code 0 stands for no character.
constexpr char kDecode[33] = "\0abcdefghijklmnopqrstuvwxyz-1234";

// The process-wide table of interned names. Built on first use and never
// destroyed, so the texts it hands out live for the rest of the process.
struct Interner {
  std::shared_mutex lock;
  // The keys point into strings, so an entry there must never move or change.
  std::unordered_map<std::string_view, uint64_t> seen;
  std::deque<std::string> strings;  // stable addresses
};

Interner& interner() {
  static Interner* table = new Interner;
  return *table;
}

}  // namespace

PicoStr PicoStr::intern(std::string_view text) {
  if (uint64_t v = detail::encode_inline(text)) return PicoStr(v);
  if (uint64_t e = detail::find_exception(text)) return PicoStr(e);
  Interner& in = interner();
  // Exclusive from lookup to insertion, so two threads interning the same new text get one value.
  std::unique_lock guard(in.lock);
  if (auto it = in.seen.find(text); it != in.seen.end()) return PicoStr(it->second);
  uint64_t value = kFirstInterned + in.strings.size();
  const std::string& stored = in.strings.emplace_back(text);
  in.seen.emplace(std::string_view(stored), value);
  return PicoStr(value);
}

ResolvedPicoStr PicoStr::resolve() const {
  if ((value_ & kInlineBit) || value_ == 0) {
    char buf[kMaxInline];
    uint8_t len = 0;
    // The first character sits in the lowest bits: 65 is 1 + 2 * 32 and reads "ab".
    for (uint64_t rest = value_ & ~kInlineBit; rest != 0; rest >>= 5) {
      if (len == kMaxInline) panic("inline PicoStr holds more than 12 characters");
      buf[len++] = kDecode[rest & 31];
    }
    return ResolvedPicoStr::inline_text(buf, len);
  }
  // Exceptions count from 1, as 0 is the empty text.
  if (value_ < kFirstInterned) return ResolvedPicoStr::static_text(detail::kExceptions[value_ - 1]);
  Interner& in = interner();
  std::shared_lock guard(in.lock);
  uint64_t index = value_ - kFirstInterned;
  if (index >= in.strings.size())
    panic("PicoStr " + std::to_string(value_) + " was never interned");
  return ResolvedPicoStr::static_text(in.strings[index]);
}

void failed_to_compile_time_intern(std::string_view text, bool short_text) {
  // Composed in a fixed buffer, as it may be reached from constant tables
  // built during static initialisation.
  char buf[512];
  int n = std::snprintf(buf, sizeof buf,
                        "failed to compile-time intern string \"%.*s\". %s. you can add an "
                        "exception to %s to intern longer strings.",
                        int(text.size()), text.data(),
                        short_text ? "can only auto-intern the chars 'a'-'z', '1'-'4', and '-'"
                                   : "the maximum auto-internible string length is 12",
                        "engine/lanyx-utils/include/lanyx_utils/pico.hpp (kExceptions)");
  // snprintf returns the length it needed, so a result of 512 or more means the text was cut.
  if (n < 0 || size_t(n) >= sizeof buf) panic("failed_to_compile_time_intern: message too long");
  panic(buf);
}

}  // namespace lanyx_utils::pico
