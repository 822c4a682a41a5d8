// Locators: how located elements get identities that survive layout attempts.
//
// Every layout container hands its children a `Locator`, a hash of the path
// from the document root down to the child. A container splits its locator
// (`SplitLocator`) and asks it for each child's locator under a key that
// describes the child; a per-key count keeps equal siblings apart, and keys
// do not influence each other, so inserting an element with a new key leaves
// the locations of its siblings unchanged.
//
// The path hash is split at memoisation boundaries: a locator inside a
// memoised layout function holds only the layers below the boundary (`local`)
// and a link to the outer part, which it resolves on demand through a tracked
// call, so that the memoised result records the outer identity it was
// computed for. Measured content (laid out only to learn its size) resolves to
// the `Measuring` form instead: its elements take the locations of their
// closest matches in the real document (see measure.hpp).
//
// Threads: locators are plain values; a link is resolved at most once even
// when several threads resolve it at the same time. A split locator belongs
// to the one layouter that uses it.
#pragma once

#include <cstdint>
#include <atomic>
#include <optional>
#include <unordered_map>

#include "lanyx_library/introspection/location.hpp"
#include "lanyx_syntax/span.hpp"
#include "lanyx_utils/memo.hpp"

namespace lanyx_library {
class Engine;
}

namespace lanyx_library::introspection {

using lanyx_syntax::Span;

// The result of resolving a locator: a full path hash, or the anchor and the
// measure call of measured content.
struct Resolved {
  enum class Kind : uint8_t { Hashed, Measuring };
  Kind kind = Kind::Hashed;
  u128 hash = 0;       // Hashed
  Location anchor;     // Measuring
  Span span;           // Measuring

  static Resolved hashed(u128 h) { return {Kind::Hashed, h, {}, Span::detached()}; }
  static Resolved measuring(Location anchor, Span span) { return {Kind::Measuring, 0, anchor, span}; }
  friend bool operator==(const Resolved&, const Resolved&) = default;
  template <class H>
  void hash_into(H& h) const {
    h.write_discriminant(uint64_t(kind));
    if (kind == Kind::Hashed) {
      h.write_u128(hash);
    } else {
      anchor.hash_into(h);
      h.write_u64(span.raw());
    }
  }
};

class LocatorLink;
class SplitLocator;

class Locator {
 public:
  Locator() = default;
  Locator(u128 local, const LocatorLink* link) : local_(local), link_(link) {}
  // The document's root: local 0, no link.
  static Locator root() { return {}; }

  u128 local() const { return local_; }
  const LocatorLink* link() const { return link_; }

  Resolved resolve() const;
  SplitLocator split() const;

  // The one operation reachable through a tracked locator: `resolve`, which
  // has no arguments; its answer hash is the hash of the resolution.
  struct Call {
    // Memo caches index their entries by this answer: content laid out at
    // many places (a footer per page) has one key and one entry per place.
    static constexpr bool kIndexes = true;
    u128 replay(const Locator& l) const { return lanyx_utils::hash::hash128(l.resolve()); }
    template <class H>
    void hash_into(H& h) const {
      h.write_discriminant(0);
    }
  };

 private:
  u128 local_ = 0;
  const LocatorLink* link_ = nullptr;
};

using TrackedLocator = lanyx_utils::memo::Tracked<Locator>;

// The part of an identity beyond a boundary. Not copied; lives as long as the
// locators that point to it.
class LocatorLink {
 public:
  // The link a memoised function makes to the locator it received.
  static LocatorLink outer(TrackedLocator outer) { return LocatorLink(outer); }
  // The link of content laid out by `measure`.
  static LocatorLink measuring(Location anchor, Span span) { return LocatorLink(anchor, span); }

  LocatorLink(const LocatorLink&) = delete;
  LocatorLink& operator=(const LocatorLink&) = delete;
  LocatorLink(LocatorLink&& o) noexcept : outer_(o.outer_), anchor_(o.anchor_), span_(o.span_) {}

  // Computed once; afterwards only read.
  const Resolved& resolve() const;
  // The locator this link was made from, if it was made from one.
  const std::optional<TrackedLocator>& outer_locator() const { return outer_; }

 private:
  explicit LocatorLink(TrackedLocator outer) : outer_(outer) {}
  LocatorLink(Location anchor, Span span) : anchor_(anchor), span_(span) {}

  std::optional<TrackedLocator> outer_;
  Location anchor_;
  Span span_ = Span::detached();
  // 0: not resolved, 1: being resolved, 2: resolved. Every memoised layout
  // makes links, and a once-flag would cost a system call each.
  mutable std::atomic<uint8_t> state_{0};
  mutable Resolved resolved_;
};

// The per-container dispenser of child locators and locations.
class SplitLocator {
 public:
  SplitLocator(u128 local, const LocatorLink* link) : local_(local), link_(link) {}

  // The next child locator under a 128-bit key.
  Locator next_inner(u128 key) { return inner_at(key, take(key)); }
  // The same in two steps: `take` moves on past the next child under `key`
  // and gives its index, and `inner_at` makes that child's locator, only
  // where it is asked for.
  uint64_t take(u128 key) { return slot(key)++; }
  Locator inner_at(u128 key, uint64_t index) const;
  // The same under the stable hash of any hashable key (a span, the unit
  // value, ...).
  template <class K>
  Locator next(const K& key) {
    return next_inner(lanyx_utils::hash::hash128(key));
  }
  // The location of a located child: the element content's hash as the key;
  // in measured content, the closest match in the real document (measure.cpp).
  Location next_location(Engine& engine, u128 key, Span elem_span);
  // A dispenser that hands out under `key` what this one would next, and
  // knows no other key: cheap to copy where only that key is asked for (a
  // flow keeps one per region it composes). `sync` takes its count back.
  SplitLocator only(u128 key) const;
  // The same dispenser, handing out locators under `link`: a realization kept
  // past the call it was made in goes on in the next call's link.
  SplitLocator relinked(const LocatorLink* link) const {
    SplitLocator out = *this;
    out.link_ = link;
    return out;
  }
  void sync(u128 key, const SplitLocator& narrowed);

 private:
  // The count under `key`: made at zero by `slot`, null from `find` where
  // none was asked for yet.
  uint64_t& slot(u128 key);
  const uint64_t* find(u128 key) const;

  u128 local_;
  const LocatorLink* link_;
  // The count of the first key asked for lives inline, the rest in the map:
  // most dispensers (a flow's region, a cell) are asked under one key only,
  // and a map of their own cost each an allocation and a hash per child.
  bool has_first_ = false;
  u128 first_key_ = 0;
  uint64_t first_count_ = 0;
  std::unordered_map<u128, uint64_t, lanyx_utils::U128Hash> counts_;
};

}  // namespace lanyx_library::introspection
