// Memoised evaluation (files and closure calls run once for the same inputs,
// and a cached result has the same effect on the sink), and the trace points
// errors collect on their way out of calls and imports.
#include <gtest/gtest.h>

#include <atomic>

#include "lanyx_eval/eval.hpp"
#include "lanyx_library/foundations/calc.hpp"
#include "lanyx_library/foundations/native.hpp"
#include "lanyx_library/introspection/introspector.hpp"
#include "lanyx_library/library.hpp"
#include "lanyx_testing/test_world.hpp"
#include "lanyx_utils/memo.hpp"

namespace lanyx_eval {
namespace {

namespace fd = lanyx_library::foundations;
using lanyx_library::diag::SourceDiagnostic;
using lanyx_library::diag::Tracepoint;
using lanyx_syntax::Span;
using lanyx_testing::TestWorld;

std::atomic<int> counted{0};

// `count()` counts its calls and warns each time, so a test sees both how
// often code ran and what reached the sink.
fd::Value count(lanyx_library::Engine& engine, Span span) {
  ++counted;
  engine.warn(SourceDiagnostic::warning(span, "counted"));
  return fd::Value::integer(counted.load());
}
LANYX_NATIVE(kCount, count, fd::native::kNoParams, .name = "count");

lanyx_library::Library counting_library() {
  fd::Scope global = fd::Scope::new_native();
  global.define(&kCount);
  global.define("calc", fd::Value::module(fd::calc::module()));
  fd::Module global_module(fd::Str("global"), std::move(global));
  fd::Module math(fd::Str("math"), fd::Scope::new_native());
  fd::Binding std_binding = fd::Binding::detached(fd::Value::module(global_module));
  return lanyx_library::Library{std::move(global_module), std::move(math), std::move(std_binding), &routines()};
}

struct Files {
  TestWorld world{counting_library()};
  lanyx_library::Engine engine = world.engine();
  Files() {
    counted = 0;
    lanyx_utils::memo::evict(0);
  }
  lanyx_library::diag::SourceResult<fd::Module> eval_file(std::string_view path) {
    return eval(engine, **engine.library, *world.source(TestWorld::id(path)));
  }
  std::vector<std::string> warnings() const {
    std::vector<std::string> out;
    for (const auto& w : engine.warnings()) out.push_back(w.message);
    return out;
  }
};

TEST(Memo, AFileEvaluatesOnceAndItsWarningsReplay) {
  Files run;
  run.world.add_source("/main.lnx", "#let n = count()");
  ASSERT_TRUE(run.eval_file("/main.lnx"));
  // A second engine over the same world: the cached module, with the same
  // warning in its own sink.
  lanyx_library::Sink other;
  lanyx_library::Engine again(run.world, *run.engine.library,
                              run.engine.introspector(), run.engine.traced, lanyx_library::TrackedSink(other),
                              lanyx_library::Route());
  auto second = eval(again, **again.library, *run.world.source(TestWorld::id("/main.lnx")));
  ASSERT_TRUE(second);
  EXPECT_EQ(counted, 1);
  EXPECT_EQ(second->scope().get("n")->read().repr().view(), "1");
  ASSERT_EQ(other.warnings_list().size(), 1u);
  EXPECT_EQ(other.warnings_list()[0].message, "counted");

  // With memoisation off the file runs every time, with the same result.
  lanyx_utils::memo::set_enabled(false);
  auto third = run.eval_file("/main.lnx");
  lanyx_utils::memo::set_enabled(true);
  ASSERT_TRUE(third);
  EXPECT_EQ(counted, 2);
}

TEST(Memo, ImportingAFileTwiceEvaluatesItOnce) {
  Files run;
  run.world.add_source("/lib.lnx", "#let n = count()");
  run.world.add_source("/main.lnx", "#import \"lib.lnx\"\n#import \"lib.lnx\" as again\n#let same = lib.n == again.n");
  auto main = run.eval_file("/main.lnx");
  ASSERT_TRUE(main) << main.error().front().message;
  EXPECT_EQ(counted, 1);
  EXPECT_EQ(main->scope().get("same")->read().repr().view(), "true");
}

TEST(Memo, AClosureCalledWithTheSameArgumentsRunsOnce) {
  Files run;
  // A call is keyed on its arguments with their spans: the same call site
  // with the same values hits, another site is another call.
  run.world.add_source("/main.lnx",
                       "#let f(x) = count() + x\n#let r = for i in (1, 2, 3) { (f(1),) }\n#let other = f(1)");
  auto main = run.eval_file("/main.lnx");
  ASSERT_TRUE(main);
  EXPECT_EQ(counted, 2) << "the loop's call once, the other site once";
  EXPECT_EQ(main->scope().get("r")->read().repr().view(), "(2, 2, 2)");
  EXPECT_EQ(main->scope().get("other")->read().repr().view(), "3");
  // The warning of the cached call is replayed; the sink keeps it once per
  // place, and the body's one place is where it was raised.
  EXPECT_EQ(run.warnings(), (std::vector<std::string>{"counted"}));
}

TEST(Trace, ErrorsLeavingCallsAndImportsGetTracePoints) {
  Files run;
  run.world.add_source("/lib.lnx", "#let inner() = 1 + \"a\"\n#let outer() = inner()\n#outer()");
  run.world.add_source("/main.lnx", "#import \"lib.lnx\"");
  auto main = run.eval_file("/main.lnx");
  ASSERT_FALSE(main);
  const SourceDiagnostic& e = main.error().front();
  EXPECT_EQ(e.message, "cannot add integer and string");
  // Innermost first: the call of `inner` inside `outer`, the call of `outer`
  // in lib.lnx, then the import in main.lnx.
  std::vector<Tracepoint> points;
  for (const auto& t : e.trace) points.push_back(t.v);
  EXPECT_EQ(points, (std::vector<Tracepoint>{Tracepoint::call("inner"), Tracepoint::call("outer"),
                                             Tracepoint::import("lib.lnx")}));
  // An error in a call's own arguments gets no point for that call.
  run.world.add_source("/args.lnx", "#let f(x) = x\n#f(1 + \"a\")");
  auto args = run.eval_file("/args.lnx");
  ASSERT_FALSE(args);
  EXPECT_TRUE(args.error().front().trace.empty());
}

}  // namespace
}  // namespace lanyx_eval
