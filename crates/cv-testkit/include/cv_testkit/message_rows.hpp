// Rows of the `message` table of every kind the reader tells apart, as
// column-to-value maps for `ChatDb::add_message` (or `insert_present`, which
// leaves out what an old layout lacks). Dates are raw stored values; the
// caller picks seconds or nanoseconds to match the layout it tests.
#pragma once

#include <cstdint>
#include <string_view>

#include "cv_testkit/chat_db.hpp"

namespace cv_testkit::message_rows {

// `base` with the cells of `extra` replacing or adding columns.
Row with(Row base, const Row& extra);

// A received message from `handle` (0: no handle), and one sent by the owner
// from `caller_id` (destination_caller_id; empty leaves it out).
Row received(std::string_view text, int64_t date, int64_t handle);
Row sent(std::string_view text, int64_t date, std::string_view caller_id = {});
// A reply to the message with `original_guid`, part text such as "0:0:5".
Row reply(std::string_view text, int64_t date, int64_t handle, std::string_view original_guid,
          std::string_view part = "0:0:5");
// A tapback: associated_message_type `type` (2000-3999) on "p:0/{target}".
Row tapback(int64_t type, std::string_view target_guid, int64_t date, int64_t handle,
            std::string_view emoji = {});
// A group event: item_type with group_action_type, other_handle and title.
Row group_event(int64_t item_type, int64_t action, int64_t date, int64_t other_handle = 0,
                std::string_view title = {});
Row app_message(std::string_view bundle_id, int64_t date, int64_t handle);
Row audio(int64_t date, int64_t handle);
// A message edited once (summary info given as property-list bytes) or
// unsent (date_retracted set).
Row edited(std::string_view text, int64_t date, int64_t date_edited, Blob summary_info);
Row unsent(int64_t date, int64_t date_retracted);

}  // namespace cv_testkit::message_rows
