#include "cv_messages/chats.hpp"

#include <algorithm>

#include "cv_messages/cells.hpp"
#include "cv_messages/columns.hpp"
#include "row_text.hpp"

namespace cv_messages::chats {

namespace {

void sort_unique(std::vector<int64_t>& v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

}  // namespace

cv_core::Result<ConversationMap> load_chats(cv_core::sqlite::Connection& db,
                                            const columns::Columns& cols) {
  ConversationMap out;
  if (!cols.has_table("chat")) return out;
  CV_TRY(auto rows,
         cells::select_rows(db, "chat",
                            cols.present("chat", {"ROWID", "guid", "chat_identifier",
                                                  "display_name", "style", "service_name"})));

  std::unordered_map<int64_t, std::vector<int64_t>> members;
  if (cols.has("chat_handle_join", "chat_id") && cols.has("chat_handle_join", "handle_id")) {
    CV_TRY(auto joins, cells::select_rows(db, "chat_handle_join", {"chat_id", "handle_id"}));
    for (const auto& j : joins) {
      auto chat = j.integer("chat_id");
      auto handle = j.integer("handle_id");
      if (chat && handle) members[*chat].push_back(*handle);
    }
    for (auto& [chat, list] : members) sort_unique(list);
  }

  for (const auto& row : rows) {
    auto id = row.integer("ROWID");
    if (!id) continue;
    cv_model::Conversation c;
    c.id = cv_model::ConversationId(*id);
    if (auto it = members.find(*id); it != members.end()) {
      for (int64_t h : it->second) c.participants.emplace_back(h);
      members.erase(it);
    }
    // Style 43 marks a group chat even before anyone has joined it.
    auto style = row.integer("style");
    c.is_group = (style && *style == 43) || c.participants.size() >= 2;
    c.guid = detail::text_or_empty(row, "guid");
    c.chat_identifier = detail::text_or_empty(row, "chat_identifier");
    c.display_name = detail::non_blank_text(row, "display_name");
    c.service_name = detail::non_blank_text(row, "service_name");
    out.insert_or_assign(c.id, std::move(c));
  }
  return out;
}

cv_core::Result<ChatJoins> load_joins(cv_core::sqlite::Connection& db, const columns::Columns& cols,
                                      const ConversationMap& conversations) {
  ChatJoins out;
  if (!cols.has("chat_message_join", "chat_id") || !cols.has("chat_message_join", "message_id"))
    return out;
  // One join row per message: streamed, never held as a table.
  CV_TRY(auto stream, cells::RowStream::open(db, "chat_message_join", {"chat_id", "message_id"}));
  cells::Row row;
  for (;;) {
    CV_TRY(bool more, stream.next(row));
    if (!more) break;
    auto chat = row.integer("chat_id");
    auto message = row.integer("message_id");
    if (!chat || !message) continue;
    cv_model::ConversationId cid(*chat);
    if (!conversations.count(cid)) {
      out.missing_chat_rows.push_back(*message);
      continue;
    }
    auto [it, inserted] = out.message_chat.emplace(*message, cid);
    if (!inserted && it->second != cid) {
      out.multi_chat_rows.push_back(*message);
      it->second = std::min(it->second, cid);
    }
  }
  sort_unique(out.multi_chat_rows);
  // A message joined to a missing chat and to a real one belongs to the real one.
  std::erase_if(out.missing_chat_rows, [&](int64_t m) { return out.message_chat.count(m) != 0; });
  sort_unique(out.missing_chat_rows);
  return out;
}

cv_core::Result<std::unordered_set<int64_t>> load_recently_deleted(
    cv_core::sqlite::Connection& db, const columns::Columns& cols,
    const cv_model::SchemaInfo& schema) {
  std::unordered_set<int64_t> out;
  if (!schema.has_recoverable_join || !cols.has("chat_recoverable_message_join", "message_id"))
    return out;
  CV_TRY(auto rows, cells::select_rows(db, "chat_recoverable_message_join", {"message_id"}));
  for (const auto& row : rows)
    if (auto m = row.integer("message_id")) out.insert(*m);
  return out;
}

}  // namespace cv_messages::chats
