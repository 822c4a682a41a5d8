// Resumable grid layouts: a grid or table block that breaks over pages is
// given each next piece's room only once its earlier pieces are drawn. The
// layout keeps where its row loop stood (a copy of the layouter between two
// rows, less the finished frames) and lays out the next piece from there.
//
// The copy is taken between rows, so the row loop alone continues from it;
// a region ends inside a row (a row broken over regions, a row moved on),
// so the copy kept for a piece boundary is the last one taken in a region
// whose room is known: the piece's own or an earlier one. The next piece is
// then laid out from there over the rooms the drawn pieces had, then the
// new room and what follows it, and the frames laid out again for drawn
// pieces must come out as drawn (cells spanning rows write into the frames
// of every region they cross, and a cell's first piece may depend on the
// room after it). Where they do not, the piece comes from the regions the
// drawn pieces were laid out with, which continue them, as a whole layout
// of the block would.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>

#include "../flow/block.hpp"
#include "../flow/compose.hpp"
#include "../flow/memoised.hpp"
#include "../flow/resume.hpp"
#include "lanyx_layout/grid.hpp"
#include "lanyx_library/foundations/sequence.hpp"
#include "lanyx_library/layout/container.hpp"
#include "lanyx_utils/panic.hpp"
#include "layouter.hpp"

namespace lanyx_layout::grid {

namespace {

std::atomic<size_t> g_grid_regions{0};
std::atomic<bool> g_replays_miss{false};
std::atomic<size_t> g_from_start{0};
std::atomic<size_t> g_missed{0};
std::atomic<size_t> g_blanks{0};

bool testing_replays_miss() { return g_replays_miss.load(std::memory_order_relaxed); }

// Whether `content` opens a grid among its pieces (`flow::opens_grid`), or
// the body of a block among them does, however deep in blocks.
// It looks only through blocks: the whole walk (`may_show_grid`), through
// every cell of a long table asked once a layout, cost it 1.5% of its
// instructions.
bool opens_grid_in_blocks(const Content& content, int depth = 0) {
  if (flow::opens_grid(content)) return true;
  if (depth >= 16) return false;
  auto in_block = [&](const Content& piece) {
    const Content& p = flow::unstyled(piece);
    if (!p.is<lay::BlockElem>()) return false;
    auto body = p.payload<lay::BlockElem>().get_body(StyleChain());
    const Content* inner = body ? std::get_if<Content>(&body->v) : nullptr;
    return inner && opens_grid_in_blocks(*inner, depth + 1);
  };
  const Content& c = flow::unstyled(content);
  if (!c.is<lanyx_library::foundations::SequenceElem>()) return in_block(c);
  const auto& pieces = c.payload<lanyx_library::foundations::SequenceElem>().children;
  return std::any_of(pieces.begin(), pieces.end(), in_block);
}

}  // namespace

// Found on first asking and kept: the page runs' threads share the grid.
bool cells_hold_grids(const CellGrid& grid) {
  uint8_t found = grid.learnt.holds_grids.load(std::memory_order_relaxed);
  if (found == 0) {
    // Threads that ask at once each look, and find alike.
    bool any = std::any_of(grid.entries.begin(), grid.entries.end(), [&](const auto& entry) {
      const Cell* cell = std::get_if<Cell>(&entry);
      if (!cell) return false;
      if (grid.has_gutter) return cell->holds_grid;
      const Content* body = flow::cell_body(cell->body);
      return body && opens_grid_in_blocks(*body);
    });
    found = any ? 2 : 1;
    grid.learnt.holds_grids.store(found, std::memory_order_relaxed);
  }
  return found == 2;
}

namespace {

// Whether what a grid lays out goes through the memo caches in a compile
// that lays what is nested in a block out directly (see
// `flow::MemoiseWithin`): a grid two cells deep, or one in a cell whose own
// cells hold grids, directly or in blocks. Each layout of the grids around
// it asks it again, and each of their pieces replays it; laid out directly,
// every level within it was laid out anew each time (a table in a table's
// cell of a grid, 300 rows: 917 to 878 million instructions without
// gutters, 923 to 829 with). A grid in a cell holding none, as a table
// beside notes is, costs more through the caches than laid out directly.
bool memoised_within(const CellGrid& grid) {
  int deep = cells_deep();
  if (deep == 0 || flow::nested_layouts_memoised()) return false;
  return deep > 1 || cells_hold_grids(grid);
}

// The same for a replay of a grid's rows, or a row resumed from where its
// cells stand, which also holds for a grid in no cell whose cells hold
// grids: each piece of the grid is laid out from its last checkpoint again,
// as often as what holds the grid asks for it, and laid out directly, each
// grid within was laid out anew every time, and its pieces replayed as
// often in turn (a table in a block quote whose tall cell holds a grid, on
// short pages of two columns: 475,512 regions composed against 44,290 in a
// compile for later ones, and 53,998 through the caches).
bool replays_memoised(const CellGrid& grid) {
  if (flow::nested_layouts_memoised()) return false;
  return cells_deep() > 1 || cells_hold_grids(grid);
}

// The same for a whole layout of a grid in no cell whose cells hold grids,
// from its third on: the flows around it have asked it again (a table in a
// block held in a block, whose blocks' layouts ask it as often as the page
// asks them: 152 whole layouts of it where a compile for later ones made 8,
// every one laying out its cells' grids anew). Its first two go without the
// caches, as one beside notes laid out once, or measured and then laid
// out, asks nothing again and would only keep what its cells hold.
bool asked_again(const CellGrid& grid) {
  if (cells_deep() > 0 || flow::nested_layouts_memoised() || !cells_hold_grids(grid)) return false;
  return grid.learnt.whole_layouts.fetch_add(1, std::memory_order_relaxed) >= 2;
}

// A stretch of a vector that several states share. The states a layout
// leaves each hold the rooms, full heights and drawn hashes of the regions
// from their checkpoint to their piece, and the heights after it; where no
// checkpoint is taken for long (a cell spanning rows down a long table,
// with the rooms of every page after it), copies of their own held the
// square of the pages.
template <class T>
class Stretch {
 public:
  Stretch() = default;
  // A stretch over all of `all`.
  Stretch(std::vector<T> all)  // NOLINT: stands where a vector did
      : all_(std::make_shared<const std::vector<T>>(std::move(all))), to_(all_->size()) {}
  // Elements [from, to) of this stretch, sharing its vector.
  Stretch part(size_t from, size_t to) const {
    Stretch out = *this;
    out.from_ = from_ + from;
    out.to_ = from_ + to;
    return out;
  }
  const T* begin() const { return all_ ? all_->data() + from_ : nullptr; }
  const T* end() const { return begin() + size(); }
  size_t size() const { return to_ - from_; }
  bool empty() const { return to_ == from_; }
  const T& operator[](size_t i) const { return (*all_)[from_ + i]; }

 private:
  std::shared_ptr<const std::vector<T>> all_;
  size_t from_ = 0, to_ = 0;
};

// The layouter between two rows, with no finished frame (those before
// `region` are drawn and gone).
struct Checkpoint {
  // Keeps the cells alive that the layouter refers to.
  SharedCellGrid cells;
  GridLayouter layouter;
  RowCursor at;
  size_t region = 0;
};

// A copy of the layouter with no finished frame, and none of what only the
// layout it was taken from may use.
GridLayouter bare_copy(GridLayouter& layouter) {
  auto frames = std::move(layouter.finished_frames);
  auto pieces = std::move(layouter.finished_row_pieces);
  auto fulls = std::move(layouter.finished_fulls);
  auto infos = std::move(layouter.finished_header_infos);
  layouter.finished_frames.clear();
  layouter.finished_row_pieces.clear();
  layouter.finished_fulls.clear();
  layouter.finished_header_infos.clear();
  GridLayouter out = layouter;
  out.row_breaks = nullptr;
  out.halt_after.reset();
  out.halted = false;
  out.kept_as_wanted_from = SIZE_MAX;
  out.fulls_at.clear();
  layouter.finished_frames = std::move(frames);
  layouter.finished_row_pieces = std::move(pieces);
  layouter.finished_fulls = std::move(fulls);
  layouter.finished_header_infos = std::move(infos);
  return out;
}

std::shared_ptr<const Checkpoint> checkpoint(const SharedCellGrid& cells, GridLayouter& layouter,
                                             const RowCursor& at) {
  size_t region = layouter.finished_frames.size();
  return std::make_shared<const Checkpoint>(Checkpoint{cells, bare_copy(layouter), at, region});
}

// The layouter within a row broken over regions, after the row's piece in
// `region` and before that region is finished, with where each of the
// row's cells stands.
struct MidRow {
  SharedCellGrid cells;
  GridLayouter layouter;
  size_t region = 0;
  size_t y = 0;
  std::vector<RowCellState> states;
};

std::shared_ptr<const MidRow> mid_row(const SharedCellGrid& cells, GridLayouter& layouter, size_t y,
                                      const std::vector<RowCellState>& states) {
  size_t region = layouter.finished_frames.size();
  return std::make_shared<const MidRow>(MidRow{cells, bare_copy(layouter), region, y, states});
}

// The rooms the pieces of a grid were drawn in, region by region, as a
// chain its states share: each state adds the rooms of the pieces it gave.
struct DrawnRooms {
  // Set as the chain is let go of, so that a long one goes without a
  // recursion as deep as it.
  mutable std::shared_ptr<const DrawnRooms> before;
  // The region of `rooms[0]`.
  size_t first = 1;
  std::vector<Abs> rooms, fulls;
  DrawnRooms(std::shared_ptr<const DrawnRooms> b, size_t f, std::vector<Abs> r, std::vector<Abs> u)
      : before(std::move(b)), first(f), rooms(std::move(r)), fulls(std::move(u)) {}
  DrawnRooms(const DrawnRooms&) = delete;
  DrawnRooms& operator=(const DrawnRooms&) = delete;
  ~DrawnRooms() {
    auto at = std::move(before);
    while (at && at.use_count() == 1) at = std::move(at->before);
  }
};

// Where a grid's layout started, and the rooms its drawn pieces had: a
// piece that a replay from its checkpoint cannot give as drawn is laid out
// with the whole grid again, in those rooms, as a layout of the whole block
// would lay it out.
struct Past {
  std::shared_ptr<const Checkpoint> start;
  std::shared_ptr<const DrawnRooms> rooms;

  // The past of the next piece, laid out in region `region`.
  Past then(size_t region, Abs room, Abs full) const {
    if (!start) return {};
    return Past{start, std::make_shared<const DrawnRooms>(rooms, region, std::vector<Abs>{room},
                                                          std::vector<Abs>{full})};
  }
  // The rooms and full heights of regions 1 to `upto`; false where the
  // chain does not hold them all.
  bool rooms_to(size_t upto, std::vector<Abs>& out, std::vector<Abs>& fulls) const {
    out.assign(upto, Abs());
    fulls.assign(upto, Abs());
    std::vector<bool> had(upto, false);
    size_t missing = upto;
    for (const DrawnRooms* at = rooms.get(); at && missing > 0; at = at->before.get()) {
      for (size_t i = 0; i < at->rooms.size(); ++i) {
        size_t region = at->first + i;
        if (region < 1 || region > upto || had[region - 1]) continue;
        had[region - 1] = true;
        out[region - 1] = at->rooms[i];
        fulls[region - 1] = at->fulls[i];
        --missing;
      }
    }
    return start && missing == 0;
  }
};

// Keeps where the row stands that breaks after its piece in one region.
class BreaksIn final : public RowBreaks {
 public:
  BreaksIn(const SharedCellGrid& cells, size_t region) : cells_(cells), region_(region) {}
  bool wants(size_t region) const override { return region == region_; }
  void broken(GridLayouter& layouter, size_t y, const std::vector<RowCellState>& states) override {
    found = mid_row(cells_, layouter, y, states);
  }
  std::shared_ptr<const MidRow> found;

 private:
  const SharedCellGrid& cells_;
  size_t region_;
};

// The finished frame of region `target`, taken from the layouter, with how
// much more room its rows would need for what their cells hold: how far
// they run past the frame, or into a row after them in the region (a
// repeated footer, mostly), whichever is more. A row laid out as it was
// drawn in more room runs into the footer below it where the entries of
// footnotes took room from its region since; told only of how far it ran
// past the frame, which the footer's own height hides, the flow holding
// the grid kept the footer over the row's last line rather than giving the
// piece the room it takes.
Abs piece_overflow(const GridLayouter& l, size_t target) {
  const auto& pieces = l.finished_row_pieces[target];
  Abs held, reach, into;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const RowPiece& p = pieces[i];
    // A row grown for content that fits in no region asks for no room: the
    // room it would be given would not be there either.
    Abs height = p.height - p.grown;
    reach = lay::max(reach, held + height + p.overflow);
    held = held + height;
    // Running into the gutters after it overlaps nothing.
    Abs gap;
    size_t next = i + 1;
    for (; next < pieces.size() && l.is_gutter(pieces[next].y); ++next) gap = gap + pieces[next].height;
    if (next < pieces.size()) into = lay::max(into, nan_zero(p.overflow - gap));
  }
  Abs height = l.finished_frames[target].height();
  Abs past = reach > height ? nan_zero(reach - height) : Abs();
  return lay::max(past, into);
}

flow::PieceNext finished_piece(GridLayouter& l, size_t target) {
  flow::PieceNext out;
  out.overflow = piece_overflow(l, target);
  out.frame = std::move(l.finished_frames[target]);
  return out;
}

// Blank regions where the drawn ones were, so that indices (and
// disambiguators) stay those of the whole layout.
void drawn_as_empty(GridLayouter& l, size_t drawn) {
  l.finished_frames.skip(drawn, Frame::soft(Size()));
  l.finished_row_pieces.skip(drawn, {});
  l.finished_fulls.skip(drawn, Abs());
  if (!l.grid.headers.empty()) l.finished_header_infos.skip(drawn, FinishedHeaderRowInfo{});
}

// The pieces of a layout that kept its states, for those states: resumed
// in the very rooms that layout had after its piece, a state gives the next
// piece as that layout drew it, instead of laying it out again from its
// checkpoint. A row that cannot be resumed within is laid out again from its
// start by every such replay, and a long one (a table in a cell beside
// others, with gutters) cost the square of its pages.
struct Laid {
  std::vector<Frame> frames;
  // How far what each frame holds runs past it (see `finished_piece`).
  std::vector<Abs> overflows;
  Stretch<Abs> fulls;
  // Whether the layout ended with its last frame, rather than stopping
  // after its first pieces.
  bool complete = false;
  // The state after each piece but the last, held by the layout's record:
  // a state no longer held (the block laid out again since) is laid out from
  // its checkpoint, as any other.
  std::vector<std::weak_ptr<const flow::LayoutResume>> states;
  // Of the pieces a replay laid past the one it was run for (see
  // `laid_to`), whose states are made as they are asked for.
  struct Ahead {
    std::shared_ptr<const Checkpoint> from;
    // The rooms of the regions after the checkpoint's, to the last frame
    // kept: the first `given` as the replay was given them, then its last
    // height, in the rooms of no region of their own (see
    // `GridResume::ran_past_`); the given ones from the regions after the
    // checkpoint's `tail_from` on to the last, as the replay's own state
    // holds them; and the replay's last height.
    Stretch<Abs> rooms;
    size_t given = 0;
    Stretch<Abs> tail;
    size_t tail_from = 0;
    std::optional<Abs> last;
    // The hashes of the drawn frames from the checkpoint's region to the
    // replay's piece.
    Stretch<u128> drawn;
  };
  std::optional<Ahead> ahead;

  // `ahead->drawn`, then the hashes of the frames after it, found the first
  // time a state ahead is asked for: a replay's pieces ahead are often not
  // asked for at all.
  const Stretch<u128>& ahead_drawn() const {
    std::call_once(drawn_once_, [&] {
      std::vector<u128> all(ahead->drawn.begin(), ahead->drawn.end());
      for (size_t j = ahead->from->region + ahead->drawn.size(); j < frames.size(); ++j)
        all.push_back(lay::hash128(frames[j]));
      drawn_ = std::move(all);
    });
    return drawn_;
  }

  // Whether a frame from `piece` on holds the marker of a footnote; found
  // for all frames at once, the first time it is asked.
  bool marked_from(size_t piece) const {
    std::call_once(marked_once_, [&] {
      marked_.assign(frames.size() + 1, false);
      std::vector<std::pair<Abs, Content>> markers;
      for (size_t j = frames.size(); j-- > 0;) {
        markers.clear();
        flow::find_footnotes(markers, frames[j], Abs());
        marked_[j] = marked_[j + 1] || !markers.empty();
      }
    });
    return piece < marked_.size() && marked_[piece];
  }

 private:
  mutable std::once_flag marked_once_;
  mutable std::vector<bool> marked_;
  mutable std::once_flag drawn_once_;
  mutable Stretch<u128> drawn_;
};

// A layout run again from a checkpoint.
struct Replay {
  std::unique_ptr<GridLayouter> layouter;
  bool done = false;
  // The last checkpoint taken in a region no later than the piece.
  std::shared_ptr<const Checkpoint> latest;
  // Where the row stands that breaks after the piece, if one does.
  std::shared_ptr<const MidRow> broken;
};

// The frames a replay has finished with no cell spanning rows still open
// into them, nor laid out past a row that keeps where it stands only for
// the piece asked for (see `GridLayouter::kept_as_wanted_from`), and at
// least those to its piece's. A replay runs on past its piece until every
// cell spanning rows into that piece is laid out, to the cell's end, and
// the pieces it lays on the way are those that the replays for them, in
// the same rooms, would lay out again: they are kept for those. Thrown
// away, a cell spanning rows down a long table, starting past the table's
// first pieces, was laid out to its end again for each piece, at the cost
// of the square of the table's pages.
size_t laid_to(const GridLayouter& l, size_t target) {
  size_t to = std::min(l.finished_frames.size(), l.kept_as_wanted_from);
  for (const Rowspan& rs : l.open_rowspans) {
    if (rs.start_region != SIZE_MAX) to = std::min(to, rs.start_region);
  }
  return std::max(to, target + 1);
}

// The state after a grid's piece: within a row that breaks after it, where
// that row stands; else where the row loop stood last before it.
std::shared_ptr<const flow::LayoutResume> state_after(std::shared_ptr<const MidRow> broken,
                                                      std::shared_ptr<const flow::LayoutResume> between,
                                                      const Past& past);

class GridResume final : public flow::LayoutResume {
 public:
  GridResume(std::shared_ptr<const Checkpoint> from, size_t piece, Stretch<Abs> rooms, Stretch<Abs> fulls,
             Stretch<u128> drawn, Stretch<Abs> tail, std::optional<Abs> tail_last, size_t ran_past = 0,
             std::shared_ptr<const Laid> laid = nullptr, Past past = {})
      : from_(std::move(from)),
        piece_(piece),
        rooms_(std::move(rooms)),
        fulls_(std::move(fulls)),
        drawn_(std::move(drawn)),
        tail_(std::move(tail)),
        tail_last_(tail_last),
        ran_past_(ran_past),
        laid_(std::move(laid)),
        past_(std::move(past)) {}

  diag::SourceResult<flow::PieceNext> next(Engine& engine, const Regions& regions) const override;
  // The next piece as the layout that left this state drew it, where
  // `regions` are the rooms it had after this state's piece; with
  // `unmarked`, only where no piece from there on holds a footnote's marker.
  std::optional<flow::PieceNext> as_laid(const Regions& regions, bool unmarked = false) const;
  // The state after piece `target` of the pieces a replay laid ahead.
  std::shared_ptr<const GridResume> ahead_after(size_t target) const;

 private:
  // The next piece; `continued` says whether it continues the layout that
  // drew the pieces rather than being laid out for `regions`.
  diag::SourceResult<flow::PieceNext> piece(Engine& engine, const Regions& regions, bool& continued) const;
  // The next piece from a replay that gives the drawn pieces as drawn,
  // with the state after it; `given` are the heights of the regions after
  // the checkpoint's. With `keep_ahead`, the state keeps the pieces the
  // replay laid past that one (see `laid_to`). A replay in the rooms
  // the drawn pieces had rather than those given, or of the whole grid
  // from its start, keeps none: the pieces it laid ahead were not always
  // those that the replays for them lay out, which then missed them as
  // drawn and laid the grid out again from its start.
  flow::PieceNext after_replay(Replay& run, std::vector<Abs> given, std::optional<Abs> last,
                               const Regions& regions, bool keep_ahead = true) const;
  // The next piece of the whole grid laid out again from its start in the
  // rooms the drawn pieces had, then those that layout had after them.
  // None where that layout would change the drawn pieces, or where the
  // rooms of the grid's start are not known.
  diag::SourceResult<std::optional<flow::PieceNext>> from_start(Engine& engine, const Regions& regions) const;
  // The layout from the checkpoint over its region (as far as it had got)
  // and then `backlog` (the regions after it, one height each) and `last`,
  // until the frame after the drawn piece is complete.
  diag::SourceResult<Replay> replay(Engine& engine, const std::vector<Abs>& backlog,
                                    std::optional<Abs> last, std::optional<Abs> full = std::nullopt) const;
  bool as_drawn(const GridLayouter& layouter) const;

  std::shared_ptr<const Checkpoint> from_;
  // The drawn piece this state resumes after.
  size_t piece_;
  // The heights of the regions after the checkpoint's, up to the piece's.
  Stretch<Abs> rooms_;
  // The full height each of those regions was laid out with. A region
  // whose piece was resumed there had the column's full height, not its
  // room (see `GridLayouter::full_at`); laid out again with its room as its
  // full height, a cell that reads it (a box in a paragraph is laid out in
  // it) would come out otherwise than it was drawn.
  Stretch<Abs> fulls_;
  // The drawn frames from the checkpoint's region to the piece's.
  Stretch<u128> drawn_;
  // The regions after the piece, as the layout that drew it had them.
  Stretch<Abs> tail_;
  std::optional<Abs> tail_last_;
  // How many of the last rooms the layout that drew the pieces did not
  // have as regions of their own: it laid those pieces out in the regions
  // that follow the given ones (its last height, or its last region again
  // where there is none). Given as regions of their own, the region before
  // them would no longer be the last of its height, which the grid may
  // break in otherwise.
  size_t ran_past_;
  // The pieces of the layout that left this state, where it kept them.
  std::shared_ptr<const Laid> laid_;
  Past past_;
};

std::optional<flow::PieceNext> GridResume::as_laid(const Regions& regions, bool unmarked) const {
  if (!laid_) return std::nullopt;
  size_t target = piece_ + 1;
  if (target >= laid_->frames.size()) return std::nullopt;
  if (unmarked && laid_->marked_from(target)) return std::nullopt;
  // The rooms from the next piece's on, as given and as that layout had them.
  if (regions.last != tail_last_ || regions.full != laid_->fulls[target]) return std::nullopt;
  size_t n = std::max(tail_.size(), regions.backlog.size() + 1);
  // Where both give heights one by one, they are compared as one run: a
  // table resumed over thousands of pages is asked this on each.
  size_t both = std::min(tail_.size(), regions.backlog.size() + 1);
  if (both > 1 && !std::equal(tail_.begin() + 1, tail_.begin() + both, regions.backlog.begin())) return std::nullopt;
  for (size_t i = 0; i < n; ++i) {
    if (i == 1 && both > 1) i = both;
    if (i >= n) break;
    std::optional<Abs> had = i < tail_.size() ? std::optional<Abs>(tail_[i]) : tail_last_;
    std::optional<Abs> given = i == 0                          ? std::optional<Abs>(regions.size.y)
                               : i - 1 < regions.backlog.size() ? std::optional<Abs>(regions.backlog[i - 1])
                                                                : regions.last;
    if (had != given) return std::nullopt;
  }
  flow::PieceNext out{laid_->frames[target], nullptr, laid_->overflows[target]};
  if (target + 1 < laid_->frames.size() || !laid_->complete) {
    if (laid_->ahead) {
      out.after = ahead_after(target);
      return out;
    }
    if (target >= laid_->states.size()) return std::nullopt;
    out.after = laid_->states[target].lock();
    if (!out.after) return std::nullopt;
  }
  return out;
}

std::shared_ptr<const GridResume> GridResume::ahead_after(size_t target) const {
  const Laid::Ahead& a = *laid_->ahead;
  size_t k = a.from->region;
  size_t n = target - k;
  // As `after_replay` makes them for the replay's own piece.
  size_t given = std::min(n, a.given);
  Stretch<Abs> rooms = a.rooms.part(0, n);
  // The given rooms after the piece.
  Stretch<Abs> tail = given < a.given ? a.tail.part(given - a.tail_from, a.given - a.tail_from) : Stretch<Abs>();
  Past past = past_.then(target, rooms[n - 1], laid_->fulls[target]);
  return std::make_shared<GridResume>(a.from, target, std::move(rooms), laid_->fulls.part(k + 1, target + 1),
                                      laid_->ahead_drawn().part(0, n + 1), std::move(tail), a.last, n - given, laid_,
                                      std::move(past));
}

diag::SourceResult<Replay> GridResume::replay(Engine& engine, const std::vector<Abs>& backlog,
                                              std::optional<Abs> last, std::optional<Abs> full) const {
  std::optional<flow::MemoiseWithin> within;
  if (replays_memoised(*from_->cells)) within.emplace(true);
  Replay out;
  out.layouter = std::make_unique<GridLayouter>(from_->layouter);
  GridLayouter& l = *out.layouter;
  size_t c = from_->region;
  drawn_as_empty(l, c);
  l.regions.backlog = backlog;
  l.regions.last = last;
  size_t target = piece_ + 1;
  l.full_at.reset();
  if (full) l.full_at = std::pair<size_t, Abs>(target, *full);
  l.fulls_at.clear();
  for (size_t i = 0; i < fulls_.size(); ++i) l.fulls_at.emplace_back(c + 1 + i, fulls_[i]);
  RowCursor at = from_->at;
  bool first = true;
  auto stop = [&](const RowCursor& cur) {
    size_t r = l.finished_frames.size();
    if (r > target && !l.open_into(target)) return true;
    if (first) {
      out.latest = from_;
    } else if (r <= target && !l.regions_ran_out) {
      out.latest = checkpoint(from_->cells, l, cur);
    }
    first = false;
    return false;
  };
  // The rows after the one that finishes the piece's frame are of no use.
  l.halt_after = target;
  BreaksIn breaks(from_->cells, target);
  l.row_breaks = &breaks;
  auto stopped = l.run_rows(engine, at, stop);
  l.row_breaks = nullptr;
  out.broken = std::move(breaks.found);
  if (!stopped && !l.halted) return diag::fail(std::move(stopped.error()));
  if (stopped && !*stopped) {
    GRID_TRY(l.end(engine));
    out.done = true;
  }
  l.render_fills_strokes(c, target + 1, out.done);
  return out;
}

bool GridResume::as_drawn(const GridLayouter& layouter) const {
  size_t c = from_->region;
  if (layouter.finished_frames.size() <= piece_ + 1) return false;
  for (size_t j = c; j <= piece_; ++j) {
    if (lay::hash128(layouter.finished_frames[j]) != drawn_[j - c]) return false;
  }
  return true;
}

diag::SourceResult<flow::PieceNext> GridResume::next(Engine& engine, const Regions& regions) const {
  // A piece that continues the layout which drew the pieces is the one
  // that layout had for the region after them. Where it left that piece
  // empty, for want of room there, the flow gives back the region it hands
  // the piece to, for showing nothing, and is handed the same empty piece
  // in every region after. Such a piece is passed over, as drawn where that
  // layout had it: the next one comes from the state after it, laid out
  // for this room. Each turn takes one of the heights that layout had
  // ahead, so this ends.
  const GridResume* at = this;
  std::shared_ptr<const flow::LayoutResume> kept;
  while (true) {
    bool continued = false;
    auto out = at->piece(engine, regions, continued);
    if (!out || !continued || !out->frame.is_empty() || !out->after || at->tail_.empty()) return out;
    kept = std::move(out->after);
    // Where a row breaks after the piece passed over, the next one goes on
    // from where that row stands.
    at = dynamic_cast<const GridResume*>(kept.get());
    if (!at) return kept->next(engine, regions);
  }
}

diag::SourceResult<flow::PieceNext> GridResume::piece(Engine& engine, const Regions& regions, bool& continued) const {
  if (auto laid = as_laid(regions)) return std::move(*laid);
  std::vector<Abs> given(rooms_.begin(), rooms_.end());
  given.push_back(regions.size.y);
  given.insert(given.end(), regions.backlog.begin(), regions.backlog.end());
  std::optional<Abs> last = regions.last;
  auto run = replay(engine, given, last, regions.full);
  if (!run) return diag::fail(std::move(run.error()));
  if (!as_drawn(*run->layouter)) {
    // Laid out for this room, the drawn pieces would change: the next one
    // continues the layout that drew them.
    continued = true;
    given.assign(rooms_.begin(), rooms_.end() - std::ptrdiff_t(ran_past_));
    given.insert(given.end(), tail_.begin(), tail_.end());
    last = tail_last_;
    run = replay(engine, given, last);
    if (!run) return diag::fail(std::move(run.error()));
    // A checkpoint that cannot give the drawn pieces as drawn, even in
    // their own rooms, leaves the whole grid to be laid out again from its
    // start, where that layout keeps them. One that breaks elsewhere than
    // they were drawn goes on from pieces of its own: what lies between
    // its breaks and the drawn ones was drawn twice or never (a block in a
    // cell, laid out whole where a piece of it was drawn from its state).
    // The replay in their rooms then goes on instead: it parts from the
    // drawn pieces only after its checkpoint, and holds what they held.
    bool kept = as_drawn(*run->layouter);
    if (!kept) g_missed.fetch_add(1, std::memory_order_relaxed);
    if (!kept || testing_replays_miss()) {
      auto whole = from_start(engine, regions);
      if (!whole) return diag::fail(std::move(whole.error()));
      if (*whole) return std::move(**whole);
    }
  }
  return after_replay(*run, std::move(given), last, regions, !continued);
}

flow::PieceNext GridResume::after_replay(Replay& run, std::vector<Abs> given, std::optional<Abs> last,
                                         const Regions& regions, bool keep_ahead) const {
  GridLayouter& l = *run.layouter;
  size_t c = from_->region;
  size_t target = piece_ + 1;
  size_t end = keep_ahead ? laid_to(l, target) : target + 1;
  flow::PieceNext out = finished_piece(l, target);
  if (run.done && l.finished_frames.size() == target + 1) return out;
  // The pieces from the latest checkpoint's region on are drawn from now.
  const auto& latest = run.latest ? run.latest : from_;
  size_t k = latest->region;
  // Regions past the given heights were as tall as the last one, those of
  // the pieces kept ahead too.
  size_t had = given.size();
  size_t upto = std::max(had, target - c);
  given.resize(std::max(upto, end - c), last.value_or(regions.size.y));
  auto at = [&](size_t i) { return given.begin() + std::ptrdiff_t(i); };
  Stretch<Abs> rooms = std::vector<Abs>(at(k - c), at(target - c));
  size_t ran_past = std::min(rooms.size(), (target - c) - std::min(had, target - c));
  // The rooms after the piece. The flow mostly asks again in the rooms the
  // layout that drew the pieces had, less the piece's own (the entries of
  // footnotes take room from the region a piece goes to, not from those
  // after it): this state's rooms after its own piece, but the first, which
  // are then shared. Each state of a row over many regions held its own
  // copy of the rooms of every region after it, for the square of the row's
  // pieces.
  Stretch<Abs> tail;
  if (!tail_.empty() && tail_.size() - 1 == upto - (target - c) &&
      std::equal(at(target - c), at(upto), tail_.begin() + 1)) {
    tail = tail_.part(1, tail_.size());
  } else {
    tail = std::vector<Abs>(at(target - c), at(upto));
  }
  std::vector<u128> hashes(drawn_.begin() + std::ptrdiff_t(k - c), drawn_.end());
  hashes.push_back(lay::hash128(out.frame));
  Stretch<u128> drawn(std::move(hashes));
  Past past = past_.then(target, given[target - c - 1], l.finished_fulls[target]);
  Stretch<Abs> fulls;
  std::shared_ptr<Laid> laid;
  if (end <= target + 1) {
    fulls = l.finished_fulls.slice(k + 1, target + 1);
  } else {
    l.render_fills_strokes(target + 1, end, run.done);
    laid = std::make_shared<Laid>();
    laid->frames.assign(end, Frame::soft(Size()));
    laid->overflows.assign(end, Abs());
    for (size_t j = target + 1; j < end; ++j) {
      laid->overflows[j] = piece_overflow(l, j);
      laid->frames[j] = std::move(l.finished_frames[j]);
    }
    laid->fulls = l.finished_fulls.all();
    fulls = laid->fulls.part(k + 1, target + 1);
    laid->complete = run.done && end == l.finished_frames.size();
    Laid::Ahead ahead;
    ahead.from = latest;
    ahead.rooms = std::vector<Abs>(at(k - c), at(end - c));
    ahead.given = had > k - c ? had - (k - c) : 0;
    ahead.tail = tail;
    ahead.tail_from = target - k;
    ahead.last = last;
    ahead.drawn = drawn;
    laid->ahead = std::move(ahead);
  }
  out.after = state_after(std::move(run.broken),
                          std::make_shared<GridResume>(latest, target, std::move(rooms), std::move(fulls),
                                                       std::move(drawn), std::move(tail), last, ran_past,
                                                       std::move(laid), past),
                          past);
  return out;
}

diag::SourceResult<std::optional<flow::PieceNext>> GridResume::from_start(Engine& engine,
                                                                          const Regions& regions) const {
  std::vector<Abs> rooms, fulls;
  // Without them, the replay from the checkpoint is all there is.
  if (!past_.rooms_to(piece_, rooms, fulls)) return std::optional<flow::PieceNext>();
  // The grid's first row may have moved on past its first regions.
  size_t c = past_.start->region;
  rooms.erase(rooms.begin(), rooms.begin() + std::ptrdiff_t(std::min(c, rooms.size())));
  fulls.erase(fulls.begin(), fulls.begin() + std::ptrdiff_t(std::min(c, fulls.size())));
  std::vector<Abs> given = rooms;
  given.insert(given.end(), tail_.begin(), tail_.end());
  GridResume whole(past_.start, piece_, std::move(rooms), std::move(fulls), {}, tail_, tail_last_, 0, nullptr,
                   past_);
  auto run = whole.replay(engine, given, tail_last_);
  if (!run) return diag::fail(std::move(run.error()));
  const auto& frames = run->layouter->finished_frames;
  // The drawn pieces this state knows of; those before its checkpoint's
  // region are taken as they come. A layout that keeps them reaches past
  // this piece.
  if (!as_drawn(*run->layouter)) return std::optional<flow::PieceNext>();
  g_from_start.fetch_add(1, std::memory_order_relaxed);
  // From here on, the pieces drawn are those of this layout.
  std::vector<u128> hashes;
  for (size_t j = c; j <= piece_; ++j) hashes.push_back(lay::hash128(frames[j]));
  whole.drawn_ = std::move(hashes);
  return std::optional<flow::PieceNext>(whole.after_replay(*run, std::move(given), tail_last_, regions, false));
}

// A grid standing within a row broken over regions: the row's next piece
// is laid out from where its cells stand, for the room it gets, and the
// pieces drawn stay as they are. Replayed from the row loop's state before
// the row instead, a row over many pages cost what all its pieces hold each
// time the room on one of them changed.
class RowResume final : public flow::LayoutResume {
 public:
  RowResume(std::shared_ptr<const MidRow> at, Past past, std::shared_ptr<const GridResume> laid = nullptr)
      : at_(std::move(at)), past_(std::move(past)), laid_(std::move(laid)) {}
  diag::SourceResult<flow::PieceNext> next(Engine& engine, const Regions& regions) const override;

 private:
  std::shared_ptr<const MidRow> at_;
  Past past_;
  // The state between rows that the layout which left this one kept with
  // its pieces: in the very rooms that layout had after the piece, the next
  // piece is the one it drew, and a row over many pages is not laid out
  // again from its cells piece by piece (each level of grids within doing
  // the same for its own rows).
  std::shared_ptr<const GridResume> laid_;
};

std::shared_ptr<const flow::LayoutResume> state_after(std::shared_ptr<const MidRow> broken,
                                                      std::shared_ptr<const flow::LayoutResume> between,
                                                      const Past& past) {
  if (broken) {
    return std::make_shared<RowResume>(std::move(broken), past,
                                       std::dynamic_pointer_cast<const GridResume>(std::move(between)));
  }
  return between;
}

diag::SourceResult<flow::PieceNext> RowResume::next(Engine& engine, const Regions& regions) const {
  // A row whose pieces from here on hold the marker of a footnote goes on
  // from where its cells stand, as it did: the columns that place the
  // entries ask again in the rooms they leave, and the pieces of the cells
  // resumed there must meet the ones before them.
  if (laid_) {
    if (auto piece = laid_->as_laid(regions, true)) return std::move(*piece);
  }
  std::optional<flow::MemoiseWithin> within;
  if (replays_memoised(*at_->cells)) within.emplace(true);
  auto owned = std::make_unique<GridLayouter>(at_->layouter);
  GridLayouter& l = *owned;
  size_t drawn = at_->region;
  size_t target = drawn + 1;
  drawn_as_empty(l, drawn);
  // The drawn piece's region ends, and `regions` follow it. The layouter
  // lives no longer than this call: the states it leaves point their
  // regions elsewhere before they go on.
  std::vector<Abs> backlog;
  backlog.push_back(regions.size.y);
  backlog.insert(backlog.end(), regions.backlog.begin(), regions.backlog.end());
  l.regions.backlog = backlog;
  l.regions.last = regions.last;
  l.full_at = std::pair<size_t, Abs>(target, regions.full);
  GRID_TRY(l.finish_region(engine, false));
  if (l.finished_frames.size() > target) {
    // The headers repeated after the drawn piece found no room in this
    // region and moved on: it shows nothing, and the row goes on from
    // where it stood in the next.
    flow::PieceNext out;
    out.frame = Frame::soft(Size());
    out.after = std::make_shared<RowResume>(at_, past_);
    return out;
  }
  std::vector<RowCellState> states = at_->states;
  // The cells spanning rows into the row go on from where they stand after
  // the drawn piece: those that end with it as its own cells do, those
  // that go on past it with its pieces and then from where they stand once
  // their last row is placed (see `GridLayouter::continue_row`). Neither is
  // laid out whole again.
  for (size_t k = 0; k < l.open_rowspans.size();) {
    Rowspan& rs = l.open_rowspans[k];
    // One resumed with the row's drawn piece already stands after it.
    if (!rs.kept || (rs.resume && rs.resumed_from > drawn) || rs.start_region > drawn) {
      ++k;
      continue;
    }
    if (!rs.kept->laid) lanyx_utils::panic("internal error: a cell spanning rows resumed before it was laid out");
    size_t piece = drawn - rs.start_region;
    const auto& kept = rs.kept->states;
    std::shared_ptr<const flow::LayoutResume> at = piece < kept.size() ? kept[piece] : nullptr;
    if (at && rs.first_row + rs.row_count - 1 != at_->y) {
      rs.resume = std::move(at);
      rs.resume_parent = rs.kept->parent;
      rs.resumed_from = target;
      ++k;
      continue;
    }
    // Its pieces are measured from where it is drawn: a measurement of its
    // own, made afresh from the cell's start by each layout that resumes
    // the row first, cost what the whole cell holds for every layout of a
    // table in a cell whose row is laid out whole.
    if (at) states.push_back(RowCellState{rs.column, at, at, rs.kept->parent, nullptr, 0, rs.first_row});
    l.open_rowspans.erase(l.open_rowspans.begin() + std::ptrdiff_t(k));
  }
  bool more = false;
  GRID_TRY(l.continue_row(engine, at_->y, states, more));
  // The rows after the one that finishes the piece's frame are of no use.
  l.halt_after = target;
  BreaksIn breaks(at_->cells, target);
  std::shared_ptr<const Checkpoint> latest;
  bool done = false;
  if (more) {
    breaks.broken(l, at_->y, states);
    auto finished = l.finish_region(engine, false);
    if (!finished && !l.halted) return diag::fail(std::move(finished.error()));
  } else {
    RowCursor at{at_->y + 1, 0};
    auto stop = [&](const RowCursor& cur) {
      size_t r = l.finished_frames.size();
      if (r > target && !l.open_into(target)) return true;
      if (r <= target && !l.regions_ran_out) latest = checkpoint(at_->cells, l, cur);
      return false;
    };
    l.row_breaks = &breaks;
    auto stopped = l.run_rows(engine, at, stop);
    l.row_breaks = nullptr;
    if (!stopped && !l.halted) return diag::fail(std::move(stopped.error()));
    if (stopped && !*stopped) {
      GRID_TRY(l.end(engine));
      done = true;
    }
  }
  l.render_fills_strokes(target, target + 1, done);
  flow::PieceNext out = finished_piece(l, target);
  if (done && l.finished_frames.size() == target + 1) return out;
  std::shared_ptr<const flow::LayoutResume> between;
  Past past = past_.then(target, regions.size.y, l.finished_fulls[target]);
  if (latest) {
    std::vector<Abs> tail(regions.backlog.begin(), regions.backlog.end());
    between = std::make_shared<GridResume>(latest, target, std::vector<Abs>{}, std::vector<Abs>{},
                                           std::vector<u128>{lay::hash128(out.frame)}, std::move(tail), regions.last,
                                           0, nullptr, past);
  }
  if (!breaks.found && !between) lanyx_utils::panic("a grid resumed within a row lost where it stood after it");
  out.after = state_after(std::move(breaks.found), std::move(between), past);
  return out;
}

}  // namespace

void count_grid_region() { g_grid_regions.fetch_add(1, std::memory_order_relaxed); }

size_t grid_regions_laid_out() { return g_grid_regions.load(std::memory_order_relaxed); }

void set_replays_miss_for_testing(bool on) { g_replays_miss.store(on, std::memory_order_relaxed); }

size_t grids_laid_out_again_from_start() { return g_from_start.load(std::memory_order_relaxed); }

size_t grid_replays_missed() { return g_missed.load(std::memory_order_relaxed); }

void count_blank_regions(size_t count) { g_blanks.fetch_add(count, std::memory_order_relaxed); }

size_t blank_regions_made() { return g_blanks.load(std::memory_order_relaxed); }

diag::SourceResult<Fragment> layout_cell_grid_resumable(const SharedCellGrid& cells, Engine& engine,
                                                        const Locator& locator, const StyleChain& styles,
                                                        const Regions& regions, lanyx_syntax::Span span) {
  std::optional<flow::MemoiseWithin> within;
  if (memoised_within(*cells) || asked_again(*cells)) within.emplace(true);
  flow::ResumeRecord* record = flow::take_resume_record();
  if (!record) return layout_cell_grid(*cells, engine, locator, styles, regions, span);
  GridLayouter l(*cells, regions, locator, styles, span);
  GRID_TRY(l.begin(engine));
  // Region j > 0 is as tall as backlog[j - 1], then as `last`.
  std::vector<Abs> given(regions.backlog.begin(), regions.backlog.end());
  // The checkpoint each piece boundary resumes from, in order; none once a
  // boundary has none (the regions ran out, or the footer's reserve moved
  // the grid on before its first row).
  std::vector<std::shared_ptr<const Checkpoint>> bounds;
  std::shared_ptr<const Checkpoint> latest, start;
  bool recording = true;
  // Where each row broken after a piece stands, by the piece's region.
  class Breaks final : public RowBreaks {
   public:
    Breaks(const SharedCellGrid& cells, const bool& recording) : cells_(cells), recording_(recording) {}
    bool wants(size_t) const override { return recording_; }
    void broken(GridLayouter& layouter, size_t y, const std::vector<RowCellState>& states) override {
      size_t region = layouter.finished_frames.size();
      if (found.size() <= region) found.resize(region + 1);
      found[region] = mid_row(cells_, layouter, y, states);
    }
    std::vector<std::shared_ptr<const MidRow>> found;

   private:
    const SharedCellGrid& cells_;
    const bool& recording_;
  } breaks(cells, recording);
  l.row_breaks = &breaks;
  // Where the caller takes the first piece alone, the layout stops once the
  // first two pieces are complete and something is drawn in them, and a
  // state resumes after each. A row broken over regions finishes several
  // at once, so the layout may stand past its second piece: it stops only
  // where no cell spanning rows is still open into a finished piece, which
  // would be drawn into it later. A state kept after such a piece would
  // take it as drawn without that cell, and no replay could give it so.
  auto enough = [&](size_t r) {
    if (!record->first_pieces || r < 2 || l.open_into(r - 1)) return false;
    return l.finished_frames.any_of([](const Frame& f) { return !f.is_empty(); });
  };
  auto stop = [&](const RowCursor& at) {
    if (!recording) return false;
    size_t r = l.finished_frames.size();
    if (l.regions_ran_out || (r > 0 && !latest)) {
      recording = false;
      return false;
    }
    while (bounds.size() < r) bounds.push_back(latest);
    if (enough(r)) return true;
    latest = checkpoint(cells, l, at);
    if (!start) start = latest;
    return false;
  };
  RowCursor at;
  auto stopped = l.run_rows(engine, at, stop);
  l.row_breaks = nullptr;
  if (!stopped) return diag::fail(std::move(stopped.error()));
  // The last region moving on says nothing of the pieces before it.
  bool ran_out = l.regions_ran_out;
  if (!*stopped) GRID_TRY(l.end(engine));
  size_t count = l.finished_frames.size();
  // Stopped, the layout has a state after each of its pieces: more follow.
  if (!*stopped && recording && !ran_out && latest) {
    while (bounds.size() + 1 < count) bounds.push_back(latest);
  }
  l.render_fills_strokes(0, count, !*stopped);

  if (!bounds.empty()) {
    auto laid = std::make_shared<Laid>();
    laid->frames = l.finished_frames.all();
    laid->fulls = l.finished_fulls.all();
    laid->complete = !*stopped;
    laid->overflows.reserve(count);
    for (size_t j = 0; j < count; ++j) laid->overflows.push_back(piece_overflow(l, j));
    std::vector<u128> all_hashes;
    all_hashes.reserve(count);
    for (size_t j = 0; j < count; ++j) all_hashes.push_back(lay::hash128(l.finished_frames[j]));
    Stretch<u128> hashes(std::move(all_hashes));
    auto room = [&](size_t j) { return j - 1 < given.size() ? given[j - 1] : *regions.last; };
    // The rooms of the regions the states resume after, from the first
    // region's next on.
    std::vector<Abs> all_rooms;
    for (size_t j = 1; j < bounds.size(); ++j) all_rooms.push_back(room(j));
    // For laying the grid out again from its start.
    Past past;
    if (start) {
      std::vector<Abs> fulls = l.finished_fulls.slice(1, bounds.size());
      past = Past{start, std::make_shared<const DrawnRooms>(nullptr, 1, all_rooms, std::move(fulls))};
    }
    Stretch<Abs> rooms(std::move(all_rooms));
    Stretch<Abs> heights(std::move(given));
    for (size_t b = 0; b < bounds.size(); ++b) {
      const auto& cp = bounds[b];
      size_t c = cp->region;
      // The rooms past the given heights were the last height again, not
      // regions of their own (see `ran_past_`).
      size_t ran_past = b > std::max(c, heights.size()) ? b - std::max(c, heights.size()) : 0;
      Stretch<Abs> tail = b < heights.size() ? heights.part(b, heights.size()) : Stretch<Abs>();
      auto between = std::make_shared<GridResume>(cp, b, rooms.part(c, b), laid->fulls.part(c + 1, b + 1),
                                                  hashes.part(c, b + 1), std::move(tail), regions.last, ran_past,
                                                  laid, past);
      record->states.push_back(
          state_after(b < breaks.found.size() ? breaks.found[b] : nullptr, std::move(between), past));
      laid->states.push_back(record->states.back());
    }
  }
  return Fragment(l.finished_frames.take());
}

}  // namespace lanyx_layout::grid
