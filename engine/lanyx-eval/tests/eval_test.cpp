// What the source-text cases cannot reach: calling the function a context
// expression holds, the flags the slash syntax leaves on a fraction, the
// spans a string's tree is given, and deep recursion on a thread with a
// small stack.
#include <gtest/gtest.h>
#include <pthread.h>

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

}  // namespace
}  // namespace lanyx_eval
