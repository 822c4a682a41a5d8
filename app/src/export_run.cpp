// The export folder, the package, the report and the result.
#include <date/date.h>
#include <date/tz.h>
#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <random>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "corvane_app/app.hpp"
#include "corvane_app/export.hpp"
#include "corvane_app/logging.hpp"
#include "corvane_app/names.hpp"
#include "corvane_app/platform.hpp"
#include "corvane_app/state.hpp"
#include "corvane_app/words.hpp"
#include "cv_core/os_error.hpp"
#include "cv_core/unique_fd.hpp"
#include "cv_export_package/export_id.hpp"
#include "cv_export_package/report.hpp"
#include "cv_export_package/selection.hpp"
#include "cv_export_pdf/attachments.hpp"
#include "events.hpp"
#include "fs_util.hpp"

namespace corvane_app::export_ {

namespace fs = std::filesystem;

struct BackgroundSweep::Run {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
};

namespace {

constexpr std::string_view kFolderSeparator = " \u2014 ";
// " (999)", the longest numbering suffix.
constexpr size_t kNumberSuffixBytes = 6;
constexpr size_t kMaxNameChars = 60;

bool is_forbidden(char32_t c) {
  return c == U'"' || c == U'*' || c == U'/' || c == U':' || c == U'<' || c == U'>' || c == U'?' ||
         c == U'\\' || c == U'|';
}

std::string clean(const std::string& name) {
  std::u32string text = words::decode_utf8(words::one_line(name));
  for (char32_t& c : text)
    if (is_forbidden(c)) c = U'-';
  size_t start = 0;
  while (start < text.size() && (text[start] == U'.' || text[start] == U' ')) ++start;
  text.erase(0, start);
  while (!text.empty() && words::is_white_space(text.back())) text.pop_back();
  return words::encode_utf8(text);
}

// Whether the folder open at `dir` holds nothing but Finder's ".DS_Store";
// the failure's errno.
int only_ds_store(int dir, bool& empty) {
  std::vector<std::string> names;
  if (int err = cv_core::list_names(dir, names); err != 0) return err;
  empty = std::all_of(names.begin(), names.end(),
                      [](const std::string& n) { return n == ".DS_Store"; });
  return 0;
}

std::optional<cv_core::UtcInstant> utc(const cv_model::Stamp& stamp) { return stamp.utc; }

std::string counted(uint64_t n, const char* one, const char* many) {
  return n == 1 ? fmt::format("1 {}", one) : fmt::format("{} {}", n, many);
}

}  // namespace

std::string folder_base_name(const std::vector<std::string>& names, size_t max_bytes) {
  std::string joined;
  for (const auto& name : names) {
    std::string cleaned = clean(name);
    if (cleaned.empty()) continue;
    if (!joined.empty()) joined += ", ";
    joined += cleaned;
  }
  std::u32string text = words::decode_utf8(joined);
  if (text.size() > kMaxNameChars || joined.size() > max_bytes) {
    // Cut to 59 characters, and further until the ellipsis fits the bytes.
    constexpr size_t kEllipsisBytes = 3;
    std::u32string kept;
    size_t bytes = 0;
    for (char32_t c : text) {
      size_t n = words::encode_utf8(std::u32string_view(&c, 1)).size();
      if (kept.size() == kMaxNameChars - 1 || bytes + n + kEllipsisBytes > max_bytes) break;
      kept.push_back(c);
      bytes += n;
    }
    while (!kept.empty() && (kept.back() == U',' || kept.back() == U' ')) kept.pop_back();
    joined = words::encode_utf8(kept) + "\u2026";
  }
  if (joined.empty() || joined == "\u2026") return "Messages";
  return joined;
}

std::string folder_date(const cv_core::UtcInstant& at, std::string_view zone_name) {
  using namespace std::chrono;
  const date::time_zone* zone = date::locate_zone(zone_name);
  auto local = zone->to_local(sys_seconds{seconds(at.unix_seconds())});
  date::year_month_day ymd{date::floor<date::days>(local)};
  return fmt::format("{} {}, {:04}", date::format("%b", ymd), static_cast<unsigned>(ymd.day()),
                     static_cast<int>(ymd.year()));
}

fs::path export_root(const fs::path& output_root) {
  fs::path last;
  for (const auto& part : output_root)
    if (!part.empty()) last = part;
  if (last == "Corvane") return output_root;
  return output_root / "Corvane";
}

namespace {

constexpr std::string_view kPartialMark = ".partial-";
constexpr size_t kPartialHexDigits = 16;

// Whether `name` is of a working folder's naming: "." + base + ".partial-"
// and 16 lower-case hex digits. The name only narrows the search; what makes
// a folder one of ours is its mark.
bool is_working_folder_name(std::string_view name) {
  const size_t tail = kPartialMark.size() + kPartialHexDigits;
  if (name.size() < 1 + 1 + tail || name.front() != '.') return false;
  std::string_view end = name.substr(name.size() - tail);
  if (end.substr(0, kPartialMark.size()) != kPartialMark) return false;
  for (char c : end.substr(kPartialMark.size()))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace

cv_core::Result<WorkingFolder, std::string> make_working_folder(const fs::path& root,
                                                                const std::string& base) {
  auto failed = [&](int err) {
    return fail_text(
        fmt::format("{}: {}", detail::lossy_text(root / base), cv_core::os_error_text(err)));
  };
  if (int made = detail::make_dirs(root, 0777); made != 0) return failed(made);
  // "." + name + ".partial-" + 16 hex digits must fit one name's 255 bytes.
  constexpr size_t kKept = 255 - 1 - kPartialMark.size() - kPartialHexDigits;
  size_t keep = std::min(base.size(), kKept);
  while (keep > 0 && keep < base.size() && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80)
    --keep;
  thread_local std::mt19937_64 random{std::random_device{}()};
  auto next_name = [&] {
    return fmt::format(".{}{}{:016x}", std::string_view(base).substr(0, keep), kPartialMark,
                       static_cast<unsigned long long>(random()));
  };
  auto folder = cv_core::OwnedFolder::create(root, next_name, 0777);
  if (!folder.ok()) return failed(folder.error());
  return WorkingFolder(std::move(folder).value());
}

size_t log_sweep(const cv_core::Sweep& sweep, std::string_view area, std::string_view what,
                 std::string_view left_by) {
  for (const auto& [folder, err] : sweep.failed)
    logging::write("ERROR", area,
                   fmt::format("could not remove the {} {}: {}", what,
                               detail::quoted(detail::lossy_text(folder)),
                               cv_core::os_error_text(err)));
  for (const auto& folder : sweep.removed)
    logging::write("INFO", area,
                   fmt::format("removed the {} {}{}", what,
                               detail::quoted(detail::lossy_text(folder)), left_by));
  log_left_mounts(sweep.other_file_systems, area, what);
  for (const auto& folder : sweep.unmarked)
    logging::write("INFO", area,
                   fmt::format("took the stale working mark out of {}",
                               detail::quoted(detail::lossy_text(folder))));
  return sweep.removed.size();
}

void log_left_mounts(const std::vector<std::pair<fs::path, fs::path>>& left, std::string_view area,
                     std::string_view what) {
  for (const auto& [folder, mount] : left)
    logging::write("WARN", area,
                   fmt::format("left {} in the {} {}: another file system is mounted there",
                               detail::quoted(detail::lossy_text(mount)), what,
                               detail::quoted(detail::lossy_text(folder))));
}

size_t remove_abandoned_working_folders(const fs::path& root, std::string_view area) {
  // The finished exports beside the working folders are looked at too: one
  // whose publishing was cut short still has its (stale) mark.
  cv_core::SweepOptions options;
  options.unmark_every_folder = true;
  return log_sweep(cv_core::remove_abandoned_folders(root, is_working_folder_name, options), area,
                   "unfinished export folder");
}

size_t remove_abandoned_previews(std::string_view area) {
  return log_sweep(cv_export_pdf::attachments::remove_abandoned_preview_folders(), area,
                   "preview folder", " that an interrupted export left");
}

namespace {

// A record far beyond its bound of paths is not one.
constexpr off_t kMaxPendingRecordBytes = 1 << 20;

fs::path pending_file(const fs::path& data_dir) {
  return data_dir / std::string(kPendingExportsFileName);
}

// Holds one of the record's locks while it lives (no descriptor when it
// could not be taken). Waits at most `wait` for another holder: a process stopped with the
// lock held, or one held up by a hung disk, stops no other for longer.
class PendingLock {
 public:
  explicit PendingLock(const fs::path& data_dir,
                       std::string_view name = kPendingExportsLockName, int operation = LOCK_EX,
                       std::chrono::milliseconds wait = kPendingLockWait)
      : file_(data_dir / std::string(name)), wait_(wait) {
    if (int err = detail::make_dirs(data_dir, 0700); err != 0) {
      error_ = err;
      return;
    }
    fd_.reset(::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd_.ok()) {
      error_ = errno;
      return;
    }
    const auto until = std::chrono::steady_clock::now() + wait;
    auto pause = std::chrono::milliseconds(1);
    while (::flock(fd_.get(), operation | LOCK_NB) != 0) {
      int err = errno;
      if (err == EINTR) continue;
      auto left = until - std::chrono::steady_clock::now();
      if (err == EWOULDBLOCK && left.count() > 0) {
        std::this_thread::sleep_for(std::min<decltype(left)>(pause, left));
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
        continue;
      }
      error_ = err;
      fd_.reset();
      return;
    }
  }
  int error() const { return error_; }

  // Logs why the lock could not be had, and what the caller does without it.
  void log_failure(std::string_view level, std::string_view area, std::string_view then) const {
    std::string why = error_ == EWOULDBLOCK
                          ? fmt::format("another process held it for over {} ms", wait_.count())
                          : cv_core::os_error_text(error_);
    logging::write(level, area,
                   fmt::format("could not lock {}: {}; {}",
                               detail::quoted(detail::lossy_text(file_)), why, then));
  }

 private:
  fs::path file_;
  std::chrono::milliseconds wait_;
  cv_core::UniqueFd fd_;
  int error_ = 0;
};

void log_pending(std::string_view level, std::string_view area, const fs::path& data_dir,
                 std::string_view what, int err) {
  logging::write(level, area,
                 fmt::format("{} {}: {}", what,
                             detail::quoted(detail::lossy_text(pending_file(data_dir))),
                             cv_core::os_error_text(err)));
}

// Atomically, as the settings file: a crash leaves the old record or the new.
int write_pending(const fs::path& data_dir, const std::vector<fs::path>& roots) {
  std::string bytes;
  for (const auto& root : roots) {
    bytes += root.native();
    bytes.push_back('\0');
  }
  fs::path temp = data_dir / std::string(kPendingExportsTempName);
  if (int err = detail::write_file_synced(temp, bytes)) return err;
  if (::rename(temp.c_str(), pending_file(data_dir).c_str()) != 0) return errno;
  return detail::sync_dir(data_dir);
}

// Whether `root` holds a working folder that still carries its mark: a live
// export's, or one whose removal failed. One that cannot be listed counts as
// holding one, so that it is looked at again.
bool holds_marked_working_folder(const fs::path& root) {
  return cv_core::holds_owned_folder(root, is_working_folder_name);
}

}  // namespace

namespace {

// Reads the record. With `held`, the file read stays open in it: while it
// is, no file made later can have its inode number, so that a record found
// under the same number later is this one, unchanged (every change is a new
// file renamed over the old). `rewrite`, when given, is set when the file's
// bytes are damaged, so that the whole list is to be written anew.
std::vector<fs::path> read_record(const fs::path& data_dir, std::string_view area,
                                  cv_core::UniqueFd* held, bool* rewrite = nullptr) {
  const fs::path file = pending_file(data_dir);
  cv_core::UniqueFd fd;
  auto damaged = [&](std::string_view why) {
    if (rewrite && fd.ok()) {
      *rewrite = true;
      if (held) *held = std::move(fd);
    }
    logging::write(
        "WARN", area,
        fmt::format("the record of unfinished exports {} is damaged ({}); taken as empty",
                    detail::quoted(detail::lossy_text(file)), why));
    return std::vector<fs::path>{};
  };
  // Not blocking, so that a pipe put in its place cannot hold up the reader.
  fd.reset(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.ok()) {
    if (errno != ENOENT) log_pending("WARN", area, data_dir, "could not read", errno);
    return {};
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    log_pending("WARN", area, data_dir, "could not read", errno);
    return {};
  }
  if (!S_ISREG(st.st_mode)) {
    fd.reset();  // nothing a rename could replace
    return damaged("not a file");
  }
  if (st.st_size > kMaxPendingRecordBytes) return damaged("too large");
  std::string bytes;
  char buf[16384];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      log_pending("WARN", area, data_dir, "could not read", errno);
      return {};
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<size_t>(n));
    if (bytes.size() > static_cast<size_t>(kMaxPendingRecordBytes)) return damaged("too large");
  }
  if (!bytes.empty() && bytes.back() != '\0') return damaged("its last path is cut short");
  std::vector<fs::path> roots;
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find('\0', at);
    std::string_view path(bytes.data() + at, end - at);
    if (path.empty() || path.front() != '/') return damaged("a path that is not absolute");
    roots.emplace_back(std::string(path));
    at = end + 1;
  }
  if (roots.size() > kMaxPendingExportRoots)
    roots.erase(roots.begin(), roots.end() - static_cast<std::ptrdiff_t>(kMaxPendingExportRoots));
  if (held) *held = std::move(fd);
  return roots;
}

// Whether the record under its name is the file `held` was read from.
bool record_unchanged(const fs::path& data_dir, const cv_core::UniqueFd& held) {
  struct stat then {}, now {};
  if (::fstat(held.get(), &then) != 0) return false;
  if (::stat(pending_file(data_dir).c_str(), &now) != 0) return false;
  return then.st_dev == now.st_dev && then.st_ino == now.st_ino;
}

constexpr std::string_view kRecordPrefix = "pending-exports.";
constexpr std::string_view kRecordNew = ".new";
constexpr size_t kRecordHexDigits = 16;
// A record holds one path; anything far longer is no record.
constexpr size_t kMaxRecordFileBytes = 64 * 1024;

// Whether `name` is an export's own record ("pending-exports." and 16
// lower-case hex digits), or one being written (with ".new" after them).
bool is_record_name(std::string_view name, bool& incomplete) {
  if (name.substr(0, kRecordPrefix.size()) != kRecordPrefix) return false;
  name.remove_prefix(kRecordPrefix.size());
  incomplete = name.size() == kRecordHexDigits + kRecordNew.size() &&
               name.substr(kRecordHexDigits) == kRecordNew;
  if (incomplete) name = name.substr(0, kRecordHexDigits);
  if (name.size() != kRecordHexDigits) return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

int lock_now(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno; }

// One export's record as a clean-up found it.
struct RecordFile {
  std::string name;
  cv_core::UniqueFd fd;
  fs::path root;
  bool held = false;  // nobody else held it: its export is gone, and this clean-up holds it now
};

// The exports' own records in the data folder open at `data`, each opened
// and, for a clean-up (`sweeping`), tried for its lock; a clean-up takes
// away the records that mark nothing (one a killed export left half written,
// a damaged one) when nobody holds them.
std::vector<RecordFile> read_record_files(const cv_core::HeldFolder& data, std::string_view area,
                                          bool sweeping) {
  std::vector<std::string> names;
  if (int err = cv_core::list_names(data.fd(), names); err != 0) {
    logging::write(
        "WARN", area,
        fmt::format("could not list {}: {}", detail::quoted(detail::lossy_text(data.path())),
                    cv_core::os_error_text(err)));
    return {};
  }
  std::sort(names.begin(), names.end());
  std::vector<RecordFile> out;
  for (auto& name : names) {
    bool incomplete = false;
    if (!is_record_name(name, incomplete)) continue;
    RecordFile r{std::move(name), cv_core::UniqueFd(), fs::path(), false};
    r.fd.reset(::openat(data.fd(), r.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!r.fd.ok() || ::fstat(r.fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid())
      continue;
    r.held = sweeping && lock_now(r.fd.get()) == 0;
    auto drop = [&](std::string_view why) {
      if (!why.empty())
        logging::write("WARN", area,
                       fmt::format("the record of an unfinished export {} is damaged ({}); removed",
                                   detail::quoted(detail::lossy_text(data.path() / r.name)), why));
      if (cv_core::still_at(r.fd.get(), data.fd(), r.name.c_str())) data.remove_file(r.name);
    };
    if (incomplete) {
      // Its export made no working folder before it was complete.
      if (r.held) drop("");
      continue;
    }
    std::string bytes;
    if (st.st_size > static_cast<off_t>(kMaxRecordFileBytes)) {
      if (r.held) drop("too large");
      continue;
    }
    char buf[4096];
    ssize_t n;
    while ((n = ::pread(r.fd.get(), buf, sizeof buf, static_cast<off_t>(bytes.size()))) > 0 &&
           bytes.size() < kMaxRecordFileBytes)
      bytes.append(buf, static_cast<size_t>(n));
    if (n < 0) continue;
    if (bytes.size() < 2 || bytes.back() != '\0' || bytes.front() != '/' ||
        bytes.find('\0') != bytes.size() - 1) {
      if (r.held) drop("not one absolute path");
      continue;
    }
    bytes.pop_back();
    r.root = std::move(bytes);
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace

void PendingExport::done() {
  if (!file_.ok()) return;
  if (cv_core::still_at(file_.get(), data_dir_.fd(), name_.c_str()))
    if (int err = data_dir_.remove_file(name_); err != 0)
      logging::write("ERROR", "export_messages",
                     fmt::format("could not remove the record {}: {}",
                                 detail::quoted(detail::lossy_text(data_dir_.path() / name_)),
                                 cv_core::os_error_text(err)));
  file_.reset();
}

std::vector<fs::path> read_pending_exports(const fs::path& data_dir, std::string_view area) {
  std::vector<fs::path> roots = read_record(data_dir, area, nullptr);
  auto data = cv_core::HeldFolder::open(data_dir);
  if (!data.ok()) return roots;
  for (auto& r : read_record_files(*data, area, false))
    if (std::find(roots.begin(), roots.end(), r.root) == roots.end()) roots.push_back(r.root);
  return roots;
}

PendingExport record_pending_export(const fs::path& data_dir, const fs::path& root,
                                    const std::function<void()>& create) {
  constexpr std::string_view kArea = "export_messages";
  PendingExport recorded;
  auto failed = [&](int err) {
    logging::write(
        "ERROR", kArea,
        fmt::format("could not record the export's folder {} in {}: {}",
                    detail::quoted(detail::lossy_text(root)),
                    detail::quoted(detail::lossy_text(data_dir)), cv_core::os_error_text(err)));
  };
  [&] {
    if (int err = detail::make_dirs(data_dir, 0700); err != 0) return failed(err);
    auto data = cv_core::HeldFolder::open(data_dir);
    if (!data.ok()) return failed(data.error());
    std::string bytes = root.native();
    bytes.push_back('\0');
    thread_local std::mt19937_64 random{std::random_device{}()};
    int err = EEXIST;
    for (int attempt = 0; attempt < 16; ++attempt) {
      const std::string name =
          fmt::format("{}{:016x}", kRecordPrefix, static_cast<unsigned long long>(random()));
      const std::string temp = name + std::string(kRecordNew);
      auto file = data->create_file(temp, 0600);
      if (!file.ok()) {
        err = file.error();
        if (err == EEXIST) continue;
        return failed(err);
      }
      // Locked before anything else: a clean-up takes an unlocked ".new" for
      // a killed export's, and once it has, a new name is taken.
      cv_core::UniqueFd fd = std::move(file).value();
      if (lock_now(fd.get()) != 0 || !cv_core::still_at(fd.get(), data->fd(), temp.c_str())) {
        err = EEXIST;
        continue;
      }
      auto written = [&]() -> int {
        size_t done = 0;
        while (done < bytes.size()) {
          ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) return n < 0 ? errno : EIO;
          done += static_cast<size_t>(n);
        }
        if (::fsync(fd.get()) != 0) return errno;
        if (int renamed = data->rename(temp, name); renamed != 0) return renamed;
        return data->sync();
      }();
      if (written != 0) {
        data->remove_file(temp);
        return failed(written);
      }
      recorded = PendingExport(std::move(data).value(), name, std::move(fd));
      return;
    }
    failed(err);
  }();
  create();
  return recorded;
}

namespace {

// What this process's clean-ups share with their threads, which may outlive
// any of them: never destroyed.
struct SweepShared {
  std::mutex m;
  std::function<void(const fs::path&)> hook;
  // The folders whose thread has not ended, blocked perhaps for good.
  std::set<fs::path> working;
  // The clean-up run beside an import or export, while it runs.
  std::shared_ptr<BackgroundSweep::Run> running;
};

SweepShared& sweep_shared() {
  static SweepShared* shared = new SweepShared;
  return *shared;
}

// The recorded folders of one clean-up, shared with the threads that work on
// them.
struct FolderWork {
  struct Folder {
    fs::path root;
    bool clean = false;  // reachable, with no marked working folder left
    size_t removed = 0;
  };
  std::mutex m;
  std::condition_variable cv;
  std::vector<Folder> folders;
  size_t left = 0;
};

void finish_folder(const std::shared_ptr<FolderWork>& work, size_t i, bool clean, size_t removed) {
  fs::path root;
  {
    std::lock_guard lock(work->m);
    auto& folder = work->folders[i];
    folder.clean = clean;
    folder.removed = removed;
    root = folder.root;
    --work->left;
    work->cv.notify_all();
  }
  auto& shared = sweep_shared();
  std::lock_guard lock(shared.m);
  shared.working.erase(root);
}

void work_on_folder(const std::shared_ptr<FolderWork>& work, size_t i, const fs::path& root,
                    const std::string& area, const std::function<void(const fs::path&)>& hook) {
  bool clean = false;
  size_t removed = 0;
  try {
    if (hook) hook(root);
    struct stat st {};
    // Not there now (an unmounted disk, a folder not yet made): next time.
    if (::stat(root.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      removed = remove_abandoned_working_folders(root, area);
      clean = !holds_marked_working_folder(root);
    }
  } catch (...) {
    logging::report_panic("the clean-up of " + detail::lossy_text(root),
                          logging::current_exception_payload());
  }
  finish_folder(work, i, clean, removed);
}

}  // namespace

void set_pending_sweep_hook(std::function<void(const fs::path& root)> hook) {
  auto& shared = sweep_shared();
  std::lock_guard lock(shared.m);
  shared.hook = std::move(hook);
}

size_t sweep_pending_exports(const fs::path& data_dir, std::string_view area) {
  // Nothing here touches an output folder with a lock held, nor waits on one
  // for long: a folder on a disk that hangs costs at most its budget.
  cv_core::UniqueFd read_from;
  bool damaged = false;
  const auto listed = read_record(data_dir, area, &read_from, &damaged);
  auto data = cv_core::HeldFolder::open(data_dir);
  std::vector<RecordFile> files;
  if (data.ok()) files = read_record_files(*data, area, true);
  std::vector<fs::path> roots = listed;
  for (const auto& r : files)
    if (std::find(roots.begin(), roots.end(), r.root) == roots.end()) roots.push_back(r.root);
  if (roots.empty() && !damaged) return 0;
  const auto deadline = std::chrono::steady_clock::now() + kPendingFolderBudget;
  auto work = std::make_shared<FolderWork>();
  std::function<void(const fs::path&)> hook;
  {
    auto& shared = sweep_shared();
    std::lock_guard lock(shared.m);
    hook = shared.hook;
    for (const auto& root : roots)
      if (shared.working.insert(root).second) work->folders.push_back({root});
    work->left = work->folders.size();
  }
  for (size_t i = 0; i < work->folders.size(); ++i) {
    const fs::path root = work->folders[i].root;
    try {
      std::thread(work_on_folder, work, i, root, std::string(area), hook).detach();
    } catch (const std::system_error& e) {
      logging::write("ERROR", area,
                     fmt::format("could not look into {}: {}",
                                 detail::quoted(detail::lossy_text(root)), e.what()));
      finish_folder(work, i, false, 0);
    }
  }
  size_t removed = 0;
  std::vector<fs::path> clean;
  {
    std::unique_lock lock(work->m);
    work->cv.wait_until(lock, deadline, [&] { return work->left == 0; });
    for (const auto& folder : work->folders) {
      removed += folder.removed;
      if (folder.clean) clean.push_back(folder.root);
    }
  }
  auto is_clean = [&](const fs::path& root) {
    return std::find(clean.begin(), clean.end(), root) != clean.end();
  };
  // A killed export's own record goes with what it left. A live export holds
  // its record, so that one whose working folder is not there yet, or was
  // made after the look, is never let go of; no lock is waited for.
  for (const auto& r : files)
    if (r.held && is_clean(r.root) && cv_core::still_at(r.fd.get(), data->fd(), r.name.c_str()))
      if (int err = data->remove_file(r.name); err != 0)
        logging::write("ERROR", area,
                       fmt::format("could not remove the record {}: {}",
                                   detail::quoted(detail::lossy_text(data_dir / r.name)),
                                   cv_core::os_error_text(err)));
  if (!damaged && std::none_of(listed.begin(), listed.end(), is_clean)) return removed;
  PendingLock lock(data_dir);
  if (lock.error() != 0) {
    lock.log_failure("WARN", area, "the shared list keeps its folders for next time");
    return removed;
  }
  {
    // An export of an earlier version between writing its folder into the
    // list and making its working folder may have made it after the look:
    // the folders stay for next time.
    PendingLock making(data_dir, kPendingExportsMakingName, LOCK_EX, std::chrono::milliseconds(0));
    if (making.error() != 0) return removed;
  }
  // Nor is any let go of when the list was written since it was read.
  if (!record_unchanged(data_dir, read_from)) return removed;
  std::vector<fs::path> kept;
  kept.reserve(listed.size());
  for (const auto& root : listed)
    if (!is_clean(root)) kept.push_back(root);
  if (int err = write_pending(data_dir, kept); err != 0)
    log_pending("ERROR", area, data_dir, "could not write", err);
  return removed;
}

BackgroundSweep::BackgroundSweep(const fs::path& data_dir, std::string_view area) {
  auto& shared = sweep_shared();
  std::lock_guard lock(shared.m);
  if (shared.running) {
    run_ = shared.running;
    return;
  }
  run_ = std::make_shared<Run>();
  try {
    std::thread([run = run_, data_dir, area = std::string(area)] {
      try {
        sweep_pending_exports(data_dir, area);
      } catch (...) {
        logging::report_panic("the clean-up of unfinished exports",
                              logging::current_exception_payload());
      }
      {
        auto& all = sweep_shared();
        std::lock_guard all_lock(all.m);
        if (all.running == run) all.running.reset();
      }
      std::lock_guard run_lock(run->m);
      run->done = true;
      run->cv.notify_all();
    }).detach();
    shared.running = run_;
  } catch (const std::system_error& e) {
    logging::write("ERROR", area,
                   fmt::format("could not start the clean-up of unfinished exports: {}", e.what()));
    run_->done = true;
  }
}

BackgroundSweep::~BackgroundSweep() { wait_for(kPendingSweepWait); }

bool BackgroundSweep::wait_for(std::chrono::milliseconds bound) const {
  std::unique_lock lock(run_->m);
  return run_->cv.wait_for(lock, bound, [&] { return run_->done; });
}

cv_core::Result<fs::path, std::string> publish_export_folder(WorkingFolder& working,
                                                             const fs::path& root,
                                                             const std::string& base) {
  // Everything here is done in the folder the working folder was made in, as
  // held since, never through a path: another account that can write the
  // output folder may swap any name in it for a link at any moment.
  const int parent = working.owned().parent();
  for (int n = 1; n <= 999; ++n) {
    const std::string name = n == 1 ? base : fmt::format("{} ({})", base, n);
    const fs::path candidate = root / name;
    auto failed = [&](int err) {
      return fail_text(
          fmt::format("{}: {}", detail::lossy_text(candidate), cv_core::os_error_text(err)));
    };
    struct stat st {};
    if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return failed(errno);
    } else if (!S_ISDIR(st.st_mode)) {
      continue;
    } else {
      // Opened without following a link: one put in its place since is taken.
      cv_core::UniqueFd there(::openat(
          parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
      if (!there.ok()) {
        if (errno == ELOOP || errno == ENOTDIR || errno == ENOENT) continue;
        return failed(errno);
      }
      bool empty = false;
      if (int err = only_ds_store(there.get(), empty); err != 0) return failed(err);
      if (!empty) continue;
      // Renaming replaces an empty folder only; Finder's file is no export.
      if (::unlinkat(there.get(), ".DS_Store", 0) != 0 && errno != ENOENT) return failed(errno);
    }
    // Renaming a folder never replaces a file, a link or a folder with
    // entries, so of two exports that reach one name at once only one gets it.
    const fs::path was = working.path();
    if (int err = working.owned().rename_to(name); err != 0) {
      if (err == EEXIST || err == ENOTEMPTY || err == ENOTDIR || err == EISDIR) continue;
      if (err == ESTALE)
        return fail_text(fmt::format(
            "{}: the unfinished export folder is no longer there under its name (something else "
            "was moved or linked in its place); the export was not given its name",
            detail::lossy_text(was)));
      return failed(err);
    }
    // Named first, unmarked after: a process killed in between leaves in a
    // finished export a mark that names the working folder, so marks nothing
    // there and goes at the next clean-up of this folder, where the other
    // order would leave a whole export in a hidden folder nothing removes.
    if (int err = working.owned().unmark(); err != 0)
      logging::write(
          "ERROR", "export_messages",
          fmt::format("could not take the working mark out of {}: {}",
                      detail::quoted(detail::lossy_text(candidate)), cv_core::os_error_text(err)));
    // The folder is complete and named; a folder that cannot be synced is as
    // durable as its file system makes it.
    ::fsync(parent);
    return candidate;
  }
  return fail_text(std::string("every numbered folder name is taken"));
}

bool discard_working_folder(WorkingFolder& working) {
  const fs::path folder = working.path();
  cv_core::Removal removal = working.owned().remove();
  if (removal.error != 0)
    logging::write("ERROR", "export_messages",
                   fmt::format("could not remove the unfinished export folder {}: {}",
                               detail::quoted(detail::lossy_text(folder)),
                               cv_core::os_error_text(removal.error)));
  std::vector<std::pair<fs::path, fs::path>> left;
  for (auto& mount : removal.other_file_systems) left.emplace_back(folder, std::move(mount));
  log_left_mounts(left, "export_messages", "unfinished export folder");
  return removal.error == 0;
}

std::pair<std::optional<cv_core::UtcInstant>, std::optional<cv_core::UtcInstant>> date_extent(
    const Loaded& loaded, const std::vector<cv_model::ConversationId>& conversations,
    const std::optional<cv_core::UtcInstant>& from, const std::optional<cv_core::UtcInstant>& to) {
  std::optional<cv_core::UtcInstant> lo, hi;
  const auto& messages = loaded.archive.messages;
  for (auto id : conversations) {
    for (size_t p : loaded.positions(id)) {
      if (p >= messages.size()) continue;
      const auto& m = messages[p];
      if (m.kind.tag == cv_model::MessageKind::Reaction || !m.conversation) continue;
      if (std::find(conversations.begin(), conversations.end(), *m.conversation) ==
          conversations.end())
        continue;
      auto sent = utc(m.sent);
      if (!sent || (from && *sent < *from) || (to && !(*sent < *to))) continue;
      if (!lo || *sent < *lo) lo = sent;
      if (!hi || *hi < *sent) hi = sent;
    }
  }
  return {lo, hi};
}

std::vector<std::string> crumbs(const fs::path& folder, const std::optional<fs::path>& home) {
  auto strip = [](const fs::path& path, const fs::path& prefix) -> std::optional<fs::path> {
    auto p = path.begin();
    for (const auto& part : prefix) {
      if (part.empty()) continue;
      while (p != path.end() && p->empty()) ++p;
      if (p == path.end() || *p != part) return std::nullopt;
      ++p;
    }
    fs::path rest;
    for (; p != path.end(); ++p) rest /= *p;
    return rest;
  };
  fs::path rest = folder;
  if (auto below = home ? strip(folder, *home) : std::nullopt) {
    rest = *below;
  } else if (auto vol = strip(folder, "/Volumes")) {
    rest = *vol;
  }
  std::vector<std::string> out;
  for (const auto& part : rest) {
    if (part.empty() || part == "/" || part == "." || part == "..") continue;
    out.push_back(detail::lossy_text(part));
  }
  return out;
}

std::vector<std::string> export_warnings(bool zone_unknown,
                                         const cv_export_package::Outcome& outcome) {
  std::vector<std::string> out;
  if (zone_unknown)
    out.push_back("Times are shown in UTC because the chosen time zone wasn't recognized.");
  if (outcome.attachments && outcome.attachments->copy_failed != 0) {
    uint64_t n = outcome.attachments->copy_failed;
    out.push_back(fmt::format("{} couldn't be copied. {} marked in the attachment list.",
                              counted(n, "attachment", "attachments"),
                              n == 1 ? "It is" : "They are"));
  }
  const cv_export_pdf::RenderReport* report = nullptr;
  if (outcome.pdf) report = std::get_if<cv_export_pdf::RenderReport>(&*outcome.pdf);
  const cv_model::ExportCounts* counts = report           ? &report->counts
                                         : outcome.counts ? &*outcome.counts
                                                          : nullptr;
  if (counts) {
    auto it = counts->skipped.find("no sent timestamp, so not placeable in the date range");
    if (it != counts->skipped.end() && it->second != 0) {
      uint64_t m = it->second;
      out.push_back(fmt::format(
          "{} {} no date, so they couldn't be placed in the chosen dates. The PDF cover lists "
          "them as skipped.",
          counted(m, "message", "messages"), m == 1 ? "has" : "have"));
    }
  }
  if (report && !report->missing_glyphs.empty()) {
    out.push_back(
        "Some characters aren't in the PDF's fonts and are shown as placeholders. The "
        "spreadsheet has the exact text.");
  }
  if (out.size() > 3) out.resize(3);
  return out;
}

bool ProgressThrottle::pass(uint64_t done, uint64_t total) {
  auto now = now_();
  bool passed = done == 0 || done == total || !last_ ||
                (now >= *last_ && now - *last_ >= std::chrono::milliseconds(100));
  if (passed) last_ = now;
  return passed;
}

AppResult<Exported> export_(const Loaded& loaded, const ExportRequest& request,
                            const ExportContext& context, const ExportProgressFn& progress,
                            const WorkflowHooks& hooks) {
  const auto& archive = loaded.archive;
  CV_TRY(Plan plan, validate(archive, request, context));

  std::vector<std::string> names;
  for (auto id : plan.chosen)
    names.push_back(names::conversation_name(archive.handles, archive.conversations.at(id)));
  std::string date_part = folder_date(context.started_at, plan.zone);
  size_t budget = 255 - kNumberSuffixBytes - kFolderSeparator.size() - date_part.size();
  std::string base =
      fmt::format("{}{}{}", folder_base_name(names, budget), kFolderSeparator, date_part);
  // The export is built in a hidden folder of its own and takes its name only
  // when complete, so that no folder under an export's name is ever
  // unfinished, and two exports (of this or another process) never share one.
  const fs::path root = export_root(plan.output_root);
  // Recorded first, so that wherever the user exports next, what this export
  // leaves if it is killed is found and removed.
  std::optional<cv_core::Result<WorkingFolder, std::string>> made;
  auto make = [&] { made.emplace(make_working_folder(root, base)); };
  PendingExport pending;
  if (context.data_dir)
    pending = record_pending_export(*context.data_dir, root, make);
  else
    make();
  if (!made->ok()) {
    pending.done();
    return cv_core::fail(
        AppError(kSaveFailedSentence, "creating the export folder: " + made->error()));
  }
  WorkingFolder working = std::move(*made).value();
  // What exports killed half way left here holds messages the user never
  // sees (the folders are hidden): it goes now. This export's own folder is
  // locked, as is any other live export's.
  remove_abandoned_working_folders(root);
  // And what they left in the other folders exported to, beside the export:
  // a slow or hung folder there must not hold it up.
  std::optional<BackgroundSweep> sweep;
  if (context.data_dir) sweep.emplace(*context.data_dir, "export_messages");
  // As do the converted photos of a killed export in the temporary folder.
  remove_abandoned_previews("export_messages");
  struct Discard {
    WorkingFolder* folder;
    PendingExport* pending;
    ~Discard() {
      if (folder && discard_working_folder(*folder)) pending->done();
    }
  } discard{&working, &pending};

  cv_export_package::ExportSelection selection;
  selection.conversations = plan.chosen;
  std::sort(selection.conversations.begin(), selection.conversations.end());
  selection.from = plan.from_utc;
  selection.to = plan.to_utc;

  auto ids = cv_export_package::effective_conversations(archive, selection);
  std::string export_id = cv_export_package::export_id(ids, selection.from, selection.to, plan.zone,
                                                       context.app_version);

  cv_model::ExportOptions options;
  options.app_name = std::string(kProductName);
  options.app_version = context.app_version;
  if (loaded.names_applied) options.names_source = "Contacts on this Mac";
  options.display_zone = plan.zone;
  options.show_conversation_ids = true;

  cv_export_pdf::PdfOptions pdf;
  pdf.export_id = export_id;
  if (std::string title = words::name_list(names); !title.empty()) pdf.title = title;
  pdf.thumbnail_size = 144.0f;

  cv_export_package::PackageInputs inputs{
      archive, selection, options, pdf, true, true, request.include_attachments};
  ProgressThrottle throttle(hooks.monotonic_now);
  auto on_step = [&](const cv_export_package::Step& step) {
    using S = cv_export_package::Step;
    switch (step.kind) {
      case S::Csv:
        progress({"csv", std::nullopt, std::nullopt});
        break;
      case S::Pdf:
        progress({"pdf", std::nullopt, std::nullopt});
        break;
      case S::Attachments:
        if (throttle.pass(step.done, step.total)) progress({"attachments", step.done, step.total});
        break;
    }
  };
  auto written =
      cv_export_package::write_outputs(inputs, working.folder(), on_step, hooks.renderer);
  if (!written.ok())
    return cv_core::fail(
        AppError(kSaveFailedSentence, "writing the export: " + written.error().display()));
  const cv_export_package::Outcome& outcome = *written;
  progress({"report", std::nullopt, std::nullopt});

  std::optional<std::string> zone_warning;
  if (plan.zone_unknown) {
    zone_warning = fmt::format("the requested zone {} is not a known IANA zone; times are in UTC",
                               detail::quoted(request.timezone));
  }
  cv_export_package::report::ReportInputs report_inputs{std::nullopt,
                                                        archive,
                                                        selection,
                                                        export_id,
                                                        context.app_version,
                                                        request.from,
                                                        request.to,
                                                        zone_warning,
                                                        plan.zone,
                                                        true,
                                                        true,
                                                        request.include_attachments,
                                                        false};
  auto report = cv_export_package::report::report_json(report_inputs, outcome);
  auto saved = cv_export_package::report::write_report(working.folder(), report);
  if (!saved.ok())
    return cv_core::fail(
        AppError(kSaveFailedSentence, "writing the report: " + saved.error().display()));
  // The copies stand in the attachments folder the export made: a link or
  // another account's folder put in its place is no part of the export, and
  // publishing it would report the copies saved where they are not. It is
  // checked again once published, through the folder held (its name is
  // another by then): a swap between the check and the rename is caught,
  // and the export fails rather than report the copies saved.
  auto replaced = [&](std::string_view then) {
    return cv_core::fail(AppError(
        kSaveFailedSentence,
        fmt::format("creating the export folder: {}: the attachments folder is no longer the one "
                    "the export wrote (something else was moved or linked in its place); {}",
                    detail::lossy_text(working.path() / "attachments"), then)));
  };
  cv_core::HeldFolder held_export;
  cv_core::UniqueFd held_attachments;
  if (outcome.attachments) {
    auto again = working.folder().again();
    if (again.ok()) held_export = std::move(again).value();
    held_attachments = cv_core::UniqueFd(::openat(working.folder().fd(), "attachments",
                                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!held_export.ok() || !held_attachments.ok() || ::fstat(held_attachments.get(), &st) != 0 ||
        st.st_uid != ::geteuid())
      return replaced("the export was not given its name");
  }
  auto published = publish_export_folder(working, root, base);
  if (!published.ok())
    return cv_core::fail(
        AppError(kSaveFailedSentence, "creating the export folder: " + published.error()));
  if (outcome.attachments &&
      !cv_core::still_at(held_attachments.get(), held_export.fd(), "attachments")) {
    discard.folder = nullptr;
    pending.done();
    return replaced("the export folder was left as it stands");
  }
  discard.folder = nullptr;
  // Published, it is no working folder a clean-up must find (a mark that
  // could not be taken out names the working folder, so marks nothing).
  pending.done();
  const fs::path folder = *published;

  const cv_export_pdf::RenderReport* rendered = nullptr;
  if (outcome.pdf) {
    if (const auto* failure = std::get_if<std::string>(&*outcome.pdf)) {
      return cv_core::fail(AppError(
          "The PDF couldn't be made. The spreadsheet and the other files were saved in the "
          "export folder.",
          "the PDF failed: " + *failure));
    }
    rendered = std::get_if<cv_export_pdf::RenderReport>(&*outcome.pdf);
  }

  api::ExportResult result;
  result.folder = detail::lossy_text(folder);
  std::optional<fs::path> home;
  if (context.home) home = export_::canonical(*context.home);
  result.folder_crumbs = crumbs(export_::canonical(folder), home);
  result.conversations = plan.chosen.size();
  if (outcome.counts) {
    const auto& c = *outcome.counts;
    result.messages = c.messages_exported;
    result.reactions = c.reactions_exported;
    result.group_events = c.group_events_exported;
    result.attachments_referenced = c.attachments_referenced;
    result.attachments_present = c.attachments_present;
    result.attachments_missing = c.attachments_referenced > c.attachments_present
                                     ? c.attachments_referenced - c.attachments_present
                                     : 0;
  }
  result.pdf_pages = rendered ? rendered->pages : 0;
  auto [lo, hi] = date_extent(loaded, selection.conversations, selection.from, selection.to);
  result.range_label = words::range_label(lo, hi, plan.zone);
  result.warnings = export_warnings(plan.zone_unknown, outcome);
  return Exported{std::move(result), folder};
}

}  // namespace corvane_app::export_

namespace corvane_app::commands {

AppResult<api::ExportResult> export_messages(App& app, const WorkflowHooks& hooks,
                                             const ExportRequest& request) {
  constexpr std::string_view kArea = "export_messages";
  CV_TRY(std::shared_ptr<const Loaded> loaded, current(app, kArea));
  std::lock_guard export_lock(app.state.export_lock);
  export_::ExportContext context;
  context.app_version = std::string(kAppVersion);
  if (auto home = app.platform.home_dir(); home.ok()) {
    context.home = *home;
    context.messages_folder = *home / "Library" / "Messages";
  }
  if (auto dir = app.platform.app_data_dir(); dir.ok()) context.data_dir = *dir;
  context.started_at = cv_core::UtcInstant::now();
  auto start = std::chrono::steady_clock::now();
  auto progress = [&hooks](const api::ExportProgress& p) {
    emit_event(hooks, "export-progress", api::to_json(p), kArea);
  };
  CV_TRY(export_::Exported exported, export_::export_(*loaded, request, context, progress, hooks));
  api::ExportResult& result = exported.result;
  {
    std::lock_guard lock(app.state.export_folders_mutex);
    // The path the front end is given back and will ask `open_folder` for,
    // not its resolved form: a `Corvane` folder that is a symbolic link
    // would make the two differ. (Its bytes, not the display text, which has
    // U+FFFD for bytes that are not UTF-8.)
    app.state.export_folders.push_back(exported.folder);
  }
  auto elapsed = std::chrono::steady_clock::now() - start;
  float seconds = elapsed.count() < 0 ? 0.0f : std::chrono::duration<float>(elapsed).count();
  logging::write("INFO", kArea,
                 fmt::format("exported {} conversations, {} messages, {} pages in {:.1f}s",
                             result.conversations, result.messages, result.pdf_pages, seconds));
  return std::move(result);
}

}  // namespace corvane_app::commands
