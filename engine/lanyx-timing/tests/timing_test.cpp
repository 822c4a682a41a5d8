/*
 * Checks timing scopes through the process-wide log, once with the switch off and once with it on.
 * Scopes open and close by block structure, then the log is copied and compared event by event.
 * Both tests count on an empty log and on thread ids not yet given out.
 */
#include "lanyx_timing/timing.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace lanyx_timing {
namespace {

// The two tests flip the process-wide switch; CTest runs each test in a
// process of its own.
TEST(Timing, DisabledScopesRecordNothing) {
  ASSERT_FALSE(ENABLED.load());
  {
    auto outer = scope("compile");
    auto inner = scope("eval", 42);
    EXPECT_FALSE(outer.has_value());
    EXPECT_FALSE(inner.has_value());
  }
  EXPECT_TRUE(recorded_events().empty());
  EXPECT_FALSE(current_thread_id().has_value());
}

TEST(Timing, EnabledScopesRecordNestedStartAndEndEvents) {
  ENABLED = true;
  {
    auto outer = scope("compile");
    { auto inner = scope("eval", 7); }
    // Joining at once puts both worker events before the end of `compile`; otherwise the threads
    // would race for the log's lock.
    std::thread([] { auto s = scope("worker"); }).join();
  }
  // Switched off only after `compile` has closed, so `after` adds nothing and the count stays at
  // 6.
  ENABLED = false;
  { auto ignored = scope("after"); }

  auto events = recorded_events();
  ASSERT_EQ(events.size(), 6u);
  struct Expect {
    const char* name;
    EventKind kind;
    std::optional<uint64_t> span;
  };
  const Expect expect[] = {{"compile", EventKind::Start, std::nullopt},
                           {"eval", EventKind::Start, 7},
                           {"eval", EventKind::End, 7},
                           {"worker", EventKind::Start, std::nullopt},
                           {"worker", EventKind::End, std::nullopt},
                           {"compile", EventKind::End, std::nullopt}};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(std::string(events[i].name), expect[i].name) << i;
    EXPECT_EQ(events[i].kind, expect[i].kind) << i;
    EXPECT_EQ(events[i].span, expect[i].span) << i;
    EXPECT_LT(events[i].nanoseconds, 1'000'000'000u);
  }
  EXPECT_EQ(events[0].thread_id, 1u) << "first recording thread gets 1";
  EXPECT_EQ(events[3].thread_id, 2u);
  EXPECT_EQ(events[5].thread_id, 1u);
  EXPECT_GE(events[5].seconds, events[0].seconds);
}

}  // namespace
}  // namespace lanyx_timing
