// What the operating system gives the application, behind one small interface.
//
// The back end was designed against a Mac: an app data folder and a log folder
// named after the bundle identifier, `/usr/bin/open` for folders and System
// Settings panes, the `.app` bundle the program runs from, the system's time
// zone. `Platform` is that list of facilities; `linux_platform()` is our own
// implementation on Linux (XDG folders, `xdg-open` through `posix_spawn`,
// `/proc/self/exe`), and the tests swap in a fake that records the calls.
//
// Every method may be called from any thread. Folder lookups fail with a text
// that says why (no home folder known); they never create anything.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "cv_core/result.hpp"

namespace corvane_app {

// The bundle identifier, chosen once: it names the app data and log folders.
inline constexpr std::string_view kBundleIdentifier = "app.corvane.Corvane";
// The identifier that earlier versions used; their data folder is only cleaned.
inline constexpr std::string_view kFormerBundleIdentifier = "com.corvane.desktop";

// How a child program ended, once it was started and waited for.
struct ExitStatus {
  bool success = false;  // a normal exit with code 0
  // The status in words: "exit status: 1", "signal: 9 (SIGKILL)".
  std::string text;
};

// A child's outcome, or the operating system's error text when it could not be
// started or waited for.
using SpawnResult = cv_core::Result<ExitStatus, std::string>;

class Platform {
 public:
  virtual ~Platform() = default;

  // The application's own data folder (settings, the private copy).
  virtual cv_core::Result<std::filesystem::path, std::string> app_data_dir() const = 0;
  // The folder of the log file.
  virtual cv_core::Result<std::filesystem::path, std::string> app_log_dir() const = 0;
  // The user's home folder: HOME when set and not empty, else the account's.
  virtual cv_core::Result<std::filesystem::path, std::string> home_dir() const = 0;
  // The folder "Desktop" in the home folder; whether it exists is not checked.
  virtual cv_core::Result<std::filesystem::path, std::string> desktop_dir() const = 0;
  // The Messages database that is read when the user chose no other folder.
  virtual std::filesystem::path default_messages_db() const = 0;

  // Opens a folder or a URL with the system's opener and waits for it to end.
  virtual SpawnResult open(const std::string& target) = 0;
  // The path of the running executable, as the system reports it.
  virtual std::optional<std::filesystem::path> current_exe() const = 0;
  // Starts a new instance of the application from its bundle; the outcome
  // says whether the launcher succeeded, not how the new instance fares.
  virtual SpawnResult launch_new_instance(const std::filesystem::path& bundle) = 0;
  // Ends the whole process with `code` after `delay`, from a detached thread,
  // without running static destructors or waiting for the event loop.
  virtual void exit_after(std::chrono::milliseconds delay, int code) = 0;
  // The system's IANA time-zone name ("Europe/Zurich"), when it is known.
  virtual std::optional<std::string> time_zone_name() const = 0;
};

// Where the Linux platform finds its folders and programs. The defaults read
// the process environment; tests give explicit values instead.
struct LinuxPlatformOptions {
  // Overrides of the environment; absent means "read the environment".
  std::optional<std::string> home;
  std::optional<std::string> xdg_data_home;
  std::optional<std::string> xdg_state_home;
  std::optional<std::string> tz;  // the TZ variable
  // Where the system keeps its zone: a file holding the name, and a link into
  // the zoneinfo tree.
  std::filesystem::path timezone_file = "/etc/timezone";
  std::filesystem::path localtime_link = "/etc/localtime";
  // The opener program, looked up in PATH when it has no slash.
  std::string opener = "xdg-open";
};

std::unique_ptr<Platform> linux_platform(LinuxPlatformOptions options = {});

// The wait status of a child in words, as `ExitStatus::text` holds it.
std::string describe_wait_status(int status);

}  // namespace corvane_app
