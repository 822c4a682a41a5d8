/*
 * Implements the text rules on one shared walk over UTF-8, for_each_char, which trimming, the
 * alphabetic test, validation and repair each drive with their own callback. Returning false from
 * the callback ends the walk early. Lower-casing goes through an ICU string instead.
 */
#include "unicode.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace cv_contacts::unicode {

namespace {

// Calls `f(code_point, start, end)` for each character; ill-formed bytes come
// as a negative code point.
template <typename F>
void for_each_char(std::string_view text, F&& f) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const int32_t length = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < length) {
    const int32_t start = i;
    UChar32 c;
    // Moves `i` past the character or the ill-formed sequence, so the loop advances on bad input
    // too.
    U8_NEXT(s, i, length, c);
    if (!f(c, start, i)) return;
  }
}

bool is_white_space(UChar32 c) { return c >= 0 && u_isUWhiteSpace(c); }

}  // namespace

std::string_view trim(std::string_view text) {
  // These start values mean "nothing found" and make blank text come out empty. For " a " they
  // become 1 and 2, which leaves "a".
  size_t begin = text.size();
  size_t end = 0;
  for_each_char(text, [&](UChar32 c, int32_t start, int32_t stop) {
    if (!is_white_space(c)) {
      if (begin == text.size()) begin = static_cast<size_t>(start);
      end = static_cast<size_t>(stop);
    }
    return true;
  });
  if (begin >= end) return {};
  return text.substr(begin, end - begin);
}

bool has_alphabetic(std::string_view text) {
  bool found = false;
  for_each_char(text, [&](UChar32 c, int32_t, int32_t) {
    found = c >= 0 && u_hasBinaryProperty(c, UCHAR_ALPHABETIC);
    return !found;
  });
  return found;
}

std::string lower(std::string_view text) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // The root locale keeps the result independent of the user's language settings.
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

bool is_valid_utf8(std::string_view text) {
  bool valid = true;
  for_each_char(text, [&](UChar32 c, int32_t, int32_t) {
    valid = c >= 0;
    return valid;
  });
  return valid;
}

std::string repair_utf8(std::string_view text) {
  if (is_valid_utf8(text)) return std::string(text);
  std::string out;
  // U+FFFD takes three bytes, so replacing a single bad byte adds two; the spare eight cover four
  // of those.
  out.reserve(text.size() + 8);
  for_each_char(text, [&](UChar32 c, int32_t start, int32_t stop) {
    if (c < 0) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(text.substr(static_cast<size_t>(start), static_cast<size_t>(stop - start)));
    }
    return true;
  });
  return out;
}

}  // namespace cv_contacts::unicode
