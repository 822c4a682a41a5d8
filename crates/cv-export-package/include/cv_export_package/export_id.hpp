// The export ID: 16 lowercase hex digits that name what an export covers.
//
// The same conversations (in any order, repeats ignored), range, display zone
// and application version always give the same ID. Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv_core/instant.hpp"
#include "cv_model/ids.hpp"

namespace cv_export_package {

// The six-line text that is hashed, each line ended by a line feed.
std::string export_id_text(const std::vector<cv_model::ConversationId>& conversations,
                           const std::optional<cv_core::UtcInstant>& from,
                           const std::optional<cv_core::UtcInstant>& to,
                           std::string_view display_zone, std::string_view app_version);

// The first 8 bytes of the SHA-256 of `export_id_text`, in hex.
std::string export_id(const std::vector<cv_model::ConversationId>& conversations,
                      const std::optional<cv_core::UtcInstant>& from,
                      const std::optional<cv_core::UtcInstant>& to, std::string_view display_zone,
                      std::string_view app_version);

}  // namespace cv_export_package
