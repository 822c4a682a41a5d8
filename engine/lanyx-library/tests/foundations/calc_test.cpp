/*
 * Checks the functions and constants of the `calc` module through the path a script call takes:
 * look up the name in the module's scope, build the arguments, call the native function, turn the
 * outcome into text. Most tests are tables of calls with their expected text, in which a value and
 * an error message are compared alike, so a row fixes the kind of the result as well as its size:
 * `5` is an integer, `5.0` a float. The rows sit mostly at the edges, such as the ends of the
 * 64-bit range, signed zeros, NaN and arguments of mixed kinds.
 */
#include "lanyx_library/foundations/calc.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "lanyx_library/foundations/module.hpp"
#include "support.hpp"

namespace lanyx_library::foundations {
namespace {
using namespace testing;

// The function-local static is built on the first call and lives until the process ends, so
// references into its scope stay valid across tests.
const Module& calc_module() {
  static const Module m = calc::module();
  return m;
}

// One table row. `pos` and `named` stay apart because some parameters are accepted by name only:
// `round(3.14, 2)` is an unexpected argument, while `digits: 2` works.
struct Call {
  const char* fn;
  std::vector<Value> pos;
  std::vector<std::pair<Str, Value>> named;
  const char* out;
};

std::string run(const Call& c) {
  // Each call gets an engine of its own, so nothing kept in one can carry over to the next row.
  Engine engine;
  const Binding* b = calc_module().scope().get(c.fn);
  // An unknown name becomes ordinary text, so a misspelled row fails its comparison instead of
  // dereferencing a null binding.
  if (!b) return "no such function";
  return text(call_native(engine, *b->read().as_func().native_data(), make_args(c.pos, c.named)));
}

// EXPECT_EQ lets the remaining rows run after a mismatch. The failure label gives only the
// function name, so the row has to be found by its expected text.
void check(const std::vector<Call>& calls) {
  for (const auto& c : calls) EXPECT_EQ(run(c), c.out) << "calc." << c.fn;
}

const Value kNan = Value::float_(std::nan(""));
const Value kInf = Value::float_(HUGE_VAL);
// In the expected texts a hint follows its message after ` | `. This one applies whichever side
// the decimal is on: `rem` meets it first, `quo` second.
const char* kMixed =
    "cannot apply this operation to a decimal and a float | if loss of precision is acceptable, explicitly cast the "
    "decimal to a float with `float(value)`";

TEST(CalcModule, EntriesInDefinitionOrder) {
  const Scope& s = calc_module().scope();
  // The positions tie together: 45 entries less the four constants at the end leave index 40,
  // `norm`, as the last function. A new definition shifts every index behind it, so the count and
  // the positions change together.
  EXPECT_EQ(s.size(), 45u);
  std::vector<std::string> names;
  for (const auto& e : s) names.push_back(e.key.to_string());
  EXPECT_EQ(names.front(), "abs");
  EXPECT_EQ(names[35], "odd");
  EXPECT_EQ(names[40], "norm");
  EXPECT_EQ(std::vector<std::string>(names.end() - 4, names.end()),
            (std::vector<std::string>{"inf", "pi", "tau", "e"}));
  // The comparison is exact, without a tolerance; the literals must name the very same doubles.
  EXPECT_EQ(s.get("pi")->read().as_float(), 3.141592653589793);
  EXPECT_EQ(s.get("tau")->read().as_float(), 6.283185307179586);
  EXPECT_EQ(*calc_module().name(), "calc");
  EXPECT_EQ(s.get("norm")->read().as_func().native_data()->title, "\U0001D45D-Norm");
}

// `abs(INT64_MIN)` has to fail because 9223372036854775808 is one more than an int64_t holds. A
// length of -2pt + 1em has no sign until the font size is known, so it is refused, while -2em
// alone becomes 2em. Decimals keep their trailing zero. The later rows show that each function
// lists its own accepted kinds, and that a boolean doesn't pass for a number.
TEST(CalcAbs, EveryNumericKind) {
  check({
      {"abs", {I(-5)}, {}, "5"},
      {"abs", {I(INT64_MIN)}, {}, "the result is too large"},
      {"abs", {F(-0.0)}, {}, "0.0"},
      {"abs", {F(-HUGE_VAL)}, {}, "float.inf"},
      {"abs", {Em(-2)}, {}, "2em"},
      {"abs", {Value::length({Length::pt(-2).abs, Scalar(1.0)})}, {}, "cannot take absolute value of this length"},
      {"abs", {Deg(-90)}, {}, "90deg"},
      {"abs", {Pct(-50)}, {}, "50%"},
      {"abs", {D("-342.440")}, {}, "decimal(\"342.440\")"},
      {"abs", {Rl(50, 1)}, {}, "expected integer, float, length, angle, ratio, fraction, or decimal, found relative length"},
      {"abs", {}, {}, "missing argument: value"},
      {"abs", {I(1), I(2)}, {}, "unexpected argument"},
      {"sqrt", {D("4")}, {}, "expected integer or float, found decimal | if loss of precision is acceptable, explicitly cast the decimal to a float with `float(value)`"},
      {"sqrt", {B(true)}, {}, "expected integer or float, found boolean"},
      {"rem", {B(true), I(1)}, {}, "expected integer, float, or decimal, found boolean"},
      {"sin", {S("x")}, {}, "expected integer, float, or angle, found string"},
  });
}

// Integer powers stay exact up to the ends of the range: 2^63 is refused, but (-2)^63 is exactly
// INT64_MIN and fits. A negative exponent moves two integers to a float, so 2^-1 gives 0.5. The
// exponent 2147483648 is one past the int32_t maximum.
TEST(CalcPowers, IntegersFloatsAndDecimals) {
  // The order of checks shows in the zero rows: a decimal 0 to the power of a float 0.0 reports
  // the undefined power, not the mix of kinds. For `log`, base 1 with value 1 means 0/0, which is
  // no real number, and the base is taken by name only.
  check({
      {"pow", {I(2), I(3)}, {}, "8"},
      {"pow", {I(2), I(62)}, {}, "4611686018427387904"},
      {"pow", {I(2), I(63)}, {}, "the result is too large"},
      {"pow", {I(-2), I(63)}, {}, "-9223372036854775808"},
      {"pow", {I(0), I(0)}, {}, "zero to the power of zero is undefined"},
      {"pow", {D("0"), F(0.0)}, {}, "zero to the power of zero is undefined"},
      {"pow", {I(5), I(0)}, {}, "1"},
      {"pow", {I(2), I(-1)}, {}, "0.5"},
      {"pow", {I(10), I(-2)}, {}, "0.01"},
      {"pow", {I(0), I(-1)}, {}, "float.inf"},
      {"pow", {F(10.0), I(400)}, {}, "float.inf"},
      {"pow", {I(-8), F(1.0 / 3.0)}, {}, "the result is not a real number"},
      {"pow", {I(2), I(2147483648LL)}, {}, "exponent is too large"},
      {"pow", {I(2), kInf}, {}, "exponent may not be infinite, subnormal, or NaN"},
      {"pow", {D("2.5"), I(2)}, {}, "decimal(\"6.25\")"},
      {"pow", {D("0"), I(-1)}, {}, "the result is too large"},
      {"pow", {D("2.5"), F(2.0)}, {}, kMixed},
      {"pow", {kNan, I(2)}, {}, "0.0"},
      {"pow", {kNan, I(0)}, {}, "1.0"},
      {"exp", {I(1000)}, {}, "float.inf"},
      {"exp", {I(2147483648LL)}, {}, "exponent is too large"},
      {"sqrt", {I(16)}, {}, "4.0"},
      {"sqrt", {F(-0.0)}, {}, "-0.0"},
      {"sqrt", {I(-1)}, {}, "cannot take square root of negative number"},
      {"root", {I(-8), I(2)}, {}, "negative numbers do not have a real nth root when n is even"},
      {"root", {F(-4.0), I(0)}, {}, "cannot take the 0th root of a number"},
      {"root", {I(2), F(2.0)}, {}, "expected integer, found float"},
      {"sin", {Deg(90)}, {}, "1.0"},
      {"cos", {kInf}, {}, "float.nan"},
      {"asin", {F(1.5)}, {}, "value must be between -1 and 1"},
      {"atan2", {I(0), I(0)}, {}, "0deg"},
      {"acosh", {I(1)}, {}, "0.0"},
      {"acosh", {F(0.5)}, {}, "value must be greater than or equal to 1"},
      {"atanh", {I(1)}, {}, "value must be between -1 and 1 (exclusive)"},
      {"log", {I(100)}, {}, "2.0"},
      {"log", {I(8)}, {{Str("base"), I(2)}}, "3.0"},
      {"log", {I(1)}, {{Str("base"), I(1)}}, "the result is not a real number"},
      {"log", {I(5)}, {{Str("base"), I(-2)}}, "the result is not a real number"},
      {"log", {I(5)}, {{Str("base"), I(0)}}, "base may not be zero, NaN, infinite, or subnormal"},
      {"log", {I(0)}, {}, "value must be strictly positive"},
      {"log", {kInf}, {}, "the result is not a real number"},
      {"log", {I(100), I(10)}, {}, "unexpected argument"},
      {"ln", {I(1)}, {}, "0.0"},
      {"ln", {kInf}, {}, "result close to -inf"},
      {"ln", {I(-1)}, {}, "value must be strictly positive"},
      {"sinh", {I(0)}, {}, "0.0"},
      {"sinh", {D("1")}, {}, "expected float, found decimal | if loss of precision is acceptable, explicitly cast the decimal to a float with `float(value)`"},
  });
  // The expected text is computed with std::exp2 at run time, so it follows the platform's maths
  // library to the last digit. `run` never reads `out`, so the last field of these rows has no
  // effect.
  EXPECT_EQ(run({"pow", {I(2), F(0.5)}, {}, ""}), Value::float_(std::exp2(0.5)).repr().view());
  EXPECT_EQ(run({"asin", {I(1)}, {}, ""}), "90deg");
}

// 20! is the largest factorial that fits in an int64_t. `binom(63, 31)` is 916312070471295267,
// which would fit, yet the error is expected, so the limit applies to a step before the final
// value. Choosing more items than there are gives 0 rather than an error.
TEST(CalcIntegers, FactorialsDivisorsParity) {
  // `gcd` and `lcm` return non-negative results, so `gcd(INT64_MIN, 0)` would need 2^63 and fails.
  // The row for `odd(-3)` matters because -3 % 2 is -1 in C++, and a comparison with 1 would call
  // it even.
  check({
      {"fact", {I(0)}, {}, "1"},
      {"fact", {I(20)}, {}, "2432902008176640000"},
      {"fact", {I(21)}, {}, "the result is too large"},
      {"fact", {I(-1)}, {}, "number must be at least zero"},
      {"fact", {F(2.0)}, {}, "expected integer, found float"},
      {"perm", {I(5), I(3)}, {}, "60"},
      {"perm", {I(3), I(5)}, {}, "0"},
      {"perm", {I(5), I(0)}, {}, "1"},
      {"perm", {I(21), I(21)}, {}, "the result is too large"},
      {"binom", {I(10), I(5)}, {}, "252"},
      {"binom", {I(5), I(7)}, {}, "0"},
      {"binom", {I(62), I(31)}, {}, "465428353255261088"},
      {"binom", {I(63), I(31)}, {}, "the result is too large"},
      {"gcd", {I(7), I(42)}, {}, "7"},
      {"gcd", {I(-4), I(6)}, {}, "2"},
      {"gcd", {I(0), I(0)}, {}, "0"},
      {"gcd", {I(-5), I(0)}, {}, "5"},
      {"gcd", {I(INT64_MIN), I(0)}, {}, "the result is too large"},
      {"gcd", {I(-1), I(INT64_MIN)}, {}, "the result is too large"},
      {"gcd", {I(1)}, {}, "missing argument: b"},
      {"lcm", {I(96), I(13)}, {}, "1248"},
      {"lcm", {I(-4), I(6)}, {}, "12"},
      {"lcm", {I(0), I(5)}, {}, "0"},
      {"lcm", {I(-3), I(-3)}, {}, "3"},
      {"lcm", {I(INT64_MIN), I(1)}, {}, "the result is too large"},
      {"even", {I(-4)}, {}, "true"},
      {"odd", {I(-3)}, {}, "true"},
      {"odd", {I(INT64_MIN)}, {}, "false"},
      {"even", {F(2.0)}, {}, "expected integer, found float"},
  });
}

TEST(CalcDivision, RemaindersAndQuotients) {
  // INT64_MIN with divisor -1 needs care, since both `/` and `%` are undefined for it in C++: the
  // remainder is 0, the quotient doesn't fit. A zero divisor is reported before a mix of kinds, as
  // 5 as a decimal shows with 0.0 and then 2.0.
  check({
      {"rem", {I(7), I(-3)}, {}, "1"},
      {"rem", {I(-7), I(3)}, {}, "-1"},
      {"rem", {F(1.75), F(0.5)}, {}, "0.25"},
      {"rem", {I(7), F(2.0)}, {}, "1.0"},
      {"rem", {I(INT64_MIN), I(-1)}, {}, "0"},
      {"rem", {I(5), I(0)}, {}, "divisor must not be zero"},
      {"rem", {F(5.0), F(-0.0)}, {}, "divisor must not be zero"},
      {"rem", {I(5), D("0.000")}, {}, "divisor must not be zero"},
      {"rem", {F(5.0), kNan}, {}, "float.nan"},
      {"rem", {D("5"), F(2.0)}, {}, kMixed},
      {"rem", {D("5"), F(0.0)}, {}, "divisor must not be zero"},
      {"rem", {D("5.5"), I(2)}, {}, "decimal(\"1.5\")"},
      {"rem", {I(1), I(2), I(3)}, {}, "unexpected argument"},
      {"rem", {I(1)}, {}, "missing argument: divisor"},
      {"div-euclid", {I(-7), I(3)}, {}, "-3"},
      {"div-euclid", {I(-7), I(-3)}, {}, "3"},
      {"div-euclid", {F(1.75), F(0.5)}, {}, "3.0"},
      {"div-euclid", {D("1.75"), D("0.5")}, {}, "decimal(\"3\")"},
      {"div-euclid", {I(INT64_MIN), I(-1)}, {}, "the result is too large"},
      {"rem-euclid", {I(-7), I(3)}, {}, "2"},
      {"rem-euclid", {I(-7), I(-3)}, {}, "2"},
      {"rem-euclid", {I(-1), I(INT64_MIN)}, {}, "9223372036854775807"},
      {"rem-euclid", {I(INT64_MIN), I(-1)}, {}, "0"},
      {"quo", {I(14), I(5)}, {}, "2"},
      {"quo", {I(-14), I(5)}, {}, "-3"},
      {"quo", {F(3.46), F(0.5)}, {}, "6"},
      {"quo", {F(1.0), kInf}, {}, "0"},
      {"quo", {I(1), kNan}, {}, "0"},
      {"quo", {F(1e300), F(1.0)}, {}, "the result is too large"},
      {"quo", {D("7"), I(2)}, {}, "3"},
      {"quo", {F(2.5), D("1")}, {}, kMixed},
  });
}

// Ties round away from zero: 2.5 to 3.0 and -3.5 to -4.0. The row 0.49999999999999994 catches
// rounding done by adding 0.5 and flooring, as that sum is already 1.0 in doubles. 1.005 to two
// digits gives 1.0 because the nearest double lies just below the tie.
TEST(CalcRounding, FloorCeilTruncFractRound) {
  // Negative digits round to tens, hundreds and so on: 125 at -1 gives 130, and 50 at -2 gives
  // 100. INT64_MAX would round up to a number ending in 810, past its own 807. A float of exactly
  // -2^63 is refused by `floor`, though a decimal may truncate to that integer.
  check({
      {"floor", {F(500.1)}, {}, "500"},
      {"floor", {D("-3.14")}, {}, "-4"},
      {"floor", {F(-0.5)}, {}, "-1"},
      {"ceil", {D("-3.14")}, {}, "-3"},
      {"ceil", {F(-0.5)}, {}, "0"},
      {"trunc", {F(-3.7)}, {}, "-3"},
      {"trunc", {D("8493.12949582390")}, {}, "8493"},
      {"trunc", {D("-9223372036854775808.9")}, {}, "-9223372036854775808"},
      {"floor", {kNan}, {}, "0"},
      {"ceil", {kInf}, {}, "the result is too large"},
      {"floor", {F(1e19)}, {}, "the result is too large"},
      {"floor", {F(-9223372036854775808.0)}, {}, "the result is too large"},
      {"fract", {I(3)}, {}, "0"},
      {"fract", {F(-3.5)}, {}, "-0.5"},
      {"fract", {D("234.23949211")}, {}, "decimal(\"0.23949211\")"},
      {"fract", {kInf}, {}, "float.nan"},
      {"round", {I(3)}, {}, "3"},
      {"round", {F(2.5)}, {}, "3.0"},
      {"round", {F(-3.5)}, {}, "-4.0"},
      {"round", {F(0.49999999999999994)}, {}, "0.0"},
      {"round", {F(3.1415)}, {{Str("digits"), I(2)}}, "3.14"},
      {"round", {F(1.005)}, {{Str("digits"), I(2)}}, "1.0"},
      {"round", {F(3333.45)}, {{Str("digits"), I(-2)}}, "3300.0"},
      {"round", {F(5.5)}, {{Str("digits"), I(-400)}}, "0.0"},
      {"round", {F(-5.5)}, {{Str("digits"), I(-400)}}, "-0.0"},
      {"round", {I(125)}, {{Str("digits"), I(-1)}}, "130"},
      {"round", {I(-125)}, {{Str("digits"), I(-1)}}, "-130"},
      {"round", {I(7)}, {{Str("digits"), I(-2)}}, "0"},
      {"round", {I(50)}, {{Str("digits"), I(-2)}}, "100"},
      {"round", {I(123)}, {{Str("digits"), I(-20)}}, "0"},
      {"round", {I(INT64_MAX)}, {{Str("digits"), I(-1)}}, "the result is too large"},
      {"round", {D("7.123456789")}, {{Str("digits"), I(6)}}, "decimal(\"7.123457\")"},
      {"round", {D("-48953.45")}, {{Str("digits"), I(-3)}}, "decimal(\"-49000\")"},
      {"round", {F(3.14), I(2)}, {}, "unexpected argument"},
      {"round", {F(3.14)}, {{Str("digits"), F(2.0)}}, "expected integer, found float"},
  });
}

// Among equal values `min` and `max` return the first, so `min(1, 1.0)` is `1` and `max(1.0, 1)`
// is `1.0`. `clamp` gives its result in the common kind of its arguments: one float bound turns
// the 4 into 4.0.
TEST(CalcExtrema, ClampMinMaxNorm) {
  // `clamp` compares its bounds before it looks for a mix of kinds: 10 and 4 report the order, 0
  // and 4 the mix. With p = 3, the norm of 1 and 2 is the cube root of 1 + 8; with p infinite it
  // is the largest magnitude. `norm` reports every bad argument, not just the first.
  check({
      {"clamp", {I(5), I(0), I(4)}, {}, "4"},
      {"clamp", {I(5), I(6), I(10)}, {}, "6"},
      {"clamp", {I(5), F(0.0), I(4)}, {}, "4.0"},
      {"clamp", {I(5), I(0), D("4")}, {}, "decimal(\"4\")"},
      {"clamp", {D("2.00"), I(2), I(3)}, {}, "decimal(\"2.00\")"},
      {"clamp", {I(5), I(10), I(4)}, {}, "max must be greater than or equal to min"},
      {"clamp", {F(5.0), I(10), D("4")}, {}, "max must be greater than or equal to min"},
      {"clamp", {F(5.0), I(0), D("4")}, {}, kMixed},
      {"clamp", {kNan, I(0), I(1)}, {}, "float.nan"},
      {"min", {I(1), I(-3), I(-5), I(20), I(3), I(6)}, {}, "-5"},
      {"max", {I(1), I(-3), I(-5), I(20), I(3), I(6)}, {}, "20"},
      {"min", {I(1), F(1.0)}, {}, "1"},
      {"max", {F(1.0), I(1)}, {}, "1.0"},
      {"min", {}, {}, "expected at least one value"},
      {"min", {I(1), S("a")}, {}, "cannot compare string and integer"},
      {"norm", {I(1), I(2), I(-3), F(0.5)}, {}, "3.774917217635375"},
      {"norm", {I(3), I(4)}, {}, "5.0"},
      {"norm", {I(1), I(2)}, {{Str("p"), I(3)}}, "2.080083823051904"},
      {"norm", {I(1), I(-7), I(3)}, {{Str("p"), kInf}}, "7.0"},
      {"norm", {}, {}, "0.0"},
      {"norm", {I(0), I(0)}, {}, "0.0"},
      {"norm", {kInf}, {}, "float.nan"},
      {"norm", {I(1)}, {{Str("p"), I(0)}}, "p must be greater than zero"},
      {"norm", {S("a"), I(2), S("b")}, {}, "expected float, found string ; expected float, found string"},
      {"norm", {I(1)}, {{Str("q"), I(2)}}, "unexpected argument: q"},
  });
}

}  // namespace
}  // namespace lanyx_library::foundations
