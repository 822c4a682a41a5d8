/*
 * Makes the text cell of a message by replacing each U+FFFC placeholder with a bracketed
 * description of its attachment. The text is decoded into characters that keep both byte offsets,
 * for copying, and UTF-16 positions, for matching the attribute runs. Guids found through the runs
 * claim attachments first, then the leftover ids fill the other placeholders in order. The same
 * decoder serves the repair of invalid UTF-8.
 */
#include "cv_export_csv/text.hpp"

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace cv_export_csv {

namespace {

constexpr char32_t kObjectReplacement = 0xFFFC;
constexpr char32_t kInvalid = 0xFFFFFFFF;

struct Char {
  size_t begin;    // byte offset in the text
  size_t end;      // one past its last byte
  char32_t cp;     // kInvalid for an invalid sequence
  uint64_t utf16;  // position in UTF-16 code units
};

// U8_NEXT reports an ill-formed sequence as a negative value; it becomes one kInvalid entry and
// counts as one UTF-16 unit. A character above U+FFFF counts as two, so after a leading emoji the
// next position is 2.
std::vector<Char> decode(std::string_view s) {
  std::vector<Char> out;
  uint64_t utf16 = 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
  const auto length = static_cast<int32_t>(s.size());
  for (int32_t i = 0; i < length;) {
    int32_t begin = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    char32_t cp = c < 0 ? kInvalid : static_cast<char32_t>(c);
    out.push_back({static_cast<size_t>(begin), static_cast<size_t>(i), cp, utf16});
    utf16 += (c > 0xFFFF) ? 2 : 1;
  }
  return out;
}

bool white(char32_t cp) { return cp != kInvalid && u_isUWhiteSpace(static_cast<UChar32>(cp)); }

// After one of these no space is put before a description, so "(" stays tight against it.
bool opening_mark(char32_t cp) {
  switch (cp) {
    case U'"':
    case U'\'':
    case U'(':
    case U'[':
    case U'{':
    case 0x2018:
    case 0x201C:
      return true;
    default:
      return false;
  }
}

// Before one of these no space is put after a description. Straight quotes are in both sets
// because they open and close alike.
bool closing_mark(char32_t cp) {
  switch (cp) {
    case U'!':
    case U'"':
    case U'\'':
    case U')':
    case U',':
    case U'.':
    case U':':
    case U';':
    case U'?':
    case U']':
    case U'}':
    case 0x2019:
    case 0x201D:
    case 0x2026:
      return true;
    default:
      return false;
  }
}

// No id means that the message had no attachment left for this placeholder. An id without an
// archive row is shown by its number, since there is no name to show.
std::string describe(const cv_model::Archive& archive, std::optional<cv_model::AttachmentId> id) {
  if (!id) return "[attachment not recorded]";
  auto it = archive.attachments.find(*id);
  if (it == archive.attachments.end())
    return fmt::format("[attachment missing: attachment {}]", id->value);
  const auto& att = it->second;
  switch (att.status) {
    case cv_model::FileStatus::Missing:
      return fmt::format("[attachment missing: {}]", att.display_name());
    case cv_model::FileStatus::NotDownloaded:
      return fmt::format("[attachment not downloaded: {}]", att.display_name());
    case cv_model::FileStatus::Present:
    case cv_model::FileStatus::Unknown:
      break;
  }
  return fmt::format("[attachment: {}]", att.display_name());
}

// The guid of the first attachment-carrying run that covers UTF-16 position
// `p` (an empty run still covers its start).
const std::string* run_guid(const cv_model::Body& body, uint64_t p) {
  for (const auto& run : body.runs) {
    uint64_t end = run.start + std::max<uint64_t>(run.length, 1);
    if (run.start <= p && p < end && run.file_transfer_guid) return &*run.file_transfer_guid;
  }
  return nullptr;
}

}  // namespace

void append_utf8(std::string& out, char32_t cp) {
  // Surrogates and values past U+10FFFF have no UTF-8 form and become U+FFFD. U+1F600 takes the
  // last branch below and gives F0 9F 98 80.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Valid sequences are copied byte for byte; each ill-formed one, such as a cut-off E2 82, becomes
// a single U+FFFD.
std::string valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const Char& c : decode(bytes)) {
    if (c.cp == kInvalid) {
      append_utf8(out, 0xFFFD);
    } else {
      out.append(bytes.substr(c.begin, c.end - c.begin));
    }
  }
  return out;
}

std::string text_cell(const cv_model::Archive& archive, const cv_model::Message& message) {
  if (!message.body.text) return {};
  const std::string& text = *message.body.text;
  // Without a placeholder the text goes out as it stands, invalid bytes included.
  if (text.find("\xEF\xBF\xBC") == std::string::npos) return text;

  std::vector<Char> chars = decode(text);
  const auto& ids = message.attachments;

  // 1. Placeholders whose attribute run names an attachment guid.
  std::vector<std::optional<cv_model::AttachmentId>> placeholders;
  for (const Char& c : chars) {
    if (c.cp != kObjectReplacement) continue;
    std::optional<cv_model::AttachmentId> found;
    const std::string* guid = run_guid(message.body, c.utf16);
    if (guid && !ids.empty() && !archive.attachments.empty()) {
      for (const auto& id : ids) {
        auto it = archive.attachments.find(id);
        if (it != archive.attachments.end() && it->second.guid == *guid) {
          found = id;
          break;
        }
      }
    }
    placeholders.push_back(found);
  }

  // 2. The others take, in text order, the message's ids that no guid claimed.
  std::vector<cv_model::AttachmentId> claimed;
  for (const auto& p : placeholders)
    if (p) claimed.push_back(*p);
  auto next = ids.begin();
  for (auto& p : placeholders) {
    if (p) continue;
    // With ids 2 and 3 and the second placeholder holding 2 by guid, the first placeholder skips 2
    // here and takes 3.
    while (next != ids.end() && std::find(claimed.begin(), claimed.end(), *next) != claimed.end())
      ++next;
    if (next == ids.end()) break;
    p = *next++;
  }

  // 3. Rebuild, with a space between a placeholder and an adjoining word.
  std::string out;
  out.reserve(text.size() + 32 * placeholders.size());
  std::optional<char32_t> last;  // the last character written
  size_t index = 0;
  for (size_t i = 0; i < chars.size(); ++i) {
    const Char& c = chars[i];
    if (c.cp != kObjectReplacement) {
      out.append(text, c.begin, c.end - c.begin);
      last = c.cp;
      continue;
    }
    // A preceding description counts as "]", so two placeholders in a row get a space between
    // them.
    if (last && !white(*last) && !opening_mark(*last)) out += ' ';
    // `index` moves once per U+FFFC, in the same text order in which the list was filled, so each
    // placeholder meets its own entry.
    out += describe(archive, placeholders[index++]);
    last = U']';
    if (i + 1 < chars.size()) {
      char32_t after = chars[i + 1].cp;
      // A following placeholder is left out here because it adds its own leading space.
      if (after != kObjectReplacement && !white(after) && !closing_mark(after)) {
        out += ' ';
        last = U' ';
      }
    }
  }
  return out;
}

}  // namespace cv_export_csv
