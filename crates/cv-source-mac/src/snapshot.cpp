#include "cv_source_mac/snapshot.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include "cv_core/sha256.hpp"

namespace cv_source_mac {

namespace fs = std::filesystem;
using cv_core::fail;
using cv_core::sqlite::Backup;
using cv_core::sqlite::SqlError;

namespace {

class SystemClock final : public SnapshotClock {
 public:
  std::chrono::steady_clock::time_point monotonic_now() override {
    return std::chrono::steady_clock::now();
  }
  cv_core::UtcInstant utc_now() override { return cv_core::UtcInstant::now(); }
  void sleep(std::chrono::milliseconds d) override { std::this_thread::sleep_for(d); }
};

fs::path with_suffix(const fs::path& p, std::string_view suffix) {
  return fs::path(p.native() + std::string(suffix));
}

// The file and the three sidecar names SQLite may use beside it.
std::vector<fs::path> database_names(const fs::path& p) {
  std::vector<fs::path> out{p};
  for (auto s : SIDECAR_SUFFIXES) out.push_back(with_suffix(p, s));
  return out;
}

// Component-wise: `inner` is `outer` or lies below it.
bool is_within(const fs::path& inner, const fs::path& outer) {
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // a trailing separator
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

Error invalid_input(std::string text) {
  return Error::io(IoError::own(IoKind::InvalidInput, std::move(text)));
}

// The refusal rules: nothing we write may be the source or one of its
// sidecars, and nothing goes inside the Messages folder.
cv_core::Result<void, Error> refuse_unsafe_destination(const fs::path& source,
                                                       const fs::path& destination,
                                                       const fs::path& home) {
  auto protected_names = database_names(source);
  for (const auto& base : {destination, with_suffix(destination, PARTIAL_SUFFIX)}) {
    for (const auto& written : database_names(base)) {
      for (const auto& p : protected_names) {
        if (written == p)
          return fail(invalid_input("refusing to write the snapshot to " +
                                    display_path(destination) +
                                    ": it would overwrite the source database or its sidecar "
                                    "files"));
      }
    }
  }
  fs::path messages = home / "Library" / "Messages";
  std::error_code ec;
  fs::path resolved = fs::canonical(messages, ec);
  if (!ec) messages = resolved;
  if (is_within(destination, messages))
    return fail(invalid_input("refusing to write the snapshot to " + display_path(destination) +
                              ": snapshots are never written inside ~/Library/Messages"));
  return {};
}

// Creates the empty temporary file readable by its owner only before SQLite
// opens it: SQLite would create it with 0644, and its journals copy the
// mode of the database file.
cv_core::Result<void, Error> create_private_file(const fs::path& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return fail(Error::io(IoError::from_errno(errno)));
  // The umask may have taken bits away but never adds any; make sure of 0600.
  int rc = ::fchmod(fd, 0600);
  int err = errno;
  ::close(fd);
  if (rc != 0) return fail(Error::io(IoError::from_errno(err)));
  return {};
}

SqlError busy_timeout_error() {
  return SqlError{SQLITE_BUSY, SQLITE_BUSY,
                  "the source database stayed busy; try again in a moment"};
}

// The source connection the backup reads, whether it reads the live
// database itself rather than a private copy of it, and whether what it
// reads takes in a "-wal".
struct SourceConnection {
  Connection conn;
  bool in_place = false;
  bool with_wal = false;
};

// Whether a connection on the live database reads it through its log.
// Through the guarded file layer a database in that mode opens only with its
// "-wal" there, so this says whether the log is part of what is read.
bool reads_through_log(Connection& conn) {
  auto st = conn.prepare("PRAGMA journal_mode");
  if (!st.ok()) return false;
  auto row = st->step();
  if (!row.ok() || !*row) return false;
  std::string mode(st->column_text(0));
  for (char& c : mode)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return mode == "wal";
}

// Opens the source so that the backup reads one committed state of it. A
// source a writer holds is read where it lies: SQLite's locks and the
// backup's restarts see to it. Any other is copied privately and the copy
// read, once the source showed no change while it was copied. The layout is
// looked at afresh on each try, since a writer may come or go in between.
Result<SourceConnection> open_consistent_source(const fs::path& source,
                                                const SnapshotLimits& limits, SnapshotClock& clock,
                                                const std::function<void()>& on_source_read) {
  for (int attempt = 1;; ++attempt) {
    if (source_layout(source) == SourceLayout::Shared) {
      auto conn = open_source_in_place(source, limits.busy_timeout_ms);
      if (conn.ok()) {
        bool with_wal = reads_through_log(*conn);
        return SourceConnection{std::move(conn).value(), true, with_wal};
      }
      // Only a writer leaving between the look and the open makes this try
      // fail for want of a log file; any other failure is the source's own.
      if (source_layout(source) == SourceLayout::Shared) return fail(std::move(conn).error());
    } else {
      auto copy = open_stable_private_copy(source, limits.busy_timeout_ms, on_source_read);
      if (!copy.ok()) return fail(std::move(copy).error());
      if (*copy) return SourceConnection{std::move((*copy)->conn), false, (*copy)->with_wal};
    }
    if (attempt >= limits.copy_attempts) return fail(classify_sqlite(source, busy_timeout_error()));
    clock.sleep(limits.copy_retry_pause);
  }
}

SqlError loop_error(int rc, Connection& temp) {
  SqlError e = temp.last_error();
  e.extended_code = rc;
  e.code = rc & 0xff;
  return e;
}

// Steps 7 to 11: the copy into the temporary file. The temporary connection
// is closed on every path.
cv_core::Result<void, Error> copy_into(Connection& source, const fs::path& source_path,
                                       const fs::path& temp_path, const SnapshotLimits& limits,
                                       SnapshotClock& clock,
                                       const std::function<void()>& on_source_read) {
  if (auto made = create_private_file(temp_path); !made.ok()) return made;
  auto opened = Connection::open(temp_path.native(),
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
  if (!opened.ok()) return fail(Error::sqlite(opened.error()));
  Connection temp = std::move(opened).value();
  temp.busy_timeout(limits.busy_timeout_ms);
  // The copy is private and thrown away whenever a run is cut short, so
  // waiting for the disk after each step buys nothing; the fingerprint is
  // taken of what is in place afterwards either way.
  if (auto off = temp.exec("PRAGMA synchronous = OFF"); !off.ok())
    return fail(Error::sqlite(off.error()));

  auto started = Backup::init(temp, "main", source, "main");
  if (!started.ok()) return fail(classify_sqlite(source_path, started.error()));
  Backup backup = std::move(started).value();

  int restarts = 0;
  std::optional<int> previous_remaining;
  std::optional<std::chrono::steady_clock::time_point> busy_since;
  for (;;) {
    int pages = restarts < limits.restart_limit ? limits.pages_per_step : -1;
    int rc = backup.step(pages);
    if (rc == SQLITE_DONE) break;
    if (rc == SQLITE_OK) {
      int remaining = backup.remaining();
      // The backup starts over when the source is written between steps.
      // A step that went on copies at least one page, so a count that did
      // not fall means it started over, also when the restart left exactly
      // as many pages as before (a writer busy between every two steps
      // would otherwise never be noticed, and the copy would never end).
      if (previous_remaining && remaining >= *previous_remaining) ++restarts;
      previous_remaining = remaining;
      busy_since.reset();
      if (on_source_read) on_source_read();
      clock.sleep(limits.step_pause);
      continue;
    }
    int primary = rc & 0xff;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
      auto now = clock.monotonic_now();
      if (!busy_since) busy_since = now;
      if (now - *busy_since > limits.busy_limit) {
        backup.finish();
        return fail(classify_sqlite(source_path, busy_timeout_error()));
      }
      clock.sleep(limits.step_pause);
      continue;
    }
    SqlError e = loop_error(rc, temp);
    backup.finish();
    return fail(classify_sqlite(source_path, e));
  }
  backup.finish();

  // A copy of a WAL-mode source is itself marked WAL; make it one file.
  std::string mode;
  {
    auto st = temp.prepare("PRAGMA journal_mode = DELETE");
    if (!st.ok()) return fail(Error::sqlite(st.error()));
    auto row = st->step();
    if (!row.ok()) return fail(Error::sqlite(row.error()));
    if (*row) mode = std::string(st->column_text(0));
  }
  std::string lower = mode;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (lower != "delete")
    return fail(Error::io(IoError::own(IoKind::Other, "snapshot journal mode stayed " + mode)));
  auto closed = temp.close();
  if (!closed.ok()) return fail(Error::sqlite(closed.error()));
  return {};
}

}  // namespace

SnapshotClock& system_snapshot_clock() {
  static SystemClock clock;
  return clock;
}

Result<std::string> sha256_file(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(Error::io(IoError::from_errno(errno)));
  cv_core::Sha256 hash;
  std::vector<uint8_t> buf(65536);
  for (;;) {
    ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return fail(Error::io(IoError::from_errno(err)));
    }
    if (n == 0) break;
    hash.update(std::span<const uint8_t>(buf.data(), static_cast<size_t>(n)));
  }
  ::close(fd);
  return cv_core::to_hex(hash.finish());
}

Result<cv_model::SourceInfo> snapshot(const fs::path& source, const fs::path& destination,
                                      const SnapshotOptions& options) {
  SnapshotClock& clock = options.clock ? *options.clock : system_snapshot_clock();
  const SnapshotLimits& limits = options.limits;

  auto opened = open_consistent_source(source, limits, clock, options.on_source_read);
  if (!opened.ok()) return fail(std::move(opened).error());
  Connection src = std::move(opened->conn);
  const bool in_place = opened->in_place;
  // What was read, not what the folder held before: a writer that comes or
  // goes during the copy changes which of the two the copy was made from.
  const bool wal_present = opened->with_wal;

  auto resolved_source = canonical_location(source);
  if (!resolved_source.ok()) return fail(Error::io(resolved_source.error()));
  auto resolved_dest = canonical_location(destination);
  if (!resolved_dest.ok()) return fail(Error::io(resolved_dest.error()));
  fs::path home = options.home ? *options.home : home_dir();
  if (auto refused = refuse_unsafe_destination(*resolved_source, *resolved_dest, home);
      !refused.ok())
    return fail(std::move(refused).error());

  fs::path temp_path = with_suffix(destination, PARTIAL_SUFFIX);
  if (auto removed = remove_database_files(temp_path); !removed.ok())
    return fail(std::move(removed).error());

  // A backup from a private copy reads nothing of the source any more.
  std::function<void()> no_hook;
  if (auto copied = copy_into(src, source, temp_path, limits, clock,
                              in_place ? options.on_source_read : no_hook);
      !copied.ok()) {
    (void)remove_database_files(temp_path);
    return fail(std::move(copied).error());
  }

  (void)src.close();
  cv_model::SourceInfo info;
  info.kind = cv_model::SourceKind::MacMessages;
  info.source_path = source;
  info.snapshot_path = destination;
  info.snapshot_taken_at = clock.utc_now();
  info.wal_present = wal_present;

  if (auto removed = remove_database_files(destination); !removed.ok())
    return fail(std::move(removed).error());
  if (::rename(temp_path.c_str(), destination.c_str()) != 0)
    return fail(Error::io(IoError::from_errno(errno)));
  auto digest = sha256_file(destination);
  if (!digest.ok()) return fail(std::move(digest).error());
  info.snapshot_sha256 = std::move(digest).value();
  return info;
}

}  // namespace cv_source_mac
