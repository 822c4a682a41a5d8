/*
 * Drives a runtime from the outside: work goes in through spawn or spawn_blocking, and promises
 * carry what happened back to the test thread. The second callback of spawn_blocking reports the
 * end of the work, with an empty optional for success and a text when the work threw or was
 * cancelled. The tests force a given order with promises and with an OperationLock held by the
 * test thread. Callbacks capture locals by reference, so each test waits for its work before it
 * returns.
 */
#include "corvane_app/runtime.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "corvane_app/logging.hpp"

namespace corvane_app::runtime {
namespace {

// Measures the thread that calls it, so it has to run inside the work whose stack is of interest.
size_t current_stack_size() {
  pthread_attr_t attr;
  pthread_getattr_np(pthread_self(), &attr);
  size_t size = 0;
  pthread_attr_getstacksize(&attr, &size);
  // The attributes filled in by pthread_getattr_np can own memory, which this releases.
  pthread_attr_destroy(&attr);
  return size;
}

TEST(Runtime, WorkRunsOnThreadsWithTheRequestedStack) {
  // The third option is the stack size in bytes, which both kinds of work are checked against
  // below.
  Runtime rt(Runtime::Options{1, 2, 24 * kMiB});
  std::promise<size_t> task_stack, work_stack;
  std::promise<std::optional<std::string>> done;
  rt.spawn("test", [&] { task_stack.set_value(current_stack_size()); });
  rt.spawn_blocking(
      "test", [&] { work_stack.set_value(current_stack_size()); },
      [&](std::optional<std::string> failure) { done.set_value(failure); });
  // Waits until the task has run. The comparison is a lower bound, since the system may give a
  // thread more stack than was asked for.
  EXPECT_GE(task_stack.get_future().get(), 24 * kMiB);
  EXPECT_GE(work_stack.get_future().get(), 24 * kMiB);
  EXPECT_EQ(done.get_future().get(), std::nullopt);

  size_t big = 0;
  // big is a plain variable read on the next line, so this relies on run_on_big_stack returning
  // only after the function has finished.
  ASSERT_TRUE(run_on_big_stack(8 * kMiB, [&] { big = current_stack_size(); }).ok());
  EXPECT_GE(big, 8 * kMiB);
}

TEST(Runtime, AnEscapedExceptionIsReportedAsAPanicAndTheJoinFails) {
  std::vector<logging::PanicInfo> panics;
  std::mutex m;
  // The hook refers to panics and m on this stack frame, so the previous hook is kept and put back
  // before they go away.
  auto previous = logging::set_panic_hook([&](const logging::PanicInfo& info) {
    // The hook may be called on a pool thread while the test thread is running.
    std::lock_guard lock(m);
    panics.push_back(info);
  });
  Runtime rt(Runtime::Options{1, 1, kMiB});
  std::promise<std::optional<std::string>> done;
  rt.spawn_blocking(
      "command open_folder", [] { throw std::runtime_error("boom"); },
      [&](std::optional<std::string> failure) { done.set_value(failure); });
  auto failure = done.get_future().get();
  ASSERT_TRUE(failure);
  // Only the two ends of the text are fixed; what stands between them, identifying the task, is
  // left open.
  EXPECT_TRUE(failure->starts_with("task ")) << *failure;
  EXPECT_TRUE(failure->ends_with(" panicked: boom")) << *failure;

  // The pool survives: the next work runs normally.
  std::promise<std::optional<std::string>> again;
  // With a single running place, this work could never finish if the exception had cost the pool
  // its worker.
  rt.spawn_blocking(
      "x", [] {}, [&](std::optional<std::string> f) { again.set_value(f); });
  EXPECT_EQ(again.get_future().get(), std::nullopt);
  // Shutting down before the hook is swapped back and panics is read without the mutex means no
  // worker can still be adding to it.
  rt.shutdown();
  logging::set_panic_hook(previous);
  ASSERT_EQ(panics.size(), 1u);
  // The location of a panic is the name given to spawn_blocking, and the payload is the what()
  // text of the exception.
  EXPECT_EQ(panics[0].location, "command open_folder");
  EXPECT_EQ(panics[0].payload, "boom");
}

TEST(Runtime, ShutdownCancelsQueuedWorkAndFinishesRunningWork) {
  // One running place, so "b" has to queue for as long as "a" holds it.
  Runtime rt(Runtime::Options{1, 1, kMiB});
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<std::optional<std::string>> first, second;
  std::promise<void> started;
  rt.spawn_blocking(
      "a",
      [&] {
        started.set_value();
        released.wait();
      },
      [&](std::optional<std::string> f) { first.set_value(f); });
  rt.spawn_blocking(
      "b", [] { ADD_FAILURE() << "cancelled work ran"; },
      [&](std::optional<std::string> f) { second.set_value(f); });
  // Shutdown must not begin before "a" is running, or "a" could be cancelled as queued work too.
  started.get_future().wait();
  // Shutdown waits for "a", and "a" waits for release, so calling it on this thread would never
  // return.
  std::thread stopper([&] { rt.shutdown(); });
  // Read before release is set: queued work learns of its cancellation while "a" is still running.
  auto cancelled = second.get_future().get();
  release.set_value();
  stopper.join();
  EXPECT_EQ(first.get_future().get(), std::nullopt);
  ASSERT_TRUE(cancelled);
  EXPECT_TRUE(cancelled->ends_with(" was cancelled")) << *cancelled;

  // After shutdown, new work is cancelled at once.
  std::optional<std::string> late;
  // late is checked straight after the call without waiting, so the callback has to run before
  // spawn_blocking returns.
  rt.spawn_blocking(
      "c", [] {}, [&](std::optional<std::string> f) { late = f; });
  ASSERT_TRUE(late);
  EXPECT_TRUE(late->ends_with(" was cancelled"));
}

// Blocking work that waits for an operation lock held elsewhere; `done`
// settles when it got the lock and finished.
struct Waiter {
  std::promise<std::optional<std::string>> done;
  // Initialised from done, so done must stay declared above it.
  std::future<std::optional<std::string>> finished = done.get_future();
};

// The work keeps references to the lock and the waiter, so neither may move or go away until the
// waiter's future is ready.
void wait_for_lock(Runtime& rt, OperationLock& lock, Waiter& waiter) {
  rt.spawn_blocking(
      "waiter", [&lock] { std::lock_guard held(lock); },
      [&waiter](std::optional<std::string> f) { waiter.done.set_value(f); });
}

TEST(Runtime, WorkWaitingForAnOperationLockLeavesItsPlaceToOtherWork) {
  Runtime rt(Runtime::Options{1, 2, kMiB, 16});
  OperationLock lock;
  lock.lock();  // a long operation is running
  // Sized once and never grown, because the queued work refers to the elements in place.
  std::vector<Waiter> waiters(6);
  for (auto& w : waiters) wait_for_lock(rt, lock, w);
  std::promise<void> quick;
  rt.spawn_blocking(
      "quick", [&] { quick.set_value(); }, [](std::optional<std::string>) {});
  // Six waiters and only two running places: the quick work still runs
  // while every waiter waits.
  EXPECT_EQ(quick.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
  // A wait of zero only looks at the state: timeout means that the waiter has not finished yet.
  for (auto& w : waiters)
    EXPECT_EQ(w.finished.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  lock.unlock();
  for (auto& w : waiters) EXPECT_EQ(w.finished.get(), std::nullopt);
}

TEST(Runtime, WaitingWorkNeverMakesMoreThreadsThanTheLimit) {
  // The fourth option caps the threads. Each waiter gives up the only running place, so all three
  // can start and use up the cap of 3.
  Runtime rt(Runtime::Options{1, 1, kMiB, 3});
  OperationLock lock;
  lock.lock();
  std::vector<Waiter> waiters(3);
  for (auto& w : waiters) wait_for_lock(rt, lock, w);
  std::promise<void> quick;
  auto ran = quick.get_future();
  rt.spawn_blocking(
      "quick", [&] { quick.set_value(); }, [](std::optional<std::string>) {});
  // Three threads wait; the fourth piece of work queues until one is free.
  EXPECT_EQ(ran.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  lock.unlock();
  EXPECT_EQ(ran.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  for (auto& w : waiters) EXPECT_EQ(w.finished.get(), std::nullopt);
}

TEST(Runtime, AnOperationLockOutsideThePoolsIsAPlainMutex) {
  OperationLock lock;
  EXPECT_TRUE(lock.try_lock());
  // The lock is not recursive: a second try is refused even on the thread that holds it.
  EXPECT_FALSE(lock.try_lock());
  lock.unlock();
  std::lock_guard held(lock);
  EXPECT_FALSE(lock.try_lock());
}

}  // namespace
}  // namespace corvane_app::runtime
