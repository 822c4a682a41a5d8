// Deep work on bounded stacks.
//
// Evaluation, realization and layout recurse once per level of document
// nesting. A compile therefore runs on a thread of its own with a large stack
// (`run_on_large_stack`), and code that may recurse further than its depth
// limits promise asks `remaining` before a deep step and reports its depth
// error instead of overflowing. Any thread may call both.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>

namespace lanyx_utils::stack {

// The stack a compile thread gets: address space reserved, touched only as
// deep as the work goes.
inline constexpr size_t kCompileStackBytes = size_t(256) << 20;

// Bytes left below the caller's frame on the current thread's stack, or none
// when the thread's stack cannot be queried.
std::optional<size_t> remaining();

// Whether at least `bytes` remain (true when the stack cannot be queried).
inline bool has_headroom(size_t bytes) {
  auto left = remaining();
  return !left || *left >= bytes;
}

// Runs `body` on a new thread with a stack of `bytes` and waits for it. An
// exception that escapes `body` is rethrown on the calling thread; when no
// thread can be made, `body` runs on the calling thread.
void run_on_large_stack(const std::function<void()>& body, size_t bytes = kCompileStackBytes);

}  // namespace lanyx_utils::stack
