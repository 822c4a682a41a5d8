// Test doubles of the application's surroundings: a platform that records what
// it is asked to do, and an `App` on temporary folders with a dispatcher that
// tests call by command name.
#pragma once

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "corvane_app/app.hpp"
#include "corvane_app/platform.hpp"
#include "corvane_app/runtime.hpp"
#include "corvane_app/shell.hpp"
#include "corvane_app/state.hpp"
#include "corvane_app/workflows.hpp"
#include "cv_testkit/temp_dir.hpp"

namespace corvane_app::testing {

class FakePlatform final : public Platform {
 public:
  explicit FakePlatform(const std::filesystem::path& root);

  // Folders; a set error makes the lookup fail with it.
  std::filesystem::path data_dir, log_dir, home;
  std::optional<std::string> data_error, log_error, home_error;
  std::filesystem::path messages_db;
  std::optional<std::filesystem::path> exe;
  SpawnResult open_result = ExitStatus{true, "exit status: 0"};
  SpawnResult launch_result = ExitStatus{true, "exit status: 0"};

  // What was asked.
  std::vector<std::string> opened() const;
  std::vector<std::filesystem::path> launched() const;
  std::vector<std::pair<std::chrono::milliseconds, int>> exits() const;

  cv_core::Result<std::filesystem::path, std::string> app_data_dir() const override;
  cv_core::Result<std::filesystem::path, std::string> app_log_dir() const override;
  cv_core::Result<std::filesystem::path, std::string> home_dir() const override;
  cv_core::Result<std::filesystem::path, std::string> desktop_dir() const override;
  std::filesystem::path default_messages_db() const override { return messages_db; }
  SpawnResult open(const std::string& target) override;
  std::optional<std::filesystem::path> current_exe() const override { return exe; }
  SpawnResult launch_new_instance(const std::filesystem::path& bundle) override;
  void exit_after(std::chrono::milliseconds delay, int code) override;
  std::optional<std::string> time_zone_name() const override { return "Europe/Zurich"; }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> opened_;
  std::vector<std::filesystem::path> launched_;
  std::vector<std::pair<std::chrono::milliseconds, int>> exits_;
};

// The answer to one call.
struct Answer {
  bool handled = false;
  bool resolved = false;  // false: rejected
  std::string json;       // the result, or the rejection as a JSON string
};

// A reply that hands its one answer to a future, and counts extra answers.
class RecordingReply final : public Reply {
 public:
  void resolve(std::string json) override { settle(true, std::move(json)); }
  void reject(std::string json) override { settle(false, std::move(json)); }
  std::future<Answer> future() { return promise_.get_future(); }
  int answers() const { return answers_; }

 private:
  void settle(bool ok, std::string json);
  std::mutex mutex_;
  std::promise<Answer> promise_;
  int answers_ = 0;
};

// A whole application on temporary folders: HOME, data and log folders all
// live under one TempDir.
class TestApp {
 public:
  explicit TestApp(std::unique_ptr<Workflows> workflows = pending_workflows());
  ~TestApp();

  // Calls the dispatcher and waits for the answer.
  Answer call(const std::string& command, const std::string& args = "{}");

  cv_testkit::TempDir root;
  FakePlatform platform;
  AppState state;
  std::unique_ptr<Workflows> workflows;
  runtime::Runtime runtime;
  App app;
};

// The JSON string of a text, for comparing with answers.
std::string js(const std::string& text);

}  // namespace corvane_app::testing
