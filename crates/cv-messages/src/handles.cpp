/*
 * Reads the handle table into a map keyed by ROWID. A database without that table gives an empty
 * map, a row without an integer ROWID is left out, and a failed select is handed on to the caller.
 */
#include "cv_messages/handles.hpp"

#include "cv_messages/cells.hpp"
#include "cv_messages/columns.hpp"
#include "cv_model/text.hpp"
#include "row_text.hpp"

namespace cv_messages::handles {

std::optional<cv_model::Handle> handle_from_row(const cells::Row& row) {
  auto id = row.integer("ROWID");
  if (!id) return std::nullopt;
  cv_model::Handle h;
  h.id = cv_model::HandleId(*id);
  h.address = detail::text_or_empty(row, "id");
  h.service = detail::non_blank_text(row, "service");
  h.country = detail::non_blank_text(row, "country");
  return h;
}

cv_core::Result<std::map<cv_model::HandleId, cv_model::Handle>> load_handles(
    cv_core::sqlite::Connection& db, const columns::Columns& cols) {
  std::map<cv_model::HandleId, cv_model::Handle> out;
  if (!cols.has_table("handle")) return out;
  CV_TRY(auto rows,
         cells::select_rows(db, "handle",
                            cols.present("handle", {"ROWID", "id", "service", "country"})));
  // insert_or_assign lets a later row replace an earlier one that has the same ROWID.
  for (const auto& row : rows)
    if (auto h = handle_from_row(row)) out.insert_or_assign(h->id, std::move(*h));
  return out;
}

}  // namespace cv_messages::handles
