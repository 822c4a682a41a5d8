// The table element family's tables: fields and defaults, construction, set
// rules, the child conversions with the messages for misplaced elements, and
// synthesis through the grid's resolver.
#include "lanyx_library/model/table.hpp"

#include "../layout/grid_common.hpp"
#include "lanyx_library/foundations/array.hpp"
#include "lanyx_library/foundations/scope.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/layout/grid_cells.hpp"
#include "lanyx_library/text/terms.hpp"

namespace lanyx_library::model {

using foundations::Array;
using foundations::CapabilityEntry;
using foundations::Func;
using foundations::Value;
namespace caps = foundations::caps;
namespace elem_impl = foundations::elem_impl;
namespace grid_common = layout::grid_common;
using layout::GridCell;
using layout::GridFooter;
using layout::GridHeader;
using layout::GridHLine;
using layout::GridVLine;

// ---- Defaults.

layout::CelledInset default_table_inset() {
  // Built on the first call and copied out afterwards. Each side gets a ratio of zero plus 5pt, so
  // the default padding has no relative part.
  static const layout::CelledInset inset{layout::InsetSides::splat(
      layout::Rel<layout::Length>{layout::Ratio::zero(), layout::Length::pt(5)})};
  return inset;
}
// The optional on each side is filled with a default-constructed stroke. An empty optional would
// be a different value: a side without a stroke of its own.
layout::CelledStroke default_table_stroke() {
  static const layout::CelledStroke stroke{layout::SideStrokes::splat(
      std::optional<visualize::Stroke<layout::Length>>(visualize::Stroke<layout::Length>()))};
  return stroke;
}

// ---- Children.

namespace {

// The check comes before the move because the error text is made from the value, which must still
// be intact at that point.
diag::HintedResult<Content> as_content(Value v) {
  if (!foundations::Cast<Content>::castable(v)) return foundations::Cast<Content>::error(v);
  return foundations::Cast<Content>::from_value(std::move(v));
}

// Only the element of the content itself counts: a cell inside a sequence
// or under styles is a body like any other.
diag::HintedResult<TableItem> item_from_content(Content c) {
  // Headers and footers of both families are refused first, because an item stands either inside a
  // header or footer or in the plain item list. `Cast<TableChild>::from_value` takes out the
  // legitimate top-level ones before it calls this function.
  if (c.is<GridHeader>()) return grid_common::nested_header("grid");
  if (c.is<TableHeader>()) return grid_common::nested_header("table");
  if (c.is<GridFooter>()) return grid_common::nested_footer("grid");
  if (c.is<TableFooter>()) return grid_common::nested_footer("table");
  // Without these three checks a grid cell or line would fall through to the wrapping below and
  // silently become the body of a new table cell.
  if (c.is<GridCell>()) return grid_common::wrong_family("cell", "table", "grid", "cell");
  if (c.is<GridHLine>()) return grid_common::wrong_family("hline", "table", "grid", "line");
  if (c.is<GridVLine>()) return grid_common::wrong_family("vline", "table", "grid", "line");
  if (c.is<TableHLine>()) return TableItem{TableItem::Kind::HLine, std::move(c)};
  if (c.is<TableVLine>()) return TableItem{TableItem::Kind::VLine, std::move(c)};
  if (c.is<TableCell>()) return TableItem{TableItem::Kind::Cell, std::move(c)};
  TableCell cell;
  // The span has to be read before the content is moved into the body. The new cell then carries
  // the position of what it wraps, so messages about the cell point at the user's text.
  lanyx_syntax::Span span = c.span();
  cell.body = std::move(c);
  return TableItem{TableItem::Kind::Cell, Content::make(std::move(cell)).spanned(span)};
}

}  // namespace

Value into_value(const std::vector<TableItem>& items) { return grid_common::array_of(items); }
Value into_value(const std::vector<TableChild>& children) { return grid_common::array_of(children); }
std::string debug_text(const TableItem& i) { return i.elem.debug(); }
std::string debug_text(const TableChild& c) { return c.elem.debug(); }

// ---- The cell.

namespace {

lanyx_utils::u128 hash_cell(const foundations::content_detail::Header* box) {
  lanyx_utils::hash::StableHasher hasher;
  lanyx_utils::hash::DynSinkOf<lanyx_utils::hash::StableHasher> sink(hasher);
  // The cast is unchecked. It holds because this function is only installed in the vtable of
  // `TableCell`, so the box it gets has that payload.
  const auto& e = static_cast<const foundations::content_detail::Inner<TableCell>*>(box)->payload;
  TableCell::hash_fields(e, sink);
  // `kind` and `is_repeated` are not part of `LANYX_GRID_CELL_FIELDS`, so `hash_fields` does not
  // cover them. A member added outside that list needs a line here and in `debug_cell`, or two
  // cells that differ only in it would hash alike.
  lanyx_utils::hash::feed(sink, e.kind);
  lanyx_utils::hash::feed(sink, e.is_repeated);
  return hasher.finish128();
}

std::string debug_cell(const Content& c, bool pretty) {
  const TableCell& e = c.payload<TableCell>();
  std::vector<std::pair<std::string_view, std::string>> parts;
  LANYX_GRID_CELL_FIELDS(LNX_F_DEBUG, TableCell)
  parts.emplace_back("kind", foundations::debug_text(e.kind));
  parts.emplace_back("is_repeated", foundations::debug_text(e.is_repeated));
  return elem_impl::debug_struct("TableCell", parts, pretty);
}

}  // namespace

LANYX_ELEMENT_DEFINE(TableCell, LANYX_GRID_CELL_FIELDS)
LANYX_ELEMENT_VTABLE(
    TableCell, .name = "cell", .title = "Table Cell",
    .docs =
        "A cell in the table. Use it to place a cell at a given column and row, to span "
        "several columns or rows, or to override the table's inset, alignment, fill and stroke "
        "for it.",
    .file = __FILE__, .type_name = "TableCell", .hash = hash_cell, .debug = debug_cell);

// Both spans are set to 1 as the cell's own values instead of being left unset. The body stays as
// the constructor made it.
Content TableCell::default_cell() {
  TableCell c;
  c.colspan.set(layout::Span64{1});
  c.rowspan.set(layout::Span64{1});
  return Content::make(std::move(c));
}

// The cell's own value wins, then the style chain, then a default `Smart`. Being set is what
// counts, not what is held: a cell whose `kind` was explicitly set to auto returns auto and hides
// a style rule further out.
Smart<pdf::TableCellKind> TableCell::get_kind(const foundations::StyleChain& styles) const {
  if (kind.is_set()) return *kind.local();
  if (const auto* v = styles.find_as<Smart<pdf::TableCellKind>>(VTABLE, kKindId)) return *v;
  return Smart<pdf::TableCellKind>();
}

// ---- Lines, header and footer.

LANYX_ELEMENT_DEFINE(TableHLine, LANYX_GRID_HLINE_FIELDS)
LANYX_ELEMENT_VTABLE(
    TableHLine, .name = "hline", .title = "Table Horizontal Line",
    .docs =
        "A horizontal line in the table. It overrides the strokes of the cells it crosses and "
        "may cross the column gutter.",
    .file = __FILE__, .type_name = "TableHLine");
LANYX_ELEMENT_DEFINE(TableVLine, LANYX_GRID_VLINE_FIELDS)
LANYX_ELEMENT_VTABLE(
    TableVLine, .name = "vline", .title = "Table Vertical Line",
    .docs =
        "A vertical line in the table. It overrides the strokes of the cells it crosses and "
        "may cross the row gutter.",
    .file = __FILE__, .type_name = "TableVLine");
LANYX_ELEMENT_DEFINE(TableHeader, LANYX_TABLE_HEADER_FIELDS)
LANYX_ELEMENT_VTABLE(
    TableHeader, .name = "header", .title = "Table Header",
    .docs =
        "A repeatable table header: its rows repeat on every page the table continues on "
        "while `repeat` is true.",
    .file = __FILE__, .type_name = "TableHeader");
LANYX_ELEMENT_DEFINE(TableFooter, LANYX_TABLE_FOOTER_FIELDS)
LANYX_ELEMENT_VTABLE(
    TableFooter, .name = "footer", .title = "Table Footer",
    .docs =
        "A repeatable table footer: its rows end the table and repeat on every page it "
        "occupies while `repeat` is true.",
    .file = __FILE__, .type_name = "TableFooter");

// ---- The table.

namespace {

// Besides the declared fields this feeds the summary and the resolved grid, which live outside
// `LANYX_TABLE_FIELDS`. As `synthesize_table` fills the grid, the hash of a table can differ
// before and after synthesis.
lanyx_utils::u128 hash_table(const foundations::content_detail::Header* box) {
  lanyx_utils::hash::StableHasher hasher;
  lanyx_utils::hash::DynSinkOf<lanyx_utils::hash::StableHasher> sink(hasher);
  const auto& e = static_cast<const foundations::content_detail::Inner<TableElem>*>(box)->payload;
  TableElem::hash_fields(e, sink);
  lanyx_utils::hash::feed(sink, e.summary);
  layout::hash_shared_grid(e.grid, sink);
  return hasher.finish128();
}

std::string debug_table(const Content& c, bool pretty) {
  const TableElem& e = c.payload<TableElem>();
  std::vector<std::pair<std::string_view, std::string>> parts;
  LANYX_TABLE_FIELDS(LNX_F_DEBUG, TableElem)
  parts.emplace_back("summary", foundations::debug_text(e.summary));
  parts.emplace_back("grid", layout::debug_shared_grid(e.grid));
  return elem_impl::debug_struct("TableElem", parts, pretty);
}

// `TableChild` as the second template argument makes its cast the gate for positional children, so
// misplaced elements are reported while the arguments are read and no half-built table results.
diag::SourceResult<Content> construct_table(Engine&, foundations::Args& args) {
  auto e = grid_common::construct<TableElem, TableChild>(args);
  if (!e) return std::move(e).error();
  return Content::make(std::move(*e));
}

diag::SourceResult<foundations::Styles> set_table(Engine&, foundations::Args& args) {
  return grid_common::set<TableElem>(args);
}

diag::SourceResult<std::monostate> synthesize_table(Content& elem, Engine& engine,
                                                    const foundations::StyleChain& styles) {
  // The grid is resolved from the element first and stored only on success. On an error this
  // function returns before it has written to the element, so `grid` keeps its earlier value.
  auto cells = layout::grid::table_to_cellgrid(elem, engine, styles);
  if (!cells) return std::move(cells).error();
  elem.payload_mut<TableElem>().grid = layout::SharedCellGrid(std::move(*cells));
  return std::monostate{};
}

// The region is optional here as a pointer, while the lookup wants an optional value, hence the
// conversion: null becomes an empty optional.
Str table_local_name(const text::Lang& lang, const text::Region* region) {
  return Str(
      text::lang::localized_str(lang, region ? std::optional(*region) : std::nullopt, "table"));
}

constexpr foundations::SynthesizeOps kSynthesize{&synthesize_table};
// Only `Synthesize` comes with a table of operations. The other three are plain marks whose
// presence is the whole information, so their pointer is null. The vtable refers to this array,
// which therefore needs static storage.
constexpr CapabilityEntry kTableCaps[] = {{&caps::Synthesize, &kSynthesize},
                                          {&caps::Locatable, nullptr},
                                          {&caps::FigureBodyKind, nullptr},
                                          {&caps::Taggable, nullptr}};

// These names are what a user writes after `table.`, as in `table.cell`. They repeat the `.name`
// entries of the vtables, so a rename has to touch both places.
void table_scope(foundations::Scope& s) {
  s.define("cell", Value::func(Func::element(&TableCell::VTABLE)));
  s.define("hline", Value::func(Func::element(&TableHLine::VTABLE)));
  s.define("vline", Value::func(Func::element(&TableVLine::VTABLE)));
  s.define("header", Value::func(Func::element(&TableHeader::VTABLE)));
  s.define("footer", Value::func(Func::element(&TableFooter::VTABLE)));
}

}  // namespace

// Custom hash and debug functions are passed here, unlike for the lines, header and footer,
// because `summary` and `grid` stand outside the declared field list.
LANYX_ELEMENT_DEFINE(TableElem, LANYX_TABLE_FIELDS)
LANYX_ELEMENT_VTABLE(
    TableElem, .name = "table", .title = "Table",
    .docs =
        "A table of items in cells, given in row-major order, with optional horizontal and "
        "vertical lines, headers and a footer. By default every cell has a 5pt inset and a "
        "stroke on all four sides.",
    .file = __FILE__, .type_name = "TableElem", .field_id = grid_common::field_id_without_gutter,
    .construct = construct_table, .set = set_table, .local_name = table_local_name,
    .build_scope = table_scope, .capabilities = kTableCaps, .hash = hash_table,
    .debug = debug_table);

}  // namespace lanyx_library::model

namespace lanyx_library::foundations {

// A call written `foundations::debug_text(...)`, the form used in `debug_cell` and `debug_table`,
// does no argument-dependent lookup. The list overloads therefore have to be declared in this
// namespace and not in `model`.
std::string debug_text(const std::vector<model::TableItem>& items) {
  return layout::grid_common::debug_list(items);
}
std::string debug_text(const std::vector<model::TableChild>& children) {
  return layout::grid_common::debug_list(children);
}

using model::TableChild;
using model::TableItem;

CastInfo Cast<TableItem>::input() { return Cast<Content>::input(); }
// True here only means that the value can become content. `from_value` may still refuse it: a
// table header passes this test and then fails as a nested header.
bool Cast<TableItem>::castable(const Value& v) { return Cast<Content>::castable(v); }
HintedResult<TableItem> Cast<TableItem>::from_value(Value v) {
  auto c = model::as_content(std::move(v));
  if (!c) return std::move(c).error();
  return model::item_from_content(std::move(*c));
}

CastInfo Cast<TableChild>::input() { return Cast<Content>::input(); }
bool Cast<TableChild>::castable(const Value& v) { return Cast<Content>::castable(v); }
HintedResult<TableChild> Cast<TableChild>::from_value(Value v) {
  auto c = model::as_content(std::move(v));
  if (!c) return std::move(c).error();
  // Headers and footers are settled before the item conversion. Passed on to `item_from_content`,
  // a grid header would be reported as nested instead of as belonging to the wrong family, and a
  // proper table header would be refused.
  if (c->is<layout::GridHeader>())
    return layout::grid_common::wrong_family("header", "table", "grid", "header");
  if (c->is<layout::GridFooter>())
    return layout::grid_common::wrong_family("footer", "table", "grid", "footer");
  if (c->is<model::TableHeader>()) return TableChild{TableChild::Kind::Header, std::move(*c)};
  if (c->is<model::TableFooter>()) return TableChild{TableChild::Kind::Footer, std::move(*c)};
  auto item = model::item_from_content(std::move(*c));
  if (!item) return std::move(item).error();
  // Only the element is kept. Whether it is a cell or a line is no longer in the child's kind,
  // which is `Item` for all of them, but can be read from the element itself.
  return TableChild{TableChild::Kind::Item, std::move(item->elem)};
}

CastInfo Cast<model::TableElem>::input() { return Cast<Content>::input(); }
bool Cast<model::TableElem>::castable(const Value& v) { return Cast<Content>::castable(v); }
// Nothing is wrapped here: content that is not a table is an error. The result is a copy of the
// payload, so changing it leaves the content as it was.
HintedResult<model::TableElem> Cast<model::TableElem>::from_value(Value v) {
  auto c = model::as_content(std::move(v));
  if (!c) return std::move(c).error();
  if (!c->is<model::TableElem>()) return HintedString("expected table");
  return c->payload<model::TableElem>();
}

CastInfo Cast<model::TableCell>::input() { return Cast<Content>::input(); }
bool Cast<model::TableCell>::castable(const Value& v) { return Cast<Content>::castable(v); }
HintedResult<model::TableCell> Cast<model::TableCell>::from_value(Value v) {
  auto c = model::as_content(std::move(v));
  if (!c) return std::move(c).error();
  // An existing cell is copied out as it is, keeping its own fields. Other content becomes the
  // body of a new cell, and unlike in `item_from_content` this includes lines and headers.
  if (c->is<model::TableCell>()) return c->payload<model::TableCell>();
  model::TableCell cell;
  cell.body = std::move(*c);
  return cell;
}

}  // namespace lanyx_library::foundations
