// Block layout: one block into one frame, or over several regions.
#pragma once

#include "collect.hpp"
#include "compose.hpp"
#include "lanyx_library/arenas.hpp"
#include "lanyx_library/layout/container.hpp"
#include "lanyx_library/realize.hpp"
#include "memoised.hpp"
#include "resume.hpp"

namespace lanyx_layout::grid {
// Whether a grid cell's body is being laid out on this thread (see
// `grid::InCells`), and within how many cells.
bool in_cells();
int cells_deep();
}  // namespace lanyx_layout::grid

namespace lanyx_layout::flow {

// What a breakable block's layouts within one flow share. A block that
// breaks over pages is laid out again each time the room on one of its pages
// changes (a footnote's entry takes some), and realizing its body and
// collecting the children again each time made a long block's cost grow with
// the square of its pages. Neither depends on the regions beyond the width
// and the full height, so they are kept here, with the calls they asked of
// the block's tracked inputs: each layout that takes them hands those calls
// on to its own memoised call, as a cache hit would. Only the flow that
// holds the block uses it, on its serial pass, while it lives.
struct BodySession {
  TrackedWorld::Constraint world;
  TrackedIntrospector::Constraint introspector;
  TrackedTraced::Constraint traced;
  TrackedRoute::Constraint route;
  TrackedLocator::Constraint locator;
  TrackedSink::Constraint sink;
  // What the realization was asked against: another world, introspector or
  // traced span (never met within one flow) is laid out afresh.
  const void* inputs[3] = {nullptr, nullptr, nullptr};
  // The block's locator link and styles, which the realized body points into.
  std::optional<LocatorLink> link;
  fnd::Styles unlinked;
  std::optional<StyleChain> styles;

  // A realized and collected body, for one width and full height.
  struct Body {
    u128 key = 0;
    // The body as realized: the block hands it over from a value of its own.
    Content content;
    Locator locator;
    std::optional<LocatorLink> link;
    lanyx_library::realize::Arenas arenas;
    std::vector<Pair> pairs;
    // Where the realization came from the cache: what its pairs point into.
    std::shared_ptr<const void> realized;
    FlowConfig config;
    ChildArena arena;
    std::vector<Child> children;
    // The locator as collection left it, for composition to start from.
    std::optional<SplitLocator> split;
    // Set once all of the above is: a realization cut short by a fault
    // leaves a body that is never taken.
    bool ready = false;
  };
  LazyDeque<Body> bodies;
  // Counts the bodies dropped: a state kept past that points at nothing.
  size_t generation = 0;

  // The composition the session ran last, with the state it was in after
  // each region it went on from: the layout that took it hands its pieces
  // to the flow, which resumes the block from there (see `BodyResume`).
  struct Run {
    const Body* body = nullptr;
    Abs width;
    bool expand_x = false;
    std::vector<std::shared_ptr<const ComposeState>> states;
    // The same for a body laid out by a callback (none then of the above).
    std::vector<std::shared_ptr<const LayoutResume>> pieces;
  };
  std::optional<Run> last_run;
  size_t runs = 0;
  // The runs of the last few layouts composed anew, by the regions they
  // were given and the generation of the bodies then: a layout found in a
  // cache is the one such a run composed, and resumes from its states.
  struct KeptRun {
    u128 regions = 0;
    size_t generation = 0;
    Run run;
  };
  std::vector<KeptRun> kept_runs;
};

// Where a breakable block's body stands after one of its pieces. The pieces
// drawn stay as they are, so the next one depends on that state and on the
// room it is given alone: laid out from it, a block's later pieces cost
// what they hold instead of the whole block again each time the room on
// one of its pages changes.
struct BodyResume {
  std::shared_ptr<BodySession> session;
  const BodySession::Body* body = nullptr;
  size_t generation = 0;
  // A body of content stands at a state of its region loop; one laid out
  // by a callback, wherever the callback left it.
  std::optional<ComposeState> state;
  std::shared_ptr<const LayoutResume> callback;
  // The body's width and whether it expands to it: those its children
  // were collected for.
  Abs width;
  bool expand_x = false;
  // The regions left as the block's inset shrank them for the piece before,
  // for the next pieces (see `ShrunkBacklog`).
  std::shared_ptr<const ShrunkBacklog> shrunk = nullptr;
};

// The next piece of a block's body from where `from` left it, with the
// state after it (none once the body is done). None at all when the
// session no longer holds the body.
struct BodyNext {
  Frame frame;
  std::shared_ptr<const BodyResume> after;
  // How far what the piece holds runs past its height (see
  // `Composer::overflow`).
  Abs overflow;
};
// The state after it keeps `shrunk`.
diag::SourceResult<std::optional<BodyNext>> resume_block_body(Engine& engine, const Content& content,
                                                              const BodyResume& from, const Regions& regions,
                                                              std::shared_ptr<const ShrunkBacklog> shrunk = nullptr);

// A content without the styles around it.
const Content& unstyled(const Content& content);

// The body of a resolved cell element, or null for other content.
const Content* cell_body(const Content& cell);

// Whether a content is a grid or table, or a sequence one of whose pieces is
// one, looked for through styles alone: what it holds deeper is not walked,
// which would cost more than many a cell's layout.
bool opens_grid(const Content& content);

// Whether a block's body is long enough to break over regions more often
// than not: a sequence of many pieces, looked for through styles and through
// blocks that hold nothing else.
bool long_block_body(const Content& block, const StyleChain& styles);

// The session a body's layout takes its realization from, with the route of
// the block's memoised call, whose calls the session records.
struct BodyUse {
  BodySession* session;
  TrackedRoute route;
  // The flow takes the first piece alone (see `ResumeRecord::first_pieces`).
  bool first_pieces = false;
};

// A block's body, laid out as `layout_fragment` does but outside its cache:
// the block's own layout is cached on everything the body's would be, and is
// found first wherever the body's entry would be, so an entry per body would
// only cost its keeping.
// A sketch lays out only what the pool's pass can leave in the caches (see
// `MultiChild::layout_memoized`).
diag::SourceResult<Fragment> layout_block_body(Engine& engine, const Content& content, Locator locator,
                                               const StyleChain& styles, const Regions& regions,
                                               bool sketch = false, const BodyUse* use = nullptr);

}  // namespace lanyx_layout::flow

namespace lanyx_layout::flow::block {

diag::SourceResult<Frame> layout_single_block(const Content& elem, Engine& engine, Locator locator,
                                              const StyleChain& styles, Region region);
diag::SourceResult<Fragment> layout_multi_block(const Content& elem, Engine& engine,
                                                Locator locator, const StyleChain& styles,
                                                const Regions& regions, bool sketch = false,
                                                const BodyUse* use = nullptr);
// The next piece of a block laid out in a session, from where `from` left
// its body (see `BodyResume`). None when the session no longer holds it.
diag::SourceResult<std::optional<BodyNext>> layout_multi_block_next(const Content& elem, Engine& engine,
                                                                    const StyleChain& styles,
                                                                    const Regions& regions,
                                                                    const BodyResume& from);
// Whether a block's pieces may be laid out from a kept state: those of a
// fixed height share it out over all their regions from the first.
bool resumable(const Content& elem, const StyleChain& styles);
// The same for a block whose body is a callback that keeps where it stood
// after each piece (a list, a table).
bool resumable_callback(const Content& elem, const StyleChain& styles);
// A placed element's body in a region of `base` that expands on neither axis.
diag::SourceResult<Frame> layout_placed_body(const Content& elem, Engine& engine, Locator locator,
                                             const StyleChain& styles, Size base);

// The region an unbreakable block's body is laid out in: fixed sizes
// measured against `base`, the inset taken off.
Region unbreakable_pod(const fnd::Smart<fnd::Rel>& width,
                       const lanyx_library::layout::Sizing& height,
                       const lay::Sides<Rel<Abs>>& inset, const StyleChain& styles, Size base);

}  // namespace lanyx_layout::flow::block
