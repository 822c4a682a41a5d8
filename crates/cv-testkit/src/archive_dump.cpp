/*
 * Writes an archive as text, one record per line: a word for the kind of record, a space and a
 * compact JSON value. `dump_archive` walks the archive in a fixed order, from source and schema
 * through handles, conversations, attachments and messages to the accounting and observations, and
 * small helpers turn each nested type into JSON. Absent optional values stay visible as null, so
 * two dumps can be compared as plain text. `dump_message` gives the JSON of a single message
 * through the same helper.
 */
#include "cv_testkit/archive_dump.hpp"

#include <nlohmann/json.hpp>

namespace cv_testkit {

namespace {

using J = nlohmann::ordered_json;

// Gives null for an empty optional and otherwise what `f` makes of the value. A part number 0 thus
// prints as 0 and a missing one as null.
template <typename T, typename F>
J opt(const std::optional<T>& v, F&& f) {
  return v ? f(*v) : J();
}

// The same for values held in a `Boxed`, so that callers need not care how an optional field is
// stored.
template <typename T, typename F>
J opt(const cv_model::Boxed<T>& v, F&& f) {
  return v ? f(*v) : J();
}

// A named function so that it can be handed to `opt` for optional 64-bit integers.
J id_json(int64_t v) { return v; }

// Nanosecond digits are asked for so that two instants within the same second can still be told
// apart.
J instant(const cv_core::UtcInstant& t) { return t.rfc3339(cv_core::UtcInstant::Fraction::Nanos); }

// Raw value, converted time and unit are all kept: a wrong conversion shows up even when the
// stored number is right.
J stamp_json(const cv_model::Stamp& s) {
  J out;
  out["raw"] = s.raw;
  out["utc"] = opt(s.utc, instant);
  out["unit"] = std::string(cv_model::debug_text(s.unit));
  return out;
}

// The owner and an unknown sender are bare strings, a handle is an object: handle 3 gives
// {"Handle":3}.
J sender(const cv_model::Sender& s) {
  switch (s.tag) {
    case cv_model::Sender::Me:
      return "Me";
    case cv_model::Sender::Handle:
      return J{{"Handle", s.handle.value}};
    case cv_model::Sender::Unknown:
      break;
  }
  return "Unknown";
}

// Null means no string at all; an empty string stays "", so the two remain distinct.
J text(const std::optional<std::string>& s) { return s ? J(*s) : J(); }

// Goes through text to get from the model's JSON type to the ordered one used here.
J json_value(const cv_model::Json& v) { return J::parse(v.dump()); }

// Starts from an explicit object so that an empty map prints as {} and not as null. The keys come
// in the map's sorted order.
J json_map(const std::map<std::string, cv_model::Json>& m) {
  J out = J::object();
  for (const auto& [k, v] : m) out[k] = json_value(v);
  return out;
}

J count_map(const cv_model::CountMap& m) {
  J out = J::object();
  for (const auto& [k, v] : m) out[k] = v;
  return out;
}

J run(const cv_model::TextRun& r) {
  J out;
  out["start"] = r.start;
  out["length"] = r.length;
  out["mention"] = text(r.mention);
  out["link"] = text(r.link);
  out["text_effect"] = text(r.text_effect);
  out["file_transfer_guid"] = text(r.file_transfer_guid);
  out["message_part"] = opt(r.message_part, [](uint32_t p) { return J(p); });
  out["bold"] = r.bold;
  out["italic"] = r.italic;
  out["underline"] = r.underline;
  out["strikethrough"] = r.strikethrough;
  out["attributes"] = json_map(r.attributes);
  return out;
}

J status(const cv_model::DecodeStatus& s) {
  // Indexed by the enum's numeric value, so the names must stand in the order of the enumerators.
  // The index is not checked: a new enumerator needs its name added here. The same holds for the
  // other name tables below.
  static const char* const kTags[] = {"Ok", "Warning", "Failed"};
  return J{{"tag", kTags[s.tag]}, {"message", s.message}};
}

J body(const cv_model::Body& b) {
  static const char* const kSources[] = {"AttributedBody", "TextColumn", "Absent"};
  J out;
  out["text"] = text(b.text);
  // Made an array up front, so a body without runs prints [] where a default value would print
  // null.
  J runs = J::array();
  for (const auto& r : b.runs) runs.push_back(run(r));
  out["runs"] = std::move(runs);
  out["status"] = opt(b.status, status);
  out["source"] = kSources[static_cast<int>(b.source)];
  return out;
}

J group_change(const cv_model::GroupChange& g) {
  static const char* const kActions[] = {"Added",        "Left",
                                         "Removed",      "Renamed",
                                         "PhotoChanged", "BackgroundChanged",
                                         "Other"};
  J out;
  out["item_type"] = g.item_type;
  out["action"] = opt(g.action, id_json);
  out["other"] = opt(g.other, [](cv_model::HandleId h) { return J(h.value); });
  out["title"] = text(g.title);
  out["change"] = kActions[static_cast<int>(g.change)];
  return out;
}

J kind(const cv_model::MessageKind& k) {
  J out;
  out["tag"] = std::string(k.name());
  out["text"] = k.text;
  // A message without a group change prints a default one, so this field has the same shape for
  // every message. Read it together with `tag`, since the default values alone do not mean that a
  // group event took place.
  out["group"] = group_change(k.group ? *k.group : cv_model::GroupChange{});
  return out;
}

J reaction(const cv_model::Reaction& r) {
  J out;
  out["id"] = r.id.value;
  out["sender"] = sender(r.sender);
  // The tag is printed as its number, not a name, so reordering that enum changes the dump.
  // `raw_type` stands beside it to show the stored type it came from.
  out["kind"] = J{{"tag", static_cast<int>(r.kind.tag)},
                  {"emoji", r.kind.emoji},
                  {"raw_type", r.kind.raw_type}};
  out["part"] = opt(r.part, [](uint32_t p) { return J(p); });
  out["date"] = stamp_json(r.date);
  out["removed"] = r.removed;
  return out;
}

J message(const cv_model::Message& m) {
  J out;
  out["id"] = m.id.value;
  out["guid"] = m.guid;
  out["conversation"] = opt(m.conversation, [](cv_model::ConversationId c) { return J(c.value); });
  out["sender"] = sender(m.sender);
  out["incoming"] = m.incoming;
  out["transport"] = std::string(m.transport.name());
  out["kind"] = kind(m.kind);
  out["body"] = body(m.body);
  out["sent"] = stamp_json(m.sent);
  out["delivered"] = opt(m.delivered, stamp_json);
  out["read"] = opt(m.read, stamp_json);
  out["edited"] = opt(m.edited, stamp_json);
  out["retracted"] = opt(m.retracted, stamp_json);
  out["reply"] = opt(m.reply, [](const cv_model::ReplyLink& r) {
    J l;
    l["guid"] = r.guid;
    l["part"] = opt(r.part, [](uint32_t p) { return J(p); });
    // A reply can have a guid and still print null here, when no target message id is set.
    l["target"] = opt(r.target, [](cv_model::MessageId t) { return J(t.value); });
    return l;
  });
  J reactions = J::array();
  for (const auto& r : m.reactions) reactions.push_back(reaction(r));
  out["reactions"] = std::move(reactions);
  J edits = J::array();
  for (const auto& e : m.edits) {
    J rev;
    // The raw date and the converted one are separate optionals, so a revision can show one and
    // have null for the other.
    rev["date_raw"] = opt(e.date_raw, [](double d) { return J(d); });
    rev["date_utc"] = opt(e.date_utc, instant);
    rev["text"] = text(e.text);
    edits.push_back(std::move(rev));
  }
  out["edits"] = std::move(edits);
  J attachments = J::array();
  // Only the ids; the details are on the attachment's own line, which comes before the messages.
  for (auto a : m.attachments) attachments.push_back(a.value);
  out["attachments"] = std::move(attachments);
  out["unsent"] = m.unsent;
  out["recently_deleted"] = m.recently_deleted;
  // A message with no raw map and one with an empty map both print {}, so the dump does not tell
  // them apart.
  out["raw"] = m.raw ? json_map(*m.raw) : J::object();
  return out;
}

// `dump` without an indent writes no line breaks and escapes those inside strings as \n, so a body
// of several lines still takes one line here. It throws when a string is not valid UTF-8.
void line(std::string& out, const char* what, const J& value) {
  out += what;
  out += ' ';
  out += value.dump();
  out += '\n';
}

}  // namespace

// Bare JSON, without the leading word and the line feed that `line` adds.
std::string dump_message(const cv_model::Message& m) { return message(m).dump(); }

std::string dump_archive(const cv_model::Archive& a) {
  std::string out;
  {
    J source;
    source["kind"] = std::string(cv_model::debug_text(a.source.kind));
    source["source_path"] = a.source.source_path.string();
    source["snapshot_path"] = a.source.snapshot_path.string();
    // This line holds paths and the time of the snapshot, so dumps of two snapshots of the same
    // database can differ here while the rest agrees.
    source["snapshot_taken_at"] = instant(a.source.snapshot_taken_at);
    source["snapshot_sha256"] = text(a.source.snapshot_sha256);
    source["wal_present"] = a.source.wal_present;
    line(out, "source", source);
  }
  {
    const auto& s = a.schema;
    J schema;
    schema["fingerprint"] = s.fingerprint;
    J tables = J::object();
    for (const auto& [t, cols] : s.tables) tables[t] = cols;
    schema["tables"] = std::move(tables);
    // Pairs each flag with the key it is printed under. A new schema flag appears in the dump only
    // once it is added to this list.
    const std::pair<const char*, bool> flags[] = {
        {"has_attributed_body", s.has_attributed_body},
        {"has_thread_originator_guid", s.has_thread_originator_guid},
        {"has_thread_originator_part", s.has_thread_originator_part},
        {"has_date_edited", s.has_date_edited},
        {"has_date_retracted", s.has_date_retracted},
        {"has_message_summary_info", s.has_message_summary_info},
        {"has_associated_message_emoji", s.has_associated_message_emoji},
        {"has_part_count", s.has_part_count},
        {"has_item_type", s.has_item_type},
        {"has_group_action_type", s.has_group_action_type},
        {"has_balloon_bundle_id", s.has_balloon_bundle_id},
        {"has_destination_caller_id", s.has_destination_caller_id},
        {"has_recoverable_join", s.has_recoverable_join},
        {"has_hide_attachment", s.has_hide_attachment},
        {"has_is_sticker", s.has_is_sticker},
    };
    for (const auto& [name, on] : flags) schema[name] = on;
    schema["date_unit"] = std::string(cv_model::debug_text(s.date_unit));
    line(out, "schema", schema);
  }
  line(out, "me_addresses", J(a.me_addresses));
  for (const auto& [id, h] : a.handles) {
    J j;
    // The map key is printed beside the record's own id, here and for conversations and
    // attachments, so an entry filed under the wrong id is visible.
    j["key"] = id.value;
    j["id"] = h.id.value;
    j["address"] = h.address;
    j["service"] = text(h.service);
    j["country"] = text(h.country);
    j["name"] = text(h.name);
    line(out, "handle", j);
  }
  for (const auto& [id, c] : a.conversations) {
    J j;
    j["key"] = id.value;
    j["id"] = c.id.value;
    j["guid"] = c.guid;
    j["chat_identifier"] = c.chat_identifier;
    j["display_name"] = text(c.display_name);
    j["service_name"] = text(c.service_name);
    J participants = J::array();
    for (auto p : c.participants) participants.push_back(p.value);
    j["participants"] = std::move(participants);
    j["is_group"] = c.is_group;
    // Count, first and last are printed as stored, not worked out from the messages, so a wrong
    // summary is not hidden.
    j["message_count"] = c.message_count;
    j["first"] = opt(c.first, stamp_json);
    j["last"] = opt(c.last, stamp_json);
    line(out, "conversation", j);
  }
  for (const auto& [id, t] : a.attachments) {
    static const char* const kStatus[] = {"Present", "Missing", "NotDownloaded", "Unknown"};
    J j;
    j["key"] = id.value;
    j["id"] = t.id.value;
    j["guid"] = t.guid;
    j["filename"] = text(t.filename);
    j["transfer_name"] = text(t.transfer_name);
    j["mime_type"] = text(t.mime_type);
    j["uti"] = text(t.uti);
    j["total_bytes"] = opt(t.total_bytes, [](uint64_t n) { return J(n); });
    j["is_sticker"] = t.is_sticker;
    j["hidden"] = t.hidden;
    j["path"] = text(t.path);
    j["status"] = kStatus[static_cast<int>(t.status)];
    line(out, "attachment", j);
  }
  // Messages keep the order they have in the archive. Nothing is sorted here, so a change in their
  // order changes the dump.
  for (const auto& m : a.messages) line(out, "message", message(m));
  {
    const auto& acc = a.accounting;
    J j;
    j["warnings"] = acc.warnings;
    j["source_message_rows"] = acc.source_message_rows;
    J by_class = J::object();
    // The class is turned into its debug text because a JSON object needs string keys.
    for (const auto& [cls, n] : acc.by_class) by_class[std::string(cv_model::debug_text(cls))] = n;
    j["by_class"] = std::move(by_class);
    j["source_attachment_rows"] = acc.source_attachment_rows;
    j["attachments_present"] = acc.attachments_present;
    j["attachments_missing"] = acc.attachments_missing;
    j["attachments_not_downloaded"] = acc.attachments_not_downloaded;
    j["unexplained"] = acc.unexplained;
    line(out, "accounting", j);
  }
  {
    const auto& o = a.observations;
    J j;
    j["attribute_keys"] = count_map(o.attribute_keys);
    j["associated_message_types"] = count_map(o.associated_message_types);
    j["item_types"] = count_map(o.item_types);
    j["balloon_bundle_ids"] = count_map(o.balloon_bundle_ids);
    j["services"] = count_map(o.services);
    j["attachment_transfer_states"] = count_map(o.attachment_transfer_states);
    j["attachment_utis"] = count_map(o.attachment_utis);
    j["attachment_mime_types"] = count_map(o.attachment_mime_types);
    j["decode_errors"] = count_map(o.decode_errors);
    j["summary_info_keys"] = count_map(o.summary_info_keys);
    line(out, "observations", j);
  }
  return out;
}

}  // namespace cv_testkit
