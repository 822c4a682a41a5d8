/*
 * Builds a fixed archive of one group conversation with Hebrew, Arabic and mixed-direction texts,
 * plus a reply, an edited message and an attachment that was not downloaded. The builder hands out
 * references that are filled in after later builder calls, and build runs last.
 */
#include "cv_testkit/right_to_left.hpp"

#include <iterator>

#include "cv_testkit/archive_builder.hpp"

namespace cv_testkit {

std::string RightToLeftTexts::long_hebrew_word() {
  static const char* const kLetters[] = {"א", "ב", "ג", "ד", "ה", "ו", "ז", "ח", "ט", "י", "כ",
                                         "ל", "מ", "נ", "ס", "ע", "פ", "צ", "ק", "ר", "ש", "ת"};
  std::string word;
  // The 22 letters repeat until there are 120: five full rounds and the first ten again, with no
  // space to break at.
  for (size_t i = 0; i < 120; ++i) word += kLetters[i % std::size(kLetters)];
  return word;
}

cv_model::Archive right_to_left_archive() {
  using T = RightToLeftTexts;
  ArchiveBuilder b;
  b.handle(1, T::kHebrewAddress, std::string(T::kHebrewName));
  b.handle(2, T::kArabicAddress, std::string(T::kArabicName));
  b.handle(3, "+15550003", std::string("Ann Example"));
  auto& c = b.conversation(10, std::string(T::kGroupName), {1, 2, 3});
  c.is_group = true;
  c.service_name = "iMessage";
  unsigned minute = 0;
  auto next = [&](int64_t id, int64_t from, std::string text) -> cv_model::Message& {
    // Each call moves one minute on, so 100 is at 9:00 and 108 at 9:08. A from of 0 leaves the
    // sender untouched.
    auto& m = b.message(id, 10, utc(2025, 3, 3, 9, minute++, 0), std::move(text));
    if (from != 0) {
      m.sender = cv_model::Sender::of_handle(cv_model::HandleId(from));
      m.incoming = true;
    }
    return m;
  };
  next(100, 1, T::kHebrewBody);
  next(101, 2, T::kArabicBody);
  next(102, 1, T::kNiqqudBody);
  next(103, 0, T::kMixedEnglishFirst);
  next(104, 1, T::kMixedHebrewFirst);
  next(105, 1, T::long_hebrew_word());
  auto& reply = next(106, 2, T::kReplyBody);
  reply.reply = cv_model::ReplyLink{"m100", std::nullopt, cv_model::MessageId(100)};
  auto& edited = next(107, 1, T::kEditedBody);
  edited.edited = stamp(utc(2025, 3, 3, 9, 30, 0));
  edited.edits.push_back({{}, utc(2025, 3, 3, 9, 7, 0), std::string(T::kEarlierVersion)});
  edited.edits.push_back({{}, utc(2025, 3, 3, 9, 8, 0), std::string(T::kSecondVersion)});
  auto& file = next(108, 3, "");
  auto& a = b.attachment(1, cv_model::FileStatus::NotDownloaded, std::string(T::kOverrideName));
  a.total_bytes = 5000;
  file.attachments.push_back(a.id);
  // Has to match the number of next calls above.
  c.message_count = 9;
  b.base().source.snapshot_taken_at = utc(2025, 3, 4);
  return b.build();
}

}  // namespace cv_testkit
