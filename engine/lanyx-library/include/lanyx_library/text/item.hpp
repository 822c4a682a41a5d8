// Text items: shaped runs of glyphs as frames hold them, one font instance at
// one size with one fill and stroke, with the text and language they came
// from. Positions inside an item are y-up; frames are y-down, and `bbox`
// converts. Items are values: clones share the glyph list (copied on
// write), font, fill and stroke, and text; any thread may read and measure
// them.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "lanyx_library/foundations/value.hpp"
#include "lanyx_library/layout/geom.hpp"
#include "lanyx_library/text/font/instance.hpp"
#include "lanyx_library/text/lang.hpp"
#include "lanyx_library/visualize/stroke.hpp"
#include "lanyx_utils/boxed.hpp"
#include "lanyx_utils/rc.hpp"

namespace lanyx_library::text {

// An em length in four bytes with no loss. A value a float holds exactly
// (zero above all) is kept as that float; any other is kept once in a table
// shared by the process and stored as its index in a NaN pattern, which no
// em value has. For the vertical advance and offset of glyphs, which are
// nearly always zero, so the table stays small.
class CompactEm {
 public:
  CompactEm() = default;
  CompactEm(layout::Em v) : bits_(encode(v.get())) {}  // NOLINT: reads as an em length
  CompactEm& operator=(layout::Em v) {
    bits_ = encode(v.get());
    return *this;
  }

  double get() const { return is_indexed(bits_) ? lookup(bits_) : std::bit_cast<float>(bits_); }
  layout::Em em() const { return layout::Em::of(get()); }
  operator layout::Em() const { return em(); }  // NOLINT
  bool is_zero() const { return get() == 0.0; }
  layout::Abs at(layout::Abs font_size) const { return em().at(font_size); }
  CompactEm& operator+=(layout::Em d) { return *this = em() + d; }

  friend bool operator==(CompactEm a, CompactEm b) { return a.em() == b.em(); }
  friend bool operator==(CompactEm a, layout::Em b) { return a.em() == b; }
  template <class H>
  void hash_into(H& h) const {
    em().hash_into(h);
  }

 private:
  static constexpr uint32_t kQuietNan = 0x7FC00000u;
  static bool is_indexed(uint32_t bits) { return (bits & kQuietNan) == kQuietNan; }
  static uint32_t encode(double v) {
    float f = static_cast<float>(v);
    double back = f;
    if (std::bit_cast<uint64_t>(back) == std::bit_cast<uint64_t>(v)) return std::bit_cast<uint32_t>(f);
    return intern(v);
  }
  static uint32_t intern(double v);
  static double lookup(uint32_t bits);

  uint32_t bits_ = 0;
};

// A glyph with all its values, as glyph lists are built from and read as.
struct Glyph {
  layout::Em x_advance, x_offset;
  CompactEm y_advance, y_offset;
  lanyx_syntax::Span span;
  uint16_t id = 0;
  // Byte range of the glyph's characters in the item's text (saturating).
  uint16_t range_start = 0, range_end = 0;
  uint16_t span_offset = 0;
};

// The glyphs of a text item, packed: they are the bulk of a laid-out
// document. A glyph takes 4 bytes, its id and its advance in font units,
// or, as a run repeats few glyphs with few advances, 1: the index of its
// pair among the list's distinct ones, which are kept once (up to 255 of
// them, when that takes less room). Where its range starts takes none,
// one or two more bytes. The advance is given in ems, and shaping makes it
// a whole number of font units over the units per em, which the list
// keeps once; an advance that no 16-bit count of units gives back with
// its bits (stretched by justification, say) is listed apart. The range
// starts nearly always step evenly, each glyph one character of one UTF-8
// length on from its neighbour (Latin text forwards, Hebrew backwards):
// then the first start and the step are kept once. Else, as where
// clusters, ligatures or characters of mixed lengths break the steps,
// each start is kept in a byte over the least of them if the list's
// starts lie within 256 bytes, as an item's seldom fail to, and in two
// bytes if not. The range of a glyph ends where its neighbour's starts,
// the one after it or, in a list that runs backwards (right to left), the
// one before it; the outermost glyph's end is kept once. Its span is the
// list's one span and its span offset its range start plus the list's one
// difference, as a run's glyphs nearly all have; its offsets and vertical
// advance are zero, as they are for nearly every glyph. The glyphs that
// differ in any of these are listed apart too, in glyph order, with all of
// them. Every value reads back with the bits it was given. Iterating
// unpacks glyph by glyph in step with both lists; indexing a list that has
// such glyphs searches them.
//
// One immutable allocation that copies share; the few edits copy it.
// Reading is safe from any number of threads.
class GlyphList {
 public:
  class Iterator;

  GlyphList() noexcept = default;
  // `units_per_em` is that of the glyphs' font, in whose whole units the
  // advances nearly all are; 0 has the list guess it from them.
  explicit GlyphList(std::span<const Glyph> glyphs, uint16_t units_per_em = 0);
  GlyphList(const GlyphList& other) noexcept : block_(other.block_) { retain(); }
  GlyphList(GlyphList&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  GlyphList& operator=(const GlyphList& other) noexcept {
    if (block_ != other.block_) {
      other.retain();
      release();
      block_ = other.block_;
    }
    return *this;
  }
  GlyphList& operator=(GlyphList&& other) noexcept {
    if (this != &other) {
      release();
      block_ = std::exchange(other.block_, nullptr);
    }
    return *this;
  }
  ~GlyphList() { release(); }

  size_t size() const noexcept { return block_ ? block_->len : 0; }
  bool empty() const noexcept { return size() == 0; }
  Glyph operator[](size_t i) const noexcept {
    return unpack(i, block_->odd ? find_odd(i) : nullptr, block_->wide ? find_wide(i) : nullptr);
  }
  Glyph front() const noexcept { return (*this)[0]; }
  Glyph back() const noexcept { return (*this)[size() - 1]; }
  Iterator begin() const noexcept;
  Iterator end() const noexcept;

  // Single values without unpacking the whole glyph, for loops over many.
  uint16_t id(size_t i) const noexcept { return entry(i).id; }
  layout::Em x_advance(size_t i) const noexcept {
    int16_t units = entry(i).advance;
    return units != kWideAdvance ? from_units(units) : find_wide(i)->x_advance;
  }

  std::vector<Glyph> to_vector() const;
  void set_x_advance(size_t i, layout::Em v);
  // Gives every glyph this span and offset.
  void set_span(lanyx_syntax::Span span, uint16_t offset);

  friend bool ptr_eq(const GlyphList& a, const GlyphList& b) noexcept { return a.block_ == b.block_; }

 private:
  // The advance of a glyph whose advance is listed apart (no font has one
  // of this many units).
  static constexpr int16_t kWideAdvance = INT16_MIN;
  struct Packed {
    uint16_t id;
    int16_t advance;
  };
  // How the range starts are kept, after the packed glyphs.
  enum class Starts : uint8_t {
    // Not at all: glyph i's is the first's plus i steps (modulo 2^16), a
    // step of a character's few bytes either way.
    kStepped,
    // A byte each, over the least of them.
    kBytes,
    // Two bytes each, as they are.
    kWords,
  };
  // A glyph whose advance is no 16-bit count of units.
  struct Wide {
    uint32_t glyph;
    layout::Em x_advance;
  };
  // A glyph whose span, span offset, range end or other values are not the
  // common ones.
  struct Odd {
    uint32_t glyph;
    CompactEm y_advance;
    lanyx_syntax::Span span;
    layout::Em x_offset;
    CompactEm y_offset;
    uint16_t span_offset, range_end;
  };
  // How many glyphs are odd and how many wide, where the block has no room
  // for the numbers (see `Block::odd`).
  struct Many {
    uint32_t odd, wide;
  };
  // The odd and the wide glyphs follow the block, then the packed ones. A
  // document's pages hold a list for each text item, millions of them, so
  // the block is kept to 32 bytes.
  struct Block {
    lanyx_utils::CompactRefCount count;
    uint32_t len = 0;
    // How many glyphs are odd and how many wide; both `kMany` when either
    // is that many or more, the numbers then kept in a `Many` right after
    // the block.
    uint16_t odd = 0, wide = 0;
    uint16_t units_per_em = 0;
    // What the span offset of a common glyph adds to its range start.
    uint16_t span_delta = 0;
    // The range end of the last glyph, or of the first when the ranges run
    // backwards.
    uint16_t outer_end = 0;
    // The first range start and the step when they step evenly, the least
    // range start when they are kept in bytes.
    uint16_t start_base = 0;
    bool backwards = false;
    Starts starts = Starts::kWords;
    int8_t start_step = 0;
    // How many distinct pairs of id and advance the list keeps, each glyph
    // the byte of its pair's index; 0 when each glyph keeps its own pair.
    uint8_t pairs = 0;
    lanyx_syntax::Span span;
  };
  static constexpr uint16_t kMany = UINT16_MAX;
  static_assert(sizeof(Packed) == 4 && sizeof(Wide) == 16 && sizeof(Odd) == 32 && sizeof(Block) == 32 &&
                sizeof(Many) == 8);

  // The numbers kept after the block, or null when the block holds them.
  const Many* many() const noexcept {
    return block_->odd == kMany ? reinterpret_cast<const Many*>(block_ + 1) : nullptr;
  }
  size_t odd_count() const noexcept { return many() ? many()->odd : block_->odd; }
  size_t wide_count() const noexcept { return many() ? many()->wide : block_->wide; }
  const Odd* odd() const noexcept {
    const char* after = reinterpret_cast<const char*>(block_ + 1);
    return reinterpret_cast<const Odd*>(many() ? after + sizeof(Many) : after);
  }
  const Wide* wide() const noexcept { return reinterpret_cast<const Wide*>(odd() + odd_count()); }
  // The pairs, then each glyph's index among them; or each glyph's pair.
  const Packed* packed() const noexcept { return reinterpret_cast<const Packed*>(wide() + wide_count()); }
  const unsigned char* pair_indices() const noexcept {
    return reinterpret_cast<const unsigned char*>(packed() + block_->pairs);
  }
  const Packed& entry(size_t i) const noexcept { return packed()[block_->pairs ? pair_indices()[i] : i]; }
  // After the pairs and their indices, or the glyphs' own pairs.
  const unsigned char* start_bytes() const noexcept {
    return block_->pairs ? pair_indices() + block_->len
                         : reinterpret_cast<const unsigned char*>(packed() + block_->len);
  }
  const Odd* find_odd(size_t i) const noexcept;
  const Wide* find_wide(size_t i) const noexcept;
  static layout::Em units_to_em(int16_t units, uint16_t units_per_em) noexcept {
    return layout::Em::of(double(units) / double(units_per_em));
  }
  layout::Em from_units(int16_t units) const noexcept { return units_to_em(units, block_->units_per_em); }
  // A list keeps one form for all its starts, so the switch is taken the
  // same way glyph after glyph.
  uint16_t range_start(size_t i) const noexcept {
    switch (block_->starts) {
      case Starts::kStepped:
        return uint16_t(block_->start_base + uint32_t(i) * uint32_t(block_->start_step));
      case Starts::kBytes:
        return uint16_t(block_->start_base + start_bytes()[i]);
      case Starts::kWords:
        break;
    }
    uint16_t word;
    std::memcpy(&word, start_bytes() + 2 * i, 2);  // after the indices, maybe at an odd address
    return word;
  }
  // Where the range of common glyph i ends: where its neighbour's starts.
  uint16_t implied_end(size_t i) const noexcept {
    if (block_->backwards) return i == 0 ? block_->outer_end : range_start(i - 1);
    return i + 1 < block_->len ? range_start(i + 1) : block_->outer_end;
  }
  // Glyph i, whose entries among the odd and wide ones are `o` and `w`
  // (null when it has none).
  Glyph unpack(size_t i, const Odd* o, const Wide* w) const noexcept {
    const Packed& p = entry(i);
    Glyph g;
    g.x_advance = w ? w->x_advance : from_units(p.advance);
    g.id = p.id;
    g.range_start = range_start(i);
    if (o) {
      g.x_offset = o->x_offset;
      g.y_advance = o->y_advance;
      g.y_offset = o->y_offset;
      g.span = o->span;
      g.span_offset = o->span_offset;
      g.range_end = o->range_end;
    } else {
      g.span = block_->span;
      g.span_offset = uint16_t(g.range_start + block_->span_delta);
      g.range_end = implied_end(i);
    }
    return g;
  }
  void retain() const noexcept {
    if (block_) block_->count.retain();
  }
  void release() noexcept {
    if (block_ && block_->count.release()) free_block(block_);
  }
  static void free_block(Block* b) noexcept;

  Block* block_ = nullptr;
};

// Reads the glyphs one by one, each unpacked.
class GlyphList::Iterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = Glyph;
  using difference_type = std::ptrdiff_t;
  using reference = Glyph;
  using pointer = void;

  Iterator() = default;
  Glyph operator*() const noexcept { return list_->unpack(i_, odd_here(), wide_here()); }
  Iterator& operator++() noexcept {
    if (odd_here()) ++next_odd_;
    if (wide_here()) ++next_wide_;
    ++i_;
    return *this;
  }
  Iterator operator++(int) noexcept {
    Iterator old = *this;
    ++*this;
    return old;
  }
  friend bool operator==(const Iterator& a, const Iterator& b) noexcept { return a.i_ == b.i_; }

 private:
  friend class GlyphList;
  Iterator(const GlyphList* list, size_t i, const Odd* odd, const Odd* odd_stop, const Wide* wide,
           const Wide* wide_stop)
      : list_(list), i_(i), next_odd_(odd), odd_stop_(odd_stop), next_wide_(wide), wide_stop_(wide_stop) {}
  const Odd* odd_here() const noexcept {
    return next_odd_ != odd_stop_ && next_odd_->glyph == i_ ? next_odd_ : nullptr;
  }
  const Wide* wide_here() const noexcept {
    return next_wide_ != wide_stop_ && next_wide_->glyph == i_ ? next_wide_ : nullptr;
  }
  const GlyphList* list_ = nullptr;
  size_t i_ = 0;
  // The first odd and wide glyphs at or after i_, and the ends of their lists.
  const Odd* next_odd_ = nullptr;
  const Odd* odd_stop_ = nullptr;
  const Wide* next_wide_ = nullptr;
  const Wide* wide_stop_ = nullptr;
};

inline GlyphList::Iterator GlyphList::begin() const noexcept {
  if (!block_) return Iterator();
  return Iterator(this, 0, odd(), odd() + odd_count(), wide(), wide() + wide_count());
}
inline GlyphList::Iterator GlyphList::end() const noexcept {
  return Iterator(this, size(), nullptr, nullptr, nullptr, nullptr);
}

// A text item's size, fill, stroke and language, in one immutable box that
// items share: the text of a document is drawn in a handful of sizes, paints
// and languages.
struct TextPaint {
  layout::Abs size;
  visualize::Paint fill;
  // Boxed: text is seldom stroked.
  lanyx_utils::Boxed<visualize::FixedStroke> stroke;
  Lang lang;
  std::optional<Region> region;
};

// Text items are the largest of the frame items with groups and set the size
// of all of them, so the size, fill, stroke and language sit in one shared
// box: an item takes 40 bytes.
struct TextItem {
  FontInstance font;
  lanyx_utils::Str text;
  GlyphList glyphs;

  TextItem(FontInstance font, layout::Abs size, visualize::Paint fill, Lang lang, std::optional<Region> region,
           lanyx_utils::Boxed<visualize::FixedStroke> stroke, lanyx_utils::Str text, GlyphList glyphs);

  layout::Abs size() const { return paint_->size; }
  const visualize::Paint& fill() const { return paint_->fill; }
  const lanyx_utils::Boxed<visualize::FixedStroke>& stroke() const { return paint_->stroke; }
  void set_fill(visualize::Paint fill);
  Lang lang() const { return paint_->lang; }
  const std::optional<Region>& region() const { return paint_->region; }

  // The sum of the advances at the item's size.
  layout::Abs width() const;
  // The box of the glyph outlines, in frame orientation (memoised).
  std::pair<layout::Point, layout::Point> bbox() const;
  // "Text(" with the text quoted and escaped, then ")".
  std::string debug() const;
  void hash_into(lanyx_utils::hash::DynSink& h) const;

 private:
  lanyx_utils::Rc<TextPaint> paint_;
};
static_assert(sizeof(TextItem) == 40);

}  // namespace lanyx_library::text
