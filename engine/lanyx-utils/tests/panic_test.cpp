// The compile boundary's catch-all: nothing thrown inside the engine gets out.
#include "lanyx_utils/panic.hpp"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <vector>

namespace lanyx_utils {
namespace {

TEST(GuardEngine, EveryEscapingExceptionBecomesAnErrorWithItsReason) {
  // A null message marks a reason worded by the standard library, as for at(), so only the prefix
  // is compared. The hint defaults to the bug report text; the bad_alloc row overrides it, and its
  // message has no "internal error" prefix either.
  struct Case {
    void (*thrower)();
    const char* message;
    const char* hint = "please report this as a bug";
  } cases[] = {
      {[] { panic("a style was read back with the wrong type"); },
       "internal error: a style was read back with the wrong type"},
      {[] { throw std::logic_error("parser finished before the end"); },
       "internal error: parser finished before the end"},
      // Running out of memory is the document's size, not a fault of ours.
      {[] { throw std::bad_alloc(); }, "out of memory", "the document needs more memory than is available"},
      {[] { (void)std::vector<int>().at(3); }, nullptr},
      {[] { throw 42; }, "internal error: unknown exception"},
  };
  for (const auto& c : cases) {
    // The thrower runs inside the guarded callable; an exception that got past guard_engine would
    // fail the test here.
    auto r = guard_engine([&] { c.thrower(); });
    ASSERT_FALSE(r.ok());
    if (c.message) EXPECT_EQ(r.error().message, c.message);
    else EXPECT_EQ(r.error().message.rfind("internal error: ", 0), 0u) << r.error().message;
    EXPECT_EQ(r.error().hint, c.hint);
  }
}

TEST(GuardEngine, AValueThatIsReturnedPassesThrough) {
  auto r = guard_engine([] { return std::string("compiled"); });
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, "compiled");
  // A callable that returns nothing is accepted too, and the counter proves it runs exactly once.
  int ran = 0;
  EXPECT_TRUE(guard_engine([&] { ++ran; }).ok());
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace lanyx_utils
