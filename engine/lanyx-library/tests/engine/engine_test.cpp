/*
 * Exercises the state that travels with a compile: the route that limits nesting and detects files
 * already being visited, the sink that gathers warnings, delayed errors and traced values, and the
 * engine that carries both. Several tests go through tracked wrappers, which record calls so that
 * they can later be validated against another object or replayed into one. The last tests cover
 * parallel jobs, the stack of the pool's workers and an engine used outside a compile.
 */
#include <gtest/gtest.h>

#include <tbb/parallel_for.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

#include "lanyx_library/engine.hpp"
#include "lanyx_library/foundations/content.hpp"
#include "lanyx_library/foundations/context.hpp"
#include "lanyx_library/library.hpp"
#include "lanyx_testing/test_world.hpp"
#include "lanyx_utils/stack.hpp"

namespace lanyx_library {
namespace {

using diag::SourceDiagnostic;
using foundations::Value;
using lanyx_syntax::FileId;
using lanyx_syntax::Span;
using lanyx_testing::TestWorld;
using lanyx_utils::memo::ImmutableConstraint;
using lanyx_utils::memo::Tracked;

// A chain of `n` route segments of one level each over the root; the
// segments live in `keep`.
const Route& chain(std::vector<std::unique_ptr<Route>>& keep, size_t n) {
  // The root adds no level, so the returned route is exactly n deep. Each segment refers to the
  // one before it, and unique_ptr keeps their addresses stable while the vector grows. Calls may
  // share one vector, since each starts a new root behind the earlier chains.
  keep.push_back(std::make_unique<Route>());
  for (size_t i = 0; i < n; ++i) keep.push_back(std::make_unique<Route>(Route::extend(*keep.back())));
  return *keep.back();
}

TEST(Route, DepthLimitsCountOneChain) {
  std::vector<std::unique_ptr<Route>> keep;
  EXPECT_TRUE(Route().within(0));  // the root is within every depth
  // The limit itself is still allowed: 80 levels pass and 81 fail. The layout check below behaves
  // alike at 72 and 73.
  EXPECT_TRUE(chain(keep, 80).within(MAX_CALL_DEPTH));
  EXPECT_FALSE(chain(keep, 81).within(MAX_CALL_DEPTH));
  EXPECT_TRUE(chain(keep, 72).check_layout_depth());
  auto layout = chain(keep, 73).check_layout_depth();
  ASSERT_FALSE(layout);
  EXPECT_EQ(layout.error().parts(), (std::vector<std::string>{"maximum layout depth exceeded",
                                                              "try to reduce the amount of nesting in your layout"}));

  // A show rule increases its segment before the check.
  Route show = chain(keep, 64);
  EXPECT_TRUE(show.check_show_depth());
  show.increase();
  auto deep = show.check_show_depth();
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().parts(),
            (std::vector<std::string>{"maximum show rule depth exceeded", "maybe a show rule matches its own output",
                                      "maybe there are too deeply nested elements"}));
  // Undoing the increase must restore the old answer, since a segment is reused once a show rule
  // has been applied.
  show.decrease();
  EXPECT_TRUE(show.check_show_depth());

  // Levels added on the root count too: show rules applied under a plain
  // engine stop at the same limit.
  Route root;
  for (size_t i = 0; i < MAX_SHOW_RULE_DEPTH; ++i) root.increase();
  EXPECT_TRUE(root.check_show_depth());
  root.increase();
  EXPECT_FALSE(root.check_show_depth());
  // A fresh root is within depth 0, but this one now has levels of its own.
  EXPECT_FALSE(root.within(0));
}

TEST(Route, AKnownBoundAnswersWithoutAskingTheOuterRoute) {
  std::vector<std::unique_ptr<Route>> keep;
  const Route& outer = chain(keep, 10);
  // Records the questions that reach the outer route, so its size shows whether an answer came
  // from there or from the cache.
  ImmutableConstraint<Route::Call> asked;
  Route r = Route::extend(Tracked<Route>(outer, &asked));
  // Nothing is cached yet, so this answer has to come from the outer route and counts as the first
  // recorded call.
  EXPECT_TRUE(r.within(20));
  EXPECT_EQ(asked.size(), 1u);
  // Any depth of at least 20 + len now answers from the cached bound.
  EXPECT_TRUE(r.within(21));
  EXPECT_TRUE(r.within(500));
  EXPECT_EQ(asked.size(), 1u);
  // A tighter question still goes outwards, and the recorded answer replays.
  EXPECT_FALSE(r.within(5));
  EXPECT_EQ(asked.size(), 2u);
  // Validation asks the recorded questions again and compares the answers. The same outer route
  // agrees, while one 30 levels deep is no longer within the bound that a chain of 10 satisfied.
  EXPECT_TRUE(asked.validate(outer));
  EXPECT_FALSE(asked.validate(chain(keep, 30)));
}

TEST(Route, ContainsLooksThroughEveryOuterRoute) {
  FileId a = TestWorld::id("/a.lnx"), b = TestWorld::id("/b.lnx");
  Route root;
  // The id is attached to the new segment, not to the root it extends.
  Route first = Route::extend(root).with_id(a);
  Route second = Route::extend(first);
  Route third = Route::extend(second).with_id(b);
  EXPECT_TRUE(third.contains(a));
  EXPECT_TRUE(third.contains(b));
  // The search runs outwards only, so a segment does not see a file attached to one further in.
  EXPECT_FALSE(second.contains(b));
  // A copy keeps every field, the file included.
  Route copy = third;
  EXPECT_TRUE(copy.contains(b));
  // The length is that of this segment alone, whatever lies outside it.
  EXPECT_EQ(copy.len(), 1u);
}

TEST(Sink, WarningsAreKeptOncePerSpanAndMessage) {
  Sink sink;
  sink.warn(SourceDiagnostic::warning(Span::from_raw(7), "unused").with_hint("first"));
  // Hints are not part of the comparison, so this counts as a repeat and its hint is dropped with
  // it.
  sink.warn(SourceDiagnostic::warning(Span::from_raw(7), "unused").with_hint("second"));
  sink.warn(SourceDiagnostic::warning(Span::from_raw(8), "unused"));
  auto warnings = std::move(sink).warnings();
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0].hint_texts(), std::vector<std::string>{"first"});
  EXPECT_EQ(warnings[1].span, diag::DiagSpan(Span::from_raw(8)));
}

// The first sink holds 6 values, so a merge has room for just 4 of the other's 7. They are 100 to
// 103 and take positions 6 to 9.
TEST(Sink, TracedValuesStopAtTenAlsoWhenMerged) {
  Sink six, seven;
  for (int i = 0; i < 6; ++i) six.value(Value::integer(i), std::nullopt);
  for (int i = 0; i < 7; ++i) seven.value(Value::integer(100 + i), std::nullopt);
  seven.warn(SourceDiagnostic::warning(Span::from_raw(3), "w"));
  six.warn(SourceDiagnostic::warning(Span::from_raw(3), "w"));
  seven.delay({SourceDiagnostic::error(Span::from_raw(4), "e")});
  six.extend(seven.introspections(), seven.delayed(), seven.warnings_list(), seven.values());
  ASSERT_EQ(six.values().size(), 10u);
  EXPECT_EQ(six.values()[6].first, Value::integer(100));
  EXPECT_EQ(six.values()[9].first, Value::integer(103));
  EXPECT_EQ(six.warnings_list().size(), 1u);  // deduplicated across sinks
  // Taking the delayed errors also empties the list, so that they are not handed out twice.
  EXPECT_EQ(six.take_delayed().size(), 1u);
  EXPECT_TRUE(six.delayed().empty());
  // A full sink ignores further values without reporting an error.
  for (int i = 0; i < 5; ++i) six.value(Value::integer(i), std::nullopt);
  EXPECT_EQ(six.values().size(), 10u);
}

TEST(Sink, RecordedMutationsReplayIntoAnotherSink) {
  Sink first;
  lanyx_utils::memo::MutableConstraint<Sink::Call> recorded;
  // Calls through the tracked sink act on the first sink and are recorded as well, so the two can
  // be compared afterwards.
  TrackedSink tracked(first, &recorded);
  sink_warn(tracked, SourceDiagnostic::warning(Span::from_raw(1), "w"));
  sink_delay(tracked, {SourceDiagnostic::error(Span::from_raw(2), "e")});
  sink_value(tracked, Value::integer(5), std::nullopt);
  Sink other;
  other.warn(SourceDiagnostic::warning(Span::from_raw(9), "x"));
  sink_extend(tracked, other);
  // The four recorded calls are the warning, the delayed error, the value and the merge.
  ASSERT_EQ(recorded.size(), 4u);

  Sink replayed;
  // Applying the calls to an empty sink must rebuild what the first one collected, including the
  // warning that arrived through the merge. This is what lets a memoized result repeat its side
  // effects.
  for (const auto& call : recorded.calls()) call.apply(replayed);
  EXPECT_EQ(replayed.warnings_list().size(), 2u);
  EXPECT_EQ(replayed.delayed().size(), 1u);
  EXPECT_EQ(replayed.values().size(), 1u);
  EXPECT_EQ(first.warnings_list().size(), 2u);
}

TEST(Engine, AFailedResultIsDelayedAndGivesEmptyContent) {
  TestWorld world;
  Engine engine = world.engine();
  auto ok = engine.delay(foundations::Content::empty());
  EXPECT_TRUE(ok == foundations::Content::empty());
  // The error does not reach the caller: it is stored in the world's sink and the caller goes on
  // with empty content.
  auto failed = engine.delay(diag::fail(diag::Diagnostics{SourceDiagnostic::error(Span::from_raw(4), "show failed")}));
  EXPECT_TRUE(failed == foundations::Content::empty());
  ASSERT_EQ(world.sink().delayed().size(), 1u);
  EXPECT_EQ(world.sink().delayed()[0].message, "show failed");
}

TEST(Engine, TracedSpanBelongsToItsFileOnly) {
  FileId a = TestWorld::id("/a.lnx"), b = TestWorld::id("/b.lnx");
  Traced detached{Span::detached()};
  EXPECT_FALSE(detached.get(a));
  Traced at_a{Span::from_number(a, 5)};
  EXPECT_EQ(at_a.get(a), Span::from_number(a, 5));
  EXPECT_FALSE(at_a.get(b));
  // Recording the lookup ties a cached result to its answer. Tracing another node of the same
  // file, 6 instead of 5, changes that answer and makes the record invalid.
  ImmutableConstraint<Traced::Call> asked;
  EXPECT_TRUE(traced_get(Tracked<Traced>(at_a, &asked), a));
  EXPECT_TRUE(asked.validate(Traced{Span::from_number(a, 5)}));
  EXPECT_FALSE(asked.validate(Traced{Span::from_number(a, 6)}));
}

TEST(Engine, ParallelJobsKeepInputOrderAndMergeSinksInOrder) {
  TestWorld world;
  Engine engine = world.engine();
  std::vector<int> inputs;
  for (int i = 0; i < 64; ++i) inputs.push_back(i);
  auto outputs = engine.parallelize(inputs, [](Engine& e, int& i) {
    // Every job uses a different span, so the sink's check for repeats cannot swallow a warning.
    e.warn(SourceDiagnostic::warning(Span::from_raw(uint64_t(2 + i)), "job " + std::to_string(i)));
    // Every job sees the same route and world.
    return i * i + int(e.route.len());
  });
  ASSERT_EQ(outputs.size(), 64u);
  // The route length added by each job is 0 here, so a job that ran with a deeper route would
  // change its output.
  for (int i = 0; i < 64; ++i) EXPECT_EQ(outputs[i], i * i);
  const auto& warnings = world.sink().warnings_list();
  ASSERT_EQ(warnings.size(), 64u);
  // Holds whatever order the jobs finish in, because their sinks are merged by input position.
  for (int i = 0; i < 64; ++i) EXPECT_EQ(warnings[i].message, "job " + std::to_string(i));
}

// Any parallel loop may be the one that starts the pool, and layout recurses
// deeply on its workers: every worker has a compile thread's stack.
TEST(Engine, PoolWorkersHaveACompileThreadsStack) {
  std::mutex lock;
  std::optional<size_t> least;
  auto main = std::this_thread::get_id();
  tbb::parallel_for(0, 256, [&](int) {
    // The pause keeps each thread busy long enough for other workers to take a share of the
    // iterations.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    // The calling thread takes part in the loop, but its stack was not set up by the pool.
    if (std::this_thread::get_id() == main) return;
    auto room = lanyx_utils::stack::remaining();
    ASSERT_TRUE(room.has_value());
    std::lock_guard guard(lock);
    least = std::min(least.value_or(*room), *room);
  });
  // Stays empty if the calling thread ran every iteration, and then there is nothing to check.
  if (least) {
    // 32 << 20 is 33,554,432 bytes, or 32 MiB, that must still be free inside a running job.
    EXPECT_GT(*least, size_t(32) << 20);
  }
}

TEST(Engine, AnEngineOutsideACompileHasEmptyRoutinesAndNoFiles) {
  Engine engine;
  EXPECT_EQ(engine.routines().eval_closure, nullptr);
  EXPECT_FALSE(world_source(engine.world, TestWorld::id("/none.lnx")));
  // It holds no package either, and says so by the package.
  auto package = world_file(
      engine.world, TestWorld::package_id(*lanyx_syntax::PackageSpec::from_str("@preview/foo:1.0.0"), "/lanyx.toml"));
  ASSERT_FALSE(package);
  EXPECT_EQ(package.error().display(), "package not found (searched for @preview/foo:1.0.0)");
  engine.warn(SourceDiagnostic::warning(Span::from_raw(2), "kept"));
  EXPECT_EQ(engine.warnings().size(), 1u);
  // Warnings gathered before the move must still be reachable through the new engine.
  Engine moved(std::move(engine));
  EXPECT_EQ(moved.warnings().size(), 1u);
}

}  // namespace
}  // namespace lanyx_library
