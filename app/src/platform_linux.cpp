// The Linux implementation of the platform layer.
//
// Folders follow the XDG base directories, each named after the bundle
// identifier: the data folder under $XDG_DATA_HOME (default
// ~/.local/share), the log folder under $XDG_STATE_HOME (default
// ~/.local/state). Folders and URLs are opened with `xdg-open`, started with
// posix_spawn (never through a shell, so a path cannot become a command). A
// relaunch starts the running executable again in a session of its own.
#include <fmt/format.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>
#include <vector>

#include "corvane_app/error.hpp"
#include "corvane_app/platform.hpp"
#include "corvane_app/runtime.hpp"
#include "cv_core/os_error.hpp"
#include "cv_source_mac/location.hpp"
#include "fs_util.hpp"

extern char** environ;

namespace corvane_app {

namespace fs = std::filesystem;

std::string describe_wait_status(int status) {
  auto signal_text = [](int sig) {
    const char* abbrev = sigabbrev_np(sig);
    return abbrev ? fmt::format("{} (SIG{})", sig, abbrev) : std::to_string(sig);
  };
  if (WIFEXITED(status)) return fmt::format("exit status: {}", WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    return fmt::format("signal: {}{}", signal_text(WTERMSIG(status)),
                       WCOREDUMP(status) ? " (core dumped)" : "");
  }
  if (WIFSTOPPED(status))
    return fmt::format("stopped (not terminated) by signal: {}", signal_text(WSTOPSIG(status)));
  if (WIFCONTINUED(status)) return "continued (WIFCONTINUED)";
  return fmt::format("unrecognized wait status: {} ({:#x})", status, status);
}

namespace {

std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

// Starts `program` with `args`, inheriting the standard streams. Returns the
// child's pid, or the errno of the failure.
cv_core::Result<pid_t, int> spawn(const std::string& program, const std::vector<std::string>& args,
                                  bool own_session) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  if (own_session) posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  int err = program.find('/') == std::string::npos
                ? posix_spawnp(&pid, program.c_str(), nullptr, &attr, argv.data(), environ)
                : posix_spawn(&pid, program.c_str(), nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (err) return cv_core::fail(err);
  return pid;
}

class LinuxPlatform final : public Platform {
 public:
  explicit LinuxPlatform(LinuxPlatformOptions options) : options_(std::move(options)) {}

  cv_core::Result<fs::path, std::string> home_dir() const override {
    std::optional<std::string> home = options_.home ? options_.home : env("HOME");
    if (home && !home->empty()) return fs::path(*home);
    // HOME unset or empty: the account's home folder from the user database.
    struct passwd pw {};
    struct passwd* found = nullptr;
    std::vector<char> buf(16384);
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
        *found->pw_dir)
      return fs::path(found->pw_dir);
    return corvane_app::fail_text(std::string(
        "the home folder is unknown: HOME is not set and the user database has no entry"));
  }

  cv_core::Result<fs::path, std::string> app_data_dir() const override {
    return base_dir(options_.xdg_data_home ? options_.xdg_data_home : env("XDG_DATA_HOME"),
                    ".local/share");
  }

  cv_core::Result<fs::path, std::string> app_log_dir() const override {
    return base_dir(options_.xdg_state_home ? options_.xdg_state_home : env("XDG_STATE_HOME"),
                    ".local/state");
  }

  cv_core::Result<fs::path, std::string> desktop_dir() const override {
    auto home = home_dir();
    if (!home.ok()) return home;
    return *home / "Desktop";
  }

  fs::path default_messages_db() const override {
    if (options_.home) {
      // An explicit home stands for HOME, with the same fallback when empty.
      auto home = home_dir();
      return cv_source_mac::default_db_path(home.ok() ? *home : fs::path("/"));
    }
    return cv_source_mac::default_db_path();
  }

  SpawnResult open(const std::string& target) override {
    auto pid = spawn(options_.opener, {target}, false);
    if (!pid.ok()) return corvane_app::fail_text(cv_core::os_error_text(pid.error()));
    int status = 0;
    for (;;) {
      if (waitpid(*pid, &status, 0) >= 0) break;
      if (errno != EINTR) return corvane_app::fail_text(cv_core::os_error_text(errno));
    }
    return ExitStatus{WIFEXITED(status) && WEXITSTATUS(status) == 0, describe_wait_status(status)};
  }

  std::optional<fs::path> current_exe() const override {
    std::vector<char> buf(4096);
    for (;;) {
      ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
      if (n < 0) return std::nullopt;
      if (static_cast<size_t>(n) < buf.size())
        return fs::path(std::string(buf.data(), static_cast<size_t>(n)));
      buf.resize(buf.size() * 2);
    }
  }

  SpawnResult launch_new_instance(const fs::path& bundle) override {
    // The new instance is the program that runs now; it outlives this one, so
    // it is not waited for, and it gets a session of its own.
    auto exe = current_exe();
    if (!exe) return corvane_app::fail_text(cv_core::os_error_text(ENOENT));
    (void)bundle;
    auto pid = spawn(exe->string(), {}, true);
    if (!pid.ok()) return corvane_app::fail_text(cv_core::os_error_text(pid.error()));
    return ExitStatus{true, "exit status: 0"};
  }

  void exit_after(std::chrono::milliseconds delay, int code) override {
    auto started = runtime::spawn_detached(256 * 1024, [delay, code] {
      std::this_thread::sleep_for(delay);
      // _exit: static destructors must not run while the window and the
      // worker threads are still live.
      ::_exit(code);
    });
    if (!started.ok()) {
      std::this_thread::sleep_for(delay);
      ::_exit(code);
    }
  }

  std::optional<std::string> time_zone_name() const override {
    // TZ first (":Europe/Zurich" and "Europe/Zurich"; a file path names no zone).
    if (auto tz = options_.tz ? options_.tz : env("TZ")) {
      std::string name = *tz;
      if (!name.empty() && name.front() == ':') name.erase(0, 1);
      if (!name.empty() && name.front() != '/') return name;
    }
    std::string text;
    if (detail::read_file(options_.timezone_file, text) == 0) {
      while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
      if (!text.empty()) return text;
    }
    std::error_code ec;
    fs::path target = fs::read_symlink(options_.localtime_link, ec);
    if (!ec) {
      std::string s = target.string();
      size_t at = s.find("zoneinfo/");
      if (at != std::string::npos && at + 9 < s.size()) return s.substr(at + 9);
    }
    return std::nullopt;
  }

 private:
  cv_core::Result<fs::path, std::string> base_dir(const std::optional<std::string>& xdg,
                                                  const char* fallback) const {
    // The XDG rule: a relative value is invalid and is ignored.
    if (xdg && !xdg->empty() && xdg->front() == '/') return fs::path(*xdg) / kBundleIdentifier;
    auto home = home_dir();
    if (!home.ok()) return home;
    return *home / fallback / kBundleIdentifier;
  }

  LinuxPlatformOptions options_;
};

}  // namespace

std::unique_ptr<Platform> linux_platform(LinuxPlatformOptions options) {
  return std::make_unique<LinuxPlatform>(std::move(options));
}

}  // namespace corvane_app
