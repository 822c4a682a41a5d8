#include "cv_model/text.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace cv_model::text {

namespace {

// Decodes one character at `i`; invalid bytes come back as a negative value,
// which no white-space test accepts.
UChar32 next(std::string_view s, size_t& i) {
  UChar32 c;
  int32_t pos = static_cast<int32_t>(i);
  U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), pos, static_cast<int32_t>(s.size()), c);
  i = static_cast<size_t>(pos);
  return c;
}

bool white(UChar32 c) { return c >= 0 && u_isUWhiteSpace(c); }

}  // namespace

bool is_blank(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    if (!white(next(s, i))) return false;
  }
  return true;
}

std::string_view trim(std::string_view s) {
  size_t begin = 0;
  while (begin < s.size()) {
    size_t j = begin;
    if (!white(next(s, j))) break;
    begin = j;
  }
  size_t end = begin;
  for (size_t i = begin; i < s.size();) {
    if (!white(next(s, i))) end = i;
  }
  return s.substr(begin, end - begin);
}

std::optional<std::string> non_blank(std::string_view s) {
  if (is_blank(s)) return std::nullopt;
  return std::string(s);
}

}  // namespace cv_model::text
