#include "lanyx_utils/memo.hpp"

#include <algorithm>

namespace lanyx_utils::memo {
namespace {

std::atomic<bool> g_enabled{true};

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

void evict(size_t max_age) {
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  for (detail::CacheBase* cache : r.caches) cache->evict(max_age);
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
