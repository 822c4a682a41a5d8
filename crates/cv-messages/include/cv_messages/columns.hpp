// The columns the snapshot really has, per table, and the tests the reader
// makes against them before it asks for a column.
//
// Built once per read by the read driver for the eight tables the reader
// knows, then only read. Table names are keys byte for byte; column names are
// held in ASCII lower case, so the tests ignore the case of A-Z. A table the
// snapshot lacks (or whose columns could not be listed) has no entry.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cv_core/result.hpp"

namespace cv_core::sqlite {
class Connection;
}
namespace cv_model {
struct SchemaInfo;
}

namespace cv_messages::columns {

// The tables the reader knows, in the order their layout is read.
inline constexpr std::string_view kKnownTables[] = {
    "message",
    "handle",
    "chat",
    "attachment",
    "chat_message_join",
    "chat_handle_join",
    "message_attachment_join",
    "chat_recoverable_message_join",
};

class Columns {
 public:
  // The layout of the eight known tables: the column lists the layout
  // detection already holds, else asked of the database with the pragma.
  // Fails only when that pragma query fails or gives a name that is not
  // valid UTF-8 text.
  static cv_core::Result<Columns> load(cv_core::sqlite::Connection& db,
                                       const cv_model::SchemaInfo& schema);

  // Adds a table with its column names (folded to lower case); a table with no
  // columns gets no entry. Used by `load` and by tests.
  void insert(std::string_view table, const std::vector<std::string>& names);

  bool has_table(std::string_view table) const;
  // False without an entry for the table; true for "rowid" in any case (the
  // implicit row id no pragma lists); else whether the table has the column.
  bool has(std::string_view table, std::string_view column) const;
  // The names for which `has` holds, in the given order, duplicates kept.
  std::vector<std::string_view> present(std::string_view table,
                                        const std::vector<std::string_view>& names) const;

  bool empty() const { return tables_.empty(); }

 private:
  std::unordered_map<std::string, std::unordered_set<std::string>> tables_;
};

}  // namespace cv_messages::columns
