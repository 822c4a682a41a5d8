// Reading one macOS Contacts database (`AddressBook-v22.abcddb`).
//
// A database is never written and is touched in place only by one probe query
// and by the copy: it is opened read-only, copied page by page into a private
// in-memory database with SQLite's online backup, and closed; every table is
// then read from the copy. The Contacts application may keep writing while we
// copy; the copy notices when the source changes under it and, after a few
// restarts, takes the rest in one step.
//
// Every failure is sorted into a `cv_contacts::Error` by `classify_io` and
// `classify_sqlite`, whose rules decide what the user is told: refused access
// (EACCES/EPERM, SQLITE_PERM/SQLITE_AUTH, refusal words in SQLite's text, or a
// SQLITE_CANTOPEN where a plain open is refused), missing data, a busy
// database, a wrong layout, or anything else with SQLite's text and the
// database path masked as "(file)".
//
// Threads: every call runs to completion on the calling thread; the
// connections belong to that call alone. Nothing is kept between calls.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cv_contacts/error.hpp"
#include "cv_core/result.hpp"
#include "cv_core/sqlite.hpp"

namespace cv_contacts::store {

using cv_core::sqlite::SqlError;
using cv_core::sqlite::SqlResult;

// The name of a Contacts database file, at the top of the Contacts folder and
// in each folder below its "Sources" folder.
inline constexpr const char* kDatabaseName = "AddressBook-v22.abcddb";

enum class AddressKind { Phone, Email };

// One phone or e-mail row of a database with the name parts of its card.
// A name part is absent when the column is missing or its value is not TEXT;
// a present part may be empty or white space (trimmed when names are built).
struct CardAddress {
  AddressKind kind = AddressKind::Phone;
  std::string address;  // ZFULLNUMBER or ZADDRESS exactly as read
  std::optional<std::string> first_name;
  std::optional<std::string> last_name;
  std::optional<std::string> nickname;
  std::optional<std::string> organization;
  int64_t record_id = 0;  // Z_PK of the owning card

  friend bool operator==(const CardAddress&, const CardAddress&) = default;
};

// The waits of one read. The defaults are the product's; tests shorten them
// and replace the clock and the sleep so that busy paths run instantly.
struct ReadLimits {
  int busy_timeout_ms = 2000;         // SQLite's busy timeout on the file connection
  int pages_per_step = 256;           // backup pages per step ...
  int restarts_before_full_copy = 3;  // ... until the copy restarted this often
  std::chrono::nanoseconds busy_limit = std::chrono::seconds(10);
  std::chrono::nanoseconds pause = std::chrono::milliseconds(2);
  // Monotonic clock and sleep; empty means std::chrono::steady_clock and
  // std::this_thread::sleep_for.
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<void(std::chrono::nanoseconds)> sleep;
};

// ~/Library/Application Support/AddressBook, with the home folder taken from
// HOME when set and not empty, else from the user database, else "/".
std::filesystem::path default_dir();

// True for a regular file (links followed), false when the path does not exist
// or is something else; other failures of stat are classified.
Result<bool> is_file(const std::filesystem::path& path);

// The error for a failed file-system call: ENOENT is `NoData`, EACCES and
// EPERM are `Denied`, anything else `Unreadable` with the system's text.
Error classify_io(const std::error_code& error);

// The errno of opening `path` read-only and closing it again (0 on success).
using OpenProbe = std::function<int(const std::filesystem::path&)>;

// The error for a failed SQLite call on the database at `path`. A SqlError
// whose `code` is 0 stands for a failure of other origin (no row, a value of
// the wrong type, a bad column index) and is sorted by its text alone. The
// SQLITE_CANTOPEN rule opens the file to see whether the system refuses it;
// the second form takes that open as a parameter.
Error classify_sqlite(const std::filesystem::path& path, const SqlError& error);
Error classify_sqlite(const std::filesystem::path& path, const SqlError& error,
                      const OpenProbe& open_probe);

// The column names of `table` in declared order; empty when it does not exist.
SqlResult<std::vector<std::string>> columns(cv_core::sqlite::Connection& db,
                                            std::string_view table);

// The current row's value at `index` as text (invalid UTF-8 replaced by
// U+FFFD) when it is TEXT, absent for any other type; an index outside the
// row is an error.
SqlResult<std::optional<std::string>> text(const cv_core::sqlite::Statement& row, int index);

// The read-only URI of a database path: every byte other than ASCII letters,
// digits and "-._~/" percent-encoded, "file://" before an absolute path and
// "file:" before a relative one, then "?mode=ro".
std::string read_only_uri(const std::filesystem::path& path);

// All phone rows, then all e-mail rows, of one database. Rows without an
// integer card id or without a text address are skipped.
Result<std::vector<CardAddress>> read_cards(const std::filesystem::path& path,
                                            const ReadLimits& limits = {});

}  // namespace cv_contacts::store
