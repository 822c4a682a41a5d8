// Style chains: lookup, flattening, trunks and root styles.
#include "lanyx_library/foundations/style_chain.hpp"

#include <algorithm>

#include "lanyx_library/foundations/leaf_elems.hpp"
#include "lanyx_library/foundations/recipe.hpp"

namespace lanyx_library::foundations {

// Counts this link too, so the result is at least 1, even for a chain without entries.
size_t StyleChain::links() const {
  size_t n = 0;
  for (const StyleChain* c = this; c; c = c->tail_) ++n;
  return n;
}

// Gathers one bit per property entry into a 64-bit mask. A clear bit proves that a property is
// absent from the entries; a set bit proves nothing, since different properties can fall on the
// same one. Recipes and revocations leave no trace in it.
uint64_t StyleChain::filter_of(std::span<const LazyHash<Style>> entries) noexcept {
  uint64_t filter = 0;
  for (const auto& e : entries) {
    if (const Property* p = e->property()) filter |= filter_bit(p->elem, p->id);
  }
  return filter;
}

OwnedStyleChain::OwnedStyleChain(const StyleChain& of) {
  std::vector<const StyleChain*> path;
  for (const StyleChain* c = &of; c; c = c->tail_) path.push_back(c);
  // Copies from the outermost link inwards, so that the tail of each new link already exists.
  // Links point at earlier elements of `links_` and view lists in `entries_`, so both containers
  // must keep their elements in place while they grow.
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    const StyleChain& from = **it;
    Styles& own = entries_.emplace_back();
    for (const auto& e : from.head_) styles::list_mut(own).push_back(e);
    const StyleChain* tail = links_.empty() ? nullptr : &links_.back();
    StyleChain& link = links_.emplace_back();
    link.head_ = styles::entries(own);
    link.tail_ = tail;
    // The entries are the same as in the source link, so its filter and any stored hash hold for
    // the copy and need not be computed again.
    link.filter_ = from.filter_;
    link.copy_hash(from);
  }
}

// Returning false ends the walk at the first match. The result points into the property itself, so
// it lives no longer than the entry; null means that no link sets the property.
const Block* StyleChain::find(Element elem, uint8_t id) const {
  const Block* found = nullptr;
  for_each_property(elem, id, [&](const Property& p) {
    found = &p.value;
    return false;
  });
  return found;
}

// Goes on past matches with a detached span until one has a real place in the source. If none has,
// the result is detached.
Span StyleChain::span_of(Element elem, uint8_t id) const {
  Span found = Span::detached();
  for_each_property(elem, id, [&](const Property& p) {
    found = p.span;
    return found.is_detached();
  });
  return found;
}

namespace {
// Entries of the innermost `count` links, innermost first, then reversed.
Styles flatten(const StyleChain& chain, size_t count) {
  // With an inner link [c, d] and an outer link [a, b] this collects d, c, b, a, and the reversal
  // gives a, b, c, d: outermost first, as in any style list.
  std::vector<LazyHash<Style>> out;
  const StyleChain* c = &chain;
  for (size_t i = 0; i < count && c; ++i, c = c->tail()) {
    auto head = c->head();
    for (size_t j = head.size(); j-- > 0;) out.push_back(head[j]);
  }
  std::reverse(out.begin(), out.end());
  Styles s;
  styles::list_mut(s) = StyleList(std::move(out));
  return s;
}
}  // namespace

Styles StyleChain::to_map() const { return flatten(*this, links()); }

// Drops the `n` outermost links: of 5 links, `n` = 2 keeps the 3 innermost. Dropping as many links
// as there are, or more, gives an empty list.
Styles StyleChain::suffix(size_t n) const {
  size_t count = links();
  if (n >= count) return Styles();
  return flatten(*this, count - n);
}

void StyleChain::store_hash(u128 h) const noexcept {
  uint64_t hi = uint64_t(h >> 64);
  // A hash whose upper half is 0 is not kept; it is computed again.
  if (hi == 0) return;
  // The lower half is written first and the upper half released after it, so a reader that
  // acquires a non-zero upper half also sees the matching lower half.
  hash_lo_.store(uint64_t(h), std::memory_order_relaxed);
  hash_hi_.store(hi, std::memory_order_release);
}

void StyleChain::hash_into(DynSink& h) const { h.write_u128(hash()); }

// Every memo key of layout hashes the chains of its content, and chains are
// deep: each link hashes its own entries and its tail's hash, and keeps the
// result. The links without a hash are found first, so that a long chain is
// hashed without recursion.
u128 StyleChain::hash() const {
  if (auto h = cached_hash()) return *h;
  // Mostly only the newest link lacks its hash.
  constexpr size_t kNear = 16;
  // The 16 links nearest to this one fit on the stack; a vector is filled only beyond that. With
  // 20 links to hash, 0 to 15 go into `near` and 16 to 19 into `far` at 0 to 3.
  const StyleChain* near[kNear];
  std::vector<const StyleChain*> far;
  size_t count = 0;
  std::optional<u128> below;
  for (const StyleChain* c = this; c; c = c->tail_) {
    // Stops at the first link that has a hash, since that hash already covers everything below it.
    if ((below = c->cached_hash())) break;
    if (count < kNear) near[count] = c;
    else far.push_back(c);
    ++count;
  }
  u128 h = 0;
  // Runs from the outermost collected link inwards, because each link needs the finished hash of
  // its tail.
  for (size_t i = count; i-- > 0;) {
    const StyleChain* link = i < kNear ? near[i] : far[i - kNear];
    lanyx_utils::hash::StableHasher hasher;
    hasher.write_usize(link->head_.size());
    for (const auto& e : link->head_) hasher.write_u128(e.hash());
    // The 1 or 0 tells a link with a tail from one without. When there is a tail, `below` is its
    // hash, either found by the walk or computed in the previous round.
    if (link->tail_) {
      hasher.write_usize(1);
      hasher.write_u128(below.value_or(0));
    } else {
      hasher.write_usize(0);
    }
    h = hasher.finish128();
    link->store_hash(h);
    below = h;
  }
  return h;
}

// Keeps the longest run of outer links common to the chains added so far. The first chain is taken
// whole; each later one can only shorten it.
void Trunk::add(StyleChain c) {
  if (!trunk_) {
    depth_ = c.links();
    trunk_ = std::move(c);
    return;
  }
  StyleChain& t = *trunk_;
  size_t len = c.links();
  // Brings both chains to the same length first, so that they can be compared link by link. A
  // trunk of depth 5 and a chain of 3 links pop two links off the trunk.
  if (len < depth_) {
    for (size_t k = 0; k < depth_ - len; ++k) t = t.pop();
    depth_ = len;
  } else {
    for (size_t k = 0; k < len - depth_; ++k) c = c.pop();
  }
  // Both chains lose their innermost link together until they are equal, which keeps `depth_` in
  // step with the trunk.
  while (depth_ > 0 && !(c == t)) {
    t = t.pop();
    c = c.pop();
    --depth_;
  }
}

std::optional<StyleChain> trunk(std::span<const StyleChain> chains) {
  Trunk t;
  for (const StyleChain& c : chains) t.add(c);
  return t.get();
}

std::optional<StyleChain> trunk_from_pairs(std::span<const std::pair<Content, StyleChain>> pairs) {
  Trunk t;
  for (const auto& [content, chain] : pairs) {
    // Tags are skipped, so the styles a tag happens to carry cannot shorten the trunk.
    if (!content.is<TagElem>()) t.add(chain);
  }
  return t.get();
}

Styles root_styles(std::span<const std::pair<Content, StyleChain>> children, const StyleChain& initial) {
  return root_styles_of_trunk(trunk_from_pairs(children), initial);
}

// Picks the styles that apply at the root. Without a trunk the initial chain stands in for it, so
// each of its properties marked `at_root` is kept.
Styles root_styles_of_trunk(const std::optional<StyleChain>& trunk, const StyleChain& initial) {
  StyleChain base = trunk ? *trunk : initial;
  Styles base_list = base.to_map();
  Styles initial_list = initial.to_map();
  auto b = styles::entries(base_list), in = styles::entries(initial_list);
  // Counts the leading entries that both lists have in common; these come from the initial styles.
  // With [x, y, z] against [x, y] it is 2, and z counts as added later.
  size_t shared = 0;
  while (shared < std::min(b.size(), in.size()) && b[shared].hash() == in[shared].hash()) ++shared;
  Styles out;
  for (size_t i = 0; i < b.size(); ++i) {
    const Style& s = *b[i];
    if (const Property* p = s.property()) {
      // A property from the shared start needs just the `at_root` mark; one added later must also
      // come from a set rule. Recipes below need the mark alone, and revocations are dropped.
      if (p->at_root && (i < shared || p->from_set_rule)) styles::list_mut(out).push_back(b[i]);
    } else if (const Recipe* r = s.recipe()) {
      if (r->at_root()) styles::list_mut(out).push_back(b[i]);
    }
  }
  return out;
}

}  // namespace lanyx_library::foundations
