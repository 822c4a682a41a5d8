// Builders for Contacts data folders: `AddressBook-v22.abcddb` files with the
// three tables the Contacts reader uses, written through SQLite at test time.
//
// The schema carries the columns a real database has around the ones we read
// (Z_ENT, Z_OPT, labels, ...), so readers that select by position or by a
// wrong name fail here. Layout faults are made by leaving out a column or a
// table; odd rows (NULL or integer numbers, text ids, invalid UTF-8, owners
// without a card) by raw SQL run after the schema and the cards.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace cv_testkit {

struct ContactCard {
  int64_t id = 0;  // Z_PK
  std::optional<std::string> first_name{};
  std::optional<std::string> last_name{};
  std::optional<std::string> nickname{};
  std::optional<std::string> organization{};
  std::vector<std::string> phones{};  // ZFULLNUMBER values
  std::vector<std::string> emails{};  // ZADDRESS values
};

class ContactsDb {
 public:
  ContactsDb& card(ContactCard card);
  // Leaves `column` out of `table`'s schema (and out of the inserts).
  ContactsDb& without_column(std::string table, std::string column);
  // Leaves `table` out altogether.
  ContactsDb& without_table(std::string table);
  // Declares every column without a type (Z_PK included, so it is no rowid
  // alias): each value keeps the storage class it is inserted with.
  ContactsDb& untyped();
  // SQL run after the schema and the cards.
  ContactsDb& raw(std::string sql);

  // Writes the database at `file`, creating its folders; replaces an existing
  // file. Throws std::runtime_error on failure (tests only).
  void write(const std::filesystem::path& file) const;
  // `dir`/AddressBook-v22.abcddb, the database at the top of a Contacts folder.
  std::filesystem::path write_top(const std::filesystem::path& dir) const;
  // `dir`/Sources/`source`/AddressBook-v22.abcddb, one account's database.
  std::filesystem::path write_source(const std::filesystem::path& dir,
                                     const std::string& source) const;

 private:
  bool has(const std::string& table, const std::string& column) const;

  std::vector<ContactCard> cards_;
  std::vector<std::pair<std::string, std::string>> dropped_columns_;
  std::vector<std::string> dropped_tables_;
  std::vector<std::string> raw_;
  bool untyped_ = false;
};

}  // namespace cv_testkit
