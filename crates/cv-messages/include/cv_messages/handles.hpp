// The `handle` table: one address (phone number or e-mail) per row, with its
// service and country. Names are not read here; the Contacts part adds them to
// a copy of the finished archive.
#pragma once

#include <map>
#include <optional>

#include "cv_core/result.hpp"
#include "cv_model/archive.hpp"

namespace cv_core::sqlite {
class Connection;
}

namespace cv_messages {
namespace cells {
class Row;
}
namespace columns {
class Columns;
}

namespace handles {

// Every handle row that has an integer ROWID, keyed by it (a later row with
// the same id replaces an earlier one). No `handle` table gives an empty map
// without a query. Errors are SQLite's, without context.
cv_core::Result<std::map<cv_model::HandleId, cv_model::Handle>> load_handles(
    cv_core::sqlite::Connection& db, const columns::Columns& cols);

// The handle of one row, or none when its ROWID is not an integer. The
// address is the `id` text as stored (empty when not text); service and
// country are kept as stored when not blank.
std::optional<cv_model::Handle> handle_from_row(const cells::Row& row);

}  // namespace handles
}  // namespace cv_messages
