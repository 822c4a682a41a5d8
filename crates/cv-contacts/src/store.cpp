/*
 * Reads the phone and e-mail rows of one AddressBook SQLite database, with the name parts of the
 * card that owns each row. read_cards checks the path with stat and a plain open, probes the file
 * over a read-only connection, copies it into an in-memory database and runs its queries on that
 * copy, so the source can be closed before the tables are read. The SQLite steps report SqlError,
 * which read_cards turns into the public Error through classify_sqlite; errno failures go through
 * classify_io instead.
 */
#include "cv_contacts/store.hpp"

#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "copy_loop.hpp"
#include "cv_core/access.hpp"
#include "cv_core/os_error.hpp"
#include "unicode.hpp"

namespace cv_contacts::store {

using cv_core::sqlite::Backup;
using cv_core::sqlite::ColumnType;
using cv_core::sqlite::Connection;
using cv_core::sqlite::Statement;

namespace {

constexpr const char* kNotAFile = "A Contacts database could not be read because it is not a file.";
constexpr const char* kBusy = "Contacts was busy and could not be read. Try again in a moment.";

// Uses the system category, so value() hands classify_io the same errno number back.
std::error_code errno_code(int value) { return {value, std::system_category()}; }

// A failure that did not come from SQLite itself: sorted by its text alone.
SqlError other_error(std::string message) { return SqlError{0, 0, std::move(message)}; }

// The search resumes behind the inserted text, so a replacement that itself contains the needle is
// not replaced again.
void replace_all(std::string& text, std::string_view needle, std::string_view with) {
  // An empty needle matches at every position, so the loop below would keep growing the text
  // without end.
  if (needle.empty()) return;
  for (size_t at = text.find(needle); at != std::string::npos;
       at = text.find(needle, at + with.size())) {
    text.replace(at, needle.size(), with);
  }
}

// Takes a non-empty HOME first, then the home folder the user database gives for the real user id,
// and "/" when neither gives one.
std::filesystem::path home_dir() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when there is no fixed limit; 16384 bytes is then the first try.
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  for (;;) {
    passwd entry{};
    passwd* found = nullptr;
    const int rc = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
    // ERANGE means the entry did not fit. The buffer doubles until it holds at least 1 MiB: from
    // 16384 bytes that is six doublings, after which another ERANGE falls through to "/".
    if (rc == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    // pw_dir points into the local buffer; converting it to a path copies the text before the
    // buffer goes away.
    if (rc == 0 && found && found->pw_dir && *found->pw_dir) return found->pw_dir;
    return "/";
  }
}

// Adapts the real online backup to the copy loop.
class BackupCopier final : public detail::PageCopier {
 public:
  BackupCopier(Backup& backup, Connection& dest) : backup_(backup), dest_(dest) {}
  int step(int pages) override { return backup_.step(pages); }
  int remaining() override { return backup_.remaining(); }
  // The connection's last error is used only when its primary code matches the result being
  // reported; otherwise it belongs to something else and a standard text is built. For
  // SQLITE_IOERR_READ (266) the primary code is 266 & 0xff = 10, SQLITE_IOERR.
  SqlError error_for(int result_code) override {
    SqlError e = dest_.last_error();
    if (e.code != (result_code & 0xff)) {
      e = SqlError{result_code & 0xff, result_code, cv_core::sqlite::result_text(result_code)};
    }
    return e;
  }

 private:
  // Both references are borrowed, so the backup and the connection must outlive the copier.
  Backup& backup_;
  Connection& dest_;
};

// Copies the file database behind `source` into `dest` and finishes the backup
// on every path.
SqlResult<std::monostate> copy_database(Connection& dest, Connection& source,
                                        const ReadLimits& limits) {
  auto backup = Backup::init(dest, "main", source, "main");
  if (!backup.ok()) return cv_core::fail(std::move(backup).error());
  BackupCopier copier(*backup, dest);
  auto copied = detail::run_copy(copier, limits);
  // Finishing comes before the copy's result is looked at, so a failed copy ends its backup too.
  // The copy's own error then wins over whatever finish returned.
  const int finished = backup->finish();
  if (!copied.ok()) return copied;
  if (finished != SQLITE_OK) return cv_core::fail(copier.error_for(finished));
  return std::monostate{};
}

// The single-row probe that makes SQLite read the file's header and schema, so
// that a refused or damaged file fails before the copy starts.
SqlResult<std::monostate> probe_schema(Connection& db) {
  auto stmt = db.prepare("SELECT COUNT(*) FROM sqlite_master");
  if (!stmt.ok()) return cv_core::fail(std::move(stmt).error());
  // COUNT(*) yields one integer row even for a database without tables, so an empty file passes
  // here with 0 and is turned down later by the layout check.
  auto row = stmt->step();
  if (!row.ok()) return cv_core::fail(std::move(row).error());
  if (!*row) return cv_core::fail(other_error("query returned no rows"));
  if (stmt->column_type(0) != ColumnType::Integer) {
    return cv_core::fail(other_error("query returned a value that is not an integer"));
  }
  return std::monostate{};
}

// Compares byte for byte, so "ZFullNumber" does not count as "ZFULLNUMBER" although SQLite itself
// ignores case in column names.
bool has_column(const std::vector<std::string>& columns, std::string_view name) {
  for (const auto& c : columns) {
    if (c == name) return true;
  }
  return false;
}

// The names are spliced into the SQL text, since identifiers cannot be bound as parameters; they
// must stay constants and never come from input.
struct AddressTable {
  const char* table;
  const char* address_column;
  AddressKind kind;
};

// This order is the order of the result: phone rows come before e-mail rows.
constexpr std::array<AddressTable, 2> kAddressTables = {{
    {"ZABCDPHONENUMBER", "ZFULLNUMBER", AddressKind::Phone},
    {"ZABCDEMAILADDRESS", "ZADDRESS", AddressKind::Email},
}};

// Reads the rows of one address table into `out`.
SqlResult<std::monostate> read_addresses(Connection& db, const AddressTable& table,
                                         const std::string& name_list,
                                         std::vector<CardAddress>& out) {
  // Result columns are 0 for the card id, 1 to 4 for the name parts and 5 for the address, so
  // `name_list` must hold exactly four expressions. The inner join drops addresses whose owner has
  // no record.
  const std::string sql = std::string("SELECT r.Z_PK, ") + name_list + ", a." +
                          table.address_column + " FROM " + table.table +
                          " a JOIN ZABCDRECORD r ON r.Z_PK = a.ZOWNER";
  auto stmt = db.prepare(sql);
  if (!stmt.ok()) return cv_core::fail(std::move(stmt).error());
  for (;;) {
    auto row = stmt->step();
    if (!row.ok()) return cv_core::fail(std::move(row).error());
    if (!*row) return std::monostate{};
    // A row without an integer card id or a text address says nothing we can
    // index: skip it rather than fail the whole database.
    if (stmt->column_type(0) != ColumnType::Integer) continue;
    auto address = text(*stmt, 5);
    if (!address.ok()) return cv_core::fail(std::move(address).error());
    if (!*address) continue;
    CardAddress card;
    card.kind = table.kind;
    card.record_id = stmt->column_int64(0);
    card.address = std::move(**address);
    // Must keep the order of the columns in `name_list`: part 0 is read from column 1 into
    // first_name, part 3 from column 4 into organization.
    std::optional<std::string>* parts[] = {&card.first_name, &card.last_name, &card.nickname,
                                           &card.organization};
    for (int i = 0; i < 4; ++i) {
      auto part = text(*stmt, i + 1);
      if (!part.ok()) return cv_core::fail(std::move(part).error());
      *parts[i] = std::move(*part);
    }
    out.push_back(std::move(card));
  }
}

}  // namespace

std::filesystem::path default_dir() {
  return home_dir() / "Library" / "Application Support" / "AddressBook";
}

// stat follows links, so a link to a regular file counts and a dangling one is simply false.
// Failures other than ENOENT, such as a path below a file, are errors rather than false.
Result<bool> is_file(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    const int err = errno;
    if (err == ENOENT) return false;
    return cv_core::fail(classify_io(errno_code(err)));
  }
  return (st.st_mode & S_IFMT) == S_IFREG;
}

// Looks at the number alone, not at the error's category, so callers must pass an errno value.
Error classify_io(const std::error_code& error) {
  const int value = error.value();
  if (value == ENOENT) return Error::no_data();
  if (cv_core::access::is_refusal_errno(value)) return Error::denied();
  return Error::unreadable("The Contacts data could not be read (" + cv_core::os_error_text(value) +
                           ").");
}

Error classify_sqlite(const std::filesystem::path& path, const SqlError& error) {
  return classify_sqlite(path, error, cv_core::access::open_errno);
}

// The order matters: a refusal is looked for first, then a busy database, and what is left becomes
// a general message. The probe is handed on as a callable, so the file is opened again only if
// sqlite_refused asks for it.
Error classify_sqlite(const std::filesystem::path& path, const SqlError& error,
                      const OpenProbe& open_probe) {
  const int code = error.code;
  std::string message = error.message;
  if (message.empty() && code != 0) message = cv_core::sqlite::result_text(code);

  if (cv_core::access::sqlite_refused(code, message, [&] { return open_probe(path); }))
    return Error::denied();
  // These are primary codes, so extended variants such as SQLITE_LOCKED_SHAREDCACHE count as busy
  // too.
  if (code == SQLITE_BUSY || code == SQLITE_LOCKED) return Error::unreadable(kBusy);

  // The path can hold the user's name; the message must not.
  replace_all(message, unicode::repair_utf8(path.native()), "(file)");
  return Error::unreadable("A Contacts database could not be read (" + message + ").");
}

SqlResult<std::vector<std::string>> columns(Connection& db, std::string_view table) {
  auto stmt = db.prepare("SELECT name FROM pragma_table_info(?1)");
  if (!stmt.ok()) return cv_core::fail(std::move(stmt).error());
  auto bound = stmt->bind_text(1, table);
  if (!bound.ok()) return cv_core::fail(std::move(bound).error());
  std::vector<std::string> names;
  for (;;) {
    auto row = stmt->step();
    if (!row.ok()) return cv_core::fail(std::move(row).error());
    if (!*row) return names;
    if (stmt->column_type(0) != ColumnType::Text) {
      return cv_core::fail(other_error("a column name is not text"));
    }
    const std::string_view name = stmt->column_text(0);
    if (!unicode::is_valid_utf8(name)) {
      return cv_core::fail(other_error("a column name is not valid UTF-8"));
    }
    names.emplace_back(name);
  }
}

// The type is checked before the value is read because SQLite would convert a number to text on
// request; the integer 5552222 must read as absent, not as "5552222".
SqlResult<std::optional<std::string>> text(const Statement& row, int index) {
  if (index < 0 || index >= row.column_count()) {
    return cv_core::fail(other_error("invalid column index " + std::to_string(index)));
  }
  if (row.column_type(index) != ColumnType::Text) return std::optional<std::string>{};
  return std::optional<std::string>{unicode::repair_utf8(row.column_text(index))};
}

std::string read_only_uri(const std::filesystem::path& path) {
  return cv_core::sqlite::read_only_uri(path.native());
}

Result<std::vector<CardAddress>> read_cards(const std::filesystem::path& path,
                                            const ReadLimits& limits) {
  auto sql_failure = [&](const SqlError& e) { return cv_core::fail(classify_sqlite(path, e)); };

  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return cv_core::fail(classify_io(errno_code(errno)));
  if ((st.st_mode & S_IFMT) != S_IFREG) return cv_core::fail(Error::unreadable(kNotAFile));
  // SQLite reports a refused file only as "unable to open"; a plain open first
  // tells a refusal from damage.
  if (int err = cv_core::access::open_errno(path); err != 0)
    return cv_core::fail(classify_io(errno_code(err)));

  auto file = Connection::open(read_only_uri(path),
                               SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
  if (!file.ok()) return sql_failure(file.error());
  // Contacts may have a write-ahead log; closing our reader must never fold
  // it into the database.
  if (auto r = file->disable_checkpoint_on_close(); !r.ok()) return sql_failure(r.error());
  // Set before the probe, which is the first read that can run into another connection's lock.
  file->busy_timeout(limits.busy_timeout_ms);
  if (auto r = probe_schema(*file); !r.ok()) return sql_failure(r.error());

  auto memory = Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                                                 SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
  if (!memory.ok()) return sql_failure(memory.error());
  if (auto r = copy_database(*memory, *file, limits); !r.ok()) return sql_failure(r.error());
  (void)file->close();

  auto records = columns(*memory, "ZABCDRECORD");
  if (!records.ok()) return sql_failure(records.error());
  auto phones = columns(*memory, "ZABCDPHONENUMBER");
  if (!phones.ok()) return sql_failure(phones.error());
  auto emails = columns(*memory, "ZABCDEMAILADDRESS");
  if (!emails.ok()) return sql_failure(emails.error());

  // The first missing entry is the one reported, so the order decides the message. A missing table
  // has an empty column list and shows up as its first required column.
  const std::pair<const std::vector<std::string>*, std::pair<const char*, const char*>> required[] =
      {
          {&*records, {"ZABCDRECORD", "Z_PK"}},
          {&*phones, {"ZABCDPHONENUMBER", "ZOWNER"}},
          {&*phones, {"ZABCDPHONENUMBER", "ZFULLNUMBER"}},
          {&*emails, {"ZABCDEMAILADDRESS", "ZOWNER"}},
          {&*emails, {"ZABCDEMAILADDRESS", "ZADDRESS"}},
      };
  for (const auto& [present, name] : required) {
    if (!has_column(*present, name.second)) {
      return cv_core::fail(Error::unreadable(
          std::string("A Contacts database does not have the expected layout (") + name.first +
          "." + name.second + " is missing), so no names were read."));
    }
  }

  // Older and trimmed-down databases lack some name columns; select NULL in
  // their place so the statement keeps its shape.
  std::string name_list;
  // Without ZNICKNAME this gives "r.ZFIRSTNAME, r.ZLASTNAME, NULL, r.ZORGANIZATION", which keeps
  // the address at column 5.
  for (const char* part : {"ZFIRSTNAME", "ZLASTNAME", "ZNICKNAME", "ZORGANIZATION"}) {
    if (!name_list.empty()) name_list += ", ";
    name_list += has_column(*records, part) ? std::string("r.") + part : std::string("NULL");
  }

  std::vector<CardAddress> cards;
  for (const auto& table : kAddressTables) {
    if (auto r = read_addresses(*memory, table, name_list, cards); !r.ok()) {
      return sql_failure(r.error());
    }
  }
  (void)memory->close();
  return cards;
}

}  // namespace cv_contacts::store
