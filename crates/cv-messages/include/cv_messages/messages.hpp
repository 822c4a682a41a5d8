// Message rows: building one `Message` per row of the `message` table, then
// ordering and linking them (replies and reactions by guid), the
// conversations' statistics and the owner's own addresses.
//
// Building never fails: a row that does not fit is built as well as it can be
// and its ROWID is noted in `Notes`, which the accounting turns into
// warnings. Building leaves every reply's target absent and every message's
// reactions empty; `order_and_link` settles both. Everything runs on the
// reading thread, on values that one read owns.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "cv_core/result.hpp"
#include "cv_model/archive.hpp"

namespace cv_core::sqlite {
class Connection;
}

namespace cv_messages {
namespace cells {
class Row;
}
namespace columns {
class Columns;
}
namespace chats {
struct ChatJoins;
}
namespace attachments {
struct AttachmentLoad;
}

namespace messages {

// Rows that could not be resolved cleanly, by message ROWID, in the order they
// were met (never sorted or deduplicated).
struct Notes {
  std::vector<int64_t> unresolved_senders;
  std::vector<int64_t> unparsed_summary_info;
  std::vector<int64_t> undecoded_edit_text;
  std::vector<int64_t> emoji_tapbacks_without_emoji;
  std::vector<int64_t> orphan_reactions;
  std::vector<int64_t> orphan_replies;
  std::vector<int64_t> duplicate_guids;
  // A stored date not sized for the database's unit: its instant is left out.
  std::vector<int64_t> unfitting_dates;
};

// A reaction waiting to be hung under its target message.
struct PendingReaction {
  cv_model::Reaction reaction;
  std::optional<std::string> target_guid;
};

// What building a message needs besides its row; only read.
struct ReadContext {
  const std::map<cv_model::HandleId, cv_model::Handle>& handles;
  const std::map<cv_model::ConversationId, cv_model::Conversation>& conversations;
  const chats::ChatJoins& chat_joins;
  const std::unordered_set<int64_t>& recently_deleted;
  const attachments::AttachmentLoad& attachment_load;
  cv_model::TimeUnit date_unit;
  bool keep_raw;
};

struct Built {
  std::vector<cv_model::Message> messages;  // in row order
  std::vector<PendingReaction> reactions;   // in row order
};

// The `message` rows with the columns this snapshot has (the fifteen always
// asked for, then the optional ones layout detection found).
cv_core::Result<std::vector<cells::Row>> load_message_rows(cv_core::sqlite::Connection& db,
                                                           const columns::Columns& cols,
                                                           const cv_model::SchemaInfo& schema);

Built build_messages(const std::vector<cells::Row>& rows, const ReadContext& ctx, Notes& notes,
                     cv_model::Observations& observations);

struct ReadMessages {
  Built built;
  std::vector<std::string> me_addresses;  // as `me_addresses` gives them
};

// The read as one pass: each message is built from one reused row while
// SQLite steps through the table, and the owner's addresses are taken in the
// same pass, so the table is never held. Gives what `load_message_rows`,
// `build_messages` and `me_addresses` give together. `row_count` (the table's
// counted rows) sizes the message list.
cv_core::Result<ReadMessages> read_messages(cv_core::sqlite::Connection& db,
                                            const columns::Columns& cols,
                                            const cv_model::SchemaInfo& schema,
                                            const ReadContext& ctx, Notes& notes,
                                            cv_model::Observations& observations,
                                            uint64_t row_count);

// One row with an integer ROWID; used by `build_messages`.
std::pair<cv_model::Message, std::optional<PendingReaction>> build_message(
    const cells::Row& row, int64_t rowid, const ReadContext& ctx, Notes& notes,
    cv_model::Observations& observations);

// The stamp of a stored date with the archive's unit.
cv_model::Stamp stamp(int64_t raw, cv_model::TimeUnit unit);

// Sorts by (sent.raw, id), resolves replies and hangs reactions under their
// targets by guid (the lowest ROWID wins a shared guid).
void order_and_link(std::vector<cv_model::Message>& messages,
                    std::vector<PendingReaction> reactions, Notes& notes);

void fill_conversation_stats(std::map<cv_model::ConversationId, cv_model::Conversation>& convs,
                             const std::vector<cv_model::Message>& messages);

// The trimmed `destination_caller_id` of the rows sent by the owner, ascending
// bytewise, without repeats.
std::vector<std::string> me_addresses(const std::vector<cells::Row>& rows);

}  // namespace messages
}  // namespace cv_messages
