// Lines: the items of a candidate line in visual order, cut at its edges,
// with hyphens, trimmed weak spacing and tightened CJK edges.
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <limits>

#include "inline_impl.hpp"

namespace lanyx_layout::inline_ {

namespace tx = lx::text;

// Gives write access to the entry's text, or null when the item is no text. A borrowed item
// belongs to the preparation and serves other candidate lines, so it is copied into `owned` first.
// Copies of an entry share that owned item.
ShapedText* ItemEntry::text_mut() {
  if (!item().text()) return nullptr;
  if (!owned) owned = std::make_shared<Item>(*shared);
  return owned->text();
}

namespace {

// The first item that is not a tag decides the result. If it is spacing or a frame, the search
// ends with null instead of looking further in, so a text found here really stands at the edge of
// the line.
template <class It>
const ShapedText* find_text(It begin, It end) {
  for (It it = begin; it != end; ++it) {
    const Item& item = it->item();
    if (item.is_tag()) continue;
    return item.text();
  }
  return nullptr;
}

// The same search as find_text, but it hands back the entry, because text_mut may have to put an
// owned copy into it.
template <class It>
ItemEntry* find_entry(It begin, It end) {
  for (It it = begin; it != end; ++it) {
    const Item& item = it->item();
    if (item.is_tag()) continue;
    return item.text() ? &*it : nullptr;
  }
  return nullptr;
}

// The quotes U+2018 and U+201C are left out on purpose: Latin text uses them too, so make_line
// tests them apart, by their width.
bool is_cjk_opening_bracket(char32_t c) {
  switch (c) {
    case 0x3008:
    case 0x300A:
    case 0x300C:
    case 0x300E:
    case 0x3010:
    case 0x3014:
    case 0x3016:
    case 0xFF08:
    case 0xFF3B:
    case 0xFF5B:
      return true;
    default:
      return false;
  }
}

bool is_cjk_closing_punctuation(char32_t c) {
  switch (c) {
    case 0x3001:
    case 0x3002:
    case 0x3009:
    case 0x300B:
    case 0x300D:
    case 0x300F:
    case 0x3011:
    case 0x3015:
    case 0x3017:
    case 0x2019:
    case 0x201D:
    case 0xFF01:
    case 0xFF09:
    case 0xFF0C:
    case 0xFF0E:
    case 0xFF1A:
    case 0xFF1B:
    case 0xFF1F:
    case 0xFF3D:
    case 0xFF5D:
      return true;
    default:
      return false;
  }
}

bool is_cj_char(char32_t c) {
  int32_t s = script_of(c);
  // U+30FC, the prolonged sound mark, has the script Common in Unicode and would fail the script
  // tests, so it is named by itself.
  return s == USCRIPT_HAN || s == USCRIPT_HIRAGANA || s == USCRIPT_KATAKANA || c == 0x30FC;
}

bool is_uppercase(char32_t c) {
  return (c >= 'A' && c <= 'Z') || u_hasBinaryProperty(UChar32(c), UCHAR_UPPERCASE);
}

// The byte runs of a line in visual order, each with its level, after the
// reordering of one line of bidi text (resolved levels plus the reset of
// trailing whitespace to the paragraph level).
std::vector<std::pair<Range, uint8_t>> visual_runs(const Preparation& p, Range range) {
  // The caller must have checked that `p.bidi` is set. The levels are stored per byte; a character
  // takes the level of its first byte.
  const BidiInfo& bidi = *p.bidi;
  uint8_t para_level = p.config->dir == Dir::RTL ? 1 : 0;
  std::string_view text = p.text;
  struct Char {
    size_t start, end;
    uint8_t level;
  };
  std::vector<Char> chars;
  for (size_t i = range.start; i < range.end;) {
    size_t n = decode_at(text, i).second;
    chars.push_back({i, i + n, bidi.levels[i]});
    i += n;
  }
  // Whitespace (and isolate and embedding controls) at the end of the line
  // and before separators takes the paragraph's level.
  auto resettable = [&](char32_t c) {
    int32_t d = u_charDirection(UChar32(c));
    return d == U_WHITE_SPACE_NEUTRAL || d == U_BOUNDARY_NEUTRAL || d == U_LEFT_TO_RIGHT_ISOLATE ||
           d == U_RIGHT_TO_LEFT_ISOLATE || d == U_FIRST_STRONG_ISOLATE ||
           d == U_POP_DIRECTIONAL_ISOLATE || d == U_LEFT_TO_RIGHT_EMBEDDING ||
           d == U_RIGHT_TO_LEFT_EMBEDDING || d == U_LEFT_TO_RIGHT_OVERRIDE ||
           d == U_RIGHT_TO_LEFT_OVERRIDE || d == U_POP_DIRECTIONAL_FORMAT;
  };
  // Walking backwards, `trailing` holds while nothing but resettable characters lies between here
  // and the line end or a separator. In a left-to-right paragraph, a right-to-left word followed
  // by a space with levels 1 1 1 becomes 1 1 0, so the space stays at the right edge instead of
  // jumping to the left of the word.
  bool trailing = true;
  for (size_t k = chars.size(); k-- > 0;) {
    char32_t c = decode_at(text, chars[k].start).first;
    int32_t d = u_charDirection(UChar32(c));
    if (d == U_SEGMENT_SEPARATOR || d == U_BLOCK_SEPARATOR) {
      chars[k].level = para_level;
      trailing = true;
    } else if (trailing && resettable(c)) {
      chars[k].level = para_level;
    } else {
      trailing = false;
    }
  }
  std::vector<std::pair<Range, uint8_t>> runs;
  for (const Char& ch : chars) {
    if (!runs.empty() && runs.back().second == ch.level)
      runs.back().first.end = ch.end;
    else
      runs.push_back({{ch.start, ch.end}, ch.level});
  }
  if (runs.empty()) return runs;
  // With no odd level `lowest_odd` stays 255, the loop below does not run and the order stays
  // logical.
  uint8_t highest = 0, lowest_odd = 255;
  for (auto& r : runs) {
    highest = std::max(highest, r.second);
    if (r.second % 2) lowest_odd = std::min(lowest_odd, r.second);
  }
  // From the highest level down to the lowest odd one, each longest stretch of runs at that level
  // or above is reversed. Runs A B C D E with levels 0 1 2 1 0: level 2 turns C alone, level 1
  // turns B C D, giving A D C B E. The byte ranges inside the runs stay logical; collect_run
  // orders the items within a run.
  for (int level = highest; level >= int(lowest_odd) && level > 0; --level) {
    for (size_t i = 0; i < runs.size();) {
      if (runs[i].second < level) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < runs.size() && runs[j].second >= level) ++j;
      std::reverse(runs.begin() + i, runs.begin() + j);
      i = j;
    }
  }
  return runs;
}

// Appends the items that overlap `run`, with text cut to the run and to `trim`, a byte offset into
// the paragraph. A text of which nothing remains goes to `fallback` instead of `out`, and a later
// one replaces an earlier one.
void collect_run(Engine& engine, const Preparation& p, Range run, size_t trim, bool rtl,
                 std::vector<ItemEntry>& out, std::optional<ItemEntry>& fallback) {
  size_t first_new = out.size();
  // A run at byte 0 starts from the very first item, so that items of no length ahead of the text
  // are taken too.
  size_t idx = run.start == 0                    ? 0
               : run.start < p.item_index.size() ? p.item_index[run.start]
                                                 : p.items.size();
  for (; idx < p.items.size(); ++idx) {
    const auto& [range, item] = p.items[idx];
    // Both conditions are needed: an item of no length exactly at the run's end still joins it.
    // For a run 0..5, a tag at 5..5 is taken and a text at 5..9 ends the loop.
    if (range.start >= run.end && range.end > run.end) break;
    const ShapedText* text = item.text();
    if (!text) {
      out.push_back(ItemEntry{idx, &item, nullptr});
      continue;
    }
    Range slice{std::max(run.start, range.start), std::min({range.end, run.end, trim})};
    if (slice.start >= slice.end) {
      // Keeps the styles and language of the text but none of its glyphs. With trim 5, a space at
      // 5..6 gives the slice 5..5 and lands here.
      ShapedText empty = *text;
      empty.glyphs = std::make_shared<const GlyphVec>();
      empty.list_start = empty.list_end = empty.kept_start = empty.kept_end = 0;
      fallback = ItemEntry{idx, nullptr, std::make_shared<Item>(Item{std::move(empty)})};
      continue;
    }
    ItemEntry entry{idx, &item, nullptr};
    // A text that sticks out of the slice on either side is shaped anew, since glyphs at a cut may
    // depend on their neighbours. The key packs both offsets, 3..10 becoming 0x000000030000000A,
    // so each must fit in 32 bits. The entry gets a copy, which keeps later edits out of the
    // cache.
    if (range.start < run.start || range.end > slice.end) {
      uint64_t key = (uint64_t(slice.start) << 32) | uint64_t(slice.end);
      auto it = p.reshaped.find(key);
      if (it == p.reshaped.end())
        it = p.reshaped.emplace(key, text->reshape(engine, slice, p.limits)).first;
      entry = ItemEntry{idx, nullptr, std::make_shared<Item>(Item{it->second})};
    }
    if (trim < run.end) {
      ShapedText* t = entry.text_mut();
      std::span<const ShapedGlyph> gs = t->kept();
      // Glyphs are in visual order, so trimmed ones may sit at the front in right-to-left text.
      // `first` and `last` count from the old kept start, hence `base`: with kept 2..7 and the
      // first glyph trimmed, first 1 and last 5 give 3..7.
      size_t first = gs.size(), last = 0;
      for (size_t g = 0; g < gs.size(); ++g) {
        if (gs[g].range.start < trim) {
          first = std::min(first, g);
          last = g + 1;
        }
      }
      // Only the kept range changes: the glyphs themselves stay shared.
      if (first >= last) {
        t->kept_end = t->kept_start;
      } else {
        size_t base = t->kept_start;
        t->kept_start = base + first;
        t->kept_end = base + last;
      }
    }
    out.push_back(std::move(entry));
  }
  // Items are stored in logical order. Just the ones added by this call are turned, as `out` may
  // already hold earlier runs.
  if (rtl) std::reverse(out.begin() + first_new, out.end());
}

std::vector<ItemEntry> collect_items(Engine& engine, const Preparation& p, Range range,
                                     size_t trim) {
  std::vector<ItemEntry> out;
  std::optional<ItemEntry> fallback;
  // An empty range must take this branch even with bidi data: visual_runs would return no runs,
  // and items of no length would be lost.
  if (range.empty() || !p.bidi) {
    collect_run(engine, p, range, trim, p.config->dir == Dir::RTL, out, fallback);
  } else {
    for (auto& [run, level] : visual_runs(p, range))
      collect_run(engine, p, run, trim, level % 2, out, fallback);
  }
  bool has_text =
      std::any_of(out.begin(), out.end(), [](const ItemEntry& e) { return e.item().text(); });
  // A line whose text was trimmed away entirely still gets one empty text, so that it has a text
  // with styles to refer to.
  if (!has_text && fallback) out.push_back(std::move(*fallback));
  return out;
}

}  // namespace

const ShapedText* Line::first_text() const { return find_text(items.begin(), items.end()); }
const ShapedText* Line::last_text() const { return find_text(items.rbegin(), items.rend()); }
ShapedText* Line::first_text_mut() {
  ItemEntry* e = find_entry(items.begin(), items.end());
  return e ? e->text_mut() : nullptr;
}
ShapedText* Line::last_text_mut() {
  ItemEntry* e = find_entry(items.rbegin(), items.rend());
  return e ? e->text_mut() : nullptr;
}

size_t Line::justifiables() const {
  size_t n = 0;
  for (const ItemEntry& e : items)
    if (const ShapedText* t = e.item().text())
      for (const ShapedGlyph& g : t->kept()) n += g.is_justifiable;
  if (const ShapedText* t = last_text(); t && !t->kept().empty()) {
    const ShapedGlyph& g = t->kept().back();
    // A CJK glyph at the line end has no gap after it to widen, so it is not counted. The test for
    // zero keeps the unsigned count from wrapping around.
    if (g.is_cj() || g.is_cjk_punctuation()) n = n > 0 ? n - 1 : 0;
  }
  return n;
}

Abs Line::stretchability() const {
  Abs s;
  for (const ItemEntry& e : items)
    if (const ShapedText* t = e.item().text()) s += t->stretchability();
  return s;
}

Abs Line::shrinkability() const {
  Abs s;
  for (const ItemEntry& e : items)
    if (const ShapedText* t = e.item().text()) s += t->shrinkability();
  return s;
}

Fr Line::fr() const {
  Fr f;
  for (const ItemEntry& e : items)
    if (auto* s = std::get_if<FrSpace>(&e.item().v)) f += s->fr;
  return f;
}

// Looks at fixed spaces and frames alone; the width of shaped text is not examined.
bool Line::has_negative_width_items() const {
  for (const ItemEntry& e : items) {
    const Item& item = e.item();
    if (auto* s = std::get_if<FixedSpace>(&item.v); s && s->amount < Abs::zero()) return true;
    if (auto* f = std::get_if<Frame>(&item.v); f && f->width() < Abs::zero()) return true;
  }
  return false;
}

// Builds the line for `range`, ended by a break of `kind`; `prev` is the line before it, or null.
// The order of steps matters: hyphens join before the edges are tightened, and the width is summed
// last because the edge steps change advances.
Line make_line(Engine& engine, const Preparation& p, Range range, BreakKind kind,
               const Line* prev) {
  std::string_view full = std::string_view(p.text).substr(range.start, range.len());
  Line line;
  auto ends_with = [&](std::string_view s) {
    return full.size() >= s.size() && full.substr(full.size() - s.size()) == s;
  };
  // `full` is the untrimmed text, so a final U+2028 is still visible here. It justifies the line
  // even at a mandatory break or with justification off.
  line.justify = ends_with("\u2028") || (p.config->justify && !kind.is_mandatory());
  if (!full.empty()) {
    // The dash recorded here drives two later steps: SoftHyphen adds a visible hyphen below,
    // HardHyphen may repeat one on the next line. As trailing spaces are still in `full`, "well- "
    // records no dash.
    if (kind.is_hyphen() || ends_with("\u00AD"))
      line.dash = EndDash::SoftHyphen;
    else if (ends_with("-"))
      line.dash = EndDash::HardHyphen;
    else if (ends_with("\u2013") || ends_with("\u2014"))
      line.dash = EndDash::LongDash;
  }
  std::string_view trimmed = kind.trim(full);
  // Turns the trimmed length into a paragraph offset: range 10..20 with 9 bytes left gives 19.
  size_t trim = range.start + trimmed.size();

  // Some orthographies repeat a hyphen at the start of the next line, so a
  // reader sees that the hyphen belongs to the word.
  if (prev && prev->dash == EndDash::HardHyphen) {
    if (const ShapedText* last = prev->last_text()) {
      std::string_view lang = last->lang.as_str();
      bool repeat = lang == "cs" || lang == "dsb" || lang == "hr" || lang == "pl" || lang == "pt" ||
                    lang == "sk";
      // Spanish repeats the hyphen unless the new line starts with a capital. The check for empty
      // text comes before decoding the first character.
      if (lang == "es" && !full.empty()) repeat = !is_uppercase(decode_at(full, 0).first);
      if (repeat)
        if (auto h = ShapedText::hyphen(engine, p.config->fallback, *last, trim, false))
          line.items.push_back(ItemEntry{0, nullptr, std::make_shared<Item>(Item{std::move(*h)})});
    }
  }

  std::vector<ItemEntry> collected = collect_items(engine, p, range, trim);
  for (ItemEntry& e : collected) line.items.push_back(std::move(e));

  if (line.dash == EndDash::SoftHyphen) {
    // A line ending in a frame or spacing has no last text to take the hyphen's style from, and
    // gets none.
    if (const ShapedText* last = line.last_text())
      if (auto h = ShapedText::hyphen(engine, p.config->fallback, *last, trim, true))
        line.items.push_back(ItemEntry{std::numeric_limits<size_t>::max(), nullptr,
                                       std::make_shared<Item>(Item{std::move(*h)})});
  }

  auto weak = [](const ItemEntry& e) {
    auto* s = std::get_if<FixedSpace>(&e.item().v);
    return s && s->weak;
  };
  // Tags are not weak, so a weak space behind a tag at the edge stays.
  size_t lead = 0;
  while (lead < line.items.size() && weak(line.items[lead])) ++lead;
  line.items.erase(line.items.begin(), line.items.begin() + lead);
  while (!line.items.empty() && weak(line.items.back())) line.items.pop_back();

  // CJK edges: brackets and CJK-Latin gaps at the line edges would only
  // look like a ragged margin.
  if (!trimmed.empty()) {
    bool flag = p.config->cjk_latin_spacing;
    char32_t first = decode_at(trimmed, 0).first;
    // The character test comes first because first_text_mut may copy the item. The glyph is tested
    // again below, since in reordered text, or after a repeated hyphen, the first glyph need not
    // be this character.
    if (is_cjk_opening_bracket(first) || first == 0x2018 || first == 0x201C ||
        (flag && is_cj_char(first))) {
      if (ShapedText* t = line.first_text_mut(); t && !t->kept().empty()) {
        ShapedGlyph& g = t->kept_mut().front();
        if (is_cjk_opening_bracket(g.c) ||
            ((g.c == 0x2018 || g.c == 0x201C) &&
             g.x_advance + g.adjustability.stretchability.first == Em::one())) {
          // Advance and offset shrink together, which pulls the ink to the margin: advance 1em and
          // offset 0 with 0.5em to give become 0.5em and -0.5em. Clearing the shrinkability keeps
          // justification from taking that space twice.
          Em s = g.adjustability.shrinkability.first;
          g.x_advance -= s;
          g.x_offset -= s;
          g.adjustability.shrinkability.first = Em::zero();
        } else if (flag && g.is_cj() && g.x_offset > Em::zero()) {
          // Removes the gap before the glyph: advance 1.25em with offset 0.25em becomes 1em with
          // 0. The advance must change first, while the offset still holds the gap.
          g.x_advance -= g.x_offset;
          g.x_offset = Em::zero();
          g.adjustability.shrinkability.first = Em::zero();
        }
      }
    }
    char32_t last = decode_before(trimmed, trimmed.size()).first;
    if (is_cjk_closing_punctuation(last) || (flag && is_cj_char(last))) {
      if (ShapedText* t = line.last_text_mut(); t && !t->kept().empty()) {
        ShapedGlyph& g = t->kept_mut().back();
        CjkPunctuationStyle style = cjk_punct_style(t->lang, t->region);
        if (is_cjk_left_aligned_punctuation(g.c, g.x_advance, g.adjustability.stretchability,
                                            style)) {
          // The blank lies to the right of the ink here, so the advance alone shrinks and the
          // offset stays.
          g.x_advance -= g.adjustability.shrinkability.second;
          g.adjustability.shrinkability.second = Em::zero();
        } else if (flag && g.is_cj() && g.x_advance - g.x_offset > Em::one()) {
          // Drops the gap after the glyph but keeps one before it: advance 1.5em with offset
          // 0.25em becomes 1.25em.
          g.x_advance = Em::one() + g.x_offset;
          g.adjustability.shrinkability.second = Em::zero();
        }
      }
    }
  }

  // No letter spacing after the last glyph of a line.
  if (const auto& tracking = p.limits.tracking;
      tracking && (!tracking->min.is_zero() || !tracking->max.is_zero())) {
    // Tags are passed over and the first other item ends the loop, whether or not it is text. Both
    // stretch and shrink of the last glyph are cleared, on both sides.
    for (auto it = line.items.rbegin(); it != line.items.rend(); ++it) {
      if (it->item().is_tag()) continue;
      if (ShapedText* t = it->text_mut(); t && !t->kept().empty()) {
        ShapedGlyph& g = t->kept_mut().back();
        g.adjustability = Adjustability{};
      }
      break;
    }
  }

  for (const ItemEntry& e : line.items) line.width += e.item().natural_width();
  return line;
}

}  // namespace lanyx_layout::inline_
