#include "cv_core/owned_folder.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace cv_core {

namespace fs = std::filesystem;

namespace {

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the open file `fd` is still the one at `path`: a mark removed by
// another process's clean-up no longer is.
bool still_at(int fd, const fs::path& path) {
  struct stat held{}, there{};
  return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &there) == 0 && same_file(held, there);
}

int lock_now(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno; }

// Removes what `folder` holds, then its mark, then the folder itself; the
// first failure stops it, leaving the mark in place for a later clean-up. A
// folder that is gone already (someone removed it with what it held) is no
// failure.
int remove_marked(const fs::path& folder) {
  std::error_code ec;
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename() != OWNED_FOLDER_MARK) entries.push_back(it->path());
  if (ec) return ec.value() == ENOENT ? 0 : ec.value();
  for (const auto& entry : entries) {
    fs::remove_all(entry, ec);
    if (ec) return ec.value();
  }
  const fs::path mark = folder / OWNED_FOLDER_MARK;
  if (::unlink(mark.c_str()) != 0 && errno != ENOENT) return errno;
  if (::rmdir(folder.c_str()) != 0 && errno != ENOENT) return errno;
  return 0;
}

}  // namespace

Result<OwnedFolder, int> OwnedFolder::create(const fs::path& parent,
                                             const std::function<std::string()>& next_name,
                                             unsigned mode) {
  constexpr int kAttempts = 16;
  int err = EEXIST;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const fs::path folder = parent / next_name();
    if (::mkdir(folder.c_str(), static_cast<mode_t>(mode)) != 0) {
      err = errno;
      if (err == EEXIST) continue;
      return fail(err);
    }
    const fs::path mark = folder / OWNED_FOLDER_MARK;
    int fd = ::open(mark.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      err = errno;
      ::rmdir(folder.c_str());
      return fail(err);
    }
    // Between the mark's creation and its lock another process's clean-up
    // may take the folder for an abandoned one; it then holds the lock, or
    // has removed the mark, and a new folder is made.
    err = lock_now(fd);
    if (err == 0 && still_at(fd, mark)) return OwnedFolder(folder, fd);
    ::close(fd);
    if (err == 0) err = ENOENT;
  }
  return fail(err);
}

OwnedFolder::OwnedFolder(OwnedFolder&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

OwnedFolder::~OwnedFolder() { release(); }

void OwnedFolder::release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

int OwnedFolder::remove() {
  if (fd_ < 0) return 0;
  int err = remove_marked(path_);
  release();
  return err;
}

int OwnedFolder::unmark() {
  if (fd_ < 0) return 0;
  const fs::path mark = path_ / OWNED_FOLDER_MARK;
  int err = ::unlink(mark.c_str()) == 0 || errno == ENOENT ? 0 : errno;
  release();
  return err;
}

Sweep remove_abandoned_folders(const fs::path& parent,
                               const std::function<bool(std::string_view)>& matches) {
  Sweep sweep;
  std::vector<std::string> names;
  if (DIR* d = ::opendir(parent.c_str())) {
    while (dirent* e = ::readdir(d))
      if (matches(e->d_name)) names.emplace_back(e->d_name);
    ::closedir(d);
  }
  const uid_t me = ::geteuid();
  for (const auto& name : names) {
    const fs::path folder = parent / name;
    struct stat st{};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != me) continue;
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) continue;
    struct stat held{};
    int mark = -1;
    if (::fstat(dir, &held) == 0 && same_file(held, st))
      mark = ::openat(dir, std::string(OWNED_FOLDER_MARK).c_str(),
                      O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    ::close(dir);
    if (mark < 0) continue;
    struct stat ms{};
    // A live owner holds the lock until it is done; a dead one's went with
    // its process. The mark must still be this folder's once locked.
    if (::fstat(mark, &ms) == 0 && S_ISREG(ms.st_mode) && ms.st_uid == me && lock_now(mark) == 0 &&
        still_at(mark, folder / OWNED_FOLDER_MARK)) {
      if (int err = remove_marked(folder); err != 0)
        sweep.failed.emplace_back(folder, err);
      else
        sweep.removed.push_back(folder);
    }
    ::close(mark);
  }
  return sweep;
}

}  // namespace cv_core
