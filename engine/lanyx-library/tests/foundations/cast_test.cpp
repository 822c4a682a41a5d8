/*
 * Checks how script values are cast to C++ types: which values are accepted, and the exact message
 * and hints when one is refused. Most tests reduce a cast to text and compare that; those that
 * care about the converted value call `from_value` themselves. Descriptions of accepted types are
 * also joined and queried directly, since their order and repeats show up in the messages. The
 * last tests cover folding, converting back and printing of the `Smart` wrapper.
 */
#include "lanyx_library/foundations/leaf_elems.hpp"
#include "lanyx_library/foundations/sequence.hpp"
#include "lanyx_library/foundations/cast.hpp"

#include <gtest/gtest.h>

#include "lanyx_library/foundations/numbers.hpp"
#include "support.hpp"

namespace lanyx_library::foundations {
namespace {
using namespace testing;

// Wraps a type record as a description, the form in which `+` can join several.
CastInfo T(const NativeTypeRecord& r) { return CastInfo::type(r); }

// On success the converted value is dropped and only `ok` remains. On failure each hint follows
// the message after ` | `, so a row without that mark also states that there is no hint.
template <class X>
std::string cast_text(Value v) {
  auto r = Cast<X>::from_value(std::move(v));
  if (r) return "ok";
  std::string out = r.error().message();
  for (const auto& h : r.error().hints()) out += " | " + h;
  return out;
}

// Two alternatives are joined by `or`, longer lists by commas with `, or` before the last. When
// the accepted values are strings and another string is given, the `found` part is left out,
// because naming its type would explain nothing.
TEST(CastError, JoinsWhatWasExpected) {
  EXPECT_EQ(CastInfo::union_of({}).error(I(3)).message(), "expected nothing, found integer");
  EXPECT_EQ(cast_text<bool>(S("x")), "expected boolean, found string");
  EXPECT_EQ(cast_text<std::optional<Content>>(I(5)), "expected content or none, found integer");
  EXPECT_EQ(cast_text<ToInt>(Arr({})), "expected integer, boolean, float, decimal, or string, found array");
  EXPECT_EQ(cast_text<Endianness>(S("mid")), "expected \"big\" or \"little\"");
  EXPECT_EQ(cast_text<Endianness>(I(1)), "expected \"big\" or \"little\", found integer");
  EXPECT_EQ(CastInfo::any().error(I(1)).message(), "expected anything, found integer");
}

// The length hint repeats the given number, sign included. The `<intro>` form is offered only
// where the text can be written that way; with a space, or with no text at all, only the
// `label(...)` call is suggested. A decimal cast to an integer gets no hint, unlike one cast to a
// float.
TEST(CastError, HintsForTheUsualSlips) {
  EXPECT_EQ(cast_text<Length>(I(12)), "expected length, found integer | a length needs a unit - did you mean 12pt?");
  EXPECT_EQ(cast_text<Length>(I(-3)), "expected length, found integer | a length needs a unit - did you mean -3pt?");
  CastInfo label = T(types::kLabel);
  EXPECT_EQ(label.error(S("intro")).hints(),
            std::vector<std::string>{"use `<intro>` or `label(\"intro\")` to create a label"});
  EXPECT_EQ(label.error(S("two words")).hints(), std::vector<std::string>{"use `label(\"two words\")` to create a label"});
  EXPECT_EQ(label.error(S("")).hints(), std::vector<std::string>{"use `label(\"\")` to create a label"});
  EXPECT_EQ(cast_text<double>(D("1")),
            "expected float, found decimal | if loss of precision is acceptable, explicitly cast the decimal to a float "
            "with `float(value)`");
  EXPECT_EQ(cast_text<int64_t>(D("1")), "expected integer, found decimal");
}

// Joining two plain types keeps both, even when they are the same. Repeats are dropped once either
// side is a union: (int + str) + int stays int str.
TEST(CastJoin, FirstOperandFirstAndNoRepeats) {
  auto names = [](const CastInfo& c) {
    std::string out;
    c.walk([&](const CastInfo& e) { out += std::string(e.the_type()->name) + " "; });
    return out;
  };
  EXPECT_EQ(names(T(types::kInt) + T(types::kInt)), "int int ");
  EXPECT_EQ(names((T(types::kInt) + T(types::kStr)) + T(types::kInt)), "int str ");
  EXPECT_EQ(names(T(types::kNone) + (T(types::kInt) + T(types::kStr))), "none int str ");
  // A union of one type still counts as a union, so the second int is dropped here, while the two
  // plain ones below both reach the message.
  EXPECT_EQ(names(CastInfo::union_of({T(types::kInt)}) + (T(types::kStr) + T(types::kInt))), "int str ");
  EXPECT_EQ((T(types::kInt) + T(types::kInt)).error(S("x")).message(), "expected integer or integer, found string");
}

// The message depends on the target: -1 is below zero for uint8_t, but a value one below the
// int32_t minimum also reads `number too large`. Zero must be `positive` for an unsigned non-zero
// type and merely `not zero` for a signed one.
TEST(CastPrimitive, RangesAndTheirMessages) {
  EXPECT_EQ(cast_text<uint8_t>(I(255)), "ok");
  EXPECT_EQ(cast_text<uint8_t>(I(256)), "number too large");
  EXPECT_EQ(cast_text<uint8_t>(I(-1)), "number must be at least zero");
  EXPECT_EQ(cast_text<int32_t>(I(-2147483649LL)), "number too large");
  EXPECT_EQ(cast_text<uint32_t>(I(4294967296LL)), "number too large");
  EXPECT_EQ(cast_text<NonZero<uint64_t>>(I(0)), "number must be positive");
  EXPECT_EQ(cast_text<NonZero<int64_t>>(I(0)), "number must not be zero");
  EXPECT_EQ(cast_text<NonZero<int64_t>>(I(-1)), "ok");
  EXPECT_EQ(cast_text<uint64_t>(F(1.0)), "expected integer, found float");
  EXPECT_EQ(cast_text<PositiveF64>(I(2)), "ok");
  EXPECT_EQ(cast_text<PositiveF64>(I(0)), "number must be positive");
  EXPECT_EQ(cast_text<PositiveF64>(F(-1.5)), "number must be positive");
  EXPECT_EQ(cast_text<PositiveF64>(S("2")), "expected float, found string");
  // Integers widen to floats, but not the reverse: 1.0 is refused for uint64_t above.
  EXPECT_EQ(*Cast<double>::from_value(I(3)), 3.0);
}

TEST(CastContent, StringsSymbolsAndNone) {
  // Identity is checked, not equality: none must give the shared empty box.
  EXPECT_TRUE(ptr_eq(*Cast<Content>::from_value(Value()), Content::empty()));
  EXPECT_TRUE(Cast<Content>::from_value(S("x"))->is<TextElem>());
  EXPECT_TRUE(Cast<Content>::from_value(Value::symbol(Symbol::single("→")))->is<SymbolElem>());
  EXPECT_EQ(cast_text<Content>(I(1)), "expected content, found integer");
}

// A type is callable through its constructor, so `int` casts and `content`, which has none, fails
// with a message of its own.
TEST(CastFunc, TypesCallTheirConstructor) {
  EXPECT_EQ(cast_text<Func>(Value::type(Type(&types::kInt))), "ok");
  EXPECT_EQ(cast_text<Func>(Value::type(Type(&types::kContent))), "type content does not have a constructor");
  EXPECT_EQ(cast_text<Func>(Value::symbol(Symbol::single("x"))), "symbol x is not callable");
}

// A value of the wrong kind gets `or auto` added to the expected list. A value of the right kind
// that fails a further check keeps the payload's own message, as -1 does for uint64_t.
TEST(CastSmart, AutoNoneAndThePayloadsOwnErrors) {
  EXPECT_TRUE(Cast<Smart<double>>::from_value(Value::auto_())->is_auto());
  EXPECT_EQ(Cast<Smart<double>>::from_value(I(3))->custom_value(), 3.0);
  EXPECT_EQ(cast_text<Smart<double>>(S("x")), "expected float or auto, found string");
  EXPECT_EQ(cast_text<Smart<double>>(Value()), "expected float or auto, found none");
  EXPECT_EQ(cast_text<Smart<uint64_t>>(I(-1)), "number must be at least zero");
  EXPECT_EQ(cast_text<Smart<uint64_t>>(F(2.5)), "expected integer or auto, found float");
  EXPECT_EQ(cast_text<std::optional<Content>>(Value::auto_()), "expected content or none, found auto");
  auto never = Cast<Smart<std::optional<Never>>>::from_value(Value());
  ASSERT_TRUE(never);
  // None is a custom value holding an empty optional, which is distinct from auto.
  EXPECT_TRUE(never->is_custom() && !never->custom_value().has_value());
  EXPECT_TRUE(Cast<Smart<std::optional<Never>>>::from_value(Value::auto_())->is_auto());
  EXPECT_EQ(cast_text<Smart<std::optional<Never>>>(I(1)), "expected none or auto, found integer");
  // Content accepts none itself, so the wrapper passes it on as custom; for a float, none is
  // refused above.
  EXPECT_TRUE(Cast<Smart<Content>>::from_value(Value())->is_custom());
}

// The first operand decides when it is auto: the result is auto whatever the second holds. When
// only the second is auto, or is an empty optional, the first is kept, and two present values go
// through `add`, so 1 and 2 give 3.
TEST(CastSmart, FoldsAndBecomesAValueAgain) {
  auto add = [](int64_t a, int64_t b) { return a + b; };
  EXPECT_TRUE(fold(Smart<int64_t>(), Smart<int64_t>::custom(2), add).is_auto());
  EXPECT_EQ(fold(Smart<int64_t>::custom(1), Smart<int64_t>(), add).custom_value(), 1);
  EXPECT_EQ(fold(Smart<int64_t>::custom(1), Smart<int64_t>::custom(2), add).custom_value(), 3);
  EXPECT_EQ(fold(std::optional<int64_t>(1), std::optional<int64_t>(), add), std::optional<int64_t>(1));
  EXPECT_EQ(fold(std::optional<int64_t>(1), std::optional<int64_t>(2), add), std::optional<int64_t>(3));
  auto into = [](int64_t v) { return Value::integer(v); };
  EXPECT_TRUE(smart_into_value(Smart<int64_t>(), into).is_auto());
  EXPECT_EQ(smart_into_value(Smart<int64_t>::custom(4), into).as_int(), 4);
  EXPECT_TRUE(optional_into_value(std::optional<int64_t>(), into).is_none());
}

// The payload arrives as finished text. With the last argument true it moves to an indented line
// of its own with a trailing comma.
TEST(CastSmart, DebugText) {
  EXPECT_EQ(smart_debug(true, "", false), "Auto");
  EXPECT_EQ(smart_debug(false, "true", false), "Custom(true)");
  EXPECT_EQ(smart_debug(false, "true", true), "Custom(\n    true,\n)");
  EXPECT_EQ(smart_debug(false, "None", false), "Custom(None)");
}

}  // namespace
}  // namespace lanyx_library::foundations
