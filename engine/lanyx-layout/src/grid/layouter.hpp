// The grid layouter: one resolved cell grid laid out over a sequence of
// regions, one frame per region used.
//
// Design note. The layouter owns all state of one layout run: the column
// widths (resolved once, before any row), the rows placed in the region
// being filled (`current`), the finished regions with the rows each holds,
// the cells spanning several rows whose layout waits for their last row,
// and the header and footer bookkeeping. Rows are laid out one at a time
// through `run_row_layout`, which swaps the row state in and out so that a
// region break inside a row (which lays out repeated headers at the top of
// the next region) never disturbs the outer row. Headers move from "ahead"
// (not met) to "pending" (placed, withdrawn if nothing follows them in the
// region) to "repeating" (confirmed, drawn again at the top of every new
// region). Lines and fills are drawn into the finished frames at the very
// end, underneath the cells. The parts live in several files: this one's
// .cpp (construction, columns, regions, headers), rows.cpp (row layout and
// automatic-row measurement), rowspans.cpp (multi-row cells, the row-group
// simulations, footers) and lines.cpp (strokes and fills). A block that
// breaks over pages lays its grid out piece by piece: resume.cpp keeps the
// layouter's state between rows (the row loop's position is all that lives
// outside it) and lays out each next piece from there.
//
// Heights fit with the tolerance of `fits`; every sum of lengths maps a
// result that is not a number to zero. A layouter is used by one thread.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <variant>
#include <vector>

#include "../common.hpp"
#include "../flow/resume.hpp"
#include "lanyx_library/introspection/locator.hpp"
#include "lanyx_library/layout/grid_cells.hpp"

namespace lanyx_layout::grid {

namespace lg = lanyx_library::layout::grid;
using lanyx_library::introspection::Locator;
using lanyx_library::introspection::SplitLocator;
using lg::Cell;
using lg::CellGrid;
using lg::Footer;
using lg::Header;
using lanyx_library::layout::SharedCellGrid;
using Unit = diag::SourceResult<std::monostate>;

#define GRID_TRY(expr)                                                             \
  do {                                                                             \
    auto grid_try_result_ = (expr);                                                \
    if (!grid_try_result_) return diag::fail(std::move(grid_try_result_.error())); \
  } while (0)

// A laid-out row frame, or a fractional row sized when its region ends.
struct RowFrame {
  Frame frame;
  size_t y = 0;
  bool is_last = true;
  // How far what the row's cells hold runs past its height.
  Abs overflow;
};
struct RowFr {
  Fr fr;
  size_t y = 0;
  size_t disambiguator = 0;
};
using Row = std::variant<RowFrame, RowFr>;
inline size_t row_index(const Row& r) {
  return std::visit([](const auto& x) { return x.y; }, r);
}

// How far down from the top of `frame`, itself at `at`, what it draws
// reaches past `foot` (`foot` where it reaches no further).
Abs drawn_past(const Frame& frame, Abs at, Abs foot);

struct RowPiece {
  Abs height;
  size_t y = 0;
  Abs overflow;
  // What of the height the row took for what it draws past its foot, there
  // being no room for it anywhere (see `GridLayouter::finish_region`).
  Abs grown;
};

struct FinishedHeaderRowInfo {
  size_t repeated_row_count = 0;
  size_t repeated_headers_end = 0;
  Abs repeated_height;
};

// Counts the blanks a `RegionList` makes (see `blank_regions_made`).
void count_blank_regions(size_t count);

// What a layout keeps for each region it finished, by the region's number
// from the grid's first. A piece resumed down a long grid lays out only from
// the region it resumes in: those before it stand as blanks, made only where
// something writes to one (a cell spanning rows back into it), so that each
// piece costs what it lays out rather than the regions drawn before it (a
// table's cell going on over 8,000 pages made 130 million blanks).
template <class T>
class RegionList {
 public:
  size_t size() const { return skipped_ + own_.size(); }

  const T& operator[](size_t i) const {
    if (i >= skipped_) return own_[i - skipped_];
    for (const auto& [at, v] : written_)
      if (at == i) return v;
    return blank_;
  }
  T& operator[](size_t i) {
    if (i >= skipped_) return own_[i - skipped_];
    for (auto& [at, v] : written_)
      if (at == i) return v;
    count_blank_regions(1);
    return written_.emplace_back(i, blank_).second;
  }

  void push_back(T v) { own_.push_back(std::move(v)); }
  void clear() {
    skipped_ = 0;
    own_.clear();
    written_.clear();
  }
  // Stands `count` blank regions before those to come, and nothing else.
  void skip(size_t count, T blank) {
    clear();
    skipped_ = count;
    blank_ = std::move(blank);
  }

  // Regions [from, to), the blanks among them as copies.
  std::vector<T> slice(size_t from, size_t to) const {
    std::vector<T> out;
    out.reserve(to > from ? to - from : 0);
    for (size_t i = from; i < to; ++i) out.push_back((*this)[i]);
    if (from < skipped_) count_blank_regions(std::min(to, skipped_) - from);
    return out;
  }
  std::vector<T> all() const { return slice(0, size()); }
  // Every region's entry, taken out of the list.
  std::vector<T> take() {
    std::vector<T> out;
    if (skipped_ == 0) {
      out = std::move(own_);
    } else {
      out = slice(0, skipped_);
      out.insert(out.end(), std::make_move_iterator(own_.begin()), std::make_move_iterator(own_.end()));
    }
    clear();
    return out;
  }
  bool any_of(const std::function<bool(const T&)>& test) const {
    for (size_t i = 0; i < size(); ++i)
      if (test((*this)[i])) return true;
    return false;
  }

 private:
  size_t skipped_ = 0;
  std::vector<T> own_;
  // The blanks written to, by region; a few at most.
  std::vector<std::pair<size_t, T>> written_;
  T blank_{};
};

// The rows placed in the region being filled, newest first in a chain that
// copies share: a layout that keeps its states copies the layouter between
// every two rows (see resume.cpp), and copying the rows themselves made a
// region of many rows cost the square of them. Rows are only added at the
// end or taken off it, so a copy goes on from the rows it was taken with.
class RegionRows {
 public:
  RegionRows() = default;
  RegionRows(const RegionRows&) = default;
  RegionRows(RegionRows&&) noexcept = default;
  RegionRows& operator=(const RegionRows& other) {
    if (this != &other) {
      clear();
      head_ = other.head_;
    }
    return *this;
  }
  RegionRows& operator=(RegionRows&& other) noexcept {
    if (this != &other) {
      clear();
      head_ = std::move(other.head_);
    }
    return *this;
  }
  ~RegionRows() { clear(); }

  size_t size() const { return head_ ? head_->size : 0; }
  bool empty() const { return !head_; }
  const Row& back() const { return head_->row; }
  // Whether a fractional row is among them.
  bool has_fr() const { return head_ && head_->frs > 0; }
  void push_back(Row row) {
    size_t n = size() + 1;
    size_t frs = (head_ ? head_->frs : 0) + (std::holds_alternative<RowFr>(row) ? 1 : 0);
    head_ = std::make_shared<Node>(Node{std::move(row), std::move(head_), n, frs});
  }
  void pop_back() { head_ = head_->prev; }
  // Keeps the first `n` rows (all of them if there are fewer).
  void truncate(size_t n) {
    while (head_ && head_->size > n) head_ = head_->prev;
  }
  // Calls `f` on each row, the newest first.
  template <class F>
  void for_each(F&& f) const {
    for (const Node* n = head_.get(); n; n = n->prev.get()) f(n->row);
  }
  template <class P>
  bool any_of(P&& p) const {
    for (const Node* n = head_.get(); n; n = n->prev.get()) {
      if (p(n->row)) return true;
    }
    return false;
  }
  // The rows in order, leaving none.
  std::vector<Row> take() {
    std::vector<Row> out(size(), Row{RowFr{}});
    size_t i = out.size();
    for (const Node* n = head_.get(); n; n = n->prev.get()) out[--i] = n->row;
    clear();
    return out;
  }
  // Lets the rows go, the newest first, so that a long chain is not freed
  // by a recursion as deep as its rows. The count only spares that
  // recursion: a chain still shared is left to its other holders.
  void clear() {
    while (head_ && head_.use_count() == 1) {
      std::shared_ptr<Node> prev = std::move(head_->prev);
      head_ = std::move(prev);
    }
    head_.reset();
  }

 private:
  struct Node {
    Row row;
    std::shared_ptr<Node> prev;
    size_t size = 0;
    // The fractional rows among this one and those before it.
    size_t frs = 0;
  };
  // Nodes are not changed once made but for the link a last owner takes
  // off in `clear`.
  std::shared_ptr<Node> head_;
};

struct Current {
  RegionRows region_rows;
  Size initial_size;
  Abs height_after_repeats;
  bool may_progress_at_top = false;
  std::optional<size_t> orphan_mark;
  size_t repeated_header_row_count = 0;
  size_t repeated_headers_end = 0;
  Abs repeating_headers_height;
  std::vector<Abs> header_heights;
  Abs footer_reserve;
};

struct RowLayoutState {
  std::optional<Abs> reported_height;
  bool in_repeatable = false;
  bool is_repetition = false;
};

// Where a cell spanning rows stands after each of its pieces, for a row it
// spans that is broken over many regions and resumed within: its next piece
// is laid out from there with the row's. Made by the layout of that row,
// filled once by that layout's layout of the cell; a layout that copies it
// (a replay from between two rows before the cell is laid out) lays the
// cell out as usual.
struct RowspanKept {
  bool laid = false;
  std::vector<std::shared_ptr<const flow::LayoutResume>> states;
  std::optional<lay::FrameParent> parent;
};

// A cell spanning several row tracks, laid out once its last row is placed.
struct Rowspan {
  size_t column = 0;
  size_t first_row = 0;
  size_t disambiguator = 0;
  size_t row_count = 1;
  bool unbreakable = false;
  Abs x_offset;
  Abs y_offset;
  size_t start_region = SIZE_MAX;
  Abs start_full_height;
  std::vector<Abs> region_heights;
  std::optional<size_t> last_resolved_row;
  bool is_repetition = false;
  std::shared_ptr<RowspanKept> kept;
  // Where a cell that goes on past a row resumed within stands: its pieces
  // before region `resumed_from` were drawn with the row's, and the rest is
  // laid out from here once its last row is placed.
  std::shared_ptr<const flow::LayoutResume> resume;
  std::optional<lay::FrameParent> resume_parent;
  size_t resumed_from = SIZE_MAX;
};

struct SimulatedRowGroup {
  std::vector<std::pair<size_t, Abs>> rows;
  Abs total_height;
};

// Where a rowspan's frames go while a region is being assembled.
struct RowspanTarget {
  Frame* frame;
  Abs header_height;
};

// One height per region, or the answer that the row should start in the
// next region.
struct AutoRowHeights {
  bool skip = false;
  std::vector<Abs> heights;
  // Whether a cell of a long row of a grid with gutters holds footnote
  // markers (see `GridLayouter::row_resumable`).
  bool notes = false;
};

class GridLayouter;

// The measurement a row broken over regions took its heights from, to be
// laid out again keeping where it stands after each piece once a piece of
// the row is laid out from its cells, in other rooms than it was drawn in:
// most rows never are (only entries taking room ask it), and kept at once,
// it was a third layout of every such cell, and so of all it holds. Laid
// out by the layout that asks, through its engine, so that what the
// measurement reads counts as that layout's reads, as it did for the
// layout of the row that kept it at once.
class LaterMeasure {
 public:
  LaterMeasure(size_t x, size_t y, size_t disambiguator, bool is_repetition, const Regions& regions);
  LaterMeasure(const LaterMeasure&) = delete;
  LaterMeasure& operator=(const LaterMeasure&) = delete;
  // Where the measurement stands after each of the row's pieces, laid out by
  // the layouter of the grid the row belongs to.
  diag::SourceResult<std::vector<std::shared_ptr<const flow::LayoutResume>>> states(
      Engine& engine, const GridLayouter& layouter) const;

 private:
  size_t x_, y_, disambiguator_;
  bool is_repetition_;
  std::vector<Abs> backlog_;
  Regions regions_;
};

// One cell of a row broken over regions, as its layout stands after the
// row's latest piece: a layout that keeps where it stood lays the row's
// next piece out from there (see resume.cpp).
struct RowCellState {
  size_t x = 0;
  // None once the cell is done. The row's pieces are measured into the
  // room and then laid out at the height they take, and a state goes on
  // only as the layout that left it was given its regions: the cell
  // stands at one of each.
  std::shared_ptr<const flow::LayoutResume> measure;
  std::shared_ptr<const flow::LayoutResume> state;
  // What the cell's pieces after its first belong to.
  std::optional<lay::FrameParent> parent;
  // Where `measure` is still to be made: after the row's piece `piece`.
  std::shared_ptr<const LaterMeasure> later;
  size_t piece = 0;
  // The first row of a cell spanning rows that ends with this one; none for
  // the row's own cells.
  size_t first_row = SIZE_MAX;
};

// How many pieces of a row broken over regions are laid out again from the
// row's start when a later piece is: those after them come from where the
// row stands.
constexpr size_t kRowPiecesReplayed = 4;

// Told of the rows that break over regions, by a layout that keeps where
// it stood.
class RowBreaks {
 public:
  virtual ~RowBreaks() = default;
  // Whether it keeps where a row stands that breaks after its piece in
  // `region`.
  virtual bool wants(size_t region) const = 0;
  // Row `y` breaks after its piece in the region being filled, which is
  // not finished yet.
  virtual void broken(GridLayouter& layouter, size_t y, const std::vector<RowCellState>& cells) = 0;
};

// Where the row loop stands: the next row and the headers met directly
// before it that wait to be placed together.
struct RowCursor {
  size_t y = 0;
  size_t consecutive = 0;
};

// Replays the rows after an automatic row to see how much of a spanning
// cell's height they will cover.
struct RowspanSimulator {
  Regions regions;
  size_t finished_count = 0;
  Abs header_height;
  Abs footer_height;
  Abs height_after_repeats;
  bool may_progress_at_top = false;
  Abs spanned_height;
  Abs gutter_height;

  bool progress_possible() const {
    return may_progress_at_top || (regions.last && regions.size.y != height_after_repeats);
  }
  Unit finish_region(GridLayouter& layouter, Engine& engine);
};

class GridLayouter {
 public:
  GridLayouter(const CellGrid& grid, const Regions& regions, const Locator& locator,
               const StyleChain& styles, lanyx_syntax::Span span);
  diag::SourceResult<Fragment> layout(Engine& engine);
  // The layout in three steps, for a layout that keeps where it stood:
  // the columns and the footer's reserve; the row loop from `at` on, which
  // asks `stop` before each row whether to leave it there (then true);
  // the last region and the cells spanning rows still open.
  Unit begin(Engine& engine);
  diag::SourceResult<bool> run_rows(Engine& engine, RowCursor& at,
                                    const std::function<bool(const RowCursor&)>& stop);
  Unit end(Engine& engine);

  // ---- Construction and columns (layouter.cpp).
  Unit resolve_column_widths(Engine& engine);
  Locator cell_locator(size_t x, size_t y, size_t disambiguator) const;
  void push_row(Frame frame, size_t y, bool is_last, Abs overflow = Abs());
  Unit finish_region(Engine& engine, bool last);
  void lower_finished_footer(size_t region, const Frame& piece, Abs at);
  bool grow_last_row(std::vector<RowPiece>& pieces, size_t end, Abs past) const;
  void finish_region_internal(Frame frame, std::vector<RowPiece> pieces,
                              FinishedHeaderRowInfo info);
  diag::SourceResult<RowLayoutState> run_row_layout(size_t y, RowLayoutState state, Engine& engine,
                                                    size_t disambiguator);
  void confirm_pending_headers();
  Unit place_header_group(Engine& engine, size_t& consecutive);
  Unit place_repeating_headers(Engine& engine);
  diag::SourceResult<bool> layout_new_headers(size_t first, size_t end, bool short_lived,
                                              Engine& engine);
  Unit prepare_footer(Engine& engine, size_t disambiguator);

  // ---- Rows (rows.cpp).
  Unit layout_row_internal(size_t y, Engine& engine, size_t disambiguator);
  diag::SourceResult<Frame> layout_single_row(Engine& engine, size_t disambiguator, size_t y,
                                              Abs height);
  // With `kept`, the cells are laid out so as to keep where they stand
  // after each piece but the last: one list of cells per such piece.
  diag::SourceResult<std::vector<Frame>> layout_row_across_regions(
      Engine& engine, std::vector<Abs> heights, size_t y, size_t disambiguator,
      std::vector<std::vector<RowCellState>>* kept = nullptr);
  // Whether a row broken over regions may be laid out piece by piece from
  // where its cells stand: cells of one row each, no fractional row before
  // it in the region, outside headers and footers; in a grid with gutters
  // nesting grids, only where `notes` (the row holds footnote markers).
  bool row_resumable(size_t y, bool notes) const;
  // The regions a cell of one row that may break is measured in, as wide
  // as `width` (`backlog` holds their heights after the first): by the
  // row's measurement, and again where its layout keeps or falls back on
  // that measurement, which must then be the same.
  Regions cell_measure_regions(Abs width, std::vector<Abs>& backlog) const;
  // The next piece of row `y` from where its cells stand, into the region
  // being filled; `more` says whether a cell goes on past it.
  Unit continue_row(Engine& engine, size_t y, std::vector<RowCellState>& cells, bool& more);
  diag::SourceResult<AutoRowHeights> measure_auto_row(Engine& engine, size_t disambiguator,
                                                      size_t y, bool may_skip, size_t kept,
                                                      const SimulatedRowGroup* group);
  Unit place_relative_row(Engine& engine, size_t y, const Rel<Length>& v, size_t disambiguator);
  Unit place_auto_row(Engine& engine, size_t y, size_t disambiguator);
  Unit keep_row_group(Engine& engine, size_t y);
  // Whether finishing the region would give one with more room. From a
  // region's top (nothing placed but what repeats) that takes a region
  // ahead taller than this one: one no taller leaves the same want of room,
  // and moving on through such regions left each empty. A table whose
  // repeated header and footer left a row, a gutter or a header no room so
  // moved on from every page it was resumed over, each time given one page
  // more, and never ended.
  bool progress_possible() const {
    bool used = regions.size.y != current.height_after_repeats;
    return (current.may_progress_at_top && (used || taller_ahead(regions, current.initial_size.y))) ||
           (regions.last && used);
  }

  // ---- Rowspans (rowspans.cpp).
  void register_rowspans(size_t y, size_t disambiguator);
  Unit layout_rowspan(const Rowspan& rowspan, std::optional<RowspanTarget> target, Engine& engine);
  diag::SourceResult<SimulatedRowGroup> simulate_unbreakable_row_group(size_t first_row,
                                                                       std::optional<size_t> count,
                                                                       Abs full, Engine& engine,
                                                                       size_t disambiguator);
  diag::SourceResult<Abs> simulate_spanned_rows(RowspanSimulator& sim, size_t y, size_t last_row,
                                                Abs amount, Abs max_growth, size_t kept,
                                                Engine& engine);

  // ---- Lines and fills (lines.cpp).
  // Into the finished frames `from` to `to`; `complete` when every region
  // is finished (the last frame has the grid's bottom edge).
  void render_fills_strokes(size_t from, size_t to, bool complete);

  // ---- Helpers shared by the parts.
  size_t col_count() const { return grid.cols.size(); }
  size_t row_count() const { return grid.rows.size(); }
  bool is_gutter(size_t track) const { return grid.has_gutter && track % 2 == 1; }
  size_t effective_span(size_t span) const { return grid.has_gutter ? 2 * span - 1 : span; }
  Abs spanned_width(const Cell& cell, size_t x) const;
  Abs resolve_rel_height(const Rel<Length>& v, Abs full) const;
  bool has_repeated_footer() const { return grid.footer && grid.footer->repeated; }
  diag::SourceResult<Fragment> lay_cell(const Cell& cell, size_t x, size_t y, size_t disambiguator,
                                        const Regions& pod, bool is_repetition,
                                        Engine& engine) const;

  const CellGrid& grid;
  Regions regions;
  const StyleChain& styles;
  lanyx_syntax::Span span;
  std::vector<Abs> column_widths;
  Abs total_width;
  bool right_to_left = false;
  // Shared by the copies a resumable layout keeps.
  std::shared_ptr<const std::unordered_map<uint64_t, Locator>> locators_by_cell;
  Current current;
  RowLayoutState row_state;
  RegionList<Frame> finished_frames;
  RegionList<std::vector<RowPiece>> finished_row_pieces;
  // The full height each finished region was laid out with: the room it
  // was given, or the column's full height where it was the first region
  // of a resumed piece (see `fulls_at`).
  RegionList<Abs> finished_fulls;
  RegionList<FinishedHeaderRowInfo> finished_header_infos;
  std::vector<Rowspan> open_rowspans;
  // Index ranges into `grid.headers`.
  size_t headers_ahead = 0;
  size_t pending_begin = 0, pending_end = 0;
  std::vector<const lg::Repeatable<Header>*> headers_repeating;
  size_t rows_kept_together = 0;
  // The region of the first row laid out over regions that keeps where it
  // stands only where `row_breaks` wants one of its pieces: laid out by a
  // layout that wants another piece, the row may break otherwise, and so
  // what such a layout lays out from that region on is not what the layout
  // for that piece lays out.
  size_t kept_as_wanted_from = SIZE_MAX;
  // Set once the regions ran out (moving on kept the region as it was).
  bool regions_ran_out = false;
  // A layout that needs no region past this one halts as soon as it is
  // finished with no cell spanning rows still open into it: the row loop
  // then fails with no diagnostic and `halted` set.
  std::optional<size_t> halt_after;
  bool halted = false;
  // The full height of one region the layouter moves on to, where it is not
  // the room given for it: a piece resumed in a region whose room footnote
  // entries made smaller has the column's full height there, as the grid's
  // first piece has in such a region.
  std::optional<std::pair<size_t, Abs>> full_at;
  // The full heights of the regions a layout run again from a state moves
  // on to, as the layout that drew their pieces had them.
  std::vector<std::pair<size_t, Abs>> fulls_at;
  // Set by a layout that keeps where its broken rows stand.
  RowBreaks* row_breaks = nullptr;
  bool open_into(size_t frame) const {
    return std::any_of(open_rowspans.begin(), open_rowspans.end(), [&](const Rowspan& rs) {
      return rs.start_region != SIZE_MAX && rs.start_region <= frame &&
             (rs.resumed_from == SIZE_MAX || rs.resumed_from <= frame);
    });
  }
  // Backlogs built for measurements outlive the calls that borrow them.
  std::vector<std::vector<Abs>> scratch;
};

// Whether a grid's cells hold grids, directly or in blocks; in grids with
// gutters, as their cells' own walk found (`Cell::holds_grid`).
bool cells_hold_grids(const CellGrid& grid);

// The layout of a whole grid (the entry points' shared body).
diag::SourceResult<Fragment> layout_cell_grid(const CellGrid& grid, Engine& engine,
                                              const Locator& locator, const StyleChain& styles,
                                              const Regions& regions, lanyx_syntax::Span span);

// The same, for the callback of a grid or table block: where the block
// keeps a record of resumable states (see `flow::take_resume_record`), the
// layout leaves one after each of its pieces, from which the next piece is
// laid out alone for the room it gets.
diag::SourceResult<Fragment> layout_cell_grid_resumable(const SharedCellGrid& grid,
                                                        Engine& engine, const Locator& locator,
                                                        const StyleChain& styles,
                                                        const Regions& regions,
                                                        lanyx_syntax::Span span);

// A cell laid out as `layout_cell` does, but outside its cache, keeping
// where its body stands after each of its frames but the last.
diag::SourceResult<Fragment> layout_cell_kept(const Cell& cell, Engine& engine, const Locator& locator,
                                              const StyleChain& styles, const Regions& regions, bool is_repeated,
                                              std::vector<std::shared_ptr<const flow::LayoutResume>>& states,
                                              std::optional<lay::FrameParent>& parent);

// Whether the layout running now is that of a grid cell's body, on this
// thread: set for as long as an `InCells` lives. Grids laid out in cells of
// one another with gutters resume their rows within only where they hold
// footnote markers (see `row_resumable`).
bool in_cells();
// How many grid cells' bodies the layout running now stands in, one in
// another, on this thread.
int cells_deep();
class InCells {
 public:
  InCells();
  ~InCells();
  InCells(const InCells&) = delete;
  InCells& operator=(const InCells&) = delete;
};

// Counts a region the layouter finished (see `grid_regions_laid_out`).
void count_grid_region();

// Trims heights from the end of a list of per-region heights.
void subtract_end_sizes(std::vector<Abs>& sizes, Abs amount);

}  // namespace lanyx_layout::grid
