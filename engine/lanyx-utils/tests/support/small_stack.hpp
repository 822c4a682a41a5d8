// For the engine's tests: runs a body on a thread with a small stack, so that
// a walk recursing once per level of deep input crashes instead of passing by
// luck on a large main stack. Shared by the tests of several libraries.
#pragma once

#include <pthread.h>

#include <cstddef>

#include <gtest/gtest.h>

namespace lanyx_test {

template <class F>
void on_small_stack(F f, size_t stack_bytes = size_t(256) << 10) {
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
