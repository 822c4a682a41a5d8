// Grid lines and cell fills, drawn into the finished frames beneath the
// cells once every region is laid out.
//
// Each boundary between tracks (and each outer border) is cut into straight
// segments wherever the stroke in force changes, wherever a cell spanning
// tracks crosses it, and at the edges of each region. On a shared edge an
// explicit line wins over a cell's own stroke, which wins over the grid's
// stroke as cells carry it. Thicker lines, then higher priorities, are
// drawn on top.
#include <algorithm>

#include "layouter.hpp"

namespace lanyx_layout::grid {

using lg::Line;
using lg::LinePosition;
using Stroke = lanyx_library::visualize::Stroke<Abs>;
using FoldedLine = std::optional<std::optional<Stroke>>;

namespace {

// The value decides drawing order and keeps runs apart in line_segments; it does not choose the
// stroke. That is settled earlier, by the order in which strokes are folded. The numbers must keep
// rising, since the sort compares them directly.
enum class StrokePriority : uint8_t { Default = 0, CellOverride = 1, Explicit = 2 };

// One straight run along a boundary. The offset counts from the start of the axis in track order,
// so a horizontal run still has to be mirrored for right-to-left grids, which collect does.
struct StrokeSegment {
  Stroke stroke;
  Abs offset, length;
  StrokePriority priority;
};

// What a boundary shows beside one track. An absent Answer means nothing is drawn there, and it
// ends the current run.
struct Answer {
  Stroke stroke;
  StrokePriority priority;
};

// Keeps thickness and priority next to the finished shape because lines are sorted after all of
// them are collected, both vertical and horizontal.
struct LineItem {
  Abs thickness;
  StrokePriority priority;
  Point pos;
  lay::FrameItem item;
};

// The list of lines at a track boundary, and the side of it lines must be
// placed on to count there.
size_t list_index(size_t t, size_t count, bool gutter) {
  // With gutter, content tracks have even indices and gutters odd ones, so two boundaries share a
  // list. For 3 columns, count is 5: boundaries 0 and 1 use list 0, 2 and 3 use list 1, 4 uses
  // list 2, and the outer border 5 gives 5 / 2 + 1 = 3.
  if (!gutter) return t;
  return t == count ? t / 2 + 1 : t / 2;
}
LinePosition expected_position(size_t t, size_t count, bool gutter) {
  // Tells apart the two boundaries sharing a list: an odd one lies between a content track and the
  // gutter after it, so only After lines count there. The outer border is odd too, but has a list
  // of its own and takes Before.
  return gutter && t % 2 == 1 && t != count ? LinePosition::After : LinePosition::Before;
}

// The pointers refer into the given lists, which must outlive the result. A boundary with no list
// yields no lines.
std::vector<const Line*> lines_at(const std::vector<std::vector<Line>>& all, size_t t, size_t count,
                                  bool gutter, LinePosition position) {
  std::vector<const Line*> out;
  size_t i = list_index(t, count, gutter);
  if (i >= all.size()) return out;
  for (const Line& l : all[i])
    if (l.position == position) out.push_back(&l);
  return out;
}

// One side's stroke folded over the other's: the prioritized side's set
// parts win.
std::optional<Stroke> fold_cells(const std::optional<Stroke>& prioritized,
                                 const std::optional<Stroke>& other) {
  if (prioritized && other) return lanyx_library::visualize::fold(*prioritized, *other);
  return prioritized ? prioritized : other;
}

// A FoldedLine has three states. Empty means no line covers the track, so the cell's stroke
// stands. Holding an empty stroke means a line removes the stroke, even one set by a cell. Holding
// a stroke means the line wins, with the cell filling in the parts it leaves unset.
std::optional<Answer> final_stroke(const FoldedLine& line, const std::optional<Stroke>& cell,
                                   StrokePriority priority) {
  std::optional<Stroke> out;
  if (line) {
    if (!*line) return std::nullopt;
    out = cell ? lanyx_library::visualize::fold(**line, *cell) : **line;
  } else {
    out = cell;
  }
  if (!out) return std::nullopt;
  return Answer{*out, priority};
}

StrokePriority priority_of(const FoldedLine& line, bool flag_a, bool flag_b) {
  if (line) return StrokePriority::Explicit;
  if (flag_a || flag_b) return StrokePriority::CellOverride;
  return StrokePriority::Default;
}

// Walks the tracks along one boundary, folds the candidate lines covering each, and lets the
// callback combine the result with the cells. Candidate order matters: later lines win over
// earlier ones. The callback runs for tracks without a line as well, since cells may bring their
// own stroke.
template <class F>
std::vector<StrokeSegment> line_segments(bool gutter,
                                         const std::vector<std::pair<size_t, Abs>>& tracks,
                                         const std::vector<const Line*>& candidates, F&& at) {
  std::vector<StrokeSegment> out;
  std::optional<StrokeSegment> current;
  size_t f = gutter ? 2 : 1;
  Abs offset;
  for (const auto& [t, size] : tracks) {
    FoldedLine folded;
    for (const Line* l : candidates) {
      if (f * l->start > t) continue;
      // The end is exclusive and counted in content tracks. With gutter, a line from 1 to 3 covers
      // tracks 2 to 4: it starts at 2 * 1 and stops before 2 * 3 - 1 = 5, so it takes in the
      // gutter between its tracks but not the one after them.
      if (l->end && t >= (gutter ? 2 * *l->end - 1 : *l->end)) continue;
      if (!folded) {
        folded = l->stroke;
      } else if (l->stroke) {
        folded = *folded ? lanyx_library::visualize::fold(*l->stroke, **folded) : *l->stroke;
      } else {
        // The typed empty value keeps the outer optional set, recording a removal. Assigning
        // nullopt would instead say that no line was here, and the cell's stroke would come back.
        folded = std::optional<Stroke>();
      }
    }
    std::optional<Answer> answer = at(t, folded);
    if (answer) {
      // Neighbouring tracks join into one run only if both look and priority agree. Tracks of 10,
      // 20 and 30 with strokes A, A, B give A at offset 0, length 30, and B at offset 30, length
      // 30.
      if (current && current->priority == answer->priority &&
          lanyx_library::visualize::same_rendering(current->stroke, answer->stroke)) {
        current->length = current->length + size;
      } else {
        if (current) out.push_back(*current);
        current = StrokeSegment{answer->stroke, offset, size, answer->priority};
      }
    } else if (current) {
      out.push_back(*current);
      current.reset();
    }
    // Advances even where nothing is drawn, so that a run after a gap starts at the right place.
    offset = offset + size;
  }
  if (current) out.push_back(*current);
  return out;
}

}  // namespace

// Handles the finished frames from `from` up to but excluding `to`. `complete` says that the last
// finished frame ends the grid, which decides how its bottom edge is treated. Each frame should be
// passed once, as every call puts another layer into it.
void GridLayouter::render_fills_strokes(size_t from, size_t to, bool complete) {
  const size_t ncols = grid.cols.size();
  const size_t nrows = grid.rows.size();
  const bool gutter = grid.has_gutter;
  auto owner = [&](size_t x, size_t y) -> std::optional<std::pair<size_t, size_t>> {
    if (x >= ncols || y >= nrows) return std::nullopt;
    return grid.effective_parent_cell_position(x, y);
  };
  auto owning_cell = [&](size_t x, size_t y) -> const Cell* {
    auto p = owner(x, y);
    return p ? grid.cell(p->first, p->second) : nullptr;
  };
  std::vector<std::pair<size_t, Abs>> column_tracks;
  for (size_t x = 0; x < ncols; ++x) column_tracks.emplace_back(x, column_widths[x]);

  for (size_t fi = from; fi < std::min(to, finished_frames.size()); ++fi) {
    const std::vector<RowPiece>& pieces = finished_row_pieces[fi];
    if (ncols == 0 || pieces.empty()) continue;
    const FinishedHeaderRowInfo* info =
        fi < finished_header_infos.size() ? &finished_header_infos[fi] : nullptr;
    bool in_last_region = complete && fi + 1 == finished_frames.size();
    std::vector<LineItem> lines;
    auto collect = [&](const StrokeSegment& seg, bool vertical, Abs fixed) {
      lanyx_library::visualize::FixedStroke stroke =
          lanyx_library::visualize::unwrap_or(seg.stroke, lanyx_library::visualize::FixedStroke{});
      // Each run is lengthened by half its thickness at both ends so that crossing lines fill
      // their corners. At thickness 2, a run at offset 10 with length 30 is drawn from 9 to 41.
      Abs t = stroke.thickness;
      Point pos;
      Point to;
      if (vertical) {
        pos = Point{fixed, seg.offset - t / 2.0};
        to = Point{Abs(), seg.length + t};
      } else {
        // Mirrors the whole run, so its length is subtracted too: in a width of 100, offset 10 and
        // length 30 start at 60. Vertical lines arrive with their position already mirrored.
        Abs x = right_to_left ? total_width - seg.offset - seg.length : seg.offset;
        pos = Point{x - t / 2.0, fixed};
        to = Point{seg.length + t, Abs()};
      }
      lanyx_library::visualize::Shape shape{lanyx_library::visualize::Geometry{to}, std::nullopt,
                                            lanyx_library::visualize::FillRule::NonZero, stroke};
      lines.push_back(LineItem{t, seg.priority, pos, lay::ShapeItem{std::move(shape), span}});
    };

    // Vertical lines, at every column boundary.
    std::vector<std::pair<size_t, Abs>> row_tracks;
    for (const RowPiece& p : pieces) row_tracks.emplace_back(p.y, p.height);
    Abs dx;
    for (size_t x = 0; x <= ncols; ++x) {
      Abs at = right_to_left ? total_width - dx : dx;
      auto candidates =
          lines_at(grid.vlines, x, ncols, gutter, expected_position(x, ncols, gutter));
      auto segs =
          line_segments(gutter, row_tracks, candidates,
                        [&](size_t y, const FoldedLine& folded) -> std::optional<Answer> {
                          if (x != 0 && x != ncols) {
                            auto p = owner(x, y);
                            // A cell spanning columns crosses the line.
                            if (p && p->first < x) return std::nullopt;
                          }
                          const Cell* left = x > 0 ? owning_cell(x - 1, y) : nullptr;
                          const Cell* right = x < ncols ? owning_cell(x, y) : nullptr;
                          std::optional<Stroke> ls = left ? left->stroke().right : std::nullopt;
                          std::optional<Stroke> rs = right ? right->stroke().left : std::nullopt;
                          bool lf = left && left->stroke_overridden.right;
                          bool rf = right && right->stroke_overridden.left;
                          StrokePriority prio = priority_of(folded, lf, rf);
                          // The cell in the later column wins unless only the earlier one
                          // overrides its stroke. The loser still supplies parts the winner leaves
                          // unset.
                          auto cell = lf && !rf ? fold_cells(ls, rs) : fold_cells(rs, ls);
                          return final_stroke(folded, cell, prio);
                        });
      for (const auto& seg : segs) collect(seg, true, at);
      if (x < ncols) dx = dx + column_widths[x];
    }

    // Horizontal lines, at the top of every row piece and below the last.
    std::optional<size_t> prev_y;
    Abs dy;
    for (size_t i = 0; i <= pieces.size(); ++i) {
      size_t y = i < pieces.size() ? pieces[i].y : nrows;
      LinePosition expected_prev =
          prev_y ? expected_position(*prev_y + 1, nrows, gutter) : LinePosition::Before;
      std::optional<size_t> header_end;
      if (info && prev_y && i == info->repeated_row_count) header_end = info->repeated_headers_end;
      std::vector<const Line*> candidates;
      // Where the rows on either side are not neighbours in the grid, lines just below the upper
      // row count as well. They go in first, so the lower row's own lines win.
      if (prev_y && *prev_y + 1 != y && (!header_end || *header_end != *prev_y + 1)) {
        auto prev = lines_at(grid.hlines, *prev_y + 1, nrows, gutter, expected_prev);
        candidates.insert(candidates.end(), prev.begin(), prev.end());
      }
      auto own = lines_at(grid.hlines, y, nrows, gutter, expected_position(y, nrows, gutter));
      candidates.insert(candidates.end(), own.begin(), own.end());
      // A region that starts past row 0 also gets the grid's top lines. Added after the row's own,
      // they win over them.
      if (!prev_y && y != 0) {
        auto top = lines_at(grid.hlines, 0, nrows, gutter, LinePosition::Before);
        candidates.insert(candidates.end(), top.begin(), top.end());
      }
      if (header_end && prev_y) {
        bool zero_gutter = false;
        if (const auto* r = grid.rows[*prev_y].as_rel())
          zero_gutter = r->rel.is_zero() && r->abs.abs.is_zero() && r->abs.em.is_zero();
        if (!gutter || zero_gutter) {
          auto head = lines_at(grid.hlines, *header_end, nrows, gutter,
                               expected_position(*header_end, nrows, gutter));
          candidates.insert(candidates.end(), head.begin(), head.end());
        }
      }
      auto segs = line_segments(
          gutter, column_tracks, candidates,
          [&](size_t x, const FoldedLine& folded) -> std::optional<Answer> {
            if (y != 0 && y != nrows) {
              auto p = owner(x, y);
              // A cell begun above hides the line only if an earlier row of it is in this region.
              // For a cell on rows 2 to 5 and a region starting at row 4, the line above row 4 is
              // kept, while the one above row 5 is dropped.
              if (p && p->second < y) {
                size_t first = y;
                for (const RowPiece& piece : pieces) {
                  if (piece.y >= p->second) {
                    first = piece.y;
                    break;
                  }
                }
                // A cell spanning rows crosses the line inside this region.
                if (first < y) return std::nullopt;
              }
            }
            bool top_border = !prev_y && y != 0;
            std::optional<Stroke> ts;
            bool tf = false;
            if (top_border) {
              if (const Cell* c = owning_cell(x, 0)) {
                ts = c->stroke().top;
                tf = c->stroke_overridden.top;
              }
            } else if (prev_y) {
              if (const Cell* c = owning_cell(x, *prev_y)) {
                ts = c->stroke().bottom;
                tf = c->stroke_overridden.bottom;
              }
            }
            // Where a region breaks off before the last row, its lower edge borrows the bottom
            // strokes of the grid's last row, just as a continued region's upper edge borrows the
            // top strokes of row 0.
            bool bottom_border = !in_last_region && y == nrows && (!prev_y || *prev_y + 1 != nrows);
            size_t row = bottom_border ? (nrows > 0 ? nrows - 1 : 0) : y;
            std::optional<Stroke> bs;
            bool bf = false;
            if (row < nrows) {
              if (const Cell* c = owning_cell(x, row)) {
                bs = bottom_border ? c->stroke().bottom : c->stroke().top;
                bf = bottom_border ? c->stroke_overridden.bottom : c->stroke_overridden.top;
              }
            }
            StrokePriority prio = priority_of(folded, tf, bf);
            bool top_from_header = header_end && prev_y && *prev_y < *header_end && y > *header_end;
            bool bottom_from_footer = has_repeated_footer() &&
                                      prev_y.value_or(0) + 1 < grid.footer->inner.start &&
                                      y >= grid.footer->inner.start;
            // The lower side wins by default, and at a region's bottom border or above a footer
            // that follows a gap in the rows. Otherwise the upper side wins at a region's top
            // border, below a header followed by a later row, or when it alone is overridden.
            bool top_wins = !bottom_border && !bottom_from_footer &&
                            (top_border || top_from_header || (tf && !bf));
            auto cell = top_wins ? fold_cells(ts, bs) : fold_cells(bs, ts);
            return final_stroke(folded, cell, prio);
          });
      for (const auto& seg : segs) collect(seg, false, dy);
      prev_y = y;
      if (i < pieces.size()) dy = dy + pieces[i].height;
    }

    // The sort must be stable: among lines equal in both keys, horizontal ones stay after vertical
    // ones and so lie on top.
    std::stable_sort(lines.begin(), lines.end(), [](const LineItem& a, const LineItem& b) {
      if (a.thickness != b.thickness) return a.thickness < b.thickness;
      return a.priority < b.priority;
    });

    // Fills, once per cell and region, at the cell's first row present.
    Frame& frame = finished_frames[fi];
    Frame under = Frame::soft(frame.size());
    Abs fx;
    for (size_t x = 0; x < ncols; ++x) {
      Abs fy;
      for (const RowPiece& piece : pieces) {
        auto p = owner(x, piece.y);
        const Cell* cell = p && p->first == x ? grid.cell(p->first, p->second) : nullptr;
        if (cell && p->second != piece.y) {
          const RowPiece* first = nullptr;
          for (const RowPiece& q : pieces) {
            if (q.y >= p->second) {
              first = &q;
              break;
            }
          }
          // A cell whose first row is elsewhere is filled from the first piece at or past that
          // row, and its later pieces are skipped so that the fill is not painted twice.
          if (first != &piece) cell = nullptr;
        }
        if (cell && cell->fill) {
          Abs width;
          size_t cols = effective_span(cell->colspan);
          for (size_t c = x; c < std::min(x + cols, ncols); ++c) width = width + column_widths[c];
          size_t rows = effective_span(cell->rowspan);
          Abs height = piece.height;
          if (rows > 1) {
            // Only the cell's rows present in this region add up, so a cell broken across regions
            // gets a fill of fitting height in each.
            height = Abs();
            for (const RowPiece& q : pieces) {
              if (q.y >= p->second && q.y < p->second + rows) height = height + q.height;
            }
          }
          Point pos{right_to_left ? total_width - fx - width : fx, fy};
          lanyx_library::visualize::Shape shape{
              lanyx_library::visualize::Geometry{Size(width, height)}, cell->fill,
              lanyx_library::visualize::FillRule::NonZero, std::nullopt};
          under.push(pos, lay::ShapeItem{std::move(shape), span});
        }
        fy = fy + piece.height;
      }
      fx = fx + column_widths[x];
    }
    for (LineItem& l : lines) under.push(l.pos, std::move(l.item));
    // Index 0 puts the layer below everything already in the frame. Fills were pushed before
    // lines, so strokes stay visible over them.
    frame.inline_frame(0, Point(), std::move(under));
  }
}

}  // namespace lanyx_layout::grid
