// An archive written in Hebrew and Arabic as much as in English, for tests
// of how the transcript sets right-to-left text: contacts with Hebrew and
// Arabic names beside their phone numbers, bodies with niqqud and harakat,
// bodies that mix both directions, one 120-letter Hebrew word, a reply that
// quotes Hebrew, a message edited twice in Hebrew and an attachment whose name
// holds a right-to-left override.
#pragma once

#include <string>

#include "cv_model/archive.hpp"

namespace cv_testkit {

// The texts the archive holds, for tests that look for them.
struct RightToLeftTexts {
  static constexpr const char* kHebrewName = "דנה כהן";
  static constexpr const char* kHebrewAddress = "+972501234567";
  static constexpr const char* kArabicName = "محمد علي";
  static constexpr const char* kArabicAddress = "+966501234567";
  static constexpr const char* kGroupName = "ועד הבית";
  static constexpr const char* kHebrewBody = "שלום! מה שלומך היום?";
  static constexpr const char* kNiqqudBody = "שָׁלוֹם עֲלֵיכֶם";
  static constexpr const char* kArabicBody = "مَرْحَبًا بِكُمْ يا أصدقاء.";
  static constexpr const char* kMixedHebrewFirst = "נפגש ב-Starbucks at 5pm.";
  static constexpr const char* kMixedEnglishFirst = "Meeting at five: נפגש בחמש.";
  static constexpr const char* kReplyBody = "כן, אני מגיעה.";
  static constexpr const char* kEditedBody = "נתראה מחר בבוקר.";
  static constexpr const char* kEarlierVersion = "נתראה מחר בערב.";
  static constexpr const char* kSecondVersion = "נתראה מחר בצהריים.";
  static constexpr const char* kOverrideName = "photo\u202Egpj.exe";
  // 120 letters of the Hebrew alphabet in turn, without a space.
  static std::string long_hebrew_word();
};

// Conversation 10, "ועד הבית", with three participants (handles 1 to 3) and
// one message of each kind above, sent on 2025-03-03 from 09:00 UTC on.
cv_model::Archive right_to_left_archive();

}  // namespace cv_testkit
