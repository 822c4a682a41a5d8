// Language, region and script codes.
#include "lanyx_library/text/lang.hpp"

namespace lanyx_library::text {

// Codes of three letters never reach the list, so they come out left to right. The comparison is
// exact and the list is lower case, which fits the codes parse_lang builds: "AR" is stored as "ar"
// and gives RTL.
layout::Dir Lang::dir() const {
  if (len != 2) return layout::Dir::LTR;
  for (std::string_view rtl : {"ar", "dv", "fa", "he", "ks", "pa", "ps", "sd", "ug", "ur", "yi"})
    if (as_str() == rtl) return layout::Dir::RTL;
  return layout::Dir::LTR;
}

std::string Locale::rfc_3066() const {
  std::string out(lang.as_str());
  if (region) {
    out += '-';
    out += region->as_str();
  }
  return out;
}

}  // namespace lanyx_library::text

namespace lanyx_library::text::lang {

namespace {
bool ascii(std::string_view s) {
  for (char c : s)
    if (uint8_t(c) >= 0x80) return false;
  return true;
}
uint8_t lower(uint8_t c) { return c >= 'A' && c <= 'Z' ? uint8_t(c - 'A' + 'a') : c; }
uint8_t upper(uint8_t c) { return c >= 'a' && c <= 'z' ? uint8_t(c - 'a' + 'A') : c; }
}  // namespace

std::optional<Lang> parse_lang(std::string_view s) {
  if ((s.size() != 2 && s.size() != 3) || !ascii(s)) return std::nullopt;
  Lang l;
  // The spaces pad a two-letter code, so "EN" becomes {'e', 'n', ' '} with len 2. lower leaves the
  // padding alone.
  l.code = {' ', ' ', ' '};
  for (size_t i = 0; i < s.size(); ++i) l.code[i] = uint8_t(s[i]);
  for (uint8_t& c : l.code) c = lower(c);
  l.len = uint8_t(s.size());
  return l;
}

std::optional<Region> parse_region(std::string_view s) {
  // The size counts bytes, and only ASCII is checked, not that the bytes are letters: "419" fails
  // on length, while "d1" passes as "D1".
  if (s.size() != 2 || !ascii(s)) return std::nullopt;
  return Region{{upper(uint8_t(s[0])), upper(uint8_t(s[1]))}};
}

std::optional<WritingScript> parse_script(std::string_view s) {
  if ((s.size() != 3 && s.size() != 4) || !ascii(s)) return std::nullopt;
  WritingScript w;
  // Script codes are kept in lower case, so "Latn" and "LATN" both give "latn".
  for (size_t i = 0; i < s.size(); ++i) w.code[i] = lower(uint8_t(s[i]));
  w.len = uint8_t(s.size());
  return w;
}

}  // namespace lanyx_library::text::lang
