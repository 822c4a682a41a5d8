/*
 * Pins the exact text of printed values. The first tests call the formatting helpers for floats,
 * integers and lists directly; the later ones go through `repr` on whole values and through the
 * script function built on it. Some of the helpers' rules, such as rounding and line breaking,
 * show up again in the value tests.
 */
#include "lanyx_library/foundations/repr.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "lanyx_library/foundations/ty.hpp"
#include "lanyx_library/foundations/module.hpp"
#include "support.hpp"

namespace lanyx_library::foundations {
namespace {
using namespace testing;

// The repr form may use an exponent and keeps the sign of zero. Infinity and NaN can't take a unit
// suffix, so they are written as a product such as `float.nan * 1deg`.
TEST(ReprText, NumberForms) {
  EXPECT_EQ(format_float(1.0, std::nullopt, true, ""), "1.0");
  EXPECT_EQ(format_float(0.1, std::nullopt, true, ""), "0.1");
  EXPECT_EQ(format_float(1e20, std::nullopt, true, ""), "1e20");
  EXPECT_EQ(format_float(0.00001, std::nullopt, true, ""), "1e-5");
  EXPECT_EQ(format_float(1.5e-7, std::nullopt, true, ""), "1.5e-7");
  EXPECT_EQ(format_float(-0.0, std::nullopt, true, ""), "-0.0");
  EXPECT_EQ(format_float(std::nan(""), std::nullopt, true, ""), "float.nan");
  EXPECT_EQ(format_float(std::nan(""), 2, false, "deg"), "float.nan * 1deg");
  EXPECT_EQ(format_float(-HUGE_VAL, 2, false, "fr"), "-float.inf * 1fr");
  EXPECT_EQ(format_float(100.0 / 3.0, 2, false, "%"), "33.33%");
  // The display form is for readers, not for source: it uses the U+2212 minus sign, writes 1e20
  // out in full and drops the sign of zero.
  EXPECT_EQ(display_float(-2.5), "\u22122.5");
  EXPECT_EQ(display_float(1e20), "100000000000000000000");
  EXPECT_EQ(display_float(-HUGE_VAL), "\u2212\u221e");
  EXPECT_EQ(display_float(-0.0), "0");
  EXPECT_EQ(display_float(std::nan("")), "NaN");
}

TEST(ReprText, IntegersInAnyBase) {
  EXPECT_EQ(format_int_with_base(255, 16), "ff");
  EXPECT_EQ(format_int_with_base(-255, 16), "\u2212ff");
  // The magnitude of INT64_MIN is 2^63, which doesn't fit into int64_t, so simply negating the
  // input would overflow. In binary it is a one followed by 63 zeros.
  EXPECT_EQ(format_int_with_base(INT64_MIN, 2), "\u22121" + std::string(63, '0'));
  EXPECT_EQ(format_int_with_base(0, 7), "0");
  EXPECT_EQ(format_int_with_base(35, 36), "z");
}

TEST(ReprText, ListsAndLayout) {
  EXPECT_EQ(separated_list({"a", "b"}, "or"), "a or b");
  EXPECT_EQ(separated_list({"a", "b", "c"}, "or"), "a, b, or c");
  EXPECT_EQ(pretty_array_like({"a", "b", "c"}, false), "(a, b, c)");
  // The trailing comma keeps a list of one item apart from a parenthesized expression.
  EXPECT_EQ(pretty_array_like({"a"}, true), "(a,)");
  EXPECT_EQ(pretty_array_like({}, true), "(,)");
  // 24 + 24 + 2 = 50 bytes stay on one line; 51 break.
  std::string a(24, 'a'), b(24, 'b');
  EXPECT_EQ(pretty_array_like({a, b}, false), "(" + a + ", " + b + ")");
  EXPECT_EQ(pretty_array_like({a, b + "b"}, false), "(\n  " + a + ",\n  " + b + "b,\n)");
  // This item has only 8 bytes but contains line breaks, so the outer list breaks as well and
  // indents each inner line by two more spaces.
  EXPECT_EQ(pretty_array_like({"(\n  x,\n)"}, false), "(\n  (\n    x,\n  )\n)");
}

// One radian is 57.2958 degrees and prints as `57.3deg`; a third prints as `33.33%`. Both are
// rounded to two decimals, with trailing zeros dropped.
TEST(ReprValue, EveryKindReadsLikeSource) {
  struct Case {
    Value v;
    const char* out;
  };
  Module unnamed = Module::anonymous(Scope());
  const Case cases[] = {
      {Value(), "none"},
      {Value::auto_(), "auto"},
      {B(true), "true"},
      {I(-5), "-5"},
      {F(1.0), "1.0"},
      {Deg(90), "90deg"},
      {Value::angle({Scalar(1.0)}), "57.3deg"},
      {Pct(50), "50%"},
      {Value::ratio({Scalar(1.0 / 3.0)}), "33.33%"},
      {Frac(1), "1fr"},
      {Frac(-HUGE_VAL), "-float.inf * 1fr"},
      {Pt(1.5), "1.5pt"},
      {Value::length({Length::pt(1).abs, Scalar(2.0)}), "1pt + 2em"},
      {Rl(50, 1), "50% + 1pt"},
      {S("a\"b\\\n"), "\"a\\\"b\\\\\\n\""},
      {D("-2.5"), "decimal(\"-2.5\")"},
      {Value::decimal(*Decimal::from_f64(-0.0)), "decimal(\"-0\")"},
      {Value::type(Type(&types::kInt)), "int"},
      {Value::type(Type(&types::kNone)), "type(none)"},
      {Value::type(Type(&types::kAuto)), "type(auto)"},
      {Value::module(unnamed), "<module>"},
      {Value::styles({}), "styles(..)"},
      {Arr({I(1)}), "(1,)"},
      {Arr({I(1), I(2)}), "(1, 2)"},
      {Arr({}), "()"},
      {Dct({}), "(:)"},
      {Dct({{"a", I(1)}, {"b c", I(2)}}), "(a: 1, \"b c\": 2)"},
      {Value::bytes(Bytes::from({1, 2, 3})), "bytes(3)"},
      {Value::version(Version{1, 2}), "version(1, 2)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.v.repr().view(), c.out);
}

// Of 45 items the first 40 are printed, 0 to 39, and a final line counts the 5 left out.
TEST(ReprValue, LongCollectionsAreCut) {
  std::vector<Value> items;
  for (int i = 0; i < 45; ++i) items.push_back(I(i));
  std::string r = Arr(items).repr().to_string();
  EXPECT_NE(r.find("  39,\n  .. (5 items omitted),\n)"), std::string::npos);
}

// The function returns a string value, and printing that result adds the outer quotes around
// `2pt`.
TEST(ReprValue, TheReprFunction) {
  Engine engine;
  const NativeFuncData& kReprFunc = *repr_function();
  EXPECT_EQ(text(call_native(engine, kReprFunc, make_args({Pt(2)}))), "\"2pt\"");
  EXPECT_EQ(text(call_native(engine, kReprFunc, make_args({}))), "missing argument: value");
  EXPECT_EQ(text(call_native(engine, kReprFunc, make_args({I(1), I(2)}))), "unexpected argument");
}

}  // namespace
}  // namespace lanyx_library::foundations
