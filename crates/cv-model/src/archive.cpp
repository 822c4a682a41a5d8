/*
 * Turns the archive model's values into fixed names, display labels and JSON, and turns stored
 * dates and service texts into model values. The labels build on one another: a conversation
 * without a usable name is labelled by its participants, and these go through the same handle
 * lookup as a message's sender. Missing data yields a fallback text or an absent value, not an
 * error. No state is kept here; the methods of Archive only read its `handles` map.
 */
#include "cv_model/archive.hpp"

#include <fmt/format.h>

#include "cv_model/text.hpp"

namespace cv_model {

std::string_view debug_text(SourceKind v) {
  switch (v) {
    case SourceKind::MacMessages: return "MacMessages";
    case SourceKind::IosBackup: return "IosBackup";
  }
  return "MacMessages";
}

std::string_view debug_text(TimeUnit v) {
  switch (v) {
    case TimeUnit::Seconds: return "Seconds";
    case TimeUnit::Nanoseconds: return "Nanoseconds";
    case TimeUnit::Unknown: return "Unknown";
  }
  return "Unknown";
}

std::string_view debug_text(RecordClass v) {
  static constexpr std::string_view names[] = {
      "Message",    "Reaction",  "Sticker",  "AppMessage", "Audio", "Location",
      "GroupEvent", "MessageDecodeProblem", "NoConversation", "Unknown"};
  // The number of the enumerator is the index, so the table must keep the order in which
  // RecordClass declares its values. A number past the end gives "Unknown"; a negative one wraps
  // to a huge size_t and ends there too.
  auto i = static_cast<size_t>(v);
  return i < std::size(names) ? names[i] : "Unknown";
}

// `raw` and `unit` are kept whatever happens; only `utc` depends on the conversion. It stays
// absent for zero, negative values, an unknown unit, and a result too far off to represent, such
// as INT64_MAX seconds.
Stamp Stamp::from_raw(int64_t raw, TimeUnit unit) {
  Stamp s{raw, std::nullopt, unit};
  if (raw <= 0) return s;
  const auto epoch = *UtcInstant::from_unix(cv_core::kAppleEpochUnixSeconds);
  switch (unit) {
    case TimeUnit::Seconds: s.utc = epoch.plus(raw); break;
    // Quotient and remainder keep the full precision: 1000000001 becomes 1 second and 1
    // nanosecond. As `raw` is positive here, the remainder lies between 0 and 999999999.
    case TimeUnit::Nanoseconds: s.utc = epoch.plus(raw / 1000000000, raw % 1000000000); break;
    case TimeUnit::Unknown: break;
  }
  return s;
}

std::string_view Transport::name() const {
  switch (value) {
    case iMessage: return "iMessage";
    case SMS: return "SMS";
    case RCS: return "RCS";
    case Satellite: return "Satellite";
    case Unknown: return "Unknown";
  }
  return "Unknown";
}

// White space around the stored text is ignored but letter case counts: " iMessage\n" is iMessage,
// "imessage" is Unknown. RCS alone is accepted in two spellings, and "Rcs" is neither of them.
Transport Transport::from_service(const std::optional<std::string>& service) {
  if (!service) return Unknown;
  std::string_view s = text::trim(*service);
  if (s == "iMessage") return iMessage;
  if (s == "SMS") return SMS;
  if (s == "RCS" || s == "rcs") return RCS;
  if (s == "iMessageLite") return Satellite;
  return Unknown;
}

std::string_view MessageKind::name() const {
  static constexpr std::string_view names[] = {"Text",  "Reaction", "Sticker",    "AppMessage",
                                               "Audio", "Location", "GroupEvent", "Unknown"};
  return tag < std::size(names) ? names[tag] : "Unknown";
}

std::string ReactionKind::label() const {
  switch (tag) {
    case Love: return "Loved";
    case Like: return "Liked";
    case Dislike: return "Disliked";
    case Laugh: return "Laughed at";
    case Emphasis: return "Emphasized";
    case Question: return "Questioned";
    case Emoji: return fmt::format("Reacted {} to", emoji);
    case Sticker: return "Reacted with a sticker to";
    case Unknown: break;
  }
  // Stands after the switch so that a tag outside the enumerators ends here as well as Unknown.
  // The stored number stays visible, as in "Reacted (type 2009) to".
  return fmt::format("Reacted (type {}) to", raw_type);
}

// Prefers the transfer name, returned untrimmed, then the last non-empty piece of the path, then a
// text made from the id.
std::string Attachment::display_name() const {
  if (transfer_name && !text::is_blank(*transfer_name)) return *transfer_name;
  if (filename) {
    std::string_view f = *filename;
    while (!f.empty()) {
      size_t slash = f.rfind('/');
      std::string_view piece = slash == std::string_view::npos ? f : f.substr(slash + 1);
      if (!piece.empty()) return std::string(piece);
      if (slash == std::string_view::npos) break;
      // Reached when the path ends in a slash: cuts that slash off and looks again. "a/b/" becomes
      // "a/b" and gives "b"; "//" shrinks to nothing and falls through to the id.
      f = f.substr(0, slash);
    }
  }
  return fmt::format("unnamed attachment {}", id.value);
}

std::string Archive::handle_label(HandleId id) const {
  auto it = handles.find(id);
  if (it == handles.end()) return fmt::format("handle:{}", id.value);
  // A present name wins even when it is empty; only an absent one gives way to the address.
  if (it->second.name) return *it->second.name;
  return it->second.address;
}

std::string Archive::sender_label(const Sender& sender) const {
  switch (sender.tag) {
    case Sender::Me: return "Me";
    case Sender::Handle: return handle_label(sender.handle);
    case Sender::Unknown: break;
  }
  return "Unknown sender";
}

// Tries the display name, then the participants, then the chat identifier. A blank display name
// counts as absent, but one that is used keeps its outer spaces. The last resort is returned as
// stored, so the label can be empty.
std::string Archive::conversation_label(const Conversation& conversation) const {
  if (conversation.display_name && !text::is_blank(*conversation.display_name)) {
    return *conversation.display_name;
  }
  if (!conversation.participants.empty()) {
    std::string out;
    for (size_t i = 0; i < conversation.participants.size(); ++i) {
      if (i) out += ", ";
      out += handle_label(conversation.participants[i]);
    }
    return out;
  }
  return conversation.chat_identifier;
}

Json Observations::to_json() const {
  auto map = [](const CountMap& m) {
    Json o = Json::object();
    for (const auto& [k, v] : m) o[k] = v;
    return o;
  };
  Json out = Json::object();
  // The keys repeat the field names. Every map is written, an empty one as an empty object, so a
  // reader finds the same ten keys whatever was counted.
  out["attribute_keys"] = map(attribute_keys);
  out["associated_message_types"] = map(associated_message_types);
  out["item_types"] = map(item_types);
  out["balloon_bundle_ids"] = map(balloon_bundle_ids);
  out["services"] = map(services);
  out["attachment_transfer_states"] = map(attachment_transfer_states);
  out["attachment_utis"] = map(attachment_utis);
  out["attachment_mime_types"] = map(attachment_mime_types);
  out["decode_errors"] = map(decode_errors);
  out["summary_info_keys"] = map(summary_info_keys);
  return out;
}

}  // namespace cv_model
