// Where the Messages database is looked for, the access probe that runs
// before anything is read, and the only ways this program opens the live
// database and the private snapshot.
//
// Every operation is synchronous and may block on the file system and on
// SQLite locks (up to the busy timeout). Connections are opened in SQLite's
// no-mutex mode: the caller owns the returned connection and uses it from one
// thread at a time. Nothing here keeps state between calls, and nothing
// retries. The live database is always opened read-only through a "file:" URI
// with "mode=ro", with checkpoint-on-close disabled, and through a file layer
// that can neither create nor delete a file beside it, so that reading it
// never creates or changes a file in the Messages folder. Where an ordinary
// open would have to create a log file, the database is read from private
// copies instead (or, for the probe's schema check, as immutable).
//
// Private copies go into a folder of their own in the temporary folder
// (TMPDIR, else /tmp), named "corvane-source-" and six letters or digits,
// marked and locked as Corvane's while in use (cv_core/owned_folder.hpp), so
// that what an import killed during a copy left can be told apart and removed.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "cv_core/owned_folder.hpp"
#include "cv_core/result.hpp"
#include "cv_core/sqlite.hpp"
#include "cv_source_mac/error.hpp"

namespace cv_source_mac {

template <typename T>
using Result = cv_core::Result<T, Error>;
using Connection = cv_core::sqlite::Connection;

inline constexpr std::array<std::string_view, 3> SIDECAR_SUFFIXES = {"-journal", "-wal", "-shm"};
inline constexpr std::string_view FULL_DISK_ACCESS_HINT =
    "To fix this, open System Settings, go to Privacy & Security, then Full Disk Access, turn it "
    "on for this app, and try again.";
inline constexpr int kBusyTimeoutMs = 5000;

// The result of `probe`; probing never fails.
struct Probe {
  std::filesystem::path path;          // exactly as passed
  bool exists = false;                 // metadata readable, or refused for lack of permission
  bool readable = false;               // `open_source_read_only` succeeded
  std::optional<std::string> message;  // the user-facing sentence when not readable
  // The open was refused for lack of access; otherwise a file that is there
  // but unreadable is damaged or no database at all.
  bool access_denied = false;
};

// The user's home folder: HOME when set and not empty, else the user
// database's home folder, else "/".
std::filesystem::path home_dir();
// The same rule on given values, for callers that already hold them.
std::filesystem::path home_dir_from(const char* env_home, const char* user_db_home);

// `home` (or `home_dir()`) joined with "Library/Messages/chat.db"; the disk is
// not consulted.
std::filesystem::path default_db_path();
std::filesystem::path default_db_path(const std::filesystem::path& home);

Probe probe(const std::filesystem::path& db_path);

// The live database, read-only, for the probe's check of the schema. A
// database no connection holds is read as immutable, which is fine for that
// check but not for a copy: `snapshot` reads through `open_source_in_place`
// or `open_stable_private_copy`. `busy_timeout_ms` is the SQLite busy timeout.
Result<Connection> open_source_read_only(const std::filesystem::path& db_path,
                                         int busy_timeout_ms = kBusyTimeoutMs);

// How the live database can be read without creating a file beside it.
enum class SourceLayout {
  // A rollback-journal database, or one in write-ahead-log mode with its
  // "-wal" and "-shm" beside it (a writer holds it): SQLite's own locks keep
  // each read to one committed state, and nothing needs creating.
  Shared,
  // Write-ahead-log mode without "-wal": no connection holds the database,
  // and an ordinary open would create "-wal" and "-shm". Nothing would lock a
  // writer that opens it meanwhile out of a reader's way either.
  Unheld,
  // A "-wal" without its "-shm" (its writer is gone): an ordinary open would
  // create "-shm", and reading the file alone would miss what the log holds.
  Orphaned,
};
SourceLayout source_layout(const std::filesystem::path& db_path);

// The live database where it lies, for a `Shared` layout. Should the writer
// go between the look and the open, the open fails rather than create a log.
Result<Connection> open_source_in_place(const std::filesystem::path& db_path,
                                        int busy_timeout_ms = kBusyTimeoutMs);
// A private copy of the database and its "-wal" (when there), opened
// read-only; the copies are removed when the connection closes. The copy is
// kept only when the source looked the same before and after it was made
// (no log appeared or went, the same files with the same sizes, times and
// headers): otherwise the result holds no copy and the caller may try again.
// `progress` runs after each block read from the source.
struct PrivateCopyRead {
  Connection conn;
  bool with_wal = false;  // the source's "-wal" was copied and is read with it
};
Result<std::optional<PrivateCopyRead>> open_stable_private_copy(
    const std::filesystem::path& db_path, int busy_timeout_ms = kBusyTimeoutMs,
    const std::function<void()>& progress = {});

// Removes the folders of private copies that imports killed during a copy
// left in the temporary folder, with the copies they hold: those of this
// user's that carry Corvane's mark and that no live process holds. A folder
// of that naming without the mark is left alone. Imports call it first.
cv_core::Sweep remove_abandoned_private_copies();

// The private snapshot, read-only, for the archive reader.
Result<Connection> open_snapshot(const std::filesystem::path& snapshot_path);

// The "file:" URI used for the live database: every byte other than ASCII
// letters, digits and "-._/~" percent-encoded, then "?mode=ro".
std::string source_uri(const std::filesystem::path& db_path);

// Metadata readable, not a folder, and openable for reading.
cv_core::Result<void, Error> check_file_access(const std::filesystem::path& path);
// "SELECT COUNT(*) FROM sqlite_master", expecting one integer.
cv_core::Result<void, cv_core::sqlite::SqlError> trivial_query(Connection& conn);
// Whether `db_path` followed by "-wal" exists.
bool sidecar_exists(const std::filesystem::path& db_path);
// Deletes the file and then its sidecars; missing files are skipped and the
// first other failure stops the removal.
cv_core::Result<void, Error> remove_database_files(const std::filesystem::path& db_path);
// The absolute form without links of a path that may not exist yet: the path
// itself if it resolves, else its resolved parent joined with its file name.
cv_core::Result<std::filesystem::path, IoError> canonical_location(
    const std::filesystem::path& path);

}  // namespace cv_source_mac
