// The command bodies of the application shell, and the operations they share.
//
// Each body is what one front-end command does once its arguments are read;
// the dispatcher runs it on the thread its kind asks for and turns its result
// into the reply (a failure's detail goes to the log under the command's name,
// its sentence to the front end). Bodies may be called from any thread;
// shared state is reached only through `App::state` and its locks.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "corvane_app/access.hpp"
#include "corvane_app/api.hpp"
#include "corvane_app/error.hpp"

namespace cv_source_mac {
struct Probe;
}

namespace corvane_app {
struct App;
}

namespace corvane_app::commands {

// --- Shared operations ---

// The app data folder; fails with the generic sentence and "no app data folder: {}".
AppResult<std::filesystem::path> data_dir(App& app);

// Deletes the private copy and logs the outcome under the area `reason`
// ("startup", "exit", "relaunch_app"). Never fails.
void remove_snapshot(App& app, std::string_view reason);

// Which database the access checks and the import read.
access::Source reading_source(App& app);

// Probes the source's database, remembers the outcome, logs it when it
// changed, and says whether the database can be read. Never fails.
api::AccessStatus check_access(App& app, std::string_view area);

// "{path}: exists={} readable={}: {error or "readable"}" at "INFO".
void log_probe(std::string_view area, const cv_source_mac::Probe& probe);

// Opens a folder or URL with the system's opener and waits; the failure detail
// ("could not run open: {}", "open exited with {}"), or nothing on success.
std::optional<std::string> open(App& app, const std::string& target);

// --- Command bodies ---

AppResult<void> open_folder(App& app, const std::string& path);
AppResult<void> relaunch_app(App& app);

api::AccessStatus try_access(App& app);
api::AccessStatus probe_access(App& app);
api::AccessStatus set_source_folder(App& app, const std::string& path);
AppResult<std::optional<std::string>> remembered_source_folder(App& app);

AppResult<void> open_access_settings(App& app);
AppResult<void> open_contacts_settings(App& app);
AppResult<std::string> default_output_dir(App& app);

AppResult<std::string> get_onboarding_state(App& app);
AppResult<void> set_onboarding_state(App& app, const std::string& state);

// The synchronous commands.
std::string app_version();
std::string default_messages_dir(App& app);
AppResult<std::string> app_bundle_path(App& app);

}  // namespace corvane_app::commands
