/*
 * Fixes the exact bytes that values feed to a hash sink, and so the digests made from them. A
 * recording sink collects the stream of a value, which is compared with bytes put together by
 * hand: first the kind as an 8-byte number, then the payload. Further tests show which differences
 * in form must change the stream, and how byte strings are reduced to a digest first. The last
 * test checks that every route into the stable hasher gives the same digest.
 */
#include <gtest/gtest.h>

#include "lanyx_library/foundations/leaf_elems.hpp"
#include "lanyx_library/foundations/func.hpp"
#include "lanyx_library/foundations/value.hpp"
#include "support.hpp"

namespace lanyx_library::foundations {
namespace {
using namespace testing;

// Records the bytes a value feeds.
class Recorder : public lanyx_utils::hash::HashSink<Recorder> {
 public:
  // The base class receives this type as its template argument and passes what is written on to
  // this method, so the order of bytes here is the order in which they were fed.
  void write_bytes(const uint8_t* data, size_t n) { bytes.insert(bytes.end(), data, data + n); }
  std::vector<uint8_t> bytes;
};

std::vector<uint8_t> stream(const Value& v) {
  Recorder r;
  v.hash_into(r);
  return r.bytes;
}

// Shifting gives the low byte first whatever the machine's byte order: le64(2) is 2 followed by
// seven zero bytes.
std::vector<uint8_t> le64(uint64_t v) {
  std::vector<uint8_t> out;
  for (int i = 0; i < 8; ++i) out.push_back(uint8_t(v >> (8 * i)));
  return out;
}
std::vector<uint8_t> cat(std::vector<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(ValueHash, ByteStreamsOfEachKind) {
  EXPECT_EQ(stream(Value()), le64(0));
  EXPECT_EQ(stream(Value::auto_()), le64(1));
  EXPECT_EQ(stream(B(true)), cat({le64(2), {0x01}}));
  EXPECT_EQ(stream(I(-1)), cat({le64(3), le64(UINT64_MAX)}));
  EXPECT_EQ(stream(F(1.0)), cat({le64(4), le64(0x3FF0000000000000ULL)}));
  // The double 0x405FC00000000000 is 127.0, and the 8 zero bytes after it are the second part of
  // the length, which is zero here.
  EXPECT_EQ(stream(Pt(1)), cat({le64(5), le64(0x405FC00000000000ULL), le64(0)}));  // 127 raw units
  // Strings have no length prefix. They end in 0xFF, a byte that cannot occur in UTF-8, so the end
  // of one string cannot be mistaken for part of the next.
  EXPECT_EQ(stream(S("ab")), cat({le64(15), {0x61, 0x62, 0xFF}}));
  EXPECT_EQ(stream(S("")), cat({le64(15), {0xFF}}));
  EXPECT_EQ(stream(Value::version(Version{1, 2})), cat({le64(14), le64(2), {1, 0, 0, 0, 2, 0, 0, 0}}));
  // Decimal 1.5: flags (scale 1 in bits 16-23), then magnitude 15 low, mid, high.
  EXPECT_EQ(stream(D("-1.5")), cat({le64(19), le64(16), {0, 0, 1, 0x80, 15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}));
  EXPECT_EQ(stream(Value::duration({2, -0})), cat({le64(20), le64(2), {0, 0, 0, 0, 0, 0, 0, 0}}));
  // Collections write their count and then each element with its own kind number: 23, one element,
  // then 3 and 7 for the integer. Dictionary keys below carry no kind number.
  EXPECT_EQ(stream(Arr({I(7)})), cat({le64(23), le64(1), le64(3), le64(7)}));
  EXPECT_EQ(stream(Dct({{"k", Value()}})), cat({le64(24), le64(1), {'k', 0xFF}, le64(0)}));
  Value date = Value::datetime(*Datetime::from_ymd(2024, 1, 2));
  EXPECT_EQ(stream(date), cat({le64(18), le64(0), {0x02, 0xA2, 0x1F, 0x00}}));  // 2024*1024+512+2
}

// Values that compare equal may have different streams, such as 1 and 1.0 or the decimals 1.0 and
// 1.00. Differing hashes therefore do not prove that two values are unequal.
TEST(ValueHash, FingerprintsTheFormNotTheEqualityClass) {
  // Both arrays contain the letters abc in order; only the end marks of the strings tell them
  // apart.
  EXPECT_NE(stream(Arr({S("ab"), S("c")})), stream(Arr({S("a"), S("bc")})));
  EXPECT_NE(stream(I(1)), stream(F(1.0)));
  EXPECT_NE(stream(F(0.0)), stream(F(-0.0)));
  EXPECT_NE(stream(D("1.0")), stream(D("1.00")));
  EXPECT_NE(stream(Value::version(Version{1, 2})), stream(Value::version(Version{1, 2, 0})));
  EXPECT_NE(stream(Dct({{"a", I(1)}, {"b", I(2)}})), stream(Dct({{"b", I(2)}, {"a", I(1)}})));
  EXPECT_NE(stream(Pt(1)), stream(Rl(0, 1)));
}

TEST(ValueHash, BytesHashByContentThroughACachedDigest) {
  Value a = Value::bytes(Bytes::from({1, 2, 3}));
  Value b = Value::bytes(Bytes::from({1, 2, 3}));
  EXPECT_EQ(stream(a), stream(b));
  lanyx_utils::hash::StableHasher expected;
  // The digest covers the length and then the raw bytes. The value itself feeds only its kind and
  // this 16-byte digest, low half first, however long the data is.
  expected.write_usize(3);
  uint8_t raw[] = {1, 2, 3};
  expected.write(raw, 3);
  lanyx_utils::u128 digest = expected.finish128();
  std::vector<uint8_t> want = le64(16);
  auto lo = le64(uint64_t(digest)), hi = le64(uint64_t(digest >> 64));
  want.insert(want.end(), lo.begin(), lo.end());
  want.insert(want.end(), hi.begin(), hi.end());
  EXPECT_EQ(stream(a), want);
}

// The stable hasher takes values on a direct path of its own; every other
// sink goes through the type-erased one. Both must write the same bytes, for
// flat values, nested collections past the walk's inline room, and the kinds
// whose hashes sit behind virtual calls.
TEST(ValueHash, SameDigestThroughEverySink) {
  Value deep = I(7);
  // Forty alternating layers of arrays and dictionaries take the nesting past what the walk keeps
  // inline.
  for (int i = 0; i < 40; ++i) deep = (i % 2) ? Arr({S("pad"), std::move(deep)}) : Dct({{"k", std::move(deep)}});
  const Value cases[] = {
      Value(), I(-3), F(2.5), Pt(3), S("x"), S("a string longer than fifteen bytes"), D("2.5"),
      Value::version(Version{1, 2, 3}), Value::bytes(Bytes::from({1, 2, 3})),
      Value::content(leaf::text(Str("hi"))), Value::type(I(1).ty()), Value::func(Func::native(repr_function())),
      Arr({S("x"), Dct({{"k", D("2.5")}}), Pt(3)}), Arr({}), Dct({}), deep,
  };
  for (const Value& v : cases) {
    lanyx_utils::hash::StableHasher direct;
    v.hash_into(direct);
    lanyx_utils::hash::StableHasher inner;
    // The wrapper writes into inner, so the digest is read from inner afterwards.
    lanyx_utils::hash::DynSinkOf<lanyx_utils::hash::StableHasher> dyn(inner);
    v.hash_into(dyn);
    EXPECT_EQ(direct.finish128(), inner.finish128()) << v.debug();
    lanyx_utils::hash::StableHasher recorded;
    std::vector<uint8_t> bytes = stream(v);
    // The whole stream goes in as one write, so this also requires that the digest does not depend
    // on how the bytes were split into writes.
    recorded.write(bytes.data(), bytes.size());
    EXPECT_EQ(recorded.finish128(), direct.finish128()) << v.debug();
    EXPECT_EQ(lanyx_utils::hash::hash128(v), direct.finish128());
  }
}

}  // namespace
}  // namespace lanyx_library::foundations
