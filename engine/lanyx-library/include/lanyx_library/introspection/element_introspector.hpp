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
#include <unordered_map>
#include <unordered_set>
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

// One item of the frame walk.
template <class P>
struct BuilderItem {
  enum class Kind : uint8_t { Start, End };
  Kind kind = Kind::Start;
  Content elem;       // Start
  P position{};       // Start
  Location location;  // End
};

inline constexpr uint64_t kUnknownIndex = UINT64_MAX;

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
  const MultiMap<u128, Location, lanyx_utils::U128Hash>& keys() const { return keys_; }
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

  std::vector<Entry> elements_;
  MultiMap<u128, Location, lanyx_utils::U128Hash> keys_;
  std::unordered_map<Location, std::pair<uint64_t, uint64_t>, LocationHash> locations_;
  MultiMap<uint64_t, uint64_t> labels_;
  QueryCache queries_;
};

template <class P>
class ElementIntrospectorBuilder {
 public:
  using Item = BuilderItem<P>;

  // Room for this many items of the walk (start and end tags) at the top
  // level: a long document hands over hundreds of thousands, and a list
  // grown by doubling holds up to twice what it needs while the index is
  // built from it.
  void reserve(size_t items) { items_.reserve(items); }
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
  void visit(Item item);

  std::vector<Item> items_;
  std::vector<std::vector<Item>> stack_;
  std::unordered_set<Location, LocationHash> seen_;
  MultiMap<Location, std::vector<Item>, LocationHash> insertions_;
  ElementIntrospector<P> index_;
};

extern template class ElementIntrospector<PagedPosition>;
extern template class ElementIntrospectorBuilder<PagedPosition>;
extern template class ElementIntrospector<HtmlPosition>;
extern template class ElementIntrospectorBuilder<HtmlPosition>;

}  // namespace lanyx_library::introspection
