// Text items: shaped runs of glyphs as frames hold them, one font instance at
// one size with one fill and stroke, with the text and language they came
// from. Positions inside an item are y-up; frames are y-down, and `bbox`
// converts. Items are values: clones share the glyph list (copied on
// write), font, paint and text; any thread may read and measure them.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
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
// document. A glyph takes 16 bytes, its advance, id, range and span
// offset. Its span is the list's one span, which a run's glyphs nearly all
// share, and its offsets and vertical advance are zero, as they are for
// nearly every glyph; the glyphs that differ in either are listed apart,
// in glyph order, with all four values. Every value reads back with the
// bits it was given. Iterating unpacks glyph by glyph in step with that
// list; indexing a list that has such glyphs searches it.
//
// One immutable allocation that copies share; the few edits copy it when
// shared. Reading is safe from any number of threads.
class GlyphList {
 public:
  class Iterator;

  GlyphList() noexcept = default;
  explicit GlyphList(std::span<const Glyph> glyphs);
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
  Glyph operator[](size_t i) const noexcept { return unpack(i, block_->odd ? find_odd(i) : nullptr); }
  Glyph front() const noexcept { return (*this)[0]; }
  Glyph back() const noexcept { return (*this)[size() - 1]; }
  Iterator begin() const noexcept;
  Iterator end() const noexcept;

  // Single values without unpacking the whole glyph, for loops over many.
  uint16_t id(size_t i) const noexcept { return packed()[i].id; }
  layout::Em x_advance(size_t i) const noexcept { return packed()[i].x_advance; }

  std::vector<Glyph> to_vector() const;
  void set_x_advance(size_t i, layout::Em v);
  // Gives every glyph this span and offset.
  void set_span(lanyx_syntax::Span span, uint16_t offset);

  friend bool ptr_eq(const GlyphList& a, const GlyphList& b) noexcept { return a.block_ == b.block_; }

 private:
  struct Packed {
    layout::Em x_advance;
    uint16_t id, range_start, range_end, span_offset;
  };
  // A glyph whose span or other values are not the common ones.
  struct Odd {
    uint32_t glyph;
    CompactEm y_advance;
    lanyx_syntax::Span span;
    layout::Em x_offset;
    CompactEm y_offset;
  };
  struct Block {
    lanyx_utils::RefCount count;
    uint32_t len = 0, odd = 0;
    lanyx_syntax::Span span;
  };
  static_assert(sizeof(Packed) == 16 && sizeof(Odd) == 32 && sizeof(Block) % 8 == 0);

  const Packed* packed() const noexcept { return reinterpret_cast<const Packed*>(block_ + 1); }
  const Odd* odd() const noexcept { return reinterpret_cast<const Odd*>(packed() + block_->len); }
  const Odd* find_odd(size_t i) const noexcept;
  // Glyph i, whose entry among the odd ones is `o` (null when it has none).
  Glyph unpack(size_t i, const Odd* o) const noexcept {
    const Packed& p = packed()[i];
    Glyph g;
    g.x_advance = p.x_advance;
    if (o) {
      g.x_offset = o->x_offset;
      g.y_advance = o->y_advance;
      g.y_offset = o->y_offset;
      g.span = o->span;
    } else {
      g.span = block_->span;
    }
    g.id = p.id;
    g.range_start = p.range_start;
    g.range_end = p.range_end;
    g.span_offset = p.span_offset;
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
  Glyph operator*() const noexcept { return list_->unpack(i_, next_ != stop_ && next_->glyph == i_ ? next_ : nullptr); }
  Iterator& operator++() noexcept {
    if (next_ != stop_ && next_->glyph == i_) ++next_;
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
  Iterator(const GlyphList* list, size_t i, const Odd* next, const Odd* stop)
      : list_(list), i_(i), next_(next), stop_(stop) {}
  const GlyphList* list_ = nullptr;
  size_t i_ = 0;
  // The first odd glyph at or after i_, and the end of their list.
  const Odd* next_ = nullptr;
  const Odd* stop_ = nullptr;
};

inline GlyphList::Iterator GlyphList::begin() const noexcept {
  if (!block_) return Iterator();
  return Iterator(this, 0, odd(), odd() + block_->odd);
}
inline GlyphList::Iterator GlyphList::end() const noexcept { return Iterator(this, size(), nullptr, nullptr); }

// The language and region sit in the tail of the fill, so an item takes 80
// bytes, not 88: text items are the largest of the frame items and set the
// size of all of them.
struct TextItem {
  FontInstance font;
  layout::Abs size;
  [[no_unique_address]] visualize::Paint fill;
  Lang lang;
  std::optional<Region> region;
  // Boxed: text is seldom stroked, and items are many.
  lanyx_utils::Boxed<visualize::FixedStroke> stroke;
  lanyx_utils::Str text;
  GlyphList glyphs;

  // The sum of the advances at the item's size.
  layout::Abs width() const;
  // The box of the glyph outlines, in frame orientation (memoised).
  std::pair<layout::Point, layout::Point> bbox() const;
  // "Text(" with the text quoted and escaped, then ")".
  std::string debug() const;
  void hash_into(lanyx_utils::hash::DynSink& h) const;
};
static_assert(sizeof(TextItem) == 80);

}  // namespace lanyx_library::text
