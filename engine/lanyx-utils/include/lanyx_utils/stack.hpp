// Deep work on bounded stacks.
//
// Evaluation, realization and layout recurse once per level of document
// nesting. A compile therefore runs on a thread of its own with a large stack
// (`run_on_large_stack`), and code that may recurse further than its depth
// limits promise asks `remaining` before a deep step and reports its depth
// error instead of overflowing. Any thread may call both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace lanyx_utils::stack {

// The stack a compile thread gets: address space reserved, touched only as
// deep as the work goes.
inline constexpr size_t kCompileStackBytes = size_t(256) << 20;

// Bytes left below the caller's frame on the current thread's stack, or none
// when the thread's stack cannot be queried.
std::optional<size_t> remaining();

namespace detail {
// The lowest address of this thread's stack: 0 until asked, 1 when it
// cannot be asked. A plain thread-local word, so that the check below, which
// the evaluator makes at every expression, is inline and asks the thread
// once (a thread's stack never moves).
inline thread_local uintptr_t t_stack_low = 0;
uintptr_t find_stack_low();
inline uintptr_t stack_low() {
  uintptr_t low = t_stack_low;
  if (low == 0) low = t_stack_low = find_stack_low();
  return low;
}
}  // namespace detail

// Whether at least `bytes` remain (true when the stack cannot be queried).
inline bool has_headroom(size_t bytes) {
  uintptr_t low = detail::stack_low();
  if (low == 1) return true;
  char here = 0;
  auto sp = reinterpret_cast<uintptr_t>(&here);
  return sp > low && sp - low >= bytes;
}

// Runs `body` on a new thread with a stack of `bytes` and waits for it. An
// exception that escapes `body` is rethrown on the calling thread; when no
// thread can be made, `body` runs on the calling thread.
void run_on_large_stack(const std::function<void()>& body, size_t bytes = kCompileStackBytes);

}  // namespace lanyx_utils::stack
