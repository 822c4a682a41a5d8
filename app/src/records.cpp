/*
 * Turns the api records into single-line JSON text for the page side. Helpers build ordered_json
 * trees, and the to_json overloads finish a tree and pass it to dump once. Keys come out in the
 * order they are assigned here, because ordered_json keeps insertion order. Absent optionals leave
 * their key out.
 */
#include "corvane_app/records.hpp"

#include <nlohmann/json.hpp>

namespace corvane_app::api {

namespace {

using nlohmann::ordered_json;

// Indent -1 puts everything on one line. The replace handler writes U+FFFD for bytes that are not
// valid UTF-8; the default strict handler would throw on such text instead.
std::string dump(const ordered_json& value) {
  return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

// The test is on presence, not on the value: an optional holding 0 or an empty text is still
// written, while an empty optional adds no key at all, not a null.
template <typename T>
void put(ordered_json& out, const char* key, const std::optional<T>& value) {
  if (value) out[key] = *value;
}

ordered_json row_json(const ConversationRow& row) {
  ordered_json out;
  out["id"] = row.id;
  out["name"] = row.name;
  out["detail"] = row.detail;
  out["isGroup"] = row.is_group;
  put(out, "service", row.service);
  out["messageCount"] = row.message_count;
  put(out, "first", row.first);
  put(out, "last", row.last);
  return out;
}

ordered_json rows_json(const std::vector<ConversationRow>& rows) {
  // Starting from array() makes an empty list come out as []; a default-built ordered_json would
  // come out as null.
  ordered_json out = ordered_json::array();
  for (const auto& row : rows) out.push_back(row_json(row));
  return out;
}

ordered_json totals_json(const Totals& totals) {
  ordered_json out;
  out["conversations"] = totals.conversations;
  out["messages"] = totals.messages;
  out["attachmentsPresent"] = totals.attachments_present;
  out["attachmentsMissing"] = totals.attachments_missing;
  put(out, "earliest", totals.earliest);
  put(out, "latest", totals.latest);
  return out;
}

ordered_json strings_json(const std::vector<std::string>& texts) {
  ordered_json out = ordered_json::array();
  for (const auto& t : texts) out.push_back(t);
  return out;
}

ordered_json preview_json(const PreviewMessage& m) {
  ordered_json out;
  out["id"] = m.id;
  out["time"] = m.time;
  out["sender"] = m.sender;
  out["isMe"] = m.is_me;
  out["transport"] = m.transport;
  out["kind"] = m.kind;
  put(out, "text", m.text);
  put(out, "eventText", m.event_text);
  put(out, "otherLabel", m.other_label);
  put(out, "replyQuote", m.reply_quote);
  out["reactions"] = ordered_json::array();
  ordered_json reactions = ordered_json::array();
  for (const auto& r : m.reaction_info) {
    ordered_json one;
    one["label"] = r.label;
    one["by"] = r.by;
    one["time"] = r.time;
    one["removed"] = r.removed;
    // Moving is fine here because `one` is built afresh on each pass.
    reactions.push_back(std::move(one));
  }
  out["reactionInfo"] = std::move(reactions);
  ordered_json attachments = ordered_json::array();
  for (const auto& a : m.attachments) {
    ordered_json one;
    one["label"] = a.label;
    // An attachment without a known size has no "bytes" key, so a reader can tell that from a size
    // of 0.
    put(one, "bytes", a.bytes);
    one["status"] = a.status;
    attachments.push_back(std::move(one));
  }
  out["attachments"] = std::move(attachments);
  put(out, "delivered", m.delivered);
  put(out, "read", m.read);
  put(out, "readLabel", m.read_label);
  put(out, "edited", m.edited);
  put(out, "unsent", m.unsent);
  return out;
}

}  // namespace

std::string to_json(const ConversationRow& row) { return dump(row_json(row)); }
std::string to_json(const std::vector<ConversationRow>& rows) { return dump(rows_json(rows)); }
std::string to_json(const Totals& totals) { return dump(totals_json(totals)); }

std::string to_json(const ImportSummary& summary) {
  ordered_json out;
  // Nested parts come from the tree helpers, not from to_json: its result is a string, and
  // assigning that would embed quoted text instead of an array.
  out["conversations"] = rows_json(summary.conversations);
  out["totals"] = totals_json(summary.totals);
  out["timezone"] = summary.timezone;
  out["warnings"] = strings_json(summary.warnings);
  return dump(out);
}

std::string to_json(const RefreshResult& result) {
  ordered_json out;
  out["newMessages"] = result.new_messages;
  out["conversations"] = rows_json(result.conversations);
  out["totals"] = totals_json(result.totals);
  return dump(out);
}

std::string to_json(const std::vector<PreviewMessage>& messages) {
  // As in rows_json, the explicit array gives [] for no messages.
  ordered_json out = ordered_json::array();
  for (const auto& m : messages) out.push_back(preview_json(m));
  return dump(out);
}

std::string to_json(const ContactNames& names) {
  ordered_json out;
  // There is no default case, so a compiler that checks enum switches can point here when a Status
  // value is added. A value without a case would leave "status" out.
  switch (names.status) {
    case ContactNames::Status::Ok:
      out["status"] = "ok";
      break;
    case ContactNames::Status::Denied:
      out["status"] = "denied";
      break;
    case ContactNames::Status::Unavailable:
      out["status"] = "unavailable";
      break;
  }
  out["applied"] = names.applied;
  return dump(out);
}

std::string to_json(const ExportProgress& progress) {
  ordered_json out;
  out["phase"] = progress.phase;
  // Both counts are independent optionals: a phase without numbers gives just {"phase":...}.
  put(out, "done", progress.done);
  put(out, "total", progress.total);
  return dump(out);
}

std::string to_json(const ExportResult& r) {
  ordered_json out;
  out["folder"] = r.folder;
  out["folderCrumbs"] = strings_json(r.folder_crumbs);
  out["conversations"] = r.conversations;
  out["messages"] = r.messages;
  out["reactions"] = r.reactions;
  out["groupEvents"] = r.group_events;
  out["attachmentsReferenced"] = r.attachments_referenced;
  out["attachmentsPresent"] = r.attachments_present;
  out["attachmentsMissing"] = r.attachments_missing;
  out["pdfPages"] = r.pdf_pages;
  out["rangeLabel"] = r.range_label;
  out["warnings"] = strings_json(r.warnings);
  return dump(out);
}

}  // namespace corvane_app::api
