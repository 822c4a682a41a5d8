// The import of a large Messages database, end to end, against SQLite's own
// ordered scan of the same file.
//
// Builds (once, then reuses from the cache folder) a database of generated
// messages, then runs in separate child processes, so that each peak memory
// figure is that process's alone:
//   - the import: snapshot copy, open, layout detection and the archive read,
//     with the wall time of each phase and the peak resident memory;
//   - the ordered scan: every message column the reader asks for, joined to
//     its chat and ordered by date, each value fetched as the sqlite3 shell
//     fetches it to print it; the sqlite3 shell itself on that query when it
//     is installed; and the plain scan of the message table in stored order
//     (no join, no sort), the stricter yardstick.
// After the import it copies the archive and applies a Contacts index to the
// copy, as putting names on a loaded archive does (its time is printed; the
// peak memory includes it).
// With --linearity the import runs at 10,000, 100,000 and the full size.
// With --hash a further child prints the SHA-256 of the archive's full dump,
// to compare the output of two builds on the same database.
//
// Usage: cv_messages_import_bench [--messages N] [--cache DIR] [--linearity] [--hash]
// Not run by CI: it takes minutes and measures the machine it runs on.
#include <fmt/format.h>
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "cv_contacts/index.hpp"
#include "cv_core/sha256.hpp"
#include "cv_messages/cv_messages.hpp"
#include "cv_schema/detect.hpp"
#include "cv_source_mac/location.hpp"
#include "cv_source_mac/snapshot.hpp"
#include "cv_testkit/archive_dump.hpp"
#include "cv_testkit/chat_db.hpp"
#include "cv_testkit/generated_chat_db.hpp"
#include "cv_testkit/temp_dir.hpp"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "import bench: %s\n", what.c_str());
  std::_Exit(2);
}

struct ChildResult {
  std::string output;  // what the child wrote to its pipe
  double wall = 0;
  long peak_kib = 0;
  double user = 0, system = 0;
};

// Runs `body` in a child process; its text goes back through a pipe.
ChildResult in_child(const std::function<std::string()>& body) {
  int fds[2];
  if (pipe(fds) != 0) die("pipe failed");
  auto start = Clock::now();
  pid_t pid = fork();
  if (pid < 0) die("fork failed");
  if (pid == 0) {
    close(fds[0]);
    std::string out = body();
    size_t done = 0;
    while (done < out.size()) {
      ssize_t n = write(fds[1], out.data() + done, out.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    close(fds[1]);
    std::_Exit(0);
  }
  close(fds[1]);
  ChildResult r;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) r.output.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) die("wait4 failed");
  r.wall = seconds_since(start);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) die("a child failed: " + r.output);
  r.peak_kib = usage.ru_maxrss;
  r.user = static_cast<double>(usage.ru_utime.tv_sec) + usage.ru_utime.tv_usec / 1e6;
  r.system = static_cast<double>(usage.ru_stime.tv_sec) + usage.ru_stime.tv_usec / 1e6;
  return r;
}

fs::path cached_database(const fs::path& cache, int64_t messages) {
  fs::path path = cache / fmt::format("generated-{}-v1.db", messages);
  if (fs::exists(path)) return path;
  fs::create_directories(cache);
  fs::path partial = path;
  partial += ".partial";
  fs::remove(partial);
  std::printf("building %lld messages in %s ...\n", static_cast<long long>(messages),
              path.c_str());
  std::fflush(stdout);
  auto built = in_child([&] {
    auto db = cv_testkit::ChatDb::create(partial);
    auto counts = cv_testkit::fill_generated(db, messages, 1);
    db.close();
    return fmt::format("{} attachments", counts.attachments);
  });
  fs::rename(partial, path);
  std::printf("  built in %.1f s (%s, %.0f MB)\n", built.wall, built.output.c_str(),
              static_cast<double>(fs::file_size(path)) / 1e6);
  return path;
}

// The import as the workflow runs it, minus the events: snapshot, open,
// detect, read. Returns the phase times as text.
std::string import_once(const fs::path& source, bool hash) {
  cv_testkit::TempDir dir("cv-import-bench");
  cv_source_mac::SnapshotOptions options;
  options.home = dir.path();
  auto t0 = Clock::now();
  auto info = cv_source_mac::snapshot(source, dir / "current.db", options);
  if (!info.ok()) die(info.error().display());
  double t_snapshot = seconds_since(t0);
  auto t1 = Clock::now();
  auto conn = cv_source_mac::open_snapshot(dir / "current.db");
  if (!conn.ok()) die(conn.error().display());
  auto schema = cv_schema::detect(*conn);
  if (!schema.ok()) die(schema.error().display());
  double t_detect = seconds_since(t1);
  auto t2 = Clock::now();
  cv_messages::ReadOptions read_options;
  read_options.home = dir.path().string();
  auto archive = cv_messages::read_archive(*conn, *schema, *info, read_options);
  if (!archive.ok()) die(archive.error().display());
  double t_read = seconds_since(t2);
  double total = seconds_since(t0);
  // What putting Contacts names on the archive costs: the copy that replaces
  // the shared archive, and the names written onto its handles.
  auto t3 = Clock::now();
  cv_model::Archive named = *archive;
  cv_contacts::ContactsIndex index;
  index.emails.emplace("anna.berg@example.com", cv_contacts::Candidate{"Anna Berg", false, 1, 0});
  cv_contacts::apply(index, named);
  double t_names = seconds_since(t3);
  if (hash) {
    archive->source = {};  // the snapshot's path and time differ from run to run
    return cv_core::sha256_hex(cv_testkit::dump_archive(*archive));
  }
  return fmt::format("{:.3f} {:.3f} {:.3f} {:.3f} {} {:.3f}", t_snapshot, t_detect, t_read,
                     total, archive->messages.size(), t_names);
}

// The reader's message columns that this file has, each prefixed "m.".
std::string message_columns(cv_core::sqlite::Connection& db) {
  static const char* const kWanted[] = {
      "ROWID", "guid", "text", "handle_id", "service", "date", "date_read", "date_delivered",
      "is_from_me", "associated_message_guid", "associated_message_type", "other_handle",
      "group_title", "is_audio_message", "cache_has_attachments", "attributedBody",
      "thread_originator_guid", "thread_originator_part", "date_edited", "date_retracted",
      "message_summary_info", "associated_message_emoji", "part_count", "item_type",
      "group_action_type", "balloon_bundle_id", "destination_caller_id"};
  auto st = db.prepare("SELECT name FROM pragma_table_info('message')");
  if (!st.ok()) die(st.error().display());
  std::vector<std::string> have;
  while (*st->step()) have.emplace_back(st->column_text(0));
  std::string out;
  for (const char* w : kWanted)
    for (const auto& h : have)
      if (strcasecmp(h.c_str(), w) == 0 || strcasecmp(w, "ROWID") == 0) {
        if (!out.empty()) out += ", ";
        out += std::string("m.") + w;
        break;
      }
  return out;
}

// The ordered join, or with `plain` the message table alone in stored order.
std::string scan_sql(const fs::path& source, bool plain) {
  auto db = cv_core::sqlite::Connection::open(cv_core::sqlite::read_only_uri(source.string()),
                                              SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
  if (!db.ok()) die(db.error().display());
  if (plain) return "SELECT " + message_columns(*db) + " FROM message m";
  return "SELECT " + message_columns(*db) +
         ", j.chat_id FROM message m LEFT JOIN chat_message_join j ON j.message_id = m.ROWID "
         "ORDER BY m.date, m.ROWID";
}

// Every row of the ordered join, each value fetched as text or bytes.
std::string scan_once(const fs::path& source, const std::string& sql) {
  auto t0 = Clock::now();
  auto db = cv_core::sqlite::Connection::open(cv_core::sqlite::read_only_uri(source.string()),
                                              SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
  if (!db.ok()) die(db.error().display());
  auto st = db->prepare(sql);
  if (!st.ok()) die(st.error().display());
  sqlite3_stmt* s = st->handle();
  const int n = sqlite3_column_count(s);
  uint64_t rows = 0, bytes = 0;
  while (sqlite3_step(s) == SQLITE_ROW) {
    ++rows;
    for (int i = 0; i < n; ++i) {
      if (sqlite3_column_type(s, i) == SQLITE_BLOB) {
        sqlite3_column_blob(s, i);
      } else {
        sqlite3_column_text(s, i);
      }
      bytes += static_cast<uint64_t>(sqlite3_column_bytes(s, i));
    }
  }
  return fmt::format("{:.3f} {} {}", seconds_since(t0), rows, bytes);
}

// The sqlite3 shell on the same query, its output thrown away; a negative
// time when the shell is not installed.
double shell_scan(const fs::path& source, const std::string& sql) {
  const char* shell = "/usr/bin/sqlite3";
  if (access(shell, X_OK) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::string file = source.string();
  std::vector<char*> argv = {const_cast<char*>(shell), const_cast<char*>("-readonly"),
                             file.data(), const_cast<char*>(sql.c_str()), nullptr};
  auto t0 = Clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, shell, &actions, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  return seconds_since(t0);
}

double load_average() {
  std::ifstream in("/proc/loadavg");
  double one = -1;
  in >> one;
  return one;
}

}  // namespace

int main(int argc, char** argv) {
  int64_t messages = 1'000'000;
  bool linearity = false, hash = false;
  const char* cache_env = std::getenv("XDG_CACHE_HOME");
  fs::path cache = cache_env && *cache_env ? fs::path(cache_env) / "corvane-bench"
                                           : fs::temp_directory_path() / "corvane-bench";
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--messages" && i + 1 < argc) {
      messages = std::stoll(argv[++i]);
    } else if (a == "--cache" && i + 1 < argc) {
      cache = argv[++i];
    } else if (a == "--linearity") {
      linearity = true;
    } else if (a == "--hash") {
      hash = true;
    } else if ((a == "--help" || a == "-h") && argc == 2) {
      std::printf("usage: %s [--messages N] [--cache DIR] [--linearity] [--hash]\n", argv[0]);
      return 0;
    } else {
      std::fprintf(stderr,
                   "usage: %s [--messages N] [--cache DIR] [--linearity] [--hash]\n", argv[0]);
      return 2;
    }
  }

  std::vector<int64_t> sizes;
  if (linearity)
    for (int64_t s : {int64_t{10'000}, int64_t{100'000}})
      if (s < messages) sizes.push_back(s);
  sizes.push_back(messages);

  std::printf("load average before: %.2f (%u cores)\n", load_average(),
              static_cast<unsigned>(sysconf(_SC_NPROCESSORS_ONLN)));
  std::printf("%10s %9s %9s %9s %9s %9s %9s %10s %9s %9s %9s\n", "messages", "snapshot",
              "detect", "read", "import", "user", "system", "peak MiB", "scan", "shell", "plain");
  for (int64_t n : sizes) {
    fs::path source = cached_database(cache, n);
    auto imported = in_child([&] { return import_once(source, false); });
    double t_snap = 0, t_detect = 0, t_read = 0, t_total = 0, t_names = 0;
    long long built = 0;
    std::sscanf(imported.output.c_str(), "%lf %lf %lf %lf %lld %lf", &t_snap, &t_detect, &t_read,
                &t_total, &built, &t_names);
    const std::string sql = scan_sql(source, false);
    auto scanned = in_child([&] { return scan_once(source, sql); });
    double t_scan = 0;
    std::sscanf(scanned.output.c_str(), "%lf", &t_scan);
    double t_shell = shell_scan(source, sql);
    const std::string plain_sql = scan_sql(source, true);
    auto plain = in_child([&] { return scan_once(source, plain_sql); });
    double t_plain = 0;
    std::sscanf(plain.output.c_str(), "%lf", &t_plain);
    std::printf("%10lld %9.2f %9.2f %9.2f %9.2f %9.2f %9.2f %10.0f %9.2f %9.2f %9.2f\n",
                static_cast<long long>(n), t_snap, t_detect, t_read, t_total, imported.user,
                imported.system, static_cast<double>(imported.peak_kib) / 1024.0, t_scan,
                t_shell, t_plain);
    std::printf("%10s import / scan = %.2f, import / plain scan = %.2f, peak %.0f bytes per "
                "message, %lld messages built, Contacts names copy and apply %.3f s\n",
                "", t_total / t_scan, t_total / t_plain,
                static_cast<double>(imported.peak_kib) * 1024.0 / static_cast<double>(n), built,
                t_names);
    if (hash && n == messages) {
      auto digest = in_child([&] { return import_once(source, true); });
      std::printf("%10s archive dump SHA-256 %s\n", "", digest.output.c_str());
    }
    std::fflush(stdout);
  }
  std::printf("load average after: %.2f\n", load_average());
  return 0;
}
