// The class and spacing pass over one run of raw items, and the grouping of
// its output into rows.
//
// `preprocess` walks a run once and settles what depends on neighbours:
// which variable operators (plus, minus) act as binary operators, which
// explicit spaces survive, the automatic space on either side of an item
// (stored in `lspace`/`rspace`, never as extra items), how neighbouring weak
// spacings collapse, and where the rows of the run break. A value set earlier
// is never overwritten. Pure functions; no state between calls.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "lanyx_library/math/ir/item.hpp"

namespace lanyx_library::math::ir::process {

struct Preprocessed {
  std::vector<RawMathItem> items;
  // Line breaks kept in `items`.
  uint32_t row_breaks = 0;
  // The run held a line break (kept or dropped).
  bool saw_linebreak = false;
  bool has_align = false;
};

// The pass: `drop_linebreaks` for table cells, where line breaks are not
// allowed. A trailing weak spacing and a trailing line break are removed.
Preprocessed preprocess(std::vector<RawMathItem>&& run, bool drop_linebreaks);
// The same walk without the trailing removals (the body of an `lr`, whose
// edges are its delimiters).
Preprocessed space_run(std::vector<RawMathItem>&& run, bool drop_linebreaks);

// The pairwise rule: may set `left`'s rspace or `right`'s lspace; returns the
// explicit space between them when it survives.
std::optional<MathItem> spacing(MathItem& left, std::optional<MathItem> space, MathItem& right);

// One step of grouping processed items into rows: items gather in `buffer`;
// a line break turns the buffer into a row. Callers end the items with one
// extra line break so that the last row is produced.
std::optional<multiline::AlignedRow> process_group(RawMathItem item, std::vector<RawMathItem>& buffer,
                                                   const StyleChain& styles);

// Every row of processed items (line breaks between them).
std::vector<multiline::AlignedRow> split_rows(std::vector<RawMathItem>&& items, const StyleChain& styles);

}  // namespace lanyx_library::math::ir::process
