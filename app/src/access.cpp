/*
 * Works out which folder holds the Messages data and which .app bundle the process runs from. For
 * the bundle, running_bundle resolves the executable's path and hands it to bundle_of_executable,
 * which takes the path text apart without touching the disk.
 */
#include "corvane_app/access.hpp"

#include "corvane_app/platform.hpp"
#include "fs_util.hpp"

namespace corvane_app::access {

namespace fs = std::filesystem;

fs::path default_messages_dir(const Platform& platform) {
  fs::path db = platform.default_messages_db();
  fs::path parent = db.parent_path();
  // A bare file name has an empty parent and "/" is its own parent; in both cases db itself comes
  // back.
  return parent.empty() || parent == db ? db : parent;
}

bool is_default_folder(const fs::path& folder, const fs::path& default_folder) {
  // A path that real_path gives no result for is compared as it was passed in.
  fs::path a = detail::real_path(folder).value_or(folder);
  fs::path b = detail::real_path(default_folder).value_or(default_folder);
  return detail::same_components(a, b);
}

namespace {

// The last component of a path, ignoring trailing separators.
std::string last_name(const fs::path& p) {
  std::string s = p.native();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  size_t slash = s.rfind('/');
  return slash == std::string::npos ? s : s.substr(slash + 1);
}

// "/a/b/" gives "/a", "/a" gives "/", and both "/" and "a" give an empty path, which ends the
// climb in bundle_of_executable.
fs::path parent_of(const fs::path& p) {
  std::string s = p.native();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  size_t slash = s.rfind('/');
  if (slash == std::string::npos) return {};
  if (slash == 0) return s == "/" ? fs::path() : fs::path("/");
  return fs::path(s.substr(0, slash));
}

bool has_app_extension(const std::string& name) {
  size_t dot = name.rfind('.');
  // ".app" alone is a hidden name without an extension.
  if (dot == std::string::npos || dot == 0) return false;
  std::string ext = name.substr(dot + 1);
  if (ext.size() != 3) return false;
  // Setting bit 0x20 folds ASCII capitals, so "APP" matches as well: 'A' is 0x41 and becomes 0x61.
  for (size_t i = 0; i < 3; ++i)
    if ((ext[i] | 0x20) != "app"[i]) return false;
  return true;
}

}  // namespace

std::optional<fs::path> bundle_of_executable(const fs::path& executable) {
  // "/Applications/X.app/Contents/MacOS/x" climbs three levels and yields "/Applications/X.app".
  fs::path macos = parent_of(executable);
  if (macos.empty()) return std::nullopt;
  fs::path contents = parent_of(macos);
  if (contents.empty()) return std::nullopt;
  fs::path bundle = parent_of(contents);
  if (bundle.empty()) return std::nullopt;
  if (!has_app_extension(last_name(bundle)) || last_name(macos) != "MacOS" ||
      last_name(contents) != "Contents")
    return std::nullopt;
  return bundle;
}

std::optional<fs::path> running_bundle(const Platform& platform) {
  auto exe = platform.current_exe();
  if (!exe) return std::nullopt;
  return bundle_of_executable(detail::real_path(*exe).value_or(*exe));
}

}  // namespace corvane_app::access
