// The compile pipeline: from a world to a paged document.
//
// `compile` evaluates the world's main file once and lays its content out,
// again and again until every introspection answer the layout relied on is
// the same on the document it produced, or five layouts have been made. It
// returns the document or the errors, and the warnings in both cases.
//
// A compile runs on a thread of its own with a large stack (evaluation,
// realization and layout recurse with the document's nesting) and inside the
// engine's fault boundary: whatever escapes the engine (a broken invariant,
// exhausted memory) becomes one error diagnostic saying the fault is the
// engine's, never a crash of the application. Any thread may call `compile`;
// the world must allow concurrent calls (page runs are laid out in
// parallel).
//
// `ROUTINES` is the routines table the library reaches evaluation,
// realization and layout through; the application builds its library over
// it (`LibraryBuilder(lanyx::ROUTINES())`).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "lanyx_layout/document.hpp"
#include "lanyx_library/diag.hpp"
#include "lanyx_library/engine.hpp"
#include "lanyx_library/foundations/module.hpp"
#include "lanyx_library/library.hpp"
#include "lanyx_library/world.hpp"
#include "lanyx_utils/panic.hpp"

namespace lanyx {

namespace diag = lanyx_library::diag;
using lanyx_layout::document::PagedDocument;
using lanyx_library::Engine;
using lanyx_library::Sink;
using lanyx_library::World;

// An output and the warnings that came with it.
template <class T>
struct Warned {
  diag::SourceResult<T> output;
  diag::Diagnostics warnings;
};

// The stages the pipeline runs: `default_stages` names the engine's own;
// tests put their own in to reach failures the engine never makes.
struct Stages {
  // Evaluates the main source into its module (memoised inside).
  diag::SourceResult<lanyx_library::foundations::Module> (*eval)(
      Engine& engine, const lanyx_library::Library& library,
      const lanyx_syntax::Source& source) = nullptr;
  // Lays the content out as a paged document.
  diag::SourceResult<PagedDocument> (*layout_document)(
      Engine& engine, const lanyx_library::foundations::Content& content,
      const lanyx_library::foundations::StyleChain& styles) = nullptr;
  // The warnings of a document that did not converge: the empty introspector
  // and those of the five attempts, and the fifth attempt's records.
  diag::Diagnostics (*analyze)(
      lanyx_library::TrackedWorld world,
      std::span<const lanyx_library::introspection::Introspector* const> introspectors,
      const std::vector<Sink::Record>& records) = nullptr;
};
const Stages& default_stages();

// Whom the memoised evaluations and layouts a compile makes are for. Later
// compiles of the same world (an editor's, after each change) find them
// again and redo only what changed. A compile that no later one follows (a
// one-off export, which drops the caches when it is done) keeps them only
// while its own later steps may ask for them: the evaluation's once the
// content is made, and between layout attempts the layouts the next attempt
// is not expected to ask for, so that they do not add up with the layout
// of the next attempt. The document is the same either way.
enum class CacheUse : uint8_t { LaterCompiles, ThisCompile };

// The thread pool readied for a compile and the export of its document,
// while it lives. The pool starts its workers lazily, each from another on
// its own thread, and a worker it cannot start there (no address space left
// for its stack) ends the process beyond any fault boundary. Made before the
// document takes memory, this waits until every worker the pool will use is
// running; where their stacks do not fit in the address space left under
// the process's limit, or some did not start in time, it holds the pool to
// the workers that are running and fit, so that nothing in the compile or
// the export starts another (the document is then laid out with fewer
// workers, or alone). `compile` makes one for itself; a caller that exports
// the document keeps one over both. Never throws: where not even the hold
// could be made, `fault` says so (out of memory) and `compile` reports it.
class ReadyPool {
 public:
  ReadyPool() noexcept;
  ~ReadyPool();
  ReadyPool(const ReadyPool&) = delete;
  ReadyPool& operator=(const ReadyPool&) = delete;

  // The workers the pool may use beside the calling thread while this lives.
  size_t workers() const { return workers_; }
  const std::optional<lanyx_utils::EngineFault>& fault() const { return fault_; }

 private:
  void hold_to(size_t workers);

  std::shared_ptr<void> cap_;
  size_t threads_ = 1;
  size_t workers_ = 0;
  std::optional<lanyx_utils::EngineFault> fault_;
};

// Compiles the world's main file into a paged document.
Warned<PagedDocument> compile(const World& world, const Stages& stages = default_stages(),
                              CacheUse caches = CacheUse::LaterCompiles);

// How many indexes of earlier attempts one-off compiles that did not settle
// made again for their analysis, since the process started; read by tests.
size_t introspectors_indexed_again();

// The pipeline itself, on the calling thread and without the fault boundary.
diag::SourceResult<PagedDocument> compile_impl(lanyx_library::TrackedWorld world,
                                               lanyx_library::TrackedTraced traced,
                                               lanyx_library::TrackedSink sink,
                                               const Stages& stages,
                                               CacheUse caches = CacheUse::LaterCompiles);

// The diagnostics with every one removed whose span and message equal those
// of an earlier one; the order of the rest is kept.
diag::Diagnostics deduplicate(diag::Diagnostics diagnostics);

// The main file could not be read: one error, with hints where the file is
// not valid UTF-8 and its name suggests it is no Lanyx file.
diag::Diagnostics hint_invalid_main_file(lanyx_library::TrackedWorld world,
                                         const diag::FileError& error, lanyx_syntax::FileId main);

// The routines table of this engine, built once on first use.
const lanyx_library::Routines& ROUTINES();

}  // namespace lanyx
