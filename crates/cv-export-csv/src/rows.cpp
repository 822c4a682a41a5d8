/*
 * Builds the message rows of the CSV export from an archive. A reaction is stored under the
 * message it targets and can also have a message row of its own, so an index from reaction id to
 * target has to be built before the rows; a row of kind Reaction looks itself up there. Cells come
 * out as plain text, with neither formula guard nor CSV quoting. Row positions are fixed numbers
 * that must stay in step with the column names.
 */
#include "cv_export_csv/rows.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "cv_export_csv/cells.hpp"
#include "cv_export_csv/text.hpp"

namespace cv_export_csv {

const std::array<std::string_view, kMessageColumnCount> kMessageColumns = {
    "message_id",        "guid",
    "conversation_id",   "conversation_name",
    "date_utc",          "date_local",
    "timezone",          "date_delivered_utc",
    "date_read_utc",     "sender_handle",
    "sender_name",       "direction",
    "transport",         "text",
    "reply_to_guid",     "reaction_type",
    "reaction_to_guid",  "is_edited",
    "edit_history_json", "is_unsent",
    "item_type",         "attachment_count",
    "attachment_ids",    "attachment_names",
};

// If two messages list a reaction with the same id, the later one in archive order wins.
ReactionIndex ReactionIndex::build(const cv_model::Archive& archive) {
  ReactionIndex index;
  for (const auto& message : archive.messages) {
    for (const auto& reaction : message.reactions) {
      index.entries_.insert_or_assign(reaction.id, Entry{reaction, message.guid});
    }
  }
  return index;
}

// The pointer leads into the index, so it lasts no longer than the index does; null means that no
// message lists a reaction with this id.
const ReactionIndex::Entry* ReactionIndex::find(cv_model::MessageId id) const {
  auto it = entries_.find(id);
  return it == entries_.end() ? nullptr : &it->second;
}

std::string reaction_label(const cv_model::Reaction& reaction) {
  using Tag = cv_model::ReactionKind::Tag;
  std::string label;
  switch (reaction.kind.tag) {
    case Tag::Love:
      label = "love";
      break;
    case Tag::Like:
      label = "like";
      break;
    case Tag::Dislike:
      label = "dislike";
      break;
    case Tag::Laugh:
      label = "laugh";
      break;
    case Tag::Emphasis:
      label = "emphasize";
      break;
    case Tag::Question:
      label = "question";
      break;
    case Tag::Emoji:
      label = "emoji:" + reaction.kind.emoji;
      break;
    case Tag::Sticker:
      label = "sticker";
      break;
    case Tag::Unknown:
      label = fmt::format("unknown:{}", reaction.kind.raw_type);
      break;
  }
  if (reaction.removed) label += "-removed";
  return label;
}

namespace {

std::string utc_or_empty(const std::optional<cv_model::Stamp>& stamp) {
  return stamp && stamp->utc ? rfc3339_utc(*stamp->utc) : std::string();
}

// Gives a compact JSON array, [] when there are no edits. Invalid UTF-8 in a text is written as
// U+FFFD; with the library's default handler the dump would throw.
std::string edit_history(const std::vector<cv_model::EditRevision>& edits) {
  auto array = nlohmann::json::array();
  for (const auto& edit : edits) {
    nlohmann::json entry = nlohmann::json::object();
    // JSON has no NaN or infinity, so such a raw date becomes null, as an absent one does.
    entry["date_raw"] = edit.date_raw && std::isfinite(*edit.date_raw)
                            ? nlohmann::json(*edit.date_raw)
                            : nlohmann::json(nullptr);
    entry["date_utc"] =
        edit.date_utc ? nlohmann::json(rfc3339_utc(*edit.date_utc)) : nlohmann::json(nullptr);
    entry["text"] = edit.text ? nlohmann::json(*edit.text) : nlohmann::json(nullptr);
    array.push_back(std::move(entry));
  }
  // The keys sort as date_raw, date_utc, text, the order the column promises.
  return array.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

// Looks the zone up anew on each call; for many rows, find it once and use the overload that takes
// a zone pointer. An unknown zone name becomes a null pointer, which leaves the local date empty.
MessageRow build_row(const cv_model::Archive& archive, const cv_model::ExportOptions& options,
                     const ReactionIndex& reactions, const cv_model::Message& message) {
  auto zone = DisplayZone::find(options.display_zone);
  return build_row(archive, options, zone ? &*zone : nullptr, reactions, message);
}

MessageRow build_row(const cv_model::Archive& archive, const cv_model::ExportOptions& options,
                     const DisplayZone* zone, const ReactionIndex& reactions,
                     const cv_model::Message& m) {
  MessageRow row;
  row[0] = m.id.to_string();
  row[1] = m.guid;
  if (m.conversation) {
    row[2] = m.conversation->to_string();
    auto it = archive.conversations.find(*m.conversation);
    if (it != archive.conversations.end()) row[3] = archive.conversation_label(it->second);
  }
  if (m.sent.utc) {
    row[4] = rfc3339_utc(*m.sent.utc);
    if (zone) row[5] = zone->local_timestamp(*m.sent.utc);
  }
  // The zone name is written as configured, even when the zone was not found or the message has no
  // UTC date.
  row[6] = options.display_zone;
  row[7] = utc_or_empty(m.delivered);
  row[8] = utc_or_empty(m.read);
  switch (m.sender.tag) {
    case cv_model::Sender::Me:
      row[9] = "me";
      break;
    case cv_model::Sender::Handle: {
      auto it = archive.handles.find(m.sender.handle);
      row[9] = it != archive.handles.end() ? it->second.address : "unknown";
      break;
    }
    case cv_model::Sender::Unknown:
      row[9] = "unknown";
      break;
  }
  row[10] = archive.sender_label(m.sender);
  row[11] = m.incoming ? "received" : "sent";
  row[12] = std::string(m.transport.name());
  row[13] = text_cell(archive, m);
  if (m.reply) row[14] = m.reply->guid;
  if (m.kind.tag == cv_model::MessageKind::Reaction) {
    if (const auto* entry = reactions.find(m.id)) {
      row[15] = reaction_label(entry->reaction);
      row[16] = entry->target_guid;
    }
  }
  // Revisions or an edit stamp above zero mark the message as edited; a stamp whose raw value is 0
  // does not count.
  bool edited = !m.edits.empty() || (m.edited && m.edited->raw > 0);
  row[17] = edited ? "true" : "false";
  row[18] = edit_history(m.edits);
  row[19] = m.unsent ? "true" : "false";
  row[20] = std::string(m.kind.name());
  row[21] = std::to_string(m.attachments.size());
  // Separators go into both lists even when a name is absent, so ids and names pair up by
  // position: ids 5;9 with a name for 5 alone give "pic.jpg;" as names.
  for (size_t i = 0; i < m.attachments.size(); ++i) {
    if (i > 0) {
      row[22] += ';';
      row[23] += ';';
    }
    row[22] += m.attachments[i].to_string();
    auto it = archive.attachments.find(m.attachments[i]);
    if (it != archive.attachments.end() && it->second.transfer_name)
      row[23] += *it->second.transfer_name;
  }
  return row;
}

// The pointers lead into archive.messages and hold until that list changes or goes away.
std::vector<const cv_model::Message*> chronological(const cv_model::Archive& archive) {
  std::vector<const cv_model::Message*> out;
  out.reserve(archive.messages.size());
  for (const auto& m : archive.messages) out.push_back(&m);
  // Sorting on the raw date, not the UTC one, gives messages without a UTC date a place too. Equal
  // dates fall back to the id, so the result does not depend on the archive's order.
  std::stable_sort(out.begin(), out.end(),
                   [](const cv_model::Message* a, const cv_model::Message* b) {
                     if (a->sent.raw != b->sent.raw) return a->sent.raw < b->sent.raw;
                     return a->id < b->id;
                   });
  return out;
}

void add_skip(cv_model::ExportCounts& counts, std::string_view reason) {
  counts.skipped[std::string(reason)] += 1;
}

}  // namespace cv_export_csv
