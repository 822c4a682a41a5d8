/*
 * Checks how integers, floats and decimals are built from other values, how their methods treat
 * bits and bytes, and what the type function returns. Most checks go through the `call` helper and
 * compare text, so one comparison covers results, error wording and hints. Where text would hide
 * the result or a source position matters, the test calls the native function directly. Many
 * inputs sit just on or just past a limit, such as 2^63, a shift of 64 bits or nine input bytes.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "lanyx_library/foundations/fields.hpp"
#include "lanyx_library/foundations/numbers.hpp"
#include "lanyx_library/foundations/ty.hpp"
#include "lanyx_syntax/linked.hpp"
#include "lanyx_syntax/source.hpp"
#include "lanyx_library/foundations/module.hpp"
#include "lanyx_testing/test_world.hpp"
#include "support.hpp"

namespace lanyx_library::foundations {
namespace {
using namespace testing;

TEST(IntConstructor, ConvertsAndParses) {
  // One constructor call: positional arguments, named arguments, and the expected result or error
  // as text.
  struct Case {
    std::vector<Value> pos;
    std::vector<std::pair<Str, Value>> named;
    const char* out;
  };
  // Some rows look alike but differ. Floats truncate toward zero and NaN gives 0. The float -2^63
  // is refused although the type can hold it, while the same number as a string is accepted. One
  // leading minus, ASCII or U+2212, is taken off before parsing, and the rest may still start with
  // a plus: `-+5` is -5. A minus alone leaves nothing and counts as empty, but `+` alone and `--`
  // are invalid digits. Digits past the range are told apart by sign, as too large or too small.
  const Case cases[] = {
      {{B(false)}, {}, "0"},
      {{B(true)}, {}, "1"},
      {{F(2.7)}, {}, "2"},
      {{F(-2.7)}, {}, "-2"},
      {{D("3.8")}, {}, "3"},
      {{F(std::nan(""))}, {}, "0"},
      {{F(9223372036854775808.0)}, {}, "number too large"},
      {{F(-9223372036854775808.0)}, {}, "number too large"},
      {{S("27")}, {}, "27"},
      {{S("beef")}, {{Str("base"), I(16)}}, "48879"},
      {{S("BEEF")}, {{Str("base"), I(16)}}, "48879"},
      {{S("z")}, {{Str("base"), I(36)}}, "35"},
      {{S("+5")}, {}, "5"},
      {{S("\u22125")}, {}, "-5"},
      {{S("-+5")}, {}, "-5"},
      {{S("")}, {}, "string must not be empty"},
      {{S("-")}, {}, "string must not be empty"},
      {{S("\u2212")}, {}, "string must not be empty"},
      {{S("+")}, {}, "string contains invalid digits"},
      {{S("-+")}, {}, "string contains invalid digits"},
      {{S("--")}, {}, "string contains invalid digits"},
      {{S("1 2")}, {}, "string contains invalid digits"},
      {{S("12")}, {{Str("base"), I(2)}}, "string contains invalid digits for a base 2 integer"},
      {{S("x")}, {{Str("base"), I(10)}}, "string contains invalid digits"},
      {{S("9223372036854775807")}, {}, "9223372036854775807"},
      {{S("9223372036854775808")}, {},
       "integer value is too large | value does not fit into a signed 64-bit integer | try using a floating point number"},
      {{S("-9223372036854775808")}, {}, "-9223372036854775808"},
      {{S("-9223372036854775809")}, {},
       "integer value is too small | value does not fit into a signed 64-bit integer | try using a floating point number"},
      {{S("\u221299999999999999999999")}, {},
       "integer value is too small | value does not fit into a signed 64-bit integer | try using a floating point number"},
      {{I(5)}, {{Str("base"), I(10)}}, "base is only supported for strings"},
      {{S("5")}, {{Str("base"), I(1)}}, "base must be between 2 and 36"},
      {{S("5")}, {{Str("base"), I(37)}}, "base must be between 2 and 36"},
      {{Arr({})}, {}, "expected integer, boolean, float, decimal, or string, found array"},
  };
  // The expected text is printed on failure to show which row it was.
  for (const auto& c : cases) EXPECT_EQ(call(types::kInt, "", c.pos, c.named), c.out) << c.out;
}

TEST(IntMethods, BitsAndBytes) {
  auto bytes = [](std::vector<uint8_t> b) { return Value::bytes(Bytes::from(std::move(b))); };
  // Calls `to-bytes` directly and copies the contents out, because the text form of bytes shows
  // just their length.
  auto bytes_of = [&](std::vector<Value> pos, std::vector<std::pair<Str, Value>> named) {
    Engine engine;
    auto f = types::kInt.scope().get("to-bytes")->read().as_func().native_data();
    auto r = call_native(engine, *f, make_args(std::move(pos), std::move(named)));
    // A failed call gives the single byte 0xEE, which none of the expected lists contains, so the
    // comparison fails without reading a missing result.
    if (!r) return std::vector<uint8_t>{0xEE};
    auto v = r->as_bytes().view();
    return std::vector<uint8_t>(v.begin(), v.end());
  };
  EXPECT_EQ(call(types::kInt, "signum", {I(-5)}), "-1");
  EXPECT_EQ(call(types::kInt, "signum", {}), "missing argument: self");
  EXPECT_EQ(call(types::kInt, "bit-not", {I(4)}), "-5");
  // 128 is the one bit that 128 and 192 = 128 + 64 have in common.
  EXPECT_EQ(call(types::kInt, "bit-and", {I(128), I(192)}), "128");
  EXPECT_EQ(call(types::kInt, "bit-or", {I(64), I(32)}), "96");
  EXPECT_EQ(call(types::kInt, "bit-xor", {I(64), I(96)}), "32");
  EXPECT_EQ(call(types::kInt, "bit-lshift", {I(33), I(2)}), "132");
  // Shifting into the sign bit is allowed and gives the smallest integer; a shift by 64, the full
  // width, is an error.
  EXPECT_EQ(call(types::kInt, "bit-lshift", {I(1), I(63)}), "-9223372036854775808");
  EXPECT_EQ(call(types::kInt, "bit-lshift", {I(1), I(64)}), "the result is too large");
  EXPECT_EQ(call(types::kInt, "bit-lshift", {I(1), I(-1)}), "number must be at least zero");
  EXPECT_EQ(call(types::kInt, "bit-rshift", {I(-8), I(2)}), "-2");
  // The logical shift treats -8 as 2^64 - 8, and a quarter of that is 2^62 - 2. The arithmetic
  // shift above keeps the sign and gives -2.
  EXPECT_EQ(call(types::kInt, "bit-rshift", {I(-8), I(2)}, {{Str("logical"), B(true)}}), "4611686018427387902");
  // A right shift past the width is no error: the sign fills all bits, giving -1, or zeros do when
  // logical. C++ leaves such a shift undefined, so it needs a case of its own.
  EXPECT_EQ(call(types::kInt, "bit-rshift", {I(-8), I(100)}), "-1");
  EXPECT_EQ(call(types::kInt, "bit-rshift", {I(-8), I(100)}, {{Str("logical"), B(true)}}), "0");
  // 10000 = 39 * 256 + 16, so the last two bytes in big-endian order are 39 and 16. The next check
  // shows that little-endian is the default.
  EXPECT_EQ(bytes_of({I(10000)}, {{Str("endian"), S("big")}}), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 39, 16}));
  EXPECT_EQ(bytes_of({I(10000)}, {{Str("size"), I(4)}}), (std::vector<uint8_t>{16, 39, 0, 0}));
  // The number supplies eight bytes and the others are zero, even for a negative number: the sign
  // is not extended.
  EXPECT_EQ(bytes_of({I(-1)}, {{Str("size"), I(10)}}),
            (std::vector<uint8_t>{255, 255, 255, 255, 255, 255, 255, 255, 0, 0}));
  // 258 = 256 + 2. Too small a size keeps the low byte, also in big-endian order.
  EXPECT_EQ(bytes_of({I(258)}, {{Str("endian"), S("big")}, {Str("size"), I(1)}}), (std::vector<uint8_t>{2}));
  EXPECT_EQ(bytes_of({I(1)}, {{Str("size"), I(0)}}), (std::vector<uint8_t>{}));
  // A script-given size is checked before anything is allocated.
  EXPECT_EQ(call(types::kInt, "to-bytes", {I(1)}, {{Str("size"), I(INT64_MAX)}}), "size is too large");
  EXPECT_EQ(call(types::kInt, "to-bytes", {I(1)}, {{Str("endian"), S("mid")}}), "expected \"big\" or \"little\"");
  // In little-endian order the last of eight bytes weighs 2^56; read as big-endian the same bytes
  // give 1.
  EXPECT_EQ(call(types::kInt, "from-bytes", {bytes({0, 0, 0, 0, 0, 0, 0, 1})}), "72057594037927936");
  EXPECT_EQ(call(types::kInt, "from-bytes", {bytes({0, 0, 0, 0, 0, 0, 0, 1})}, {{Str("endian"), S("big")}}), "1");
  // Short input is sign-extended by default, so a single 255 is -1; `signed: false` reads it as
  // 255.
  EXPECT_EQ(call(types::kInt, "from-bytes", {bytes({255})}), "-1");
  EXPECT_EQ(call(types::kInt, "from-bytes", {bytes({255})}, {{Str("signed"), B(false)}}), "255");
  // The sign comes from the most significant byte, which is the first one in big-endian order.
  EXPECT_EQ(call(types::kInt, "from-bytes", {bytes({128, 0})}, {{Str("endian"), S("big")}}), "-32768");
  EXPECT_EQ(call(types::kInt, "from-bytes", {bytes({})}), "0");
  // Nine bytes is the first length that no longer fits.
  EXPECT_EQ(call(types::kInt, "from-bytes", {bytes(std::vector<uint8_t>(9, 1))}),
            "too many bytes to convert to a 64 bit number");
}

TEST(FloatType, ConstructorAndMethods) {
  EXPECT_EQ(call(types::kFloat, "", {B(true)}), "1.0");
  EXPECT_EQ(call(types::kFloat, "", {Pct(40)}), "0.4");
  EXPECT_EQ(call(types::kFloat, "", {S("1e5")}), "100000.0");
  EXPECT_EQ(call(types::kFloat, "", {S("\u22121.5")}), "-1.5");
  EXPECT_EQ(call(types::kFloat, "", {S("1,5")}), "invalid float: 1,5");
  // The message quotes the input as written, with its U+2212, although that sign is accepted as a
  // minus when parsing.
  EXPECT_EQ(call(types::kFloat, "", {S("\u2212x")}), "invalid float: \u2212x");
  EXPECT_EQ(call(types::kFloat, "", {S("-Infinity")}), "-float.inf");
  EXPECT_EQ(call(types::kFloat, "", {S("NaN")}), "float.nan");
  // Surrounding space is not trimmed; it is refused and shows up in the message.
  EXPECT_EQ(call(types::kFloat, "", {S(" 1")}), "invalid float:  1");
  EXPECT_EQ(call(types::kFloat, "", {S("")}), "invalid float: ");
  // A number past the float range becomes infinity and is not an error.
  EXPECT_EQ(call(types::kFloat, "", {S("1e400")}), "float.inf");
  EXPECT_EQ(call(types::kFloat, "", {S(".5")}), "0.5");
  // 2^53 + 1 has no exact double; it lies halfway between two and rounds to the even one, 2^53.
  EXPECT_EQ(call(types::kFloat, "", {I(9007199254740993LL)}), "9007199254740992.0");
  EXPECT_EQ(call(types::kFloat, "", {D("0.1")}), "0.1");
  EXPECT_EQ(call(types::kFloat, "", {Pt(1)}), "expected float, boolean, integer, decimal, ratio, or string, found length");
  EXPECT_EQ(call(types::kFloat, "is-nan", {F(std::nan(""))}), "true");
  EXPECT_EQ(call(types::kFloat, "is-infinite", {F(-HUGE_VAL)}), "true");
  EXPECT_EQ(call(types::kFloat, "is-infinite", {F(std::nan(""))}), "false");
  // The sign bit decides, so negative zero gives -1.0 and not 0.
  EXPECT_EQ(call(types::kFloat, "signum", {F(-0.0)}), "-1.0");
  // An integer is accepted where the method expects a float.
  EXPECT_EQ(call(types::kFloat, "signum", {I(3)}), "1.0");
  EXPECT_EQ(call(types::kFloat, "to-bytes", {F(1.0)}, {{Str("size"), I(2)}}), "size must be either 4 or 8");
  EXPECT_EQ(call(types::kFloat, "to-bytes", {F(1.0)}, {{Str("size"), I(-1)}}), "number must be at least zero");
  // The little-endian bytes of 0x3F800000, which is 1.0 in single precision. Four bytes are read
  // as a 32-bit float and eight as a 64-bit one.
  Value four = Value::bytes(Bytes::from({0, 0, 128, 63}));
  EXPECT_EQ(call(types::kFloat, "from-bytes", {four}), "1.0");
  EXPECT_EQ(call(types::kFloat, "from-bytes", {Value::bytes(Bytes::from({1, 2, 3, 4, 5}))}),
            "bytes must have a length of 4 or 8");
  EXPECT_EQ(call(types::kFloat, "from-bytes", {}), "missing argument: bytes");
}

TEST(DecimalType, ConstructorFromEveryKind) {
  // U+2212 is accepted on input, while the representation writes an ASCII hyphen.
  EXPECT_EQ(call(types::kDecimal, "", {S("\u22122.5")}), "decimal(\"-2.5\")");
  EXPECT_EQ(call(types::kDecimal, "", {S("1e3")}), "invalid decimal: 1e3");
  EXPECT_EQ(call(types::kDecimal, "", {B(true)}), "decimal(\"1\")");
  EXPECT_EQ(call(types::kDecimal, "", {I(INT64_MIN)}), "decimal(\"-9223372036854775808\")");
  EXPECT_EQ(call(types::kDecimal, "", {F(std::nan(""))}), "float is not a valid decimal: float.nan");
  // Too large a float is an error, but one too small to represent, as in the next check, rounds to
  // zero.
  EXPECT_EQ(call(types::kDecimal, "", {F(1e30)}), "float is not a valid decimal: 1e30");
  EXPECT_EQ(call(types::kDecimal, "", {F(1e-30)}), "decimal(\"0\")");
  // The sign of a negative zero survives the conversion.
  EXPECT_EQ(call(types::kDecimal, "", {F(-0.0)}), "decimal(\"-0\")");
  EXPECT_EQ(call(types::kDecimal, "", {Pt(1)}), "expected decimal, integer, boolean, float, or string, found length");
}

TEST(DecimalType, WarnsOnlyForAFloatLiteral) {
  using namespace lanyx_syntax;
  lanyx_testing::TestWorld world;
  // The source is not evaluated. It supplies syntax nodes whose spans are passed to the
  // constructor by hand.
  FileId id = world.add_source("/decimal.lnx", "#decimal(0.1) #decimal(-0.1)");
  Source source = *world.source(id);
  Engine engine = world.engine();
  // Finds the first occurrence of the text, then the node that covers exactly this range. `0.1`
  // therefore lands in the first call, and `-0.1`, with its sign, in the second.
  auto find = [&](std::string_view text) {
    size_t at = source.text().find(text);
    return LinkedNode(source.root()).find_range(at, at + text.size());
  };
  auto literal = find("0.1");
  ASSERT_TRUE(literal.has_value());
  Args args;
  // The value's span points at the literal, while the argument itself is detached. Through that
  // span the constructor can look up what was written in the source.
  args.items.push_back(Arg{Span::detached(), std::nullopt, F(0.1), literal->get().span()});
  auto r = call_native(engine, *types::kDecimal.constructor(), args);
  // The double nearest to 0.1 is not exactly 0.1, and the decimal keeps 28 of its digits, which is
  // the loss the warning is about.
  EXPECT_EQ(text(r), "decimal(\"0.1000000000000000055511151231\")");
  ASSERT_EQ(engine.warnings().size(), 1u);
  EXPECT_EQ(engine.warnings()[0].message, "creating a decimal using imprecise float literal");
  EXPECT_EQ(engine.warnings()[0].hint_texts(),
            std::vector<std::string>{"use a string in the decimal constructor to avoid loss of precision: `decimal(\"0.1\")`"});
  // A unary expression is no literal.
  auto negated = find("-0.1");
  ASSERT_TRUE(negated.has_value());
  Args neg;
  neg.items.push_back(Arg{Span::detached(), std::nullopt, F(-0.1), negated->get().span()});
  (void)call_native(engine, *types::kDecimal.constructor(), neg);
  // Both calls share the engine, so a count still at 1 means that the second added no warning.
  EXPECT_EQ(engine.warnings().size(), 1u);
}

TEST(TypeFunction, TypeOfValues) {
  Engine engine;
  // The type function is fetched on its own and called directly, not looked up by name in a type's
  // scope.
  const NativeFuncData& type_fn = *type_function();
  EXPECT_EQ(text(call_native(engine, type_fn, make_args({I(1)}))), "int");
  // None is a value like others, so it counts as the argument; leaving it out, as in the next
  // check, is an error.
  EXPECT_EQ(text(call_native(engine, type_fn, make_args({Value()}))), "type(none)");
  EXPECT_EQ(text(call_native(engine, type_fn, make_args({}))), "missing argument: value");
  EXPECT_EQ(text(call_native(engine, type_fn, make_args({I(1), I(2)}))), "unexpected argument");
}

}  // namespace
}  // namespace lanyx_library::foundations
