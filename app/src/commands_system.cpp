// Commands that act outside the window: opening folders and System Settings
// panes, relaunching, and proposing the output folder.
#include <fmt/format.h>

#include <chrono>

#include "corvane_app/app.hpp"
#include "corvane_app/commands.hpp"
#include "corvane_app/logging.hpp"
#include "corvane_app/platform.hpp"
#include "corvane_app/state.hpp"
#include "fs_util.hpp"

namespace corvane_app::commands {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kFolderNotOpened =
    "The folder couldn't be opened. You can find it in Finder.";
constexpr std::string_view kAccessPane =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles";
constexpr std::string_view kContactsPane =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_Contacts";
constexpr std::chrono::milliseconds kRelaunchDelay{300};

}  // namespace

// The result is inverted compared with a bool: empty means success, and text gives the cause of
// failure. A command that could not be run and one that ran but reported failure get different
// texts.
std::optional<std::string> open(App& app, const std::string& target) {
  SpawnResult outcome = app.platform.open(target);
  if (!outcome.ok()) return "could not run open: " + outcome.error();
  if (!outcome->success) return "open exited with " + outcome->text;
  return std::nullopt;
}

AppResult<void> open_folder(App& app, const std::string& path) {
  // Only folders this run exported: the front end must not be able to make us
  // open arbitrary locations.
  bool exported = false;
  {
    // The lock covers the comparison alone. It is released before the directory check and the open
    // call below, so neither of them holds up other users of the list.
    std::lock_guard lock(app.state.export_folders_mutex);
    for (const auto& folder : app.state.export_folders) {
      if (detail::same_components(folder, fs::path(path))) {
        exported = true;
        break;
      }
    }
  }
  // The directory test is still needed for a folder on the list, which may have been deleted or
  // moved since its export. It comes last, so a path that was not exported never gets that far.
  if (!exported || path.empty() || !detail::is_directory(path)) {
    return cv_core::fail(AppError(
        kFolderNotOpened, fmt::format("refused to open {}: not a folder this session exported",
                                      detail::quoted(path))));
  }
  if (auto failure = open(app, path)) return cv_core::fail(AppError(kFolderNotOpened, *failure));
  return {};
}

// The bundle is looked up first, so a copy running outside a bundle fails before anything is
// deleted. The private copy goes before the launch, because removing it afterwards could take
// files the new instance had begun to use. If the launch then fails, this instance keeps running.
AppResult<void> relaunch_app(App& app) {
  auto bundle = access::running_bundle(app.platform);
  if (!bundle)
    return cv_core::fail(
        AppError::generic("relaunch: this copy is not running from an .app bundle"));
  remove_snapshot(app, "relaunch_app");
  SpawnResult outcome = app.platform.launch_new_instance(*bundle);
  if (!outcome.ok())
    return cv_core::fail(AppError::generic("relaunch: could not run open: " + outcome.error()));
  if (!outcome->success) {
    return cv_core::fail(AppError::generic(fmt::format(
        "relaunch: open -n {} exited with {}", detail::lossy_text(*bundle), outcome->text)));
  }
  logging::write(
      "INFO", "relaunch_app",
      fmt::format("opened a new copy of {}; this one exits", detail::lossy_text(*bundle)));
  // Comes after every error return, so this process is told to exit only once the new instance has
  // been opened.
  app.platform.exit_after(kRelaunchDelay, 0);
  return {};
}

// Calls open directly: the target is a constant and not a path from the front end, so the
// exported-folder check of open_folder has no part here.
AppResult<void> open_access_settings(App& app) {
  if (auto failure = open(app, std::string(kAccessPane))) {
    return cv_core::fail(
        AppError("System Settings couldn't be opened. Open it from the Apple menu, then go to "
                 "Privacy & Security and "
                 "Full Disk Access.",
                 *failure));
  }
  return {};
}

AppResult<void> open_contacts_settings(App& app) {
  if (auto failure = open(app, std::string(kContactsPane))) {
    return cv_core::fail(
        AppError("System Settings couldn't be opened. Open it from the Apple menu, then go to "
                 "Privacy & Security and "
                 "Contacts.",
                 *failure));
  }
  return {};
}

// The Desktop comes first and the home folder second. If both lookups fail, the error carries the
// cause from the home lookup; the Desktop error is dropped.
AppResult<std::string> default_output_dir(App& app) {
  auto desktop = app.platform.desktop_dir();
  if (desktop.ok()) return detail::lossy_text(*desktop);
  auto home = app.platform.home_dir();
  if (home.ok()) return detail::lossy_text(*home);
  return cv_core::fail(AppError::generic("no Desktop or home folder: " + home.error()));
}

std::string app_version() { return std::string(kAppVersion); }

}  // namespace corvane_app::commands
