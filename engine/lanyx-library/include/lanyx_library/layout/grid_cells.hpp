// The resolved cell grid of a grid or table, and the resolver that builds it.
//
// Two coordinate spaces: slot space (real columns and rows only; the slot of
// column x and row y is y * c + x) is what the resolver, merged entries and
// lines use; track space (positions in `cols` and `rows`, where with gutter
// real track i stands at 2i and gutters at odd positions) is what the
// lookups and, after finalization, header and footer ranges use.
//
// The resolver runs once per element at realization and never keeps state
// between calls; it stops at the first failure and then builds nothing. A
// `CellGrid` is immutable once built and shared by reference count: the
// grid layout and the HTML output only read it. The lookups take track
// coordinates inside the tracks; a coordinate outside is a contract breach
// and an internal error.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "lanyx_library/diag.hpp"
#include "lanyx_library/engine.hpp"
#include "lanyx_library/foundations/content.hpp"
#include "lanyx_library/layout/geom.hpp"
#include "lanyx_library/layout/grid_tracks.hpp"
#include "lanyx_library/visualize/paint.hpp"
#include "lanyx_library/visualize/stroke.hpp"
#include "lanyx_utils/boxed.hpp"
#include "lanyx_utils/rc.hpp"

namespace lanyx_library::foundations {
class StyleChain;
}

namespace lanyx_library::layout::grid {

using foundations::Content;
using foundations::StyleChain;
using visualize::Paint;
using ResolvedStroke = visualize::Stroke<Abs>;

// One resolved cell at its origin slot.
struct Cell {
  Content body;  // the resolved cell element
  std::optional<Paint> fill;
  size_t colspan = 1;
  size_t rowspan = 1;
  // Per side: whether the cell's own or styled stroke gave it a stroke.
  Sides<bool> stroke_overridden;
  bool breakable = true;
  // Whether the body may lay out a grid or table of its own (see
  // `may_show_grid`). Set only in grids with gutters, whose rows of such
  // cells are laid out again from their start rather than resumed within.
  bool holds_grid = false;

  // The stroke of each side, none on all four when the cell has none.
  const Sides<std::optional<ResolvedStroke>>& stroke() const;
  void set_stroke(Sides<std::optional<ResolvedStroke>> sides);

 private:
  // Four strokes take half a kilobyte, and most cells have none: a grid's
  // cells live as long as its element, so the sides are boxed, and the box
  // is empty when no side has a stroke.
  lanyx_utils::Boxed<Sides<std::optional<ResolvedStroke>>> stroke_;
};

// Whether laying `content` out may lay out a grid or table, the content
// itself aside unless `itself`: it holds one, or a context or layout call,
// or show rules that may put one in (see `rules_may_show_grid`).
bool may_show_grid(const Content& content, bool itself);
// Whether a show rule of `chain` may put a grid or table where it applies:
// it shows content that may hold one, or calls a function other than an
// element's, which may return anything.
bool rules_may_show_grid(const StyleChain& chain);

// A slot covered by a cell whose origin is the slot `parent`.
struct Merged {
  size_t parent = 0;
};

using Entry = std::variant<Cell, Merged>;

enum class LinePosition : uint8_t { Before, After };

struct Line {
  size_t index = 0;  // the row (column) boundary, in slot space
  size_t start = 0;
  std::optional<size_t> end;  // exclusive; none: to the end
  std::optional<ResolvedStroke> stroke;
  LinePosition position = LinePosition::Before;
};

struct Header {
  size_t start = 0, end = 0;  // the row range
  uint32_t level = 1;
  bool short_lived = false;
};

struct Footer {
  size_t start = 0, end = 0;
  uint32_t level = 1;
};

template <class T>
struct Repeatable {
  T inner;
  bool repeated = true;
};

struct CellGrid {
  std::vector<Entry> entries;
  std::vector<Sizing> cols;
  std::vector<Sizing> rows;
  std::vector<std::vector<Line>> vlines;
  std::vector<std::vector<Line>> hlines;
  std::vector<Repeatable<Header>> headers;
  std::optional<Repeatable<Footer>> footer;
  bool has_gutter = false;

  // What the layout learns of the grid as it lays it out, for what it
  // lays out through the memo caches: whether the cells hold grids, found
  // on first asking (`grid::cells_hold_grids`: 0 while unasked, then 1 for
  // no or 2), and how often the grid was laid out whole where it stands in
  // no cell (`grid::asked_again`). A copy keeps what the grid it copies
  // learnt.
  struct Learnt {
    mutable std::atomic<uint8_t> holds_grids{0};
    mutable std::atomic<uint32_t> whole_layouts{0};
    Learnt() = default;
    Learnt(const Learnt& o)
        : holds_grids(o.holds_grids.load(std::memory_order_relaxed)),
          whole_layouts(o.whole_layouts.load(std::memory_order_relaxed)) {}
    Learnt& operator=(const Learnt& o) {
      holds_grids.store(o.holds_grids.load(std::memory_order_relaxed), std::memory_order_relaxed);
      whole_layouts.store(o.whole_layouts.load(std::memory_order_relaxed), std::memory_order_relaxed);
      return *this;
    }
  } learnt;

  static CellGrid new_internal(const TrackSizings& col_tracks, const TrackSizings& row_tracks,
                               const TrackSizings& col_gutter, const TrackSizings& row_gutter,
                               std::vector<std::vector<Line>> vlines,
                               std::vector<std::vector<Line>> hlines,
                               std::vector<Repeatable<Header>> headers,
                               std::optional<Repeatable<Footer>> footer,
                               std::vector<Entry> entries);

  // In track coordinates: the cell whose origin is at (x, y); the origin of
  // the cell owning slot (x, y); the same, with a gutter position answered
  // by the cell spanning across it.
  const Cell* cell(size_t x, size_t y) const;
  std::optional<std::pair<size_t, size_t>> parent_cell_position(size_t x, size_t y) const;
  std::optional<std::pair<size_t, size_t>> effective_parent_cell_position(size_t x, size_t y) const;

  void hash_into(lanyx_utils::hash::DynSink& h) const;
  std::string debug() const;
};

// The resolution of a grid or a table element with its style chain.
diag::SourceResult<CellGrid> grid_to_cellgrid(const Content& grid, Engine& engine,
                                              const StyleChain& styles);
diag::SourceResult<CellGrid> table_to_cellgrid(const Content& table, Engine& engine,
                                               const StyleChain& styles);
// How many children of grids and tables this process has resolved: each
// realization of one resolves them all again.
size_t grid_children_resolved();

}  // namespace lanyx_library::layout::grid

namespace lanyx_library::layout {
// The resolved grid as a grid or table element keeps it: shared by every
// clone.
using SharedCellGrid = lanyx_utils::Rc<grid::CellGrid>;
// The internal slot of grids and tables: presence, then the grid's hash.
void hash_shared_grid(const SharedCellGrid& g, lanyx_utils::hash::DynSink& h);
std::string debug_shared_grid(const SharedCellGrid& g);
}  // namespace lanyx_library::layout
