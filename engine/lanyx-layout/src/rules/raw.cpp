// The raw rules: a raw element shows its synthesized lines joined by line
// breaks, as an aligned block when it is a block; a line shows its body.
#include "lanyx_library/text/raw.hpp"

#include "common.hpp"
#include "families.hpp"
#include "lanyx_library/layout/align_elem.hpp"
#include "lanyx_library/layout/container.hpp"
#include "lanyx_library/text/linebreak.hpp"

namespace lanyx_layout::rules {

namespace {

using diag::SourceResult;
using lanyx_library::foundations::Target;
namespace tx = lanyx_library::text;

SourceResult<Content> raw_rule(const Content& elem, Engine&, const StyleChain& styles) {
  const auto& raw = elem.payload<tx::RawElem>();
  std::vector<Content> parts;
  if (raw.lines.is_set()) {
    for (const Content& line : raw.lines.local()->v) {
      if (!parts.empty()) parts.push_back(tx::linebreak::LinebreakElem::shared());
      parts.push_back(line);
    }
  }
  Content joined = fnd::content::sequence(std::move(parts));
  if (!raw.get_block(styles)) return joined;
  const lay::HAlignment h = raw.get_align(styles);
  fnd::Styles align;
  fnd::styles::set(align, lay::AlignElem::elem(), uint8_t(lay::AlignElem::Field::alignment), lay::Alignment::h(h));
  lay::BlockElem block;
  block.body.set(lay::BlockBody{fnd::content::styled_with_map(std::move(joined), align)});
  Content out = std::move(block).pack().spanned(elem.span());
  // The block is as wide as its widest line, so lines aligned against each
  // other are aligned in the column only when the block itself is too. A
  // start-aligned block keeps the placement of the text around it.
  if (h == lay::HAlignment::Start) return out;
  return fnd::content::styled_with_map(std::move(out), std::move(align));
}

SourceResult<Content> raw_line_rule(const Content& elem, Engine&, const StyleChain&) {
  return elem.payload<tx::RawLine>().body;
}

}  // namespace

void register_raw(NativeRuleMap& map) {
  map.add(Target::Paged, tx::RawElem::VTABLE, &raw_rule);
  map.add(Target::Paged, tx::RawLine::VTABLE, &raw_line_rule);
}

}  // namespace lanyx_layout::rules
