// `StyleChain`: the styles in force at one place, as linked style lists.
//
// A chain is the innermost list (borrowed) plus a pointer to the chain around
// it; chaining never copies styles and an empty list adds no link. Entries are
// visited innermost link first and, within a link, last entry first; the
// first matching property wins, or, for a folding field, every match folds
// innermost first and the default comes last. The lists and the outer chains
// a chain borrows must outlive it (realization keeps them in its arenas).
// Chains compare by identity and are read-only, so threads share them freely.
// Each link knows which properties its list may set (a 64-bit filter), so a
// lookup passes over the links that cannot hold it. A chain keeps its hash
// once computed, made from its own entries and its tail's hash: a new link
// costs only its own entries.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "lanyx_library/foundations/style.hpp"

namespace lanyx_library::foundations {

class OwnedStyleChain;

class StyleChain {
 public:
  StyleChain() = default;
  explicit StyleChain(const Styles& root) : head_(styles::entries(root)), filter_(filter_of(head_)) {}
  StyleChain(const StyleChain& o) noexcept : head_(o.head_), tail_(o.tail_), filter_(o.filter_) { copy_hash(o); }
  StyleChain& operator=(const StyleChain& o) noexcept {
    head_ = o.head_;
    tail_ = o.tail_;
    filter_ = o.filter_;
    copy_hash(o);
    return *this;
  }

  // A new innermost link; the chain itself when `local` is empty.
  StyleChain chain(const Styles& local) const {
    if (local.empty()) return *this;
    StyleChain c;
    c.head_ = styles::entries(local);
    c.tail_ = this;
    c.filter_ = filter_of(c.head_);
    return c;
  }
  std::span<const LazyHash<Style>> head() const { return head_; }
  const StyleChain* tail() const { return tail_; }
  StyleChain pop() const { return tail_ ? *tail_ : StyleChain(); }
  size_t links() const;

  // Visits every entry in entry order; `visit` returns false to stop.
  template <class F>
  void for_each_entry(F&& visit) const {
    for (const StyleChain* c = this; c; c = c->tail_) {
      for (size_t i = c->head_.size(); i-- > 0;) {
        if (!visit(*c->head_[i])) return;
      }
    }
  }

  // The value of the innermost property for (elem, id), or none.
  const Block* find(Element elem, uint8_t id) const;
  // The span of the innermost property for (elem, id) that has one: the
  // rule or call that set the value in force. What an error about that
  // value points at where the content it meets is the engine's own (a
  // footnote's marker, a list's bullet) and has no span. Detached when no
  // such property has a span.
  Span span_of(Element elem, uint8_t id) const;

  // The innermost value as T, else the default; a value of another type is
  // an internal error.
  template <class T>
  const T* find_as(Element elem, uint8_t id) const {
    const Block* b = find(elem, id);
    if (!b) return nullptr;
    if (const T* v = b->get_if<T>()) return v;
    block_wrong_type(elem, id, b->debug());
  }
  template <class T>
  T get_cloned(Element elem, uint8_t id, T fallback) const {
    if (const T* v = find_as<T>(elem, id)) return *v;
    return fallback;
  }
  // Every matching value folded innermost first, then onto the default.
  template <class T>
  T get_folded(Element elem, uint8_t id, T fallback) const {
    std::optional<T> running;
    for_each_property(elem, id, [&](const Property& p) {
      const T* v = p.value.get_if<T>();
      if (!v) block_wrong_type(elem, id, p.value.debug());
      running = running ? T(fold(*running, *v)) : *v;
      return true;
    });
    return running ? T(fold(*running, fallback)) : fallback;
  }

  // All entries in one list, outermost link first, each link in list order.
  Styles to_map() const;
  // The styles of the innermost (links - n) links, flattened as `to_map`.
  Styles suffix(size_t n) const;

  friend bool operator==(const StyleChain& a, const StyleChain& b) {
    return a.head_.data() == b.head_.data() && a.head_.size() == b.head_.size() && a.tail_ == b.tail_;
  }
  void hash_into(DynSink& h) const;
  u128 hash() const;

 private:
  // Visits the properties for (elem, id), innermost first, passing over the
  // links whose filter rules them out; `visit` returns false to stop.
  template <class F>
  void for_each_property(Element elem, uint8_t id, F&& visit) const {
    uint64_t bit = filter_bit(elem, id);
    for (const StyleChain* c = this; c; c = c->tail_) {
      if (!(c->filter_ & bit)) continue;
      for (size_t i = c->head_.size(); i-- > 0;) {
        const Property* p = c->head_[i]->property();
        if (p && p->is(elem, id) && !visit(*p)) return;
      }
    }
  }
  // The filter bit of a property: one of 64, from the element and the field.
  static uint64_t filter_bit(Element elem, uint8_t id) noexcept {
    uint64_t key = uint64_t(reinterpret_cast<uintptr_t>(&elem.vtable())) ^ (uint64_t(id) << 56);
    return uint64_t(1) << ((key * 0x9E3779B97F4A7C15ull) >> 58);
  }
  // The bits of every property in `entries`.
  static uint64_t filter_of(std::span<const LazyHash<Style>> entries) noexcept;

  // The cached hash, 0 while none; `hash_hi_` is written last.
  std::optional<u128> cached_hash() const noexcept {
    uint64_t hi = hash_hi_.load(std::memory_order_acquire);
    if (hi == 0) return std::nullopt;
    return (u128(hi) << 64) | hash_lo_.load(std::memory_order_relaxed);
  }
  void store_hash(u128 h) const noexcept;
  void copy_hash(const StyleChain& o) noexcept {
    uint64_t hi = o.hash_hi_.load(std::memory_order_acquire);
    hash_lo_.store(o.hash_lo_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    hash_hi_.store(hi, std::memory_order_release);
  }

  friend class OwnedStyleChain;

  std::span<const LazyHash<Style>> head_;
  const StyleChain* tail_ = nullptr;
  uint64_t filter_ = 0;
  mutable std::atomic<uint64_t> hash_lo_{0};
  mutable std::atomic<uint64_t> hash_hi_{0};
};

// A copy of a chain that owns its links and their entries, each link with
// the entries, filter and hash of the one it copies: what is realized
// against it may outlive the chain it was made from.
class OwnedStyleChain {
 public:
  explicit OwnedStyleChain(const StyleChain& of);
  OwnedStyleChain(const OwnedStyleChain&) = delete;
  OwnedStyleChain& operator=(const OwnedStyleChain&) = delete;
  const StyleChain& chain() const { return links_.back(); }

 private:
  std::deque<Styles> entries_;
  std::deque<StyleChain> links_;
};

// The deepest chain all chains added so far share, found as they come.
class Trunk {
 public:
  void add(StyleChain chain);
  // None before a chain is added.
  const std::optional<StyleChain>& get() const { return trunk_; }

 private:
  std::optional<StyleChain> trunk_;
  size_t depth_ = 0;
};
// The deepest chain all given chains share; none without chains.
std::optional<StyleChain> trunk(std::span<const StyleChain> chains);
// The trunk of the chains of the pairs whose content is not a tag.
std::optional<StyleChain> trunk_from_pairs(std::span<const std::pair<Content, StyleChain>> pairs);
// The styles that may apply at the root of a run of content.
Styles root_styles(std::span<const std::pair<Content, StyleChain>> children, const StyleChain& initial);
// The same, from the trunk of the run's chains (`trunk_from_pairs`).
Styles root_styles_of_trunk(const std::optional<StyleChain>& trunk, const StyleChain& initial);

}  // namespace lanyx_library::foundations
