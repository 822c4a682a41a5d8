// Grid rows: placing one row into the region being filled (relative,
// automatic and fractional rows, groups of rows kept together), laying out
// a row's cells, and measuring automatic rows before they are laid out.
#include <algorithm>

#include "../flow/memoised.hpp"
#include "lanyx_layout/grid.hpp"
#include "lanyx_library/model/footnote.hpp"
#include "lanyx_utils/panic.hpp"
#include "layouter.hpp"

namespace lanyx_layout::grid {

namespace {

diag::Diagnostics error_at(lanyx_syntax::Span span, const char* message) {
  return {diag::SourceDiagnostic::error(span, message)};
}

// A frame holding nothing but introspection tags shows nothing.
bool shows_nothing(const Frame& frame) {
  return std::all_of(frame.items().begin(), frame.items().end(), [](const lay::EntryRef& e) {
    return std::holds_alternative<lanyx_library::introspection::Tag>(e.second.v);
  });
}

// A frame that draws nothing, whatever its size: tags, links, and frames
// that themselves draw nothing (the empty pieces a block of breaks fills
// its regions with).
bool draws_nothing(const Frame& frame) {
  return std::all_of(frame.items().begin(), frame.items().end(), [](const lay::EntryRef& e) {
    if (std::holds_alternative<lanyx_library::introspection::Tag>(e.second.v) ||
        std::holds_alternative<lay::LinkItem>(e.second.v))
      return true;
    const auto* group = std::get_if<lay::GroupItem>(&e.second.v);
    return group && draws_nothing(group->frame);
  });
}

// Whether the frame holds the marker of a footnote.
bool holds_footnote(const Frame& frame) {
  return std::any_of(frame.items().begin(), frame.items().end(), [](const lay::EntryRef& e) {
    if (const auto* group = std::get_if<lay::GroupItem>(&e.second.v)) return holds_footnote(group->frame);
    const auto* tag = std::get_if<lanyx_library::introspection::Tag>(&e.second.v);
    return tag && tag->kind == lanyx_library::introspection::Tag::Kind::Start &&
           tag->elem.is<lanyx_library::model::FootnoteElem>();
  });
}

// A height no remaining content of a cell exceeds, finite so that a cell
// may expand to it.
constexpr double kAnyRoom = 1e7;

Abs sum_of(const std::vector<Abs>& v) {
  Abs s;
  for (Abs a : v) s = s + a;
  return s;
}

}  // namespace

diag::SourceResult<Fragment> GridLayouter::lay_cell(const Cell& cell, size_t x, size_t y,
                                                    size_t disambiguator, const Regions& pod,
                                                    bool is_repetition, Engine& engine) const {
  // Every layout of a grid measures its cells alike (its columns, its rows
  // at the room each is given), and a grid in a cell is laid out by each
  // layout of the grids around it: where layouts within a block go without
  // their caches, the cells of a grid in a cell were laid out whole again
  // for each. A grid standing alone asks few of its cells twice alike, and
  // lays them out directly, as it did. So does one whose cell holds a grid:
  // that cell is measured once at a room no other layout asks for, and its
  // entry, never found again, held the whole grid within until the compile
  // ended (a 3,000-row table beside notes peaked at 79 MB, now 73 MB, at
  // the same cost); each layout of the grid within goes through the caches
  // for its own cells.
  flow::MemoiseNextFragment memoise(!flow::nested_layouts_memoised() && in_cells());
  // Where the layouts around the grid ask for it again whole, they ask for
  // its cells again whole, and for what those hold only with them; a cell
  // holding a grid is asked for again through that grid's own cells.
  flow::DirectHoldingsOfNextFragment holdings(flow::memoised_for_cells_only() && !cells_hold_grids(grid));
  return layout_cell(cell, engine, cell_locator(x, y, disambiguator), styles, pod, is_repetition);
}

Unit GridLayouter::layout_row_internal(size_t y, Engine& engine, size_t disambiguator) {
  bool content = !is_gutter(y);
  if (rows_kept_together == 0 && regions.size.y.get() <= kEpsilon && regions.may_progress() &&
      content)
    GRID_TRY(finish_region(engine, false));
  if (content) {
    register_rowspans(y, disambiguator);
    if (rows_kept_together == 0) GRID_TRY(keep_row_group(engine, y));
    if (rows_kept_together > 1) {
      for (Rowspan& rs : open_rowspans) {
        if (rs.first_row == y && rows_kept_together >= rs.row_count) rs.unbreakable = true;
      }
    }
  }
  // A gutter row is never placed at the top of a region.
  if (content || !current.region_rows.empty()) {
    const lay::Sizing& sizing = grid.rows[y];
    if (sizing.is_auto()) {
      GRID_TRY(place_auto_row(engine, y, disambiguator));
    } else if (const auto* r = sizing.as_rel()) {
      GRID_TRY(place_relative_row(engine, y, *r, disambiguator));
    } else {
      if (!row_state.in_repeatable) confirm_pending_headers();
      current.region_rows.push_back(RowFr{*sizing.as_fr(), y, disambiguator});
    }
  }
  if (rows_kept_together > 0) --rows_kept_together;
  return std::monostate{};
}

Unit GridLayouter::place_relative_row(Engine& engine, size_t y, const Rel<Length>& v,
                                      size_t disambiguator) {
  Abs height = resolve_rel_height(v, regions.full);
  auto frame = layout_single_row(engine, disambiguator, y, height);
  if (!frame) return diag::fail(std::move(frame.error()));
  if (row_state.reported_height) *row_state.reported_height = *row_state.reported_height + height;
  // A relative row never breaks: it moves on until it fits or nothing
  // better can come, and then overflows.
  while (rows_kept_together == 0 && !fits(frame->height(), regions.size.y) && progress_possible()) {
    GRID_TRY(finish_region(engine, false));
    if (is_gutter(y)) return std::monostate{};
  }
  push_row(std::move(*frame), y, true);
  return std::monostate{};
}

Unit GridLayouter::place_auto_row(Engine& engine, size_t y, size_t disambiguator) {
  auto measured = measure_auto_row(engine, disambiguator, y, true, rows_kept_together, nullptr);
  if (!measured) return diag::fail(std::move(measured.error()));
  if (measured->skip) {
    GRID_TRY(finish_region(engine, false));
    measured = measure_auto_row(engine, disambiguator, y, false, rows_kept_together, nullptr);
    if (!measured) return diag::fail(std::move(measured.error()));
  }
  std::vector<Abs> heights = std::move(measured->heights);
  if (heights.empty()) return std::monostate{};
  if (heights.size() == 1) {
    auto frame = layout_single_row(engine, disambiguator, y, heights[0]);
    if (!frame) return diag::fail(std::move(frame.error()));
    push_row(std::move(*frame), y, true);
    if (row_state.reported_height)
      *row_state.reported_height = *row_state.reported_height + heights[0];
    return std::monostate{};
  }
  // Every piece but the last fills its region (less what repeats there).
  bool after_fr = current.region_rows.has_fr();
  Abs repeats = current.repeating_headers_height + current.footer_reserve;
  for (size_t i = after_fr ? 1 : 0; i + 1 < heights.size(); ++i) {
    std::optional<Abs> region;
    if (i == 0) {
      region = regions.size.y;
    } else if (i - 1 < regions.backlog.size()) {
      region = regions.backlog[i - 1];
    } else if (regions.last) {
      region = *regions.last;
    }
    if (!region) break;
    Abs available = i > 0 ? nan_zero(*region - repeats) : *region;
    heights[i] = lay::max(heights[i], available);
  }
  // A layout that keeps where the row stands after a piece it asks for
  // lays the row's next piece out from there alone. The first pieces of a
  // row are laid out again from its start, as they always were: that is
  // exact, and costs little while the row is short. A row over many
  // regions is resumed within, so that it costs what each piece holds.
  // Such a row of a grid with gutters keeps where it stands whether or not
  // a piece of it is asked for: laid out the other way, its cells may come
  // from the caches as another layout of them left them, breaking
  // elsewhere than the pieces drawn, and the layouts resumed from before
  // the row would no longer meet those pieces.
  bool keep = false;
  if (row_breaks && heights.size() > kRowPiecesReplayed + 1 && !after_fr && row_resumable(y, measured->notes)) {
    // So does one that cells spanning rows run into: the pieces a replay
    // lays past its own, as drawn where the rooms stay, are kept for the
    // pieces after it (see `laid_to`), and the row's first pieces,
    // replayed each from the row's start, cost the cells' whole length
    // once for all of them.
    keep = grid.has_gutter || !open_rowspans.empty();
    if (!keep) kept_as_wanted_from = std::min(kept_as_wanted_from, finished_frames.size());
    for (size_t i = kRowPiecesReplayed; i + 1 < heights.size() && !keep; ++i)
      keep = row_breaks->wants(finished_frames.size() + i);
  }
  if (keep) {
    // The cells spanning rows into this row keep where they stand for this
    // layout's states, where this layout lays them out. One kept for an
    // earlier row of this layout is not laid out yet, and keeps for both;
    // one laid out already was kept by the layout this one was copied from.
    for (Rowspan& rs : open_rowspans) {
      if (rs.first_row + rs.row_count > y && (!rs.kept || rs.kept->laid)) rs.kept = std::make_shared<RowspanKept>();
    }
  }
  std::vector<std::vector<RowCellState>> kept;
  auto frames = layout_row_across_regions(engine, heights, y, disambiguator, keep ? &kept : nullptr);
  if (!frames) return diag::fail(std::move(frames.error()));
  // A row all of whose columns a cell spanning rows covers has no cell of
  // its own to keep.
  if (keep && kept.size() + 1 < heights.size()) kept.resize(heights.size() - 1);
  // A row that has shown nothing yet is laid out again from its start,
  // as one that moved on would be. The cells spanning rows into it draw
  // their pieces once their last row is placed, and are taken as shown: a
  // cell's text that grew an empty last row down many pages is all such a
  // row shows.
  bool shown = keep && !open_rowspans.empty();
  for (size_t i = 0; i < frames->size(); ++i) {
    bool last = i + 1 == frames->size();
    shown = shown || !shows_nothing((*frames)[i]);
    push_row(std::move((*frames)[i]), y, last);
    if (last) break;
    if (keep && shown && i >= kRowPiecesReplayed && i < kept.size() && row_breaks->wants(finished_frames.size()))
      row_breaks->broken(*this, y, kept[i]);
    GRID_TRY(finish_region(engine, false));
  }
  return std::monostate{};
}

bool GridLayouter::row_resumable(size_t y, bool notes) const {
  if (row_state.in_repeatable || rows_kept_together != 0) return false;
  // A row that breakable cells spanning rows run into is resumed within
  // with them where it holds footnote markers: each goes on from where it
  // stands, one that ends with the row as its own cells do, one that goes
  // on past it with its pieces and then once its last row is placed. Laid
  // out whole, a cell spanning rows whose text runs on down many pages (its
  // last row grown for it), or one beside such a row, made the row's pieces
  // be replayed from its start for each page whose room the entries of its
  // footnotes changed. Without markers, the pages keep their rooms, and the
  // pieces that the first replays lay past their own are those drawn:
  // resumed within, the first pieces of the row were laid out again from
  // its start each.
  if (!open_rowspans.empty() && !notes) return false;
  for (const Rowspan& rs : open_rowspans) {
    if (rs.unbreakable && rs.first_row + rs.row_count > y) return false;
  }
  // A row of a grid with gutters whose cell holds a grid, or any row of
  // such a grid in a cell, is resumed within only where it holds footnote
  // markers. Resumed within, its pieces cost about twice what each holds;
  // laid out whole, the row costs what all its pieces hold once, and each
  // later piece comes as drawn where its room stays as it was, which it
  // does unless entries take room from the pages the row is drawn on: a
  // long table beside notes costs its rows once, and a row over many pages
  // with footnotes in it costs what each piece holds, not the whole row
  // again on each. A row of a grid with gutters that a show rule may put a
  // grid in (any rule given a function may) is taken as holding one:
  // resumed within only where it holds markers. Laid out whole there too,
  // each page an entry took room from replayed the row from its start, so
  // that one long row with footnotes under a rule cost the square of its
  // pages.
  if (grid.has_gutter && !notes && (in_cells() || lanyx_library::layout::grid::rules_may_show_grid(styles)))
    return false;
  if (grid.footer && y >= grid.footer->inner.start) return false;
  for (size_t x = 0; x < grid.cols.size(); ++x) {
    auto parent = grid.parent_cell_position(x, y);
    if (!parent) continue;
    if (parent->first != x) continue;
    const Cell* cell = grid.cell(x, parent->second);
    if (!cell || (grid.has_gutter && cell->holds_grid && !notes)) return false;
    bool spans = parent->second != y || cell->rowspan != 1;
    if (spans && std::none_of(open_rowspans.begin(), open_rowspans.end(), [&](const Rowspan& rs) {
          return rs.column == x && rs.first_row == parent->second;
        }))
      return false;
  }
  return !current.region_rows.has_fr();
}

Regions GridLayouter::cell_measure_regions(Abs width, std::vector<Abs>& backlog) const {
  Abs repeats = current.repeating_headers_height + current.footer_reserve;
  bool shrink = !headers_repeating.empty() || pending_begin < pending_end || has_repeated_footer();
  for (Abs b : regions.backlog) backlog.push_back(shrink ? nan_zero(b - repeats) : b);
  std::optional<Abs> last = regions.last;
  if (last && shrink) last = nan_zero(*last - repeats);
  return Regions{Size(width, regions.size.y), regions.expand, regions.full, backlog, last};
}

LaterMeasure::LaterMeasure(size_t x, size_t y, size_t disambiguator, bool is_repetition, const Regions& regions)
    : x_(x),
      y_(y),
      disambiguator_(disambiguator),
      is_repetition_(is_repetition),
      backlog_(regions.backlog.begin(), regions.backlog.end()),
      regions_(regions) {
  regions_.backlog = backlog_;
}

diag::SourceResult<std::vector<std::shared_ptr<const flow::LayoutResume>>> LaterMeasure::states(
    Engine& engine, const GridLayouter& layouter) const {
  std::vector<std::shared_ptr<const flow::LayoutResume>> made;
  std::optional<lay::FrameParent> unused;
  auto laid = layout_cell_kept(*layouter.grid.cell(x_, y_), engine, layouter.cell_locator(x_, y_, disambiguator_),
                               layouter.styles, regions_, is_repetition_, made, unused);
  if (!laid) return diag::fail(std::move(laid.error()));
  return made;
}

Unit GridLayouter::continue_row(Engine& engine, size_t y, std::vector<RowCellState>& cells, bool& more) {
  if (!total_width.is_finite())
    return diag::fail(error_at(span, "cannot create grid with infinite width"));
  // The measurements still to be made, as the row's own layout would have
  // made them: in no cell of the row yet.
  for (RowCellState& c : cells) {
    if (!c.state || c.measure || !c.later) continue;
    auto measures = c.later->states(engine, *this);
    if (!measures) return diag::fail(std::move(measures.error()));
    if (c.piece < measures->size()) c.measure = (*measures)[c.piece];
    c.later = nullptr;
  }
  flow::KeepNestedStates keep;
  InCells cells_scope;
  auto width_of = [&](const RowCellState& c) {
    return spanned_width(*grid.cell(c.x, c.first_row == SIZE_MAX ? y : c.first_row), c.x);
  };
  // Measured into the room, as a row is: every piece but the last fills
  // its region, and the last is as tall as its tallest cell.
  Abs height;
  more = false;
  std::vector<std::shared_ptr<const flow::LayoutResume>> measured(cells.size());
  // Whether a cell's measurement ends here with a piece that draws nothing.
  std::vector<bool> measured_blank(cells.size(), false);
  std::vector<Abs> backlog;
  Regions measure = cell_measure_regions(Abs(), backlog);
  for (size_t i = 0; i < cells.size(); ++i) {
    RowCellState& c = cells[i];
    if (!c.state) continue;
    Regions pod = measure;
    pod.size.x = width_of(c);
    if (!c.measure) {
      // A cell drawn further than its measurement reached (its pieces laid
      // out at the row's heights broke elsewhere) goes on from where it is
      // drawn, as it is drawn: filling the room. A piece that shows nothing
      // may only have moved its content on (a line whose entries need more
      // room): the cell is done once no room at all would show anything.
      pod.expand = Axes<bool>{true, true};
      auto piece = c.state->next(engine, pod);
      if (!piece) return diag::fail(std::move(piece.error()));
      bool done = shows_nothing(piece->frame) && !piece->after;
      if (shows_nothing(piece->frame) && piece->after) {
        Regions any = pod;
        any.size.y = Abs::of(kAnyRoom);
        any.backlog = {};
        any.last = std::nullopt;
        auto whole = c.state->next(engine, any);
        if (!whole) return diag::fail(std::move(whole.error()));
        done = shows_nothing(whole->frame);
      }
      if (done) {
        c.state = nullptr;
        continue;
      }
      height = lay::max(height, regions.size.y);
      if (piece->after) more = true;
      continue;
    }
    auto piece = c.measure->next(engine, pod);
    if (!piece) return diag::fail(std::move(piece.error()));
    height = lay::max(height, piece->frame.height());
    if (piece->after) more = true;
    measured_blank[i] = !piece->after && draws_nothing(piece->frame);
    measured[i] = std::move(piece->after);
  }
  Abs available = regions.size.y;
  if (more) height = lay::max(height, available);
  if (!height.is_finite())
    return diag::fail(error_at(span, "cannot create grid with infinite height"));
  // Laid out at that height, as the pieces of a row are.
  Frame output;
  std::vector<std::shared_ptr<const flow::LayoutResume>> laid(cells.size());
  Abs overflow;
  auto lay_at = [&](Abs at) -> Unit {
    output = Frame::soft(Size(total_width, at));
    overflow = Abs();
    for (size_t i = 0; i < cells.size(); ++i) {
      RowCellState& c = cells[i];
      laid[i] = nullptr;
      if (!c.state) continue;
      Abs width = width_of(c);
      Regions pod{Size(width, at), Axes<bool>{true, true}, regions.full, backlog, measure.last};
      auto piece = c.state->next(engine, pod);
      if (!piece) return diag::fail(std::move(piece.error()));
      Abs x_pos;
      for (size_t x = 0; x < c.x; ++x) x_pos = x_pos + column_widths[x];
      Abs pos = right_to_left ? total_width - (x_pos + width) : x_pos;
      if (c.parent) piece->frame.set_parent(*c.parent);
      overflow = lay::max(overflow, nan_zero(piece->frame.height() + piece->overflow - at));
      // See below: a cell measured to end here whose piece and measured
      // piece both draw nothing leaves nothing worth drawing.
      bool ends = c.measure && measured_blank[i] && draws_nothing(piece->frame);
      output.push_frame(Point{pos, Abs()}, std::move(piece->frame));
      laid[i] = ends ? nullptr : std::move(piece->after);
    }
    return std::monostate{};
  };
  GRID_TRY(lay_at(height));
  // The measurement says where the row ends, as it does for a row laid
  // out whole: a cell measured to end before then still draws its (empty)
  // pieces up to there. A cell whose piece drawn at the row's height
  // leaves more than its measurement did goes on, as drawn, unless both
  // pieces drew nothing here: what such a cell leaves is the breaks at the
  // foot of a block, whose empty pieces fill their regions when laid out
  // at the row's height but not when measured, and the row laid out whole
  // drops those pieces too.
  bool goes_on = std::any_of(laid.begin(), laid.end(), [](const auto& a) { return a != nullptr; });
  // A cell's pieces are measured and drawn by two layouts of it, each
  // going on from its own pieces; where a piece of a grid within could not
  // be laid out again for a room as it was drawn, each goes on from its
  // own, and the two may part: the drawn cell then lags behind its
  // measurement, which ends the row before the cell does. The row's piece
  // holds what its cells draw: one that goes on fills its region, as every
  // piece but a row's last does, and a last piece is as tall as what they
  // draw runs, as far as the region leaves it room.
  if (height.get() + kEpsilon < available.get()) {
    Abs need = goes_on ? available : lay::min(available, nan_zero(height + overflow));
    if (need.get() > height.get() + kEpsilon) {
      height = need;
      GRID_TRY(lay_at(height));
      goes_on = std::any_of(laid.begin(), laid.end(), [](const auto& a) { return a != nullptr; });
    }
  }
  more = more || goes_on;
  for (size_t i = 0; i < cells.size(); ++i) {
    RowCellState& c = cells[i];
    if (!c.state) continue;
    c.state = more ? std::move(laid[i]) : nullptr;
    c.measure = c.state ? std::move(measured[i]) : nullptr;
    c.later = nullptr;
  }
  // A cell spanning rows that goes on past this row fills the row's piece
  // where the row goes on, as it does laid out whole; in the region the row
  // ends in, it is laid out once its last row is placed.
  for (size_t k = 0; more && k < open_rowspans.size();) {
    Rowspan& rs = open_rowspans[k];
    if (!rs.resume) {
      ++k;
      continue;
    }
    const Cell& cell = *grid.cell(rs.column, rs.first_row);
    Abs width = spanned_width(cell, rs.column);
    Regions pod{Size(width, height), Axes<bool>{true, true}, regions.full, backlog, measure.last};
    auto piece = rs.resume->next(engine, pod);
    if (!piece) return diag::fail(std::move(piece.error()));
    if (rs.resume_parent) piece->frame.set_parent(*rs.resume_parent);
    Abs pos = right_to_left ? total_width - (rs.x_offset + width) : rs.x_offset;
    output.push_frame(Point{pos, Abs()}, std::move(piece->frame));
    if (!piece->after) {
      // Done: it draws nothing after this piece.
      open_rowspans.erase(open_rowspans.begin() + std::ptrdiff_t(k));
      continue;
    }
    rs.resume = std::move(piece->after);
    rs.resumed_from = finished_frames.size() + 1;
    ++k;
  }
  push_row(std::move(output), y, !more, overflow);
  return std::monostate{};
}

diag::SourceResult<Frame> GridLayouter::layout_single_row(Engine& engine, size_t disambiguator,
                                                          size_t y, Abs height) {
  if (!total_width.is_finite())
    return diag::fail(error_at(span, "cannot create grid with infinite width"));
  if (!height.is_finite())
    return diag::fail(error_at(span, "cannot create grid with infinite height"));
  Frame output = Frame::soft(Size(total_width, height));
  Abs x_pos;
  for (size_t x = 0; x < grid.cols.size(); ++x) {
    const Cell* cell = grid.cell(x, y);
    if (cell && cell->rowspan == 1) {
      Abs width = spanned_width(*cell, x);
      Abs full = grid.rows[y].is_auto() && rows_kept_together == 0 ? regions.full : height;
      Regions pod{Size(width, height), Axes<bool>{true, true}, full, {}, std::nullopt};
      auto laid = lay_cell(*cell, x, y, disambiguator, pod, row_state.is_repetition, engine);
      if (!laid) return diag::fail(std::move(laid.error()));
      Abs pos = right_to_left ? total_width - (x_pos + width) : x_pos;
      output.push_frame(Point{pos, Abs()}, std::move(*laid).into_frame());
    }
    x_pos = x_pos + column_widths[x];
  }
  return output;
}

diag::SourceResult<std::vector<Frame>> GridLayouter::layout_row_across_regions(
    Engine& engine, std::vector<Abs> heights, size_t y, size_t disambiguator,
    std::vector<std::vector<RowCellState>>* kept) {
  if (!total_width.is_finite())
    return diag::fail(error_at(span, "cannot create grid with infinite width"));
  std::vector<Frame> outputs;
  for (Abs h : heights) {
    if (!h.is_finite())
      return diag::fail(error_at(span, "cannot create grid with infinite height"));
    outputs.push_back(Frame::soft(Size(total_width, h)));
  }
  std::vector<Abs> rest(heights.begin() + 1, heights.end());
  Regions pod{Size(Abs(), heights[0]), Axes<bool>{true, true}, regions.full, rest, std::nullopt};
  Abs x_pos;
  for (size_t x = 0; x < grid.cols.size(); ++x) {
    const Cell* cell = grid.cell(x, y);
    if (cell && cell->rowspan == 1) {
      Abs width = spanned_width(*cell, x);
      pod.size.x = width;
      std::vector<std::shared_ptr<const flow::LayoutResume>> states;
      std::optional<lay::FrameParent> parent;
      auto laid = kept ? layout_cell_kept(*cell, engine, cell_locator(x, y, disambiguator), styles, pod,
                                          row_state.is_repetition, states, parent)
                       : lay_cell(*cell, x, y, disambiguator, pod, row_state.is_repetition, engine);
      if (!kept && (!laid || laid->frames().size() > heights.size())) {
        // Laid out at the heights its measurement gave, a cell should break
        // where it broke then. One whose pieces come from an earlier layout
        // of a block within (kept as drawn) may not: it runs past the row's
        // last piece, where a flow within may find no room in any region,
        // or breaks into more pieces than the row has, the last of which
        // no region would draw. The cell then keeps the pieces it was
        // measured with, each of which fits the row's piece in its region.
        std::vector<Abs> backlog;
        auto measured = lay_cell(*cell, x, y, disambiguator, cell_measure_regions(width, backlog),
                                 row_state.is_repetition, engine);
        if (measured && measured->frames().size() <= heights.size()) laid = std::move(measured);
      }
      if (!laid) return diag::fail(std::move(laid.error()));
      if (kept) {
        // The measurement the row's heights came from, to be laid out
        // again keeping where it stands after each piece only if a piece
        // of the row is ever laid out from its cells (see `LaterMeasure`).
        std::vector<Abs> backlog;
        auto later = std::make_shared<const LaterMeasure>(x, y, disambiguator, row_state.is_repetition,
                                                          cell_measure_regions(width, backlog));
        if (kept->size() + 1 < heights.size()) kept->resize(heights.size() - 1);
        for (size_t i = 0; i + 1 < heights.size(); ++i) {
          auto state = i < states.size() ? states[i] : nullptr;
          (*kept)[i].push_back(RowCellState{x, nullptr, state, parent, state ? later : nullptr, i});
        }
      }
      Abs pos = right_to_left ? total_width - (x_pos + width) : x_pos;
      auto& frames = laid->frames_mut();
      for (size_t i = 0; i < frames.size() && i < outputs.size(); ++i)
        outputs[i].push_frame(Point{pos, Abs()}, std::move(frames[i]));
    }
    x_pos = x_pos + column_widths[x];
  }
  return outputs;
}

Unit GridLayouter::keep_row_group(Engine& engine, size_t y) {
  std::optional<size_t> count;
  if (grid.footer && !grid.footer->repeated && y >= grid.footer->inner.start)
    count = grid.rows.size() - grid.footer->inner.start;
  auto group = simulate_unbreakable_row_group(y, count, regions.full, engine, 0);
  if (!group) return diag::fail(std::move(group.error()));
  while (!fits(group->total_height, regions.size.y) && progress_possible())
    GRID_TRY(finish_region(engine, false));
  rows_kept_together = group->rows.size();
  return std::monostate{};
}

namespace {

// The pod of one cell's measurement.
struct CellMeasurement {
  Abs width;
  Abs height;
  bool own = false;  // `own_backlog` replaces the layouter's backlog
  std::vector<Abs> own_backlog;
  Abs full;
  std::optional<Abs> last;
  Abs height_in_region;
  size_t regions_before = 0;
};

}  // namespace

diag::SourceResult<AutoRowHeights> GridLayouter::measure_auto_row(Engine& engine,
                                                                  size_t disambiguator, size_t y,
                                                                  bool may_skip, size_t kept,
                                                                  const SimulatedRowGroup* group) {
  bool breakable = kept == 0;
  std::vector<Abs> resolved;
  struct Pending {
    size_t first_row, rows;
    std::vector<Abs> sizes;
  };
  std::vector<Pending> pending;
  Abs repeats = current.repeating_headers_height + current.footer_reserve;
  bool shrink = breakable && (!headers_repeating.empty() || pending_begin < pending_end ||
                              has_repeated_footer());
  bool notes = false;

  for (size_t x = 0; x < grid.cols.size(); ++x) {
    if (grid.has_gutter && (x % 2 == 1 || y % 2 == 1)) continue;
    auto parent = grid.parent_cell_position(x, y);
    if (!parent) continue;
    auto [px, py] = *parent;
    if (px != x) continue;
    const Cell* cell = grid.cell(px, py);
    if (!cell) lanyx_utils::panic("a merged grid slot whose parent holds no cell");
    size_t rows = effective_span(cell->rowspan);
    if (rows > 1) {
      size_t end = std::min(py + rows, grid.rows.size());
      std::optional<size_t> last_auto;
      for (size_t r = end; r-- > py;) {
        if (grid.rows[r].is_auto()) {
          last_auto = r;
          break;
        }
      }
      if (last_auto != y) continue;
    }

    // The regions the cell would really get.
    CellMeasurement m;
    auto shrink_upcoming = [&] {
      if (shrink) {
        m.own = true;
        for (Abs b : regions.backlog) m.own_backlog.push_back(nan_zero(b - repeats));
        if (regions.last) m.last = nan_zero(*regions.last - repeats);
      } else {
        m.last = regions.last;
      }
    };
    if (rows == 1) {
      // Measured as any cell of one row is (see `cell_measure_regions`).
      m.height = Abs::inf();
      m.full = Abs::inf();
    } else {
      current.region_rows.for_each([&](const Row& r) {
        const auto* f = std::get_if<RowFrame>(&r);
        if (f && f->y >= py && f->y < py + rows)
          m.height_in_region = m.height_in_region + f->frame.height();
      });
      if (group) {
        for (const auto& [r, h] : group->rows) {
          if (r >= py && r < py + rows) m.height_in_region = m.height_in_region + h;
        }
      }
      const Rowspan* open = nullptr;
      for (const Rowspan& rs : open_rowspans) {
        if (rs.column == px && rs.first_row == py && !rs.region_heights.empty()) open = &rs;
      }
      if (open) {
        m.regions_before = open->region_heights.size();
        m.height = open->region_heights[0];
        m.full = open->start_full_height;
        m.own = true;
        m.own_backlog.assign(open->region_heights.begin() + 1, open->region_heights.end());
        m.own_backlog.push_back(breakable ? current.height_after_repeats : Abs::inf());
        if (breakable) {
          for (Abs b : regions.backlog) m.own_backlog.push_back(nan_zero(b - repeats));
        }
        if (regions.last) m.last = nan_zero(*regions.last - repeats);
      } else {
        m.height = breakable ? m.height_in_region + regions.size.y : Abs::inf();
        m.full = breakable ? regions.full : Abs::inf();
        shrink_upcoming();
      }
    }
    m.width = spanned_width(*cell, px);

    Regions pod{Size(m.width, m.height), regions.expand, m.full, {}, std::nullopt};
    if (rows == 1 && breakable) {
      pod = cell_measure_regions(m.width, m.own_backlog);
    } else if (breakable) {
      pod.backlog = m.own ? std::span<const Abs>(m.own_backlog) : regions.backlog;
      pod.last = m.last;
    } else if (m.regions_before > 0) {
      pod.backlog = m.own_backlog;
    }
    auto laid = lay_cell(*cell, px, py, disambiguator, pod, row_state.is_repetition, engine);
    if (!laid) return diag::fail(std::move(laid.error()));
    const auto& frames = laid->frames();

    // A cell that would start with an empty piece moves the row on.
    if (may_skip && breakable && frames.size() > m.regions_before &&
        shows_nothing(frames[m.regions_before]) &&
        std::any_of(frames.begin() + std::ptrdiff_t(m.regions_before) + 1, frames.end(),
                    [](const Frame& f) { return !shows_nothing(f); }))
      return AutoRowHeights{true, {}};

    std::vector<Abs> sizes;
    for (size_t i = m.regions_before; i < frames.size(); ++i) sizes.push_back(frames[i].height());
    // A cell spanning rows that ends with this one is resumed with it (see
    // `row_resumable`).
    bool ends_here = rows > 1 && py + rows - 1 == y && breakable && cell->breakable;
    bool long_row = frames.size() > m.regions_before + kRowPiecesReplayed + 1;
    // Only a long row of a grid with gutters asks, or one that cells
    // spanning rows end with (see `row_resumable`).
    if ((rows == 1 || ends_here) && (grid.has_gutter || !open_rowspans.empty()) && !notes && long_row)
      notes = std::any_of(frames.begin(), frames.end(), holds_footnote);

    if (rows > 1) {
      if (sizes.empty() || (sizes.size() == 1 && sizes[0] <= m.height_in_region)) continue;
      sizes[0] = lay::max(nan_zero(sizes[0] - m.height_in_region), Abs());
      size_t last_row = py + rows - 1;
      if (last_row != y && cell->breakable && y + kept <= last_row && grid.has_gutter) {
        pending.push_back({py, rows, std::move(sizes)});
        continue;
      }
      Abs covered;
      for (size_t r = y + 1; r <= last_row && r < grid.rows.size(); ++r) {
        if (const auto* rel = grid.rows[r].as_rel())
          covered = covered + resolve_rel_height(*rel, regions.full);
      }
      subtract_end_sizes(sizes, covered);
    }
    for (size_t i = 0; i < sizes.size(); ++i) {
      if (i < resolved.size()) {
        resolved[i] = lay::max(resolved[i], sizes[i]);
      } else {
        resolved.push_back(sizes[i]);
      }
    }
  }
  if (pending.empty()) return AutoRowHeights{false, std::move(resolved), notes};

  // Cells ending later whose spanned gutter rows may vanish at region
  // breaks: a simulation of the following rows decides how much this row
  // must grow.
  std::vector<Abs> simulated;
  std::optional<Abs> last_before;
  if (!resolved.empty()) last_before = resolved.back();
  size_t max_row = y;
  for (const Pending& p : pending) {
    size_t n = std::min(resolved.size(), p.sizes.size());
    for (size_t i = 0; i < n; ++i) resolved[i] = lay::max(resolved[i], p.sizes[i]);
    for (size_t j = 0; n + j < p.sizes.size(); ++j) {
      Abs v = p.sizes[n + j];
      if (j < simulated.size()) {
        simulated[j] = lay::max(simulated[j], v);
      } else {
        simulated.push_back(v);
      }
    }
    max_row = std::max(max_row, p.first_row + p.rows - 1);
  }
  if (simulated.empty() && (resolved.empty() || resolved.back() == *last_before))
    return AutoRowHeights{false, std::move(resolved), notes};
  if (!resolved.empty()) {
    simulated.insert(simulated.begin(), resolved.back());
    resolved.pop_back();
  }
  Regions sim_regions = regions;
  if (group) sim_regions.size.y = nan_zero(sim_regions.size.y - group->total_height);
  size_t d = disambiguator;
  auto advance = [&] {
    sim_regions.next();
    sim_regions.size.y = nan_zero(sim_regions.size.y - repeats);
    ++d;
  };
  for (size_t i = 0; i < resolved.size(); ++i) advance();
  if (last_before) sim_regions.size.y = nan_zero(sim_regions.size.y - *last_before);
  Abs max_growth = nan_zero(sum_of(simulated) - last_before.value_or(Abs()));
  Abs amount;
  bool stable = false;
  for (int attempt = 0; attempt < 5 && !stable; ++attempt) {
    RowspanSimulator sim{sim_regions,
                         d,
                         current.repeating_headers_height,
                         current.footer_reserve,
                         current.height_after_repeats,
                         current.may_progress_at_top,
                         Abs(),
                         Abs()};
    auto spanned = simulate_spanned_rows(sim, y, max_row, amount, max_growth, kept, engine);
    if (!spanned) return diag::fail(std::move(spanned.error()));
    if ((*spanned + amount).get() + kEpsilon >= max_growth.get()) {
      subtract_end_sizes(simulated, nan_zero(max_growth - amount));
      if (last_before) {
        if (simulated.empty()) {
          simulated.push_back(*last_before);
        } else {
          simulated[0] = lay::max(simulated[0], *last_before);
        }
      }
      stable = true;
      break;
    }
    Abs new_amount = nan_zero(max_growth - *spanned);
    Abs left = nan_zero(new_amount - amount);
    amount = new_amount;
    while (left.get() > 0 && left > sim_regions.size.y) {
      left = nan_zero(left - lay::max(sim_regions.size.y, Abs()));
      advance();
    }
    sim_regions.size.y = nan_zero(sim_regions.size.y - left);
  }
  if (!stable) {
    // As if every spanned gutter row were removed: a safe over-estimate.
    Abs compensation;
    for (size_t r = y + 1; r <= max_row && r < grid.rows.size(); ++r) {
      if (is_gutter(r)) continue;
      if (const auto* rel = grid.rows[r].as_rel())
        compensation = compensation + resolve_rel_height(*rel, regions.full);
    }
    subtract_end_sizes(simulated, compensation);
  }
  resolved.insert(resolved.end(), simulated.begin(), simulated.end());
  return AutoRowHeights{false, std::move(resolved), notes};
}

}  // namespace lanyx_layout::grid
