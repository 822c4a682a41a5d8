// What the grid's and the table's element tables share: construction and
// set rules of the nine named fields with the `gutter` shorthand, field
// lookup without `gutter`, hashing and debug text with the internal fields,
// and the item sorting messages. Only for grid_elems.cpp and model/table.cpp.
#pragma once

#include <string>
#include <vector>

#include "lanyx_library/foundations/args.hpp"
#include "lanyx_library/foundations/element_impl.hpp"
#include "lanyx_library/foundations/style.hpp"
#include "lanyx_library/layout/grid.hpp"

namespace lanyx_library::layout::grid_common {

using diag::SourceResult;
using foundations::Args;
using foundations::Styles;

// `gutter` is a shorthand that no element keeps: no field of that name.
std::optional<uint8_t> field_id_without_gutter(const foundations::ContentVtable& self,
                                               std::string_view name);

// The nine named arguments in their order, `gutter` expanded into the
// gutters that were not given themselves.
struct NamedFields {
  std::optional<TrackSizings> columns, rows, column_gutter, row_gutter;
  std::optional<CelledInset> inset;
  std::optional<CelledAlign> align;
  std::optional<CelledFill> fill;
  std::optional<CelledStroke> stroke;
};
SourceResult<NamedFields> read_named(Args& args);

// The fields of a grid or table from its arguments: the named ones, then
// every positional child (all failures reported together).
template <class E, class Child>
SourceResult<E> construct(Args& args) {
  auto named = read_named(args);
  if (!named) return std::move(named).error();
  E e;
  if (named->columns) e.columns.set(std::move(*named->columns));
  if (named->rows) e.rows.set(std::move(*named->rows));
  if (named->column_gutter) e.column_gutter.set(std::move(*named->column_gutter));
  if (named->row_gutter) e.row_gutter.set(std::move(*named->row_gutter));
  if (named->inset) e.inset.set(std::move(*named->inset));
  if (named->align) e.align.set(std::move(*named->align));
  if (named->fill) e.fill.set(std::move(*named->fill));
  if (named->stroke) e.stroke.set(std::move(*named->stroke));
  auto children = args.all<Child>();
  if (!children) return std::move(children).error();
  e.children = std::move(*children);
  return e;
}

// The style properties of a set rule, in field order; none under `gutter`.
template <class E>
SourceResult<Styles> set(Args& args) {
  auto named = read_named(args);
  if (!named) return std::move(named).error();
  Styles s;
  using F = typename E::Field;
  auto put = [&](F id, auto& v) {
    if (v) foundations::styles::set(s, E::VTABLE, uint8_t(id), std::move(*v));
  };
  put(F::columns, named->columns);
  put(F::rows, named->rows);
  put(F::column_gutter, named->column_gutter);
  put(F::row_gutter, named->row_gutter);
  put(F::inset, named->inset);
  put(F::align, named->align);
  put(F::fill, named->fill);
  put(F::stroke, named->stroke);
  return s;
}

// The messages of children in the wrong family or nested where they cannot
// stand; `family` is "grid" or "table", `other` the other one.
diag::HintedString wrong_family(std::string_view elem, std::string_view family,
                                std::string_view other, std::string_view what);
diag::HintedString nested_header(std::string_view family);
diag::HintedString nested_footer(std::string_view family);

// The children of a grid or table as scripts see them (an array of their
// contents) and as their debug form lists them.
template <class T>
foundations::Value array_of(const std::vector<T>& items) {
  foundations::Array out;
  for (const T& i : items) out.push_back(foundations::Value::content(i.elem));
  return foundations::Value::array(std::move(out));
}

template <class T>
std::string debug_list(const std::vector<T>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + items[i].elem.debug();
  return out + "]";
}

}  // namespace lanyx_library::layout::grid_common
