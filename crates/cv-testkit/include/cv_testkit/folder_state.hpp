// What a folder holds, for tests that must show a folder was left untouched:
// every entry below it (links not followed) with its kind and, for regular
// files, the SHA-256 of the contents.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace cv_testkit {

// Relative path of each entry to "dir", "link -> {target}" or "file {sha256}".
using FolderState = std::map<std::string, std::string>;

FolderState folder_state(const std::filesystem::path& folder);

}  // namespace cv_testkit
