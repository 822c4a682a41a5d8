// The owner's own address on one message row, shared by the streamed read
// and `me_addresses`.
#pragma once

#include <set>
#include <string>

#include "cv_messages/cells.hpp"

namespace cv_messages::detail {

// Adds the trimmed `destination_caller_id` of a row sent by the owner.
void add_me_address(const cells::Row& row, std::set<std::string>& found);

}  // namespace cv_messages::detail
