// The heap the memo caches keep their own records in: their entries and the
// nodes of their tables.
//
// A cache entry is made beside the layout it holds, and is dropped long
// before that layout is (a compile drops whole caches between its attempts
// while the pages keep the frames). Drawn from the same heap, the dropped
// entries left holes in pages that the frames kept resident: at 50,000
// messages the render held some 40 MB more than it used once its caches were
// dropped. When the program runs on jemalloc, the records are drawn from an
// arena of their own, whose pages go back to the system as a whole once their
// entries are dropped; on any other allocator they come from `operator new`.
#pragma once

#include <cstddef>

namespace lanyx_utils::memo::heap {

// At least 16-byte aligned, as `operator new` is.
void* allocate(size_t bytes);
void deallocate(void* block, size_t bytes) noexcept;
// Whether the records have an arena of their own.
bool separate() noexcept;
// Records are taken out of the caches one by one as a later layout attempt
// finds them, and the few it never asks for stay behind in their pages: at
// 200,000 messages a second attempt kept some 35 MB of the records' pages for
// 1.5 MB of records. So the records come from one of two arenas, and once
// more records have gone since the caches last moved theirs than a quarter
// of those alive (and a megabyte), the caches move the records that lie in
// pages at least half free to the other arena
// (`memo::detail::compact_caches`), and those pages go back. Whether that is
// due; never on another allocator, where nothing would be gained.
bool compaction_due() noexcept;
// Has the records made from now on come from the other arena.
void begin_generation() noexcept;
// Whether the record at `block` (any address within it) is worth moving: it
// lies in the arena records no longer come from, in a page at least half
// free. Always so on another allocator.
bool worth_moving(const void* block) noexcept;
// The caches have moved their records: the pages the moves left go back to
// the system now, and the records gone are counted from here.
void moved() noexcept;

// Hands the free pages of every arena back to the system now. jemalloc keeps
// freed pages resident a while (its decay) for reuse, but what follows a
// large drop between a render's steps (the tables of a document's index, the
// export's buffers) mostly needs room of other sizes, and meanwhile the kept
// pages count as the process's memory. Does nothing on another allocator.
void return_free_pages() noexcept;

// Data a compile decodes from a file (a transcript's messages, say) is read
// once and dropped as a whole once evaluated, while pieces of its text live
// on in the content made from it. Drawn from one arena, that text kept the
// pages of the dropped arrays and dictionaries resident, with holes the
// layout made next could only partly fill: at 50,000 messages the render
// held some 20 MB more than it used, through all its layout. While a scope
// is alive on a thread (on jemalloc), the text the thread allocates
// (`allocate_lasting`) comes from an arena of its own, so that the rest of
// the data leaves whole pages behind, which the layout takes over as they
// are. Scopes nest; on another allocator they do nothing.
class DecodedDataScope {
 public:
  DecodedDataScope() noexcept;
  ~DecodedDataScope();
  DecodedDataScope(const DecodedDataScope&) = delete;
  DecodedDataScope& operator=(const DecodedDataScope&) = delete;

 private:
  bool outermost_ = false;
};

// For text that may outlive the data being decoded: from the text's arena
// inside a decoded-data scope, from `operator new` outside one. Freed with
// `operator delete`.
void* allocate_lasting(size_t bytes);

template <class T>
struct Allocator {
  static_assert(alignof(T) <= 16, "the heap aligns to 16 bytes");
  using value_type = T;

  Allocator() noexcept = default;
  template <class U>
  Allocator(const Allocator<U>&) noexcept {}  // NOLINT: rebinding, as allocators do

  T* allocate(size_t n) { return static_cast<T*>(heap::allocate(n * sizeof(T))); }
  void deallocate(T* block, size_t n) noexcept { heap::deallocate(block, n * sizeof(T)); }

  template <class U>
  friend bool operator==(const Allocator&, const Allocator<U>&) noexcept {
    return true;
  }
};

}  // namespace lanyx_utils::memo::heap
