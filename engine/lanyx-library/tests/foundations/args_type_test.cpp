/*
 * Checks the script-side arguments type: its methods and constructor, addition, equality, and the
 * callbacks of filter and map. Most cases build a value with args_value or sample, pass it to
 * method as the receiver, and compare the printed result or error message. The operators and one
 * filter call are used directly where a span has to be inspected, since the printed text does not
 * show it.
 */
#include "lanyx_library/foundations/args_type.hpp"

#include <gtest/gtest.h>

#include "lanyx_library/foundations/native.hpp"
#include "lanyx_library/foundations/ops.hpp"
#include "lanyx_library/foundations/ty.hpp"
#include "support.hpp"

namespace lanyx_library::foundations {
namespace {
using namespace testing;

Value args_value(std::vector<Value> pos, std::vector<std::pair<Str, Value>> named = {}) {
  return Value::args(make_args(std::move(pos), std::move(named)));
}
// 1, a: 2, 3
Value sample() {
  // The named argument has to sit between the two positional ones, and make_args takes the two
  // kinds in separate lists, so the last two items are pushed by hand.
  Args a = make_args({I(1)});
  a.items.push_back(Arg{Span::detached(), Str("a"), I(2), Span::detached()});
  a.items.push_back(Arg{Span::detached(), std::nullopt, I(3), Span::detached()});
  return Value::args(std::move(a));
}

// Looks the method up in the type's scope and calls its native function as a script call would,
// with the receiver as the first positional argument. Errors come back as text too, so one string
// comparison covers success and failure.
std::string method(std::string_view name, std::vector<Value> pos, std::vector<std::pair<Str, Value>> named = {}) {
  Engine engine;
  const Binding* b = types::kArgs.scope().get(name);
  if (!b) return "no such method";
  return text(call_native(engine, *b->read().as_func().native_data(), make_args(std::move(pos), std::move(named))));
}

TEST(ArgumentsType, ScopeAndConstructor) {
  // The names are compared as an ordered list, so moving a method within the scope fails this test
  // as surely as removing one.
  std::vector<std::string> names;
  for (const auto& e : types::kArgs.scope()) names.push_back(e.key.to_string());
  EXPECT_EQ(names, (std::vector<std::string>{"len", "at", "pos", "named", "filter", "map"}));
  Engine engine;
  auto ctor = type_constructor(Type(&types::kArgs));
  ASSERT_TRUE(ctor);
  const NativeFuncData& c = *ctor->native_data();
  EXPECT_EQ(text(call_native(engine, c, make_args({}))), "arguments()");
  // The constructor keeps both arguments named a. Duplicates are resolved later, by the method
  // that reads them.
  EXPECT_EQ(text(call_native(engine, c, make_args({I(1)}, {{Str("a"), I(1)}, {Str("a"), I(2)}}))),
            "arguments(1, a: 1, a: 2)");
}

TEST(ArgumentsType, LengthAndAt) {
  struct Case {
    std::vector<Value> pos;
    std::vector<std::pair<Str, Value>> named;
    const char* out;
  };
  // An integer key counts positional arguments alone. The sample holds 1 and 3 at positions 0 and
  // 1, so -1 gives 3, -2 gives 1, and 2 is out of bounds although len is 3. A string key looks
  // among the named ones, where the last duplicate wins.
  const std::vector<std::pair<std::string, Case>> cases = {
      {"len", {{sample()}, {}, "3"}},
      {"at", {{sample(), I(0)}, {}, "1"}},
      {"at", {{sample(), I(-1)}, {}, "3"}},
      {"at", {{sample(), I(-2)}, {}, "1"}},
      {"at", {{sample(), I(2)}, {}, "no positional argument at index 2 and no default value was specified"}},
      {"at", {{sample(), I(-3)}, {}, "no positional argument at index -3 and no default value was specified"}},
      {"at", {{sample(), S("a")}, {}, "2"}},
      {"at", {{sample(), S("b")}, {{Str("default"), I(0)}}, "0"}},
      {"at", {{sample(), S("b")}, {}, "no named argument \"b\" and no default value was specified"}},
      {"at", {{sample(), F(1.5)}, {}, "expected integer or string, found float"}},
      {"at", {{sample()}, {}, "missing argument: key"}},
      {"at", {{args_value({}, {{Str("a"), I(1)}, {Str("a"), I(2)}}), S("a")}, {}, "2"}},
      {"named", {{args_value({}, {{Str("a"), I(1)}, {Str("a"), I(2)}})}, {}, "(a: 2)"}},
      {"pos", {{sample()}, {}, "(1, 3)"}},
      {"len", {{sample(), I(1)}, {}, "unexpected argument"}},
  };
  for (const auto& [name, c] : cases) EXPECT_EQ(method(name, c.pos, c.named), c.out) << name;
}

TEST(ArgumentsType, AddReplacesNamedAndDetachesTheSpan) {
  // The left operand carries span 8, so the detached span of the sum cannot simply be inherited
  // from it.
  Args l = make_args({I(1)}, {{Str("a"), I(2)}}, Span::from_raw(8));
  Value sum = *ops::add(Value::args(l), args_value({I(3)}, {{Str("a"), I(4)}}));
  EXPECT_EQ(sum.repr().to_string(), "arguments(1, 3, a: 4)");
  EXPECT_TRUE(sum.as_args().span.is_detached());
}

TEST(ArgumentsType, EqualityIgnoresInterleavingNamedOrderAndSpans) {
  // Here the named argument comes first and the spans differ from those on the other side, yet the
  // values compare equal. The order of positional arguments still matters, as the next check
  // shows.
  Args y(Span::from_raw(5));
  y.items.push_back(Arg{Span::from_raw(6), Str("a"), I(2), Span::from_raw(7)});
  y.items.push_back(Arg{Span::from_raw(8), std::nullopt, I(1), Span::from_raw(9)});
  EXPECT_TRUE(ops::equal(args_value({I(1)}, {{Str("a"), I(2)}}), Value::args(y)));
  EXPECT_FALSE(ops::equal(args_value({I(1), I(2)}), args_value({I(2), I(1)})));
  EXPECT_TRUE(ops::equal(args_value({}, {{Str("a"), I(1)}, {Str("a"), I(2)}}), args_value({}, {{Str("a"), I(2)}})));
  EXPECT_EQ(args_value({I(1)}).repr().to_string(), "arguments(1)");
}

bool positive(int64_t v) { return v > 0; }
int64_t plus_one(int64_t v) { return v + 1; }
// Returns an integer whatever it is given, which lets the filter test reach the check on the
// callback's result rather than a failed argument cast.
int64_t not_a_test(Value) { return 1; }
constexpr NativeParam kOneValue[] = {native::required("value", "")};
LANYX_NATIVE(kPositive, positive, kOneValue, .name = "positive");
LANYX_NATIVE(kPlusOne, plus_one, kOneValue, .name = "plus-one");
LANYX_NATIVE(kNotATest, not_a_test, kOneValue, .name = "not-a-test");

TEST(ArgumentsType, FilterAndMapKeepNamesAndStopAtTheFirstFailure) {
  // -1, a: 0, b: 1, 2
  Value items = args_value({I(-1)}, {{Str("a"), I(0)}, {Str("b"), I(1)}});
  // Adding a second value places the positional 2 after the named arguments, which args_value
  // cannot do alone.
  Value with_two = *ops::add(items, args_value({I(2)}));
  EXPECT_EQ(method("filter", {with_two, Value::func(Func::native(&kPositive))}), "arguments(b: 1, 2)");
  EXPECT_EQ(method("map", {args_value({I(0), I(2)}, {{Str("a"), I(1)}}), Value::func(Func::native(&kPlusOne))}),
            "arguments(1, 3, a: 2)");
  Engine engine;
  static const Context nowhere;
  // The span is set on the function itself, so finding 21 in the error shows that a wrong result
  // type is reported at the callback and not at the argument.
  Func bad = Func::native(&kNotATest).spanned(Span::from_raw(21));
  auto r = args_filter(make_args({I(1)}), engine, TrackedContext(nowhere), bad);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error()[0].message, "expected boolean, found integer");
  EXPECT_EQ(r.error()[0].span.span.raw(), 21u);
  EXPECT_EQ(method("map", {args_value({S("x")}), Value::func(Func::native(&kPlusOne))}),
            "expected integer, found string");
}

}  // namespace
}  // namespace lanyx_library::foundations
