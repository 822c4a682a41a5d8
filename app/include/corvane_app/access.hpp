// Paths that decide what the application reads and where it runs from.
//
// The default Messages folder, the test whether a chosen folder is that
// folder, the `.app` bundle of the running program, and `Source`, which names
// the Messages database that the access checks, the import and the refresh
// read. All of them fall back instead of failing.
#pragma once

#include <filesystem>
#include <optional>

namespace corvane_app {
class Platform;
}

namespace corvane_app::access {

// Which Messages database to read.
struct Source {
  // The chat.db to probe and copy: the remembered folder's, or the default one.
  std::filesystem::path db_path;
  // The remembered folder, when it is read and is not the default folder.
  std::optional<std::filesystem::path> chosen_folder;
  // True when `db_path` lies in the remembered folder (also when that folder
  // is the default one): the access sentences then speak of "that folder".
  bool uses_chosen_folder = false;
};

// The folder of the default Messages database (Library/Messages in the home
// folder); the database path itself if it has no parent.
std::filesystem::path default_messages_dir(const Platform& platform);

// Whether two folders are the same after links and relative components are
// resolved; a folder that cannot be resolved is compared as written.
bool is_default_folder(const std::filesystem::path& folder,
                       const std::filesystem::path& default_folder);

// The `.app` bundle that holds an executable at X.app/Contents/MacOS/name
// (the extension "app" in any ASCII case, the other two names exact).
std::optional<std::filesystem::path> bundle_of_executable(const std::filesystem::path& executable);

// The bundle of the running executable (its real path), or nothing.
std::optional<std::filesystem::path> running_bundle(const Platform& platform);

}  // namespace corvane_app::access
