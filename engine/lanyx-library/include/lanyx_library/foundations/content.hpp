// `Content`: one element instance in a shared, copy-on-write, hashed box.
//
// A handle is three words: the box, the element's static table (`Element`,
// whose address is the element type's identity) and the handle's own span.
// The box is one allocation: a header (the atomic count, flag and lifecycle
// bits, the cached payload hash; 24 bytes) followed by the element's
// payload. What evaluated content rarely carries (label, location, lifecycle
// bits from 30 on) sits in a 32-byte prefix in front of the header, present
// only in boxes that were given one of them: realization's located copies,
// labelled elements.
// Handles are copied freely and shared between threads; every write first
// makes the box unique to its handle (`make_unique`), so a change through one
// handle is never seen through another. Writing the payload clears the cached
// hash; writing the header keeps it (the cache covers the payload only).
//
// The empty content is one process-wide sequence without children, made on
// first use and never freed. Dropping the last handle of a deeply nested tree
// releases the boxes from a work list, so nesting depth cannot overflow the
// stack there.
//
// What an element type provides (its table, fields and capabilities) is in
// element.hpp; the operations that combine content are there too.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "lanyx_library/introspection/location.hpp"
#include "lanyx_syntax/span.hpp"
#include "lanyx_utils/bitset.hpp"
#include "lanyx_utils/hash.hpp"
#include "lanyx_utils/pico.hpp"
#include "lanyx_utils/rc.hpp"
#include "lanyx_utils/str.hpp"

namespace lanyx_library::foundations {

using introspection::Location;
using lanyx_syntax::Span;
using lanyx_utils::hash::DynSink;
using Label = lanyx_utils::pico::PicoStr;

struct ContentVtable;
class Content;

// An element type: a reference to its static table, equal and hashed by the
// table's address.
class Element {
 public:
  constexpr Element(const ContentVtable& table) : v_(&table) {}  // NOLINT: implicit by design
  const ContentVtable& vtable() const { return *v_; }
  std::string_view name() const;
  std::string debug() const;
  friend bool operator==(Element, Element) = default;
  template <class H>
  void hash_into(H& h) const {
    h.write_usize(uint64_t(reinterpret_cast<uintptr_t>(v_)));
  }

 private:
  const ContentVtable* v_;
};

namespace content_detail {

// Lifecycle bits 30 and up (the header has the lower ones) in one word: bits
// 30..63 in their places, the low 30 bits clear; once a bit past 63 is set (a
// document with more than 64 show rules), a pointer with its low bit set to
// a record of that word and the bits past it. Realization's located copies
// each carry one, and nearly none ever needs more than the word.
class HighLifecycle {
 public:
  HighLifecycle() = default;
  HighLifecycle(const HighLifecycle& o);
  HighLifecycle& operator=(const HighLifecycle&) = delete;
  ~HighLifecycle();

  // Bits 30..63 in their places.
  uint64_t word() const { return spilled() ? spilled()->word : w_; }
  // Bits 64 and up, word (n - 64) / 64.
  std::span<const uint64_t> overflow() const;
  bool contains(size_t bit) const;
  void insert(size_t bit);

 private:
  struct Spilled {
    uint64_t word;
    lanyx_utils::bitset::BitSet overflow;
  };
  Spilled* spilled() const { return (w_ & 1) ? reinterpret_cast<Spilled*>(w_ & ~uint64_t(1)) : nullptr; }
  uint64_t w_ = 0;
};

// The prefix of a box that has a label, a location or lifecycle bits past the
// header's: it sits right in front of the header. Four words, so that a
// located paragraph, the element a long document has most of, takes the
// allocator's 128-byte class.
struct Extras {
  uint64_t label = 0;  // a `Label`'s word; 0 is none
  uint64_t location_lo = 0;
  uint64_t location_hi = 0;
  HighLifecycle lifecycle;
};
static_assert(sizeof(Extras) == 32);

// Every element instance carries one, so it is kept to three words: the
// count and the bits share one (a count past 2^31, some 48 GiB of handles,
// is an internal error), and the payload hash needs no flag of its own: the
// high word is stored last with release and read first with acquire, so a
// nonzero high word means both words are there. A hash whose high word is
// zero is simply not cached. The bits are written only while one handle holds
// the box.
struct Header {
  // Bit 31: the box has `Extras`; bit 30: it has a location; bits 0..29:
  // lifecycle bits 0..29.
  static constexpr uint32_t kHasExtras = uint32_t(1) << 31;
  static constexpr uint32_t kHasLocation = uint32_t(1) << 30;
  static constexpr uint32_t kLifecycleBits = 30;
  static constexpr uint32_t kLifecycleMask = (uint32_t(1) << kLifecycleBits) - 1;

  Header() = default;
  // Copy-on-write's copy: the bits and the cached hash, a new count; the
  // prefix (if any) is the copier's.
  Header(const Header& o);
  Header& operator=(const Header&) = delete;

  bool has_extras() const { return bits & kHasExtras; }
  const Extras* extras() const {
    return has_extras() ? reinterpret_cast<const Extras*>(reinterpret_cast<const char*>(this) - sizeof(Extras))
                        : nullptr;
  }
  Extras* extras() {
    return has_extras() ? reinterpret_cast<Extras*>(reinterpret_cast<char*>(this) - sizeof(Extras)) : nullptr;
  }

  std::atomic<uint32_t> refs{1};
  uint32_t bits = 0;
  mutable std::atomic<uint64_t> hash_lo{0};  // the cached payload hash
  mutable std::atomic<uint64_t> hash_hi{0};  // 0: none cached
};
static_assert(sizeof(Header) == 24);

template <class E>
struct Inner : Header {
  explicit Inner(E p) : payload(std::move(p)) {}
  Inner(const Inner& o) : Header(o), payload(o.payload) {}
  E payload;
};

// Room in front of the prefix of a box whose payload is aligned to more than
// eight bytes, so that the header still starts right after the prefix.
template <size_t N>
struct ExtrasPad {
  char pad[N];
};
template <>
struct ExtrasPad<0> {};
template <class E>
inline constexpr size_t kExtrasPad = (alignof(Inner<E>) - sizeof(Extras) % alignof(Inner<E>)) % alignof(Inner<E>);

// A box with the prefix, laid out as `Header::extras` expects: the prefix
// ends where the header begins.
template <class E>
struct WithExtras : ExtrasPad<kExtrasPad<E>> {
  WithExtras(const Extras& x, const Inner<E>& box) : extras(x), inner(box) { inner.bits |= Header::kHasExtras; }
  Extras extras;
  Inner<E> inner;
};

// Releases a box whose count reached zero; nested releases are queued.
void release_box(Header* box, const ContentVtable* elem) noexcept;
// Undoes an increment that passed the largest signed 32-bit count, then fails.
[[noreturn]] void ref_count_overflow(Header* box);

// The box's word of lifecycle bits 0..63, as one word.
inline uint64_t lifecycle_word(const Header& box) {
  uint64_t low = box.bits & Header::kLifecycleMask;
  const Extras* x = box.extras();
  return x ? low | x->lifecycle.word() : low;
}

}  // namespace content_detail

class Content {
 public:
  // The shared empty content (a new handle to it).
  Content();
  static Content empty() { return Content(); }
  // A new box holding `payload` (no label, location or lifecycle bits), with
  // the detached span.
  template <class E>
  static Content make(E payload) {
    return Content(new content_detail::Inner<E>(std::move(payload)), &E::VTABLE);
  }

  Content(const Content& o) : box_(o.box_), elem_(o.elem_), span_(o.span_) { retain(); }
  Content(Content&& o) noexcept : box_(std::exchange(o.box_, nullptr)), elem_(o.elem_), span_(o.span_) {}
  Content& operator=(Content o) noexcept {
    std::swap(box_, o.box_);
    std::swap(elem_, o.elem_);
    std::swap(span_, o.span_);
    return *this;
  }
  ~Content() {
    if (box_ && box_->refs.fetch_sub(1, std::memory_order_release) == 1) {
      lanyx_utils::acquire_last(box_->refs);
      content_detail::release_box(box_, elem_);
    }
  }

  Element elem() const { return Element(*elem_); }
  template <class E>
  bool is() const {
    return elem_ == &E::VTABLE;
  }
  Span span() const { return span_; }
  // Gives the handle `span` when its span is still detached.
  void set_span_if_detached(Span span) {
    if (span_.is_detached()) span_ = span;
  }
  Content spanned(Span span) && {
    set_span_if_detached(span);
    return std::move(*this);
  }

  std::optional<Label> label() const;
  void set_label(Label label);
  std::optional<Location> location() const;
  void set_location(Location loc);

  // Realization's marks: bit 0 "prepared", guard bits from 1 on.
  bool lifecycle_contains(size_t bit) const;
  void lifecycle_insert(size_t bit);

  // The payload of an element of type E (the caller checked `is<E>()`).
  template <class E>
  const E& payload() const {
    return static_cast<const content_detail::Inner<E>*>(box_)->payload;
  }
  // Mutable payload: the box made unique and its hash cache cleared.
  template <class E>
  E& payload_mut() {
    make_unique();
    clear_hash();
    return static_cast<content_detail::Inner<E>*>(box_)->payload;
  }

  // Clones the box unless this handle holds it alone.
  void make_unique();
  // The label's word (0: none), lifecycle bits 0..63 as a word and the words
  // of the bits past them, as the content's hash feeds them.
  uint64_t label_word() const;
  uint64_t lifecycle_word() const { return content_detail::lifecycle_word(*box_); }
  std::span<const uint64_t> lifecycle_overflow() const;
  bool is_unique() const { return box_->refs.load(std::memory_order_acquire) == 1; }
  // For tests and diagnostics; may be stale.
  size_t ref_count() const { return box_->refs.load(std::memory_order_relaxed); }
  friend bool ptr_eq(const Content& a, const Content& b) { return a.box_ == b.box_; }

  // The payload's hash, cached in the header.
  lanyx_utils::u128 payload_hash() const;
  bool payload_hash_cached() const { return box_->hash_hi.load(std::memory_order_acquire) != 0; }
  // Element, label, location, lifecycle, payload hash, span.
  void hash_dyn(DynSink& h) const;
  template <class H>
  void hash_into(H& h) const {
    if constexpr (std::is_base_of_v<DynSink, H>) {
      hash_dyn(h);
    } else {
      lanyx_utils::hash::DynSinkOf<H> dyn(h);
      hash_dyn(dyn);
    }
  }

  // Element type and payload only; header and span take no part.
  friend bool operator==(const Content& a, const Content& b);
  lanyx_utils::Str repr() const;
  std::string debug(bool pretty = false) const;

  const content_detail::Header* header() const { return box_; }

 private:
  Content(content_detail::Header* box, const ContentVtable* elem) : box_(box), elem_(elem) {}
  explicit Content(const Content* shared);
  static const Content* empty_content();
  void retain() const {
    uint32_t prev = box_->refs.fetch_add(1, std::memory_order_relaxed);
    if (prev > uint32_t(INT32_MAX)) content_detail::ref_count_overflow(box_);
  }
  // The box made unique to this handle and given the prefix.
  content_detail::Extras& extras_mut();
  // Only on a box this handle holds alone: no reader can race the reset.
  void clear_hash() {
    box_->hash_hi.store(0, std::memory_order_relaxed);
    box_->hash_lo.store(0, std::memory_order_relaxed);
  }

  content_detail::Header* box_;
  const ContentVtable* elem_;
  Span span_;
};

static_assert(sizeof(Content) == 24);

// A content handle known to hold an element of type E.
template <class E>
class Packed {
 public:
  static std::optional<Packed> from(Content c) {
    if (!c.is<E>()) return std::nullopt;
    return Packed(std::move(c));
  }
  static const Packed* from_ref(const Content& c) {
    return c.is<E>() ? reinterpret_cast<const Packed*>(&c) : nullptr;
  }
  static Packed* from_mut(Content& c) { return c.is<E>() ? reinterpret_cast<Packed*>(&c) : nullptr; }
  explicit Packed(E payload) : c_(Content::make(std::move(payload))) {}

  const E& get() const { return c_.payload<E>(); }
  const E* operator->() const { return &get(); }
  E& make_mut() { return c_.payload_mut<E>(); }
  const Content& content() const { return c_; }
  Content& content_mut() { return c_; }
  Content into_content() && { return std::move(c_); }

 private:
  explicit Packed(Content c) : c_(std::move(c)) {}
  Content c_;
};

}  // namespace lanyx_library::foundations
