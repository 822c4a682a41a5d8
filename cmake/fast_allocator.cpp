// Settings of the allocator every Corvane program runs on.
#include <mimalloc.h>

#include <cstdlib>

namespace {

// Memory freed in bulk (the layouts a render caches, dropped after it) goes
// back to the system at once instead of after a delay, so that the next
// large step of the render does not hold both at the same time. The
// allocator reads its environment before any program code runs, so a delay
// given there (MIMALLOC_DECOMMIT_DELAY) is left as it is.
struct Settings {
  Settings() {
    if (!std::getenv("MIMALLOC_DECOMMIT_DELAY")) mi_option_set(mi_option_decommit_delay, 0);
  }
} settings;

}  // namespace
