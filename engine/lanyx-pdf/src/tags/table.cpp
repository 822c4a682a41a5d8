// Tables: cells placed in a matrix while drawing, then arranged into rows
// under header, body and footer sections, with header references, spans,
// borders and backgrounds.

#include "lanyx_library/model/table.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "cell_position.hpp"
#include "tags.hpp"

namespace lanyx_pdf::tags {

namespace model = lanyx_library::model;
namespace grid = lanyx_library::layout::grid;
using Kind = lanyx_library::pdf::TableCellKind::Kind;
using lanyx_library::pdf::TableHeaderScope;

// Table 0, column 2, row 3 gives "1x2y3". Header cells use this as their ID and other cells refer
// to it, so both must be built here to match.
std::string table_cell_id(uint32_t table, uint64_t x, uint64_t y) {
  return std::to_string(uint64_t(table) + 1) + "x" + std::to_string(x) + "y" + std::to_string(y);
}

namespace {

using Border = TableCellData::Border;

// A cell grid stroke with its unset parts taken from the default stroke
// (1 pt, black, solid).
Border border_of(const std::optional<grid::ResolvedStroke>& s, bool overridden) {
  Border b;
  // An absent stroke keeps priority 0 whether or not it was overridden, since the priority is set
  // only further down.
  if (!s) return b;
  b.present = true;
  b.thickness = s->thickness.is_custom() ? static_cast<float>(s->thickness.custom_value().to_pt()) : 1.f;
  if (!std::isfinite(b.thickness)) b.thickness = 0;
  if (s->paint.is_custom())
    b.color = solid_rgb(s->paint.custom_value());
  else
    b.color = Rgb{0, 0, 0};
  b.dashed = s->dash.is_custom() && s->dash.custom_value().has_value();
  b.priority = overridden ? 1 : 0;
  return b;
}

// Leaves the priority out, because it decides between two different strokes and does not change
// how one looks.
bool same_border(const Border& a, const Border& b) {
  return a.present == b.present && a.thickness == b.thickness && a.color == b.color && a.dashed == b.dashed;
}

}  // namespace

// Prepares the matrix before any cell is known: one Missing entry per position, row by row, so
// that position (x, y) is at y * cols + x. Without a resolved grid everything stays empty, and
// complete_table then lists the cells without rows.
TableCtx table_new(uint32_t group, uint32_t id, const fnd::Content& table) {
  TableCtx t;
  t.group = group;
  t.id = id;
  t.elem = table;
  const auto& cells = table.payload<model::TableElem>().grid;
  if (!cells) return t;
  // With gutters, the tracks alternate between content and gutter, so 5 tracks hold 5 / 2 + 1 = 3
  // real ones.
  auto real = [&](size_t n) -> uint64_t { return n == 0 ? 0 : cells->has_gutter ? n / 2 + 1 : n; };
  t.cols = real(cells->cols.size());
  uint64_t rows = real(cells->rows.size());
  t.rows.resize(static_cast<size_t>(rows));
  for (size_t h = 0; h < cells->headers.size(); ++h) {
    const auto& hd = cells->headers[h].inner;
    // The index `h` is kept so that complete_table can tell whether two header cells of equal
    // level belong to the same header.
    for (size_t r = hd.start; r < hd.end && r < rows; ++r) t.rows[r] = {Kind::Header, hd.level, h};
  }
  if (cells->footer) {
    const auto& ft = cells->footer->inner;
    for (size_t r = ft.start; r < ft.end && r < rows; ++r) t.rows[r] = {Kind::Footer, 1, kNone};
  }
  t.entries.resize(static_cast<size_t>(t.cols * rows));
  return t;
}

// Called once for each finished cell. Everything that depends on neighbours, such as shared
// borders, references and the final tag, has to wait for complete_table.
void table_insert(TableCtx& t, const fnd::Content& cell, uint32_t tag, uint32_t group) {
  const auto& c = cell.payload<model::TableCell>();
  CellPosition p = cell_position(c);
  TableCellData d;
  d.tag = tag;
  // A kind set on the cell itself wins over the kind of its row. Otherwise cells in header rows
  // become headers of their column.
  if (const auto& k = c.kind.local(); k && k->is_custom()) {
    d.kind = k->custom_value();
  } else if (p.y && *p.y < t.rows.size()) {
    const auto& row = t.rows[static_cast<size_t>(*p.y)];
    if (row.kind == Kind::Header)
      d.kind = lanyx_library::pdf::TableCellKind::header(row.level, TableHeaderScope::Column);
    else if (row.kind == Kind::Footer)
      d.kind = lanyx_library::pdf::TableCellKind::footer();
  }
  const auto& cells = t.elem.payload<model::TableElem>().grid;
  if (cells && p.x && p.y) {
    size_t tx = static_cast<size_t>(*p.x), ty = static_cast<size_t>(*p.y);
    // Converts real positions to track positions: with gutters, real column 1 is track 2, as track
    // 1 is the gutter between.
    if (cells->has_gutter) tx *= 2, ty *= 2;
    if (tx < cells->cols.size() && ty < cells->rows.size()) {
      if (const grid::Cell* gc = cells->cell(tx, ty)) {
        // The order top, right, bottom, left is relied on by the fixed indices 0 to 3 in
        // complete_table.
        d.borders = {border_of(gc->stroke().top, gc->stroke_overridden.top),
                     border_of(gc->stroke().right, gc->stroke_overridden.right),
                     border_of(gc->stroke().bottom, gc->stroke_overridden.bottom),
                     border_of(gc->stroke().left, gc->stroke_overridden.left)};
        if (gc->fill) d.fill = solid_rgb(*gc->fill);
      }
    }
  }
  // A cell that finds no place is kept by its group alone; its data is not stored. One such cell
  // is enough to make complete_table give up the row structure.
  if (!place_cell(t.entries, t.cols, p, group, std::move(d))) t.unplaced.push_back(group);
}

// Called during resolution, after complete_table has filled the border summary. The two border
// attributes are missing if no side of any cell had a stroke.
w::Tag table_tag(const TableCtx& t) {
  w::Tag tag;
  tag.kind = w::TagKind::Table;
  const auto& summary = t.elem.payload<model::TableElem>().summary.local();
  if (summary) tag.attrs.push_back(w::attr_text("Table", "Summary", summary->view()));
  if (t.border_thickness) {
    tag.attrs.push_back(w::attr_number("Layout", "BorderThickness", *t.border_thickness));
  }
  if (t.border_color) tag.attrs.push_back(w::attr_raw("Layout", "BorderColor", rgb_syntax(*t.border_color)));
  return tag;
}

// Turns the matrix into structure in a fixed order: shared borders are settled first, since the
// summary counts them, and the summary comes before the cell tags, which record only departures
// from it. The rows come last and move the cells under their new parents.
void complete_table(Ctx& ctx, Groups& groups, uint32_t id) {
  TableCtx& t = ctx.tables[id];
  using E = GridEntry<TableCellData>;
  bool complete = t.unplaced.empty() && !t.entries.empty();
  for (const auto& e : t.entries) complete = complete && e.kind != E::Kind::Missing;
  // Rows cannot be built from a matrix with gaps. The cells then become direct children of the
  // table, the placed ones in matrix order and the others in closing order, so no content is lost.
  if (!complete) {
    for (const auto& e : t.entries) {
      if (e.kind == E::Kind::Cell) groups.push_group(t.group, e.group);
    }
    groups.push_groups(t.group, t.unplaced);
    return;
  }
  // The check above guarantees at least one entry, so `cols` is not zero here.
  uint64_t cols = t.cols, rows = t.entries.size() / cols;
  // Maps a position covered by a span to the cell that covers it. Comparing the addresses of two
  // results tells whether two positions belong to one cell.
  auto owner = [&](uint64_t x, uint64_t y) -> E& {
    E& e = t.entries[static_cast<size_t>(y * cols + x)];
    return e.kind == E::Kind::Spanned ? t.entries[e.spanned_by] : e;
  };

  // Neighbours that disagree on their shared border both take the stroke of
  // higher priority; on equal priority the later cell's (below, right).
  for (uint64_t y = 0; y < rows; ++y) {
    for (uint64_t x = 0; x < cols; ++x) {
      E& a = owner(x, y);
      if (x + 1 < cols) {
        E& b = owner(x + 1, y);
        // Inside a spanning cell there is no border to settle.
        if (&a != &b) {
          Border& ra = a.data.borders[1];
          Border& lb = b.data.borders[3];
          // If the left cell has an overridden 2 pt stroke (priority 1) and the right one a plain
          // 1 pt stroke (priority 0), both end up with 2 pt. With equal priorities the left side
          // takes the right cell's stroke, even if that is absent.
          if (!same_border(ra, lb)) (ra.priority > lb.priority ? lb : ra) = ra.priority > lb.priority ? ra : lb;
        }
      }
      if (y + 1 < rows) {
        E& b = owner(x, y + 1);
        if (&a != &b) {
          Border& ba = a.data.borders[2];
          Border& tb = b.data.borders[0];
          if (!same_border(ba, tb)) (ba.priority > tb.priority ? tb : ba) = ba.priority > tb.priority ? ba : tb;
        }
      }
    }
  }
  // The table-wide summary: the most frequent stroke among the sides; the
  // first met wins a tie.
  {
    std::vector<std::pair<Border, size_t>> counts;
    for (const auto& e : t.entries) {
      // Spanned positions are skipped, so a spanning cell counts its four sides once.
      if (e.kind != E::Kind::Cell) continue;
      for (const auto& b : e.data.borders) {
        if (!b.present) continue;
        auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return same_border(c.first, b); });
        if (it == counts.end())
          counts.emplace_back(b, 1);
        else
          ++it->second;
      }
    }
    const std::pair<Border, size_t>* best = nullptr;
    for (const auto& c : counts) {
      // The strict comparison keeps the earlier stroke on a tie, as `counts` is in the order of
      // first appearance.
      if (!best || c.second > best->second) best = &c;
    }
    if (best) {
      t.border_thickness = best->first.thickness;
      t.border_color = best->first.color;
    }
  }

  // Header references: along each column, then along each row.
  std::map<size_t, std::vector<std::string>> headers;  // entry index -> referenced IDs
  auto index_of = [&](const E& e) { return static_cast<size_t>(&e - t.entries.data()); };
  // Walks each column or row and keeps the headers in force on a stack, with the deepest level on
  // top. A cell below a level 1 and a level 2 header of its column refers to the level 2 header
  // first, then to the level 1 header.
  auto pass = [&](bool columns) {
    uint64_t outer_n = columns ? cols : rows, inner_n = columns ? rows : cols;
    TableHeaderScope along = columns ? TableHeaderScope::Column : TableHeaderScope::Row;
    for (uint64_t o = 0; o < outer_n; ++o) {
      struct HeaderCells {
        uint32_t level;
        std::vector<std::string> ids;
        size_t range;
      };
      std::vector<HeaderCells> stack;
      const E* last = nullptr;
      for (uint64_t i = 0; i < inner_n; ++i) {
        const E& c = columns ? owner(o, i) : owner(i, o);
        // A cell that spans several positions along this line is met repeatedly but handled once.
        if (&c == last) continue;
        last = &c;
        const auto& k = c.data.kind;
        // A header whose scope points the other way does not open here. It is treated like a data
        // cell and collects references to the headers before it.
        bool opens = k.kind == Kind::Header && (k.scope == TableHeaderScope::Both || k.scope == along);
        if (opens) {
          size_t range = c.y < t.rows.size() ? t.rows[static_cast<size_t>(c.y)].header : kNone;
          while (!stack.empty() && stack.back().level > k.level) stack.pop_back();
          std::string cid = table_cell_id(t.id, c.x, c.y);
          if (!stack.empty() && stack.back().level == k.level && stack.back().range == range)
            stack.back().ids.push_back(cid);
          else
            stack.push_back({k.level, {cid}, range});
          continue;
        }
        // Creates the list even if it stays empty, which is why the tags below also test for
        // emptiness.
        auto& mine = headers[index_of(c)];
        for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
          for (const auto& ref : it->ids) {
            // A cell that spans several lines is visited in each of them, and a header of scope
            // Both is met in both passes, so duplicates must be dropped.
            if (std::find(mine.begin(), mine.end(), ref) == mine.end()) mine.push_back(ref);
          }
        }
      }
    }
  };
  pass(true);
  pass(false);

  // Cell tags.
  for (size_t i = 0; i < t.entries.size(); ++i) {
    const E& c = t.entries[i];
    if (c.kind != E::Kind::Cell) continue;
    w::Tag& tag = groups.tags.at(c.data.tag);
    // Replaces whatever was stored when the cell was registered. The group keeps its index, and
    // resolution later takes the tag from the same place.
    tag = w::Tag{};
    if (c.data.kind.kind == Kind::Header) {
      tag.kind = w::TagKind::TH;
      const char* scope = c.data.kind.scope == TableHeaderScope::Both     ? "Both"
                          : c.data.kind.scope == TableHeaderScope::Column ? "Column"
                                                                          : "Row";
      tag.attrs.push_back(w::attr_name("Table", "Scope", scope));
      tag.id = table_cell_id(t.id, c.x, c.y);
    } else {
      tag.kind = w::TagKind::TD;
    }
    if (auto it = headers.find(i); it != headers.end() && !it->second.empty()) {
      // Builds an array of strings such as "[(1x0y1) (1x0y0)]".
      std::string list = "[";
      for (const auto& r : it->second) {
        if (list.size() > 1) list += " ";
        list += "(" + r + ")";
      }
      tag.attrs.push_back(w::attr_raw("Table", "Headers", list + "]"));
    }
    if (c.rowspan != 1) tag.attrs.push_back(w::attr_number("Table", "RowSpan", static_cast<double>(c.rowspan)));
    if (c.colspan != 1) tag.attrs.push_back(w::attr_number("Table", "ColSpan", static_cast<double>(c.colspan)));
    // Borders only where a side departs from the table's summary.
    const auto& b = c.data.borders;
    bool any = false, differs = false;
    for (const auto& s : b) {
      any = any || s.present;
      // An absent side also counts as a departure. A cell without any stroke still gets no
      // attributes, because `any` stays false.
      differs = differs || !s.present || s.thickness != t.border_thickness || s.color != t.border_color;
    }
    if (any && differs) {
      // Top, right, bottom, left as PDF lists them: before, after, start, end.
      const int order[4] = {0, 2, 3, 1};
      // All four sides are written as soon as one departs. A single solid top border of 1 pt gives
      // the style "[/Solid /None /None /None ]" and the thickness "[1.000000 0 0 0 ]".
      std::string style = "[", thick = "[", color = "[";
      for (int k : order) {
        const auto& s = b[static_cast<size_t>(k)];
        style += s.present ? (s.dashed ? "/Dashed " : "/Solid ") : "/None ";
        thick += (s.present ? std::to_string(s.thickness) : std::string("0")) + " ";
        color += rgb_syntax(s.color.value_or(Rgb{0, 0, 0})) + " ";
      }
      tag.attrs.push_back(w::attr_raw("Layout", "BorderStyle", style + "]"));
      tag.attrs.push_back(w::attr_raw("Layout", "BorderThickness", thick + "]"));
      tag.attrs.push_back(w::attr_raw("Layout", "BorderColor", color + "]"));
    }
    if (c.data.fill) tag.attrs.push_back(w::attr_raw("Layout", "BackgroundColor", rgb_syntax(*c.data.fill)));
  }

  // Rows by the kind of their first cell; header, body and footer rows
  // are grouped only when the table has both kinds.
  std::vector<Kind> row_kind(static_cast<size_t>(rows));
  bool special = false, data = false;
  for (uint64_t y = 0; y < rows; ++y) {
    // Going through owner() lets a first cell that spans several rows give its kind to all of
    // them.
    row_kind[y] = owner(0, y).data.kind.kind;
    (row_kind[y] == Kind::Data ? data : special) = true;
  }
  bool grouped = special && data;
  uint32_t section = kNone;
  Kind opened = Kind::Data;
  for (uint64_t y = 0; y < rows; ++y) {
    Kind k = row_kind[y];
    if (grouped) {
      // Consecutive rows of one kind share a section: header, data, data, footer gives THead with
      // one row, TBody with two and TFoot with one.
      bool same = section != kNone && k == opened;
      if (!same) {
        w::TagKind sk = w::TagKind::TBody;
        if (k == Kind::Footer) {
          sk = w::TagKind::TFoot;
        } else if (k == Kind::Header) {
          // A header row after a body or footer opens a new body.
          sk = section == kNone ? w::TagKind::THead : w::TagKind::TBody;
        }
        section = groups.push_tag(t.group, sk);
        opened = k;
      }
    }
    // Without sections the rows hang directly below the table.
    uint32_t row = groups.push_tag(section != kNone ? section : t.group, w::TagKind::TR);
    for (uint64_t x = 0; x < cols; ++x) {
      const E& c = t.entries[static_cast<size_t>(y * cols + x)];
      // Reads the matrix directly rather than through owner(), so a spanning cell is filed once,
      // in the row that holds its own entry.
      if (c.kind != E::Kind::Cell) continue;
      // The parent link and the child list have to agree, so both are set together.
      groups[c.group].parent = row;
      groups.push_group(row, c.group);
    }
  }
}

}  // namespace lanyx_pdf::tags
