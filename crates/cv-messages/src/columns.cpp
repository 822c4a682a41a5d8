#include "cv_messages/columns.hpp"

#include "cv_core/ascii.hpp"
#include "cv_core/sqlite.hpp"
#include "cv_core/utf8.hpp"
#include "cv_model/archive.hpp"

namespace cv_messages::columns {

namespace {

cv_core::Result<std::vector<std::string>> pragma_columns(cv_core::sqlite::Connection& db,
                                                         std::string_view table) {
  auto prepared = db.prepare("SELECT name FROM pragma_table_info(?1)");
  if (!prepared.ok()) return cv_core::fail(prepared.error().to_error());
  auto st = std::move(prepared).value();
  auto bound = st.bind_text(1, table);
  if (!bound.ok()) return cv_core::fail(bound.error().to_error());
  std::vector<std::string> names;
  for (;;) {
    auto more = st.step();
    if (!more.ok()) return cv_core::fail(more.error().to_error());
    if (!*more) break;
    if (st.column_type(0) != cv_core::sqlite::ColumnType::Text)
      return cv_core::fail("a column name of table " + std::string(table) + " is not text");
    std::string_view name = st.column_text(0);
    if (!cv_core::utf8::is_valid(name))
      return cv_core::fail("a column name of table " + std::string(table) + " is not valid UTF-8");
    names.emplace_back(name);
  }
  return names;
}

}  // namespace

cv_core::Result<Columns> Columns::load(cv_core::sqlite::Connection& db,
                                       const cv_model::SchemaInfo& schema) {
  Columns out;
  for (std::string_view table : kKnownTables) {
    auto known = schema.tables.find(std::string(table));
    if (known != schema.tables.end() && !known->second.empty()) {
      out.insert(table, known->second);
      continue;
    }
    CV_TRY(auto names, pragma_columns(db, table));
    out.insert(table, names);
  }
  return out;
}

void Columns::insert(std::string_view table, const std::vector<std::string>& names) {
  std::unordered_set<std::string> set;
  for (const auto& n : names) set.insert(cv_core::ascii::lowered(n));
  if (set.empty()) return;
  tables_[std::string(table)] = std::move(set);
}

bool Columns::has_table(std::string_view table) const {
  return tables_.count(std::string(table)) != 0;
}

bool Columns::has(std::string_view table, std::string_view column) const {
  auto it = tables_.find(std::string(table));
  if (it == tables_.end()) return false;
  if (cv_core::ascii::iequal(column, "rowid")) return true;
  return it->second.count(cv_core::ascii::lowered(column)) != 0;
}

std::vector<std::string_view> Columns::present(std::string_view table,
                                               const std::vector<std::string_view>& names) const {
  std::vector<std::string_view> out;
  out.reserve(names.size());
  for (std::string_view n : names)
    if (has(table, n)) out.push_back(n);
  return out;
}

}  // namespace cv_messages::columns
