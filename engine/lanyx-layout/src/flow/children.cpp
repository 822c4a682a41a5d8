// Flow children laid out through their cells and the memoised block layouts.
#include <algorithm>
#include <atomic>
#include <bit>
#include <optional>
#include <utility>

#include "../cache_names.hpp"
#include "block.hpp"
#include "lanyx_layout/modifiers.hpp"
#include "memoised.hpp"

namespace lanyx_layout::flow {

namespace {

// Whether layouts inside a block go through their memo caches (see
// `pages::memoise_nested_layouts`), and how many did not.
std::atomic<bool> g_nested_memoised{true};
std::atomic<size_t> g_nested_direct{0};
// The same for those laid out directly as what a memoised cell holds (see
// `HoldingsLaidOutDirectly`), and how deep in such cells the calling
// thread lays out.
std::atomic<size_t> g_holdings_direct{0};
thread_local int t_in_holdings = 0;
std::atomic<bool> g_share_bodies{true};
// How many memoised layouts the calling thread is inside, and how many
// scopes that memoise what is nested in them (see `MemoiseWithin`).
thread_local int t_inside_memoised = 0;
thread_local int t_memoise_within = 0;
// Of those, the scopes of grids whose cells are asked for again whole.
thread_local int t_within_for_cells = 0;
// In a compile that no later one follows, the depth in cells of the
// innermost cell being laid out for its sizes alone, or -1 (see `ForSizes`).
thread_local int t_for_sizes_at = -1;
// The region the flows on this thread compose now (see `ComposingRegion`),
// and the last layout asked for of a block of a page's flow on it.
std::atomic<size_t> g_asks{0};
thread_local size_t t_region = 0;
thread_local size_t t_page_block_ask = 0;

// A region as a hash key: its size, then the two expansion flags.
struct RegionKey {
  Region region;
  template <class H>
  void hash_into(H& h) const {
    region.size.hash_into(h);
    h.write_u8(region.expand.x ? 1 : 0);
    h.write_u8(region.expand.y ? 1 : 0);
  }
};

template <class Space>
struct BlockCall {
  const Content& elem;
  const StyleChain& styles;
  const Space& space;
  // Only walked for what the pool can lay out ahead (see `MultiChild`): a
  // sketch's frames are placeholders and must never answer a real layout.
  bool sketch = false;
  // Not an input: a layout with it gives what one without it gives.
  BodySession* session = nullptr;
  // A layout in a session that may stop after its first pieces (see
  // `ResumeRecord::first_pieces`): it never answers one of the whole block.
  bool first_pieces = false;
  template <class H>
  void hash_into(H& h) const {
    elem.hash_into(h);
    h.write_u128(styles.hash());
    if constexpr (std::is_same_v<Space, Region>) {
      RegionKey{space}.hash_into(h);
    } else {
      space.hash_into(h);
    }
    h.write_u8(sketch ? 1 : 0);
    h.write_u8(first_pieces ? 1 : 0);
  }
};

template <class Space>
auto block_impl(TrackedWorld world, const LazyLibrary& library, TrackedIntrospector introspector,
                TrackedTraced traced, TrackedSink sink, TrackedRoute route, TrackedLocator locator,
                const BlockCall<Space>& call) {
  Engine engine(world, library, introspector, traced, sink, Route::extend(route));
  InsideMemoised inside;
  LocatorLink link = LocatorLink::outer(locator);
  Locator inner(0, &link);
  // A link's area goes on the block's frames, not on its body's too.
  auto modifiers = modifiers::FrameModifiers::get_in(call.styles);
  fnd::Styles unlinked = modifiers::without_link();
  StyleChain styles = modifiers.dest ? call.styles.chain(unlinked) : call.styles;
  if constexpr (std::is_same_v<Space, Region>) {
    auto frame = block::layout_single_block(call.elem, engine, inner, styles, call.space);
    if (frame) modifiers::modify_frame(*frame, modifiers, std::nullopt);
    return frame;
  } else {
    BodySession* session = call.sketch ? nullptr : call.session;
    if (!session) {
      auto fragment = block::layout_multi_block(call.elem, engine, inner, styles, call.space, call.sketch);
      if (fragment) {
        for (Frame& f : fragment->frames_mut()) modifiers::modify_frame(f, modifiers, std::nullopt);
      }
      return fragment;
    }
    // The realized body points into the block's link and styles: the
    // session keeps them for the layouts after this one. Its link asks for
    // the child's locator through the session, which hands the call on.
    if (!session->link) {
      session->link.emplace(LocatorLink::outer(TrackedLocator(locator.untracked(), &session->locator)));
      if (modifiers.dest) {
        session->unlinked = unlinked;
        session->styles.emplace(call.styles.chain(session->unlinked));
      } else {
        session->styles.emplace(call.styles);
      }
    }
    BodyUse use{session, route, call.first_pieces};
    auto fragment = block::layout_multi_block(call.elem, engine, Locator(0, &*session->link), *session->styles,
                                              call.space, false, &use);
    if (auto* outer = locator.constraint()) outer->extend(session->locator);
    if (fragment) {
      for (Frame& f : fragment->frames_mut()) modifiers::modify_frame(f, modifiers, std::nullopt);
    }
    return fragment;
  }
}

}  // namespace

Location PlacedChild::location() const { return elem->location().value_or(Location{}); }

void await_warm(WarmSlot*& warm) {
  if (!warm) return;
  std::atomic<Warm>& state = warm->state;
  Warm expected = Warm::Pending;
  if (!state.compare_exchange_strong(expected, Warm::Claimed, std::memory_order_acq_rel)) {
    while (state.load(std::memory_order_acquire) != Warm::Done) state.wait(Warm::Running, std::memory_order_acquire);
  }
  warm = nullptr;
}

// Once the serial pass finds nearly all its breakable blocks in the cache (a
// later pass over a document whose pages have settled, where only blocks that
// ask where they are are laid out again), the pool's layouts at a fresh
// page's room serve it no more, and the pool stops.
constexpr int kFoundToStop = 56;  // of the last 64 blocks

void WarmPass::found(bool hit) {
  recent = (recent << 1) | (hit ? 1 : 0);
  if (++seen >= 64 && std::popcount(recent) >= kFoundToStop) stop.store(true, std::memory_order_relaxed);
}

diag::SourceResult<Frame> SingleChild::layout(Engine& engine, Region region) {
  await_warm(warm);
  return cell.get_or_init(RegionKey{region}, [&](RegionKey key) { return layout_memoized(engine, key.region); });
}

namespace {

// A block through the memo cache of its kind of space: one region for a
// block laid out in one piece, regions for one that may break.
template <class Space>
auto layout_block_memoized(Engine& engine, const Content& elem, const StyleChain& styles,
                           const Locator& locator, const Space& space, bool sketch = false,
                           BodySession* session = nullptr, bool first_pieces = false) {
  using Out = diag::SourceResult<std::conditional_t<std::is_same_v<Space, Region>, Frame, Fragment>>;
  static lanyx_utils::memo::Cache<Out, TrackedWorld, const LazyLibrary&, TrackedIntrospector,
                                  TrackedTraced, TrackedSink, TrackedRoute, TrackedLocator,
                                  const BlockCall<Space>&>
      cache(std::is_same_v<Space, Region> ? cache_names::kSingle : cache_names::kMulti,
            // The serial pass lays a block that may break into the room left
            // on its page, which the pool's pass does not know: only the
            // paragraphs within are of use to it.
            std::is_same_v<Space, Region> ? lanyx_utils::memo::WhileWarming::Store
                                          : lanyx_utils::memo::WhileWarming::Skip);
  BlockCall<Space> call{elem, styles, space, sketch, session, first_pieces};
  // Laid out directly, a layout records what it asks into the enclosing
  // block's memoised one, as the cache would have passed it on; so does one
  // that stands past the room of a cell laid out for its sizes, as the
  // fragments there do. Blocks that cannot break stay memoised: the pool
  // lays those within a block out ahead for the serial pass to find.
  if constexpr (!std::is_same_v<Space, Region>) {
    if (lay_out_directly() || lay_out_past_sizing_room(space)) {
      return block_impl<Space>(engine.world, *engine.library, engine.introspector(), engine.traced, engine.sink,
                               TrackedRoute(engine.route), TrackedLocator(locator), call);
    }
  }
  return cache.call(&block_impl<Space>, engine.world, *engine.library, engine.introspector(),
                    engine.traced, engine.sink, TrackedRoute(engine.route), TrackedLocator(locator),
                    call);
}

}  // namespace

diag::SourceResult<Frame> SingleChild::layout_memoized(Engine& engine, Region r) const {
  // Only a block that stands alone in its flow fills the region's height.
  r.expand.y = r.expand.y && only_child;
  return layout_block_memoized(engine, *elem, styles, locator, r);
}

namespace {

// The regions of a layout and whether it may stop after its first pieces.
struct FullCall {
  const Regions& regions;
  bool first_pieces;
  template <class H>
  void hash_into(H& h) const {
    regions.hash_into(h);
    h.write_u8(first_pieces ? 1 : 0);
  }
};

}  // namespace

const diag::SourceResult<Fragment>& MultiChild::layout_full(Engine& engine, const Regions& regions, bool first_pieces,
                                                            FullKeys* keys) {
  WarmPass* pass = warm ? warm->pass : nullptr;
  await_warm(warm);
  bool sharing = g_share_bodies.load(std::memory_order_relaxed);
  // A list or table keeps where it stood after each piece from its first
  // layout on, since that costs little beside the layout itself: the flow
  // then takes its first pieces alone and resumes it from there, instead
  // of laying all of it out into regions of which only the first is sure.
  bool callback = sharing && block::resumable_callback(*elem, styles);
  first_pieces = first_pieces && callback;
  auto lay = [&]() -> const diag::SourceResult<Fragment>& {
    FullCall call{regions, first_pieces};
    u128 hash = keys && keys->cell ? *keys->cell : lanyx_utils::hash::hash128(call);
    if (keys) keys->cell = hash;
    return cell.get_or_init_hashed(hash, call, [&](const FullCall& given) {
      // A block that breaks over regions is laid out again each time the
      // room of one of its pages changes, and shares that work from the
      // layout after the one that broke it: a block that never breaks (every
      // message of a transcript) pays nothing for it. A list or table keeps
      // its states from its first layout on, and so does a block in a grid
      // cell, whose row may be laid out again as it was drawn (a first
      // layout without the session's states broke elsewhere there), and a
      // long block, which most likely breaks: laid out first without them,
      // it would be laid out whole once more when it does.
      if (!session && sharing && (broke || callback || grid::in_cells() || long_block_body(*elem, styles)))
        session = std::make_shared<BodySession>();
      Regions r = given.regions;
      r.expand.y = r.expand.y && only_child;
      std::optional<MemoiseWithin> within;
      if (asked(0, std::exchange(laid_out, true))) within.emplace();
      auto laid = layout_block_memoized(engine, *elem, styles, locator, r, false, session.get(), first_pieces);
      if (laid && laid->frames().size() > 1) broke = true;
      return laid;
    });
  };
  // A layout found in a cache is the one an earlier composition with the
  // same regions made: the states that composition kept are this one's.
  auto keep_states = [&](size_t runs, const diag::SourceResult<Fragment>& laid) {
    if (!session || !laid) return;
    BodySession& s = *session;
    // A layout found in a cache with no run kept has nothing to take.
    if (s.runs == runs && s.kept_runs.empty()) return;
    // A run that left no state to resume from, found again, resumes
    // nothing, as a run not kept does: with no other kept, that of a block
    // laid out in one piece (a table's cell's) is not kept either, and its
    // regions are not hashed for it.
    if (s.runs != runs && s.kept_runs.empty() &&
        (!s.last_run || (s.last_run->states.empty() && s.last_run->pieces.empty())))
      return;
    u128 key;
    if (keys && keys->kept) {
      key = *keys->kept;
    } else {
      Regions r = regions;
      r.expand.y = r.expand.y && only_child;
      key = lanyx_utils::hash::hash128(FullCall{r, first_pieces});
      if (keys) keys->kept = key;
    }
    auto same = [&](const BodySession::KeptRun& k) { return k.regions == key; };
    if (s.runs != runs) {
      std::erase_if(s.kept_runs, same);
      if (!s.last_run) return;
      constexpr size_t kKept = 4;
      if (s.kept_runs.size() >= kKept) s.kept_runs.erase(s.kept_runs.begin());
      s.kept_runs.push_back(BodySession::KeptRun{key, s.generation, *s.last_run});
      return;
    }
    auto found = std::find_if(s.kept_runs.begin(), s.kept_runs.end(), same);
    if (found == s.kept_runs.end() || found->generation != s.generation) return;
    s.last_run = found->run;
    ++s.runs;
  };
  size_t runs = session_runs();
  if (!pass) {
    const auto& laid = lay();
    keep_states(runs, laid);
    return laid;
  }
  size_t misses = lanyx_utils::memo::misses_on_this_thread();
  const auto& laid = lay();
  pass->found(lanyx_utils::memo::misses_on_this_thread() == misses);
  keep_states(runs, laid);
  return laid;
}

bool MultiChild::asked(uintptr_t what, bool repeats) {
  // A block of a page's flow asked for in the region it was last asked in
  // is in a page laid out again; in another region it has moved on. One
  // inside another block counts within one layout of the page's block that
  // holds it: in the next, the body it stands in is laid out anew, as that
  // block moved on. Asked again once is common there (a cell measured, then
  // laid out) and the layouts kept for it would only be held; twice, it
  // counts, or once where pages have met footnotes, whose entries have them
  // laid out again and again.
  bool nested = t_inside_memoised > 0;
  uint64_t place = nested ? t_page_block_ask : t_region;
  if (!nested) t_page_block_ask = g_asks.fetch_add(1, std::memory_order_relaxed) + 1;
  uint64_t h = place ^ (uint64_t(what) * 0x9E3779B97F4A7C15ull);
  auto ask = uint32_t(h ^ (h >> 32));
  if (repeats && ask == last_ask) asks_again = uint8_t(std::min(asks_again + 1, 2));
  last_ask = ask;
  return asks_again >= (nested && !were_footnotes_met() ? 2 : 1);
}

size_t MultiChild::session_runs() const { return session ? session->runs : 0; }

std::shared_ptr<const BodyResume> MultiChild::resume_after(size_t index, size_t runs) const {
  if (!session || session->runs == runs || !session->last_run) return nullptr;
  if (!block::resumable(*elem, styles)) return nullptr;
  const BodySession::Run& run = *session->last_run;
  if (!run.body) {
    if (index >= run.pieces.size()) return nullptr;
    return std::make_shared<BodyResume>(
        BodyResume{session, nullptr, session->generation, std::nullopt, run.pieces[index], run.width, run.expand_x});
  }
  if (index >= run.states.size()) return nullptr;
  auto out = std::make_shared<BodyResume>(BodyResume{session, run.body, session->generation, *run.states[index],
                                                     nullptr, run.width, run.expand_x});
  return out;
}

diag::SourceResult<std::optional<BodyNext>> MultiChild::layout_next(Engine& outer, const BodyResume& from,
                                                                    const Regions& regions) {
  if (!from.session->styles) return std::optional<BodyNext>();
  Engine engine(outer.world, *outer.library, outer.introspector(), outer.traced, outer.sink,
                Route::extend(TrackedRoute(outer.route)));
  std::optional<MemoiseWithin> within;
  if (asked(reinterpret_cast<uintptr_t>(&from), true)) within.emplace();
  InsideMemoised inside;
  Regions r = regions;
  r.expand.y = r.expand.y && only_child;
  auto next = block::layout_multi_block_next(*elem, engine, *from.session->styles, r, from);
  if (next && *next) {
    auto modifiers = modifiers::FrameModifiers::get_in(styles);
    modifiers::modify_frame((*next)->frame, modifiers, std::nullopt);
  }
  return next;
}

diag::SourceResult<Fragment> MultiChild::layout_memoized(Engine& engine, Regions r, bool sketch) const {
  r.expand.y = r.expand.y && only_child;
  // Outside the pool's pass a sketch would be a wrong layout, not a faster one.
  return layout_block_memoized(engine, *elem, styles, locator, r, sketch && lanyx_utils::memo::warming());
}

diag::SourceResult<Frame> PlacedChild::layout(Engine& engine, Size base) {
  return cell.get_or_init(base, [&](const Size& b) {
    return block::layout_placed_body(*elem, engine, locator, styles, b);
  });
}

namespace {
thread_local ResumeRecord* t_resume_record = nullptr;
}  // namespace

namespace {
// The scopes open on this thread that keep states, and those that keep
// none (the cells of grids whose rows are laid out again).
thread_local int t_keep_nested = 0;
thread_local int t_keep_none = 0;
}  // namespace

bool keeps_nested_states() { return t_keep_nested > 0 || t_keep_none == 0; }
KeepNestedStates::KeepNestedStates(bool keep) : keep_(keep) { ++(keep_ ? t_keep_nested : t_keep_none); }
KeepNestedStates::~KeepNestedStates() { --(keep_ ? t_keep_nested : t_keep_none); }

bool worth_resuming(const ResumeRecord* record, const Fragment& laid) {
  const auto& frames = laid.frames();
  return record && keeps_nested_states() &&
         std::count_if(frames.begin(), frames.end(), [](const Frame& f) { return !f.is_empty(); }) > 1;
}

ResumeRecord* take_resume_record() { return std::exchange(t_resume_record, nullptr); }

RecordResumes::RecordResumes(ResumeRecord* record) : saved_(std::exchange(t_resume_record, record)) {}
RecordResumes::~RecordResumes() { t_resume_record = saved_; }

InsideMemoised::InsideMemoised() { ++t_inside_memoised; }
InsideMemoised::~InsideMemoised() { --t_inside_memoised; }

ComposingRegion::ComposingRegion()
    : outer_(std::exchange(t_region, g_asks.fetch_add(1, std::memory_order_relaxed) + 1)) {}
ComposingRegion::~ComposingRegion() { t_region = outer_; }

MemoiseWithin::MemoiseWithin(bool for_cells) : for_cells_(for_cells) {
  ++t_memoise_within;
  if (for_cells_) ++t_within_for_cells;
}
MemoiseWithin::~MemoiseWithin() {
  --t_memoise_within;
  if (for_cells_) --t_within_for_cells;
}

bool memoised_for_cells_only() {
  return t_within_for_cells > 0 && t_within_for_cells == t_memoise_within &&
         !g_nested_memoised.load(std::memory_order_relaxed);
}

HoldingsLaidOutDirectly::HoldingsLaidOutDirectly()
    : within_(std::exchange(t_memoise_within, 0)), for_cells_(std::exchange(t_within_for_cells, 0)) {
  ++t_inside_memoised;
  ++t_in_holdings;
}
HoldingsLaidOutDirectly::~HoldingsLaidOutDirectly() {
  --t_in_holdings;
  --t_inside_memoised;
  t_memoise_within = within_;
  t_within_for_cells = for_cells_;
}

bool lay_out_past_sizing_room(const Regions& regions) {
  if (t_for_sizes_at < 0 || !grid::in_cells() || regions.size.y.get() > kEpsilon || regions.may_progress())
    return false;
  // Laid out directly, it records what it asks into the memoised layout
  // around it, which only a compile no later one follows does.
  return t_inside_memoised > 0 && !g_nested_memoised.load(std::memory_order_relaxed);
}

bool laying_out_for_sizes() { return t_for_sizes_at >= 0 && grid::cells_deep() == t_for_sizes_at; }

bool laying_out_directly() {
  if (laying_out_for_sizes()) return true;
  return t_inside_memoised > 0 && t_memoise_within == 0 && !g_nested_memoised.load(std::memory_order_relaxed);
}

bool lay_out_directly() {
  if (!laying_out_directly()) return false;
  // What a cell laid out for its sizes holds is asked for again only with it.
  if (!laying_out_for_sizes())
    (t_in_holdings > 0 ? g_holdings_direct : g_nested_direct).fetch_add(1, std::memory_order_relaxed);
  return true;
}

ForSizes::ForSizes(bool on) : on_(on && !g_nested_memoised.load(std::memory_order_relaxed)) {
  if (on_) saved_ = std::exchange(t_for_sizes_at, grid::cells_deep());
}
ForSizes::~ForSizes() {
  if (on_) t_for_sizes_at = saved_;
}

bool nested_layouts_memoised() { return t_memoise_within > 0 || g_nested_memoised.load(std::memory_order_relaxed); }

size_t nested_layouts_laid_out_directly() { return g_nested_direct.load(std::memory_order_relaxed); }
size_t holdings_laid_out_directly() { return g_holdings_direct.load(std::memory_order_relaxed); }

void share_block_bodies(bool on) { g_share_bodies.store(on, std::memory_order_relaxed); }

}  // namespace lanyx_layout::flow

namespace lanyx_layout::pages {

void memoise_nested_layouts(bool on) { flow::g_nested_memoised.store(on, std::memory_order_relaxed); }

}  // namespace lanyx_layout::pages
