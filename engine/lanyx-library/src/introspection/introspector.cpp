// The introspector interface: the empty and partial introspectors, recorded
// calls and their answer hashes, and the tracked surface.
#include "lanyx_library/introspection/introspector.hpp"

#include <fmt/format.h>

#include <memory>
#include <mutex>
#include <vector>

#include "lanyx_library/model/numbering.hpp"
#include "lanyx_syntax/path.hpp"
#include "lanyx_utils/memo.hpp"
#include "lanyx_utils/panic.hpp"

namespace lanyx_library::introspection {

using lanyx_utils::hash::StableHasher;
using Op = IntrospectorCall::Op;

// Answers questions about a document and keeps enough about each one to ask it again later. A
// function in `tracked` puts the question to the untracked introspector, and `run` stores the call
// with a 128-bit hash of its answer when recording is on. `IntrospectorCall::replay` puts a stored
// call to another introspector and hashes the result through the same `answer_hash` overloads, so
// the two hashes can be compared in place of the answers. Hashes of long lists go through one
// process-wide cache guarded by a mutex.
std::string label_missing_message(Label label) {
  return fmt::format("label `{}` does not exist in the document", foundations::Value::label(label).repr().view());
}
std::string label_repeated_message(Label label) {
  return fmt::format("label `{}` occurs multiple times in the document",
                     foundations::Value::label(label).repr().view());
}

// The selector is ignored: an empty document matches nothing, so the failure is the same fixed
// message for every query.
ContentOrError EmptyIntrospector::query_unique(const Selector&) const {
  return diag::fail_message(kNoMatchMessage);
}
// The message names the label, and error messages are part of the answer hash, so failures for two
// labels hash differently.
ContentOrError EmptyIntrospector::query_label(Label label) const {
  return diag::fail_message(label_missing_message(label));
}
// Panics instead of returning a default, because the caller could not tell a made-up empty answer
// from a real one.
void PartialIntrospector::unasked() const {
  lanyx_utils::panic(fmt::format("an introspector that keeps only {} was asked for more", what_));
}

// The static is built on the first call, which C++ makes thread-safe, and the reference stays
// valid until the program exits.
const EmptyIntrospector& EmptyIntrospector::instance() {
  static const EmptyIntrospector empty;
  return empty;
}

// ---- Answer hashes: lists as length and items, optionals as a marker word
// and the value, content-or-error as 0 and the content or 1 and the message.

namespace {
template <class T>
void feed_opt(StableHasher& h, const std::optional<T>& v) {
  // The marker keeps absent and present apart: no value feeds just 0, while a present number 0
  // feeds 1 and then 0.
  h.write_usize(v ? 1 : 0);
  if (v) lanyx_utils::hash::feed(h, *v);
}
// Feeds the value pointed to and not the address, so two introspectors that hold equal values in
// different places give the same hash.
template <class T>
void feed_ptr(StableHasher& h, const T* v) {
  h.write_usize(v ? 1 : 0);
  if (v) lanyx_utils::hash::feed(h, *v);
}
template <class F>
u128 hashed(F&& f) {
  StableHasher h;
  f(h);
  return h.finish128();
}
}  // namespace

namespace {
u128 list_hash(const ContentList& list) {
  return hashed([&](StableHasher& h) {
    h.write_usize(list.size());
    for (const Content& c : list) lanyx_utils::hash::feed(h, c);
  });
}

// The hashes of the last few long lists, by their shared storage. One query
// answer is asked for, and hashed, by every element that depends on it (each
// citation asks for all citations and bibliographies, and again when its
// layout is checked for reuse): hashing it each time costs the square of the
// list. A kept list holds its storage, which therefore stays where it is and
// unchanged (a shared list copies before it changes), so its address names
// that one list. Evictions of the memo caches let the lists go.
class ListHashes final : public lanyx_utils::memo::detail::CacheBase {
 public:
  // Lists of up to 63 items are hashed directly without taking a lock; from 64 items on they go
  // through the cache.
  static constexpr size_t kLongList = 64;

  ListHashes() { lanyx_utils::memo::detail::register_cache(this); }
  // The entries are moved out under the lock, but the lock is released before `unregister_cache`,
  // so it is not held while calling out of this class. The entries travel along in `held`, which
  // passes their ownership on.
  ~ListHashes() override {
    std::shared_ptr<const void> held;
    {
      std::lock_guard guard(lock_);
      held = std::make_shared<std::vector<Kept>>(std::move(kept_));
    }
    lanyx_utils::memo::detail::unregister_cache(this, std::move(held));
  }

  u128 get(const ContentList& list) {
    {
      std::lock_guard guard(lock_);
      // No item is read here: a hit costs at most eight comparisons of address and size.
      for (const Kept& k : kept_)
        if (k.list.data() == list.data() && k.list.size() == list.size()) return k.hash;
    }
    // Hashed without the lock, so other threads are not held up by a long list. Two threads may
    // therefore miss on the same list and both store it; the two entries carry the same hash and
    // merely use up a slot.
    u128 hash = list_hash(list);
    // Declared before the guard so that it is destroyed after it: if the replaced entry was the
    // last owner of its list, the contents are freed with the lock already released.
    std::shared_ptr<const void> replaced;
    std::lock_guard guard(lock_);
    if (kept_.size() < kKept) {
      kept_.push_back({list, hash});
    } else {
      // Once eight entries are kept, the oldest is overwritten. `next_` runs from 0 to 7 and wraps
      // to 0, so the ninth list replaces the first and the tenth the second.
      replaced = std::make_shared<Kept>(std::move(kept_[next_]));
      kept_[next_] = {list, hash};
      next_ = (next_ + 1) % kKept;
    }
    return hash;
  }

  size_t entries_kept() const override {
    std::lock_guard guard(lock_);
    return kept_.size();
  }

  // The size argument is ignored: any eviction empties the whole cache. The entries go to
  // `dropped` instead of being destroyed here, where the lock is held.
  void evict(size_t, lanyx_utils::memo::detail::Dropped& dropped) override {
    std::lock_guard guard(lock_);
    if (kept_.empty()) return;
    dropped.push_back(std::make_shared<std::vector<Kept>>(std::move(kept_)));
    // A moved-from vector has an unspecified content, so it is cleared explicitly. `next_` goes
    // back to 0 because refilling starts with `push_back`, which puts the oldest entry at index 0
    // again.
    kept_.clear();
    next_ = 0;
  }
  void set_taking(bool, lanyx_utils::memo::MadeEntries, lanyx_utils::memo::detail::Dropped&) override {}
  void compact(bool) override {}
  const char* name() const noexcept override { return "answer_hash(list)"; }

 private:
  static constexpr size_t kKept = 8;
  struct Kept {
    ContentList list;
    u128 hash;
  };
  mutable std::mutex lock_;
  std::vector<Kept> kept_;
  size_t next_ = 0;
};
}  // namespace

// Both paths give the same hash for the same list, so the threshold affects the cost and not the
// result.
u128 answer_hash(const ContentList& list) {
  if (list.size() < ListHashes::kLongList) return list_hash(list);
  static ListHashes hashes;
  return hashes.get(list);
}
u128 answer_hash(const std::optional<Content>& c) {
  return hashed([&](StableHasher& h) { feed_opt(h, c); });
}
// The message is hashed as well, so a label query that changes from a missing label to a repeated
// one counts as a changed answer although both fail.
u128 answer_hash(const ContentOrError& c) {
  return hashed([&](StableHasher& h) {
    if (c) {
      h.write_usize(0);
      lanyx_utils::hash::feed(h, *c);
    } else {
      h.write_usize(1);
      h.write_str(c.error());
    }
  });
}
namespace {
u128 answer_hash(uint64_t n) {
  return hashed([&](StableHasher& h) { h.write_u64(n); });
}
template <class T>
u128 answer_hash(const std::optional<T>& v) {
  return hashed([&](StableHasher& h) { feed_opt(h, v); });
}
template <class T>
u128 answer_hash(const T* v) {
  return hashed([&](StableHasher& h) { feed_ptr(h, v); });
}
}  // namespace

// ---- Recorded calls.

void IntrospectorCall::hash_into(lanyx_utils::hash::DynSink& h) const {
  // The operation goes first, since many calls carry the same arguments: `Page` and `Pages` at one
  // location differ in this word alone.
  h.write_discriminant(uint64_t(op));
  switch (op) {
    case Op::Query:
    case Op::QueryFirst:
    // The selector is dereferenced unchecked, so calls with a selector operation must have it set,
    // as `with_selector` does.
    case Op::QueryUnique: selector->hash_into(h); break;
    case Op::QueryLabel:
    case Op::LabelCount: h.write_u64(label.into_raw()); break;
    case Op::QueryLabelled: break;
    case Op::QueryCountBefore:
      selector->hash_into(h);
      location.hash_into(h);
      break;
    case Op::Locator:
      h.write_u128(key);
      location.hash_into(h);
      break;
    // Covers the operations whose sole argument is a location. An operation with other arguments
    // needs its own case, or two calls that differ in them would hash alike.
    default: location.hash_into(h); break;
  }
}

// Each case must ask the same question as the function of that name in `tracked` and yield the
// same answer type, since the type selects the `answer_hash` overload and with it the layout of
// the hash.
u128 IntrospectorCall::replay(const Introspector& i) const {
  switch (op) {
    case Op::Query: return answer_hash(i.query(*selector));
    case Op::QueryFirst: return answer_hash(i.query_first(*selector));
    case Op::QueryUnique: return answer_hash(i.query_unique(*selector));
    case Op::QueryLabel: return answer_hash(i.query_label(label));
    case Op::QueryLabelled: return answer_hash(i.query_labelled());
    case Op::QueryCountBefore: return answer_hash(i.query_count_before(*selector, location));
    case Op::LabelCount: return answer_hash(i.label_count(label));
    case Op::Locator: return answer_hash(i.locator(key, location));
    case Op::Pages: return answer_hash(i.pages(location));
    case Op::Page: return answer_hash(i.page(location));
    case Op::Position: return answer_hash(i.position(location));
    case Op::PageNumbering: return answer_hash(i.page_numbering(location));
    case Op::PageSupplement: return answer_hash(i.page_supplement(location));
    case Op::LinkAnchor: return answer_hash(i.link_anchor(location));
    case Op::Document: return answer_hash(i.document(location));
    case Op::Path: return answer_hash(i.path(location));
  }
  // Reached when `op` holds none of the values listed above.
  return 0;
}

// ---- The tracked surface.

namespace tracked {
namespace {
// The selector is copied into shared storage, so the call can outlive the caller's reference and
// copies of the call share one selector.
IntrospectorCall with_selector(Op op, const Selector& s) {
  IntrospectorCall c;
  c.op = op;
  c.selector = std::make_shared<const Selector>(s);
  return c;
}
IntrospectorCall with_label(Op op, Label l) {
  IntrospectorCall c;
  c.op = op;
  c.label = l;
  return c;
}
IntrospectorCall with_location(Op op, Location loc) {
  IntrospectorCall c;
  c.op = op;
  c.location = loc;
  return c;
}
// Runs the operation and, when recording, stores the call and its answer
// hash; the call's arguments are copied only then.
template <class A, class Make>
A run(const TrackedIntrospector& t, A answer, Make&& make) {
  // The answer was computed before `run` was entered, so the query happens either way; without
  // recording, just the call and its hash are saved.
  if (t.is_recording()) t.record_hash(make(), answer_hash(answer));
  return answer;
}
}  // namespace

ContentList query(const TrackedIntrospector& t, const Selector& s) {
  return run(t, t.untracked().query(s), [&] { return with_selector(Op::Query, s); });
}
std::optional<Content> query_first(const TrackedIntrospector& t, const Selector& s) {
  return run(t, t.untracked().query_first(s), [&] { return with_selector(Op::QueryFirst, s); });
}
ContentOrError query_unique(const TrackedIntrospector& t, const Selector& s) {
  return run(t, t.untracked().query_unique(s), [&] { return with_selector(Op::QueryUnique, s); });
}
ContentOrError query_label(const TrackedIntrospector& t, Label l) {
  return run(t, t.untracked().query_label(l), [&] { return with_label(Op::QueryLabel, l); });
}
ContentList query_labelled(const TrackedIntrospector& t) {
  return run(t, t.untracked().query_labelled(), [&] { IntrospectorCall c;
    c.op = Op::QueryLabelled;
    return c;
  });
}
uint64_t query_count_before(const TrackedIntrospector& t, const Selector& s, Location end) {
  return run(t, t.untracked().query_count_before(s, end), [&] {
    // `with_selector` leaves the location unset, so it is added here; replay and hashing both read
    // it for this operation.
    IntrospectorCall c = with_selector(Op::QueryCountBefore, s);
    c.location = end;
    return c;
  });
}
uint64_t label_count(const TrackedIntrospector& t, Label l) {
  return run(t, t.untracked().label_count(l), [&] { return with_label(Op::LabelCount, l); });
}
std::optional<Location> locator(const TrackedIntrospector& t, u128 key, Location anchor) {
  return run(t, t.untracked().locator(key, anchor), [&] {
    IntrospectorCall c = with_location(Op::Locator, anchor);
    c.key = key;
    return c;
  });
}
std::optional<uint64_t> pages(const TrackedIntrospector& t, Location loc) {
  return run(t, t.untracked().pages(loc), [&] { return with_location(Op::Pages, loc); });
}
std::optional<uint64_t> page(const TrackedIntrospector& t, Location loc) {
  return run(t, t.untracked().page(loc), [&] { return with_location(Op::Page, loc); });
}
std::optional<DocumentPosition> position(const TrackedIntrospector& t, Location loc) {
  return run(t, t.untracked().position(loc), [&] { return with_location(Op::Position, loc); });
}
// Passes on the introspector's own pointer, null if there is no numbering, while the hash is taken
// from the value behind it. A caller that wants to keep the value must copy it.
const model::Numbering* page_numbering(const TrackedIntrospector& t, Location loc) {
  return run(t, t.untracked().page_numbering(loc), [&] { return with_location(Op::PageNumbering, loc); });
}
const Content* page_supplement(const TrackedIntrospector& t, Location loc) {
  return run(t, t.untracked().page_supplement(loc), [&] { return with_location(Op::PageSupplement, loc); });
}
const std::string* link_anchor(const TrackedIntrospector& t, Location loc) {
  return run(t, t.untracked().link_anchor(loc), [&] { return with_location(Op::LinkAnchor, loc); });
}
std::optional<Location> document(const TrackedIntrospector& t, Location loc) {
  return run(t, t.untracked().document(loc), [&] { return with_location(Op::Document, loc); });
}
const lanyx_syntax::VirtualPath* path(const TrackedIntrospector& t, Location loc) {
  return run(t, t.untracked().path(loc), [&] { return with_location(Op::Path, loc); });
}
}  // namespace tracked

}  // namespace lanyx_library::introspection
