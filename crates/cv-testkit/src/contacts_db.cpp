/*
 * Writes an SQLite file laid out like the Contacts address book, filled from the cards given to
 * ContactsDb. The chained calls only record cards, left-out tables and columns, and raw SQL;
 * nothing touches the disk until write. There has() decides what is created and inserted, so the
 * schema and the rows leave out the same things. Since write does not change the object, one
 * description can produce several files.
 */
#include "cv_testkit/contacts_db.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <variant>

#include "cv_core/sqlite.hpp"

namespace cv_testkit {

namespace {

using cv_core::sqlite::Connection;

struct Column {
  const char* name;
  const char* type;
};

struct Table {
  const char* name;
  std::vector<Column> columns;
};

// The tables as Contacts lays them out, trimmed to a few neighbours of the
// columns that matter.
const std::vector<Table>& tables() {
  static const std::vector<Table> kTables = {
      {"ZABCDRECORD",
       {{"Z_PK", "INTEGER PRIMARY KEY"},
        {"Z_ENT", "INTEGER"},
        {"Z_OPT", "INTEGER"},
        {"ZCREATIONDATE", "TIMESTAMP"},
        {"ZFIRSTNAME", "VARCHAR"},
        {"ZMIDDLENAME", "VARCHAR"},
        {"ZLASTNAME", "VARCHAR"},
        {"ZNICKNAME", "VARCHAR"},
        {"ZORGANIZATION", "VARCHAR"},
        {"ZUNIQUEID", "VARCHAR"}}},
      {"ZABCDPHONENUMBER",
       {{"Z_PK", "INTEGER PRIMARY KEY"},
        {"Z_ENT", "INTEGER"},
        {"Z_OPT", "INTEGER"},
        {"ZORDERINGINDEX", "INTEGER"},
        {"ZOWNER", "INTEGER"},
        {"ZLABEL", "VARCHAR"},
        {"ZFULLNUMBER", "VARCHAR"}}},
      {"ZABCDEMAILADDRESS",
       {{"Z_PK", "INTEGER PRIMARY KEY"},
        {"Z_ENT", "INTEGER"},
        {"Z_OPT", "INTEGER"},
        {"ZORDERINGINDEX", "INTEGER"},
        {"ZOWNER", "INTEGER"},
        {"ZADDRESS", "VARCHAR"},
        {"ZADDRESSNORMALIZED", "VARCHAR"},
        {"ZLABEL", "VARCHAR"}}},
  };
  return kTables;
}

// For calls whose result carries no value; what says which step failed.
void check(const cv_core::sqlite::SqlResult<std::monostate>& r, const std::string& what) {
  if (!r.ok()) throw std::runtime_error(what + ": " + r.error().display());
}

}  // namespace

ContactsDb& ContactsDb::card(ContactCard card) {
  cards_.push_back(std::move(card));
  return *this;
}

ContactsDb& ContactsDb::without_column(std::string table, std::string column) {
  dropped_columns_.emplace_back(std::move(table), std::move(column));
  return *this;
}

ContactsDb& ContactsDb::without_table(std::string table) {
  dropped_tables_.push_back(std::move(table));
  return *this;
}

ContactsDb& ContactsDb::untyped() {
  untyped_ = true;
  return *this;
}

ContactsDb& ContactsDb::raw(std::string sql) {
  raw_.push_back(std::move(sql));
  return *this;
}

// A dropped table counts as having lost all its columns. Names are compared exactly, case
// included, so they must be given as tables() spells them.
bool ContactsDb::has(const std::string& table, const std::string& column) const {
  if (std::find(dropped_tables_.begin(), dropped_tables_.end(), table) != dropped_tables_.end()) {
    return false;
  }
  return std::find(dropped_columns_.begin(), dropped_columns_.end(), std::pair(table, column)) ==
         dropped_columns_.end();
}

// Replaces an existing file and creates missing parent directories.
void ContactsDb::write(const std::filesystem::path& file) const {
  std::filesystem::create_directories(file.parent_path());
  std::filesystem::remove(file);
  auto db = Connection::open(file.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  if (!db.ok()) throw std::runtime_error("creating " + file.string() + ": " + db.error().display());

  for (const auto& table : tables()) {
    std::string columns;
    for (const auto& c : table.columns) {
      if (!has(table.name, c.name)) continue;
      if (!columns.empty()) columns += ", ";
      columns += c.name;
      // Untyped leaves out the whole declaration, PRIMARY KEY on Z_PK included.
      if (!untyped_) columns += std::string(" ") + c.type;
    }
    // A dropped table ends up with no columns here, and CREATE TABLE with an empty list is not
    // valid SQL.
    if (columns.empty()) continue;
    check(db->exec("CREATE TABLE " + std::string(table.name) + " (" + columns + ")"),
          std::string("creating ") + table.name);
  }

  check(db->exec("BEGIN"), "begin");
  using Cell = std::variant<std::monostate, int64_t, std::string>;
  // An absent field becomes NULL, while an empty string is stored as an empty string.
  const auto text = [](const std::optional<std::string>& t) { return t ? Cell(*t) : Cell(); };
  // Inserts one row, leaving out cells whose column was dropped. The id column is always named, so
  // callers first check that it exists.
  auto insert = [&](const std::string& table, std::vector<std::pair<std::string, Cell>> cells,
                    int64_t id_value, const char* id_column) {
    std::string names = id_column;
    std::string marks = "?1";
    std::vector<Cell> values;
    for (auto& [name, value] : cells) {
      if (!has(table, name)) continue;
      names += ", " + name;
      values.push_back(std::move(value));
      // Parameter 1 is the id, so the first kept value is ?2. The number comes from the values
      // kept so far, not from the cell's position, so a skipped cell leaves no gap and the index
      // used for binding below still fits.
      marks += ", ?" + std::to_string(values.size() + 1);
    }
    auto stmt = db->prepare("INSERT INTO " + table + " (" + names + ") VALUES (" + marks + ")");
    if (!stmt.ok())
      throw std::runtime_error("insert into " + table + ": " + stmt.error().display());
    check(stmt->bind_int64(1, id_value), "bind");
    for (size_t i = 0; i < values.size(); ++i) {
      const int index = static_cast<int>(i) + 2;
      const Cell& v = values[i];
      if (const auto* n = std::get_if<int64_t>(&v)) {
        check(stmt->bind_int64(index, *n), "bind");
      } else if (const auto* t = std::get_if<std::string>(&v)) {
        check(stmt->bind_text(index, *t), "bind");
      } else {
        check(stmt->bind_null(index), "bind");
      }
    }
    auto done = stmt->step();
    if (!done.ok())
      throw std::runtime_error("insert into " + table + ": " + done.error().display());
  };

  // Phones and emails share this counter: a first card with two phones and one email gives phone
  // keys 1 and 2 and email key 3.
  int64_t address_pk = 0;
  for (const auto& card : cards_) {
    // Without the record table or its key no card row is written, but phones and emails still
    // carry the card's id as owner.
    if (has("ZABCDRECORD", "Z_PK")) {
      insert("ZABCDRECORD",
             {{"Z_ENT", int64_t{19}},
              {"ZFIRSTNAME", text(card.first_name)},
              {"ZLASTNAME", text(card.last_name)},
              {"ZNICKNAME", text(card.nickname)},
              {"ZORGANIZATION", text(card.organization)}},
             card.id, "Z_PK");
    }
    const Cell owner = card.id;
    for (const auto& number : card.phones) {
      // The answer is the same for every number, so the loop ends instead of skipping one at a
      // time.
      if (!has("ZABCDPHONENUMBER", "Z_PK")) break;
      insert(
          "ZABCDPHONENUMBER",
          {{"ZOWNER", owner}, {"ZLABEL", std::string("_$!<Mobile>!$_")}, {"ZFULLNUMBER", number}},
          ++address_pk, "Z_PK");
    }
    for (const auto& address : card.emails) {
      if (!has("ZABCDEMAILADDRESS", "Z_PK")) break;
      insert("ZABCDEMAILADDRESS",
             {{"ZOWNER", owner}, {"ZADDRESS", address}, {"ZLABEL", std::string("_$!<Home>!$_")}},
             ++address_pk, "Z_PK");
    }
  }
  check(db->exec("COMMIT"), "commit");
  // Runs after the commit, so raw statements see all rows and may open transactions of their own.
  for (const auto& sql : raw_) check(db->exec(sql), sql);
  // Closed explicitly so that a failure is reported before a caller uses the file.
  check(db->close(), "closing " + file.string());
}

std::filesystem::path ContactsDb::write_top(const std::filesystem::path& dir) const {
  std::filesystem::path file = dir / "AddressBook-v22.abcddb";
  write(file);
  return file;
}

// Same file name as write_top, one directory per source, so several sources can sit under one dir.
std::filesystem::path ContactsDb::write_source(const std::filesystem::path& dir,
                                               const std::string& source) const {
  std::filesystem::path file = dir / "Sources" / source / "AddressBook-v22.abcddb";
  write(file);
  return file;
}

}  // namespace cv_testkit
