#include "events.hpp"

#include "cv_model/text.hpp"
#include "numbers.hpp"
#include "row_text.hpp"

namespace cv_messages::detail {

using cv_model::text::trim;

cv_model::GroupChange group_change(const cells::Row& row, int64_t item_type) {
  cv_model::GroupChange g;
  g.item_type = item_type;
  g.action = row.integer("group_action_type");
  if (auto other = row.integer("other_handle"); other && *other > 0)
    g.other = cv_model::HandleId(*other);
  g.title = non_blank_text(row, "group_title");
  // Only a new name can be told from the row; every other change stays Other.
  g.change = g.title ? cv_model::GroupAction::Renamed : cv_model::GroupAction::Other;
  return g;
}

TargetRef parse_target(std::string_view t) {
  TargetRef ref;
  std::string_view guid = t;
  if (t.size() >= 2 && t.substr(0, 2) == "p:") {
    std::string_view rest = t.substr(2);
    if (size_t slash = rest.find('/'); slash != std::string_view::npos) {
      ref.part = parse_u32(trim(rest.substr(0, slash)));
      guid = rest.substr(slash + 1);
    } else {
      guid = rest;
    }
  } else if (t.size() >= 3 && t.substr(0, 3) == "bp:") {
    guid = t.substr(3);
  }
  guid = trim(guid);
  if (!guid.empty()) ref.guid = std::string(guid);
  if (!ref.guid) ref.part.reset();
  return ref;
}

messages::PendingReaction pending_reaction(const cells::Row& row, int64_t rowid, int64_t type,
                                           const cv_model::Sender& sender,
                                           const cv_model::Stamp& sent, messages::Notes& notes) {
  using cv_model::ReactionKind;
  messages::PendingReaction p;
  p.reaction.id = cv_model::MessageId(rowid);
  p.reaction.sender = sender;
  p.reaction.date = sent;
  p.reaction.removed = type >= 3000 && type <= 3999;
  switch (type % 1000) {
    case 0:
      p.reaction.kind = ReactionKind::of(ReactionKind::Love);
      break;
    case 1:
      p.reaction.kind = ReactionKind::of(ReactionKind::Like);
      break;
    case 2:
      p.reaction.kind = ReactionKind::of(ReactionKind::Dislike);
      break;
    case 3:
      p.reaction.kind = ReactionKind::of(ReactionKind::Laugh);
      break;
    case 4:
      p.reaction.kind = ReactionKind::of(ReactionKind::Emphasis);
      break;
    case 5:
      p.reaction.kind = ReactionKind::of(ReactionKind::Question);
      break;
    case 6:
      if (auto emoji = non_blank_text(row, "associated_message_emoji")) {
        p.reaction.kind = ReactionKind::of_emoji(std::move(*emoji));
      } else {
        p.reaction.kind = ReactionKind::unknown(type);
        notes.emoji_tapbacks_without_emoji.push_back(rowid);
      }
      break;
    case 7:
      p.reaction.kind = ReactionKind::of(ReactionKind::Sticker);
      break;
    default:
      p.reaction.kind = ReactionKind::unknown(type);
      break;
  }
  if (auto t = row.text("associated_message_guid")) {
    TargetRef ref = parse_target(trim(*t));
    p.target_guid = std::move(ref.guid);
    p.reaction.part = ref.part;
  }
  return p;
}

}  // namespace cv_messages::detail
