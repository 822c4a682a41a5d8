// Files of an export, written so that a successful return means the bytes are
// on stable storage: buffered writes, then a flush, a sync and a close, with
// interrupted calls retried. Errors carry the system's text only; callers add
// "could not write {}" with the shown path.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "cv_core/result.hpp"

namespace cv_export_package::detail {

class OutputFile {
 public:
  // Creates the file or truncates it (mode before the process's umask).
  static cv_core::Result<OutputFile> create(const std::filesystem::path& path, mode_t mode = 0666);

  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&&) = delete;
  ~OutputFile();

  cv_core::Status write(std::string_view bytes);
  // Writes what is buffered, syncs to stable storage and closes.
  cv_core::Status finish();

  int fd() const { return fd_; }

 private:
  explicit OutputFile(int fd) : fd_(fd) {}
  int fd_ = -1;
  std::string buffer_;
};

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
