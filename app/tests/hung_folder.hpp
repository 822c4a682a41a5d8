// A recorded output folder that stops answering, as a network share that
// hangs: the clean-up's thread for it blocks before it asks anything of the
// folder, until this value goes.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>

#include "corvane_app/export.hpp"

namespace corvane_app::testing {

class HungFolder {
 public:
  explicit HungFolder(std::filesystem::path root) : gate_(std::make_shared<Gate>()) {
    // The hook keeps the gate alive for threads that outlive this value.
    export_::set_pending_sweep_hook([gate = gate_, root = std::move(root)](
                                        const std::filesystem::path& folder) {
      if (folder != root) return;
      std::unique_lock lock(gate->m);
      ++gate->reached;
      gate->cv.wait(lock, [&] { return gate->open; });
    });
  }
  HungFolder(const HungFolder&) = delete;
  HungFolder& operator=(const HungFolder&) = delete;
  ~HungFolder() { release(); }

  // The folder answers again; the hook is taken away.
  void release() {
    export_::set_pending_sweep_hook({});
    std::lock_guard lock(gate_->m);
    gate_->open = true;
    gate_->cv.notify_all();
  }

  // How many threads have reached the folder.
  int reached() const {
    std::lock_guard lock(gate_->m);
    return gate_->reached;
  }

 private:
  struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    int reached = 0;
  };
  std::shared_ptr<Gate> gate_;
};

}  // namespace corvane_app::testing
