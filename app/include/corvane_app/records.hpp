// The records that the message workflows send to the front end, and their
// JSON form.
//
// Each is written as one compact JSON object with camelCase keys in the order
// of the declarations; an absent optional field is left out, never written as
// null. Times are texts of `words::rfc3339`. Plain values: a copy shares
// nothing with its source.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvane_app::api {

// One conversation of the list, in display order.
struct ConversationRow {
  int64_t id = 0;
  std::string name;
  std::string detail;
  bool is_group = false;
  std::optional<std::string> service;  // "iMessage", "SMS" or "RCS"
  uint64_t message_count = 0;
  std::optional<std::string> first;
  std::optional<std::string> last;
  friend bool operator==(const ConversationRow&, const ConversationRow&) = default;
};

struct Totals {
  uint64_t conversations = 0;
  uint64_t messages = 0;
  uint64_t attachments_present = 0;
  uint64_t attachments_missing = 0;
  std::optional<std::string> earliest;
  std::optional<std::string> latest;
  friend bool operator==(const Totals&, const Totals&) = default;
};

struct ImportSummary {
  std::vector<ConversationRow> conversations;
  Totals totals;
  std::string timezone;
  std::vector<std::string> warnings;  // at most three
  friend bool operator==(const ImportSummary&, const ImportSummary&) = default;
};

struct RefreshResult {
  uint64_t new_messages = 0;
  std::vector<ConversationRow> conversations;
  Totals totals;
};

struct ReactionInfo {
  std::string label;
  std::string by;
  std::string time;  // empty when the reaction has no date
  bool removed = false;
};

struct PreviewAttachment {
  std::string label;  // "photo", "video", "audio" or "file"
  std::optional<uint64_t> bytes;
  std::string status;  // "present", "missing", "notDownloaded" or "unknown"
  friend bool operator==(const PreviewAttachment&, const PreviewAttachment&) = default;
};

struct PreviewMessage {
  int64_t id = 0;
  std::string time;
  std::string sender;
  bool is_me = false;
  std::string transport;
  std::string kind;  // "event", "text" or "other"
  std::optional<std::string> text;
  std::optional<std::string> event_text;
  std::optional<std::string> other_label;
  std::optional<std::string> reply_quote;
  std::vector<ReactionInfo> reaction_info;  // "reactions" is always written empty
  std::vector<PreviewAttachment> attachments;
  std::optional<std::string> delivered;
  std::optional<std::string> read;
  std::optional<std::string> read_label;
  std::optional<std::string> edited;
  std::optional<std::string> unsent;
};

struct ContactNames {
  enum class Status { Ok, Denied, Unavailable };
  Status status = Status::Ok;
  uint64_t applied = 0;
};

struct ExportProgress {
  std::string phase;              // "csv", "pdf", "attachments" or "report"
  std::optional<uint64_t> done;   // attachments only
  std::optional<uint64_t> total;  // attachments only
  friend bool operator==(const ExportProgress&, const ExportProgress&) = default;
};

struct ExportResult {
  std::string folder;
  std::vector<std::string> folder_crumbs;
  uint64_t conversations = 0;
  uint64_t messages = 0;
  uint64_t reactions = 0;
  uint64_t group_events = 0;
  uint64_t attachments_referenced = 0;
  uint64_t attachments_present = 0;
  uint64_t attachments_missing = 0;
  uint64_t pdf_pages = 0;
  std::string range_label;
  std::vector<std::string> warnings;  // at most three
};

std::string to_json(const ConversationRow& row);
std::string to_json(const std::vector<ConversationRow>& rows);
std::string to_json(const Totals& totals);
std::string to_json(const ImportSummary& summary);
std::string to_json(const RefreshResult& result);
std::string to_json(const std::vector<PreviewMessage>& messages);
std::string to_json(const ContactNames& names);
std::string to_json(const ExportProgress& progress);
std::string to_json(const ExportResult& result);

}  // namespace corvane_app::api
