/*
 * Counts how often texts occur and decides which texts may serve as a key. `guarded` lets through
 * only what looks like a technical identifier; all else shares the one withheld mark.
 */
#include "cv_messages/observe.hpp"

namespace cv_messages::observe {

void count(std::map<std::string, uint64_t>& counts, std::string key) {
  auto it = counts.find(key);
  if (it == counts.end()) it = counts.emplace(std::move(key), 0).first;
  ++it->second;
}

namespace {

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The caller must make sure that 36 characters follow `start`.
bool uuid_at(std::string_view s, size_t start) {
  for (size_t k = 0; k < 36; ++k) {
    char c = s[start + k];
    bool dash = k == 8 || k == 13 || k == 18 || k == 23;
    if (dash ? c != '-' : !is_hex(c)) return false;
  }
  return true;
}

// At least one letter is required, so "+12345" is withheld although each of its characters is
// permitted.
bool identifier_like(std::string_view s) {
  if (s.empty() || s.size() > 200) return false;
  bool letter = false;
  for (char c : s) {
    if (is_letter(c)) {
      letter = true;
    } else if (!is_digit(c) && c != '.' && c != '_' && c != '-' && c != ':' && c != '/' &&
               c != '+') {
      return false;
    }
  }
  if (!letter) return false;
  // A UUID at any position withholds the whole value, even behind a prefix.
  for (size_t start = 0; start + 36 <= s.size(); ++start)
    if (uuid_at(s, start)) return false;
  return true;
}

}  // namespace

std::string guarded(std::string_view value) {
  return identifier_like(value) ? std::string(value) : std::string(kWithheld);
}

}  // namespace cv_messages::observe
