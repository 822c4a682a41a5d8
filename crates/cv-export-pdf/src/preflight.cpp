// The glyph preflight. Three passes per text: normalise line ends and drop
// object replacement characters; classify each character (invisible, covered
// text, uncovered, emoji sequence); cut long unbroken runs into pieces the
// template can break lines between.
#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <unordered_map>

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
    {0x0009, 0x000A}, {0x00AD, 0x00AD}, {0x034F, 0x034F}, {0x061C, 0x061C},   {0x115F, 0x1160},   {0x17B4, 0x17B5},
    {0x180B, 0x180F}, {0x200B, 0x200F}, {0x202A, 0x202E}, {0x2060, 0x206F},   {0x3164, 0x3164},   {0xFE00, 0xFE0F},
    {0xFEFF, 0xFEFF}, {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFF8}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
};

// The Emoji_Presentation characters of the Basic Multilingual Plane; every
// code point from U+1F000 on counts as well.
constexpr Range kEmojiPresentationBmp[] = {
    {0x231A, 0x231B}, {0x23E9, 0x23EC}, {0x23F0, 0x23F0}, {0x23F3, 0x23F3}, {0x25FD, 0x25FE}, {0x2614, 0x2615},
    {0x2648, 0x2653}, {0x267F, 0x267F}, {0x2693, 0x2693}, {0x26A1, 0x26A1}, {0x26AA, 0x26AB}, {0x26BD, 0x26BE},
    {0x26C4, 0x26C5}, {0x26CE, 0x26CE}, {0x26D4, 0x26D4}, {0x26EA, 0x26EA}, {0x26F2, 0x26F3}, {0x26F5, 0x26F5},
    {0x26FA, 0x26FA}, {0x26FD, 0x26FD}, {0x2705, 0x2705}, {0x270A, 0x270B}, {0x2728, 0x2728}, {0x274C, 0x274C},
    {0x274E, 0x274E}, {0x2753, 0x2755}, {0x2757, 0x2757}, {0x2795, 0x2797}, {0x27B0, 0x27B0}, {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C}, {0x2B50, 0x2B50}, {0x2B55, 0x2B55},
};

constexpr Range kWhitespace[] = {
    {0x0009, 0x000D}, {0x0020, 0x0020}, {0x0085, 0x0085}, {0x00A0, 0x00A0}, {0x1680, 0x1680},
    {0x2000, 0x200A}, {0x2028, 0x2029}, {0x202F, 0x202F}, {0x205F, 0x205F}, {0x3000, 0x3000},
};

constexpr Range kCombining[] = {
    {0x0300, 0x036F}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x20D0, 0x20FF}, {0xFE20, 0xFE2F},
};

constexpr char32_t kZwj = 0x200D;
constexpr char32_t kTextSelector = 0xFE0E;
constexpr char32_t kEmojiSelector = 0xFE0F;
constexpr char32_t kKeycap = 0x20E3;
constexpr char32_t kObject = 0xFFFC;

// Below U+0300 the tables hold only a few ASCII controls and the space: the
// checks answer those without a scan.
bool invisible(char32_t c) {
  if (c < 0x80) return c == 0x09 || c == 0x0A;
  return in(kInvisible, c);
}
bool emoji_presentation(char32_t c) { return c >= 0x1F000 || (c >= 0x231A && in(kEmojiPresentationBmp, c)); }
bool regional_indicator(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }
bool skin_tone(char32_t c) { return c >= 0x1F3FB && c <= 0x1F3FF; }
bool tag_character(char32_t c) { return c >= 0xE0020 && c <= 0xE007F; }
bool keycap_base(char32_t c) { return (c >= '0' && c <= '9') || c == '#' || c == '*'; }
bool whitespace(char32_t c) {
  if (c < 0x80) return (c >= 0x09 && c <= 0x0D) || c == 0x20;
  return in(kWhitespace, c);
}
// The combining marks of the table, and beyond it every mark that Unicode
// gives a mark category (the points of Hebrew and the vowel marks of Arabic
// among them), so that a run is never cut between a letter and its marks.
bool combining(char32_t c) {
  if (c < 0x0300) return false;
  if (in(kCombining, c)) return true;
  if (c < 0x0590) return false;
  const int8_t type = u_charType(UChar32(c));
  return type == U_NON_SPACING_MARK || type == U_COMBINING_SPACING_MARK || type == U_ENCLOSING_MARK;
}
bool separator(char32_t c) { return c == '-' || c == '/'; }


// Pass 0: code points with CR LF, lone CR and the Unicode line and paragraph
// separators as LF, and no object replacement characters (attachment
// placeholders, which the transcript lists on their own). `norm` is their
// UTF-8 (broken sequences as U+FFFD) and `offs` the byte offset in `norm` of
// each code point, with one more for the end: a segment is then one slice.
void normalise(std::string_view text, std::u32string& cps, std::vector<uint32_t>& offs, std::string& norm) {
  // No text has more code points than bytes.
  cps.resize(text.size());
  offs.resize(text.size() + 1);
  norm.clear();
  char32_t* cp = cps.data();
  uint32_t* off = offs.data();
  size_t n = 0, pos = 0;
  while (pos < text.size()) {
    const size_t from = pos;
    if (static_cast<unsigned char>(text[pos]) < 0x80 && text[pos] != '\r') {
      // ASCII, by far the most common case, stands as it is.
      const size_t base = norm.size();
      while (pos < text.size() && static_cast<unsigned char>(text[pos]) < 0x80 && text[pos] != '\r') {
        cp[n] = char32_t(text[pos]);
        off[n] = uint32_t(base + (pos - from));
        ++n;
        ++pos;
      }
      norm.append(text.data() + from, pos - from);
      continue;
    }
    char32_t c = cv_core::utf8::decode(text, pos);
    if (c == '\r') {
      if (pos < text.size() && text[pos] == '\n') ++pos;
      c = U'\n';
    } else if (c == 0x2028 || c == 0x2029) {
      c = U'\n';
    } else if (c == kObject) {
      continue;
    }
    cp[n] = c;
    off[n] = uint32_t(norm.size());
    ++n;
    if (c == 0xFFFD || c == U'\n') {
      cv_export_csv::append_utf8(norm, c);
    } else {
      norm.append(text.data() + from, pos - from);  // strict UTF-8 reads back byte for byte
    }
  }
  off[n] = uint32_t(norm.size());
  cps.resize(n);
  offs.resize(n + 1);
}

// The language a character marks in the PDF: Hebrew and Arabic letters and
// marks name theirs; combining marks take that of the letter they follow;
// characters common to all scripts (spaces, digits, punctuation) take the
// language of the letters on both sides when those agree. Isolate controls
// have no language ("zxx") and pieces of their own: set apart from the
// letters, they never become part of a letter's text in the PDF.
enum class Script : uint8_t { None, Hebrew, Arabic, Inherited, Common, Isolate };

Script script_of(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ? Script::None : Script::Common;
  if (c >= 0x2066 && c <= 0x2069) return Script::Isolate;
  UErrorCode error = U_ZERO_ERROR;
  switch (uscript_getScript(UChar32(c), &error)) {
    case USCRIPT_HEBREW:
      return Script::Hebrew;
    case USCRIPT_ARABIC:
      return Script::Arabic;
    case USCRIPT_INHERITED:
      return Script::Inherited;
    case USCRIPT_COMMON:
    case USCRIPT_UNKNOWN:
      return Script::Common;
    default:
      return Script::None;
  }
}

std::string_view lang_of(Script s) {
  switch (s) {
    case Script::Hebrew:
      return "he";
    case Script::Arabic:
      return "ar";
    case Script::Isolate:
      return "zxx";
    default:
      return {};
  }
}

}  // namespace

std::string marker(char32_t c) { return fmt::format("<U+{:04X}>", static_cast<uint32_t>(c)); }

// The lookup memo of a preflight and its forks. The planes that texts mostly
// use are a table of atomic bytes (0 until known), the rest a map under a
// lock. Two threads may both ask the fonts about one character; they get the
// same answer, so either write is right.
struct Preflight::Memo {
  static constexpr char32_t kDense = 0x20000;

  std::unique_ptr<std::atomic<uint8_t>[]> dense = std::make_unique<std::atomic<uint8_t>[]>(kDense);
  std::mutex mutex;
  std::unordered_map<char32_t, Lookup> sparse;

  std::optional<Lookup> find(char32_t c) {
    if (c < kDense) {
      const uint8_t v = dense[c].load(std::memory_order_relaxed);
      if (v == 0) return std::nullopt;
      return Lookup{(v & 2) != 0, (v & 4) != 0};
    }
    std::lock_guard lock(mutex);
    auto it = sparse.find(c);
    if (it == sparse.end()) return std::nullopt;
    return it->second;
  }

  void store(char32_t c, Lookup look) {
    if (c < kDense) {
      dense[c].store(uint8_t(1 | (look.covered ? 2 : 0) | (look.emoji ? 4 : 0)), std::memory_order_relaxed);
      return;
    }
    std::lock_guard lock(mutex);
    sparse.emplace(c, look);
  }
};

Preflight::Preflight(std::shared_ptr<const CharMaps> maps) : Preflight(std::move(maps), std::make_shared<Memo>()) {}

Preflight::Preflight(std::shared_ptr<const CharMaps> maps, std::shared_ptr<Memo> memo)
    : maps_(std::move(maps)), memo_(std::move(memo)) {}

Preflight Preflight::fork() const { return Preflight(maps_, memo_); }

void Preflight::add_tally(const Preflight& other) {
  for (const auto& [c, n] : other.missing_) missing_[c] += n;
}

Preflight::Lookup Preflight::lookup(char32_t c) {
  if (auto known = memo_->find(c)) return *known;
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
  memo_->store(c, result);
  return result;
}

Segs Preflight::rich(std::string_view text) {
  normalise(text, cps_, offs_, norm_);
  const std::u32string& cps = cps_;
  const size_t n = cps.size();

  // Pass 1: classification into pieces of code points. A character of the
  // same kind as the last piece joins it, any other starts a new piece; a
  // marker is a piece of its own.
  std::vector<Piece>& pieces = pieces_;
  pieces.clear();
  auto push = [&](char kind, size_t from, size_t to) {
    if (kind != Seg::kMissing && !pieces.empty() && pieces.back().kind == kind) {
      pieces.back().to = to;
    } else {
      pieces.push_back(Piece{kind, from, to});
    }
  };
  // The memo's table read in place: this runs once for nearly every character.
  const std::atomic<uint8_t>* dense = memo_->dense.get();
  auto look_up = [&](char32_t c) {
    if (c < Memo::kDense) {
      const uint8_t v = dense[c].load(std::memory_order_relaxed);
      if (v != 0) return Lookup{(v & 2) != 0, (v & 4) != 0};
    }
    return lookup(c);
  };
  // Whether the covered character at `k` is text rather than the start of
  // an emoji sequence.
  auto text_at = [&](size_t k, Lookup look) {
    if (!look.emoji) return true;
    const char32_t c = cps[k];
    const char32_t next = k + 1 < n ? cps[k + 1] : 0;
    if (next == kTextSelector) return true;
    const bool starts =
        emoji_presentation(c) || next == kEmojiSelector || skin_tone(next) || (keycap_base(c) && next == kKeycap);
    return !starts;
  };
  size_t i = 0;
  while (i < n) {
    // Text characters join the text piece in one go.
    size_t j = i;
    while (j < n) {
      const char32_t c = cps[j];
      if (invisible(c)) {
        ++j;
        continue;
      }
      const Lookup look = look_up(c);
      if (!look.covered || !text_at(j, look)) break;
      ++j;
    }
    if (j > i) {
      push(Seg::kText, i, j);
      i = j;
      continue;
    }
    const char32_t c = cps[i];
    const bool has_next = i + 1 < n;
    const char32_t next = has_next ? cps[i + 1] : 0;
    if (!look_up(c).covered) {
      ++missing_[c];
      push(Seg::kMissing, i, i + 1);
      ++i;
      continue;
    }
    // An emoji sequence starts here.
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
          if (!look_up(d).emoji) break;
          ++j;
        } else if (d == kZwj) {
          if (j + 1 < n && !invisible(cps[j + 1]) && look_up(cps[j + 1]).emoji) {
            j += 2;
          } else {
            break;
          }
        } else {
          break;
        }
      }
    }
    push(Seg::kEmoji, i, j);
    i = j;
  }

  // Pass 2: long runs, in text pieces of more than 40 code points. Text and
  // run pieces go out split by language (see `script_of`).
  Segs out;
  out.reserve(pieces.size());
  auto slice = [&](char kind, size_t from, size_t to, std::string_view lang) {
    out.push_back(Seg{kind, std::string(norm_.data() + offs_[from], offs_[to] - offs_[from]), lang});
  };
  std::vector<uint8_t>& scripts = scripts_;
  auto script_at = [&](size_t k) { return Script(scripts[k]); };
  auto seg = [&](char kind, size_t from, size_t to) {
    if (kind == Seg::kEmoji ||
        std::all_of(cps.begin() + long(from), cps.begin() + long(to), [](char32_t c) { return c < 0x0590; })) {
      slice(kind, from, to, {});
      return;
    }
    scripts.resize(to - from);
    for (size_t k = from; k < to; ++k) {
      Script s = script_of(cps[k]);
      if (s == Script::Inherited) {
        // A mark goes with the letter before it.
        const Script letter = k > from ? script_at(k - from - 1) : Script::Common;
        s = letter == Script::Isolate ? Script::Common : letter;
      }
      scripts[k - from] = uint8_t(s);
    }
    // Common characters between two letters of one language take it; each
    // isolate control is a piece of its own.
    for (size_t k = 0; k < scripts.size();) {
      if (script_at(k) != Script::Common) {
        ++k;
        continue;
      }
      size_t end = k;
      while (end < scripts.size() && script_at(end) == Script::Common) ++end;
      const Script before = k > 0 ? script_at(k - 1) : Script::None;
      const Script after = end < scripts.size() ? script_at(end) : Script::None;
      const bool same = before == after && (before == Script::Hebrew || before == Script::Arabic);
      for (size_t j = k; j < end; ++j) scripts[j] = uint8_t(same ? before : Script::None);
      k = end;
    }
    size_t start = from;
    for (size_t k = from + 1; k <= to; ++k) {
      if (k < to && script_at(k - from) != Script::Isolate &&
          lang_of(script_at(k - from)) == lang_of(script_at(start - from)))
        continue;
      slice(kind, start, k, lang_of(script_at(start - from)));
      start = k;
    }
  };
  for (const Piece& piece : pieces) {
    if (piece.kind == Seg::kMissing) {
      out.push_back(Seg{Seg::kMissing, marker(cps[piece.from])});
      continue;
    }
    if (piece.kind != Seg::kText || piece.to - piece.from <= kLongRun) {
      seg(piece.kind, piece.from, piece.to);
      continue;
    }
    // The text not yet written out runs from `pending` to the scan.
    size_t pending = piece.from;
    // A short run stays pending. A longer one is split after each '-' or
    // '/'; a part still longer than the limit goes out as "w" chunks of 16
    // code points, never separating a base from its combining marks. Runs of
    // right-to-left letters are cut the same way: the template lets the
    // line break between their chunks without boxing them, so the bidi
    // algorithm still sees one run.
    auto flush_run = [&](size_t from, size_t to) {
      if (to - from <= kLongRun) return;
      size_t start = from;
      while (start < to) {
        size_t end = start;
        while (end < to && !separator(cps[end])) ++end;
        if (end < to) ++end;  // the separator ends its part
        const size_t part = start;
        start = end;
        if (end - part <= kLongRun) continue;
        if (pending < part) seg(Seg::kText, pending, part);
        size_t chunk = part;
        for (size_t k = part; k < end; ++k) {
          if (k - chunk >= kChunkSize && !invisible(cps[k]) && !combining(cps[k])) {
            seg(Seg::kWord, chunk, k);
            chunk = k;
          }
        }
        seg(Seg::kWord, chunk, end);
        pending = end;
      }
    };
    size_t run = piece.from;  // the unbroken run since the last white space
    for (size_t k = piece.from; k < piece.to; ++k) {
      if (whitespace(cps[k])) {
        flush_run(run, k);
        run = k + 1;
      }
    }
    flush_run(run, piece.to);
    if (pending < piece.to) seg(Seg::kText, pending, piece.to);
  }
  return out;
}

std::vector<std::pair<char32_t, uint64_t>> Preflight::missing_glyphs() const {
  return {missing_.begin(), missing_.end()};
}

}  // namespace cv_export_pdf::glyphs
