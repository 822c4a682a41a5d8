// The grid layouter's core: construction, column widths, the main loop over
// the rows, the ends of regions and the placement of headers.
#include "layouter.hpp"

#include <algorithm>

#include "../flow/memoised.hpp"
#include "lanyx_library/text/item.hpp"
#include "lanyx_utils/panic.hpp"

namespace lanyx_layout::grid {

namespace {

// Packs the column into the upper 32 bits and the row into the lower 32, so column 2 and row 5
// give 2 * 2^32 + 5. Keys stay distinct as long as both indices are below 2^32.
uint64_t key_of(size_t x, size_t y) { return (uint64_t(x) << 32) | uint64_t(y); }

// Adds the entries in [from, to), with the end clamped to the vector: a span that runs past the
// last track sums the tracks that exist, and an empty range gives zero.
Abs sum(const std::vector<Abs>& v, size_t from, size_t to) {
  Abs s;
  for (size_t i = from; i < std::min(to, v.size()); ++i) s = s + v[i];
  return s;
}

diag::Diagnostics negative_track(lanyx_syntax::Span span) {
  return {diag::SourceDiagnostic::error(span, "cannot create grid with a negative track size")};
}

}  // namespace

// How far down from the top of `frame`, itself at `at`, what it draws
// reaches past `foot`: the glyphs of text whose baseline stands below it,
// shapes and images. A group turned or clipped reaches as far as its frame.
// Strokes do not count: a stroke drawn around a block at a row's foot runs
// half its thickness past it, as it is meant to.
Abs drawn_past(const Frame& frame, Abs at, Abs foot) {
  // Starting from `foot` makes it the floor of the answer, so a caller that subtracts `foot` gets
  // zero or more. With the foot at 50pt, a shape ending at 62pt gives 62pt, while one ending at
  // 40pt leaves 50pt.
  Abs reach = foot;
  for (const auto& [pos, item] : frame.items()) {
    Abs y = at + pos.y;
    if (const auto* group = std::get_if<lay::GroupItem>(&item.v)) {
      if (group->clip() || !group->transform().is_identity())
        reach = lay::max(reach, y + group->frame.height());
      else
        reach = lay::max(reach, drawn_past(group->frame, y, foot));
    } else if (const auto* text = std::get_if<lanyx_library::text::TextItem>(&item.v)) {
      // The box's first corner is its foot below the baseline (a text
      // of no outline has none).
      if (y > foot) {
        // Text whose glyphs all stand above their baseline has a negative value here; it is
        // clamped to zero, so such text still counts down to its baseline.
        Abs below = text->bbox().first.y;
        reach = lay::max(reach, y + (below.is_finite() ? lay::max(below, Abs()) : Abs()));
      }
    } else if (const auto* shape = std::get_if<lay::ShapeItem>(&item.v)) {
      reach = lay::max(reach, y + shape->shape->geometry.bbox(nullptr).max.y);
    } else if (const auto* image = std::get_if<lay::ImageItem>(&item.v)) {
      reach = lay::max(reach, y + image->size.y);
    }
  }
  return reach;
}

// Prepares the state `begin` starts from: columns at width zero, no header met yet, and a first
// region whose whole height is still free. `grid` and `styles` are held by reference, so both must
// outlive the layouter.
GridLayouter::GridLayouter(const CellGrid& grid_, const Regions& regions_, const Locator& locator,
                           const StyleChain& styles_, lanyx_syntax::Span span_)
    : grid(grid_), regions(regions_), styles(styles_), span(span_) {
  regions.expand = Axes<bool>{true, false};
  // One locator per cell, derived in row-major order, so that measuring,
  // region breaks and repetitions all start from the same base.
  SplitLocator split = locator.split();
  // Positions where the grid has no cell of its own get no entry and take no step of the split.
  // The order of this walk decides which locator each cell gets, so changing it changes them all.
  auto locators = std::make_shared<std::unordered_map<uint64_t, Locator>>();
  for (size_t y = 0; y < grid.rows.size(); ++y) {
    for (size_t x = 0; x < grid.cols.size(); ++x) {
      if (const Cell* c = grid.cell(x, y))
        locators->emplace(key_of(x, y), split.next(c->body.span()));
    }
  }
  locators_by_cell = std::move(locators);
  column_widths.assign(grid.cols.size(), Abs());
  headers_ahead = 0;
  current.initial_size = regions.size;
  current.height_after_repeats = regions.size.y;
  current.may_progress_at_top = regions.may_progress();
  right_to_left = text_dir(styles) == Dir::RTL;
}

// Finds the base locator made by the constructor and derives an inner one for a nonzero
// `disambiguator`. Repeated header and footer rows pass the number of the region they stand in, so
// the same cell drawn in regions 1 and 2 gets two different locators.
Locator GridLayouter::cell_locator(size_t x, size_t y, size_t disambiguator) const {
  auto it = locators_by_cell->find(key_of(x, y));
  // Callers must pass the position of the cell itself, not just any position it covers, since
  // positions without a cell have no entry.
  if (it == locators_by_cell->end()) lanyx_utils::panic("no entry found for key");
  if (disambiguator == 0) return it->second;
  SplitLocator split = it->second.split();
  return split.next_inner(u128(disambiguator));
}

// In a grid with gutters a colspan of 2 covers 2 * 2 - 1 = 3 tracks, so the gutter column between
// the two cells counts towards the width. The result holds only once the column widths are
// resolved.
Abs GridLayouter::spanned_width(const Cell& cell, size_t x) const {
  return sum(column_widths, x, x + effective_span(cell.colspan));
}

Abs GridLayouter::resolve_rel_height(const Rel<Length>& v, Abs full) const {
  return nan_zero(lay::relative_to(resolve(v, styles), full));
}

// Resolves widths in an order where each kind takes what the one before left: relative columns
// from the region's width, then automatic ones measured from their cells, then fractional ones
// from the rest. Columns not reached keep the zero given by the constructor; this is so for
// automatic and fractional ones when the relative columns alone exceed the region.
Unit GridLayouter::resolve_column_widths(Engine& engine) {
  Abs width = regions.size.x;
  Abs rel_sum;
  double fr_sum = 0;
  std::vector<size_t> fractional;
  for (size_t x = 0; x < grid.cols.size(); ++x) {
    const lay::Sizing& s = grid.cols[x];
    if (const auto* r = s.as_rel()) {
      Abs w = nan_zero(lay::relative_to(resolve(*r, styles), width));
      // A negative column would make the grid narrower than its cells.
      if (w.get() < 0) return diag::fail(negative_track(span));
      column_widths[x] = w;
      rel_sum = rel_sum + w;
    } else if (const auto* f = s.as_fr()) {
      fr_sum += f->get();
      fractional.push_back(x);
    }
  }
  Abs available = nan_zero(width - rel_sum);
  if (available.get() >= 0) {
    // Automatic columns: as wide as their widest cell, a cell spanning
    // several columns widening only the last automatic one of its span.
    Abs auto_sum;
    size_t auto_count = 0;
    for (size_t x = 0; x < grid.cols.size(); ++x) {
      if (!grid.cols[x].is_auto()) continue;
      Abs resolved;
      for (size_t y = 0; y < grid.rows.size(); ++y) {
        auto parent = grid.parent_cell_position(x, y);
        // A cell spanning several rows is met at each of them; it is measured at its first row and
        // skipped at the others.
        if (!parent || parent->second != y) continue;
        auto [px, py] = *parent;
        const Cell* cell = grid.cell(px, py);
        if (!cell) continue;
        size_t colspan = effective_span(cell->colspan);
        if (colspan > 1) {
          size_t end = std::min(px + colspan, grid.cols.size());
          std::optional<size_t> last_auto;
          for (size_t i = end; i-- > px;) {
            if (grid.cols[i].is_auto()) {
              last_auto = i;
              break;
            }
          }
          // The last automatic column is resolved after the others of the span, so what they
          // already cover is known by then. A cell 100pt wide over automatic columns 0 and 1, with
          // column 0 at 30pt, asks 70pt of column 1.
          if (last_auto != x) continue;
          // A cell that spans all the fractional columns can use the free space they will take, so
          // it does not widen an automatic column. This holds only for a finite width, as an
          // infinite one leaves no space to share out.
          if (width.is_finite() && !fractional.empty() &&
              std::all_of(fractional.begin(), fractional.end(),
                          [&, first = px](size_t f) { return f >= first && f < end; }))
            continue;
        }
        // The column being measured still stands at zero here, as do the fractional ones, so this
        // sum holds just the relative columns and the automatic ones already resolved to the left.
        Abs covered = sum(column_widths, px, px + colspan);
        size_t rowspan = effective_span(cell->rowspan);
        bool all_rel = true;
        Abs rel_height;
        for (size_t r = py; r < std::min(py + rowspan, grid.rows.size()); ++r) {
          const auto* rel = grid.rows[r].as_rel();
          if (!rel) {
            all_rel = false;
            break;
          }
          rel_height = rel_height + resolve_rel_height(*rel, regions.full);
        }
        // Heights of relative rows are known before layout, so a cell lying only in such rows is
        // measured at their sum. One automatic or fractional row in its span makes the height
        // unknown, and the region's full height stands in.
        Abs height = all_rel ? rel_height : regions.full;
        Regions pod{Size(available, height), Axes<bool>{false, false}, height, {}, std::nullopt};
        // Only the width is read: the caches keep no more of it.
        flow::KeepSizesOfNextFragment sizes;
        auto laid = lay_cell(*cell, px, py, 0, pod, row_state.is_repetition, engine);
        if (!laid) return diag::fail(std::move(laid.error()));
        Frame frame = std::move(*laid).into_frame();
        resolved = lay::max(resolved, nan_zero(frame.width() - covered));
      }
      column_widths[x] = resolved;
      auto_sum = auto_sum + resolved;
      ++auto_count;
    }
    Abs remaining = nan_zero(available - auto_sum);
    if (remaining.get() >= 0) {
      if (fr_sum != 0) {
        for (size_t x : fractional) {
          // With 90pt remaining, columns of 1fr and 2fr get 30pt and 60pt. An infinite remainder
          // gives a share that is not finite, which becomes zero.
          double share = grid.cols[x].as_fr()->get() / fr_sum * remaining.get();
          column_widths[x] = std::isfinite(share) ? Abs::of(std::max(share, 0.0)) : Abs();
        }
      }
    } else {
      // Automatic columns overflow: those narrower than a fair share keep
      // their width, the rest share what is left equally.
      Abs left = available;
      size_t count = auto_count;
      double last = -INFINITY;
      double fair = 0;
      bool taken = true;
      // Takes columns out until a round removes none. For 100pt and widths of 20, 60 and 70pt, the
      // first fair share is 33.3pt: the 20pt column keeps its width, leaving 80pt for two. The
      // next share is 40pt, nothing more fits under it, and the loop below cuts both wide columns
      // to 40pt. The test `w > last` keeps a column removed in an earlier round from being
      // subtracted again.
      while (taken && count > 0) {
        taken = false;
        fair = nan_zero(Abs::of(left.get() / double(count))).get();
        for (size_t x = 0; x < grid.cols.size(); ++x) {
          if (!grid.cols[x].is_auto()) continue;
          double w = column_widths[x].get();
          if (w <= fair && w > last) {
            left = left - column_widths[x];
            --count;
            taken = true;
          }
        }
        last = fair;
      }
      for (size_t x = 0; x < grid.cols.size(); ++x) {
        if (grid.cols[x].is_auto() && column_widths[x].get() > last)
          column_widths[x] = Abs::of(last);
      }
    }
  }
  total_width = sum(column_widths, 0, column_widths.size());
  // Rows are checked here too, before any of them is laid out.
  for (const lay::Sizing& s : grid.rows) {
    if (const auto* r = s.as_rel()) {
      if (resolve_rel_height(*r, regions.full).get() < 0) return diag::fail(negative_track(span));
    }
  }
  return std::monostate{};
}

// Runs the three steps without a stop condition. Lines and fills come after `end`, since they need
// every region's row pieces, and before `take`, which empties the list of frames they are drawn
// into.
diag::SourceResult<Fragment> GridLayouter::layout(Engine& engine) {
  GRID_TRY(begin(engine));
  RowCursor at;
  GRID_TRY(run_rows(engine, at, {}));
  GRID_TRY(end(engine));
  render_fills_strokes(0, finished_frames.size(), true);
  return Fragment(finished_frames.take());
}

// Widths come before the footer because its rows are simulated with them. The reserve is then
// taken off the region's height, so that ordinary rows break early enough to leave the footer its
// room.
Unit GridLayouter::begin(Engine& engine) {
  GRID_TRY(resolve_column_widths(engine));
  if (has_repeated_footer()) {
    GRID_TRY(prepare_footer(engine, 0));
    regions.size.y = regions.size.y - current.footer_reserve;
    current.height_after_repeats = regions.size.y;
  }
  return std::monostate{};
}

// Advances the caller's cursor in place, so a run left by `stop` can go on later from the same
// cursor. `stop` is also asked before a header group or a repeated footer, and when it answers
// true nothing of the next row has been placed. Returns false once the rows are used up.
diag::SourceResult<bool> GridLayouter::run_rows(Engine& engine, RowCursor& at,
                                                const std::function<bool(const RowCursor&)>& stop) {
  size_t& y = at.y;
  size_t& consecutive = at.consecutive;
  while (y < grid.rows.size()) {
    if (stop && stop(at)) return true;
    // `headers_ahead` counts the headers already dealt with and `consecutive` those met but still
    // waiting for their group: with 2 and 1, the next header to look for has index 3.
    size_t next = headers_ahead + consecutive;
    if (next < grid.headers.size() && grid.headers[next].inner.start <= y &&
        y < grid.headers[next].inner.end) {
      size_t end = grid.headers[next].inner.end;
      GRID_TRY(place_header_group(engine, consecutive));
      y = end;
      continue;
    }
    // A footer that does not repeat is not caught here; its rows go through the ordinary row
    // layout below.
    if (has_repeated_footer() && y >= grid.footer->inner.start) {
      if (y == grid.footer->inner.start) {
        size_t d = finished_frames.size();
        // The room held back for the footer is given back just before its rows use it. Without
        // this they would be laid out in a region too short by their own height.
        regions.size.y = regions.size.y + current.footer_reserve;
        rows_kept_together += grid.rows.size() - grid.footer->inner.start;
        for (size_t r = grid.footer->inner.start; r < grid.rows.size(); ++r)
          GRID_TRY(run_row_layout(r, RowLayoutState{std::nullopt, true, false}, engine, d));
        confirm_pending_headers();
      }
      y = grid.footer->inner.end;
      continue;
    }
    GRID_TRY(run_row_layout(y, RowLayoutState{}, engine, 0));
    // A row that produced no frame still confirms the headers before it.
    confirm_pending_headers();
    ++y;
  }
  return false;
}

// Closes the last region first, as that places most spanning cells whose last row is in it. Those
// still open are moved out of the member before being laid out, and get no target because no
// region is being assembled any more.
Unit GridLayouter::end(Engine& engine) {
  GRID_TRY(finish_region(engine, true));
  std::vector<Rowspan> rest = std::move(open_rowspans);
  open_rowspans.clear();
  for (const Rowspan& r : rest) GRID_TRY(layout_rowspan(r, std::nullopt, engine));
  return std::monostate{};
}

// Returns the state as the row left it, not the one restored. Callers that lay out headers read
// `reported_height` from it to learn how much height the row took.
diag::SourceResult<RowLayoutState> GridLayouter::run_row_layout(size_t y, RowLayoutState state,
                                                                Engine& engine,
                                                                size_t disambiguator) {
  RowLayoutState saved = std::exchange(row_state, state);
  auto r = layout_row_internal(y, engine, disambiguator);
  if (!r) return diag::fail(std::move(r.error()));
  return std::exchange(row_state, saved);
}

// Makes the headers placed last permanent in this region and clears the mark by which
// `finish_region` would withdraw them. Headers that do not repeat simply leave the pending range.
// With nothing pending, it just clears the mark.
void GridLayouter::confirm_pending_headers() {
  current.orphan_mark.reset();
  for (size_t i = pending_begin; i < pending_end; ++i) {
    if (grid.headers[i].repeated) headers_repeating.push_back(&grid.headers[i]);
  }
  pending_begin = pending_end = 0;
}

// Counts one more header in the waiting group and returns without laying out anything if another
// belongs directly after it. Otherwise the whole group is placed, `consecutive` goes back to zero,
// and earlier headers that the group replaces stop repeating.
Unit GridLayouter::place_header_group(Engine& engine, size_t& consecutive) {
  consecutive += 1;
  size_t group_end = headers_ahead + consecutive;
  const Header& last = grid.headers[group_end - 1].inner;
  if (group_end < grid.headers.size()) {
    const Header& following = grid.headers[group_end].inner;
    // More headers follow directly: they are placed together.
    if (!following.short_lived && following.start == last.end && !last.short_lived)
      return std::monostate{};
  }
  size_t group_begin = headers_ahead;
  headers_ahead = group_end;
  consecutive = 0;
  uint32_t level = grid.headers[group_begin].inner.level;
  // Repeating headers of the same or a deeper level than the group's first end here. With levels
  // 1, 2 and 3 repeating, a new header of level 2 keeps just the first. The heights are cut to the
  // same count, so that later rows do not reckon with headers that are gone.
  auto cut = std::find_if(headers_repeating.begin(), headers_repeating.end(),
                          [&](const auto* h) { return h->inner.level >= level; });
  size_t keep = size_t(cut - headers_repeating.begin());
  headers_repeating.erase(cut, headers_repeating.end());
  while (current.header_heights.size() > keep) {
    current.repeating_headers_height =
        nan_zero(current.repeating_headers_height - current.header_heights.back());
    current.header_heights.pop_back();
  }
  // Short-lived headers are laid out without entering the pending range, so they are not drawn
  // again in later regions.
  if (last.short_lived) {
    confirm_pending_headers();
    auto r = layout_new_headers(group_begin, group_end, true, engine);
    if (!r) return diag::fail(std::move(r.error()));
    return std::monostate{};
  }
  auto marked = layout_new_headers(group_begin, group_end, false, engine);
  if (!marked) return diag::fail(std::move(marked.error()));
  // Set after the layout, not before: `layout_new_headers` may finish a region, and headers
  // already pending then would be drawn at the top of the next one and once more by the call
  // itself.
  pending_begin = group_begin;
  pending_end = group_end;
  // Without a mark of its own the group cannot be withdrawn, so its headers count as confirmed at
  // once.
  if (!*marked) confirm_pending_headers();
  return std::monostate{};
}

// The first row outside a header or footer is what proves the headers above it are not left alone.
// Rows of headers and footers have `in_repeatable` set and so do not confirm anything.
void GridLayouter::push_row(Frame frame, size_t y, bool is_last, Abs overflow) {
  if (!row_state.in_repeatable) confirm_pending_headers();
  regions.size.y = regions.size.y - frame.height();
  current.region_rows.push_back(RowFrame{std::move(frame), y, is_last, overflow});
}

// Turns the rows gathered in `current` into one frame, then moves on and prepares the next region.
// Orphaned headers and a trailing gutter go first, the footer is added next, and only then are
// heights summed, since fractional rows share what all the others leave. With `last` set, headers
// are kept and no next region is prepared.
Unit GridLayouter::finish_region(Engine& engine, bool last) {
  // The mark is the row count from before the headers were placed: with 5 rows above a header of
  // 2, it is 5, and truncating to it drops just the header. The count of repeated rows is clamped
  // because it may not exceed the rows left.
  std::optional<size_t> mark = std::exchange(current.orphan_mark, std::nullopt);
  if (mark && !last) {
    // Headers alone at the bottom are withdrawn and laid out again at the
    // top of the next region.
    current.region_rows.truncate(*mark);
    current.repeated_header_row_count = std::min(current.repeated_header_row_count, *mark);
    if (*mark == 0) current.repeated_headers_end = 0;
  }
  // A gutter separates two rows, so one left at the foot of a region with nothing after it is
  // dropped.
  if (grid.has_gutter && !current.region_rows.empty() &&
      row_index(current.region_rows.back()) % 2 == 1) {
    current.region_rows.pop_back();
    current.repeated_header_row_count =
        std::min(current.repeated_header_row_count, current.region_rows.size());
  }

  bool footer_here = false;
  if (has_repeated_footer()) {
    size_t start = grid.footer->inner.start;
    // A region left empty, for example by withdrawn headers, gets no footer if the layout could
    // move on from its top, as the footer would stand there alone.
    bool orphan = current.region_rows.empty() && current.may_progress_at_top;
    // True where `run_rows` has already placed the footer at the end of the grid; this keeps it
    // from being laid out twice in that region.
    bool placed = current.region_rows.any_of([&](const Row& r) { return row_index(r) >= start; });
    if (!orphan && !placed) {
      size_t d = finished_frames.size();
      regions.size.y = regions.size.y + current.footer_reserve;
      rows_kept_together += grid.rows.size() - start;
      for (size_t r = start; r < grid.rows.size(); ++r)
        GRID_TRY(run_row_layout(r, RowLayoutState{std::nullopt, true, true}, engine, d));
      footer_here = true;
    }
  }

  Abs used;
  double fr_sum = 0;
  std::vector<Row> rows = current.region_rows.take();
  for (const Row& r : rows) {
    if (const auto* f = std::get_if<RowFrame>(&r)) used = used + f->frame.height();
    if (const auto* f = std::get_if<RowFr>(&r)) fr_sum += f->fr.get();
  }
  Size initial = current.initial_size;
  Size size{lay::min(total_width, initial.x), lay::min(used, initial.y)};
  // Fractional rows fill the region, so the frame takes its whole height. In an infinite region it
  // stays at the height used.
  if (fr_sum > 0 && initial.y.is_finite()) size.y = initial.y;
  if (!size.is_finite()) lanyx_utils::panic("grid region frame of infinite size");
  Frame output = Frame::soft(size);

  std::vector<RowPiece> pieces;
  Abs dy, header_height, grown;
  size_t finished = finished_frames.size();
  for (size_t i = 0; i < rows.size(); ++i) {
    Frame frame;
    size_t y = row_index(rows[i]);
    bool is_last = true;
    Abs overflow;
    if (auto* f = std::get_if<RowFrame>(&rows[i])) {
      frame = std::move(f->frame);
      is_last = f->is_last;
      overflow = f->overflow;
    } else {
      const auto& fr = std::get<RowFr>(rows[i]);
      // The rows share what the region frame leaves: its height is the
      // room the region began with, which is less than the full height
      // where the grid starts below the top. Shared out of the full height
      // there, the rows after them fell below the region's foot.
      Abs room = initial.y.is_finite() ? initial.y : regions.full;
      // With 100pt of room and 40pt used, rows of 1fr and 2fr get 20pt and 40pt. Rows that already
      // overflow the room would make the share negative, so it is clamped to zero.
      double share = fr.fr.get() / fr_sum * (room - used).get();
      Abs height = std::isfinite(share) ? Abs::of(std::max(share, 0.0)) : Abs();
      auto laid = layout_single_row(engine, fr.disambiguator, y, height);
      if (!laid) return diag::fail(std::move(laid.error()));
      frame = std::move(*laid);
    }
    // A row whose content fits in no region is drawn all the same, running
    // on past its foot as content that fits nowhere does, and so may a cell
    // spanning rows that ends here; the footer laid out right after them was
    // drawn over what they ran on with. The last row before the footer (or
    // before the gutter above it, which draws nothing) grows to take it, so
    // that the footer comes after: past the region, where they ran anyway.
    if (grid.footer && y >= grid.footer->inner.start && i > 0 && row_index(rows[i - 1]) < grid.footer->inner.start) {
      // Only what is already in `output` is looked at, which is the rows above the footer, as the
      // footer's first row is not pushed yet. Moving `dy` down here shifts this row and all after
      // it.
      Abs past = drawn_past(output, Abs(), dy) - dy;
      if (grow_last_row(pieces, pieces.size(), past)) {
        dy = dy + past;
        grown = grown + past;
      }
    }
    Abs height = frame.height();
    if (i < current.repeated_header_row_count) header_height = header_height + height;

    for (Rowspan& rs : open_rowspans) {
      if (rs.first_row > y || y >= rs.first_row + rs.row_count) continue;
      // Rows up to `last_resolved_row` were counted in full before. A header or footer row drawn
      // again in a later region is thus not added twice to the height of a cell spanning it.
      if (rs.last_resolved_row && *rs.last_resolved_row >= y) continue;
      // A new span starts at `SIZE_MAX`, so this is true at its first placed row and records where
      // the cell begins.
      if (rs.start_region > finished) {
        rs.start_region = finished;
        rs.y_offset = dy;
        rs.start_full_height = regions.full;
      }
      // One entry per region from the first to this one: a cell begun in region 2 and still open
      // in region 4 needs 3. Regions in between that gave it no row are filled in with zero.
      size_t want = finished + 1 - rs.start_region;
      if (rs.region_heights.size() < want) rs.region_heights.resize(want, Abs());
      rs.region_heights.back() = rs.region_heights.back() + height;
      if (is_last) rs.last_resolved_row = y;
    }
    bool in_own_footer = footer_here && y >= grid.footer->inner.start;
    std::vector<Rowspan> done;
    for (size_t k = 0; k < open_rowspans.size();) {
      const Rowspan& rs = open_rowspans[k];
      size_t last_row = rs.first_row + rs.row_count - 1;
      // A row after the last one also ends the span, since the last may have been a gutter row
      // dropped at the foot of a region. If the last row is itself broken over regions, the cell
      // waits for its final piece.
      bool ends = last_row < y || (last_row == y && is_last);
      // Rows of a repeated footer have higher indices than the body rows still to come. Without
      // this, a cell spanning rows across the break would end at the first footer drawn, before
      // its remaining rows were placed.
      if (in_own_footer && rs.first_row < grid.footer->inner.start) ends = false;
      if (ends) {
        done.push_back(std::move(open_rowspans[k]));
        open_rowspans.erase(open_rowspans.begin() + std::ptrdiff_t(k));
      } else {
        ++k;
      }
    }
    for (const Rowspan& rs : done)
      GRID_TRY(layout_rowspan(rs, RowspanTarget{&output, header_height}, engine));

    output.push_frame(Point{Abs(), dy}, std::move(frame));
    pieces.push_back(RowPiece{height, y, overflow, Abs()});
    dy = dy + height;
  }

  // The frame grows for the rows pushed down, but not beyond the room the region began with;
  // anything further runs past its edge.
  if (grown.get() > 0) output.set_size(Size(size.x, lay::max(size.y, lay::min(used + grown, initial.y))));
  finish_region_internal(std::move(output), std::move(pieces),
                         FinishedHeaderRowInfo{current.repeated_header_row_count,
                                               current.repeated_headers_end, header_height});
  if (last) return std::monostate{};
  if (halt_after && finished_frames.size() > *halt_after && !open_into(*halt_after)) {
    halted = true;
    return diag::fail(diag::Diagnostics{});
  }

  // What was recorded about repeated headers belongs to the region just closed. The footer is
  // measured before the headers are placed, so that they are fitted into the room left after its
  // reserve.
  current.header_heights.clear();
  current.repeating_headers_height = Abs();
  current.repeated_headers_end = 0;
  current.repeated_header_row_count = 0;
  if (has_repeated_footer()) GRID_TRY(prepare_footer(engine, finished_frames.size()));
  regions.size.y = regions.size.y - current.footer_reserve;
  current.height_after_repeats = regions.size.y;
  if (!headers_repeating.empty() || pending_begin < pending_end)
    GRID_TRY(place_repeating_headers(engine));
  return std::monostate{};
}

// Stores one finished region and steps to the next. The full height is recorded before
// `regions.next()`, which may change it. Also used with an empty frame to skip a region too small
// for headers or a footer, so it lays out nothing itself.
void GridLayouter::finish_region_internal(Frame frame, std::vector<RowPiece> pieces,
                                          FinishedHeaderRowInfo info) {
  count_grid_region();
  if (regions.backlog.empty() && !regions.last) regions_ran_out = true;
  finished_frames.push_back(std::move(frame));
  finished_row_pieces.push_back(std::move(pieces));
  finished_fulls.push_back(regions.full);
  regions.next();
  // The list has just grown, so its size is the index of the region now entered. The second
  // override applies only where it makes the full height larger.
  for (const auto& [at, full] : fulls_at)
    if (finished_frames.size() == at) regions.full = full;
  if (full_at && finished_frames.size() == full_at->first && full_at->second.get() > regions.full.get())
    regions.full = full_at->second;
  current.initial_size = regions.size;
  current.height_after_repeats = regions.size.y;
  current.may_progress_at_top = regions.may_progress();
  if (!grid.headers.empty()) finished_header_infos.push_back(info);
}

// Draws the confirmed headers again at the top of a new region, followed by the pending ones that
// were withdrawn from the one before. All are measured together first, since they must fit as one
// block, and regions too short for them are left empty while moving on can help.
Unit GridLayouter::place_repeating_headers(Engine& engine) {
  size_t d = finished_frames.size();
  std::vector<const Header*> repeating, pending;
  for (const auto* h : headers_repeating) repeating.push_back(&h->inner);
  for (size_t i = pending_begin; i < pending_end; ++i) pending.push_back(&grid.headers[i].inner);
  Abs needed;
  for (const auto* list : {&repeating, &pending}) {
    for (const Header* h : *list) {
      auto g = simulate_unbreakable_row_group(h->start, h->end - h->start, regions.full, engine, d);
      if (!g) return diag::fail(std::move(g.error()));
      needed = needed + g->total_height;
    }
  }
  bool skipped = false;
  while (rows_kept_together == 0 && !fits(needed, regions.size.y) && progress_possible()) {
    finish_region_internal(Frame::soft(Size()), {}, FinishedHeaderRowInfo{});
    regions.size.y = regions.size.y - current.footer_reserve;
    current.height_after_repeats = regions.size.y;
    skipped = true;
  }
  // The full height may differ after skipping regions, and with it the height of footer rows
  // relative to it. The old reserve is returned, the footer measured again and the new reserve
  // taken off.
  if (skipped && has_repeated_footer()) {
    regions.size.y = regions.size.y + current.footer_reserve;
    const Footer& f = grid.footer->inner;
    auto g = simulate_unbreakable_row_group(f.start, f.end - f.start, regions.full, engine, d);
    if (!g) return diag::fail(std::move(g.error()));
    current.footer_reserve = g->total_height;
    regions.size.y = regions.size.y - current.footer_reserve;
  }
  // All rows are counted before the first is laid out. The loops that move to another region run
  // only while this count is zero, so the headers are not parted halfway.
  for (const auto* list : {&repeating, &pending})
    for (const Header* h : *list) rows_kept_together += h->end - h->start;
  current.repeated_headers_end = repeating.empty() ? 0 : repeating.back()->end;
  current.repeating_headers_height = Abs();
  current.header_heights.clear();
  // The rows of the region before were already taken, so the mark is 0 here. If nothing follows,
  // the repeated headers are withdrawn along with the pending ones and the region stays empty.
  bool progress = progress_possible();
  if (progress) current.orphan_mark = current.region_rows.size();

  auto lay_header = [&](const Header& h, bool repetition) -> diag::SourceResult<Abs> {
    Abs height;
    for (size_t r = h.start; r < h.end; ++r) {
      auto st = run_row_layout(r, RowLayoutState{Abs(), true, repetition}, engine, d);
      if (!st) return diag::fail(std::move(st.error()));
      height = height + st->reported_height.value_or(Abs());
    }
    return height;
  };
  for (const Header* h : repeating) {
    auto height = lay_header(*h, true);
    if (!height) return diag::fail(std::move(height.error()));
    current.repeating_headers_height = current.repeating_headers_height + *height;
    current.header_heights.push_back(*height);
  }
  current.repeated_header_row_count = current.region_rows.size();
  current.height_after_repeats = regions.size.y;
  bool any_non_repeating = false;
  for (size_t i = pending_begin; i < pending_end; ++i) {
    const auto& h = grid.headers[i];
    if (!h.repeated) {
      // The height is noted before a header that will not repeat, so that its rows count as use of
      // the region and not as part of what every region begins with.
      current.height_after_repeats = regions.size.y;
      any_non_repeating = true;
    }
    auto height = lay_header(h.inner, false);
    if (!height) return diag::fail(std::move(height.error()));
    if (h.repeated) {
      current.repeating_headers_height = current.repeating_headers_height + *height;
      current.header_heights.push_back(*height);
    }
  }
  if (!any_non_repeating) current.height_after_repeats = regions.size.y;
  if (!progress) confirm_pending_headers();
  return std::monostate{};
}

// Places headers met for the first time, moving on until all of them fit together. Returns whether
// this call set the orphan mark; when it did not, `place_header_group` confirms the headers
// straight away.
diag::SourceResult<bool> GridLayouter::layout_new_headers(size_t first, size_t end,
                                                          bool short_lived, Engine& engine) {
  Abs needed;
  for (size_t i = first; i < end; ++i) {
    const Header& h = grid.headers[i].inner;
    auto g = simulate_unbreakable_row_group(h.start, h.end - h.start, regions.full, engine, 0);
    if (!g) return diag::fail(std::move(g.error()));
    needed = needed + g->total_height;
  }
  while (rows_kept_together == 0 && !fits(needed, regions.size.y) && progress_possible())
    GRID_TRY(finish_region(engine, false));
  bool marked = false;
  if (!short_lived && !current.orphan_mark && progress_possible()) {
    current.orphan_mark = current.region_rows.size();
    marked = true;
  }
  // True when nothing but repeated content stands in the region. Repeating headers placed then are
  // counted as part of the top, so that `progress_possible` does not take them for rows that use
  // up room; the first header that does not repeat ends this.
  bool at_top = regions.size.y == current.height_after_repeats;
  for (size_t i = first; i < end; ++i) {
    const Header& h = grid.headers[i].inner;
    rows_kept_together += h.end - h.start;
  }
  for (size_t i = first; i < end; ++i) {
    const auto& h = grid.headers[i];
    Abs height;
    for (size_t r = h.inner.start; r < h.inner.end; ++r) {
      auto st = run_row_layout(r, RowLayoutState{Abs(), true, false}, engine, 0);
      if (!st) return diag::fail(std::move(st.error()));
      height = height + st->reported_height.value_or(Abs());
    }
    if (!short_lived && h.repeated) {
      current.repeating_headers_height = current.repeating_headers_height + height;
      current.header_heights.push_back(height);
      if (at_top) current.height_after_repeats = regions.size.y;
    } else {
      at_top = false;
    }
  }
  return marked;
}

// Grows the last of `pieces` before `end` that is not a gutter row by
// `past`, what the rows above a footer draw past their foot, unless that is
// nothing or no such row stands there; whether it grew.
bool GridLayouter::grow_last_row(std::vector<RowPiece>& pieces, size_t end, Abs past) const {
  while (end > 0 && is_gutter(pieces[end - 1].y)) --end;
  // A negligible excess or a list with nothing but gutters leaves the pieces alone, and the caller
  // then does not move the footer. `grown` records the extra part apart from the total: 20pt
  // growing by 5pt gives a height of 25pt with 5pt grown.
  if (past.get() <= kEpsilon || end == 0) return false;
  pieces[end - 1].height = pieces[end - 1].height + past;
  pieces[end - 1].grown = pieces[end - 1].grown + past;
  return true;
}

// Measures the footer and stores its height without taking it off the region; both callers
// subtract it afterwards. Regions too short for the footer are passed over empty, and it is then
// measured again, as relative rows depend on the full height of the region reached.
Unit GridLayouter::prepare_footer(Engine& engine, size_t disambiguator) {
  const Footer& f = grid.footer->inner;
  auto g =
      simulate_unbreakable_row_group(f.start, f.end - f.start, regions.full, engine, disambiguator);
  if (!g) return diag::fail(std::move(g.error()));
  Abs h = g->total_height;
  bool emitted = false;
  while (rows_kept_together == 0 && !fits(h, regions.size.y) && regions.may_progress()) {
    finish_region_internal(Frame::soft(Size()), {}, FinishedHeaderRowInfo{});
    emitted = true;
  }
  if (emitted) {
    auto again = simulate_unbreakable_row_group(f.start, f.end - f.start, regions.full, engine,
                                                disambiguator);
    if (!again) return diag::fail(std::move(again.error()));
    h = again->total_height;
  }
  current.footer_reserve = h;
  return std::monostate{};
}

// Each call uses a fresh layouter, so nothing carries over from one grid to the next. The grid and
// styles are borrowed for the duration of the call.
diag::SourceResult<Fragment> layout_cell_grid(const CellGrid& grid, Engine& engine,
                                              const Locator& locator, const StyleChain& styles,
                                              const Regions& regions, lanyx_syntax::Span span) {
  GridLayouter layouter(grid, regions, locator, styles, span);
  return layouter.layout(engine);
}

}  // namespace lanyx_layout::grid
