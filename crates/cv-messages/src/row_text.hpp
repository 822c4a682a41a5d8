// The two ways the reader copies a text cell into a record: as stored or
// empty, and as stored when not blank (the optional-text rule).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cv_messages/cells.hpp"
#include "cv_model/text.hpp"

namespace cv_messages::detail {

inline std::string text_or_empty(const cells::Row& row, std::string_view column) {
  auto t = row.text(column);
  return t ? std::string(*t) : std::string();
}

inline std::optional<std::string> non_blank_text(const cells::Row& row, std::string_view column) {
  auto t = row.text(column);
  if (!t) return std::nullopt;
  return cv_model::text::non_blank(*t);
}

}  // namespace cv_messages::detail
