// The glyph preflight. Three passes per text: normalise line ends and drop
// object replacement characters; classify each character (invisible, covered
// text, uncovered, emoji sequence); cut long unbroken runs into pieces the
// template can break lines between.
#include <fmt/format.h>

#include "cv_core/utf8.hpp"
#include "cv_export_csv/text.hpp"
#include "cv_export_pdf/glyphs.hpp"

namespace cv_export_pdf::glyphs {

namespace {

constexpr size_t kLongRun = 40;    // a run longer than this is cut
constexpr size_t kChunkSize = 16;  // code points per "w" piece

struct Range {
  char32_t lo, hi;
};

template <size_t N>
bool in(const Range (&ranges)[N], char32_t c) {
  for (const auto& r : ranges) {
    if (c >= r.lo && c <= r.hi) return true;
  }
  return false;
}

// Tab, line feed and Unicode's default-ignorable code points: shown as text,
// never looked up, never counted as missing.
constexpr Range kInvisible[] = {
    {0x0009, 0x000A},   {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x061C, 0x061C}, {0x115F, 0x1160},
    {0x17B4, 0x17B5},   {0x180B, 0x180F},   {0x200B, 0x200F},   {0x202A, 0x202E}, {0x2060, 0x206F},
    {0x3164, 0x3164},   {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFF8},
    {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
};

// The Emoji_Presentation characters of the Basic Multilingual Plane; every
// code point from U+1F000 on counts as well.
constexpr Range kEmojiPresentationBmp[] = {
    {0x231A, 0x231B}, {0x23E9, 0x23EC}, {0x23F0, 0x23F0}, {0x23F3, 0x23F3}, {0x25FD, 0x25FE},
    {0x2614, 0x2615}, {0x2648, 0x2653}, {0x267F, 0x267F}, {0x2693, 0x2693}, {0x26A1, 0x26A1},
    {0x26AA, 0x26AB}, {0x26BD, 0x26BE}, {0x26C4, 0x26C5}, {0x26CE, 0x26CE}, {0x26D4, 0x26D4},
    {0x26EA, 0x26EA}, {0x26F2, 0x26F3}, {0x26F5, 0x26F5}, {0x26FA, 0x26FA}, {0x26FD, 0x26FD},
    {0x2705, 0x2705}, {0x270A, 0x270B}, {0x2728, 0x2728}, {0x274C, 0x274C}, {0x274E, 0x274E},
    {0x2753, 0x2755}, {0x2757, 0x2757}, {0x2795, 0x2797}, {0x27B0, 0x27B0}, {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C}, {0x2B50, 0x2B50}, {0x2B55, 0x2B55},
};

constexpr Range kWhitespace[] = {
    {0x0009, 0x000D}, {0x0020, 0x0020}, {0x0085, 0x0085}, {0x00A0, 0x00A0}, {0x1680, 0x1680},
    {0x2000, 0x200A}, {0x2028, 0x2029}, {0x202F, 0x202F}, {0x205F, 0x205F}, {0x3000, 0x3000},
};

constexpr Range kRightToLeft[] = {
    {0x0590, 0x08FF}, {0xFB1D, 0xFDFF}, {0xFE70, 0xFEFF}, {0x10800, 0x10FFF}, {0x1E800, 0x1EFFF},
};

constexpr Range kCombining[] = {
    {0x0300, 0x036F}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x20D0, 0x20FF}, {0xFE20, 0xFE2F},
};

constexpr char32_t kZwj = 0x200D;
constexpr char32_t kTextSelector = 0xFE0E;
constexpr char32_t kEmojiSelector = 0xFE0F;
constexpr char32_t kKeycap = 0x20E3;
constexpr char32_t kObject = 0xFFFC;

bool invisible(char32_t c) { return in(kInvisible, c); }
bool emoji_presentation(char32_t c) { return c >= 0x1F000 || in(kEmojiPresentationBmp, c); }
bool regional_indicator(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }
bool skin_tone(char32_t c) { return c >= 0x1F3FB && c <= 0x1F3FF; }
bool tag_character(char32_t c) { return c >= 0xE0020 && c <= 0xE007F; }
bool keycap_base(char32_t c) { return (c >= '0' && c <= '9') || c == '#' || c == '*'; }
bool whitespace(char32_t c) { return in(kWhitespace, c); }
bool right_to_left(char32_t c) { return in(kRightToLeft, c); }
bool combining(char32_t c) { return in(kCombining, c); }
bool separator(char32_t c) { return c == '-' || c == '/'; }

char32_t decode_one(std::string_view s, size_t& pos) {
  auto seq = cv_core::utf8::next(s.substr(pos));
  const auto* p = reinterpret_cast<const unsigned char*>(s.data() + pos);
  pos += seq.length;
  if (!seq.valid) return 0xFFFD;
  switch (seq.length) {
    case 1:
      return p[0];
    case 2:
      return (char32_t(p[0] & 0x1F) << 6) | (p[1] & 0x3F);
    case 3:
      return (char32_t(p[0] & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    default:
      return (char32_t(p[0] & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) |
             (char32_t(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
  }
}

// Pass 0: code points with CR LF, lone CR and the Unicode line and paragraph
// separators as LF, and no object replacement characters (attachment
// placeholders, which the transcript lists on their own).
std::u32string normalise(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    char32_t c = decode_one(text, pos);
    if (c == '\r') {
      if (pos < text.size() && text[pos] == '\n') ++pos;
      out += U'\n';
    } else if (c == 0x2028 || c == 0x2029) {
      out += U'\n';
    } else if (c != kObject) {
      out += c;
    }
  }
  return out;
}

std::string utf8(const std::u32string& s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t c : s) cv_export_csv::append_utf8(out, c);
  return out;
}

void append_seg(Segs& out, char kind, const std::u32string& text) {
  out.push_back(Seg{kind, utf8(text)});
}

}  // namespace

void SegBuilder::push(char kind, char32_t c) {
  if (!pieces_.empty() && pieces_.back().kind == kind) {
    pieces_.back().text += c;
  } else {
    pieces_.push_back(Piece{kind, std::u32string(1, c)});
  }
}

void SegBuilder::push_alone(char kind, std::u32string text) {
  pieces_.push_back(Piece{kind, std::move(text)});
}

std::string marker(char32_t c) { return fmt::format("<U+{:04X}>", static_cast<uint32_t>(c)); }

// A short run, or one holding right-to-left letters (which must stay whole
// for the bidi algorithm), waits in `pending`. A longer one is split after
// each '-' or '/'; a piece still longer than the limit goes out as "w"
// chunks of 16 code points, never separating a base from its combining marks.
void flush_run(std::u32string& run, std::u32string& pending, Segs& out) {
  bool rtl = false;
  for (char32_t c : run) rtl = rtl || right_to_left(c);
  if (run.size() <= kLongRun || rtl) {
    pending += run;
    run.clear();
    return;
  }
  size_t start = 0;
  while (start < run.size()) {
    size_t end = start;
    while (end < run.size() && !separator(run[end])) ++end;
    if (end < run.size()) ++end;  // the separator ends its piece
    std::u32string_view piece(run.data() + start, end - start);
    start = end;
    if (piece.size() <= kLongRun) {
      pending += piece;
      continue;
    }
    if (!pending.empty()) {
      append_seg(out, Seg::kText, pending);
      pending.clear();
    }
    std::u32string chunk;
    for (char32_t c : piece) {
      if (chunk.size() >= kChunkSize && !invisible(c) && !combining(c)) {
        append_seg(out, Seg::kWord, chunk);
        chunk.clear();
      }
      chunk += c;
    }
    append_seg(out, Seg::kWord, chunk);
  }
  run.clear();
}

Preflight::Preflight(std::shared_ptr<const CharMaps> maps) : maps_(std::move(maps)) {}

Preflight::Lookup Preflight::lookup(char32_t c) {
  auto it = memo_.find(c);
  if (it != memo_.end()) return it->second;
  Lookup result;
  if (maps_) {
    for (const auto& face : maps_->emoji_faces) {
      if (face(c)) {
        result = {true, true};
        break;
      }
    }
    if (!result.covered) {
      for (const auto& face : maps_->text_faces) {
        if (face(c)) {
          result.covered = true;
          break;
        }
      }
    }
  }
  memo_.emplace(c, result);
  return result;
}

Segs Preflight::rich(std::string_view text) {
  const std::u32string cps = normalise(text);
  const size_t n = cps.size();

  // Pass 1: classification.
  SegBuilder b;
  size_t i = 0;
  while (i < n) {
    const char32_t c = cps[i];
    const bool has_next = i + 1 < n;
    const char32_t next = has_next ? cps[i + 1] : 0;
    if (invisible(c)) {
      b.push(Seg::kText, c);
      ++i;
      continue;
    }
    const Lookup look = lookup(c);
    if (!look.covered) {
      ++missing_[c];
      std::string m = marker(c);
      b.push_alone(Seg::kMissing, std::u32string(m.begin(), m.end()));
      ++i;
      continue;
    }
    if (!look.emoji || (has_next && next == kTextSelector)) {
      b.push(Seg::kText, c);
      ++i;
      continue;
    }
    const bool starts = emoji_presentation(c) || (has_next && next == kEmojiSelector) ||
                        (has_next && skin_tone(next)) ||
                        (keycap_base(c) && has_next && next == kKeycap);
    if (!starts) {
      b.push(Seg::kText, c);
      ++i;
      continue;
    }
    size_t j;
    if (regional_indicator(c)) {
      // A flag is exactly two regional indicators.
      j = has_next && regional_indicator(next) ? i + 2 : i + 1;
    } else {
      j = i + 1;
      while (j < n) {
        const char32_t d = cps[j];
        if (d == kEmojiSelector || tag_character(d)) {
          ++j;
        } else if (skin_tone(d) || d == kKeycap) {
          if (!lookup(d).emoji) break;
          ++j;
        } else if (d == kZwj) {
          if (j + 1 < n && !invisible(cps[j + 1]) && lookup(cps[j + 1]).emoji) {
            j += 2;
          } else {
            break;
          }
        } else {
          break;
        }
      }
    }
    for (; i < j; ++i) b.push(Seg::kEmoji, cps[i]);
  }

  // Pass 2: long runs.
  Segs out;
  for (auto& piece : b.pieces()) {
    if (piece.kind != Seg::kText || piece.text.size() <= kLongRun) {
      append_seg(out, piece.kind, piece.text);
      continue;
    }
    std::u32string pending, run;
    for (char32_t c : piece.text) {
      if (whitespace(c)) {
        flush_run(run, pending, out);
        pending += c;
      } else {
        run += c;
      }
    }
    flush_run(run, pending, out);
    if (!pending.empty()) append_seg(out, Seg::kText, pending);
  }
  return out;
}

std::vector<std::pair<char32_t, uint64_t>> Preflight::missing_glyphs() const {
  return {missing_.begin(), missing_.end()};
}

}  // namespace cv_export_pdf::glyphs
