// Text item measurement and hashing.
#include "lanyx_library/text/item.hpp"

#include <bit>
#include <cmath>
#include <cstring>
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
  // Items are built by the hundred thousand: the scratch lists stay.
  thread_local std::vector<lanyx_syntax::Span> spans;
  thread_local std::vector<Packed> packed;
  thread_local std::vector<Extra> extras;
  spans.clear();
  extras.clear();
  packed.resize(glyphs.size());
  // Zero is kept by the bits: a negative zero is a value like any other.
  auto zero64 = [](layout::Em v) { return std::bit_cast<uint64_t>(v) == 0; };
  auto zero32 = [](CompactEm v) { return std::bit_cast<uint32_t>(v) == 0; };
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const Glyph& g = glyphs[i];
    Packed& p = packed[i];
    p.x_advance = g.x_advance;
    p.id = g.id;
    p.range_start = g.range_start;
    p.range_end = g.range_end;
    p.span_offset = g.span_offset;
    // The spans in first use order; a glyph nearly always has its
    // predecessor's, and a run seldom has more than a few, so the search
    // looks at the few latest before adding another.
    size_t s = spans.size();
    for (size_t k = spans.size(); k-- > 0 && spans.size() - k <= 8;) {
      if (spans[k] == g.span) {
        s = k;
        break;
      }
    }
    if (s == spans.size()) spans.push_back(g.span);
    p.span = uint32_t(s);
    p.extra = 0;
    if (!zero64(g.x_offset) || !zero32(g.y_advance) || !zero32(g.y_offset)) {
      extras.push_back(Extra{g.x_offset, g.y_advance, g.y_offset});
      p.extra = uint32_t(extras.size());
    }
  }
  size_t bytes = sizeof(Block) + packed.size() * sizeof(Packed) + spans.size() * sizeof(lanyx_syntax::Span) +
                 extras.size() * sizeof(Extra);
  auto* mem = static_cast<unsigned char*>(::operator new(bytes));
  block_ = new (mem) Block;
  block_->len = uint32_t(packed.size());
  block_->spans = uint32_t(spans.size());
  block_->extras = uint32_t(extras.size());
  unsigned char* at = mem + sizeof(Block);
  std::memcpy(at, packed.data(), packed.size() * sizeof(Packed));
  at += packed.size() * sizeof(Packed);
  std::memcpy(at, spans.data(), spans.size() * sizeof(lanyx_syntax::Span));
  at += spans.size() * sizeof(lanyx_syntax::Span);
  if (!extras.empty()) std::memcpy(at, extras.data(), extras.size() * sizeof(Extra));
}

void GlyphList::free_block(Block* b) noexcept {
  b->~Block();
  ::operator delete(static_cast<void*>(b));
}

std::vector<Glyph> GlyphList::to_vector() const {
  std::vector<Glyph> out;
  out.reserve(size());
  for (size_t i = 0; i < size(); ++i) out.push_back((*this)[i]);
  return out;
}

void GlyphList::set_x_advance(size_t i, layout::Em v) {
  if (!block_->count.is_unique()) {
    size_t bytes = sizeof(Block) + block_->len * sizeof(Packed) + block_->spans * sizeof(lanyx_syntax::Span) +
                   block_->extras * sizeof(Extra);
    auto* mem = static_cast<unsigned char*>(::operator new(bytes));
    Block* fresh = new (mem) Block;
    fresh->len = block_->len;
    fresh->spans = block_->spans;
    fresh->extras = block_->extras;
    std::memcpy(mem + sizeof(Block), packed(), bytes - sizeof(Block));
    release();
    block_ = fresh;
  }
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
