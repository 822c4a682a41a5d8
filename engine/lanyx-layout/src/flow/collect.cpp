// Collection: the realized pairs of a flow become flow children.
#include "collect.hpp"

#include <fmt/format.h>

#include "lanyx_library/foundations/standin_elems.hpp"
#include "lanyx_library/introspection/tag.hpp"
#include "lanyx_library/text/elem.hpp"

namespace lanyx_layout::flow {

using lanyx_library::introspection::TagElem;

void push_lines(std::vector<Child>& out, ChildArena& arena, std::vector<Frame> lines,
                const StyleChain& styles, Abs leading) {
  Axes<FixedAlignment> align = resolved_align(styles);
  auto costs = lanyx_library::text::TextElem::costs_in(styles);
  size_t n = lines.size();
  auto h = [&](size_t i) { return lines[i].height(); };
  bool prevent_orphans = costs.orphan_or_default().get() > 0 && n >= 2 && !lines[1].is_empty();
  bool prevent_widows = costs.widow_or_default().get() > 0 && n >= 2 && !lines[n - 2].is_empty();
  bool prevent_all = n == 3 && prevent_orphans && prevent_widows;

  // Heights of the lines that must stay together, before any is moved out.
  std::vector<Abs> needs(n);
  for (size_t i = 0; i < n; ++i) {
    if (i == 0) {
      if (prevent_all) {
        needs[i] = nan_zero(h(0) + leading + h(1) + leading + h(2));
      } else if (prevent_orphans) {
        needs[i] = nan_zero(h(0) + leading + h(1));
      } else {
        needs[i] = h(0);
      }
    } else if (i >= 2 && prevent_widows && i == n - 2) {
      needs[i] = nan_zero(h(n - 2) + leading + h(n - 1));
    } else {
      needs[i] = h(i);
    }
  }
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) out.push_back(Child::of_rel(Rel<Abs>{Ratio(), leading}, 5));
    LineChild& line = arena.lines.emplace_back(LineChild{std::move(lines[i]), needs[i], align});
    out.push_back(Child::of_line(line));
  }
}

diag::SourceResult<std::vector<Child>> collect(Engine& engine, ChildArena&,
                                               std::span<const Pair> children, const FlowConfig&,
                                               const Regions&, SplitLocator&) {
  std::vector<Child> out;
  out.reserve(children.size());
  for (const Pair& pair : children) {
    const Content& c = *pair.content;
    if (c.is<TagElem>()) {
      out.push_back(Child::of_tag(c.payload<TagElem>().tag));
      continue;
    }
    engine.warn(diag::SourceDiagnostic::warning(
        c.span(), fmt::format("{} was ignored during paged export", c.elem().name())));
  }
  return out;
}

}  // namespace lanyx_layout::flow
