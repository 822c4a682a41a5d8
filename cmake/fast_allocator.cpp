// Settings of the allocator every Corvane program runs on. The allocator
// reads them as it starts, before any program code runs; a MALLOC_CONF in the
// environment is read after them and overrides what it names.
//
// One arena for all threads: the pool's workers lay out paragraphs that the
// page layout keeps, so with an arena per thread most pages of every arena
// held a few long-lived objects among freed ones, and the render's peak was a
// tenth higher (and no faster). The memo caches keep their own records in
// an arena of their own (lanyx_utils/memo_heap.hpp). Freed pages go back to the system within a
// tenth of a second: the memo caches drop a layout attempt's entries at once,
// and the next large step of the render should not hold both at the same
// time. The lazy second stage of purging is skipped for the same reason.
extern "C" {
// The allocator looks this name up itself.
// NOLINTNEXTLINE: a C global of the allocator's interface
const char* malloc_conf = "narenas:1,dirty_decay_ms:100,muzzy_decay_ms:0";
}
