/*
 * Pins down the exact bytes that reach the hash, since a changed layout changes every stored or
 * compared hash built on it. StableHasher is first held against fixed SipHash outputs, then its
 * typed writes against the same bytes written raw. With that settled, the layouts of feed,
 * LazyHash and style_hash are checked by building the expected hash by hand from plain writes and
 * comparing the 128-bit results.
 */
#include "lanyx_utils/hash.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace lanyx_utils::hash {
namespace {

// The 16 MAC bytes as OpenSSL prints them (the first output word's bytes
// first), so the hex equals the little-endian bytes of the 128-bit number.
std::string mac_hex(u128 v) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (int i = 0; i < 16; ++i) {
    // Takes the lowest byte first, then prints its high half before its low half: a number ending
    // in 0x0D begins the text with "0D".
    uint8_t b = uint8_t(v >> (8 * i));
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

u128 hash_bytes(std::string_view bytes) {
  StableHasher h;
  h.write(bytes.data(), bytes.size());
  return h.finish128();
}

// Expected values from:
//   openssl mac -macopt hexkey:<32 zeros> -macopt size:16 -macopt c-rounds:1
//     -macopt d-rounds:3 SIPHASH
TEST(StableHasher, MatchesOpenSslSipHash13) {
  struct Case {
    std::string input;
    const char* mac;
  };
  // The lengths sit around the 8-byte word of SipHash: 7 is a tail alone, 8 a full word with no
  // tail, 15 a word and the longest tail, 300 is 37 words and 4 bytes. The literal with 0xff is
  // split because "\xffc" would read as one escape.
  const std::vector<Case> cases = {
      {"", "0DB4D9615D9334210333FB31D05E1CB9"},
      {"a", "47F6FB72E8B5103708043755C271CD5F"},
      {"abc", "18BAB55BB4EEB464CDD2201C436F2FF6"},
      {"0123456", "E1C3515C3B3B23E0E0C3E7003551B50C"},
      {"01234567", "AC04269ECAE5C2F228C944B60F3FFA8F"},
      {"012345678901234", "A0F7F308B5A8AADD157CCB97283F7A51"},
      {"The quick brown fox jumps over the lazy dog", "A7DBEA966FC73D7D1B1342A72AE6BC95"},
      {std::string("ab\xff"
                   "c\xff"),
       "22CB17889A2A49DCB5AE950C215A4580"},
      {std::string(300, 'x'), "8C2CD719F1EFB237EE47FE582FC1B224"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mac_hex(hash_bytes(c.input)), c.mac) << "input of " << c.input.size() << " bytes";
  }
  // finish() is the second output word.
  StableHasher h;
  h.write("abc", 3);
  EXPECT_EQ(h.finish(), high64(h.finish128()));
}

TEST(StableHasher, ChunkingDoesNotChangeTheHash) {
  std::string input;
  // 75 bytes are nine words and a tail of 3. The piece sizes lie below, at and above 8, so words
  // are filled from several pieces, taken whole, or cut across two writes.
  for (int i = 0; i < 75; ++i) input += char('a' + i % 26);
  u128 whole = hash_bytes(input);
  for (size_t piece : {1u, 2u, 3u, 5u, 7u, 8u, 9u, 16u, 31u}) {
    StableHasher h;
    for (size_t at = 0; at < input.size(); at += piece) {
      // The last piece is clipped to what is left: with pieces of 7, ten full ones and then 5
      // bytes.
      h.write(input.data() + at, std::min(piece, input.size() - at));
    }
    EXPECT_EQ(h.finish128(), whole) << "pieces of " << piece;
  }
}

TEST(StableHasher, TypedWritesAreLittleEndianBytesOfTheirWidth) {
  StableHasher typed;
  typed.write_u8(0x01);
  typed.write_i16(-2);
  typed.write_u32(0x03040506);
  typed.write_i64(-7);
  typed.write_usize(9);
  typed.write_u128(make_u128(0x1112131415161718ULL, 0x2122232425262728ULL));
  typed.write_str("hé");

  // Negative numbers go in as two's complement, so -2 in 16 bits is fe ff. write_usize takes 8
  // bytes, and the first argument of make_u128 goes out first, from 18 down to 11. The string ends
  // with c3 a9, the UTF-8 form of its last letter, and a closing ff.
  const uint8_t bytes[] = {0x01, 0xfe, 0xff, 0x06, 0x05, 0x04, 0x03, 0xf9, 0xff, 0xff, 0xff,
                           0xff, 0xff, 0xff, 0xff, 0x09, 0,    0,    0,    0,    0,    0,
                           0,    0x18, 0x17, 0x16, 0x15, 0x14, 0x13, 0x12, 0x11, 0x28, 0x27,
                           0x26, 0x25, 0x24, 0x23, 0x22, 0x21, 'h',  0xc3, 0xa9, 0xff};
  StableHasher raw;
  raw.write(bytes, sizeof bytes);
  EXPECT_EQ(typed.finish128(), raw.finish128());
}

TEST(StableHasher, WordsAfterEveryTailLengthHashAsTheirBytes) {
  // Each possible fill of an unfinished word is tried. After 3 bytes, for example, a 64-bit write
  // completes the word with its low 5 bytes and carries 3 over to the next, which a shortcut for
  // whole words could get wrong.
  for (size_t tail = 0; tail < 8; ++tail) {
    std::vector<uint8_t> bytes;
    StableHasher typed;
    for (size_t i = 0; i < tail; ++i) {
      typed.write_u8(uint8_t(0xa0 + i));
      bytes.push_back(uint8_t(0xa0 + i));
    }
    for (uint64_t w : {0x0102030405060708ULL, 0xfffefdfcfbfaf9f8ULL, 0ULL}) {
      typed.write_u64(w);
      for (int b = 0; b < 8; ++b) bytes.push_back(uint8_t(w >> (8 * b)));
    }
    StableHasher raw;
    raw.write(bytes.data(), bytes.size());
    EXPECT_EQ(typed.finish128(), raw.finish128()) << "after " << tail << " bytes";
  }
}

// Without the closing 0xff both would feed "abc". With it the bytes are 61 62 ff 63 ff against 61
// ff 62 63 ff, and 0xff does not occur in valid UTF-8.
TEST(StableHasher, StringsAreTerminated) {
  StableHasher ab_c, a_bc;
  ab_c.write_str("ab");
  ab_c.write_str("c");
  a_bc.write_str("a");
  a_bc.write_str("bc");
  EXPECT_NE(ab_c.finish128(), a_bc.finish128());
}

// The order of the enumerators is part of the hash: Line comes third and is fed as 2.
enum class Shape { Circle, Square, Line };

struct Point {
  int32_t x, y;
  template <class H>
  void hash_into(H& h) const {
    h.write_i32(x);
    h.write_i32(y);
  }
};

// A type hashed through the type-erased sink only.
struct Erased {
  uint64_t id;
  void hash_into(DynSink& h) const { h.write_u64(id); }
};

TEST(Feed, BuiltInLayouts) {
  struct Case {
    const char* name;
    u128 fed;
    std::vector<uint8_t> bytes;
  };
  auto u64le = [](uint64_t v) {
    std::vector<uint8_t> b;
    for (int i = 0; i < 8; ++i) b.push_back(uint8_t(v >> (8 * i)));
    return b;
  };
  auto cat = [](std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  auto raw = [](const std::vector<uint8_t>& b) {
    StableHasher h;
    h.write(b.data(), b.size());
    return h.finish128();
  };
  // Counts and the tags of an optional take 8 bytes, while small items keep their own width. The
  // optional "x" is thus a 1 in 8 bytes, then 'x' and ff, nine more bytes than the bare letter. A
  // pair or a struct with hash_into adds no count, so its fields follow each other directly.
  const std::vector<Case> cases = {
      {"enum is an 8-byte discriminant", hash128(Shape::Line), u64le(2)},
      {"bool is one byte", hash128(true), {1}},
      {"none", hash128(std::optional<std::string>()), u64le(0)},
      {"some string", hash128(std::optional<std::string>("x")), cat({u64le(1), {'x', 0xff}})},
      {"vector: count then items", hash128(std::vector<uint16_t>{1, 2}),
       cat({u64le(2), {1, 0, 2, 0}})},
      {"fixed array: also its length", hash128(std::array<uint8_t, 4>{'c', 'm', 'a', 'p'}),
       cat({u64le(4), {'c', 'm', 'a', 'p'}})},
      {"pair in order", hash128(std::pair<uint8_t, std::string>(7, "")), {7, 0xff}},
      {"member hash_into", hash128(Point{1, -1}), {1, 0, 0, 0, 0xff, 0xff, 0xff, 0xff}},
      {"type-erased hash_into", hash128(Erased{5}), u64le(5)},
      {"char32_t is 4 bytes", hash128(U'\u00e9'), {0xe9, 0, 0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.fed, raw(c.bytes)) << c.name;
}

TEST(LazyHash, CachesAndInvalidatesOnMutation) {
  LazyHash<std::string> lazy(std::string("hello"));
  u128 first = lazy.hash();
  EXPECT_EQ(first, hash128(std::string("hello")));
  EXPECT_EQ(lazy.hash(), first);

  // The append happens after get_mut has returned, so the cached hash cannot be dropped by the
  // write itself; handing out the reference has to do it.
  lazy.get_mut() += " world";
  EXPECT_EQ(lazy.hash(), hash128(std::string("hello world")));

  // A clone carries the cache and still reports the right value.
  LazyHash<std::string> copy = lazy;
  EXPECT_EQ(copy.hash(), lazy.hash());
  // Changing the copy must leave the value and cache of the original alone, which the last check
  // confirms.
  copy.get_mut() = "other";
  EXPECT_EQ(copy.hash(), hash128(std::string("other")));
  EXPECT_EQ(lazy.hash(), hash128(std::string("hello world")));
}

// Only the 16 bytes of the cached hash reach an outer hasher.
TEST(LazyHash, FeedsItsHashNotItsValue) {
  LazyHash<std::string> lazy(std::string("abc"));
  StableHasher expected;
  // Hashing a LazyHash is a hash of a hash and differs from lazy.hash(), so putting a LazyHash
  // around a field changes the hash of what holds it.
  expected.write_u128(hash128(std::string("abc")));
  EXPECT_EQ(hash128(lazy), expected.finish128());
}

TEST(LazyHash, ConcurrentReadersAgree) {
  LazyHash<std::vector<std::string>> lazy(std::vector<std::string>(100, "item"));
  // Computed from a separate vector so that lazy has no cached hash yet: the threads may all find
  // it missing and compute it at the same time.
  u128 expected = hash128(std::vector<std::string>(100, "item"));
  std::vector<std::thread> threads;
  std::vector<u128> seen(8);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) seen[size_t(t)] = lazy.hash();
    });
  }
  for (auto& t : threads) t.join();
  for (u128 s : seen) EXPECT_EQ(s, expected);
}

TEST(StyleHash, PropertyAndRevocationLayouts) {
  StableHasher h;
  lanyx_utils::style_hash::property(h, 0xabc, 3, std::string("v"), 42, true, false);
  StableHasher manual;
  // The leading number tells the kinds of entry apart: 0 for a property, 1 for a recipe and 2 for
  // a revocation. The arguments follow in order, each flag as one byte.
  manual.write_usize(0);
  manual.write_u64(0xabc);
  manual.write_u8(3);
  manual.write_str("v");
  manual.write_u64(42);
  manual.write_u8(1);
  manual.write_u8(0);
  EXPECT_EQ(h.finish128(), manual.finish128());

  StableHasher r;
  lanyx_utils::style_hash::revocation(r, 4);
  StableHasher rm;
  rm.write_usize(2);
  rm.write_u64(4);
  EXPECT_EQ(r.finish128(), rm.finish128());
}

TEST(StyleHash, RecipeOfStylesWritesCountAndCachedHashes) {
  std::vector<LazyHash<std::string>> entries = {std::string("a"), std::string("b")};
  StableHasher h;
  lanyx_utils::style_hash::recipe(
      h, false, [](auto&) {}, lanyx_utils::style_hash::TransformKind::Style,
      [&](auto& sink) { feed(sink, entries); }, 9, true);
  // After the 1 for a recipe, the false argument goes in as an 8-byte 0. The first 2 is
  // TransformKind::Style and the second the count of entries. Each entry then adds the 16 bytes of
  // its hash, not its text, and the 9 and the flag close the record.
  StableHasher m;
  m.write_usize(1);
  m.write_usize(0);
  m.write_usize(2);
  m.write_usize(2);
  m.write_u128(hash128(std::string("a")));
  m.write_u128(hash128(std::string("b")));
  m.write_u64(9);
  m.write_u8(1);
  EXPECT_EQ(h.finish128(), m.finish128());
}

}  // namespace
}  // namespace lanyx_utils::hash
