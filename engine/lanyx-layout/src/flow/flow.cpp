// The flow's entries: the memoised fragment layout, its one-frame and
// column forms, and the flow proper (configuration, collection, regions).
#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include "../cache_names.hpp"
#include "block.hpp"
#include "compose.hpp"
#include "lanyx_library/foundations/sequence.hpp"
#include "lanyx_library/layout/columns.hpp"
#include "lanyx_library/layout/grid.hpp"
#include "lanyx_library/layout/page.hpp"
#include "lanyx_library/model/par.hpp"
#include "lanyx_library/model/footnote.hpp"
#include "lanyx_library/model/table.hpp"
#include "lanyx_library/pdf/pdf.hpp"
#include "lanyx_timing/timing.hpp"
#include "memoised.hpp"
#include "lanyx_utils/panic.hpp"

namespace lanyx_layout::flow {

const Content& unstyled(const Content& content) {
  const Content* c = &content;
  while (c->is<lanyx_library::foundations::StyledElem>())
    c = &c->payload<lanyx_library::foundations::StyledElem>().child;
  return *c;
}

const Content* cell_body(const Content& cell) {
  if (cell.is<lanyx_library::model::TableCell>()) return &cell.payload<lanyx_library::model::TableCell>().body;
  if (cell.is<lanyx_library::layout::GridCell>()) return &cell.payload<lanyx_library::layout::GridCell>().body;
  return nullptr;
}

bool opens_grid(const Content& content) {
  auto is_grid = [](const Content& piece) {
    const Content& c = unstyled(piece);
    return c.is<lanyx_library::layout::GridElem>() || c.is<lanyx_library::model::TableElem>();
  };
  const Content& c = unstyled(content);
  if (!c.is<lanyx_library::foundations::SequenceElem>()) return is_grid(c);
  const auto& pieces = c.payload<lanyx_library::foundations::SequenceElem>().children;
  return std::any_of(pieces.begin(), pieces.end(), is_grid);
}

namespace {

struct FragmentCall {
  const Content& content;
  const StyleChain& styles;
  const Regions& regions;
  size_t columns;
  Rel<Abs> gutter;
  bool sketch = false;  // see `MultiChild::layout_memoized`
  // Kept as its frames' sizes alone (see `KeepSizesOfNextFragment`), which
  // must never answer a layout that draws them.
  bool sizes = false;
  // Whether the cache's run lays what the fragment holds out directly (see
  // `DirectHoldingsOfNextFragment`). Not part of the key: the layout and
  // what its entry records are the same either way.
  bool holdings_direct = false;
  template <class H>
  void hash_into(H& h) const {
    content.hash_into(h);
    h.write_u128(styles.hash());
    regions.hash_into(h);
    h.write_usize(columns);
    gutter.hash_into(h);
    h.write_u8(sketch ? 1 : 0);
    h.write_u8(sizes ? 1 : 0);
  }
};

// Gutters the script made wider than the region leave columns of no width
// or less.
bool columns_fit(Abs width, size_t n, Abs gutter) {
  return Abs::of((width - gutter * double(n - 1)).get() / double(n)).get() > 0;
}

diag::SourceResult<Fragment> flow_impl(Engine& engine, std::span<const Pair> children, SplitLocator& locator,
                                       const StyleChain& shared, const Regions& regions, size_t columns,
                                       Rel<Abs> gutter, FlowMode mode, bool sketch,
                                       const std::function<void()>& collected = {});

diag::SourceResult<FlowConfig> configure(std::span<const Pair> children, const StyleChain& shared,
                                         const Regions& regions, size_t columns, Rel<Abs> gutter, FlowMode mode);

// A body as realized, with all its pairs point into: the content it was
// realized from, a copy of the styles it was given and the arenas. Kept by
// the memo cache, one realization serves every layout of the same content,
// styles and locator, whatever regions they give it: a long table cell and
// a breakable block are laid out into many regions each.
struct Realized {
  explicit Realized(const Content& content, const StyleChain& styles) : content(content), styles(styles) {}
  Content content;
  lanyx_library::foundations::OwnedStyleChain styles;
  lanyx_library::realize::Arenas arenas;
  std::vector<Pair> pairs;
  // The locator as the realization left it, for the flow to go on from.
  std::optional<SplitLocator> split;
  // Whether the body came out as blocks (else inline content).
  bool fragment = true;
};

// What a realization depends on beyond its tracked inputs.
struct RealizeCall {
  const Content& content;
  const StyleChain& styles;
  template <class H>
  void hash_into(H& h) const {
    content.hash_into(h);
    h.write_u128(styles.hash());
  }
};

std::atomic<bool> g_share_realizations{true};
std::atomic<size_t> g_shared_layouts{0};

diag::SourceResult<Fragment> fail_at(const Content& content, std::string message) {
  return diag::fail(
      diag::Diagnostics{diag::SourceDiagnostic::error(content.span(), std::move(message))});
}

// The realization of a fragment's body, in the route, locator and styles the
// fragment's layout gives it (see `fragment_impl`).
diag::SourceResult<std::shared_ptr<const Realized>> realize_impl(TrackedWorld world, const LazyLibrary& library,
                                                                 TrackedIntrospector introspector, TrackedTraced traced,
                                                                 TrackedSink sink, TrackedRoute route,
                                                                 TrackedLocator locator, const RealizeCall& call) {
  Engine engine(world, library, introspector, traced, sink, Route::extend(route));
  engine.route.increase();
  auto out = std::make_shared<Realized>(call.content, call.styles);
  LocatorLink link = LocatorLink::outer(locator);
  SplitLocator split = Locator(0, &link).split();
  uint8_t fragment = 1;
  auto pairs = engine.routines().realize(lanyx_library::realize::RealizeKind::container(fragment), engine, split,
                                         out->arenas, out->content, out->styles.chain());
  if (!pairs) return diag::fail(std::move(pairs.error()));
  out->pairs = std::move(*pairs);
  out->split = split.relinked(nullptr);
  out->fragment = fragment != 0;
  return std::shared_ptr<const Realized>(std::move(out));
}

// The pieces of a content's body (through the styles around it): what its
// realization costs grows with them.
size_t body_length(const Content& content) {
  const Content& c = unstyled(content);
  if (!c.is<lanyx_library::foundations::SequenceElem>()) return 1;
  return c.payload<lanyx_library::foundations::SequenceElem>().children.size();
}

// A body of this many pieces or more is long: it realizes in more time than
// the cache takes to check a kept realization, and most often breaks over
// regions.
constexpr size_t kLongBody = 16;

// The children of a grid or table a body is, through the styles and the
// cell around it: resolving them all is what realizing it costs.
size_t grid_children(const Content& content) {
  const Content* c = &unstyled(content);
  if (const Content* body = cell_body(*c)) c = &unstyled(*body);
  if (c->is<lanyx_library::layout::GridElem>()) return c->payload<lanyx_library::layout::GridElem>().children.size();
  if (c->is<lanyx_library::model::TableElem>()) return c->payload<lanyx_library::model::TableElem>().children.size();
  return 0;
}

// Whether a fragment shares its realization through the memo cache: a long
// body's, where the nested layouts are memoised too, as they are for
// compiles that keep their caches. A short body realizes in less time than
// the cache takes to check that a kept realization still holds, and a
// compile that drops the nested layouts lays each out afresh, its
// realization with it, but for a body that is a grid or table of many
// children (alone in a cell, say): realizing it resolves every cell, which
// costs more than the layouts it serves, and each layout of what holds it
// (every layout of the grids around a table in a cell) realized it anew.
bool realization_shared(const Content& content) {
  if (!g_share_realizations.load(std::memory_order_relaxed) || !lanyx_utils::memo::enabled()) return false;
  if (grid_children(content) >= kLongBody) return true;
  return nested_layouts_memoised() && body_length(content) >= kLongBody;
}

// A long body's realization, through the memo cache (see `realization_shared`).
diag::SourceResult<std::shared_ptr<const Realized>> shared_realization(TrackedWorld world, const LazyLibrary& library,
                                                                       TrackedIntrospector introspector,
                                                                       TrackedTraced traced, TrackedSink sink,
                                                                       TrackedRoute route, TrackedLocator locator,
                                                                       const Content& content,
                                                                       const StyleChain& styles) {
  static lanyx_utils::memo::Cache<diag::SourceResult<std::shared_ptr<const Realized>>, TrackedWorld,
                                  const LazyLibrary&, TrackedIntrospector, TrackedTraced, TrackedSink, TrackedRoute,
                                  TrackedLocator, const RealizeCall&>
      cache(cache_names::kRealized, lanyx_utils::memo::WhileWarming::Skip);
  return cache.call(&realize_impl, world, library, introspector, traced, sink, route, locator,
                    RealizeCall{content, styles});
}

diag::SourceResult<Fragment> fragment_impl(TrackedWorld world, const LazyLibrary& library,
                                           TrackedIntrospector introspector, TrackedTraced traced,
                                           TrackedSink sink, TrackedRoute route,
                                           TrackedLocator locator, const FragmentCall& call) {
  // What this flow lays out takes no record its caller set for a callback.
  RecordResumes hide(nullptr);
  const Regions& regions = call.regions;
  if (!regions.size.x.is_finite() && regions.expand.x)
    return fail_at(call.content, "cannot expand into infinite width");
  if (!regions.size.y.is_finite() && regions.expand.y) {
    return fail_at(call.content, "cannot expand into infinite height");
  }
  Engine engine(world, library, introspector, traced, sink, Route::extend(route));
  engine.route.increase();
  if (auto depth = engine.route.check_layout_depth(); !depth) {
    return diag::fail(diag::at(call.content.span(), std::move(depth.error())));
  }

  LocatorLink link = LocatorLink::outer(locator);
  uint8_t fragment = 1;
  const auto& routines = engine.routines();
  if (!routines.realize)
    lanyx_utils::panic("layout needs realization, which this engine's routines lack");
  if (realization_shared(call.content)) {
    g_shared_layouts.fetch_add(1, std::memory_order_relaxed);
    auto realized =
        shared_realization(world, library, introspector, traced, sink, route, locator, call.content, call.styles);
    if (!realized) return diag::fail(std::move(realized.error()));
    // Held while the flow lays it out: the cache may let it go meanwhile.
    std::shared_ptr<const Realized> body = std::move(*realized);
    SplitLocator split = body->split->relinked(&link);
    return flow_impl(engine, body->pairs, split, body->styles.chain(), regions, call.columns, call.gutter,
                     body->fragment ? FlowMode::Block : FlowMode::Inline, call.sketch);
  }
  lanyx_library::realize::Arenas arenas;
  SplitLocator split = Locator(0, &link).split();
  auto kind = lanyx_library::realize::RealizeKind::container(fragment);
  auto pairs = routines.realize(kind, engine, split, arenas, call.content, call.styles);
  if (!pairs) return diag::fail(std::move(pairs.error()));
  return flow_impl(engine, *pairs, split, call.styles, regions, call.columns, call.gutter,
                   fragment ? FlowMode::Block : FlowMode::Inline, call.sketch);
}

// The children of a sketched flow as its distribution would lay them out
// first: unbreakable blocks at the column's width and full height, breakable
// ones sketched in turn. Failures are the serial pass's to report.
Fragment sketch_children(Engine& engine, std::vector<Child>& children, const Regions& regions) {
  Region whole{Size{regions.size.x, regions.full}, regions.expand};
  for (Child& c : children) {
    if (c.kind == Child::Kind::Single && !c.single()->fraction) (void)c.single()->layout_memoized(engine, whole);
    if (c.kind == Child::Kind::Multi) (void)c.multi()->layout_memoized(engine, regions, true);
  }
  Fragment placeholder;
  placeholder.frames_mut().push_back(Frame::hard(Size{}));
  return placeholder;
}

// A page body's blocks are laid out one after the other, each into the room
// the previous ones left, so the pass cannot be split between threads. Most
// of a block's cost does not depend on that room, though: its paragraphs are
// laid out at the column's width and the page's full height wherever the
// block lands, and a block that cannot break is laid out into the whole
// column. So the pool lays the blocks out, in order, as if each began a page,
// while the serial pass follows behind and finds those paragraphs and
// unbreakable blocks in the memo caches; the children's cells are the serial
// pass's own, and the pool leaves them alone. A block the pool has
// not begun when the serial pass reaches it is left to the serial pass; one
// it is laying out is waited for. A later pass over settled pages finds the
// blocks themselves in the cache, and the pool stops once it sees that
// (`WarmPass::found`).
constexpr size_t kPrefillMin = 16;
// Three workers keep well ahead of the serial pass on a long transcript.
// Each worker more makes every job slower (the workers share the caches and
// the allocator), so that a pool of seven takes about twice the CPU time of
// one of three for the same jobs, and the serial pass is no sooner done.
constexpr size_t kPrefillWorkers = 3;

class Prefill {
 public:
  Prefill(Engine& engine, std::vector<Child>& children, const FlowConfig& config, const Regions& regions)
      : world_(engine.world.untracked()),
        introspector_(engine.introspector().untracked()),
        traced_(engine.traced.untracked()),
        library_(*engine.library),
        route_(engine.route),
        fresh_{config.columns.width, regions.full},
        regions_(regions) {
    for (Child& c : children) {
      if (c.kind == Child::Kind::Single && !c.single()->fraction) jobs_.push_back({c.single(), nullptr});
      if (c.kind == Child::Kind::Multi) jobs_.push_back({nullptr, c.multi()});
    }
    // Without the caches the pass would find nothing of it.
    if (jobs_.size() < kPrefillMin || !lanyx_utils::memo::enabled()) {
      jobs_.clear();
      return;
    }
    slots_ = std::make_unique<WarmSlot[]>(jobs_.size());
    for (size_t i = 0; i < jobs_.size(); ++i) {
      slots_[i].pass = &pass_;
      if (jobs_[i].single) jobs_[i].single->warm = &slots_[i];
      else jobs_[i].multi->warm = &slots_[i];
    }
    size_t workers = std::min(kPrefillWorkers, size_t(std::max(1, arena_.max_concurrency() - 1)));
    arena_.execute([&] {
      for (size_t w = 0; w < workers; ++w) group_.run([this] { work(); });
    });
  }

  Prefill(const Prefill&) = delete;
  Prefill& operator=(const Prefill&) = delete;

  // The children and the engine outlive the workers: whatever the serial
  // pass left untouched is given up, and what is running is waited for.
  ~Prefill() {
    if (jobs_.empty()) return;
    pass_.stop.store(true, std::memory_order_relaxed);
    arena_.execute([&] { group_.wait(); });
    for (Job& job : jobs_) {
      if (job.single) job.single->warm = nullptr;
      else job.multi->warm = nullptr;
    }
  }

 private:
  struct Job {
    SingleChild* single;
    MultiChild* multi;
  };

  // The jobs record nothing into the flow's constraints and their sinks are
  // dropped, as are their results and faults: what the serial pass takes
  // from a cache comes with the entry's recorded calls and sink effects, as
  // if it had computed it, and a fault shows again when the pass meets it.
  void work() {
    for (;;) {
      if (pass_.stop.load(std::memory_order_relaxed)) return;
      size_t i = next_.fetch_add(1, std::memory_order_relaxed);
      if (i >= jobs_.size()) return;
      Warm expected = Warm::Pending;
      if (!slots_[i].state.compare_exchange_strong(expected, Warm::Running, std::memory_order_acq_rel)) continue;
      {
        auto timing = lanyx_timing::scope("prefill");
        lanyx_utils::memo::Warming warming;
        lanyx_library::Sink dropped;
        Engine e(TrackedWorld(world_), library_, TrackedIntrospector(introspector_), TrackedTraced(traced_),
                 TrackedSink(dropped), route_);
        try {
          if (jobs_[i].single) {
            (void)jobs_[i].single->layout_memoized(e, Region{fresh_, regions_.expand});
          } else {
            (void)jobs_[i].multi->layout_memoized(
                e, Regions{fresh_, regions_.expand, regions_.full, {}, regions_.last}, true);
          }
        } catch (...) {
        }
      }
      slots_[i].state.store(Warm::Done, std::memory_order_release);
      slots_[i].state.notify_all();
    }
  }

  const lanyx_library::World& world_;
  const lanyx_library::introspection::Introspector& introspector_;
  const lanyx_library::Traced& traced_;
  const LazyLibrary& library_;
  Route route_;
  Size fresh_;
  const Regions& regions_;
  std::vector<Job> jobs_;
  WarmPass pass_;
  std::unique_ptr<WarmSlot[]> slots_;
  std::atomic<size_t> next_{0};
  tbb::task_arena arena_;
  tbb::task_group group_;
};

// A fragment as `fragment_impl` lays it out, or, for a call that keeps the
// sizes alone, its frames emptied of what they hold: a measurement of a
// width keeps a cell's whole layout otherwise, never drawn.
diag::SourceResult<Fragment> fragment_or_sizes(TrackedWorld world, const LazyLibrary& library,
                                               TrackedIntrospector introspector, TrackedTraced traced,
                                               TrackedSink sink, TrackedRoute route, TrackedLocator locator,
                                               const FragmentCall& call) {
  ForSizes within(call.sizes);
  std::optional<HoldingsLaidOutDirectly> direct;
  if (call.holdings_direct) direct.emplace();
  auto laid = fragment_impl(world, library, introspector, traced, sink, route, locator, call);
  if (!call.sizes || !laid) return laid;
  std::vector<Frame> sizes;
  sizes.reserve(laid->size());
  for (const Frame& f : laid->frames()) {
    Frame empty = f.kind() == lay::FrameKind::Hard ? Frame::hard(f.size()) : Frame::soft(f.size());
    if (auto baseline = f.baseline_opt()) empty.set_baseline(*baseline);
    sizes.push_back(std::move(empty));
  }
  Fragment out(std::move(sizes));
  out.set_room_independent(laid->room_independent());
  return out;
}

std::atomic<size_t> g_hints_bound{size_t(1) << 16};

// The regions a content was last laid out in, in one frame that their room
// did not shape (see `Fragment::room_independent`), by everything else its
// layout was asked with. A grid measures a cell in the room left below the
// rows above it, which every footnote entry on the page changes, and lays
// the page out again without the entries' room; and a grid in a cell is
// laid out in the regions of its cell's measurement, then in the heights
// that gave the row, so that each of its own cells is measured in the same
// room twice, once with the regions after it and once with the row's.
// Asked in a room that holds the frame, the layout is asked in those
// regions instead, where its cache holds it. The regions after the first
// are no part of the key, but the tallest of them: a flow that fits its
// first region in one frame, with nothing moved on, reads no other but
// through the tallest, which its unbreakable blocks are measured against
// (see `compose`). The entry is only a hint: what the cache gives there is
// taken only if it is free of its room again and fits the room asked.
class RoomHints {
 public:
  struct Hint {
    Abs room;
    Abs height;
    std::vector<Abs> backlog;
    std::optional<Abs> last;

    bool asked_in(const Regions& regions) const {
      return room == regions.size.y && last == regions.last &&
             std::equal(backlog.begin(), backlog.end(), regions.backlog.begin(), regions.backlog.end());
    }
  };

  // A hint keeps the regions after the first, which a cell of a long row
  // has one of for each page the row spans: past a few, a hint would hold
  // more than the layout it finds (a 30,000-row table beside notes peaked
  // at 743 MB with them, 427 MB without).
  static constexpr size_t kMaxBacklog = 16;

  static u128 key(const FragmentCall& call) {
    const Regions& r = call.regions;
    Abs tallest = lay::max(r.full, r.last.value_or(Abs()));
    for (Abs b : r.backlog) tallest = lay::max(tallest, b);
    lanyx_utils::hash::StableHasher h;
    call.content.hash_into(h);
    h.write_u128(call.styles.hash());
    r.size.x.hash_into(h);
    h.write_u8(r.expand.x ? 1 : 0);
    h.write_u8(r.expand.y ? 1 : 0);
    r.full.hash_into(h);
    tallest.hash_into(h);
    call.gutter.hash_into(h);
    h.write_u8(call.sizes ? 1 : 0);
    return h.finish128();
  }

  std::optional<Hint> find(u128 key) {
    std::lock_guard lock(mutex_);
    for (const Map* map : {&hints_, &older_}) {
      if (auto it = map->find(key); it != map->end()) return it->second;
    }
    return std::nullopt;
  }

  void keep(u128 key, Hint hint) {
    Map gone;  // freed after the lock
    {
      std::lock_guard lock(mutex_);
      // Only hints: past a bound they start anew rather than grow, the ones
      // kept before still found. Started over at once, the hints a layout
      // had just kept were gone when the next layout of what holds it came
      // to ask (a 600-row table after a title in a grid's cell composed
      // 12,819 regions, where it composes 11,271 alone).
      if (hints_.size() >= g_hints_bound.load(std::memory_order_relaxed)) {
        gone = std::exchange(older_, std::move(hints_));
        hints_ = Map();
      }
      hints_.try_emplace(key, std::move(hint));
    }
  }

 private:
  using Map = std::unordered_map<u128, Hint, lanyx_utils::U128Hash>;
  std::mutex mutex_;
  Map hints_;
  Map older_;
};

std::atomic<bool> g_room_hints{true};
// Set for good once a page's flow meets a footnote (see `footnotes_met`).
// Before that, the key, the lock and the entry a hint costs each layout buy
// nothing but for the cells of grids in cells and what they hold: the rooms
// entries change are the ones hints are kept for, and a layout is the same
// with a hint or without one. A grid in a cell measures each of its cells in
// the room left below the rows above, with the regions after it, and the
// grid around lays it out again in the heights that gave the row (see
// `RoomHints`), whether or not what its cells hold goes through the caches
// (see `MemoiseNextFragment`, `MemoiseWithin`). Without the hint, a table
// in a table's cell of a grid, compiled as an export is, keeps three layouts
// of each of its cells in one room, each with what it holds, where the hint
// finds the first (at 3,000 rows a peak of 102 MB against 96 MB, and slower).
std::atomic<bool> g_footnotes_met{false};

// Set by a `MemoiseNextFragment` for the next fragment asked for.
thread_local bool t_memoise_next = false;
// Set by a `KeepSizesOfNextFragment` for the next fragment asked for.
thread_local bool t_sizes_next = false;
// Set by a `DirectHoldingsOfNextFragment` for the next fragment asked for.
thread_local bool t_holdings_direct_next = false;

// Whether a fragment laid out free of its room is the one `room` gives.
bool holds_in(const diag::SourceResult<Fragment>& laid, Abs room) {
  return laid && laid->room_independent() && laid->size() == 1 &&
         laid->frames()[0].height().get() + 2 * kEpsilon < room.get();
}

}  // namespace

MemoiseNextFragment::MemoiseNextFragment(bool on) : saved_(std::exchange(t_memoise_next, on)) {}
MemoiseNextFragment::~MemoiseNextFragment() { t_memoise_next = saved_; }

DirectHoldingsOfNextFragment::DirectHoldingsOfNextFragment(bool on)
    : saved_(std::exchange(t_holdings_direct_next, on)) {}
DirectHoldingsOfNextFragment::~DirectHoldingsOfNextFragment() { t_holdings_direct_next = saved_; }

KeepSizesOfNextFragment::KeepSizesOfNextFragment() : saved_(std::exchange(t_sizes_next, true)) {}
KeepSizesOfNextFragment::~KeepSizesOfNextFragment() { t_sizes_next = saved_; }

diag::SourceResult<Fragment> layout_fragment_columns(Engine& engine, const Content& content,
                                                     Locator locator, const StyleChain& styles,
                                                     const Regions& regions, size_t columns,
                                                     Rel<Abs> gutter) {
  static lanyx_utils::memo::Cache<diag::SourceResult<Fragment>, TrackedWorld, const LazyLibrary&,
                                  TrackedIntrospector, TrackedTraced, TrackedSink, TrackedRoute,
                                  TrackedLocator, const FragmentCall&>
      cache(cache_names::kFragment, lanyx_utils::memo::WhileWarming::Skip);
  static RoomHints hints;
  bool memoise = std::exchange(t_memoise_next, false);
  FragmentCall call{content, styles, regions, columns, gutter, false, std::exchange(t_sizes_next, false),
                    std::exchange(t_holdings_direct_next, false)};
  if (((!memoise || laying_out_for_sizes()) && lay_out_directly()) || lay_out_past_sizing_room(regions)) {
    // Kept nowhere, the layout is handed on whole.
    ForSizes within(call.sizes);
    return fragment_impl(engine.world, *engine.library, engine.introspector(), engine.traced, engine.sink,
                         TrackedRoute(engine.route), TrackedLocator(locator), call);
  }
  auto lay = [&](const FragmentCall& c) {
    return cache.call(&fragment_or_sizes, engine.world, *engine.library, engine.introspector(), engine.traced,
                      engine.sink, TrackedRoute(engine.route), TrackedLocator(locator), c);
  };
  // A cell measured for the width of its column is asked in its full height
  // with no region after it, the one set of regions its hint's key allows:
  // the hint could only send it where it was asked, and was looked for and
  // kept for nothing (a table in a table's one cell did so four times for
  // each of its cells).
  bool hinted = columns == 1 && !regions.expand.y && regions.size.y.is_finite() && !call.sizes &&
                lanyx_utils::memo::enabled() && !lanyx_utils::memo::warming() &&
                g_room_hints.load(std::memory_order_relaxed) &&
                (g_footnotes_met.load(std::memory_order_relaxed) || grid::cells_deep() > 1);
  if (!hinted) return lay(call);
  u128 key = RoomHints::key(call);
  if (auto hint = hints.find(key); hint && !hint->asked_in(regions) &&
                                   hint->height.get() + 2 * kEpsilon < regions.size.y.get()) {
    Regions at = regions;
    at.size.y = hint->room;
    at.backlog = hint->backlog;
    at.last = hint->last;
    auto laid = lay(FragmentCall{content, styles, at, columns, gutter, false, call.sizes, call.holdings_direct});
    if (holds_in(laid, regions.size.y)) return laid;
  }
  auto laid = lay(call);
  if (holds_in(laid, regions.size.y) && regions.backlog.size() <= RoomHints::kMaxBacklog) {
    hints.keep(key, {regions.size.y, laid->frames()[0].height(),
                     std::vector<Abs>(regions.backlog.begin(), regions.backlog.end()), regions.last});
  }
  return laid;
}

namespace {

std::atomic<size_t> g_bodies_realized{0};
std::atomic<size_t> g_body_regions{0};

// The calls a session recorded, handed on to the memoised call that takes
// its body, as a cache hit hands on its entry's: the sink's are applied again.
void hand_on(Engine& engine, const TrackedRoute& route, BodySession& s) {
  if (auto* c = engine.world.constraint()) c->extend(s.world);
  if (auto* c = engine.introspector().constraint()) c->extend(s.introspector);
  if (auto* c = engine.traced.constraint()) c->extend(s.traced);
  if (auto* c = route.constraint()) c->extend(s.route);
  for (const auto& call : s.sink.calls()) engine.sink.apply(call);
}

// A block body as `fragment_impl` lays it out, with the realization and the
// collected children taken from the session where it has them for this
// width and full height.
diag::SourceResult<Fragment> session_body(Engine& outer, const Content& content, Locator locator,
                                          const StyleChain& styles, const Regions& regions, const BodyUse& use,
                                          size_t columns = 1, Rel<Abs> gutter = Rel<Abs>()) {
  RecordResumes hide(nullptr);
  if (!regions.size.x.is_finite() && regions.expand.x) return fail_at(content, "cannot expand into infinite width");
  if (!regions.size.y.is_finite() && regions.expand.y) return fail_at(content, "cannot expand into infinite height");
  Engine engine(outer.world, *outer.library, outer.introspector(), outer.traced, outer.sink,
                Route::extend(TrackedRoute(outer.route)));
  engine.route.increase();
  if (auto depth = engine.route.check_layout_depth(); !depth) {
    return diag::fail(diag::at(content.span(), std::move(depth.error())));
  }
  BodySession& s = *use.session;
  const void* inputs[3] = {&engine.world.untracked(), &engine.introspector().untracked(), &engine.traced.untracked()};
  if (!std::equal(std::begin(inputs), std::end(inputs), std::begin(s.inputs))) {
    s.bodies.clear();
    s.last_run.reset();
    ++s.generation;
    std::copy(std::begin(inputs), std::end(inputs), std::begin(s.inputs));
  }
  // Collection reads the regions for these alone (see `Collector`).
  lanyx_utils::hash::StableHasher h;
  regions.size.x.hash_into(h);
  regions.full.hash_into(h);
  h.write_u8(regions.expand.x ? 1 : 0);
  h.write_usize(columns);
  gutter.hash_into(h);
  u128 key = h.finish128();
  auto found = std::find_if(s.bodies.begin(), s.bodies.end(), [&](const BodySession::Body& b) { return b.ready && b.key == key; });
  if (found != s.bodies.end()) {
    hand_on(engine, use.route, s);
    // Their layouts must come from the memo caches again, which hand their
    // calls on to this layout too.
    for (SingleChild& c : found->arena.singles) c.cell.clear();
    for (MultiChild& c : found->arena.multis) c.cell.clear();
    for (PlacedChild& c : found->arena.placed) c.cell.clear();
  } else {
    const auto& routines = engine.routines();
    if (!routines.realize)
      lanyx_utils::panic("layout needs realization, which this engine's routines lack");
    BodySession::Body& b = s.bodies.emplace_back();
    b.key = key;
    b.content = content;
    b.locator = locator;
    // Realization and collection ask the block's inputs through the
    // session's records, at the depth the block's own body has.
    Engine recording(TrackedWorld(engine.world.untracked(), &s.world), *engine.library,
                     TrackedIntrospector(engine.introspector().untracked(), &s.introspector),
                     TrackedTraced(engine.traced.untracked(), &s.traced),
                     TrackedSink(engine.sink.untracked_mut(), &s.sink),
                     Route::extend(TrackedRoute(use.route.untracked(), &s.route)));
    recording.route.increase();
    LocatorLink& link = b.link.emplace(LocatorLink::outer(TrackedLocator(b.locator)));
    SplitLocator split = Locator(0, &link).split();
    uint8_t fragment = 1;
    // A long body is realized once for all the sessions of its block (a
    // block laid out afresh, as one in a table cell is for each layout of
    // its row, has a session of its own each time), through the cache that
    // fragments share theirs by: the pairs then point into the realization
    // it keeps, with the copy of the styles it holds.
    const StyleChain* shared = &styles;
    diag::SourceResult<std::vector<Pair>> pairs = diag::fail(diag::Diagnostics{});
    g_bodies_realized.fetch_add(1, std::memory_order_relaxed);
    if (realization_shared(b.content)) {
      auto realized = shared_realization(recording.world, *engine.library, recording.introspector(),
                                         recording.traced, recording.sink,
                                         TrackedRoute(use.route.untracked(), &s.route), TrackedLocator(b.locator),
                                         b.content, styles);
      if (realized) {
        const Realized& r = **realized;
        b.realized = *realized;
        split = r.split->relinked(&link);
        fragment = r.fragment ? 1 : 0;
        shared = &r.styles.chain();
        pairs = r.pairs;
      } else {
        pairs = diag::fail(std::move(realized.error()));
      }
    } else {
      auto kind = lanyx_library::realize::RealizeKind::container(fragment);
      pairs = routines.realize(kind, recording, split, b.arenas, b.content, styles);
    }
    diag::SourceResult<std::vector<Child>> collected = diag::fail(diag::Diagnostics{});
    if (pairs) {
      b.pairs = std::move(*pairs);
      auto configured = configure(b.pairs, *shared, regions, columns, gutter,
                                  fragment ? FlowMode::Block : FlowMode::Inline);
      if (configured) {
        b.config = std::move(*configured);
        Locator collector_locator = split.next_inner(unit_key());
        SplitLocator collector_split = collector_locator.split();
        auto timing = lanyx_timing::scope("collect");
        collected = collect(recording, b.arena, b.pairs, b.config, regions, collector_split);
      } else {
        collected = diag::fail(std::move(configured.error()));
      }
    } else {
      collected = diag::fail(std::move(pairs.error()));
    }
    // This layout asked all of it, as if without the session; the sink's
    // calls reached the sink as they were made.
    if (auto* c = engine.world.constraint()) c->extend(s.world);
    if (auto* c = engine.introspector().constraint()) c->extend(s.introspector);
    if (auto* c = engine.traced.constraint()) c->extend(s.traced);
    if (auto* c = use.route.constraint()) c->extend(s.route);
    if (auto* c = engine.sink.constraint()) c->extend(s.sink);
    if (!collected) {
      s.bodies.pop_back();
      return diag::fail(std::move(collected.error()));
    }
    b.children = std::move(*collected);
    b.split = std::move(split);
    b.ready = true;
    found = std::prev(s.bodies.end());
  }
  Work work(found->children);
  SplitLocator split = *found->split;
  BodySession::Run run{&*found, regions.size.x, regions.expand.x, {}, {}};
  auto fragment = compose(engine, work, found->config, split, regions, &run.states);
  g_body_regions.fetch_add(run.states.size() + 1, std::memory_order_relaxed);
  ++s.runs;
  if (fragment) s.last_run = std::move(run);
  else s.last_run.reset();
  return fragment;
}

}  // namespace

diag::SourceResult<std::optional<BodyNext>> resume_block_body(Engine& outer, const Content& content,
                                                              const BodyResume& from, const Regions& regions,
                                                              std::shared_ptr<const ShrunkBacklog> shrunk) {
  RecordResumes hide(nullptr);
  BodySession& s = *from.session;
  if (s.generation != from.generation) return std::optional<BodyNext>();
  Engine engine(outer.world, *outer.library, outer.introspector(), outer.traced, outer.sink,
                Route::extend(TrackedRoute(outer.route)));
  engine.route.increase();
  if (auto depth = engine.route.check_layout_depth(); !depth) {
    return diag::fail(diag::at(content.span(), std::move(depth.error())));
  }
  const void* inputs[3] = {&engine.world.untracked(), &engine.introspector().untracked(), &engine.traced.untracked()};
  if (!std::equal(std::begin(inputs), std::end(inputs), std::begin(s.inputs))) return std::optional<BodyNext>();
  ComposeState state = *from.state;
  std::vector<Frame> frames;
  auto more = compose_region(engine, state, from.body->config, regions, frames);
  g_body_regions.fetch_add(1, std::memory_order_relaxed);
  if (!more) return diag::fail(std::move(more.error()));
  BodyNext next{std::move(frames.front()), nullptr, state.overflow};
  if (*more) {
    next.after = std::make_shared<BodyResume>(BodyResume{from.session, from.body, from.generation, std::move(state),
                                                         from.callback, from.width, from.expand_x, std::move(shrunk)});
  }
  return std::optional<BodyNext>(std::move(next));
}

namespace {

// A content's flow standing after one of its frames, in a session of its
// own: the next frame is composed from there alone.
class FlowResume final : public LayoutResume {
 public:
  FlowResume(Content content, BodyResume at) : content_(std::move(content)), at_(std::move(at)) {}

  diag::SourceResult<PieceNext> next(Engine& engine, const Regions& regions) const override {
    auto next = resume_block_body(engine, content_, at_, regions);
    if (!next) return diag::fail(std::move(next.error()));
    // The session lives as long as this state, and a layout pass does not
    // change the world or the introspector it lays out against.
    if (!*next) lanyx_utils::panic("a flow was resumed by a layout pass other than the one that left its state");
    PieceNext out{std::move((*next)->frame), nullptr, (*next)->overflow};
    if ((*next)->after) out.after = std::make_shared<FlowResume>(content_, *(*next)->after);
    return out;
  }

 private:
  Content content_;
  BodyResume at_;
};

}  // namespace

diag::SourceResult<Fragment> layout_fragment_resumable(Engine& engine, const Content& content,
                                                       lanyx_library::introspection::Locator locator,
                                                       const StyleChain& styles, const Regions& regions,
                                                       std::vector<std::shared_ptr<const LayoutResume>>& states,
                                                       size_t columns, Rel<Abs> gutter) {
  auto session = std::make_shared<BodySession>();
  session->styles.emplace(styles);
  BodyUse use{session.get(), TrackedRoute(engine.route), false};
  auto laid = session_body(engine, content, locator, *session->styles, regions, use, columns, gutter);
  if (!laid || !session->last_run) return laid;
  const BodySession::Run& run = *session->last_run;
  for (const auto& state : run.states) {
    states.push_back(std::make_shared<FlowResume>(
        content, BodyResume{session, run.body, session->generation, *state, nullptr, run.width, run.expand_x}));
  }
  return laid;
}

diag::SourceResult<Fragment> layout_fragment_kept(Engine& engine, const Content& content, Locator locator,
                                                  const StyleChain& styles, const Regions& regions,
                                                  const ResumeRecord* record,
                                                  std::vector<std::shared_ptr<const LayoutResume>>& states,
                                                  size_t columns, Rel<Abs> gutter) {
  bool may_break = !regions.backlog.empty() || regions.last.has_value();
  if (record && may_break && keeps_nested_states() && laying_out_directly() &&
      (opens_grid(content) || !grid::in_cells())) {
    auto laid = layout_fragment_resumable(engine, content, locator, styles, regions, states, columns, gutter);
    if (laid && !worth_resuming(record, *laid)) states.clear();
    return laid;
  }
  auto fragment = layout_fragment_columns(engine, content, locator, styles, regions, columns, gutter);
  if (!fragment || !worth_resuming(record, *fragment)) return fragment;
  return layout_fragment_resumable(engine, content, locator, styles, regions, states, columns, gutter);
}

diag::SourceResult<Fragment> layout_block_body(Engine& engine, const Content& content, Locator locator,
                                               const StyleChain& styles, const Regions& regions, bool sketch,
                                               const BodyUse* use) {
  if (use && !sketch) return session_body(engine, content, locator, styles, regions, *use);
  g_bodies_realized.fetch_add(1, std::memory_order_relaxed);
  FragmentCall call{content, styles, regions, 1, Rel<Abs>(), sketch && lanyx_utils::memo::warming()};
  return fragment_impl(engine.world, *engine.library, engine.introspector(), engine.traced, engine.sink,
                       TrackedRoute(engine.route), TrackedLocator(locator), call);
}

bool long_block_body(const Content& block, const StyleChain& styles) {
  Content at = block;
  // A block whose body is one block holds what that one holds.
  for (int depth = 0; depth < 16 && at.is<lay::BlockElem>(); ++depth) {
    auto body = at.payload<lay::BlockElem>().get_body(styles);
    const Content* inner = body ? std::get_if<Content>(&body->v) : nullptr;
    if (!inner) return false;
    if (body_length(*inner) >= kLongBody) return true;
    at = unstyled(*inner);
  }
  return false;
}

size_t block_bodies_realized() { return g_bodies_realized.load(std::memory_order_relaxed); }
size_t block_body_regions_composed() { return g_body_regions.load(std::memory_order_relaxed); }
size_t flow_regions_composed() { return regions_composed(); }

diag::SourceResult<Fragment> layout_fragment(Engine& engine, const Content& content,
                                             Locator locator, const StyleChain& styles,
                                             const Regions& regions) {
  return layout_fragment_columns(engine, content, locator, styles, regions, 1, Rel<Abs>());
}

diag::SourceResult<Frame> layout_frame(Engine& engine, const Content& content, Locator& locator,
                                       const StyleChain& styles, const Region& region) {
  auto fragment = layout_fragment(engine, content, locator, styles, Regions::one(region));
  if (!fragment) return diag::fail(std::move(fragment.error()));
  return std::move(*fragment).into_frame();
}

diag::SourceResult<Fragment> layout_columns(const Content& elem, Engine& engine, Locator& locator,
                                            const StyleChain& styles, Regions regions) {
  auto timing = lanyx_timing::scope("layout_columns", elem.span().raw());
  // Taken first: what the body lays out must not see it.
  ResumeRecord* record = take_resume_record();
  const auto& columns = elem.payload<lay::ColumnsElem>();
  size_t count = size_t(columns.get_count(styles).v);
  Rel<Abs> gutter = resolve(columns.get_gutter(styles), styles);
  // Checked here too, where the error can point at the columns themselves
  // rather than at their body's first child.
  Abs width = regions.size.x;
  if (width.is_finite() && count > 1 && !columns_fit(width, count, lay::relative_to(gutter, width))) {
    return diag::fail(
        diag::Diagnostics{diag::SourceDiagnostic::error(elem.span(), "the column gutters leave no room for the columns")});
  }
  // As a padded body does (see `layout_pad`): columns that break, in a
  // block that resumes its pieces, keep where they stand after each region,
  // so that the block's next piece costs what it holds and not the columns
  // again from their start.
  std::vector<std::shared_ptr<const LayoutResume>> states;
  auto fragment = layout_fragment_kept(engine, columns.body, locator, styles, regions, record, states, count, gutter);
  if (fragment) {
    for (auto& state : states) record->states.push_back(std::move(state));
  }
  return fragment;
}

diag::SourceResult<Fragment> layout_flow(Engine& engine, std::span<const Pair> children,
                                         SplitLocator& locator, const StyleChain& shared,
                                         const Regions& regions, size_t columns, Rel<Abs> gutter,
                                         FlowMode mode, const std::function<void()>& collected) {
  return flow_impl(engine, children, locator, shared, regions, columns, gutter, mode, false, collected);
}

namespace {

diag::SourceResult<FlowConfig> configure(std::span<const Pair> children, const StyleChain& shared,
                                         const Regions& regions, size_t columns, Rel<Abs> gutter, FlowMode mode) {
  FlowConfig config;
  config.mode = mode;
  config.shared = shared;
  // Only a page body places the entries of footnotes: every other flow
  // (a table makes one for each cell each time it lays one out) leaves
  // their settings unread, and unmade.
  if (mode == FlowMode::Page) {
    config.footnote.expand = regions.expand.x;
    using lanyx_library::model::FootnoteEntry;
    // The separator is decoration: tagged PDF keeps it out of the text.
    Content separator = FootnoteEntry::separator_in(shared);
    lanyx_library::pdf::ArtifactElem artifact;
    artifact.kind.set(lanyx_library::pdf::ArtifactKind::Other);
    lanyx_syntax::Span span = separator.span();
    artifact.body = std::move(separator);
    config.footnote.separator = std::move(artifact).pack().spanned(span);
    config.footnote.clearance = resolve(FootnoteEntry::clearance_in(shared), shared);
    config.footnote.gap = resolve(FootnoteEntry::gap_in(shared), shared);
  }

  // Only page bodies number their lines. The default distance to the text
  // grows with the page, within bounds of the text size.
  if (mode == FlowMode::Page) {
    using lay::PageElem;
    LineNumberSettings numbers;
    numbers.per_page = lanyx_library::model::ParLine::numbering_scope_in(shared) ==
                       lanyx_library::model::LineNumberingScope::Page;
    fnd::Smart<Length> extent =
        PageElem::flipped_in(shared) ? PageElem::height_in(shared) : PageElem::width_in(shared);
    Abs page_width = extent.is_auto() ? Abs() : resolve(extent.custom_value(), shared);
    Abs low = resolve(Length::ems(0.75), shared), high = resolve(Length::ems(2.5), shared);
    Abs wanted = Abs::of(std::isfinite(page_width.get()) ? 0.026 * page_width.get() : 0.0);
    numbers.default_clearance = lay::max(low, lay::min(wanted, high));
    config.line_numbers = numbers;
  }

  // The first child that comes from the source: a tag or a space made by
  // realization has no span to point at.
  for (const Pair& p : children) {
    if (p.content->span().is_detached()) continue;
    config.span = p.content->span();
    break;
  }
  Abs width = regions.size.x;
  config.columns.count = width.is_finite() ? std::max<size_t>(columns, 1) : 1;
  config.columns.gutter = lay::relative_to(gutter, width);
  size_t n = config.columns.count;
  // One column has no gutter: however large the one asked for, it takes
  // nothing from the width.
  config.columns.width =
      n == 1 ? width : Abs::of((width - config.columns.gutter * double(n - 1)).get() / double(n));
  // Only the order of several columns reads the direction.
  if (n > 1) config.columns.dir = text_dir(shared);
  if (n > 1 && !columns_fit(width, n, config.columns.gutter)) {
    return diag::fail(diag::Diagnostics{
        diag::SourceDiagnostic::error(config.span, "the column gutters leave no room for the columns")});
  }
  return config;
}

diag::SourceResult<Fragment> flow_impl(Engine& engine, std::span<const Pair> children, SplitLocator& locator,
                                       const StyleChain& shared, const Regions& regions, size_t columns,
                                       Rel<Abs> gutter, FlowMode mode, bool sketch,
                                       const std::function<void()>& collected) {
  auto configured = configure(children, shared, regions, columns, gutter, mode);
  if (!configured) return diag::fail(std::move(configured.error()));
  const FlowConfig& config = *configured;
  ChildArena arena;
  Locator collector_locator = locator.next_inner(unit_key());
  SplitLocator collector_split = collector_locator.split();
  diag::SourceResult<std::vector<Child>> children_collected = [&] {
    auto timing = lanyx_timing::scope("collect");
    return collect(engine, arena, children, config, regions, collector_split);
  }();
  if (!children_collected) return diag::fail(std::move(children_collected.error()));
  if (collected) collected();
  if (sketch && mode != FlowMode::Page) return sketch_children(engine, *children_collected, regions);
  std::optional<Prefill> prefill;
  if (mode == FlowMode::Page) prefill.emplace(engine, *children_collected, config, regions);
  Work work(*children_collected);
  return compose(engine, work, config, locator, regions);
}

}  // namespace

void use_room_hints(bool on) { g_room_hints.store(on, std::memory_order_relaxed); }

size_t bound_room_hints(size_t count) { return g_hints_bound.exchange(count, std::memory_order_relaxed); }

void footnotes_met() {
  if (!g_footnotes_met.load(std::memory_order_relaxed)) g_footnotes_met.store(true, std::memory_order_relaxed);
}

bool were_footnotes_met() { return g_footnotes_met.load(std::memory_order_relaxed); }

void share_realizations(bool on) { g_share_realizations.store(on, std::memory_order_relaxed); }
size_t layouts_sharing_a_realization() { return g_shared_layouts.load(std::memory_order_relaxed); }

}  // namespace lanyx_layout::flow
