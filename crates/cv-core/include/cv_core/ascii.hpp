// ASCII case folding, for names and texts that are matched without regard to
// the case of A-Z only (SQLite's table and column names, error texts).
#pragma once

#include <string>
#include <string_view>

namespace cv_core::ascii {

inline char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lower(c);
  return out;
}

inline bool iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// True when `needle`, in any case of A-Z, stands somewhere in `haystack`.
inline bool icontains(std::string_view haystack, std::string_view needle) {
  return lowered(haystack).find(lowered(needle)) != std::string::npos;
}

}  // namespace cv_core::ascii
