#include "corvane_app/runtime.hpp"

#include <fmt/format.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "corvane_app/error.hpp"
#include "corvane_app/logging.hpp"

namespace corvane_app::runtime {

namespace {

struct ThreadStart {
  std::function<void()> fn;
};

void* thread_main(void* arg) {
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(arg));
  start->fn();
  return nullptr;
}

cv_core::Result<pthread_t, std::string> start_thread(std::size_t stack_bytes,
                                                     std::function<void()> fn, bool detached) {
  pthread_attr_t attr;
  if (int err = pthread_attr_init(&attr))
    return corvane_app::fail_text(std::string(std::strerror(err)));
  int err = pthread_attr_setstacksize(&attr, stack_bytes);
  if (!err && detached) err = pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t thread{};
  auto* start = new ThreadStart{std::move(fn)};
  if (!err) err = pthread_create(&thread, &attr, thread_main, start);
  pthread_attr_destroy(&attr);
  if (err) {
    delete start;
    return corvane_app::fail_text(fmt::format("{} (os error {})", std::strerror(err), err));
  }
  return thread;
}

std::atomic<uint64_t> g_next_task_id{1};

}  // namespace

cv_core::Result<void, std::string> run_on_big_stack(std::size_t stack_bytes,
                                                    std::function<void()> fn) {
  auto thread = start_thread(stack_bytes, std::move(fn), false);
  if (!thread.ok()) return corvane_app::fail_text(thread.error());
  pthread_join(*thread, nullptr);
  return {};
}

cv_core::Result<void, std::string> spawn_detached(std::size_t stack_bytes,
                                                  std::function<void()> fn) {
  auto thread = start_thread(stack_bytes, std::move(fn), true);
  if (!thread.ok()) return corvane_app::fail_text(thread.error());
  return {};
}

// A pool whose threads are started when work arrives and no thread is idle.
// At most `max_running` jobs run at once; a job whose thread waits for an
// operation lock does not count while it waits, and the pool may start
// threads up to `thread_limit` to run queued work in the meantime. Threads
// beyond `max_running` that stay idle for the keep-alive end. A job runs
// `run`, or `cancel` when the pool stops before it starts.
class Runtime::Pool {
 public:
  struct Job {
    std::function<void()> run;
    std::function<void()> cancel;  // may be empty
  };

  Pool(std::size_t max_running, std::size_t thread_limit, std::size_t stack_bytes,
       bool drain_on_stop)
      : max_running_(max_running ? max_running : 1),
        thread_limit_(std::max(thread_limit, max_running_)),
        stack_bytes_(stack_bytes),
        drain_(drain_on_stop) {}
  ~Pool() { stop(); }

  void submit(Job job) {
    std::unique_lock lock(mutex_);
    if (stopping_) {
      lock.unlock();
      if (job.cancel) job.cancel();
      return;
    }
    queue_.push_back(std::move(job));
    join_retired(lock);
    start_if_needed();
    lock.unlock();
    cv_.notify_one();
  }

  void stop() {
    std::vector<Job> cancelled;
    {
      std::lock_guard lock(mutex_);
      if (stopped_) return;
      stopping_ = true;
      if (!drain_ || threads_.empty()) {
        cancelled.assign(std::make_move_iterator(queue_.begin()),
                         std::make_move_iterator(queue_.end()));
        queue_.clear();
      }
    }
    cv_.notify_all();
    for (auto& job : cancelled)
      if (job.cancel) job.cancel();
    std::vector<pthread_t> threads;
    {
      std::lock_guard lock(mutex_);
      threads.swap(threads_);
      threads.insert(threads.end(), retired_.begin(), retired_.end());
      retired_.clear();
      stopped_ = true;
    }
    for (pthread_t t : threads) pthread_join(t, nullptr);
  }

  // The calling thread, running a job of this pool, waits for an operation
  // lock: its place goes to queued work until `end_wait`.
  void begin_wait() {
    {
      std::lock_guard lock(mutex_);
      --running_;
      start_if_needed();
    }
    cv_.notify_one();
  }
  void end_wait() {
    std::lock_guard lock(mutex_);
    ++running_;  // may pass max_running_ for a moment: the job goes on at once
  }

  static thread_local Pool* current;

 private:
  // Under the lock: a thread for queued work that no idle thread will take.
  void start_if_needed() {
    if (stopping_ || queue_.size() <= idle_ || running_ >= max_running_ ||
        threads_.size() >= thread_limit_)
      return;
    auto thread = start_thread(
        stack_bytes_, [this] { worker(); }, false);
    if (thread.ok()) threads_.push_back(*thread);
    // When no thread can be made, the work waits for a running one; with no
    // thread at all it is cancelled at shutdown.
  }

  // Under the lock: joins threads that ended for idleness (they hold no
  // lock once they are listed, so the join is short).
  void join_retired(std::unique_lock<std::mutex>& lock) {
    if (retired_.empty()) return;
    std::vector<pthread_t> done;
    done.swap(retired_);
    lock.unlock();
    for (pthread_t t : done) pthread_join(t, nullptr);
    lock.lock();
  }

  void worker() {
    current = this;
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      auto ready = [this] { return stopping_ || (!queue_.empty() && running_ < max_running_); };
      bool woke = cv_.wait_for(lock, kIdleThreadKeepAlive, ready);
      --idle_;
      if (!woke) {
        if (threads_.size() <= max_running_) continue;
        auto self = std::find_if(threads_.begin(), threads_.end(),
                                 [](pthread_t t) { return pthread_equal(t, pthread_self()); });
        if (self == threads_.end()) continue;  // stop() has taken the list
        threads_.erase(self);
        retired_.push_back(pthread_self());
        return;
      }
      if (queue_.empty()) return;  // stopping and nothing left to drain
      Job job = std::move(queue_.front());
      queue_.pop_front();
      ++running_;
      lock.unlock();
      job.run();
      job = {};
      lock.lock();
      --running_;
      if (!queue_.empty()) cv_.notify_one();
    }
  }

  const std::size_t max_running_;
  const std::size_t thread_limit_;
  const std::size_t stack_bytes_;
  const bool drain_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Job> queue_;
  std::vector<pthread_t> threads_;
  std::vector<pthread_t> retired_;
  std::size_t idle_ = 0;
  std::size_t running_ = 0;
  bool stopping_ = false;
  bool stopped_ = false;
};

thread_local Runtime::Pool* Runtime::Pool::current = nullptr;

void OperationLock::lock() {
  if (mutex_.try_lock()) return;
  Runtime::Pool* pool = Runtime::Pool::current;
  if (pool) pool->begin_wait();
  mutex_.lock();
  if (pool) pool->end_wait();
}

Runtime::Runtime() : Runtime(Options{}) {}

Runtime::Runtime(Options options)
    : tasks_(std::make_unique<Pool>(options.task_threads, options.task_threads,
                                    options.stack_bytes, true)),
      blocking_(std::make_unique<Pool>(options.blocking_threads, options.blocking_thread_limit,
                                       options.stack_bytes, false)) {}

Runtime::~Runtime() { shutdown(); }

void Runtime::shutdown() {
  // Tasks first: a queued task may still hand work to the blocking pool, which
  // then cancels what it has not started.
  tasks_->stop();
  blocking_->stop();
}

void Runtime::spawn(std::string location, std::function<void()> task,
                    std::function<void()> cancelled) {
  tasks_->submit({[location = std::move(location), task = std::move(task)] {
                    try {
                      task();
                    } catch (...) {
                      logging::report_panic(location, logging::current_exception_payload());
                    }
                  },
                  std::move(cancelled)});
}

void Runtime::spawn_blocking(std::string location, std::function<void()> work, Done done) {
  uint64_t id = g_next_task_id.fetch_add(1);
  auto shared_done = std::make_shared<Done>(std::move(done));
  auto finish = [shared_done](std::optional<std::string> failure) {
    try {
      (*shared_done)(std::move(failure));
    } catch (...) {
      logging::report_panic("completion", logging::current_exception_payload());
    }
  };
  blocking_->submit({[id, location = std::move(location), work = std::move(work), finish] {
                       std::optional<std::string> failure;
                       try {
                         work();
                       } catch (...) {
                         std::string payload = logging::current_exception_payload();
                         logging::report_panic(location, payload);
                         failure = fmt::format("task {} panicked: {}", id, payload);
                       }
                       finish(std::move(failure));
                     },
                     [id, finish] { finish(fmt::format("task {} was cancelled", id)); }});
}

}  // namespace corvane_app::runtime
