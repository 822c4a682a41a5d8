// Font info from a checked face: names, family trimming, variant, flags,
// coverage and axes; the font handle.
#include "lanyx_library/text/font/info.hpp"

#include <unicode/ucnv.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>

#include "text/font/exceptions.hpp"

namespace lanyx_library::text {

namespace {

// The range picks one to four bytes: U+00E9 takes the second branch and gives C3 A9. Surrogates
// and values above 0x10FFFF are not tested here; utf16be cannot produce either.
void append_utf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | c >> 6);
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | c >> 12);
    out += char(0x80 | (c >> 6 & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | c >> 18);
    out += char(0x80 | (c >> 12 & 0x3F));
    out += char(0x80 | (c >> 6 & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// UTF-16BE; fails on an odd length or an unpaired surrogate.
std::optional<std::string> utf16be(std::span<const uint8_t> b) {
  if (b.size() % 2) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < b.size(); i += 2) {
    uint32_t u = uint32_t(b[i]) << 8 | b[i + 1];
    if (u >= 0xD800 && u < 0xDC00) {
      if (i + 3 >= b.size()) return std::nullopt;
      uint32_t lo = uint32_t(b[i + 2]) << 8 | b[i + 3];
      if (lo < 0xDC00 || lo >= 0xE000) return std::nullopt;
      // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
      i += 2;
    } else if (u >= 0xDC00 && u < 0xE000) {
      return std::nullopt;
    }
    append_utf8(out, u);
  }
  return out;
}

std::optional<std::string> mac_roman(std::span<const uint8_t> b) {
  UErrorCode err = U_ZERO_ERROR;
  UConverter* conv = ucnv_open("macintosh", &err);
  if (U_FAILURE(err)) return std::nullopt;
  icu::UnicodeString text(reinterpret_cast<const char*>(b.data()), int32_t(b.size()), conv, err);
  ucnv_close(conv);
  if (U_FAILURE(err)) return std::nullopt;
  std::string out;
  text.toUTF8String(out);
  return out;
}

// Changes A to Z alone, so the byte length stays the same; trim_family_name needs this to cut the
// cased name by the length of the lowered one.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

// Byte length of a leading or trailing run of Unicode White_Space.
std::string_view trim_white(std::string_view s) {
  // U8_NEXT gives a negative value for ill-formed bytes, and both loops stop trimming there.
  auto decode = [&](size_t at, size_t& len) -> UChar32 {
    UChar32 c;
    int32_t i = int32_t(at);
    U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, int32_t(s.size()), c);
    len = size_t(i) - at;
    return c;
  };
  size_t start = 0;
  while (start < s.size()) {
    size_t len;
    UChar32 c = decode(start, len);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    start += len;
  }
  size_t end = s.size();
  while (end > start) {
    // Walks back over continuation bytes to the lead byte, so that a character such as U+3000,
    // three bytes long, is tested and removed whole.
    size_t back = end - 1;
    while (back > start && (uint8_t(s[back]) & 0xC0) == 0x80) --back;
    size_t len;
    UChar32 c = decode(back, len);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = back;
  }
  return s.substr(start, end - start);
}

bool strip_suffix(std::string_view& s, std::string_view suffix) {
  if (!s.ends_with(suffix)) return false;
  s.remove_suffix(suffix.size());
  return true;
}

bool strip_separator(std::string_view& s) {
  return strip_suffix(s, " ") || strip_suffix(s, "-") || strip_suffix(s, "_");
}

constexpr std::array<std::string_view, 32> kSuffixes = {
    "normal", "italic",    "oblique", "slanted", "thin", "th", "hairline",   "light",    "lt",  "regular", "medium",
    "med",    "md",        "bold",    "bd",      "demi", "extb", "black",    "blk",      "bk",  "heavy",   "narrow",
    "condensed", "cond",   "cn",      "cd",      "compressed", "expanded", "exp", "vf", "var", "variable"};
// Order matters because the scan ends at the first match: with "x" ahead of "ex", "foo-ex" would
// be cut to "foo-e" and no separator would be found.
constexpr std::array<std::string_view, 10> kModifiers = {"extra", "ext", "ex",  "x",   "semi",
                                                         "sem",   "sm",  "demi", "dem", "ultra"};

// Thousandths of the normal width: class 3 gives 750, or 75%. A class outside 1 to 9 counts as
// normal.
uint16_t stretch_of_width_class(uint16_t w) {
  switch (w) {
    case 1: return 500;
    case 2: return 625;
    case 3: return 750;
    case 4: return 875;
    case 5: return 1000;
    case 6: return 1125;
    case 7: return 1250;
    case 8: return 1500;
    case 9: return 2000;
    default: return 1000;
  }
}

// Code points visited for one face's coverage; repeated subtables of a
// hostile font must not make this unbounded.
constexpr size_t kMaxCoverageVisits = 16u << 20;

}  // namespace

// The first record with this ID that decodes wins, in the order the face lists them and without
// regard to language; one that fails to decode is passed over.
std::optional<std::string> find_name(const Face& face, uint16_t name_id) {
  for (const NameRecord& r : face.names()) {
    if (r.name_id != name_id) continue;
    if (r.platform == 0 || (r.platform == 3 && (r.encoding == 0 || r.encoding == 1))) {
      if (auto s = utf16be(r.bytes)) return s;
    } else if (r.platform == 1 && r.encoding == 0) {
      if (auto s = mac_roman(r.bytes)) return s;
    }
  }
  return std::nullopt;
}

// Peels style words off the lowered name, then returns that much of the cased one. "Foo Semi Bold"
// loses "bold" and a space, then "semi" and a space, leaving "Foo"; "Foobold" has no separator and
// stays whole.
std::string trim_family_name(std::string_view raw) {
  std::string_view name = trim_white(raw);
  while (name.starts_with('.')) name.remove_prefix(1);
  std::string lower = ascii_lower(name);
  std::string_view trimmed = lower;
  size_t len = SIZE_MAX;
  while (trimmed.size() < len) {
    len = trimmed.size();
    std::string_view t = trimmed;
    bool shortened = false;
    // Removes run-together words such as "bolditalic", last one first, before any separator is
    // looked for.
    for (bool again = true; again;) {
      again = false;
      for (std::string_view suffix : kSuffixes) {
        if (strip_suffix(t, suffix)) {
          shortened = again = true;
          break;
        }
      }
    }
    if (!shortened) break;
    if (strip_separator(t)) trimmed = t;
    // A modifier may touch the suffix: "foo-extrabold" leaves "foo-extra" with no separator at its
    // end, but dropping "extra" exposes the dash and gives "foo".
    for (std::string_view modifier : kModifiers) {
      std::string_view before = t;
      if (!strip_suffix(before, modifier)) continue;
      if (strip_separator(before)) trimmed = before;
      break;
    }
  }
  return std::string(name.substr(0, trimmed.size()));
}

// Stores alternating lengths of gaps and covered runs, gap first: 3, 4, 5, 9 becomes 3, 3, 3, 1.
// Without sorting and removing duplicates, c - cursor could wrap.
Coverage Coverage::from_vec(std::vector<uint32_t> cps) {
  std::sort(cps.begin(), cps.end());
  cps.erase(std::unique(cps.begin(), cps.end()), cps.end());
  Coverage cov;
  uint32_t cursor = 0;
  for (uint32_t c : cps) {
    // Code point 0 has no run to extend yet, so it stores a gap of 0 to keep the alternation.
    if (c == cursor && !cov.runs_.empty()) {
      cov.runs_.back() += 1;
    } else {
      cov.runs_.push_back(c - cursor);
      cov.runs_.push_back(1);
    }
    cursor = c + 1;
  }
  return cov;
}

bool Coverage::contains(uint32_t c) const {
  uint64_t start = 0;
  bool run = false;
  for (uint32_t e : runs_) {
    if (c >= start && c < start + e) return run;
    start += e;
    run = !run;
  }
  return false;
}

// An exception, looked up by PostScript name, overrides field by field, and fields it leaves unset
// come from the tables. Only a missing family name, with no exception to supply it, makes this
// fail.
std::optional<FontInfo> FontInfo::from_ttf(const Face& face) {
  const FontException* exc = nullptr;
  if (auto ps = find_name(face, 6)) exc = find_exception(*ps);

  FontInfo info;
  if (exc && exc->family) {
    info.family = std::string(*exc->family);
  } else {
    auto family = find_name(face, 1);
    if (!family) return std::nullopt;
    info.family = trim_family_name(*family);
  }

  auto os2 = face.os2();
  if (exc && exc->style) {
    info.variant.style = *exc->style;
  } else {
    std::string full = ascii_lower(find_name(face, 4).value_or(""));
    bool italic = (os2 && (os2->fs_selection & 1)) || full.find("italic") != std::string::npos;
    // Bit 9 marks oblique from OS/2 version 4 on, so older tables are judged by name alone.
    bool oblique = (os2 && os2->version >= 4 && !(os2->fs_selection & 1) && (os2->fs_selection & (1 << 9))) ||
                   full.find("oblique") != std::string::npos || full.find("slanted") != std::string::npos;
    info.variant.style = italic ? FontStyle::Italic : oblique ? FontStyle::Oblique : FontStyle::Normal;
  }
  info.variant.weight =
      exc && exc->weight ? *exc->weight : FontWeight::from_number(os2 ? os2->weight_class : uint16_t(400));
  info.variant.stretch =
      exc && exc->stretch ? *exc->stretch : FontStretch{os2 ? stretch_of_width_class(os2->width_class) : uint16_t(1000)};

  std::vector<uint32_t> cps;
  size_t budget = kMaxCoverageVisits;
  for (const CmapSubtable& s : face.cmap_subtables()) {
    if (!s.is_unicode() || budget == 0) continue;
    // Each subtable may use what the earlier ones left; the subtraction relies on code_points
    // returning no more than the budget it got.
    budget -= s.code_points(budget, [](void* v, uint32_t c) { static_cast<std::vector<uint32_t>*>(v)->push_back(c); },
                            &cps);
  }
  info.coverage = Coverage::from_vec(std::move(cps));

  if (auto post = face.post(); post && post->fixed_pitch) info.flags |= MONOSPACE;
  if (face.has_table(Tag::of("MATH"))) info.flags |= MATH;
  if (face.has_table(Tag::of("fvar"))) info.flags |= VARIABLE;
  if (auto raw = face.table(Tag::of("OS/2")); raw && raw->size() >= 45) {
    uint8_t kind = (*raw)[32], serif = (*raw)[33];
    if (kind == 2 && serif >= 2 && serif <= 10) info.flags |= SERIF;
  }
  // Widening the range to include the default keeps min <= max, which std::clamp in clamp_axis
  // requires: min 500, default 400, max 900 becomes 400 to 900.
  for (const AxisRecord& a : face.axes())
    info.axes.push_back({a.tag, std::min(a.min, a.def), std::max(a.max, a.def), a.def});
  return info;
}

void FontInfo::hash_into(lanyx_utils::hash::DynSink& h) const {
  h.write_str(family);
  h.write_u8(uint8_t(variant.style));
  h.write_u16(variant.weight.value);
  h.write_u16(variant.stretch.value);
  h.write_u32(flags);
  // The counts go in first so that the boundary between runs and axes is part of the hash.
  h.write_usize(coverage.runs().size());
  for (uint32_t r : coverage.runs()) h.write_u32(r);
  h.write_usize(axes.size());
  for (const AxisInfo& a : axes) {
    h.write_u32(a.tag.number());
    for (float f : {a.min, a.max, a.def}) {
      uint32_t bits;
      std::memcpy(&bits, &f, 4);
      h.write_u32(bits);
    }
  }
}

std::optional<Font> Font::new_font(foundations::Bytes data, uint32_t index) {
  auto face = Face::parse(data.view(), index);
  if (!face) return std::nullopt;
  auto info = FontInfo::from_ttf(*face);
  if (!info) return std::nullopt;
  return Font(foundations::Arc<FontInner>::make(std::move(*info), *face, std::move(data), index));
}

bool operator==(const Font& a, const Font& b) {
  if (ptr_eq(a.inner_, b.inner_)) return true;
  return a.index() == b.index() && foundations::bytes::equal(a.data(), b.data());
}

// Covers the same two things as ==, bytes and index, and not the address of inner_, so equal fonts
// loaded separately hash alike.
void Font::hash_into(lanyx_utils::hash::DynSink& h) const {
  h.write_u128(inner_->data.data ? inner_->data.data->digest() : 0);
  h.write_u32(inner_->index);
}

}  // namespace lanyx_library::text
