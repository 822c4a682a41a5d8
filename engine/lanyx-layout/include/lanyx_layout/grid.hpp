// Grids and tables in paged layout: the entry points that lay out a grid or
// table element's resolved cell grid over regions (one frame per region),
// the layout of one cell's body, and the paged rules of the grid family and
// of titles.
//
// The element must have been synthesized (its cell grid stored) by
// realization; one that was not is an internal error. Errors of cell
// layout come back unchanged and no partial fragment is ever returned.
// Each call owns its state: any thread.
#pragma once

#include "lanyx_library/diag.hpp"
#include "lanyx_library/engine.hpp"
#include "lanyx_library/foundations/content.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/introspection/locator.hpp"
#include "lanyx_library/layout/grid.hpp"
#include "lanyx_library/layout/regions.hpp"
#include "lanyx_library/model/table.hpp"

namespace lanyx_layout::grid {

namespace fnd = lanyx_library::foundations;
namespace lay = lanyx_library::layout;
using FragmentResult = lanyx_library::diag::SourceResult<lay::Fragment>;

FragmentResult layout_grid(const fnd::Packed<lay::GridElem>& elem, lanyx_library::Engine& engine,
                           lanyx_library::introspection::Locator& locator,
                           const fnd::StyleChain& styles, lay::Regions regions);
FragmentResult layout_table(const fnd::Packed<lanyx_library::model::TableElem>& elem,
                            lanyx_library::Engine& engine,
                            lanyx_library::introspection::Locator& locator,
                            const fnd::StyleChain& styles, lay::Regions regions);

// How many regions grid layouts finished since the process started: a
// table resumed on each of its pages adds a few per page, not its whole
// length again. Tests of resumed layouts read it.
size_t grid_regions_laid_out();

// For tests: where set, a resumed grid whose replay from its checkpoint
// was needed in the rooms its pieces were drawn in takes that replay as
// having come out otherwise than drawn, and lays the grid out again from its
// start.
void set_replays_miss_for_testing(bool on);
// How many times resumed grids went on from a layout from their start.
size_t grids_laid_out_again_from_start();
// How many times a resumed grid's replay from its checkpoint, in the rooms
// its pieces were drawn in, came out otherwise than drawn (each such miss
// lays the grid out from its start, and goes on from that layout where it
// keeps the drawn pieces). Real documents make none.
size_t grid_replays_missed();
// How many blank regions resumed grids made since the process started, for
// the regions drawn before the one they resume in that something read as a
// whole or wrote to: a piece makes a few, not one for each region before it.
size_t blank_regions_made();

// One cell's body into the regions, between a start and an end tag of a
// located copy of the cell element (marked as a repetition when it is one),
// so that introspection finds every instance of the cell.
FragmentResult layout_cell(const lay::grid::Cell& cell, lanyx_library::Engine& engine,
                           const lanyx_library::introspection::Locator& locator,
                           const fnd::StyleChain& styles, const lay::Regions& regions,
                           bool is_repeated);

// A cell's displayed body: padded by its inset (unless every side is zero)
// and styled with its alignment (unless automatic).
fnd::Content show_cell(fnd::Content body, const fnd::Smart<lay::InsetSides>& inset,
                       const fnd::Smart<lay::Alignment>& align);

using RuleResult = lanyx_library::diag::SourceResult<fnd::Content>;
RuleResult grid_rule(const fnd::Content& elem, lanyx_library::Engine& engine,
                     const fnd::StyleChain& styles);
RuleResult table_rule(const fnd::Content& elem, lanyx_library::Engine& engine,
                      const fnd::StyleChain& styles);
RuleResult grid_cell_rule(const fnd::Content& elem, lanyx_library::Engine& engine,
                          const fnd::StyleChain& styles);
RuleResult table_cell_rule(const fnd::Content& elem, lanyx_library::Engine& engine,
                           const fnd::StyleChain& styles);
// A title as a block holding its body, or the document's title.
RuleResult title_rule(const fnd::Content& elem, lanyx_library::Engine& engine,
                      const fnd::StyleChain& styles);

}  // namespace lanyx_layout::grid
