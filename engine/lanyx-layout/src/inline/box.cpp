// Inline boxes: a box sized, inset and given its baseline so that it sits
// on the text baseline, and the baseline shift of inline frames.
#include <cmath>
#include <limits>

#include "inline_impl.hpp"
#include "lanyx_layout/shapes.hpp"
#include "lanyx_library/introspection/locator.hpp"
#include "lanyx_library/layout/container.hpp"
#include "lanyx_library/text/settings.hpp"
#include "lanyx_library/world.hpp"
#include "lanyx_timing/timing.hpp"
#include "lanyx_utils/panic.hpp"

namespace lanyx_layout::inline_ {

namespace tx = lx::text;
using lx::layout::Point;

namespace {

double finite_or_zero_box(double v) { return std::isfinite(v) ? v : 0.0; }

Rel<Abs> resolve_rel(const std::optional<lx::foundations::Rel>& r, Abs size) {
  if (!r) return {};
  return lx::layout::at(*r, size);
}

}  // namespace

void apply_shift(Engine& engine, const StyleChain& styles, Frame& frame) {
  Abs size = text_size(styles);
  Abs down = tx::TextElem::baseline_in(styles).at(size);
  Abs right;
  // Inline objects in a script move with its text: by the script metrics
  // of the text's first font that loads, else by the defaults.
  if (auto script = tx::TextElem::shift_settings_in(styles)) {
    std::optional<FontInstance> font;
    const auto& book = lx::world_book(engine.world).get();
    tx::FontVariant variant = tx::variant(styles);
    for (const tx::FontFamily* family : tx::families(styles)) {
      auto index = book.select(family->name.view(), variant);
      if (!index) continue;
      if (std::optional<tx::Font> loaded = lx::world_font(engine.world, *index)) {
        font = FontInstance::instantiate(*loaded, variant, tx::TextElem::variations_in(styles), size);
        break;
      }
    }
    tx::ScriptMetrics metrics = script_metrics(font ? &*font : nullptr, script->kind);
    double up = script->shift.is_custom() ? script->shift.custom_value().get() : metrics.vertical_offset;
    down -= Abs::of(finite_or_zero_box(up * size.get()));
    right = Abs::of(finite_or_zero_box(metrics.horizontal_offset * size.get()));
  }
  if (!down.is_finite()) down = Abs::zero();
  if (down.is_zero() && right.is_zero()) return;
  frame.translate(Point{right, down});
}

lx::diag::SourceResult<Frame> layout_box(const Content& elem, Engine& engine,
                                         lx::introspection::Locator& locator,
                                         const StyleChain& styles, Size region) {
  auto scope = lanyx_timing::scope("box", elem.span().raw());
  const auto& box = elem.payload<lx::layout::BoxElem>();
  Abs size = text_size(styles);
  lx::layout::Sizing width = box.get_width(styles);
  auto height = box.get_height(styles);
  auto inset = box.get_inset(styles).map([&](const auto& r) { return resolve_rel(r, size); });

  // The body's region: relative sizes of the available room, less the
  // inset (its ratios taken of that size); a set, finite size is filled.
  Size pod = region;
  if (const auto* r = width.as_rel())
    pod.x = lx::layout::relative_to(lx::layout::at(*r, size), region.x);
  if (height.is_custom())
    pod.y = lx::layout::relative_to(lx::layout::at(height.custom_value(), size), region.y);
  shapes::InsetFit fit(engine, elem.span(), "box");
  if (auto ok = fit.check(inset); !ok) return lx::diag::fail(std::move(ok.error()));
  Size whole = pod;
  pod.x = fit.room(whole.x, pod.x - lx::layout::relative_to(inset.left, whole.x) -
                                lx::layout::relative_to(inset.right, whole.x));
  pod.y = fit.room(whole.y, pod.y - lx::layout::relative_to(inset.top, whole.y) -
                                lx::layout::relative_to(inset.bottom, whole.y));
  lx::layout::Axes<bool> expand{!width.is_auto() && pod.x.is_finite(),
                                height.is_custom() && pod.y.is_finite()};

  Frame frame;
  if (auto body = box.get_body(styles)) {
    const auto& layout_frame = engine.routines().layout_frame;
    if (!layout_frame)
      lanyx_utils::panic("inline boxes need the flow layout in the routines table");
    auto laid = layout_frame(engine, *body, locator, styles, lx::layout::Region{pod, expand});
    if (!laid.ok()) return lanyx_base::fail(std::move(laid).error());
    frame = std::move(laid).value();
  }
  frame.set_kind(lx::layout::FrameKind::Hard);
  Size fsize = frame.size();
  if (expand.x) fsize.x = pod.x;
  if (expand.y) fsize.y = pod.y;
  frame.set_size(fsize);

  if (!(inset.left.is_zero() && inset.top.is_zero() && inset.right.is_zero() && inset.bottom.is_zero())) {
    if (auto grown = fit.grow(frame, inset); !grown) return lx::diag::fail(std::move(grown.error()));
  }

  auto finished = shapes::finish_container(frame, box.get_clip(styles), box.get_fill(styles),
                                           box.get_stroke(styles), box.get_radius(styles),
                                           box.get_outset(styles), styles, elem.span(), "box");
  if (!finished) return lx::diag::fail(std::move(finished.error()));
  if (auto label = elem.label()) frame.label(*label);

  lx::layout::BaselinePos baseline = box.get_baseline(styles);
  if (baseline.at && baseline.at->is_custom()) {
    switch (baseline.at->custom_value()) {
      case lx::layout::VAlignment::Top:
        frame.set_baseline(Abs::zero());
        break;
      case lx::layout::VAlignment::Horizon:
        frame.set_baseline(frame.height() / 2.0);
        break;
      case lx::layout::VAlignment::Bottom:
        frame.set_baseline(frame.height());
        break;
    }
  }
  if (baseline.shift) {
    const Rel<Length>& s = *baseline.shift;
    Abs shift = Abs::of(finite_or_zero_box(s.rel.get() * frame.height().get())) + s.abs.abs + s.abs.em.at(size);
    // The baseline sets how far the box reaches above and below its line,
    // as a text edge does, and is bounded as one is: past that the line,
    // and the lines around it, would be of no finite height.
    constexpr double kLargestShift = double(std::numeric_limits<float>::max()) * 127;
    Abs moved = frame.baseline() - shift;
    if (!moved.is_finite() || !(std::fabs(shift.get()) <= kLargestShift)) {
      return lx::diag::fail(
          lx::diag::Diagnostics{lx::diag::SourceDiagnostic::error(elem.span(), "box baseline is too large to lay out")});
    }
    if (!shift.is_zero()) frame.set_baseline(moved);
  }
  return frame;
}

}  // namespace lanyx_layout::inline_
