#include "corvane_app/logging.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <mutex>
#include <typeinfo>

#include "corvane_app/platform.hpp"
#include "cv_core/instant.hpp"
#include "fs_util.hpp"

namespace corvane_app::logging {

namespace fs = std::filesystem;

namespace {

// Everything a line's writer reads lives on the heap and is never destroyed:
// a clean-up thread blocked in a hung folder may log after the process began
// to exit, when function-local statics are already gone, and quitting must not
// wait for such a thread.

// Guards the log path.
std::mutex& path_mutex() {
  static auto* m = new std::mutex;
  return *m;
}
std::optional<fs::path>& path_slot() {
  static auto* p = new std::optional<fs::path>;
  return *p;
}

// Serialises the size test, the rotation and the append of every line.
std::mutex& file_mutex() {
  static auto* m = new std::mutex;
  return *m;
}

std::mutex& capture_mutex() {
  static auto* m = new std::mutex;
  return *m;
}
// The live captures, innermost last; each records every line.
std::vector<std::vector<CapturedLine>*>& captures() {
  static auto* live = new std::vector<std::vector<CapturedLine>*>;
  return *live;
}

std::mutex& hook_mutex() {
  static auto* m = new std::mutex;
  return *m;
}

void default_hook(const PanicInfo& info) {
  std::string text = "corvane: " + describe(info) + "\n";
  // One write call, so that reports from two threads do not interleave.
  ssize_t ignored = ::write(STDERR_FILENO, text.data(), text.size());
  (void)ignored;
}

PanicHook& hook_slot() {
  static auto* hook = new PanicHook(default_hook);
  return *hook;
}

std::terminate_handler g_previous_terminate = nullptr;

[[noreturn]] void on_terminate() {
  std::string payload = "std::terminate called";
  if (std::exception_ptr ex = std::current_exception()) {
    try {
      std::rethrow_exception(ex);
    } catch (...) {
      payload = "uncaught exception: " + current_exception_payload();
    }
  }
  report_panic("terminate", payload);
  if (g_previous_terminate) g_previous_terminate();
  std::abort();
}

}  // namespace

std::optional<fs::path> log_path() {
  std::lock_guard lock(path_mutex());
  return path_slot();
}

void init(const Platform& platform) {
  auto dir = platform.app_log_dir();
  if (dir.ok() && detail::make_dirs(*dir, 0700) == 0) {
    std::lock_guard lock(path_mutex());
    if (!path_slot()) path_slot() = *dir / kLogFileName;
  }
  // Log every panic, then let the hook we replace report it as before.
  static std::once_flag hooks_installed;
  std::call_once(hooks_installed, [] {
    auto previous = std::make_shared<PanicHook>();
    *previous = set_panic_hook([previous](const PanicInfo& info) {
      write("PANIC", "panic", describe(info));
      if (*previous) (*previous)(info);
    });
    g_previous_terminate = std::set_terminate(on_terminate);
  });
}

std::string clean_message(std::string_view message) {
  std::string out(message);
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

std::string format_line(const cv_core::UtcInstant& time, std::string_view level,
                        std::string_view area, std::string_view message) {
  return fmt::format("{} {} {}: {}\n", time.rfc3339(cv_core::UtcInstant::Fraction::None), level,
                     area, clean_message(message));
}

void append_line(const fs::path& file, std::string_view line) {
  std::lock_guard lock(file_mutex());
  struct stat st {};
  if (::stat(file.c_str(), &st) == 0 &&
      static_cast<std::uintmax_t>(st.st_size) > kRotateAboveBytes) {
    fs::path backup = file;
    backup += ".1";
    (void)::rename(file.c_str(), backup.c_str());
  }
  int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  size_t done = 0;
  while (done < line.size()) {
    ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

void write(std::string_view level, std::string_view area, std::string_view message) noexcept {
  try {
    {
      std::lock_guard lock(capture_mutex());
      auto& live = captures();
      if (!live.empty()) {
        CapturedLine line{std::string(level), std::string(area), clean_message(message)};
        for (auto* lines : live) lines->push_back(line);
      }
    }
    auto file = log_path();
    if (!file) return;
    append_line(*file, format_line(cv_core::UtcInstant::now(), level, area, message));
  } catch (...) {
    // Out of memory while formatting: the line is lost, as any failed write.
  }
}

std::string describe(const PanicInfo& info) {
  return fmt::format("panicked at {}:\n{}", info.location, info.payload);
}

PanicHook set_panic_hook(PanicHook hook) {
  std::lock_guard lock(hook_mutex());
  PanicHook previous = std::move(hook_slot());
  hook_slot() = std::move(hook);
  return previous;
}

void report_panic(std::string location, std::string payload) {
  try {
    PanicHook hook;
    {
      std::lock_guard lock(hook_mutex());
      hook = hook_slot();
    }
    if (hook) hook(PanicInfo{std::move(location), std::move(payload)});
  } catch (...) {
    // A hook that throws must not turn one panic into a crash.
  }
}

std::string current_exception_payload() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (const std::string& s) {
    return s;
  } catch (const char* s) {
    return s ? s : "(null)";
  } catch (...) {
    return "unknown exception";
  }
}

Capture::Capture() : lines_(std::make_unique<std::vector<CapturedLine>>()) {
  std::lock_guard lock(capture_mutex());
  captures().push_back(lines_.get());
}

Capture::~Capture() {
  std::lock_guard lock(capture_mutex());
  std::erase(captures(), lines_.get());
}

std::vector<CapturedLine> Capture::lines() const {
  std::lock_guard lock(capture_mutex());
  return *lines_;
}

std::vector<CapturedLine> Capture::lines(std::string_view area) const {
  std::vector<CapturedLine> out;
  for (auto& l : lines())
    if (l.area == area) out.push_back(l);
  return out;
}

}  // namespace corvane_app::logging
