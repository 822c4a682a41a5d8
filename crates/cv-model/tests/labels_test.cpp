/*
 * Pins the exact texts of labels and names for present, blank, empty and absent data. The sender
 * and conversation tests look handles up in one small archive built by a shared helper; the others
 * run tables that pair an input with its expected result. All values are built in memory, so no
 * database is involved.
 */
#include <gtest/gtest.h>

#include "cv_model/archive.hpp"

using namespace cv_model;

namespace {

// The three handles differ only in what matters to a label: 1 has a name, 2 has none and falls
// back to its address, 3 has a name that is present but empty. Ids used in the tests but not
// listed here stand for handles the archive lacks.
Archive archive_with_handles() {
  Archive a;
  a.handles[HandleId(1)] = Handle{HandleId(1), "+15550000001", {}, {}, std::string("Ann")};
  a.handles[HandleId(2)] = Handle{HandleId(2), "+15550000002", {}, {}, std::nullopt};
  a.handles[HandleId(3)] = Handle{HandleId(3), "x@example.com", {}, {}, std::string("")};
  return a;
}

}  // namespace

TEST(Labels, SenderLabel) {
  Archive a = archive_with_handles();
  EXPECT_EQ(a.sender_label(Sender::me()), "Me");
  EXPECT_EQ(a.sender_label(Sender::unknown()), "Unknown sender");
  EXPECT_EQ(a.sender_label(Sender::of_handle(HandleId(1))), "Ann");
  EXPECT_EQ(a.sender_label(Sender::of_handle(HandleId(2))), "+15550000002");
  EXPECT_EQ(a.sender_label(Sender::of_handle(HandleId(3))), "");  // present but empty name
  // An id without a record still gets a label, with the sign of the id kept.
  EXPECT_EQ(a.sender_label(Sender::of_handle(HandleId(42))), "handle:42");
  EXPECT_EQ(a.sender_label(Sender::of_handle(HandleId(-3))), "handle:-3");
}

TEST(Labels, ConversationLabel) {
  Archive a = archive_with_handles();
  Conversation c;
  c.chat_identifier = "chat123";
  // Two spaces are a blank name, so the label must come from the participants.
  c.display_name = "  ";
  c.participants = {HandleId(1), HandleId(2)};
  EXPECT_EQ(a.conversation_label(c), "Ann, +15550000002");
  c.participants = {HandleId(1), HandleId(9)};
  // A participant without a record does not spoil the list; it appears under its id beside the
  // others.
  EXPECT_EQ(a.conversation_label(c), "Ann, handle:9");
  c.display_name = " Book club ";
  // The participants are still set, so this shows that a usable name outranks them and that its
  // outer spaces survive.
  EXPECT_EQ(a.conversation_label(c), " Book club ");
  c.display_name.reset();
  c.participants.clear();
  EXPECT_EQ(a.conversation_label(c), "chat123");
  c.chat_identifier.clear();
  // With name, participants and identifier all empty there is nothing left to show, and the label
  // is empty too.
  EXPECT_EQ(a.conversation_label(c), "");
}

TEST(Labels, ReactionKindLabel) {
  struct Case {
    ReactionKind kind;
    const char* label;
  } cases[] = {
      {ReactionKind::of(ReactionKind::Love), "Loved"},
      {ReactionKind::of(ReactionKind::Like), "Liked"},
      {ReactionKind::of(ReactionKind::Dislike), "Disliked"},
      {ReactionKind::of(ReactionKind::Laugh), "Laughed at"},
      {ReactionKind::of(ReactionKind::Emphasis), "Emphasized"},
      {ReactionKind::of(ReactionKind::Question), "Questioned"},
      {ReactionKind::of_emoji("\xF0\x9F\x91\x8D"), "Reacted \xF0\x9F\x91\x8D to"},
      {ReactionKind::of(ReactionKind::Sticker), "Reacted with a sticker to"},
      {ReactionKind::unknown(2009), "Reacted (type 2009) to"},
      {ReactionKind::unknown(-1), "Reacted (type -1) to"},
  };
  // The two unknown kinds check that the raw number reaches the text, negative numbers included.
  for (const auto& c : cases) EXPECT_EQ(c.kind.label(), c.label);
}

TEST(Labels, TransportFromService) {
  struct Case {
    std::optional<std::string> service;
    Transport::Value want;
  } cases[] = {
      {std::nullopt, Transport::Unknown},   {" iMessage\n", Transport::iMessage},
      {"imessage", Transport::Unknown},     {"SMS", Transport::SMS},
      {"sms", Transport::Unknown},          {"RCS", Transport::RCS},
      {"rcs", Transport::RCS},              {"Rcs", Transport::Unknown},
      {"iMessageLite", Transport::Satellite}, {"iMessage Lite", Transport::Unknown},
      {"", Transport::Unknown},
  };
  for (const auto& c : cases) {
    // The streamed text names the failing service, with a marker of its own for an absent one,
    // since an empty service is a separate case.
    EXPECT_EQ(Transport::from_service(c.service).value, c.want) << c.service.value_or("<absent>");
  }
  EXPECT_EQ(Transport(Transport::Satellite).name(), "Satellite");
}

TEST(Labels, AttachmentDisplayName) {
  struct Case {
    std::optional<std::string> transfer_name, filename;
    const char* want;
  } cases[] = {
      {std::nullopt, "~/Library/Messages/Attachments/ab/11/GUID/IMG_0001.HEIC", "IMG_0001.HEIC"},
      {" photo.jpg ", "~/x/y.jpg", " photo.jpg "},
      {"   ", "~/x/y.jpg", "y.jpg"},
      {std::nullopt, "a/b/", "b"},
      {std::nullopt, "plain", "plain"},
      {std::nullopt, "//", "unnamed attachment 17"},
      {std::nullopt, "", "unnamed attachment 17"},
      {std::nullopt, std::nullopt, "unnamed attachment 17"},
  };
  for (const auto& c : cases) {
    Attachment att;
    // Id 17 is what the last three cases expect in the fallback text, so the two must change
    // together.
    att.id = AttachmentId(17);
    att.transfer_name = c.transfer_name;
    att.filename = c.filename;
    EXPECT_EQ(att.display_name(), c.want);
  }
}
