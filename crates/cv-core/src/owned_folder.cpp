#include "cv_core/owned_folder.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace cv_core {

namespace fs = std::filesystem;

namespace {

// Plain bytes (the literal ends in a NUL), not a string object: a clean-up
// thread may outlive the process's statics.
constexpr const char* kMark = OWNED_FOLDER_MARK.data();
// A mark holds one name, at most 255 bytes; anything longer names nothing.
constexpr size_t kMaxMarkBytes = 256;
// Folders held open at once while a tree is removed; deeper levels are
// closed and opened again through "..", checked to be the folder left.
constexpr size_t kMaxOpenLevels = 32;

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

using testing::Step;
using testing::step;

int lock_now(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno; }

// Whether the entry `name` of the folder open at `dir` is where another file
// system is mounted: on another device, or (for a bind mount of the same
// device) the root of a mount.
bool mounted_here(int dir, const char* name, const struct stat& st, dev_t device) {
  if (st.st_dev != device) return true;
#if defined(__linux__) && defined(STATX_ATTR_MOUNT_ROOT)
  struct statx sx{};
  if (::statx(dir, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, 0, &sx) == 0 &&
      (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) &&
      (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT))
    return true;
#else
  (void)dir;
  (void)name;
#endif
  return false;
}

// Removes what the folder open at `top` holds, but its mark, without ever
// following a link (a link is removed, not what it names) and without leaving
// the folder's file system: what is mounted inside stays, with the folders
// that lead to it, and is added to `mounts` (as `shown` joined with its
// place). Linear in the entries, whatever the depth; 0 or the first errno.
int empty_folder(int top, const fs::path& shown, std::vector<fs::path>& mounts) {
  struct stat top_st{};
  if (::fstat(top, &top_st) != 0) return errno;
  const dev_t device = top_st.st_dev;
  struct Level {
    UniqueFd fd;  // none while closed
    dev_t dev;
    ino_t ino;
    std::string name;  // in the level above
    std::vector<std::string> names;
    size_t next = 0;
    bool keeps = false;  // holds a mount, so stays
  };
  std::vector<Level> levels;
  // The top is the caller's: the walk holds a copy of its own.
  levels.push_back({UniqueFd(::dup(top)), top_st.st_dev, top_st.st_ino, "", {}, 0, false});
  if (!levels[0].fd.ok()) return errno;
  if (int err = list_names(top, levels[0].names); err != 0) return err;
  size_t lowest_open = 0;  // levels from here up are open (the top always is)
  int err = 0;
  while (true) {
    Level& level = levels.back();
    if (level.next == level.names.size()) {
      if (levels.size() == 1) break;
      Level done = std::move(levels.back());
      levels.pop_back();
      Level& above = levels.back();
      if (!above.fd.ok()) {
        // Opened again from below; a level that is not the folder it was
        // (moved away meanwhile) ends the removal.
        step(Step::ReopenLevel, done.fd.get(), shown, "..");
        UniqueFd fd(::openat(done.fd.get(), "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st{};
        if (!fd.ok() || ::fstat(fd.get(), &st) != 0 || st.st_dev != above.dev ||
            st.st_ino != above.ino) {
          err = fd.ok() ? ESTALE : errno;
          break;
        }
        above.fd = std::move(fd);
        lowest_open = levels.size() - 1;
      }
      done.fd.reset();
      if (done.keeps) {
        above.keeps = true;
      } else if (::unlinkat(above.fd.get(), done.name.c_str(), AT_REMOVEDIR) != 0 &&
                 errno != ENOENT) {
        err = errno;
        break;
      }
      continue;
    }
    const std::string name = level.names[level.next++];
    if (levels.size() == 1 && name == kMark) continue;
    struct stat st{};
    const int at = level.fd.get();
    if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      err = errno;
      break;
    }
    if (mounted_here(at, name.c_str(), st, device)) {
      // Its path is made only here: one per level would cost the square of
      // the depth.
      fs::path place = shown;
      for (size_t i = 1; i < levels.size(); ++i) place /= levels[i].name;
      mounts.push_back(place / name);
      level.keeps = true;
      continue;
    }
    if (!S_ISDIR(st.st_mode)) {
      if (::unlinkat(at, name.c_str(), 0) != 0 && errno != ENOENT) {
        err = errno;
        break;
      }
      continue;
    }
    step(Step::OpenLevel, at, shown, name);
    UniqueFd fd(
        ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.ok()) {
      if (errno == ENOENT) continue;
      err = errno;
      break;
    }
    struct stat held{};
    if (::fstat(fd.get(), &held) != 0) {
      err = errno;
      break;
    }
    if (!same_file(held, st)) {
      // Replaced between the look and the opening: not what was looked at.
      err = ESTALE;
      break;
    }
    Level below{std::move(fd), held.st_dev, held.st_ino, name, {}, 0, false};
    if (int listed = list_names(below.fd.get(), below.names); listed != 0) {
      err = listed;
      break;
    }
    levels.push_back(std::move(below));
    if (levels.size() - lowest_open > kMaxOpenLevels) {
      if (lowest_open == 0) lowest_open = 1;
      levels[lowest_open].fd.reset();
      ++lowest_open;
    }
  }
  return err;
}

// Removes the empty folder `name` of the folder open at `parent` when it is
// still the folder open at `dir`; a name that names another file now is left.
int remove_if_still(int parent, const char* name, int dir) {
  if (!still_at(dir, parent, name)) return 0;
  if (::unlinkat(parent, name, AT_REMOVEDIR) != 0 && errno != ENOENT) return errno;
  return 0;
}

// The whole folder open at `dir` named `name` in the folder open at `parent`
// (-1: none at hand, the folder itself then stays): contents, mark, folder.
Removal remove_held(int parent, const std::string& name, int dir, const fs::path& shown) {
  Removal r;
  step(Step::Removal, dir, shown, {});
  r.error = empty_folder(dir, shown, r.other_file_systems);
  if (r.error != 0) return r;
  if (::unlinkat(dir, kMark, 0) != 0 && errno != ENOENT) {
    r.error = errno;
    return r;
  }
  if (r.other_file_systems.empty() && parent >= 0) {
    step(Step::UnlinkFolder, parent, shown, name);
    r.error = remove_if_still(parent, name.c_str(), dir);
  }
  return r;
}

// What the mark open at `fd` says: the name of the folder it marks, or
// nothing when it is empty, too long or unreadable.
std::string mark_text(int fd) {
  char buffer[kMaxMarkBytes + 1];
  size_t have = 0;
  while (have < sizeof buffer) {
    ssize_t n = ::pread(fd, buffer + have, sizeof buffer - have, static_cast<off_t>(have));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {};
    if (n == 0) break;
    have += static_cast<size_t>(n);
  }
  if (have > kMaxMarkBytes) return {};
  return std::string(buffer, have);
}

int write_all(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    done += static_cast<size_t>(n);
  }
  return 0;
}

// One folder `name` of the folder open at `parent`, opened without following
// a link, with its mark, as far as both are this user's: the folder's and the
// mark's descriptors and what the mark says; false when it is no such folder.
struct Marked {
  UniqueFd dir;
  UniqueFd mark;
  std::string says;
};

bool open_marked(int parent, const std::string& name, Marked& m) {
  const uid_t me = ::geteuid();
  m.dir.reset(
      ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st{};
  if (!m.dir.ok() || ::fstat(m.dir.get(), &st) != 0 || st.st_uid != me) return false;
  m.mark.reset(::openat(m.dir.get(), kMark, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat ms{};
  if (!m.mark.ok() || ::fstat(m.mark.get(), &ms) != 0 || !S_ISREG(ms.st_mode) || ms.st_uid != me)
    return false;
  m.says = mark_text(m.mark.get());
  return true;
}

}  // namespace

Result<OwnedFolder, int> OwnedFolder::create(const fs::path& parent,
                                             const std::function<std::string()>& next_name,
                                             unsigned mode) {
  constexpr int kAttempts = 16;
  int err = EEXIST;
  const uid_t me = ::geteuid();
  // The parent as named now, held from here on: the folder is made, opened,
  // renamed and removed in this one.
  UniqueFd parent_fd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent_fd.ok()) return fail(errno);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const std::string name = next_name();
    if (::mkdirat(parent_fd.get(), name.c_str(), static_cast<mode_t>(mode)) != 0) {
      err = errno;
      if (err == EEXIST) continue;
      return fail(err);
    }
    // From here on the folder is used through this descriptor only. Another
    // account that can write the parent may have put something else under
    // the name meanwhile: only an empty folder of this user's is the one made.
    UniqueFd dir(
        ::openat(parent_fd.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st{};
    std::vector<std::string> inside;
    if (!dir.ok() || ::fstat(dir.get(), &st) != 0 || st.st_uid != me ||
        list_names(dir.get(), inside) != 0 || !inside.empty()) {
      err = dir.ok() ? EEXIST : errno;
      continue;
    }
    UniqueFd mark(
        ::openat(dir.get(), kMark, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!mark.ok()) {
      err = errno;
      remove_if_still(parent_fd.get(), name.c_str(), dir.get());
      return fail(err);
    }
    // A clean-up looks at a mark only once it names its folder, and the name
    // is written with the lock held, so no clean-up can take the new folder;
    // should one have (an older one), a new folder is made.
    err = lock_now(mark.get());
    if (err == 0) err = write_all(mark.get(), name);
    if (err == 0 && still_at(mark.get(), dir.get(), kMark))
      return OwnedFolder(std::move(parent_fd), name, HeldFolder(std::move(dir), parent / name),
                         std::move(mark));
    if (err == 0) err = ENOENT;
  }
  return fail(err);
}

void OwnedFolder::release() {
  mark_.reset();
  dir_ = HeldFolder();
}

int OwnedFolder::rename_to(const std::string& name) {
  const int parent = parent_.get();
  step(Step::RenameFolder, dir_.fd(), dir_.path(), name_);
  // Checked right before the rename: what stands under the old name now may
  // be another account's link, which must not become the published folder.
  if (!still_at(dir_.fd(), parent, name_.c_str())) return ESTALE;
  if (::renameat(parent, name_.c_str(), parent, name.c_str()) != 0) return errno;
  name_ = name;
  dir_.moved_to(dir_.path().parent_path() / name);
  // A swap between the check and the rename moved that file instead.
  if (!still_at(dir_.fd(), parent, name_.c_str())) return ESTALE;
  return 0;
}

Removal OwnedFolder::remove() {
  if (!mark_.ok()) return {};
  // The folder itself goes only when its name in the folder it was made in
  // is still the folder held.
  Removal r = remove_held(parent_.get(), name_, dir_.fd(), dir_.path());
  release();
  return r;
}

int OwnedFolder::unmark() {
  if (!mark_.ok()) return 0;
  int err = ::unlinkat(dir_.fd(), kMark, 0) == 0 || errno == ENOENT ? 0 : errno;
  release();
  return err;
}

Sweep remove_abandoned_folders(const fs::path& parent,
                               const std::function<bool(std::string_view)>& matches,
                               const SweepOptions& options) {
  Sweep sweep;
  UniqueFd held(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!held.ok()) return sweep;
  const int dir = held.get();
  std::vector<std::string> names;
  if (list_names(dir, names) != 0) names.clear();
  for (const auto& name : names) {
    const bool ours = matches(name);
    if (!ours) {
      if (!options.unmark_every_folder) continue;
      // Most folders have no mark at all: one look tells.
      struct stat st{};
      if (::fstatat(dir, (name + "/" + kMark).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    }
    Marked m;
    if (!open_marked(dir, name, m)) continue;
    const fs::path folder = parent / name;
    if (m.says != name) {
      // A stale mark: this folder was renamed since it was marked. It marks
      // nothing now and goes, so that no later rename makes it mark this
      // folder again. An empty one may be a new folder's, about to be named.
      if (!m.says.empty() && lock_now(m.mark.get()) == 0 &&
          still_at(m.mark.get(), m.dir.get(), kMark) && ::unlinkat(m.dir.get(), kMark, 0) == 0)
        sweep.unmarked.push_back(folder);
      continue;
    }
    // A live owner holds the lock until it is done; a dead one's went with
    // its process. The mark must still be this folder's once locked.
    if (!ours || lock_now(m.mark.get()) != 0 || !still_at(m.mark.get(), m.dir.get(), kMark))
      continue;
    Removal r = remove_held(dir, name, m.dir.get(), folder);
    if (r.error != 0) {
      sweep.failed.emplace_back(folder, r.error);
      continue;
    }
    sweep.removed.push_back(folder);
    for (auto& left : r.other_file_systems)
      sweep.other_file_systems.emplace_back(folder, std::move(left));
  }
  return sweep;
}

bool holds_owned_folder(const fs::path& parent,
                        const std::function<bool(std::string_view)>& matches) {
  UniqueFd dir(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.ok()) return true;
  std::vector<std::string> names;
  bool found = list_names(dir.get(), names) != 0;
  for (size_t i = 0; !found && i < names.size(); ++i) {
    if (!matches(names[i])) continue;
    Marked m;
    found = open_marked(dir.get(), names[i], m) && m.says == names[i];
  }
  return found;
}

}  // namespace cv_core
