// The flow's children: what collection makes of the realized pairs, and the
// records of blocks and placed elements with their cached layouts.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "../common.hpp"
#include "lanyx_layout/flow.hpp"
#include "lanyx_library/introspection/element_introspector.hpp"
#include "lanyx_library/introspection/tag.hpp"
#include "lanyx_utils/hash.hpp"
#include "lanyx_utils/panic.hpp"

namespace lanyx_layout::flow {

using lanyx_layout::Abs;
using lanyx_layout::Axes;
using lanyx_layout::FixedAlignment;
using lanyx_layout::Fr;
using lanyx_layout::Point;
using lanyx_layout::Size;
using lanyx_library::introspection::Location;
using lanyx_library::introspection::Tag;
using u128 = unsigned __int128;

// One line of a paragraph.
struct LineChild {
  Frame frame;
  // The height that must be free before the line is placed, so that it stays
  // with the lines that must not be separated from it.
  Abs need;
  Axes<FixedAlignment> align;
};

// The most recent layout of a child and the hash of the space it was laid
// out in. Children are laid out again and again with the same space while a
// region is distributed anew; this answers those without a layout.
template <class T>
class CachedCell {
 public:
  CachedCell() {}
  // Children are moved into their arena before their first layout; a cell
  // that holds a layout moves it along all the same.
  CachedCell(CachedCell&& other) noexcept : hash_{other.hash_[0], other.hash_[1]} {
    if (other.full_) {
      new (&value_) T(std::move(other.value_));
      full_ = true;
    }
  }
  CachedCell(const CachedCell&) = delete;
  CachedCell& operator=(const CachedCell&) = delete;
  CachedCell& operator=(CachedCell&&) = delete;
  ~CachedCell() { reset(); }

  // The value stays until the next layout of another input or `clear`: a
  // block resumed without a state is asked for its layout on every page,
  // and a copy of all its pieces each time would cost the square of them.
  template <class In, class F>
  const T& get_or_init(const In& input, F&& compute) {
    return get_or_init_hashed(lanyx_utils::hash::hash128(input), input, compute);
  }
  // The same, for an input whose hash the caller kept (`h` must be
  // `hash128(input)`).
  template <class In, class F>
  const T& get_or_init_hashed(u128 h, const In& input, F&& compute) {
    if (borrowed_) lanyx_utils::panic("a flow child was laid out from within its own layout");
    const uint64_t lo = uint64_t(h), hi = uint64_t(h >> 64);
    if (full_ && hash_[0] == lo && hash_[1] == hi) return value_;
    borrowed_ = true;
    T result = compute(input);
    borrowed_ = false;
    reset();
    new (&value_) T(std::move(result));
    full_ = true;
    hash_[0] = lo;
    hash_[1] = hi;
    return value_;
  }
  // Forgets the layout, so that the next one is asked of the memo cache.
  void clear() {
    if (borrowed_) lanyx_utils::panic("a flow child was cleared from within its own layout");
    reset();
  }

 private:
  void reset() noexcept {
    if (full_) value_.~T();
    full_ = false;
  }

  // A flow keeps a record of each of its blocks for the whole of its layout
  // (a long document's top level, one for each of thousands of blocks), so
  // the cell takes no more room than its value needs: the hash in two words
  // rather than one 16-byte-aligned one, and its two flags after the value
  // instead of an optional's flag and padding of its own.
  union {
    T value_;
  };
  uint64_t hash_[2] = {0, 0};
  bool full_ = false;
  bool borrowed_ = false;
};

// A child's place in the pool's pass ahead of the serial one (see
// `Prefill`). The serial pass takes a child the pool has not begun itself,
// and waits for one it is laying out: that layout is about to be in the cache.
enum class Warm : uint8_t { Pending, Claimed, Running, Done };

// The pool's pass as the serial pass sees it.
struct WarmPass {
  std::atomic<bool> stop{false};
  // The serial pass's own: which of its last 64 breakable blocks the cache
  // had (lowest bit the latest), and how many it has laid out.
  uint64_t recent = 0;
  size_t seen = 0;
  // After each of the serial pass's breakable blocks: whether the cache had it.
  void found(bool hit);
};

struct WarmSlot {
  std::atomic<Warm> state{Warm::Pending};
  WarmPass* pass = nullptr;
};

// Called by the serial pass before a child's first layout.
void await_warm(WarmSlot*& warm);

// A block laid out in one piece.
struct SingleChild {
  std::optional<Fr> fraction;
  Locator locator;
  CachedCell<diag::SourceResult<Frame>> cell;
  const Content* elem = nullptr;
  StyleChain styles;
  Axes<FixedAlignment> align;
  bool sticky = false;
  bool only_child = false;
  WarmSlot* warm = nullptr;

  diag::SourceResult<Frame> layout(Engine& engine, Region region);
  // The same through the memo cache alone, leaving the cell as it is.
  diag::SourceResult<Frame> layout_memoized(Engine& engine, Region region) const;
};

struct BodySession;
struct BodyResume;
struct BodyNext;

// The hashes a block's layout for some regions is found by, kept by a caller
// that asks for the same regions again and again: a block resumed without a
// state asks for its layout in each region it goes on in, and hashing regions
// that run over thousands of pages each time would cost the square of them.
// Unset ones are filled in by the first layout asked with them.
struct FullKeys {
  std::optional<u128> cell;
  std::optional<u128> kept;
};

// A block that may break across regions.
struct MultiChild {
  CachedCell<diag::SourceResult<Fragment>> cell;
  // The work its layouts share (see `BodySession`). Taken up once the block
  // has broken (for a list or table, a block in a grid cell or a long block,
  // from its first layout on), and let go once it is laid out whole in one
  // piece or its last piece is drawn: a block that never breaks keeps
  // nothing.
  std::shared_ptr<BodySession> session;
  const Content* elem = nullptr;
  WarmSlot* warm = nullptr;
  Locator locator;
  StyleChain styles;
  Axes<FixedAlignment> align;
  bool sticky = false;
  bool only_child = false;
  // Whether one of its layouts broke over regions.
  bool broke = false;
  // Whether the block has been laid out, and how many times (up to two) it
  // has been asked for again since, within what it was last asked in (see
  // `asked`, `last_ask` below). Asked again enough, a block has what is
  // nested in it memoised from then on (see `MemoiseWithin`).
  bool laid_out = false;
  uint8_t asks_again = 0;
  // What the block was last asked for, and where: a layout, or a piece from
  // a state, in a region of a page's flow (see `ComposingRegion`) or in the
  // layout of the page's block that holds it. A hash, in room the fields
  // around it leave: a flow holds a child for each of its blocks, and a
  // collision only memoises one block's layouts.
  uint32_t last_ask = 0;

  // With `first_pieces`, a list or table may stop after its first pieces,
  // the rest to be resumed from the states it leaves (see
  // `ResumeRecord::first_pieces`); any other block is laid out whole.
  // The layout stays the block's until its next one for other regions.
  // With `keys`, those of these very regions (and `first_pieces`) are taken
  // from there, or kept there.
  const diag::SourceResult<Fragment>& layout_full(Engine& engine, const Regions& regions, bool first_pieces = false,
                                                  FullKeys* keys = nullptr);
  // How many compositions the block's session has run, to be given back to
  // `resume_after` after a layout.
  size_t session_runs() const;
  // Where the block's body stood after piece `index` of the layout just
  // taken, if that layout was composed anew (not found in a cache) since
  // `runs` was read. None otherwise, or for a block that cannot resume.
  std::shared_ptr<const BodyResume> resume_after(size_t index, size_t runs) const;
  // The next piece from where `from` left the block's body, finished as the
  // block's memoised layouts finish theirs. None when the session no longer
  // holds the body.
  diag::SourceResult<std::optional<BodyNext>> layout_next(Engine& engine, const BodyResume& from,
                                                          const Regions& regions);
  // The same through the memo cache alone, leaving the cell as it is. A
  // sketch, asked for by the pool's pass only, lays out just what the serial
  // pass will find in the caches: the paragraphs and unbreakable blocks
  // within, at any depth of breakable blocks. The serial pass lays a
  // breakable block out again into the room its page has left, which the
  // pool does not know, so distributing the block's children and composing
  // its frames would be work done for nothing; the sketch's own frames are
  // placeholders and go nowhere.
  diag::SourceResult<Fragment> layout_memoized(Engine& engine, Regions regions, bool sketch = false) const;
  // Notes an ask for a layout (`what` is 0) or for a piece from the state
  // at `what`, which repeats the last where `repeats` and it was asked for
  // in the same place (see `last_ask`); gives whether what the layout holds
  // is memoised.
  bool asked(uintptr_t what, bool repeats);
};

// Vertical placement of a placed element: automatic (floats only), none
// (only a horizontal alignment was given), or fixed.
struct PlacedY {
  enum class Kind : uint8_t { Auto, None, Fixed };
  Kind kind = Kind::Auto;
  FixedAlignment fixed = FixedAlignment::Start;
};

// A `place` element.
struct PlacedChild {
  Rel<Abs> dx;
  Rel<Abs> dy;
  Locator locator;
  CachedCell<diag::SourceResult<Frame>> cell;
  Abs clearance;
  StyleChain styles;
  const Content* elem = nullptr;
  // None when automatic.
  std::optional<lay::Alignment> alignment;
  PlacedY align_y;
  FixedAlignment align_x = FixedAlignment::Start;
  bool parent_scope = false;
  bool floating = false;

  Location location() const;
  diag::SourceResult<Frame> layout(Engine& engine, Size base);
};

// One flow child: its kind, the weakness of spacing, and the one payload its
// kind has. Spacing carries a weakness: 0 is strong; of two adjacent weak
// spacings the one with the smaller weakness survives. A long document's top
// level keeps a few of these per block for the whole of its layout, so the
// payloads share their room; asked for another kind's payload, a child
// answers none (a null record, zero spacing).
struct Child {
  enum class Kind : uint8_t { Tag, Rel, Fr, Line, Single, Multi, Placed, Flush, Break };
  Kind kind = Kind::Flush;
  // The weakness of spacing, or the weak flag of a break.
  uint8_t weak = 0;

  const Tag* tag() const { return kind == Kind::Tag ? payload_.tag : nullptr; }
  Rel<Abs> rel() const { return kind == Kind::Rel ? payload_.rel : Rel<Abs>(); }
  Fr fr() const { return kind == Kind::Fr ? payload_.fr : Fr(); }
  LineChild* line() const { return kind == Kind::Line ? payload_.line : nullptr; }
  SingleChild* single() const { return kind == Kind::Single ? payload_.single : nullptr; }
  MultiChild* multi() const { return kind == Kind::Multi ? payload_.multi : nullptr; }
  PlacedChild* placed() const { return kind == Kind::Placed ? payload_.placed : nullptr; }

  static Child of_tag(const Tag& t) {
    Child c = make(Kind::Tag);
    c.payload_.tag = &t;
    return c;
  }
  static Child of_rel(Rel<Abs> r, uint8_t weakness) {
    Child c = make(Kind::Rel, weakness);
    c.payload_.rel = r;
    return c;
  }
  static Child of_fr(Fr f, uint8_t weakness) {
    Child c = make(Kind::Fr, weakness);
    c.payload_.fr = f;
    return c;
  }
  static Child of_line(LineChild& l) {
    Child c = make(Kind::Line);
    c.payload_.line = &l;
    return c;
  }
  static Child of_single(SingleChild& s) {
    Child c = make(Kind::Single);
    c.payload_.single = &s;
    return c;
  }
  static Child of_multi(MultiChild& m) {
    Child c = make(Kind::Multi);
    c.payload_.multi = &m;
    return c;
  }
  static Child of_placed(PlacedChild& p) {
    Child c = make(Kind::Placed);
    c.payload_.placed = &p;
    return c;
  }
  static Child of_flush() { return make(Kind::Flush); }
  static Child of_break(bool weak) { return make(Kind::Break, weak ? 1 : 0); }

 private:
  // Children are made by the `of_` functions alone, so that each kind but a
  // flush and a break has its payload set.
  static Child make(Kind kind, uint8_t weak = 0) {
    Child c;
    c.kind = kind;
    c.weak = weak;
    return c;
  }

  // Only the member of `kind` is ever written or read.
  union Payload {
    Payload() : tag(nullptr) {}
    const Tag* tag;
    Rel<Abs> rel;
    Fr fr;
    LineChild* line;
    SingleChild* single;
    MultiChild* multi;
    PlacedChild* placed;
  };
  Payload payload_;
};
static_assert(sizeof(Child) == 24);

// A deque that allocates nothing until its first element: a flow (every
// table cell runs one or two) keeps several, most of them empty, and an
// empty `std::deque` already allocates its map and a block.
template <class T>
class LazyDeque {
 public:
  using iterator = typename std::deque<T>::iterator;
  using const_iterator = typename std::deque<T>::const_iterator;

  template <class... Args>
  T& emplace_back(Args&&... args) {
    if (!items_) items_.emplace();
    return items_->emplace_back(std::forward<Args>(args)...);
  }
  void pop_back() { items_->pop_back(); }
  void clear() {
    if (items_) items_->clear();
  }
  bool empty() const { return !items_ || items_->empty(); }
  // Value-initialised iterators of an empty one compare equal.
  iterator begin() { return items_ ? items_->begin() : iterator(); }
  iterator end() { return items_ ? items_->end() : iterator(); }
  const_iterator begin() const { return items_ ? items_->cbegin() : const_iterator(); }
  const_iterator end() const { return items_ ? items_->cend() : const_iterator(); }

 private:
  std::optional<std::deque<T>> items_;
};

// Where one flow keeps its child records: stable addresses, freed together
// when the flow ends.
struct ChildArena {
  LazyDeque<LineChild> lines;
  LazyDeque<SingleChild> singles;
  LazyDeque<MultiChild> multis;
  LazyDeque<PlacedChild> placed;
};

// Appends the lines of one paragraph (top line first), with the leading
// between them and the widow and orphan needs.
void push_lines(std::vector<Child>& out, ChildArena& arena, std::vector<Frame> lines,
                const StyleChain& styles, Abs leading);

// Collection of the realized children into flow children.
diag::SourceResult<std::vector<Child>> collect(Engine& engine, ChildArena& arena,
                                               std::span<const Pair> children,
                                               const FlowConfig& config, const Regions& regions,
                                               SplitLocator& locator);

}  // namespace lanyx_layout::flow
