// Shapes in paged layout: rectangles with rounded corners and per-side
// strokes (the drawing core of boxes, blocks, rectangles and squares), the
// clip outline of boxes and blocks, and the layouts of the shape elements
// (rect, square, circle, ellipse, line, polygon, curve).
//
// Strokes are centred on the edges they draw and a corner radius is the
// radius of the stroke's outer boundary. Every circular arc is one cubic
// Bezier segment. A rectangle's shapes lie under the frame's content: the
// fill first, then stroked outline segments, then filled outline segments.
//
// The geometry helpers cannot fail. The element layouts return a frame or
// the diagnostics of their body's layout; sizes that would not be finite
// (or would be negative) are diagnostics, never frames. Stateless: any
// thread, each call with its own arguments.
#pragma once

#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "lanyx_library/diag.hpp"
#include "lanyx_library/engine.hpp"
#include "lanyx_library/foundations/content.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/introspection/locator.hpp"
#include "lanyx_library/layout/frame.hpp"
#include "lanyx_library/layout/regions.hpp"
#include "lanyx_library/visualize/curve.hpp"
#include "lanyx_library/visualize/shape_elems.hpp"

namespace lanyx_layout::shapes {

namespace lay = lanyx_library::layout;
namespace vis = lanyx_library::visualize;
namespace fnd = lanyx_library::foundations;
using lanyx_library::Engine;
using lanyx_library::introspection::Locator;
using lay::Abs;
using lay::Corners;
using lay::Frame;
using lay::Region;
using lay::Rel;
using lay::Sides;
using lay::Size;

using StrokeSet = Sides<std::optional<vis::FixedStroke>>;

// ---- Rounded and stroked rectangles.

// The fill and outline shapes of a rectangle of `size` (components may be
// negative: the geometry is then mirrored). A uniform stroke without radii
// is one rectangle shape; otherwise the fill is one curve and the outline
// is cut into segments wherever the stroke changes.
std::vector<vis::Shape> styled_rect(Size size, const Corners<Rel<Abs>>& radius,
                                    std::optional<vis::Paint> fill, const StrokeSet& stroke);

// Puts the shapes of `styled_rect` for the frame's size grown by the outset
// under everything already in the frame, at (-left, -top) of the outset.
void fill_and_stroke(Frame& frame, std::optional<vis::Paint> fill, const StrokeSet& stroke,
                     const Sides<Rel<Abs>>& outset, const Corners<Rel<Abs>>& radius,
                     lanyx_syntax::Span span);

// The closed curve along the inner edge of the strokes and rounded corners
// of a rectangle of `size` grown by the outset, in the coordinates of the
// frame before the outset: what boxes and blocks clip their content to.
vis::Curve clip_rect(Size size, const Corners<Rel<Abs>>& radius, const StrokeSet& stroke,
                     const Sides<Rel<Abs>>& outset);

// The finishing of a box or block frame: clipped to its rounded outline
// when `clip` is set, then its fill and strokes drawn under the content. A
// side left unset or set to none is not stroked; the automatic parts of a
// given stroke are those of the default stroke (1pt black). An outset too
// large for the outline to have a size fails at `span`, naming `what`.
lanyx_library::diag::SourceResult<std::monostate> finish_container(Frame& frame, bool clip, std::optional<vis::Paint> fill,
                                                    const vis::StrokeSides& stroke,
                                                    const Corners<std::optional<fnd::Rel>>& radius,
                                                    const Sides<std::optional<fnd::Rel>>& outset,
                                                    const fnd::StyleChain& styles, lanyx_syntax::Span span,
                                                    std::string_view what);

// ---- Insets of boxes, blocks and shapes.

// The one rule every container follows for its inset: the inset comes off
// the room the body is laid out in and goes back on around the body's frame.
// An inset that takes more room than the container has, or whose ratios take
// a whole axis or more, leaves the body no room: the container warns, once
// per layout, "{what} inset must leave room for the body", and the body keeps
// what it got. A container of negative size had no room for its inset to
// take, and a negative inset gives room rather than taking it: neither warns,
// and no container grows back to less than nothing. An inset of no finite
// length has no frame to grow to: that fails at `span`.
class InsetFit {
 public:
  InsetFit(Engine& engine, lanyx_syntax::Span span, std::string_view what)
      : engine_(engine), span_(span), what_(what) {}

  // Fails when a side of `inset` is not finite.
  lanyx_library::diag::SourceResult<std::monostate> check(const Sides<Rel<Abs>>& inset) const;
  // The room of one axis: `left` is what an axis of size `whole` kept once
  // the inset was taken off. Never negative.
  Abs room(Abs whole, Abs left);
  // Whether `room` warns of those.
  static bool leaves_no_room(Abs whole, Abs left) { return left.get() < 0 && whole.get() >= 0; }
  // Grows the body's frame by the inset and moves its content in by the
  // left and top sides. Fails when the grown size is not finite.
  lanyx_library::diag::SourceResult<std::monostate> grow(Frame& frame, const Sides<Rel<Abs>>& inset);

 private:
  void warn();
  lanyx_library::diag::SourceResult<std::monostate> too_large() const;

  Engine& engine_;
  lanyx_syntax::Span span_;
  std::string_view what_;
  bool warned_ = false;
};

// ---- The box-like shapes.

enum class ShapeKind : uint8_t { Square, Rect, Circle, Ellipse };

// Given per side: unset, none or a stroke; automatic for the whole shape.
using ShapeStroke = fnd::Smart<vis::ResolvedStrokeSides>;
using ShapeSides = Sides<std::optional<Rel<Abs>>>;
using ShapeCorners = Corners<std::optional<Rel<Abs>>>;

struct ShapeArgs {
  ShapeKind kind = ShapeKind::Rect;
  const fnd::Content* body = nullptr;
  std::optional<vis::Paint> fill;
  ShapeStroke stroke;
  ShapeSides inset;
  ShapeSides outset;
  ShapeCorners radius;
  lanyx_syntax::Span span = lanyx_syntax::Span::detached();
};

// Lays out the optional body inside the inset, sizes the frame (default
// sizes without a body, equal sides for squares and circles) and adds the
// fill and outline.
lanyx_library::diag::SourceResult<Frame> layout_shape(Engine& engine, Locator& locator,
                                                      const fnd::StyleChain& styles, Region region,
                                                      const ShapeArgs& args);

// The single-region layouters of the shape elements (block callbacks).
using ShapeResult = lanyx_library::diag::SourceResult<Frame>;
ShapeResult layout_rect(const fnd::Packed<vis::RectElem>& elem, Engine& engine, Locator& locator,
                        const fnd::StyleChain& styles, Region region);
ShapeResult layout_square(const fnd::Packed<vis::SquareElem>& elem, Engine& engine,
                          Locator& locator, const fnd::StyleChain& styles, Region region);
ShapeResult layout_circle(const fnd::Packed<vis::CircleElem>& elem, Engine& engine,
                          Locator& locator, const fnd::StyleChain& styles, Region region);
ShapeResult layout_ellipse(const fnd::Packed<vis::EllipseElem>& elem, Engine& engine,
                           Locator& locator, const fnd::StyleChain& styles, Region region);
ShapeResult layout_line(const fnd::Packed<vis::LineElem>& elem, Engine& engine, Locator& locator,
                        const fnd::StyleChain& styles, Region region);
ShapeResult layout_polygon(const fnd::Packed<vis::PolygonElem>& elem, Engine& engine,
                           Locator& locator, const fnd::StyleChain& styles, Region region);
ShapeResult layout_curve(const fnd::Packed<vis::CurveElem>& elem, Engine& engine, Locator& locator,
                         const fnd::StyleChain& styles, Region region);

// ---- Paged show rules: each shape as an unbreakable block whose body is
// its layouter. Rectangles, squares, circles and ellipses hand their width
// and height to the block; lines, polygons and curves leave them unset.
using RuleResult = lanyx_library::diag::SourceResult<fnd::Content>;
RuleResult rect_rule(const fnd::Content& elem, Engine& engine, const fnd::StyleChain& styles);
RuleResult square_rule(const fnd::Content& elem, Engine& engine, const fnd::StyleChain& styles);
RuleResult circle_rule(const fnd::Content& elem, Engine& engine, const fnd::StyleChain& styles);
RuleResult ellipse_rule(const fnd::Content& elem, Engine& engine, const fnd::StyleChain& styles);
RuleResult line_rule(const fnd::Content& elem, Engine& engine, const fnd::StyleChain& styles);
RuleResult polygon_rule(const fnd::Content& elem, Engine& engine, const fnd::StyleChain& styles);
RuleResult curve_rule(const fnd::Content& elem, Engine& engine, const fnd::StyleChain& styles);

}  // namespace lanyx_layout::shapes
