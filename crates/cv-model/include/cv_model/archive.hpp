// The in-memory model of one imported Messages archive.
//
// Every record is a plain aggregate filled field by field by its builder (the
// archive reader, the snapshot copy, layout detection, the Contacts part); the
// model has no behaviour beyond construction, value copies, id comparison and
// hashing, the debug texts of three enumerations and the labels below. Records
// own their texts, lists and maps by value: a copy shares nothing with its
// source, and nothing points outside the archive (a reply holds its target's
// id, never the target).
//
// A finished archive is never changed; any number of threads may read one at
// the same time. The application shares it behind a reference-counted pointer.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv_core/instant.hpp"
#include "cv_model/boxed.hpp"
#include "cv_model/ids.hpp"

namespace cv_model {

using Json = nlohmann::json;
using cv_core::UtcInstant;

// ---- Enumerations with debug texts (the export report's keys and values)

enum class SourceKind : uint8_t { MacMessages, IosBackup };
enum class TimeUnit : uint8_t { Seconds, Nanoseconds, Unknown };
enum class RecordClass : uint8_t {
  Message,
  Reaction,
  Sticker,
  AppMessage,
  Audio,
  Location,
  GroupEvent,
  MessageDecodeProblem,
  NoConversation,
  Unknown,
};

// The variant name, exactly.
std::string_view debug_text(SourceKind v);
std::string_view debug_text(TimeUnit v);
std::string_view debug_text(RecordClass v);

// ---- Where the archive came from, and the layout it was read with

struct SourceInfo {
  SourceKind kind = SourceKind::MacMessages;
  std::filesystem::path source_path;    // the Messages database that was copied
  std::filesystem::path snapshot_path;  // the private snapshot that was read
  UtcInstant snapshot_taken_at;
  std::optional<std::string> snapshot_sha256;  // lowercase hex
  bool wal_present = false;
};

struct SchemaInfo {
  std::string fingerprint;  // SHA-256 of the layout, 64 lowercase hex digits
  std::map<std::string, std::vector<std::string>> tables;  // table name to its columns
  bool has_attributed_body = false;
  bool has_thread_originator_guid = false;
  bool has_thread_originator_part = false;
  bool has_date_edited = false;
  bool has_date_retracted = false;
  bool has_message_summary_info = false;
  bool has_associated_message_emoji = false;
  bool has_part_count = false;
  bool has_item_type = false;
  bool has_group_action_type = false;
  bool has_balloon_bundle_id = false;
  bool has_destination_caller_id = false;
  bool has_recoverable_join = false;
  bool has_hide_attachment = false;
  bool has_is_sticker = false;
  TimeUnit date_unit = TimeUnit::Unknown;
};

// ---- Dates

// One stored date of a row, kept raw (seconds or nanoseconds since
// 2001-01-01T00:00:00Z) and converted. Sorting always uses `raw`.
struct Stamp {
  int64_t raw = 0;
  std::optional<UtcInstant> utc;  // absent for raw <= 0, unit Unknown, or out of range
  TimeUnit unit = TimeUnit::Unknown;

  // Converts `raw` with `unit`: seconds, or nanoseconds split into whole
  // seconds and the remainder.
  static Stamp from_raw(int64_t raw, TimeUnit unit);

  friend bool operator==(const Stamp&, const Stamp&) = default;
};

// ---- Who sent a message or a reaction

struct Sender {
  enum Tag : uint8_t { Me, Handle, Unknown };
  Tag tag = Unknown;
  HandleId handle;  // meaningful only for Handle

  static Sender me() { return {Me, {}}; }
  static Sender of_handle(HandleId id) { return {Handle, id}; }
  static Sender unknown() { return {Unknown, {}}; }

  friend bool operator==(const Sender&, const Sender&) = default;
};

// ---- Services

struct Transport {
  enum Value : uint8_t { iMessage, SMS, RCS, Satellite, Unknown };
  Value value = Unknown;

  constexpr Transport() = default;
  constexpr Transport(Value v) : value(v) {}
  constexpr operator Value() const { return value; }

  // Maps a stored service text: trimmed of Unicode white space, then compared
  // case-sensitively ("iMessage", "SMS", "RCS" or "rcs", "iMessageLite").
  static Transport from_service(const std::optional<std::string>& service);
  // "iMessage", "SMS", "RCS", "Satellite", "Unknown".
  std::string_view name() const;
};

// ---- Replies, group events, reactions

struct ReplyLink {
  std::string guid;             // the thread_originator_guid: the message replied to
  std::optional<uint32_t> part;  // from thread_originator_part
  std::optional<MessageId> target;  // set by linking when the target is in the archive

  friend bool operator==(const ReplyLink&, const ReplyLink&) = default;
};

enum class GroupAction : uint8_t {
  Added,
  Left,
  Removed,
  Renamed,
  PhotoChanged,
  BackgroundChanged,
  Other,
};

struct GroupChange {
  int64_t item_type = 0;
  std::optional<int64_t> action;    // group_action_type
  std::optional<HandleId> other;    // other_handle when greater than 0
  std::optional<std::string> title; // group_title when not blank
  GroupAction change = GroupAction::Other;

  friend bool operator==(const GroupChange&, const GroupChange&) = default;
};

struct MessageKind {
  enum Tag : uint8_t { Text, Reaction, Sticker, AppMessage, Audio, Location, GroupEvent, Unknown };
  Tag tag = Text;
  std::string text;          // AppMessage: the balloon bundle identifier; Unknown: the description
  Boxed<GroupChange> group;  // GroupEvent only (present exactly then)

  static MessageKind of(Tag t) { return MessageKind{t, {}, {}}; }
  static MessageKind app_message(std::string bundle_id) {
    return MessageKind{AppMessage, std::move(bundle_id), {}};
  }
  static MessageKind group_event(GroupChange change) {
    return MessageKind{GroupEvent, {}, Boxed<GroupChange>(std::move(change))};
  }
  static MessageKind unknown(std::string description) {
    return MessageKind{Unknown, std::move(description), {}};
  }
  // The variant name, as the spreadsheet's "item_type" column shows it.
  std::string_view name() const;

  friend bool operator==(const MessageKind&, const MessageKind&) = default;
};

struct ReactionKind {
  enum Tag : uint8_t { Love, Like, Dislike, Laugh, Emphasis, Question, Emoji, Sticker, Unknown };
  Tag tag = Unknown;
  std::string emoji;     // Emoji only: the emoji text as stored
  int64_t raw_type = 0;  // Unknown only: the whole associated_message_type

  static ReactionKind of(Tag t) { return ReactionKind{t, {}, 0}; }
  static ReactionKind of_emoji(std::string e) { return ReactionKind{Emoji, std::move(e), 0}; }
  static ReactionKind unknown(int64_t raw) { return ReactionKind{Unknown, {}, raw}; }

  // The phrase a reaction line begins with ("Loved", "Reacted 👍 to", ...).
  std::string label() const;

  friend bool operator==(const ReactionKind&, const ReactionKind&) = default;
};

struct Reaction {
  MessageId id;  // the reaction row itself
  Sender sender;
  ReactionKind kind;
  std::optional<uint32_t> part;  // the part of the target reacted to
  Stamp date;
  bool removed = false;  // associated_message_type 3000..3999

  friend bool operator==(const Reaction&, const Reaction&) = default;
};

// ---- Bodies

enum class BodySource : uint8_t { AttributedBody, TextColumn, Absent };

struct DecodeStatus {
  enum Tag : uint8_t { Ok, Warning, Failed };
  Tag tag = Ok;
  std::string message;  // Warning and Failed

  static DecodeStatus ok() { return {Ok, {}}; }
  static DecodeStatus warning(std::string m) { return {Warning, std::move(m)}; }
  static DecodeStatus failed(std::string m) { return {Failed, std::move(m)}; }

  friend bool operator==(const DecodeStatus&, const DecodeStatus&) = default;
};

// One attribute run; offsets count UTF-16 code units of the body text.
struct TextRun {
  uint64_t start = 0;
  uint64_t length = 0;
  std::optional<std::string> mention;
  std::optional<std::string> link;
  std::optional<std::string> text_effect;
  std::optional<std::string> file_transfer_guid;
  std::optional<uint32_t> message_part;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikethrough = false;
  std::map<std::string, Json> attributes;  // every attribute not recognised, by key

  friend bool operator==(const TextRun&, const TextRun&) = default;
};

struct Body {
  std::optional<std::string> text;  // absent exactly when source is Absent
  std::vector<TextRun> runs;        // empty unless source is AttributedBody
  std::optional<DecodeStatus> status;
  BodySource source = BodySource::Absent;

  friend bool operator==(const Body&, const Body&) = default;
};

struct EditRevision {
  std::optional<double> date_raw;
  std::optional<UtcInstant> date_utc;
  std::optional<std::string> text;

  friend bool operator==(const EditRevision&, const EditRevision&) = default;
};

// ---- Messages

struct Message {
  MessageId id;
  std::string guid;
  std::optional<ConversationId> conversation;
  Sender sender;
  bool incoming = true;  // is_from_me absent or 0
  Transport transport;
  MessageKind kind;
  Body body;
  Stamp sent;
  std::optional<Stamp> delivered;
  std::optional<Stamp> read;
  // The rarer parts are boxed, so that a message of a million-row archive
  // carries a pointer, not their full size, when it lacks them.
  Boxed<Stamp> edited;
  Boxed<Stamp> retracted;
  Boxed<ReplyLink> reply;
  std::vector<Reaction> reactions;  // ascending by (date.raw, id)
  std::vector<EditRevision> edits;
  std::vector<AttachmentId> attachments;
  bool unsent = false;
  bool recently_deleted = false;
  Boxed<std::map<std::string, Json>> raw;  // absent unless raw rows were kept

  friend bool operator==(const Message&, const Message&) = default;
};

// ---- Handles, conversations, attachments

struct Handle {
  HandleId id;
  std::string address;  // empty when the cell is not text
  std::optional<std::string> service;
  std::optional<std::string> country;
  std::optional<std::string> name;  // set only by the Contacts part

  friend bool operator==(const Handle&, const Handle&) = default;
};

struct Conversation {
  ConversationId id;
  std::string guid;
  std::string chat_identifier;
  std::optional<std::string> display_name;
  std::optional<std::string> service_name;
  std::vector<HandleId> participants;
  bool is_group = false;
  uint64_t message_count = 0;
  std::optional<Stamp> first;  // earliest sent stamp with a utc value
  std::optional<Stamp> last;   // latest such stamp

  friend bool operator==(const Conversation&, const Conversation&) = default;
};

enum class FileStatus : uint8_t { Present, Missing, NotDownloaded, Unknown };

struct Attachment {
  AttachmentId id;
  std::string guid;
  std::optional<std::string> filename;  // the stored path, often "~/..."
  std::optional<std::string> transfer_name;
  std::optional<std::string> mime_type;
  std::optional<std::string> uti;
  std::optional<uint64_t> total_bytes;
  bool is_sticker = false;
  bool hidden = false;
  std::optional<std::string> path;  // resolved absolute path; only when Present
  FileStatus status = FileStatus::Unknown;

  // transfer_name when not blank, else the last non-empty piece of filename,
  // else "unnamed attachment {id}".
  std::string display_name() const;

  friend bool operator==(const Attachment&, const Attachment&) = default;
};

// ---- Accounting and observations

struct Accounting {
  std::vector<std::string> warnings;
  uint64_t source_message_rows = 0;
  std::map<RecordClass, uint64_t> by_class;
  uint64_t source_attachment_rows = 0;
  uint64_t attachments_present = 0;
  uint64_t attachments_missing = 0;
  uint64_t attachments_not_downloaded = 0;
  uint64_t unexplained = 0;

  friend bool operator==(const Accounting&, const Accounting&) = default;
};

using CountMap = std::map<std::string, uint64_t>;

struct Observations {
  CountMap attribute_keys;
  CountMap associated_message_types;
  CountMap item_types;
  CountMap balloon_bundle_ids;
  CountMap services;
  CountMap attachment_transfer_states;
  CountMap attachment_utis;
  CountMap attachment_mime_types;
  CountMap decode_errors;
  CountMap summary_info_keys;

  // A JSON object keyed by the field names, each map an object of counts.
  Json to_json() const;

  friend bool operator==(const Observations&, const Observations&) = default;
};

// ---- The archive

struct Archive {
  SourceInfo source;
  SchemaInfo schema;
  std::vector<std::string> me_addresses;  // ascending byte order, no duplicates
  std::map<HandleId, Handle> handles;
  std::map<ConversationId, Conversation> conversations;
  std::map<AttachmentId, Attachment> attachments;
  // Ascending by (sent.raw, id). Shared by copies of the archive: a copy made
  // to put names on the handles does not copy the messages.
  SharedList<Message> messages;
  Accounting accounting;
  Observations observations;

  // "Me", the handle's label, or "Unknown sender".
  std::string sender_label(const Sender& sender) const;
  // The display name when not blank, else the participants' labels joined
  // with ", ", else the chat identifier.
  std::string conversation_label(const Conversation& conversation) const;
  // A handle's name when present (even blank), else its address; for an id the
  // archive does not hold, "handle:{id}".
  std::string handle_label(HandleId id) const;
};

// ---- Export records shared by the spreadsheet, the transcript and the report

struct ExportOptions {
  std::string app_name;
  std::string app_version;
  std::optional<std::string> names_source;
  std::string display_zone = "UTC";  // a known IANA zone name, chosen by the workflow
  bool show_conversation_ids = false;
};

struct ExportCounts {
  uint64_t messages_in_source_for_scope = 0;
  uint64_t messages_exported = 0;
  uint64_t reactions_exported = 0;
  uint64_t group_events_exported = 0;
  uint64_t attachments_referenced = 0;
  uint64_t attachments_present = 0;
  std::map<std::string, uint64_t> skipped;

  friend bool operator==(const ExportCounts&, const ExportCounts&) = default;
};

}  // namespace cv_model
