/*
 * Replaces the operating system and the front end for app tests. FakePlatform answers path queries
 * with folders under one test root, or with an injected error, and records opens, launches and
 * exits under a mutex instead of carrying them out. TestApp ties state, platform, runtime and
 * workflows into one app, and its call dispatches a command and blocks until the RecordingReply is
 * settled.
 */
#include <gtest/gtest.h>

#include "corvane_app/api.hpp"
#include "corvane_app/dispatcher.hpp"
#include "test_app.hpp"

namespace corvane_app::testing {

namespace fs = std::filesystem;

FakePlatform::FakePlatform(const fs::path& root)
    : data_dir(root / "home/.local/share" / kBundleIdentifier),
      log_dir(root / "home/.local/state" / kBundleIdentifier),
      home(root / "home"),
      messages_db(root / "home/Library/Messages/chat.db") {}

std::vector<std::string> FakePlatform::opened() const {
  std::lock_guard lock(mutex_);
  return opened_;
}
std::vector<fs::path> FakePlatform::launched() const {
  std::lock_guard lock(mutex_);
  return launched_;
}
std::vector<std::pair<std::chrono::milliseconds, int>> FakePlatform::exits() const {
  std::lock_guard lock(mutex_);
  return exits_;
}

cv_core::Result<fs::path, std::string> FakePlatform::app_data_dir() const {
  if (data_error) return corvane_app::fail_text(*data_error);
  return data_dir;
}
cv_core::Result<fs::path, std::string> FakePlatform::app_log_dir() const {
  if (log_error) return corvane_app::fail_text(*log_error);
  return log_dir;
}
cv_core::Result<fs::path, std::string> FakePlatform::home_dir() const {
  if (home_error) return corvane_app::fail_text(*home_error);
  return home;
}
cv_core::Result<fs::path, std::string> FakePlatform::desktop_dir() const {
  // The desktop lies below home, so an injected home error fails this query too.
  if (home_error) return corvane_app::fail_text(*home_error);
  return home / "Desktop";
}
SpawnResult FakePlatform::open(const std::string& target) {
  std::lock_guard lock(mutex_);
  opened_.push_back(target);
  return open_result;
}
SpawnResult FakePlatform::launch_new_instance(const fs::path& bundle) {
  std::lock_guard lock(mutex_);
  launched_.push_back(bundle);
  return launch_result;
}
void FakePlatform::exit_after(std::chrono::milliseconds delay, int code) {
  std::lock_guard lock(mutex_);
  exits_.emplace_back(delay, code);
}

void RecordingReply::settle(bool ok, std::string json) {
  std::lock_guard lock(mutex_);
  // The first answer fulfils the promise. A second set_value would throw, so later answers are
  // just counted.
  if (answers_++ == 0) promise_.set_value(Answer{true, ok, std::move(json)});
}

TestApp::TestApp(std::unique_ptr<Workflows> w)
    : root("corvane-app"),
      platform(root.path()),
      workflows(std::move(w)),
      runtime(runtime::Runtime::Options{2, 4, 1024 * 1024}),
      app{state, platform, runtime, *workflows} {
  fs::create_directories(platform.home);
}

// Shutting down in the destructor body stops the runtime while the members its tasks may use still
// exist.
TestApp::~TestApp() { runtime.shutdown(); }

Answer TestApp::call(const std::string& command, const std::string& args) {
  auto reply = std::make_shared<RecordingReply>();
  auto future = reply->future();
  // A command that dispatch turns down gives a default Answer at once, since nothing would settle
  // the future.
  if (!dispatch(app, command, args, reply)) return Answer{};
  // The limit turns a command that never answers into a failure naming it, instead of a hung test
  // run.
  if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << command << " was not answered";
    return Answer{true, false, "<no answer>"};
  }
  return future.get();
}

std::string js(const std::string& text) { return api::json_string(text); }

}  // namespace corvane_app::testing
