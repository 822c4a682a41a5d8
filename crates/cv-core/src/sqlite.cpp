/*
 * Wraps SQLite's C API in movable owners for connections, statements and backups, turning result
 * codes into SqlResult values that carry an SqlError. A Connection is opened first and prepares
 * Statements, which borrow its handle for error reports. Parameters are bound, step is called
 * until it returns false, and columns are read while a row is current. A move empties the source,
 * so a handle is released by one owner. The URI helpers build filenames for an open that has URI
 * handling enabled.
 */
#include "cv_core/sqlite.hpp"

#include <sqlite3.h>

#include <utility>

namespace cv_core::sqlite {

namespace {

SqlError error_of(sqlite3* db, int rc) {
  SqlError e;
  e.extended_code = db ? sqlite3_extended_errcode(db) : rc;
  // The connection may hold no error for the failed call; the caller's rc is used then.
  if (e.extended_code == SQLITE_OK) e.extended_code = rc;
  // The primary code is the low byte: SQLITE_IOERR_READ is 266, and 266 & 0xff = 10, SQLITE_IOERR.
  e.code = e.extended_code & 0xff;
  const char* msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  e.message = msg ? msg : sqlite3_errstr(rc);
  return e;
}

SqlResult<std::monostate> check(sqlite3* db, int rc) {
  if (rc == SQLITE_OK) return std::monostate{};
  return fail(error_of(db, rc));
}

}  // namespace

std::string SqlError::display() const {
  return message + " (code " + std::to_string(extended_code) + ")";
}

std::string result_text(int code) {
  const char* s = sqlite3_errstr(code);
  return s ? s : "unknown error";
}

// Escapes bytes that would end the path or be read as an escape, so "a?b" becomes "file:a%3Fb".
// The query is appended as given and must already be encoded.
std::string file_uri(std::string_view path, std::string_view query) {
  static const char* hex = "0123456789ABCDEF";
  std::string out = "file:";
  for (unsigned char c : path) {
    if (c == '?' || c == '#' || c == '%' || c < 0x20 || c == 0x7f) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  if (!query.empty()) {
    out += '?';
    out += query;
  }
  return out;
}

std::string read_only_uri(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = path.starts_with('/') ? "file://" : "file:";
  for (unsigned char c : path) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '/' || c == '_' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  out += "?mode=ro";
  return out;
}

// ---- Connection

Connection::~Connection() {
  // close_v2 puts off freeing the connection while statements or backups still use it, where
  // sqlite3_close would refuse.
  if (db_) sqlite3_close_v2(db_);
}

Connection::Connection(Connection&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    if (db_) sqlite3_close_v2(db_);
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

SqlResult<Connection> Connection::open(const std::string& filename, int flags) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(filename.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open usually still yields a handle. Its error is read before the close, which may
    // free it.
    SqlError e = error_of(db, rc);
    if (db) sqlite3_close_v2(db);
    return fail(std::move(e));
  }
  sqlite3_extended_result_codes(db, 1);
  return Connection(db);
}

SqlResult<Connection> Connection::open_memory() {
  return open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

SqlResult<std::monostate> Connection::exec(const std::string& sql) {
  char* msg = nullptr;
  int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &msg);
  if (rc == SQLITE_OK) return std::monostate{};
  SqlError e = error_of(db_, rc);
  if (msg) {
    // Copied before the free, since msg is memory that SQLite allocated.
    e.message = msg;
    sqlite3_free(msg);
  }
  return fail(std::move(e));
}

SqlResult<Statement> Connection::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  // The length is passed because a string_view need not end in a zero byte.
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    if (stmt) sqlite3_finalize(stmt);
    return fail(error_of(db_, rc));
  }
  return Statement(stmt, db_);
}

void Connection::busy_timeout(int milliseconds) { sqlite3_busy_timeout(db_, milliseconds); }

SqlResult<std::monostate> Connection::disable_checkpoint_on_close() {
  // In WAL mode the last connection to close normally checkpoints and deletes the log; this
  // setting stops that.
  int rc = sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  return check(db_, rc);
}

SqlError Connection::last_error() const { return error_of(db_, sqlite3_errcode(db_)); }

SqlResult<std::monostate> Connection::close() {
  if (!db_) return std::monostate{};
  // Unlike close_v2 in the destructor, this reports SQLITE_BUSY while statements are open, so the
  // caller learns of them.
  int rc = sqlite3_close(db_);
  if (rc != SQLITE_OK) {
    // Taken while the handle still exists, as close_v2 may free it.
    SqlError e = error_of(db_, rc);
    // Statements still open: let SQLite finish the close once they go.
    sqlite3_close_v2(db_);
    db_ = nullptr;
    return fail(std::move(e));
  }
  db_ = nullptr;
  return std::monostate{};
}

// ---- Statement

Statement::~Statement() {
  if (stmt_) sqlite3_finalize(stmt_);
}

Statement::Statement(Statement&& other) noexcept
    : stmt_(std::exchange(other.stmt_, nullptr)), db_(std::exchange(other.db_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    if (stmt_) sqlite3_finalize(stmt_);
    stmt_ = std::exchange(other.stmt_, nullptr);
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

SqlResult<std::monostate> Statement::bind_int64(int index, int64_t value) {
  return check(db_, sqlite3_bind_int64(stmt_, index, value));
}
SqlResult<std::monostate> Statement::bind_double(int index, double value) {
  return check(db_, sqlite3_bind_double(stmt_, index, value));
}
// Parameter indexes count from 1. SQLITE_TRANSIENT makes SQLite copy the bytes, so value may go
// away once the call returns.
SqlResult<std::monostate> Statement::bind_text(int index, std::string_view value) {
  return check(db_, sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT,
                                        SQLITE_UTF8));
}
SqlResult<std::monostate> Statement::bind_blob(int index, std::span<const uint8_t> value) {
  static const uint8_t empty = 0;
  // A null pointer would bind NULL, so an empty span points at a dummy byte and is stored as a
  // zero-length blob.
  const void* data = value.empty() ? &empty : value.data();
  return check(db_, sqlite3_bind_blob64(stmt_, index, data, value.size(), SQLITE_TRANSIENT));
}
SqlResult<std::monostate> Statement::bind_null(int index) {
  return check(db_, sqlite3_bind_null(stmt_, index));
}

// True means a row is ready to read, false that the statement has run to its end.
SqlResult<bool> Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return fail(error_of(db_, rc));
}

// Bindings survive a reset. The return value is dropped because it repeats the error of the last
// step.
void Statement::reset() { sqlite3_reset(stmt_); }

int Statement::column_count() const { return sqlite3_column_count(stmt_); }

std::string Statement::column_name(int index) const {
  const char* n = sqlite3_column_name(stmt_, index);
  return n ? n : "";
}

ColumnType Statement::column_type(int index) const {
  switch (sqlite3_column_type(stmt_, index)) {
    case SQLITE_INTEGER: return ColumnType::Integer;
    case SQLITE_FLOAT: return ColumnType::Float;
    case SQLITE_TEXT: return ColumnType::Text;
    case SQLITE_BLOB: return ColumnType::Blob;
    default: return ColumnType::Null;
  }
}

int64_t Statement::column_int64(int index) const { return sqlite3_column_int64(stmt_, index); }
double Statement::column_double(int index) const { return sqlite3_column_double(stmt_, index); }

// The view points into SQLite's memory and is valid until the next step, reset or finalize, or
// until the column is converted to another type.
std::string_view Statement::column_text(int index) const {
  const unsigned char* p = sqlite3_column_text(stmt_, index);
  // Asked for after the text, because sqlite3_column_text may convert the value and change its
  // byte count.
  int n = sqlite3_column_bytes(stmt_, index);
  if (!p) return {};
  return {reinterpret_cast<const char*>(p), static_cast<size_t>(n)};
}

std::span<const uint8_t> Statement::column_blob(int index) const {
  const void* p = sqlite3_column_blob(stmt_, index);
  int n = sqlite3_column_bytes(stmt_, index);
  // NULL and a zero-length blob both give an empty span; column_type tells them apart.
  if (!p) return {};
  return {static_cast<const uint8_t*>(p), static_cast<size_t>(n)};
}

// ---- Backup

Backup::~Backup() { finish(); }

Backup::Backup(Backup&& other) noexcept : backup_(std::exchange(other.backup_, nullptr)) {}

Backup& Backup::operator=(Backup&& other) noexcept {
  if (this != &other) {
    finish();
    backup_ = std::exchange(other.backup_, nullptr);
  }
  return *this;
}

SqlResult<Backup> Backup::init(Connection& dest, const std::string& dest_name, Connection& src,
                               const std::string& src_name) {
  sqlite3_backup* b =
      sqlite3_backup_init(dest.handle(), dest_name.c_str(), src.handle(), src_name.c_str());
  // sqlite3_backup_init records its failure on the destination connection.
  if (!b) return fail(dest.last_error());
  return Backup(b);
}

int Backup::step(int pages) { return backup_ ? sqlite3_backup_step(backup_, pages) : SQLITE_MISUSE; }
int Backup::remaining() const { return backup_ ? sqlite3_backup_remaining(backup_) : 0; }
int Backup::page_count() const { return backup_ ? sqlite3_backup_pagecount(backup_) : 0; }

// Clears backup_ after the release, so a second call or the destructor does nothing and returns
// SQLITE_OK. Both connections must stay open until then.
int Backup::finish() {
  if (!backup_) return SQLITE_OK;
  int rc = sqlite3_backup_finish(backup_);
  backup_ = nullptr;
  return rc;
}

}  // namespace cv_core::sqlite
