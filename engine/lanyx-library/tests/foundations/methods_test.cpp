// The script-visible constructors and methods of strings, regexes, bytes,
// symbols, labels, versions, dates, durations, arrays and dictionaries,
// called as the evaluator calls them: through the types' scopes.
#include <gtest/gtest.h>

#include <chrono>

#include "lanyx_library/foundations/native.hpp"
#include "lanyx_library/foundations/ops.hpp"
#include "lanyx_library/foundations/regex.hpp"
#include "lanyx_library/layout/values.hpp"
#include "lanyx_testing/test_world.hpp"
#include "sanitized.hpp"
#include "support.hpp"

namespace lanyx_library::foundations {
namespace {
using namespace testing;

// A native callback for the methods that take functions.
int64_t double_it(int64_t x) { return 2 * x; }
// A negative odd number leaves a remainder of -1, so the comparison is with 0 and not with 1; -3
// counts as odd.
bool is_even(int64_t x) { return x % 2 == 0; }
// Reads `start` without checking the lookup, so the argument must be a dictionary that holds an
// integer under that key, as the match passed by `replace` does. It returns an integer on purpose:
// that is the wrong kind for a replacement.
int64_t start_of(Value m) { return m.as_dict().get("start")->as_int(); }
// One table serves all three callbacks, since each takes a single required positional argument.
constexpr NativeParam kOne[] = {native::required("x", "")};
LANYX_NATIVE(kDouble, double_it, kOne, .name = "double");
LANYX_NATIVE(kEven, is_even, kOne, .name = "even");
LANYX_NATIVE(kStartOf, start_of, kOne, .name = "start-of");
// The function value is built from the record's address, so the record must outlive it. The
// records used here live at namespace scope.
Value fn(const NativeFuncData& f) { return Value::func(Func::native(&f)); }

// The result of `create` is used unchecked, so the pattern must compile. Patterns that fail to
// parse go through the regex constructor below instead.
Value re(std::string_view p) { return Regex::create(p)->into_value(); }

// An empty method name calls the type's constructor. Results and errors both come back as text: a
// string result keeps its quotes, an error message stands bare, a hint follows ` | ` and further
// errors follow ` ; `.
TEST(StrMethods, ThroughTheScope) {
  // Length counts UTF-8 bytes, not characters: U+00E9 takes two.
  EXPECT_EQ(call(types::kStr, "len", {S("\u00e9")}), "2");
  // A negative start counts from the end: 6 - 3 = 3, and a count of 2 then covers bytes 3 and 4.
  EXPECT_EQ(call(types::kStr, "slice", {S("abcdef"), I(-3)}, {{Str("count"), I(2)}}), "\"de\"");
  // An explicit none for the end means the same as leaving it out, so it does not clash with
  // `count`.
  EXPECT_EQ(call(types::kStr, "slice", {S("abcdef"), I(0), Value()}, {{Str("count"), I(2)}}), "\"ab\"");
  // The default may be of another kind than string; it is returned as given when the index is out
  // of range.
  EXPECT_EQ(call(types::kStr, "at", {S("abc"), I(5)}, {{Str("default"), I(0)}}), "0");
  EXPECT_EQ(call(types::kStr, "first", {S("")}), "string is empty");
  EXPECT_EQ(call(types::kStr, "to-unicode", {S("a")}), "97");
  EXPECT_EQ(call(types::kStr, "from-unicode", {I(-1)}), "number must be at least zero");
  // NFD splits U+00E9 into a plain `e` and the combining accent U+0301, which the representation
  // writes as an escape.
  EXPECT_EQ(call(types::kStr, "normalize", {S("\u00e9")}, {{Str("form"), S("nfd")}}), "\"e\\u{301}\"");
  EXPECT_EQ(call(types::kStr, "contains", {S("abc")}), "missing argument: pattern");
  EXPECT_EQ(call(types::kStr, "contains", {S("abc"), I(1)}), "expected string or regex, found integer");
  EXPECT_EQ(call(types::kStr, "find", {S("a1b22"), re("\\d+")}), "\"1\"");
  // The callback does run: the match of `b` starts at 1, so it returns 1, and that integer is
  // refused as a replacement.
  EXPECT_EQ(call(types::kStr, "replace", {S("abc"), S("b"), fn(kStartOf)}), "expected string, found integer");
  EXPECT_EQ(call(types::kStr, "replace", {S("aaa"), S("a"), S("b")}, {{Str("count"), I(-1)}}),
            "number must be at least zero");
  // Trimming at the start removes the leading space and keeps the trailing one.
  EXPECT_EQ(call(types::kStr, "trim", {S(" a ")}, {{Str("at"), layout::into_value(layout::Alignment::kStart)}}),
            "\"a \"");
  // `left` passes the cast to alignment and is refused by the method itself, which is why the
  // wording differs from the cast error for none below.
  EXPECT_EQ(call(types::kStr, "trim", {S(" a ")}, {{Str("at"), layout::into_value(layout::Alignment::kLeft)}}),
            "expected either `start` or `end`");
  EXPECT_EQ(call(types::kStr, "trim", {S(" a ")}, {{Str("at"), Value()}}), "expected alignment, found none");
  EXPECT_EQ(call(types::kStr, "split", {S("a b"), I(1)}), "expected string, regex, or none, found integer");
  EXPECT_EQ(call(types::kStr, "rev", {S("abc"), I(1)}), "unexpected argument");

  // The sign is written as U+2212, not as a hyphen, and stands before the digits: 255 = 15 * 16 +
  // 15 gives `ff`.
  EXPECT_EQ(call(types::kStr, "", {I(-255)}, {{Str("base"), I(16)}}), "\"\u2212ff\"");
  // The magnitude, 2^63, does not fit into a signed 64-bit integer, so the digits can't be had by
  // simply negating the value.
  EXPECT_EQ(call(types::kStr, "", {I(INT64_MIN)}), "\"\u22129223372036854775808\"");
  // The hint repeats the number as the repeat count. Zero, in the next check, gets the bare
  // message.
  EXPECT_EQ(call(types::kStr, "", {I(3)}, {{Str("base"), I(1)}}),
            "base must be between 2 and 36 | generate a unary representation with `\"1\" * 3`");
  EXPECT_EQ(call(types::kStr, "", {I(0)}, {{Str("base"), I(1)}}), "base must be between 2 and 36");
  // Any given base is refused for a string, even 10, so the constructor has to tell a given base
  // from an omitted one.
  EXPECT_EQ(call(types::kStr, "", {S("x")}, {{Str("base"), I(10)}}), "base is only supported for integers");
  EXPECT_EQ(call(types::kStr, "", {F(-1.5)}), "\"\u22121.5\"");
  // Converting a type gives its long name, `integer`, whereas its representation is `int`.
  EXPECT_EQ(call(types::kStr, "", {Value::type(types::of(Kind::Int))}), "\"integer\"");
  EXPECT_EQ(call(types::kStr, "", {Value::label(Label::intern("intro"))}), "\"intro\"");
  EXPECT_EQ(call(types::kStr, "", {B(true)}),
            "expected integer, float, decimal, version, bytes, label, type, or string, found boolean");
  // 0x80 is a continuation byte with no lead byte before it, so it can't be decoded.
  EXPECT_EQ(call(types::kStr, "", {Value::bytes(Bytes::from({0x80}))}), "bytes are not valid UTF-8");
  // Look-behind is not supported by the regex syntax. Only the 18 characters of the fixed prefix
  // are compared, which leaves the parser's detailed text free to change.
  EXPECT_EQ(call(types::kRegex, "", {S("(?<=a)b")}).substr(0, 18), "regex parse error:");
  // The pattern itself holds one backslash; the representation escapes it to two, and the C++
  // literal doubles each of those again.
  EXPECT_EQ(call(types::kRegex, "", {S("\\d+")}), "regex(\"\\\\d+\")");
  // `in` searches for the pattern anywhere in the string. An anchor still counts from the string's
  // start, so `^b` fails on `abbc`.
  EXPECT_EQ(text(ops::in_(re("b+"), S("abbc"))), "true");
  EXPECT_EQ(text(ops::in_(re("^b"), S("abbc"))), "false");
}

TEST(ArrayMethods, ThroughTheScope) {
  Value a = Arr({I(1), I(2), I(3)});
  EXPECT_EQ(call(types::kArray, "map", {a, fn(kDouble)}), "(2, 4, 6)");
  EXPECT_EQ(call(types::kArray, "filter", {a, fn(kEven)}), "(2,)");
  // The callback's result must be a boolean; the 2 returned for the first item is not read as
  // true.
  EXPECT_EQ(call(types::kArray, "filter", {a, fn(kDouble)}), "expected boolean, found integer");
  // The keys are 6, 2 and 4. They decide the order, but the items themselves are returned.
  EXPECT_EQ(call(types::kArray, "sorted", {Arr({I(3), I(1), I(2)})}, {{Str("key"), fn(kDouble)}}), "(1, 2, 3)");
  // An explicit none is not the same as leaving `key` out: it is cast to a function and fails.
  EXPECT_EQ(call(types::kArray, "sorted", {a}, {{Str("key"), Value()}}), "expected function, found none");
  // A lone positional argument is the end, and the start falls back to 0. That is also why an
  // empty call reports `end` as missing, not `start`.
  EXPECT_EQ(call(types::kArray, "range", {I(5)}), "(0, 1, 2, 3, 4)");
  // The end is excluded: after 9 the next value would be 12, which is past 10.
  EXPECT_EQ(call(types::kArray, "range", {I(0), I(10)}, {{Str("step"), I(3)}}), "(0, 3, 6, 9)");
  EXPECT_EQ(call(types::kArray, "range", {}), "missing argument: end");
  // A step of zero would never reach the end, so it is refused up front.
  EXPECT_EQ(call(types::kArray, "range", {I(1)}, {{Str("step"), I(0)}}), "number must not be zero");
  EXPECT_EQ(call(types::kArray, "range", {I(0), I(1), I(2)}), "unexpected argument");
  EXPECT_EQ(call(types::kArray, "zip", {Arr({I(1), I(2), I(3)}), Arr({I(4), I(5)})}, {{Str("exact"), B(true)}}),
            "second array has different length (2) from first array (3)");
  // Both bad arguments are reported, not just the first one.
  EXPECT_EQ(call(types::kArray, "zip", {Arr({I(1), I(2)}), I(3), I(4)}),
            "expected array, found integer ; expected array, found integer");
  EXPECT_EQ(call(types::kArray, "chunks", {a, I(0)}), "number must be positive");
  EXPECT_EQ(call(types::kArray, "push", {a, I(4)}), "none");
  // The push above left `a` unchanged, since the calls work on their own copy: the last item is
  // still 3, not 4.
  EXPECT_EQ(call(types::kArray, "pop", {a}), "3");
  // None as the separator joins with nothing between items, while `last` still goes before the
  // final item.
  EXPECT_EQ(call(types::kArray, "join", {Arr({S("a"), S("b")}), Value()}, {{Str("last"), S("+")}}), "\"a+b\"");
  EXPECT_EQ(call(types::kArray, "sum", {Arr({})}), "cannot calculate sum of empty array with no default");
  // Bytes become integers: `a` is 97 and `b` is 98.
  EXPECT_EQ(call(types::kArray, "", {Value::bytes(Bytes::wrap(Str("ab")))}), "(97, 98)");
  EXPECT_EQ(call(types::kArray, "", {S("ab")}), "expected array, bytes, or version, found string");
  EXPECT_EQ(call(types::kDict, "at", {Dct({{"a", I(1)}}), S("b")}),
            "dictionary does not contain key \"b\" and no default value was specified");
  // This constructor takes a module; even a dictionary is refused.
  EXPECT_EQ(call(types::kDict, "", {Dct({})}), "expected module, found dictionary");
}

// `range` reads its own arguments, yet documentation and tools see its
// parameters as any other function's.
// Zipping very many arrays takes them in one pass: taking them one at a
// time from the front of the arguments would cost minutes here.
TEST(ArrayMethods, ZipOfVeryManyArrays) {
  // Each array holds one item, so zipping gives a single row of n entries.
  const int n = 200'000;
  std::vector<Value> arrays;
  std::string expected = "((";
  for (int k = 0; k < n; ++k) {
    arrays.push_back(Arr({I(k)}));
    // The representation shows the first 40 items and replaces the others by a count, here 200000
    // - 40 = 199960.
    if (k < 40) expected += std::to_string(k) + ",";
  }
  expected += "..(" + std::to_string(n - 40) + "itemsomitted),),)";
  auto start = std::chrono::steady_clock::now();
  // A long representation is laid over lines and shortened; its items are
  // what counts.
  std::string zipped = call(types::kArray, "zip", arrays, {{Str("exact"), B(true)}});
  // Where the lines break is of no interest here, so spaces and newlines are dropped. The expected
  // text is therefore written without them, as in `itemsomitted`.
  std::erase_if(zipped, [](char c) { return c == ' ' || c == '\n'; });
  EXPECT_EQ(zipped, expected);
  // The limit is generous and scaled for sanitizer builds: it should catch quadratic work, not a
  // slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20) * lanyx_test::kSanitizedSlower);
  // The odd one out comes last, so the length check has to reach the end of all the arrays.
  arrays.push_back(Arr({}));
  EXPECT_EQ(call(types::kArray, "zip", arrays, {{Str("exact"), B(true)}}),
            "array has different length (0) from first array (1)");
}

TEST(ArrayMethods, RangeDescribesItsParameters) {
  // The record is read through the type's scope without calling the function. `native_data` is
  // dereferenced unchecked, so the binding must be a native function.
  const auto& ps = types::kArray.scope().get("range")->read().as_func().native_data()->params();
  struct Row {
    const char* name;
    const char* input;
    bool positional, named, required;
    // Empty means the loop compares no default: `end` has none, and the boolean default of
    // `inclusive` is checked after the loop.
    std::optional<int64_t> default_int;
  };
  const Row rows[] = {
      {"start", "integer", true, false, false, 0},
      {"end", "integer", true, false, true, std::nullopt},
      {"inclusive", "boolean", false, true, false, std::nullopt},
      {"step", "integer", false, true, false, 1},
  };
  // The size must match before the loop, which indexes both lists with the same counter.
  ASSERT_EQ(ps.size(), std::size(rows));
  for (size_t i = 0; i < ps.size(); ++i) {
    EXPECT_EQ(ps[i].name, rows[i].name);
    EXPECT_FALSE(ps[i].docs.empty()) << rows[i].name;
    // Auto is accepted by none of these parameters, so the cast error spells out the accepted
    // input.
    EXPECT_EQ(ps[i].input.error(Value::auto_()).message(), std::string("expected ") + rows[i].input + ", found auto");
    EXPECT_EQ(ps[i].positional, rows[i].positional) << rows[i].name;
    EXPECT_EQ(ps[i].named, rows[i].named) << rows[i].name;
    EXPECT_EQ(ps[i].required, rows[i].required) << rows[i].name;
    if (rows[i].default_int) {
      // A default is a function to call, so it must be known to exist before the next line calls
      // it.
      ASSERT_NE(ps[i].default_value, nullptr) << rows[i].name;
      EXPECT_EQ(ps[i].default_value().as_int(), *rows[i].default_int);
    }
  }
  EXPECT_FALSE(ps[2].default_value().as_bool());
}

// The current date is the world's: a world with a clock answers it.
TEST(OtherTypes, TodayAsksTheWorld) {
  lanyx_testing::TestWorld world;
  // The engine comes from this world, so the date set here is what `today` finds. It comes back
  // unshifted even though an offset of 2 is given.
  world.set_today(*Datetime::from_ymd(2026, 12, 17));
  Engine engine = world.engine();
  const NativeFuncData& f = *types::kDatetime.scope().get("today")->read().as_func().native_data();
  EXPECT_EQ(text(call_native(engine, f, make_args({}, {{Str("offset"), I(2)}}))),
            "datetime(year: 2026, month: 12, day: 17)");
}

TEST(OtherTypes, ConstructorsAndMethods) {
  EXPECT_EQ(call(types::kBytes, "", {Arr({I(1), I(256)})}), "number must be between 0 and 255");
  EXPECT_EQ(call(types::kBytes, "", {Arr({F(1.5)})}), "expected integer, found float");
  // The string is stored as UTF-8, four bytes for this character, and the representation shows the
  // length instead of the contents.
  EXPECT_EQ(call(types::kBytes, "", {S("\U0001F600")}), "bytes(4)");
  EXPECT_EQ(call(types::kBytes, "len", {Value::bytes(Bytes::from({1, 2, 3}))}), "3");
  // -3 + 2 = -1 lies before the first byte. The message gives the index as the caller wrote it.
  EXPECT_EQ(call(types::kBytes, "at", {Value::bytes(Bytes::from({1, 2})), I(-3)}),
            "byte index out of bounds (index: -3, len: 2) and no default value was specified");
  // Integers and arrays can be mixed; their components are joined in argument order.
  EXPECT_EQ(call(types::kVersion, "", {Arr({I(1), I(2)}), I(3)}), "version(1, 2, 3)");
  EXPECT_EQ(call(types::kVersion, "", {I(-1)}), "number must be at least zero");
  // 4294967296 is 2^32, one more than an unsigned 32-bit component can hold.
  EXPECT_EQ(call(types::kVersion, "", {I(4294967296)}), "number too large");
  EXPECT_EQ(call(types::kVersion, "", {F(1.0), S("x")}),
            "expected integer or array, found float ; expected integer or array, found string");
  Value v12 = Value::version(Version{1, 2});
  // Reading past the end gives 0, as missing components count as zero. Negative indices count from
  // the end and have no such fallback: -1 is the last component, and -3 of two is an error.
  EXPECT_EQ(call(types::kVersion, "at", {v12, I(5)}), "0");
  EXPECT_EQ(call(types::kVersion, "at", {v12, I(-1)}), "2");
  EXPECT_EQ(call(types::kVersion, "at", {v12, I(-3)}), "component index out of bounds (index: -3, len: 2)");
  EXPECT_EQ(call(types::kLabel, "", {S("")}), "label name must not be empty");
  EXPECT_EQ(call(types::kLabel, "", {S("a b")}), "label(\"a b\")");
  EXPECT_EQ(call(types::kSymbol, "", {S("x"), Arr({S("a"), S("y")})}), "symbol(\"x\", (\"a\", \"y\"))");
  // A bare array is one variant, a pair of modifier and text, so three entries are refused.
  EXPECT_EQ(call(types::kSymbol, "", {Arr({S("a"), S("b"), S("c")})}), "variant array must contain exactly two entries");
  EXPECT_EQ(call(types::kSymbol, "", {I(1)}), "expected string or array, found integer");
  EXPECT_EQ(call(types::kSymbol, "", {}), "expected at least one variant");

  // 13 passes the integer cast and fails as a month, while 256 on the next line already fails the
  // cast, so the two messages differ.
  EXPECT_EQ(call(types::kDatetime, "", {}, {{Str("month"), I(13)}}), "month is invalid");
  EXPECT_EQ(call(types::kDatetime, "", {}, {{Str("month"), I(256)}}), "number too large");
  EXPECT_EQ(call(types::kDatetime, "", {}, {{Str("day"), I(3)}}),
            "date is incomplete | add the `year` and `month` arguments to get a valid date");
  Value date = Value::datetime(*Datetime::from_ymd(2012, 8, 3));
  EXPECT_EQ(call(types::kDatetime, "display", {date}), "\"2012-08-03\"");
  EXPECT_EQ(call(types::kDatetime, "display", {date, Value::auto_()}), "\"2012-08-03\"");
  EXPECT_EQ(call(types::kDatetime, "display", {date, Value()}), "expected string or auto, found none");
  // The index counts from the start of the pattern, so the name after the bracket is at 1.
  EXPECT_EQ(call(types::kDatetime, "display", {date, S("[yeer]")}), "invalid component name 'yeer' at index 1");
  // A date without a time has no hour, which gives none and not 0 or an error.
  EXPECT_EQ(call(types::kDatetime, "hour", {date}), "none");
  // Days count from Monday as 1, and this date is a Friday.
  EXPECT_EQ(call(types::kDatetime, "weekday", {date}), "5");
  EXPECT_EQ(call(types::kDatetime, "today", {}), "unable to get the current date");
  // The offset is cast before a date is asked for, so this error wins over the one above.
  EXPECT_EQ(call(types::kDatetime, "today", {}, {{Str("offset"), S("x")}}),
            "expected duration, integer, or auto, found string");
  EXPECT_EQ(call(types::kDuration, "", {}, {{Str("days"), I(3)}, {Str("hours"), I(12)}}),
            "duration(days: 3, hours: 12)");
  // 302400 / 3600 = 84; the result is a float, so fractions of an hour can be expressed.
  EXPECT_EQ(call(types::kDuration, "hours", {Value::duration(Duration{302400, 0})}), "84.0");
  // The seconds in that many weeks overflow 64 bits, which is reported as an error and does not
  // wrap around.
  EXPECT_EQ(call(types::kDuration, "", {}, {{Str("weeks"), I(INT64_MAX)}}), "duration is too large");
}

}  // namespace
}  // namespace lanyx_library::foundations
