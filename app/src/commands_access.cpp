// The access checks, the source folder commands and the two synchronous path
// commands.
#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>
#include <nlohmann/json.hpp>

#include "corvane_app/app.hpp"
#include "corvane_app/commands.hpp"
#include "corvane_app/logging.hpp"
#include "corvane_app/platform.hpp"
#include "corvane_app/settings.hpp"
#include "corvane_app/state.hpp"
#include "cv_source_mac/location.hpp"
#include "fs_util.hpp"

namespace corvane_app::commands {

namespace fs = std::filesystem;

namespace {

// check_access picks among these four by two questions: whether the database exists, and whether a
// chosen folder or the default one is being read.
constexpr std::string_view kNoDataHere = "No Messages data was found on this Mac.";
constexpr std::string_view kNoDataThere = "No Messages data was found in that folder.";
constexpr std::string_view kNoAccessHere = "Full Disk Access has not been granted yet.";
constexpr std::string_view kNoAccessThere = "macOS didn't allow reading that folder.";

ProbeRecord record_of(const cv_source_mac::Probe& probe) {
  return ProbeRecord{probe.path, probe.exists, probe.readable};
}

}  // namespace

// Decides on each call which database to read: the remembered folder's chat.db if it is usable,
// otherwise the default one. The folder is copied under its lock, so no file access happens while
// the lock is held.
access::Source reading_source(App& app) {
  std::optional<fs::path> remembered;
  {
    std::lock_guard lock(app.state.source_folder_mutex);
    remembered = app.state.source_folder;
  }
  fs::path default_dir = access::default_messages_dir(app.platform);
  if (remembered) {
    fs::path db = *remembered / "chat.db";
    struct stat st {};
    // A chat.db that can't be examined for lack of permission still counts as usable, so the user
    // hears about missing access instead of being moved to the default folder. If the file is
    // gone, stat fails with ENOENT and the default is used.
    bool usable =
        ::stat(db.c_str(), &st) == 0 ? S_ISREG(st.st_mode) : (errno == EACCES || errno == EPERM);
    if (usable) {
      access::Source source{db, std::nullopt, true};
      // A remembered folder that is the default one leaves chosen_folder empty, although
      // uses_chosen_folder stays true.
      if (!access::is_default_folder(*remembered, default_dir)) source.chosen_folder = *remembered;
      return source;
    }
  }
  return access::Source{default_dir / "chat.db", std::nullopt, false};
}

void log_probe(std::string_view area, const cv_source_mac::Probe& probe) {
  logging::write(
      "INFO", area,
      fmt::format("{}: exists={} readable={}: {}", detail::clipped(detail::lossy_text(probe.path)),
                  probe.exists, probe.readable,
                  probe.message ? *probe.message : std::string("readable")));
}

// Probes the current source, records the result and words it for the page. The log gets a line
// only when existence, readability or path differ from the last probe, so repeated polling doesn't
// fill it.
api::AccessStatus check_access(App& app, std::string_view area) {
  access::Source source = reading_source(app);
  cv_source_mac::Probe probe = cv_source_mac::probe(source.db_path);
  ProbeRecord next = record_of(probe);
  bool changed = true;
  {
    std::lock_guard lock(app.state.last_probe_mutex);
    const auto& old = app.state.last_probe;
    changed = !(old && old->exists == next.exists && old->readable == next.readable &&
                detail::same_components(old->path, next.path));
    // Comparing and replacing under one lock keeps two simultaneous checks from both logging the
    // same change.
    app.state.last_probe = std::move(next);
  }
  if (changed) log_probe(area, probe);
  api::AccessStatus status{probe.exists, probe.readable, std::nullopt};
  if (!probe.readable) {
    if (probe.exists) {
      status.message = std::string(source.uses_chosen_folder ? kNoAccessThere : kNoAccessHere);
    } else {
      status.message = std::string(source.uses_chosen_folder ? kNoDataThere : kNoDataHere);
    }
  }
  return status;
}

api::AccessStatus try_access(App& app) { return check_access(app, "try_access"); }
api::AccessStatus probe_access(App& app) { return check_access(app, "probe_access"); }

// Picks the folder, probes it, and adopts it only if its chat.db is readable. A failure to save
// the choice is logged but not returned, so the folder still applies until the app quits.
api::AccessStatus set_source_folder(App& app, const std::string& path) {
  constexpr std::string_view kArea = "set_source_folder";
  // 1. Choose the folder: a chat.db path stands for the folder that holds it.
  std::optional<fs::path> folder;
  if (!path.empty() && path.front() == '/') {
    fs::path p(path);
    bool dir = detail::is_directory(p);
    // The last component, as written: "…/chat.db/" names the same file.
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    // "/x/chat.db" has 10 characters; the last 8 match and "/x" remains. A directory that is
    // itself named chat.db is taken as the folder.
    bool names_db = trimmed.size() >= 8 && trimmed.compare(trimmed.size() - 8, 8, "/chat.db") == 0;
    if (names_db && !dir) {
      folder = fs::path(trimmed.substr(0, trimmed.size() - 8));
      // "/chat.db" leaves an empty string, which stands for the root.
      if (folder->empty()) folder = fs::path("/");
    } else if (dir) {
      folder = p;
    }
  }
  if (!folder) {
    logging::write("INFO", kArea,
                   fmt::format("{} is not an absolute path to a folder", detail::quoted(path)));
    return {false, false, std::string(kNoDataThere)};
  }

  cv_source_mac::Probe probe = cv_source_mac::probe(*folder / "chat.db");
  {
    std::lock_guard lock(app.state.last_probe_mutex);
    // Recorded even when the folder is then refused, so the next check_access compares its result
    // with this probe.
    app.state.last_probe = record_of(probe);
  }
  log_probe(kArea, probe);
  if (!probe.readable)
    return {probe.exists, false, std::string(probe.exists ? kNoAccessThere : kNoDataThere)};

  if (access::is_default_folder(*folder, access::default_messages_dir(app.platform))) {
    logging::write("INFO", kArea, "the chosen folder is the default Messages folder");
  } else {
    logging::write("INFO", kArea, "reading from " + detail::lossy_text(*folder));
  }

  auto dir = data_dir(app);
  if (!dir.ok()) {
    logging::write("ERROR", kArea, dir.error().detail);
  } else {
    std::optional<std::string> failure;
    {
      std::lock_guard lock(app.state.settings_lock);
      // The path goes into JSON, whose text must be UTF-8, while a Linux file name may hold any
      // bytes but "/" and zero.
      if (!detail::is_valid_utf8(folder->native())) {
        failure = "the folder's name is not valid UTF-8";
      } else {
        // The whole object is read, changed and written back under settings_lock, so other keys
        // survive and a simultaneous onboarding change isn't lost.
        nlohmann::json object = settings::read(*dir);
        object[settings::kSourceFolderKey] = folder->native();
        auto written = settings::write(*dir, object);
        if (!written.ok()) failure = written.error();
      }
    }
    if (failure) {
      AppError error = AppError::generic("saving the chosen folder in settings: " + *failure);
      logging::write("ERROR", kArea, error.detail);
    } else {
      logging::write("INFO", kArea, "remembered for later launches");
    }
  }

  {
    // Reached whether or not saving worked; from here on reading_source considers the new folder.
    std::lock_guard lock(app.state.source_folder_mutex);
    app.state.source_folder = *folder;
  }
  return {probe.exists, true, std::nullopt};
}

// Reads the settings file, not the folder in app.state, so the two can differ after a failed save.
// No stored folder is a successful empty result, while a missing data folder is an error.
AppResult<std::optional<std::string>> remembered_source_folder(App& app) {
  CV_TRY(fs::path dir, data_dir(app));
  std::optional<fs::path> folder;
  {
    std::lock_guard lock(app.state.settings_lock);
    folder = settings::source_folder(dir);
  }
  if (!folder) return std::optional<std::string>();
  return std::optional<std::string>(detail::lossy_text(*folder));
}

std::string default_messages_dir(App& app) {
  return detail::lossy_text(access::default_messages_dir(app.platform));
}

// Fails when the executable isn't at Contents/MacOS inside a folder with the .app extension.
AppResult<std::string> app_bundle_path(App& app) {
  auto bundle = access::running_bundle(app.platform);
  if (!bundle)
    return cv_core::fail(AppError::generic("this copy is not running from an .app bundle"));
  return detail::lossy_text(*bundle);
}

}  // namespace corvane_app::commands
