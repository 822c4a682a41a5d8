/*
 * Settles which conversations an export covers and how a path is shown to the user. Both the
 * report and the error messages rely on it: an empty choice of conversations stands for all of
 * them, and a shown path has its home folder shortened to ~/ and its unsafe characters replaced.
 */
#include "cv_export_package/selection.hpp"

#include <cstdlib>

#include "cv_export_csv/text.hpp"

namespace cv_export_package {

std::vector<cv_model::ConversationId> effective_conversations(const cv_model::Archive& archive,
                                                              const ExportSelection& selection) {
  // A chosen list is returned as it stands: ids are not looked up in the archive and duplicates
  // stay.
  if (!selection.conversations.empty()) return selection.conversations;
  std::vector<cv_model::ConversationId> all;
  all.reserve(archive.conversations.size());
  for (const auto& [id, conversation] : archive.conversations) all.push_back(id);
  return all;
}

namespace {

// Control characters could break a line or drive a terminal; the others are direction marks that
// can make a path read in a different order.
bool unsafe_for_display(char32_t cp) {
  return cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F) || cp == 0x061C || cp == 0x200E || cp == 0x200F ||
         (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

// Decodes valid UTF-8 (as `valid_utf8` leaves it) one code point at a time.
char32_t next_code_point(std::string_view s, size_t& i) {
  auto b = static_cast<unsigned char>(s[i]);
  // The lead byte gives the length: C3 A9 has length 2, and (0x03 << 6) | 0x29 yields U+00E9.
  int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (int k = 1; k < len && i + k < s.size(); ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
  i += len;
  return cp;
}

}  // namespace

std::string shown(const std::filesystem::path& path) {
  const char* home = std::getenv("HOME");
  return shown(path, home ? std::optional<std::string_view>(home) : std::nullopt);
}

std::string shown(const std::filesystem::path& path, std::optional<std::string_view> home) {
  const std::string& full = path.native();
  std::string text = full;
  if (home && !home->empty()) {
    std::string_view h = *home;
    while (h.size() > 1 && h.back() == '/') h.remove_suffix(1);
    // With the root as home the prefix becomes empty, so /etc/hosts turns into ~/etc/hosts.
    if (h == "/") h = {};
    std::string_view p = full;
    if (p == h) {
      text = "~/";
    } else if (p.size() > h.size() && p.substr(0, h.size()) == h && p[h.size()] == '/') {
      // The slash checked above keeps /home/anna2 from matching the home /home/anna.
      std::string_view rest = p.substr(h.size());
      while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
      text = "~/" + std::string(rest);
    }
  }
  std::string valid = cv_export_csv::valid_utf8(text);
  std::string out;
  out.reserve(valid.size());
  for (size_t i = 0; i < valid.size();) {
    size_t begin = i;
    char32_t cp = next_code_point(valid, i);
    if (unsafe_for_display(cp)) {
      cv_export_csv::append_utf8(out, 0xFFFD);
    } else {
      out.append(valid, begin, i - begin);
    }
  }
  return out;
}

}  // namespace cv_export_package
