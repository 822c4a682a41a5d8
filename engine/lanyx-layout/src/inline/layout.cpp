// The paragraph layout pipeline: configuration, collection, preparation,
// line breaking and the commit of every line, in that order.
#include <memory>
#include <utility>

#include "inline_impl.hpp"
#include "lanyx_library/introspection/locator.hpp"
#include "lanyx_library/model/par.hpp"
#include "lanyx_timing/timing.hpp"

namespace lanyx_layout::inline_ {

lx::diag::SourceResult<Fragment> layout_inline_impl(
    Engine& engine, std::span<const lx::realize::Pair> children,
    lx::introspection::SplitLocator& locator, const StyleChain& shared, Size region, bool expand,
    std::optional<ParPosition> position, const ParConfigBase& base) {
  ParConfig config = configuration(children, shared, position, base);
  // An infinite indent would make every line, and so its frame, infinite.
  // The warning points at the rule that set the indent.
  using lx::model::ParElem;
  for (auto [indent, field] : {std::pair{&config.first_line_indent, ParElem::Field::first_line_indent},
                               std::pair{&config.hanging_indent, ParElem::Field::hanging_indent}}) {
    if (indent->is_finite()) continue;
    engine.warn(lx::diag::SourceDiagnostic::warning(shared.span_of(ParElem::elem(), uint8_t(field)),
                                                    "infinite paragraph indent was ignored"));
    *indent = Abs::zero();
  }

  std::optional<Collected> collected;
  {
    auto scope = lanyx_timing::scope("collect");
    auto result = collect(children, engine, locator, region, config);
    if (!result.ok()) return lanyx_base::fail(std::move(result).error());
    collected.emplace(std::move(result).value());
  }

  std::unique_ptr<Preparation> p;
  {
    auto scope = lanyx_timing::scope("prepare");
    p = prepare(engine, config, std::move(*collected));
  }

  Abs width = region.x - config.hanging_indent;
  std::vector<Line> lines =
      config.linebreaks == Linebreaks::Simple
          ? linebreak_simple(engine, *p, width)
          : linebreak_optimized(engine, *p, width, BreakMetrics::from(config));

  auto scope = lanyx_timing::scope("finalize");
  bool has_fr = false, justified = false;
  Abs widest;
  for (const Line& line : lines) {
    has_fr |= !line.fr().is_zero();
    justified |= line.justify;
    widest = lx::layout::max(widest, line.width);
  }
  // Justified lines are stretched to the far edge of the region, so the
  // paragraph takes the region's width: shrunk to its widest line, it would
  // stop short of the edge of its container. Unjustified text shrinks to fit.
  Abs frame_width;
  if (region.x.is_finite() && (expand || has_fr || justified)) {
    frame_width = region.x;
  } else {
    frame_width = config.hanging_indent + widest;
    if (region.x.is_finite()) frame_width = lx::layout::min(frame_width, region.x);
  }
  if (!frame_width.is_finite()) frame_width = Abs::zero();

  std::vector<Frame> frames;
  frames.reserve(lines.size());
  for (const Line& line : lines) {
    auto frame = commit(engine, *p, line, frame_width, region.y, locator);
    if (!frame.ok()) return lanyx_base::fail(std::move(frame).error());
    frames.push_back(std::move(frame).value());
  }
  return Fragment(std::move(frames));
}

lx::diag::SourceResult<Fragment> layout_inline(Engine& engine,
                                               std::span<const lx::realize::Pair> children,
                                               lx::introspection::Locator& locator,
                                               const StyleChain& shared, Size region, bool expand) {
  ParConfigBase base = base_from_styles(shared);
  lx::introspection::SplitLocator split = locator.split();
  return layout_inline_impl(engine, children, split, shared, region, expand, std::nullopt, base);
}

}  // namespace lanyx_layout::inline_
