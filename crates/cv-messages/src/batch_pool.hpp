// A few threads that run one job over the indexes of a batch, for the work of
// a read that needs nothing but its own input (decoding message bodies).
//
// `run` hands the indexes out one by one to the workers and to the calling
// thread, and returns once every index is done; the job must be safe to call
// from several threads at once. The pool belongs to one read on one thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace cv_messages::detail {

class BatchPool {
 public:
  // `workers` threads beside the caller (0: the caller does everything).
  explicit BatchPool(unsigned workers);
  ~BatchPool();
  BatchPool(const BatchPool&) = delete;
  BatchPool& operator=(const BatchPool&) = delete;

  void run(size_t count, const std::function<void(size_t)>& job);

  // Workers for a read in this process: one less than the CPUs it may use,
  // at most 7.
  static unsigned default_workers();

 private:
  void work();
  // Runs indexes of the current batch until none is left.
  void drain();

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::function<void(size_t)>* job_ = nullptr;
  size_t count_ = 0;
  size_t next_ = 0;      // next index to hand out
  size_t finished_ = 0;  // indexes done
  size_t generation_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace cv_messages::detail
