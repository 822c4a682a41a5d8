/*
 * Calls the native functions for assertions, panics and evaluation directly, without any source
 * text, and compares the outcome as one string: the repr of a value or the message of an error.
 * Assertions and panics run on a bare engine. Evaluation goes through a routine of the library, so
 * its test builds a world whose routine echoes what it receives. The last test inspects the sys
 * module without calling anything.
 */
#include "lanyx_library/library.hpp"
#include "lanyx_testing/test_world.hpp"
#include "lanyx_library/foundations/foundation.hpp"

#include <gtest/gtest.h>

#include "lanyx_library/foundations/native.hpp"
#include "support.hpp"

namespace lanyx_library::foundations {
namespace {
using namespace testing;

// Each call gets a fresh engine without a world, which is enough only for functions that need no
// library routines.
std::string call(const NativeFuncData& f, std::vector<Value> pos, std::vector<std::pair<Str, Value>> named = {}) {
  Engine engine;
  return text(call_native(engine, f, make_args(std::move(pos), std::move(named))));
}
// The name must be bound to a native function in the scope of f, since each step of the lookup is
// dereferenced unchecked.
const NativeFuncData& member(const NativeFuncData& f, std::string_view name) {
  return *f.scope().get(name)->read().as_func().native_data();
}

TEST(FoundationAssert, MessagesOfEachAssertion) {
  const NativeFuncData& a = *assert_function();
  const NativeFuncData& eq = member(a, "eq");
  const NativeFuncData& ne = member(a, "ne");
  struct Case {
    const NativeFuncData* f;
    std::vector<Value> pos;
    std::vector<std::pair<Str, Value>> named;
    const char* out;
  };
  // A message replaces the comparison text of eq and ne, but is added after the fixed text of the
  // plain assertion. Conditions must be booleans: 1 is refused and not taken as true. The ne row
  // with 1 and 1.0 fails because an integer equals a float of the same value.
  const Case cases[] = {
      {&a, {B(true)}, {}, "none"},
      {&a, {B(false)}, {}, "assertion failed"},
      {&a, {B(false)}, {{Str("message"), S("x")}}, "assertion failed: x"},
      {&a, {I(1)}, {}, "expected boolean, found integer"},
      {&a, {}, {}, "missing argument: condition"},
      {&eq, {I(1), I(1)}, {}, "none"},
      {&eq, {I(1), I(2)}, {}, "equality assertion failed: value 1 was not equal to 2"},
      {&eq, {S("a"), I(2)}, {}, "equality assertion failed: value \"a\" was not equal to 2"},
      {&eq, {I(1), I(2)}, {{Str("message"), S("m")}}, "equality assertion failed: m"},
      {&eq, {I(1)}, {}, "missing argument: right"},
      {&ne, {I(1), I(2)}, {}, "none"},
      {&ne, {I(1), F(1.0)}, {}, "inequality assertion failed: value 1 was equal to 1.0"},
      {&ne, {I(1), I(1)}, {{Str("message"), S("m")}}, "inequality assertion failed: m"},
  };
  for (const auto& c : cases) EXPECT_EQ(call(*c.f, c.pos, c.named), c.out) << c.out;
  EXPECT_TRUE(a.scope().is_native());
  EXPECT_EQ(a.scope().size(), 2u);
}

TEST(FoundationPanic, ShowsStringsAsTheyAreAndOtherValuesAsRepr) {
  const NativeFuncData& p = *panic_function();
  EXPECT_EQ(call(p, {}), "panicked");
  EXPECT_EQ(call(p, {S("this is wrong")}), "panicked with: this is wrong");
  EXPECT_EQ(call(p, {I(1), S("a")}), "panicked with: 1, a");
  // Only positional arguments are collected as values to show, so a named one is refused before
  // any panic message is made.
  EXPECT_EQ(call(p, {I(1)}, {{Str("k"), I(2)}}), "unexpected argument: k");
  EXPECT_EQ(p.returns().tag(), CastInfo::Tag::Union);
  // A union with no members admits no value, which says that the function never returns normally.
  EXPECT_TRUE(p.returns().list().empty());
  EXPECT_EQ(p.keywords.size(), 1u);
}

// The evaluation routine of these tests: answers with what it was given.
SourceResult<Value> echo_eval(Engine&, std::string_view text, const routines::SpanMode& spans,
                              lanyx_syntax::SyntaxMode mode, Scope scope) {
  // The mode and spans are written as raw numbers, so the test can tell exactly which ones reached
  // the routine. The span mode must be uniform, because the result of as_uniform is dereferenced.
  std::string out = std::string(text) + " mode=" + std::to_string(int(mode)) +
                    " span=" + std::to_string(spans.as_uniform()->span.raw());
  for (const auto& e : scope) {
    out += " " + e.key.to_string() + "=" + e.value.read().repr().to_string() + "@" +
           std::to_string(e.value.span().raw());
  }
  return Value::str(Str(out));
}
const Routines kEchoRoutines{.eval_string = echo_eval};

TEST(FoundationEval, HandsTextModeAndScopeToTheEvaluator) {
  lanyx_testing::TestWorld world(LibraryBuilder(kEchoRoutines).build());
  Engine engine = world.engine();
  const NativeFuncData& e = *eval_function();
  // The call and its positional value carry span 3, while the named arguments below carry 4 and 5.
  // The expected text shows 3 both for the evaluation and for x, so the spans of the scope
  // argument do not reach the binding.
  Args a = Args::from_values(Span::from_raw(3), {S("x + 1")});
  a.items.push_back(Arg{Span::from_raw(4), Str("scope"), Dct({{"x", I(2)}}), Span::from_raw(5)});
  a.items.push_back(Arg{Span::from_raw(4), Str("mode"), S("math"), Span::from_raw(5)});
  // Giving mode a second time is no error; the later value counts.
  a.items.push_back(Arg{Span::from_raw(4), Str("mode"), S("markup"), Span::from_raw(5)});
  EXPECT_EQ(text(call_native(engine, e, a)), "\"x + 1 mode=0 span=3 x=2@3\"");
  // Without a mode argument, the routine receives mode number 2 and an empty scope.
  EXPECT_EQ(text(call_native(engine, e, make_args({S("1")}))), "\"1 mode=2 span=1\"");
  // Bad arguments are reported before the echo routine runs, as no echoed text appears in the
  // result.
  EXPECT_EQ(text(call_native(engine, e, make_args({S("1")}, {{Str("mode"), S("text")}}))),
            "expected \"markup\", \"math\", or \"code\"");
  EXPECT_EQ(text(call_native(engine, e, make_args({S("1")}, {{Str("scope"), I(1)}}))),
            "expected dictionary, found integer");
  EXPECT_EQ(text(call_native(engine, e, make_args({}))), "missing argument: source");
}

TEST(FoundationSys, VersionAndInputs) {
  Module sys = sys::module(Dict());
  EXPECT_EQ(Value::module(sys).repr().to_string(), "<module sys>");
  EXPECT_TRUE(sys.scope().is_native());
  EXPECT_EQ(sys.scope().get("version")->read().repr().to_string(), "version(0, 15, 1)");
  // An empty dictionary prints as (:), which sets it apart from an empty array.
  EXPECT_EQ(sys.scope().get("inputs")->read().repr().to_string(), "(:)");
  EXPECT_EQ(sys.scope().get("version")->category(), std::nullopt);
}

}  // namespace
}  // namespace lanyx_library::foundations
