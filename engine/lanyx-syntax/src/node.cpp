/*
 * Implements the syntax tree's nodes: small values that share reference-counted payloads and copy
 * them before a change. Inner nodes keep their children in the same block as their header, taken
 * from an arena's slab or the heap, and cache length, node count and error flags when built. A
 * warning is a wrapper around the node it concerns, so readers unwrap first. A built tree then
 * gets its spans by numbering, by synthesis or by mapping offsets, and errors and warnings are
 * collected from it at the end.
 */
#include "lanyx_syntax/node.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>
#include <stdexcept>

#include "lanyx_utils/rc.hpp"

namespace lanyx_syntax {
namespace {
lanyx_base::Unexpected<std::string> node_fail(std::string m) { return {std::move(m)}; }
}  // namespace

namespace {
// Relaxed order is enough, since the caller already reaches the payload through a live reference
// and nothing is published by the increment.
void retain(const detail::NodeData* d) { d->refs.fetch_add(1, std::memory_order_relaxed); }
}  // namespace

// On the sole-owner path the count is not lowered, so a payload can be destroyed with its count
// still at 1.
void SyntaxNode::release(const detail::NodeData* d) {
  // A sole owner needs no atomic read-modify-write: nobody else holds a
  // reference through which the count could rise.
  if (d->refs.load(std::memory_order_acquire) == 1 ||
      d->refs.fetch_sub(1, std::memory_order_release) == 1) {
    lanyx_utils::acquire_last(d->refs);
    d->destroy();
  }
}

namespace detail {
// A slab's count starts at a large bias while its arena still hands out
// blocks from it, so that handing out needs no atomic update: leaving the
// slab takes back the bias less the blocks handed out, and each node that
// ends takes one more.
struct NodeArena::Slab {
  std::atomic<uint32_t> live;
};
namespace {
// Must exceed the number of blocks a slab can hold, so the count cannot reach zero while the arena
// still uses the slab. 64 KiB of blocks stays far below 2^31.
constexpr uint32_t kSlabBias = 1u << 31;
constexpr size_t kSlabBytes = 64 * 1024;
// Blocks larger than this (nodes with many children) go to the heap, so a
// slab never strands much room at its end.
constexpr size_t kSlabLargest = kSlabBytes / 16;
// Rounds the header up to a multiple of 16, so a 4-byte header takes 16 bytes and the first block
// starts 16-byte aligned.
constexpr size_t kSlabHeader = (sizeof(NodeArena::Slab) + 15) & ~size_t(15);

// Slabs freed by dropped trees, kept for the next parse up to a bound: a
// fresh slab from the system costs a page fault per page, and the heap
// would hand its top back at every dropped tree.
constexpr size_t kSlabCacheLimit = 512;  // 32 MiB
struct SlabCache {
  std::mutex mutex;
  std::vector<void*> free;
  ~SlabCache() {
    for (void* p : free) ::operator delete(p);
  }
};
SlabCache& slab_cache() {
  static SlabCache* cache = new SlabCache();  // outlives every thread's trees
  return *cache;
}
// Returns raw memory with no Slab in it yet. The most recently freed slab is reused first, and the
// system allocation happens outside the lock.
void* take_slab() {
  SlabCache& c = slab_cache();
  {
    std::lock_guard lock(c.mutex);
    if (!c.free.empty()) {
      void* p = c.free.back();
      c.free.pop_back();
      return p;
    }
  }
  return ::operator new(kSlabBytes);
}
// Call only once the live count has reached zero. When the cache is full, the memory goes back to
// the heap after the lock is released.
void free_slab(NodeArena::Slab* s) {
  s->~Slab();
  SlabCache& c = slab_cache();
  {
    std::lock_guard lock(c.mutex);
    if (c.free.size() < kSlabCacheLimit) {
      c.free.push_back(s);
      return;
    }
  }
  ::operator delete(static_cast<void*>(s));
}
}  // namespace

// Nodes may outlive the arena: this only settles the count of the current slab, which is freed
// when its last node ends.
NodeArena::~NodeArena() { leave_slab(); }

void NodeArena::leave_slab() {
  if (!slab_) return;
  Slab* s = slab_;
  slab_ = nullptr;
  next_ = end_ = nullptr;
  // With 100 blocks handed out and 30 already ended, live is 2^31 - 30. Giving back 2^31 - 100
  // leaves 70, one for each node still alive. If all 100 had ended, the old value equals give_back
  // and the slab is freed here.
  uint32_t give_back = kSlabBias - handed_out_;
  handed_out_ = 0;
  if (s->live.fetch_sub(give_back, std::memory_order_acq_rel) == give_back) free_slab(s);
}

// A null result tells the caller to use the heap, and slab is then left untouched. Sizes are not
// rounded, so each must keep the next block aligned.
void* NodeArena::allocate(size_t bytes, Slab*& slab) {
#if defined(__SANITIZE_ADDRESS__)
  // Every node on the heap, so that the sanitizer sees each one end.
  (void)bytes;
  (void)slab;
  return nullptr;
#else
  if (bytes > kSlabLargest) return nullptr;
  // Without a current slab both pointers are null and the room is 0, so the first call also lands
  // here. The unused tail of the old slab is given up. A fresh slab fits any block that passed the
  // size limit.
  if (size_t(end_ - next_) < bytes) {
    leave_slab();
    void* mem = take_slab();
    slab_ = new (mem) Slab{{kSlabBias}};
    next_ = static_cast<char*>(mem) + kSlabHeader;
    end_ = static_cast<char*>(mem) + kSlabBytes;
  }
  void* p = next_;
  next_ += bytes;
  handed_out_++;
  slab = slab_;
  return p;
#endif
}

// Acquire and release order together make every other thread's last use of its node visible before
// the slab is recycled.
void NodeArena::release(Slab* s) {
  if (s->live.fetch_sub(1, std::memory_order_acq_rel) == 1) free_slab(s);
}
}  // namespace detail

// Header and children share one block. The children's storage is still raw, so the caller must
// construct them and set count to match.
SyntaxNode::InnerData* SyntaxNode::InnerData::make(uint32_t count, detail::NodeArena* arena) {
  static_assert(sizeof(InnerData) % alignof(SyntaxNode) == 0, "children start right after the header");
  size_t bytes = sizeof(InnerData) + size_t(count) * sizeof(SyntaxNode);
  detail::NodeArena::Slab* slab = nullptr;
  void* mem = arena ? arena->allocate(bytes, slab) : nullptr;
  if (!mem) mem = ::operator new(bytes);
  auto* d = new (mem) InnerData();
  // A null slab marks a heap block, and destroy picks the matching way to free it.
  d->slab = slab;
  return d;
}

// The copy is shallow: the new children share their payloads with the old ones, so a later change
// deeper down copies again, one level at a time. It goes to the heap because no arena is at hand.
detail::NodeData* SyntaxNode::InnerData::clone() const {
  InnerData* d = make(count, nullptr);
  for (uint32_t i = 0; i < count; i++) {
    new (d->kids() + i) SyntaxNode(kids()[i]);
    // Raised child by child, so count never covers a slot that has not been constructed.
    d->count = i + 1;
  }
  d->len = len;
  d->descendants = descendants;
  d->upper = upper;
  d->erroneous = erroneous;
  d->warned = warned;
  return d;
}

void SyntaxNode::InnerData::destroy() const {
  // Read before the destructor runs, because the field lies inside the object being destroyed.
  detail::NodeArena::Slab* s = slab;
  auto* self = const_cast<InnerData*>(this);
  self->~InnerData();
  if (s) detail::NodeArena::release(s);
  else ::operator delete(static_cast<void*>(self));
}

SyntaxNode::SyntaxNode(const SyntaxNode& o) {
  copy_fields(o);
  if (holds_data()) retain(data_);
}
SyntaxNode& SyntaxNode::operator=(const SyntaxNode& o) {
  if (this != &o) {
    if (o.holds_data()) retain(o.data_);
    if (holds_data()) release(data_);
    copy_fields(o);
  }
  return *this;
}

// T must match repr_, as the cast is unchecked. A call may replace the payload, so references
// taken from it earlier may still point at the shared original.
template <typename T>
T& SyntaxNode::as_mut() {
  // Copy on write: only a payload nobody else holds is changed in place.
  if (data_->refs.load(std::memory_order_acquire) != 1) {
    detail::NodeData* copy = data_->clone();
    release(data_);
    data_ = copy;
  }
  return *static_cast<T*>(data_);
}

SyntaxNode SyntaxNode::leaf(SyntaxKind kind, std::string text) {
  if (text.size() > kSmallCapacity) return SyntaxNode(kind, Repr::Leaf, new LeafData(std::move(text)));
  return leaf_of(kind, text);
}

// Puts the text in a counted payload whatever its length, where leaf does so only above
// kSmallCapacity.
SyntaxNode SyntaxNode::heap_leaf(SyntaxKind kind, std::string_view text) {
  return SyntaxNode(kind, Repr::Leaf, new LeafData(std::string(text)));
}

SyntaxNode SyntaxNode::inner(SyntaxKind kind, std::vector<SyntaxNode> children) {
  return inner(kind, children.data(), children.size(), nullptr);
}

// Moves the children out of the array and leaves moved-from nodes behind for the caller to
// destroy. The count is checked before anything is allocated, because the header stores it in 32
// bits.
SyntaxNode SyntaxNode::inner(SyntaxKind kind, SyntaxNode* first, size_t count, detail::NodeArena* arena) {
  if (count > UINT32_MAX) throw std::length_error("too many children for one syntax node");
  auto* d = InnerData::make(uint32_t(count), arena);
  // One pass over the children, reading their payloads directly: this runs
  // for every inner node the parser builds. The sums stay in locals; the
  // children's payloads could alias the header for all the compiler knows.
  size_t len = 0, descendants = 1;
  bool erroneous = false, warned = false;
  SyntaxNode* kids = d->kids();
  // A long run (the top level of a document) reads payloads built long
  // before, out of cache: ask for them a few children ahead.
  constexpr size_t kAhead = 8;
  for (size_t i = 0; i < count; i++) {
    if (i + kAhead < count && first[i + kAhead].holds_data()) __builtin_prefetch(first[i + kAhead].data_);
    const SyntaxNode& c = first[i];
    const SyntaxNode* u = &c;
    // Wrappers add neither length nor descendants, so the totals come from the node underneath.
    while (u->repr_ == Repr::Warning) {
      u = &u->as<WarningData>().node;
      warned = true;
    }
    switch (u->repr_) {
      case Repr::Leaf:
        len += u->own_leaf_text().size();
        descendants += 1;
        break;
      case Repr::Inner: {
        const auto& in = u->as<InnerData>();
        len += in.len;
        descendants += in.descendants;
        erroneous = erroneous || in.erroneous;
        // A warning inside a warning-wrapped inner node is not this node's
        // own: only direct inner children pass their flag on.
        if (u == &c) warned = warned || in.warned;
        break;
      }
      case Repr::Error:
        len += u->as<ErrorData>().text.size();
        descendants += 1;
        erroneous = true;
        break;
      case Repr::Warning: break;
    }
    // The move comes after the reads above, since it takes the payload away from first[i].
    new (kids + i) SyntaxNode(std::move(first[i]));
  }
  d->len = len;
  d->descendants = descendants;
  d->erroneous = erroneous;
  d->warned = warned;
  d->count = uint32_t(count);
  return SyntaxNode(kind, Repr::Inner, d);
}

SyntaxNode SyntaxNode::error(std::string message, std::string text) {
  auto* d = new ErrorData();
  d->text = std::move(text);
  d->message = std::move(message);
  return SyntaxNode(SyntaxKind::Error, Repr::Error, d);
}

// Hands out one shared empty leaf per kind. The table is built on first use and never freed, so
// the references stay valid until the program ends.
const SyntaxNode& SyntaxNode::placeholder(SyntaxKind kind) {
  static const std::array<SyntaxNode, kSyntaxKindCount>* table = [] {
    auto* t = new std::array<SyntaxNode, kSyntaxKindCount>();
    for (int i = 0; i < kSyntaxKindCount; i++) (*t)[i] = leaf(SyntaxKind(i), std::string());
    return t;
  }();
  return (*table)[uint8_t(kind)];
}

// Warnings can nest, one layer per call to warn, so all layers are stripped.
const SyntaxNode& SyntaxNode::unwrapped() const {
  const SyntaxNode* n = this;
  while (n->repr_ == Repr::Warning) n = &n->as<WarningData>().node;
  return *n;
}

// An error node is neither leaf nor inner, so a false result here does not imply the other.
bool SyntaxNode::is_leaf() const { return unwrapped().repr_ == Repr::Leaf; }
bool SyntaxNode::is_inner() const { return unwrapped().repr_ == Repr::Inner; }

// Constant time apart from the unwrapping, as inner nodes return the sum stored when they were
// built.
size_t SyntaxNode::len() const {
  const SyntaxNode& u = unwrapped();
  switch (u.repr_) {
    case Repr::Leaf: return u.own_leaf_text().size();
    case Repr::Inner: return u.as<InnerData>().len;
    case Repr::Error: return u.as<ErrorData>().text.size();
    case Repr::Warning: break;
  }
  return 0;
}

// An inner node gives an empty view instead of joined text; full_text does the joining.
std::string_view SyntaxNode::leaf_text() const {
  const SyntaxNode& u = unwrapped();
  if (u.repr_ == Repr::Leaf) return u.own_leaf_text();
  if (u.repr_ == Repr::Error) return u.as<ErrorData>().text;
  return {};
}

void SyntaxNode::append_text(std::string& out) const {
  const SyntaxNode& u = unwrapped();
  if (u.repr_ == Repr::Inner) {
    for (const auto& c : u.as<InnerData>().children()) c.append_text(out);
  } else {
    out += u.leaf_text();
  }
}

std::string SyntaxNode::full_text() const {
  std::string out;
  out.reserve(len());
  append_text(out);
  return out;
}

Children SyntaxNode::children() const {
  const SyntaxNode& u = unwrapped();
  if (u.repr_ == Repr::Inner) return u.as<InnerData>().children();
  return {};
}

// Each warning layer and then the inner payload is unshared, so edits do not show through other
// copies. The cached length, node count and flags are not recomputed, so edits through this view
// must keep them true. Leaves and errors throw here, while children returns an empty view for
// them.
ChildrenMut SyntaxNode::children_mut() {
  SyntaxNode* n = this;
  while (n->repr_ == Repr::Warning) n = &n->as_mut<WarningData>().node;
  if (n->repr_ != Repr::Inner) throw std::logic_error("children_mut of a leaf");
  return n->as_mut<InnerData>().children_mut();
}

bool SyntaxNode::erroneous() const {
  const SyntaxNode& u = unwrapped();
  if (u.repr_ == Repr::Inner) return u.as<InnerData>().erroneous;
  return u.repr_ == Repr::Error;
}

// No unwrapping is needed, because a wrapper already answers yes. Leaves and errors without one
// answer no.
bool SyntaxNode::warned() const {
  if (repr_ == Repr::Warning) return true;
  return repr_ == Repr::Inner && as<InnerData>().warned;
}

size_t SyntaxNode::descendants() const {
  const SyntaxNode& u = unwrapped();
  return u.repr_ == Repr::Inner ? u.as<InnerData>().descendants : 1;
}

// The end of the number range given to an inner node and its subtree, or 0 for leaves and errors.
uint64_t SyntaxNode::upper() const {
  const SyntaxNode& u = unwrapped();
  return u.repr_ == Repr::Inner ? u.as<InnerData>().upper : 0;
}

std::string_view SyntaxNode::error_message() const {
  const SyntaxNode& u = unwrapped();
  return u.repr_ == Repr::Error ? std::string_view(u.as<ErrorData>().message) : std::string_view();
}

const std::vector<NodeHint>& SyntaxNode::error_hints() const {
  static const std::vector<NodeHint> kEmpty;
  const SyntaxNode& u = unwrapped();
  return u.repr_ == Repr::Error ? u.as<ErrorData>().hints : kEmpty;
}

// A node that is already an error keeps its first message. Otherwise only the text survives, while
// children and warnings are dropped.
void SyntaxNode::convert_to_error(std::string message) {
  if (kind_ == SyntaxKind::Error) return;
  *this = error(std::move(message), full_text());
}

// A wrapper carries the same kind as the node inside it, so all layers change together.
void SyntaxNode::set_kind_deep(SyntaxKind kind) {
  kind_ = kind;
  if (repr_ == Repr::Warning) as_mut<WarningData>().node.set_kind_deep(kind);
}

void SyntaxNode::convert_to_kind(SyntaxKind kind) {
  if (kind_ == SyntaxKind::Error) throw std::logic_error("cannot convert an error to a different kind");
  set_kind_deep(kind);
}

void SyntaxNode::expected(std::string_view what) {
  // Kind and text are taken before the conversion overwrites them, since both the message and the
  // keyword hint need them.
  SyntaxKind before = kind_;
  std::string text = full_text();
  convert_to_error("expected " + std::string(what) + ", found " + std::string(name(before)));
  if (is_keyword(before) && (what == "identifier" || what == "pattern"))
    hint("keyword `" + text + "` is not allowed as an identifier; try `" + text + "_` instead");
}

void SyntaxNode::unexpected() { convert_to_error("unexpected " + std::string(name(kind_))); }

// Attaches to the error or to the outermost warning, so it belongs to the latest warn call. Any
// other node throws.
void SyntaxNode::hint(std::string text) {
  if (repr_ == Repr::Error) as_mut<ErrorData>().hints.push_back({std::move(text), std::nullopt});
  else if (repr_ == Repr::Warning) as_mut<WarningData>().hints.push_back({std::move(text), std::nullopt});
  else throw std::logic_error("expected an error or warning");
}

// Offsets are bytes from the start of this node, and end may equal its length.
void SyntaxNode::hint_at(uint64_t start, uint64_t end, std::string text) {
  if (end > len()) throw std::logic_error("assertion failed: end <= self.len()");
  SubRange range = SubRange::make(start, end);
  if (repr_ == Repr::Error) as_mut<ErrorData>().hints.push_back({std::move(text), range});
  else if (repr_ == Repr::Warning) as_mut<WarningData>().hints.push_back({std::move(text), range});
  else throw std::logic_error("expected an error or warning");
}

// This node moves into the payload and becomes the wrapper. Only the wrapper keeps the span; the
// wrapped node is detached, so a location is stored in one place.
void SyntaxNode::warn(std::string message) {
  auto* d = new WarningData();
  d->node = std::move(*this);
  d->node.span_ = Span::detached();
  d->message = std::move(message);
  SyntaxKind kind = d->node.kind_;
  Span span = span_;
  *this = SyntaxNode(kind, Repr::Warning, d);
  span_ = span;
}

void SyntaxNode::warn_at(uint64_t start, uint64_t end, std::string message) {
  // Checked before wrapping, so a bad range throws with the node still unchanged.
  if (end > len()) throw std::logic_error("assertion failed: end <= self.len()");
  SubRange range = SubRange::make(start, end);
  warn(std::move(message));
  as_mut<WarningData>().range = range;
}

// Gives the whole subtree one span. Ranges inside diagnostics are dropped, because offsets into
// this text mean nothing relative to a span from elsewhere.
void SyntaxNode::synthesize_into(Span span) {
  span_ = span;
  switch (repr_) {
    case Repr::Leaf: break;
    case Repr::Inner: {
      auto& d = as_mut<InnerData>();
      d.upper = span.number();
      for (auto& c : d.children_mut()) c.synthesize_into(span);
      break;
    }
    case Repr::Error:
      for (auto& h : as_mut<ErrorData>().hints) h.range.reset();
      break;
    case Repr::Warning: {
      auto& d = as_mut<WarningData>();
      d.range.reset();
      for (auto& h : d.hints) h.range.reset();
      d.node.synthesize_into(span);
      // The recursive call has just set this span, so it is detached again to keep the rule set up
      // by warn.
      d.node.span_ = Span::detached();
      break;
    }
  }
}

void SyntaxNode::synthesize(Span span) { synthesize_into(span); }

namespace {
// Shifts x by the last entry that starts at or before it. Offsets before the first entry use that
// entry's shift, and an empty mapper returns x unchanged. Entries must be sorted by their first
// value.
uint64_t map_start(const OffsetMapper& m, uint64_t x) {
  auto it = std::upper_bound(m.entries.begin(), m.entries.end(), x,
                             [](uint64_t v, const auto& e) { return v < e.first; });
  if (it == m.entries.begin()) return m.entries.empty() ? x : x + m.entries[0].second - m.entries[0].first;
  --it;
  return x + it->second - it->first;
}
// Uses the last entry that starts strictly before x, so an end on a boundary stays with the text
// before it. With entries 0 to 100 and 5 to 200, offset 5 maps to 105 as an end but to 200 as a
// start.
uint64_t map_end(const OffsetMapper& m, uint64_t x) {
  auto it = std::lower_bound(m.entries.begin(), m.entries.end(), x,
                             [](const auto& e, uint64_t v) { return e.first < v; });
  if (it == m.entries.begin()) return m.entries.empty() ? x : x + m.entries[0].second - m.entries[0].first;
  --it;
  return x + it->second - it->first;
}
// The result is relative to the node's mapped start. A range that comes out empty or reversed is
// dropped, which leaves the diagnostic without a range of its own.
std::optional<SubRange> remap(const OffsetMapper& m, uint64_t o, const std::optional<SubRange>& r) {
  if (!r) return std::nullopt;
  uint64_t base = map_start(m, o);
  uint64_t s = map_start(m, o + r->start()) - base;
  uint64_t e = map_end(m, o + r->end()) - base;
  if (s >= e) return std::nullopt;
  return SubRange::make(s, e);
}
}  // namespace

// The parameter o is the node's offset in the unmapped text, and children advance it by their
// lengths.
lanyx_base::Result<void, std::string> SyntaxNode::map_into(FileId id, const OffsetMapper& m, uint64_t o) {
  uint64_t l = len();
  uint64_t end = map_end(m, o + l);
  // An empty node uses the end mapping for both sides, so it sticks to the text before it and
  // cannot come out with its start after its end.
  span_ = l == 0 ? Span::from_range(id, end, end) : Span::from_range(id, map_start(m, o), end);
  switch (repr_) {
    case Repr::Leaf: break;
    case Repr::Inner: {
      auto& d = as_mut<InnerData>();
      d.upper = span_.number();
      uint64_t off = o;
      for (auto& c : d.children_mut()) {
        (void)c.map_into(id, m, off);
        off += c.len();
      }
      break;
    }
    case Repr::Error:
      for (auto& h : as_mut<ErrorData>().hints) h.range = remap(m, o, h.range);
      break;
    case Repr::Warning: {
      Span outer = span_;
      auto& d = as_mut<WarningData>();
      d.range = remap(m, o, d.range);
      for (auto& h : d.hints) h.range = remap(m, o, h.range);
      (void)d.node.map_into(id, m, o);
      d.node.span_ = Span::detached();
      span_ = outer;
      break;
    }
  }
  return {};
}

// The length is checked before any span changes, so a failure leaves the tree as it was.
lanyx_base::Result<void, std::string> SyntaxNode::synthesize_mapped(FileId id, const OffsetMapper& m) {
  if (m.len < len())
    return node_fail("text length (" + std::to_string(len()) + ") is greater than mapper length (" +
                     std::to_string(m.len) + ")");
  return map_into(id, m, 0);
}

namespace {
lanyx_base::Result<void, Unnumberable> numberize_inner(SyntaxNode& node, FileId id,
                                                    std::optional<std::pair<size_t, size_t>> range,
                                                    Range within);

// Leaves and errors take the middle of their interval, so 110 to 120 gives 115.
lanyx_base::Result<void, Unnumberable> numberize_child(SyntaxNode& child, FileId id, uint64_t start,
                                                    uint64_t end) {
  if (child.is_inner()) return numberize_inner(child, id, std::nullopt, Range{start, end});
  child.set_span(Span::from_number(id, (start + end) / 2));
  return {};
}
}  // namespace

// Lets the free functions here reach the payload of an inner node. Each layer on the way is
// unshared, and the node must be inner once unwrapped.
struct NodeAccess {
  static SyntaxNode::InnerData& inner(SyntaxNode& n) {
    SyntaxNode* p = &n;
    while (p->repr_ == SyntaxNode::Repr::Warning) p = &p->as_mut<SyntaxNode::WarningData>().node;
    return p->as_mut<SyntaxNode::InnerData>();
  }
};

namespace {
// Spreads numbers over the half-open interval within, in pre-order, which find_number relies on.
// Five descendants in 100 to 200 give a stride of 10: the node gets 105, a first leaf 115, and an
// inner child with three descendants the interval 120 to 150.
lanyx_base::Result<void, Unnumberable> numberize_inner(SyntaxNode& node, FileId id,
                                                    std::optional<std::pair<size_t, size_t>> range,
                                                    Range within) {
  auto& d = NodeAccess::inner(node);
  ChildrenMut kids = d.children_mut();
  size_t first = 0, last = kids.size();
  uint64_t n = 0;
  if (range) {
    first = range->first;
    last = std::min(range->second, kids.size());
    // An empty selection succeeds and changes nothing.
    if (first >= last) return {};
    for (size_t i = first; i < last; i++) n += kids[i].descendants();
  } else {
    n = d.descendants;
  }
  uint64_t space = within.end - within.start;
  uint64_t stride;
  // With enough room the stride uses about half the interval and leaves the rest free at the end.
  // Otherwise the numbers are packed: 5 descendants in a space of 7 get a stride of 1, and a space
  // of 4 fails.
  if (space >= 2 * n) {
    stride = space / (2 * n);
  } else {
    if (space < d.descendants) return lanyx_base::fail(Unnumberable{});
    stride = space / d.descendants;
  }
  uint64_t start = within.start;
  // When only some children are renumbered, the node keeps its own number and upper bound.
  if (!range) {
    node.set_span(Span::from_number(id, (start + (start + stride)) / 2));
    d.upper = within.end;
    start += stride;
  }
  for (size_t i = first; i < last; i++) {
    SyntaxNode& child = kids[i];
    // A child gets one stride per descendant, so a nested call has at least one number for each of
    // its nodes and passes the space check.
    uint64_t end = start + stride * child.descendants();
    if (start >= end) return lanyx_base::fail(Unnumberable{});
    auto r = numberize_child(child, id, start, end);
    if (!r.ok()) return r;
    start = end;
  }
  return {};
}
}  // namespace

lanyx_base::Result<void, Unnumberable> SyntaxNode::numberize(
    FileId id, std::optional<std::pair<size_t, size_t>> children, Range within) {
  // Calling this on a leaf or error is a programming mistake and throws, while lack of room comes
  // back as an Unnumberable result.
  if (!is_inner()) throw std::logic_error("numberize of a leaf");
  return numberize_inner(*this, id, children, within);
}

// A hint without a range gets a detached span, so it carries no location of its own.
std::vector<Spanned<std::string, DiagSpan>> build_diagnostic_hints(
    Span span, const std::vector<NodeHint>& hints) {
  std::vector<Spanned<std::string, DiagSpan>> out;
  for (const auto& h : hints) {
    if (h.range) out.push_back({h.text, DiagSpan(span, h.range)});
    else out.push_back({h.text, DiagSpan(Span::detached())});
  }
  return out;
}

// All layers report at outer, because wrapped nodes have detached spans. Warnings come out
// outermost first, then the error underneath, if there is one.
void SyntaxNode::collect(Span outer, Diagnostics& out) const {
  const SyntaxNode* n = this;
  while (n->repr_ == Repr::Warning) {
    const auto& w = n->as<WarningData>();
    out.warnings.push_back({Severity::Warning, DiagSpan(outer, w.range), w.message,
                            build_diagnostic_hints(outer, w.hints)});
    n = &w.node;
  }
  if (n->repr_ == Repr::Error) {
    const auto& e = n->as<ErrorData>();
    out.errors.push_back({Severity::Error, DiagSpan(outer), e.message,
                          build_diagnostic_hints(outer, e.hints)});
  } else if (n->repr_ == Repr::Inner) {
    const auto& d = n->as<InnerData>();
    // The cached flags let whole subtrees without diagnostics be skipped, so a stale flag would
    // hide messages.
    if (!d.erroneous && !d.warned) return;
    for (const auto& c : d.children()) c.collect(c.span_, out);
  }
}

Diagnostics SyntaxNode::errors_and_warnings() const {
  Diagnostics out;
  collect(span_, out);
  return out;
}

}  // namespace lanyx_syntax
