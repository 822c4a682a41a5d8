// The app data folder and the removal of the private copy.
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>

#include "corvane_app/app.hpp"
#include "corvane_app/commands.hpp"
#include "corvane_app/import.hpp"
#include "corvane_app/logging.hpp"
#include "corvane_app/platform.hpp"
#include "cv_core/os_error.hpp"

namespace corvane_app {

namespace fs = std::filesystem;

// Tries the base name with each suffix and counts the files that were really unlinked. A missing
// file is no error, so a repeated call succeeds with 0. The first other failure ends the loop,
// which leaves the remaining suffixes untried and drops the count.
cv_core::Result<uint64_t, std::string> import::remove_snapshot(const fs::path& data_dir) {
  std::string base = (data_dir / kSnapshotFolder / kSnapshotBase).native();
  uint64_t removed = 0;
  for (std::string_view suffix : kSnapshotSuffixes) {
    std::string file = base + std::string(suffix);
    if (::unlink(file.c_str()) == 0) {
      ++removed;
    } else if (errno != ENOENT) {
      return corvane_app::fail_text(cv_core::os_error_text(errno));
    }
  }
  return removed;
}

namespace commands {

AppResult<fs::path> data_dir(App& app) {
  auto dir = app.platform.app_data_dir();
  if (!dir.ok()) return cv_core::fail(AppError::generic("no app data folder: " + dir.error()));
  return *dir;
}

// Returns nothing: a failure goes to the log under `reason`, and a caller such as relaunch_app
// carries on either way. When no file was there to remove, the log stays silent.
void remove_snapshot(App& app, std::string_view reason) {
  auto dir = data_dir(app);
  if (!dir.ok()) {
    logging::write("ERROR", reason, dir.error().detail);
    return;
  }
  auto removed = import::remove_snapshot(*dir);
  if (!removed.ok()) {
    logging::write("ERROR", reason, "removing the private copy: " + removed.error());
  } else if (*removed > 0) {
    logging::write("INFO", reason, fmt::format("removed the private copy ({} files)", *removed));
  }
}

}  // namespace commands
}  // namespace corvane_app
