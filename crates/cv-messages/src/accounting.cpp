/*
 * Turns the results of one read into its final tally and the warning texts that go with it. The
 * problem lists gathered while reading become one sentence per non-empty list, and each built
 * message falls into exactly one record class. The tally then compares the class total with the
 * table's row count and takes over the finished warnings, so those are made first and passed in.
 * Nothing is kept between calls, and the inputs read by reference are left unchanged.
 */
#include "cv_messages/accounting.hpp"

#include <fmt/format.h>

#include "cv_messages/attachments.hpp"
#include "cv_messages/chats.hpp"
#include "cv_messages/messages.hpp"

namespace cv_messages::accounting {

// The leading number counts every entry, repeats included, but at most 20 ids are spelled out in
// the order given. Two ids 4 and 9 end in "(ROWIDs 4, 9)"; 23 ids show the first 20 and then ",
// and 3 more". An empty list gives none, which lets the caller skip the line.
std::optional<std::string> id_list(std::string_view text, const std::vector<int64_t>& ids) {
  if (ids.empty()) return std::nullopt;
  constexpr size_t kShown = 20;
  std::string joined;
  for (size_t i = 0; i < ids.size() && i < kShown; ++i) {
    if (i) joined += ", ";
    joined += std::to_string(ids[i]);
  }
  std::string tail = ids.size() > kShown ? fmt::format(", and {} more", ids.size() - kShown) : "";
  return fmt::format("{} {} (ROWIDs {}{})", ids.size(), text, joined, tail);
}

std::vector<std::string> warnings(const messages::Notes& notes, const chats::ChatJoins& joins,
                                  const attachments::AttachmentLoad& load,
                                  const std::vector<cv_model::Message>& messages) {
  std::vector<int64_t> deleted_without_chat;
  for (const auto& m : messages)
    if (m.recently_deleted && !m.conversation) deleted_without_chat.push_back(m.id.value);

  // The order here is the order of the warnings. The entries only point at the lists, one of which
  // is the local above, so they must not outlive this call.
  const std::pair<std::string_view, const std::vector<int64_t>*> lines[] = {
      {"reaction rows whose target message is not in the archive", &notes.orphan_reactions},
      {"replies whose original message is not in the archive", &notes.orphan_replies},
      {"incoming rows whose handle_id does not resolve; sender kept as unknown",
       &notes.unresolved_senders},
      {"emoji tapbacks with no associated_message_emoji; kind kept as unknown",
       &notes.emoji_tapbacks_without_emoji},
      {"rows whose message_summary_info could not be parsed; edit history skipped",
       &notes.unparsed_summary_info},
      {"rows with edit revisions whose text could not be decoded; text left empty",
       &notes.undecoded_edit_text},
      {"rows sharing a GUID with an earlier row; the lowest ROWID is the link target",
       &notes.duplicate_guids},
      {"rows with a date that does not fit the database's date unit; date left empty",
       &notes.unfitting_dates},
      {"rows joined to more than one chat; assigned to the lowest chat ROWID",
       &joins.multi_chat_rows},
      {"rows joined only to chats that do not exist; counted as no conversation",
       &joins.missing_chat_rows},
      {"rows in Recently Deleted with no chat join; counted as no conversation",
       &deleted_without_chat},
      {"attachments whose file check failed (not \"not found\"); status unknown",
       &load.check_failed},
      {"attachments whose stored path could not be resolved safely; status unknown",
       &load.unsafe_paths},
      {"attachments whose file lies outside the Messages folder being read; status missing",
       &load.outside_folder},
  };
  std::vector<std::string> out;
  for (const auto& [text, ids] : lines)
    if (auto line = id_list(text, *ids)) out.push_back(std::move(*line));
  // Only a count exists for these joins, so the line is formatted here without ROWIDs.
  if (load.dangling_joins > 0)
    out.push_back(
        fmt::format("{} message_attachment_join rows point at attachments that do not exist",
                    load.dangling_joins));
  return out;
}

cv_model::RecordClass record_class(const cv_model::Message& m) {
  using cv_model::MessageKind;
  using cv_model::RecordClass;
  // Tested before the kind, so a reaction or sticker without a conversation counts as
  // NoConversation and not under its own class.
  if (!m.conversation) return RecordClass::NoConversation;
  switch (m.kind.tag) {
    case MessageKind::Text: {
      // A body with no decode status at all counts as an ordinary message.
      bool problem = m.body.status && m.body.status->tag != cv_model::DecodeStatus::Ok;
      return problem ? RecordClass::MessageDecodeProblem : RecordClass::Message;
    }
    case MessageKind::Reaction:
      return RecordClass::Reaction;
    case MessageKind::Sticker:
      return RecordClass::Sticker;
    case MessageKind::AppMessage:
      return RecordClass::AppMessage;
    case MessageKind::Audio:
      return RecordClass::Audio;
    case MessageKind::Location:
      return RecordClass::Location;
    case MessageKind::GroupEvent:
      return RecordClass::GroupEvent;
    case MessageKind::Unknown:
      return RecordClass::Unknown;
  }
  return RecordClass::Unknown;
}

cv_model::Accounting build(uint64_t source_message_rows,
                           const std::vector<cv_model::Message>& messages,
                           const attachments::AttachmentLoad& load,
                           std::vector<std::string> warnings) {
  cv_model::Accounting a;
  a.source_message_rows = source_message_rows;
  for (const auto& m : messages) ++a.by_class[record_class(m)];
  uint64_t sum = 0;
  for (const auto& [cls, n] : a.by_class) sum += n;
  // More messages than counted rows cannot be expressed as a remainder, so it is reported as a
  // warning.
  if (sum > source_message_rows)
    warnings.push_back(fmt::format("reader produced {} rows but the message table has {}", sum,
                                   source_message_rows));
  a.source_attachment_rows = load.source_rows;
  for (const auto& [id, att] : load.attachments) {
    switch (att.status) {
      case cv_model::FileStatus::Present:
        ++a.attachments_present;
        break;
      case cv_model::FileStatus::Missing:
        ++a.attachments_missing;
        break;
      case cv_model::FileStatus::NotDownloaded:
        ++a.attachments_not_downloaded;
        break;
      // Adds to no counter, so the three attachment totals can come to less than the source row
      // count.
      case cv_model::FileStatus::Unknown:
        break;
    }
  }
  // The values are unsigned, so a plain subtraction would wrap to a huge number. With 100 rows, 98
  // messages leave 2 unexplained and 103 leave 0.
  a.unexplained = sum > source_message_rows ? 0 : source_message_rows - sum;
  a.warnings = std::move(warnings);
  return a;
}

}  // namespace cv_messages::accounting
