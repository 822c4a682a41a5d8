// Builders for Messages databases (`chat.db`) of any layout, for tests.
//
// A `ChatDbLayout` says which tables exist, which columns each has, in which
// order, under which names and with which declared types. `modern()` has every
// optional table and column the reader knows; `old()` has none of them; both
// can be changed table by table and column by column (capitalised names,
// missing tables, columns without a declared type so that integers can be
// stored as text). The layouts carry no UNIQUE or NOT NULL constraints, so a
// test can store what a damaged database holds: duplicate guids, NULL ids,
// repeated joins.
//
// `ChatDb` creates a file of a layout and inserts rows given as column-to-value
// maps, each value of any SQLite storage class. `LiveWriter` plays the Messages
// app writing to a WAL-mode database while it is copied, and `ExclusiveLock`
// keeps a rollback-journal database locked against readers.
//
// Failures throw `std::runtime_error` with SQLite's message: these are test
// fixtures, and a broken fixture should stop the test loudly.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "cv_core/sqlite.hpp"

namespace cv_testkit {

// ---- Values

struct Null {};
struct Blob {
  std::vector<uint8_t> bytes;
};
Blob blob(std::string_view bytes);

// One SQLite value of any storage class. Integers, reals, texts, blobs and NULL
// are stored as they are given, subject only to the column's declared type
// (SQLite turns the text "12" into an integer in an INTEGER column; declare the
// column without a type to keep it as text).
class Value {
 public:
  using Storage = std::variant<Null, int64_t, double, std::string, Blob>;

  Value() : v_(Null{}) {}
  Value(Null) : v_(Null{}) {}
  Value(std::nullptr_t) : v_(Null{}) {}
  Value(int v) : v_(int64_t{v}) {}
  Value(long v) : v_(int64_t{v}) {}
  Value(long long v) : v_(static_cast<int64_t>(v)) {}
  Value(unsigned v) : v_(int64_t{v}) {}
  Value(double v) : v_(v) {}
  Value(const char* v) : v_(std::string(v)) {}
  Value(std::string v) : v_(std::move(v)) {}
  Value(std::string_view v) : v_(std::string(v)) {}
  Value(Blob v) : v_(std::move(v)) {}

  const Storage& storage() const { return v_; }

 private:
  Storage v_;
};

// Column name to value, in the order the columns are written.
using Row = std::vector<std::pair<std::string, Value>>;

// ---- Layouts

struct Column {
  std::string name;
  std::string type;  // declared type, possibly with a constraint; empty for none
};

struct Table {
  std::string name;
  std::vector<Column> columns;
};

class ChatDbLayout {
 public:
  // The layout of a current Messages database: the eight tables the reader
  // reads, every optional column, plus a few tables and indexes the reader
  // ignores, as a real database has them.
  static ChatDbLayout modern();
  // An older database: no `chat_recoverable_message_join` and none of the
  // optional columns of `message` and `attachment`.
  static ChatDbLayout old();
  // No tables at all.
  static ChatDbLayout empty();

  // The optional columns of `message` and `attachment` the reader asks for
  // only when layout detection found them.
  static const std::vector<std::string>& optional_message_columns();
  static const std::vector<std::string>& optional_attachment_columns();

  const std::vector<Table>& tables() const { return tables_; }
  // The table with this name (ASCII case-insensitive), or null.
  const Table* table(std::string_view name) const;
  bool has_column(std::string_view table, std::string_view column) const;

  // Changes; each returns the layout for chaining and throws
  // std::invalid_argument for an unknown table or column.
  ChatDbLayout& add_table(Table table);
  ChatDbLayout& drop_table(std::string_view name);
  ChatDbLayout& add_column(std::string_view table, Column column);
  ChatDbLayout& drop_column(std::string_view table, std::string_view column);
  ChatDbLayout& rename_table(std::string_view from, std::string to);
  ChatDbLayout& rename_column(std::string_view table, std::string_view from, std::string to);
  ChatDbLayout& set_type(std::string_view table, std::string_view column, std::string type);
  // Every table and column name in capitals ("MESSAGE", "ATTRIBUTEDBODY").
  ChatDbLayout& upper_case();
  // Every table name with a capital first letter ("Message", "Chat_message_join").
  ChatDbLayout& capitalise_tables();
  // No declared type on any column of `table` (all tables when empty) except
  // ROWID, so every value keeps the storage class it is inserted with.
  ChatDbLayout& untyped(std::string_view table = {});
  // Makes ROWID of `table` an ordinary column without a type, so that it can
  // hold NULL or a text. Rows must then give their ROWID.
  ChatDbLayout& loose_rowid(std::string_view table);
  // Extra statements run after the tables are made (indexes, views, triggers).
  ChatDbLayout& add_sql(std::string statement);

  // The statements that create the layout.
  std::vector<std::string> create_statements() const;

 private:
  Table& find(std::string_view name);
  std::vector<Table> tables_;
  std::vector<std::string> extra_sql_;
};

// ---- Databases

enum class JournalMode { Delete, Wal };

class ChatDb {
 public:
  // Creates a new database file at `path` (which must not exist) with the
  // tables of `layout`, in the given journal mode.
  static ChatDb create(const std::filesystem::path& path,
                       const ChatDbLayout& layout = ChatDbLayout::modern(),
                       JournalMode mode = JournalMode::Delete);
  // Opens an existing database to add rows.
  static ChatDb open(const std::filesystem::path& path);

  ChatDb(ChatDb&&) = default;
  ChatDb& operator=(ChatDb&&) = default;

  const std::filesystem::path& path() const { return path_; }
  cv_core::sqlite::Connection& connection() { return conn_; }

  // Inserts one row; returns its ROWID (SQLite's last insert rowid).
  int64_t insert(std::string_view table, const Row& row);
  // The same, leaving out the columns that `table` lacks, so one row works
  // on the modern and the old layout alike.
  int64_t insert_present(std::string_view table, const Row& row);
  void exec(const std::string& sql);
  // Names of the columns of a table as the database declares them.
  std::vector<std::string> columns(std::string_view table);

  // Shorthands for common rows. `extra` adds or overrides columns.
  int64_t add_handle(std::string_view address, std::string_view service = "iMessage",
                     const Row& extra = {});
  int64_t add_chat(std::string_view chat_identifier, const std::vector<int64_t>& handles = {},
                   const Row& extra = {});
  // A message row; joined to `chat` when given.
  int64_t add_message(const Row& row, std::optional<int64_t> chat = {});
  // An attachment row; joined to `message` when given.
  int64_t add_attachment(const Row& row, std::optional<int64_t> message = {});
  void join_chat_handle(int64_t chat, int64_t handle);
  void join_chat_message(int64_t chat, int64_t message);
  void join_message_attachment(int64_t message, int64_t attachment);
  void mark_recently_deleted(int64_t chat, int64_t message);

  // Closes the connection (after this only path() is usable).
  void close();

 private:
  ChatDb(std::filesystem::path path, cv_core::sqlite::Connection conn)
      : path_(std::move(path)), conn_(std::move(conn)) {}
  std::filesystem::path path_;
  cv_core::sqlite::Connection conn_;
  int64_t next_guid_ = 1;
};

// Plays the Messages app writing to its database: its own connection to a
// WAL-mode database with automatic checkpoints off, so that what it writes
// stays in the "-wal" file and the "-wal" and "-shm" files exist while it is
// open. The database needs a `message` table.
class LiveWriter {
 public:
  explicit LiveWriter(const std::filesystem::path& path);
  ~LiveWriter();
  LiveWriter(const LiveWriter&) = delete;
  LiveWriter& operator=(const LiveWriter&) = delete;

  // Inserts one message row in its own transaction, now.
  void write_once();
  // Keeps writing on a background thread until stop() (or destruction).
  void start();
  void stop();
  uint64_t writes() const { return writes_.load(); }

 private:
  std::filesystem::path path_;
  cv_core::sqlite::Connection conn_;
  std::atomic<uint64_t> writes_{0};
  std::atomic<bool> running_{false};
  std::thread thread_;
};

// Holds an exclusive lock on a rollback-journal database until destroyed or
// released, so every reader gets "database is locked".
class ExclusiveLock {
 public:
  explicit ExclusiveLock(const std::filesystem::path& path);
  ~ExclusiveLock();
  ExclusiveLock(const ExclusiveLock&) = delete;
  ExclusiveLock& operator=(const ExclusiveLock&) = delete;
  void release();

 private:
  cv_core::sqlite::Connection conn_;
  bool held_ = false;
};

}  // namespace cv_testkit
