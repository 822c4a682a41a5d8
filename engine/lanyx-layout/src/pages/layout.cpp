// The document entry: realization, the plan, parallel page runs, page
// assembly in document order.
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "../cache_names.hpp"
#include "collect.hpp"
#include "lanyx_layout/introspect.hpp"
#include "lanyx_layout/pages.hpp"
#include "lanyx_layout/pages/finalize.hpp"
#include "lanyx_layout/pages/run.hpp"
#include "lanyx_library/introspection/counter_sequence.hpp"
#include "lanyx_library/introspection/tag.hpp"
#include "lanyx_library/library.hpp"
#include "lanyx_library/world.hpp"
#include "lanyx_timing/timing.hpp"
#include "lanyx_utils/memo.hpp"
#include "lanyx_utils/panic.hpp"

namespace lanyx_layout::pages {

using lanyx_library::LazyLibrary;
using lanyx_library::Route;
using lanyx_library::TrackedIntrospector;
using lanyx_library::TrackedRoute;
using lanyx_library::TrackedSink;
using lanyx_library::TrackedTraced;
using lanyx_library::TrackedWorld;
using lanyx_library::introspection::ManualPageCounter;
using lanyx_library::introspection::SplitLocator;
using lanyx_library::introspection::Tag;
using lanyx_library::introspection::TagElem;
using lanyx_library::model::DocumentInfo;

namespace {

using RunResult = diag::SourceResult<std::vector<LayoutedPage>>;

// The compile's own: a document's pages are laid out on the thread that
// compiles it.
thread_local std::function<void()> pages_laid_out;
thread_local std::function<void()> bodies_laid_out;
thread_local bool free_unsettled = false;
std::atomic<size_t> released_early{0};
std::atomic<size_t> indexed_only{0};

void drop_what_pages_leave() {
  if (pages_laid_out) pages_laid_out();
}

// What realizing the document made: its pairs and the arenas they point
// into. The body flows are their last readers.
struct Realized {
  lanyx_library::realize::Arenas arenas;
  std::vector<lanyx_library::realize::Pair> pairs;
};

diag::SourceResult<std::vector<document::Page>> layout_pages(Engine& engine,
                                                             const std::vector<collect::Item>& plan,
                                                             std::unique_ptr<Realized>& realized) {
  // Runs are independent: lay them out on the pool, each with a sink of its
  // own; the sinks are merged in run order before any result is read, so
  // warnings of every run arrive even when one fails.
  std::vector<const collect::Run*> runs;
  // The tags between runs are read once the runs are done: they are taken
  // out of the realized pairs first, which may be gone by then.
  std::vector<std::vector<Tag>> loose_tags;
  // A blank page for a parity request is laid out with styles that live in
  // the arenas.
  bool realized_outlive_bodies = false;
  for (const auto& item : plan) {
    if (const auto* run = std::get_if<collect::Run>(&item)) {
      runs.push_back(run);
    } else if (const auto* only_tags = std::get_if<collect::Tags>(&item)) {
      auto& list = loose_tags.emplace_back();
      for (const auto& pair : only_tags->tags) list.push_back(pair.content->payload<TagElem>().tag);
    } else {
      realized_outlive_bodies = true;
    }
  }
  // Once every body is laid out, the realized pairs are read no more: the
  // headers and footers laid out next take the page's own styles and
  // content. In a long document the pairs and their arenas are a large part
  // of what is alive, and the headers and footers of every page add to it.
  // Before that, once every body flow has collected its children, the list
  // of pairs is read no more, though the content and styles it points to
  // are: it goes first.
  std::optional<run::BodiesLeft> bodies;
  if (!runs.empty()) {
    bodies.emplace(
        runs.size(),
        [&realized, realized_outlive_bodies, then = bodies_laid_out] {
          if (!realized_outlive_bodies) {
            realized.reset();
            released_early.fetch_add(1, std::memory_order_relaxed);
          }
          if (then) then();
        },
        [&realized] { std::vector<lanyx_library::realize::Pair>().swap(realized->pairs); });
  }
  run::BodiesLeft* left = bodies ? &*bodies : nullptr;
  std::vector<RunResult> results =
      engine.parallelize(std::move(runs), [left](Engine& job, const collect::Run*& run) -> RunResult {
        run::ReportingBodies reporting(left);
        return run::layout_page_run(job, run->children, run->locator, run->initial);
      });

  // The pages of a long document are many, and the list lives on in the
  // document: made at its size, it is not left with room for as many again.
  std::vector<document::Page> pages;
  size_t laid = 0;
  for (const RunResult& result : results) laid += result ? result->size() : 0;
  pages.reserve(laid);
  std::vector<Tag> tags;
  ManualPageCounter counter;
  size_t next = 0;
  size_t next_tags = 0;
  for (const auto& item : plan) {
    if (const auto* request = std::get_if<collect::ParityRequest>(&item)) {
      bool even = pages.size() % 2 == 0;
      bool needed = (even && request->parity == collect::Parity::Even) ||
                    (!even && request->parity == collect::Parity::Odd);
      if (!needed) continue;
      auto blank = run::layout_page_run(engine, {}, request->locator, request->styles);
      if (!blank) return diag::fail(std::move(blank.error()));
      auto page = finalize::finalize(engine, counter, tags, std::move(blank->front()));
      if (!page) return diag::fail(std::move(page.error()));
      pages.push_back(std::move(*page));
    } else if (std::holds_alternative<collect::Tags>(item)) {
      for (auto& tag : loose_tags[next_tags++]) tags.push_back(std::move(tag));
    } else {
      RunResult& result = results[next++];
      if (!result) return diag::fail(std::move(result.error()));
      for (LayoutedPage& laid : *result) {
        auto page = finalize::finalize(engine, counter, tags, std::move(laid));
        if (!page) return diag::fail(std::move(page.error()));
        pages.push_back(std::move(*page));
      }
    }
  }
  // Tags after the last page's content still belong to the document.
  if (!tags.empty() && !pages.empty()) {
    Frame& last = pages.back().frame;
    for (auto& tag : tags) last.push(Point{Abs(), last.height()}, std::move(tag));
  }
  return pages;
}

diag::SourceResult<document::PagedDocument> document_impl(
    TrackedWorld world, const LazyLibrary& library, TrackedIntrospector introspector,
    TrackedTraced traced, TrackedSink sink, TrackedRoute route, const Content& content,
    const StyleChain& styles) {
  auto timing = lanyx_timing::scope("layout document");
  Engine engine(world, library, introspector, traced, sink, Route::extend(route));

  // The given styles count as set from outside the content.
  fnd::Styles outer = styles.to_map();
  fnd::styles::mark_at_root(outer);
  StyleChain initial(outer);

  // Top-level document and text set rules fill the metadata as they are
  // realized.
  DocumentInfo info;
  std::vector<document::Page> pages;
  {
    auto realized = std::make_unique<Realized>();
    std::vector<collect::Item> plan;
    {
      // The locator counts every key it was asked for, a key for each located
      // element of a long document; once the runs have theirs it is asked no
      // more, and its counts go before the pages are laid out.
      SplitLocator locator = Locator::root().split();
      const auto& routines = engine.routines();
      if (!routines.realize)
        lanyx_utils::panic("layout needs realization, which this engine's routines lack");
      auto pairs = routines.realize(lanyx_library::realize::RealizeKind::document(&info), engine,
                                    locator, realized->arenas, content, initial);
      if (!pairs) return diag::fail(std::move(pairs.error()));
      // Moved, the pairs keep their places: the plan points at them.
      realized->pairs = std::move(*pairs);
      plan = collect::collect(realized->pairs, locator, initial);
    }
    auto laid = layout_pages(engine, plan, realized);
    if (!laid) return diag::fail(std::move(laid.error()));
    pages = std::move(*laid);
  }
  // The realized content and the runs' results are gone: the pages hold what
  // they need of them. What else is spent goes too, before the pages are
  // indexed.
  drop_what_pages_leave();
  if (free_unsettled && introspect::relied_on_another_page_count(introspector, pages.size())) {
    indexed_only.fetch_add(1, std::memory_order_relaxed);
    return document::PagedDocument::index_only(std::move(pages), std::move(info));
  }
  return document::PagedDocument(std::move(pages), std::move(info));
}

}  // namespace

diag::SourceResult<document::PagedDocument> layout_document(Engine& engine, const Content& content,
                                                            const StyleChain& styles) {
  static lanyx_utils::memo::Cache<diag::SourceResult<document::PagedDocument>, TrackedWorld,
                                  const LazyLibrary&, TrackedIntrospector, TrackedTraced,
                                  TrackedSink, TrackedRoute, const Content&, const StyleChain&>
      cache(cache_names::kDocument);
  if (!run::document_layouts_memoised()) {
    return document_impl(engine.world, *engine.library, engine.introspector(), engine.traced, engine.sink,
                         TrackedRoute(engine.route), content, styles);
  }
  return cache.call(&document_impl, engine.world, *engine.library, engine.introspector(),
                    engine.traced, engine.sink, TrackedRoute(engine.route), content, styles);
}

void drop_superseded_layouts() {
  lanyx_utils::memo::evict_caches_in_background(
      {cache_names::kDocument, cache_names::kPageRun, cache_names::kParagraph, cache_names::kInline});
}

void take_layouts_on_hit() {
  lanyx_utils::memo::take_on_hit({cache_names::kMulti, cache_names::kFragment}, lanyx_utils::memo::MadeEntries::Aside);
}

void drop_block_layouts() {
  lanyx_utils::memo::evict_caches_in_background({cache_names::kMulti, cache_names::kSingle, cache_names::kFragment});
}

void when_pages_laid_out(std::function<void()> drop) { pages_laid_out = std::move(drop); }

void when_bodies_laid_out(std::function<void()> drop) { bodies_laid_out = std::move(drop); }

void free_unsettled_pages(bool free) { free_unsettled = free; }

size_t realizations_released_early() { return released_early.load(std::memory_order_relaxed); }

size_t documents_indexed_only() { return indexed_only.load(std::memory_order_relaxed); }

void take_paragraphs_on_hit() {
  lanyx_utils::memo::take_on_hit({cache_names::kParagraph}, lanyx_utils::memo::MadeEntries::Aside);
}

}  // namespace lanyx_layout::pages
