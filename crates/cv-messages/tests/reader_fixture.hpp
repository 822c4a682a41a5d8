// In-memory rows and a read context for the message-building tests.
#pragma once

#include <initializer_list>
#include <unordered_set>
#include <utility>

#include "cv_messages/attachments.hpp"
#include "cv_messages/cells.hpp"
#include "cv_messages/chats.hpp"
#include "cv_messages/messages.hpp"

namespace reader_test {

using cv_messages::cells::Cell;
using cv_messages::cells::Row;

// Builds a row from name and cell pairs in the order given, for example row({{"ROWID", i(5)},
// {"text", t("hi")}}).
inline Row row(std::initializer_list<std::pair<std::string_view, Cell>> cells) {
  Row r;
  for (const auto& [name, cell] : cells) r.push(name, cell);
  return r;
}
inline Cell i(int64_t v) { return Cell::integer(v); }
inline Cell t(std::string v) { return Cell::text(std::move(v)); }

// What building a message reads and writes, held in one place. A test fills in the handles, chats
// and joins it needs and leaves the rest empty, then builds rows one by one.
struct Context {
  std::map<cv_model::HandleId, cv_model::Handle> handles;
  std::map<cv_model::ConversationId, cv_model::Conversation> conversations;
  cv_messages::chats::ChatJoins joins;
  std::unordered_set<int64_t> deleted;
  cv_messages::attachments::AttachmentLoad load;
  cv_model::TimeUnit unit = cv_model::TimeUnit::Seconds;
  bool keep_raw = false;

  void add_handle(int64_t id, std::string address) {
    cv_model::Handle h;
    h.id = cv_model::HandleId(id);
    h.address = std::move(address);
    handles[h.id] = h;
  }

  // The values are given by position, so their order must follow the fields of ReadContext. It is
  // made anew for each build, so a changed unit or keep_raw applies from the next row on.
  cv_messages::messages::ReadContext ctx() const {
    return {handles, conversations, joins, deleted, load, unit, keep_raw};
  }

  // Builds one row (its ROWID is read from the row, 1 when absent).
  std::pair<cv_model::Message, std::optional<cv_messages::messages::PendingReaction>> build(
      const Row& r) {
    return cv_messages::messages::build_message(r, r.integer("ROWID").value_or(1), ctx(), notes,
                                                observations);
  }

  // Shared by the builds of one Context: they gather what every row adds, so a test that wants
  // clean counts needs a new Context.
  cv_messages::messages::Notes notes;
  cv_model::Observations observations;
};

}  // namespace reader_test
