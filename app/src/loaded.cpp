/*
 * Indexes an archive by message and by conversation, storing positions in `archive.messages`
 * rather than copies, so that vector must not be reordered or shortened after build(). Commands
 * fetch the published result through current(), which logs an error when there is none.
 */
#include "corvane_app/loaded.hpp"

#include "corvane_app/app.hpp"
#include "corvane_app/logging.hpp"
#include "corvane_app/state.hpp"

namespace corvane_app {

Loaded Loaded::build(cv_model::Archive archive, api::ImportSummary summary) {
  Loaded out;
  out.by_message.reserve(archive.messages.size());
  for (size_t p = 0; p < archive.messages.size(); ++p) {
    const auto& m = archive.messages[p];
    if (m.conversation) out.by_conversation[*m.conversation].push_back(p);
    // On a repeated id try_emplace() keeps the first position.
    out.by_message.try_emplace(m.id, p);
  }
  out.loaded_at = std::chrono::steady_clock::now();
  out.archive = std::move(archive);
  out.summary = std::move(summary);
  return out;
}

const std::vector<size_t>& Loaded::positions(cv_model::ConversationId id) const {
  // Static so that the reference returned for an unknown conversation stays valid.
  static const std::vector<size_t> kNone;
  auto it = by_conversation.find(id);
  return it == by_conversation.end() ? kNone : it->second;
}

namespace commands {

AppResult<std::shared_ptr<const Loaded>> current(App& app, std::string_view command) {
  if (auto loaded = app.state.current()) return loaded;
  logging::write("ERROR", command, kNotReadYetDetail);
  return cv_core::fail(AppError::already_logged(kNotReadYetSentence));
}

}  // namespace commands

}  // namespace corvane_app
