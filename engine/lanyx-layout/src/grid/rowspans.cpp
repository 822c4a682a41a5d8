// Cells spanning several rows: their registration when their first row is
// met, their layout once their last row is placed, and the simulations that
// predict row heights without placing anything (groups of rows that must
// share a region, and the rows after an automatic row).
#include <algorithm>

#include "lanyx_utils/panic.hpp"
#include "layouter.hpp"

namespace lanyx_layout::grid {

// Takes amount off the back of the list, dropping entries it uses up in full. With sizes 10, 4, 3
// and amount 5, the 3 goes, leaving 2 to take, and the 4 becomes 2. An entry equal to the amount
// is removed instead of staying as zero, and whatever exceeds the sum of the list is discarded.
void subtract_end_sizes(std::vector<Abs>& sizes, Abs amount) {
  while (amount.get() > 0 && !sizes.empty()) {
    Abs last = sizes.back();
    if (amount >= last) {
      sizes.pop_back();
      amount = nan_zero(amount - last);
    } else {
      sizes.back() = nan_zero(last - amount);
      break;
    }
  }
}

void GridLayouter::register_rowspans(size_t y, size_t disambiguator) {
  Abs dx;
  for (size_t x = 0; x < grid.cols.size(); ++x) {
    const Cell* cell = grid.cell(x, y);
    if (cell && effective_span(cell->rowspan) > 1) {
      Rowspan rs;
      rs.column = x;
      rs.first_row = y;
      rs.disambiguator = disambiguator;
      rs.row_count = effective_span(cell->rowspan);
      rs.unbreakable = !cell->breakable;
      rs.x_offset = dx;
      rs.is_repetition = row_state.is_repetition;
      open_rowspans.push_back(std::move(rs));
    }
    // Runs for columns without a cell too, so the offset of a later rowspan counts every column
    // before it.
    dx = dx + column_widths[x];
  }
}

// Gets one frame per region in one of three ways: going on from a stored position, a first layout
// that stores its positions, or a plain layout. It then pushes each frame into a finished region
// or, for the one after those, into target.
Unit GridLayouter::layout_rowspan(const Rowspan& rs, std::optional<RowspanTarget> target,
                                  Engine& engine) {
  // Nothing to place. The code below also relies on this, since it reads the first height and
  // builds the rest from begin() + 1.
  if (rs.region_heights.empty()) return std::monostate{};
  const Cell* cell = grid.cell(rs.column, rs.first_row);
  if (!cell) lanyx_utils::panic("a rowspan without its cell");
  Abs width = spanned_width(*cell, rs.column);
  // Mirrors the left edge for right-to-left grids: with a total of 100, an offset of 20 and a
  // width of 30, the cell lands at 50.
  Abs dx = right_to_left ? total_width - (rs.x_offset + width) : rs.x_offset;
  std::vector<Abs> rest(rs.region_heights.begin() + 1, rs.region_heights.end());
  Abs full = rs.region_heights[0];
  if (!rs.unbreakable) {
    size_t end = std::min(rs.first_row + rs.row_count, grid.rows.size());
    for (size_t r = rs.first_row; r < end; ++r) {
      if (grid.rows[r].is_auto()) {
        // Relative sizes inside refer to the whole first region.
        full = rs.start_full_height;
        break;
      }
    }
  }
  Regions pod{Size(width, rs.region_heights[0]), Axes<bool>{true, true}, full, rest, std::nullopt};
  // A placeholder error; each of the three branches below either overwrites it or returns.
  diag::SourceResult<Fragment> laid = diag::fail(diag::Diagnostics{});
  if (rs.resume) {
    // The pieces before `resumed_from` were drawn with the row it went on
    // past; the rest goes on from where the cell stands, region by region,
    // keeping where it stands after each where this layout keeps it.
    std::vector<Frame> pieces(rs.resumed_from - rs.start_region, Frame::soft(Size()));
    RowspanKept* keep = rs.kept && !rs.kept->laid ? rs.kept.get() : nullptr;
    if (keep) {
      // Null entries stand for the regions already drawn, so an index in states matches the same
      // index in pieces.
      keep->states.assign(pieces.size(), nullptr);
      keep->parent = rs.resume_parent;
      keep->laid = true;
    }
    auto at = rs.resume;
    // Ends early once nothing is left to continue, so there can be fewer pieces than region
    // heights.
    for (size_t i = pieces.size(); at && i < rs.region_heights.size(); ++i) {
      std::span<const Abs> after(rs.region_heights.begin() + std::ptrdiff_t(i) + 1, rs.region_heights.end());
      Regions one{Size(width, rs.region_heights[i]), Axes<bool>{true, true}, rs.region_heights[i], after,
                  std::nullopt};
      auto piece = at->next(engine, one);
      if (!piece) return diag::fail(std::move(piece.error()));
      if (rs.resume_parent) piece->frame.set_parent(*rs.resume_parent);
      pieces.push_back(std::move(piece->frame));
      at = std::move(piece->after);
      if (keep && at) keep->states.push_back(at);
    }
    laid = Fragment(std::move(pieces));
  } else if (rs.kept && !rs.kept->laid) {
    laid = layout_cell_kept(*cell, engine, cell_locator(rs.column, rs.first_row, rs.disambiguator), styles, pod,
                            rs.is_repetition, rs.kept->states, rs.kept->parent);
    rs.kept->laid = true;
  } else {
    laid = lay_cell(*cell, rs.column, rs.first_row, rs.disambiguator, pod, rs.is_repetition, engine);
  }
  if (!laid) return diag::fail(std::move(laid.error()));
  auto& frames = laid->frames_mut();
  size_t dests = finished_frames.size() + (target ? 1 : 0);
  size_t drawn = rs.resume ? rs.resumed_from - rs.start_region : 0;
  for (size_t i = drawn; i < frames.size(); ++i) {
    size_t j = rs.start_region + i;
    // SIZE_MAX marks a rowspan with no start region. Frames beyond the last destination are
    // dropped.
    if (rs.start_region == SIZE_MAX || j >= dests) break;
    Frame* dest;
    Abs header;
    if (j < finished_frames.size()) {
      dest = &finished_frames[j];
      if (j < finished_header_infos.size()) header = finished_header_infos[j].repeated_height;
    } else {
      dest = target->frame;
      header = target->header_height;
    }
    // A continued cell starts below the repeated header rows.
    Abs at = i == 0 ? rs.y_offset : header;
    // Must come before the push: the frame is moved from there, and only entries already in the
    // region may be shifted.
    if (j < finished_frames.size() && grid.footer) lower_finished_footer(j, frames[i], at);
    dest->push_frame(Point{dx, at}, std::move(frames[i]));
  }
  return std::monostate{};
}

// A cell spanning rows that ends in a later region is laid out into the
// earlier ones after they were finished, footer and all. Where what it draws
// in one of them runs on past the rows above the footer (it fits in no
// region), the footer there moves down after it, as `finish_region` moves
// it after a row: the last row above grows, and what stands from the
// footer's top down moves by as much.
void GridLayouter::lower_finished_footer(size_t region, const Frame& piece, Abs at) {
  if (region >= finished_row_pieces.size()) return;
  std::vector<RowPiece>& pieces = finished_row_pieces[region];
  size_t start = grid.footer->inner.start, f = 0;
  Abs foot;
  for (; f < pieces.size() && pieces[f].y < start; ++f) foot = foot + pieces[f].height;
  // No row from the footer's start onwards stands in this region, so there is nothing to lower.
  if (f == pieces.size()) return;
  Abs past = drawn_past(piece, at, foot) - foot;
  if (!grow_last_row(pieces, f, past)) return;
  // Used only to edit entries in place; the callback returns true, so none is removed. The
  // tolerance catches entries whose position differs slightly from the summed row heights.
  finished_frames[region].retain([&](lay::FrameEntry& e) {
    if (e.first.y.get() >= foot.get() - kEpsilon) e.first.y = e.first.y + past;
    return true;
  });
}

// With a count, simulates that many rows, or fewer if the grid ends. Without one, the group grows
// as it goes: if row 3 holds an unbreakable cell spanning 2 rows and row 4 one spanning 3, it
// covers rows 3 to 6. It is empty when the first row starts no unbreakable cell.
diag::SourceResult<SimulatedRowGroup> GridLayouter::simulate_unbreakable_row_group(
    size_t first_row, std::optional<size_t> count, Abs full, Engine& engine, size_t disambiguator) {
  SimulatedRowGroup group;
  size_t left = count.value_or(0);
  for (size_t r = first_row; r < grid.rows.size(); ++r) {
    if (!count) {
      // The largest span of an unbreakable cell starting in this row.
      size_t span_here = 0;
      if (!is_gutter(r)) {
        for (size_t x = 0; x < grid.cols.size(); ++x) {
          const Cell* cell = grid.cell(x, r);
          if (cell && !cell->breakable)
            span_here = std::max(span_here, effective_span(cell->rowspan));
        }
      }
      left = std::max(left, span_here);
    }
    if (left == 0) break;
    Abs height;
    const lay::Sizing& sizing = grid.rows[r];
    if (const auto* rel = sizing.as_rel()) {
      height = resolve_rel_height(*rel, full);
    } else if (sizing.is_auto()) {
      // Measured against the rows gathered so far, before this one is appended. Only the first
      // height counts, as the group is to stay in one region. Fractional rows match neither case
      // and keep height zero.
      auto m = measure_auto_row(engine, disambiguator, r, false, left, &group);
      if (!m) return diag::fail(std::move(m.error()));
      if (!m->heights.empty()) height = m->heights.front();
    }
    group.rows.emplace_back(r, height);
    group.total_height = group.total_height + height;
    if (--left == 0) break;
  }
  return group;
}

// Moves the simulation to the next region that can hold the repeated headers and footer, then
// reserves their space there.
Unit RowspanSimulator::finish_region(GridLayouter& layouter, Engine& engine) {
  // Takes the last recorded gutter back out, as a gutter at a region's end is not kept; zeroing it
  // afterwards stops it being subtracted twice.
  spanned_height = nan_zero(spanned_height - gutter_height);
  gutter_height = Abs();
  regions.next();
  ++finished_count;
  may_progress_at_top = regions.may_progress();
  size_t d = finished_count;
  const CellGrid& grid = layouter.grid;

  auto headers_height = [&]() -> diag::SourceResult<Abs> {
    Abs hh;
    std::vector<const Header*> list;
    for (const auto* h : layouter.headers_repeating) list.push_back(&h->inner);
    for (size_t i = layouter.pending_begin; i < layouter.pending_end; ++i) {
      if (grid.headers[i].repeated) list.push_back(&grid.headers[i].inner);
    }
    for (const Header* h : list) {
      auto g = layouter.simulate_unbreakable_row_group(h->start, h->end - h->start, regions.full,
                                                       engine, d);
      if (!g) return diag::fail(std::move(g.error()));
      hh = hh + g->total_height;
    }
    return hh;
  };
  auto footer_height_now = [&]() -> diag::SourceResult<Abs> {
    const Footer& f = grid.footer->inner;
    auto g =
        layouter.simulate_unbreakable_row_group(f.start, f.end - f.start, regions.full, engine, d);
    if (!g) return diag::fail(std::move(g.error()));
    return g->total_height;
  };

  bool with_headers =
      !layouter.headers_repeating.empty() || layouter.pending_begin < layouter.pending_end;
  bool with_footer = layouter.has_repeated_footer();
  Abs hh, fh;
  if (with_headers) {
    auto h = headers_height();
    if (!h) return diag::fail(std::move(h.error()));
    hh = *h;
  }
  if (with_footer) {
    auto f = footer_height_now();
    if (!f) return diag::fail(std::move(f.error()));
    fh = *f;
  }
  bool skipped = false;
  // The may_progress check ends the loop when no further region would help, even if headers and
  // footer still don't fit.
  while (!fits(hh + fh, regions.size.y) && regions.may_progress()) {
    regions.next();
    ++finished_count;
    skipped = true;
  }
  if (with_headers) {
    // Relative rows resolve against the full height of the region, which may differ after
    // skipping, so the heights are simulated again.
    if (skipped) {
      auto h = headers_height();
      if (!h) return diag::fail(std::move(h.error()));
      hh = *h;
    }
    header_height = hh;
  }
  if (with_footer) {
    if (skipped) {
      auto f = footer_height_now();
      if (!f) return diag::fail(std::move(f.error()));
      fh = *f;
    }
    footer_height = fh;
  }
  // With 100 available, a header of 20 and a footer of 10, 70 remains for spanned rows.
  regions.size.y = nan_zero(regions.size.y - (header_height + footer_height));
  height_after_repeats = regions.size.y;
  return std::monostate{};
}

// Adds up the heights of the rows after y through last_row, moving sim across regions as they
// fill. None of the rows it reaches may be automatic, or it panics.
diag::SourceResult<Abs> GridLayouter::simulate_spanned_rows(RowspanSimulator& sim, size_t y,
                                                            size_t last_row, Abs amount,
                                                            Abs max_growth, size_t kept,
                                                            Engine& engine) {
  for (size_t r = y + 1; r <= last_row && r < grid.rows.size(); ++r) {
    // Stops once the total no longer leaves anything to grow: with 30 spanned, an amount of 20 and
    // a max_growth of 50, further rows are not simulated.
    if ((sim.spanned_height + amount).get() + kEpsilon >= max_growth.get())
      return sim.spanned_height;
    bool gutter = is_gutter(r);
    // At zero, no group is under way, so the one starting here is moved as a whole to a region
    // where it fits. An empty group leaves kept at zero, and the row is then placed by itself.
    if (kept == 0) {
      auto group = simulate_unbreakable_row_group(r, std::nullopt, sim.regions.full, engine, 0);
      if (!group) return diag::fail(std::move(group.error()));
      while (!fits(group->total_height, sim.regions.size.y) && sim.progress_possible())
        GRID_TRY(sim.finish_region(*this, engine));
      kept = group->rows.size();
    }
    const lay::Sizing& sizing = grid.rows[r];
    if (const auto* rel = sizing.as_rel()) {
      Abs h = resolve_rel_height(*rel, sim.regions.full);
      // Added before the region check below, so that finish_region can take a gutter out again if
      // the region ends at it.
      sim.spanned_height = sim.spanned_height + h;
      if (gutter) sim.gutter_height = h;
      bool skipped = false;
      // Rows inside a group skip this check, since their region was already chosen for the whole
      // group.
      if (kept == 0) {
        while (!fits(h, sim.regions.size.y) && sim.progress_possible()) {
          GRID_TRY(sim.finish_region(*this, engine));
          skipped = true;
        }
      }
      // No gutter at the top of a region.
      if (!(skipped && gutter)) sim.regions.size.y = nan_zero(sim.regions.size.y - h);
    } else if (sizing.as_fr()) {
      // Fractional rows add nothing to the spanned height.
      if (gutter) sim.gutter_height = Abs();
    } else {
      lanyx_utils::panic("internal error: entered unreachable code");
    }
    if (kept > 0) --kept;
  }
  return sim.spanned_height;
}

}  // namespace lanyx_layout::grid
