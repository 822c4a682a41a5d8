// Ordering the built messages and linking replies and reactions to them.
#include <algorithm>
#include <set>
#include <unordered_map>

#include "cv_messages/cells.hpp"
#include "cv_messages/messages.hpp"
#include "cv_model/text.hpp"

namespace cv_messages::messages {

void order_and_link(std::vector<cv_model::Message>& messages,
                    std::vector<PendingReaction> reactions, Notes& notes) {
  std::stable_sort(messages.begin(), messages.end(), [](const auto& a, const auto& b) {
    return std::pair(a.sent.raw, a.id) < std::pair(b.sent.raw, b.id);
  });

  // A guid can occur on several rows; the lowest ROWID is the link target and
  // each other row is noted once, at the comparison it loses.
  std::unordered_map<std::string, size_t> index;
  index.reserve(messages.size());
  for (size_t i = 0; i < messages.size(); ++i) {
    const std::string& guid = messages[i].guid;
    if (guid.empty()) continue;
    auto [it, inserted] = index.emplace(guid, i);
    if (inserted) continue;
    size_t j = it->second;
    if (messages[i].id < messages[j].id) {
      notes.duplicate_guids.push_back(messages[j].id.value);
      it->second = i;
    } else {
      notes.duplicate_guids.push_back(messages[i].id.value);
    }
  }

  for (auto& m : messages) {
    if (!m.reply) continue;
    auto it = index.find(m.reply->guid);
    if (it != index.end()) {
      m.reply->target = messages[it->second].id;
    } else {
      m.reply->target.reset();
      notes.orphan_replies.push_back(m.id.value);
    }
  }

  for (auto& p : reactions) {
    auto it = p.target_guid ? index.find(*p.target_guid) : index.end();
    if (it == index.end()) {
      notes.orphan_reactions.push_back(p.reaction.id.value);
      continue;
    }
    messages[it->second].reactions.push_back(std::move(p.reaction));
  }
  for (auto& m : messages) {
    if (m.reactions.size() < 2) continue;
    std::stable_sort(m.reactions.begin(), m.reactions.end(), [](const auto& a, const auto& b) {
      return std::pair(a.date.raw, a.id) < std::pair(b.date.raw, b.id);
    });
  }
}

void fill_conversation_stats(std::map<cv_model::ConversationId, cv_model::Conversation>& convs,
                             const std::vector<cv_model::Message>& messages) {
  for (const auto& m : messages) {
    if (!m.conversation) continue;
    auto it = convs.find(*m.conversation);
    if (it == convs.end()) continue;
    auto& c = it->second;
    ++c.message_count;
    if (!m.sent.utc) continue;
    if (!c.first || m.sent.raw < c.first->raw) c.first = m.sent;
    if (!c.last || m.sent.raw > c.last->raw) c.last = m.sent;
  }
}

std::vector<std::string> me_addresses(const std::vector<cells::Row>& rows) {
  std::set<std::string> found;
  for (const auto& row : rows) {
    auto from_me = row.integer("is_from_me");
    if (!from_me || *from_me == 0) continue;
    auto id = row.text("destination_caller_id");
    if (!id) continue;
    std::string_view t = cv_model::text::trim(*id);
    if (!t.empty()) found.emplace(t);
  }
  return std::vector<std::string>(found.begin(), found.end());
}

}  // namespace cv_messages::messages
