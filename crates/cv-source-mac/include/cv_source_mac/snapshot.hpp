// The private snapshot: a consistent copy of the live Messages database made
// with SQLite's online backup while the Messages app may keep writing.
//
// `snapshot` refuses destinations that could touch the source or its sidecar
// files, or that lie inside the Messages folder; copies into "{destination}
// .partial" and only then replaces the destination; switches the copy to a
// rollback journal so it is one self-contained file; and fingerprints it.
// The copy holds the user's whole message history, so its files are created
// readable by their owner only (0600); the caller creates the folder (0700).
//
// It blocks until done and runs on one thread; the clock and the limits are
// injectable so that pauses, busy waits and restarts can be tested quickly.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "cv_core/instant.hpp"
#include "cv_model/archive.hpp"
#include "cv_source_mac/location.hpp"

namespace cv_source_mac {

inline constexpr std::string_view PARTIAL_SUFFIX = ".partial";

// The timing rules of the copy.
struct SnapshotLimits {
  // 4096 pages (16 MiB at 4 KiB pages) hold the source's read lock for a few
  // milliseconds per step, yet a million-message database takes only a few
  // dozen steps and pauses, where small steps spent a third of the copy
  // sleeping between them.
  int pages_per_step = 4096;
  std::chrono::milliseconds step_pause{5};
  // Restarts of the backup (the source changed) after which every step copies
  // all remaining pages at once.
  int restart_limit = 3;
  // How long uninterrupted "busy" or "locked" answers are retried.
  std::chrono::milliseconds busy_limit{30000};
  // SQLite's wait on a lock inside one step, for both connections.
  int busy_timeout_ms = kBusyTimeoutMs;
};

// Time as the copy sees it.
class SnapshotClock {
 public:
  virtual ~SnapshotClock() = default;
  virtual std::chrono::steady_clock::time_point monotonic_now() = 0;
  virtual cv_core::UtcInstant utc_now() = 0;
  virtual void sleep(std::chrono::milliseconds duration) = 0;
};
// The real clocks and sleeps.
SnapshotClock& system_snapshot_clock();

struct SnapshotOptions {
  // The home folder whose "Library/Messages" is refused as a destination;
  // `home_dir()` when absent.
  std::optional<std::filesystem::path> home;
  SnapshotLimits limits;
  SnapshotClock* clock = nullptr;  // the system clock when null
};

Result<cv_model::SourceInfo> snapshot(const std::filesystem::path& source,
                                      const std::filesystem::path& destination,
                                      const SnapshotOptions& options = {});

// SHA-256 of a file's contents as 64 lowercase hex digits, read in one pass
// with a 64 KiB buffer.
Result<std::string> sha256_file(const std::filesystem::path& path);

}  // namespace cv_source_mac
