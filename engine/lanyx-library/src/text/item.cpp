// Text item measurement and hashing.
#include "lanyx_library/text/item.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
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
    double ax = product(g.x_advance.get(), item.size()).get(), ay = product(g.y_advance.get(), item.size()).get();
    double ox = product(g.x_offset.get(), item.size()).get(), oy = product(g.y_offset.get(), item.size()).get();
    if (auto box = item.font.glyph_box(g.id)) {
      auto scale = [&](int16_t v) { return product(m.to_em(v), item.size()).get(); };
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

namespace {

uint64_t em_bits(layout::Em v) { return std::bit_cast<uint64_t>(v.get()); }

}  // namespace

GlyphList::GlyphList(std::span<const Glyph> glyphs, uint16_t units_per_em) {
  if (glyphs.empty()) return;
  if (glyphs.size() > UINT32_MAX) lanyx_utils::panic("too many glyphs in one text item");
  // The advance in whole units that reads back as this one, if any.
  auto units_of = [](layout::Em v, uint16_t per_em) -> int16_t {
    double x = v.get() * double(per_em);
    if (!(x > double(kWideAdvance) && x <= double(INT16_MAX))) return kWideAdvance;
    auto units = int16_t(std::nearbyint(x));
    return em_bits(units_to_em(units, per_em)) == em_bits(v) ? units : kWideAdvance;
  };
  if (units_per_em == 0) {
    // Without the font's, the list takes the usual units per em that
    // serves the most of the first advances.
    static constexpr uint16_t kUsual[] = {1000, 2048, 1024, 4096, 2000, 256, 512};
    size_t best = 0;
    units_per_em = kUsual[0];
    for (uint16_t per_em : kUsual) {
      size_t served = 0;
      for (size_t i = 0; i < std::min<size_t>(glyphs.size(), 32); ++i)
        served += units_of(glyphs[i].x_advance, per_em) != kWideAdvance;
      if (served > best) {
        best = served;
        units_per_em = per_em;
      }
    }
  }

  // The list's span and span offset difference are the pair most glyphs
  // have. A glyph nearly always has its predecessor's, and a run seldom
  // has more than a few, so the count looks among the few latest before
  // it takes another.
  struct Count {
    lanyx_syntax::Span span;
    uint16_t delta;
    size_t n;
  };
  auto delta_of = [](const Glyph& g) { return uint16_t(g.span_offset - g.range_start); };
  // Items are built by the hundred thousand: the scratch list stays.
  thread_local std::vector<Count> counts;
  counts.clear();
  for (const Glyph& g : glyphs) {
    uint16_t delta = delta_of(g);
    size_t from = counts.size() > 8 ? counts.size() - 8 : 0, k = counts.size();
    while (k > from && (counts[k - 1].span != g.span || counts[k - 1].delta != delta)) --k;
    if (k > from)
      ++counts[k - 1].n;
    else
      counts.push_back({g.span, delta, 1});
  }
  Count common = counts.front();
  for (const Count& c : counts)
    if (c.n > common.n) common = c;
  // Zero is kept by the bits: a negative zero is a value like any other.
  // A range ends where its neighbour's starts, whichever way the list
  // runs more of them so.
  size_t n = glyphs.size();
  size_t ahead = 0, behind = 0;
  for (size_t i = 0; i + 1 < n; ++i) {
    ahead += glyphs[i].range_end == glyphs[i + 1].range_start;
    behind += glyphs[i + 1].range_end == glyphs[i].range_start;
  }
  bool backwards = behind > ahead;
  uint16_t outer_end = backwards ? glyphs.front().range_end : glyphs.back().range_end;
  auto implied_end = [&](size_t i) -> uint16_t {
    if (backwards) return i == 0 ? outer_end : glyphs[i - 1].range_start;
    return i + 1 < n ? glyphs[i + 1].range_start : outer_end;
  };
  // Zero is kept by the bits: a negative zero is a value like any other.
  auto zero32 = [](CompactEm v) { return std::bit_cast<uint32_t>(v) == 0; };
  auto is_odd = [&](size_t i) {
    const Glyph& g = glyphs[i];
    return g.span != common.span || delta_of(g) != common.delta || g.range_end != implied_end(i) ||
           em_bits(g.x_offset) != 0 || !zero32(g.y_advance) || !zero32(g.y_offset);
  };
  // A run repeats few glyphs with few advances: up to 255 distinct pairs
  // of id and advance are kept once, each glyph the byte of its pair's
  // index, when that takes less room. An open table finds the pairs.
  constexpr size_t kSlots = 1024;
  thread_local std::vector<uint64_t> slots(kSlots);  // (pair << 8 | index) + 1, or 0
  thread_local std::vector<uint16_t> used;
  thread_local std::vector<Packed> pairs;
  thread_local std::vector<uint8_t> pair_of;
  pairs.clear();
  pair_of.resize(n);
  bool paired = true;
  size_t odd_count = 0, wide_count = 0;
  for (size_t i = 0; i < n; ++i) {
    odd_count += is_odd(i);
    int16_t units = units_of(glyphs[i].x_advance, units_per_em);
    wide_count += units == kWideAdvance;
    if (!paired) continue;
    uint32_t key = uint32_t(glyphs[i].id) << 16 | uint16_t(units);
    size_t at = (key * 0x9E3779B1u) >> 22;
    while (slots[at] && (slots[at] - 1) >> 8 != key) at = (at + 1) % kSlots;
    if (!slots[at]) {
      if (pairs.size() == UINT8_MAX) {
        paired = false;
        continue;
      }
      slots[at] = (uint64_t(key) << 8 | pairs.size()) + 1;
      used.push_back(uint16_t(at));
      pairs.push_back(Packed{glyphs[i].id, units});
    }
    pair_of[i] = uint8_t((slots[at] - 1) & 0xFF);
  }
  for (uint16_t at : used) slots[at] = 0;
  used.clear();
  paired = paired && pairs.size() * sizeof(Packed) + n < n * sizeof(Packed);
  size_t entries_size = paired ? pairs.size() * sizeof(Packed) + n : n * sizeof(Packed);

  // The range starts step evenly when each is the first's plus as many
  // steps as glyphs come before it (in 16 bits, as they are read back).
  uint16_t first = glyphs.front().range_start, least = first, most = first;
  auto step = uint16_t(n > 1 ? glyphs[1].range_start - first : 0);
  bool stepped = true;
  for (size_t i = 0; i < n; ++i) {
    uint16_t start = glyphs[i].range_start;
    stepped &= start == uint16_t(first + uint32_t(i) * step);
    least = std::min(least, start);
    most = std::max(most, start);
  }
  // A step is a character's few bytes either way.
  stepped = stepped && (step <= INT8_MAX || step >= uint16_t(INT8_MIN));
  Starts starts = stepped ? Starts::kStepped : most - least <= UINT8_MAX ? Starts::kBytes : Starts::kWords;
  size_t start_size = starts == Starts::kStepped ? 0 : starts == Starts::kBytes ? 1 : 2;

  const bool many = odd_count >= kMany || wide_count >= kMany;
  size_t bytes = sizeof(Block) + (many ? sizeof(Many) : 0) + odd_count * sizeof(Odd) + wide_count * sizeof(Wide) +
                 entries_size + n * start_size;
  auto* mem = static_cast<unsigned char*>(::operator new(bytes));
  block_ = new (mem) Block;
  block_->len = uint32_t(n);
  block_->odd = many ? kMany : uint16_t(odd_count);
  block_->wide = many ? kMany : uint16_t(wide_count);
  if (many) new (block_ + 1) Many{uint32_t(odd_count), uint32_t(wide_count)};
  block_->units_per_em = units_per_em;
  block_->span_delta = common.delta;
  block_->outer_end = outer_end;
  block_->backwards = backwards;
  block_->starts = starts;
  block_->start_base = stepped ? first : least;
  block_->start_step = stepped ? int8_t(step) : int8_t(0);
  block_->pairs = paired ? uint8_t(pairs.size()) : uint8_t(0);
  block_->span = common.span;
  auto* odd = const_cast<Odd*>(this->odd());
  auto* wide = reinterpret_cast<Wide*>(odd + odd_count);
  auto* packed = reinterpret_cast<Packed*>(wide + wide_count);
  auto* indices = reinterpret_cast<unsigned char*>(packed + pairs.size());
  auto* start_bytes = paired ? indices + n : reinterpret_cast<unsigned char*>(packed + n);
  if (paired) std::uninitialized_copy(pairs.begin(), pairs.end(), packed);
  for (size_t i = 0; i < n; ++i) {
    const Glyph& g = glyphs[i];
    int16_t units = units_of(g.x_advance, units_per_em);
    if (paired)
      indices[i] = pair_of[i];
    else
      new (packed + i) Packed{g.id, units};
    if (starts == Starts::kBytes) start_bytes[i] = uint8_t(g.range_start - least);
    if (starts == Starts::kWords) std::memcpy(start_bytes + 2 * i, &g.range_start, 2);
    if (units == kWideAdvance) new (wide++) Wide{uint32_t(i), g.x_advance};
    if (is_odd(i))
      new (odd++) Odd{uint32_t(i), g.y_advance, g.span, g.x_offset, g.y_offset, g.span_offset, g.range_end};
  }
}

void GlyphList::free_block(Block* b) noexcept {
  b->~Block();
  ::operator delete(static_cast<void*>(b));
}

const GlyphList::Odd* GlyphList::find_odd(size_t i) const noexcept {
  const Odd* first = odd();
  const Odd* last = first + odd_count();
  const Odd* at = std::lower_bound(first, last, i, [](const Odd& o, size_t k) { return o.glyph < k; });
  return at != last && at->glyph == i ? at : nullptr;
}

const GlyphList::Wide* GlyphList::find_wide(size_t i) const noexcept {
  const Wide* first = wide();
  const Wide* last = first + wide_count();
  const Wide* at = std::lower_bound(first, last, i, [](const Wide& w, size_t k) { return w.glyph < k; });
  return at != last && at->glyph == i ? at : nullptr;
}

std::vector<Glyph> GlyphList::to_vector() const { return std::vector<Glyph>(begin(), end()); }

void GlyphList::set_x_advance(size_t i, layout::Em v) {
  // Edits are few (math adds italic corrections): the list is built again,
  // since the new advance may not be in whole units.
  std::vector<Glyph> all = to_vector();
  all[i].x_advance = v;
  *this = GlyphList(all, block_->units_per_em);
}

void GlyphList::set_span(lanyx_syntax::Span span, uint16_t offset) {
  std::vector<Glyph> all = to_vector();
  for (Glyph& g : all) {
    g.span = span;
    g.span_offset = offset;
  }
  *this = GlyphList(all, block_ ? block_->units_per_em : 0);
}

namespace {

// Whether two paints are the same process colour to the bit (colour equality
// rounds, so it would merge colours that draw differently).
bool same_process_color(const visualize::Paint& a, const visualize::ProcessColor& b) {
  const auto* c = std::get_if<foundations::Color>(&a.paint);
  const visualize::ProcessColor* p = c ? c->process() : nullptr;
  if (!p || p->kind() != b.kind()) return false;
  for (size_t i = 0; i < 4; ++i) {
    if (std::bit_cast<uint32_t>((*p)[i]) != std::bit_cast<uint32_t>(b[i])) return false;
  }
  return true;
}

// The box of a size, fill and stroke. Text without a stroke in a process
// colour, nearly all text, shares the box with the items this thread made
// last at the very same size in the very same colour; other paints get a box
// of their own (which the item's copies share). A document sets its text in
// a few sizes of a few colours, so the last sixteen boxes nearly always hold
// the one asked for.
lanyx_utils::Rc<TextPaint> text_paint_box(Abs size, visualize::Paint fill,
                                          lanyx_utils::Boxed<visualize::FixedStroke> stroke, Lang lang,
                                          std::optional<Region> region) {
  const auto* c = std::get_if<foundations::Color>(&fill.paint);
  const visualize::ProcessColor* p = c ? c->process() : nullptr;
  if (!p || stroke) {
    return lanyx_utils::Rc<TextPaint>::make(TextPaint{size, std::move(fill), std::move(stroke), lang, region});
  }
  constexpr size_t kRecent = 16;
  thread_local std::array<lanyx_utils::Rc<TextPaint>, kRecent> recent;
  thread_local size_t next = 0;
  for (const auto& r : recent) {
    if (r && std::bit_cast<uint64_t>(r->size.get()) == std::bit_cast<uint64_t>(size.get()) && r->lang == lang &&
        r->region == region && same_process_color(r->fill, *p)) {
      return r;
    }
  }
  auto made = lanyx_utils::Rc<TextPaint>::make(TextPaint{size, std::move(fill), {}, lang, region});
  recent[next] = made;
  next = (next + 1) % kRecent;
  return made;
}

}  // namespace

TextItem::TextItem(FontInstance font, Abs size, visualize::Paint fill, Lang lang, std::optional<Region> region,
                   lanyx_utils::Boxed<visualize::FixedStroke> stroke, lanyx_utils::Str text, GlyphList glyphs)
    : font(std::move(font)),
      text(std::move(text)),
      glyphs(std::move(glyphs)),
      paint_(text_paint_box(size, std::move(fill), std::move(stroke), lang, region)) {}

void TextItem::set_fill(visualize::Paint fill) {
  paint_ = text_paint_box(paint_->size, std::move(fill), paint_->stroke, paint_->lang, paint_->region);
}

Abs TextItem::width() const {
  double em = 0;
  for (size_t i = 0; i < glyphs.size(); ++i) em += glyphs.x_advance(i).get();
  return product(em, size());
}

std::pair<Point, Point> TextItem::bbox() const {
  static lanyx_utils::memo::Cache<std::pair<Point, Point>, TextItem> cache("text item bbox");
  return cache.call([](TextItem item) { return measure(item); }, *this);
}

std::string TextItem::debug() const { return "Text(" + foundations::repr_str(text.view()) + ")"; }

void TextItem::hash_into(DynSink& h) const {
  font.hash_into(h);
  size().hash_into(h);
  fill().hash_into(h);
  lanyx_utils::hash::feed(h, stroke());
  lang().hash_into(h);
  if (const auto& region = this->region()) {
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
