// The async runtime behind the commands: a small task pool and a blocking pool.
//
// Commands start as tasks on the task pool, which must never block for long;
// file, database and child-process work goes to the blocking pool, and its
// completion is handed to a callback instead of being waited for, so a task
// thread is never held up. Both pools are sets of pthreads with large stacks
// (the typesetting engine recurses deeply), started on demand.
//
// Any number of commands may be in flight, and some wait for a long
// operation (an export, an import) to end. A pool thread that waits for an
// `OperationLock` gives its place to queued work while it waits: the pool
// then runs that work on another thread, so a quick command never queues
// behind commands that only wait. `blocking_threads` bounds the work that
// runs at once; `blocking_thread_limit` bounds the threads, waiting ones
// included. Threads beyond `blocking_threads` that stay idle for
// `kIdleThreadKeepAlive` end.
//
// A failed join is described in words, as the response layer logs it: an
// exception escaping the work is reported as a panic (logging's panic hook)
// and described "task {id} panicked: {payload}"; work still queued when the
// runtime shuts down is described "task {id} was cancelled". Every completion
// callback therefore runs exactly once. Any thread may submit work.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "cv_core/result.hpp"

namespace corvane_app::runtime {

inline constexpr std::size_t kMiB = 1024 * 1024;

// Runs `fn` on a new thread with a stack of `stack_bytes` and waits for it.
// Fails with the system's error text when the thread cannot be made; `fn`
// must not let an exception escape.
cv_core::Result<void, std::string> run_on_big_stack(std::size_t stack_bytes,
                                                    std::function<void()> fn);

// Runs `fn` on a detached thread with a stack of `stack_bytes`.
cv_core::Result<void, std::string> spawn_detached(std::size_t stack_bytes,
                                                  std::function<void()> fn);

inline constexpr std::size_t kBlockingThreadLimit = 512;
inline constexpr std::chrono::seconds kIdleThreadKeepAlive{10};

// The mutex of a long operation (`AppState::import_lock`, `export_lock`).
// Called on a pool thread, `lock` lets the pool run queued work elsewhere
// while this thread waits. Meets the standard Lockable requirements.
class OperationLock {
 public:
  void lock();
  bool try_lock() { return mutex_.try_lock(); }
  void unlock() { mutex_.unlock(); }

 private:
  std::mutex mutex_;
};

class Runtime {
 public:
  struct Options {
    std::size_t task_threads = 2;
    std::size_t blocking_threads = 16;
    std::size_t stack_bytes = 64 * kMiB;
    std::size_t blocking_thread_limit = kBlockingThreadLimit;
  };

  Runtime();
  explicit Runtime(Options options);
  // Shuts down (see `shutdown`).
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Runs `task` on the task pool; `location` names it in a panic report.
  // `cancelled`, when given, runs instead if the runtime has stopped.
  void spawn(std::string location, std::function<void()> task,
             std::function<void()> cancelled = {});

  // Runs `work` on the blocking pool, then `done` with nothing when the work
  // finished normally, or with the description of the failed join.
  using Done = std::function<void(std::optional<std::string> failure)>;
  void spawn_blocking(std::string location, std::function<void()> work, Done done);

  // Stops taking work, lets queued tasks and running blocking work finish,
  // cancels blocking work that has not started, and joins every thread.
  // Work submitted afterwards is cancelled at once.
  void shutdown();

 private:
  friend class OperationLock;
  class Pool;
  std::unique_ptr<Pool> tasks_;
  std::unique_ptr<Pool> blocking_;
};

}  // namespace corvane_app::runtime
