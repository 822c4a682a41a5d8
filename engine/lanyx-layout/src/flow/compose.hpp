// Composition: the work a flow carries from region to region, the columns of
// a region, and the insertions (floats, footnotes) that take space from them.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <unordered_map>
#include <span>
#include <unordered_set>
#include <variant>
#include <vector>

#include "collect.hpp"

namespace lanyx_layout::flow {

using LocationSet = std::unordered_set<Location, lanyx_library::introspection::LocationHash>;
using LocationCounts = std::unordered_map<Location, size_t, lanyx_library::introspection::LocationHash>;

struct BodyResume;

// What every region a flow keeps its state after holds a copy of, each
// adding a little of its own region (the footnotes placed or held back
// there, the height a block was drawn in): held whole in each copy, it held
// every earlier region's again, for the square of the regions of a long
// document in time and memory. Kept instead as levels shared by the copies,
// each at most half the size of the one before it: a new one is merged into
// those before it no larger than twice its size, so n things take about
// log n levels, and each is copied into a larger level about log n times.
// Merged, a level follows the one before it (`merge`).
using HeightRuns = std::vector<std::pair<Abs, size_t>>;
void merge(LocationSet& into, const LocationSet& from);
void merge(LocationCounts& into, const LocationCounts& from);
void merge(HeightRuns& into, const HeightRuns& from);

template <class Level>
class Levels {
 public:
  size_t levels() const { return levels_.size(); }

 protected:
  void add_level(Level level) {
    while (!levels_.empty() && levels_.back()->size() <= 2 * level.size()) {
      merge(level, *levels_.back());
      levels_.pop_back();
    }
    levels_.push_back(std::make_shared<const Level>(std::move(level)));
  }
  std::vector<std::shared_ptr<const Level>> levels_;
};

// Heights in order, kept as runs of equal ones: the regions a block breaks
// over are mostly alike. Where they are not (entries take room from each),
// the last few runs are held inline and those before them as shared levels:
// a block over a few regions allocates nothing.
class Heights : public Levels<HeightRuns> {
 public:
  void push(Abs h) {
    if (open_size_ > 0 && open_[open_size_ - 1].first == h) {
      ++open_[open_size_ - 1].second;
    } else {
      if (open_size_ == kOpen) {
        add_level(HeightRuns(open_.begin(), open_.end()));
        open_size_ = 0;
      }
      open_[open_size_++] = {h, 1};
    }
    ++size_;
  }
  size_t size() const { return size_; }
  // These heights, then `tail`, less the heights at the end equal to `last`
  // as long as more than `min` are left. Only what is kept is written out:
  // a block going on over thousands of regions of one height keeps few.
  std::vector<Abs> followed_by(std::span<const Abs> tail, const std::optional<Abs>& last, size_t min) const {
    size_t keep = size_ + tail.size();
    if (last) {
      bool trailing = true;
      auto trim = [&](Abs h, size_t n) {
        if (h == *last) {
          keep -= std::min(n, keep - min);
        } else {
          trailing = false;
        }
        return trailing && keep > min;
      };
      bool going = keep > min;
      for (size_t i = tail.size(); i-- > 0 && going;) going = trim(tail[i], 1);
      for (size_t i = open_size_; i-- > 0 && going;) going = trim(open_[i].first, open_[i].second);
      for (auto level = levels_.rbegin(); level != levels_.rend() && going; ++level) {
        for (auto run = (*level)->rbegin(); run != (*level)->rend() && going; ++run) going = trim(run->first, run->second);
      }
    }
    std::vector<Abs> out;
    out.reserve(keep);
    auto write = [&](Abs h, size_t n) { out.insert(out.end(), std::min(n, keep - out.size()), h); };
    for (const auto& level : levels_) {
      for (const auto& [h, n] : *level) write(h, n);
    }
    for (size_t i = 0; i < open_size_; ++i) write(open_[i].first, open_[i].second);
    for (size_t i = 0; out.size() < keep; ++i) out.push_back(tail[i]);
    return out;
  }

 private:
  static constexpr size_t kOpen = 4;
  std::array<std::pair<Abs, size_t>, kOpen> open_{};
  size_t open_size_ = 0;
  size_t size_ = 0;
};

// The regions a block with no state to resume from is laid out in again to
// give its next piece (see `Distributor::resume_spill`), with what they were
// built from: how many heights of drawn regions they hold, the backlog they
// end with (the regions left where they were built), in which composition
// (see `composed_backlog`), and the height that backlog opened with. Built
// again for the next region of that composition, or where only the last
// height repeats, they come out the same: the block goes on over thousands
// of regions in a grid's cell or on pages, and building and hashing them for
// each would cost the square of them.
struct BuiltRegions {
  std::shared_ptr<const std::vector<Abs>> backlog;
  u128 key = 0;
  FullKeys keys;
  size_t drawn = 0;
  uint64_t composition = 0;
  std::span<const Abs> from;
  Abs from_front;
  Abs width;
  Axes<bool> expand;
  std::optional<Abs> last;
};

// The backlog of the regions the composition running on this thread was
// given, as the memory it ends at and its length, and a number no other
// composition has. The caller holds that memory, unchanged, for as long as
// the composition lasts: a backlog no longer than it that ends where it ends
// is a part of it (see `part_of`).
struct ComposedBacklog {
  uint64_t serial = 0;
  const Abs* end = nullptr;
  size_t size = 0;
  bool part_of(std::span<const Abs> backlog) const {
    return serial != 0 && backlog.size() <= size && backlog.data() + backlog.size() == end;
  }
};
ComposedBacklog composed_backlog();
// The tallest of `backlog`'s heights, where it is a part of the composition's
// backlog that runs to its end: found for every such part at once, when first
// asked, rather than by looking through the regions ahead in each region.
// None for any other backlog, or an empty one.
std::optional<Abs> composed_tallest(std::span<const Abs> backlog);

// A composition running on this thread, while this lives: a flow's over the
// regions it was given, or one of a backlog its maker holds unchanged, with
// the tallest of its heights from each on, under a number it keeps for it
// (see `new_composition`). A padded body's pieces down a grid cell's regions
// are each given the regions left less the padding, one fewer each time:
// shrunk once and held, they are a part of one composition as the regions
// they come from are, and what is laid out in them finds the tallest ahead
// and the regions it built for the region before (see `BuiltRegions`)
// without looking through them again.
class Composing {
 public:
  explicit Composing(std::span<const Abs> backlog);
  Composing(std::span<const Abs> backlog, uint64_t serial, std::span<const Abs> tallest_from);
  ~Composing();
  Composing(const Composing&) = delete;
  Composing& operator=(const Composing&) = delete;

  ComposedBacklog backlog() const { return {serial_, backlog_.data() + backlog_.size(), backlog_.size()}; }
  std::optional<Abs> tallest(std::span<const Abs> part);

 private:
  Composing* outer_;
  std::span<const Abs> backlog_;
  uint64_t serial_;
  // The tallest height from each of the backlog's on: held by the maker of
  // the backlog, or made here when first asked.
  std::span<const Abs> held_tallest_;
  std::vector<Abs> tallest_from_;
};
// A number no composition has.
uint64_t new_composition();
// The tallest of `heights` from each on.
std::vector<Abs> tallest_from(std::span<const Abs> heights);

// The backlog of the composition a body's pieces are laid out in, less what
// the body's holder takes off each region (a padding, an inset), with the
// tallest of its heights from each on. The pieces of a body down a grid
// cell's regions are each given the regions left, one fewer each time:
// shrunk once for all of them rather than for each, and held as a
// composition of its own (see `Composing`) while a piece is laid out, so
// that the bodies within go on from it alike, however deep.
struct ShrunkBacklog {
  // The composition it was shrunk from, and its own.
  uint64_t from = 0;
  uint64_t serial = 0;
  std::vector<Abs> heights;
  std::vector<Abs> tallest_from;
  // The last height the shrinking left with less than no room, if any.
  std::optional<size_t> last_short;

  // Whether the last `count` heights hold one left short.
  bool short_in_last(size_t count) const { return last_short && *last_short + count >= heights.size(); }
};

// Counts heights shrunk for a body's pieces (see `heights_shrunk`).
void count_heights_shrunk(size_t count);

// A body's backlog shrunk for its next piece, where `backlog` is a part of
// the running composition's: `kept` (shrunk for the piece before) where it
// was shrunk from that composition, or made anew by `shrink`, which is given
// each height and sets its flag where it leaves less than no room. None
// where the backlog is empty or a part of no composition.
template <class Shrink>
std::shared_ptr<const ShrunkBacklog> shrunk_backlog(std::span<const Abs> backlog,
                                                    const std::shared_ptr<const ShrunkBacklog>& kept,
                                                    Shrink&& shrink) {
  ComposedBacklog composed = composed_backlog();
  if (backlog.empty() || !composed.part_of(backlog)) return nullptr;
  if (kept && kept->from == composed.serial && backlog.size() <= kept->heights.size()) return kept;
  auto made = std::make_shared<ShrunkBacklog>();
  made->from = composed.serial;
  made->serial = new_composition();
  made->heights.reserve(backlog.size());
  for (size_t i = 0; i < backlog.size(); ++i) {
    bool short_of_room = false;
    made->heights.push_back(shrink(backlog[i], short_of_room));
    if (short_of_room) made->last_short = i;
  }
  made->tallest_from = tallest_from(made->heights);
  count_heights_shrunk(backlog.size());
  return made;
}

// While this lives, the shrunk backlog runs as the composition its pieces
// are laid out in (when there is one); `part` is its last `size` heights.
class ComposingShrunk {
 public:
  ComposingShrunk(const ShrunkBacklog* shrunk, size_t size);
  ComposingShrunk(const ComposingShrunk&) = delete;
  ComposingShrunk& operator=(const ComposingShrunk&) = delete;
  std::span<const Abs> part() const { return part_; }

 private:
  std::optional<Composing> held_;
  std::span<const Abs> part_;
};

// The remainder of a breakable block that continues in later regions, with
// what it takes to rebuild the regions of its first layout (so that its
// fragment comes from its cache and the next piece can be taken from it).
struct MultiSpill {
  MultiChild* multi = nullptr;
  Abs first;
  Abs full;
  // The free heights of the regions that received a piece after the first.
  Heights backlog;
  size_t min_backlog_len = 0;
  // The hashes of the pieces drawn so far. A piece may depend on the height
  // of the regions after it (a line kept with the next moves on only where
  // the next region takes both), and a region may have become smaller since
  // (by the entry of a footnote in its own piece): laid out again, the block
  // may then break elsewhere, and its next piece would leave out or repeat
  // what the drawn ones hold.
  // Kept as their number and one hash of them all in order (see
  // `drawn_hash`), which a copy of the work holds whatever their number.
  size_t drawn = 0;
  u128 drawn_hash = 0;
  // The heights after the first that the layout which gave the last drawn
  // piece was given: laid out with them again, the block breaks as it was
  // drawn. Shared: every copy of the work (one is kept after each region)
  // holds it, and it grows with the regions the block covers.
  std::shared_ptr<const std::vector<Abs>> drawn_backlog;
  std::optional<Abs> drawn_last;
  // Where the block's body stands after its last drawn piece, once one of
  // its layouts has left that: its next piece is laid out from there alone,
  // for the room it is given, rather than the whole block again from its
  // start over every region it has covered (see `MultiChild::layout_next`).
  std::shared_ptr<const BodyResume> resume;
  // Whether none of the block's pieces shows anything (it holds only
  // breaks).
  bool blank = false;
  // The hash of all the regions of the layout that gave the drawn pieces;
  // none while that is the first layout, which may have stopped after its
  // first pieces.
  std::optional<u128> drawn_regions = std::nullopt;
  // The regions last built for its next piece while it has no state.
  // Shared by the copies of the work, and copied before it changes: each
  // region a flow keeps its state after holds one.
  std::shared_ptr<BuiltRegions> built = nullptr;
};

// A footnote waiting for a later region, with the number of entries it is
// nested in (zero for one in the page body).
struct QueuedFootnote {
  Content note;
  size_t depth = 0;
};

// The floats and footnotes placed in earlier regions.
class PlacedSet : public Levels<LocationSet> {
 public:
  bool contains(const Location& loc) const {
    return std::any_of(levels_.begin(), levels_.end(), [&](const auto& level) { return level->contains(loc); });
  }
  void insert(std::span<const Location> locations);
};

// How often earlier columns held back the entry of each footnote for the
// region its marker moved on to.
class HeldCounts : public Levels<LocationCounts> {
 public:
  size_t count(const Location& loc) const;
  // Counts each of `locations` once more, as often as it stands there.
  void add(std::span<const Location> locations);
};

// What is left of a flow. Copies are cheap: the lists share their entries,
// the placed set and the held counts their levels.
struct Work {
  std::span<const Child> children;
  std::optional<MultiSpill> spill;
  std::vector<PlacedChild*> floats;
  std::vector<QueuedFootnote> footnotes;
  std::vector<const Tag*> tags;
  // Floats and footnotes placed in earlier regions.
  PlacedSet skips;
  HeldCounts held;
  std::optional<std::vector<Frame>> footnote_spill;

  explicit Work(std::span<const Child> all) : children(all) {}

  const Child* head() const { return children.empty() ? nullptr : &children.front(); }
  void advance();
  bool done() const {
    return children.empty() && !spill && floats.empty() && !footnote_spill && footnotes.empty();
  }
  void commit(std::span<const Location> locations);
};

// Why a composition or a distribution ended early.
struct Stop {
  enum class Kind : uint8_t { Relayout, Finish, Error };
  Kind kind = Kind::Finish;
  // Relayout: the whole region (parent scope) or only the column.
  bool parent_scope = false;
  // Finish: even if the region stays empty.
  bool forced = false;
  diag::Diagnostics errors;

  static Stop relayout(bool parent) {
    Stop s;
    s.kind = Kind::Relayout;
    s.parent_scope = parent;
    return s;
  }
  static Stop finish(bool forced) {
    Stop s;
    s.forced = forced;
    return s;
  }
  static Stop error(diag::Diagnostics e) {
    Stop s;
    s.kind = Kind::Error;
    s.errors = std::move(e);
    return s;
  }
};

// An operation's value, or why it stopped.
template <class T>
using Composed = std::variant<T, Stop>;
// Nothing, or why it stopped.
using Stopped = std::optional<Stop>;

struct PlacedFrame {
  PlacedChild* child;
  Frame frame;
};

// Floats and footnotes inserted about a column (or a whole region).
struct Insertions {
  std::optional<Frame> footnote_separator;
  std::vector<PlacedFrame> top_floats;
  std::vector<PlacedFrame> bottom_floats;
  std::vector<Frame> footnotes;
  std::vector<Location> skips;
  Abs top_size;
  // Counts `reserved`, which lies between the column and what sits at its
  // foot.
  Abs bottom_size;
  Abs width;
  // Room kept empty at the foot of the column (see `Composer::column`).
  Abs reserved;
  // What of `bottom_size` the footnotes take: their entries, the separator
  // and `reserved`.
  Abs footnote_size;

  void push_footnote(Frame frame, Abs gap);
  void push_footnote_separator(Frame frame, Abs clearance);
  bool skipped(Location loc) const;
  // The inner frame with the insertions about it; commits their locations.
  Frame finalize(Work& work, Abs clearance, Abs gap, Frame inner);
  // Whether nothing was inserted, nor room kept: `finalize` gives the inner
  // frame as it is.
  bool untouched() const {
    return !footnote_separator && top_floats.empty() && bottom_floats.empty() && footnotes.empty() &&
           skips.empty() && reserved.is_zero();
  }
};

class Composer {
 public:
  Composer(Engine& engine, Work& work, const FlowConfig& config, Size page_base)
      : engine(engine), work(work), config(config), page_base(page_base) {}

  // One region's columns.
  Composed<Frame> page_contents(Locator locator, const Regions& regions);
  // One column: the distribution, repeated while insertions change its space.
  Composed<Frame> column(Locator locator, const Regions& regions);
  // Whether a fresh composer's column may be distributed once, as it comes,
  // with no column around it: it is no page's, has no line numbers and no
  // columns beside it, and no entry or float of the work waits for it.
  bool plain() const;
  // Whether a distribution met nothing that its column would lay out again
  // for or place around it (an entry, a float, a marker held back), so that
  // the column would give its frame as it is.
  bool left_alone() const;
  // A floating placement: defers, inserts and asks for a relayout.
  Stopped float_(PlacedChild& child, const Regions& regions, bool clearance, bool migratable);
  // Sends the float over the page placed last in this region on to the
  // next region, and takes every float over the page out of this one for
  // the flow to place again; false where there is none.
  bool defer_page_float();
  // Sends the floats over the page that this region placed but whose place
  // in the flow its last layout never reached on to the next region, and
  // takes every float over the page out of this one for the flow to place
  // again; false where every one was reached.
  bool defer_unreached_page_floats();
  // Footnotes in a frame about to be placed.
  // `movable`: the frame is a piece of a breakable block in the flow, which
  // can break above a marker whose entry finds no room below it.
  Stopped footnotes(const Regions& regions, const Frame& frame, Abs flow_need, bool breakable,
                    bool migratable, bool movable = false);
  // One footnote's entry, placed at the bottom of the column or queued for
  // a later region; `regions` loses the height the entry takes. `depth`
  // counts the entries this one is nested in.
  Stopped footnote(const Content& note, Regions& regions, Abs flow_need, bool migratable,
                   size_t depth = 0, bool movable = false);

  Engine& engine;
  Work& work;
  const FlowConfig& config;
  size_t column_index = 0;
  Size page_base;
  // The height an unbreakable block or a float is measured against. A
  // region after the first of a block that moved on (a resumed piece) is
  // handed over as the room left free in it, which the entries of
  // footnotes and floats may have made smaller than the column, and so is
  // a later piece of a grid row, which hands its cell the heights of its
  // pieces one by one: measured against that room, a taller block would
  // come out cut to it and be taken as fitting, and be drawn on over what
  // sits below. A flow measures it against the tallest of its regions
  // instead, those ahead included.
  Abs block_full;
  // Set where the room shaped what the region holds: something did not
  // fit, or moved on, filled the room, or floats; or a child laid out in
  // the room came out shaped by it (see `Fragment::room_independent`).
  bool room_read = false;
  // Set where the region met the marker of a footnote: its column's later
  // attempts memoise what its blocks hold (see `ComposeState::notes_met`).
  bool notes_met = false;
  Insertions page_insertions;
  Insertions column_insertions;
  // The floats over the page in `page_insertions`, in the order they were
  // placed, and those this region sends on (see `defer_page_float`).
  std::vector<Location> page_floats;
  LocationSet deferred_floats;
  // The floats of `page_floats` the flow met again in this layout of the
  // region, at their place in it.
  LocationSet reached_page_floats;
  std::optional<std::vector<Frame>> footnote_spill;
  std::vector<QueuedFootnote> footnote_queue;
  // Sticky blocks stay in this column rather than move on with what follows
  // them (see `column`).
  bool sticky_stays = false;
  // Resumed blocks whose piece in this column only the layout that gave
  // their drawn pieces continues, and which the entries of their footnotes
  // must leave whole (see `Distributor::resume_spill`): laid out for the
  // smaller room the entries leave, such a block would break elsewhere.
  std::vector<const MultiChild*> whole_pieces;
  // The room each of them is laid out in, where it is laid out from a
  // kept state: the height it took once, whatever room is left now.
  std::vector<Abs> whole_rooms;
  bool whole_pieces_grew = false;
  // The resumed block whose piece, laid out for the room it was given, is
  // being placed, with that room: the entries it brings remember it (see
  // `column`).
  const MultiChild* resumed_piece = nullptr;
  Abs resumed_room;
  // How often a piece kept whole was given more room in this column: each
  // time lays the column out again, so that is bounded.
  size_t whole_regrowths = 0;
  // How far the last distribution ran past its region's height: what it
  // placed in the last region (or kept whole) was taller than the room,
  // and the frame, cut to the region, leaves it out of its height.
  Abs overflow;
  // The height of the tallest such piece: it opens the column, and the
  // entries waiting from earlier regions go below it.
  Abs whole_need;

 private:
  // The pieces kept whole for a marker they lost, with the marker; and those
  // that, kept so, left its entry no room in the column (see `column`).
  std::vector<std::pair<const MultiChild*, Location>> kept_for_marker_;
  std::vector<const MultiChild*> not_kept_;
  // Markers whose entries leave room for as many lines below the marker's
  // own as counted, the lines a paragraph keeps with it (see `column`).
  std::unordered_map<Location, size_t, lanyx_library::introspection::LocationHash> lines_kept_;
  // A footnote met in this column: its entry placed, with the height it took
  // from the column, or left waiting for a later region because it found no
  // room below its marker in a breakable block, with the room there was
  // below the marker.
  struct PlacedNote {
    Location location;
    Abs taken;
    bool placed;
    // The resumed block whose piece held the marker, laid out in `room`.
    const MultiChild* resumed = nullptr;
    Abs room = Abs();
  };
  // One attempt at a column: the distribution, repeated while insertions
  // change its space. Gives the column's inner frame. The work stands as
  // `start` when it is called.
  Composed<Frame> column_attempt(const Regions& regions, const Work& start);
  // The footnote markers the column shows about its inner frame.
  std::vector<std::pair<Abs, Content>> markers(const Frame& inner) const;
  // Their locations, with those of the entries queued from earlier regions
  // (`start` is the work the column began with).
  LocationSet shown_markers(const Frame& inner, const Work& start) const;
  // The footnote of a marker the column shows.
  std::optional<Content> note_at(const Frame& inner, Location loc) const;

  std::vector<PlacedNote> placed_notes_;
  // Footnotes whose markers a later region holds: their entries wait for it.
  std::vector<Location> held_back_;
  // Markers held back that stayed in the region and were let go (see
  // `column`).
  LocationSet released_;
  LocationSet reheld_;
  // Footnotes whose markers stay in this column while their entries wait
  // for the next region (see `column`).
  LocationSet deferred_;
};

// The footnotes whose start tags a frame holds, with their vertical
// positions (groups are searched, their transforms not applied).
void find_footnotes(std::vector<std::pair<Abs, Content>>& out, const Frame& frame, Abs y);

// Marks that a page's flow met a footnote: from then on the process keeps
// the room hints that spare the layouts an entry's room changes (see
// `layout_fragment_columns`), which a document without one never uses.
void footnotes_met();
// Whether `footnotes_met` was called.
bool were_footnotes_met();

// Whether a column's frame draws any text or image of the flow; shapes (the
// borders of an empty piece of a block or a row) do not count, nor, unless
// `repeats`, do the cells of the headers a table repeats.
bool shows_flow(const Frame& frame, bool repeats);

// The distributor's run over one column's regions. `begun`, where given, is
// the work as the distribution begins it, but for a continued entry's pieces:
// a region that shows nothing is given back with that.
Composed<Frame> distribute(Composer& composer, const Regions& regions, const Work* begun = nullptr);

// Numbers the marked lines of a composed column in the margin beside it
// (page bodies only); `column` counts from 0.
diag::SourceResult<std::monostate> layout_line_numbers(Engine& engine, const FlowConfig& config,
                                                       Locator locator, size_t column,
                                                       Frame& frame);

// Where the region loop stands between two regions: what is left of the
// work, the locator, and what the loop counts from region to region.
struct ComposeState {
  Work work;
  SplitLocator locator;
  size_t idle = 0;
  // The tallest height of the flow's regions, ahead and met so far (see
  // `Composer::block_full`).
  Abs block_full;
  // How far the last region's contents ran past its height (see
  // `Composer::overflow`).
  Abs overflow;
  // The tallest of the regions counted in `idle`.
  Abs idle_tallest;
  // Whether the room of a region so far shaped what it holds (see
  // `Composer::room_read`).
  bool room_read = false;
  // Whether a region so far met the marker of a footnote. From the region
  // after, what the flow's blocks hold is memoised (see `MemoiseWithin`): the
  // entries of notes move as the columns they fall in are laid out again,
  // often many times, and the blocks with them, at every level of their
  // nesting.
  bool notes_met = false;
};

// How many turns of the region loop any flow took since the process started.
size_t regions_composed();

// One turn of the region loop: the frame of `regions`' first region, added
// to `frames`. Gives whether the flow goes on into another region.
diag::SourceResult<bool> compose_region(Engine& engine, ComposeState& state, const FlowConfig& config,
                                        const Regions& regions, std::vector<Frame>& frames);

// The region loop: one frame per region. With `states`, it keeps the state
// after each region as well.
diag::SourceResult<Fragment> compose(Engine& engine, Work& work, const FlowConfig& config,
                                     SplitLocator& locator, Regions regions,
                                     std::vector<std::shared_ptr<const ComposeState>>* states = nullptr);

}  // namespace lanyx_layout::flow
