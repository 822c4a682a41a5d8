/*
 * Turns raw text, names, times and message kinds into short wording for display. Text cleaning
 * goes through code points: one_line decodes UTF-8, drops or folds characters and encodes the
 * result again, with broken input replaced instead of reported. The date labels build on
 * month_year, which shows an instant in a named zone and falls back to UTC for an unknown one.
 * Nothing here keeps state between calls.
 */
#include "corvane_app/words.hpp"

#include <date/date.h>
#include <date/tz.h>
#include <fmt/format.h>

#include <chrono>

#include "cv_model/archive.hpp"

namespace corvane_app::words {

namespace {

// Marks and isolates that reorder text without showing anything; a name that
// carries them could make the line around it read backwards.
bool is_direction_control(char32_t c) {
  return c == 0x200E || c == 0x200F || c == 0x061C || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

// locate_zone throws for a name it doesn't know, and the catch turns that into UTC. The pointer
// belongs to the date library's zone database and must not be freed.
const date::time_zone* zone_or_utc(std::string_view name) {
  try {
    return date::locate_zone(name);
  } catch (const std::exception&) {
    return date::locate_zone("UTC");
  }
}

}  // namespace

// Strict decoding that never fails: each broken sequence gives one U+FFFD. The bytes E2 82 AC give
// 0x2, then 0x82, then 0x20AC, the euro sign.
std::u32string decode_utf8(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    int len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    // C0, C1 and anything above F4 can't start a valid sequence, so they leave len at 0 and are
    // treated as broken, as is a stray continuation byte.
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2, cp = b & 0x1F, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3, cp = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4, cp = b & 0x07, min = 0x10000;
    }
    // Checked before the loop reads ahead, so a sequence cut off at the end of the text is never
    // read past its last byte.
    bool ok = len > 0 && i + len <= s.size();
    for (int k = 1; ok && k < len; ++k) {
      unsigned char c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (c & 0x3F);
    }
    // min catches overlong forms: E0 80 80 has the right shape but decodes to 0, below 0x800.
    // Surrogates and values past U+10FFFF are refused as well.
    if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    if (!ok) {
      out.push_back(0xFFFD);
      // Moves past the lead byte alone, so a valid character after a broken start survives: E2 82
      // 41 gives U+FFFD and then "A".
      ++i;
      // Skip the continuation bytes of the broken sequence as one character.
      while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
      continue;
    }
    out.push_back(cp);
    i += len;
  }
  return out;
}

std::string encode_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    // Surrogates and values beyond Unicode have no UTF-8 form; replacing them keeps the output
    // valid for any input.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// The code points Unicode gives the White_Space property, written out so the result doesn't depend
// on the locale.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::u32string trim(std::u32string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && is_white_space(text[b])) ++b;
  while (e > b && is_white_space(text[e - 1])) --e;
  return std::u32string(text.substr(b, e - b));
}

// Makes text fit on one line: controls count as blanks, each run of blanks shrinks to one space,
// and both ends are trimmed. "  Ann\n\tLee " becomes "Ann Lee".
std::string one_line(std::string_view text) {
  std::u32string out;
  bool pending_space = false;
  for (char32_t c : decode_utf8(text)) {
    if (is_direction_control(c)) continue;
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) c = U' ';
    if (is_white_space(c)) {
      // A space is only noted here and written once a visible character follows, which drops
      // trailing blanks; the empty check drops leading ones.
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) out.push_back(U' ');
    pending_space = false;
    out.push_back(c);
  }
  return encode_utf8(out);
}

// Two names give "A and B", three "A, B and C", four "A, B, C and 1 other", and five "A, B, C and
// 2 others".
std::string name_list(const std::vector<std::string>& names) {
  if (names.empty()) return {};
  if (names.size() == 1) return names[0];
  if (names.size() <= 3) {
    std::string head = names[0];
    for (size_t i = 1; i + 1 < names.size(); ++i) head += ", " + names[i];
    return fmt::format("{} and {}", head, names.back());
  }
  std::string head = names[0] + ", " + names[1] + ", " + names[2];
  size_t rest = names.size() - 3;
  std::string others = rest == 1 ? std::string("1 other") : fmt::format("{} others", rest);
  return fmt::format("{} and {}", head, others);
}

std::string rfc3339(const cv_core::UtcInstant& time) {
  return time.rfc3339(cv_core::UtcInstant::Fraction::None);
}

// The zone can change the month: 2024-01-01 02:00 UTC is still "Dec 2023" in New York.
std::string month_year(const cv_core::UtcInstant& time, std::string_view zone) {
  using namespace std::chrono;
  sys_seconds at{seconds(time.unix_seconds())};
  auto local = zone_or_utc(zone)->to_local(at);
  return date::format("%b %Y", local);
}

std::string range_label(const std::optional<cv_core::UtcInstant>& from,
                        const std::optional<cv_core::UtcInstant>& to, std::string_view zone) {
  if (!from && !to) return "Dates unknown";
  if (!from || !to) return month_year(from ? *from : *to, zone);
  // The ends may arrive in either order and are put in time order first. They are compared again
  // as labels below, so two dates in the same month show it once.
  const auto& earlier = *to < *from ? *to : *from;
  const auto& later = *to < *from ? *from : *to;
  std::string a = month_year(earlier, zone);
  std::string b = month_year(later, zone);
  if (a == b) return a;
  return fmt::format("{} \u2013 {}", a, b);
}

std::optional<std::string> other_label(const cv_model::MessageKind& kind) {
  using K = cv_model::MessageKind;
  switch (kind.tag) {
    case K::Sticker:
      return "Sticker";
    case K::AppMessage: {
      static const std::pair<const char*, const char*> kApps[] = {
          {"URLBalloonProvider", "Link preview"},
          {"PeerPaymentMessagesExtension", "Apple Pay message"},
          {"FindMy", "Find My message"},
          {"Handwriting", "Handwritten message"},
          {"DigitalTouch", "Digital Touch message"},
          {"PhotosMessagesApp", "Photos message"},
      };
      // The first needle found anywhere in the text wins, so a more specific one has to stand
      // before one it contains.
      for (const auto& [needle, label] : kApps)
        if (kind.text.find(needle) != std::string::npos) return label;
      return "App message";
    }
    case K::Audio:
      return "Audio message";
    case K::Location:
      return "Location";
    case K::Unknown:
      return "A message Corvane can't show yet";
    // These kinds get no label; the empty result tells the caller so.
    case K::Text:
    case K::Reaction:
    case K::GroupEvent:
      break;
  }
  return std::nullopt;
}

}  // namespace corvane_app::words
