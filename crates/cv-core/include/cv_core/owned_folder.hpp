// Folders Corvane makes for its own work and removes again when done: the
// private copies of the user's Messages database in the temporary folder and
// the hidden folders in which exports are written. A process that is killed
// (or crashes, or loses power) cannot remove its folder, and what it held is
// the user's messages, so the next run must find and remove it, and nothing
// else.
//
// Such a folder is recognised by what Corvane writes into it first, never by
// its name: a mark file (`OWNED_FOLDER_MARK`) that holds the name Corvane gave
// the folder, and whose advisory lock its owner holds for as long as it uses
// the folder. A folder whose mark is unlocked was left by a process that is
// gone (the system drops a dead process's locks). A mark marks only the folder
// it names: a folder renamed since (by the owner when it publishes it, by the
// user, by another account in a shared folder) is another folder, and an empty
// or unreadable mark marks nothing. A folder without such a mark is not
// Corvane's, whatever it is called. Only folders and marks owned by the
// running user are ever considered.
//
// Removal works on the folder Corvane holds open, never on what a path names
// at the time: what a folder holds is removed relative to its open descriptor,
// links are removed and never followed, nothing on another file system is
// touched, and the folder itself goes only while its name still names the
// folder held. The mark goes after the contents, so that a removal cut short
// still leaves a folder the next clean-up recognises. Everything here is
// synchronous, keeps no state, and may be called from any thread; failures
// come back as errno values.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cv_core/held_folder.hpp"
#include "cv_core/result.hpp"
#include "cv_core/unique_fd.hpp"

namespace cv_core {

inline constexpr std::string_view OWNED_FOLDER_MARK = ".corvane-lock";

// What one removal did: 0 or the first failure's errno (the mark then stays,
// for a later clean-up), and what it left because it lies on another file
// system mounted inside the folder. A folder that holds such a mount keeps
// it and loses only its mark.
struct Removal {
  int error = 0;
  std::vector<std::filesystem::path> other_file_systems;
};

// One folder in use, its mark locked while this value lives. Dropping it
// releases the lock and leaves the folder; `remove` takes it away.
class OwnedFolder {
 public:
  // Makes a new folder in `parent` (which must exist) under the name
  // `next_name` gives, with `mode` as the umask leaves it, writes its mark
  // (naming it) and takes the mark's lock before anything else can be
  // written. A name that is taken, or a new folder that is not the one made
  // by the time it is opened, is replaced by asking `next_name` again (16
  // times at most).
  static Result<OwnedFolder, int> create(const std::filesystem::path& parent,
                                         const std::function<std::string()>& next_name,
                                         unsigned mode);

  OwnedFolder(OwnedFolder&& other) noexcept = default;
  OwnedFolder& operator=(OwnedFolder&&) = delete;
  OwnedFolder(const OwnedFolder&) = delete;

  const std::filesystem::path& path() const { return dir_.path(); }
  // The folder as made: what is written into it goes through this.
  const HeldFolder& folder() const { return dir_; }
  // The folder it was made in, as it was then.
  int parent() const { return parent_.get(); }

  // Renames the folder to `name` in the folder it was made in (the lock goes
  // with it), only while its name there still names the folder held, and
  // checks that the new name names it after; its mark still names the old
  // name, so the folder is no longer one a clean-up removes. 0 or the errno:
  // ESTALE when the old name or the new one names another file (the folder
  // itself is then where someone else moved it), EEXIST or ENOTEMPTY when
  // `name` is taken.
  int rename_to(const std::string& name);
  // Removes what the folder holds, then its mark, then the folder itself
  // when its name still names it; then releases the lock.
  Removal remove();
  // Takes the mark out and releases the lock: the folder and what it holds
  // are no longer Corvane's working state. 0 or the errno.
  int unmark();

 private:
  OwnedFolder(UniqueFd parent, std::string name, HeldFolder dir, UniqueFd mark)
      : parent_(std::move(parent)),
        name_(std::move(name)),
        dir_(std::move(dir)),
        mark_(std::move(mark)) {}
  void release();

  UniqueFd parent_;   // the folder it was made in
  std::string name_;  // its name there
  HeldFolder dir_;    // the folder, as made
  UniqueFd mark_;     // its mark, locked
};

// What one clean-up did.
struct Sweep {
  std::vector<std::filesystem::path> removed;
  std::vector<std::pair<std::filesystem::path, int>> failed;  // with the errno
  // Folders whose stale mark (naming another folder) was taken out.
  std::vector<std::filesystem::path> unmarked;
  // A removed folder, and what was left in it on another file system.
  std::vector<std::pair<std::filesystem::path, std::filesystem::path>> other_file_systems;
};

struct SweepOptions {
  // Also look at every other folder of the parent for a stale mark to take
  // out (the finished exports beside the working folders).
  bool unmark_every_folder = false;
};

// Removes the folders of `parent` whose names `matches` accepts that were
// left behind: a folder (not a link) owned by this user, holding a mark that
// is a plain file owned by this user and names the folder, that no live
// process holds locked. Of such folders, a stale mark that no one holds is
// taken out. Anything else is left alone. A parent that cannot be listed
// gives an empty sweep.
Sweep remove_abandoned_folders(const std::filesystem::path& parent,
                               const std::function<bool(std::string_view)>& matches,
                               const SweepOptions& options = {});

// Whether `parent` holds a folder of the naming `matches` accepts that is
// marked as Corvane's (its mark names it), held or not. A parent that cannot
// be listed counts as holding one.
bool holds_owned_folder(const std::filesystem::path& parent,
                        const std::function<bool(std::string_view)>& matches);

namespace testing {
// The hook of the step `Removal` (held_folder.hpp), with the folder's path,
// for as long as this value lives: called after a removal has made its
// checks and before it removes anything, so that a test can change the
// folder under it.
class BeforeRemoval {
 public:
  explicit BeforeRemoval(std::function<void(const std::filesystem::path&)> hook)
      : hook_([hook = std::move(hook)](const StepAt& at) {
          if (at.step == Step::Removal) hook(at.shown);
        }) {}

 private:
  StepHook hook_;
};
}  // namespace testing

}  // namespace cv_core
