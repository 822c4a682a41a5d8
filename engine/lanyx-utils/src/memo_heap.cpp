#include "lanyx_utils/memo_heap.hpp"

#include <atomic>
#include <cstdio>
#include <new>

// jemalloc's extended interface, when the program runs on it; null otherwise
// (a build under the sanitizers keeps their allocators).
extern "C" {
void* mallocx(size_t size, int flags) __attribute__((weak));
void sdallocx(void* block, size_t size, int flags) __attribute__((weak));
int mallctl(const char* name, void* old_value, size_t* old_size, void* new_value, size_t new_size)
    __attribute__((weak));
int mallctlnametomib(const char* name, size_t* mib, size_t* length) __attribute__((weak));
int mallctlbymib(const size_t* mib, size_t length, void* old_value, size_t* old_size, void* new_value,
                 size_t new_size) __attribute__((weak));
}

namespace lanyx_utils::memo::heap {
namespace {

// The flags as jemalloc's header spells them: an arena by its index, and no
// thread cache. A thread cache would keep freed records of every thread
// aside for reuse, holding their pages; the records are few beside what the
// caches hold, so the arena's lock costs little.
constexpr int arena_flag(unsigned arena) { return int((arena + 1) << 20); }
constexpr int kNoThreadCache = int((unsigned(-1) + 2) << 8);
// The flags that draw from an arena without the thread cache.
constexpr int uncached_flags(unsigned arena) { return arena_flag(arena) | kNoThreadCache; }
// jemalloc's MALLCTL_ARENAS_ALL: every arena at once.
constexpr unsigned kAllArenas = 4096;

// Hands the arena's free pages back to the system now ("arena.<i>.purge").
void purge(unsigned arena) noexcept {
  if (!mallctl) return;
  char name[32];
  std::snprintf(name, sizeof name, "arena.%u.purge", arena);
  (void)mallctl(name, nullptr, nullptr, nullptr, 0);
}

// A new arena's index; -1 when the program does not run on jemalloc or no
// arena can be made.
long new_arena() noexcept {
  if (!mallocx || !mallctl) return -1;
  unsigned arena = 0;
  size_t size = sizeof arena;
  if (mallctl("arenas.create", &arena, &size, nullptr, 0) != 0) return -1;
  return arena;
}

// The flags that draw from a new arena, without the thread cache; -1 when
// there is none.
int new_arena_flags() noexcept {
  long arena = new_arena();
  return arena < 0 ? -1 : uncached_flags(unsigned(arena));
}

// The records' two arenas, made on first use; flags -1 when there are none.
struct Arenas {
  int flags[2] = {-1, -1};
  unsigned index[2] = {0, 0};
};
const Arenas& arenas() noexcept {
  static const Arenas made = [] {
    Arenas a;
    if (!sdallocx) return a;
    for (int i = 0; i < 2; ++i) {
      long arena = new_arena();
      if (arena < 0) return Arenas{};
      a.index[i] = unsigned(arena);
      a.flags[i] = uncached_flags(a.index[i]);
    }
    return a;
  }();
  return made;
}

// Which of the two new records come from.
std::atomic<unsigned> g_generation{0};
unsigned current() noexcept { return g_generation.load(std::memory_order_relaxed) & 1; }
int flags() noexcept { return arenas().flags[current()]; }

// The bytes of the records alive, and the most alive at once since the
// caches last moved theirs: what went since then, the holes new records did
// not fill.
std::atomic<size_t> g_live{0};
std::atomic<size_t> g_most{0};
std::atomic<bool> g_due{false};
constexpr size_t kLeastGone = size_t(1) << 20;

// The flags of decoded data's text's arena, made on first use; -1 when there
// is none.
int text_flags() noexcept {
  static const int made = new_arena_flags();
  return made;
}

// Inside a scope, the text's arena's flags. Without the thread cache, which
// would hand back blocks of the thread's own arena.
thread_local int lasting_flags = -1;

}  // namespace

void* allocate(size_t bytes) {
  int f = flags();
  if (f < 0) return ::operator new(bytes);
  // jemalloc asks for a size of at least one byte.
  void* block = mallocx(bytes ? bytes : 1, f);
  if (!block) throw std::bad_alloc();
  size_t live = g_live.fetch_add(bytes, std::memory_order_relaxed) + bytes;
  // Racing updates may leave it a little short: it only times the moves.
  if (live > g_most.load(std::memory_order_relaxed)) g_most.store(live, std::memory_order_relaxed);
  return block;
}

void deallocate(void* block, size_t bytes) noexcept {
  if (!block) return;
  int f = flags();
  if (f < 0) return ::operator delete(block);
  // The block knows its arena: the flags only keep the thread cache out.
  sdallocx(block, bytes ? bytes : 1, f);
  size_t live = g_live.fetch_sub(bytes, std::memory_order_relaxed) - bytes;
  size_t most = g_most.load(std::memory_order_relaxed);
  if (most > live && most - live > kLeastGone + live / 4 && !g_due.load(std::memory_order_relaxed))
    g_due.store(true, std::memory_order_relaxed);
}

bool separate() noexcept { return flags() >= 0; }

bool compaction_due() noexcept { return g_due.load(std::memory_order_relaxed); }

void begin_generation() noexcept { g_generation.fetch_add(1, std::memory_order_relaxed); }

bool worth_moving(const void* block) noexcept {
  if (flags() < 0) return true;
  // The names resolved once; a lookup by name parses it every time.
  struct Mibs {
    size_t lookup[2], query[3];
    bool ok = false;
  };
  static const Mibs mibs = [] {
    Mibs m;
    size_t a = 2, q = 3;
    m.ok = mallctlnametomib && mallctlbymib && mallctlnametomib("arenas.lookup", m.lookup, &a) == 0 &&
           mallctlnametomib("experimental.utilization.query", m.query, &q) == 0 && a == 2 && q == 3;
    return m;
  }();
  if (!mibs.ok) return true;
  const void* at = block;
  unsigned arena = 0;
  size_t size = sizeof arena;
  if (mallctlbymib(mibs.lookup, 2, &arena, &size, &at, sizeof at) != 0) return false;
  if (arena == arenas().index[current()]) return false;  // it would only move within
  // What jemalloc tells of the block's slab: the address of the bin's
  // current slab, the slab's free and all regions, its size, and the same
  // counts for the whole bin.
  struct {
    void* slab_now;
    size_t free, regions, bytes, bin_free, bin_regions;
  } slab{};
  size = sizeof slab;
  if (mallctlbymib(mibs.query, 3, &slab, &size, &at, sizeof at) != 0 || size != sizeof slab) return false;
  return slab.regions > 1 && slab.free * 2 >= slab.regions;
}

void moved() noexcept {
  g_most.store(g_live.load(std::memory_order_relaxed), std::memory_order_relaxed);
  g_due.store(false, std::memory_order_relaxed);
  const Arenas& a = arenas();
  if (a.flags[0] >= 0) purge(a.index[current() ^ 1]);
}

void return_free_pages() noexcept { purge(kAllArenas); }

DecodedDataScope::DecodedDataScope() noexcept {
  int text = text_flags();
  outermost_ = text >= 0 && lasting_flags < 0;
  if (outermost_) lasting_flags = text;
}

DecodedDataScope::~DecodedDataScope() {
  if (outermost_) lasting_flags = -1;
}

void* allocate_lasting(size_t bytes) {
  if (lasting_flags < 0) return ::operator new(bytes);
  void* block = mallocx(bytes ? bytes : 1, lasting_flags);
  if (!block) throw std::bad_alloc();
  return block;
}

}  // namespace lanyx_utils::memo::heap
