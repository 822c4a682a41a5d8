// The page properties of a run, read once from its page-wide styles and
// resolved: size, margins, bleed, binding, columns, marginals.
#pragma once

#include <optional>

#include "../common.hpp"
#include "lanyx_layout/pages/run.hpp"
#include "lanyx_library/layout/align.hpp"

namespace lanyx_layout::pages::settings {

struct PageSettings {
  // Infinite on an axis whose extent is automatic.
  Size size;
  // With a two-sided margin `left` holds the inside value, `right` the
  // outside value; the bleed likewise.
  lay::Sides<Abs> margin;
  bool two_sided = false;
  lay::Sides<Abs> bleed;
  bool bleed_two_sided = false;
  Binding binding = Binding::Left;
  size_t columns = 1;
  Rel<Abs> gutter;
  document::Smart<std::optional<document::Paint>> fill;
  std::optional<document::Numbering> numbering;
  Content supplement;
  // Already wrapped as the artifacts they are.
  std::optional<Content> header;
  std::optional<Content> footer;
  std::optional<Content> background;
  std::optional<Content> foreground;
  Abs header_ascent;
  Abs footer_descent;
};

// Fails when the script's sizes leave no finite, non-negative body.
// A page width or height too large for a finite page fails at `span`.
diag::SourceResult<PageSettings> read(Engine& engine, const StyleChain& styles, lanyx_syntax::Span span);

// The content with an alignment in force for it.
Content aligned(const Content& content, lay::Alignment align);

}  // namespace lanyx_layout::pages::settings
