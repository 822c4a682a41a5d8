/*
 * Builds database rows for the kinds of message that tests need. received and sent give the two
 * base rows, and most other builders pass one of them through with to replace or add cells;
 * group_event starts from its own list. Cells pair a column name with a value, so a column that is
 * not listed is simply absent from the row.
 */
#include "cv_testkit/message_rows.hpp"

#include <string>

namespace cv_testkit::message_rows {

// Replaces cells whose name matches exactly, case included, and appends the rest. If extra names a
// column twice, the last value wins.
Row with(Row base, const Row& extra) {
  for (const auto& [name, value] : extra) {
    bool replaced = false;
    for (auto& cell : base)
      if (cell.first == name) {
        cell.second = value;
        replaced = true;
      }
    if (!replaced) base.emplace_back(name, value);
  }
  return base;
}

Row received(std::string_view text, int64_t date, int64_t handle) {
  return {{"text", text},    {"date", date},          {"handle_id", handle},
          {"is_from_me", 0}, {"service", "iMessage"}, {"associated_message_type", 0},
          {"item_type", 0}};
}

Row sent(std::string_view text, int64_t date, std::string_view caller_id) {
  Row r = {{"text", text},    {"date", date},          {"handle_id", 0},
           {"is_from_me", 1}, {"service", "iMessage"}, {"associated_message_type", 0},
           {"item_type", 0}};
  // Without a caller ID the column is left out, not written as empty.
  if (!caller_id.empty()) r.emplace_back("destination_caller_id", caller_id);
  return r;
}

Row reply(std::string_view text, int64_t date, int64_t handle, std::string_view original_guid,
          std::string_view part) {
  return with(received(text, date, handle),
              {{"thread_originator_guid", original_guid}, {"thread_originator_part", part}});
}

Row tapback(int64_t type, std::string_view target_guid, int64_t date, int64_t handle,
            std::string_view emoji) {
  // A null text replaces the empty one from received, and the target gets a prefix: "G5" becomes
  // "p:0/G5".
  Row r = with(received("", date, handle),
               {{"text", nullptr},
                {"associated_message_type", type},
                {"associated_message_guid", "p:0/" + std::string(target_guid)}});
  if (!emoji.empty()) r.emplace_back("associated_message_emoji", emoji);
  return r;
}

Row group_event(int64_t item_type, int64_t action, int64_t date, int64_t other_handle,
                std::string_view title) {
  Row r = {{"date", date},
           {"is_from_me", 1},
           {"item_type", item_type},
           {"group_action_type", action},
           {"other_handle", other_handle},
           {"associated_message_type", 0}};
  if (!title.empty()) r.emplace_back("group_title", title);
  return r;
}

Row app_message(std::string_view bundle_id, int64_t date, int64_t handle) {
  // The text is the single character U+FFFC, the placeholder for an embedded object.
  return with(received("\xEF\xBF\xBC", date, handle), {{"balloon_bundle_id", bundle_id}});
}

Row audio(int64_t date, int64_t handle) {
  return with(received("", date, handle), {{"is_audio_message", 1}, {"text", nullptr}});
}

Row edited(std::string_view text, int64_t date, int64_t date_edited, Blob summary_info) {
  return with(sent(text, date),
              {{"date_edited", date_edited}, {"message_summary_info", std::move(summary_info)}});
}

Row unsent(int64_t date, int64_t date_retracted) {
  return with(sent("", date), {{"text", nullptr}, {"date_retracted", date_retracted}});
}

}  // namespace cv_testkit::message_rows
