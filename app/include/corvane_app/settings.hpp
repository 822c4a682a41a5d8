// The settings file `settings.json` in the app data folder.
//
// It keeps a few choices across launches: `sourceFolder` (the Messages folder
// the user chose), `contactsNames` (apply Contacts names after every import)
// and `onboarding` (the front end's onboarding state). In memory the settings
// are one JSON object ordered by key bytes; keys the application does not know
// are kept and written back unchanged.
//
// The file is pretty-printed JSON with two-space indentation and a final line
// feed. Writing goes through `settings.json.tmp`, which is flushed to disk,
// renamed over `settings.json`, and then the folder is flushed too, so that a
// crash leaves either the old file or the new one, never an empty one.
//
// Callers hold `AppState::settings_lock` around every read and every
// read-modify-write; these functions take no lock themselves.
#pragma once

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "cv_core/result.hpp"

namespace corvane_app::settings {

inline constexpr const char* kFileName = "settings.json";
inline constexpr const char* kTempFileName = "settings.json.tmp";

inline constexpr const char* kSourceFolderKey = "sourceFolder";
inline constexpr const char* kContactsNamesKey = "contactsNames";
inline constexpr const char* kOnboardingKey = "onboarding";

// The settings object of the data folder. Never fails: a missing file gives an
// empty object silently; an unreadable, damaged or non-object file gives an
// empty object and one "ERROR" line under "settings".
nlohmann::json read(const std::filesystem::path& data_dir);

// Replaces the file with `object` (which must be a JSON object). Fails with
// the operating system's error text of the first step that failed; the old
// file stays unless the rename succeeded.
cv_core::Result<void, std::string> write(const std::filesystem::path& data_dir,
                                         const nlohmann::json& object);

// The text that `write` puts in the file.
std::string serialize(const nlohmann::json& object);

// The remembered Messages folder: `sourceFolder` when it is a non-empty
// string beginning with "/". Whether the folder exists is not tested.
std::optional<std::filesystem::path> source_folder(const std::filesystem::path& data_dir);

}  // namespace corvane_app::settings
