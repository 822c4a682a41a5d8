// The private snapshot: a consistent copy of the live Messages database made
// with SQLite's online backup while the Messages app may keep writing.
//
// Every copy is a state that some transaction produced. A database that a
// writer holds (its "-wal" and "-shm" are there) is read where it lies, and
// the backup starts over whenever it changes. One that no writer holds is
// first copied privately, file by file, and that copy is kept only when the
// source shows no change from before it began to after it ended; otherwise it
// is made again, a few times, before the copy gives up as busy. Nothing in the
// Messages folder is created, written or deleted on any of these paths.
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
#include <functional>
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
  // Private copies of a source no writer held, made in all before giving up
  // as busy when the source changed during each, and the pause between two.
  // A writer that opens the database usually stays, and the next look finds
  // it holding the database, which is then read where it lies.
  int copy_attempts = 4;
  std::chrono::milliseconds copy_retry_pause{100};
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
  // Runs each time part of the live source has been read and more remains:
  // after each block of a private copy and after each backup step taken from
  // the source where it lies. Lets a test change the source at a chosen point.
  std::function<void()> on_source_read;
};

Result<cv_model::SourceInfo> snapshot(const std::filesystem::path& source,
                                      const std::filesystem::path& destination,
                                      const SnapshotOptions& options = {});

// SHA-256 of a file's contents as 64 lowercase hex digits, read in one pass
// with a 64 KiB buffer.
Result<std::string> sha256_file(const std::filesystem::path& path);

}  // namespace cv_source_mac
