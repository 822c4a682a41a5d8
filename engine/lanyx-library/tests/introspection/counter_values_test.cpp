// Counter keys, states and updates: casts, stepping and update functions.
#include <gtest/gtest.h>

#include "../foundations/support.hpp"
#include "fixture.hpp"
#include "lanyx_library/foundations/calc.hpp"
#include "lanyx_library/foundations/module.hpp"
#include "lanyx_library/introspection/counter.hpp"
#include "lanyx_library/layout/page.hpp"

namespace lanyx_library::introspection {
namespace {

using namespace testing;
using foundations::Cast;
using foundations::Context;
using foundations::Func;
using foundations::Selector;
using foundations::TrackedContext;
using foundations::Value;
using foundations::testing::Arr;
using foundations::testing::I;
using foundations::testing::S;
using lanyx_syntax::Span;

// Checks how values cast to counter keys, states and updates, how stepping and update functions
// change a state, how numbering patterns print, and what the update and display elements expose.
// The tests build their values directly and need no pages; an Engine is made only where an update
// function or an element constructor has to run. Failed casts are compared by exact message, so
// rewording an error breaks these tests. Functions such as abs and max, fetched by name from the
// calc module, serve as ready-made function values.
Func calc(std::string_view name) { return foundations::calc::module().scope().get(name)->read().as_func(); }

// Gives the error message, or "ok" on success, so an unexpected success shows as a readable
// mismatch instead of a read of an error that is not there.
std::string cast_text(const Value& v, auto cast) {
  auto r = cast(v);
  return r ? std::string("ok") : r.error().message();
}

TEST(CounterValues, KeyStateAndUpdateCasts) {
  auto key = [](Value v) { return Cast<CounterKey>::from_value(std::move(v)); };
  // The page element's function becomes the page key itself, not a selector over page elements.
  EXPECT_TRUE(key(Value::func(Func::element(&layout::PageElem::VTABLE)))->is_page());
  EXPECT_EQ(*key(S("x")), CounterKey::str(foundations::Str("x")));
  Label l = Label::intern("l");
  EXPECT_EQ(*key(Value::label(l)), CounterKey::selector(Selector::label(l)));
  EXPECT_EQ(*key(location_value(loc(3))), CounterKey::selector(Selector::location(loc(3))));
  EXPECT_EQ(cast_text(I(1), key), "expected string, label, function, location, or selector, found integer");
  // Being an element is not enough, as its kind must be locatable; a plain function such as abs
  // gets a different message.
  EXPECT_EQ(cast_text(Value::func(Func::element(&foundations::testing::ProbeElem::VTABLE)), key),
            "probe is not locatable");
  EXPECT_EQ(cast_text(Value::func(calc("abs")), key), "expected element");

  auto state = [](Value v) { return Cast<CounterState>::from_value(std::move(v)); };
  EXPECT_EQ(*state(I(3)), (CounterState{3}));
  EXPECT_EQ(*state(Arr({I(1), I(2)})), (CounterState{1, 2}));
  EXPECT_TRUE(state(Arr({}))->empty());
  // An empty array is a valid state with no levels, yet its first number reads as 1.
  EXPECT_EQ(state(Arr({}))->first(), 1u);
  EXPECT_EQ(cast_text(I(-1), state), "number must be at least zero");
  auto update = [](Value v) { return Cast<CounterUpdate>::from_value(std::move(v)); };
  EXPECT_EQ(cast_text(Value::float_(1.5), update), "expected integer, array, or function, found float");
  EXPECT_TRUE(std::holds_alternative<Func>(update(Value::func(calc("abs")))->v));

  EXPECT_EQ(Counter::page().repr(), "counter(page)");
  EXPECT_EQ(Counter(CounterKey::str(foundations::Str("a\"b"))).repr(), "counter(\"a\\\"b\")");
  EXPECT_TRUE(Counter::page().into_value() == Counter::page().into_value());
  EXPECT_FALSE(Counter::page().into_value() == Counter::of(MarkElem::elem()).into_value());
}

TEST(CounterValues, SteppingAndUpdating) {
  struct Case {
    CounterState start;
    uint64_t level;
    CounterState want;
  };
  // Past three levels the numbers live on the heap; stepping back to three
  // or fewer must keep the stepped number.
  for (const Case& c : std::vector<Case>{{{1, 2, 3}, 2, {1, 3}},
                                         {{4}, 3, {4, 0, 1}},
                                         {{}, 1, {1}},
                                         {{3}, 2, {3, 1}},
                                         {{1, 2, 3, 4, 5}, 2, {1, 3}},
                                         {{1, 2, 3, 4, 5}, 4, {1, 2, 3, 5}},
                                         {{1, 2, 3, 4}, 3, {1, 2, 4}},
                                         {{1}, 5, {1, 0, 0, 0, 1}}}) {
    CounterState s = c.start;
    // A step adds to the number at the given level, drops the deeper ones and fills skipped levels
    // with 0: {1, 2, 3} at level 2 becomes {1, 3}, and {4} at level 3 becomes {4, 0, 1}.
    s.step(c.level, 1);
    EXPECT_EQ(s, c.want) << c.start.join();
  }
  CounterState big{UINT64_MAX};
  // Addition saturates: the largest 64-bit number plus 5 stays as it is instead of wrapping round
  // to 4.
  big.step(1, 5);
  EXPECT_EQ(big[0], UINT64_MAX);
  // The number does not fit a signed 64-bit integer, so it leaves as a float.
  EXPECT_TRUE(big.into_value().as_array()[0].is(foundations::Kind::Float));
  CounterState deep{1, 2, 3, 4, 5};
  EXPECT_EQ(deep.join(), "1, 2, 3, 4, 5");
  // Growing again after a step back reads the stepped numbers.
  deep.step(2, 1);
  // The step before cut the state to {1, 3}; levels 3 and 4 must now be filled with 0, not with
  // the old 3 and 4.
  deep.step(5, 1);
  EXPECT_EQ(deep, (CounterState{1, 3, 0, 0, 1}));

  Engine engine;
  CounterState s{1, 2};
  // The function gets the numbers as separate arguments, so max of 1 and 2 returns 2, and that one
  // integer becomes the whole state.
  ASSERT_TRUE(s.update(engine, CounterUpdate::func(calc("max"))));
  EXPECT_EQ(s, (CounterState{2}));
  // A function whose result is no state leaves the value and reports at its span.
  auto bad = s.update(engine, CounterUpdate::func(Func::native(foundations::repr_function())));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error()[0].message, "expected integer or array, found string");
  EXPECT_EQ(s, (CounterState{2}));
}

TEST(CounterValues, NumberingPatterns) {
  struct Case {
    const char* pattern;
    std::vector<uint64_t> numbers;
    const char* want;
  };
  for (const Case& c : std::vector<Case>{{"1.1", {1, 2, 3}, "1.2.3"},
                                         {"(i)", {4}, "(iv)"},
                                         {"a", {27}, "aa"},
                                         {"A.1", {2, 5}, "B.5"},
                                         {"1 / 1", {3, 7}, "3 / 7"},
                                         {"I", {1994}, "MCMXCIV"},
                                         {"*", {7}, "**"}}) {
    // Numbers beyond the pattern repeat its last part, so "1.1" prints three levels; letters
    // double after z, so 27 is "aa".
    EXPECT_EQ(*model::NumberingPattern::from_str(c.pattern)->apply(nullptr, lanyx_syntax::Span::detached(), c.numbers), c.want)
        << c.pattern;
  }
  EXPECT_EQ(model::NumberingPattern::from_str("x").error(), "invalid numbering pattern");
}

TEST(CounterValues, UpdateAndDisplayElements) {
  CounterUpdateElem e;
  e.key = CounterKey::str(foundations::Str("n"));
  e.update = CounterUpdate::step(2);
  Content c = std::move(e).pack();
  EXPECT_EQ(c.elem().name(), "counter-update");
  EXPECT_EQ(foundations::content::field_access(c, "key")->repr().view(), "\"n\"");
  // The update is hidden from field access, but the count capability below still reaches it.
  EXPECT_FALSE(foundations::content::has(c, "update"));
  const auto* count =
      static_cast<const foundations::CountOps*>(foundations::capability(c.elem(), foundations::caps::Count));
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count->update(c), CounterUpdate::step(2));
  CounterUpdateElem other;
  other.key = CounterKey::str(foundations::Str("n"));
  // The keys match and only the updates differ, so the hidden update still takes part in equality.
  EXPECT_FALSE(c == std::move(other).pack());
  Engine engine;
  foundations::Args args = foundations::testing::make_args({S("n")});
  EXPECT_EQ(c.elem().vtable().construct(engine, args).error()[0].message, "cannot be constructed manually");
  // The display element is located but hidden from selectors.
  auto key = Cast<CounterKey>::from_value(Value::func(Func::element(&CounterDisplayElem::VTABLE)));
  ASSERT_FALSE(key);
  EXPECT_EQ(key.error().message(), "counter-display is not locatable");
}

}  // namespace
}  // namespace lanyx_library::introspection
