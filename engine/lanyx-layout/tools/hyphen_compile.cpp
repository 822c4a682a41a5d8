// Build-time tool: loads a hyphenation pattern file with libhyphen and
// writes the automaton it builds in the compact form that
// src/inline/hyphen_dict.cpp reads back. Loading a large pattern file
// (German's is a megabyte) takes libhyphen seconds, reading the written
// form takes milliseconds, and since it is libhyphen's own automaton the
// hyphenation points stay exactly libhyphen's.
//
// Usage: lanyx_hyphen_compile <patterns.dic> <out.bin>
#include <hyphen.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "hyphen_dict.hpp"

// libhyphen loses a few hundred bytes while loading some pattern files
// (German's); the leak checker of sanitizer builds is not to report them.
#if defined(__SANITIZE_ADDRESS__)
#define LANYX_LEAK_CHECKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LANYX_LEAK_CHECKS 1
#endif
#endif
#ifdef LANYX_LEAK_CHECKS
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// Unsigned numbers as base-128 varints, low group first.
void put_uint(std::string& out, uint32_t v) {
  while (v >= 0x80) {
    out.push_back(char((v & 0x7F) | 0x80));
    v >>= 7;
  }
  out.push_back(char(v));
}

void put_u8(std::string& out, int v) { out.push_back(char(uint8_t(v))); }

// A string's bytes and a terminating zero, after its length (the flags say
// whether there is one), so that the reader can point into the data.
void put_string(std::string& out, const char* s, size_t len) {
  put_uint(out, uint32_t(len));
  out.append(s, len);
  out.push_back('\0');
}

// Per state: flags (which of match, replacement and replacement position
// follow), the fallback state plus one, then the present parts and the
// transitions.
enum : uint8_t { kHasMatch = 1, kHasRepl = 2, kHasReplPos = 4 };

void put_level(std::string& out, const HyphenDict& d) {
  put_u8(out, d.lhmin);
  put_u8(out, d.rhmin);
  put_u8(out, d.clhmin);
  put_u8(out, d.crhmin);
  // The forbidden sequences: nohyphenl + 1 zero-terminated strings.
  put_uint(out, uint32_t(d.nohyphenl));
  put_u8(out, d.nohyphen != nullptr);
  if (d.nohyphen) {
    const char* p = d.nohyphen;
    for (int i = 0; i <= d.nohyphenl; ++i) p += std::strlen(p) + 1;
    put_string(out, d.nohyphen, size_t(p - d.nohyphen) - 1);
  }
  out.append(d.cset, MAX_NAME);
  put_uint(out, uint32_t(d.utf8));
  put_uint(out, uint32_t(d.num_states));
  for (int i = 0; i < d.num_states; ++i) {
    const HyphenState& s = d.states[i];
    // A replacement's position means nothing without a replacement, and
    // libhyphen leaves it unset then: written as zero, so that the output
    // depends on the patterns alone.
    bool repl_pos = s.repl && (s.replindex || s.replcut);
    uint8_t flags = (s.match ? kHasMatch : 0) | (s.repl ? kHasRepl : 0) | (repl_pos ? kHasReplPos : 0);
    put_u8(out, flags);
    put_uint(out, uint32_t(s.fallback_state + 1));
    if (s.match) put_string(out, s.match, std::strlen(s.match));
    if (s.repl) put_string(out, s.repl, std::strlen(s.repl));
    if (flags & kHasReplPos) {
      put_u8(out, s.replindex);
      put_u8(out, s.replcut);
    }
    put_uint(out, uint32_t(s.num_trans));
    for (int t = 0; t < s.num_trans; ++t) {
      put_u8(out, s.trans[t].ch);
      put_uint(out, uint32_t(s.trans[t].new_state));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    std::printf("usage: %s <patterns.dic> <out.bin>\n", argv[0]);
    return 0;
  }
  // The output is written over: an option is never taken for it.
  if (argc != 3 || argv[1][0] == '-' || argv[2][0] == '-') {
    std::fprintf(stderr, "usage: %s <patterns.dic> <out.bin>\n", argv[0]);
    return 2;
  }
#ifdef LANYX_LEAK_CHECKS
  __lsan_disable();
#endif
  HyphenDict* dict = hnj_hyphen_load(argv[1]);
#ifdef LANYX_LEAK_CHECKS
  __lsan_enable();
#endif
  if (!dict) {
    std::fprintf(stderr, "%s: cannot load the hyphenation patterns %s\n", argv[0], argv[1]);
    return 1;
  }
  std::string body;
  uint32_t levels = 0;
  for (const HyphenDict* d = dict; d; d = d->nextlevel) ++levels;
  put_uint(body, levels);
  for (const HyphenDict* d = dict; d; d = d->nextlevel) put_level(body, *d);
  hnj_hyphen_free(dict);
  // The magic, the body's length as 8 little-endian bytes, the body
  // compressed with zlib.
  std::string out(lanyx_layout::inline_::kHyphenMagic, sizeof lanyx_layout::inline_::kHyphenMagic);
  for (int i = 0; i < 8; ++i) out.push_back(char((uint64_t(body.size()) >> (8 * i)) & 0xFF));
  uLongf packed = compressBound(uLong(body.size()));
  std::string z(packed, '\0');
  if (compress2(reinterpret_cast<Bytef*>(z.data()), &packed, reinterpret_cast<const Bytef*>(body.data()),
                uLong(body.size()), 9) != Z_OK) {
    std::fprintf(stderr, "%s: cannot compress %s\n", argv[0], argv[1]);
    return 1;
  }
  out.append(z.data(), packed);
  std::string tmp = std::string(argv[2]) + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], tmp.c_str());
    return 1;
  }
  if (std::rename(tmp.c_str(), argv[2]) != 0) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
    return 1;
  }
  return 0;
}
