#include "lanyx_utils/memo.hpp"

#include <algorithm>
#include <thread>

namespace lanyx_utils::memo {
namespace {

std::atomic<bool> g_enabled{true};
thread_local bool t_warming = false;

struct Registry {
  std::mutex lock;
  std::vector<detail::CacheBase*> caches;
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
Warming::Warming() noexcept : outer_(t_warming) { t_warming = true; }
Warming::~Warming() { t_warming = outer_; }

void evict(size_t max_age) {
  detail::Dropped dropped;
  {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    for (detail::CacheBase* cache : r.caches) cache->evict(max_age, dropped);
  }
  // A render leaves millions of small layout objects behind; freeing them
  // one thread at a time took longer than laying out the footers. Entries
  // share parts only through atomic counts, so slices free independently.
  constexpr size_t kSlice = 4096;
  size_t threads = std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()),
                                    (dropped.size() + kSlice - 1) / kSlice);
  if (threads <= 1) return;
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
}

namespace detail {

void register_cache(CacheBase* cache) {
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  r.caches.push_back(cache);
}

void unregister_cache(CacheBase* cache) {
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  std::erase(r.caches, cache);
}

}  // namespace detail
}  // namespace lanyx_utils::memo
