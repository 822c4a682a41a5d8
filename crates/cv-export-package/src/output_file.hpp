// Files of an export, written so that a successful return means the bytes are
// on stable storage under their final name and nowhere else: a new file under
// a unique temporary name beside the final one, buffered writes, a flush, a
// sync, a close and a rename onto the final name, with interrupted calls
// retried. A file never appears under its final name half written, and two
// writers of one name never mix their bytes: the last complete one wins.
// Errors carry the system's text only; callers add "could not write {}" with
// the shown path.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "cv_core/result.hpp"

namespace cv_export_package::detail {

class OutputFile {
 public:
  // Creates the temporary file for `path` (mode before the process's umask).
  static cv_core::Result<OutputFile> create(const std::filesystem::path& path, mode_t mode = 0666);

  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&&) = delete;
  // Unfinished: closes and removes the temporary file.
  ~OutputFile();

  cv_core::Status write(std::string_view bytes);
  // Writes what is buffered, syncs to stable storage, closes, renames the
  // file onto its final name (replacing what is there) and syncs the folder.
  cv_core::Status finish();

  int fd() const { return fd_; }

 private:
  OutputFile(int fd, std::filesystem::path path, std::filesystem::path temp)
      : fd_(fd), path_(std::move(path)), temp_(std::move(temp)) {}
  int fd_ = -1;
  std::filesystem::path path_, temp_;
  std::string buffer_;
};

// A new file beside `path` under a name no one else uses (a hidden name made
// from the file name and a random part), created exclusively with `mode`.
// Returns the open descriptor and the name.
cv_core::Result<std::pair<int, std::filesystem::path>> create_temporary(
    const std::filesystem::path& path, mode_t mode);

// Writes every byte, retrying interrupted writes; a write that takes no bytes fails.
cv_core::Status write_all(int fd, const char* data, size_t size);
// Asks the system to put the file on stable storage (a full sync on macOS).
cv_core::Status sync_fd(int fd);
// Syncs a folder, so that the entries made in it last.
cv_core::Status sync_dir(const std::filesystem::path& dir);

// The current errno as an error value.
cv_core::Error os_error();
cv_core::Error os_error(int code);

}  // namespace cv_export_package::detail
