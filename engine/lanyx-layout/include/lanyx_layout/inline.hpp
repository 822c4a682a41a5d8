// Paragraph layout: the inline content of one paragraph (text, spacing,
// tags, inline frames) into one frame per line, top line first.
//
// The stages run in a fixed order: configuration, collection of the children
// into one text with items, preparation (bidirectional levels, shaping with
// font fallback, CJK-Latin spacing), line breaking (first fit, or the bounded
// optimized search with hyphenation costs) and the commit of every line into
// a justified, aligned frame. The frames are returned without any space
// between them: leading and paragraph spacing belong to the flow.
//
// Ownership: the children and their style chains are borrowed for the call;
// everything built on the way lives for the call only. Threads: any thread
// may lay out a paragraph; the process-wide line segmenters, hyphenation
// dictionaries and the shaping-plan cache are built once and shared
// read-only (behind their own locks). Failures: the first error of nested
// work (an inline element's callback) ends the call and is returned as it
// is; elements a paragraph cannot hold only warn.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "lanyx_library/diag.hpp"
#include "lanyx_library/engine.hpp"
#include "lanyx_library/layout/regions.hpp"
#include "lanyx_library/layout/units.hpp"
#include "lanyx_library/model/par.hpp"
#include "lanyx_realize/realize.hpp"

namespace lanyx_library::introspection {
class Locator;
class SplitLocator;
}  // namespace lanyx_library::introspection

namespace lanyx_layout::inline_ {

using lanyx_library::Engine;
using lanyx_library::layout::Abs;
using lanyx_library::layout::Fragment;
using lanyx_library::layout::Length;
using lanyx_library::layout::Ratio;
using lanyx_library::layout::Rel;
using lanyx_library::layout::Size;

// Where a paragraph stands in its flow; steers only the first-line indent
// and whether the hanging indent applies.
enum class ParPosition : uint8_t { AtStart, AfterParagraph, AfterOther };

using lanyx_library::model::JustificationLimits;
using lanyx_library::model::Linebreaks;

// What the caller of paragraph layout supplies from the paragraph's settings.
struct ParConfigBase {
  bool justify = false;
  lanyx_library::foundations::Smart<Linebreaks> linebreaks;
  lanyx_library::model::FirstLineIndent first_line_indent;
  Abs hanging_indent;
};

// Lays out one paragraph element (packed): realizes its body and lays the
// children out. Memoised on the library, the element, the styles, the
// region, `expand` and the position; the engine's world, introspector,
// traced span, sink and route and the locator are tracked.
lanyx_library::diag::SourceResult<Fragment> layout_par_impl(
    const lanyx_library::foundations::Content& elem, Engine& engine,
    const lanyx_library::introspection::Locator& locator,
    const lanyx_library::foundations::StyleChain& styles, Size region, bool expand,
    ParPosition position);

// The base of inline layout outside a paragraph, from a style chain alone.
ParConfigBase base_from_styles(const lanyx_library::foundations::StyleChain& styles);

// Whether laying out these realized inline children reads the region's
// height: only boxes (their body's room and relative heights) and inline
// elements (equations) do. Text, spacing and breaks see only the width, so a
// cache may lay such a run out once for every height it is given.
bool reads_region_height(std::span<const lanyx_library::realize::Pair> children);

// Lays out inline children outside any paragraph element (no indents).
lanyx_library::diag::SourceResult<Fragment> layout_inline(
    Engine& engine, std::span<const lanyx_library::realize::Pair> children,
    lanyx_library::introspection::Locator& locator,
    const lanyx_library::foundations::StyleChain& shared, Size region, bool expand);

// The body shared by paragraphs and inline layout; `locator` hands out the
// locators of the paragraph's inline elements and lines.
lanyx_library::diag::SourceResult<Fragment> layout_inline_impl(
    Engine& engine, std::span<const lanyx_library::realize::Pair> children,
    lanyx_library::introspection::SplitLocator& locator,
    const lanyx_library::foundations::StyleChain& shared, Size region, bool expand,
    std::optional<ParPosition> position, const ParConfigBase& base);

}  // namespace lanyx_layout::inline_
