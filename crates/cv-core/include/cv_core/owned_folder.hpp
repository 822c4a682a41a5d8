// Folders Corvane makes for its own work and removes again when done: the
// private copies of the user's Messages database in the temporary folder and
// the hidden folders in which exports are written. A process that is killed
// (or crashes, or loses power) cannot remove its folder, and what it held is
// the user's messages, so the next run must find and remove it, and nothing
// else.
//
// Such a folder is recognised by what Corvane writes into it first, never by
// its name: a mark file (`OWNED_FOLDER_MARK`) whose advisory lock its owner
// holds for as long as it uses the folder. A folder whose mark is unlocked
// was left by a process that is gone (the system drops a dead process's
// locks); one without a mark is not Corvane's, whatever it is called. Only
// folders and marks owned by the running user are ever considered.
//
// Removal takes the mark out last, so that a removal cut short still leaves a
// folder the next clean-up recognises. Everything here is synchronous, keeps
// no state, and may be called from any thread; failures come back as errno
// values.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cv_core/result.hpp"

namespace cv_core {

inline constexpr std::string_view OWNED_FOLDER_MARK = ".corvane-lock";

// One folder in use, its mark locked while this value lives. Dropping it
// releases the lock and leaves the folder; `remove` takes it away.
class OwnedFolder {
 public:
  // Makes a new folder in `parent` (which must exist) under the name
  // `next_name` gives, with `mode` as the umask leaves it, writes its mark and
  // takes the mark's lock before anything else can be written. A name that is
  // taken, or a new folder another process's clean-up took away before its
  // lock was held, is replaced by asking `next_name` again (16 times at most).
  static Result<OwnedFolder, int> create(const std::filesystem::path& parent,
                                         const std::function<std::string()>& next_name,
                                         unsigned mode);

  OwnedFolder(OwnedFolder&& other) noexcept;
  OwnedFolder& operator=(OwnedFolder&&) = delete;
  OwnedFolder(const OwnedFolder&) = delete;
  ~OwnedFolder();

  const std::filesystem::path& path() const { return path_; }

  // The owner renamed the folder (the lock goes with it).
  void moved_to(std::filesystem::path path) { path_ = std::move(path); }
  // Removes the folder with what it holds, the mark last, then releases the
  // lock; 0 or the first failure's errno.
  int remove();
  // Takes the mark out and releases the lock: the folder and what it holds
  // are no longer Corvane's working state. 0 or the errno.
  int unmark();

 private:
  OwnedFolder(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
  void release();

  std::filesystem::path path_;
  int fd_ = -1;  // the mark, locked
};

// What one clean-up did.
struct Sweep {
  std::vector<std::filesystem::path> removed;
  std::vector<std::pair<std::filesystem::path, int>> failed;  // with the errno
};

// Removes the folders of `parent` whose names `matches` accepts that were
// left behind: a folder (not a link) owned by this user, holding a mark that
// is a plain file owned by this user, that no live process holds locked.
// Anything else is left alone. A parent that cannot be listed gives an empty
// sweep.
Sweep remove_abandoned_folders(const std::filesystem::path& parent,
                               const std::function<bool(std::string_view)>& matches);

}  // namespace cv_core
