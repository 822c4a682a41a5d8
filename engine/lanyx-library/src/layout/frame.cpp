// Frames: building, wrapping, resizing, hiding and hashing.
#include "lanyx_library/layout/frame.hpp"

#include <cstring>

#include "lanyx_utils/panic.hpp"

namespace lanyx_library::layout {

using lanyx_utils::hash::DynSink;

namespace {

constexpr size_t kMaxInlinedItems = 5;

void require_finite(Size size) {
  if (!size.is_finite()) lanyx_utils::panic("assertion failed: size.is_finite()");
}

}  // namespace

// An empty frame holds no list: many frames stay empty (spacing, empty cells,
// moved-from values), and the first item allocates one.
Frame::Frame() = default;
Frame::Frame(Size size, FrameKind kind) : size_(size), kind_(kind) { require_finite(size); }
Frame::Frame(const Frame&) = default;
Frame::Frame(Frame&& o) noexcept
    : size_(o.size_), baseline_(o.baseline_), items_(std::move(o.items_)), kind_(o.kind_) {
  o.size_ = Size();
  o.baseline_.reset();
  o.kind_ = FrameKind::Soft;
}
Frame& Frame::operator=(const Frame&) = default;
Frame& Frame::operator=(Frame&& o) noexcept {
  if (this != &o) {
    size_ = o.size_;
    baseline_ = o.baseline_;
    items_ = std::move(o.items_);
    kind_ = o.kind_;
    o.size_ = Size();
    o.baseline_.reset();
    o.kind_ = FrameKind::Soft;
  }
  return *this;
}
Frame::~Frame() = default;

Frame Frame::soft(Size size) { return Frame(size, FrameKind::Soft); }
Frame Frame::hard(Size size) { return Frame(size, FrameKind::Hard); }

const std::vector<FrameEntry>& Frame::items() const {
  static const std::vector<FrameEntry> kNone;
  return items_ ? items_->list.get() : kNone;
}

// Making the list our own copies it when shared; the mutable access then
// clears the copy's hash cell.
std::vector<FrameEntry>& Frame::items_mut() {
  if (!items_) items_ = lanyx_utils::Rc<ItemList>::make();
  return items_.make_mut().list.get_mut();
}

void Frame::push(Point pos, FrameItem item) { items_mut().emplace_back(pos, std::move(item)); }

void Frame::insert(size_t layer, Point pos, FrameItem item) {
  if (layer > items().size()) lanyx_utils::panic("frame layer out of bounds");
  auto& list = items_mut();
  list.insert(list.begin() + std::ptrdiff_t(layer), FrameEntry(pos, std::move(item)));
}

void Frame::push_frame(Point pos, Frame child) {
  if (child.kind_ == FrameKind::Soft && (is_empty() || child.items().size() <= kMaxInlinedItems)) {
    inline_frame(layer(), pos, std::move(child));
  } else {
    child.shrink_to_fit();
    push(pos, GroupItem(std::move(child)));
  }
}

void Frame::shrink_to_fit() {
  if (!items_ || !items_.is_unique()) return;
  const std::vector<FrameEntry>& list = items_->list.get();
  if (list.capacity() == list.size()) return;
  items_.make_mut().list.get_mut().shrink_to_fit();
}

void Frame::inline_frame(size_t layer, Point pos, Frame child) {
  if (layer > items().size()) lanyx_utils::panic("frame layer out of bounds");
  if (child.is_empty()) return;
  const bool owned = child.items_.is_unique();
  if (is_empty() && (pos.is_zero() || owned)) {
    // Adopt the child's list: as it is, cached hash included, when nothing
    // moves; offset in place when no other frame shares it.
    items_ = std::move(child.items_);
    if (!pos.is_zero()) {
      for (auto& entry : items_mut()) entry.first += pos;
    }
    return;
  }
  auto& list = items_mut();
  const auto at = list.begin() + std::ptrdiff_t(layer);
  if (owned) {
    auto& moved = child.items_.make_mut().list.get_mut();
    if (!pos.is_zero()) {
      for (auto& entry : moved) entry.first += pos;
    }
    list.insert(at, std::make_move_iterator(moved.begin()), std::make_move_iterator(moved.end()));
    return;
  }
  // A shared list (a cached layout, say) is copied straight into place.
  const auto& shared = child.items();
  auto first = list.insert(at, shared.begin(), shared.end());
  if (!pos.is_zero()) {
    for (auto it = first, end = first + std::ptrdiff_t(shared.size()); it != end; ++it) it->first += pos;
  }
}

void Frame::translate(Point offset) {
  if (offset.is_zero()) return;
  if (baseline_) *baseline_ += offset.y;
  if (is_empty()) return;
  for (auto& entry : items_mut()) entry.first += offset;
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
  auto& list = items_mut();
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
  wrapper.baseline_ = baseline_;
  GroupItem group(std::move(*this));
  set(group);
  wrapper.push(Point::zero(), std::move(group));
  *this = std::move(wrapper);
}

void Frame::clip(visualize::Curve curve) {
  if (is_empty()) return;
  wrap([&](GroupItem& g) { g.clip = std::move(curve); });
}

void Frame::label(foundations::Label l) {
  wrap([&](GroupItem& g) { g.label = l; });
}

void Frame::set_parent(FrameParent parent) {
  if (is_empty()) return;
  wrap([&](GroupItem& g) { g.parent = parent; });
}

void Frame::transform(Transform t) {
  if (is_empty()) return;
  wrap([&](GroupItem& g) { g.transform = t; });
}

u128 Frame::items_hash() const {
  if (!items_) {
    static const u128 kEmpty = lanyx_utils::hash::hash128(std::vector<FrameEntry>());
    return kEmpty;
  }
  return items_->list.hash();
}

void Frame::hash_into(DynSink& h) const {
  size_.hash_into(h);
  lanyx_utils::hash::feed(h, baseline_);
  h.write_u128(items_hash());
  h.write_discriminant(uint64_t(kind_));
}

u128 hash128(const Frame& f) { return lanyx_utils::hash::hash128(f); }

GroupTransform& GroupTransform::operator=(const Transform& t) {
  // Only the exact identity goes unboxed: a transform with a negative zero
  // compares equal to it but must keep its bits.
  static constexpr Transform id = Transform::identity();
  if (std::memcmp(&t, &id, sizeof(Transform)) == 0)
    box_.reset();
  else
    box_ = t;
  return *this;
}

// ---- Items.

void FrameItem::hash_into(DynSink& h) const {
  h.write_discriminant(v.index());
  switch (v.index()) {
    case 0: {
      const auto& g = std::get<GroupItem>(v);
      g.frame.hash_into(h);
      g.transform.hash_into(h);
      lanyx_utils::hash::feed(h, g.clip);
      if (g.label) {
        h.write_discriminant(1);
        h.write_u64(g.label->into_raw());
      } else {
        h.write_discriminant(0);
      }
      if (g.parent) {
        h.write_discriminant(1);
        g.parent->location.hash_into(h);
        h.write_discriminant(g.parent->flag);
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
