// List layout: bullet lists and numbered lists as a vertical stack of
// items, each with its marker (a bullet or a number) in a marker column and
// its body in a body column beside it.
//
// `layout_list` and `layout_enum` build every item's marker and body and
// hand them to `layout_items`, which sizes the marker column to the widest
// marker, aligns each marker with the first baseline of its body (unless the
// marker alignment has a vertical part), lets bodies break across regions
// and stacks the items with the list spacing between them. Right-to-left
// text mirrors the columns. All three run on the caller's thread; every
// nested layout goes through the memoised flow entries.
#pragma once

#include <optional>
#include <vector>

#include "lanyx_layout/flow.hpp"
#include "lanyx_library/layout/units.hpp"

namespace lanyx_layout::lists {

namespace diag = lanyx_library::diag;
using lanyx_library::layout::Length;

// One item's marker and body, both wrapped in their PDF marker tags.
struct ItemContent {
  flow::Content marker;
  flow::Content body;
};

// How the items are laid out; `marker_width` and `body_width` are filled in
// by `layout_items`.
struct ItemsConfig {
  std::optional<flow::Abs> body_width;
  lanyx_syntax::Span span;
  Length spacing;
  flow::Abs indent;
  flow::Abs body_indent;
  flow::Abs marker_width;
  // The marker alignment has no vertical part: markers sit on the first
  // baseline of their body.
  bool baseline = true;
  bool rtl = false;
};

// The paged layouts of `list` and `enum` (the elements packed).
diag::SourceResult<flow::Fragment> layout_list(const flow::Content& elem, flow::Engine& engine,
                                               flow::Locator& locator,
                                               const flow::StyleChain& styles,
                                               flow::Regions regions);
diag::SourceResult<flow::Fragment> layout_enum(const flow::Content& elem, flow::Engine& engine,
                                               flow::Locator& locator,
                                               const flow::StyleChain& styles,
                                               flow::Regions regions);

// Lays the items out as a vertical stack of item frames.
diag::SourceResult<flow::Fragment> layout_items(ItemsConfig& config, std::vector<ItemContent> items,
                                                flow::Engine& engine, flow::Locator& locator,
                                                const flow::StyleChain& styles,
                                                const flow::Regions& regions);

}  // namespace lanyx_layout::lists
