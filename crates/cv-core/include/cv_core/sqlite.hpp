// A thin RAII wrapper over the SQLite C API: one connection, one prepared
// statement, one online backup. Each object owns its handle and frees it on
// destruction; they move but do not copy.
//
// Threads: a connection and its statements belong to one thread at a time.
// Failures come back as `SqlError` values with SQLite's extended result code and
// message. The SQLite constants (SQLITE_OPEN_READONLY, SQLITE_ROW, ...) come from
// <sqlite3.h>, which callers include in their own source files.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cv_core/result.hpp"

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_backup;

namespace cv_core::sqlite {

struct SqlError {
  int code = 0;           // primary result code (extended & 0xff)
  int extended_code = 0;  // extended result code
  std::string message;    // SQLite's message for the failure

  // "{message} (code {extended_code})".
  std::string display() const;
  Error to_error() const { return Error(display()); }
};

template <typename T>
using SqlResult = Result<T, SqlError>;

class Statement;

// A "file:" URI for `path` with percent-encoding of the characters that a URI
// file name cannot carry as they are, followed by "?" and `query` when it is
// not empty (for example "mode=ro").
std::string file_uri(std::string_view path, std::string_view query = {});

// The read-only URI of a user's database: every byte other than ASCII
// letters, digits and "-._~/" percent-encoded, "file://" before an absolute
// path and "file:" before a relative one, then "?mode=ro".
std::string read_only_uri(std::string_view path);

class Connection {
 public:
  Connection() = default;
  ~Connection();
  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // sqlite3_open_v2 with the given SQLITE_OPEN_* flags. Extended result codes
  // are turned on. On failure the half-open handle is closed.
  static SqlResult<Connection> open(const std::string& filename, int flags);
  // A private in-memory database.
  static SqlResult<Connection> open_memory();

  bool is_open() const { return db_ != nullptr; }
  sqlite3* handle() const { return db_; }

  // Runs one or more statements that return no rows of interest.
  SqlResult<std::monostate> exec(const std::string& sql);
  SqlResult<Statement> prepare(std::string_view sql);
  void busy_timeout(int milliseconds);
  // Stops SQLite from checkpointing a write-ahead log when this connection closes.
  SqlResult<std::monostate> disable_checkpoint_on_close();

  // The connection's current error, as SQLite reports it.
  SqlError last_error() const;

  // Closes now and reports a failure; the destructor closes silently.
  SqlResult<std::monostate> close();

 private:
  explicit Connection(sqlite3* db) : db_(db) {}
  sqlite3* db_ = nullptr;
};

enum class ColumnType { Integer, Float, Text, Blob, Null };

class Statement {
 public:
  Statement() = default;
  ~Statement();
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  sqlite3_stmt* handle() const { return stmt_; }

  // Parameters are numbered from 1, as in SQLite.
  SqlResult<std::monostate> bind_int64(int index, int64_t value);
  SqlResult<std::monostate> bind_double(int index, double value);
  SqlResult<std::monostate> bind_text(int index, std::string_view value);
  SqlResult<std::monostate> bind_blob(int index, std::span<const uint8_t> value);
  SqlResult<std::monostate> bind_null(int index);

  // True when a row is ready, false when the statement is done.
  SqlResult<bool> step();
  void reset();

  // Columns are numbered from 0. Text and blob views stay valid until the
  // next step, reset or destruction.
  int column_count() const;
  std::string column_name(int index) const;
  ColumnType column_type(int index) const;
  int64_t column_int64(int index) const;
  double column_double(int index) const;
  std::string_view column_text(int index) const;
  std::span<const uint8_t> column_blob(int index) const;

 private:
  friend class Connection;
  Statement(sqlite3_stmt* stmt, sqlite3* db) : stmt_(stmt), db_(db) {}
  sqlite3_stmt* stmt_ = nullptr;
  sqlite3* db_ = nullptr;
};

// An online backup from one connection's database into another's.
class Backup {
 public:
  Backup() = default;
  ~Backup();
  Backup(Backup&& other) noexcept;
  Backup& operator=(Backup&& other) noexcept;
  Backup(const Backup&) = delete;
  Backup& operator=(const Backup&) = delete;

  // sqlite3_backup_init; on failure the error is the destination's.
  static SqlResult<Backup> init(Connection& dest, const std::string& dest_name, Connection& src,
                                const std::string& src_name);

  // sqlite3_backup_step: the raw result code (SQLITE_OK, SQLITE_DONE,
  // SQLITE_BUSY, SQLITE_LOCKED or an error).
  int step(int pages);
  int remaining() const;
  int page_count() const;
  // sqlite3_backup_finish: the raw result code. Idempotent.
  int finish();

 private:
  explicit Backup(sqlite3_backup* backup) : backup_(backup) {}
  sqlite3_backup* backup_ = nullptr;
};

// The English text of a result code (sqlite3_errstr).
std::string result_text(int code);

}  // namespace cv_core::sqlite
