// Text item measurement and hashing.
#include "lanyx_library/text/item.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

#include "lanyx_library/foundations/repr.hpp"
#include "lanyx_utils/memo.hpp"
#include "lanyx_utils/panic.hpp"

namespace lanyx_library::text {

using layout::Abs;
using layout::Point;
using lanyx_utils::hash::DynSink;

namespace {

Abs product(double em, Abs size) { return layout::Em::of(em).at(size); }

// The table of em values no float holds: only ever grows, and is read and
// written under one lock, since glyphs are built on many threads.
struct EmTable {
  std::mutex lock;
  std::vector<double> values;
  std::unordered_map<uint64_t, uint32_t> index;
};

EmTable& em_table() {
  static EmTable* table = new EmTable();  // never destroyed: glyphs may outlive statics
  return *table;
}

std::pair<Point, Point> measure(const TextItem& item) {
  double pen_x = 0, pen_y = 0;
  double min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
  const FontMetrics& m = item.font.metrics();
  for (const Glyph& g : item.glyphs) {
    double ax = product(g.x_advance.get(), item.size).get(), ay = product(g.y_advance.get(), item.size).get();
    double ox = product(g.x_offset.get(), item.size).get(), oy = product(g.y_offset.get(), item.size).get();
    if (auto box = item.font.glyph_box(g.id)) {
      auto scale = [&](int16_t v) { return product(m.to_em(v), item.size).get(); };
      double px = pen_x + ox, py = pen_y + oy;
      double ax0 = px + scale(box->x_min), ay0 = py + scale(box->y_min);
      double bx = px + scale(box->x_max), by = py + scale(box->y_max);
      min_x = std::min({min_x, ax0, bx});
      min_y = std::min({min_y, ay0, by});
      max_x = std::max({max_x, ax0, bx});
      max_y = std::max({max_y, ay0, by});
    }
    pen_x += ax;
    pen_y += ay;
  }
  return {Point{Abs::of(min_x), Abs::of(-min_y)}, Point{Abs::of(max_x), Abs::of(-max_y)}};
}

}  // namespace

uint32_t CompactEm::intern(double v) {
  EmTable& t = em_table();
  std::lock_guard<std::mutex> guard(t.lock);
  auto [it, fresh] = t.index.try_emplace(std::bit_cast<uint64_t>(v), uint32_t(t.values.size()));
  if (fresh) {
    // The quiet NaNs of either sign leave 22 bits each for the index.
    if (t.values.size() >= (uint32_t(1) << 23)) lanyx_utils::panic("too many distinct glyph offsets");
    t.values.push_back(v);
  }
  uint32_t i = it->second;
  return kQuietNan | (i & 0x3FFFFFu) | (i >> 22 ? 0x80000000u : 0u);
}

double CompactEm::lookup(uint32_t bits) {
  uint32_t i = (bits & 0x3FFFFFu) | (bits & 0x80000000u ? 0x400000u : 0u);
  EmTable& t = em_table();
  std::lock_guard<std::mutex> guard(t.lock);
  return t.values[i];
}

GlyphList::GlyphList(std::span<const Glyph> glyphs) {
  if (glyphs.empty()) return;
  if (glyphs.size() > UINT32_MAX) lanyx_utils::panic("too many glyphs in one text item");
  // The list's span is the one most glyphs have. A glyph nearly always has
  // its predecessor's, and a run seldom has more than a few, so the count
  // looks among the few latest before it takes another.
  struct Count {
    lanyx_syntax::Span span;
    size_t n;
  };
  // Items are built by the hundred thousand: the scratch list stays.
  thread_local std::vector<Count> counts;
  counts.clear();
  for (const Glyph& g : glyphs) {
    size_t from = counts.size() > 8 ? counts.size() - 8 : 0, k = counts.size();
    while (k > from && counts[k - 1].span != g.span) --k;
    if (k > from)
      ++counts[k - 1].n;
    else
      counts.push_back({g.span, 1});
  }
  lanyx_syntax::Span common = counts.front().span;
  size_t best = 0;
  for (const Count& c : counts) {
    if (c.n > best) {
      best = c.n;
      common = c.span;
    }
  }
  // Zero is kept by the bits: a negative zero is a value like any other.
  auto zero64 = [](layout::Em v) { return std::bit_cast<uint64_t>(v) == 0; };
  auto zero32 = [](CompactEm v) { return std::bit_cast<uint32_t>(v) == 0; };
  auto is_odd = [&](const Glyph& g) {
    return g.span != common || !zero64(g.x_offset) || !zero32(g.y_advance) || !zero32(g.y_offset);
  };
  size_t odd_count = 0;
  for (const Glyph& g : glyphs) odd_count += is_odd(g);

  size_t bytes = sizeof(Block) + glyphs.size() * sizeof(Packed) + odd_count * sizeof(Odd);
  auto* mem = static_cast<unsigned char*>(::operator new(bytes));
  block_ = new (mem) Block;
  block_->len = uint32_t(glyphs.size());
  block_->odd = uint32_t(odd_count);
  block_->span = common;
  auto* packed = reinterpret_cast<Packed*>(block_ + 1);
  auto* odd = reinterpret_cast<Odd*>(packed + glyphs.size());
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const Glyph& g = glyphs[i];
    new (packed + i) Packed{g.x_advance, g.id, g.range_start, g.range_end, g.span_offset};
    if (is_odd(g)) new (odd++) Odd{uint32_t(i), g.y_advance, g.span, g.x_offset, g.y_offset};
  }
}

void GlyphList::free_block(Block* b) noexcept {
  b->~Block();
  ::operator delete(static_cast<void*>(b));
}

const GlyphList::Odd* GlyphList::find_odd(size_t i) const noexcept {
  const Odd* first = odd();
  const Odd* last = first + block_->odd;
  const Odd* at = std::lower_bound(first, last, i, [](const Odd& o, size_t k) { return o.glyph < k; });
  return at != last && at->glyph == i ? at : nullptr;
}

std::vector<Glyph> GlyphList::to_vector() const { return std::vector<Glyph>(begin(), end()); }

void GlyphList::set_x_advance(size_t i, layout::Em v) {
  // Edits are few (math adds italic corrections): a shared list is copied
  // by building it again.
  if (!block_->count.is_unique()) *this = GlyphList(to_vector());
  reinterpret_cast<Packed*>(block_ + 1)[i].x_advance = v;
}

void GlyphList::set_span(lanyx_syntax::Span span, uint16_t offset) {
  std::vector<Glyph> all = to_vector();
  for (Glyph& g : all) {
    g.span = span;
    g.span_offset = offset;
  }
  *this = GlyphList(all);
}

Abs TextItem::width() const {
  double em = 0;
  for (size_t i = 0; i < glyphs.size(); ++i) em += glyphs.x_advance(i).get();
  return product(em, size);
}

std::pair<Point, Point> TextItem::bbox() const {
  static lanyx_utils::memo::Cache<std::pair<Point, Point>, TextItem> cache("text item bbox");
  return cache.call([](TextItem item) { return measure(item); }, *this);
}

std::string TextItem::debug() const { return "Text(" + foundations::repr_str(text.view()) + ")"; }

void TextItem::hash_into(DynSink& h) const {
  font.hash_into(h);
  size.hash_into(h);
  fill.hash_into(h);
  lanyx_utils::hash::feed(h, stroke);
  lang.hash_into(h);
  if (region) {
    h.write_discriminant(1);
    region->hash_into(h);
  } else {
    h.write_discriminant(0);
  }
  h.write_str(text.view());
  h.write_usize(glyphs.size());
  for (const Glyph& g : glyphs) {
    h.write_u16(g.id);
    g.x_advance.hash_into(h);
    g.x_offset.hash_into(h);
    g.y_advance.hash_into(h);
    g.y_offset.hash_into(h);
    h.write_u16(g.range_start);
    h.write_u16(g.range_end);
    g.span.hash_into(h);
    h.write_u16(g.span_offset);
  }
}

}  // namespace lanyx_library::text
