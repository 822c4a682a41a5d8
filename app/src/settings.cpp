/*
 * Keeps the settings as one JSON object in a file in the data folder. read turns a missing,
 * unreadable or damaged file into an empty object, so callers need no error path, while write
 * reports its failures. write fills a temporary file first and then renames it over the real one.
 * source_folder reads the file again on each call, so it sees the latest write.
 */
#include "corvane_app/settings.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <nlohmann/json.hpp>

#include "corvane_app/error.hpp"
#include "corvane_app/logging.hpp"
#include "cv_core/os_error.hpp"
#include "fs_util.hpp"

namespace corvane_app::settings {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

void log_error(const std::string& message) { logging::write("ERROR", "settings", message); }

// The parser's text without its "[json.exception.parse_error.101] " prefix;
// what remains names the line and column.
std::string parse_error_text(const json::parse_error& e) {
  std::string_view what = e.what();
  if (!what.empty() && what.front() == '[') {
    size_t end = what.find("] ");
    if (end != std::string_view::npos) what.remove_prefix(end + 2);
  }
  return std::string(what);
}

}  // namespace

json read(const fs::path& data_dir) {
  fs::path file = data_dir / kFileName;
  std::string bytes;
  if (int err = detail::read_file(file, bytes)) {
    // A file that does not exist yet is an ordinary state and is not logged; other errors are.
    if (err != ENOENT)
      log_error(fmt::format("reading {}: {}", file.string(), cv_core::os_error_text(err)));
    return json::object();
  }
  json value;
  try {
    value = json::parse(bytes);
  } catch (const json::parse_error& e) {
    log_error(
        fmt::format("{} is damaged ({}); using defaults", file.string(), parse_error_text(e)));
    return json::object();
  }
  // Text such as [] or 3 parses well, but callers look up keys, so it counts as no settings.
  if (!value.is_object()) {
    log_error(fmt::format("{} is not a JSON object; using defaults", file.string()));
    return json::object();
  }
  return value;
}

std::string serialize(const json& object) {
  return object.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

cv_core::Result<void, std::string> write(const fs::path& data_dir, const json& object) {
  if (int err = detail::make_dirs(data_dir, 0700))
    return corvane_app::fail_text(cv_core::os_error_text(err));
  std::string text = serialize(object);
  fs::path file = data_dir / kFileName;
  fs::path temp = data_dir / kTempFileName;
  // The new text goes to a second file in the same folder, so a failure here leaves the current
  // settings file as it was, and the rename stays within one folder.
  if (int err = detail::write_file_synced(temp, text))
    return corvane_app::fail_text(cv_core::os_error_text(err));
  if (::rename(temp.c_str(), file.c_str()) != 0)
    return corvane_app::fail_text(cv_core::os_error_text(errno));
  // The rename itself must reach the disk, or a crash could bring back the
  // old file after a success was reported.
  if (int err = detail::sync_dir(data_dir))
    return corvane_app::fail_text(cv_core::os_error_text(err));
  return {};
}

std::optional<fs::path> source_folder(const fs::path& data_dir) {
  json object = read(data_dir);
  auto it = object.find(kSourceFolderKey);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  const std::string& text = it->get_ref<const std::string&>();
  // The empty test must come first, since front() needs a character. "/data/x" passes; "data/x"
  // gives nullopt.
  if (text.empty() || text.front() != '/') return std::nullopt;
  return fs::path(text);
}

}  // namespace corvane_app::settings
