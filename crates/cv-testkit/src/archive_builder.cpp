/*
 * Builds an in-memory archive for tests without a database. The adding methods fill a record with
 * plain defaults and return a reference into the builder, so a test can alter its fields before
 * `build` copies them out. Handles, conversations and attachments go straight into `base_` by id,
 * while messages gather in `messages_` until `build` puts them in order.
 */
#include "cv_testkit/archive_builder.hpp"

#include <algorithm>
#include <cstdlib>

namespace cv_testkit {

cv_core::UtcInstant utc(int year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                        unsigned second, uint32_t nanos) {
  auto at = cv_core::UtcInstant::from_civil(year, month, day, hour, minute, second, nanos);
  // When `from_civil` gives no instant the program ends here, so callers get a plain value and
  // need no check.
  if (!at) std::abort();
  return *at;
}

cv_model::Stamp stamp(std::optional<cv_core::UtcInstant> at) {
  cv_model::Stamp s;
  s.unit = cv_model::TimeUnit::Nanoseconds;
  if (at) {
    // One day and 5 ns after the Apple epoch gives 86400 * 1000000000 + 5 = 86400000000005.
    // Without an instant, `raw` and `utc` keep their defaults.
    s.raw =
        (at->unix_seconds() - cv_core::kAppleEpochUnixSeconds) * 1000000000 + at->subsec_nanos();
    s.utc = at;
  }
  return s;
}

cv_model::Handle& ArchiveBuilder::handle(int64_t id, std::string address,
                                         std::optional<std::string> name) {
  cv_model::Handle h;
  h.id = cv_model::HandleId(id);
  h.address = std::move(address);
  h.name = std::move(name);
  // A second call with the same id replaces the stored handle. The reference is to the map's
  // entry, not to the local `h`.
  return base_.handles[h.id] = h;
}

cv_model::Conversation& ArchiveBuilder::conversation(int64_t id,
                                                     std::optional<std::string> display_name,
                                                     std::vector<int64_t> participants) {
  cv_model::Conversation c;
  c.id = cv_model::ConversationId(id);
  c.guid = "chat" + std::to_string(id);
  c.chat_identifier = "chat" + std::to_string(id);
  c.display_name = std::move(display_name);
  for (int64_t p : participants) c.participants.push_back(cv_model::HandleId(p));
  // Taken from the list passed in: one participant gives false, two give true. Participants added
  // later through the reference do not update it.
  c.is_group = c.participants.size() > 1;
  return base_.conversations[c.id] = c;
}

cv_model::Message& ArchiveBuilder::message(int64_t id, std::optional<int64_t> conversation,
                                           std::optional<cv_core::UtcInstant> sent,
                                           std::string text) {
  cv_model::Message m;
  m.id = cv_model::MessageId(id);
  m.guid = "m" + std::to_string(id);
  if (conversation) m.conversation = cv_model::ConversationId(*conversation);
  m.sender = cv_model::Sender::me();
  m.incoming = false;
  m.transport = cv_model::Transport::iMessage;
  m.kind = cv_model::MessageKind::of(cv_model::MessageKind::Text);
  m.sent = stamp(sent);
  // Empty text leaves the body's text and source at their defaults instead of storing an empty
  // string.
  if (!text.empty()) {
    m.body.text = std::move(text);
    m.body.source = cv_model::BodySource::TextColumn;
  }
  return messages_.emplace_back(std::move(m));
}

cv_model::Attachment& ArchiveBuilder::attachment(int64_t id, cv_model::FileStatus status,
                                                 std::optional<std::string> transfer_name,
                                                 std::optional<std::string> path) {
  cv_model::Attachment a;
  a.id = cv_model::AttachmentId(id);
  a.guid = "a" + std::to_string(id);
  a.status = status;
  a.transfer_name = std::move(transfer_name);
  a.path = std::move(path);
  return base_.attachments[a.id] = a;
}

cv_model::Archive ArchiveBuilder::build() const {
  cv_model::Archive archive = base_;
  auto& messages = archive.messages.edit();
  messages.assign(messages_.begin(), messages_.end());
  // By raw date, then id: (raw 5, id 9), (raw 5, id 2), (raw 3, id 7) come out as ids 7, 2, 9.
  std::stable_sort(messages.begin(), messages.end(),
                   [](const cv_model::Message& a, const cv_model::Message& b) {
                     if (a.sent.raw != b.sent.raw) return a.sent.raw < b.sent.raw;
                     return a.id < b.id;
                   });
  return archive;
}

}  // namespace cv_testkit
