#include "lanyx_utils/memo_heap.hpp"

#include <new>

// jemalloc's extended interface, when the program runs on it; null otherwise
// (a build under the sanitizers keeps their allocators).
extern "C" {
void* mallocx(size_t size, int flags) __attribute__((weak));
void sdallocx(void* block, size_t size, int flags) __attribute__((weak));
int mallctl(const char* name, void* old_value, size_t* old_size, void* new_value, size_t new_size)
    __attribute__((weak));
}

namespace lanyx_utils::memo::heap {
namespace {

// The flags as jemalloc's header spells them: an arena by its index, and no
// thread cache. A thread cache would keep freed records of every thread
// aside for reuse, holding their pages; the records are few beside what the
// caches hold, so the arena's lock costs little.
constexpr int arena_flag(unsigned arena) { return int((arena + 1) << 20); }
constexpr int kNoThreadCache = int((unsigned(-1) + 2) << 8);

// The flags that draw from a new arena, without the thread cache; -1 when
// the program does not run on jemalloc or no arena can be made.
int new_arena_flags() noexcept {
  if (!mallocx || !mallctl) return -1;
  unsigned arena = 0;
  size_t size = sizeof arena;
  if (mallctl("arenas.create", &arena, &size, nullptr, 0) != 0) return -1;
  return arena_flag(arena) | kNoThreadCache;
}

// The flags of the records' arena, made on first use; -1 when there is none.
int flags() noexcept {
  static const int made = sdallocx ? new_arena_flags() : -1;
  return made;
}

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
  return block;
}

void deallocate(void* block, size_t bytes) noexcept {
  if (!block) return;
  int f = flags();
  if (f < 0) return ::operator delete(block);
  sdallocx(block, bytes ? bytes : 1, f);
}

bool separate() noexcept { return flags() >= 0; }

void return_free_pages() noexcept {
  if (!mallctl) return;
  // "arena.<i>.purge", with 4096 (jemalloc's MALLCTL_ARENAS_ALL) for all
  // arenas at once.
  (void)mallctl("arena.4096.purge", nullptr, nullptr, nullptr, 0);
}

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
