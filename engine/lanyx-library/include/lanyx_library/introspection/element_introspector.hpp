// `ElementIntrospector`: the element index of one laid-out document.
//
// Every located element in document order with its position, lookup tables
// by location, label and layout key, and the selector query engine. The
// paged introspector owns one and answers most introspector operations from
// it. `ElementIntrospectorBuilder` builds it once per layout attempt from the
// tag items a frame walk collects.
//
// Threads: the index is immutable once built and read by the threads that lay
// out page runs in parallel. Only the query cache changes; it has its own
// read-write lock, held just for one lookup or one store, never while a query
// is computed (two threads that miss on one selector both compute it; the
// later store replaces the earlier, equal list).
//
// Unknown locations and labels give empty lists, none, or the largest
// unsigned index; `query_label` is the only operation with errors.
#pragma once

#include <cstdint>
#include <optional>
#include <shared_mutex>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lanyx_library/introspection/introspector.hpp"

namespace lanyx_library::introspection {

// A hash map from a key to values in insertion order; one value is stored
// without a heap allocation (the common case for labels and keys).
template <class K, class V, class Hash = std::hash<K>>
class MultiMap {
 public:
  class Values {
   public:
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const V& operator[](size_t i) const { return i == 0 ? first_ : rest_[i - 1]; }
    void push(V v) {
      if (count_ == 0) {
        first_ = std::move(v);
      } else {
        rest_.push_back(std::move(v));
      }
      ++count_;
    }

   private:
    V first_{};
    std::vector<V> rest_;
    size_t count_ = 0;
  };

  void push(const K& key, V value) { map_[key].push(std::move(value)); }
  const Values* get(const K& key) const {
    auto it = map_.find(key);
    return it == map_.end() ? nullptr : &it->second;
  }
  // Removes the entry and gives its values.
  std::optional<Values> take(const K& key) {
    auto it = map_.find(key);
    if (it == map_.end()) return std::nullopt;
    Values v = std::move(it->second);
    map_.erase(it);
    return v;
  }

 private:
  std::unordered_map<K, Values, Hash> map_;
};

struct LocationHash {
  size_t operator()(Location l) const noexcept { return lanyx_utils::U128Hash()(l.hash); }
};

// Query results by selector hash, for the life of the introspector.
class QueryCache {
 public:
  std::optional<ContentList> get(u128 hash) const;
  void insert(u128 hash, ContentList list) const;
  // Forgets every answer (for an index that now holds another document).
  void clear();

 private:
  mutable std::shared_mutex lock_;
  mutable std::unordered_map<u128, ContentList, lanyx_utils::U128Hash> map_;
};

inline constexpr uint64_t kUnknownIndex = UINT64_MAX;

// Each element's range (its index, and the index after its last descendant)
// by its location: one flat array probed linearly, made at its final size
// from the number of start tags. A node map spends a node of 48 bytes and a
// bucket word on every element; a slot here is 16 bytes, with at least one
// slot in five left free, and while the index is built another 8 beside it.
// While the index is built, the table is also the set of locations the walk
// has seen: a location is claimed at its first start tag and gets its range
// when the element takes its place in the index. A slot keeps the low half
// of its location; the high halves are kept apart while the table is built
// and let go once it is sealed, when the element at the slot's index tells
// two locations with one low half apart. The index of a long document lives
// on through the next layout attempt, beside that attempt's pages.
class LocationTable {
 public:
  struct Range {
    uint64_t first;
    uint64_t end;
  };

  LocationTable() = default;
  LocationTable(LocationTable&& o) noexcept;
  LocationTable& operator=(LocationTable&& o) noexcept;

  // Room for `n` locations without growing.
  void reserve(size_t n);
  // Claims the location for an element to come; false when it was claimed
  // before. A claimed location has no range until `insert`.
  bool claim(Location loc);
  // The element at `first` has the location; its range ends right after it
  // until `set_end` moves the end.
  void insert(Location loc, uint64_t first);
  // Moves the end of the location's range, when it has one.
  void set_end(Location loc, uint64_t end);
  std::optional<Range> find(Location loc) const;
  // The index of the location's element, or `kUnknownIndex`.
  uint64_t first_of(Location loc) const;
  size_t size() const { return size_; }

  // Lets the high halves go: from then on nothing is claimed or inserted,
  // and lookups take `location_at(index)`, the location of the element at
  // an index (an element without one at `Location{}`).
  void seal();
  bool sealed() const { return sealed_; }
  template <class At>
  std::optional<Range> find(Location loc, const At& location_at) const {
    const Slot* s = sealed_ranged(loc, location_at);
    if (!s) return std::nullopt;
    return Range{s->first, s->end};
  }
  template <class At>
  uint64_t first_of(Location loc, const At& location_at) const {
    const Slot* s = sealed_ranged(loc, location_at);
    return s ? s->first : kUnknownIndex;
  }

 private:
  // A free slot has `first == kFree`, a claimed one without a range
  // `kClaimed`; indices stay below both (the builder takes fewer than 2^31
  // elements).
  static constexpr uint32_t kFree = UINT32_MAX;
  static constexpr uint32_t kClaimed = UINT32_MAX - 1;
  struct Slot {
    uint64_t lo = 0;
    uint32_t first = kFree;
    uint32_t end = 0;
  };
  static_assert(sizeof(Slot) == 16);

  // Where the probe for a location starts.
  size_t home(uint64_t lo, uint64_t hi) const;
  // The slot holding the location, or the free one where it would go
  // (before the table is sealed).
  size_t probe(uint64_t lo, uint64_t hi) const;
  // The location's slot, made when it has none.
  size_t slot_for(Location loc);
  // The slot of a location with a range, or null (before the table is
  // sealed).
  const Slot* ranged(Location loc) const;
  // The same once it is: of the slots with the location's low half, the one
  // whose element has the location. A claimed slot has no element to ask;
  // it has no range either, so passing over it gives the same answer.
  template <class At>
  const Slot* sealed_ranged(Location loc, const At& location_at) const {
    if (!sealed_) return ranged(loc);
    if (slots_.empty()) return nullptr;
    uint64_t lo = lanyx_utils::low64(loc.hash);
    size_t i = home(lo, lanyx_utils::high64(loc.hash));
    while (true) {
      const Slot& s = slots_[i];
      if (s.first == kFree) return nullptr;
      if (s.lo == lo && s.first < kClaimed && location_at(uint64_t(s.first)).hash == loc.hash) return &s;
      if (++i == slots_.size()) i = 0;
    }
  }
  void rehash(size_t capacity);
  void check_unsealed() const;

  std::vector<Slot> slots_;
  // Each slot's high half, until the table is sealed.
  std::vector<uint64_t> highs_;
  size_t size_ = 0;
  bool sealed_ = false;
};

// The locations handed out under each layout key, in the order the walk met
// their end tags: the distinct keys in ascending order, each with its run of
// one array. Nearly every location there is an element's, so the array keeps
// the element's index (4 bytes) in place of the location (16); the few that
// no element has (an end tag whose start the walk did not meet) are listed
// apart.
// (A node map of location lists spends some 90 bytes on every key; here a
// key costs 20 bytes and a location 4.)
class KeyTable {
 public:
  // An entry of a run: an element's index, or, with this bit, the index of
  // a location listed apart.
  static constexpr uint32_t kApart = uint32_t(1) << 31;

  KeyTable() = default;
  // From the end tags' (key, location) pairs in walk order, and the index of
  // each location's element.
  KeyTable(const std::vector<std::pair<u128, Location>>& ends, const LocationTable& elements);
  // The key's run; empty for an unknown key.
  std::span<const uint32_t> get(u128 key) const;
  // The location of an entry listed apart.
  Location apart(uint32_t entry) const { return apart_[entry & ~kApart]; }

 private:
  std::vector<u128> keys_;
  // The start of each key's run in `entries_`, and the end of the last.
  std::vector<uint32_t> runs_;
  std::vector<uint32_t> entries_;
  std::vector<Location> apart_;
};

template <class P>
class ElementIntrospectorBuilder;

template <class P>
class ElementIntrospector {
 public:
  using Entry = std::pair<Content, P>;

  ElementIntrospector() = default;
  ElementIntrospector(const ElementIntrospector&) = delete;
  ElementIntrospector& operator=(const ElementIntrospector&) = delete;
  ElementIntrospector(ElementIntrospector&&) noexcept;
  // The query cache starts empty in the moved-to index.
  ElementIntrospector& operator=(ElementIntrospector&&) noexcept;

  ContentList query(const Selector& selector) const;
  std::optional<Content> query_first(const Selector& selector) const;
  // The single element carrying the label, or the error for none or several.
  diag::StrResult<const Content*> query_label(Label label) const;

  // The owner's direct reads.
  const std::vector<Entry>& elements() const { return elements_; }
  // (index, end) of the element, or none.
  std::optional<std::pair<uint64_t, uint64_t>> range(Location loc) const;
  // The element's index, or `kUnknownIndex`.
  uint64_t index_of(Location loc) const;
  uint64_t index_of(const Content& c) const;
  // Of the locations handed out under the key, the closest at or after the
  // anchor in document order, taken as an unsigned distance between element
  // indices (a location without an element, and an unknown anchor, have the
  // largest); of equal ones the first in the walk order of their end tags.
  // None for an unknown key.
  std::optional<Location> closest_under_key(u128 key, Location anchor) const;
  const MultiMap<uint64_t, uint64_t>& labels() const { return labels_; }

  // Found at a position, or not found with the insertion position.
  struct Search {
    bool found;
    size_t pos;
  };
  // The halving search over a list in document order, by element index.
  Search binary_search(const ContentList& list, uint64_t target) const;

 private:
  friend class ElementIntrospectorBuilder<P>;
  ContentList compute(const Selector& selector) const;
  ContentList at_indices(const std::vector<uint64_t>& indices) const;
  // The location of the element at an index, as the sealed location table
  // asks for it.
  auto location_at() const {
    return [this](uint64_t i) { return elements_[i].first.location().value_or(Location{}); };
  }

  std::vector<Entry> elements_;
  KeyTable keys_;
  LocationTable locations_;
  MultiMap<uint64_t, uint64_t> labels_;
  QueryCache queries_;
};

template <class P>
class ElementIntrospectorBuilder {
 public:
  // Room for this many start and end tags of the walk: a long document hands
  // over hundreds of thousands, and lists grown by doubling hold up to twice
  // what they need while the index is built from them.
  void reserve(size_t starts, size_t ends);
  // A start tag met in the walk (skipped when its location was seen).
  void start(Content elem, P position);
  // An end tag met in the walk, with the key its location was handed out under.
  void end(Location loc, u128 key);
  // A group naming a logical parent: the items until `close_parent` are
  // collected apart and inserted after that parent.
  void open_parent();
  void close_parent(Location parent);

  // Visits every top-level item in order; insertions whose parent never
  // appeared are dropped.
  ElementIntrospector<P> finish() &&;

 private:
  // One item of the walk in four bytes: a start tag taken (the index of its
  // element in `taken_`) or an end tag (the index of its key and location in
  // `ends_`, with the top bit set). Each element and each end tag is stored
  // once, in the order the walk met them.
  using Step = uint32_t;
  static constexpr Step kEndStep = Step(1) << 31;
  void visit(Step step);

  std::vector<std::pair<Content, P>> taken_;
  std::vector<std::pair<u128, Location>> ends_;
  std::vector<Step> steps_;
  std::vector<std::vector<Step>> stack_;
  MultiMap<Location, std::vector<Step>, LocationHash> insertions_;
  // The taken elements' indices in the order the index holds them.
  std::vector<Step> order_;
  ElementIntrospector<P> index_;
};

extern template class ElementIntrospector<PagedPosition>;
extern template class ElementIntrospectorBuilder<PagedPosition>;
extern template class ElementIntrospector<HtmlPosition>;
extern template class ElementIntrospectorBuilder<HtmlPosition>;

}  // namespace lanyx_library::introspection
