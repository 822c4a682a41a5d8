// A folder used through the descriptor it was opened with, never through a
// path. Corvane writes its exports into folders that another account may be
// able to write too (a group-shared or sticky output folder): a name there may
// be renamed away and a link put in its place at any moment, and whatever is
// made by path would then land wherever the link points. Made relative to the
// descriptor, every file and folder lands in the folder that was opened, where
// ever that folder has been moved since, and nothing follows a link: files are
// created exclusively and without following one, folders are opened without
// following one, and a rename replaces a link, never what it names.
//
// A `HeldFolder` owns its descriptor; its path is only what the folder was
// called when it was opened, for messages. Every operation is synchronous,
// keeps no state beyond the descriptor, retries calls a signal interrupted,
// and fails with the errno value. Any thread may use one; the descriptor is
// not shared with any other value.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cv_core/result.hpp"
#include "cv_core/unique_fd.hpp"

namespace cv_core {

class HeldFolder {
 public:
  HeldFolder() = default;
  HeldFolder(UniqueFd fd, std::filesystem::path shown)
      : fd_(std::move(fd)), path_(std::move(shown)) {}
  HeldFolder(HeldFolder&&) noexcept = default;
  HeldFolder& operator=(HeldFolder&&) noexcept = default;

  // Opens the folder `path` names now (links on the way followed, as the
  // caller named it).
  static Result<HeldFolder, int> open(const std::filesystem::path& path);

  bool ok() const { return fd_.ok(); }
  int fd() const { return fd_.get(); }
  const std::filesystem::path& path() const { return path_; }
  void moved_to(std::filesystem::path path) { path_ = std::move(path); }

  // A second descriptor of the same folder.
  Result<HeldFolder, int> again() const;

  // The folder `name` of this one, made with `mode` as the umask leaves it
  // or, when one is there already, that one, opened without following a
  // link. Only a folder of this user's is taken: a link, another kind of
  // file or another account's folder under the name fails (ELOOP, ENOTDIR,
  // EEXIST).
  Result<HeldFolder, int> make_folder(const std::string& name, unsigned mode) const;
  // Creates the file `name`, which must not exist, without following a
  // link, open for writing, with `mode` as the umask leaves it.
  Result<UniqueFd, int> create_file(const std::string& name, unsigned mode) const;
  // Renames the entry `from` to `to`, replacing a file or link there.
  int rename(const std::string& from, const std::string& to) const;
  // Removes the file (or link) `name`; one already gone is no failure.
  int remove_file(const std::string& name) const;
  // Puts the folder's entries on stable storage (a folder that cannot be
  // synced is as durable as its file system makes it).
  int sync() const;

 private:
  UniqueFd fd_;
  std::filesystem::path path_;
};

// Whether the open file `fd` is still the one named `name` in the folder open
// at `dir` (same device and inode, the name not followed).
bool still_at(int fd, int dir, const char* name);

// The names in the folder open at `dir`, "." and ".." left out, read from
// its first entry whatever the descriptor's position: 0 or the errno.
int list_names(int dir, std::vector<std::string>& names);

namespace testing {

// The moments at which a test may change folders under Corvane's hands.
enum class Step {
  Removal,       // a removal made its checks and removes nothing yet (`at`: the folder)
  OpenLevel,     // a removal looked at the folder `name` of the level open at `at` and opens it
  ReopenLevel,   // a removal opens again, through "..", the level above the one open at `at`
  UnlinkFolder,  // a removal unlinks the emptied folder `name` from the folder open at `at`
  MakeFolder,    // the folder `name` is made in the folder open at `at`
  CreateFile,    // the file `name` is created in the folder open at `at`
  RenameFile,    // the entry `name` of the folder open at `at` is renamed onto its final name
  RenameFolder,  // the folder open at `at`, named `name` in its parent, is renamed
};

struct StepAt {
  Step step;
  int at;                              // the descriptor the step acts through
  const std::filesystem::path& shown;  // what that folder was called, where known
  std::string_view name;
};

// Called at each step, on the thread that takes it; an empty function
// clears it.
void set_step_hook(std::function<void(const StepAt&)> hook);

// Calls the hook, when one is set, with the step.
void step(Step what, int at, const std::filesystem::path& shown, std::string_view name);

// The hook set for as long as this value lives.
class StepHook {
 public:
  explicit StepHook(std::function<void(const StepAt&)> hook) { set_step_hook(std::move(hook)); }
  StepHook(const StepHook&) = delete;
  StepHook& operator=(const StepHook&) = delete;
  ~StepHook() { set_step_hook({}); }
};

}  // namespace testing

}  // namespace cv_core
