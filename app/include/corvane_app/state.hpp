// The process-wide application state that the commands share.
//
// `corvane_app::main` makes one empty `AppState` and every command reaches it
// through the `App` handle. Each field has a mutex of its own; three mutexes
// carry no data and only order the long operations and the settings file:
//
// - `import_lock`: import, refresh, loading contact names;
// - `export_lock`: export, refresh;
// - `settings_lock`: every read or write of the settings file.
//
// Lock order: `export_lock` before `import_lock`, either before any of the
// other five; `settings_lock` is innermost; no command holds two of the five
// short-held locks (`loaded`, `export_folders`, `last_probe`, `source_folder`,
// `settings_lock`) at once. The locks do not poison: a command that failed by
// an exception released its lock while unwinding, and the next locker uses the
// value as it is. Nothing here is saved; only `source_folder` is loaded at
// start-up, from the settings file.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "corvane_app/runtime.hpp"

namespace corvane_app {

// One read archive with its summary and indexes, built by the message
// workflows; never changed once published.
struct Loaded;

// The outcome of the last access probe; the sentence of a failed probe is not
// kept, so a changed sentence alone does not count as a new outcome.
struct ProbeRecord {
  std::filesystem::path path;
  bool exists = false;
  bool readable = false;
};

class AppState {
 public:
  // A copy of the pointer to the current archive, or null before the first
  // import. Callers use it without holding any lock.
  std::shared_ptr<const Loaded> current() const {
    std::lock_guard lock(loaded_mutex);
    return loaded;
  }

  // Swaps in a completely built archive in one step.
  void publish(std::shared_ptr<const Loaded> next) {
    std::lock_guard lock(loaded_mutex);
    loaded = std::move(next);
  }

  mutable std::mutex loaded_mutex;
  std::shared_ptr<const Loaded> loaded;

  // A command waiting for one of these gives its blocking-pool place away.
  runtime::OperationLock import_lock;
  runtime::OperationLock export_lock;

  // Export folders completed in this run; only grows.
  std::mutex export_folders_mutex;
  std::vector<std::filesystem::path> export_folders;

  std::mutex last_probe_mutex;
  std::optional<ProbeRecord> last_probe;

  // The Messages folder the user chose, as remembered.
  std::mutex source_folder_mutex;
  std::optional<std::filesystem::path> source_folder;

  std::mutex settings_lock;
};

}  // namespace corvane_app
