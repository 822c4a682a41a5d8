/*
 * Tests the array functions, the list cast behind OneOrMultiple, sorting, and the dictionary
 * functions. Results are turned into their printed form, or into the error message, by the
 * shown_array overloads and text, so most checks compare strings. Callbacks are built from Fn,
 * which wraps a lambda and counts its calls; the counts show when a function skips or continues
 * calling. Real function values go through callback with an engine and a context in one test of
 * their own.
 */
#include "lanyx_library/foundations/array.hpp"

#include <gtest/gtest.h>

#include "lanyx_library/foundations/func.hpp"
#include "lanyx_library/foundations/leaf_elems.hpp"
#include "lanyx_library/foundations/native.hpp"
#include "lanyx_library/foundations/one_or_multiple.hpp"
#include "lanyx_library/foundations/ops.hpp"
#include "../../src/foundations/script_casts.hpp"
#include "support.hpp"

namespace lanyx_library::foundations {
namespace {
using namespace testing;

Array A(std::vector<Value> items) { return Array(std::move(items)); }
std::string shown_array(const diag::StrResult<Value>& r) { return r ? r->repr().to_string() : r.error(); }
std::string shown_array(const diag::StrResult<Array>& r) { return r ? Value::array(*r).repr().to_string() : r.error(); }
// Errors are passed on to text, which also prints hints, joined with " | "; the sorting tests rely
// on this.
std::string shown_array(const diag::SourceResult<Array>& r) {
  if (r) return Value::array(*r).repr().to_string();
  return text(diag::SourceResult<Value>(r.error()));
}

// A native stand-in for a script function, counting its calls.
struct Fn {
  // Raised before the body runs, so a call that fails is counted as well.
  int calls = 0;
  std::function<diag::SourceResult<Value>(std::vector<Value>&)> body;
  // The callback captures this, so the Fn must outlive it. A temporary Fn is fine when the
  // callback is used within the same full expression, as in the sorting test.
  Callback cb() {
    return Callback{[this](std::vector<Value> args) {
                      ++calls;
                      return body(args);
                    },
                    Span::detached()};
  }
};
diag::SourceResult<Value> fail(std::string m) { return diag::Diagnostics{diag::SourceDiagnostic::error(Span::detached(), m)}; }

TEST(ArrayAccess, IndicesAndDefaults) {
  Array a = A({I(1), I(2), I(3)});
  // Negative indices count from the end: -1 becomes 3 - 1 = 2, and -3 becomes 0, the lowest that
  // still fits.
  EXPECT_EQ(shown_array(array::at(a, -1, {})), "3");
  EXPECT_EQ(shown_array(array::at(a, -3, {})), "1");
  EXPECT_EQ(shown_array(array::at(a, 3, {})),
            "array index out of bounds (index: 3, len: 3) and no default value was specified");
  EXPECT_EQ(shown_array(array::at(a, -4, I(0))), "0");
  // The smallest integer cannot be negated, so resolving it must not flip its sign. The message
  // repeats the index as given.
  EXPECT_EQ(shown_array(array::at(a, INT64_MIN, {})),
            "array index out of bounds (index: -9223372036854775808, len: 3) and no default value was specified");
  EXPECT_EQ(shown_array(array::first(Array(), {})), "array is empty");
  // An explicit none is a real default and differs from the empty optional above, which leads to
  // an error.
  EXPECT_EQ(shown_array(array::first(Array(), Value())), "none");
  EXPECT_EQ(shown_array(array::first(A({I(1)}), I(0))), "1");

  Array b = a;
  // An index equal to the length is valid for insert and appends, whereas at refuses it.
  ASSERT_TRUE(array::insert(b, 3, I(4)));
  EXPECT_EQ(Value::array(b).repr().view(), "(1, 2, 3, 4)");
  Array c = a;
  // -1 resolves to 3 - 1 = 2, so the new item lands before the last one, not after it.
  ASSERT_TRUE(array::insert(c, -1, I(9)));
  EXPECT_EQ(Value::array(c).repr().view(), "(1, 2, 9, 3)");
  EXPECT_EQ(array::insert(c, 5, I(0)).error(), "array index out of bounds (index: 5, len: 4)");
  EXPECT_EQ(Value::array(a).repr().view(), "(1, 2, 3)");  // copies never see the change
  // The default stands in for the missing item and c keeps its four items, which is why the next
  // removal still yields 3.
  EXPECT_EQ(shown_array(array::remove(c, 5, I(0))), "0");
  EXPECT_EQ(shown_array(array::remove(c, -1, {})), "3");
}

TEST(ArrayAccess, Slices) {
  Array a = A({I(1), I(2), I(3)});
  struct Case {
    int64_t start;
    std::optional<int64_t> end, count;
    const char* out;
  };
  // A start equal to the length gives an empty slice, and one beyond it fails. A count is turned
  // into an end by adding the start: 1 + -1 = 0 lies before the start and gives nothing, while 1 +
  // INT64_MAX wraps to the negative index seen in the last message.
  const Case cases[] = {
      {1, {}, {}, "(2, 3)"}, {-2, {}, {}, "(2, 3)"}, {3, {}, {}, "()"},
      {4, {}, {}, "array index out of bounds (index: 4, len: 3)"}, {2, 1, {}, "()"}, {0, {}, 2, "(1, 2)"},
      {1, {}, -1, "()"}, {0, 2, 1, "`end` and `count` are mutually exclusive"},
      {1, {}, INT64_MAX, "array index out of bounds (index: -9223372036854775808, len: 3)"},
  };
  for (const auto& c : cases) EXPECT_EQ(shown_array(array::slice(a, c.start, c.end, c.count)), c.out) << c.start;
}

TEST(ArrayReshape, RangesZipsAndChunks) {
  EXPECT_EQ(shown_array(array::range(0, 5, 1, false)), "(0, 1, 2, 3, 4)");
  // The end is left out even when a step lands on it exactly: 20 is a multiple of 4 and is missing
  // here, but appears once the end is 21.
  EXPECT_EQ(shown_array(array::range(0, 20, 4, false)), "(0, 4, 8, 12, 16)");
  EXPECT_EQ(shown_array(array::range(0, 21, 4, false)), "(0, 4, 8, 12, 16, 20)");
  EXPECT_EQ(shown_array(array::range(5, 2, -1, false)), "(5, 4, 3)");
  EXPECT_EQ(shown_array(array::range(0, 5, -1, false)), "()");
  EXPECT_EQ(shown_array(array::range(0, 0, 1, true)), "(0,)");
  EXPECT_EQ(shown_array(array::range(0, -6, -2, true)), "(0, -2, -4, -6)");
  // The last value is the largest integer, so the loop has to stop without stepping past it.
  EXPECT_EQ(shown_array(array::range(INT64_MAX - 1, INT64_MAX, 1, true)), "(9223372036854775806, 9223372036854775807)");
  // A range this long is refused with an error instead of being built.
  EXPECT_FALSE(array::range(0, INT64_MAX, 1, false));

  EXPECT_EQ(shown_array(array::enumerate(A({S("a"), S("b")}), 1)), "((1, \"a\"), (2, \"b\"))");
  // The first index still fits, but the second would be INT64_MAX + 1, so the whole call fails.
  EXPECT_EQ(shown_array(array::enumerate(A({S("a"), S("b")}), INT64_MAX)), "array index is too large");
  // The shortest input sets the length, so 3 has no partner and is dropped.
  EXPECT_EQ(Value::array(array::zip(A({I(1), I(2), I(3)}), {A({I(4), I(5)})})).repr().view(), "((1, 4), (2, 5))");
  EXPECT_EQ(Value::array(array::zip(A({I(1), I(2)}), {})).repr().view(), "((1,), (2,))");
  EXPECT_EQ(Value::array(array::flatten(A({I(1), Arr({I(2), Arr({I(3), Arr({I(4)})})})}))).repr().view(), "(1, 2, 3, 4)");
  EXPECT_EQ(Value::array(array::flatten(A({Arr({})}))).repr().view(), "()");
  EXPECT_EQ(Value::array(array::split(A({I(1), I(1), I(2), I(3), I(2), I(4), I(5)}), I(2))).repr().view(),
            "((1, 1), (3,), (4, 5))");
  // Splitting gives one part more than there are separators: one separator makes two empty parts,
  // and an empty array makes one.
  EXPECT_EQ(Value::array(array::split(A({I(2)}), I(2))).repr().view(), "((), ())");
  EXPECT_EQ(Value::array(array::split(Array(), I(2))).repr().view(), "((),)");
  Array eight = *array::range(1, 9, 1, false);
  // Eight items in threes leave a remainder of two. The flag decides whether that short chunk is
  // kept or dropped.
  EXPECT_EQ(Value::array(array::chunks(eight, 3, false)).repr().view(), "((1, 2, 3), (4, 5, 6), (7, 8))");
  EXPECT_EQ(Value::array(array::chunks(eight, 3, true)).repr().view(), "((1, 2, 3), (4, 5, 6))");
  // A size near the integer limit must not overflow when the number of chunks is worked out; the
  // eight items fit in one.
  EXPECT_EQ(array::chunks(eight, UINT64_MAX, false).size(), 1u);
  EXPECT_EQ(shown_array(array::windows(A({I(1), I(2), I(3)}), 2)), "((1, 2), (2, 3))");
  EXPECT_EQ(shown_array(array::windows(A({I(1), I(2)}), 3)), "()");
  Array big = *array::range(0, 200000, 1, false);
  // This would be 200000 - 100000 + 1 = 100001 windows of 100000 items, about ten billion in
  // total, so the call must report an error before building them.
  EXPECT_FALSE(array::windows(big, 100000));
  // Membership uses value equality, under which the float 2.0 matches the integer 2.
  EXPECT_TRUE(array::contains(A({I(1), I(2), I(3)}), F(2.0)));
}

TEST(ArrayIteration, CallbacksStopAndFail) {
  Fn even{0, [](std::vector<Value>& a) -> diag::SourceResult<Value> { return B(a[0].as_int() % 2 == 0); }};
  EXPECT_EQ(text(array::find(A({I(1), I(7), I(4)}), even.cb())), "4");
  EXPECT_EQ(even.calls, 3);
  Fn ident{0, [](std::vector<Value>& a) -> diag::SourceResult<Value> { return a[0]; }};
  EXPECT_EQ(text(array::position(A({I(1), I(3)}), ident.cb())), "expected boolean, found integer");

  // Fails on 2, which makes it visible whether a function goes on past 1.
  Fn fails_on_two{0, [](std::vector<Value>& a) -> diag::SourceResult<Value> {
                    if (a[0].as_int() == 2) return fail("two");
                    return B(a[0].as_int() == 1);
                  }};
  // The item 1 already answers true, so the callback is not reached for 2. The filter below has to
  // test both items and returns the failure.
  EXPECT_TRUE(*array::any(A({I(1), I(2)}), fails_on_two.cb()));
  EXPECT_TRUE(*array::all(Array(), fails_on_two.cb()));
  EXPECT_EQ(array::filter(A({I(1), I(2)}), fails_on_two.cb()).error().front().message, "two");

  Fn concat{0, [](std::vector<Value>& a) { return ops::add(a[0], a[1]).ok() ? diag::SourceResult<Value>(*ops::add(a[0], a[1])) : fail("add"); }};
  EXPECT_EQ(text(array::fold(A({S("a"), S("b")}), S(""), concat.cb())), "\"ab\"");
  // One item is returned as it is and an empty array gives none, so reduce has no pair to hand to
  // the callback.
  Fn never{0, [](std::vector<Value>&) { return fail("called"); }};
  EXPECT_EQ(text(array::reduce(A({I(7)}), never.cb())), "7");
  EXPECT_EQ(text(array::reduce(Array(), never.cb())), "none");
  EXPECT_EQ(never.calls, 0);

  // The default replaces a missing result and is no starting value: the sum is 3, not 13.
  EXPECT_EQ(text(array::sum(A({I(1), I(2)}), I(10))), "3");
  EXPECT_EQ(text(array::sum(Array(), {})), "cannot calculate sum of empty array with no default");
  EXPECT_EQ(text(array::product(Array(), Value())), "none");
  // A single item is returned without an addition.
  EXPECT_EQ(text(array::sum(A({B(true)}), {})), "true");
  EXPECT_EQ(text(array::sum(A({I(1), S("a")}), {})), "cannot add integer and string");

  // The last separator replaces the normal one between the final two items. With two items it is
  // the one used, as the next line shows.
  EXPECT_EQ(text(array::join(A({S("a"), S("b"), S("c")}), S(", "), S(" and "), {})), "\"a, b and c\"");
  EXPECT_EQ(text(array::join(A({S("a"), S("b")}), S(", "), S(" and "), {})), "\"a and b\"");
  // Passing none as the last separator is not the same as omitting it: the ", " is still replaced,
  // and joining with none adds nothing.
  EXPECT_EQ(text(array::join(A({S("a"), S("b")}), S(", "), Value(), {})), "\"ab\"");
  EXPECT_EQ(text(array::join(A({I(1), I(2)}), {}, {}, {})), "cannot join integer with integer");
  EXPECT_EQ(text(array::join(A({I(1)}), {}, {}, {})), "1");
  EXPECT_EQ(text(array::join(Array(), {}, {}, I(5))), "5");
  EXPECT_EQ(Value::array(array::intersperse(A({S("a"), S("b"), S("c")}), S("-"))).repr().view(),
            "(\"a\", \"-\", \"b\", \"-\", \"c\")");
}

int64_t add_two(int64_t a, int64_t b) { return a + b; }
constexpr NativeParam kTwo[] = {native::required("a", ""), native::required("b", "")};
LANYX_NATIVE(kAddTwo, add_two, kTwo, .name = "add-two");

TEST(ArrayIteration, CallbacksCallEveryKindOfFunction) {
  // A method's callback goes through the function's own call: arguments
  // bound with `with` come first, element functions construct.
  Engine engine;
  static const Context nowhere;
  // The bound 10 fills a and the mapped item becomes b, giving 10 + 1 = 11 and 10 + 2 = 12.
  Func plus_ten = with_args(Func::native(&kAddTwo), make_args({I(10)}));
  auto mapped = array::map(A({I(1), I(2)}), callback(engine, TrackedContext(nowhere), plus_ten));
  EXPECT_EQ(shown_array(mapped), "(11, 12)");
  Func symbol = Func::element(&SymbolElem::VTABLE);
  auto packed = array::map(A({S("a")}), callback(engine, TrackedContext(nowhere), symbol));
  EXPECT_EQ(shown_array(packed), "([a],)");
  // Without the bound argument the call lacks one, reported at the call.
  auto wrong = array::map(A({I(1)}), callback(engine, TrackedContext(nowhere), Func::native(&kAddTwo)));
  EXPECT_EQ(shown_array(wrong), "missing argument: b");
}

TEST(OneOrMultiple, OneValueOrAnArrayOfThem) {
  using List = OneOrMultiple<Str>;
  // Casts in and converts back, so a successful case prints what the list holds and a failed one
  // prints the message.
  auto cast = [](Value v) -> std::string {
    auto r = Cast<List>::from_value(std::move(v));
    if (!r) return r.error().message();
    return into_value(std::move(*r)).repr().to_string();
  };
  EXPECT_EQ(cast(S("a")), "(\"a\",)");  // one string still reads back as an array
  EXPECT_EQ(cast(Value::array(A({S("a"), S("b")}))), "(\"a\", \"b\")");
  EXPECT_EQ(cast(Value::array(Array())), "()");
  EXPECT_EQ(cast(I(1)), "expected string or array, found integer");
  // The integer stops the cast before the none after it is reported. Inside an array the message
  // asks for a string alone, as nested arrays are not accepted there.
  EXPECT_EQ(cast(Value::array(A({S("a"), I(2), Value()}))), "expected string, found integer");
  EXPECT_TRUE(Cast<List>::castable(Value::array(Array())));
  EXPECT_FALSE(Cast<List>::castable(I(1)));
  using lanyx_utils::hash::hash128;
  // Lists of different lengths must hash differently even when one begins with the contents of the
  // other.
  EXPECT_NE(hash128(List{{Str("a")}}), hash128(List{{Str("a"), Str("")}}));
  EXPECT_EQ(debug_text(List{{Str("a"), Str("b")}}), "OneOrMultiple([\"a\", \"b\"])");
}

TEST(ArraySort, StableWithTheFirstErrorAfterTheSort) {
  Span call = Span::detached();
  auto key_first = Fn{0, [](std::vector<Value>& a) -> diag::SourceResult<Value> { return a[0].as_array()[0]; }};
  // The letters mark the input order within equal keys, so b before d and a before c show that the
  // sort is stable.
  Array pairs = A({Arr({I(2), S("a")}), Arr({I(1), S("b")}), Arr({I(2), S("c")}), Arr({I(1), S("d")})});
  EXPECT_EQ(shown_array(array::sorted(pairs, key_first.cb(), {}, call)),
            "((1, \"b\"), (1, \"d\"), (2, \"a\"), (2, \"c\"))");
  // The hint depends on the call: with no key it suggests adding one, and with a key, as below, it
  // suggests a different one.
  EXPECT_EQ(shown_array(array::sorted(A({I(1), S("a")}), {}, {}, call)),
            "cannot compare string and integer | consider choosing a `key` or defining the comparison with `by`");
  EXPECT_EQ(
      shown_array(array::sorted(A({I(1), S("a")}),
                                Fn{0, [](std::vector<Value>& a) -> diag::SourceResult<Value> { return a[0]; }}.cb(), {},
                                call)),
      "cannot compare string and integer | consider defining the comparison with `by` or choosing a different `key`");
  EXPECT_EQ(shown_array(array::sorted(A({I(3), F(1.5), I(2)}), {}, {}, call)), "(1.5, 2, 3)");

  Fn never{0, [](std::vector<Value>&) { return fail("called"); }};
  // One item needs no comparison, so neither callback runs, even though both would fail.
  EXPECT_EQ(shown_array(array::sorted(A({I(1)}), never.cb(), never.cb(), call)), "(1,)");
  EXPECT_EQ(never.calls, 0);

  Fn integer_by{0, [](std::vector<Value>&) -> diag::SourceResult<Value> { return I(1); }};
  EXPECT_EQ(shown_array(array::sorted(A({I(3), I(2), I(1)}), {}, integer_by.cb(), call)),
            "expected boolean from `by` function, got integer");
  EXPECT_GT(integer_by.calls, 1);  // the sort went on after the first error

  std::vector<std::pair<int64_t, int64_t>> seen;
  Fn leq{0, [&](std::vector<Value>& a) -> diag::SourceResult<Value> {
           seen.emplace_back(a[0].as_int(), a[1].as_int());
           return B(a[0].as_int() <= a[1].as_int());
         }};
  // 30 comes before both tens, so it may appear as the left operand against them but not as the
  // right one. A pair of 10 and 30 in seen would mean the operands were swapped.
  Array input = A({I(30), I(10), I(20), I(10)});
  EXPECT_EQ(shown_array(array::sorted(input, {}, leq.cb(), call)), "(10, 10, 20, 30)");
  // The earlier element of the input always comes first.
  for (auto [x, y] : seen) EXPECT_FALSE(x == 10 && y == 30) << x << " " << y;

  int k = 0;
  // The answers follow the call count and not the items, so they form no consistent order. Such a
  // comparison is undefined behaviour for std::sort; here the sort must still finish and keep all
  // 50 items.
  Fn flaky{0, [&](std::vector<Value>&) -> diag::SourceResult<Value> { return (k++ % 3) ? B(true) : B(false); }};
  auto shuffled = array::sorted(*array::range(0, 50, 1, false), {}, flaky.cb(), call);
  ASSERT_TRUE(shuffled);
  EXPECT_EQ(shuffled->size(), 50u);

  int fails = 0;
  // Numbering the messages shows which failure is reported: the one from the first key call.
  Fn failing_key{0, [&](std::vector<Value>&) { return fail("key " + std::to_string(++fails)); }};
  EXPECT_EQ(shown_array(array::sorted(A({I(1), I(2), I(3)}), failing_key.cb(), {}, call)), "key 1");
}

TEST(ArraySort, DedupAndPairs) {
  // The first occurrence stays in place, and later equals are dropped even when they are not
  // adjacent.
  EXPECT_EQ(shown_array(array::dedup(A({I(3), I(3), I(1), I(2), I(3)}), {})), "(3, 1, 2)");
  EXPECT_EQ(shown_array(array::dedup(A({I(1), F(1.0)}), {})), "(1,)");
  Fn trim{0, [](std::vector<Value>& a) -> diag::SourceResult<Value> {
            std::string_view s = a[0].as_str().view();
            while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
            while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
            return S(s);
          }};
  // The key is used for comparing and does not replace the item, so the untrimmed string survives.
  EXPECT_EQ(shown_array(array::dedup(A({S(" a "), S("a")}), trim.cb())), "(\" a \",)");
  Fn once{0, [](std::vector<Value>& a) -> diag::SourceResult<Value> { return a[0]; }};
  (void)array::dedup(A({I(1)}), once.cb());
  // Unlike sorted, dedup calls the key function even for a single item.
  EXPECT_EQ(once.calls, 1);

  // A repeated key takes the later value but keeps its first position, so a stays ahead of b.
  auto d = array::to_dict(A({Arr({S("a"), I(1)}), Arr({S("b"), I(2)}), Arr({S("a"), I(3)})}));
  EXPECT_EQ(Value::dict(*d).repr().view(), "(a: 3, b: 2)");
  // The three failures come from successive checks: the item must be an array, hold two items, and
  // start with a string.
  EXPECT_EQ(array::to_dict(A({I(1)})).error(), "expected (str, any) pairs, found integer");
  EXPECT_EQ(array::to_dict(A({Arr({S("a"), I(1), I(2)})})).error(), "expected pairs of length 2, found length 3");
  EXPECT_EQ(array::to_dict(A({Arr({I(1), I(2)})})).error(), "expected key of type str, found integer");
  EXPECT_TRUE(array::to_dict(Array())->empty());
}

TEST(Dictionary, MethodsAndMessages) {
  Dict d = Dct({{"a", I(1)}, {"b", I(2)}}).as_dict();
  EXPECT_EQ(shown_array(dict::at(d, "c", {})),
            "dictionary does not contain key \"c\" and no default value was specified");
  EXPECT_EQ(shown_array(dict::at(d, "a", I(9))), "1");
  Dict e = d;
  EXPECT_EQ(shown_array(dict::remove(e, "c", {})), "dictionary does not contain key \"c\"");
  EXPECT_EQ(shown_array(dict::remove(e, "a", {})), "1");
  // Since a was removed just before, it goes in again at the end. Key b is still present, so it
  // gets its new value in place.
  dict::insert(e, Str("a"), I(5));
  dict::insert(e, Str("b"), I(6));
  EXPECT_EQ(Value::dict(e).repr().view(), "(b: 6, a: 5)");
  // The changes were made on the copy e, and d keeps its contents.
  EXPECT_EQ(Value::dict(d).repr().view(), "(a: 1, b: 2)");
  EXPECT_EQ(text(diag::HintedResult<Value>(dict::at_mut(e, "z").error())),
            "dictionary does not contain key \"z\" | use `insert` to add or update values");
  EXPECT_EQ(Value::array(dict::pairs(d)).repr().view(), "((\"a\", 1), (\"b\", 2))");

  EXPECT_EQ(dict::unexpected_keys({"x"}, std::nullopt), "unexpected key \"x\"");
  EXPECT_EQ(dict::unexpected_keys({"x", "y"}, std::nullopt), "unexpected keys \"x\" and \"y\"");
  // Three or more keys are set off with commas, including one before "and". The valid keys are
  // listed when the caller passes them.
  EXPECT_EQ(dict::unexpected_keys({"x", "y", "z"}, std::vector<std::string_view>{"a", "b"}),
            "unexpected keys \"x\", \"y\", and \"z\", valid keys are \"a\" and \"b\"");
  Dict f = d;
  // Taking a key removes it, so finish sees b as the leftover and reports it as unexpected.
  ASSERT_TRUE(dict::take(f, "a"));
  EXPECT_EQ(dict::finish(f, {"a"}).error(), "unexpected key \"b\", valid keys are \"a\"");

  // The callback's first argument is the value, not the key, so as_int reads 1 and 2 here.
  Fn big{0, [](std::vector<Value>& a) -> diag::SourceResult<Value> { return B(a[0].as_int() > 1); }};
  EXPECT_EQ(Value::dict(*dict::filter(d, big.cb())).repr().view(), "(b: 2)");
  Fn number{0, [](std::vector<Value>&) -> diag::SourceResult<Value> { return I(1); }};
  EXPECT_EQ(dict::filter(d, number.cb()).error().front().message, "expected boolean, found integer");
  EXPECT_EQ(Value::dict(*dict::map(d, number.cb())).repr().view(), "(a: 1, b: 1)");
  // Keys that read as identifiers print bare, hyphens and accented letters included. A leading
  // digit or an empty key forces quotes.
  EXPECT_EQ(Dct({{"a-b", I(1)}, {"_x", I(1)}, {"\u00e9", I(1)}, {"1a", I(1)}, {"", I(1)}}).repr().view(),
            "(a-b: 1, _x: 1, \u00e9: 1, \"1a\": 1, \"\": 1)");
}

}  // namespace
}  // namespace lanyx_library::foundations
