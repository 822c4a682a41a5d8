// Repeat layout.
#include "lanyx_layout/repeat.hpp"

#include <cmath>

#include "common.hpp"
#include "lanyx_library/layout/repeat.hpp"
#include "lanyx_timing/timing.hpp"

namespace lanyx_layout::repeat {

using flow::Locator;

namespace {
// Copies beyond this many are not placed, whatever the arithmetic gives.
constexpr double kMaxCopies = 1000;
// Turns the infinities and NaN of a division by zero into 0, as when piece width and gap are both
// zero.
double finite_or_zero(double v) { return std::isfinite(v) ? v : 0.0; }
}  // namespace

diag::SourceResult<Frame> layout_repeat(const Content& content, Engine& engine, Locator& locator,
                                        const StyleChain& styles, Region region) {
  auto timing = lanyx_timing::scope("layout_repeat", content.span().raw());
  const auto& elem = content.payload<lay::RepeatElem>();
  // Laid out once without expansion, so the piece keeps its own size; the same frame is then
  // pushed for every copy.
  auto piece = flow::layout_frame(engine, elem.body, locator, styles,
                                  Region{region.size, Axes<bool>{false, false}});
  if (!piece) return piece;
  if (!region.size.x.is_finite() || !piece->height().is_finite()) {
    return diag::fail(diag::Diagnostics{
        diag::SourceDiagnostic::error(content.span(), "repeat with no size restrictions")});
  }
  Frame out = Frame::soft(Size{region.size.x, piece->height()});
  if (piece->has_baseline()) out.set_baseline(piece->baseline());

  double W = region.size.x.get();
  double w = piece->width().get();
  double gap = resolve(elem.get_gap(styles), styles).get();
  // n copies need n * w + (n - 1) * gap, so one gap is added to the width before dividing. With W
  // = 100, w = 18 and gap = 2, 102 / 20 gives 5 copies and 2 remaining; justifying adds 2 / 4 =
  // 0.5 to the gap, and the last copy ends at 4 * 20.5 + 18 = 100.
  double count = finite_or_zero(std::floor((W + gap) / (w + gap)));
  double remaining = finite_or_zero(std::fmod(W + gap, w + gap));
  bool justify = elem.get_justify(styles);
  if (justify) gap += finite_or_zero(remaining / (count - 1));
  double offset = 0;
  // A single copy has no gap to stretch, so it follows the alignment even when justified.
  if (!justify || count == 1) {
    switch (resolved_align(styles).x) {
      case FixedAlignment::Start:
        break;
      case FixedAlignment::Center:
        offset = remaining / 2;
        break;
      case FixedAlignment::End:
        offset = remaining;
        break;
    }
  }
  if (w > 0) {
    size_t n = count <= 0 ? 0 : size_t(std::min(count, kMaxCopies));
    for (size_t i = 0; i < n; ++i)
      out.push_frame(Point{Abs::of(offset + double(i) * (w + gap)), Abs()}, *piece);
  }
  return out;
}

}  // namespace lanyx_layout::repeat
