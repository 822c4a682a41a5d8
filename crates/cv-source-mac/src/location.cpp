#include "cv_source_mac/location.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "guarded_vfs.hpp"

namespace cv_source_mac {

namespace fs = std::filesystem;
using cv_core::fail;
using cv_core::sqlite::SqlError;

namespace {

// stat() following links; 0 or the errno. A path holding a NUL byte cannot be
// passed to the system at all.
int stat_path(const fs::path& path, struct stat* st) {
  if (path.native().find('\0') != std::string::npos) return EINVAL;
  return ::stat(path.c_str(), st) == 0 ? 0 : errno;
}

IoError io_of(const fs::path& path, int code) {
  if (code == EINVAL && path.native().find('\0') != std::string::npos)
    return IoError::own(IoKind::InvalidInput, display_path(path) + " contains a NUL byte");
  return IoError::from_errno(code);
}

SqlError own_sql_error(int code, std::string message) {
  return SqlError{code & 0xff, code, std::move(message)};
}

}  // namespace

fs::path home_dir_from(const char* env_home, const char* user_db_home) {
  if (env_home && *env_home) return env_home;
  if (user_db_home && *user_db_home) return user_db_home;
  return "/";
}

fs::path home_dir() {
  const char* env = std::getenv("HOME");
  if (env && *env) return env;
  std::vector<char> buf(16384);
  struct passwd pw;
  struct passwd* found = nullptr;
  const char* db_home = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found)
    db_home = found->pw_dir;
  return home_dir_from(env, db_home);
}

fs::path default_db_path(const fs::path& home) { return home / "Library" / "Messages" / "chat.db"; }
fs::path default_db_path() { return default_db_path(home_dir()); }

std::string source_uri(const fs::path& db_path) {
  return cv_core::sqlite::read_only_uri(db_path.native());
}

cv_core::Result<void, Error> check_file_access(const fs::path& path) {
  struct stat st;
  if (int err = stat_path(path, &st)) return fail(classify_io(path, io_of(path, err)));
  if (S_ISDIR(st.st_mode))
    return fail(Error::io(IoError::own(
        IoKind::InvalidInput, display_path(path) + " is a directory, not a database file")));
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(classify_io(path, io_of(path, errno)));
  ::close(fd);
  return {};
}

cv_core::Result<void, SqlError> trivial_query(Connection& conn) {
  auto st = conn.prepare("SELECT COUNT(*) FROM sqlite_master");
  if (!st.ok()) return fail(std::move(st).error());
  auto row = st->step();
  if (!row.ok()) return fail(std::move(row).error());
  if (!*row) return fail(own_sql_error(SQLITE_ERROR, "the check query returned no row"));
  if (st->column_type(0) != cv_core::sqlite::ColumnType::Integer)
    return fail(own_sql_error(SQLITE_MISMATCH, "the check query returned no integer"));
  return {};
}

namespace {

// Opens with the given name and flags, then applies the settings every
// connection here needs. On CANTOPEN the name that was tried is added to the
// message, since SQLite's own text does not say which file it was.
cv_core::Result<Connection, SqlError> open_connection(const std::string& name, int flags,
                                                      bool no_checkpoint, int busy_timeout_ms) {
  if (name.find('\0') != std::string::npos)
    return fail(own_sql_error(SQLITE_CANTOPEN, "unable to open database file: " + name));
  auto conn = Connection::open(name, flags);
  if (!conn.ok()) {
    SqlError e = std::move(conn).error();
    if (e.code == SQLITE_CANTOPEN) e.message = sqlite_text(e) + ": " + name;
    return fail(std::move(e));
  }
  if (no_checkpoint) {
    auto r = conn->disable_checkpoint_on_close();
    if (!r.ok()) return fail(std::move(r).error());
  }
  conn->busy_timeout(busy_timeout_ms);
  auto q = trivial_query(*conn);
  if (!q.ok()) return fail(std::move(q).error());
  return std::move(conn).value();
}

}  // namespace

namespace {

// Whether the file's header marks a database in write-ahead-log mode.
bool wal_mode_header(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // Bytes 18 and 19 of the header are the write and read format versions;
  // 2 marks a database in write-ahead-log mode.
  unsigned char header[20];
  ssize_t n = ::pread(fd, header, sizeof header, 0);
  ::close(fd);
  return n == static_cast<ssize_t>(sizeof header) && (header[18] == 2 || header[19] == 2);
}

fs::path sidecar(const fs::path& db_path, std::string_view suffix) {
  return fs::path(db_path.native() + std::string(suffix));
}

bool file_exists(const fs::path& path) {
  struct stat st;
  return stat_path(path, &st) == 0;
}

constexpr std::string_view kPrivateCopyPrefix = "corvane-source-";
constexpr size_t kPrivateCopyNameChars = 6;
constexpr std::string_view kNameChars =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Where private copies go: the user's temporary folder.
fs::path private_copy_parent() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? fs::path(tmp) : fs::path("/tmp");
}

// "corvane-source-" and six letters or digits.
bool is_private_copy_name(std::string_view name) {
  if (name.size() != kPrivateCopyPrefix.size() + kPrivateCopyNameChars ||
      name.substr(0, kPrivateCopyPrefix.size()) != kPrivateCopyPrefix)
    return false;
  for (char c : name.substr(kPrivateCopyPrefix.size()))
    if (kNameChars.find(c) == std::string_view::npos) return false;
  return true;
}

std::string private_copy_name() {
  thread_local std::mt19937_64 random{std::random_device{}()};
  std::string name(kPrivateCopyPrefix);
  for (size_t i = 0; i < kPrivateCopyNameChars; ++i)
    name += kNameChars[random() % kNameChars.size()];
  return name;
}

// A folder of private copies, locked while it lives and removed with what it
// holds when it goes. Should the process die first, the next import finds it
// by its unlocked mark and removes it.
struct PrivateCopy {
  explicit PrivateCopy(cv_core::OwnedFolder folder) : owned(std::move(folder)) {}
  PrivateCopy(const PrivateCopy&) = delete;
  PrivateCopy& operator=(const PrivateCopy&) = delete;
  const fs::path& dir() const { return owned.path(); }
  cv_core::OwnedFolder owned;
  ~PrivateCopy() { (void)owned.remove(); }
};

// Copies one file's bytes into a new file only this user can read, running
// `progress` after each block; 0 or errno.
int copy_file_bytes(const fs::path& from, const fs::path& to,
                    const std::function<void()>& progress) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (in < 0) return errno;
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out < 0) {
    int err = errno;
    ::close(in);
    return err;
  }
  int err = 0;
  std::vector<char> buffer(1 << 16);
  while (err == 0) {
    ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      err = errno;
      break;
    }
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out, buffer.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        err = w < 0 ? errno : EIO;
        break;
      }
      done += w;
    }
    if (err == 0 && progress) progress();
  }
  ::close(in);
  if (::close(out) != 0 && err == 0) err = errno;
  return err;
}

// What is seen of one file from outside: whether it is there, which file it
// is, its size and its times to the nanosecond.
struct FileMark {
  bool exists = false;
  uint64_t dev = 0, ino = 0;
  int64_t size = 0, mtime_ns = 0, ctime_ns = 0;
  bool operator==(const FileMark&) const = default;
};

FileMark file_mark(const fs::path& path) {
  FileMark m;
  struct stat st;
  if (stat_path(path, &st) != 0) return m;
  m.exists = true;
  m.dev = static_cast<uint64_t>(st.st_dev);
  m.ino = static_cast<uint64_t>(st.st_ino);
  m.size = static_cast<int64_t>(st.st_size);
#ifdef __APPLE__
  m.mtime_ns = int64_t{st.st_mtimespec.tv_sec} * 1000000000 + st.st_mtimespec.tv_nsec;
  m.ctime_ns = int64_t{st.st_ctimespec.tv_sec} * 1000000000 + st.st_ctimespec.tv_nsec;
#else
  m.mtime_ns = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
  m.ctime_ns = int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec;
#endif
  return m;
}

// The first `N` bytes of a file, or fewer when it is shorter or unreadable.
template <size_t N>
std::vector<unsigned char> file_head(const fs::path& path) {
  std::vector<unsigned char> out(N);
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ssize_t n = fd < 0 ? 0 : ::pread(fd, out.data(), N, 0);
  if (fd >= 0) ::close(fd);
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

// The database and its two log files as seen from outside. A writer that
// opens the database makes "-wal" and "-shm" appear; each transaction and
// each checkpoint changes a file's size or modification time; a checkpoint
// that restarts the log changes its header (salts and checkpoint number);
// a database written in place keeps its change counter in its header.
struct SourceMarks {
  FileMark db, wal, shm;
  std::vector<unsigned char> db_header, wal_header;
  bool operator==(const SourceMarks&) const = default;
};

SourceMarks source_marks(const fs::path& db_path) {
  SourceMarks m;
  m.db = file_mark(db_path);
  m.wal = file_mark(sidecar(db_path, "-wal"));
  m.shm = file_mark(sidecar(db_path, "-shm"));
  m.db_header = file_head<100>(db_path);
  if (m.wal.exists) m.wal_header = file_head<32>(sidecar(db_path, "-wal"));
  return m;
}

// File systems stamp a change with a clock that moves in steps (a kernel
// tick, a few milliseconds), so a change made within one step of the last
// one can keep its time. A copy is begun only once the source's times lie a
// step behind the wall clock, so that any change made during the copy shows.
constexpr int64_t kTimestampStepNs = 20'000'000;

bool changed_within_a_step(const SourceMarks& m) {
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  int64_t now_ns = int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
  for (const FileMark* f : {&m.db, &m.wal}) {
    if (!f->exists) continue;
    int64_t age = now_ns - f->mtime_ns;
    if (age < kTimestampStepNs && age > -kTimestampStepNs) return true;
  }
  return false;
}

SourceMarks settled_marks(const fs::path& db_path) {
  SourceMarks m = source_marks(db_path);
  // A file still being written keeps its time fresh; its changes show anyway.
  for (int i = 0; i < 3 && changed_within_a_step(m); ++i) {
    std::this_thread::sleep_for(std::chrono::nanoseconds(kTimestampStepNs));
    m = source_marks(db_path);
  }
  return m;
}

// Opens the live database where it lies, read-only, through the file layer
// that can neither create nor delete nor write a file beside it.
Result<Connection> open_guarded(const fs::path& db_path, std::string_view extra,
                                int busy_timeout_ms) {
  std::string uri = source_uri(db_path) + std::string(extra) + "&vfs=" + guarded_vfs_name();
  auto conn = open_connection(uri, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                              /*no_checkpoint=*/true, busy_timeout_ms);
  if (!conn.ok()) return fail(classify_sqlite(db_path, conn.error()));
  return std::move(conn).value();
}

struct CopyOutcome {
  std::optional<Connection> conn;  // absent when the source changed meanwhile
  bool with_wal = false;           // the "-wal" was copied too
};

// Copies the database and its "-wal" (when there) into a new folder of the
// temporary folder and opens the copy; the copies go when the connection
// closes. The copy is kept only when the source looked the same before and
// after it.
Result<CopyOutcome> copy_and_open(const fs::path& db_path, int busy_timeout_ms,
                                  const std::function<void()>& progress) {
  SourceMarks before = settled_marks(db_path);
  // The folder is marked and locked before any byte of the source is in it.
  auto folder = cv_core::OwnedFolder::create(private_copy_parent(), private_copy_name, 0700);
  if (!folder.ok()) return fail(Error::io(IoError::from_errno(folder.error())));
  auto copy = std::make_unique<PrivateCopy>(std::move(folder).value());
  const fs::path copy_db = copy->dir() / "chat.db";
  if (int err = copy_file_bytes(db_path, copy_db, progress))
    return fail(classify_io(db_path, io_of(db_path, err)));
  if (before.wal.exists) {
    const fs::path wal = sidecar(db_path, "-wal");
    if (int err = copy_file_bytes(wal, sidecar(copy_db, "-wal"), progress)) {
      // A log that went meanwhile was checkpointed away by its writer.
      if (err == ENOENT) return CopyOutcome{};
      return fail(classify_io(wal, io_of(wal, err)));
    }
  }
  if (source_marks(db_path) != before) return CopyOutcome{};
  auto conn = open_connection(source_uri(copy_db),
                              SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                              /*no_checkpoint=*/true, busy_timeout_ms);
  if (!conn.ok()) return fail(classify_sqlite(db_path, conn.error()));
  // SQLite destroys a function's data when its connection closes, after the
  // database files are closed: the copies go then.
  int rc = sqlite3_create_function_v2(
      conn->handle(), "corvane_private_copy", 0, SQLITE_UTF8, copy.get(),
      [](sqlite3_context* context, int, sqlite3_value**) { sqlite3_result_null(context); }, nullptr,
      nullptr, [](void* data) { delete static_cast<PrivateCopy*>(data); });
  if (rc != SQLITE_OK) return fail(classify_sqlite(db_path, conn->last_error()));
  copy.release();
  return CopyOutcome{std::move(conn).value(), before.wal.exists};
}

}  // namespace

SourceLayout source_layout(const fs::path& db_path) {
  if (!wal_mode_header(db_path)) return SourceLayout::Shared;
  if (!sidecar_exists(db_path)) return SourceLayout::Unheld;
  if (!file_exists(sidecar(db_path, "-shm"))) return SourceLayout::Orphaned;
  return SourceLayout::Shared;
}

Result<Connection> open_source_in_place(const fs::path& db_path, int busy_timeout_ms) {
  auto access = check_file_access(db_path);
  if (!access.ok()) return fail(std::move(access).error());
  return open_guarded(db_path, "", busy_timeout_ms);
}

Result<std::optional<PrivateCopyRead>> open_stable_private_copy(
    const fs::path& db_path, int busy_timeout_ms, const std::function<void()>& progress) {
  auto access = check_file_access(db_path);
  if (!access.ok()) return fail(std::move(access).error());
  auto outcome = copy_and_open(db_path, busy_timeout_ms, progress);
  if (!outcome.ok()) return fail(std::move(outcome).error());
  if (!outcome->conn) return std::optional<PrivateCopyRead>();
  return std::optional<PrivateCopyRead>(
      PrivateCopyRead{std::move(*outcome->conn), outcome->with_wal});
}

cv_core::Sweep remove_abandoned_private_copies() {
  return cv_core::remove_abandoned_folders(private_copy_parent(), is_private_copy_name);
}

Result<Connection> open_source_read_only(const fs::path& db_path, int busy_timeout_ms) {
  auto access = check_file_access(db_path);
  if (!access.ok()) return fail(std::move(access).error());
  switch (source_layout(db_path)) {
    case SourceLayout::Shared:
      return open_guarded(db_path, "", busy_timeout_ms);
    case SourceLayout::Unheld:
      // A check of the schema needs no settled state, and reading the file
      // as immutable touches nothing else.
      return open_guarded(db_path, "&immutable=1", busy_timeout_ms);
    case SourceLayout::Orphaned: {
      // SQLite reads a log through a shared index that it creates beside it
      // when missing (its in-memory index fails on a log it may not write),
      // so taking in what the log holds would need a copy of the whole
      // database, for a check whose answer the file alone gives: whether it
      // opens as a database. The snapshot reads both. The log must still be
      // readable; one its writer checkpointed away meanwhile is no failure.
      auto log = check_file_access(sidecar(db_path, "-wal"));
      if (!log.ok() && log.error().kind() != Error::Kind::NotFound)
        return fail(std::move(log).error());
      return open_guarded(db_path, "&immutable=1", busy_timeout_ms);
    }
  }
  return fail(Error::io(IoError::own(IoKind::Other, "unknown source layout")));
}

Result<Connection> open_snapshot(const fs::path& snapshot_path) {
  auto access = check_file_access(snapshot_path);
  if (!access.ok()) return fail(std::move(access).error());
  auto conn = open_connection(snapshot_path.native(), SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                              /*no_checkpoint=*/false, kBusyTimeoutMs);
  if (!conn.ok()) return fail(classify_sqlite(snapshot_path, conn.error()));
  return std::move(conn).value();
}

Probe probe(const fs::path& db_path) {
  Probe p;
  p.path = db_path;
  struct stat st;
  int err = stat_path(db_path, &st);
  p.exists = err == 0 || err == EACCES || err == EPERM;
  auto conn = open_source_read_only(db_path);
  if (conn.ok()) {
    p.readable = true;
    return p;
  }
  const Error& e = conn.error();
  switch (e.kind()) {
    case Error::Kind::NotFound:
      p.message = "No Messages database was found at " + display_path(e.get_if<NotFound>()->path) +
                  ". Messages may not have been set up on this Mac.";
      break;
    case Error::Kind::AccessDenied:
      p.access_denied = true;
      p.message = e.display() + " " + std::string(FULL_DISK_ACCESS_HINT);
      break;
    case Error::Kind::Sqlite:
      p.message = "The file could not be read as a Messages database: " +
                  sqlite_text(e.get_if<SqliteFailure>()->error);
      break;
    case Error::Kind::Io:
      p.message = "The file could not be read: " + e.get_if<IoFailure>()->error.text;
      break;
  }
  return p;
}

bool sidecar_exists(const fs::path& db_path) {
  struct stat st;
  return stat_path(fs::path(db_path.native() + "-wal"), &st) == 0;
}

cv_core::Result<void, Error> remove_database_files(const fs::path& db_path) {
  std::vector<fs::path> names{db_path};
  for (auto suffix : SIDECAR_SUFFIXES) names.emplace_back(db_path.native() + std::string(suffix));
  for (const auto& name : names) {
    if (name.native().find('\0') != std::string::npos) return fail(Error::io(io_of(name, EINVAL)));
    if (::unlink(name.c_str()) != 0 && errno != ENOENT)
      return fail(Error::io(IoError::from_errno(errno)));
  }
  return {};
}

namespace {

cv_core::Result<fs::path, int> resolve(const fs::path& path) {
  if (path.native().find('\0') != std::string::npos) return fail(EINVAL);
  char* r = ::realpath(path.c_str(), nullptr);
  if (!r) return fail(errno);
  fs::path out(r);
  std::free(r);
  return out;
}

}  // namespace

cv_core::Result<fs::path, IoError> canonical_location(const fs::path& path) {
  if (auto whole = resolve(path); whole.ok()) return std::move(whole).value();
  fs::path name = path.filename();
  if (name.empty() || name == "." || name == "..")
    return fail(IoError::own(IoKind::InvalidInput, display_path(path) + " has no file name"));
  fs::path parent = path.parent_path();
  if (parent.empty()) parent = ".";
  auto resolved = resolve(parent);
  if (!resolved.ok()) {
    IoError e = io_of(parent, resolved.error());
    e.text = "snapshot folder " + display_path(parent) + " is not usable: " + e.text;
    return fail(std::move(e));
  }
  return *resolved / name;
}

}  // namespace cv_source_mac
