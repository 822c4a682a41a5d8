// The worker count follows the CPUs the process may use, not the machine's.
#include "lanyx_utils/cpus.hpp"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lanyx_utils {
namespace {

TEST(UsableCpus, FollowTheAffinityMask) {
  cpu_set_t mine;
  CPU_ZERO(&mine);
  ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
  int first = -1;
  for (int c = 0; c < CPU_SETSIZE && first < 0; ++c)
    if (CPU_ISSET(c, &mine)) first = c;
  ASSERT_GE(first, 0);
  EXPECT_LE(usable_cpus(), size_t(CPU_COUNT(&mine)));
  EXPECT_LE(worker_count(), 8u);
  EXPECT_GE(worker_count(), 1u);

  // Pinned to one CPU in a child, so this process keeps its own mask.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0) _exit(2);
    _exit(usable_cpus() == 1 && worker_count() == 1 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(UsableCpus, ReadTheCgroupQuota) {
  struct Case {
    const char* cpu_max;
    std::optional<size_t> cpus;
  } cases[] = {
      {"max 100000\n", std::nullopt}, {"50000 100000\n", 1},      {"150000 100000\n", 2},
      {"400000 100000", 4},           {"1000 100000", 1},         {"", std::nullopt},
      {"abc 100000", std::nullopt},   {"100000 0", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(detail::quota_cpus(c.cpu_max), c.cpus) << c.cpu_max;
}

}  // namespace
}  // namespace lanyx_utils
