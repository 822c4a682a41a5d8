/*
 * Works on files and folders relative to an open folder descriptor, so that a path renamed or
 * replaced meanwhile does not redirect the work. A `HeldFolder` owns its descriptor; the path
 * beside it is passed to the test hook and extended for subfolders, while the calls use the
 * descriptor. Failures come back as errno values. Several operations first pass through
 * `testing::step`, where a test can change the folder just before the system call.
 */
#include "cv_core/held_folder.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace cv_core {

namespace fs = std::filesystem;

namespace {

// Never destroyed: a clean-up thread may take a step after the process's
// statics are gone.
struct Hook {
  std::mutex m;
  std::function<void(const testing::StepAt&)> fn;
  std::atomic<bool> set{false};
};
Hook& hook() {
  static auto* h = new Hook;
  return *h;
}

template <class Call>
int retried(Call call) {
  int rc;
  do {
    rc = call();
  } while (rc < 0 && errno == EINTR);
  return rc;
}

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

}  // namespace

// Device and inode together identify a file. A link under `name` is compared as itself, and a
// failed stat counts as no longer there.
bool still_at(int fd, int dir, const char* name) {
  struct stat held {
  }, there{};
  return ::fstat(fd, &held) == 0 && ::fstatat(dir, name, &there, AT_SYMLINK_NOFOLLOW) == 0 &&
         held.st_dev == there.st_dev && held.st_ino == there.st_ino;
}

// Appends to `names` without clearing it; after an error it may hold part of the listing.
int list_names(int dir, std::vector<std::string>& names) {
  // `closedir` closes the descriptor it was given, so the stream gets a copy and the caller's
  // stays open.
  int copy = ::dup(dir);
  if (copy < 0) return errno;
  DIR* d = ::fdopendir(copy);
  if (!d) {
    int err = errno;
    ::close(copy);
    return err;
  }
  // The copy shares the descriptor's position: start from the first entry.
  ::rewinddir(d);
  // `readdir` returns null both at the end and on failure; only errno, cleared before each call,
  // tells them apart.
  errno = 0;
  while (dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
    errno = 0;
  }
  int err = errno;
  ::closedir(d);
  return err;
}

// Follows a link in the last component, unlike `make_folder`, whose flags refuse one.
Result<HeldFolder, int> HeldFolder::open(const fs::path& path) {
  UniqueFd fd(retried([&] { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
  if (!fd.ok()) return fail(errno);
  return HeldFolder(std::move(fd), path);
}

Result<HeldFolder, int> HeldFolder::again() const {
  UniqueFd fd(::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0));
  if (!fd.ok()) return fail(errno);
  return HeldFolder(std::move(fd), path_);
}

Result<HeldFolder, int> HeldFolder::make_folder(const std::string& name, unsigned mode) const {
  testing::step(testing::Step::MakeFolder, fd_.get(), path_, name);
  // A folder that already exists is accepted here and reused, provided the checks below pass.
  if (::mkdirat(fd_.get(), name.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST)
    return fail(errno);
  UniqueFd fd(retried([&] { return ::openat(fd_.get(), name.c_str(), kDirFlags); }));
  if (!fd.ok()) return fail(errno);
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) return fail(errno);
  // Someone else's folder under this name is reported as a taken name.
  if (st.st_uid != ::geteuid()) return fail(EEXIST);
  return HeldFolder(std::move(fd), path_ / name);
}

Result<UniqueFd, int> HeldFolder::create_file(const std::string& name, unsigned mode) const {
  testing::step(testing::Step::CreateFile, fd_.get(), path_, name);
  UniqueFd fd(retried([&] {
    // O_EXCL makes an existing name fail with EEXIST, so a file already there is neither opened
    // nor truncated.
    return ::openat(fd_.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    static_cast<mode_t>(mode));
  }));
  if (!fd.ok()) return fail(errno);
  return fd;
}

int HeldFolder::rename(const std::string& from, const std::string& to) const {
  testing::step(testing::Step::RenameFile, fd_.get(), path_, from);
  return ::renameat(fd_.get(), from.c_str(), fd_.get(), to.c_str()) == 0 ? 0 : errno;
}

int HeldFolder::remove_file(const std::string& name) const {
  return ::unlinkat(fd_.get(), name.c_str(), 0) == 0 || errno == ENOENT ? 0 : errno;
}

int HeldFolder::sync() const {
  if (retried([&] { return ::fsync(fd_.get()); }) == 0) return 0;
  // File systems that do not support syncing a folder answer with these codes, which count as
  // success.
  return errno == EINVAL || errno == ENOTSUP ? 0 : errno;
}

namespace testing {

void set_step_hook(std::function<void(const StepAt&)> fn) {
  Hook& h = hook();
  std::lock_guard lock(h.m);
  // Read before the move below, which leaves `fn` unspecified.
  h.set = static_cast<bool>(fn);
  h.fn = std::move(fn);
}

void step(Step what, int at, const fs::path& shown, std::string_view name) {
  Hook& h = hook();
  // Without a hook, as in every run of the application, a step costs one load.
  if (!h.set.load(std::memory_order_relaxed)) return;
  std::function<void(const StepAt&)> fn;
  {
    std::lock_guard lock(h.m);
    // Copied so that the hook runs without the mutex held and may itself call `set_step_hook` or
    // reach another step.
    fn = h.fn;
  }
  if (fn) fn(StepAt{what, at, shown, name});
}

}  // namespace testing

}  // namespace cv_core
