// Frames: the laid-out unit that every layouter builds and every exporter
// reads.
//
// A `Frame` is a rectangle of finite size holding positioned items in paint
// order (index 0 is painted first; an index is a layer). Copying a frame
// copies its size, baseline and kind and shares the item list by reference
// count; a change never reaches a shared list (copy on write, below). The list
// carries a cached 128-bit hash, cleared by every change, so a frame hashes
// its items at most once per change and an unchanged list shared by many
// frames once in all. An empty frame holds no list at all.
//
// Soft frames are mere containers: placed into another frame, a small one
// (at most five items, or any one into an empty frame) has its items moved
// into the parent instead of staying a group. Hard frames always stay groups.
// A frame placed as a group is finished: its unshared list is shrunk to fit.
//
// A list that other frames share (a cached layout, say) and that holds more
// than five entries is not copied to be inlined or changed: the frame keeps
// it whole as one spliced run among its own entries, with the offsets the
// copies would have had. Readers see the entries as the copies would have
// been (`items()`), each offset added in the order moving a copy adds it, so
// positions and hashes keep their bits.
//
// Contracts on callers stop with an internal error (lanyx_utils/panic.hpp): a
// size that is not finite, a layer above the item count.
//
// Threads: a frame is built by one thread, then shared read-only; hashing a
// shared frame from several threads at once is safe.
#pragma once

#include <array>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "lanyx_library/introspection/tag.hpp"
#include "lanyx_library/layout/align.hpp"
#include "lanyx_library/layout/transform.hpp"
#include "lanyx_library/model/destination.hpp"
#include "lanyx_library/text/item.hpp"
#include "lanyx_library/visualize/image.hpp"
#include "lanyx_library/visualize/shape.hpp"
#include "lanyx_utils/boxed.hpp"
#include "lanyx_utils/rc.hpp"

namespace lanyx_library::layout {

using u128 = unsigned __int128;

enum class FrameKind : uint8_t { Soft, Hard };

struct FrameItem;
using FrameEntry = std::pair<Point, FrameItem>;
struct ItemList;
struct Entries;

// One entry of a frame as its readers see it: the position it has in the
// frame, and the item.
struct EntryRef {
  Point first;
  const FrameItem& second;
};

// The entries of a frame in paint order, spliced runs walked in place. A
// view: it reads the frame's list and is valid while the frame is unchanged.
class FrameItems {
 public:
  // Spliced runs nest at most this deep; a deeper one is copied.
  static constexpr size_t kMaxDepth = 8;

  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = EntryRef;
    using difference_type = std::ptrdiff_t;
    using reference = EntryRef;
    using pointer = void;

    iterator() = default;
    EntryRef operator*() const;
    iterator& operator++();
    iterator operator++(int) {
      iterator old = *this;
      ++*this;
      return old;
    }
    friend bool operator==(const iterator& a, const iterator& b);

   private:
    friend class FrameItems;
    explicit iterator(const Entries* root);
    void settle();

    // A list being walked: its next own entry and its next spliced run.
    struct Level {
      const Entries* list;
      uint32_t own;
      uint32_t splice;
    };
    std::array<Level, kMaxDepth> stack_{};
    size_t depth_ = 0;  // 0: past the end
  };

  explicit FrameItems(const Entries* list) : list_(list) {}

  iterator begin() const { return iterator(list_); }
  iterator end() const { return iterator(); }
  size_t size() const;
  bool empty() const { return size() == 0; }
  // By walking: linear in the runs and own entries before it.
  EntryRef operator[](size_t i) const;
  EntryRef front() const { return (*this)[0]; }
  EntryRef back() const { return (*this)[size() - 1]; }
  // The list read (null for a frame without one): frames sharing a list
  // have the same.
  const void* identity() const { return list_; }

  // The bytes of the vector of these entries.
  template <class H>
  void hash_into(H& h) const {
    h.write_usize(uint64_t(size()));
    for (EntryRef e : *this) {
      lanyx_utils::hash::feed(h, e.first);
      lanyx_utils::hash::feed(h, e.second);
    }
  }

 private:
  const Entries* list_;
};

class Frame {
 public:
  // An empty frame of a finite size.
  static Frame soft(Size size);
  static Frame hard(Size size);
  // Zero size, no baseline, no items, soft.
  Frame();
  Frame(const Frame&);
  Frame(Frame&&) noexcept;
  Frame& operator=(const Frame&);
  Frame& operator=(Frame&&) noexcept;
  ~Frame();

  Size size() const { return size_; }
  Abs width() const { return size_.x; }
  Abs height() const { return size_.y; }
  // The set baseline, or the height.
  Abs baseline() const { return has_baseline() ? baseline_ : size_.y; }
  bool has_baseline() const { return items_.flags() & kHasBaseline; }
  std::optional<Abs> baseline_opt() const { return has_baseline() ? std::optional<Abs>(baseline_) : std::nullopt; }
  void set_baseline(Abs b) {
    baseline_ = b;
    items_.set_flags(items_.flags() | kHasBaseline);
  }
  void clear_baseline() {
    baseline_ = Abs();
    items_.set_flags(items_.flags() & ~kHasBaseline);
  }
  Abs ascent() const { return baseline(); }
  Abs descent() const { return size_.y - baseline(); }
  FrameKind kind() const { return items_.flags() & kHard ? FrameKind::Hard : FrameKind::Soft; }
  void set_kind(FrameKind k) { items_.set_flags((items_.flags() & ~kHard) | (k == FrameKind::Hard ? kHard : 0)); }
  void set_size(Size s) { size_ = s; }

  FrameItems items() const;
  bool is_empty() const;
  size_t layer() const;

  void push(Point pos, FrameItem item);
  // Inserts at a layer; the items at and above it move up.
  void insert(size_t layer, Point pos, FrameItem item);
  // Places a whole frame: small soft frames are inlined, others grouped.
  void push_frame(Point pos, Frame child);
  // Moves a frame's items into this one at a layer, offset by `pos`.
  void inline_frame(size_t layer, Point pos, Frame child);
  // Gives back the spare room of an item list no other frame shares: done
  // where a frame is finished, since finished frames live on in caches and
  // documents, often for the whole compile.
  void shrink_to_fit();
  // Moves the baseline and every item.
  void translate(Point offset);
  // Gives the frame a new size and moves its contents by the alignment;
  // returns the offset.
  Point resize(Size target, Axes<FixedAlignment> align);
  // Keeps the items the predicate accepts (it may change them).
  void retain(const std::function<bool(FrameEntry&)>& keep);
  // Keeps only tags, and groups that still hold something once hidden.
  void hide();

  // Wrap all contents in one group carrying the given field.
  void clip(visualize::Curve curve);
  void label(foundations::Label label);
  void set_parent(struct FrameParent parent);
  void transform(Transform t);

  // The cached 128-bit hash of the item list.
  u128 items_hash() const;
  // Size, baseline, the item list's cached hash and the kind.
  void hash_into(lanyx_utils::hash::DynSink& h) const;

  std::string debug() const;

 private:
  Frame(Size size, FrameKind kind);
  Entries& edit();
  void wrap(const std::function<void(struct GroupItem&)>& set);

  // The flags the item list's handle keeps for the frame: frames are many,
  // and the kind and whether the baseline is set would take a word of their
  // own.
  static constexpr uintptr_t kHard = 1;
  static constexpr uintptr_t kHasBaseline = 2;

  Size size_;
  // Read only where the baseline is set.
  Abs baseline_;
  lanyx_utils::FlaggedRc<ItemList> items_;
};
static_assert(sizeof(Frame) == 32);

// The 128-bit hash of a frame.
u128 hash128(const Frame& f);

// The element that logically owns a group's contents although they are laid
// out elsewhere; grid cells and placed elements set flag 0, footnote entries 1.
struct FrameParent {
  introspection::Location location;
  uint8_t flag = 0;
  friend bool operator==(const FrameParent&, const FrameParent&) = default;
};

// A group's transform, clip, label and parent: few groups have any of them.
// The transform is the identity unless set.
struct GroupExtras {
  Transform transform = Transform::identity();
  std::optional<visualize::Curve> clip;
  std::optional<foundations::Label> label;
  std::optional<FrameParent> parent;
};

// The fields past the frame are rare and share one box, so a group costs
// its frame and a pointer.
struct GroupItem {
  Frame frame;

  explicit GroupItem(Frame f) : frame(std::move(f)) {}

  const Transform& transform() const { return extras_ ? extras_->transform : kIdentity; }
  // Each is null when the group has none.
  const visualize::Curve* clip() const { return extras_ && extras_->clip ? &*extras_->clip : nullptr; }
  const foundations::Label* label() const { return extras_ && extras_->label ? &*extras_->label : nullptr; }
  const FrameParent* parent() const { return extras_ && extras_->parent ? &*extras_->parent : nullptr; }
  // Only the exact identity leaves a group without its box: a transform with
  // a negative zero compares equal to it but must keep its bits.
  void set_transform(const Transform& t);
  void set_clip(visualize::Curve c) { extras().clip = std::move(c); }
  void set_label(foundations::Label l) { extras().label = l; }
  void set_parent(FrameParent p) { extras().parent = p; }

 private:
  static constexpr Transform kIdentity = Transform::identity();
  // The extras to change, copied first if another group shares them.
  GroupExtras& extras() {
    if (!extras_) extras_.emplace();
    return extras_.make_mut();
  }
  lanyx_utils::Boxed<GroupExtras> extras_;
};
static_assert(sizeof(GroupItem) == 40);

// Shapes and links are few beside text and tags, and larger: each keeps its
// payload boxed (always present), so that they do not set the size of every
// item.
struct ShapeItem {
  lanyx_utils::Boxed<visualize::Shape> shape;
  lanyx_syntax::Span span;
};
struct ImageItem {
  visualize::Image image;
  Size size;
  lanyx_syntax::Span span;
};
struct LinkItem {
  lanyx_utils::Boxed<model::Destination> dest;
  Size size;
};

// The tagged union of frame contents; the discriminants are hashed. Every
// payload takes at most 40 bytes (text items, groups and tags take that
// many), so an item takes 48 and an entry 64: items are the bulk of a
// laid-out document.
struct FrameItem {
  std::variant<GroupItem, text::TextItem, ShapeItem, ImageItem, LinkItem, introspection::Tag> v;

  FrameItem(GroupItem g) : v(std::move(g)) {}          // NOLINT: a frame item is one of these
  FrameItem(text::TextItem t) : v(std::move(t)) {}     // NOLINT
  FrameItem(ShapeItem s) : v(std::move(s)) {}          // NOLINT
  FrameItem(ImageItem i) : v(std::move(i)) {}          // NOLINT
  FrameItem(LinkItem l) : v(std::move(l)) {}           // NOLINT
  FrameItem(introspection::Tag t) : v(std::move(t)) {}  // NOLINT
  // Moving never throws (payloads move or share their counts), so item lists
  // grow by moving. The move is out of line: inlined where an item of a
  // known payload is moved, it has GCC warn that the other payloads' fields
  // may be uninitialised.
  FrameItem(const FrameItem&) = default;
  FrameItem(FrameItem&&) noexcept;
  FrameItem& operator=(const FrameItem&) = default;
  FrameItem& operator=(FrameItem&&) noexcept = default;

  void hash_into(lanyx_utils::hash::DynSink& h) const;
  std::string debug() const;
};

static_assert(alignof(FrameItem) == 8 && sizeof(FrameItem) == 48 && sizeof(FrameEntry) == 64);

// A shared list taken in whole. Its entries are moved by up to two offsets:
// `offset`, then `then`, each added when not zero, as moving a copy would.
struct Splice {
  lanyx_utils::Rc<ItemList> source;
  Point offset;
  Point then;
  uint32_t at = 0;  // the own entries before it

  Point place(Point p) const {
    if (!offset.is_zero()) p += offset;
    if (!then.is_zero()) p += then;
    return p;
  }
};

// A frame's stored entries: its own, with the spliced runs among them in
// order of `at` (runs at the same place in their stored order, before the
// own entry there).
struct Runs {
  std::vector<Splice> list;
  size_t spliced = 0;  // the entries of all runs
  size_t depth = 2;    // the lists a reader walks down at most
};

// Most lists hold no run: theirs cost one null box.
struct Entries {
  std::vector<FrameEntry> own;
  lanyx_utils::Boxed<Runs> runs;

  size_t size() const { return own.size() + (runs ? runs->spliced : 0); }
  size_t depth() const { return runs ? runs->depth : 1; }
  size_t run_count() const { return runs ? runs->list.size() : 0; }
  // The runs to change; a list without any gets an empty one.
  Runs& runs_mut() {
    if (!runs) runs.emplace();
    return runs.make_mut();
  }
  // The bytes of the vector of the entries readers see.
  template <class H>
  void hash_into(H& h) const {
    FrameItems(this).hash_into(h);
  }
};

// The list of a frame, with its cached hash (0: not computed).
struct ItemList {
  lanyx_utils::hash::LazyHash<Entries> list;
};

// Here, where a frame item is complete: the item list's members need it.
inline size_t FrameItems::size() const { return list_ ? list_->size() : 0; }

inline FrameItems::iterator::iterator(const Entries* root) {
  if (!root) return;
  stack_[0] = Level{root, 0, 0};
  depth_ = 1;
  settle();
}

// Walks down into the runs due here and up out of finished lists until the
// top list is at an own entry, or the walk is over.
inline void FrameItems::iterator::settle() {
  while (depth_ > 0) {
    Level& l = stack_[depth_ - 1];
    const Runs* runs = l.list->runs.get();
    if (runs && l.splice < runs->list.size() && runs->list[l.splice].at == l.own) {
      stack_[depth_++] = Level{&runs->list[l.splice].source->list.get(), 0, 0};
      continue;
    }
    if (l.own < l.list->own.size()) return;
    if (--depth_ > 0) ++stack_[depth_ - 1].splice;
  }
}

inline FrameItems::iterator& FrameItems::iterator::operator++() {
  ++stack_[depth_ - 1].own;
  settle();
  return *this;
}

// The innermost run's offsets first, as its copies would have been moved
// before the copies of the list holding it.
inline EntryRef FrameItems::iterator::operator*() const {
  const Level& top = stack_[depth_ - 1];
  const FrameEntry& e = top.list->own[top.own];
  Point p = e.first;
  for (size_t d = depth_ - 1; d-- > 0;) p = stack_[d].list->runs->list[stack_[d].splice].place(p);
  return {p, e.second};
}

inline bool operator==(const FrameItems::iterator& a, const FrameItems::iterator& b) {
  if (a.depth_ != b.depth_) return false;
  for (size_t d = 0; d < a.depth_; ++d) {
    const auto &x = a.stack_[d], &y = b.stack_[d];
    if (x.list != y.list || x.own != y.own || x.splice != y.splice) return false;
  }
  return true;
}

inline bool Frame::is_empty() const { return items().empty(); }
inline size_t Frame::layer() const { return items().size(); }

}  // namespace lanyx_library::layout
