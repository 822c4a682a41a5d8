#include "lanyx_utils/memo.hpp"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "lanyx_utils/cpus.hpp"
#include "lanyx_utils/memo_heap.hpp"

namespace lanyx_utils::memo {
namespace {

std::atomic<bool> g_enabled{true};
thread_local bool t_warming = false;
thread_local bool t_keeping_hits = false;

struct Registry {
  std::mutex lock;
  std::vector<detail::CacheBase*> caches;
  // The names of the caches that take their entries on a hit, also those
  // made later, and what they do with their misses' entries (see take_on_hit).
  std::vector<std::pair<std::string, MadeEntries>> taking;
  // What destroyed caches held, never freed (see unregister_cache).
  std::vector<std::shared_ptr<const void>> kept;
};

Registry& registry() {
  // Never destroyed: caches are function-local statics that unregister
  // during static destruction in any order.
  static Registry* r = new Registry;
  return *r;
}

}  // namespace

bool enabled() noexcept { return g_enabled.load(std::memory_order_relaxed); }
void set_enabled(bool on) noexcept { g_enabled.store(on, std::memory_order_relaxed); }

bool warming() noexcept { return t_warming; }

namespace {
thread_local size_t t_misses = 0;
}  // namespace
size_t misses_on_this_thread() noexcept { return t_misses; }
void detail::count_miss_on_this_thread() noexcept { ++t_misses; }
Warming::Warming() noexcept : outer_(t_warming) { t_warming = true; }
Warming::~Warming() { t_warming = outer_; }
bool keeping_hits() noexcept { return t_keeping_hits; }
KeepingHits::KeepingHits() noexcept : outer_(t_keeping_hits) { t_keeping_hits = true; }
KeepingHits::~KeepingHits() { t_keeping_hits = outer_; }

namespace {

// Entries share parts only through atomic counts, so slices free
// independently.
void free_dropped(detail::Dropped& dropped, size_t most_threads) {
  constexpr size_t kSlice = 4096;
  size_t threads = std::min(most_threads, (dropped.size() + kSlice - 1) / kSlice);
  if (threads <= 1) {
    dropped.clear();
    return;
  }
  std::vector<std::thread> pool;
  pool.reserve(threads - 1);
  size_t per = (dropped.size() + threads - 1) / threads;
  auto free_slice = [&](size_t t) {
    size_t end = std::min(dropped.size(), (t + 1) * per);
    for (size_t i = t * per; i < end; ++i) dropped[i].reset();
  };
  for (size_t t = 1; t < threads; ++t) pool.emplace_back(free_slice, t);
  free_slice(0);
  for (auto& th : pool) th.join();
  dropped.clear();
}

size_t cores() { return worker_count(); }

detail::Dropped collect_dropped(size_t max_age) {
  detail::Dropped dropped;
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  for (detail::CacheBase* cache : r.caches) cache->evict(max_age, dropped);
  return dropped;
}

bool named(std::initializer_list<std::string_view> names, const detail::CacheBase& cache) {
  return std::find(names.begin(), names.end(), std::string_view(cache.name())) != names.end();
}

detail::Dropped collect_named(std::initializer_list<std::string_view> names) {
  detail::Dropped dropped;
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  for (detail::CacheBase* cache : r.caches) {
    if (named(names, *cache)) cache->evict(0, dropped);
  }
  return dropped;
}

// The freeing of the last background eviction, if one runs.
struct Background {
  std::mutex lock;
  std::thread worker;
};
Background& background() {
  static Background* b = new Background;  // never destroyed, as the registry
  return *b;
}
void join_background() {
  Background& b = background();
  std::thread worker;
  {
    std::lock_guard guard(b.lock);
    worker = std::move(b.worker);
  }
  if (worker.joinable()) worker.join();
}

}  // namespace

size_t entries_kept() {
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  size_t n = 0;
  for (const detail::CacheBase* cache : r.caches) n += cache->entries_kept();
  return n;
}

void evict(size_t max_age) {
  join_background();
  detail::Dropped dropped = collect_dropped(max_age);
  // A render leaves millions of small layout objects behind; freeing them
  // one thread at a time took longer than laying out the footers.
  free_dropped(dropped, cores());
}

namespace {

void free_in_background(detail::Dropped dropped) {
  if (dropped.empty()) return;
  Background& b = background();
  // A freeing still running at exit would race with static destruction:
  // exit waits for it, before the statics made until now are destroyed.
  static std::once_flag at_exit;
  std::call_once(at_exit, [] { std::atexit(join_background); });
  std::lock_guard guard(b.lock);
  // Half the cores: the caller's own work runs on the rest meanwhile.
  b.worker = std::thread([d = std::move(dropped)]() mutable {
    free_dropped(d, std::max<size_t>(1, cores() / 2));
    heap::return_free_pages();
  });
}

}  // namespace

void evict_in_background(size_t max_age) {
  join_background();
  free_in_background(collect_dropped(max_age));
}

void evict_caches_in_background(std::initializer_list<std::string_view> names) {
  join_background();
  free_in_background(collect_named(names));
}

void wait_for_eviction() {
  join_background();
  // The caller needs the room now, and the freeing may have had nothing to
  // free: what was dropped beside the caches goes back too.
  heap::return_free_pages();
}

namespace {
// The registry's entry for a taking cache's name, or null.
std::pair<std::string, MadeEntries>* taking_entry(Registry& r, std::string_view name) {
  for (auto& t : r.taking) {
    if (t.first == name) return &t;
  }
  return nullptr;
}
}  // namespace

void take_on_hit(std::initializer_list<std::string_view> names, MadeEntries made) {
  detail::Dropped none;
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  for (std::string_view name : names) {
    if (auto* t = taking_entry(r, name))
      t->second = made;
    else
      r.taking.emplace_back(std::string(name), made);
  }
  for (detail::CacheBase* cache : r.caches) {
    if (named(names, *cache)) cache->set_taking(true, made, none);
  }
}

void keep_on_hit() {
  detail::Dropped dropped;  // freed once the registry's lock is released
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  r.taking.clear();
  for (detail::CacheBase* cache : r.caches) cache->set_taking(false, MadeEntries::Stored, dropped);
}

namespace detail {

void compact_caches(bool everything) {
  static std::mutex compacting;
  std::unique_lock busy(compacting, std::try_to_lock);
  if (!busy.owns_lock() || !(everything || heap::compaction_due())) return;
  // In the order evictions take the locks: the registry's, then each cache's.
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  heap::begin_generation();
  for (CacheBase* cache : r.caches) cache->compact(everything);
  heap::moved();
}

void register_cache(CacheBase* cache) {
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  r.caches.push_back(cache);
  if (const auto* t = taking_entry(r, cache->name())) {
    Dropped none;
    cache->set_taking(true, t->second, none);
  }
}

void unregister_cache(CacheBase* cache, std::shared_ptr<const void> held) {
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  std::erase(r.caches, cache);
  r.kept.push_back(std::move(held));
}

}  // namespace detail
}  // namespace lanyx_utils::memo
