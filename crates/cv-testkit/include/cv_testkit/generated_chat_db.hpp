// A Messages database of any size filled with a reproducible mix of every row
// kind the reader tells apart, in an order where ROWIDs and dates disagree.
//
// The same seed always gives the same database. Dates are nanoseconds since
// 2001 in a shuffled order with some exact ties; bodies are mostly archived
// attributed strings (with links, mentions, file-transfer runs and non-BMP
// text) beside their text column, with a share of text-only rows,
// disagreeing and undecodable bodies. Around them: tapbacks of every kind
// (some on missing targets), replies (some orphaned), group events, app and
// audio messages, edited and unsent rows, duplicate guids, attachments
// (stickers among them), messages without a chat, joined to two chats or to a
// chat that does not exist, and rows in Recently Deleted. Columns the layout
// lacks are left out, so an old layout works as well.
#pragma once

#include <cstdint>

#include "cv_testkit/chat_db.hpp"

namespace cv_testkit {

struct GeneratedCounts {
  int64_t messages = 0;
  int64_t attachments = 0;
};

// Adds `messages` message rows (and their handles, chats, joins and
// attachments) inside one transaction.
GeneratedCounts fill_generated(ChatDb& db, int64_t messages, uint64_t seed);

}  // namespace cv_testkit
