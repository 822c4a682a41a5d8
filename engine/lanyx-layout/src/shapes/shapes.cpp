// The box-like shapes (rect, square, circle, ellipse), lines and polygons:
// each element's fields resolved against the text size and the region, then
// one frame with its fill and outline under the optional body.
#include "lanyx_layout/shapes.hpp"

#include <cmath>
#include <string_view>

#include <fmt/format.h>

#include "../common.hpp"
#include "../rules/families.hpp"
#include "../rules/wrap.hpp"
#include "lanyx_layout/flow.hpp"
#include "lanyx_library/layout/container.hpp"
#include "lanyx_timing/timing.hpp"
#include "lanyx_utils/panic.hpp"

namespace lanyx_layout::shapes {

using lanyx_library::diag::SourceDiagnostic;
using lanyx_library::diag::SourceResult;
using lay::Axes;
using lay::Point;
using lay::Ratio;
using vis::FixedStroke;

namespace {

// Quadratic kinds keep their sides equal; elliptical ones draw an ellipse
// and keep the body inside the square inscribed in it.
bool quadratic(ShapeKind k) { return k == ShapeKind::Square || k == ShapeKind::Circle; }
bool elliptical(ShapeKind k) { return k == ShapeKind::Circle || k == ShapeKind::Ellipse; }

// The name goes into the error and warning texts. The table is indexed by the enumerator's value,
// so its order has to follow the declaration of ShapeKind.
std::string_view shape_name(ShapeKind k) {
  static constexpr std::string_view kNames[] = {"square", "rect", "circle", "ellipse"};
  return kNames[size_t(k)];
}

Rel<Abs> or_zero(const std::optional<Rel<Abs>>& r) { return r.value_or(Rel<Abs>()); }

Sides<Rel<Abs>> zeroed(const ShapeSides& s) {
  return {or_zero(s.left), or_zero(s.top), or_zero(s.right), or_zero(s.bottom)};
}

// The two sides' share of a whole plus their lengths; a share of an
// infinite whole counts as zero.
Abs taken(const Rel<Abs>& a, const Rel<Abs>& b, Abs whole) {
  // The ratios are added before the whole is applied. With 10% + 5pt and 20% + 5pt of a 200pt
  // whole, this is 30% of 200pt plus 10pt, or 70pt.
  return Ratio::of(a.rel.get() + b.rel.get()).of_abs(whole) + a.abs + b.abs;
}

SourceDiagnostic bad_size(lanyx_syntax::Span span) {
  return SourceDiagnostic::error(span, "cannot create shape with infinite size");
}

// A negative size is laid out as given (its outline is drawn mirrored); only
// a size that is not finite has no frame.
bool usable(Size s) { return s.is_finite(); }

// Every side stroked alike from an automatic, none or given stroke.
ShapeStroke uniform(const vis::AutoStroke& s, const fnd::StyleChain& styles) {
  // Automatic is passed on undecided, because whether it means a stroke depends on the fill, which
  // layout_shape looks at.
  if (s.is_auto()) return ShapeStroke();
  vis::ResolvedSideStroke side;
  if (const auto& given = s.custom_value()) {
    side = std::optional<vis::Stroke<Abs>>(vis::resolve(*given, text_size(styles)));
  } else {
    // A stroke of none becomes a side that is set but holds nothing, which differs from an unset
    // side here. The function fixed later maps both to no stroke.
    side = std::optional<vis::Stroke<Abs>>();
  }
  return ShapeStroke::custom(vis::ResolvedStrokeSides::splat(side));
}

ShapeSides resolve_sides(const vis::RelSides& s, const fnd::StyleChain& styles) {
  return s.map([&](const std::optional<vis::RelLength>& r) -> std::optional<Rel<Abs>> {
    // An unset side stays unset here. It becomes a zero length and ratio in zeroed, when
    // layout_shape needs numbers.
    if (!r) return std::nullopt;
    return resolve(*r, styles);
  });
}
ShapeCorners resolve_corners(const vis::RelCorners& c, const fnd::StyleChain& styles) {
  return c.map([&](const std::optional<vis::RelLength>& r) -> std::optional<Rel<Abs>> {
    if (!r) return std::nullopt;
    return resolve(*r, styles);
  });
}

// A point of relative coordinates: shares of the region's size plus lengths.
Point resolve_point(const vis::RelPoint& p, const fnd::StyleChain& styles, Size region) {
  // Each coordinate takes its share from its own axis: x = 50% + 10pt in a region 200pt wide gives
  // 110pt, whatever the height.
  return Point{lay::relative_to(resolve(p.x, styles), region.x), lay::relative_to(resolve(p.y, styles), region.y)};
}

// The stroke of polygons and curves: automatic is the default stroke
// unless there is a fill.
std::optional<FixedStroke> auto_stroke(const vis::AutoStroke& s, bool filled, const fnd::StyleChain& styles) {
  if (s.is_auto()) return filled ? std::nullopt : std::optional<FixedStroke>(FixedStroke{});
  // Automatic has been dealt with above, so a missing value here means an explicit none, which
  // suppresses the outline even when there is no fill.
  if (!s.custom_value()) return std::nullopt;
  return vis::unwrap_or(vis::resolve(*s.custom_value(), text_size(styles)), FixedStroke{});
}

// Gives typed access to the element behind a rule. The pairing is fixed in register_shapes, so a
// mismatch is a programming error and panics instead of becoming a diagnostic.
template <class E>
const E& payload(const fnd::Content& c) {
  if (!c.is<E>()) lanyx_utils::panic("a shape rule was handed another element");
  return c.payload<E>();
}

// An unbreakable block whose body calls the layouter with the element.
template <class E, ShapeResult (*F)(const fnd::Packed<E>&, Engine&, Locator&, const fnd::StyleChain&, Region)>
fnd::Content wrap(const fnd::Content& elem, std::optional<fnd::Smart<vis::RelLength>> width,
                  std::optional<lay::Sizing> height) {
  // The layouter is bound as a template argument and the element is captured, so nothing is laid
  // out here; that happens when the block calls back with its region. The result of from_ref is
  // dereferenced untested, which relies on the rules having run payload on the same element first.
  auto callback = lay::BlockSingleCallback::of<E, F>(*fnd::Packed<E>::from_ref(elem));
  lay::BlockElem block = rules::single_block(callback.captured, callback.f);
  // Width and height are set on the block, not handed to the layouter, which sees sizes just
  // through the region. Lines, polygons and curves pass no value, so their block keeps its own
  // defaults.
  if (width) block.width.set(*width);
  if (height) block.height.set(*height);
  return std::move(block).pack();
}

// Flattens the two levels of optional: a side that is unset and a side set to none both end up
// unstroked. A given stroke has its missing fields filled from a default FixedStroke.
StrokeSet fixed(const vis::ResolvedStrokeSides& sides) {
  return sides.map([](const vis::ResolvedSideStroke& s) -> std::optional<FixedStroke> {
    if (!s || !*s) return std::nullopt;
    return vis::unwrap_or(**s, FixedStroke{});
  });
}

// Whether a frame of `size` grown by `outset` still has a size: an outset
// of an enormous length would draw and clip along an outline at infinity.
bool outline_fits(Size size, const Sides<Rel<Abs>>& outset) {
  Abs l = lay::relative_to(outset.left, size.x), r = lay::relative_to(outset.right, size.x);
  Abs t = lay::relative_to(outset.top, size.y), b = lay::relative_to(outset.bottom, size.y);
  // The sums are tested as well as the parts, since finite lengths can still add up to an infinite
  // one.
  return l.is_finite() && r.is_finite() && t.is_finite() && b.is_finite() && (size.x + l + r).is_finite() &&
         (size.y + t + b).is_finite();
}

// The result carries no value, so a caller that returns a frame has to move the error out into its
// own result type, as layout_shape does.
SourceResult<std::monostate> outset_too_large(lanyx_syntax::Span span, std::string_view what) {
  return lanyx_library::diag::fail(lanyx_library::diag::Diagnostics{
      SourceDiagnostic::error(span, fmt::format("{} outset is too large to lay out", what))});
}

}  // namespace

// Adds clip, fill and stroke to a frame that is already laid out, without changing its size
// through the outset. Unset radii and outsets count as zero.
SourceResult<std::monostate> finish_container(Frame& frame, bool clip, std::optional<vis::Paint> fill,
                                              const vis::StrokeSides& stroke,
                                              const Corners<std::optional<fnd::Rel>>& radius,
                                              const Sides<std::optional<fnd::Rel>>& outset,
                                              const fnd::StyleChain& styles, lanyx_syntax::Span span,
                                              std::string_view what) {
  auto rel = [&](const std::optional<fnd::Rel>& r) { return r ? resolve(*r, styles) : Rel<Abs>(); };
  StrokeSet strokes = fixed(vis::resolve(stroke, styles));
  Corners<Rel<Abs>> radii = radius.map(rel);
  Sides<Rel<Abs>> out = outset.map(rel);
  // The outset matters just when something follows the outline. A container with no clip, fill or
  // stroke therefore passes with an enormous outset instead of failing.
  bool drawn = clip || fill || strokes.left || strokes.top || strokes.right || strokes.bottom;
  if (drawn && !outline_fits(frame.size(), out)) return outset_too_large(span, what);
  // The clip is applied while the frame holds just its own content; fill and stroke are added
  // after it. Both helpers receive the frame's plain size and add the outset themselves, so a size
  // already grown by it would count it twice.
  if (clip) frame.clip(clip_rect(frame.size(), radii, strokes, out));
  if (fill || strokes.left || strokes.top || strokes.right || strokes.bottom)
    fill_and_stroke(frame, std::move(fill), strokes, out, radii, span);
  return std::monostate{};
}

SourceResult<std::monostate> InsetFit::too_large() const {
  return lanyx_library::diag::fail(lanyx_library::diag::Diagnostics{
      SourceDiagnostic::error(span_, fmt::format("{} inset is too large to lay out", what_))});
}

// One InsetFit reports at most once. Both axes in room and both axes in grow can run into the same
// excessive inset, and the flag keeps that to a single warning.
void InsetFit::warn() {
  if (warned_) return;
  warned_ = true;
  engine_.warn(SourceDiagnostic::warning(span_, fmt::format("{} inset must leave room for the body", what_)));
}

// Tests the length and the ratio of each side separately. This has to come before room, which
// would turn an infinite inset into zero room and a warning where an error is wanted.
SourceResult<std::monostate> InsetFit::check(const Sides<Rel<Abs>>& inset) const {
  for (const Rel<Abs>* side : {&inset.left, &inset.top, &inset.right, &inset.bottom}) {
    if (!side->abs.is_finite() || !std::isfinite(side->rel.get())) return too_large();
  }
  return std::monostate{};
}

Abs InsetFit::room(Abs whole, Abs left) {
  // The comparison is negated so that a result that is not a number also takes this exit and goes
  // through nan_zero; written as left >= 0 it would fall through to the zero-room case.
  if (!(left.get() < 0)) return nan_zero(left);
  if (leaves_no_room(whole, left)) warn();
  return Abs::zero();
}

// Undoes the shrinking done before the body was laid out: it computes the outer size from the
// inner one, then moves the content in by the left and top insets. It must get the same inset that
// the room was computed from, or a fixed size would not come back.
SourceResult<std::monostate> InsetFit::grow(Frame& frame, const Sides<Rel<Abs>>& inset) {
  if (auto ok = check(inset); !ok) return ok;
  // outer = (inner + lengths) / (1 - ratios): the ratios are shares of the
  // outer size.
  auto one = [&](Abs inner, const Rel<Abs>& a, const Rel<Abs>& b, bool& overflow) {
    // For an inner width of 80pt with 10% + 5pt on both sides, the ratios sum to 0.2 and the outer
    // width is (80 + 10) / 0.8 = 112.5pt.
    double rel = a.rel.get() + b.rel.get();
    double divisor = std::isnan(rel) ? 1.0 : 1.0 - rel;
    // At a total of 100% or more no positive outer size satisfies the equation, and dividing would
    // give an infinite or negative one. The inner size is kept and the warning raised.
    if (!(divisor > 0)) {
      warn();
      return inner;
    }
    Abs outer = nan_zero(Abs::of((inner + a.abs + b.abs).get() / divisor));
    if (!outer.is_finite()) overflow = true;
    // Negative lengths can outweigh the body: 10pt with -10pt on both sides would give -10pt,
    // which is cut to zero.
    return lay::max(outer, Abs::zero());
  };
  bool overflow = false;
  Size size{one(frame.width(), inset.left, inset.right, overflow),
            one(frame.height(), inset.top, inset.bottom, overflow)};
  // The lambda returns a plain length, so it reports overflow through the flag, and the frame is
  // still untouched when the error is returned.
  if (overflow) return too_large();
  auto share = [](const Rel<Abs>& side, Abs whole) {
    // The share is taken from the outer size. In the 112.5pt example the left inset is 11.25 + 5 =
    // 16.25pt, and two of those leave the 80pt of the body. A product that is not finite is
    // dropped and just the length counts.
    return Abs::of(std::isfinite(side.rel.get() * whole.get()) ? side.rel.get() * whole.get() : 0.0) + side.abs;
  };
  Point offset{share(inset.left, size.x), share(inset.top, size.y)};
  frame.set_size(size);
  if (!offset.is_zero()) frame.translate(offset);
  return std::monostate{};
}

// With a body, the region is reduced by the inset, the body laid out in it and the frame grown
// back. Without one, the size comes from the region or a default. Fill and stroke then go beneath
// the content, and the outset enlarges the outline but not the frame.
SourceResult<Frame> layout_shape(Engine& engine, Locator& locator, const fnd::StyleChain& styles, Region region,
                                 const ShapeArgs& args) {
  Frame frame;
  if (args.body) {
    Sides<Rel<Abs>> inset = zeroed(args.inset);
    if (elliptical(args.kind)) {
      // 0.5 - sqrt(2)/4 of the size on each side leaves the inscribed square.
      const double extra = 0.1464466094067262;
      // The share is added to the given ratios, so a user's inset applies on top of it. For a
      // circle 100pt wide each side gives up about 14.64pt, leaving 70.71pt; grow later divides by
      // the same 0.7071 and returns to 100pt.
      for (Rel<Abs>* s : {&inset.left, &inset.top, &inset.right, &inset.bottom})
        s->rel = Ratio::of(s->rel.get() + extra);
    }
    // An axis the body must fill needs a finite size.
    auto bad_axis = [](Abs v, bool expand) { return expand && !v.is_finite(); };
    if (bad_axis(region.size.x, region.expand.x) || bad_axis(region.size.y, region.expand.y))
      return lanyx_library::diag::fail(lanyx_library::diag::Diagnostics{bad_size(args.span)});
    InsetFit fit(engine, args.span, shape_name(args.kind));
    if (auto ok = fit.check(zeroed(args.inset)); !ok) return lanyx_library::diag::fail(std::move(ok.error()));
    // The pod keeps the region's expand flags. With a fixed width of 100pt and 10% inset on both
    // sides the body fills 80pt, and grow restores 80 / 0.8 = 100pt.
    Region pod = region;
    if (!lay::is_zero(inset)) {
      pod.size.x = fit.room(region.size.x, region.size.x - taken(inset.left, inset.right, region.size.x));
      pod.size.y = fit.room(region.size.y, region.size.y - taken(inset.top, inset.bottom, region.size.y));
    }
    // A negative size leaves the body no room, which is not less than none.
    for (Abs* side : {&pod.size.x, &pod.size.y})
      if (side->is_finite()) *side = lay::max(*side, Abs::zero());
    if (quadratic(args.kind)) {
      Abs side;
      if (pod.expand.x && pod.expand.y) {
        // With both axes fixed the smaller one decides, so the square fits in both directions.
        side = lay::min(pod.size.x, pod.size.y);
      } else if (pod.expand.x) {
        side = pod.size.x;
      } else if (pod.expand.y) {
        side = pod.size.y;
      } else {
        // The body is laid out twice when neither axis is fixed: once to measure, once for real.
        // The probe works on a copy of the locator so that the second layout starts from the same
        // locator state.
        Locator measure = locator;
        auto probe = flow::layout_frame(engine, *args.body, measure, styles, pod);
        if (!probe) return probe;
        // The longer side of the body sets the square, capped by the room. A body of 60pt by 40pt
        // in a pod of 50pt by 200pt gives a side of 50pt.
        side = lay::min(lay::max(probe->width(), probe->height()), lay::min(pod.size.x, pod.size.y));
      }
      // Expanding on both axes makes the final layout fill the square, where the body alone might
      // be wider than tall.
      pod = Region{Size{side, side}, Axes<bool>{true, true}};
    }
    // An infinite inset leaves no finite room at all.
    if (bad_axis(pod.size.x, pod.expand.x) || bad_axis(pod.size.y, pod.expand.y))
      return lanyx_library::diag::fail(lanyx_library::diag::Diagnostics{bad_size(args.span)});
    auto laid = flow::layout_frame(engine, *args.body, locator, styles, pod);
    if (!laid) return laid;
    frame = std::move(*laid);
    if (!lay::is_zero(inset)) {
      if (auto ok = fit.grow(frame, inset); !ok) return lanyx_library::diag::fail(std::move(ok.error()));
    }
  } else {
    Abs dw = lay::min(region.size.x, Abs::pt(45));
    Abs dh = lay::min(region.size.y, Abs::pt(30));
    Size size;
    if (quadratic(args.kind)) {
      Abs side;
      if (region.expand.x && region.expand.y) {
        side = lay::min(region.size.x, region.size.y);
      } else if (region.expand.x) {
        side = region.size.x;
      } else if (region.expand.y) {
        side = region.size.y;
      } else {
        // With ample room this is the smaller default, 30pt. In a region 20pt wide it is 20pt.
        side = lay::min(dw, dh);
      }
      size = Size{side, side};
    } else {
      // Each axis is chosen on its own: a fixed width of 200pt with an automatic height gives
      // 200pt by 30pt, if the region is at least that tall.
      size = Size{region.expand.x ? region.size.x : dw, region.expand.y ? region.size.y : dh};
    }
    if (!usable(size)) return lanyx_library::diag::fail(lanyx_library::diag::Diagnostics{bad_size(args.span)});
    frame = Frame::soft(size);
  }
  if (!usable(frame.size())) return lanyx_library::diag::fail(lanyx_library::diag::Diagnostics{bad_size(args.span)});

  // The outline: an automatic stroke is the default one unless there is a
  // fill; a side left unset or set to none is not stroked.
  StrokeSet strokes;
  if (args.stroke.is_auto()) {
    if (!args.fill) strokes = StrokeSet::splat(FixedStroke{});
  } else {
    strokes = fixed(args.stroke.custom_value());
  }
  bool stroked = strokes.left || strokes.top || strokes.right || strokes.bottom;
  // Leaving here also skips the outset test below, so an enormous outset on an undrawn shape is no
  // error, as in finish_container.
  if (!args.fill && !stroked) return frame;

  Sides<Rel<Abs>> outset = zeroed(args.outset);
  if (!outline_fits(frame.size(), outset)) {
    auto e = outset_too_large(args.span, shape_name(args.kind));
    return lanyx_library::diag::fail(std::move(e.error()));
  }
  if (!elliptical(args.kind)) {
    Corners<Rel<Abs>> radius = args.radius.map([](const std::optional<Rel<Abs>>& r) { return r.value_or(Rel<Abs>()); });
    fill_and_stroke(frame, args.fill, strokes, outset, radius, args.span);
    return frame;
  }
  Abs l = lay::relative_to(outset.left, frame.width());
  Abs r = lay::relative_to(outset.right, frame.width());
  Abs t = lay::relative_to(outset.top, frame.height());
  Abs b = lay::relative_to(outset.bottom, frame.height());
  Size outline{frame.width() + l + r, frame.height() + t + b};
  // One curve can carry just one stroke. The left side stands for the whole outline because
  // circles and ellipses build their strokes with uniform, which makes the four sides alike.
  vis::Shape shape{vis::Geometry{vis::ellipse_curve(outline)}, args.fill, vis::FillRule::NonZero, strokes.left};
  // Index 0 puts the outline beneath the body. A frame 100pt wide with 5pt outset left and right
  // gets an outline of 110pt placed at x = -5pt.
  frame.insert(0, Point{-l, -t}, lay::ShapeItem{std::move(shape), args.span});
  return frame;
}

namespace {

// Rectangles and squares take the same fields; only the kind differs.
template <typename Elem>
ShapeResult layout_cornered(ShapeKind kind, const fnd::Packed<Elem>& elem, Engine& engine, Locator& locator,
                            const fnd::StyleChain& styles, Region region) {
  const Elem& e = elem.get();
  // The arguments hold a pointer to the body, so this local has to live until layout_shape
  // returns.
  auto body = e.get_body(styles);
  auto stroke = e.get_stroke(styles);
  ShapeArgs args{kind,
                 body ? &*body : nullptr,
                 e.get_fill(styles),
                 stroke.is_auto() ? ShapeStroke() : ShapeStroke::custom(vis::resolve(stroke.custom_value(), styles)),
                 resolve_sides(e.get_inset(styles), styles),
                 resolve_sides(e.get_outset(styles), styles),
                 resolve_corners(e.get_radius(styles), styles),
                 elem.content().span()};
  return layout_shape(engine, locator, styles, region, args);
}

}  // namespace

ShapeResult layout_rect(const fnd::Packed<vis::RectElem>& elem, Engine& engine, Locator& locator,
                        const fnd::StyleChain& styles, Region region) {
  auto timing = lanyx_timing::scope("layout_rect", elem.content().span().raw());
  return layout_cornered(ShapeKind::Rect, elem, engine, locator, styles, region);
}

ShapeResult layout_square(const fnd::Packed<vis::SquareElem>& elem, Engine& engine, Locator& locator,
                          const fnd::StyleChain& styles, Region region) {
  auto timing = lanyx_timing::scope("layout_square", elem.content().span().raw());
  return layout_cornered(ShapeKind::Square, elem, engine, locator, styles, region);
}

ShapeResult layout_circle(const fnd::Packed<vis::CircleElem>& elem, Engine& engine, Locator& locator,
                          const fnd::StyleChain& styles, Region region) {
  auto timing = lanyx_timing::scope("layout_circle", elem.content().span().raw());
  const vis::CircleElem& e = elem.get();
  auto body = e.get_body(styles);
  // No corner radii are passed, since layout_shape does not read them for elliptical kinds.
  ShapeArgs args{ShapeKind::Circle,
                 body ? &*body : nullptr,
                 e.get_fill(styles),
                 uniform(e.get_stroke(styles), styles),
                 resolve_sides(e.get_inset(styles), styles),
                 resolve_sides(e.get_outset(styles), styles),
                 ShapeCorners(),
                 elem.content().span()};
  return layout_shape(engine, locator, styles, region, args);
}

ShapeResult layout_ellipse(const fnd::Packed<vis::EllipseElem>& elem, Engine& engine, Locator& locator,
                           const fnd::StyleChain& styles, Region region) {
  auto timing = lanyx_timing::scope("layout_ellipse", elem.content().span().raw());
  const vis::EllipseElem& e = elem.get();
  auto body = e.get_body(styles);
  ShapeArgs args{ShapeKind::Ellipse,
                 body ? &*body : nullptr,
                 e.get_fill(styles),
                 uniform(e.get_stroke(styles), styles),
                 resolve_sides(e.get_inset(styles), styles),
                 resolve_sides(e.get_outset(styles), styles),
                 ShapeCorners(),
                 elem.content().span()};
  return layout_shape(engine, locator, styles, region, args);
}

ShapeResult layout_line(const fnd::Packed<vis::LineElem>& elem, Engine&, Locator&, const fnd::StyleChain& styles,
                        Region region) {
  lanyx_syntax::Span span = elem.content().span();
  auto timing = lanyx_timing::scope("layout_line", span.raw());
  const vis::LineElem& e = elem.get();
  Size whole = region.size;
  Point start = resolve_point(e.get_start(styles), styles, whole);
  Point delta;
  if (auto end = e.get_end(styles)) {
    // The end is a position in the region, not an offset, so the start is subtracted. When it is
    // set, length and angle are not read.
    delta = resolve_point(*end, styles, whole) - start;
  } else {
    Rel<Abs> length = resolve(e.get_length(styles), styles);
    lay::Angle angle = e.get_angle(styles);
    double c = angle.cos(), s = angle.sin();
    // The ratio part is scaled by a different side on each axis. A length of 50% at 45 degrees in
    // a region of 200pt by 100pt gives about (70.7pt, 35.4pt), so the drawn slope follows the
    // region's proportions; the absolute part keeps the angle.
    delta = Point{Ratio::of(length.rel.get() * c).of_abs(whole.x) + length.abs * c,
                  Ratio::of(length.rel.get() * s).of_abs(whole.y) + length.abs * s};
  }
  FixedStroke stroke = vis::unwrap_or(vis::resolve(e.get_stroke(styles), text_size(styles)), FixedStroke{});
  Point end = start + delta;
  // The frame spans from the origin to the farthest endpoint and does not grow left or up. A line
  // from (10pt, 20pt) to (-20pt, 20pt) gets a frame of 10pt by 20pt and sticks out on the left.
  Size size{lay::max(Abs(), lay::max(start.x, end.x)), lay::max(Abs(), lay::max(start.y, end.y))};
  if (!size.is_finite()) {
    return lanyx_library::diag::fail(
        lanyx_library::diag::Diagnostics{SourceDiagnostic::error(span, "cannot create line with infinite length")});
  }
  Frame frame = Frame::soft(size);
  // The geometry holds just the offset between the endpoints; the start comes in as the position
  // of the pushed item.
  vis::Shape shape{vis::Geometry{delta}, std::nullopt, vis::FillRule::NonZero, stroke};
  frame.push(start, lay::ShapeItem{std::move(shape), span});
  return frame;
}

ShapeResult layout_polygon(const fnd::Packed<vis::PolygonElem>& elem, Engine&, Locator&, const fnd::StyleChain& styles,
                           Region region) {
  lanyx_syntax::Span span = elem.content().span();
  auto timing = lanyx_timing::scope("layout_polygon", span.raw());
  const vis::PolygonElem& e = elem.get();
  std::vector<Point> points;
  points.reserve(e.vertices.size());
  Size size;
  for (const vis::RelPoint& v : e.vertices) {
    Point p = resolve_point(v, styles, region.size);
    // As with lines, the frame reaches right and down from the origin: vertices (0, 0), (40pt, 0)
    // and (-10pt, 30pt) give 40pt by 30pt, and the last one lies outside.
    size = Size{lay::max(size.x, p.x), lay::max(size.y, p.y)};
    points.push_back(p);
  }
  if (!size.is_finite()) {
    return lanyx_library::diag::fail(
        lanyx_library::diag::Diagnostics{SourceDiagnostic::error(span, "cannot create polygon with infinite size")});
  }
  Frame frame = Frame::soft(size);
  // Without vertices the result is an empty frame. The return also guards points.front() below,
  // which needs at least one point.
  if (points.empty()) return frame;
  auto fill = e.get_fill(styles);
  // This has to read the fill before it is moved into the shape below.
  auto stroke = auto_stroke(e.get_stroke(styles), bool(fill), styles);
  vis::Curve curve;
  curve.push_back(vis::CurveItem::move(points.front()));
  for (size_t i = 1; i < points.size(); ++i) curve.push_back(vis::CurveItem::line(points[i]));
  curve.push_back(vis::CurveItem::close());
  vis::Shape shape{vis::Geometry{std::move(curve)}, std::move(fill), e.get_fill_rule(styles), std::move(stroke)};
  // The vertices are already in frame coordinates, so the shape is pushed at the origin.
  frame.push(Point(), lay::ShapeItem{std::move(shape), span});
  return frame;
}

// ---- Rules.

RuleResult rect_rule(const fnd::Content& elem, Engine&, const fnd::StyleChain& styles) {
  const auto& e = payload<vis::RectElem>(elem);
  return wrap<vis::RectElem, &layout_rect>(elem, e.get_width(styles), e.get_height(styles));
}
RuleResult square_rule(const fnd::Content& elem, Engine&, const fnd::StyleChain& styles) {
  const auto& e = payload<vis::SquareElem>(elem);
  return wrap<vis::SquareElem, &layout_square>(elem, e.get_width(styles), e.get_height(styles));
}
RuleResult circle_rule(const fnd::Content& elem, Engine&, const fnd::StyleChain& styles) {
  const auto& e = payload<vis::CircleElem>(elem);
  return wrap<vis::CircleElem, &layout_circle>(elem, e.get_width(styles), e.get_height(styles));
}
RuleResult ellipse_rule(const fnd::Content& elem, Engine&, const fnd::StyleChain& styles) {
  const auto& e = payload<vis::EllipseElem>(elem);
  return wrap<vis::EllipseElem, &layout_ellipse>(elem, e.get_width(styles), e.get_height(styles));
}
RuleResult line_rule(const fnd::Content& elem, Engine&, const fnd::StyleChain&) {
  // Called for its type check alone; the result is dropped because a line has no width or height
  // to hand to the block.
  payload<vis::LineElem>(elem);
  return wrap<vis::LineElem, &layout_line>(elem, std::nullopt, std::nullopt);
}
RuleResult polygon_rule(const fnd::Content& elem, Engine&, const fnd::StyleChain&) {
  payload<vis::PolygonElem>(elem);
  return wrap<vis::PolygonElem, &layout_polygon>(elem, std::nullopt, std::nullopt);
}
RuleResult curve_rule(const fnd::Content& elem, Engine&, const fnd::StyleChain&) {
  payload<vis::CurveElem>(elem);
  return wrap<vis::CurveElem, &layout_curve>(elem, std::nullopt, std::nullopt);
}

}  // namespace lanyx_layout::shapes

namespace lanyx_layout::rules {

// Binds the rules for the paged target. Each element has to be paired with the rule that expects
// it, as a swapped pair would compile and then panic in payload.
void register_shapes(NativeRuleMap& map) {
  using lanyx_library::foundations::Target;
  namespace vis = lanyx_library::visualize;
  map.add(Target::Paged, vis::RectElem::VTABLE, &shapes::rect_rule);
  map.add(Target::Paged, vis::SquareElem::VTABLE, &shapes::square_rule);
  map.add(Target::Paged, vis::CircleElem::VTABLE, &shapes::circle_rule);
  map.add(Target::Paged, vis::EllipseElem::VTABLE, &shapes::ellipse_rule);
  map.add(Target::Paged, vis::LineElem::VTABLE, &shapes::line_rule);
  map.add(Target::Paged, vis::PolygonElem::VTABLE, &shapes::polygon_rule);
  map.add(Target::Paged, vis::CurveElem::VTABLE, &shapes::curve_rule);
}

}  // namespace lanyx_layout::rules
