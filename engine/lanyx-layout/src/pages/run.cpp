// One page run: page properties, the body flow, and the marginals of every
// page.
#include "lanyx_layout/pages/run.hpp"

#include <atomic>

#include "../common.hpp"
#include "lanyx_layout/flow.hpp"
#include "lanyx_library/library.hpp"
#include "lanyx_library/world.hpp"
#include "lanyx_timing/timing.hpp"
#include "lanyx_utils/memo.hpp"
#include "settings.hpp"

namespace lanyx_layout::pages::run {

using lanyx_library::LazyLibrary;
using lanyx_library::Route;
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

struct RunCall {
  std::span<const Pair> children;
  const StyleChain& initial;
  template <class H>
  void hash_into(H& h) const {
    h.write_usize(children.size());
    for (const Pair& p : children) {
      p.content->hash_into(h);
      h.write_u128(p.styles.hash());
    }
    h.write_u128(initial.hash());
  }
};

// A marginal: the content aligned in a region of the given size.
diag::SourceResult<std::optional<Frame>> marginal(Engine& engine, SplitLocator& locator,
                                                  const StyleChain& styles,
                                                  const std::optional<Content>& content, Size size,
                                                  lay::Alignment align) {
  if (!content) return std::optional<Frame>();
  Content aligned = settings::aligned(*content, align);
  Locator loc = locator.next_inner(lanyx_utils::hash::hash128(content->span().raw()));
  auto frame =
      flow::layout_frame(engine, aligned, loc, styles, Region{size, Axes<bool>{true, true}});
  if (!frame) return diag::fail(std::move(frame.error()));
  return std::optional<Frame>(std::move(*frame));
}

diag::SourceResult<std::vector<LayoutedPage>> run_impl(TrackedWorld world,
                                                       const LazyLibrary& library,
                                                       TrackedIntrospector introspector,
                                                       TrackedTraced traced, TrackedSink sink,
                                                       TrackedRoute route, TrackedLocator locator,
                                                       const RunCall& call) {
  real_runs.fetch_add(1, std::memory_order_relaxed);
  Engine engine(world, library, introspector, traced, sink, Route::extend(route));
  LocatorLink link = LocatorLink::outer(locator);
  SplitLocator split = Locator(0, &link).split();

  // The styles the run's children share are the page's.
  std::vector<std::pair<Content, StyleChain>> pairs;
  pairs.reserve(call.children.size());
  for (const Pair& p : call.children) pairs.emplace_back(*p.content, p.styles);
  fnd::Styles root = fnd::root_styles(pairs, call.initial);
  StyleChain styles(root);

  auto page = settings::read(engine, styles);
  if (!page) return diag::fail(std::move(page.error()));
  const settings::PageSettings& s = *page;

  Size area{s.size.x - s.margin.left - s.margin.right, s.size.y - s.margin.top - s.margin.bottom};
  // Margins the script made larger than the page leave a body of negative
  // size; no page can be made of that.
  if (area.x.get() < 0 || area.y.get() < 0 || std::isnan(area.x.get()) ||
      std::isnan(area.y.get())) {
    lanyx_syntax::Span span = call.children.empty() ? lanyx_syntax::Span::detached()
                                                    : call.children.front().content->span();
    return diag::fail(diag::Diagnostics{
        diag::SourceDiagnostic::error(span, "the page margins are larger than the page")});
  }
  std::vector<Abs> no_backlog;
  Regions regions{area, Axes<bool>{area.x.is_finite(), area.y.is_finite()}, area.y, no_backlog,
                  area.y};
  auto body = flow::layout_flow(engine, call.children, split, styles, regions, s.columns, s.gutter,
                                flow::FlowMode::Page);
  if (!body) return diag::fail(std::move(body.error()));

  std::vector<LayoutedPage> out;
  for (Frame& frame : body->frames_mut()) {
    LayoutedPage laid;
    Size bsize = frame.size();
    auto header = marginal(engine, split, styles, s.header,
                           Size{bsize.x, s.margin.top - s.header_ascent}, lay::Alignment::kBottom);
    if (!header) return diag::fail(std::move(header.error()));
    auto footer = marginal(engine, split, styles, s.footer,
                           Size{bsize.x, s.margin.bottom - s.footer_descent}, lay::Alignment::kTop);
    if (!footer) return diag::fail(std::move(footer.error()));
    Size full{bsize.x + s.margin.left + s.margin.right + s.bleed.left + s.bleed.right,
              bsize.y + s.margin.top + s.margin.bottom + s.bleed.top + s.bleed.bottom};
    auto centered = lay::Alignment::both(lay::HAlignment::Center, lay::VAlignment::Horizon);
    auto background = marginal(engine, split, styles, s.background, full, centered);
    if (!background) return diag::fail(std::move(background.error()));
    auto foreground = marginal(engine, split, styles, s.foreground, full, centered);
    if (!foreground) return diag::fail(std::move(foreground.error()));

    laid.body = std::move(frame);
    laid.header = std::move(*header);
    laid.footer = std::move(*footer);
    laid.background = std::move(*background);
    laid.foreground = std::move(*foreground);
    laid.fill = s.fill;
    laid.numbering = s.numbering;
    laid.supplement = s.supplement;
    laid.margin = s.margin;
    laid.bleed = s.bleed;
    laid.two_sided = s.two_sided;
    laid.bleed_two_sided = s.bleed_two_sided;
    laid.binding = s.binding;
    out.push_back(std::move(laid));
  }
  return out;
}

}  // namespace

size_t real_layouts() { return real_runs.load(std::memory_order_relaxed); }

diag::SourceResult<std::vector<LayoutedPage>> layout_page_run(Engine& engine,
                                                              std::span<const Pair> children,
                                                              Locator locator,
                                                              const StyleChain& initial) {
  auto timing = lanyx_timing::scope("page run");
  static lanyx_utils::memo::Cache<diag::SourceResult<std::vector<LayoutedPage>>, TrackedWorld,
                                  const LazyLibrary&, TrackedIntrospector, TrackedTraced,
                                  TrackedSink, TrackedRoute, TrackedLocator, const RunCall&>
      cache("layout_page_run");
  RunCall call{children, initial};
  return cache.call(&run_impl, engine.world, *engine.library, engine.introspector(), engine.traced,
                    engine.sink, TrackedRoute(engine.route), TrackedLocator(locator), call);
}

}  // namespace lanyx_layout::pages::run
