/*
 * Turns the scope of an export into one canonical text and hashes exactly those bytes, so any
 * change to a label, separator or line order in export_id_text changes the resulting IDs.
 */
#include "cv_export_package/export_id.hpp"

#include <algorithm>
#include <span>

#include "cv_core/sha256.hpp"
#include "cv_export_csv/cells.hpp"

namespace cv_export_package {

std::string export_id_text(const std::vector<cv_model::ConversationId>& conversations,
                           const std::optional<cv_core::UtcInstant>& from,
                           const std::optional<cv_core::UtcInstant>& to,
                           std::string_view display_zone, std::string_view app_version) {
  // Sorting a copy makes the order given irrelevant, and it must come first because std::unique
  // drops only neighbouring repeats: 7, 3, 7 becomes 3, 7, 7 and then 3, 7.
  std::vector<cv_model::ConversationId> ids = conversations;
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());

  std::string text = "corvane-export-id-v1\nconversations=";
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) text += ',';
    text += ids[i].to_string();
  }
  text += "\nfrom=";
  // An absent bound keeps its label with nothing after it, so the number of lines stays the same.
  if (from) text += cv_export_csv::rfc3339_utc(*from);
  text += "\nto=";
  if (to) text += cv_export_csv::rfc3339_utc(*to);
  text += "\ntz=";
  text += display_zone;
  text += "\napp_version=";
  text += app_version;
  text += '\n';
  return text;
}

std::string export_id(const std::vector<cv_model::ConversationId>& conversations,
                      const std::optional<cv_core::UtcInstant>& from,
                      const std::optional<cv_core::UtcInstant>& to, std::string_view display_zone,
                      std::string_view app_version) {
  std::string text = export_id_text(conversations, from, to, display_zone, app_version);
  cv_core::Sha256Digest digest =
      cv_core::sha256(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  // Two hex digits per byte make 16 from these 8.
  return cv_core::to_hex(std::span(digest.data(), 8));
}

}  // namespace cv_export_package
