// The vocabulary of the flow's memoised layouts: their tracked inputs and the
// locator link each one makes.
#pragma once

#include "lanyx_library/engine.hpp"
#include "lanyx_library/introspection/locator.hpp"
#include "lanyx_library/layout/regions.hpp"
#include "lanyx_library/library.hpp"
#include "lanyx_library/world.hpp"
#include "lanyx_utils/memo.hpp"

namespace lanyx_layout::flow {

using lanyx_library::LazyLibrary;
using lanyx_library::Route;
using lanyx_library::TrackedIntrospector;
using lanyx_library::TrackedRoute;
using lanyx_library::TrackedSink;
using lanyx_library::TrackedTraced;
using lanyx_library::TrackedWorld;
using lanyx_library::introspection::LocatorLink;
using lanyx_library::introspection::TrackedLocator;

// Whether a layout asked for now (of a breakable block or a fragment) goes
// without its memo cache, as layouts inside a block's do in a compile that
// no later compile follows (see `pages::memoise_nested_layouts`); counts it
// when it does. The block around it is memoised, and it is asked for again
// only when that block is laid out again.
bool lay_out_directly();
// Whether layouts asked for now go without their memo caches (as above),
// without counting one.
bool laying_out_directly();
// Whether layouts nested in memoised ones are memoised too, as they are for
// compiles that keep their caches.
bool nested_layouts_memoised();
// Whether what the calling thread lays out now is held by a cell laid out
// for its sizes alone, outside any grid within it (see `ForSizes`), and so
// goes without the caches.
bool laying_out_for_sizes();
// Whether a fragment or block asked for now in `regions`, within a grid's
// cell held by a cell laid out for its sizes alone, goes without the caches
// because it stands past that layout's room: a long table in a cell is laid
// out there in one region, and its rows after those that region takes are
// laid out in none, where no layout that draws them asks for them again (a
// table in a table's one cell kept two layouts of each of its cells there,
// never found: at 3,000 rows a peak of 89 MB, now 84 MB, and in a table's
// cell in a grid 116 MB, now 101 MB, in less time, once the paddings of
// those cells, the blocks their insets make, went without the caches too).
// Only the measurement of another column around it asks alike, in tables
// nested three deep and more, which then lay those rows and their paddings
// out once more, for 13 MB less, in up to 3% more time. The rows within that
// room may be asked alike by the layouts that draw a table no longer than
// it, and keep their caches.
bool lay_out_past_sizing_room(const lanyx_library::layout::Regions& regions);

// While alive, the next fragment the calling thread asks for goes through its
// memo cache even where layouts inside a block go without it (see
// `lay_out_directly`); those nested in it do not. For a body asked for again
// by every layout of what holds it: the cells of a grid in another grid's
// cell, which each layout of the grids around it asks alike, or in the same
// room with other regions after it, where the room's hint finds it (see
// `RoomHints`).
class MemoiseNextFragment {
 public:
  explicit MemoiseNextFragment(bool on);
  ~MemoiseNextFragment();
  MemoiseNextFragment(const MemoiseNextFragment&) = delete;
  MemoiseNextFragment& operator=(const MemoiseNextFragment&) = delete;

 private:
  bool saved_;
};

// While alive, the next fragment the calling thread asks for, where it goes
// through its memo cache, lays what it holds out as a fragment inside a
// block does where no `MemoiseWithin` is alive: without the caches,
// recording what it asks into the fragment's entry (a grid within memoises
// its own cells again). For the cells of a grid whose layouts are memoised
// within because it is asked for again whole (see `memoised_for_cells_only`),
// where no cell holds a grid: each layout of the grid asks for its cells
// again whole, and for what they hold only with them. Through the caches at
// every level, a table in a table's cell of a grid kept a layout of each of
// its cells' blocks beside each layout of the cell, found again once in
// some two hundred (at 3,000 rows, 19 MB of the 59 MB alive at the end of
// its layout).
class DirectHoldingsOfNextFragment {
 public:
  explicit DirectHoldingsOfNextFragment(bool on);
  ~DirectHoldingsOfNextFragment();
  DirectHoldingsOfNextFragment(const DirectHoldingsOfNextFragment&) = delete;
  DirectHoldingsOfNextFragment& operator=(const DirectHoldingsOfNextFragment&) = delete;

 private:
  bool saved_;
};

// Whether layouts nested in memoised ones go through their caches only
// because the grids around them are asked for again whole (a
// `MemoiseWithin` for cells is alive on the calling thread, and no other).
// Where a page's flow has met footnotes, or a block was asked for again,
// what is nested is asked for again at every level as the room left
// changes (a long table cell with footnotes, whose blocks the cell's
// layouts in other rooms find again), and stays memoised at every level:
// laid out directly, one table cell holding a block quote with 400
// footnotes took half as long again.
bool memoised_for_cells_only();

// While alive, what the calling thread lays out goes as it would inside a
// memoised layout where no `MemoiseWithin` is alive (see
// `DirectHoldingsOfNextFragment`); scopes opened within count afresh.
class HoldingsLaidOutDirectly {
 public:
  HoldingsLaidOutDirectly();
  ~HoldingsLaidOutDirectly();
  HoldingsLaidOutDirectly(const HoldingsLaidOutDirectly&) = delete;
  HoldingsLaidOutDirectly& operator=(const HoldingsLaidOutDirectly&) = delete;

 private:
  int within_;
  int for_cells_;
};

// While alive, the next fragment the calling thread asks for is kept in its
// memo cache, wherever it goes through it, as the sizes of its frames alone,
// and answers only a call kept the same way: for a measurement whose caller
// reads the sizes and nothing else (the width of a grid's automatic column),
// whose whole layout would otherwise be kept for nothing. What the caller
// gets may be those sizes alone.
class KeepSizesOfNextFragment {
 public:
  KeepSizesOfNextFragment();
  ~KeepSizesOfNextFragment();
  KeepSizesOfNextFragment(const KeepSizesOfNextFragment&) = delete;
  KeepSizesOfNextFragment& operator=(const KeepSizesOfNextFragment&) = delete;

 private:
  bool saved_;
};

// While alive, in a compile that no later one follows, the cell whose
// layout is kept as its sizes alone is laid out without the caches in what
// it holds outside the grids within it: its padding, the padding's body,
// its blocks. None of that is drawn, and no other layout asks for it in
// the same regions, where only the cell's kept sizes are found again (a
// table in a table's cell of a grid kept each of them for every cell of
// the table twice, at the widths its columns were measured in: 130 MB at
// 3,000 rows, 116 MB without them, for 3% fewer instructions). The grids
// within go through the caches as anywhere else: the layouts that draw
// them ask for their cells in the same widths (laid out directly, a grid
// in a block in a table's cell, measured for that table's column, was laid
// out anew by each layout of the grid around it). What the layout asks is
// recorded into the one kept, as the caches would have passed it on.
class ForSizes {
 public:
  explicit ForSizes(bool on);
  ~ForSizes();
  ForSizes(const ForSizes&) = delete;
  ForSizes& operator=(const ForSizes&) = delete;

 private:
  bool on_;
  int saved_ = -1;
};

// While alive, what the calling thread lays out inside a memoised layout goes
// through its memo caches, as in a compile that keeps them, and the caches
// that take their entries on a hit keep those it finds and makes
// (`lanyx_utils::memo::KeepingHits`). For a block that its flow has asked for
// again, and for the regions of a page's flow after one that met a
// footnote's marker: as the entries of footnotes move, a page is laid out
// once more, and likely again, and laid out anew each time, what is nested in
// its blocks would be laid out as often, at every level of its nesting.
class MemoiseWithin {
 public:
  // `for_cells` for a grid's layouts that the layouts around it ask for
  // again whole, and so its cells (see `memoised_for_cells_only`).
  explicit MemoiseWithin(bool for_cells = false);
  ~MemoiseWithin();
  MemoiseWithin(const MemoiseWithin&) = delete;
  MemoiseWithin& operator=(const MemoiseWithin&) = delete;

 private:
  bool for_cells_;
  lanyx_utils::memo::KeepingHits keeping_;
};

// While alive, the calling thread composes one region of a flow, however
// many times it lays the region out: a block that a page's flow asks for
// again in the same region counts as asked again (see `MultiChild::asked`).
class ComposingRegion {
 public:
  ComposingRegion();
  ~ComposingRegion();
  ComposingRegion(const ComposingRegion&) = delete;
  ComposingRegion& operator=(const ComposingRegion&) = delete;

 private:
  size_t outer_;
};

// While alive, what the calling thread lays out counts as laid out inside a
// memoised layout: a block's, or a page run's, whose headers and footers are
// laid out once per attempt and asked for again only when the run is.
class InsideMemoised {
 public:
  InsideMemoised();
  ~InsideMemoised();
  InsideMemoised(const InsideMemoised&) = delete;
  InsideMemoised& operator=(const InsideMemoised&) = delete;
};

}  // namespace lanyx_layout::flow
