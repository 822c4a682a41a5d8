// Preparation: bidi levels over the paragraph text, the text segments
// shaped into runs of one level and script, the items lined up with their
// byte ranges, and the spacing between CJK and Latin glyphs.
#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include "inline_impl.hpp"

namespace lanyx_layout::inline_ {

namespace tx = lx::text;

const std::pair<Range, Item>* Preparation::item_at(size_t i) const {
  if (i >= item_index.size()) return nullptr;
  return &items[item_index[i]];
}

namespace {

// Levels per byte of the text, resolved with an explicit paragraph level.
BidiInfo bidi_levels(std::string_view text, Dir dir) {
  BidiInfo info;
  info.levels.assign(text.size(), dir == Dir::RTL ? 1 : 0);
  if (text.empty()) return info;
  std::vector<UChar> units;
  std::vector<size_t> unit_byte;  // the byte where each UTF-16 unit's character starts
  units.reserve(text.size());
  unit_byte.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    auto [c, n] = decode_at(text, i);
    if (c >= 0x10000) {
      units.push_back(UChar(0xD800 + ((c - 0x10000) >> 10)));
      units.push_back(UChar(0xDC00 + ((c - 0x10000) & 0x3FF)));
      unit_byte.push_back(i);
      unit_byte.push_back(i);
    } else {
      units.push_back(UChar(c));
      unit_byte.push_back(i);
    }
    i += n;
  }
  UErrorCode err = U_ZERO_ERROR;
  UBiDi* bidi = ubidi_openSized(int32_t(units.size()), 0, &err);
  ubidi_setPara(bidi, units.data(), int32_t(units.size()), dir == Dir::RTL ? 1 : 0, nullptr, &err);
  if (U_SUCCESS(err)) {
    const UBiDiLevel* levels = ubidi_getLevels(bidi, &err);
    if (U_SUCCESS(err)) {
      for (size_t u = 0; u < units.size(); ++u) {
        size_t b = unit_byte[u];
        size_t next = u + 1 < units.size() ? unit_byte[u + 1] : text.size();
        if (next == b) continue;
        for (size_t k = b; k < next; ++k) info.levels[k] = levels[u];
      }
    }
    int32_t count = ubidi_countParagraphs(bidi);
    for (int32_t p = 0; p < count; ++p) {
      int32_t start = 0, limit = 0;
      ubidi_getParagraphByIndex(bidi, p, &start, &limit, nullptr, &err);
      size_t bs = size_t(start) < unit_byte.size() ? unit_byte[start] : text.size();
      size_t be = size_t(limit) < unit_byte.size() ? unit_byte[limit] : text.size();
      info.paragraphs.push_back({bs, be});
    }
  }
  ubidi_close(bidi);
  if (info.paragraphs.empty()) info.paragraphs.push_back({0, text.size()});
  return info;
}

bool generic_script(int32_t s) {
  return s == USCRIPT_COMMON || s == USCRIPT_INHERITED || s == USCRIPT_UNKNOWN;
}

// The font of the text beside the white space that is shaped next: the
// last text with glyphs before it, and the runs of white space alone that
// had none before them, to be set again once the text after them is known.
struct Neighbours {
  std::optional<FontInstance> before;
  std::vector<size_t> waiting;
};

// The font of a text that is more than white space.
const FontInstance* text_font(const ShapedText& text) {
  if (text.kept().empty() || only_white_space(text.text)) return nullptr;
  return &text.kept().front().font;
}

void shape_range(std::vector<std::pair<Range, Item>>& items, Engine& engine, std::string_view text,
                 const std::vector<uint8_t>& levels, Range range, const StyleChain& styles,
                 Lang lang, std::optional<Region> region, const JustificationLimits& limits,
                 Neighbours& near) {
  bool auto_script = tx::TextElem::script_in(styles).is_auto();
  auto process = [&](Range r, uint8_t level) {
    Dir dir = level % 2 ? Dir::RTL : Dir::LTR;
    std::string_view piece = text.substr(r.start, r.len());
    ShapedText shaped =
        shape(engine, r.start, piece, styles, dir, lang, region, limits, near.before ? &*near.before : nullptr);
    if (const FontInstance* font = text_font(shaped))
      near.before = *font;
    else if (!near.before && only_white_space(piece))
      near.waiting.push_back(items.size());
    items.emplace_back(r, Item{std::move(shaped)});
  };
  size_t cursor = range.start;
  uint8_t prev_level = 0;
  int32_t prev_script = USCRIPT_UNKNOWN;
  for (size_t i = range.start; i < range.end;) {
    auto [c, n] = decode_at(text, i);
    uint8_t level = levels[i];
    int32_t script = auto_script ? script_of(c) : USCRIPT_UNKNOWN;
    bool compatible =
        generic_script(script) || generic_script(prev_script) || script == prev_script;
    if (level != prev_level || !compatible) {
      if (i > cursor) process({cursor, i}, prev_level);
      cursor = i;
      prev_level = level;
      prev_script = script;
    } else if (generic_script(prev_script)) {
      prev_script = script;
    }
    i += n;
  }
  if (range.end > cursor) process({cursor, range.end}, prev_level);
}

bool latin_like(char32_t c) {
  int32_t s = script_of(c);
  return s == USCRIPT_LATIN || s == USCRIPT_GREEK || s == USCRIPT_CYRILLIC || c == '#' ||
         c == '$' || c == '%' || c == '&' || (c >= '0' && c <= '9');
}

// A quarter em between CJK and Latin-like glyphs, so mixed text does not
// look cramped; the gap may shrink by half.
void add_cjk_latin_spacing(std::vector<std::pair<Range, Item>>& items) {
  struct Ref {
    size_t item, glyph;
  };
  std::vector<std::vector<Ref>> sequences(1);
  for (size_t i = 0; i < items.size(); ++i) {
    Item& item = items[i].second;
    if (item.is_tag()) continue;
    ShapedText* t = item.text();
    if (!t) {
      if (!sequences.back().empty()) sequences.emplace_back();
      continue;
    }
    for (size_t g = 0; g < t->kept().size(); ++g) sequences.back().push_back({i, g});
  }
  for (const auto& seq : sequences) {
    for (size_t k = 0; k < seq.size(); ++k) {
      // Reading leaves a shared glyph list shared; only a change takes a copy.
      auto read = [&](size_t idx) -> const ShapedGlyph& {
        return items[seq[idx].item].second.text()->kept()[seq[idx].glyph];
      };
      auto glyph = [&](size_t idx) -> ShapedGlyph& {
        return items[seq[idx].item].second.text()->kept_mut()[seq[idx].glyph];
      };
      if (!read(k).is_cj()) continue;
      if (k + 1 < seq.size() && latin_like(read(k + 1).c)) {
        ShapedGlyph& gg = glyph(k);
        gg.x_advance += Em::of(0.25);
        gg.adjustability.shrinkability.second += Em::of(0.125);
      }
      if (k > 0 && latin_like(read(k - 1).c)) {
        glyph(k - 1).is_justifiable = true;
        ShapedGlyph& gg = glyph(k);
        gg.x_advance += Em::of(0.25);
        gg.x_offset += Em::of(0.25);
        gg.adjustability.shrinkability.first += Em::of(0.125);
      }
    }
  }
}

}  // namespace

std::unique_ptr<Preparation> prepare(Engine& engine, const ParConfig& config, Collected collected) {
  auto out = std::make_unique<Preparation>();
  Preparation& p = *out;
  p.text = std::move(collected.full);
  p.config = &config;
  p.limits = config.justification_limits;
  BidiInfo bidi = bidi_levels(p.text, config.dir);
  uint8_t base_parity = config.dir == Dir::RTL ? 1 : 0;
  bool keep = false;
  for (uint8_t l : bidi.levels)
    if ((l & 1) != base_parity) {
      keep = true;
      break;
    }

  p.items.reserve(collected.segments.size());
  size_t cursor = 0;
  Neighbours near;
  for (Segment& seg : collected.segments) {
    if (!seg.item) {
      Range r{cursor, cursor + seg.len};
      shape_range(p.items, engine, p.text, bidi.levels, r, seg.styles,
                  tx::TextElem::lang_in(seg.styles), tx::TextElem::region_in(seg.styles), p.limits, near);
      cursor = r.end;
    } else {
      size_t len = seg.item->textual_len();
      p.items.emplace_back(Range{cursor, cursor + len}, std::move(*seg.item));
      cursor += len;
    }
  }
  // White space with no text before it takes the font of the text after it.
  for (size_t i : near.waiting) {
    const FontInstance* after = nullptr;
    for (size_t k = i + 1; k < p.items.size() && !after; ++k)
      if (const ShapedText* t = p.items[k].second.text()) after = text_font(*t);
    if (!after) break;
    FontInstance font = *after;
    ShapedText& old = *p.items[i].second.text();
    old = shape(engine, old.base, old.text, old.styles, old.dir, old.lang, old.region, p.limits, &font);
  }
  p.item_index.assign(p.text.size(), 0);
  for (size_t i = 0; i < p.items.size(); ++i)
    for (size_t b = p.items[i].first.start; b < p.items[i].first.end; ++b)
      p.item_index[b] = uint32_t(i);
  if (config.cjk_latin_spacing) add_cjk_latin_spacing(p.items);
  if (keep) p.bidi = std::move(bidi);
  p.spans = std::move(collected.spans);
  size_t at = 0;
  p.span_starts.reserve(p.spans.size());
  for (const SpanRun& run : p.spans) {
    p.span_starts.push_back(at);
    at += run.len;
  }
  return out;
}

}  // namespace lanyx_layout::inline_
