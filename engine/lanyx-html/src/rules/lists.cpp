// The rules of bullet, numbered and term lists and of tables.
#include <algorithm>
#include <string>

#include "common.hpp"
#include "lanyx_html/rules.hpp"
#include "lanyx_library/layout/grid.hpp"
#include "lanyx_library/layout/grid_cells.hpp"
#include "lanyx_library/model/list.hpp"
#include "lanyx_library/model/par.hpp"
#include "lanyx_library/model/table.hpp"
#include "lanyx_utils/panic.hpp"

namespace lanyx_html::rules {

namespace model = lanyx_library::model;
namespace grid = lanyx_library::layout::grid;

namespace {

// An item's content, with a paragraph break after it in a spaced list.
Content item_body(Content body, bool tight) {
  // A tight list keeps the body untouched, so its text can stay directly inside the item. In a
  // spaced list the added break makes the item's text a paragraph.
  if (tight) return body;
  return fnd::content::sequence({std::move(body), model::ParbreakElem::shared()});
}

// Packs the element and attaches a source span, so that messages about it point at the item it
// came from.
Content spanned_elem(HtmlElem e, lanyx_syntax::Span span) { return std::move(e).pack().spanned(span); }

// Joins the finished items into one sequence as the body of `elem` and makes the result a block.
// The items are taken by value and moved, so callers must not use them afterwards.
Content list_of(HtmlElem elem, std::vector<Content> items, lanyx_syntax::Span span) {
  return html_block(std::move(elem).with_body(fnd::content::sequence(std::move(items))), span);
}

}  // namespace

// Tightness is looked up once on the list and applied to its items, so one list cannot mix tight
// and spaced items. Each `li` keeps the span of its own child, while the `ul` has that of the
// list.
SourceResult<Content> list_rule(const Content& elem, Engine&, const StyleChain& styles) {
  const auto& list = elem.payload<model::ListElem>();
  bool tight = list.get_tight(styles);
  std::vector<Content> items;
  for (const Content& child : list.children) {
    items.push_back(spanned_elem(
        HtmlElem::make(tag("li")).with_body(item_body(child.payload<model::ListItem>().body, tight)), child.span()));
  }
  return list_of(HtmlElem::make(tag("ul")), std::move(items), elem.span());
}

// Numbers are left to the browser unless they were given explicitly: a custom start goes on the
// `ol`, a custom item number on its `li`.
SourceResult<Content> enum_rule(const Content& elem, Engine&, const StyleChain& styles) {
  const auto& list = elem.payload<model::EnumElem>();
  bool tight = list.get_tight(styles);
  HtmlElem ol = HtmlElem::make(tag("ol"));
  // `reversed` is a boolean attribute in HTML, where presence alone counts. It must be left out
  // for a normal list, since a value such as "false" would still reverse it.
  if (list.get_reversed(styles)) ol = std::move(ol).with_attr(attr("reversed"), Str("reversed"));
  // An automatic start writes nothing, so HTML's own default applies. A custom start of 5 gives
  // `start="5"`.
  if (auto start = list.get_start(styles); start.is_custom())
    ol = std::move(ol).with_attr(attr("start"), Str(std::to_string(start.custom_value().v)));
  std::vector<Content> items;
  for (const Content& child : list.children) {
    const auto& item = child.payload<model::EnumItem>();
    HtmlElem li = HtmlElem::make(tag("li"));
    // HTML continues counting from `value`, so after an item with `value="7"` the next one without
    // a number shows 8 in an ascending list.
    if (auto number = item.get_number(styles); number.is_custom())
      li = std::move(li).with_attr(attr("value"), Str(std::to_string(number.custom_value().v)));
    items.push_back(spanned_elem(std::move(li).with_body(item_body(item.body, tight)), child.span()));
  }
  return list_of(std::move(ol), std::move(items), elem.span());
}

// Terms and descriptions are pushed alternately as siblings, the flat order a `dl` expects, so two
// items give dt, dd, dt, dd. Spans come from the term and the description themselves, not from the
// item.
SourceResult<Content> terms_rule(const Content& elem, Engine&, const StyleChain& styles) {
  const auto& list = elem.payload<model::TermsElem>();
  bool tight = list.get_tight(styles);
  std::vector<Content> items;
  for (const Content& child : list.children) {
    const auto& item = child.payload<model::TermItem>();
    items.push_back(spanned_elem(HtmlElem::make(tag("dt")).with_body(item.term), item.term.span()));
    // The paragraph break of a spaced list goes into the `dd` alone; the term stays without one.
    items.push_back(
        spanned_elem(HtmlElem::make(tag("dd")).with_body(item_body(item.description, tight)), item.description.span()));
  }
  return list_of(HtmlElem::make(tag("dl")), std::move(items), elem.span());
}

namespace {

// One `tr` of a row of entries; merged positions belong to the cell that
// spans them and show nothing.
Content table_row(std::span<const grid::Entry> row, std::string_view cell_tag, lanyx_syntax::Span span,
                  const StyleChain& styles) {
  std::vector<Content> cells;
  for (const grid::Entry& entry : row) {
    // An entry is a variant. Skipping the merged positions is what keeps the columns right: a cell
    // with colspan 2 is followed by one merged entry, and writing both would make the row three
    // columns wide.
    const auto* cell = std::get_if<grid::Cell>(&entry);
    if (!cell) continue;
    // Content that is not a TableCell has no spans to read, so it goes into the row as it stands,
    // without a `td` or `th` around it.
    if (!cell->body.is<model::TableCell>()) {
      cells.push_back(cell->body);
      continue;
    }
    const auto& tc = cell->body.payload<model::TableCell>();
    HtmlElem td = HtmlElem::make(tag(cell_tag));
    // 1 is HTML's default for both spans, so the attributes are written just for merged cells.
    if (uint64_t n = tc.get_colspan(styles).v; n != 1)
      td = std::move(td).with_attr(attr("colspan"), Str(std::to_string(n)));
    if (uint64_t n = tc.get_rowspan(styles).v; n != 1)
      td = std::move(td).with_attr(attr("rowspan"), Str(std::to_string(n)));
    // The body is the TableCell itself, not its inner body, so table_cell_rule still runs on it
    // and unwraps it inside the element made here.
    cells.push_back(std::move(td).with_body(cell->body).pack().spanned(cell->body.span()));
  }
  return HtmlElem::make(tag("tr")).with_body(fnd::content::sequence(std::move(cells))).pack().spanned(span);
}

}  // namespace

// Cuts the flat entry list into rows, then splits those in a fixed order: the footer is taken off
// the end first, then leading headers from the front, and what remains is the body. Header and
// footer ranges count grid tracks, gutters included, and must be converted to row indices before
// they are compared with `rows`.
Content show_cellgrid(const grid::CellGrid& g, lanyx_syntax::Span span, const StyleChain& styles) {
  const bool gutter = g.has_gutter;
  // With gutters, content tracks alternate with gutter tracks and both ends are content: 3 content
  // columns make 5 tracks, and 5 / 2 + 1 = 3.
  const size_t cols = gutter ? g.cols.size() / 2 + 1 : g.cols.size();
  auto wrap = [&](std::string_view name, std::vector<Content> body) {
    return HtmlElem::make(tag(name)).with_body(fnd::content::sequence(std::move(body))).pack().spanned(span);
  };
  // A grid without content columns has no rows to cut.
  if (cols == 0) return html_block(wrap("table", {}));

  // These spans point into g.entries and copy nothing, so the grid has to outlive them. The
  // minimum keeps a short last row within the entries.
  std::vector<std::span<const grid::Entry>> rows;
  for (size_t i = 0; i < g.entries.size(); i += cols)
    rows.emplace_back(g.entries.data() + i, std::min(cols, g.entries.size() - i));
  // With gutters, content row r lies on track 2r, so a range starting at track 4 starts at row 2.
  auto start_row = [&](size_t s) { return gutter ? s / 2 : s; };
  // Ends are exclusive and round up: tracks 0 to 3 hold content rows 0 and 1, and 3 - 3 / 2 = 2.
  auto end_row = [&](size_t e) { return gutter ? e - e / 2 : e; };

  std::optional<Content> tfoot;
  if (g.footer) {
    size_t f = g.footer->inner.start;
    // Rounds up, since a footer may start on the gutter before its first row: start 3 gives 1 + 1
    // = 2, the same row as start 4.
    f = gutter ? f / 2 + f % 2 : f;
    f = std::min(f, rows.size());
    std::vector<Content> out;
    for (size_t i = f; i < rows.size(); ++i) out.push_back(table_row(rows[i], "td", span, styles));
    // Drops the footer rows so that neither the header nor the body loop below shows them a second
    // time.
    rows.resize(f);
    tfoot = wrap("tfoot", std::move(out));
  }

  // Counts the headers that follow one another from row 0 without a gap; together they form the
  // `thead`. Headers over rows 0 to 1 and 1 to 3 are both counted and leave end at 3, while one
  // starting at row 4 stops the loop.
  size_t counted = 0, end = 0;
  while (counted < g.headers.size() && start_row(g.headers[counted].inner.start) == end) {
    end = end_row(g.headers[counted].inner.end);
    ++counted;
  }
  std::optional<Content> thead;
  size_t offset = 0;
  if (counted > 0) {
    // Headers reaching into a removed footer keep only the rows left.
    offset = std::min(end, rows.size());
    std::vector<Content> out;
    for (size_t i = 0; i < offset; ++i) out.push_back(table_row(rows[i], "th", span, styles));
    thead = wrap("thead", std::move(out));
  }

  // Headers further down stay in the body, as HTML allows one `thead` per table, but their cells
  // become `th`. `next` moves along with the rows, which relies on the headers being in row order.
  size_t next = counted;
  std::vector<Content> body;
  for (size_t i = offset; i < rows.size(); ++i) {
    size_t y = i;
    bool header = false;
    if (next < g.headers.size()) {
      size_t s = start_row(g.headers[next].inner.start), e = end_row(g.headers[next].inner.end);
      if (s <= y && y < e) {
        header = true;
        // Moves on at the last row of the header: for rows 4 to 6 (exclusive), row 4 is marked and
        // row 5 is marked and advances `next`.
        if (y + 1 == e) ++next;
      }
    }
    body.push_back(table_row(rows[i], header ? "th" : "td", span, styles));
  }

  std::vector<Content> parts;
  if (thead) parts.push_back(std::move(*thead));
  // A `tbody` is written just when there is a head or foot to set it apart from. Otherwise the
  // rows are direct children of the `table`.
  if (thead || tfoot) {
    parts.push_back(wrap("tbody", std::move(body)));
  } else {
    parts.push_back(fnd::content::sequence(std::move(body)));
  }
  if (tfoot) parts.push_back(std::move(*tfoot));
  return html_block(wrap("table", std::move(parts)));
}

SourceResult<Content> table_rule(const Content& elem, Engine&, const StyleChain& styles) {
  const auto& table = elem.payload<model::TableElem>();
  // The grid has to be resolved on the element before it is shown; a missing one is a broken
  // internal order, not a user error, hence the panic and no diagnostic.
  if (!table.grid) lanyx_utils::panic("a table was shown before its grid was resolved");
  return show_cellgrid(*table.grid, elem.span(), styles);
}

}  // namespace lanyx_html::rules
