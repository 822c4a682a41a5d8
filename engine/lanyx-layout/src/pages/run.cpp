// One page run: page properties, the body flow, and the marginals of every
// page.
#include "lanyx_layout/pages/run.hpp"

#include <array>
#include <atomic>

#include "../cache_names.hpp"
#include "../common.hpp"
#include "../flow/memoised.hpp"
#include "lanyx_layout/flow.hpp"
#include "lanyx_layout/pages.hpp"
#include "lanyx_library/introspection/tag.hpp"
#include "lanyx_library/layout/page.hpp"
#include "lanyx_library/library.hpp"
#include "lanyx_library/world.hpp"
#include "lanyx_timing/timing.hpp"
#include "lanyx_utils/memo.hpp"
#include "settings.hpp"

namespace lanyx_layout::pages::run {

using lanyx_library::LazyLibrary;
using lanyx_library::Route;
using lanyx_library::Sink;
using lanyx_library::TrackedIntrospector;
using lanyx_library::TrackedRoute;
using lanyx_library::TrackedSink;
using lanyx_library::TrackedTraced;
using lanyx_library::TrackedWorld;
using lanyx_library::introspection::LocatorLink;
using lanyx_library::introspection::SplitLocator;
using lanyx_library::introspection::TrackedLocator;

namespace {

std::atomic<size_t> real_runs{0};
std::atomic<size_t> runs_without_cache{0};
std::atomic<bool> g_document_layouts_memoised{true};

struct RunCall {
  std::span<const Pair> children;
  const StyleChain& initial;
  template <class H>
  void hash_into(H& h) const {
    hash_pairs(h, children);
    h.write_u128(initial.hash());
  }
};

// The widest and highest page, bleed included, that every PDF reader shows
// whole, in points: 200 inches. A larger one is written, and the run's page
// rule warns.
constexpr double kWidestShownPage = 14400;

// The warning of a page past what every reader shows, at the rule that set
// the side that grew past it (an automatic height is set too), else at the
// run's first child from the source.
void warn_large_page(Engine& engine, const StyleChain& styles, lanyx_syntax::Span span, bool wide) {
  using lay::PageElem;
  lanyx_syntax::Span at =
      styles.span_of(PageElem::elem(), uint8_t(wide ? PageElem::Field::width : PageElem::Field::height));
  if (at.is_detached())
    at = styles.span_of(PageElem::elem(), uint8_t(wide ? PageElem::Field::height : PageElem::Field::width));
  auto warning = diag::SourceDiagnostic::warning(at.is_detached() ? span : at, "page is larger than 200 inches");
  warning.hint("some PDF readers cut a page past 200 inches (14400pt) on a side");
  engine.warn(std::move(warning));
}

// The countdown of the document whose runs this thread lays out, if any.
thread_local BodiesLeft* t_bodies = nullptr;

// A marginal: the content aligned in a region of the given size. It is laid
// out inside the run's memoised layout, and a compile that no later compile
// follows lays it out without a cache of its own: a header or footer that
// asks for page numbers is laid out anew by every attempt, and the first
// attempt's footers of a long document (a grid and its cells on every page,
// with the questions they asked) stayed until the next attempt's bodies were
// done, a twentieth of the render's peak memory.
diag::SourceResult<Frame> marginal(Engine& engine, Locator loc, const StyleChain& styles, const Content& content,
                                   Size size, lay::Alignment align) {
  flow::InsideMemoised inside;
  Content aligned = settings::aligned(content, align);
  return flow::layout_frame(engine, aligned, loc, styles, Region{size, Axes<bool>{true, true}});
}

diag::SourceResult<std::vector<LayoutedPage>> run_impl(TrackedWorld world, const LazyLibrary& library,
                                                       TrackedIntrospector introspector, TrackedTraced traced,
                                                       TrackedSink sink, TrackedRoute route, TrackedLocator locator,
                                                       const RunCall& call) {
  real_runs.fetch_add(1, std::memory_order_relaxed);
  // Read before the flow, which may lay out other runs on this thread as it
  // waits for its pool.
  BodiesLeft* bodies = t_bodies;
  Engine engine(world, library, introspector, traced, sink, Route::extend(route));
  LocatorLink link = LocatorLink::outer(locator);
  SplitLocator split = Locator(0, &link).split();

  // The styles the run's children share are the page's, found child by
  // child: a long document's run has a child for each of its blocks, and the
  // run lays out the whole document.
  fnd::Trunk trunk;
  for (const Pair& p : call.children) {
    if (!p.content->is<lanyx_library::introspection::TagElem>()) trunk.add(p.styles);
  }
  fnd::Styles root = fnd::root_styles_of_trunk(trunk.get(), call.initial);
  StyleChain styles(root);

  // Errors of the page's settings point at the first of its children that
  // comes from the source: a tag or a space made by realization has none.
  lanyx_syntax::Span span = lanyx_syntax::Span::detached();
  for (const Pair& p : call.children) {
    if (p.content->span().is_detached()) continue;
    span = p.content->span();
    break;
  }
  auto page = settings::read(engine, styles, span);
  if (!page) return diag::fail(std::move(page.error()));
  const settings::PageSettings& s = *page;

  Size area{s.size.x - s.margin.left - s.margin.right, s.size.y - s.margin.top - s.margin.bottom};
  // Margins the script made larger than the page leave a body of negative
  // size; no page can be made of that.
  if (area.x.get() < 0 || area.y.get() < 0 || std::isnan(area.x.get()) || std::isnan(area.y.get())) {
    return diag::fail(
        diag::Diagnostics{diag::SourceDiagnostic::error(span, "the page margins are larger than the page")});
  }
  std::vector<Abs> no_backlog;
  Regions regions{area, Axes<bool>{area.x.is_finite(), area.y.is_finite()}, area.y, no_backlog, area.y};
  auto body =
      flow::layout_flow(engine, call.children, split, styles, regions, s.columns, s.gutter, flow::FlowMode::Page,
                        [bodies] {
                          if (bodies) bodies->one_collected();
                        });
  if (!body) return diag::fail(std::move(body.error()));
  if (bodies) bodies->one_done();

  // The marginals of one page depend on nothing of another's but the order
  // of their locators, which are taken here in the order a page-by-page pass
  // takes them. Pages are then laid out on the pool, each with a sink of its
  // own; the sinks are merged in page order up to the first failing page, so
  // warnings and errors are those of the page-by-page pass.
  struct PageJob {
    Frame* body;
    std::array<std::optional<Locator>, 4> locators;  // header, footer, background, foreground
  };
  const std::array<const std::optional<Content>*, 4> contents{&s.header, &s.footer, &s.background, &s.foreground};
  std::vector<PageJob> jobs;
  jobs.reserve(body->frames_mut().size());
  for (Frame& frame : body->frames_mut()) {
    PageJob job{&frame, {}};
    for (size_t m = 0; m < contents.size(); ++m) {
      if (*contents[m]) job.locators[m] = split.next_inner(lanyx_utils::hash::hash128((*contents[m])->span().raw()));
    }
    jobs.push_back(std::move(job));
  }
  struct PageOut {
    diag::SourceResult<std::array<std::optional<Frame>, 4>> marginals;
    Sink sink;
  };
  auto centered = lay::Alignment::both(lay::HAlignment::Center, lay::VAlignment::Horizon);
  std::vector<PageOut> laid_out = engine.parallelize(std::move(jobs), [&](Engine& e, PageJob& job) {
    PageOut out{std::array<std::optional<Frame>, 4>{}, Sink()};
    Engine own(e.world, *e.library, e.introspector(), e.traced, TrackedSink(out.sink), e.route);
    Size bsize = job.body->size();
    Size full{bsize.x + s.margin.left + s.margin.right + s.bleed.left + s.bleed.right,
              bsize.y + s.margin.top + s.margin.bottom + s.bleed.top + s.bleed.bottom};
    const std::array<std::pair<Size, lay::Alignment>, 4> places{
        std::pair{Size{bsize.x, s.margin.top - s.header_ascent}, lay::Alignment::kBottom},
        std::pair{Size{bsize.x, s.margin.bottom - s.footer_descent}, lay::Alignment::kTop}, std::pair{full, centered},
        std::pair{full, centered}};
    for (size_t m = 0; m < contents.size(); ++m) {
      if (!job.locators[m]) continue;
      auto frame = marginal(own, *job.locators[m], styles, **contents[m], places[m].first, places[m].second);
      if (!frame) {
        out.marginals = diag::fail(std::move(frame.error()));
        break;
      }
      (*out.marginals)[m] = std::move(*frame);
    }
    return out;
  });

  std::vector<LayoutedPage> out;
  out.reserve(laid_out.size());
  auto& frames = body->frames_mut();
  bool warned_large = false;
  for (size_t i = 0; i < laid_out.size(); ++i) {
    PageOut& page = laid_out[i];
    lanyx_library::sink_extend(engine.sink, page.sink);
    if (!page.marginals) return diag::fail(std::move(page.marginals.error()));
    if (!warned_large) {
      Size bsize = frames[i].size();
      Abs wide = bsize.x + s.margin.left + s.margin.right + s.bleed.left + s.bleed.right;
      Abs high = bsize.y + s.margin.top + s.margin.bottom + s.bleed.top + s.bleed.bottom;
      if (wide.to_pt() > kWidestShownPage || high.to_pt() > kWidestShownPage) {
        warned_large = true;
        warn_large_page(engine, styles, span, wide.to_pt() > kWidestShownPage);
      }
    }
    auto& [header, footer, background, foreground] = *page.marginals;
    LayoutedPage laid;
    laid.body = std::move(frames[i]);
    laid.header = std::move(header);
    laid.footer = std::move(footer);
    laid.background = std::move(background);
    laid.foreground = std::move(foreground);
    laid.fill = s.fill;
    laid.numbering = s.numbering;
    laid.supplement = s.supplement;
    laid.margin = s.margin;
    laid.bleed = s.bleed;
    laid.two_sided = s.two_sided;
    laid.bleed_two_sided = s.bleed_two_sided;
    laid.binding = s.binding;
    laid.span = span;
    out.push_back(std::move(laid));
  }
  return out;
}

}  // namespace

size_t real_layouts() { return real_runs.load(std::memory_order_relaxed); }
size_t layouts_without_cache() { return runs_without_cache.load(std::memory_order_relaxed); }
bool document_layouts_memoised() { return g_document_layouts_memoised.load(std::memory_order_relaxed); }

ReportingBodies::ReportingBodies(BodiesLeft* left) : outer_(t_bodies) { t_bodies = left; }
ReportingBodies::~ReportingBodies() { t_bodies = outer_; }

diag::SourceResult<std::vector<LayoutedPage>> layout_page_run(Engine& engine, std::span<const Pair> children,
                                                              Locator locator, const StyleChain& initial) {
  auto timing = lanyx_timing::scope("page run");
  static lanyx_utils::memo::Cache<diag::SourceResult<std::vector<LayoutedPage>>, TrackedWorld, const LazyLibrary&,
                                  TrackedIntrospector, TrackedTraced, TrackedSink, TrackedRoute, TrackedLocator,
                                  const RunCall&>
      cache(cache_names::kPageRun);
  RunCall call{children, initial};
  if (!document_layouts_memoised()) {
    runs_without_cache.fetch_add(1, std::memory_order_relaxed);
    return run_impl(engine.world, *engine.library, engine.introspector(), engine.traced, engine.sink,
                    TrackedRoute(engine.route), TrackedLocator(locator), call);
  }
  return cache.call(&run_impl, engine.world, *engine.library, engine.introspector(), engine.traced, engine.sink,
                    TrackedRoute(engine.route), TrackedLocator(locator), call);
}

}  // namespace lanyx_layout::pages::run

namespace lanyx_layout::pages {

void memoise_document_layouts(bool on) { run::g_document_layouts_memoised.store(on, std::memory_order_relaxed); }

}  // namespace lanyx_layout::pages
