#include <gtest/gtest.h>

#include <stdexcept>

#include "lanyx_utils/stack.hpp"

namespace lanyx_utils::stack {
namespace {

// Recurses until fewer than `keep` bytes remain; the depth reached.
size_t descend(size_t keep, size_t depth = 0) {
  volatile char frame[1024];
  frame[0] = char(depth);
  if (!has_headroom(keep)) return depth;
  size_t r = descend(keep, depth + 1);
  // Reading the frame after the call keeps this a real recursion.
  return r + size_t(frame[0] == char(depth) ? 0 : 1);
}

TEST(Stack, ALargeStackThreadRunsDeepWorkAndReportsItsHeadroom) {
  std::optional<size_t> left;
  size_t depth = 0;
  run_on_large_stack([&] { left = remaining(); });
  ASSERT_TRUE(left.has_value());
  EXPECT_GT(*left, kCompileStackBytes - (size_t(1) << 20));
  EXPECT_LE(*left, kCompileStackBytes);
  // A check before each step stops the walk near the end of the stack instead
  // of overflowing it: some 16 MiB of 1 KiB frames.
  run_on_large_stack([&] { depth = descend(size_t(64) << 10); }, size_t(16) << 20);
  EXPECT_GT(depth, size_t(10000));
  EXPECT_LT(depth, size_t(16384));

  // On a small stack the same walk stops early, still without overflowing.
  run_on_large_stack([&] { depth = descend(size_t(64) << 10); }, size_t(1) << 20);
  EXPECT_LT(depth, size_t(1024));
  EXPECT_GT(depth, size_t(100));
}

TEST(Stack, AnExceptionReachesTheCaller) {
  EXPECT_THROW(run_on_large_stack([] { throw std::runtime_error("x"); }), std::runtime_error);
}

}  // namespace
}  // namespace lanyx_utils::stack
