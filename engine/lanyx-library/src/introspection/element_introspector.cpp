// The element index: building it from the frame walk's items, and queries.
#include "lanyx_library/introspection/element_introspector.hpp"

#include <algorithm>
#include <mutex>

#include "lanyx_library/foundations/selector.hpp"

namespace lanyx_library::introspection {

using K = Selector::Kind;

std::optional<ContentList> QueryCache::get(u128 hash) const {
  std::shared_lock guard(lock_);
  auto it = map_.find(hash);
  if (it == map_.end()) return std::nullopt;
  return it->second;
}

void QueryCache::insert(u128 hash, ContentList list) const {
  std::unique_lock guard(lock_);
  map_.insert_or_assign(hash, std::move(list));
}

void QueryCache::clear() {
  std::unique_lock guard(lock_);
  map_.clear();
}

namespace {
// The standard halving search: the key of each list position is `key(i)`.
template <class Key>
ElementIntrospector<PagedPosition>::Search halving(size_t len, uint64_t target, Key&& key) {
  if (len == 0) return {false, 0};
  size_t base = 0;
  size_t size = len;
  while (size > 1) {
    size_t half = size / 2;
    if (key(base + half) <= target) base += half;
    size -= half;
  }
  uint64_t k = key(base);
  if (k == target) return {true, base};
  return {false, k < target ? base + 1 : base};
}
}  // namespace

template <class P>
ElementIntrospector<P>::ElementIntrospector(ElementIntrospector&& o) noexcept
    : elements_(std::move(o.elements_)),
      keys_(std::move(o.keys_)),
      locations_(std::move(o.locations_)),
      labels_(std::move(o.labels_)) {}

template <class P>
ElementIntrospector<P>& ElementIntrospector<P>::operator=(ElementIntrospector&& o) noexcept {
  elements_ = std::move(o.elements_);
  keys_ = std::move(o.keys_);
  locations_ = std::move(o.locations_);
  labels_ = std::move(o.labels_);
  // Answers about the document this index held before are wrong now.
  queries_.clear();
  return *this;
}

template <class P>
std::optional<std::pair<uint64_t, uint64_t>> ElementIntrospector<P>::range(Location loc) const {
  auto it = locations_.find(loc);
  if (it == locations_.end()) return std::nullopt;
  return it->second;
}

template <class P>
uint64_t ElementIntrospector<P>::index_of(Location loc) const {
  auto it = locations_.find(loc);
  return it == locations_.end() ? kUnknownIndex : it->second.first;
}

template <class P>
uint64_t ElementIntrospector<P>::index_of(const Content& c) const {
  // Every content here comes from the index and carries a location.
  return index_of(c.location().value_or(Location{}));
}

template <class P>
typename ElementIntrospector<P>::Search ElementIntrospector<P>::binary_search(const ContentList& list,
                                                                              uint64_t target) const {
  auto r = halving(list.size(), target, [&](size_t i) { return index_of(list[i]); });
  return {r.found, r.pos};
}

template <class P>
ContentList ElementIntrospector<P>::at_indices(const std::vector<uint64_t>& indices) const {
  ContentList out;
  for (uint64_t i : indices) out.push_back(elements_[i].first);
  return out;
}

template <class P>
ContentList ElementIntrospector<P>::query(const Selector& selector) const {
  u128 hash = lanyx_utils::hash::hash128(selector);
  if (auto hit = queries_.get(hash)) return std::move(*hit);
  ContentList list = compute(selector);
  queries_.insert(hash, list);
  return list;
}

template <class P>
ContentList ElementIntrospector<P>::compute(const Selector& s) const {
  switch (s.kind()) {
    case K::Elem: {
      ContentList out;
      for (const auto& [c, pos] : elements_) {
        if (s.matches(c, nullptr)) out.push_back(c);
      }
      return out;
    }
    case K::Location: {
      uint64_t i = index_of(s.the_location());
      if (i == kUnknownIndex) return {};
      return ContentList{elements_[i].first};
    }
    case K::Label: {
      const auto* indices = labels_.get(s.the_label().into_raw());
      if (!indices) return {};
      ContentList out;
      for (size_t i = 0; i < indices->size(); ++i) out.push_back(elements_[(*indices)[i]].first);
      return out;
    }
    case K::Regex:
    case K::Can:
      return {};
    case K::Or: {
      std::vector<uint64_t> indices;
      for (const Selector& sub : s.list()) {
        for (const Content& c : query(sub)) indices.push_back(index_of(c));
      }
      std::sort(indices.begin(), indices.end());
      indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
      return at_indices(indices);
    }
    case K::And: {
      if (s.list().empty()) return {};
      std::vector<ContentList> results;
      for (const Selector& sub : s.list()) results.push_back(query(sub));
      size_t shortest = 0;
      for (size_t i = 1; i < results.size(); ++i) {
        if (results[i].size() < results[shortest].size()) shortest = i;
      }
      ContentList out;
      for (const Content& c : results[shortest]) {
        uint64_t index = index_of(c);
        bool everywhere = true;
        for (size_t i = 0; i < results.size() && everywhere; ++i) {
          if (i != shortest) everywhere = binary_search(results[i], index).found;
        }
        if (everywhere) out.push_back(c);
      }
      return out;
    }
    case K::Before: {
      ContentList list = query(s.operand());
      std::optional<Content> end = query_first(s.other());
      if (!end) return list;
      Search r = binary_search(list, index_of(*end));
      size_t k = r.found && s.inclusive() ? r.pos + 1 : r.pos;
      return ContentList(list.begin(), list.begin() + k);
    }
    case K::After: {
      ContentList list = query(s.operand());
      std::optional<Content> start = query_first(s.other());
      if (!start) return list;
      Search r = binary_search(list, index_of(*start));
      size_t k = r.found && !s.inclusive() ? r.pos + 1 : r.pos;
      return ContentList(list.begin() + k, list.end());
    }
    case K::Within: {
      ContentList list = query(s.operand());
      ContentList ancestors = query(s.other());
      auto end_of = [&](size_t i) {
        auto r = range(list[i].location().value_or(Location{}));
        return r ? r->second : kUnknownIndex;
      };
      ContentList out;
      size_t cursor = 0;
      for (const Content& a : ancestors) {
        auto r = range(a.location().value_or(Location{}));
        uint64_t start = r ? r->first : kUnknownIndex;
        uint64_t end = r ? r->second : kUnknownIndex;
        Search lo_s = binary_search(list, start);
        size_t lo = lo_s.found ? lo_s.pos + 1 : lo_s.pos;
        auto hi_s = halving(list.size(), end, end_of);
        size_t hi = hi_s.found ? hi_s.pos + 1 : hi_s.pos;
        if (hi < lo) continue;
        size_t from = std::max(lo, cursor);
        size_t to = std::max(hi, cursor);
        for (size_t i = from; i < to; ++i) out.push_back(list[i]);
        cursor = to;
      }
      return out;
    }
  }
  return {};
}

template <class P>
std::optional<Content> ElementIntrospector<P>::query_first(const Selector& s) const {
  if (s.kind() == K::Location) {
    uint64_t i = index_of(s.the_location());
    if (i == kUnknownIndex) return std::nullopt;
    return elements_[i].first;
  }
  if (s.kind() == K::Label) {
    const auto* indices = labels_.get(s.the_label().into_raw());
    if (!indices || indices->empty()) return std::nullopt;
    return elements_[(*indices)[0]].first;
  }
  ContentList list = query(s);
  if (list.empty()) return std::nullopt;
  return list[0];
}

template <class P>
diag::StrResult<const Content*> ElementIntrospector<P>::query_label(Label label) const {
  const auto* indices = labels_.get(label.into_raw());
  if (!indices || indices->empty()) return diag::fail_message(label_missing_message(label));
  if (indices->size() > 1) return diag::fail_message(label_repeated_message(label));
  return &elements_[(*indices)[0]].first;
}

// ---- Building.

template <class P>
void ElementIntrospectorBuilder<P>::start(Content elem, P position) {
  Location loc = elem.location().value_or(Location{});
  if (!seen_.insert(loc).second) return;
  items_.push_back(Item{Item::Kind::Start, std::move(elem), position, loc});
}

template <class P>
void ElementIntrospectorBuilder<P>::end(Location loc, u128 key) {
  index_.keys_.push(key, loc);
  items_.push_back(Item{Item::Kind::End, Content(), P{}, loc});
}

template <class P>
void ElementIntrospectorBuilder<P>::open_parent() {
  stack_.push_back(std::move(items_));
  items_.clear();
}

template <class P>
void ElementIntrospectorBuilder<P>::close_parent(Location parent) {
  std::vector<Item> collected = std::move(items_);
  items_ = std::move(stack_.back());
  stack_.pop_back();
  insertions_.push(parent, std::move(collected));
}

template <class P>
void ElementIntrospectorBuilder<P>::visit(Item item) {
  auto& ix = index_;
  if (item.kind == Item::Kind::End) {
    auto it = ix.locations_.find(item.location);
    if (it != ix.locations_.end()) it->second.second = ix.elements_.size();
    return;
  }
  uint64_t i = ix.elements_.size();
  ix.locations_.insert_or_assign(item.location, std::pair<uint64_t, uint64_t>{i, i + 1});
  if (auto label = item.elem.label()) ix.labels_.push(label->into_raw(), i);
  ix.elements_.emplace_back(std::move(item.elem), item.position);
  // Elements laid out elsewhere but owned by this one follow it directly.
  if (auto lists = insertions_.take(item.location)) {
    for (size_t l = 0; l < lists->size(); ++l) {
      for (const Item& inner : (*lists)[l]) visit(inner);
    }
  }
}

template <class P>
ElementIntrospector<P> ElementIntrospectorBuilder<P>::finish() && {
  std::vector<Item> top = std::move(items_);
  // The set that kept locations apart has done its work (it holds one entry
  // for each start tag taken, the most elements the index can hold), and the
  // index is made at its final size rather than grown while the walk's items
  // are still held.
  size_t starts = seen_.size();
  std::unordered_set<Location, LocationHash>().swap(seen_);
  index_.elements_.reserve(starts);
  index_.locations_.reserve(starts);
  for (Item& item : top) visit(std::move(item));
  return std::move(index_);
}

template class ElementIntrospector<PagedPosition>;
template class ElementIntrospectorBuilder<PagedPosition>;
// For element trees of the HTML target, which tests and tools index.
template class ElementIntrospector<HtmlPosition>;
template class ElementIntrospectorBuilder<HtmlPosition>;

}  // namespace lanyx_library::introspection
