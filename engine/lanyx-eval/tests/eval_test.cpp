// What the source-text cases cannot reach: calling the function a context
// expression holds, the flags the slash syntax leaves on a fraction, the
// spans a string's tree is given, deep recursion on a thread with a small
// stack, and the values loops join, at sizes a case file would not hold.
#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <span>

#include "lanyx_eval/eval.hpp"
#include "lanyx_library/library.hpp"
#include "lanyx_library/foundations/args.hpp"
#include "lanyx_library/foundations/context.hpp"
#include "lanyx_library/foundations/context_elem.hpp"
#include "lanyx_library/introspection/counter.hpp"
#include "lanyx_library/math/equation.hpp"
#include "lanyx_library/math/frac.hpp"
#include "lanyx_syntax/node.hpp"
#include "lanyx_testing/test_world.hpp"
#include "lanyx_utils/peak_memory.hpp"
#include "sanitized.hpp"

namespace lanyx_eval {
namespace {

namespace fd = lanyx_library::foundations;
using lanyx_library::routines::SpanMode;
using lanyx_syntax::OffsetMapper;
using lanyx_syntax::Span;
using lanyx_syntax::SyntaxMode;

struct Evaluator {
  lanyx_library::Engine engine;
  Evaluator() {
    static const lanyx_library::LazyLibrary library(lanyx_library::LibraryBuilder(routines()).build());
    engine.library = &library;
  }
  lanyx_library::diag::SourceResult<fd::Value> code(std::string_view text) {
    return eval_string(engine, text, Span::detached(), SyntaxMode::Code, fd::Scope());
  }
  // Calls the function of a context expression's element.
  lanyx_library::diag::SourceResult<fd::Value> show(const fd::Value& v) {
    const fd::Func& f = v.as_content().payload<fd::ContextElem>().func;
    static fd::Context nowhere;
    return f.call_impl(engine, fd::TrackedContext(nowhere), fd::Args());
  }
};

TEST(ContextExpression, CapturesByValueAndCannotAssign) {
  Evaluator run;
  auto c = run.code("let x = 1; let c = context x; x = 2; c");
  ASSERT_TRUE(c.ok());
  auto shown = run.show(*c);
  ASSERT_TRUE(shown.ok());
  EXPECT_EQ(shown->repr().view(), "1");

  auto assigning = run.code("let x = 1; context { x = 2 }");
  ASSERT_TRUE(assigning.ok());
  auto failed = run.show(*assigning);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().front().message,
            "variables from outside the context expression are read-only and cannot be modified");
}

TEST(DiscardedContent, AnUpdateBeforeAReturnAddsTheUpdateHint) {
  Evaluator run;
  fd::Scope scope;
  scope.define("upd", fd::Value::content(lanyx_library::introspection::CounterUpdateElem{
                                            lanyx_library::introspection::CounterKey::str(fd::Str("c"))}
                                            .pack()));
  auto v = eval_string(run.engine, "let f() = { [#upd]; return 5 }; f()", Span::detached(),
                       SyntaxMode::Code, scope);
  ASSERT_TRUE(v.ok());
  ASSERT_EQ(run.engine.warnings().size(), 1u);
  const auto& w = run.engine.warnings().front();
  EXPECT_EQ(w.message, "this return unconditionally discards the content before it");
  EXPECT_EQ(w.hints, (std::vector<std::string>{
                         "try omitting the `return` to automatically join all values",
                         "state/counter updates are content that must end up in the document to have an effect"}));
}

// A string taken from a file points its errors at the bytes it came from:
// through the last anchor at or before each node, so an escape that made the
// file text longer than the string shifts what follows it.
TEST(EvalString, MappedSpansPointIntoTheFile) {
  Evaluator run;
  lanyx_syntax::FileId file = lanyx_testing::TestWorld::id("/strings.lnx");
  auto first_error = [&](std::string_view text, const SpanMode& spans) {
    auto v = eval_string(run.engine, text, spans, SyntaxMode::Code, fd::Scope());
    EXPECT_FALSE(v.ok()) << text;
    return v.ok() ? lanyx_library::diag::SourceDiagnostic{} : v.error().front();
  };

  OffsetMapper plain{5, {{0, 20}}};
  auto unknown = first_error("1 + y", SpanMode::mapped(file, plain, Span::detached()));
  EXPECT_EQ(unknown.message, "unknown variable: y");
  EXPECT_EQ(unknown.span.span, Span::from_range(file, 24, 25));

  // The same text through another mapper is another evaluation.
  OffsetMapper escaped{5, {{0, 10}, {4, 30}}};
  EXPECT_EQ(first_error("1 + y", SpanMode::mapped(file, escaped, Span::detached())).span.span,
            Span::from_range(file, 30, 31));
  // Syntax errors are placed the same way.
  OffsetMapper open{4, {{0, 40}}};
  Span syntax = first_error("(1 +", SpanMode::mapped(file, open, Span::detached())).span.span;
  EXPECT_EQ(syntax.id(), file);
  EXPECT_EQ(syntax.raw() & Span::kRangeBase, Span::kRangeBase) << "a byte range";
  uint64_t start = (syntax.raw() >> 23) & Span::kRangeBoundMax;
  EXPECT_TRUE(start >= 40 && start <= 44) << start;

  // A mapper that covers less than the text fails at the mode's span, before
  // anything is parsed or evaluated.
  Span call = Span::from_range(file, 3, 9);
  OffsetMapper short_mapper{3, {{0, 0}}};
  auto refused = first_error("1 + 2", SpanMode::mapped(file, short_mapper, call));
  EXPECT_EQ(refused.message, "text length (5) is greater than mapper length (3)");
  EXPECT_EQ(refused.span.span, call);

  // The uniform mode gives every node one span.
  EXPECT_EQ(first_error("1 + y", SpanMode::uniform(call)).span.span, call);
}

// A slash fraction records which operand lost its grouping parentheses;
// the element function records nothing.
TEST(MathFraction, SlashSyntaxMarksRemovedParentheses) {
  Evaluator run;
  struct Case {
    std::string_view text;
    std::optional<bool> num, denom;
  };
  const Case cases[] = {
      {"$(a+b)/c$", true, false},
      {"$a/(b)$", false, true},
      {"$()/(b c)$", true, true},
      {"$x/y$", false, false},
      {"math.frac([a], [b])", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    auto v = run.code(c.text);
    ASSERT_TRUE(v.ok()) << c.text;
    fd::Content content = v->as_content();
    if (content.is<lanyx_library::math::EquationElem>()) {
      content = content.payload<lanyx_library::math::EquationElem>().body;
    }
    ASSERT_TRUE(content.is<lanyx_library::math::FracElem>()) << c.text;
    const auto& f = content.payload<lanyx_library::math::FracElem>();
    EXPECT_EQ(f.num_deparenthesized.local(), c.num) << c.text;
    EXPECT_EQ(f.denom_deparenthesized.local(), c.denom) << c.text;
  }
}

// Evaluates `text` on a thread whose stack is `stack` bytes.
lanyx_library::diag::SourceResult<fd::Value> on_small_stack(std::string text, size_t stack) {
  struct Job {
    std::string text;
    lanyx_library::diag::SourceResult<fd::Value> out = fd::Value();
  } job{std::move(text)};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stack);
  pthread_t thread;
  auto body = [](void* p) -> void* {
    auto* j = static_cast<Job*>(p);
    Evaluator run;
    j->out = run.code(j->text);
    return nullptr;
  };
  EXPECT_EQ(pthread_create(&thread, &attr, body, &job), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  return job.out;
}

TEST(DeepRecursion, ReachesTheCallLimitOnASmallStack) {
  // Deep enough that the limit cuts it short, nested through blocks so that
  // each level costs several evaluator frames.
  auto limit = on_small_stack("let f(n) = { { if n > 0 { (f(n - 1),) } else { () } } }; f(200)", 256 * 1024);
  ASSERT_FALSE(limit.ok());
  EXPECT_EQ(limit.error().front().message, "maximum function call depth exceeded");
  // Just under the limit the recursion completes.
  auto fits = on_small_stack("let f(n) = { { if n > 0 { f(n - 1) + 1 } else { 0 } } }; f(78)", 256 * 1024);
  ASSERT_TRUE(fits.ok()) << fits.error().front().message;
  EXPECT_EQ(fits->repr().view(), "78");
}

// A source evaluated on its own, and the repr of what it gives or the
// message of the error it stops with.
struct JoinCase {
  const char* source;
  const char* repr;  // the result's repr, or the error's message
  bool fails = false;
};

void check_joins(std::span<const JoinCase> cases) {
  for (const JoinCase& c : cases) {
    Evaluator run;
    auto v = run.code(c.source);
    if (c.fails) {
      ASSERT_FALSE(v.ok()) << c.source;
      EXPECT_EQ(v.error().front().message, c.repr) << c.source;
      continue;
    }
    ASSERT_TRUE(v.ok()) << c.source << ": " << v.error().front().message;
    EXPECT_EQ(v->repr().view(), c.repr) << c.source;
  }
}

// What loops and blocks give when they join their bodies' values, kind by
// kind. Joining grows the output in place where it can; none of that may
// show in the result, nor reach a value that another binding still holds.
TEST(LoopJoin, JoinedValuesByKind) {
  const JoinCase cases[] = {
      // Content: sequences join one level deep, a nested one stays a child.
      {"for i in range(3) [a#i]", "sequence([a], [0], [a], [1], [a], [2])"},
      {"let seq = [].func(); let c = for i in range(2) [#([a] + [b])c]; "
       "(c.children.len(), c == seq(([a] + [b], [c], [a] + [b], [c])))",
       "(4, true)"},
      {"for i in range(2) { [a]; \"b\" }", "sequence([a], [b], [a], [b])"},
      {"for i in range(2) { \"a\"; [b] }", "sequence([a], [b], [a], [b])"},
      {"for i in range(2) { [a]; sym.arrow }", "sequence([a], [→], [a], [→])"},
      {"let i = 0; while i < 3 { i += 1; [#i] }", "sequence([1], [2], [3])"},
      {"for i in range(2) { for j in range(2) { [#i#j] } }",
       "sequence([0], [0], [0], [1], [1], [0], [1], [1])"},
      {"for i in range(5) { [#i]; if i == 1 { break } }", "sequence([0], [1])"},
      {"for i in range(4) { if calc.odd(i) { continue }; [#i] }", "sequence([0], [2])"},
      // None is neutral on either side; no iteration gives none.
      {"for i in range(3) { if i == 1 [x] }", "[x]"},
      {"for i in range(0) [x]", "none"},
      {"let i = 0; while i < 2 { i += 1 }", "none"},
      // Strings and symbols concatenate into a string.
      {"for i in range(3) { str(i) }", "\"012\""},
      {"for i in range(2) { sym.arrow; \"x\" }", "\"→x→x\""},
      // Collections concatenate or merge.
      {"for i in range(3) { (i,) }", "(0, 1, 2)"},
      {"for (i, k) in (\"a\", \"b\", \"a\").enumerate() { ((k): i) }", "(a: 2, b: 1)"},
      {"(for i in range(3) { bytes((i, 9)) }).len()", "6"},
      {"for i in range(2) { arguments(i, a: i, b: 5) }", "arguments(0, 1, a: 1, b: 5)"},
      {"for x in (arguments(1, a: 2), arguments(a: 3, 4), arguments(b: 5)) { x }", "arguments(1, a: 3, 4, b: 5)"},
      // A value the loop joins stays as its binding holds it.
      {"let s = [a] + [b]; let t = for i in range(2) { s }; (s, t)",
       "(sequence([a], [b]), sequence([a], [b], [a], [b]))"},
      {"let x = arguments(1, a: 2); let y = for i in range(2) { x }; (x, y)",
       "(arguments(1, a: 2), arguments(1, 1, a: 2))"},
      {"let a = (1,); let b = for i in range(2) { a }; (a, b)", "((1,), (1, 1))"},
      {"let s = [a] + [b]; let t = s; for i in range(2) { t += [#i] }; (s, t)",
       "(sequence([a], [b]), sequence([a], [b], [0], [1]))"},
      // Values that cannot join.
      {"for i in range(2) { if i == 0 [a] else { 5 } }", "cannot join content with integer", true},
      {"for i in range(2) { if i == 0 { (1,) } else { (a: 1) } }", "cannot join array with dictionary", true},
      {"let i = 0; while i < 2 { i += 1; if i == 1 { \"a\" } else { 1 } }", "cannot join string with integer", true},
      {"for i in range(2) { if i == 0 { arguments(1) } else { (1,) } }", "cannot join arguments with array", true},
  };
  check_joins(cases);
}

// `x = x + e` and `x = e + x` grow what `x` holds in place, and an
// accumulator handed to `fold` grows in place in the folding function; none
// of that may reach a value that another binding, a capture or the caller
// still holds, nor change what the operands' own effects made of `x`.
TEST(LoopJoin, GrowingInPlaceLeavesOtherHoldersAlone) {
  const JoinCase cases[] = {
      {"let a = (1,); let b = a; a = a + (2,); (a, b)", "((1, 2), (1,))"},
      {"let a = (1,); let b = a; a = (0,) + a; (a, b)", "((0, 1), (1,))"},
      {"let c = [a] + [b]; let d = c; c = c + [x]; (c, d)", "(sequence([a], [b], [x]), sequence([a], [b]))"},
      {"let c = [a] + [b]; let d = c; c = [x] + c; (c, d)", "(sequence([x], [a], [b]), sequence([a], [b]))"},
      {"let c = [a] + [b] + [c]; let d = c; c = ([x] + [y]) + c; (c.children.len(), c.children.first(), d.children.len())",
       "(5, [x], 3)"},
      {"let c = [a] + [b]; let f() = c; c = c + [x]; (f(), c)", "(sequence([a], [b]), sequence([a], [b], [x]))"},
      {"let c = []; for i in range(3) { c = [#i] + c }; c", "sequence([2], [1], [0])"},
      {"let c = []; for i in range(2) { c = [x#i] + c }; c", "sequence([x], [1], [x], [0])"},
      {"let c = [a] + [b]; c = c + c; c", "sequence([a], [b], [a], [b])"},
      {"let s = \"a\"; let t = s; s = s + \"b\"; (s, t)", "(\"ab\", \"a\")"},
      {"let d = (a: 1); let e = d; d = d + (b: 2); (d, e)", "((a: 1, b: 2), (a: 1))"},
      {"let x = arguments(1); let y = x; x = x + arguments(2); (x, y)", "(arguments(1, 2), arguments(1))"},
      // The operands' own assignments happen first, in order.
      {"let c = [a] + [b]; c = c + { c = [z]; [x] }; c", "sequence([a], [b], [x])"},
      {"let c = [a] + [b]; c = { c = [z] + [w]; [x] } + c; c", "sequence([x], [z], [w])"},
      {"let a = (1,); a = (a + (2,)); a", "(1, 2)"},
      // Joins that fail, or an assignment that may not happen, change nothing.
      {"let a = (1,); a = a + 1", "cannot add array and integer", true},
      {"let a = (1,); let f() = { a = a + (2,) }; f()",
       "variables from outside the function are read-only and cannot be modified", true},
      // An accumulator: the caller's start value stays as it was, and a body
      // that reads it more than once, in a loop or from a closure sees it whole.
      {"let start = [a] + [b]; let r = range(2).fold(start, (acc, i) => acc + [#i]); (start, r)",
       "(sequence([a], [b]), sequence([a], [b], [0], [1]))"},
      {"let start = (1,); let r = (2, 3).reduce((a, b) => a + b); (start, r)", "((1,), 5)"},
      {"range(3).fold((), (acc, i) => acc + (acc.len(),))", "(0, 1, 2)"},
      {"range(2).fold((), (acc, i) => { for j in range(2) { acc = acc + (j,) }; acc })", "(0, 1, 0, 1)"},
      {"range(2).fold((), (acc, i) => (() => acc + (i,))())", "(0, 1)"},
      {"range(2).fold((), (acc, i) => { let b = acc; b + (i,) })", "(0, 1)"},
      {"range(3).fold(0, (acc, i) => if i == 1 { acc } else { acc + i })", "2"},
      {"let f(acc, i) = acc + (i,); let a = (); for i in range(3) { a = f(a, i) }; a", "(0, 1, 2)"},
      {"let f(acc, i) = acc + (i,); let a = (9,); let b = f(a, 1); (a, b)", "((9,), (9, 1))"},
      {"range(2).fold((), (acc, x: 5, i) => acc + (x, i))", "(5, 0, 5, 1)"},
      {"range(2).fold((), (..args) => args.pos().at(0) + (args.pos().at(1),))", "(0, 1)"},
  };
  check_joins(cases);
}

// An accumulator lives on only in the result: neither the closure call cache
// nor anything else keeps the values it went through (which, kept, would
// take the square of the steps: more than a gigabyte at these counts).
TEST(LoopJoin, FoldingKeepsNoIntermediateAccumulators) {
  const char* sources[] = {
      "range(6000).fold([], (acc, i) => acc + [w#i ]).children.len()",
      "range(6000).fold((), (acc, i) => acc + (i,)).len()",
  };
  for (const char* source : sources) {
    Evaluator run;
    double before = lanyx_utils::peak_rss_mib();
    auto v = run.code(source);
    ASSERT_TRUE(v.ok()) << source << ": " << v.error().front().message;
    EXPECT_LT(lanyx_utils::peak_rss_mib() - before, lanyx_test::kSanitizedSlower > 1 ? 600.0 : 200.0) << source;
  }
}

// Joining content grows with the pieces joined, in every loop form: a cost
// of the square of 100,000 iterations would take minutes.
TEST(LoopJoin, HostileCountsStayLinear) {
  constexpr int kSlower = lanyx_test::kSanitizedSlower;
  struct Case {
    const char* source;
    const char* repr;
  };
  const Case cases[] = {
      {"let c = for i in range(100000) [w#i ]; c.children.len()", "300000"},
      {"let c = for i in range(100000) { [w#i ]; [x] }; c.children.len()", "400000"},
      {"let c = for i in range(1000) { for j in range(100) { { [w#j ] } } }; c.children.len()", "300000"},
      {"let i = 0; let c = while i < 10000 { i += 1; let j = 0; while j < 10 { j += 1; [w#j ] } }; "
       "c.children.len()",
       "300000"},
      {"let c = []; for i in range(100000) { c += [w#i ] }; c.children.len()", "300000"},
      {"let c = for i in range(100000) [#[w#i]]; c.children.len()", "200000"},
      {"let c = for i in range(100000) { arguments(i) }; c.len()", "100000"},
      // Values that loops grow themselves, at either end, and accumulators.
      {"let c = []; for i in range(100000) { c = c + [w#i ] }; c.children.len()", "300000"},
      {"let c = []; for i in range(100000) { c = [w#i ] + c }; c.children.len()", "300000"},
      {"let c = []; for i in range(100000) { c = [#i] + c }; c.children.len()", "100000"},
      {"let a = (); for i in range(100000) { a = a + (i,) }; a.len()", "100000"},
      {"let s = \"\"; for i in range(100000) { s = s + \"ab\" }; s.len()", "200000"},
      {"range(100000).fold([], (acc, i) => acc + [w#i ]).children.len()", "300000"},
      {"range(100000).fold((), (acc, i) => { acc + (i,) }).len()", "100000"},
      {"range(100000).map(i => (i,)).reduce((a, b) => a + b).len()", "100000"},
  };
  for (const Case& c : cases) {
    Evaluator run;
    auto start = std::chrono::steady_clock::now();
    auto v = run.code(c.source);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10) * kSlower) << c.source;
    ASSERT_TRUE(v.ok()) << c.source << ": " << v.error().front().message;
    EXPECT_EQ(v->repr().view(), c.repr) << c.source;
  }
}

}  // namespace
}  // namespace lanyx_eval
