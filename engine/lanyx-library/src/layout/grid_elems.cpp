// The grid element family's tables: fields, construction, set rules, the
// child casts that sort content into cells, lines, headers and footers, and
// the grid's scope and capabilities.
#include "grid_common.hpp"
#include "lanyx_library/foundations/array.hpp"
#include "lanyx_library/foundations/scope.hpp"
#include "lanyx_library/layout/grid.hpp"
#include "lanyx_library/layout/grid_cells.hpp"
#include "lanyx_library/model/table.hpp"

namespace lanyx_library::layout {

using foundations::Array;
using foundations::CapabilityEntry;
using foundations::ContentVtable;
using foundations::Value;
namespace caps = foundations::caps;
namespace elem_impl = foundations::elem_impl;

std::string cell_limit_message() {
  return "grids and tables are limited to " + std::to_string(kMaxGridCells) + " cells";
}

// ---- Shared by the grid and the table.

namespace grid_common {

// Serves as the grid's `.field_id` hook. The test comes before the generic lookup, so `gutter` has
// no id whatever the element's own field table says; other names take the generic path.
std::optional<uint8_t> field_id_without_gutter(const ContentVtable& self, std::string_view name) {
  if (name == "gutter") return std::nullopt;
  return foundations::generic_field_id(self, name);
}

// The first argument that fails ends the reading, so one error is reported and the names after it
// stay unread.
SourceResult<NamedFields> read_named(Args& args) {
  NamedFields f;
  auto take = [&](auto& slot, std::string_view name) { return args.named_into(slot, name); };
  std::optional<TrackSizings> gutter;
  if (auto e = take(f.columns, "columns")) return std::move(*e);
  if (auto e = take(f.rows, "rows")) return std::move(*e);
  if (auto e = take(gutter, "gutter")) return std::move(*e);
  if (auto e = take(f.column_gutter, "column-gutter")) return std::move(*e);
  if (auto e = take(f.row_gutter, "row-gutter")) return std::move(*e);
  // The shorthand fills only gutters still empty, so both specific names must have been taken by
  // now. With `gutter: 5pt, row-gutter: 2pt` the columns get 5pt and the rows keep 2pt. It is
  // copied, not moved, because both slots may need it.
  if (!f.column_gutter) f.column_gutter = gutter;
  if (!f.row_gutter) f.row_gutter = gutter;
  if (auto e = take(f.inset, "inset")) return std::move(*e);
  if (auto e = take(f.align, "align")) return std::move(*e);
  if (auto e = take(f.fill, "fill")) return std::move(*e);
  if (auto e = take(f.stroke, "stroke")) return std::move(*e);
  return f;
}

// For elem "hline", family "grid", other "table" and what "line" the message reads: cannot use
// `table.hline` as a grid line, with the hint to use `grid.hline` instead.
diag::HintedString wrong_family(std::string_view elem, std::string_view family,
                                std::string_view other, std::string_view what) {
  diag::HintedString s("cannot use `" + std::string(other) + "." + std::string(elem) + "` as a " +
                       std::string(family) + " " + std::string(what));
  s.with_hint("use `" + std::string(family) + "." + std::string(elem) + "` instead");
  return s;
}
diag::HintedString nested_header(std::string_view family) {
  return "cannot place a " + std::string(family) + " header within another header or footer";
}
diag::HintedString nested_footer(std::string_view family) {
  return "cannot place a " + std::string(family) + " footer within another footer or header";
}

}  // namespace grid_common

// ---- Children.

namespace {

diag::HintedResult<Content> as_content(Value v) {
  if (!foundations::Cast<Content>::castable(v)) return foundations::Cast<Content>::error(v);
  return foundations::Cast<Content>::from_value(std::move(v));
}

// Only the element of the content itself counts: a cell inside a sequence
// or under styles is a body like any other.
diag::HintedResult<GridItem> item_from_content(Content c) {
  using model::TableCell;
  using model::TableFooter;
  using model::TableHeader;
  using model::TableHLine;
  using model::TableVLine;
  // The header and footer tests fire only for the children of a header or footer: the GridChild
  // cast takes these elements out before it calls this function. Lines and cells of the other
  // family are refused before the fallback below, which would otherwise wrap them as the body of a
  // grid cell.
  if (c.is<GridHeader>()) return grid_common::nested_header("grid");
  if (c.is<TableHeader>()) return grid_common::nested_header("table");
  if (c.is<GridFooter>()) return grid_common::nested_footer("grid");
  if (c.is<TableFooter>()) return grid_common::nested_footer("table");
  if (c.is<TableCell>()) return grid_common::wrong_family("cell", "grid", "table", "cell");
  if (c.is<TableHLine>()) return grid_common::wrong_family("hline", "grid", "table", "line");
  if (c.is<TableVLine>()) return grid_common::wrong_family("vline", "grid", "table", "line");
  if (c.is<GridHLine>()) return GridItem{GridItem::Kind::HLine, std::move(c)};
  if (c.is<GridVLine>()) return GridItem{GridItem::Kind::VLine, std::move(c)};
  if (c.is<GridCell>()) return GridItem{GridItem::Kind::Cell, std::move(c)};
  // Anything else becomes the body of a new cell whose other fields stay unset. The span is read
  // before the content is moved away, so that errors about the cell still point at what the user
  // wrote.
  GridCell cell;
  lanyx_syntax::Span span = c.span();
  cell.body = std::move(c);
  return GridItem{GridItem::Kind::Cell, Content::make(std::move(cell)).spanned(span)};
}

}  // namespace

Value into_value(const std::vector<GridItem>& items) { return grid_common::array_of(items); }
Value into_value(const std::vector<GridChild>& children) { return grid_common::array_of(children); }
std::string debug_text(const GridItem& i) { return i.elem.debug(); }
std::string debug_text(const GridChild& c) { return c.elem.debug(); }

Value into_value(OuterVAlignment v) { return into_value(Alignment::v(widen(v))); }
Value into_value(OuterHAlignment h) { return into_value(Alignment::h(widen(h))); }
std::string debug_text(OuterVAlignment v) { return v == OuterVAlignment::Top ? "Top" : "Bottom"; }
std::string debug_text(OuterHAlignment h) {
  // Indexed by the enumerator's value, so the names must stay in the order in which the enum
  // declares them.
  constexpr const char* kNames[] = {"Start", "Left", "Right", "End"};
  return kNames[size_t(h)];
}

// ---- Defaults.

Smart<std::optional<Paint>> default_cell_fill() {
  // The default is auto rather than no fill: merge_cell then takes the grid's fill, while an
  // explicit none on the cell would clear it.
  static const Smart<std::optional<Paint>> fill;
  return fill;
}
SideStrokes default_cell_stroke() {
  static const SideStrokes sides;
  return sides;
}
LineStroke default_line_stroke() {
  // A stroke that is present but has nothing set, not the absence of one, so a line is drawn
  // unless the user sets its stroke to none.
  static const LineStroke stroke = Stroke<Length>();
  return stroke;
}
CelledInset default_grid_inset() {
  // Held as a single value, not as an array or a function, because fold merges two insets only if
  // both are single values. The default stroke below is built the same way for the same reason.
  static const CelledInset inset{InsetSides{}};
  return inset;
}
CelledStroke default_grid_stroke() {
  static const CelledStroke stroke{SideStrokes{}};
  return stroke;
}

// ---- The cell.

namespace {

lanyx_utils::u128 hash_cell(const foundations::content_detail::Header* box) {
  lanyx_utils::hash::StableHasher hasher;
  lanyx_utils::hash::DynSinkOf<lanyx_utils::hash::StableHasher> sink(hasher);
  // The cast is unchecked and relies on this hook standing only in GridCell's own vtable.
  const auto& e = static_cast<const foundations::content_detail::Inner<GridCell>*>(box)->payload;
  GridCell::hash_fields(e, sink);
  // The flag is not among the fields that hash_fields covers. Without this line two cells that
  // differ only in being a repeated copy would hash alike.
  lanyx_utils::hash::feed(sink, e.is_repeated);
  return hasher.finish128();
}

std::string debug_cell(const Content& c, bool pretty) {
  const GridCell& e = c.payload<GridCell>();
  std::vector<std::pair<std::string_view, std::string>> parts;
  LANYX_GRID_CELL_FIELDS(LNX_F_DEBUG, GridCell)
  parts.emplace_back("is_repeated", foundations::debug_text(e.is_repeated));
  return elem_impl::debug_struct("GridCell", parts, pretty);
}

diag::SourceResult<Content> construct_cell(Engine&, foundations::Args& args) {
  auto e = GridCell::construct_fields(args);
  if (!e) return std::move(e).error();
  // The flag is no part of the macro's field list, so it gets its starting value here.
  e->is_repeated.set(false);
  return Content::make(std::move(*e));
}

}  // namespace

LANYX_ELEMENT_DEFINE(GridCell, LANYX_GRID_CELL_FIELDS)
LANYX_ELEMENT_VTABLE(
    GridCell, .name = "cell", .title = "Grid Cell",
    .docs =
        "A cell in the grid. Use it to place a cell at a given column and row, to span several "
        "columns or rows, or to override the grid's inset, alignment, fill and stroke for it.",
    .file = __FILE__, .type_name = "GridCell", .construct = construct_cell, .hash = hash_cell,
    .debug = debug_cell);

Content GridCell::default_cell() {
  GridCell c;
  // Both spans are set explicitly so that a set rule on the cell cannot change them. The resolver
  // uses this cell to fill exactly one free slot, after all real cells are placed, and a wider
  // span read from the styles would no longer match the slots.
  c.colspan.set(Span64{1});
  c.rowspan.set(Span64{1});
  return Content::make(std::move(c));
}

// ---- Lines, header and footer.

LANYX_ELEMENT_DEFINE(GridHLine, LANYX_GRID_HLINE_FIELDS)
LANYX_ELEMENT_VTABLE(
    GridHLine, .name = "hline", .title = "Grid Horizontal Line",
    .docs =
        "A horizontal line in the grid. It overrides the strokes of the cells it crosses and "
        "may cross the column gutter.",
    .file = __FILE__, .type_name = "GridHLine");
LANYX_ELEMENT_DEFINE(GridVLine, LANYX_GRID_VLINE_FIELDS)
LANYX_ELEMENT_VTABLE(
    GridVLine, .name = "vline", .title = "Grid Vertical Line",
    .docs =
        "A vertical line in the grid. It overrides the strokes of the cells it crosses and "
        "may cross the row gutter.",
    .file = __FILE__, .type_name = "GridVLine");
LANYX_ELEMENT_DEFINE(GridHeader, LANYX_GRID_HEADER_FIELDS)
LANYX_ELEMENT_VTABLE(
    GridHeader, .name = "header", .title = "Grid Header",
    .docs =
        "A repeatable grid header: when `repeat` is true it is repeated on every page the "
        "grid continues on.",
    .file = __FILE__, .type_name = "GridHeader");
LANYX_ELEMENT_DEFINE(GridFooter, LANYX_GRID_FOOTER_FIELDS)
LANYX_ELEMENT_VTABLE(
    GridFooter, .name = "footer", .title = "Grid Footer",
    .docs =
        "A repeatable grid footer: like the header it can repeat on every page of the grid; no "
        "cell may be placed after it.",
    .file = __FILE__, .type_name = "GridFooter");

// ---- The grid.

namespace {

lanyx_utils::u128 hash_grid(const foundations::content_detail::Header* box) {
  lanyx_utils::hash::StableHasher hasher;
  lanyx_utils::hash::DynSinkOf<lanyx_utils::hash::StableHasher> sink(hasher);
  const auto& e = static_cast<const foundations::content_detail::Inner<GridElem>*>(box)->payload;
  GridElem::hash_fields(e, sink);
  // The resolved cell grid lies outside the field list as well and is fed in by hand, so the hash
  // also depends on what synthesize_grid stored.
  hash_shared_grid(e.grid, sink);
  return hasher.finish128();
}

std::string debug_grid(const Content& c, bool pretty) {
  const GridElem& e = c.payload<GridElem>();
  std::vector<std::pair<std::string_view, std::string>> parts;
  LANYX_GRID_FIELDS(LNX_F_DEBUG, GridElem)
  parts.emplace_back("grid", debug_shared_grid(e.grid));
  return elem_impl::debug_struct("GridElem", parts, pretty);
}

diag::SourceResult<Content> construct_grid(Engine&, foundations::Args& args) {
  // Naming GridChild as the child type makes each positional argument pass through its cast below,
  // which is where content gets sorted or refused.
  auto e = grid_common::construct<GridElem, GridChild>(args);
  if (!e) return std::move(e).error();
  return Content::make(std::move(*e));
}

diag::SourceResult<foundations::Styles> set_grid(Engine&, foundations::Args& args) {
  // Goes through the same read_named as construction, so `gutter` expands alike in both. Children
  // are not read here.
  return grid_common::set<GridElem>(args);
}

diag::SourceResult<std::monostate> synthesize_grid(Content& elem, Engine& engine,
                                                   const StyleChain& styles) {
  // The element is only read while its children are resolved and is written to afterwards. If
  // resolving fails, its `grid` stays as it was and the diagnostics go to the caller.
  auto cells = grid::grid_to_cellgrid(elem, engine, styles);
  if (!cells) return std::move(cells).error();
  elem.payload_mut<GridElem>().grid = SharedCellGrid(std::move(*cells));
  return std::monostate{};
}

// Only Synthesize comes with an operation table; the other two capabilities are marks, and their
// entries carry a null pointer.
constexpr foundations::SynthesizeOps kSynthesize{&synthesize_grid};
// Tagged PDF gives a grid a division and its cells divisions of their own.
constexpr CapabilityEntry kGridCaps[] = {
    {&caps::Synthesize, &kSynthesize}, {&caps::Locatable, nullptr}, {&caps::Taggable, nullptr}};

// These names make up `grid.cell`, `grid.hline` and so on. The hints of wrong_family spell them
// out, so renaming one here means changing the messages too.
void grid_scope(foundations::Scope& s) {
  s.define("cell", Value::func(Func::element(&GridCell::VTABLE)));
  s.define("hline", Value::func(Func::element(&GridHLine::VTABLE)));
  s.define("vline", Value::func(Func::element(&GridVLine::VTABLE)));
  s.define("header", Value::func(Func::element(&GridHeader::VTABLE)));
  s.define("footer", Value::func(Func::element(&GridFooter::VTABLE)));
}

}  // namespace

LANYX_ELEMENT_DEFINE(GridElem, LANYX_GRID_FIELDS)
LANYX_ELEMENT_VTABLE(
    GridElem, .name = "grid", .title = "Grid",
    .docs =
        "Arranges content in a grid of columns and rows. Children are cells filled in "
        "row-major order, lines, a header and a footer; the track sizes, gutters and per-cell "
        "inset, alignment, fill and stroke are fields of the grid.",
    .file = __FILE__, .type_name = "GridElem", .field_id = grid_common::field_id_without_gutter,
    .construct = construct_grid, .set = set_grid, .build_scope = grid_scope,
    .capabilities = kGridCaps, .hash = hash_grid, .debug = debug_grid);

}  // namespace lanyx_library::layout

namespace lanyx_library::foundations {

// Two items print as `[a, b]` and an empty list as `[]`.
std::string debug_text(const std::vector<layout::GridItem>& items) {
  return layout::grid_common::debug_list(items);
}
std::string debug_text(const std::vector<layout::GridChild>& children) {
  return layout::grid_common::debug_list(children);
}

CastInfo Cast<layout::GridItem>::input() { return Cast<Content>::input(); }
// Answers only whether the value can become content. A true result does not promise success:
// from_value may still refuse the content, for example a header nested in a header.
bool Cast<layout::GridItem>::castable(const Value& v) { return Cast<Content>::castable(v); }
HintedResult<layout::GridItem> Cast<layout::GridItem>::from_value(Value v) {
  auto c = layout::as_content(std::move(v));
  if (!c) return std::move(c).error();
  return layout::item_from_content(std::move(*c));
}

CastInfo Cast<layout::GridChild>::input() { return Cast<Content>::input(); }
bool Cast<layout::GridChild>::castable(const Value& v) { return Cast<Content>::castable(v); }
HintedResult<layout::GridChild> Cast<layout::GridChild>::from_value(Value v) {
  using layout::GridChild;
  auto c = layout::as_content(std::move(v));
  if (!c) return std::move(c).error();
  // Headers and footers must be handled before item_from_content, which would report each of them
  // as nested. At this level a grid header is welcome, and a table header gets the message naming
  // the right element.
  if (c->is<model::TableHeader>())
    return layout::grid_common::wrong_family("header", "grid", "table", "header");
  if (c->is<model::TableFooter>())
    return layout::grid_common::wrong_family("footer", "grid", "table", "footer");
  if (c->is<layout::GridHeader>()) return GridChild{GridChild::Kind::Header, std::move(*c)};
  if (c->is<layout::GridFooter>()) return GridChild{GridChild::Kind::Footer, std::move(*c)};
  // Only the element is kept; whether it is a line or a cell is dropped here, and the resolver
  // later tells them apart by the element's type.
  auto item = layout::item_from_content(std::move(*c));
  if (!item) return std::move(item).error();
  return GridChild{GridChild::Kind::Item, std::move(item->elem)};
}

}  // namespace lanyx_library::foundations
