// Test programs run on the allocator the application ships with, set up as
// the application sets it up.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#ifdef CORVANE_FAST_ALLOCATOR
#include <jemalloc/jemalloc.h>
#endif

namespace {

#ifdef CORVANE_FAST_ALLOCATOR
template <class T>
T read_setting(const char* name) {
  T value{};
  size_t size = sizeof value;
  EXPECT_EQ(mallctl(name, &value, &size, nullptr, 0), 0) << name;
  return value;
}

TEST(FastAllocator, ServesMallocWithTheProgramsSettings) {
  if (std::getenv("MALLOC_CONF")) GTEST_SKIP() << "MALLOC_CONF overrides the settings";
  // The settings reach the allocator: a misspelt one is only warned about.
  EXPECT_EQ(read_setting<unsigned>("opt.narenas"), 1u);
  EXPECT_EQ(read_setting<ssize_t>("opt.dirty_decay_ms"), 100);
  EXPECT_EQ(read_setting<ssize_t>("opt.muzzy_decay_ms"), 0);

  // And the C library's malloc is the one replaced, not only linked beside.
  uint64_t before = read_setting<uint64_t>("thread.allocated");
  void* block = std::malloc(1 << 20);
  std::memset(block, 1, 1 << 20);
  uint64_t after = read_setting<uint64_t>("thread.allocated");
  std::free(block);
  EXPECT_GE(after - before, uint64_t(1) << 20);
}
#else
TEST(FastAllocator, ServesMallocWithTheProgramsSettings) { GTEST_SKIP() << "built without the fast allocator"; }
#endif

}  // namespace
