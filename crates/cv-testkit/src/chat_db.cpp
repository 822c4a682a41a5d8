/*
 * Builds SQLite files shaped like a Messages database, for use as test fixtures. A ChatDbLayout
 * holds tables, columns and extra SQL in memory; chained calls edit it, and ChatDb::create runs
 * its statements against a new file. ChatDb then adds rows, and the row ids returned by the add
 * calls are what the join tables take. LiveWriter and ExclusiveLock each open a connection of
 * their own to an existing file, one to keep it growing and the other to keep it locked. SQL
 * errors mostly surface as exceptions through must; clean-up on release or destruction ignores
 * them.
 */
#include "cv_testkit/chat_db.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "cv_core/ascii.hpp"

namespace cv_testkit {

namespace {

using cv_core::ascii::iequal;
using cv_core::sqlite::Connection;
using cv_core::sqlite::Statement;

// Changes ASCII letters only, whatever the locale, so the bytes of multi-byte UTF-8 characters
// pass through untouched.
std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Makes an SQL identifier out of any name, including keywords and names with spaces. An embedded
// double quote is doubled, so a"b becomes "a""b" and cannot end the identifier early.
std::string quote(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

[[noreturn]] void fail_sql(const std::string& what, const cv_core::sqlite::SqlError& e) {
  throw std::runtime_error(what + ": " + e.display());
}

// Turns a failed result into an exception that starts with the caller's description; on success
// the value is moved out, so connections and statements change hands instead of being copied.
template <typename T>
T must(cv_core::sqlite::SqlResult<T> r, const std::string& what) {
  if (!r.ok()) fail_sql(what, r.error());
  return std::move(r).value();
}

// Binds one cell to a parameter; index counts from 1, as SQLite numbers them. The last branch
// takes whatever is not null, integer, real or text and reads its bytes member, so a new
// alternative in Value needs a branch of its own here.
void bind(Statement& st, int index, const Value& value) {
  auto r = std::visit(
      [&](const auto& v) -> cv_core::sqlite::SqlResult<std::monostate> {
        using T = std::decay_t<decltype(v)>;
        // The branches must be if constexpr: a plain if would compile every bind call for every
        // type, and most of those do not fit.
        if constexpr (std::is_same_v<T, Null>)
          return st.bind_null(index);
        else if constexpr (std::is_same_v<T, int64_t>)
          return st.bind_int64(index, v);
        else if constexpr (std::is_same_v<T, double>)
          return st.bind_double(index, v);
        else if constexpr (std::is_same_v<T, std::string>)
          return st.bind_text(index, v);
        else
          return st.bind_blob(index, v.bytes);
      },
      value.storage());
  if (!r.ok()) fail_sql("binding a value", r.error());
}

Table make_table(std::string name, std::vector<Column> columns) {
  return Table{std::move(name), std::move(columns)};
}

// With the type text INTEGER PRIMARY KEY the column is an alias of SQLite's internal row id, so
// the id that insert returns is also the ROWID value. AUTOINCREMENT keeps ids of deleted rows from
// being used again.
const Column kRowid{"ROWID", "INTEGER PRIMARY KEY AUTOINCREMENT"};

// A default sits inside the type text. A row that leaves out is_read therefore stores 0, while one
// that leaves out text or date stores NULL.
Table message_table() {
  // Column order as a current Messages database declares them.
  return make_table("message", {kRowid,
                                {"guid", "TEXT"},
                                {"text", "TEXT"},
                                {"replace", "INTEGER DEFAULT 0"},
                                {"service_center", "TEXT"},
                                {"handle_id", "INTEGER DEFAULT 0"},
                                {"subject", "TEXT"},
                                {"country", "TEXT"},
                                {"attributedBody", "BLOB"},
                                {"version", "INTEGER DEFAULT 0"},
                                {"type", "INTEGER DEFAULT 0"},
                                {"service", "TEXT"},
                                {"account", "TEXT"},
                                {"account_guid", "TEXT"},
                                {"error", "INTEGER DEFAULT 0"},
                                {"date", "INTEGER"},
                                {"date_read", "INTEGER"},
                                {"date_delivered", "INTEGER"},
                                {"is_delivered", "INTEGER DEFAULT 0"},
                                {"is_finished", "INTEGER DEFAULT 0"},
                                {"is_emote", "INTEGER DEFAULT 0"},
                                {"is_from_me", "INTEGER DEFAULT 0"},
                                {"is_empty", "INTEGER DEFAULT 0"},
                                {"is_read", "INTEGER DEFAULT 0"},
                                {"is_sent", "INTEGER DEFAULT 0"},
                                {"is_system_message", "INTEGER DEFAULT 0"},
                                {"cache_has_attachments", "INTEGER DEFAULT 0"},
                                {"cache_roomnames", "TEXT"},
                                {"is_audio_message", "INTEGER DEFAULT 0"},
                                {"is_played", "INTEGER DEFAULT 0"},
                                {"date_played", "INTEGER"},
                                {"item_type", "INTEGER DEFAULT 0"},
                                {"other_handle", "INTEGER DEFAULT 0"},
                                {"group_title", "TEXT"},
                                {"group_action_type", "INTEGER DEFAULT 0"},
                                {"share_status", "INTEGER DEFAULT 0"},
                                {"share_direction", "INTEGER DEFAULT 0"},
                                {"associated_message_guid", "TEXT"},
                                {"associated_message_type", "INTEGER DEFAULT 0"},
                                {"balloon_bundle_id", "TEXT"},
                                {"payload_data", "BLOB"},
                                {"expressive_send_style_id", "TEXT"},
                                {"associated_message_range_location", "INTEGER DEFAULT 0"},
                                {"associated_message_range_length", "INTEGER DEFAULT 0"},
                                {"message_summary_info", "BLOB"},
                                {"ck_sync_state", "INTEGER DEFAULT 0"},
                                {"ck_record_id", "TEXT"},
                                {"destination_caller_id", "TEXT"},
                                {"reply_to_guid", "TEXT"},
                                {"sort_id", "INTEGER"},
                                {"is_spam", "INTEGER DEFAULT 0"},
                                {"thread_originator_guid", "TEXT"},
                                {"thread_originator_part", "TEXT"},
                                {"date_retracted", "INTEGER"},
                                {"date_edited", "INTEGER"},
                                {"part_count", "INTEGER"},
                                {"associated_message_emoji", "TEXT"},
                                {"schedule_type", "INTEGER DEFAULT 0"},
                                {"schedule_state", "INTEGER DEFAULT 0"}});
}

}  // namespace

// Copies the whole view, zero bytes included. A plain string literal converted to a view ends at
// its first zero, so binary data needs a view with an explicit length.
Blob blob(std::string_view bytes) { return Blob{std::vector<uint8_t>(bytes.begin(), bytes.end())}; }

// ---- ChatDbLayout

const std::vector<std::string>& ChatDbLayout::optional_message_columns() {
  // old() drops each of these from message, and drop_column throws on an unknown name, so an entry
  // added here must also be a column in message_table(). The list is built on first use and the
  // returned reference stays valid.
  static const std::vector<std::string> names = {"attributedBody",
                                                 "thread_originator_guid",
                                                 "thread_originator_part",
                                                 "date_edited",
                                                 "date_retracted",
                                                 "message_summary_info",
                                                 "associated_message_emoji",
                                                 "part_count",
                                                 "item_type",
                                                 "group_action_type",
                                                 "balloon_bundle_id",
                                                 "destination_caller_id"};
  return names;
}

const std::vector<std::string>& ChatDbLayout::optional_attachment_columns() {
  // The same rule holds for the attachment table: old() drops these columns, so modern() has to
  // declare them.
  static const std::vector<std::string> names = {"hide_attachment", "is_sticker"};
  return names;
}

ChatDbLayout ChatDbLayout::empty() { return ChatDbLayout(); }

// Tables are created in the order they are added here, and the statements given to add_sql run
// after all of them.
ChatDbLayout ChatDbLayout::modern() {
  ChatDbLayout l;
  l.add_table(make_table("_SqliteDatabaseProperties", {{"key", "TEXT"}, {"value", "TEXT"}}));
  l.add_table(message_table());
  l.add_table(make_table("handle", {kRowid,
                                    {"id", "TEXT"},
                                    {"country", "TEXT"},
                                    {"service", "TEXT"},
                                    {"uncanonicalized_id", "TEXT"},
                                    {"person_centric_id", "TEXT"}}));
  l.add_table(make_table("chat", {kRowid,
                                  {"guid", "TEXT"},
                                  {"style", "INTEGER"},
                                  {"state", "INTEGER"},
                                  {"account_id", "TEXT"},
                                  {"properties", "BLOB"},
                                  {"chat_identifier", "TEXT"},
                                  {"service_name", "TEXT"},
                                  {"room_name", "TEXT"},
                                  {"account_login", "TEXT"},
                                  {"is_archived", "INTEGER DEFAULT 0"},
                                  {"last_addressed_handle", "TEXT"},
                                  {"display_name", "TEXT"},
                                  {"group_id", "TEXT"},
                                  {"is_filtered", "INTEGER DEFAULT 0"},
                                  {"successful_query", "INTEGER"},
                                  {"last_read_message_timestamp", "INTEGER DEFAULT 0"}}));
  l.add_table(make_table("attachment", {kRowid,
                                        {"guid", "TEXT"},
                                        {"created_date", "INTEGER DEFAULT 0"},
                                        {"start_date", "INTEGER DEFAULT 0"},
                                        {"filename", "TEXT"},
                                        {"uti", "TEXT"},
                                        {"mime_type", "TEXT"},
                                        {"transfer_state", "INTEGER DEFAULT 0"},
                                        {"is_outgoing", "INTEGER DEFAULT 0"},
                                        {"user_info", "BLOB"},
                                        {"transfer_name", "TEXT"},
                                        {"total_bytes", "INTEGER DEFAULT 0"},
                                        {"is_sticker", "INTEGER DEFAULT 0"},
                                        {"sticker_user_info", "BLOB"},
                                        {"attribution_info", "BLOB"},
                                        {"hide_attachment", "INTEGER DEFAULT 0"},
                                        {"ck_sync_state", "INTEGER DEFAULT 0"},
                                        {"original_guid", "TEXT"}}));
  l.add_table(make_table(
      "chat_message_join",
      {{"chat_id", "INTEGER"}, {"message_id", "INTEGER"}, {"message_date", "INTEGER DEFAULT 0"}}));
  l.add_table(make_table("chat_handle_join", {{"chat_id", "INTEGER"}, {"handle_id", "INTEGER"}}));
  l.add_table(make_table("message_attachment_join",
                         {{"message_id", "INTEGER"}, {"attachment_id", "INTEGER"}}));
  l.add_table(
      make_table("chat_recoverable_message_join", {{"chat_id", "INTEGER"},
                                                   {"message_id", "INTEGER"},
                                                   {"delete_date", "INTEGER"},
                                                   {"ck_sync_state", "INTEGER DEFAULT 0"}}));
  l.add_table(make_table("deleted_messages", {kRowid, {"guid", "TEXT"}}));
  // Real databases carry indexes; layout detection must not list them.
  l.add_sql("CREATE INDEX message_idx_handle ON message(handle_id, date)");
  l.add_sql("CREATE INDEX chat_message_join_idx_message_id ON chat_message_join(message_id)");
  return l;
}

// Derived from modern() by removal, so a change there carries over to here. The index on
// message(handle_id, date) survives, because neither column is among the optional ones.
ChatDbLayout ChatDbLayout::old() {
  ChatDbLayout l = modern();
  l.drop_table("chat_recoverable_message_join");
  for (const auto& c : optional_message_columns()) l.drop_column("message", c);
  for (const auto& c : optional_attachment_columns()) l.drop_column("attachment", c);
  return l;
}

// Compares names without regard to case, as SQLite does, and returns null when nothing matches.
// The pointer refers to an element of tables_, so adding or dropping a table can invalidate it.
const Table* ChatDbLayout::table(std::string_view name) const {
  for (const auto& t : tables_)
    if (iequal(t.name, name)) return &t;
  return nullptr;
}

// A missing table simply gives false here, whereas the editing calls go through find and throw.
bool ChatDbLayout::has_column(std::string_view table_name, std::string_view column) const {
  const Table* t = table(table_name);
  if (!t) return false;
  return std::any_of(t->columns.begin(), t->columns.end(),
                     [&](const Column& c) { return iequal(c.name, column); });
}

// Throwing counterpart of table(), for edits that make no sense without their target. The
// reference has the same limited lifetime as that pointer.
Table& ChatDbLayout::find(std::string_view name) {
  for (auto& t : tables_)
    if (iequal(t.name, name)) return t;
  throw std::invalid_argument("no table " + std::string(name) + " in the layout");
}

namespace {
Column& find_column(Table& t, std::string_view name) {
  for (auto& c : t.columns)
    if (iequal(c.name, name)) return c;
  throw std::invalid_argument("no column " + std::string(name) + " in table " + t.name);
}
}  // namespace

// The duplicate check ignores case because SQLite would refuse to create both message and MESSAGE.
ChatDbLayout& ChatDbLayout::add_table(Table t) {
  if (table(t.name)) throw std::invalid_argument("table " + t.name + " is already in the layout");
  tables_.push_back(std::move(t));
  return *this;
}

ChatDbLayout& ChatDbLayout::drop_table(std::string_view name) {
  Table& t = find(name);
  // Statements on the dropped table would fail.
  std::string on = "ON " + t.name + "(";
  // Matches by text: the leading "ON " and the trailing bracket keep message from also matching ON
  // message_attachment_join(. SQL passed to add_sql has to use this spelling, with no quotes and
  // no space before the bracket, to be removed along with its table.
  std::erase_if(extra_sql_, [&](const std::string& s) { return s.find(on) != std::string::npos; });
  // The element's index comes from its address, which works because the vector is contiguous. This
  // goes last, since t refers into the vector and is not valid for the old table afterwards.
  tables_.erase(tables_.begin() + (&t - tables_.data()));
  return *this;
}

ChatDbLayout& ChatDbLayout::add_column(std::string_view table_name, Column column) {
  Table& t = find(table_name);
  // Checked before the push so that a refused column leaves the layout unchanged.
  if (has_column(table_name, column.name))
    throw std::invalid_argument("column " + column.name + " is already in table " + t.name);
  t.columns.push_back(std::move(column));
  return *this;
}

ChatDbLayout& ChatDbLayout::drop_column(std::string_view table_name, std::string_view column) {
  Table& t = find(table_name);
  Column& c = find_column(t, column);
  // An index over the dropped column would fail.
  std::string on = "ON " + t.name + "(";
  // Removes the statements on this table that name the column, and leaves those on its other
  // columns alone.
  std::erase_if(extra_sql_, [&](const std::string& s) {
    auto at = s.find(on);
    if (at == std::string::npos) return false;
    std::string list = s.substr(at + on.size());
    // Splits the text after the bracket at commas, brackets and spaces. For "handle_id, date)" the
    // words are handle_id, an empty one between comma and space, then date. Whole words are
    // compared, so dropping date does not match date_read. The scan runs on past the closing
    // bracket, so a bare column name in a WHERE clause counts too. The views point into list,
    // which must outlive the loop.
    for (std::string_view rest = list; !rest.empty();) {
      auto end = rest.find_first_of(",) ");
      if (iequal(rest.substr(0, end), c.name)) return true;
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
    return false;
  });
  // Erased only now because c refers into this vector and the filter above reads its name.
  t.columns.erase(t.columns.begin() + (&c - t.columns.data()));
  return *this;
}

// Redirects the extra statements to the new name, so indexes still find their table; the names of
// the indexes themselves stay as they were. The new name goes into that SQL unquoted, so a table
// with an index needs a plain identifier.
ChatDbLayout& ChatDbLayout::rename_table(std::string_view from, std::string to) {
  Table& t = find(from);
  // Both texts are built before the name is replaced and before to is moved from.
  std::string old_on = "ON " + t.name + "(", new_on = "ON " + to + "(";
  for (auto& s : extra_sql_)
    if (auto at = s.find(old_on); at != std::string::npos) s.replace(at, old_on.size(), new_on);
  t.name = std::move(to);
  return *this;
}

ChatDbLayout& ChatDbLayout::rename_column(std::string_view table_name, std::string_view from,
                                          std::string to) {
  find_column(find(table_name), from).name = std::move(to);
  return *this;
}

ChatDbLayout& ChatDbLayout::set_type(std::string_view table_name, std::string_view column,
                                     std::string type) {
  find_column(find(table_name), column).type = std::move(type);
  return *this;
}

// The extra SQL can keep its lower-case names, since SQLite resolves identifiers without regard to
// case. Drop or rename tables before calling this: those edits search the extra SQL for the table
// name exactly as it is spelled at that moment.
ChatDbLayout& ChatDbLayout::upper_case() {
  for (auto& t : tables_) {
    t.name = upper(t.name);
    for (auto& c : t.columns) c.name = upper(c.name);
  }
  return *this;
}

// Turns message into Message. A name that starts with anything but a lower-case ASCII letter, such
// as _SqliteDatabaseProperties, stays as it is.
ChatDbLayout& ChatDbLayout::capitalise_tables() {
  for (auto& t : tables_)
    if (!t.name.empty() && t.name[0] >= 'a' && t.name[0] <= 'z')
      t.name[0] = static_cast<char>(t.name[0] - 'a' + 'A');
  return *this;
}

// An empty name means every table. Clearing the type text also removes the default in it, so an
// omitted is_read becomes NULL instead of 0, and the column loses its affinity, so values are
// stored in the type they were bound with.
ChatDbLayout& ChatDbLayout::untyped(std::string_view table_name) {
  for (auto& t : tables_) {
    if (!table_name.empty() && !iequal(t.name, table_name)) continue;
    // ROWID keeps its declaration, as without it the column would stop being the row id;
    // loose_rowid does that on purpose.
    for (auto& c : t.columns)
      if (!iequal(c.name, "ROWID")) c.type.clear();
  }
  return *this;
}

// Without its type ROWID is an ordinary column that hides SQLite's own row id of that name. Rows
// inserted without a ROWID cell then hold NULL there, although insert still returns the internal
// id. Throws for a table that has no such column, for example chat_message_join.
ChatDbLayout& ChatDbLayout::loose_rowid(std::string_view table_name) {
  find_column(find(table_name), "ROWID").type.clear();
  return *this;
}

ChatDbLayout& ChatDbLayout::add_sql(std::string statement) {
  extra_sql_.push_back(std::move(statement));
  return *this;
}

// Gives one statement per table, then the extra SQL in the order it was added, because an index
// can only be created once its table exists. A two-column table yields CREATE TABLE
// "deleted_messages" ("ROWID" INTEGER PRIMARY KEY AUTOINCREMENT, "guid" TEXT); a column with an
// empty type gets its name alone.
std::vector<std::string> ChatDbLayout::create_statements() const {
  std::vector<std::string> out;
  for (const auto& t : tables_) {
    std::string sql = "CREATE TABLE " + quote(t.name) + " (";
    for (size_t i = 0; i < t.columns.size(); ++i) {
      if (i) sql += ", ";
      sql += quote(t.columns[i].name);
      if (!t.columns[i].type.empty()) sql += " " + t.columns[i].type;
    }
    sql += ")";
    out.push_back(std::move(sql));
  }
  out.insert(out.end(), extra_sql_.begin(), extra_sql_.end());
  return out;
}

// ---- ChatDb

ChatDb ChatDb::create(const std::filesystem::path& path, const ChatDbLayout& layout,
                      JournalMode mode) {
  // Never reuses a file: the CREATE TABLE statements would clash with tables already in it.
  if (std::filesystem::exists(path))
    throw std::runtime_error("fixture database already exists: " + path.string());
  auto conn = must(Connection::open(path.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE),
                   "creating " + path.string());
  // Has to come before BEGIN, as SQLite does not switch into WAL inside a transaction. The inner
  // scope ends the statement before the connection is moved into db.
  if (mode == JournalMode::Wal) {
    auto st = must(conn.prepare("PRAGMA journal_mode = WAL"), "switching to WAL");
    must(st.step(), "switching to WAL");
    if (st.column_text(0) != "wal")
      throw std::runtime_error("WAL mode refused for " + path.string());
  }
  ChatDb db(path, std::move(conn));
  // One transaction for the whole schema, so another connection sees either no tables or all of
  // them.
  db.exec("BEGIN");
  for (const auto& sql : layout.create_statements()) db.exec(sql);
  db.exec("COMMIT");
  return db;
}

// Opens without the create flag, so a missing file is an error and not a new empty database.
// Generated guids restart at 1000000 without a look at the stored ones, which keeps them clear of
// smaller numbers handed out earlier.
ChatDb ChatDb::open(const std::filesystem::path& path) {
  auto conn =
      must(Connection::open(path.string(), SQLITE_OPEN_READWRITE), "opening " + path.string());
  ChatDb db(path, std::move(conn));
  // Continue the fixture's own guids after whatever is there.
  db.next_guid_ = 1000000;
  return db;
}

// The statement itself serves as the error description, so a failing fixture shows which SQL was
// at fault.
void ChatDb::exec(const std::string& sql) { must(conn_.exec(sql), sql); }

std::vector<std::string> ChatDb::columns(std::string_view table_name) {
  auto st =
      must(conn_.prepare("SELECT name FROM pragma_table_info(?1) ORDER BY cid"), "listing columns");
  must(st.bind_text(1, table_name), "listing columns");
  std::vector<std::string> out;
  while (must(st.step(), "listing columns")) out.emplace_back(st.column_text(0));
  return out;
}

// Names are quoted into the SQL and values are bound. Cells guid and text for message give INSERT
// INTO "message" ("guid", "text") VALUES (?1, ?2). A cell whose column does not exist makes the
// call throw; insert_present is the tolerant variant.
int64_t ChatDb::insert(std::string_view table_name, const Row& row) {
  std::string sql = "INSERT INTO " + quote(table_name);
  // SQLite has no empty column list, so a row without cells needs this form; each column then gets
  // its default or NULL.
  if (row.empty()) {
    sql += " DEFAULT VALUES";
  } else {
    std::string names, marks;
    for (size_t i = 0; i < row.size(); ++i) {
      if (i) {
        names += ", ";
        marks += ", ";
      }
      names += quote(row[i].first);
      marks += "?" + std::to_string(i + 1);
    }
    sql += " (" + names + ") VALUES (" + marks + ")";
  }
  auto st = must(conn_.prepare(sql), sql);
  for (size_t i = 0; i < row.size(); ++i) bind(st, static_cast<int>(i + 1), row[i].second);
  must(st.step(), sql);
  // The connection remembers only its latest insert, so the id is read before anything else runs.
  // Tables without a ROWID column, such as the join tables, have this internal id too.
  return sqlite3_last_insert_rowid(conn_.handle());
}

// Lets one row serve several layouts: cells whose column is absent are left out without notice. If
// none remain, a row of defaults is inserted. An unknown table loses every cell and then throws in
// insert.
int64_t ChatDb::insert_present(std::string_view table_name, const Row& row) {
  auto present = columns(table_name);
  Row kept;
  for (const auto& cell : row)
    if (std::any_of(present.begin(), present.end(),
                    [&](const std::string& c) { return iequal(c, cell.first); }))
      kept.push_back(cell);
  return insert(table_name, kept);
}

namespace {
// `base` with the cells of `extra` replacing or joining its own.
Row merged(Row base, const Row& extra) {
  // Later cells win, ignoring case, so a caller's cell replaces the helper's value. Appending
  // instead would name the same column twice in the INSERT.
  for (const auto& cell : extra) {
    auto it = std::find_if(base.begin(), base.end(),
                           [&](const auto& b) { return iequal(b.first, cell.first); });
    if (it != base.end())
      it->second = cell.second;
    else
      base.push_back(cell);
  }
  return base;
}

// Looks at the name only. A cell holding Null counts as present, which is how a caller stores a
// message with a NULL guid instead of a generated one.
bool has_cell(const Row& row, std::string_view name) {
  return std::any_of(row.begin(), row.end(), [&](const auto& c) { return iequal(c.first, name); });
}
}  // namespace

int64_t ChatDb::add_handle(std::string_view address, std::string_view service, const Row& extra) {
  return insert("handle", merged({{"id", address}, {"service", service}}, extra));
}

// Builds the chat row first because the join rows need its id. An identifier of abc gives the guid
// iMessage;-;abc, and style is 43 for two or more handles and 45 for one or none; extra can
// override each of these cells.
int64_t ChatDb::add_chat(std::string_view chat_identifier, const std::vector<int64_t>& handles,
                         const Row& extra) {
  std::string guid = "iMessage;-;" + std::string(chat_identifier);
  int64_t id = insert("chat", merged({{"guid", guid},
                                      {"chat_identifier", chat_identifier},
                                      {"service_name", "iMessage"},
                                      {"style", handles.size() > 1 ? 43 : 45}},
                                     extra));
  for (int64_t h : handles) join_chat_handle(id, h);
  return id;
}

int64_t ChatDb::add_message(const Row& row, std::optional<int64_t> chat) {
  Row full = row;
  // Messages and attachments draw from one counter, so a message given MSG-7 is followed by an
  // attachment given ATT-8. A row that brings its own guid does not use up a number.
  if (!has_cell(full, "guid")) full.emplace_back("guid", "MSG-" + std::to_string(next_guid_++));
  int64_t id = insert("message", full);
  if (chat) join_chat_message(*chat, id);
  return id;
}

int64_t ChatDb::add_attachment(const Row& row, std::optional<int64_t> message) {
  Row full = row;
  if (!has_cell(full, "guid")) full.emplace_back("guid", "ATT-" + std::to_string(next_guid_++));
  int64_t id = insert("attachment", full);
  // Linked after the insert, which is what supplies the id; without a message the attachment stays
  // unattached.
  if (message) join_message_attachment(*message, id);
  return id;
}

// The join tables in modern() declare no keys, so SQLite neither checks that the ids exist nor
// stops the same pair from being added twice. The caller has to pass ids that the add calls
// returned.
void ChatDb::join_chat_handle(int64_t chat, int64_t handle) {
  insert("chat_handle_join", {{"chat_id", chat}, {"handle_id", handle}});
}

// Leaves message_date unset, so it takes its default of 0 and does not follow the message's own
// date.
void ChatDb::join_chat_message(int64_t chat, int64_t message) {
  insert("chat_message_join", {{"chat_id", chat}, {"message_id", message}});
}

void ChatDb::join_message_attachment(int64_t message, int64_t attachment) {
  insert("message_attachment_join", {{"message_id", message}, {"attachment_id", attachment}});
}

// Only adds the recoverable row: an existing chat_message_join row stays, and delete_date is NULL.
// The table is not in the old() layout, where this throws.
void ChatDb::mark_recently_deleted(int64_t chat, int64_t message) {
  insert("chat_recoverable_message_join", {{"chat_id", chat}, {"message_id", message}});
}

// Reports a failed close as an exception.
void ChatDb::close() { must(conn_.close(), "closing " + path_.string()); }

// ---- LiveWriter

LiveWriter::LiveWriter(const std::filesystem::path& path) : path_(path) {
  conn_ = must(Connection::open(path.string(), SQLITE_OPEN_READWRITE), "opening " + path.string());
  // Waits up to 5000 ms for a lock held by another connection before a write fails.
  conn_.busy_timeout(5000);
  // With automatic checkpoints off, this connection's commits stay in the log and the log keeps
  // growing.
  must(conn_.exec("PRAGMA wal_autocheckpoint = 0"), "turning checkpoints off");
  auto st = must(conn_.prepare("PRAGMA journal_mode"), "reading the journal mode");
  must(st.step(), "reading the journal mode");
  if (st.column_text(0) != "wal")
    throw std::runtime_error("LiveWriter needs a WAL-mode database: " + path.string());
}

LiveWriter::~LiveWriter() {
  // The thread uses this object and its connection, so it has to be joined before either goes
  // away.
  stop();
  // Leave the log as Messages would when it is killed: never checkpointed.
  if (conn_.is_open()) (void)conn_.disable_checkpoint_on_close();
}

// Adds one row in its own transaction. The counter is read at the start and raised only after the
// insert succeeded, so it counts finished writes. It expects one caller at a time; while the
// thread runs, the thread is that caller.
void LiveWriter::write_once() {
  uint64_t n = writes_.load();
  auto st = must(conn_.prepare("INSERT INTO message (guid, text, date) VALUES (?1, ?2, ?3)"),
                 "live write");
  must(st.bind_text(1, "LIVE-" + std::to_string(n)), "live write");
  // Long enough text that the writes grow the file by whole pages.
  must(st.bind_text(2, std::string(600, 'x')), "live write");
  // Gives every row a later date: n = 0 stores 1000000000 and n = 2 stores 3000000000.
  must(st.bind_int64(3, static_cast<int64_t>(n + 1) * 1000000000), "live write");
  must(st.step(), "live write");
  writes_.fetch_add(1);
}

void LiveWriter::start() {
  // A second call while running returns here; assigning to a thread that is still joinable would
  // end the process.
  if (running_.exchange(true)) return;
  thread_ = std::thread([this] {
    while (running_.load()) {
      write_once();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
}

// Lets a write in progress finish, then joins. Calling it again, or without a start, does nothing,
// and start may follow it.
void LiveWriter::stop() {
  running_.store(false);
  if (thread_.joinable()) thread_.join();
}

// ---- ExclusiveLock

ExclusiveLock::ExclusiveLock(const std::filesystem::path& path) {
  conn_ = must(Connection::open(path.string(), SQLITE_OPEN_READWRITE), "opening " + path.string());
  // Takes the lock at once instead of at the first write, and throws if it cannot be had. With a
  // rollback journal this shuts out readers as well; in WAL mode SQLite still lets them read.
  must(conn_.exec("BEGIN EXCLUSIVE"), "locking " + path.string());
  held_ = true;
}

ExclusiveLock::~ExclusiveLock() { release(); }

// Can be called early and again from the destructor. Nothing was written under the lock, so the
// rollback discards no data.
void ExclusiveLock::release() {
  if (!held_) return;
  (void)conn_.exec("ROLLBACK");
  held_ = false;
}

}  // namespace cv_testkit
