/*
 * Exercises the decoder by itself, on the graph it returns. Streams are built with
 * `TypedstreamWriter`, using `raw` where the encoding itself is under test, and pass through
 * `decode` to `decode_graph`. Results are checked through `roots`, the top-level values, and
 * `entries`, the numbered objects, classes and C strings that references point to; errors are
 * compared as full texts, often with a byte position. Many cases therefore save `w.size()` just
 * before writing the element to be blamed, and that order must be kept.
 */
#include "cv_typedstream/decoder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "cv_testkit/typedstream_writer.hpp"

namespace {

using cv_testkit::TypedstreamWriter;
using cv_typedstream::Error;
using cv_typedstream::decoder::decode_graph;
using cv_typedstream::decoder::Entry;
using cv_typedstream::decoder::Graph;
using cv_typedstream::decoder::Item;
using cv_typedstream::decoder::kBodyLimits;
using cv_typedstream::decoder::Limits;

cv_typedstream::Result<Graph> decode(const std::vector<std::uint8_t>& bytes,
                                     const Limits& limits = kBodyLimits) {
  return decode_graph(bytes, limits);
}
cv_typedstream::Result<Graph> decode(const TypedstreamWriter& w, const Limits& limits = kBodyLimits) {
  return decode(w.bytes(), limits);
}

std::string failure(const cv_typedstream::Result<Graph>& r) {
  return r.ok() ? "decoded" : r.error().display();
}

std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

// The checks follow the order of the bytes: version, signature length, signature, then the rest of
// the header. Truncation is reported at the end of the input: 04 0B and `stream` make 2 + 6 = 8
// bytes, hence byte 8.
TEST(DecodeHeader, RefusesWhatIsNotALittleEndianTypedstream) {
  struct Case { std::vector<std::uint8_t> bytes; const char* error; };
  auto header = [](std::string_view signature) {
    std::vector<std::uint8_t> b{0x04, 0x0B};
    b.insert(b.end(), signature.begin(), signature.end());
    return b;
  };
  const Case cases[] = {
      {{}, "not a typedstream: empty input"},
      {{0x05, 0x0B}, "not a typedstream: version byte 0x05, expected 0x04"},
      {{0x04}, "truncated at byte 1"},
      {{0x04, 0x0A}, "not a typedstream: signature length is not 11"},
      {bytes_of("\x04\x0bstream"), "truncated at byte 8"},
      {header("typedstream"), "not a typedstream: big-endian (NeXT) typedstream is not supported"},
      {header("streamtypee"), "not a typedstream: missing 'streamtyped' signature"},
      {header("streamtyped"), "truncated at byte 13"},  // the system version is missing
  };
  for (const auto& c : cases) EXPECT_EQ(failure(decode(c.bytes)), c.error) << c.error;
}

TEST(DecodeHeader, HeaderAloneIsAnEmptyGraph) {
  auto g = decode(TypedstreamWriter(1000));
  ASSERT_TRUE(g.ok());
  EXPECT_TRUE(g->roots.empty());
  EXPECT_TRUE(g->entries.empty());
}

// One group of type `types` whose value bytes are `value`.
TypedstreamWriter one_group(std::string_view types, std::initializer_list<std::uint8_t> value) {
  // The value is written raw, so the test and not the writer chooses the encoding. `group` comes
  // first because its type string says how to read the bytes.
  TypedstreamWriter w;
  w.group(types).raw(value);
  return w;
}

// A function that returns a value cannot use `ASSERT`, so a failure is recorded with `EXPECT` and
// an empty text is returned, which `int_root` then rejects as well.
Item only_root(const TypedstreamWriter& w) {
  auto g = decode(w);
  EXPECT_TRUE(g.ok()) << failure(g);
  if (!g.ok() || g->roots.size() != 1) return Item{Item::Text{}};
  return g->roots[0];
}

// The 0 for another kind of item is only a filler; `EXPECT_TRUE` has recorded the failure, which
// matters when 0 is the expected value.
std::int64_t int_root(const TypedstreamWriter& w) {
  Item item = only_root(w);
  auto* i = item.get<Item::Int>();
  EXPECT_TRUE(i);
  return i ? i->value : 0;
}

// A single byte holds -110 to 127. The bytes 0x81, 0x82 and 0x87 announce two, four and eight
// little-endian bytes, so 81 34 12 is 0x1234. The type then decides width and sign: FF is -1 as
// `c`, 255 as `C` and 4294967295 as `I`, but -1 again as `Q`, because the value is kept in a
// signed 64-bit integer.
TEST(DecodeIntegers, EncodedFormsAndTypeWidths) {
  struct Case { const char* type; std::initializer_list<std::uint8_t> bytes; std::int64_t value; };
  const Case cases[] = {
      {"q", {0x00}, 0},
      {"q", {0x7F}, 127},
      {"q", {0x92}, -110},
      {"q", {0xFF}, -1},
      {"q", {0x81, 0x34, 0x12}, 0x1234},
      {"q", {0x81, 0x00, 0x80}, -32768},
      {"q", {0x82, 0x78, 0x56, 0x34, 0x12}, 0x12345678},
      {"q", {0x87, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, INT64_MAX},
      {"c", {0xFF}, -1},
      {"C", {0xFF}, 255},
      {"s", {0x81, 0xFF, 0xFF}, -1},
      {"S", {0x81, 0xFF, 0xFF}, 65535},
      {"i", {0xFF}, -1},
      {"I", {0xFF}, 4294967295},
      {"L", {0x82, 0xFE, 0xFF, 0xFF, 0xFF}, 4294967294},
      {"Q", {0xFF}, -1},
      {"B", {0x01}, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(int_root(one_group(c.type, c.bytes)), c.value) << c.type;
}

TEST(DecodeIntegers, InvalidFirstBytesAndShortForms) {
  // 0x81, 0x82 and 0x87 are absent because they begin valid integers, and the list stops at 0x91
  // because 0x92 is already the value -110.
  const std::uint8_t markers[] = {0x80, 0x83, 0x84, 0x85, 0x86, 0x88, 0x90, 0x91};
  for (std::uint8_t b : markers) {
    auto w = one_group("i", {});
    std::size_t at = w.size();
    w.raw({b});
    char expected[80];
    std::snprintf(expected, sizeof expected,
                  "malformed at byte %zu: byte 0x%02x where an integer was expected", at, b);
    EXPECT_EQ(failure(decode(w)), expected);
  }
  auto short_form = one_group("i", {0x82, 0x01, 0x02});
  EXPECT_EQ(failure(decode(short_form)), "truncated at byte " + std::to_string(short_form.size()));
}

TEST(DecodeIntegers, WriterFormsRoundTrip) {
  // Values on both sides of each change of form: -110 and 127 still fit one byte, -111 and 128 do
  // not. `INT32_MAX` is widened before 1 is added, since the sum would overflow `int`.
  const std::int64_t values[] = {-111, -110, 127, 128, INT16_MIN, INT16_MAX, INT16_MAX + 1,
                                 INT32_MIN, INT32_MAX, std::int64_t{INT32_MAX} + 1, INT64_MIN};
  for (std::int64_t v : values) {
    TypedstreamWriter w;
    w.group("q").integer(v);
    EXPECT_EQ(int_root(w), v);
  }
}

TEST(DecodeReals, FloatFormsAndIntegersAsReals) {
  TypedstreamWriter w;
  // The last two values are written as integers under `f` and `d`, and must still come out as
  // reals. 1.5 and -2.25 are exact in binary, so plain equality is enough.
  w.group("fdfd").real4(1.5f).real8(-2.25).integer(5).integer(-300);
  auto g = decode(w);
  ASSERT_TRUE(g.ok()) << failure(g);
  ASSERT_EQ(g->roots.size(), 4u);
  const double expected[] = {1.5, -2.25, 5.0, -300.0};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(g->roots[i], (Item{Item::Real{expected[i]}}));
}

// Type and content together choose the kind of item: a `+` string is text when it is valid UTF-8
// and bytes otherwise. `[0c]` reads no value bytes but still gives a root.
TEST(DecodeValues, StringsSelectorsAndCharArrays) {
  TypedstreamWriter w;
  w.group("+").string("caf\xc3\xa9");
  w.group("+").string("\xff\xfe");
  w.group(":").shared("length");
  w.group("%").nil();
  w.group("[3c]").raw("abc");
  w.group("[0c]");
  auto g = decode(w);
  ASSERT_TRUE(g.ok()) << failure(g);
  ASSERT_EQ(g->roots.size(), 6u);
  EXPECT_EQ(g->roots[0].get<Item::Text>()->view(), "caf\xc3\xa9");
  EXPECT_EQ(g->roots[1].get<Item::Bytes>()->view(), "\xff\xfe");
  EXPECT_EQ(g->roots[2].get<Item::Text>()->view(), "length");
  EXPECT_TRUE(g->roots[3].is<Item::Nil>());
  // Character arrays stay bytes even when they read as text.
  EXPECT_EQ(g->roots[4].get<Item::Bytes>()->view(), "abc");
  EXPECT_EQ(g->roots[5].get<Item::Bytes>()->view(), "");
}

// The cases sit on the edges of the allowed ranges. After some lead bytes the second byte has a
// narrower range: after ED it may not pass 9F, so ED A0 80 is refused, and after F4 it may not
// pass 8F, so F4 8F BF BF is the highest character accepted.
TEST(DecodeValues, TextItemsNeedStrictUtf8) {
  struct Case { const char* bytes; bool text; };
  const Case cases[] = {
      {"", true},
      {"plain", true},
      {"\xc3\xa9\xef\xbf\xbf", true},
      {"\xf0\x9f\x98\x80", true},
      {"\xf4\x8f\xbf\xbf", true},       // U+10FFFF
      {"\xc3", false},                    // cut short
      {"\x80", false},                    // a continuation byte alone
      {"\xc0\x80", false},                // overlong
      {"\xe0\x9f\xbf", false},            // overlong
      {"\xf0\x8f\xbf\xbf", false},        // overlong
      {"\xed\xa0\x80", false},            // a surrogate
      {"\xf4\x90\x80\x80", false},        // above U+10FFFF
      {"\xf5\x80\x80\x80", false},
      {"a\xe2\x82", false},
  };
  for (const auto& c : cases) {
    Item item = cv_typedstream::decoder::text_item(std::make_shared<const std::string>(c.bytes));
    EXPECT_EQ(item.is<Item::Text>(), c.text) << testing::PrintToString(std::string(c.bytes));
  }
}

TEST(DecodeValues, ArraysAndStructuresBecomeLists) {
  TypedstreamWriter w;
  // Two structures of a `c` and an `i` take the four integers in pairs, (1, 2) and (3, 4); the
  // name `p` is not kept. `{name}` has no fields, so it reads nothing and gives an empty list.
  w.group("[2{p=ci}]").integer(1).integer(2).integer(3).integer(4);
  w.group("{name}");
  auto g = decode(w);
  ASSERT_TRUE(g.ok()) << failure(g);
  ASSERT_EQ(g->roots.size(), 2u);
  auto pair = [](std::int64_t a, std::int64_t b) {
    return Item{Item::List{{Item{Item::Int{a}}, Item{Item::Int{b}}}}};
  };
  EXPECT_EQ(g->roots[0], (Item{Item::List{{pair(1, 2), pair(3, 4)}}}));
  EXPECT_EQ(g->roots[1], (Item{Item::List{}}));
}

// Numbers are given in reading order, an object before its own class: object 0, classes 1 to 3,
// object 4, C string 5. References and `class_entry` use them, so reserving an entry earlier or
// later would shift the ones that follow.
TEST(DecodeGraph, NumbersEntriesAsTheir0x84IsRead) {
  TypedstreamWriter w;
  w.group("@");
  std::size_t object_at = w.size();
  std::size_t object = w.begin_object({"NSMutableString", "NSString", "NSObject"});
  w.group("+").string("hi");
  w.end_object();
  // The same type string and class again, by reference.
  w.group("@");
  // One name is enough because the class is already in the stream; the object shares class entry 1
  // and adds no classes.
  w.begin_object({"NSMutableString"});
  w.group("*").cstring("c");
  // Entry 4 is the enclosing object, still being read. The reference is stored as a `Ref`, while
  // the C string written in place becomes an entry of its own, number 5.
  w.group("*").ref(4);
  w.end_object();
  auto g = decode(w);
  ASSERT_TRUE(g.ok()) << failure(g);

  ASSERT_EQ(g->entries.size(), 6u);  // object, 3 classes, object, C string
  EXPECT_EQ(object, 0u);
  EXPECT_EQ(g->offsets[0], object_at);
  EXPECT_EQ(g->offsets[1], object_at + 1);  // the class's 0x84 follows at once
  EXPECT_EQ(g->class_chain(1), (std::vector<std::string_view>{"NSMutableString", "NSString", "NSObject"}));
  EXPECT_EQ(g->class_chain(0), std::vector<std::string_view>{});  // an object, not a class

  ASSERT_EQ(g->roots.size(), 2u);
  EXPECT_EQ(g->roots[0], (Item{Item::Object{0}}));
  EXPECT_EQ(g->roots[1], (Item{Item::Object{4}}));
  const auto* first = g->entries[0].get<Entry::Object>();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->class_entry, 1u);
  EXPECT_EQ(first->items, (std::vector<Item>{Item{Item::Text{std::make_shared<const std::string>("hi")}}}));
  const auto* second = g->entries[4].get<Entry::Object>();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->class_entry, 1u);
  EXPECT_EQ(second->items, (std::vector<Item>{Item{Item::CString{5}}, Item{Item::Ref{4}}}));
  const auto* cstring = g->entries[5].get<Entry::CString>();
  ASSERT_TRUE(cstring);
  EXPECT_EQ(cstring->view(), "c");
  EXPECT_TRUE(cstring->utf8);
}

TEST(DecodeGraph, ObjectMayReferToItselfButAClassMayNot) {
  TypedstreamWriter self;
  self.group("@");
  std::size_t e = self.begin_object({"Node"});
  self.group("@").ref(e);
  self.end_object();
  auto g = decode(self);
  ASSERT_TRUE(g.ok()) << failure(g);
  EXPECT_EQ(g->entries[0].get<Entry::Object>()->items, std::vector<Item>{Item{Item::Ref{0}}});

  // A class whose superclass names the class being written is still Reserved.
  TypedstreamWriter cls;
  // The first 0x84 begins object 0 and the second its class, entry 1. Name and version follow, so
  // the next value is the superclass, and the reference names the class still being read.
  cls.group("@").raw({0x84, 0x84}).shared("Loop").integer(0);
  std::size_t at = cls.size();
  cls.ref(1);
  EXPECT_EQ(failure(decode(cls)), "malformed at byte " + std::to_string(at) + ": entry 1 is not a class");
}

TEST(DecodeGraph, MalformedStructureNamesItsPosition) {
  struct Case { const char* name; TypedstreamWriter w; std::size_t at; const char* message; };
  std::vector<Case> cases;
  // `build` writes the stream and returns the offset the error must name, the start of the
  // offending element. It has to run before `w` is moved into the case.
  auto add = [&](const char* name, auto build, const char* message) {
    TypedstreamWriter w;
    std::size_t at = build(w);
    cases.push_back({name, std::move(w), at, message});
  };
  add("nil class", [](TypedstreamWriter& w) {
    w.group("@").raw({0x84});
    std::size_t at = w.size();
    w.nil();
    return at;
  }, "nil class");
  add("object as class", [](TypedstreamWriter& w) {
    w.group("@");
    w.begin_object({"A"});
    w.group("@").raw({0x84});
    std::size_t at = w.size();
    w.ref(0);
    return at;
  }, "entry 0 is not a class");
  add("class name", [](TypedstreamWriter& w) {
    w.group("#").raw({0x84});
    std::size_t at = w.size();
    // 0xC3 needs a continuation byte and `(` is not one. The version and nil superclass complete
    // the class, leaving only the name at fault.
    w.shared("\xc3(").integer(0).nil();
    return at;
  }, "class name is not UTF-8");
  add("bad string reference", [](TypedstreamWriter& w) {
    w.group("@");
    std::size_t at = w.size();
    // Read as an ordinary integer and only then refused as a reference, so the message can show
    // its value.
    w.integer(-111);
    return at;
  }, "bad reference -111");
  add("string out of range", [](TypedstreamWriter& w) {
    w.group("i").integer(1);
    std::size_t at = w.size();
    w.string_ref(3);
    return at;
  }, "string reference 3 but only 1 strings");
  add("entry out of range", [](TypedstreamWriter& w) {
    w.group("@");
    w.begin_object({"A"});
    w.group("@");
    std::size_t at = w.size();
    w.ref(2);
    return at;
  }, "reference 2 but only 2 entries");
  add("nil type string", [](TypedstreamWriter& w) {
    std::size_t at = w.size();
    w.nil();
    return at;
  }, "byte 0x85 where an integer was expected");
  add("empty type string", [](TypedstreamWriter& w) {
    std::size_t at = w.size();
    w.group("");
    return at;
  }, "empty type string");
  add("bad type string", [](TypedstreamWriter& w) {
    // No value is written after `i^`: the whole type string is checked before its first value is
    // read, otherwise this would be a truncation.
    w.group("i").integer(0);
    std::size_t at = w.size();
    w.group("i^");
    return at;
  }, "type '^' is never archived by NSArchiver");
  add("negative length", [](TypedstreamWriter& w) {
    w.group("+");
    std::size_t at = w.size();
    w.integer(-1);
    return at;
  }, "negative string length -1");
  add("negative shared length", [](TypedstreamWriter& w) {
    // 0x84 announces a new shared string and the length follows, so the error names the byte after
    // it.
    w.raw({0x84});
    std::size_t at = w.size();
    w.integer(-5);
    return at;
  }, "negative shared string length -5");
  for (const auto& c : cases)
    EXPECT_EQ(failure(decode(c.w)), "malformed at byte " + std::to_string(c.at) + ": " + c.message)
        << c.name;
}

TEST(DecodeGraph, RunningOutOfBytesIsTruncatedAtTheEnd) {
  // `emplace_back` returns the stored writer, so the chained calls fill it in place. The error has
  // to name the end of the input, not the start of the value that was cut short.
  std::vector<TypedstreamWriter> cases;
  cases.emplace_back().group("@").begin_object({"A"});  // no end marker
  cases.emplace_back().group("+").integer(5).raw("abc");
  cases.emplace_back().group("[4c]").raw("ab");
  cases.emplace_back().group("ii").integer(1);
  cases.emplace_back().group("@").raw({0x84, 0x84}).shared("A");  // no class version
  cases.emplace_back().raw({0x84, 0x03, 'a'});
  for (const auto& w : cases) EXPECT_EQ(failure(decode(w)), "truncated at byte " + std::to_string(w.size()));
}

// Objects nested `levels` deep, the innermost holding one group of `inner`
// with the value 1 for each integer in it.
TypedstreamWriter nested_objects(int levels, const std::string& inner = "i") {
  TypedstreamWriter w;
  for (int i = 0; i < levels; ++i) {
    w.group("@");
    // The class is new only at the first level, so its extra level of depth counts there and not
    // at the innermost object.
    w.begin_object({"Box"});
  }
  w.group(inner);
  // Counts letters, not repeats, so an array in `inner` needs a count of 1, as in `[1{a=i}]`.
  for (char c : inner)
    if (c == 'i') w.integer(1);
  for (int i = 0; i < levels; ++i) w.end_object();
  return w;
}

TEST(DecodeLimits, DepthCountsObjectsArraysStructuresAndNewClasses) {
  // In the mixed cases below, the array and the structure take one level each: 62 + 2 = 64 passes
  // and 63 + 2 = 65 does not.
  EXPECT_EQ(failure(decode(nested_objects(64))), "decoded");
  EXPECT_EQ(failure(decode(nested_objects(65))), "recursion depth exceeded");
  // Arrays and structures count on the same scale as objects.
  EXPECT_EQ(failure(decode(nested_objects(62, "[1{a=i}]"))), "decoded");
  EXPECT_EQ(failure(decode(nested_objects(63, "[1{a=i}]"))), "recursion depth exceeded");

  // A new class inside the 64th level is one level deeper; a known one is not.
  TypedstreamWriter known;
  known.group("@");
  known.begin_object({"Leaf"});
  known.end_object();
  for (int i = 0; i < 64; ++i) known.group("@").begin_object({"Box"});
  known.group("#").klass({"Leaf"});
  for (int i = 0; i < 64; ++i) known.end_object();
  EXPECT_EQ(failure(decode(known)), "decoded");

  TypedstreamWriter fresh;
  // The objects are left open, since decoding fails on the new class before it would reach their
  // end markers.
  for (int i = 0; i < 64; ++i) fresh.group("@").begin_object({"Box"});
  fresh.group("#").klass({"Leaf"});
  EXPECT_EQ(failure(decode(fresh)), "recursion depth exceeded");
}

TEST(DecodeLimits, SizesAndValueCount) {
  struct Case { const char* name; Limits limits; TypedstreamWriter w; const char* error; };
  std::vector<Case> cases;
  // In order: depth, string length, number of values. `add` copies the current setting into each
  // case, so the later assignment affects only the cases added after it.
  Limits limits{64, 4, 1000};
  auto add = [&](const char* name, auto build, const char* error) {
    TypedstreamWriter w;
    build(w);
    cases.push_back({name, limits, std::move(w), error});
  };
  add("string", [](TypedstreamWriter& w) { w.group("+").string("12345"); },
      "size limit exceeded: string of 5 bytes exceeds limit of 4");
  add("string at limit", [](TypedstreamWriter& w) { w.group("+").string("1234"); }, "decoded");
  // A type string is itself a shared string; its length is refused before its letters are parsed.
  add("shared string", [](TypedstreamWriter& w) { w.group("abcde"); },
      "size limit exceeded: shared string of 5 bytes exceeds limit of 4");
  add("char array", [](TypedstreamWriter& w) { w.group("[5c]").raw("12345"); },
      "size limit exceeded: char array of 5 bytes");
  limits = Limits{64, 1000, 6};
  // 1 type string + 5 values = 6.
  add("values at limit", [](TypedstreamWriter& w) { w.group("iiiii").raw({1, 2, 3, 4, 5}); }, "decoded");
  add("values", [](TypedstreamWriter& w) { w.group("iiiiii").raw({1, 2, 3, 4, 5, 6}); },
      "size limit exceeded: more than 6 values");
  // Type string, object value, object entry, class entry, class name, C string value,
  // C string entry: the seventh.
  add("entries and strings count too", [](TypedstreamWriter& w) {
    w.group("@");
    w.begin_object({"A"});
    w.group("*").cstring("x");
    w.end_object();
  }, "size limit exceeded: more than 6 values");
  // Neither a count from the input nor empty elements are taken on trust.
  add("huge array of nothing", [](TypedstreamWriter& w) { w.group("[18446744073709551615{x}]"); },
      "size limit exceeded: more than 6 values");
  for (const auto& c : cases) EXPECT_EQ(failure(decode(c.w, c.limits)), c.error) << c.name;

  // A large count alone is not an error. Unlike the empty structures above, each integer needs at
  // least one byte, so decoding stops where the input ends.
  TypedstreamWriter huge;
  huge.group("[4294967295i]").integer(1);
  EXPECT_EQ(failure(decode(huge)), "truncated at byte " + std::to_string(huge.size()));
}

TEST(DecodeLimits, RepeatedStringsAreSharedNotCopied) {
  // A big shared string named by many one-byte references costs its bytes once.
  TypedstreamWriter w;
  std::string big(1 << 20, 'x');
  w.group("::").shared(big).shared(big);
  auto g = decode(w);
  ASSERT_TRUE(g.ok()) << failure(g);
  // `bytes` is a shared pointer, so this compares addresses and not content; two equal copies
  // would fail.
  EXPECT_EQ(g->roots[0].get<Item::Text>()->bytes, g->roots[1].get<Item::Text>()->bytes);
}

}  // namespace
