// Files of an export, written into the folder held open (never through a
// path, cv_core/held_folder.hpp), so that a successful return means the bytes are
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

#include "cv_core/held_folder.hpp"
#include "cv_core/result.hpp"

namespace cv_export_package::detail {

class OutputFile {
 public:
  // Creates the temporary file for `name` in `folder` (mode before the
  // process's umask). The file and its rename are made relative to the
  // folder's descriptor, kept in the value.
  static cv_core::Result<OutputFile> create(const cv_core::HeldFolder& folder,
                                            const std::string& name, mode_t mode = 0666);

  OutputFile(OutputFile&& other) noexcept = default;
  OutputFile& operator=(OutputFile&&) = delete;
  // Unfinished: closes and removes the temporary file.
  ~OutputFile();

  cv_core::Status write(std::string_view bytes);
  // Writes what is buffered, syncs to stable storage, closes, renames the
  // file onto its final name (replacing what is there) and syncs the folder.
  cv_core::Status finish();

  int fd() const { return fd_.get(); }

 private:
  OutputFile(cv_core::UniqueFd fd, cv_core::HeldFolder folder, std::string name, std::string temp)
      : fd_(std::move(fd)),
        folder_(std::move(folder)),
        name_(std::move(name)),
        temp_(std::move(temp)) {}
  cv_core::UniqueFd fd_;
  cv_core::HeldFolder folder_;
  std::string name_, temp_;  // temp_ empty once renamed
  std::string buffer_;
};

// A new file in `folder` beside `name` under a name no one else uses (a
// hidden name made from the file name and a random part), created
// exclusively with `mode`. Returns the open descriptor and the name.
cv_core::Result<std::pair<cv_core::UniqueFd, std::string>> create_temporary(
    const cv_core::HeldFolder& folder, const std::string& name, mode_t mode);

// Writes every byte, retrying interrupted writes; a write that takes no bytes fails.
cv_core::Status write_all(int fd, const char* data, size_t size);
// Asks the system to put the file on stable storage (a full sync on macOS).
cv_core::Status sync_fd(int fd);
// Syncs a folder, so that the entries made in it last.
cv_core::Status sync_dir(const cv_core::HeldFolder& dir);

// The current errno as an error value.
cv_core::Error os_error();
cv_core::Error os_error(int code);

}  // namespace cv_export_package::detail
