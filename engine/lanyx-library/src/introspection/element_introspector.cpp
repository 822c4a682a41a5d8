// The element index: building it from the frame walk's items, and queries.
#include "lanyx_library/introspection/element_introspector.hpp"

#include <algorithm>
#include <mutex>

#include "lanyx_library/foundations/selector.hpp"
#include "lanyx_utils/panic.hpp"

namespace lanyx_library::introspection {

using K = Selector::Kind;

// Builds and queries an index of the located elements of a document. The builder records start and
// end tags as steps, sets aside the steps of content laid out away from its parent, and at the end
// replays them all so that such content directly follows its owner. The replay gives each element
// an index and a range covering its descendants, from which the location, label and key tables are
// filled. Queries return lists in index order, which lets combined selectors use sorting and
// binary search, and the answers are cached under the selector's hash behind a reader-writer lock.
std::optional<ContentList> QueryCache::get(u128 hash) const {
  std::shared_lock guard(lock_);
  auto it = map_.find(hash);
  if (it == map_.end()) return std::nullopt;
  return it->second;
}

// Two threads may compute the same query at once, since no lock is held between the failed lookup
// and this call. The later list then replaces the earlier one.
void QueryCache::insert(u128 hash, ContentList list) const {
  std::unique_lock guard(lock_);
  map_.insert_or_assign(hash, std::move(list));
}

void QueryCache::clear() {
  std::unique_lock guard(lock_);
  map_.clear();
}

// The size and the sealed flag are reset along with the vectors, so the source is left as an
// empty, unsealed table and not one that claims entries it no longer has.
LocationTable::LocationTable(LocationTable&& o) noexcept
    : slots_(std::move(o.slots_)),
      highs_(std::move(o.highs_)),
      size_(std::exchange(o.size_, 0)),
      sealed_(std::exchange(o.sealed_, false)) {
  o.slots_.clear();
  o.highs_.clear();
}

LocationTable& LocationTable::operator=(LocationTable&& o) noexcept {
  slots_ = std::move(o.slots_);
  highs_ = std::move(o.highs_);
  size_ = std::exchange(o.size_, 0);
  sealed_ = std::exchange(o.sealed_, false);
  o.slots_.clear();
  o.highs_.clear();
  return *this;
}

size_t LocationTable::home(uint64_t lo, uint64_t hi) const {
  // Locations are hashes, but small ones are legal too (the tests use
  // them): the words are mixed before they pick the home slot.
  uint64_t h = lo ^ (hi * 0x9E3779B97F4A7C15ull);
  h ^= h >> 31;
  h *= 0xD6E8FEB86659FD93ull;
  h ^= h >> 32;
  // Taking the high half of the product scales the hash to the range 0 to size - 1 for a capacity
  // that need not be a power of two. With 20 slots, a hash of 2^63 lands in slot 10.
  return size_t((u128(h) * slots_.size()) >> 64);
}

// Linear probing: returns the slot that holds the location, or the free slot where it would go.
// The table must have slots and at least one must be free, or the search for a missing location
// would never end. The load limit in slot_for ensures this.
size_t LocationTable::probe(uint64_t lo, uint64_t hi) const {
  size_t capacity = slots_.size();
  size_t i = home(lo, hi);
  while (true) {
    const Slot& s = slots_[i];
    if (s.first == kFree || (s.lo == lo && highs_[i] == hi)) return i;
    if (++i == capacity) i = 0;
  }
}

// Sealing throws away the high words that probe compares, so after it any call that relies on them
// must stop here.
void LocationTable::check_unsealed() const {
  if (sealed_) lanyx_utils::panic("a sealed location table was changed or read without its elements");
}

// Moves each used slot to its place in a table of the new capacity, which must exceed the number
// of entries. The home slot depends on the capacity, so slot numbers taken before this call are
// stale afterwards.
void LocationTable::rehash(size_t capacity) {
  std::vector<Slot> old = std::move(slots_);
  std::vector<uint64_t> old_highs = std::move(highs_);
  slots_.assign(capacity, Slot{});
  highs_.assign(capacity, 0);
  for (size_t k = 0; k < old.size(); ++k) {
    if (old[k].first == kFree) continue;
    size_t i = probe(old[k].lo, old_highs[k]);
    slots_[i] = old[k];
    highs_[i] = old_highs[k];
  }
}

void LocationTable::reserve(size_t n) {
  check_unsealed();
  // At most four fifths of the slots in use.
  size_t capacity = n + n / 4 + 1;
  if (capacity > slots_.size()) rehash(capacity);
}

// Finds the location's slot or claims a new one. A known location returns before the load check,
// so looking it up again never grows the table.
size_t LocationTable::slot_for(Location loc) {
  check_unsealed();
  uint64_t lo = lanyx_utils::low64(loc.hash);
  uint64_t hi = lanyx_utils::high64(loc.hash);
  size_t i = 0;
  if (!slots_.empty()) {
    i = probe(lo, hi);
    if (slots_[i].first != kFree) return i;
  }
  // With 16 slots, the 13th location gives 65 > 64 and doubles the table to 32. An empty table
  // also passes this test and gets its first 16 slots. The slot must be probed again because the
  // rehash moved everything.
  if ((size_ + 1) * 5 > slots_.size() * 4) {
    rehash(std::max<size_t>(16, slots_.size() * 2));
    i = probe(lo, hi);
  }
  ++size_;
  slots_[i] = Slot{lo, kClaimed, 0};
  highs_[i] = hi;
  return i;
}

// Returns true if the location was not in the table yet. It has no index so far, and lookups treat
// it as unknown until insert gives it one.
bool LocationTable::claim(Location loc) {
  size_t before = size_;
  slot_for(loc);
  return size_ != before;
}

void LocationTable::insert(Location loc, uint64_t first) {
  Slot& s = slots_[slot_for(loc)];
  s.first = uint32_t(first);
  // The range is half-open and at first covers the element alone. set_end widens it once the
  // descendants are placed, and an element without an end tag keeps this range.
  s.end = uint32_t(first + 1);
}

const LocationTable::Slot* LocationTable::ranged(Location loc) const {
  check_unsealed();
  if (slots_.empty()) return nullptr;
  const Slot& s = slots_[probe(lanyx_utils::low64(loc.hash), lanyx_utils::high64(loc.hash))];
  // One comparison drops both free slots and claimed ones without an index, so real indices must
  // stay below both markers.
  return s.first < kClaimed ? &s : nullptr;
}

void LocationTable::set_end(Location loc, uint64_t end) {
  check_unsealed();
  if (slots_.empty()) return;
  Slot& s = slots_[probe(lanyx_utils::low64(loc.hash), lanyx_utils::high64(loc.hash))];
  if (s.first < kClaimed) s.end = uint32_t(end);
}

std::optional<LocationTable::Range> LocationTable::find(Location loc) const {
  const Slot* s = ranged(loc);
  if (!s) return std::nullopt;
  return Range{s->first, s->end};
}

uint64_t LocationTable::first_of(Location loc) const {
  const Slot* s = ranged(loc);
  return s ? s->first : kUnknownIndex;
}

void LocationTable::seal() {
  // Swapping with an empty vector gives the memory back, which clear() would not do.
  std::vector<uint64_t>().swap(highs_);
  sealed_ = true;
}

KeyTable::KeyTable(const std::vector<std::pair<u128, Location>>& ends, const LocationTable& elements) {
  // The end tags grouped by key, each group in walk order.
  std::vector<uint32_t> order(ends.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = uint32_t(i);
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    // Ties are broken by position because std::sort is not stable. End tags with keys B, A, B give
    // the order 1, 0, 2, so keys_ is A, B and runs_ becomes 0, 1, 3.
    return ends[a].first != ends[b].first ? ends[a].first < ends[b].first : a < b;
  });
  size_t distinct = 0;
  for (size_t i = 0; i < order.size(); ++i) {
    if (i == 0 || ends[order[i]].first != ends[order[i - 1]].first) ++distinct;
  }
  keys_.reserve(distinct);
  runs_.reserve(distinct + 1);
  entries_.reserve(ends.size());
  for (size_t i = 0; i < order.size(); ++i) {
    const auto& [key, loc] = ends[order[i]];
    if (i == 0 || key != keys_.back()) {
      keys_.push_back(key);
      runs_.push_back(uint32_t(i));
    }
    // Element indices stay below 2^31 (see `LocationTable`).
    uint64_t element = elements.first_of(loc);
    // No element in the index has this location, so it is stored in full in apart_, and the entry
    // holds its position there, marked by the kApart bit.
    if (element == kUnknownIndex) {
      entries_.push_back(kApart | uint32_t(apart_.size()));
      apart_.push_back(loc);
    } else {
      entries_.push_back(uint32_t(element));
    }
  }
  // A closing offset, so that get can read the end of the last run from runs_[k + 1] as for the
  // others.
  runs_.push_back(uint32_t(entries_.size()));
  apart_.shrink_to_fit();
}

std::span<const uint32_t> KeyTable::get(u128 key) const {
  auto it = std::lower_bound(keys_.begin(), keys_.end(), key);
  if (it == keys_.end() || *it != key) return {};
  size_t k = size_t(it - keys_.begin());
  return std::span<const uint32_t>(entries_.data() + runs_[k], runs_[k + 1] - runs_[k]);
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
  // The sealed table has no high words left, so it is given access to the elements' own locations
  // to tell entries apart.
  auto r = locations_.find(loc, location_at());
  if (!r) return std::nullopt;
  return std::pair<uint64_t, uint64_t>{r->first, r->end};
}

template <class P>
uint64_t ElementIntrospector<P>::index_of(Location loc) const {
  return locations_.first_of(loc, location_at());
}

template <class P>
std::optional<Location> ElementIntrospector<P>::closest_under_key(u128 key, Location anchor) const {
  std::span<const uint32_t> run = keys_.get(key);
  if (run.empty()) return std::nullopt;
  size_t best = 0;
  // One location is the answer wherever the anchor is: no need to find it.
  if (run.size() > 1) {
    auto index = [](uint32_t entry) { return entry & KeyTable::kApart ? kUnknownIndex : uint64_t(entry); };
    uint64_t base = index_of(anchor);
    uint64_t best_distance = UINT64_MAX;
    for (size_t i = 0; i < run.size(); ++i) {
      // The subtraction is unsigned, so entries before the anchor wrap to huge distances and the
      // first one at or after it wins. For entries 3, 8, 12 an anchor at 10 picks 12. An anchor at
      // 20 has none after it and picks 3, which wraps to the smallest distance.
      uint64_t distance = index(run[i]) - base;
      if (i == 0 || distance < best_distance) {
        best = i;
        best_distance = distance;
      }
    }
  }
  uint32_t entry = run[best];
  if (entry & KeyTable::kApart) return keys_.apart(entry);
  // The location the table gave this index.
  return elements_[entry].first.location().value_or(Location{});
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
  // The search result type is nested in the template and so differs per position type, hence the
  // repacking.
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
  // Runs without the cache lock. Combined selectors call query again for their parts, and those
  // calls take the lock themselves.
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
      // Indices are added to a label's list as elements are placed, so they are already in
      // ascending order.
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
      // An element can match several parts, so the indices are sorted and made unique to restore
      // index order. Parts matching 2, 5 and 5, 9 give 2, 5, 9.
      std::sort(indices.begin(), indices.end());
      indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
      return at_indices(indices);
    }
    case K::And: {
      // A conjunction of nothing selects nothing here, and the code below needs at least one
      // result list.
      if (s.list().empty()) return {};
      std::vector<ContentList> results;
      for (const Selector& sub : s.list()) results.push_back(query(sub));
      // Walking the shortest list keeps the number of binary searches low, and its order carries
      // over to the result.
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
      // For matches at 2, 5, 9 and an end at 5, the inclusive form keeps 2 and 5, the exclusive
      // form just 2. An end at 6 is not in the list and keeps 2 and 5 either way.
      size_t k = r.found && s.inclusive() ? r.pos + 1 : r.pos;
      return ContentList(list.begin(), list.begin() + k);
    }
    case K::After: {
      ContentList list = query(s.operand());
      std::optional<Content> start = query_first(s.other());
      if (!start) return list;
      Search r = binary_search(list, index_of(*start));
      // The inclusive test is reversed compared with Before, as this is the first position kept:
      // for 2, 5, 9 and a start at 5, inclusive keeps 5 and 9, exclusive just 9.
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
        // Starts behind the ancestor itself if it is in the list, since an element does not lie
        // within itself.
        size_t lo = lo_s.found ? lo_s.pos + 1 : lo_s.pos;
        auto hi_s = halving(list.size(), end, end_of);
        size_t hi = hi_s.found ? hi_s.pos + 1 : hi_s.pos;
        if (hi < lo) continue;
        // Ancestors may be nested, so their stretches of the list can overlap. The cursor marks
        // what was already emitted and keeps elements from appearing twice.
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

// Locations and labels are answered straight from the tables, without building or caching a list.
// Other selectors run the full query.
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
  // This points into the index's own storage, so it must not be used once the index's elements are
  // gone.
  return &elements_[(*indices)[0]].first;
}

// ---- Building.

template <class P>
void ElementIntrospectorBuilder<P>::reserve(size_t starts, size_t ends) {
  taken_.reserve(starts);
  ends_.reserve(ends);
  steps_.reserve(starts + ends);
  index_.locations_.reserve(starts);
}

template <class P>
void ElementIntrospectorBuilder<P>::start(Content elem, P position) {
  // The first start tag of a location wins and later ones are dropped. Claiming does not assign an
  // index yet, because the final order is known only in finish.
  if (!index_.locations_.claim(elem.location().value_or(Location{}))) return;
  if (taken_.size() >= kEndStep) lanyx_utils::panic("too many located elements for one element index");
  steps_.push_back(Step(taken_.size()));
  taken_.emplace_back(std::move(elem), std::move(position));
}

template <class P>
void ElementIntrospectorBuilder<P>::end(Location loc, u128 key) {
  if (ends_.size() >= kEndStep) lanyx_utils::panic("too many located elements for one element index");
  // The top bit marks a step as an end tag and the rest is its position in ends_, which is why
  // both lists must stay below kEndStep.
  steps_.push_back(kEndStep | Step(ends_.size()));
  ends_.emplace_back(key, loc);
}

template <class P>
void ElementIntrospectorBuilder<P>::open_parent() {
  stack_.push_back(std::move(steps_));
  steps_.clear();
}

template <class P>
void ElementIntrospectorBuilder<P>::close_parent(Location parent) {
  std::vector<Step> collected = std::move(steps_);
  steps_ = std::move(stack_.back());
  stack_.pop_back();
  insertions_.push(parent, std::move(collected));
}

template <class P>
void ElementIntrospectorBuilder<P>::visit(Step step) {
  auto& ix = index_;
  if (step & kEndStep) {
    // The number of elements placed so far is the exclusive end. A parent at 4 with descendants at
    // 5 and 6 ends at 7. The call does nothing for a location that was never placed.
    ix.locations_.set_end(ends_[step & ~kEndStep].second, order_.size());
    return;
  }
  uint64_t i = order_.size();
  const Content& elem = taken_[step].first;
  Location loc = elem.location().value_or(Location{});
  ix.locations_.insert(loc, i);
  if (auto label = elem.label()) ix.labels_.push(label->into_raw(), i);
  // The element must be counted before its inserted content is visited, so that this content gets
  // the indices right after it. Being placed before the owner's end step, it also falls inside the
  // owner's range.
  order_.push_back(step);
  // Elements laid out elsewhere but owned by this one follow it directly.
  if (auto lists = insertions_.take(loc)) {
    for (size_t l = 0; l < lists->size(); ++l) {
      for (Step inner : (*lists)[l]) visit(inner);
    }
  }
}

template <class P>
ElementIntrospector<P> ElementIntrospectorBuilder<P>::finish() && {
  std::vector<Step> top = std::move(steps_);
  order_.reserve(taken_.size());
  for (Step step : top) visit(step);
  std::vector<Step>().swap(top);
  // This has to come after the visits, which assign the indices, and before the table is sealed,
  // as the lookup by location alone would then panic.
  index_.keys_ = KeyTable(ends_, index_.locations_);
  std::vector<std::pair<u128, Location>>().swap(ends_);
  // The elements move into the index as they are when it holds them in the
  // order the walk took them (no element was laid out apart from its
  // parent, none was dropped), else one by one in the index's order.
  bool walk_order = order_.size() == taken_.size();
  // Equal sizes only show that nothing was dropped. The elements may still have been reordered, so
  // each position is checked.
  for (size_t k = 0; walk_order && k < order_.size(); ++k) walk_order = order_[k] == k;
  if (walk_order) {
    index_.elements_ = std::move(taken_);
  } else {
    index_.elements_.reserve(order_.size());
    for (Step k : order_) index_.elements_.push_back(std::move(taken_[k]));
    std::vector<std::pair<Content, P>>().swap(taken_);
  }
  std::vector<Step>().swap(order_);
  // The elements are in their places now: they tell locations apart.
  index_.locations_.seal();
  return std::move(index_);
}

// The member templates are defined in this source file, so code elsewhere can link only against
// the position types instantiated here. A new position type needs its own pair of lines.
template class ElementIntrospector<PagedPosition>;
template class ElementIntrospectorBuilder<PagedPosition>;
// For element trees of the HTML target, which tests and tools index.
template class ElementIntrospector<HtmlPosition>;
template class ElementIntrospectorBuilder<HtmlPosition>;

}  // namespace lanyx_library::introspection
