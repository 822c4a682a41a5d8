// Ordering the built messages and linking replies and reactions to them.
#include <algorithm>
#include <tuple>
#include <set>
#include <string_view>
#include <unordered_map>

#include "cv_messages/cells.hpp"
#include "cv_messages/messages.hpp"
#include "cv_model/text.hpp"
#include "me_address.hpp"

namespace cv_messages::messages {

namespace {

// Stable order by (sent.raw, id). Rows mostly arrive in date order already;
// otherwise small keys are sorted (the position breaks ties, which keeps the
// sort stable) and the messages are moved once into place, cycle by cycle,
// instead of being shuffled around by a merge sort with a buffer of their own.
void sort_by_date(std::vector<cv_model::Message>& messages) {
  auto before = [](const cv_model::Message& a, const cv_model::Message& b) {
    return std::pair(a.sent.raw, a.id) < std::pair(b.sent.raw, b.id);
  };
  if (std::is_sorted(messages.begin(), messages.end(), before)) return;

  struct Key {
    int64_t raw;
    int64_t id;
    size_t position;
  };
  std::vector<Key> keys(messages.size());
  for (size_t i = 0; i < messages.size(); ++i)
    keys[i] = {messages[i].sent.raw, messages[i].id.value, i};
  std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    return std::tie(a.raw, a.id, a.position) < std::tie(b.raw, b.id, b.position);
  });

  // Slot i receives the message now at keys[i].position; a slot is done once
  // its key points at itself.
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i].position == i) continue;
    cv_model::Message held = std::move(messages[i]);
    size_t slot = i;
    for (;;) {
      size_t from = keys[slot].position;
      keys[slot].position = slot;
      if (from == i) {
        messages[slot] = std::move(held);
        break;
      }
      messages[slot] = std::move(messages[from]);
      slot = from;
    }
  }
}

}  // namespace

void order_and_link(std::vector<cv_model::Message>& messages,
                    std::vector<PendingReaction> reactions, Notes& notes) {
  sort_by_date(messages);

  // A guid can occur on several rows; the lowest ROWID is the link target and
  // each other row is noted once, at the comparison it loses. The keys view
  // the messages' own guids, which linking never changes or moves, so a
  // million 36-character guids are not copied into the index.
  std::unordered_map<std::string_view, size_t> index;
  index.reserve(messages.size());
  for (size_t i = 0; i < messages.size(); ++i) {
    std::string_view guid = messages[i].guid;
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
  for (const auto& row : rows) detail::add_me_address(row, found);
  return std::vector<std::string>(found.begin(), found.end());
}

}  // namespace cv_messages::messages

namespace cv_messages::detail {

void add_me_address(const cells::Row& row, std::set<std::string>& found) {
  auto from_me = row.integer("is_from_me");
  if (!from_me || *from_me == 0) return;
  auto id = row.text("destination_caller_id");
  if (!id) return;
  std::string_view t = cv_model::text::trim(*id);
  if (!t.empty()) found.emplace(t);
}

}  // namespace cv_messages::detail
