/*
 * Builds the preview of a conversation's last messages from an archive already in memory, which it
 * only reads. The entry point picks the message positions to show, then turns each message into a
 * record of ready-made text: an event sentence or body, with any reply quote, reactions,
 * attachments and times. Missing details become an absent field, an empty string or fallback
 * wording, while an unknown conversation id is returned as an error.
 */
#include "corvane_app/preview.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "corvane_app/names.hpp"
#include "corvane_app/words.hpp"

namespace corvane_app::preview {

namespace {

using cv_model::Message;
using Tag = cv_model::MessageKind::Tag;

std::string ascii_lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

bool contains_any(const std::string& text, std::initializer_list<const char*> needles) {
  return std::any_of(needles.begin(), needles.end(),
                     [&](const char* n) { return text.find(n) != std::string::npos; });
}

const char* status_word(cv_model::FileStatus status) {
  switch (status) {
    case cv_model::FileStatus::Present:
      return "present";
    case cv_model::FileStatus::Missing:
      return "missing";
    case cv_model::FileStatus::NotDownloaded:
      return "notDownloaded";
    case cv_model::FileStatus::Unknown:
      break;
  }
  return "unknown";
}

// A missing stamp and a stamp without a UTC time give the same result, nullopt.
std::optional<std::string> stamp_text(const std::optional<cv_model::Stamp>& stamp) {
  if (!stamp || !stamp->utc) return std::nullopt;
  return words::rfc3339(*stamp->utc);
}

std::string event_sentence(const names::Handles& handles, const Message& m) {
  std::string actor = "Someone";
  if (m.sender.tag == cv_model::Sender::Me) {
    actor = "You";
  } else if (m.sender.tag == cv_model::Sender::Handle) {
    if (auto label = names::handle_label(handles, m.sender.handle)) actor = *label;
  }
  // Used when an event carries no group details; being static, it outlives the reference taken
  // below.
  static const cv_model::GroupChange kNoChange;
  const auto& group = m.kind.group ? *m.kind.group : kNoChange;
  std::optional<std::string> other;
  if (group.other) other = names::handle_label(handles, *group.other);
  // One person must not be named twice: when actor and other are both "Ann", Added reads "Ann
  // joined the group".
  if (other && *other == actor) other.reset();
  std::optional<std::string> name;
  if (group.title) {
    // Folding and trimming come before the empty test, so a title of blanks alone leaves name
    // unset and the sentence stops at "renamed the group".
    std::string folded =
        words::encode_utf8(words::trim(words::decode_utf8(words::one_line(*group.title))));
    if (!folded.empty()) name = folded;
  }
  using A = cv_model::GroupAction;
  switch (group.change) {
    case A::Added:
      return other ? fmt::format("{} added {}", actor, *other)
                   : fmt::format("{} joined the group", actor);
    case A::Left:
      return fmt::format("{} left", actor);
    case A::Removed:
      return other ? fmt::format("{} removed {}", actor, *other)
                   : fmt::format("{} removed someone", actor);
    case A::Renamed:
      return name ? fmt::format("{} renamed the group to {}", actor, *name)
                  : fmt::format("{} renamed the group", actor);
    case A::PhotoChanged:
      return fmt::format("{} changed the group photo", actor);
    case A::BackgroundChanged:
      return fmt::format("{} changed the group background", actor);
    case A::Other:
      break;
  }
  return fmt::format("{} changed the group", actor);
}

std::vector<api::PreviewAttachment> attachment_entries(const cv_model::Archive& archive,
                                                       const Message& m) {
  std::vector<api::PreviewAttachment> out;
  // A hidden attachment gives no entry, but an id the archive lacks still gives a "file" entry
  // with status "unknown".
  for (auto id : m.attachments)
    if (auto entry = attachment_info(archive.attachments, id)) out.push_back(std::move(*entry));
  return out;
}

// The quote is chosen in order: the unsent notice, the visible text, then the attachments, and
// last the label for the message's kind.
std::string reply_quote(const Loaded& loaded, const cv_model::ReplyLink& reply) {
  const auto& archive = loaded.archive;
  std::optional<size_t> at;
  if (reply.target) {
    if (auto it = loaded.by_message.find(*reply.target); it != loaded.by_message.end())
      at = it->second;
  }
  // The stored index is range-checked before use. No target, a target not in the map and an index
  // past the end all give this wording.
  if (!at || *at >= archive.messages.size()) return "A message that isn't on this Mac";
  const Message& target = archive.messages[*at];
  std::string speaker = names::person(archive.handles, target.sender);
  std::string quoted;
  if (target.unsent) {
    quoted = "Unsent message";
  } else if (auto text = visible_text(target)) {
    auto folded = words::decode_utf8(words::one_line(*text));
    // Length is counted in code points, so the cut cannot split a UTF-8 sequence. A text of 200
    // stays whole; one of 201 becomes its first 200 and an ellipsis.
    if (folded.size() > 200) {
      folded.resize(200);
      folded += U'\u2026';
    }
    quoted = words::encode_utf8(folded);
  } else {
    auto entries = attachment_entries(archive, target);
    if (entries.empty()) {
      quoted = words::other_label(target.kind).value_or("No text");
    } else if (entries.size() == 1) {
      quoted = entries[0].label;
      // This arithmetic holds only for a lower-case ASCII first letter, which every label from
      // attachment_info has: "photo" becomes "Photo".
      quoted[0] = static_cast<char>(quoted[0] - 'a' + 'A');
    } else {
      quoted = fmt::format("{} attachments", entries.size());
    }
  }
  return fmt::format("{}: {}", speaker, quoted);
}

std::optional<std::string> edit_time(const Message& m) {
  if (m.edited && m.edited->utc) {
    // An unsent message with an edited stamp but no recorded edits gets no edit time; build
    // reports the unsending in its own field.
    if (m.unsent && m.edits.empty()) return std::nullopt;
    return words::rfc3339(*m.edited->utc);
  }
  // Without a dated stamp, the search runs from the end, so the last recorded edit that has a date
  // wins.
  for (auto it = m.edits.rbegin(); it != m.edits.rend(); ++it)
    if (it->date_utc) return words::rfc3339(*it->date_utc);
  return std::nullopt;
}

std::string reaction_label(const cv_model::ReactionKind& kind) {
  if (kind.tag == cv_model::ReactionKind::Unknown) return "Reacted";
  std::string label = kind.label();
  constexpr std::string_view kTo = " to";
  // Only a trailing " to" is cut, so "Reacted to" would become "Reacted". The size test comes
  // first because the subtraction would wrap on a shorter label.
  if (label.size() >= kTo.size() && label.compare(label.size() - kTo.size(), kTo.size(), kTo) == 0)
    label.resize(label.size() - kTo.size());
  return label;
}

api::PreviewMessage build(const Loaded& loaded, const Message& m) {
  const auto& archive = loaded.archive;
  api::PreviewMessage out;
  out.id = m.id.value;
  out.time = m.sent.utc ? words::rfc3339(*m.sent.utc) : std::string();
  out.sender = names::person(archive.handles, m.sender);
  out.is_me = m.sender.tag == cv_model::Sender::Me;
  out.transport = std::string(m.transport.name());
  bool event = m.kind.tag == Tag::GroupEvent;
  out.kind = event ? "event" : m.kind.tag == Tag::Text ? "text" : "other";
  // The two branches fill different fields, so an event never carries text, even when its body has
  // some.
  if (event) {
    out.event_text = event_sentence(archive.handles, m);
  } else {
    out.text = visible_text(m);
    if (m.kind.tag != Tag::Text) out.other_label = words::other_label(m.kind);
  }
  if (m.reply) out.reply_quote = reply_quote(loaded, *m.reply);
  for (const auto& r : m.reactions) {
    out.reaction_info.push_back({reaction_label(r.kind), names::person(archive.handles, r.sender),
                                 r.date.utc ? words::rfc3339(*r.date.utc) : std::string(),
                                 r.removed});
  }
  out.attachments = attachment_entries(archive, m);
  out.delivered = stamp_text(m.delivered);
  out.read = stamp_text(m.read);
  if (out.read) out.read_label = m.incoming ? "Read on this device" : "Read by recipient";
  out.edited = edit_time(m);
  // An empty string means unsent at an unknown time; a field left unset means the message was not
  // unsent.
  if (m.unsent) out.unsent = stamp_text(m.retracted).value_or(std::string());
  return out;
}

}  // namespace

std::optional<std::string> visible_text(const Message& message) {
  if (!message.body.text) return std::nullopt;
  std::u32string text = words::decode_utf8(*message.body.text);
  // U+FFFC is the object replacement character, which holds an embedded object's place in text. It
  // goes before the trim so that blanks beside it become edges: U+FFFC followed by " hi" ends as
  // "hi". A body of nothing else counts as no text.
  std::erase(text, U'\uFFFC');
  text = words::trim(text);
  if (text.empty()) return std::nullopt;
  return words::encode_utf8(text);
}

std::optional<api::PreviewAttachment> attachment_info(
    const std::map<cv_model::AttachmentId, cv_model::Attachment>& attachments,
    cv_model::AttachmentId id) {
  auto it = attachments.find(id);
  if (it == attachments.end()) return api::PreviewAttachment{"file", std::nullopt, "unknown"};
  const auto& a = it->second;
  if (a.hidden) return std::nullopt;
  std::string label = "file";
  std::string mime =
      a.mime_type ? words::encode_utf8(words::trim(words::decode_utf8(*a.mime_type))) : "";
  // A MIME type that isn't blank settles the label alone: "application/pdf" stays "file" and the
  // UTI is not consulted.
  if (!mime.empty()) {
    mime = ascii_lower(mime);
    if (mime.size() < 6) {
      label = "file";
    } else if (mime.starts_with("image/")) {
      label = "photo";
    } else if (mime.starts_with("video/")) {
      label = "video";
    } else if (mime.starts_with("audio/")) {
      label = "audio";
    }
  } else {
    std::string uti = ascii_lower(a.uti.value_or(""));
    // The order of these tests decides when several match: "public.mpeg-4-audio" contains both
    // "audio" and "mpeg-4", and is labelled audio because that test comes before video.
    if (contains_any(uti, {"image", "jpeg", "png", "heic", "gif"})) {
      label = "photo";
    } else if (contains_any(uti, {"audio", "m4a", "mp3"})) {
      label = "audio";
    } else if (contains_any(uti, {"movie", "video", "mpeg-4", "quicktime"})) {
      label = "video";
    }
  }
  std::optional<uint64_t> bytes;
  // A stored size of 0 is passed on as no size.
  if (a.total_bytes && *a.total_bytes != 0) bytes = a.total_bytes;
  return api::PreviewAttachment{label, bytes, status_word(a.status)};
}

AppResult<std::vector<api::PreviewMessage>> preview(const Loaded& loaded, int64_t id,
                                                    int64_t limit) {
  cv_model::ConversationId cid{id};
  if (!loaded.archive.conversations.count(cid)) {
    return cv_core::fail(AppError(
        "That conversation isn't available any more. Read your messages again from the start.",
        fmt::format("preview asked for conversation {}, which the archive does not have", id)));
  }
  // Reactions are dropped before the limit is applied, so they take up no places in the preview;
  // build reads them from the message they belong to.
  std::vector<size_t> kept;
  for (size_t p : loaded.positions(cid)) {
    if (p >= loaded.archive.messages.size()) continue;
    if (loaded.archive.messages[p].kind.tag != Tag::Reaction) kept.push_back(p);
  }
  // The limit is bounded while still signed, so a negative value never reaches the cast to size_t.
  // With 10 kept positions and n of 3, start is 7 and entries 7, 8 and 9 are built in their
  // existing order.
  size_t n = limit <= 0 ? 1 : static_cast<size_t>(std::min<int64_t>(limit, kMaxPreview));
  size_t start = kept.size() > n ? kept.size() - n : 0;
  std::vector<api::PreviewMessage> out;
  out.reserve(kept.size() - start);
  for (size_t i = start; i < kept.size(); ++i)
    out.push_back(build(loaded, loaded.archive.messages[kept[i]]));
  return out;
}

}  // namespace corvane_app::preview
