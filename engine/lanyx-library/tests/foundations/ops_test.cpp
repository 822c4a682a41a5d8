/*
 * Pins the results and the exact error wording of the value operators, of joins and of field
 * access. The tests of binary operators hand tables to one runner that turns a result or an error
 * into text, so successes and failures are checked alike. Equality, joins, unary operators and
 * fields are called directly, because they don't fit that table shape. The expected text is part
 * of the contract: it also fixes the number type, the decimal places and the order in which a
 * message names its operands.
 */
#include "lanyx_library/foundations/leaf_elems.hpp"
#include "lanyx_library/foundations/sequence.hpp"
#include "lanyx_library/foundations/ops.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "lanyx_library/foundations/fields.hpp"
#include "support.hpp"

namespace lanyx_library::foundations {
namespace {
using namespace testing;

using Binary = diag::HintedResult<Value> (*)(Value, Value);

// Each row names its own operator, so one table can mix several of them. Operands stand in source
// order, left then right, which matters for subtraction, division and the messages.
struct Case {
  Binary op;
  Value l, r;
  const char* out;  // repr of the result or the message
};

void run(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    // The operator takes its operands by value, so it works on copies and the row can still be
    // printed on failure. EXPECT rather than ASSERT lets the remaining rows run after a mismatch.
    EXPECT_EQ(text(c.op(c.l, c.r)), c.out) << c.l.repr().view() << " with " << c.r.repr().view();
  }
}

// Opaque, so the repr shows six hex digits and no alpha. Added to a length it makes a stroke.
Value red() { return Value::color(visualize::ProcessColor::rgb(1, 0, 0, 1)); }

// None is neutral on either side. An integer widens to float or decimal, but float and decimal
// refuse each other. When dictionaries share a key the right side wins: (a: 1) plus (a: 2, b: 3)
// gives a the value 2. A length and a colour make the same stroke in either order.
TEST(OpsArithmetic, AdditionTable) {
  run({
      {ops::add, Value(), I(5), "5"},
      {ops::add, I(5), Value(), "5"},
      {ops::add, Value(), Value(), "none"},
      {ops::add, I(INT64_MAX), I(1), "value is too large"},
      {ops::add, I(1), F(2.5), "3.5"},
      {ops::add, F(1.5), D("1"), "cannot add float and decimal"},
      {ops::add, I(1), D("1.5"), "decimal(\"2.5\")"},
      {ops::add, Pct(50), Pt(1), "50% + 1pt"},
      {ops::add, Pt(1), Pt(2), "3pt"},
      {ops::add, Pt(1), Rl(50, 1), "50% + 2pt"},
      {ops::add, S("ab"), S("c"), "\"abc\""},
      {ops::add, Arr({I(1)}), Arr({I(2)}), "(1, 2)"},
      {ops::add, Dct({{"a", I(1)}}), Dct({{"a", I(2)}, {"b", I(3)}}), "(a: 2, b: 3)"},
      {ops::add, B(true), B(false), "cannot add boolean and boolean"},
      {ops::add, Value::auto_(), I(1), "cannot add auto and integer"},
      {ops::add, Pt(0.5), red(), "0.5pt + rgb(\"#ff0000\")"},
      {ops::add, red(), Pt(0.5), "0.5pt + rgb(\"#ff0000\")"},
  });
}

TEST(OpsArithmetic, SubtractionMultiplicationDivision) {
  // 4611686018427387904 is 2^62, so doubling it gives 2^63, one more than a signed 64-bit integer
  // holds. Lengths divide only when both are purely absolute or both purely em: 2em / 4em is 0.5,
  // while a mix has no fixed quotient.
  run({
      {ops::sub, Value(), I(5), "cannot subtract integer from none"},
      {ops::sub, S("a"), I(1), "cannot subtract integer from string"},
      {ops::sub, I(INT64_MIN), I(1), "value is too large"},
      {ops::sub, Pt(1), Pct(50), "-50% + 1pt"},
      {ops::sub, D("1"), D("1.00"), "decimal(\"0.00\")"},
      {ops::mul, I(4611686018427387904LL), I(2), "value is too large"},
      {ops::mul, S("ab"), I(3), "\"ababab\""},
      {ops::mul, I(3), S("ab"), "\"ababab\""},
      {ops::mul, S("ab"), I(-1), "number must be at least zero"},
      {ops::mul, S("ab"), F(1.5), "cannot multiply string with float"},
      {ops::mul, S("ab"), I(INT64_MAX), "cannot repeat this string 9223372036854775807 times"},
      {ops::mul, Arr({I(1)}), I(INT64_MAX), "cannot repeat this array 9223372036854775807 times"},
      {ops::mul, F(std::nan("")), Pt(1), "0pt"},
      {ops::mul, F(std::nan("")), F(1.0), "float.nan"},
      {ops::mul, Pct(50), Pct(50), "25%"},
      {ops::mul, Pct(50), Pt(4), "2pt"},
      {ops::mul, D("1.5"), D("2.0"), "decimal(\"3.00\")"},
      {ops::div, I(7), I(2), "3.5"},
      {ops::div, I(6), I(3), "2.0"},
      {ops::div, S("a"), I(0), "cannot divide by zero"},
      {ops::div, Pt(1), Pt(0), "cannot divide by zero"},
      {ops::div, I(5), F(0.0), "cannot divide by zero"},
      {ops::div, F(2.0), F(-0.0), "cannot divide by zero"},
      {ops::div, F(1.0), F(std::nan("")), "float.nan"},
      {ops::div, Pt(2), Pt(1), "2.0"},
      {ops::div, Em(2), Em(4), "0.5"},
      {ops::div, Value::length({Length::pt(1).abs, Scalar(1.0)}), Pt(1), "cannot divide these two lengths"},
      {ops::div, Pt(1), Em(1), "cannot divide these two lengths"},
      {ops::div, Pct(50), Rl(0, 1), "cannot divide ratio by relative length"},
      {ops::div, Rl(0, 10), Pt(5), "2.0"},
      {ops::div, D("10"), D("4"), "decimal(\"2.50\")"},
      {ops::div, D("1"), D("3"), "decimal(\"0.3333333333333333333333333333\")"},
      {ops::add, D("79228162514264337593543950335"), I(1), "value is too large"},
  });
}

// Whether the message says "unary" depends on the operand as well as the operator: minus says it
// for a datetime but not for a string, plus says it for a string but not for none.
TEST(OpsArithmetic, UnaryOperators) {
  EXPECT_EQ(text(ops::pos(S("a"))), "cannot apply unary '+' to string");
  EXPECT_EQ(text(ops::pos(Value())), "cannot apply '+' to none");
  EXPECT_EQ(text(ops::neg(Value::datetime(*Datetime::from_ymd(2020, 1, 1)))), "cannot apply unary '-' to datetime");
  EXPECT_EQ(text(ops::neg(S("a"))), "cannot apply '-' to string");
  // The smallest 64-bit integer has no positive counterpart, so negating it must report an error
  // instead of overflowing.
  EXPECT_EQ(text(ops::neg(I(INT64_MIN))), "value is too large");
  EXPECT_EQ(text(ops::neg(Rl(50, 1))), "-50% + -1pt");
  EXPECT_EQ(text(ops::neg(D("2.5"))), "decimal(\"-2.5\")");
}

TEST(OpsArithmetic, DurationsAndDates) {
  // Seconds first, then nanoseconds: one day is 86400 seconds.
  Value day = Value::duration({86400, 0});
  Value jan31 = Value::datetime(*Datetime::from_ymd(2024, 1, 31));
  Value feb1 = Value::datetime(*Datetime::from_ymd(2024, 2, 1));
  EXPECT_TRUE(ops::equal(*ops::add(jan31, day), feb1));
  EXPECT_TRUE(ops::equal(*ops::sub(feb1, jan31), day));
  // Both sides must be the same kind of datetime, since a date and a time of day have no common
  // difference.
  EXPECT_EQ(text(ops::sub(feb1, Value::datetime({Datetime::Kind::Time, 0, 0}))), "cannot subtract time from date");
  EXPECT_EQ(ops::mul(day, F(0.5))->as_duration().seconds, 43200);
  EXPECT_EQ(text(ops::mul(day, F(HUGE_VAL))), "the resulting duration is out of range");
  // Needs a borrow: one second minus 500000000 ns leaves 0 whole seconds and 500000000 ns, not one
  // second with a negative remainder.
  EXPECT_EQ(ops::sub(Value::duration({1, 0}), Value::duration({0, 500000000}))->as_duration(), (Duration{0, 500000000}));
}

TEST(OpsJoin, BlocksAndLoops) {
  // Join is narrower than addition: two integers can be added but not joined.
  EXPECT_EQ(ops::join(I(1), I(2)).error(), "cannot join integer with integer");
  EXPECT_EQ(ops::join(Value(), I(1))->repr().view(), "1");
  EXPECT_EQ(ops::join(Arr({I(1)}), Arr({I(2)}))->repr().view(), "(1, 2)");
  auto content = ops::join(Value::content(leaf::text(Str("a"))), S("b"));
  // Must stop the test here, because the result is dereferenced right below.
  ASSERT_TRUE(content);
  // The string is turned into content and becomes the second child next to the text element.
  EXPECT_EQ(content->as_content().payload<SequenceElem>().children.size(), 2u);
  // Moves the content out, so its children have to be counted before this line.
  auto more = ops::join(std::move(*content), Value());
  EXPECT_TRUE(more->is(Kind::Content));
  EXPECT_EQ(ops::join(S("a"), S("b"))->repr().view(), "\"ab\"");
  // Content times 0 is the empty content.
  auto none = ops::mul(Value::content(leaf::text(Str("x"))), I(0));
  // Compares identity, not looks: the product has to be the shared empty content itself.
  EXPECT_TRUE(ptr_eq(none->as_content(), Content::empty()));
}

// Equality is not transitive across number types: integer 1 equals both float 1.0 and decimal 1.0,
// yet that float and that decimal differ. Dictionaries ignore key order, arrays don't. A missing
// version component counts as zero, so 1.0 equals 1.0.0.
TEST(OpsCompare, EqualityTable) {
  struct Eq {
    Value a, b;
    bool equal;
  };
  const Eq cases[] = {
      {I(1), F(1.0), true},
      {I(1), D("1.00"), true},
      {F(1.0), D("1.0"), false},
      {S("1"), I(1), false},
      {Value(), Value(), true},
      {Value(), B(false), false},
      {Dct({}), Value(), false},
      {F(std::nan("")), F(std::nan("")), false},
      {F(0.0), F(-0.0), true},
      {Dct({{"a", I(1)}, {"b", I(2)}}), Dct({{"b", I(2)}, {"a", I(1)}}), true},
      {Arr({I(1), I(2)}), Arr({I(2), I(1)}), false},
      {Pt(1), Rl(0, 1), true},
      {Pct(50), Rl(50, 0), true},
      {Pt(1), Rl(50, 1), false},
      {Value::version(Version{1, 0}), Value::version(Version{1, 0, 0}), true},
      {Value::type(I(1).ty()), Value::type(Type(&types::kInt)), true},
  };
  for (const auto& c : cases) EXPECT_EQ(ops::equal(c.a, c.b), c.equal) << c.a.repr().view() << " == " << c.b.repr().view();
}

// Unlike equality, ordering can fail. NaN against 1 is an error rather than false, and the message
// shows 1.0 because the integer was widened first. Arrays compare element by element: (1, "a")
// against (1, 2) ties on the first pair and fails on the second. A strict prefix is smaller, and
// uppercase sorts before lowercase.
TEST(OpsCompare, OrderingTable) {
  run({
      {ops::lt, F(std::nan("")), I(1), "cannot compare float.nan with 1.0"},
      {ops::lt, Pt(1), Pt(2), "true"},
      {ops::lt, Em(1), Em(2), "true"},
      {ops::lt, Em(1), Pt(2), "cannot compare 1em with 2pt"},
      {ops::lt, Pt(1), Pct(50), "cannot compare length and ratio"},
      {ops::lt, S("a"), S("b"), "true"},
      {ops::lt, S("ab"), S("abc"), "true"},
      {ops::lt, S("B"), S("a"), "true"},
      {ops::lt, Arr({I(1), I(2)}), Arr({I(1), I(3)}), "true"},
      {ops::lt, Arr({I(1), I(2)}), Arr({I(1), I(2), I(0)}), "true"},
      {ops::lt, Arr({I(1), S("a")}), Arr({I(1), I(2)}), "cannot compare string and integer"},
      {ops::lt, Value::version(Version{1, 0}), Value::version(Version{1, 0, 0}), "false"},
      {ops::gt, Value::version(Version{1, 0}), Value::version(Version{1, 0, 0}), "false"},
      {ops::lt, Value::datetime(*Datetime::from_ymd(2020, 1, 1)), Value::datetime({Datetime::Kind::DateTime, 0, 0}),
       "cannot compare date and datetime"},
      {ops::gt, B(true), B(false), "true"},
      {ops::lt, I(1), B(true), "cannot compare integer and boolean"},
      {ops::lt, F(1.5), D("2"), "cannot compare float and decimal"},
      {ops::geq, D("1.0"), I(1), "true"},
      {ops::leq, I(2), F(1.5), "false"},
  });
}

// In a dictionary `in` looks for the key, so a key holding none is still found. In an array it
// uses operator equality, so 2 matches 2.0. For unsupported types `not in` fails too instead of
// negating to true.
TEST(OpsCompare, MembershipAndLogic) {
  run({
      {ops::in_, S("ell"), S("hello"), "true"},
      {ops::in_, S(""), S("x"), "true"},
      {ops::in_, S("a"), Dct({{"a", Value()}}), "true"},
      {ops::in_, I(2), Arr({I(1), F(2.0)}), "true"},
      {ops::in_, I(1), S("1"), "cannot apply 'in' to integer and string"},
      {ops::not_in, I(1), S("1"), "cannot apply 'not in' to integer and string"},
      {ops::not_in, I(3), Arr({I(1)}), "true"},
      {ops::and_, B(true), I(1), "cannot apply 'and' to boolean and integer"},
      {ops::or_, B(false), B(true), "true"},
      {ops::and_, B(true), B(false), "false"},
  });
  EXPECT_EQ(text(ops::not_(I(1))), "cannot apply 'not' to integer");
  EXPECT_EQ(text(ops::not_(B(true))), "false");
}

TEST(Fields, FixedTablesAndScopes) {
  auto field = [](const Value& v, std::string_view name) {
    // Drops warnings, as these cases check only the value or the message.
    auto r = value_field(v, name, [](diag::HintedString) {});
    return r ? r->repr().to_string() : r.error();
  };
  Value len = Value::length({Length::pt(1).abs, Scalar(2.0)});
  EXPECT_EQ(field(len, "abs"), "1pt");
  EXPECT_EQ(field(len, "em"), "2.0");
  EXPECT_EQ(field(len, "x"), "length does not contain field \"x\"");
  EXPECT_EQ(field(Rl(50, 1), "ratio"), "50%");
  EXPECT_EQ(field(Rl(50, 1), "length"), "1pt");
  EXPECT_EQ(field(I(1), "x"), "cannot access fields on type integer");
  EXPECT_EQ(field(Value::version(Version{1, 2}), "minor"), "2");
  // Comparison fills a missing component with zero, but field access reports it.
  EXPECT_EQ(field(Value::version(Version{1, 2}), "patch"), "unknown version component");
  EXPECT_EQ(field(Dct({{"a", I(1)}}), "b"), "dictionary does not contain key \"b\"");
  EXPECT_EQ(field(Value::type(Type(&types::kInt)), "max"), "9223372036854775807");
  EXPECT_EQ(field(Value::type(Type(&types::kInt)), "nope"), "type integer does not contain field `nope`");
  Value stroke = *ops::add(Pt(1), red());
  EXPECT_EQ(field(stroke, "thickness"), "1pt");
  // Only thickness and paint came from the sum, so the other parts stay auto.
  for (const char* part : {"cap", "join", "dash", "miter-limit"}) EXPECT_EQ(field(stroke, part), "auto");
  Value text_content = Value::content(leaf::text(Str("x")));
  EXPECT_EQ(field(text_content, "text"), "\"x\"");
  EXPECT_EQ(field(text_content, "label"), "text does not have field \"label\"");
  Value args = Value::args(make_args({}, {{Str("a"), I(1)}, {Str("a"), I(2)}}));
  // When a name is passed twice, the last value wins.
  EXPECT_EQ(field(args, "a"), "2");
  EXPECT_EQ(field(args, "b"), "no named argument \"b\"");
}

TEST(Fields, SymbolModifiersAccumulateAndWarnOnce) {
  static constexpr SymbolVariant kArrow[] = {
      {"", "→", ""},
      {"r", "→", ""},
      {"r.long", "⟶", ""},
      {"l", "←", "old"},
      {"l.bar", "↤", ""},
  };
  Value arrow = Value::symbol(Symbol::list(kArrow));
  int warnings = 0;
  WarnSink sink = [&](diag::HintedString) { ++warnings; };
  auto r = value_field(arrow, "r", sink);
  // Starts from the result of the first lookup, so the modifiers add up to r.long.
  auto rl = value_field(*r, "long", sink);
  EXPECT_EQ(rl->as_symbol().get().view(), "⟶");
  auto l = value_field(arrow, "l", sink);
  // Only the variant with a message warns; the two lookups before it were silent.
  EXPECT_EQ(warnings, 1);
  EXPECT_EQ(l->as_symbol().get().view(), "←");
  (void)value_field(arrow, "l", sink);
  // The warning comes once per access, not once per symbol.
  EXPECT_EQ(warnings, 2);
  EXPECT_EQ(value_field(arrow, "up", sink).error(), "unknown symbol modifier");
  EXPECT_EQ(value_field(Value::symbol(Symbol::single("x")), "r", sink).error(), "unknown symbol modifier");
  // Lookups return new values. Had `l` changed the symbol in place, this would read "←".
  EXPECT_EQ(arrow.as_symbol().get().view(), "→");
}

}  // namespace
}  // namespace lanyx_library::foundations
