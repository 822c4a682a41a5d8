// The payloads of the two rows that are not ordinary messages: the change of a
// group-event row and the pending reaction of a tapback row.
#pragma once

#include "cv_messages/cells.hpp"
#include "cv_messages/messages.hpp"

namespace cv_messages::detail {

cv_model::GroupChange group_change(const cells::Row& row, int64_t item_type);

// `type` is the row's associated_message_type, from 2000 to 3999.
messages::PendingReaction pending_reaction(const cells::Row& row, int64_t rowid, int64_t type,
                                           const cv_model::Sender& sender,
                                           const cv_model::Stamp& sent, messages::Notes& notes);

// The guid and part number of an associated_message_guid ("p:1/GUID",
// "bp:GUID" or a bare guid), already trimmed.
struct TargetRef {
  std::optional<std::string> guid;
  std::optional<uint32_t> part;
};
TargetRef parse_target(std::string_view associated_guid);

}  // namespace cv_messages::detail
