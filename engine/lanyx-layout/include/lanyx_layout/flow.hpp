// The flow: block-level content laid out from top to bottom into a sequence
// of regions, one frame per region used.
//
// Design note. A flow runs in two phases. Collection walks the realized
// children once and turns them into flat child records: paragraphs are laid
// out into lines right away, blocks and placed elements become records whose
// layout is cached and done later, spacing keeps a weakness that decides
// which of two adjacent spacings survives. Composition then fills region
// after region: per region the columns, per column the distributor places
// children until the column is full; floats and footnotes taken into a
// column shrink it and make the composer distribute the column again
// (relayout) from a copy of the remaining work saved before. Work carries
// over between regions: the children not yet placed, a breakable block's
// remainder, pending floats and footnotes, and tags not yet placed.
//
// Every entry returns its value or the diagnostics of the first error. A flow
// runs on its caller's thread; the memoised entries share process-wide
// caches.
#pragma once

#include <functional>

#include <optional>
#include <span>

#include "lanyx_library/diag.hpp"
#include "lanyx_library/engine.hpp"
#include "lanyx_library/foundations/content.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/introspection/locator.hpp"
#include "lanyx_library/layout/dir.hpp"
#include "lanyx_library/layout/regions.hpp"
#include "lanyx_realize/realize.hpp"

namespace lanyx_layout::flow {

using lanyx_library::Engine;
using lanyx_library::foundations::Content;
using lanyx_library::foundations::StyleChain;
using lanyx_library::introspection::Locator;
using lanyx_library::introspection::SplitLocator;
using lanyx_library::layout::Abs;
using lanyx_library::layout::Dir;
using lanyx_library::layout::Fragment;
using lanyx_library::layout::Frame;
using lanyx_library::layout::Region;
using lanyx_library::layout::Regions;
using lanyx_library::layout::Rel;
using lanyx_library::realize::Pair;
namespace diag = lanyx_library::diag;

enum class FlowMode : uint8_t {
  // A page body: line numbers and footnotes are handled.
  Page,
  // A container body with block-level children.
  Block,
  // A container body of inline content only, laid out as one paragraph.
  Inline,
};

struct ColumnSettings {
  size_t count = 1;
  Abs width;
  Abs gutter;
  // Right to left places the first column at the right (set for several).
  Dir dir = Dir::LTR;
};

struct FootnoteSettings {
  Content separator;
  Abs clearance;
  Abs gap;
  bool expand = false;
};

struct LineNumberSettings {
  // Restart on every page (true) or never.
  bool per_page = false;
  Abs default_clearance;
};

struct FlowConfig {
  FlowMode mode = FlowMode::Block;
  StyleChain shared;
  ColumnSettings columns;
  FootnoteSettings footnote;
  std::optional<LineNumberSettings> line_numbers;
  // Where the flow's content starts: errors of the flow as a whole point
  // here when no child of theirs can be named.
  lanyx_syntax::Span span = lanyx_syntax::Span::detached();
};

// How many breakable blocks and fragments were laid out inside a block
// without their memo caches since the process started (see
// `pages::memoise_nested_layouts`); tests of memoisation read it.
size_t nested_layouts_laid_out_directly();
// How many of the same were laid out as what a grid's cell holds, where the
// cell's own layout, asked for again whole, goes through its cache; those
// are not counted above.
size_t holdings_laid_out_directly();

// How many heights of regions were gathered, since the process started, into
// the regions a breakable block with no state to resume from is laid out in
// again for its next piece; tests of the cost of blocks going on over many
// regions read it.
size_t spill_heights_gathered();

// How many heights of regions were shrunk by a padding or a block's inset
// for the pieces of the body within, since the process started; tests of
// the cost of such bodies going on over many regions read it.
size_t heights_shrunk();

// How many heights of regions ahead were looked through, since the process
// started, for the tallest of them where no composition had it at hand;
// tests of the cost of bodies going on over many regions read it.
size_t ahead_heights_scanned();

// How many times the body of a block was realized since the process started;
// tests of the layouts a block that breaks over pages shares read it.
size_t block_bodies_realized();
// How many regions the bodies of such blocks were composed in since the
// process started: a block resumed on each of its pages adds a few per page,
// not its whole length again.
size_t block_body_regions_composed();
// How many regions any flow was composed in since the process started:
// inner columns resumed on each of their pages add a few per page.
size_t flow_regions_composed();
// Whether the layouts of one breakable block within one flow share its
// realized body, as they do by default. For tests that compare the pages
// laid out both ways; for every compile in the process until turned on again.
void share_block_bodies(bool on);
// Whether a content asked again in another room that holds the one frame
// it came out in, free of its room, is taken from its layout in the room it
// was laid out in, as it is by default. For tests that compare the pages
// laid out both ways; for every compile in the process until turned on again.
void use_room_hints(bool on);
// How many of those rooms are kept before they are kept anew, the ones
// before still found: 65,536 by default. Returns the bound it replaces.
// For tests that pass the bound within a compile; for every compile in the
// process until set again.
size_t bound_room_hints(size_t count);
// Whether the layouts of one long body in one place (its styles and
// locator) into other regions share its realization through the memo cache,
// as they do by default where nested layouts are memoised. For tests that
// compare the pages laid out both ways; for every compile in the process
// until turned on again.
void share_realizations(bool on);
// How many layouts took their realization through the memo cache since the
// process started.
size_t layouts_sharing_a_realization();

// Content into one frame per region. Memoised.
diag::SourceResult<Fragment> layout_fragment(Engine& engine, const Content& content,
                                             Locator locator, const StyleChain& styles,
                                             const Regions& regions);
// Content into exactly one frame; the region has no successor, so everything
// goes into it. The routines' `layout_frame` slot.
diag::SourceResult<Frame> layout_frame(Engine& engine, const Content& content, Locator& locator,
                                       const StyleChain& styles, const Region& region);
// The paged layout of the `columns` element: its body through `count`
// columns with `gutter` between them.
diag::SourceResult<Fragment> layout_columns(const Content& elem, Engine& engine, Locator& locator,
                                            const StyleChain& styles, Regions regions);
// The shared body of the entries: realization, then the flow. `columns` is at
// least 1.
diag::SourceResult<Fragment> layout_fragment_columns(Engine& engine, const Content& content,
                                                     Locator locator, const StyleChain& styles,
                                                     const Regions& regions, size_t columns,
                                                     Rel<Abs> gutter);

// The flow over realized children. `collected`, where given, is called once
// the children are collected, after which the flow reads `children` no more
// (what it lays out points into the content and styles they point to).
diag::SourceResult<Fragment> layout_flow(Engine& engine, std::span<const Pair> children,
                                         SplitLocator& locator, const StyleChain& shared,
                                         const Regions& regions, size_t columns, Rel<Abs> gutter,
                                         FlowMode mode, const std::function<void()>& collected = {});

}  // namespace lanyx_layout::flow
