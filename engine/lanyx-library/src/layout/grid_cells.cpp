// The cell grid: track expansion, the lookups in track coordinates, hashing
// and debug text.
#include "lanyx_library/layout/grid_cells.hpp"

#include <utility>

#include "lanyx_library/foundations/context_elem.hpp"
#include "lanyx_library/foundations/element.hpp"
#include "lanyx_library/foundations/recipe.hpp"
#include "lanyx_library/foundations/sequence.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/layout/grid.hpp"
#include "lanyx_library/layout/measure.hpp"
#include "lanyx_library/model/bibliography.hpp"
#include "lanyx_library/model/table.hpp"

#include "lanyx_utils/panic.hpp"

namespace lanyx_library::layout::grid {

namespace {

// The i-th sizing, else the last one, else `fallback`.
Sizing nth_or_last(const TrackSizings& t, size_t i, Sizing fallback) {
  // The empty check has to come first: size() - 1 would wrap around on an empty list.
  if (t.empty()) return fallback;
  return i < t.size() ? t[i] : t[t.size() - 1];
}

// Lays out n tracks with a gutter track after each but the last, so content tracks sit at even
// indices and gutter tracks at odd ones. With n = 3 and gutter that makes 5 tracks. slot_of and
// owner rely on this parity.
std::vector<Sizing> expand(size_t n, const TrackSizings& sizings, const TrackSizings& gutter,
                           bool has_gutter, bool repeat_last) {
  std::vector<Sizing> out;
  // With n at zero, 2 * n - 1 below would wrap to a huge size for the reserve.
  if (n == 0) return out;
  out.reserve(has_gutter ? 2 * n - 1 : n);
  // Stands in where an axis was given no gutter of its own but the other axis was: both axes are
  // interleaved then, so that one parity rule serves x and y.
  const Sizing missing_gutter = Sizing::rel(Rel<Length>{});
  for (size_t i = 0; i < n; ++i) {
    // Rows repeat their last sizing, columns fall back to auto: sizings {a, b} over four tracks
    // give a, b, b, b for rows and a, b, auto, auto for columns.
    if (repeat_last) {
      out.push_back(nth_or_last(sizings, i, Sizing::auto_()));
    } else {
      out.push_back(i < sizings.size() ? sizings[i] : Sizing::auto_());
    }
    if (has_gutter && i + 1 < n) out.push_back(nth_or_last(gutter, i, missing_gutter));
  }
  return out;
}

std::string debug_stroke(const std::optional<ResolvedStroke>& s) {
  return s ? "Some(" + visualize::debug(visualize::unresolve(*s)) + ")" : "None";
}

// Whether the element lays out a grid or table, or may: a bibliography
// lays out its entries in one where they have labels, and what a context or
// layout call shows is known only when it is laid out.
bool grid_like(const foundations::ContentVtable* elem) {
  // Elements are told apart by the address of their vtable, not by name.
  return elem == &GridElem::VTABLE || elem == &model::TableElem::VTABLE ||
         elem == &model::bibliography::BibliographyElem::VTABLE || elem == &foundations::ContextElem::VTABLE ||
         elem == &LayoutElem::VTABLE;
}

// Part of a recursion: a recipe's replacement content goes through may_show_grid, which looks at
// the rules of styled elements inside it and so comes back here.
bool recipe_may_show_grid(const foundations::Recipe& recipe) {
  using Kind = foundations::Transformation::Kind;
  const foundations::Transformation& t = recipe.transform();
  switch (t.kind()) {
    case Kind::Style:
      return false;
    case Kind::Content:
      // The replacement may itself be the grid, so its root counts too.
      return may_show_grid(t.the_content(), true);
    case Kind::Func:
      // An element's function wraps what it matches in that element; any
      // other function may return anything.
      return t.the_func().kind() != foundations::Func::Kind::Element || grid_like(t.the_func().element_info());
  }
  return true;
}

}  // namespace

bool rules_may_show_grid(const StyleChain& chain) {
  bool found = false;
  chain.for_each_entry([&](const foundations::Style& style) {
    const foundations::Recipe* recipe = style.recipe();
    // Each entry overwrites the result, so the walk has to end at the first hit; a later harmless
    // entry would otherwise reset it to false.
    found = recipe && recipe_may_show_grid(*recipe);
    return !found;
  });
  return found;
}

// With `itself` false the first element visited is passed over and only what lies below it counts,
// which is how new_internal asks about a cell's body.
bool may_show_grid(const Content& content, bool itself) {
  // The walk stops at the first grid it meets, before going into it: over
  // nested grids each element is visited once.
  bool top = !itself;
  return foundations::content::traverse(content, [&](const Content& c) -> std::optional<Content> {
    if (std::exchange(top, false)) return std::nullopt;
    bool grid = grid_like(&c.elem().vtable());
    // Show rules carried by a styled element can turn plain content below it into a grid, so the
    // rules count even where no grid element is present yet.
    if (!grid && c.is<foundations::StyledElem>())
      grid = rules_may_show_grid(StyleChain(c.payload<foundations::StyledElem>().styles));
    if (!grid) return std::nullopt;
    return c;
  }).has_value();
}

CellGrid CellGrid::new_internal(const TrackSizings& col_tracks, const TrackSizings& row_tracks,
                                const TrackSizings& col_gutter, const TrackSizings& row_gutter,
                                std::vector<std::vector<Line>> vlines,
                                std::vector<std::vector<Line>> hlines,
                                std::vector<Repeatable<Header>> headers,
                                std::optional<Repeatable<Footer>> footer,
                                std::vector<Entry> entries) {
  CellGrid g;
  // One flag covers both axes: gutter on either one interleaves both.
  g.has_gutter = !col_gutter.empty() || !row_gutter.empty();
  // At least one column, which also keeps the division below from dividing by zero.
  size_t c = col_tracks.empty() ? 1 : col_tracks.size();
  // Rounds up, so a last row that is not full still gets a track: 7 entries in 3 columns give (7 +
  // 2) / 3 = 3 rows.
  size_t r = (entries.size() + c - 1) / c;
  // Extra row sizings add rows that have no entries; slot_of answers none for positions in them.
  if (row_tracks.size() > r) r = row_tracks.size();
  g.cols = expand(c, col_tracks, col_gutter, g.has_gutter, false);
  g.rows = expand(r, row_tracks, row_gutter, g.has_gutter, true);
  g.entries = std::move(entries);
  // The content walk is made only for grids with gutter; without it holds_grid keeps the value the
  // cell came with.
  if (g.has_gutter) {
    for (Entry& e : g.entries) {
      if (Cell* cell = std::get_if<Cell>(&e)) cell->holds_grid = may_show_grid(cell->body, false);
    }
  }
  g.vlines = std::move(vlines);
  g.hlines = std::move(hlines);
  g.headers = std::move(headers);
  g.footer = std::move(footer);
  return g;
}

namespace {

size_t real_columns(const CellGrid& g) {
  // Undoes the interleaving of expand: 5 tracks are 5 / 2 + 1 = 3 columns.
  return g.has_gutter ? g.cols.size() / 2 + 1 : g.cols.size();
}

void check_bounds(const CellGrid& g, size_t x, size_t y) {
  if (x >= g.cols.size() || y >= g.rows.size()) {
    lanyx_utils::panic("cell grid lookup at (" + std::to_string(x) + ", " + std::to_string(y) +
                       ") outside the tracks");
  }
}

// The slot of track coordinates, or none for gutter tracks and positions
// beyond the entries.
std::optional<size_t> slot_of(const CellGrid& g, size_t x, size_t y) {
  size_t index;
  if (g.has_gutter) {
    if (x % 2 || y % 2) return std::nullopt;
    // Entries are stored row by row without gutter. With 3 real columns, track position (4, 2) is
    // slot 1 * 3 + 2 = 5.
    index = (y / 2) * real_columns(g) + x / 2;
  } else {
    index = y * g.cols.size() + x;
  }
  // The last row may be short, and trailing rows may have no entries at all.
  if (index >= g.entries.size()) return std::nullopt;
  return index;
}

// The origin in track coordinates of the cell owning `slot`.
std::pair<size_t, size_t> owner(const CellGrid& g, size_t slot, size_t x, size_t y) {
  const auto* m = std::get_if<Merged>(&g.entries[slot]);
  if (!m) return {x, y};
  size_t c = real_columns(g);
  // The parent is a slot index, so it is split by real columns and then scaled back to tracks:
  // parent 4 in 3 columns is column 1, row 1, or track (2, 2) with gutter. The link is followed
  // once, so it must name the origin cell and not another merged slot.
  size_t px = m->parent % c, py = m->parent / c;
  if (g.has_gutter) return {2 * px, 2 * py};
  return {px, py};
}

}  // namespace

// Null for a gutter track, a position past the entries, or a merged slot; use parent_cell_position
// to reach the cell covering a merged slot. The pointer refers into entries and lasts only as long
// as they stay unchanged.
const Cell* CellGrid::cell(size_t x, size_t y) const {
  check_bounds(*this, x, y);
  auto slot = slot_of(*this, x, y);
  if (!slot) return nullptr;
  return std::get_if<Cell>(&entries[*slot]);
}

std::optional<std::pair<size_t, size_t>> CellGrid::parent_cell_position(size_t x, size_t y) const {
  check_bounds(*this, x, y);
  auto slot = slot_of(*this, x, y);
  if (!slot) return std::nullopt;
  return owner(*this, *slot, x, y);
}

std::optional<std::pair<size_t, size_t>> CellGrid::effective_parent_cell_position(size_t x,
                                                                                  size_t y) const {
  if (!has_gutter) return parent_cell_position(x, y);
  // A gutter track is looked up through the content track after it. That one exists for a valid
  // position, since expand never ends an axis with gutter.
  size_t ex = x + x % 2, ey = y + y % 2;
  check_bounds(*this, ex, ey);
  auto slot = slot_of(*this, ex, ey);
  if (!slot) return std::nullopt;
  auto [px, py] = owner(*this, *slot, ex, ey);
  // The gutter belongs to the cell only if the cell starts at or before it. At x = 1 the lookup
  // uses column track 2: a cell spanning from track 0 covers the gutter, while one starting at
  // track 2 does not, and the answer is none.
  if (x >= px && y >= py) return std::pair{px, py};
  return std::nullopt;
}

// Counts and presence markers go in ahead of the variable parts, so that neighbouring lists or
// absent values cannot blend into the same byte stream. A field added to the grid that affects its
// identity has to be fed here as well. holds_grid is not fed.
void CellGrid::hash_into(lanyx_utils::hash::DynSink& h) const {
  using lanyx_utils::hash::feed;
  auto stroke = [&](const std::optional<ResolvedStroke>& s) {
    h.write_discriminant(s ? 1 : 0);
    if (s) feed(h, visualize::unresolve(*s));
  };
  h.write_usize(entries.size());
  for (const Entry& e : entries) {
    h.write_discriminant(e.index());
    if (const auto* m = std::get_if<Merged>(&e)) {
      h.write_usize(m->parent);
      continue;
    }
    const Cell& c = std::get<Cell>(e);
    c.body.hash_into(h);
    h.write_discriminant(c.fill ? 1 : 0);
    if (c.fill) c.fill->hash_into(h);
    h.write_usize(c.colspan);
    h.write_usize(c.rowspan);
    // Goes through the accessor, so a cell without stored strokes feeds four absent sides like any
    // other.
    const auto& sides = c.stroke();
    for (const auto* s : {&sides.left, &sides.top, &sides.right, &sides.bottom})
      stroke(*s);
    for (bool b : {c.stroke_overridden.left, c.stroke_overridden.top, c.stroke_overridden.right,
                   c.stroke_overridden.bottom}) {
      h.write_u8(b);
    }
    h.write_u8(c.breakable);
  }
  for (const auto* tracks : {&cols, &rows}) {
    h.write_usize(tracks->size());
    for (const Sizing& s : *tracks) s.hash_into(h);
  }
  for (const auto* lines : {&vlines, &hlines}) {
    h.write_usize(lines->size());
    for (const auto& list : *lines) {
      h.write_usize(list.size());
      for (const Line& l : list) {
        h.write_usize(l.index);
        h.write_usize(l.start);
        h.write_discriminant(l.end ? 1 : 0);
        if (l.end) h.write_usize(*l.end);
        stroke(l.stroke);
        h.write_discriminant(uint64_t(l.position));
      }
    }
  }
  h.write_usize(headers.size());
  for (const auto& r : headers) {
    h.write_usize(r.inner.start);
    h.write_usize(r.inner.end);
    h.write_u32(r.inner.level);
    h.write_u8(r.inner.short_lived);
    h.write_u8(r.repeated);
  }
  h.write_discriminant(footer ? 1 : 0);
  if (footer) {
    h.write_usize(footer->inner.start);
    h.write_usize(footer->inner.end);
    h.write_u32(footer->inner.level);
    h.write_u8(footer->repeated);
  }
  h.write_u8(has_gutter);
}

// A summary, not a full dump: cell bodies and lines are left out and headers appear only as a
// count, so grids that differ can print the same text.
std::string CellGrid::debug() const {
  std::string out = "CellGrid { entries: [";
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i) out += ", ";
    if (const auto* m = std::get_if<Merged>(&entries[i])) {
      out += "Merged { parent: " + std::to_string(m->parent) + " }";
      continue;
    }
    const Cell& c = std::get<Cell>(entries[i]);
    out += "Cell { colspan: " + std::to_string(c.colspan) +
           ", rowspan: " + std::to_string(c.rowspan) + ", fill: " +
           (c.fill ? "Some(" + visualize::debug_text(*c.fill) + ")" : std::string("None")) +
           ", stroke: " + debug_sides(c.stroke(), debug_stroke) +
           ", breakable: " + (c.breakable ? "true" : "false") + " }";
  }
  out += "], cols: [";
  for (size_t i = 0; i < cols.size(); ++i) out += (i ? ", " : "") + debug_text(cols[i]);
  out += "], rows: [";
  for (size_t i = 0; i < rows.size(); ++i) out += (i ? ", " : "") + debug_text(rows[i]);
  out += "], headers: " + std::to_string(headers.size()) +
         ", footer: " + (footer ? "Some" : "None") +
         ", has_gutter: " + (has_gutter ? "true" : "false") + " }";
  return out;
}

const Sides<std::optional<ResolvedStroke>>& Cell::stroke() const {
  // Shared by cells that store no strokes, so the accessor can return a reference in either case.
  static const Sides<std::optional<ResolvedStroke>> kNone;
  return stroke_ ? *stroke_ : kNone;
}

void Cell::set_stroke(Sides<std::optional<ResolvedStroke>> sides) {
  // Strokes are stored only if at least one side is set; otherwise earlier ones are dropped and
  // stroke() falls back to the shared empty sides.
  if (sides.left || sides.top || sides.right || sides.bottom)
    stroke_ = std::move(sides);
  else
    stroke_.reset();
}

}  // namespace lanyx_library::layout::grid

namespace lanyx_library::layout {

void hash_shared_grid(const SharedCellGrid& g, lanyx_utils::hash::DynSink& h) {
  // The marker keeps an absent grid distinct from a present one, and a null handle is never
  // dereferenced.
  h.write_discriminant(g ? 1 : 0);
  if (g) g->hash_into(h);
}

std::string debug_shared_grid(const SharedCellGrid& g) {
  return g ? "Some(" + g->debug() + ")" : "None";
}

}  // namespace lanyx_library::layout
