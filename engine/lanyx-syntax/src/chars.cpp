/*
 * Decodes UTF-8, finds character boundaries, classifies characters, and splits text into lines and
 * grapheme clusters. The higher functions build on decode_at(), which turns each malformed byte
 * into U+FFFD of length 1, so that loops move forward on any input. Most classifiers answer ASCII
 * directly and ask ICU for the rest. Grapheme clusters come from an ICU iterator kept per thread.
 * Positions are byte offsets throughout.
 */
#include "lanyx_syntax/chars.hpp"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utext.h>

#include <memory>

namespace lanyx_syntax {

// Needs pos < s.size(), as the first byte is read without a check.
Decoded decode_at(std::string_view s, size_t pos) {
  auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char c0 = b(pos);
  if (c0 < 0x80) return {c0, 1};
  size_t len;
  char32_t cp;
  char32_t min;
  // C0 and C1 could only start overlong forms, and lead bytes above F4 would exceed U+10FFFF, so
  // both fall through to the replacement. The minimum catches the remaining overlong forms, such
  // as E0 80 80.
  if (c0 >= 0xC2 && c0 <= 0xDF) { len = 2; cp = c0 & 0x1F; min = 0x80; }
  else if (c0 >= 0xE0 && c0 <= 0xEF) { len = 3; cp = c0 & 0x0F; min = 0x800; }
  else if (c0 >= 0xF0 && c0 <= 0xF4) { len = 4; cp = c0 & 0x07; min = 0x10000; }
  else return {0xFFFD, 1};
  if (pos + len > s.size()) return {0xFFFD, 1};
  for (size_t i = 1; i < len; i++) {
    unsigned char ci = b(pos + i);
    if ((ci & 0xC0) != 0x80) return {0xFFFD, 1};
    cp = (cp << 6) | (ci & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0xFFFD, 1};
  return {cp, len};
}

// Looks back at most three bytes for a lead byte whose valid sequence reaches past pos. For C3 A9
// and pos 1, the lead is one byte back and has length 2, so the result is 0. A stray continuation
// byte counts as its own character, so its position is kept.
size_t floor_char_boundary(std::string_view s, size_t pos) {
  if (pos >= s.size()) return s.size();
  for (size_t k = 1; k <= 3 && k <= pos; k++) {
    unsigned char c = static_cast<unsigned char>(s[pos - k]);
    if ((c & 0xC0) != 0x80) {
      if (decode_at(s, pos - k).len > k) return pos - k;
      break;
    }
  }
  return pos;
}

bool is_char_boundary(std::string_view s, size_t pos) {
  return pos <= s.size() && floor_char_boundary(s, pos) == pos;
}

// Needs pos > 0, because the search starts at pos - 1.
Decoded decode_before(std::string_view s, size_t pos) {
  size_t start = floor_char_boundary(s, pos - 1);
  Decoded d = decode_at(s, start);
  // If pos cuts through a character, the decoded length does not end there, and a single
  // replacement byte is reported instead.
  if (start + d.len != pos) return {0xFFFD, 1};
  return d;
}

bool is_whitespace(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  return u_hasBinaryProperty(UChar32(c), UCHAR_WHITE_SPACE);
}
bool is_alphabetic(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return u_hasBinaryProperty(UChar32(c), UCHAR_ALPHABETIC);
}
bool is_numeric(char32_t c) {
  if (c < 0x80) return c >= '0' && c <= '9';
  auto cat = u_charType(UChar32(c));
  return cat == U_DECIMAL_DIGIT_NUMBER || cat == U_LETTER_NUMBER || cat == U_OTHER_NUMBER;
}
bool is_alphanumeric(char32_t c) { return is_alphabetic(c) || is_numeric(c); }
bool is_xid_start(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return u_hasBinaryProperty(UChar32(c), UCHAR_XID_START);
}
bool is_xid_continue(char32_t c) {
  if (c < 0x80)
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  return u_hasBinaryProperty(UChar32(c), UCHAR_XID_CONTINUE);
}
bool is_id_start(char32_t c) { return is_xid_start(c) || c == '_'; }
bool is_id_continue(char32_t c) { return is_xid_continue(c) || c == '_' || c == '-'; }
bool is_math_id_start(char32_t c) { return is_xid_start(c); }
// Underscore is excluded although XID_Continue contains it, because `_` introduces a subscript in
// math. Hyphens are not accepted either, unlike in is_id_continue().
bool is_math_id_continue(char32_t c) { return is_xid_continue(c) && c != '_'; }
bool is_valid_in_label_literal(char32_t c) { return is_id_continue(c) || c == ':' || c == '.'; }

// Letters of the Han, Hiragana, Katakana and Hangul scripts are alphanumeric but do not count as
// word characters here.
bool is_word_char(char32_t c) {
  if (!is_alphanumeric(c)) return false;
  if (c < 0x80) return true;
  UErrorCode err = U_ZERO_ERROR;
  UScriptCode script = uscript_getScript(UChar32(c), &err);
  return !(script == USCRIPT_HAN || script == USCRIPT_HIRAGANA || script == USCRIPT_KATAKANA ||
           script == USCRIPT_HANGUL);
}

// Invalid bytes decode to U+FFFD, which is no identifier character, so malformed text is rejected
// too.
bool is_ident(std::string_view text) {
  if (text.empty()) return false;
  Decoded first = decode_at(text, 0);
  if (!is_id_start(first.c)) return false;
  for (size_t i = first.len; i < text.size();) {
    Decoded d = decode_at(text, i);
    if (!is_id_continue(d.c)) return false;
    i += d.len;
  }
  return true;
}

// Always returns at least one line, and a final line break adds an empty one: "a\r\nb\n" gives a,
// b and an empty view. The views point into the text, which must outlive them.
std::vector<std::string_view> split_newlines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  size_t i = 0;
  while (i < text.size()) {
    Decoded d = decode_at(text, i);
    if (is_newline(d.c)) {
      lines.push_back(text.substr(start, i - start));
      i += d.len;
      // CR LF counts as one break, otherwise an empty line would appear between the two.
      if (d.c == '\r' && i < text.size() && text[i] == '\n') i++;
      start = i;
    } else {
      i += d.len;
    }
  }
  lines.push_back(text.substr(start));
  return lines;
}

namespace {

// One character break iterator per thread; ICU iterators are not shareable.
icu::BreakIterator* grapheme_iterator() {
  thread_local std::unique_ptr<icu::BreakIterator> it = [] {
    UErrorCode err = U_ZERO_ERROR;
    return std::unique_ptr<icu::BreakIterator>(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), err));
  }();
  return it.get();
}

}  // namespace

size_t first_grapheme_len(std::string_view text) {
  if (text.empty()) return 0;
  // Two ASCII characters never form one cluster, but for CR LF: the common
  // case needs no break iterator.
  auto b0 = static_cast<unsigned char>(text[0]);
  if (b0 < 0x80 && text.size() > 1 && static_cast<unsigned char>(text[1]) < 0x80)
    return b0 == '\r' && text[1] == '\n' ? 2 : 1;
  size_t first = decode_at(text, 0).len;
  if (first == text.size()) return first;
  // Only the next few characters can join the first cluster in practice, but
  // emoji sequences may be long: hand ICU the whole text and ask for one break.
  icu::BreakIterator* it = grapheme_iterator();
  // Each ICU failure falls back to the first decoded character, so the result for non-empty text
  // is at least 1.
  if (!it) return first;
  UErrorCode err = U_ZERO_ERROR;
  UText* ut = utext_openUTF8(nullptr, text.data(), int64_t(text.size()), &err);
  if (U_FAILURE(err)) return first;
  it->setText(ut, err);
  // For UTF-8 text ICU reports native offsets, so the break is already a byte count.
  int32_t next = U_SUCCESS(err) ? it->following(0) : -1;
  utext_close(ut);
  if (next <= 0) return first;
  // Keep the cut on a boundary of our own decoding (invalid bytes).
  size_t cut = floor_char_boundary(text, size_t(next));
  return cut == 0 ? first : cut;
}

bool is_single_grapheme(std::string_view text) {
  return !text.empty() && first_grapheme_len(text) == text.size();
}

}  // namespace lanyx_syntax
