// Memoisation with tracked inputs.
//
// Design note. Expensive engine functions (file evaluation, closure calls,
// layout) are cached per function, process-wide. A cached result must be
// reusable exactly when recomputing it would give the same answer, so the
// inputs come in two kinds:
//
// - Plain arguments are hashed (the stable 128-bit hash); the hash of all of
//   them, in order, is the cache key.
// - Tracked arguments (`Tracked<T>`: the world, the introspector, the traced
//   span, routes, contexts; `TrackedMut<T>`: the sink) are not hashed. Every
//   operation the function performs on one goes through the type's tracked
//   surface, which records it in a constraint: an immutable call as (call,
//   128-bit hash of its answer), a mutation as a copy of the call. An entry is
//   a hit for a new caller when every recorded immutable call, replayed on the
//   caller's inputs, gives the same answer hash.
//
// On a hit, the entry's recorded mutations are applied to the caller's mutable
// input (so a cached call has the same effect on the sink as a fresh one), and
// all of the entry's recorded calls are appended to the caller's own
// constraints, so that an enclosing memoised call (and the compile pipeline's
// convergence check) depends on them too. On a miss the function runs with
// fresh constraints wrapped around the caller's very objects, and the same
// propagation follows.
//
// Locking: a lookup takes the cache's shared lock only to collect candidate
// entries; validation replays calls without any lock (a replay may itself
// call memoised functions), the function runs without a lock, and storing the
// new entry takes the exclusive lock. Entries are immutable once stored.
// Constraints are thread-safe: parallel jobs may record into one at once.
//
// Storage: a call records into constraints of its own while it runs; the
// stored entry keeps each as an immutable list, shared by count (lists of
// the same records are one list, whichever entries hold it), and a
// constraint extended with an entry's sink calls keeps its runs rather than
// copies. A list is shared only once complete and never changes after.
//
// Candidates: the entries of one key differ in what their tracked inputs
// answered. A tracked type whose calls mark themselves `kIndexes` (the
// locator: its one call is its resolution) has its answer index the entries:
// where an entry of the key made that call, a lookup makes it too and checks
// only the entries that recorded the same answer, and those that recorded
// none. The footer of every page has one
// key; without the index each page's lookup would check every earlier page.
//
// Eviction: every stored entry has an age; `evict(max_age)` ages every entry
// of every cache by one and drops those older than `max_age`; a hit resets the
// age. `evict(0)` clears everything (done after each render). `set_enabled`
// turns memoisation off process-wide: functions then run directly on the
// caller's tracked inputs, with identical results and effects.
//
// Taking: a caller that knows an entry is asked for at most once more (a
// compile's later layout attempts) has named caches hand their entries out
// on a hit (`take_on_hit`), so that the entry's output lives on only in what
// the caller made of it; a few taken last stay aside for a key asked again.
//
// Warming: work done ahead of time only so that a later pass finds its
// results (a page body's blocks, laid out on the pool as if each began a
// page) opens a `Warming` scope on its thread. Caches made with
// `WhileWarming::Skip` keep no entry computed inside one: their results are
// not what the later pass asks for, only what they were built from is.
//
// What a tracked type provides (usually next to the type):
//   struct MyCall { ...;                                  // one per operation
//     lanyx_utils::u128 replay(const My&) const;          // immutable: answer hash
//     void apply(My&) const;                              // mutable: re-apply
//     template <class H> void hash_into(H&) const; };     // operation index, args
//   template <> struct lanyx_utils::memo::TrackTraits<My> { using Call = MyCall; };
// (or a nested `using Call = MyCall;` inside `My`), and a tracked surface of
// free functions or methods that call `Tracked<My>::record` / `TrackedMut<My>::apply`.
// A type with exactly one call, of no arguments (default-constructible), may
// set `static constexpr bool kIndexes = true;` in it to index entries by its
// answer; the first such argument of a cache does. A mutable type whose runs
// of calls, applied once more, leave it as it was may set
// `static constexpr bool kIdempotent = true;`: a constraint then keeps each
// run it is extended with once.
//
// Memoising a function:
//   Value eval(Tracked<World> w, const LazyHash<Library>& lib, TrackedMut<Sink> s, ...) {
//     static memo::Cache<Value, Tracked<World>, const LazyHash<Library>&, TrackedMut<Sink>, ...>
//         cache("eval");
//     return cache.call(eval_impl, w, lib, s, ...);
//   }
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string_view>
#include <thread>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "lanyx_utils/hash.hpp"
#include "lanyx_utils/memo_heap.hpp"

namespace lanyx_utils::memo {

// The call record type of a tracked type.
template <class T>
struct TrackTraits {
  using Call = typename T::Call;
};
template <class T>
using CallOf = typename TrackTraits<T>::Call;

// Whether memoisation is on (process-wide; on at start).
bool enabled() noexcept;
void set_enabled(bool on) noexcept;

// Whether this thread is inside a `Warming` scope.
bool warming() noexcept;
// The memoised calls this thread has run for want of a matching entry, so
// far: a caller that sees it unchanged across a call knows the call was
// answered from the cache throughout.
size_t misses_on_this_thread() noexcept;
namespace detail {
void count_miss_on_this_thread() noexcept;
}  // namespace detail
// Marks this thread as warming the caches while it lives (see the top).
class Warming {
 public:
  Warming() noexcept;
  ~Warming();
  Warming(const Warming&) = delete;
  Warming& operator=(const Warming&) = delete;

 private:
  bool outer_;
};
enum class WhileWarming : uint8_t { Store, Skip };

namespace detail {
// A lock of one byte. Constraints are recorded into by parallel jobs only now
// and then, and a long document stores hundreds of thousands of them: a
// mutex in each would weigh more than most of their records.
class SpinLock {
 public:
  void lock() noexcept {
    while (held_.exchange(true, std::memory_order_acquire)) {
      while (held_.load(std::memory_order_relaxed)) std::this_thread::yield();
    }
  }
  void unlock() noexcept { held_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> held_{false};
};

// What a stored entry keeps of one constraint: an immutable list in one
// block with its reference count, shared by copies. Entries of one cache
// mostly ask the same few calls of the world and the route with the same
// answers (every block of a long document uses the same fonts), so lists
// made `kShared` are shared between entries, of any cache, through a table
// of the lists alive (`Frozen::intern`); the table forgets a list when its
// last holder lets it go.
template <class Item, bool kShared = false>
class Frozen {
  struct Header;

 public:
  Frozen() noexcept = default;
  Frozen(const Frozen& o) noexcept : block_(o.block_) {
    if (block_) block_->refs.fetch_add(1, std::memory_order_relaxed);
  }
  Frozen(Frozen&& o) noexcept : block_(std::exchange(o.block_, nullptr)) {}
  Frozen& operator=(Frozen o) noexcept {
    std::swap(block_, o.block_);
    return *this;
  }
  ~Frozen() { release(block_); }

  // A list of `items`, moved into one block; none for no items.
  static Frozen take(std::vector<Item> items) {
    Frozen out;
    if (items.empty()) return out;
    void* raw = allocate(sizeof(Header) + items.size() * sizeof(Item));
    auto* block = new (raw) Header(uint32_t(items.size()));
    Item* at = block->items();
    size_t made = 0;
    try {
      for (; made < items.size(); ++made) new (at + made) Item(std::move(items[made]));
    } catch (...) {
      std::destroy_n(at, made);
      block->~Header();
      deallocate(raw);
      throw;
    }
    out.block_ = block;
    return out;
  }

  // The list alive with the same items as `list` (`digest` identifies them,
  // `same` tells two lists apart), or `list` itself, kept for the next
  // caller. A list is only ever read once made, so one serves every holder.
  template <class Same>
    requires kShared
  static Frozen intern(Frozen list, u128 digest, Same&& same) {
    if (!list.block_) return list;
    Table& t = table();
    typename Table::Shard& shard = t.shards[size_t(low64(digest)) % Table::kShards];
    std::lock_guard guard(shard.lock);
    auto [it, inserted] = shard.lists.try_emplace(digest, list.block_);
    if (!inserted) {
      Header* alive = it->second;
      if (alive->size == list.block_->size && same(alive->items(), list.block_->items(), alive->size)) {
        if (acquire(alive)) {
          Frozen out;
          out.block_ = alive;
          return out;  // `list` is freed on return: it was never in the table
        }
        it->second = list.block_;  // its last holder is letting it go
      } else {
        return list;  // another list of the same digest keeps the place
      }
    }
    list.block_->digest = digest;
    list.block_->interned = true;
    return list;
  }

  const Item* begin() const noexcept { return block_ ? block_->items() : nullptr; }
  const Item* end() const noexcept { return block_ ? block_->items() + block_->size : nullptr; }
  size_t size() const noexcept { return block_ ? block_->size : 0; }
  bool empty() const noexcept { return block_ == nullptr; }

 private:
  struct Counted {
    explicit Counted(uint32_t n) noexcept : size(n) {}
    std::atomic<uint32_t> refs{1};
    uint32_t size;
  };
  struct Interned : Counted {
    using Counted::Counted;
    bool interned = false;  // set before the list is shared, then only read
    u128 digest = 0;
  };
  using HeaderBase = std::conditional_t<kShared, Interned, Counted>;
  struct alignas(alignof(Item) > alignof(HeaderBase) ? alignof(Item) : alignof(HeaderBase)) Header : HeaderBase {
    using HeaderBase::HeaderBase;
    Item* items() noexcept { return reinterpret_cast<Item*>(this + 1); }
  };
  static_assert(sizeof(Header) % alignof(Item) == 0);

  struct Table {
    static constexpr size_t kShards = 16;
    struct Shard {
      std::mutex lock;
      std::unordered_map<u128, Header*, U128Hash> lists;
    };
    std::array<Shard, kShards> shards;
  };
  static Table& table() {
    // Never destroyed: lists are let go during static destruction too.
    static Table* t = new Table;
    return *t;
  }

  // A new holder of a list in the table, unless its last holder is already
  // letting it go (its count reached zero and stays there).
  static bool acquire(Header* block) noexcept {
    uint32_t n = block->refs.load(std::memory_order_relaxed);
    while (n != 0) {
      if (block->refs.compare_exchange_weak(n, n + 1, std::memory_order_relaxed)) return true;
    }
    return false;
  }
  static void release(Header* block) noexcept {
    if (!block || block->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    if constexpr (kShared) {
      if (block->interned) forget(block);
    }
    std::destroy_n(block->items(), block->size);
    block->~Header();
    deallocate(block);
  }
  static void forget(Header* block) noexcept {
    {
      typename Table::Shard& shard = table().shards[size_t(low64(block->digest)) % Table::kShards];
      std::lock_guard guard(shard.lock);
      // A list interned meanwhile with the same items may have taken the place.
      if (auto it = shard.lists.find(block->digest); it != shard.lists.end() && it->second == block)
        shard.lists.erase(it);
    }
  }
  static void* allocate(size_t bytes) {
    if constexpr (alignof(Header) > __STDCPP_DEFAULT_NEW_ALIGNMENT__) {
      return ::operator new(bytes, std::align_val_t(alignof(Header)));
    } else {
      return ::operator new(bytes);
    }
  }
  static void deallocate(void* raw) noexcept {
    if constexpr (alignof(Header) > __STDCPP_DEFAULT_NEW_ALIGNMENT__) {
      ::operator delete(raw, std::align_val_t(alignof(Header)));
    } else {
      ::operator delete(raw);
    }
  }

  Header* block_ = nullptr;
};

// Whether every record replays to its recorded answer on `value`.
template <class Record, class T>
bool replays_alike(const Record* first, const Record* last, const T& value) {
  for (; first != last; ++first) {
    if (first->call.replay(value) != first->answer) return false;
  }
  return true;
}
// The same, with the answers of calls already replayed on `value` kept in
// `answers` (call hash to answer hash).
template <class Record, class T>
bool replays_alike(const Record* first, const Record* last, const T& value,
                   std::unordered_map<u128, u128, U128Hash>& answers) {
  for (; first != last; ++first) {
    auto [it, fresh] = answers.try_emplace(first->call_hash, 0);
    if (fresh) it->second = first->call.replay(value);
    if (it->second != first->answer) return false;
  }
  return true;
}
}  // namespace detail

// How many entries all caches hold now; tests of what a compile keeps read it.
size_t entries_kept();

// Ages every entry of every cache and drops those older than `max_age`. The
// dropped entries are freed on several threads once every cache has let them go.
void evict(size_t max_age);
// The same, but the dropped entries are freed on a background thread while
// the caller goes on; the next eviction waits for them first. A render
// drops its layouts before the export, which need not wait for the freeing.
void evict_in_background(size_t max_age);
// Drops every entry of the caches of these names, freed in the background
// as by `evict_in_background`. For a caller that knows no later call will
// ask those caches again, as a compile that is the only one of its world
// knows of the evaluation's caches once its content is made.
void evict_caches_in_background(std::initializer_list<std::string_view> names);
// Waits until the entries dropped in the background so far are freed, and
// hands the free pages back to the system (`heap::return_free_pages`): for a
// caller about to need the room they held. A freeing in the background hands
// them back when it is done.
void wait_for_eviction();

// From now on, the caches of these names keep an entry only until it is
// answered: a hit takes its entry out of the cache, and a miss drops the
// entries of its key that it found not to hold before it stores its own. For
// a caller that knows no later call will ask for an entry once answered, nor
// for one that no longer holds, as a compile that is the only one of its
// world knows of its layouts from its second attempt on (most documents
// settle there, and the introspection answers an entry failed on do not come
// back). A taken entry's output then lives on only in what the caller made of
// it. A key asked again soon after (a block laid out once more as its page
// breaks) still finds the entries answered last, of which each cache keeps a
// few aside; a key asked later runs its function again, as after an eviction:
// slower, never different. Caches of these names made later take as well.
//
// What a taking cache does with the entry a miss makes: it stores it as any
// cache, or keeps it only aside, among those answered last, for a caller
// that knows no later call asks for it once the calls of the moment have
// gone past (the entries the settling attempt of a compile makes serve no
// later attempt). What is made while warming is stored either way: the pass
// it was made for has yet to ask.
enum class MadeEntries : uint8_t { Stored, Aside };
void take_on_hit(std::initializer_list<std::string_view> names, MadeEntries made = MadeEntries::Stored);
// Every cache keeps its entries again, and lets those it kept aside go.
void keep_on_hit();

// While alive, the caches that take their entries (see `take_on_hit`) keep
// what the calling thread finds and makes, as caches that do not take: for
// work the caller has seen asked for again already, and will likely see asked
// for again before it is done (a block laid out once more, then again, as the
// footnote entries of its page move). Such entries stay in their caches after
// the scope, as any stored entry does, until they are dropped.
class KeepingHits {
 public:
  KeepingHits() noexcept;
  ~KeepingHits();
  KeepingHits(const KeepingHits&) = delete;
  KeepingHits& operator=(const KeepingHits&) = delete;

 private:
  bool outer_;
};
// Whether this thread is inside a `KeepingHits` scope.
bool keeping_hits() noexcept;

// The recorded immutable calls of one tracked input within one memoised call.
// A call already recorded (same call hash) is not recorded twice.
template <class Call>
class ImmutableConstraint {
 public:
  struct Record {
    Call call;
    u128 call_hash;
    u128 answer;
  };

  void push(Call call, u128 answer) {
    u128 h = hash::hash128(call);
    std::lock_guard guard(lock_);
    if (fresh(h)) records_.push_back(Record{std::move(call), h, answer});
  }
  void extend(const ImmutableConstraint& other) {
    if (&other == this) return;
    std::lock_guard guard(lock_);
    for (const Record& r : other.records_) {
      if (fresh(r.call_hash)) records_.push_back(r);
    }
  }
  // The same for the records a stored entry kept.
  template <bool kShared>
  void extend(const detail::Frozen<Record, kShared>& stored) {
    std::lock_guard guard(lock_);
    for (const Record& r : stored) {
      if (fresh(r.call_hash)) records_.push_back(r);
    }
  }
  // The records so far, as a stored entry keeps them, and none left here.
  // Lists of calls whose answers index entries differ from entry to entry;
  // the others are shared with every list alive that holds the same records.
  using Stored = detail::Frozen<Record, !requires { requires Call::kIndexes; }>;
  Stored take() {
    std::lock_guard guard(lock_);
    seen_.reset();
    auto list = Stored::take(std::move(records_));  // leaves it empty
    if constexpr (requires { requires Call::kIndexes; }) {
      return list;
    } else {
      if (list.empty()) return list;
      hash::StableHasher h;
      h.write_u64(list.size());
      for (const Record& r : list) {
        h.write_u128(r.call_hash);
        h.write_u128(r.answer);
      }
      return Stored::intern(std::move(list), h.finish128(),
                                            [](const Record* a, const Record* b, size_t n) {
                                              for (size_t i = 0; i < n; ++i) {
                                                if (a[i].call_hash != b[i].call_hash || a[i].answer != b[i].answer)
                                                  return false;
                                              }
                                              return true;
                                            });
    }
  }
  // Whether every call replays to its recorded answer on `value`. Only called
  // on constraints that no longer change.
  template <class T>
  bool validate(const T& value) const {
    return detail::replays_alike(records_.data(), records_.data() + records_.size(), value);
  }
  // Whether a call that `select` picks replays to another answer on `value`:
  // then `validate` fails on any value that answers those calls alike.
  template <class Select, class T>
  bool some_differ(Select select, const T& value) const {
    std::lock_guard guard(lock_);
    for (const Record& r : records_) {
      if (select(r.call) && r.call.replay(value) != r.answer) return true;
    }
    return false;
  }
  size_t size() const {
    std::lock_guard guard(lock_);
    return records_.size();
  }
  std::vector<Record> records() const {
    std::lock_guard guard(lock_);
    return records_;
  }

 private:
  // Whether `h` is a call not yet recorded. Most constraints hold a few
  // calls, which a scan tells apart; a set is made once there are more.
  static constexpr size_t kScanned = 16;
  bool fresh(u128 h) {
    if (!seen_) {
      for (const Record& r : records_) {
        if (r.call_hash == h) return false;
      }
      if (records_.size() + 1 < kScanned) return true;
      seen_ = std::make_unique<std::unordered_set<u128, U128Hash>>();
      for (const Record& r : records_) seen_->insert(r.call_hash);
    }
    return seen_->insert(h).second;
  }

  std::vector<Record> records_;
  std::unique_ptr<std::unordered_set<u128, U128Hash>> seen_;
  mutable detail::SpinLock lock_;
};

// The recorded mutations of one mutable tracked input, in order. The calls
// an inner memoised call made reach the constraints of every call around it:
// a stored entry keeps its calls as runs, and an outer constraint extended
// with them keeps the runs themselves, not copies of their calls.
template <class Call>
class MutableConstraint {
 public:
  using Run = detail::Frozen<Call>;
  using Stored = detail::Frozen<Run>;

  void push(Call call) {
    std::lock_guard guard(lock_);
    calls_.push_back(std::move(call));
  }
  void extend(const MutableConstraint& other) {
    if (&other == this) return;
    std::vector<Call> copy = other.calls();
    std::lock_guard guard(lock_);
    for (Call& c : copy) calls_.push_back(std::move(c));
  }
  // The same for the calls a stored entry kept.
  void extend(const Stored& stored) {
    if (stored.empty()) return;
    std::lock_guard guard(lock_);
    close();
    if constexpr (kIdempotent) {
      // A run held already would only be applied again. Without this, a
      // layout replayed within layouts replayed in turn would hold its runs
      // as often as the product of the replays.
      for (const Run& run : stored) {
        if (held_.insert(run.begin()).second) runs_.push_back(run);
      }
    } else {
      runs_.insert(runs_.end(), stored.begin(), stored.end());
    }
  }
  std::vector<Call> calls() const {
    std::lock_guard guard(lock_);
    std::vector<Call> out;
    for (const Run& run : runs_) out.insert(out.end(), run.begin(), run.end());
    out.insert(out.end(), calls_.begin(), calls_.end());
    return out;
  }
  size_t size() const {
    std::lock_guard guard(lock_);
    size_t n = calls_.size();
    for (const Run& run : runs_) n += run.size();
    return n;
  }
  // The calls so far, as a stored entry keeps them, and none left here.
  Stored take() {
    std::lock_guard guard(lock_);
    close();
    held_.clear();
    return Stored::take(std::move(runs_));  // leaves it empty
  }

 private:
  static constexpr bool kIdempotent = requires { requires Call::kIdempotent; };

  // The calls pushed since the last run become one.
  void close() {
    if (!calls_.empty()) runs_.push_back(Run::take(std::move(calls_)));
  }

  std::vector<Run> runs_;    // in order, before
  std::vector<Call> calls_;  // the calls pushed since
  // The runs in `runs_` (which keeps them alive), for calls that are
  // idempotent.
  std::unordered_set<const Call*> held_;
  mutable detail::SpinLock lock_;
};

// A read-only tracked reference. Made from a plain reference it records
// nothing; inside a memoised call it records into that call's constraint.
template <class T>
class Tracked {
 public:
  using Constraint = ImmutableConstraint<CallOf<T>>;

  Tracked(const T& value) noexcept : value_(&value) {}  // NOLINT: untracked use reads naturally
  Tracked(const T& value, Constraint* constraint) noexcept : value_(&value), constraint_(constraint) {}

  // The wrapped object, for the type's tracked surface only: reading it
  // directly bypasses recording.
  const T& untracked() const noexcept { return *value_; }
  Constraint* constraint() const noexcept { return constraint_; }
  bool is_recording() const noexcept { return constraint_ != nullptr; }

  // Records `call` with the hash of `answer` and passes the answer through.
  template <class A>
  const A& record(CallOf<T> call, const A& answer) const {
    if (constraint_) constraint_->push(std::move(call), hash::hash128(answer));
    return answer;
  }
  // Records `call` with an already computed answer hash.
  void record_hash(CallOf<T> call, u128 answer) const {
    if (constraint_) constraint_->push(std::move(call), answer);
  }

 private:
  const T* value_;
  Constraint* constraint_ = nullptr;
};

// A mutable tracked reference (the sink): mutations go through `apply`, which
// performs them and records a copy for replay.
template <class T>
class TrackedMut {
 public:
  using Constraint = MutableConstraint<CallOf<T>>;

  TrackedMut(T& value) noexcept : value_(&value) {}  // NOLINT
  TrackedMut(T& value, Constraint* constraint) noexcept : value_(&value), constraint_(constraint) {}

  const T& untracked() const noexcept { return *value_; }
  T& untracked_mut() const noexcept { return *value_; }
  Constraint* constraint() const noexcept { return constraint_; }
  bool is_recording() const noexcept { return constraint_ != nullptr; }

  void apply(const CallOf<T>& call) const {
    call.apply(*value_);
    if (constraint_) constraint_->push(call);
  }

 private:
  T* value_;
  Constraint* constraint_ = nullptr;
};

namespace detail {

template <class A>
struct ArgKind {
  static constexpr int kind = 0;  // plain, hashed
  struct Slot {
    Slot take() { return {}; }
  };
  using Stored = Slot;
  static constexpr bool indexes = false;
};
template <class T>
struct ArgKind<Tracked<T>> {
  static constexpr int kind = 1;
  using Slot = typename Tracked<T>::Constraint;
  using Stored = typename Slot::Stored;
  // Whether this input's answers index a cache's entries (see the top).
  static constexpr bool indexes = requires { requires CallOf<T>::kIndexes; };
};
template <class T>
struct ArgKind<TrackedMut<T>> {
  static constexpr int kind = 2;
  using Slot = typename TrackedMut<T>::Constraint;
  using Stored = typename Slot::Stored;
  static constexpr bool indexes = false;
};
template <class A>
using Kind = ArgKind<std::remove_cvref_t<A>>;

// Entries dropped by an eviction, freed after every cache's lock is released.
using Dropped = std::vector<std::shared_ptr<const void>>;

class CacheBase {
 public:
  virtual void evict(size_t max_age, Dropped& dropped) = 0;
  // Starts or stops taking entries on a hit (see `take_on_hit`); stopping
  // hands the entries kept aside to `dropped`.
  virtual void set_taking(bool on, MadeEntries made, Dropped& dropped) = 0;
  // Moves the cache's records that nobody else holds and that are worth
  // moving (`heap::worth_moving`), or all of them, into the heap's current
  // arena (see `heap::compaction_due`).
  virtual void compact(bool everything) = 0;
  virtual const char* name() const noexcept = 0;
  // The entries the cache holds now.
  virtual size_t entries_kept() const = 0;
  virtual ~CacheBase() = default;
};
void register_cache(CacheBase* cache);
// Where the records' heap asks for it, has every cache move the records
// worth moving into the other arena; or, for tests, all records nobody else
// holds, now. A caller that finds another thread at it goes on.
void compact_caches(bool everything = false);
// Unregisters a cache that is being destroyed and keeps what it held for the
// rest of the process: caches are statics, destroyed at exit, and a cached
// value may hold state of a library whose own statics were made after the
// cache and are destroyed before it.
void unregister_cache(CacheBase* cache, std::shared_ptr<const void> held);

}  // namespace detail

template <class R, class... Args>
class Cache final : public detail::CacheBase {
  static_assert(!std::is_void_v<R> && !std::is_reference_v<R>,
                "a memoised function returns a value; the cache hands out copies of it");

 public:
  explicit Cache(const char* name, WhileWarming warming = WhileWarming::Store)
      : name_(name), skip_warming_(warming == WhileWarming::Skip) {
    detail::register_cache(this);
  }
  ~Cache() override {
    std::shared_ptr<const void> held;
    {
      std::unique_lock guard(lock_);
      held = std::make_shared<std::pair<Table, std::vector<Aside>>>(std::move(entries_), std::move(aside_));
    }
    // Outside this cache's lock: evictions take the registry's lock first.
    detail::unregister_cache(this, std::move(held));
  }
  Cache(const Cache&) = delete;
  Cache& operator=(const Cache&) = delete;

  // Calls `f(args...)` through the cache.
  template <class F>
  R call(F&& f, Args... args) {
    if (!enabled()) return std::invoke(std::forward<F>(f), std::forward<Args>(args)...);
    // Here no lock of any cache is held by this call.
    if (heap::compaction_due()) detail::compact_caches();

    u128 key = key_of(args...);
    std::vector<std::shared_ptr<Entry>> candidates;
    bool indexed = false;
    {
      std::shared_lock guard(lock_);
      auto it = entries_.find(Key(key));
      const Bucket* bucket = it != entries_.end() ? &it->second : nullptr;
      indexed = (bucket && bucket->indexed()) || aside_indexed(Key(key));
      if (!indexed) gather(bucket, Key(key), std::nullopt, candidates);
    }
    // The index's call is made only where an entry of this key made it (the
    // function's run would make it too), and outside the lock: a replay may
    // itself go through memoised functions.
    if (indexed) {
      std::optional<u128> probe = probe_of(args...);
      std::shared_lock guard(lock_);
      auto it = entries_.find(Key(key));
      gather(it != entries_.end() ? &it->second : nullptr, Key(key), probe, candidates);
    }
    // Answers replayed while checking one candidate serve the next: the
    // candidates of one key mostly record the same calls.
    Answers answers;
    bool share = candidates.size() > 1;
    for (const auto& entry : candidates) {
      if (valid(*entry, share ? &answers : nullptr, args...)) {
        entry->age.store(0, std::memory_order_relaxed);
        hits_.fetch_add(1, std::memory_order_relaxed);
        replay(*entry, args...);
        if (taking_.load(std::memory_order_relaxed) && !keeping_hits()) take(Key(key), entry);
        return entry->output;
      }
    }

    Recording recording;
    R output = run(std::forward<F>(f), recording, std::index_sequence_for<Args...>(), args...);
    Constraints stored = take(recording, std::index_sequence_for<Args...>());
    propagate(stored, args...);
    misses_.fetch_add(1, std::memory_order_relaxed);
    detail::count_miss_on_this_thread();
    if (skip_warming_ && warming()) return output;
    auto entry = std::allocate_shared<Entry>(heap::Allocator<Entry>{}, std::move(output));
    entry->constraints = keep(stored, *entry, std::index_sequence_for<Args...>());
    std::shared_ptr<Entry> gone;  // freed after the lock
    {
      std::unique_lock guard(lock_);
      entry->seq = next_seq_++;
      // What is made ahead of time is stored for the pass it was made for.
      bool taking = taking_.load(std::memory_order_relaxed) && !keeping_hits();
      if (taking && made_aside_.load(std::memory_order_relaxed) && !warming()) {
        if (auto it = entries_.find(Key(key)); it != entries_.end()) {
          for (const auto& failed : candidates) it->second.remove(failed.get());
          if (it->second.empty()) entries_.erase(it);
        }
        gone = keep_aside(Key(key), entry);
        return entry->output;
      }
      Bucket& bucket = entries_[Key(key)];
      // The candidates are freed with `candidates`, after the lock.
      if (taking) {
        for (const auto& failed : candidates) bucket.remove(failed.get());
      }
      bucket.add(entry);
    }
    return entry->output;
  }

  void evict(size_t max_age, detail::Dropped& dropped) override {
    std::unique_lock guard(lock_);
    if (max_age == 0) {
      for (Aside& a : aside_) dropped.push_back(std::move(a.entry));
      aside_.clear();
      // Everything goes: the entries and the table itself are freed with the
      // rest of the dropped entries, not under this lock.
      for (auto& [key, bucket] : entries_) bucket.take_all(dropped);
      dropped.push_back(std::make_shared<Table>(std::move(entries_)));
      entries_ = Table();
      return;
    }
    for (auto it = entries_.begin(); it != entries_.end();) {
      it->second.evict(max_age, dropped);
      it = it->second.empty() ? entries_.erase(it) : std::next(it);
    }
  }

  void set_taking(bool on, MadeEntries made, detail::Dropped& dropped) override {
    std::unique_lock guard(lock_);
    taking_.store(on, std::memory_order_relaxed);
    made_aside_.store(on && made == MadeEntries::Aside, std::memory_order_relaxed);
    if (on) return;
    for (Aside& a : aside_) dropped.push_back(std::move(a.entry));
    aside_.clear();
  }

  void compact(bool everything) override {
    std::unique_lock guard(lock_);
    std::vector<Key> moving;  // the keys whose table nodes move
    for (auto& [key, bucket] : entries_) {
      bucket.renew(everything);
      if (everything || heap::worth_moving(&key)) moving.push_back(key);
    }
    for (const Key& key : moving) {
      auto node = entries_.extract(key);
      entries_.emplace(node.key(), std::move(node.mapped()));
    }
    // A table that held far more keys than it does now gives its buckets back.
    if (entries_.bucket_count() > 8 * (entries_.size() + 64)) entries_.rehash(0);
    for (Aside& a : aside_) renew(a.entry, everything);
  }

  // The entries held, whether in the table or kept aside.
  size_t size() const {
    std::shared_lock guard(lock_);
    size_t n = aside_.size();
    for (const auto& [key, bucket] : entries_) n += bucket.size();
    return n;
  }
  size_t hits() const noexcept { return hits_.load(std::memory_order_relaxed); }
  size_t misses() const noexcept { return misses_.load(std::memory_order_relaxed); }
  const char* name() const noexcept override { return name_; }
  size_t entries_kept() const override { return size(); }

 private:
  // The first tracked argument whose answers index the entries, if any.
  static constexpr size_t kIndexed = [] {
    constexpr bool flags[] = {detail::Kind<Args>::indexes..., false};
    for (size_t i = 0; i < sizeof...(Args); ++i) {
      if (flags[i]) return i;
    }
    return sizeof...(Args);
  }();

  // The constraints of a call being run, recorded into by it.
  using Recording = std::tuple<typename detail::Kind<Args>::Slot...>;
  // What an entry keeps of them.
  using Constraints = std::tuple<typename detail::Kind<Args>::Stored...>;
  // An entry does not keep the index's constraint: it holds the one call at
  // most, whose answer is the entry's probe.
  struct Probed {};
  template <size_t I>
  using KeptAt = std::conditional_t<I == kIndexed, Probed, std::tuple_element_t<I, Constraints>>;
  template <class Seq>
  struct KeptOf;
  template <size_t... I>
  struct KeptOf<std::index_sequence<I...>> {
    using type = std::tuple<KeptAt<I>...>;
  };
  using Kept = typename KeptOf<std::index_sequence_for<Args...>>::type;
  // The answer of the index's call, kept as two words (a 128-bit member
  // would align the entry to 16 bytes); nothing in the entries of a cache
  // without an index.
  struct ProbeWords {
    uint64_t probe_lo = 0;
    uint64_t probe_hi = 0;
    u128 probe() const noexcept { return (u128(probe_hi) << 64) | probe_lo; }
  };
  struct NoProbe {
    u128 probe() const noexcept { return 0; }
  };
  // A long render stores hundreds of thousands of entries, most of them the
  // only one of their key: an entry holds its output and lists, and little
  // else.
  struct Entry : std::conditional_t<(kIndexed < sizeof...(Args)), ProbeWords, NoProbe> {
    explicit Entry(R&& o) : output(std::move(o)) {}
    Kept constraints;
    R output;
    uint64_t seq = 0;  // order of storing: candidates are checked in it
    std::atomic<uint32_t> age{0};
    bool has_probe = false;  // whether the entry made the index's call

    void set_probe(u128 answer) noexcept {
      this->probe_lo = low64(answer);
      this->probe_hi = high64(answer);
      has_probe = true;
    }
  };

  // Makes the entry anew, in the heap's current arena, where the caller's
  // handle is its only one and the entry is worth moving (or `everything`).
  // Under the cache's exclusive lock a handle can only be copied from one a
  // caller already has, so no caller finds the entry it holds replaced. The
  // entry is copied, not moved from: a caller that has just let its handle
  // go may still have been reading it, and only the handle's own count
  // orders that reading before the old entry is freed.
  static void renew(std::shared_ptr<Entry>& e, bool everything) {
    if (!e || e.use_count() != 1 || !(everything || heap::worth_moving(e.get()))) return;
    auto made = std::allocate_shared<Entry>(heap::Allocator<Entry>{}, R(e->output));
    made->constraints = e->constraints;
    made->seq = e->seq;
    made->age.store(e->age.load(std::memory_order_relaxed), std::memory_order_relaxed);
    if constexpr (kIndexed < sizeof...(Args)) {
      if (e->has_probe) made->set_probe(e->probe());
    }
    e = std::move(made);
  }

  // The entries of one key, in the order they were stored. Most keys hold
  // one entry, kept in the bucket itself; a key with more has them in a list.
  // A key with many entries that made the index's call (a page footer's) has
  // them indexed by its answer, and keeps in the list only those that never
  // made it; a few are sorted out by a scan of their probes.
  class Bucket {
   public:
    void add(std::shared_ptr<Entry> e) {
      if (!many_ && !one_) {
        one_ = std::move(e);
        return;
      }
      if (!many_) {
        many_ = std::make_unique<Many>();
        many_->add(std::move(one_));
      }
      many_->add(std::move(e));
    }
    // The entries that may match a caller whose index call answers `probe`,
    // in the order they were stored.
    void candidates(const std::optional<u128>& probe, std::vector<std::shared_ptr<Entry>>& out) const {
      out.clear();
      if (many_) {
        many_->candidates(probe, out);
      } else if (one_ && (!one_->has_probe || (probe && one_->probe() == *probe))) {
        out.push_back(one_);
      }
    }
    void evict(size_t max_age, detail::Dropped& dropped) {
      if (many_) {
        many_->evict(max_age, dropped);
      } else if (one_ && old(*one_, max_age)) {
        dropped.push_back(std::move(one_));
      }
    }
    void take_all(detail::Dropped& dropped) {
      if (one_) dropped.push_back(std::move(one_));
      if (many_) many_->take_all(dropped);
    }
    // Takes `e` out, if it is here.
    bool remove(const Entry* e) {
      if (many_) return many_->remove(e);
      if (one_.get() != e) return false;
      one_.reset();
      return true;
    }
    size_t size() const noexcept { return many_ ? many_->size_ : one_ ? 1 : 0; }
    bool empty() const noexcept { return size() == 0; }
    // Whether an entry made the index's call: a lookup then makes it too.
    bool indexed() const noexcept { return many_ ? many_->probed_ != 0 : one_ && one_->has_probe; }
    // Makes every entry anew that only this bucket holds (see `compact`).
    void renew(bool everything) {
      if (one_) Cache::renew(one_, everything);
      if (!many_) return;
      for (auto& e : many_->list_) Cache::renew(e, everything);
      if (!many_->by_answer_) return;
      for (auto& [answer, list] : *many_->by_answer_) {
        for (auto& e : list) Cache::renew(e, everything);
      }
    }

   private:
    // Ages the entry by one: whether it is now older than `max_age`.
    static bool old(Entry& e, size_t max_age) {
      return e.age.fetch_add(1, std::memory_order_relaxed) + size_t(1) > max_age;
    }

    struct Many {
      void add(std::shared_ptr<Entry> e) {
        ++size_;
        if (!e->has_probe) {
          list_.push_back(std::move(e));
          return;
        }
        ++probed_;
        if (by_answer_) {
          (*by_answer_)[e->probe()].push_back(std::move(e));
          return;
        }
        list_.push_back(std::move(e));
        if (probed_ > kScanned) {
          by_answer_ = std::make_unique<ByAnswer>();
          std::erase_if(list_, [&](std::shared_ptr<Entry>& x) {
            if (!x->has_probe) return false;
            (*by_answer_)[x->probe()].push_back(std::move(x));
            return true;
          });
        }
      }
      void candidates(const std::optional<u128>& probe, std::vector<std::shared_ptr<Entry>>& out) const {
        if (!by_answer_) {
          for (const auto& e : list_) {
            if (!e->has_probe || (probe && e->probe() == *probe)) out.push_back(e);
          }
          return;
        }
        out = list_;
        if (probe) {
          if (auto it = by_answer_->find(*probe); it != by_answer_->end()) {
            out.insert(out.end(), it->second.begin(), it->second.end());
            if (!list_.empty())
              std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a->seq < b->seq; });
          }
        }
      }
      void evict(size_t max_age, detail::Dropped& dropped) {
        auto drop = [&](std::shared_ptr<Entry>& e) {
          if (!old(*e, max_age)) return false;
          if (e->has_probe) --probed_;
          dropped.push_back(std::move(e));
          --size_;
          return true;
        };
        std::erase_if(list_, drop);
        if (!by_answer_) return;
        for (auto it = by_answer_->begin(); it != by_answer_->end();) {
          std::erase_if(it->second, drop);
          it = it->second.empty() ? by_answer_->erase(it) : std::next(it);
        }
        if (by_answer_->empty()) by_answer_.reset();
      }
      bool remove(const Entry* e) {
        std::vector<std::shared_ptr<Entry>>* list = &list_;
        typename ByAnswer::iterator at;
        if (by_answer_ && e->has_probe) {
          at = by_answer_->find(e->probe());
          if (at == by_answer_->end()) return false;
          list = &at->second;
        }
        auto it = std::find_if(list->begin(), list->end(), [&](const auto& x) { return x.get() == e; });
        if (it == list->end()) return false;
        list->erase(it);
        --size_;
        if (e->has_probe) --probed_;
        if (list != &list_ && list->empty()) {
          by_answer_->erase(at);
          if (by_answer_->empty()) by_answer_.reset();
        }
        return true;
      }
      void take_all(detail::Dropped& dropped) {
        for (auto& e : list_) dropped.push_back(std::move(e));
        if (by_answer_) {
          for (auto& [answer, list] : *by_answer_) {
            for (auto& e : list) dropped.push_back(std::move(e));
          }
        }
      }

      static constexpr size_t kScanned = 8;
      using ByAnswer = std::unordered_map<u128, std::vector<std::shared_ptr<Entry>>, U128Hash>;
      std::vector<std::shared_ptr<Entry>> list_;
      std::unique_ptr<ByAnswer> by_answer_;
      uint32_t size_ = 0;
      uint32_t probed_ = 0;
    };

    std::shared_ptr<Entry> one_;  // the only entry, while there is one at most
    std::unique_ptr<Many> many_;  // all of them, once there were two
  };
  // The key as two words: a 128-bit key would align every node of the table
  // to 16 bytes.
  struct Key {
    uint64_t lo;
    uint64_t hi;
    explicit Key(u128 k) noexcept : lo(low64(k)), hi(high64(k)) {}
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const noexcept { return size_t(k.lo ^ k.hi); }  // as `U128Hash`
  };
  // Entries and table nodes live in the records' heap (memo_heap.hpp).
  using Table = std::unordered_map<Key, Bucket, KeyHash, std::equal_to<Key>,
                                   heap::Allocator<std::pair<const Key, Bucket>>>;

  // The caller's answer to the index's call.
  static std::optional<u128> probe_of(const std::remove_reference_t<Args>&... args) {
    if constexpr (kIndexed == sizeof...(Args)) {
      return std::nullopt;
    } else {
      const auto& arg = std::get<kIndexed>(std::forward_as_tuple(args...));
      using Call = CallOf<std::remove_cvref_t<decltype(arg.untracked())>>;
      return Call{}.replay(arg.untracked());
    }
  }
  // The answer an entry recorded for the index's call: the index's type has
  // one call, so it is the constraint's only record.
  template <size_t... I>
  static Kept keep(Constraints& stored, Entry& e, std::index_sequence<I...>) {
    return Kept(keep_one<I>(stored, e)...);
  }
  template <size_t I>
  static KeptAt<I> keep_one(Constraints& stored, Entry& e) {
    if constexpr (I == kIndexed) {
      const auto& list = std::get<I>(stored);
      if (!list.empty()) e.set_probe(list.begin()->answer);
      return {};
    } else {
      return std::move(std::get<I>(stored));
    }
  }
  // The index's call, and its hash as a constraint records it.
  template <size_t I>
  using IndexCall = CallOf<std::remove_cvref_t<decltype(std::declval<std::tuple_element_t<I, std::tuple<Args...>>>().untracked())>>;
  template <size_t I>
  static u128 index_call_hash() {
    static const u128 h = hash::hash128(IndexCall<I>{});
    return h;
  }

  static u128 key_of(const std::remove_reference_t<Args>&... args) {
    hash::StableHasher h;
    (
        [&](const auto& a) {
          if constexpr (detail::Kind<decltype(a)>::kind == 0) hash::feed(h, a);
        }(args),
        ...);
    return h.finish128();
  }

  // One table of replayed answers per argument (unused for the others).
  using Answers = std::array<std::unordered_map<u128, u128, U128Hash>, sizeof...(Args)>;

  // The constraints with few records go first: a single differing answer
  // (the resolved location of a page's footer) rejects a candidate before
  // its long lists are replayed. The order changes no outcome, since every
  // constraint must hold and replaying has no effect on the inputs.
  static constexpr size_t kShortConstraint = 4;

  // `answers` is null when there is a single candidate: nothing to share.
  static bool valid(const Entry& e, Answers* answers, const std::remove_reference_t<Args>&... args) {
    return valid_at(e, answers, std::index_sequence_for<Args...>(), args...);
  }
  template <size_t... I>
  static bool valid_at(const Entry& e, Answers* answers, std::index_sequence<I...>,
                       const std::remove_reference_t<Args>&... args) {
    return (valid_slot<true, I>(e, answers ? &(*answers)[I] : nullptr, args) && ...) &&
           (valid_slot<false, I>(e, answers ? &(*answers)[I] : nullptr, args) && ...);
  }
  template <bool Short, size_t I, class A>
  static bool valid_slot(const Entry& e, std::unordered_map<u128, u128, U128Hash>* answers, const A& arg) {
    if constexpr (I == kIndexed) {
      // Its one call at most is among the short constraints.
      if (!Short || !e.has_probe) return true;
      if (!answers) return IndexCall<I>{}.replay(arg.untracked()) == e.probe();
      auto [it, fresh] = answers->try_emplace(index_call_hash<I>(), 0);
      if (fresh) it->second = IndexCall<I>{}.replay(arg.untracked());
      return it->second == e.probe();
    } else {
      return valid_one<Short>(std::get<I>(e.constraints), answers, arg);
    }
  }
  template <bool Short, class Stored, class A>
  static bool valid_one(const Stored& list, std::unordered_map<u128, u128, U128Hash>* answers, const A& arg) {
    if constexpr (detail::Kind<A>::kind == 1) {
      if ((list.size() <= kShortConstraint) != Short) return true;
      return answers ? detail::replays_alike(list.begin(), list.end(), arg.untracked(), *answers)
                     : detail::replays_alike(list.begin(), list.end(), arg.untracked());
    } else {
      return true;
    }
  }

  template <class F, size_t... I>
  static R run(F&& f, Recording& recording, std::index_sequence<I...>, Args&... args) {
    return std::invoke(std::forward<F>(f), with_slot<Args>(args, std::get<I>(recording))...);
  }
  // The argument to pass into the function: plain arguments as given, tracked
  // ones re-wrapped around the same object with the entry's fresh constraint.
  template <class A, class Slot>
  static decltype(auto) with_slot(std::remove_reference_t<A>& arg, Slot& slot) {
    using D = std::remove_cvref_t<A>;
    if constexpr (detail::Kind<A>::kind == 1) {
      return D(arg.untracked(), &slot);
    } else if constexpr (detail::Kind<A>::kind == 2) {
      return D(arg.untracked_mut(), &slot);
    } else {
      return std::forward<A>(arg);
    }
  }

  // What the entry keeps of what the run recorded.
  template <size_t... I>
  static Constraints take(Recording& recording, std::index_sequence<I...>) {
    return Constraints(std::get<I>(recording).take()...);
  }

  // After a miss: the caller's constraints learn what the function recorded
  // (its mutations already reached the caller's object).
  static void propagate(const Constraints& stored, const std::remove_reference_t<Args>&... args) {
    propagate_at(stored, std::index_sequence_for<Args...>(), args...);
  }
  template <size_t... I>
  static void propagate_at(const Constraints& stored, std::index_sequence<I...>,
                           const std::remove_reference_t<Args>&... args) {
    (propagate_one(std::get<I>(stored), args), ...);
  }
  template <class Stored, class A>
  static void propagate_one(const Stored& list, const A& arg) {
    if constexpr (detail::Kind<A>::kind != 0) {
      if (auto* outer = arg.constraint()) outer->extend(list);
    }
  }

  // After a hit: re-apply recorded mutations (recording them in the caller's
  // constraint, if any) and hand the immutable calls to the caller.
  static void replay(const Entry& e, const std::remove_reference_t<Args>&... args) {
    replay_at(e, std::index_sequence_for<Args...>(), args...);
  }
  template <size_t... I>
  static void replay_at(const Entry& e, std::index_sequence<I...>, const std::remove_reference_t<Args>&... args) {
    (replay_slot<I>(e, args), ...);
  }
  template <size_t I, class A>
  static void replay_slot(const Entry& e, const A& arg) {
    if constexpr (I == kIndexed) {
      if (auto* outer = arg.constraint(); outer && e.has_probe) outer->push(IndexCall<I>{}, e.probe());
    } else {
      replay_one(std::get<I>(e.constraints), arg);
    }
  }
  template <class Stored, class A>
  static void replay_one(const Stored& list, const A& arg) {
    if constexpr (detail::Kind<A>::kind == 1) {
      if (auto* outer = arg.constraint()) outer->extend(list);
    } else if constexpr (detail::Kind<A>::kind == 2) {
      // As `arg.apply` would, call by call, but the caller's constraint
      // keeps the entry's runs.
      for (const auto& run : list) {
        for (const auto& call : run) call.apply(arg.untracked_mut());
      }
      if (auto* outer = arg.constraint()) outer->extend(list);
    }
  }

  // The candidates of `key` in its bucket, if any, and among the entries
  // kept aside, in the order they were stored.
  void gather(const Bucket* bucket, const Key& key, const std::optional<u128>& probe,
              std::vector<std::shared_ptr<Entry>>& out) const {
    out.clear();
    if (bucket) bucket->candidates(probe, out);
    size_t stored = out.size();
    for (const Aside& a : aside_) {
      if (a.key == key && (!a.entry->has_probe || (probe && a.entry->probe() == *probe))) out.push_back(a.entry);
    }
    if (stored != 0 && stored != out.size())
      std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a->seq < b->seq; });
  }
  // Whether an entry of `key` kept aside made the index's call.
  bool aside_indexed(const Key& key) const noexcept {
    for (const Aside& a : aside_) {
      if (a.key == key && a.entry->has_probe) return true;
    }
    return false;
  }
  // Takes a hit entry out of its bucket and keeps it aside as the one
  // answered last; the one answered longest ago leaves.
  void take(const Key& key, const std::shared_ptr<Entry>& entry) {
    std::shared_ptr<Entry> gone;  // freed after the lock
    std::unique_lock guard(lock_);
    auto at = std::find_if(aside_.begin(), aside_.end(), [&](const Aside& a) { return a.entry == entry; });
    if (at != aside_.end()) {
      std::rotate(at, at + 1, aside_.end());
      return;
    }
    auto it = entries_.find(key);
    if (it == entries_.end() || !it->second.remove(entry.get())) return;  // another caller took it
    if (it->second.empty()) entries_.erase(it);
    gone = keep_aside(key, entry);
  }
  // Keeps an entry aside as the one answered last, under the lock; hands back
  // the one answered longest ago when it leaves, to be freed after the lock.
  std::shared_ptr<Entry> keep_aside(const Key& key, std::shared_ptr<Entry> entry) {
    std::shared_ptr<Entry> gone;
    if (aside_.size() == kKeptAside) {
      gone = std::move(aside_.front().entry);
      aside_.erase(aside_.begin());
    }
    aside_.push_back(Aside{key, std::move(entry)});
    return gone;
  }

  // An entry taken on a hit, kept for a caller asking its key again soon.
  struct Aside {
    Key key;
    std::shared_ptr<Entry> entry;
  };

  // A few dozen: a block laid out again as its page breaks is asked for
  // within a few other blocks.
  static constexpr size_t kKeptAside = 32;

  const char* name_;
  bool skip_warming_;
  std::atomic<bool> taking_{false};
  std::atomic<bool> made_aside_{false};  // a miss's entry is kept aside only
  mutable std::shared_mutex lock_;
  Table entries_;
  std::vector<Aside> aside_;  // the last answered last
  uint64_t next_seq_ = 0;
  std::atomic<size_t> hits_{0};
  std::atomic<size_t> misses_{0};
};

}  // namespace lanyx_utils::memo
