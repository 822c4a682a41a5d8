/*
 * Walks a folder tree and maps each entry's relative path to a short text of its kind and content,
 * so two snapshots can be compared for equality.
 */
#include "cv_testkit/folder_state.hpp"

#include "cv_core/sha256.hpp"

namespace cv_testkit {

namespace fs = std::filesystem;

FolderState folder_state(const fs::path& folder) {
  FolderState out;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    std::string rel = fs::relative(entry.path(), folder).string();
    // Links are tested first, because is_directory follows them.
    if (entry.is_symlink()) {
      out[rel] = "link -> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      out[rel] = "dir";
    } else {
      auto digest = cv_core::sha256_file_hex(entry.path());
      out[rel] = "file " + (digest.ok() ? *digest : std::string("unreadable"));
    }
  }
  return out;
}

}  // namespace cv_testkit
