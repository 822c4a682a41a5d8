// Where a table or grid cell sits in its matrix, and placing it there.
#pragma once

#include <algorithm>

#include "lanyx_utils/panic.hpp"
#include "tags.hpp"

namespace lanyx_pdf::tags {

struct CellPosition {
  std::optional<uint64_t> x, y;
  uint64_t colspan = 1, rowspan = 1;
};

template <class Cell>
CellPosition cell_position(const Cell& c) {
  auto coord = [](const auto& p) -> std::optional<uint64_t> {
    if (p && p->is_custom()) return p->custom_value().v;
    return std::nullopt;
  };
  CellPosition p;
  p.x = coord(c.x.local());
  p.y = coord(c.y.local());
  // Spans of 0 count as 1.
  p.colspan = std::max<uint64_t>(1, c.colspan.local() ? c.colspan.local()->v : 1);
  p.rowspan = std::max<uint64_t>(1, c.rowspan.local() ? c.rowspan.local()->v : 1);
  return p;
}

// Puts a cell at its position; the positions its spans cover point at it.
// A cell whose position is unknown or outside the matrix is not placed
// (false): its table or grid then stays without rows.
template <class T>
bool place_cell(std::vector<GridEntry<T>>& entries, uint64_t cols, const CellPosition& p, uint32_t group, T data) {
  uint64_t rows = cols ? entries.size() / cols : 0;
  if (!p.x || !p.y || *p.x >= cols || *p.y >= rows) return false;
  size_t idx = static_cast<size_t>(*p.y * cols + *p.x);
  if (entries[idx].kind != GridEntry<T>::Kind::Missing)
    lanyx_utils::panic("assertion failed: self.entries[parent_idx].is_missing()");
  for (uint64_t y = *p.y; y < std::min(rows, *p.y + p.rowspan); ++y) {
    for (uint64_t x = *p.x; x < std::min(cols, *p.x + p.colspan); ++x) {
      size_t i = static_cast<size_t>(y * cols + x);
      if (i == idx) continue;
      entries[i].kind = GridEntry<T>::Kind::Spanned;
      entries[i].spanned_by = idx;
    }
  }
  GridEntry<T>& e = entries[idx];
  e.kind = GridEntry<T>::Kind::Cell;
  e.rowspan = p.rowspan;
  e.colspan = p.colspan;
  e.x = *p.x;
  e.y = *p.y;
  e.group = group;
  e.data = std::move(data);
  return true;
}

}  // namespace lanyx_pdf::tags
