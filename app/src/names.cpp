/*
 * Chooses the text shown for people and conversations, trying sources in a fixed order and ending
 * in fixed wording. Names and addresses are folded to one line before the test for empty, so a
 * value that folds to nothing counts as absent.
 */
#include "corvane_app/names.hpp"

#include "corvane_app/words.hpp"

namespace corvane_app::names {

std::optional<std::string> handle_label(const Handles& handles, cv_model::HandleId id) {
  auto it = handles.find(id);
  if (it == handles.end()) return std::nullopt;
  if (it->second.name) {
    std::string name = words::one_line(*it->second.name);
    if (!name.empty()) return name;
  }
  std::string address = words::one_line(it->second.address);
  if (!address.empty()) return address;
  return std::nullopt;
}

std::string person(const Handles& handles, const cv_model::Sender& sender) {
  switch (sender.tag) {
    case cv_model::Sender::Me:
      return "Me";
    case cv_model::Sender::Handle:
      if (auto label = handle_label(handles, sender.handle)) return *label;
      // A handle without a usable label ends in the same wording as an unknown sender.
      break;
    case cv_model::Sender::Unknown:
      break;
  }
  return "Unknown sender";
}

std::string conversation_name(const Handles& handles, const cv_model::Conversation& conversation) {
  if (conversation.display_name) {
    std::string name = words::one_line(*conversation.display_name);
    if (!name.empty()) return name;
  }
  std::vector<std::string> labels;
  for (auto id : conversation.participants)
    if (auto label = handle_label(handles, id)) labels.push_back(std::move(*label));
  if (!labels.empty()) return words::name_list(labels);
  // A group returns here, so its chat identifier is never shown; only other conversations go on to
  // that fallback.
  if (conversation.is_group) return "Unnamed group";
  std::string identifier = words::one_line(conversation.chat_identifier);
  if (!identifier.empty()) return identifier;
  return "Unknown contact";
}

}  // namespace corvane_app::names
