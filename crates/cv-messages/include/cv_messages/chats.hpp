// Conversations and the tables that join them: `chat` with its participants
// from `chat_handle_join`, the conversation of each message from
// `chat_message_join`, and the "Recently Deleted" messages from
// `chat_recoverable_message_join`.
//
// A message joined to several conversations belongs to the one with the
// lowest ROWID; a message joined only to chats the archive lacks belongs to
// none. Both cases are listed in `ChatJoins` for the reader's warnings. Only
// the queries fail (SQLite's errors, without context).
#pragma once

#include <cstdint>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cv_core/result.hpp"
#include "cv_model/archive.hpp"

namespace cv_core::sqlite {
class Connection;
}

namespace cv_messages {
namespace columns {
class Columns;
}

namespace chats {

using ConversationMap = std::map<cv_model::ConversationId, cv_model::Conversation>;

struct ChatJoins {
  // Message ROWIDs joined to two or more conversations; ascending, unique.
  std::vector<int64_t> multi_chat_rows;
  // Message ROWIDs joined only to chats that are not conversations of the
  // archive; ascending, unique, never a key of `message_chat`.
  std::vector<int64_t> missing_chat_rows;
  // Message ROWID to its conversation (the lowest one when there are several).
  std::unordered_map<int64_t, cv_model::ConversationId> message_chat;
};

// The conversations with their participants (ascending, unique; not checked
// against the handles). No `chat` table gives an empty map.
cv_core::Result<ConversationMap> load_chats(cv_core::sqlite::Connection& db,
                                            const columns::Columns& cols);

cv_core::Result<ChatJoins> load_joins(cv_core::sqlite::Connection& db, const columns::Columns& cols,
                                      const ConversationMap& conversations);

// Message ROWIDs in "Recently Deleted"; read only when layout detection
// found the table.
cv_core::Result<std::unordered_set<int64_t>> load_recently_deleted(
    cv_core::sqlite::Connection& db, const columns::Columns& cols,
    const cv_model::SchemaInfo& schema);

}  // namespace chats
}  // namespace cv_messages
