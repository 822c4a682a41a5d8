#include "lanyx_library/foundations/args.hpp"

#include <gtest/gtest.h>

#include "support.hpp"

namespace lanyx_library::foundations {
namespace {
using namespace testing;

// Arguments numbered by their own span; a value's span is its own plus 100,
// the list's span is 1000.
Arg pos(uint64_t n, Value v) { return Arg{Span::from_raw(n), std::nullopt, std::move(v), Span::from_raw(n + 100)}; }
Arg nam(uint64_t n, std::string_view name, Value v) {
  return Arg{Span::from_raw(n), Str(name), std::move(v), Span::from_raw(n + 100)};
}
Args list(std::vector<Arg> items) {
  Args a(Span::from_raw(1000));
  for (auto& i : items) a.items.push_back(std::move(i));
  return a;
}

// "message @span | hint" for each diagnostic.
std::string errors(const Diagnostics& ds) {
  std::string out;
  for (const auto& d : ds) {
    if (!out.empty()) out += " ; ";
    out += d.message + " @" + std::to_string(d.span.span.raw());
    for (const auto& h : d.hints) out += " | " + h.v;
  }
  return out;
}
template <class R>
std::string errors_of(const R& r) {
  return r ? "ok" : errors(r.error());
}

// What is left: positional values as reprs, named ones as "name: repr".
std::string left(const Args& a) {
  std::string out;
  for (const Arg& i : a.items) {
    if (!out.empty()) out += ", ";
    if (i.name) out += i.name->to_string() + ": ";
    out += i.value.repr().to_string();
  }
  return out;
}

TEST(ArgsFinish, ReportsOnlyTheFirstLeftoverAtItsOwnSpan) {
  EXPECT_TRUE(list({}).finish());
  EXPECT_EQ(errors_of(list({pos(1, I(1)), nam(2, "b", I(2))}).finish()), "unexpected argument @1");
  EXPECT_EQ(errors_of(list({nam(2, "b", I(2)), pos(1, I(1))}).finish()), "unexpected argument: b @2");
}

TEST(ArgsNamed, EveryOccurrenceIsRemovedAndTheLastWins) {
  Args a = list({nam(1, "x", I(1)), nam(2, "y", I(2)), nam(3, "x", I(3))});
  auto x = a.named<int64_t>("x");
  ASSERT_TRUE(x);
  EXPECT_EQ(**x, 3);
  EXPECT_EQ(left(a), "y: 2");

  // A failing occurrence stops the walk; later ones stay.
  Args b = list({nam(1, "x", S("no")), nam(2, "x", I(2))});
  EXPECT_EQ(errors_of(b.named<int64_t>("x")), "expected integer, found string @101");
  EXPECT_EQ(left(b), "x: 2");

  Args c = list({pos(1, I(1))});
  auto absent = c.named<int64_t>("x");
  ASSERT_TRUE(absent);
  EXPECT_FALSE(absent->has_value());
  EXPECT_EQ(left(c), "1");
}

TEST(ArgsPositional, EatExpectFindAll) {
  // eat: a failing first positional argument is gone; the next is not tried.
  Args a = list({nam(1, "n", I(0)), pos(2, S("s")), pos(3, I(3))});
  EXPECT_EQ(errors_of(a.eat<int64_t>()), "expected integer, found string @102");
  EXPECT_EQ(left(a), "n: 0, 3");

  // find: skips what the kind test refuses, which stays in place.
  Args b = list({pos(1, S("s")), pos(2, I(2))});
  auto found = b.find<int64_t>();
  ASSERT_TRUE(found);
  EXPECT_EQ(**found, 2);
  EXPECT_EQ(left(b), "\"s\"");
  // The kind test passes a 0, the cast refuses it, and the 0 is gone.
  Args c = list({pos(1, S("s")), pos(2, I(0))});
  EXPECT_EQ(errors_of(c.find<NonZero<uint64_t>>()), "number must be positive @102");
  EXPECT_EQ(left(c), "\"s\"");

  // all: every positional argument is consumed, every error reported.
  Args d = list({pos(1, S("a")), nam(2, "k", I(0)), pos(3, I(3)), pos(4, B(true))});
  EXPECT_EQ(errors_of(d.all<int64_t>()), "expected integer, found string @101 ; expected integer, found boolean @104");
  EXPECT_EQ(left(d), "k: 0");
  Args e = list({});
  auto none = e.all<int64_t>();
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST(ArgsExpect, MissingAndPassedByName) {
  Args a = list({nam(5, "body", I(1))});
  EXPECT_EQ(errors_of(a.expect<Value>("body")), "the argument `body` is positional @5 | try removing `body:`");
  EXPECT_EQ(left(a), "body: 1");
  EXPECT_EQ(errors_of(list({}).expect<Value>("body")), "missing argument: body @1000");
  // A spanned target keeps the value's span.
  Args b = list({pos(7, I(7))});
  auto s = b.expect<Spanned<int64_t>>("n");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->v, 7);
  EXPECT_EQ(s->span.raw(), 107u);
}

TEST(ArgsConsumeInsertTake, SpansAndCounts) {
  Args a = list({pos(1, I(1)), nam(2, "k", I(0))});
  EXPECT_EQ(errors_of(a.consume(2)), "not enough arguments @1000");
  EXPECT_EQ(left(a), "k: 0");
  auto zero = list({pos(1, I(1))}).consume(0);
  ASSERT_TRUE(zero);
  EXPECT_TRUE(zero->empty());

  Args b = list({});
  b.insert(0, Span::from_raw(9), I(4));
  ASSERT_EQ(b.items.size(), 1u);
  EXPECT_EQ(b.items[0].span.raw(), 1000u);
  EXPECT_EQ(b.items[0].value_span.raw(), 9u);

  Args c = list({pos(1, I(1))});
  Args rest = c.take();
  EXPECT_TRUE(c.items.empty());
  EXPECT_EQ(rest.span.raw(), 1000u);
  EXPECT_EQ(left(rest), "1");
}

TEST(ArgsField, LastNamedWinsAndNothingIsRemoved) {
  Args a = list({nam(1, "x", I(1)), nam(2, "x", I(2))});
  auto f = a.field("x");
  ASSERT_TRUE(f);
  EXPECT_EQ((*f)->as_int(), 2);
  EXPECT_EQ(a.items.size(), 2u);
  EXPECT_EQ(a.field("y").error(), "no named argument \"y\"");
}

TEST(ArgsSharing, RemovingFromOneCloneLeavesTheOther) {
  Args a = list({pos(1, I(1)), pos(2, I(2))});
  Args b = a;
  ASSERT_TRUE(a.expect<int64_t>("n"));
  EXPECT_EQ(left(a), "2");
  EXPECT_EQ(left(b), "1, 2");
}

}  // namespace
}  // namespace lanyx_library::foundations
