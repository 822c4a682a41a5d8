// Names of people and conversations, drawn from the archive's handles.
//
// A handle is labelled by its Contacts name, else its address, each brought
// onto one line; a conversation by its display name, else its participants'
// labels as a name list, else a fallback. Pure functions of the values they
// are given; any thread.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "cv_model/archive.hpp"

namespace corvane_app::names {

using Handles = std::map<cv_model::HandleId, cv_model::Handle>;

// The handle's Contacts name or address on one line; nothing when the id is
// not in the map or both are blank.
std::optional<std::string> handle_label(const Handles& handles, cv_model::HandleId id);

// "Me", the handle's label, or "Unknown sender".
std::string person(const Handles& handles, const cv_model::Sender& sender);

// The display name; else the participants' labels as a name list; else
// "Unnamed group" for a group, the chat identifier, or "Unknown contact".
std::string conversation_name(const Handles& handles, const cv_model::Conversation& conversation);

}  // namespace corvane_app::names
