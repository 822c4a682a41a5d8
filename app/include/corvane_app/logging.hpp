// The log file `corvane.log`: the program's only diagnostic record.
//
// One line per event: "{time} {level} {area}: {message}" and a line feed, the
// time in UTC with whole seconds ("2026-01-02T03:04:05Z"), the level "INFO",
// "ERROR" or "PANIC", the area a short label ("startup", "settings", or the
// name of the command that logs), line breaks in the message turned into
// spaces. Once the file is larger than 5 MiB it is moved aside to
// `corvane.log.1` (replacing an older backup) before the next line.
//
// The log path is set once, by `init` in the setup hook; until then, and for the
// whole run when the log folder cannot be made, every line is dropped. Logging
// never fails an operation: every error of the file itself is ignored. Any
// thread may log; one process-wide lock serialises the size test, the rotation
// and the append, so two callers never rotate twice in a row. A thread may
// go on logging while the process exits (a clean-up left blocked in a folder
// that does not answer): what logging holds is never destroyed. The file is
// created 0600 and its folder 0700, since lines hold paths and names.
//
// Panics (an exception escaping a worker or a command, or std::terminate) are
// reported through the panic hook: `init` installs one that logs the panic at
// "PANIC" under the area "panic" and then calls the hook it replaced, whose
// default writes the report to standard error.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cv_core {
class UtcInstant;
}

namespace corvane_app {
class Platform;
}

namespace corvane_app::logging {

inline constexpr std::string_view kLogFileName = "corvane.log";
// A file of exactly this size is still appended to; one byte more rotates it.
inline constexpr std::uintmax_t kRotateAboveBytes = 5 * 1024 * 1024;

// Resolves the app log folder, creates it, sets the log path to `corvane.log`
// in it (the first value stays if it was already set), and installs the panic
// hook and a terminate handler. A folder that cannot be found or made leaves
// logging off.
void init(const Platform& platform);

// Appends one line to the log. Never fails, never throws.
void write(std::string_view level, std::string_view area, std::string_view message) noexcept;

// The log path once `init` has set it.
std::optional<std::filesystem::path> log_path();

// The pieces of `write`, for the tests of the file format.
std::string clean_message(std::string_view message);
std::string format_line(const cv_core::UtcInstant& time, std::string_view level,
                        std::string_view area, std::string_view message);
// Rotates `file` when it is larger than the limit, then appends `line`, under
// the process-wide log lock. Errors are ignored.
void append_line(const std::filesystem::path& file, std::string_view line);

// --- Panics ---

struct PanicInfo {
  std::string location;  // where it happened: "command open_folder", "terminate"
  std::string payload;   // what was thrown, or why the program stopped
};

// The two-line description: "panicked at {location}:\n{payload}".
std::string describe(const PanicInfo& info);

using PanicHook = std::function<void(const PanicInfo&)>;
// Replaces the panic hook and returns the one it replaces (the default hook
// writes the description to standard error).
PanicHook set_panic_hook(PanicHook hook);
// Reports a panic through the installed hook. Never throws.
void report_panic(std::string location, std::string payload);
// The payload text of the exception being handled; call inside a catch block.
std::string current_exception_payload();

// --- Test seam ---

struct CapturedLine {
  std::string level;
  std::string area;
  std::string message;  // as cleaned for the file
  friend bool operator==(const CapturedLine&, const CapturedLine&) = default;
};

// While alive, every line given to `write` is also recorded here, whether or not
// a log path is set. For tests; captures nest, each recording every line
// written while it lives.
class Capture {
 public:
  Capture();
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  std::vector<CapturedLine> lines() const;
  // The lines of one area.
  std::vector<CapturedLine> lines(std::string_view area) const;

 private:
  std::unique_ptr<std::vector<CapturedLine>> lines_;
};

}  // namespace corvane_app::logging
