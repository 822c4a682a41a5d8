/*
 * Measures the stack left to the current thread and runs work on a new thread with a stack of a
 * chosen size. run_on_large_stack blocks until the body ends and passes its exception on to the
 * caller.
 */
#include "lanyx_utils/stack.hpp"

#include <pthread.h>

#include <cstdint>
#include <exception>

namespace lanyx_utils::stack {

// Returns 1 for an unknown bound, which remaining reports as no value.
uintptr_t detail::find_stack_low() {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 1;
  void* addr = nullptr;
  size_t size = 0;
  int rc = pthread_attr_getstack(&attr, &addr, &size);
  pthread_attr_destroy(&attr);
  if (rc != 0 || reinterpret_cast<uintptr_t>(addr) <= 1) return 1;
  return reinterpret_cast<uintptr_t>(addr);
}

std::optional<size_t> remaining() {
  uintptr_t low = detail::stack_low();
  if (low == 1) return std::nullopt;
  char here = 0;
  // A local's address stands in for the stack pointer; the stack grows down towards low.
  auto sp = reinterpret_cast<uintptr_t>(&here);
  return sp > low ? size_t(sp - low) : 0;
}

void run_on_large_stack(const std::function<void()>& body, size_t bytes) {
  struct Job {
    const std::function<void()>* body;
    std::exception_ptr error;
  } job{&body, nullptr};
  pthread_attr_t attr;
  pthread_t thread;
  bool started = pthread_attr_init(&attr) == 0;
  if (started) {
    started = pthread_attr_setstacksize(&attr, bytes) == 0 &&
              pthread_create(
                  &thread, &attr,
                  [](void* p) -> void* {
                    auto* j = static_cast<Job*>(p);
                    try {
                      (*j->body)();
                    } catch (...) {
                      // An exception leaving the thread's start function would end the program, so
                      // job carries it across.
                      j->error = std::current_exception();
                    }
                    return nullptr;
                  },
                  &job) == 0;
    pthread_attr_destroy(&attr);
  }
  // If no thread could be made, the body still runs, on the caller's own stack.
  if (!started) {
    body();
    return;
  }
  pthread_join(thread, nullptr);
  if (job.error) std::rethrow_exception(job.error);
}

}  // namespace lanyx_utils::stack
