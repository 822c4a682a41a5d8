// Frames: building, splicing shared lists, wrapping, resizing, hiding and
// hashing.
#include "lanyx_library/layout/frame.hpp"

#include <algorithm>
#include <cstring>

#include "lanyx_utils/panic.hpp"

namespace lanyx_library::layout {

using lanyx_utils::hash::DynSink;

namespace {

constexpr size_t kMaxInlinedItems = 5;
// A shared list this short is copied rather than kept as a run: its copies
// cost about what the run does, and a run keeps the list alive, also past
// every other holder (a line, say, once its paragraph's cache is dropped).
constexpr size_t kMaxCopiedItems = 5;

void require_finite(Size size) {
  if (!size.is_finite()) lanyx_utils::panic("assertion failed: size.is_finite()");
}

const Entries& stored_entries(const lanyx_utils::Rc<ItemList>& list) { return list->list.get(); }
const Entries& stored_entries(const lanyx_utils::FlaggedRc<ItemList>& list) { return list->list.get(); }

// Whether a shared list goes in as a run: long enough, and not nested so
// deep that a reader could not walk it.
bool keeps_whole(const Entries& shared) {
  return shared.size() > kMaxCopiedItems && shared.depth() < FrameItems::kMaxDepth;
}

// The entries of a run as copies, placed.
std::vector<FrameEntry> copies_of(const Splice& s) {
  std::vector<FrameEntry> out;
  const Entries& from = stored_entries(s.source);
  out.reserve(from.size());
  for (EntryRef e : FrameItems(&from)) out.emplace_back(s.place(e.first), e.second);
  return out;
}

// Replaces run `i` by copies of its entries.
void unsplice(Entries& e, size_t i) {
  Runs& r = e.runs_mut();
  Splice s = std::move(r.list[i]);
  r.list.erase(r.list.begin() + std::ptrdiff_t(i));
  std::vector<FrameEntry> copies = copies_of(s);
  e.own.insert(e.own.begin() + std::ptrdiff_t(s.at), std::make_move_iterator(copies.begin()),
               std::make_move_iterator(copies.end()));
  for (size_t j = i; j < r.list.size(); ++j) r.list[j].at += uint32_t(copies.size());
  r.spliced -= copies.size();
  if (r.list.empty()) e.runs.reset();
}

// Copies every run into the own entries.
void unsplice_all(Entries& e) {
  if (!e.runs) return;
  std::vector<FrameEntry> flat;
  flat.reserve(e.size());
  for (EntryRef entry : FrameItems(&e)) flat.emplace_back(entry.first, entry.second);
  e.own = std::move(flat);
  e.runs.reset();
}

// Moves every entry by a non-zero offset. A run takes it as its second
// offset; a run that has both is copied, and its copies moved.
void offset_entries(Entries& e, Point pos) {
  for (size_t i = e.run_count(); i-- > 0;) {
    Splice& s = e.runs_mut().list[i];
    if (s.offset.is_zero())
      s.offset = pos;
    else if (s.then.is_zero())
      s.then = pos;
    else
      unsplice(e, i);
  }
  for (auto& entry : e.own) entry.first += pos;
}

// Where an entry goes to become entry `layer`: before own entry `own` and
// before run `splice`. A layer inside a run copies that run first.
struct EntrySlot {
  size_t own;
  size_t splice;
};

EntrySlot slot_at(Entries& e, size_t layer) {
  if (layer == e.size()) return {e.own.size(), e.run_count()};
  for (;;) {
    size_t seen = 0, s = 0;
    const size_t runs = e.run_count();
    std::optional<size_t> inside;
    for (size_t k = 0; !inside; ++k) {
      while (s < runs && e.runs->list[s].at == k) {
        if (seen == layer) return {k, s};
        size_t n = stored_entries(e.runs->list[s].source).size();
        if (layer < seen + n) {
          inside = s;
          break;
        }
        seen += n;
        ++s;
      }
      if (inside) break;
      if (seen == layer) return {k, s};
      ++seen;
    }
    unsplice(e, *inside);
  }
}

// Shifts the runs from `from` on past `n` more own entries before them.
void shift_runs(Entries& e, size_t from, size_t n) {
  if (from >= e.run_count() || n == 0) return;
  auto& list = e.runs_mut().list;
  for (size_t j = from; j < list.size(); ++j) list[j].at += uint32_t(n);
}

// Puts moved entries in at a slot: their runs among ours, ours after them
// shifted past their own entries.
void merge_at(Entries& e, EntrySlot at, Entries moved) {
  const size_t n = moved.own.size();
  e.own.insert(e.own.begin() + std::ptrdiff_t(at.own), std::make_move_iterator(moved.own.begin()),
               std::make_move_iterator(moved.own.end()));
  shift_runs(e, at.splice, n);
  if (!moved.runs) return;
  Runs theirs = *moved.runs;
  for (auto& s : theirs.list) s.at += uint32_t(at.own);
  Runs& r = e.runs_mut();
  r.list.insert(r.list.begin() + std::ptrdiff_t(at.splice), std::make_move_iterator(theirs.list.begin()),
                std::make_move_iterator(theirs.list.end()));
  r.spliced += theirs.spliced;
  r.depth = std::max(r.depth, theirs.depth);
}

}  // namespace

// An empty frame holds no list: many frames stay empty (spacing, empty cells,
// moved-from values), and the first item allocates one.
Frame::Frame() = default;
Frame::Frame(Size size, FrameKind kind) : size_(size) {
  require_finite(size);
  set_kind(kind);
}
Frame::Frame(const Frame&) = default;
// The moved-from handle is empty with its flags clear: soft, no baseline.
Frame::Frame(Frame&& o) noexcept : size_(o.size_), baseline_(o.baseline_), items_(std::move(o.items_)) {
  o.size_ = Size();
  o.baseline_ = Abs();
}
Frame& Frame::operator=(const Frame&) = default;
Frame& Frame::operator=(Frame&& o) noexcept {
  if (this != &o) {
    size_ = o.size_;
    baseline_ = o.baseline_;
    items_ = std::move(o.items_);
    o.size_ = Size();
    o.baseline_ = Abs();
  }
  return *this;
}
Frame::~Frame() = default;

Frame Frame::soft(Size size) { return Frame(size, FrameKind::Soft); }
Frame Frame::hard(Size size) { return Frame(size, FrameKind::Hard); }

FrameItems Frame::items() const { return FrameItems(items_ ? &stored_entries(items_) : nullptr); }

EntryRef FrameItems::operator[](size_t i) const {
  if (i >= size()) lanyx_utils::panic("frame item index out of bounds");
  const Entries* list = list_;
  std::vector<const Splice*> runs;
  for (;;) {
    size_t s = 0;
    const Splice* into = nullptr;
    for (size_t k = 0; !into; ++k) {
      while (s < list->run_count() && list->runs->list[s].at == k) {
        const Splice& run = list->runs->list[s++];
        size_t n = stored_entries(run.source).size();
        if (i < n) {
          into = &run;
          break;
        }
        i -= n;
      }
      if (into) break;
      if (i == 0) {
        const FrameEntry& e = list->own[k];
        Point p = e.first;
        for (size_t r = runs.size(); r-- > 0;) p = runs[r]->place(p);
        return {p, e.second};
      }
      --i;
    }
    runs.push_back(into);
    list = &stored_entries(into->source);
  }
}

// Making the list our own copies a shared one only when short or nested
// deep: else the fresh list takes it in whole as one run. The mutable access
// then clears the hash cell.
Entries& Frame::edit() {
  if (!items_) {
    items_.reset(lanyx_utils::Rc<ItemList>::make());
  } else if (!items_.is_unique() && keeps_whole(stored_entries(items_))) {
    auto fresh = lanyx_utils::Rc<ItemList>::make();
    Runs& r = fresh.make_mut().list.get_mut().runs_mut();
    r.spliced = stored_entries(items_).size();
    r.depth = stored_entries(items_).depth() + 1;
    r.list.push_back(Splice{items_.take(), Point(), Point(), 0});
    items_.reset(std::move(fresh));
  }
  return items_.make_mut().list.get_mut();
}

void Frame::push(Point pos, FrameItem item) { edit().own.emplace_back(pos, std::move(item)); }

void Frame::insert(size_t layer, Point pos, FrameItem item) {
  if (layer > items().size()) lanyx_utils::panic("frame layer out of bounds");
  Entries& e = edit();
  EntrySlot at = slot_at(e, layer);
  e.own.insert(e.own.begin() + std::ptrdiff_t(at.own), FrameEntry(pos, std::move(item)));
  shift_runs(e, at.splice, 1);
}

void Frame::push_frame(Point pos, Frame child) {
  if (child.kind() == FrameKind::Soft && (is_empty() || child.items().size() <= kMaxInlinedItems)) {
    inline_frame(layer(), pos, std::move(child));
  } else {
    child.shrink_to_fit();
    push(pos, GroupItem(std::move(child)));
  }
}

void Frame::shrink_to_fit() {
  if (!items_ || !items_.is_unique()) return;
  const Entries& e = stored_entries(items_);
  const bool runs_fit = !e.runs || e.runs->list.capacity() == e.runs->list.size();
  if (e.own.capacity() == e.own.size() && runs_fit) return;
  Entries& m = items_.make_mut().list.get_mut();
  m.own.shrink_to_fit();
  if (!runs_fit) m.runs_mut().list.shrink_to_fit();
}

void Frame::inline_frame(size_t layer, Point pos, Frame child) {
  if (layer > items().size()) lanyx_utils::panic("frame layer out of bounds");
  if (child.is_empty()) return;
  const bool owned = child.items_.is_unique();
  if (is_empty() && (pos.is_zero() || owned)) {
    // Adopt the child's list: as it is, cached hash included, when nothing
    // moves; offset in place when no other frame shares it.
    items_.reset(child.items_.take());
    if (!pos.is_zero()) offset_entries(edit(), pos);
    return;
  }
  Entries& e = edit();
  const EntrySlot at = slot_at(e, layer);
  if (owned) {
    Entries moved = std::move(child.items_.make_mut().list.get_mut());
    if (!pos.is_zero()) offset_entries(moved, pos);
    merge_at(e, at, std::move(moved));
    return;
  }
  // A shared list (a cached layout, say) goes in whole as a run, or as
  // copies when short or nested too deep.
  const Entries& shared = stored_entries(child.items_);
  if (!keeps_whole(shared)) {
    Entries copies;
    copies.own = copies_of(Splice{child.items_.take(), pos, Point(), 0});
    merge_at(e, at, std::move(copies));
    return;
  }
  Runs& r = e.runs_mut();
  r.spliced += shared.size();
  r.depth = std::max(r.depth, shared.depth() + 1);
  r.list.insert(r.list.begin() + std::ptrdiff_t(at.splice),
                Splice{child.items_.take(), pos, Point(), uint32_t(at.own)});
}

void Frame::translate(Point offset) {
  if (offset.is_zero()) return;
  if (has_baseline()) baseline_ += offset.y;
  if (is_empty()) return;
  offset_entries(edit(), offset);
}

Point Frame::resize(Size target, Axes<FixedAlignment> align) {
  if (target == size_) return Point::zero();
  Size d = target - size_;
  Point offset{position(align.x, d.x), position(align.y, d.y)};
  size_ = target;
  translate(offset);
  return offset;
}

void Frame::retain(const std::function<bool(FrameEntry&)>& keep) {
  if (is_empty()) return;
  Entries& e = edit();
  unsplice_all(e);
  auto& list = e.own;
  std::vector<FrameEntry> kept;
  kept.reserve(list.size());
  for (auto& entry : list) {
    if (keep(entry)) kept.push_back(std::move(entry));
  }
  list = std::move(kept);
}

void Frame::hide() {
  retain([](FrameEntry& entry) {
    auto& v = entry.second.v;
    if (std::holds_alternative<introspection::Tag>(v)) return true;
    if (auto* g = std::get_if<GroupItem>(&v)) {
      g->frame.hide();
      return !g->frame.is_empty();
    }
    return false;
  });
}

void Frame::wrap(const std::function<void(GroupItem&)>& set) {
  Frame wrapper = Frame::soft(size_);
  if (has_baseline()) wrapper.set_baseline(baseline_);
  GroupItem group(std::move(*this));
  set(group);
  wrapper.push(Point::zero(), std::move(group));
  *this = std::move(wrapper);
}

void Frame::clip(visualize::Curve curve) {
  if (is_empty()) return;
  wrap([&](GroupItem& g) { g.set_clip(std::move(curve)); });
}

void Frame::label(foundations::Label l) {
  wrap([&](GroupItem& g) { g.set_label(l); });
}

void Frame::set_parent(FrameParent parent) {
  if (is_empty()) return;
  wrap([&](GroupItem& g) { g.set_parent(parent); });
}

void Frame::transform(Transform t) {
  if (is_empty()) return;
  wrap([&](GroupItem& g) { g.set_transform(t); });
}

u128 Frame::items_hash() const {
  if (!items_) {
    static const u128 kEmpty = lanyx_utils::hash::hash128(Entries());
    return kEmpty;
  }
  return items_->list.hash();
}

void Frame::hash_into(DynSink& h) const {
  size_.hash_into(h);
  lanyx_utils::hash::feed(h, baseline_opt());
  h.write_u128(items_hash());
  h.write_discriminant(uint64_t(kind()));
}

u128 hash128(const Frame& f) { return lanyx_utils::hash::hash128(f); }

void GroupItem::set_transform(const Transform& t) {
  if (!extras_ && std::memcmp(&t, &kIdentity, sizeof(Transform)) == 0) return;
  extras().transform = t;
}

// ---- Items.

FrameItem::FrameItem(FrameItem&&) noexcept = default;

void FrameItem::hash_into(DynSink& h) const {
  h.write_discriminant(v.index());
  switch (v.index()) {
    case 0: {
      const auto& g = std::get<GroupItem>(v);
      g.frame.hash_into(h);
      g.transform().hash_into(h);
      if (const visualize::Curve* clip = g.clip()) {
        h.write_discriminant(1);
        lanyx_utils::hash::feed(h, *clip);
      } else {
        h.write_discriminant(0);
      }
      if (const foundations::Label* label = g.label()) {
        h.write_discriminant(1);
        h.write_u64(label->into_raw());
      } else {
        h.write_discriminant(0);
      }
      if (const FrameParent* parent = g.parent()) {
        h.write_discriminant(1);
        parent->location.hash_into(h);
        h.write_discriminant(parent->flag);
      } else {
        h.write_discriminant(0);
      }
      break;
    }
    case 1: std::get<text::TextItem>(v).hash_into(h); break;
    case 2: {
      const auto& s = std::get<ShapeItem>(v);
      s.shape->hash_into(h);
      s.span.hash_into(h);
      break;
    }
    case 3: {
      const auto& i = std::get<ImageItem>(v);
      h.write_u128(i.image.hash());
      i.size.hash_into(h);
      i.span.hash_into(h);
      break;
    }
    case 4: {
      const auto& l = std::get<LinkItem>(v);
      l.dest->hash_into(h);
      l.size.hash_into(h);
      break;
    }
    default: std::get<introspection::Tag>(v).hash_into(h); break;
  }
}

std::string Frame::debug() const {
  std::string out = "Frame [";
  bool first = true;
  for (const auto& entry : items()) {
    if (!first) out += ", ";
    first = false;
    out += entry.second.debug();
  }
  return out + "]";
}

std::string FrameItem::debug() const {
  switch (v.index()) {
    case 0: return "Group " + std::get<GroupItem>(v).frame.debug();
    case 1: return std::get<text::TextItem>(v).debug();
    case 2: return "Shape";
    case 3: return "Image";
    case 4:
      return "Link(" + std::to_string(std::get<LinkItem>(v).dest->target.index()) + ")";
    default: return "Tag";
  }
}

}  // namespace lanyx_library::layout
