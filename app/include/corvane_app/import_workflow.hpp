// Reading the Messages database into a new `Loaded`: the import and refresh
// commands and the routine they share.
//
// `import` probes the database, copies it to the private snapshot
// (`snapshots/current.db` in the app data folder, a folder only the user can
// open), reads the copy with the archive reader and summarises it, announcing
// the phases "snapshot", "read" and "index". Only after a complete success do
// the commands publish the new archive; a failure leaves the previous one
// current. `import_lock` serialises imports, refreshes and Contacts names;
// a refresh also takes `export_lock` first, so it never replaces the archive
// while an export is writing.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "corvane_app/loaded.hpp"
#include "corvane_app/message_workflows.hpp"

namespace corvane_app {
class Platform;
}

namespace corvane_app::import {

struct Plan {
  std::filesystem::path db_path;
  std::filesystem::path snapshot_path;
  // The app's data folder, where exports record the folders they write in.
  std::optional<std::filesystem::path> data_dir;
  std::string timezone;
  std::optional<std::filesystem::path> home_override;  // always empty here
  std::optional<std::filesystem::path> chosen_folder;
};

using Progress = std::function<void(std::string_view phase)>;

inline constexpr std::string_view kNoMessagesSentence =
    "No messages were found on this Mac. Messages may not have been set up here yet.";
inline constexpr std::string_view kNoAccessSentence =
    "Corvane can't read Messages yet. Turn on Full Disk Access for Corvane in System Settings, "
    "then come back.";
inline constexpr std::string_view kNoCopySentence =
    "Corvane couldn't make its private copy of your messages. Check that this Mac has free "
    "space, then try again.";
inline constexpr std::string_view kNotReadSentence =
    "Corvane couldn't read your messages. Quit and reopen Corvane, then try again.";

AppResult<Loaded> import(const Plan& plan, const Progress& progress, const ArchiveReader& reader);

// The system's IANA zone when the zone database knows it, else "UTC".
std::string system_zone_name(const Platform& platform);

// Whether the zone database knows this exact name.
bool known_zone(std::string_view name);

}  // namespace corvane_app::import

namespace corvane_app::commands {

AppResult<api::ImportSummary> import_messages(App& app, const WorkflowHooks& hooks,
                                              MonotonicInstant requested_at);
AppResult<api::RefreshResult> refresh_messages(App& app, const WorkflowHooks& hooks,
                                               MonotonicInstant requested_at);

}  // namespace corvane_app::commands
