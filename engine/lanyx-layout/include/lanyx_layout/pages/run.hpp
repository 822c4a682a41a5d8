// One page run: the pairs between two page breaks that share one set of page
// properties, laid out into pages whose parts (body, header, footer,
// background, foreground) are finished but not yet assembled.
//
// Assembly, the left/right choice of two-sided layouts and page numbering
// depend on the page's place in the whole document and happen afterwards,
// in document order, in `finalize`. Runs are laid out on several threads at
// once; a run touches nothing shared but the memoisation caches.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "lanyx_layout/document.hpp"
#include "lanyx_library/diag.hpp"
#include "lanyx_library/engine.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/introspection/locator.hpp"
#include "lanyx_library/layout/page.hpp"
#include "lanyx_realize/realize.hpp"

namespace lanyx_layout::pages {

using lanyx_library::Engine;
using lanyx_library::foundations::StyleChain;
using lanyx_library::introspection::Locator;
using lanyx_library::realize::Pair;
namespace diag = lanyx_library::diag;

// The side a two-sided document is bound on: left 0, right 1.
using Binding = lanyx_library::layout::Binding;

struct LayoutedPage {
  document::Frame body;
  std::optional<document::Frame> header;
  std::optional<document::Frame> footer;
  std::optional<document::Frame> background;
  std::optional<document::Frame> foreground;
  document::Smart<std::optional<document::Paint>> fill;
  std::optional<document::Numbering> numbering;
  document::Content supplement;
  // With a two-sided margin `left` holds the inside and `right` the outside
  // value; the bleed likewise.
  document::Sides<document::Abs> margin;
  document::Sides<document::Abs> bleed;
  bool two_sided = false;
  bool bleed_two_sided = false;
  Binding binding = Binding::Left;
  // The first of the run's children that comes from the source: where an
  // error of the page as a whole points when nothing on it does.
  lanyx_syntax::Span span = lanyx_syntax::Span::detached();
};

namespace run {
// The run's pages in page order. `children` may be empty (a page that a
// break stages, a blank parity page); `initial` supplies the page properties
// then. Memoised on the children and `initial`.
diag::SourceResult<std::vector<LayoutedPage>> layout_page_run(Engine& engine,
                                                              std::span<const Pair> children,
                                                              Locator locator,
                                                              const StyleChain& initial);
// Counts down the runs of one document whose bodies are still to be laid
// out, and calls `drop` once the last is done, before that run's headers and
// footers (see `when_bodies_laid_out`); the same for the runs whose bodies
// are still to be collected, calling `collected` once the last flow has
// collected its children and reads the realized pairs no more. A run
// answered from its cache never reports, and then neither is called.
class BodiesLeft {
 public:
  BodiesLeft(size_t runs, std::function<void()> drop, std::function<void()> collected = {})
      : left_(runs), uncollected_(runs), drop_(std::move(drop)), collected_(std::move(collected)) {}
  void one_done() {
    if (left_.fetch_sub(1, std::memory_order_acq_rel) == 1) drop_();
  }
  void one_collected() {
    if (uncollected_.fetch_sub(1, std::memory_order_acq_rel) == 1 && collected_) collected_();
  }

 private:
  std::atomic<size_t> left_;
  std::atomic<size_t> uncollected_;
  std::function<void()> drop_;
  std::function<void()> collected_;
};
// While it lives, the runs the calling thread lays out report their bodies
// to `left` (null: to none).
class ReportingBodies {
 public:
  explicit ReportingBodies(BodiesLeft* left);
  ReportingBodies(const ReportingBodies&) = delete;
  ReportingBodies& operator=(const ReportingBodies&) = delete;
  ~ReportingBodies();

 private:
  BodiesLeft* outer_;
};
// How many runs were laid out for real (not answered from the cache) since
// the process started; tests of memoisation read it.
size_t real_layouts();
// How many of those were laid out without the cache (see
// `memoise_document_layouts`).
size_t layouts_without_cache();
// Whether runs and documents are memoised now.
bool document_layouts_memoised();
}  // namespace run

}  // namespace lanyx_layout::pages
