/*
 * Checks how a native C++ function is called from scripts and described to tools. A parameter
 * table and the function's signature together decide how arguments are read, and `call_native`
 * extracts them, runs the body and turns the outcome into a value or errors. Small probe functions
 * leave a trace in the shared `seen`, which lets a test tell whether a body ran at all. The later
 * tests walk the built-in type scopes and the calc module, and pin their names and order, once as
 * seen during static initialisation and again at run time.
 */
#include "lanyx_library/foundations/native.hpp"

#include <gtest/gtest.h>

#include <map>

#include "lanyx_library/foundations/calc.hpp"
#include "lanyx_library/foundations/ty.hpp"
#include "lanyx_library/foundations/module.hpp"
#include "support.hpp"

namespace lanyx_library::foundations {
namespace {
using namespace testing;

// A function with one parameter of every kind, and the injected parts.
struct Seen {
  // Set by the bodies of `probe` and `nothing`, so it still being false proves that a refused call
  // stopped before the body.
  bool ran = false;
  std::string text;
};
// Shared by the tests, so a test that relies on `ran` being false must reset it first; an earlier
// test may have left it true.
Seen seen;

// The engine and the call's span are injected and have no row in the table; the other parameters
// must follow the rows of `kProbeParams` in order. The types matter too: an optional may be
// absent, `Spanned` keeps the position of the value, and the vector collects what is left.
Str probe(Engine&, Span call, int64_t first, std::optional<Str> second, std::optional<bool> flag, int64_t level,
          std::optional<Spanned<Str>> label, std::vector<int64_t> rest) {
  seen.ran = true;
  std::string t = "call@" + std::to_string(call.raw()) + " first=" + std::to_string(first);
  t += " second=" + (second ? second->to_string() : "-");
  // Three outcomes are kept apart: a given false prints `no`, while an absent flag prints `-`.
  t += " flag=" + std::string(flag ? (*flag ? "yes" : "no") : "-");
  t += " level=" + std::to_string(level);
  // The number after `@` is the span of the value, not that of the whole argument.
  t += " label=" + (label ? label->v.to_string() + "@" + std::to_string(label->span.raw()) : "-");
  t += " rest=";
  for (int64_t r : rest) t += std::to_string(r) + ",";
  seen.text = t;
  return Str(t);
}
// The default for `level` is given as a function, called when a value is needed, so the constant
// table does not have to hold a `Value`.
Value one() { return Value::integer(1); }
// Rows are matched to the C++ parameters by position, so reordering one side alone would break the
// reading. `level` has a default and can be a plain integer; `label` has none and must be
// optional.
constexpr NativeParam kProbeParams[] = {
    native::required("first", "The first."),
    native::optional("second", "An optional positional string."),
    native::find("flag", "The first boolean."),
    native::named("level", "A level.", one),
    native::named("label", "An optional label."),
    native::variadic("rest", "The other integers."),
};
// The qualified name becomes the prefix of the parameters' own qualified names, such as
// `probe::first`.
LANYX_NATIVE(kProbe, probe, kProbeParams, .file = "tests/probe", .name = "probe", .title = "Probe",
             .qualified_name = "probe");

// A function that takes the raw rest of the list.
int64_t count_rest(int64_t self, Args& rest) {
  // Counting starts from the value of `self`, not from 0: a call with 1, 2 and 3 gives 1 + 2 = 3.
  int64_t n = self;
  // The emptiness test must come first, as `items[0]` does not exist in an empty list. The loop
  // stops at the first named argument and leaves it in the list, where the caller finds it.
  while (!rest.items.empty() && rest.items[0].is_positional()) {
    // Removing from the front makes the next argument `items[0]`, so no index is needed.
    rest.items.remove(0);
    ++n;
  }
  return n;
}
// Used by two functions. The raw `Args&` of `count_rest` takes no row here.
constexpr NativeParam kSelf[] = {native::required("self", "")};
LANYX_NATIVE(kCountRest, count_rest, kSelf, .name = "count-rest", .qualified_name = "Int::count_rest");

// A plain string becomes the error and an integer the result. The error carries no position of its
// own, which is what the test on spans relies on.
diag::StrResult<int64_t> refuse(int64_t v) {
  if (v < 0) return std::string("too small");
  return v;
}
LANYX_NATIVE(kRefuse, refuse, kSelf, .name = "refuse");

void nothing() { seen.ran = true; }
// With no parameters declared, whatever argument is passed is a leftover and gets refused.
LANYX_NATIVE(kNothing, nothing, native::kNoParams, .name = "nothing");

Arg named_arg(uint64_t n, std::string_view name, Value v) {
  // The value's span is kept 100 above the argument's, so a test can tell which of the two was
  // used: the label built with 9 shows up as 109.
  return Arg{Span::from_raw(n), Str(name), std::move(v), Span::from_raw(n + 100)};
}

// Each run gets a fresh engine, so nothing recorded by one call can reach the next.
std::string run(const NativeFuncData& f, Args args) {
  Engine engine;
  return text(call_native(engine, f, std::move(args)));
}

TEST(NativeThunk, ReadsEveryParameterKindInTableOrder) {
  // The positional values are handed out in table order: `first` eats 7, `second` eats the string,
  // `flag` finds false, and `rest` is left with 3 and 4.
  Args a = Args::from_values(Span::from_raw(50), {I(7), S("two"), B(false), I(3), I(4)});
  // Named arguments are looked up by name, so `label` may come before `level` although the table
  // has them the other way round.
  a.items.push_back(named_arg(9, "label", S("L")));
  a.items.push_back(named_arg(10, "level", I(5)));
  seen = {};
  EXPECT_EQ(run(kProbe, a), "\"call@50 first=7 second=two flag=no level=5 label=L@109 rest=3,4,\"");

  // `eat` takes whatever comes first; `find` skips to its kind; defaults fill in.
  EXPECT_EQ(run(kProbe, make_args({I(1), S("s"), I(2), B(true)})),
            "\"call@1 first=1 second=s flag=yes level=1 label=- rest=2,\"");
  // Every parameter but the first may be missing: optionals stay empty, `level` takes its default
  // of 1 and `rest` is an empty list.
  EXPECT_EQ(run(kProbe, make_args({I(1)})), "\"call@1 first=1 second=- flag=- level=1 label=- rest=\"");
}

TEST(NativeThunk, ExtractionErrorsAndLeftoversStopTheBodyBeforeItRuns) {
  // Needed because the previous test ran the probe and left `ran` true.
  seen = {};
  EXPECT_EQ(run(kProbe, make_args({})), "missing argument: first");
  // `first` takes the argument at the front and casts it; it does not skip ahead to look for an
  // integer.
  EXPECT_EQ(run(kProbe, make_args({S("x")})), "expected integer, found string");
  EXPECT_EQ(run(kProbe, make_args({I(1)}, {{Str("level"), S("high")}})), "expected integer, found string");
  // A leftover named argument is reported with its name, a leftover positional one, as in the next
  // check, without.
  EXPECT_EQ(run(kProbe, make_args({I(1)}, {{Str("other"), I(2)}})), "unexpected argument: other");
  EXPECT_EQ(run(kNothing, make_args({I(1)})), "unexpected argument");
  // Covers all the refused calls above, so it must stay before the successful run below.
  EXPECT_FALSE(seen.ran);
  // A function returning void gives the value none.
  EXPECT_EQ(run(kNothing, make_args({})), "none");
  EXPECT_TRUE(seen.ran);
}

TEST(NativeThunk, RawArgumentsAreCheckedByTheCallerAfterTheBody) {
  EXPECT_EQ(run(kCountRest, make_args({I(1), I(2), I(3)})), "3");
  // The body leaves the named argument; the caller refuses it and drops the result.
  EXPECT_EQ(run(kCountRest, make_args({I(1)}, {{Str("k"), I(0)}})), "unexpected argument: k");
}

TEST(NativeThunk, MessagesWithoutSpanLandAtTheCall) {
  Engine engine;
  // Only the call has a position here, 77, so finding it on the error shows where it was filled
  // in.
  auto r = call_native(engine, kRefuse, Args::from_values(Span::from_raw(77), {I(-1)}));
  // The error may be read only if the call failed, so the test has to stop here otherwise.
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error()[0].message, "too small");
  EXPECT_EQ(r.error()[0].span.span.raw(), 77u);
}

TEST(NativeRecord, ParameterDescriptionsFollowTheTableAndTheSignature) {
  const auto& ps = kProbe.params();
  // Stops the test on a mismatch, since the loop below indexes six entries directly.
  ASSERT_EQ(ps.size(), 6u);
  // Both calls give the same address: the list is built once and not anew for each caller.
  EXPECT_EQ(&ps, &kProbe.params());
  struct Row {
    const char* qualified;
    const char* input;
    bool positional, named, variadic, required;
  };
  // `rest` counts as required although a call may leave it empty. Optional, searched and variadic
  // parameters are all marked positional, and none of the positional ones is marked named.
  const Row rows[] = {
      {"probe::first", "integer", true, false, false, true},
      {"probe::second", "string", true, false, false, false},
      {"probe::flag", "boolean", true, false, false, false},
      {"probe::level", "integer", false, true, false, false},
      {"probe::label", "string", false, true, false, false},
      {"probe::rest", "integer", true, false, true, true},
  };
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(ps[i].qualified_name, rows[i].qualified);
    EXPECT_EQ(ps[i].file, "tests/probe");
    // The accepted input, as a cast error words it.
    EXPECT_EQ(ps[i].input.error(Value::auto_()).message(), std::string("expected ") + rows[i].input + ", found auto");
    EXPECT_EQ(ps[i].positional, rows[i].positional) << i;
    EXPECT_EQ(ps[i].named, rows[i].named) << i;
    EXPECT_EQ(ps[i].variadic, rows[i].variadic) << i;
    EXPECT_EQ(ps[i].required, rows[i].required) << i;
  }
  // Index 3 is `level`, whose default comes from `one`.
  EXPECT_EQ(ps[3].default_value().as_int(), 1);
  // In the qualified name the table's `self` appears as `self_`, behind the function's own
  // qualified name.
  EXPECT_EQ(kCountRest.params()[0].qualified_name, "Int::count_rest::self_");
}

TEST(NativeRecord, AFunctionWithoutMembersHasOneEmptyScope) {
  EXPECT_EQ(kNothing.scope().size(), 0u);
  // The same empty scope is handed out each time, so a caller may hold a reference to it.
  EXPECT_EQ(&kNothing.scope(), &kNothing.scope());
  // The declared result of a void function is Any, even though calling it gives none.
  EXPECT_EQ(kNothing.returns().tag(), CastInfo::Tag::Any);
}

// Scopes read while static objects are still being initialised must already
// see whole records: they are constant data, not built by initialisers.
std::vector<std::string> names_of(const Scope& s) {
  std::vector<std::string> out;
  for (const auto& e : s) out.push_back(e.key.to_string());
  return out;
}
// Filled by a dynamic initialiser before the tests run. The comparison with the expected list
// happens later, in EveryTypeScopeHasItsNamesInOrder.
const std::vector<std::string> kIntScopeAtStartup = names_of(types::kInt.scope());

std::vector<std::string> calc_names() {
  // The module is held in a local because its scope is read by reference; the returned names are
  // copies and outlive it.
  Module m = calc::module();
  return names_of(m.scope());
}

TEST(BuiltinScopes, EveryTypeScopeHasItsNamesInOrder) {
  const std::map<std::string, std::vector<std::string>> expected = {
      {"int",
       {"max", "min", "signum", "bit-not", "bit-and", "bit-or", "bit-xor", "bit-lshift", "bit-rshift", "from-bytes",
        "to-bytes"}},
      {"float", {"inf", "nan", "is-nan", "is-infinite", "signum", "from-bytes", "to-bytes"}},
      {"angle", {"rad", "deg"}},
      {"length", {"pt", "mm", "cm", "inches", "to-absolute"}},
      {"direction", {"ltr", "rtl", "ttb", "btt", "from", "to", "axis", "sign", "start", "end", "inv"}},
      {"alignment", {"start", "left", "center", "right", "end", "top", "horizon", "bottom", "axis", "inv"}},
      {"str",
       {"len", "first", "last", "at", "slice", "clusters", "codepoints", "to-unicode", "from-unicode", "normalize",
        "contains", "starts-with", "ends-with", "find", "position", "match", "matches", "replace", "trim", "split",
        "rev"}},
      {"array",
       {"len", "first", "last", "at", "push", "pop", "insert", "remove", "slice", "contains", "find", "position",
        "range", "filter", "map", "enumerate", "zip", "fold", "sum", "product", "any", "all", "flatten", "rev",
        "split", "join", "intersperse", "chunks", "windows", "sorted", "dedup", "to-dict", "reduce"}},
      {"dictionary", {"len", "at", "insert", "remove", "keys", "values", "pairs", "filter", "map"}},
      {"datetime", {"today", "display", "year", "month", "weekday", "day", "hour", "minute", "second", "ordinal"}},
      {"duration", {"seconds", "minutes", "hours", "days", "weeks"}},
      {"bytes", {"len", "at", "slice"}},
      {"version", {"at"}},
      {"function", {"with", "where"}},
      {"arguments", {"len", "at", "pos", "named", "filter", "map"}},
      {"content", {"func", "has", "at", "fields", "location"}},
      {"selector", {"or", "and", "before", "after", "within"}},
      {"color",
       {"black", "gray", "white", "silver", "navy", "blue", "aqua", "teal", "eastern", "purple", "fuchsia", "maroon",
        "red", "orange", "yellow", "olive", "green", "lime", "map", "luma", "oklab", "oklch", "linear-rgb", "rgb",
        "cmyk", "hsl", "hsv", "components", "space", "to-hex", "lighten", "darken", "saturate", "desaturate",
        "negate", "rotate", "mix", "transparentize", "opacify", "spot"}},
      {"spot", {"tint"}},
      {"gradient",
       {"linear", "radial", "conic", "sharp", "repeat", "kind", "stops", "space", "relative", "angle", "center",
        "radius", "focal-center", "focal-radius", "sample", "samples"}},
      {"state", {"get", "at", "final", "update"}},
      {"counter", {"get", "display", "at", "final", "step", "update"}},
      {"location", {"page", "position", "page-numbering"}},
  };
  for (const NativeTypeRecord* t : types::all()) {
    auto it = expected.find(std::string(t->name));
    // A type without a row must have an empty scope, so giving such a type its first member fails
    // here until a row is added.
    std::vector<std::string> want = it == expected.end() ? std::vector<std::string>{} : it->second;
    // Vectors are compared, so the order of the names counts as well as their presence.
    EXPECT_EQ(names_of(t->scope()), want) << t->name;
    // Every member function's record is whole: its name is the binding's.
    for (const auto& e : t->scope()) {
      // Scopes also hold plain values, such as `max` of int or `inf` of float, which have no
      // function name to compare.
      if (e.value.read().is(Kind::Func)) {
        EXPECT_EQ(*e.value.read().as_func().name(), e.key.view()) << t->name;
      }
    }
  }
  // The names read during static initialisation must equal those read now; a record not yet built
  // at that time would have shown up as missing names.
  EXPECT_EQ(kIntScopeAtStartup, expected.at("int"));
}

TEST(BuiltinScopes, CalcModuleAndConstructors) {
  // Functions come first and the constants last; a reordering fails just like a missing name.
  EXPECT_EQ(calc_names(),
            (std::vector<std::string>{"abs",   "pow",   "exp",   "sqrt",  "root",       "sin",        "cos",  "tan",
                                      "asin",  "acos",  "atan",  "atan2", "sinh",       "cosh",       "tanh", "asinh",
                                      "acosh", "atanh", "log",   "ln",    "erf",        "fact",       "perm", "binom",
                                      "gcd",   "lcm",   "floor", "ceil",  "trunc",      "fract",      "round", "clamp",
                                      "min",   "max",   "even",  "odd",   "rem",        "div-euclid", "rem-euclid",
                                      "quo",   "norm",  "inf",   "pi",    "tau",        "e"}));
  std::vector<std::string> ctors;
  for (const NativeTypeRecord* t : types::all()) {
    auto f = type_constructor(Type(t));
    // Types without a constructor are skipped. The others add the type's name and the
    // constructor's own name, which must agree.
    if (f) ctors.push_back(std::string(t->name) + ":" + std::string(*f->name()));
  }
  EXPECT_EQ(ctors, (std::vector<std::string>{"int:int", "float:float", "tiling:tiling", "symbol:symbol", "version:version", "str:str",
                                             "bytes:bytes", "label:label", "datetime:datetime", "decimal:decimal",
                                             "duration:duration", "array:array", "dictionary:dictionary", "arguments:arguments", "type:type",
                                             "regex:regex", "selector:selector", "path:path", "state:state",
                                             "counter:counter", "spot:spot", "stroke:stroke"}));
}

}  // namespace
}  // namespace lanyx_library::foundations
