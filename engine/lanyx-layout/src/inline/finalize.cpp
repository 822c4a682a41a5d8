// Frames: shaped text into text items, and a chosen line into its frame
// with hanging punctuation, justification, fractional spacing and
// alignment.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "inline_impl.hpp"
#include "lanyx_layout/modifiers.hpp"
#include "lanyx_library/introspection/locator.hpp"
#include "lanyx_library/introspection/element_introspector.hpp"
#include "lanyx_library/model/footnote.hpp"
#include "lanyx_library/text/item.hpp"
#include "lanyx_library/visualize/stroke.hpp"

namespace lanyx_layout::inline_ {

namespace tx = lx::text;
using lx::layout::Point;

namespace {

bool is_note_start(const lx::introspection::Tag& t) {
  return t.kind == lx::introspection::Tag::Kind::Start && t.elem.is<lx::model::FootnoteElem>();
}

// Whether a frame holds a footnote marker, its untransformed groups searched.
bool holds_note(const Frame& frame) {
  for (const auto& [pos, item] : frame.items()) {
    if (const auto* g = std::get_if<lx::layout::GroupItem>(&item.v)) {
      if (g->transform().is_identity() && holds_note(g->frame)) return true;
    } else if (const auto* t = std::get_if<lx::introspection::Tag>(&item.v)) {
      if (is_note_start(*t)) return true;
    }
  }
  return false;
}

using NoteLocations = std::unordered_set<lx::introspection::Location, lx::introspection::LocationHash>;

// Moves the end tags of the footnote markers a frame holds down to `bottom`
// (in the frame's own coordinates). The flow keeps the room down to a
// marker's end with the marker's line, and a tall box in the line reaches
// far below the marker's baseline; the outermost line, committed last, has
// the last word. Groups holding no marker are left shared.
void drop_note_ends(Frame& frame, Abs bottom, NoteLocations& open) {
  frame.retain([&](lx::layout::FrameEntry& entry) {
    auto& v = entry.second.v;
    if (auto* g = std::get_if<lx::layout::GroupItem>(&v)) {
      if (g->transform().is_identity() && holds_note(g->frame))
        drop_note_ends(g->frame, bottom - entry.first.y, open);
    } else if (auto* t = std::get_if<lx::introspection::Tag>(&v)) {
      if (is_note_start(*t)) {
        if (auto loc = t->elem.location()) open.insert(*loc);
      } else if (t->kind == lx::introspection::Tag::Kind::End && open.contains(t->location())) {
        entry.first.y = lx::layout::max(entry.first.y, bottom);
      }
    }
    return true;
  });
}

double finite_or_zero(double v) { return std::isfinite(v) ? v : 0.0; }

uint16_t saturate16(size_t v) { return v > 0xFFFF ? 0xFFFF : uint16_t(v); }

// The source span of the paragraph byte `offset` and the offset into it.
std::pair<Span, uint16_t> span_at(const Preparation& p, size_t offset, size_t span_offset) {
  auto it = std::upper_bound(p.span_starts.begin(), p.span_starts.end(), offset);
  while (it != p.span_starts.begin()) {
    size_t k = size_t(it - p.span_starts.begin()) - 1;
    if (offset < p.span_starts[k] + p.spans[k].len) {
      size_t dist = offset - p.span_starts[k];
      uint16_t off = span_offset >= 0x10000 ? 0xFFFF
                     : dist > 0xFFFF        ? uint16_t(span_offset)
                                            : saturate16(dist + span_offset);
      return {p.spans[k].span, off};
    }
    if (p.spans[k].len != 0) break;
    --it;
  }
  return {Span::detached(), 0};
}

}  // namespace

Frame ShapedText::build(Engine& engine, const Preparation& p, double ratio, Abs extra) const {
  auto [top, bottom] = measure(engine);
  Abs width = this->width();
  Abs size = text_size(styles);
  Abs shift = tx::TextElem::baseline_in(styles).at(size);
  lx::visualize::Paint fill = tx::TextElem::fill_in(styles);
  std::optional<lx::visualize::FixedStroke> stroke;
  if (auto s = tx::TextElem::stroke_in(styles))
    stroke = lx::visualize::unwrap_or(lx::visualize::resolve(*s, size), lx::visualize::FixedStroke{});
  size_t span_offset = tx::TextElem::span_offset_in(styles);

  // The text of glyphs rs..re: this text's own (a hyphen is not the
  // paragraph's text at its offset), else the paragraph's.
  auto item_text = [&](size_t rs, size_t re) -> std::string_view {
    if (rs >= base && re <= base + text.size()) return text.substr(rs - base, re - rs);
    return std::string_view(p.text).substr(std::min(rs, p.text.size()), re - rs);
  };
  std::span<const ShapedGlyph> all = list();
  size_t kept_from = kept_start - list_start, kept_to = kept_end - list_start;

  // The paragraph bytes of each glyph's cluster.
  std::vector<std::pair<size_t, size_t>> own(all.size());
  for (size_t k = 0; k < all.size(); ++k) own[k] = {all[k].range.start, all[k].range.end};

  Abs x;
  Abs frame_width = width;
  std::vector<std::pair<Point, tx::TextItem>> items;
  std::vector<Abs> widths;
  // Items of one cluster share its text rather than each copying it.
  size_t shared_start = SIZE_MAX, shared_end = SIZE_MAX;
  lanyx_utils::Str shared;
  std::vector<tx::Glyph> glyphs;
  for (size_t i = 0; i < all.size();) {
    // An item's ranges are 16-bit: it reaches over no more text, but for
    // a single cluster that long, whose glyph carrying the text then ends
    // at the limit (and so at the end of the item's text).
    size_t lo = own[i].first, hi = own[i].second;
    size_t j = i + 1;
    while (j < all.size() && all[j].font == all[i].font && all[j].y_offset == all[i].y_offset &&
           all[j].size == all[i].size && std::max(hi, own[j].second) - std::min(lo, own[j].first) <= 0xFFFF) {
      lo = std::min(lo, own[j].first);
      hi = std::max(hi, own[j].second);
      ++j;
    }
    // The glyphs continuing a cluster whose text an earlier item carries
    // carry none, so that the text is written once.
    std::optional<Range> carried;
    if (i > 0 && all[i].range.start == all[i - 1].range.start && all[i].range.end == all[i - 1].range.end &&
        all[i].range.end > all[i].range.start)
      carried = all[i].range;
    auto continues = [&](size_t k) {
      return carried && all[k].range.start == carried->start && all[k].range.end == carried->end;
    };
    size_t rs = SIZE_MAX, re = 0;
    for (size_t k = i; k < j; ++k) {
      if (continues(k)) continue;
      rs = std::min(rs, own[k].first);
      re = std::max(re, own[k].second);
    }
    if (rs == SIZE_MAX) {
      rs = carried->start;
      re = carried->end;
    }
    if (rs != shared_start || re != shared_end) {
      shared = lanyx_utils::Str(item_text(rs, re));
      shared_start = rs;
      shared_end = re;
    }
    tx::TextItem item{all[i].font, all[i].size, fill, lang, region, stroke, shared, {}};
    glyphs.clear();
    Abs item_width;
    for (size_t k = i; k < j; ++k) {
      const ShapedGlyph& g = all[k];
      tx::Glyph out;
      out.id = g.glyph_id;
      bool kept = k >= kept_from && k < kept_to;
      if (kept) {
        const auto& adj = ratio >= 0 ? g.adjustability.stretchability : g.adjustability.shrinkability;
        Em left = adj.first * ratio, right = adj.second * ratio;
        Em ext = g.is_justifiable ? Em::of(finite_or_zero(extra.get() / item.size().get())) : Em::zero();
        out.x_advance = g.x_advance + left + right + ext;
        out.x_offset = g.x_offset + left;
        frame_width += Abs::of(finite_or_zero((left + right + ext).get() * item.size().get()));
      }
      if (continues(k)) {
        out.range_start = out.range_end = 0;
      } else {
        out.range_start = saturate16(own[k].first - rs);
        out.range_end = saturate16(own[k].second - rs);
      }
      auto [span, off] = span_at(p, g.range.start, span_offset);
      out.span = span;
      out.span_offset = off;
      item_width += Abs::of(finite_or_zero(out.x_advance.get() * item.size().get()));
      glyphs.push_back(out);
    }
    item.glyphs = tx::GlyphList(glyphs, uint16_t(item.font.metrics().units_per_em));
    Point pos{x, top + shift - Abs::of(finite_or_zero(all[i].y_offset.get() * size.get()))};
    x += item_width;
    widths.push_back(item_width);
    items.emplace_back(pos, std::move(item));
    i = j;
  }
  Frame frame = Frame::soft(Size(frame_width, top + bottom));
  frame.set_baseline(top);
  tx::Decorations decos = tx::TextElem::decorations_in(styles);
  // A right-to-left text's items (one per font) go into the frame in the
  // order of the text, the reverse of where they stand, so that what reads
  // the drawing in order (a copy of the page, the PDF's structure) meets
  // them as they were written. The line puts its pieces in that order too.
  for (size_t n = 0; n < items.size(); ++n) {
    const size_t k = dir == Dir::RTL ? items.size() - 1 - n : n;
    auto& [pos, item] = items[k];
    if (!decos.empty()) {
      tx::TextItem copy = item;
      frame.push(pos, lx::layout::FrameItem(std::move(item)));
      decorate(frame, decos, copy, Point{pos.x, top + shift}, widths[k], shift, fill);
    } else {
      frame.push(pos, lx::layout::FrameItem(std::move(item)));
    }
  }
  modifiers::modify_text(frame, styles);
  return frame;
}

namespace {

double hang_ratio(char32_t c) {
  switch (c) {
    case ',':
    case '.':
      return 0.8;
    case '-':
    case 0xAD:
      return 0.55;
    case ':':
    case ';':
      return 0.3;
    case 0x060C:
    case 0x06D4:
      return 0.4;
    case 0x2013:
    case 0x2014:
      return 0.2;
    default:
      return 0;
  }
}

struct Piece {
  Abs offset;
  Frame frame;
  size_t index;
};

}  // namespace

lx::diag::SourceResult<Frame> commit(Engine& engine, const Preparation& p, const Line& line, Abs width, Abs full_height,
                                     lx::introspection::SplitLocator& locator) {
  const ParConfig& config = *p.config;
  Abs remaining = width - line.width - config.hanging_indent;
  Abs offset = config.dir == Dir::LTR ? config.hanging_indent : Abs::zero();

  // Punctuation at the edge hangs a little into the margin, so that the
  // edge looks straight to the eye.
  auto hang = [&](const ShapedText* t, bool first) -> Abs {
    if (!t || !tx::TextElem::overhang_in(t->styles) || t->kept().empty()) return Abs::zero();
    if (line.items.size() == 1 && t->kept().size() < 2) return Abs::zero();
    const ShapedGlyph& g = first ? t->kept().front() : t->kept().back();
    return Abs::of(finite_or_zero(hang_ratio(g.c) * g.x_advance.get() * g.size.get()));
  };
  if (const ShapedText* t = line.first_text(); t && t->dir == Dir::RTL) {
    Abs amount = hang(t, true);
    offset -= amount;
    remaining += amount;
  }
  if (const ShapedText* t = line.last_text(); t && t->dir == Dir::LTR) remaining += hang(t, false);

  Fr fr = line.fr();
  Abs stretch = line.stretchability(), shrink = line.shrinkability();
  double ratio = 0;
  Abs extra;
  if (remaining < Abs::zero() && shrink > Abs::zero()) {
    ratio = std::max(remaining / shrink, -1.0);
    remaining = lx::layout::min(remaining + shrink, Abs::zero());
  } else if (line.justify && fr.is_zero()) {
    if (stretch > Abs::zero()) {
      ratio = std::min(remaining / stretch, 1.0);
      remaining = lx::layout::max(remaining - stretch, Abs::zero());
    }
    size_t justifiables = line.justifiables();
    if (justifiables > 0 && remaining > Abs::zero()) {
      extra = remaining / double(justifiables);
      remaining = Abs::zero();
    }
  }

  std::vector<Piece> pieces;
  Abs top, bottom;
  auto add = [&](Frame frame, size_t index) {
    Abs base = frame.baseline();
    top = lx::layout::max(top, base);
    bottom = lx::layout::max(bottom, frame.height() - base);
    Abs w = frame.width();
    pieces.push_back({offset, std::move(frame), index});
    offset += w;
  };
  for (const ItemEntry& entry : line.items) {
    const Item& item = entry.item();
    if (const ShapedText* t = item.text()) {
      add(t->build(engine, p, ratio, extra), entry.index);
    } else if (auto* s = std::get_if<FixedSpace>(&item.v)) {
      offset += s->amount;
    } else if (auto* s = std::get_if<FrSpace>(&item.v)) {
      double ratio_of = s->fr.get() / fr.get();
      double share_raw = ratio_of * remaining.get();
      Abs share = Abs::of(std::isfinite(ratio_of) && std::isfinite(remaining.get()) && share_raw > 0 ? share_raw : 0.0);
      if (!s->box) {
        offset += share;
      } else {
        lx::introspection::Locator loc = s->box->locator;
        // A linked box gets one link area as a whole, none inside.
        auto mods = modifiers::FrameModifiers::get_in(s->box->styles);
        lx::foundations::Styles unlinked = modifiers::without_link();
        StyleChain box_styles = mods.dest ? s->box->styles.chain(unlinked) : s->box->styles;
        auto frame = layout_box(*s->box->elem, engine, loc, box_styles, Size(share, full_height));
        if (!frame.ok()) return lanyx_base::fail(std::move(frame).error());
        modifiers::modify_frame(*frame, mods, std::nullopt);
        apply_shift(engine, s->box->styles, *frame);
        add(std::move(*frame), entry.index);
      }
    } else if (auto* f = std::get_if<Frame>(&item.v)) {
      add(*f, entry.index);
    } else if (auto* tag = std::get_if<TagItem>(&item.v)) {
      Frame frame = Frame::soft(Size());
      frame.push(Point{}, lx::layout::FrameItem(*tag->tag));
      add(std::move(frame), entry.index);
    }
  }

  Frame out = Frame::soft(Size(width, top + bottom));
  out.set_baseline(top);
  // A located copy of the paragraph's line marker tells the flow where this
  // line's number goes.
  if (config.numbering_marker) {
    Content marker = *config.numbering_marker;
    lanyx_utils::u128 key = lanyx_utils::hash::hash128(marker);
    lx::introspection::Location loc = locator.next_location(engine, key, marker.span());
    marker.set_location(loc);
    lx::introspection::TagFlags flags{true, false};
    out.push(Point{Abs::zero(), top}, lx::layout::FrameItem(lx::introspection::Tag::start(std::move(marker), flags)));
    out.push(Point{Abs::zero(), top}, lx::layout::FrameItem(lx::introspection::Tag::end(loc, key, flags)));
  }
  std::stable_sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.index < b.index; });
  Abs room = fr.is_zero() ? remaining : Abs::zero();
  Abs shift = config.align == FixedAlignment::Start    ? Abs::zero()
              : config.align == FixedAlignment::Center ? room / 2.0
                                                       : room;
  for (Piece& piece : pieces) {
    Abs y = top - piece.frame.baseline();
    out.push_frame(Point{piece.offset + shift, y}, std::move(piece.frame));
  }
  if (holds_note(out)) {
    NoteLocations open;
    drop_note_ends(out, out.height(), open);
  }
  out.shrink_to_fit();
  return out;
}

}  // namespace lanyx_layout::inline_
