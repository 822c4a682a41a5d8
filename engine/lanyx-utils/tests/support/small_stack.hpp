// For the engine's tests: runs a body on a thread with a small stack, so that
// a walk recursing once per level of deep input crashes instead of passing by
// luck on a large main stack. Shared by the tests of several libraries.
#pragma once

#include <pthread.h>

#include <cstddef>

#include <gtest/gtest.h>

namespace lanyx_test {

// A quarter of a megabyte; under AddressSanitizer, whose frames are several
// times as large (each local gets guard zones), four times that. A walk that
// recurses once per level of deep input still overflows either.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr size_t kSmallStackBytes = size_t(1) << 20;
#else
inline constexpr size_t kSmallStackBytes = size_t(256) << 10;
#endif

template <class F>
void on_small_stack(F f, size_t stack_bytes = kSmallStackBytes) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread;
  auto trampoline = [](void* p) -> void* {
    (*static_cast<F*>(p))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, trampoline, &f), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

}  // namespace lanyx_test
