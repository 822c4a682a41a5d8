// The reader's accounting: how many built messages fall into each record
// class, how the built rows reconcile with the source table, how many
// attachment files are there, and the warnings that list the odd rows by
// ROWID (at most twenty a line). Nothing here fails, reads files or keeps
// state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv_model/archive.hpp"

namespace cv_messages {
namespace chats {
struct ChatJoins;
}
namespace attachments {
struct AttachmentLoad;
}
namespace messages {
struct Notes;
}

namespace accounting {

// "{count} {text} (ROWIDs {first twenty}{, and N more})", or none for no ids.
std::optional<std::string> id_list(std::string_view text, const std::vector<int64_t>& ids);

std::vector<std::string> warnings(const messages::Notes& notes, const chats::ChatJoins& joins,
                                  const attachments::AttachmentLoad& load,
                                  const std::vector<cv_model::Message>& messages);

// The class a message is counted under.
cv_model::RecordClass record_class(const cv_model::Message& m);

cv_model::Accounting build(uint64_t source_message_rows,
                           const std::vector<cv_model::Message>& messages,
                           const attachments::AttachmentLoad& load,
                           std::vector<std::string> warnings);

}  // namespace accounting
}  // namespace cv_messages
