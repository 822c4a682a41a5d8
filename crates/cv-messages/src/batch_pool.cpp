#include "batch_pool.hpp"

#include <algorithm>

#include "lanyx_utils/cpus.hpp"

namespace cv_messages::detail {

BatchPool::BatchPool(unsigned workers) {
  threads_.reserve(workers);
  for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
}

BatchPool::~BatchPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

unsigned BatchPool::default_workers() {
  // The calling thread works too: one fewer helper than the worker count.
  return unsigned(lanyx_utils::worker_count() - 1);
}

void BatchPool::drain() {
  // Indexes go out a few at a time: one lock per chunk, not per index.
  constexpr size_t kChunk = 16;
  std::unique_lock lock(mutex_);
  while (job_ && next_ < count_) {
    size_t begin = next_;
    size_t end = std::min(count_, begin + kChunk);
    next_ = end;
    const auto* job = job_;
    lock.unlock();
    for (size_t i = begin; i < end; ++i) (*job)(i);
    lock.lock();
    finished_ += end - begin;
    if (finished_ == count_) done_.notify_all();
  }
}

void BatchPool::work() {
  size_t seen = 0;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) return;
      seen = generation_;
    }
    drain();
  }
}

void BatchPool::run(size_t count, const std::function<void(size_t)>& job) {
  if (count == 0) return;
  {
    std::lock_guard lock(mutex_);
    job_ = &job;
    count_ = count;
    next_ = 0;
    finished_ = 0;
    ++generation_;
  }
  if (!threads_.empty()) wake_.notify_all();
  drain();
  std::unique_lock lock(mutex_);
  done_.wait(lock, [&] { return finished_ == count_; });
  job_ = nullptr;
}

}  // namespace cv_messages::detail
