// Decorations of shaped text: underlines, strikethroughs and overlines, cut
// where they would cross glyph outlines when they evade, and highlight
// rectangles behind the text.
#include <hb.h>

#include <algorithm>
#include <cmath>

#include "inline_impl.hpp"
#include "lanyx_layout/shapes.hpp"
#include "lanyx_library/text/item.hpp"
#include "lanyx_library/visualize/shape.hpp"

namespace lanyx_layout::inline_ {

namespace tx = lx::text;
namespace vz = lx::visualize;
using lx::layout::Point;

namespace {

double finite_or_zero_deco(double v) { return std::isfinite(v) ? v : 0.0; }

// Where an outline, in font units with y upward, crosses a horizontal line.
struct Crossings {
  // Set by the caller before the outline is drawn. `x0`, `y0` hold the pen, which each segment
  // leaves at its end point for the next one.
  double y = 0;  // font units, upward
  double x0 = 0, y0 = 0;
  std::vector<double> xs;

  // Both ends count as touching, so a vertex exactly on the line is recorded by both segments that
  // meet there; draw_line drops the empty interval between such duplicates. With y = 100, a
  // segment from (0, 0) to (50, 200) records x = 25. A horizontal segment on the line records both
  // its ends, as the division would fail.
  void line(double x1, double y1) {
    if ((y0 <= y && y1 >= y) || (y0 >= y && y1 <= y)) {
      if (y1 != y0)
        xs.push_back(x0 + (x1 - x0) * (y - y0) / (y1 - y0));
      else
        xs.insert(xs.end(), {x0, x1});
    }
    x0 = x1;
    y0 = y1;
  }
  // Curves are split into short straight pieces: the precision needed is
  // that of a gap around a crossing, a small fraction of the font size.
  void cubic(double ax, double ay, double bx, double by, double cx, double cy) {
    // The curve's start is saved first because each call to line moves the pen. The last step has
    // t = 1, which lands the pen on the curve's end point.
    double sx = x0, sy = y0;
    constexpr int kSteps = 16;
    for (int i = 1; i <= kSteps; ++i) {
      double t = double(i) / kSteps, u = 1 - t;
      double px = u * u * u * sx + 3 * u * u * t * ax + 3 * u * t * t * bx + t * t * t * cx;
      double py = u * u * u * sy + 3 * u * u * t * ay + 3 * u * t * t * by + t * t * t * cy;
      line(px, py);
    }
  }
};

// Moves the pen without testing for a crossing, since contours are not joined. No close callback
// is needed: HarfBuzz itself sends the line that closes an open contour.
void move_to(hb_draw_funcs_t*, void* d, hb_draw_state_t*, float x, float y, void*) {
  auto* c = static_cast<Crossings*>(d);
  c->x0 = x;
  c->y0 = y;
}
void line_to(hb_draw_funcs_t*, void* d, hb_draw_state_t*, float x, float y, void*) {
  static_cast<Crossings*>(d)->line(x, y);
}
void quad_to(hb_draw_funcs_t*, void* d, hb_draw_state_t*, float cx, float cy, float x, float y, void*) {
  auto* c = static_cast<Crossings*>(d);
  double sx = c->x0, sy = c->y0;
  // Raises the quadratic to the equivalent cubic, so one flattening routine serves both. With
  // start 0, control 30 and end 60, the cubic's controls are 20 and 40.
  c->cubic(sx + 2.0 / 3 * (cx - sx), sy + 2.0 / 3 * (cy - sy), x + 2.0 / 3 * (cx - x), y + 2.0 / 3 * (cy - y), x, y);
}
void cubic_to(hb_draw_funcs_t*, void* d, hb_draw_state_t*, float ax, float ay, float bx, float by, float x, float y,
              void*) {
  static_cast<Crossings*>(d)->cubic(ax, ay, bx, by, x, y);
}

hb_draw_funcs_t* draw_funcs() {
  // Built once on first use and kept for the life of the process. The table can be shared because
  // it is immutable and holds no state: each drawing's state travels in the Crossings passed as
  // draw data.
  static hb_draw_funcs_t* funcs = [] {
    hb_draw_funcs_t* f = hb_draw_funcs_create();
    hb_draw_funcs_set_move_to_func(f, move_to, nullptr, nullptr);
    hb_draw_funcs_set_line_to_func(f, line_to, nullptr, nullptr);
    hb_draw_funcs_set_quadratic_to_func(f, quad_to, nullptr, nullptr);
    hb_draw_funcs_set_cubic_to_func(f, cubic_to, nullptr, nullptr);
    hb_draw_funcs_make_immutable(f);
    return f;
  }();
  return funcs;
}

// Inserting at index 0 puts the line behind everything already in the frame, so the text must be
// there first, as ShapedText::build ensures. A later background line ends up beneath an earlier
// one.
void push_line(Frame& frame, bool background, Point at, Abs length, const vz::FixedStroke& stroke) {
  vz::Shape shape;
  shape.geometry.shape = Point{length, Abs::zero()};
  shape.stroke = stroke;
  lx::layout::FrameItem item(lx::layout::ShapeItem{std::move(shape), Span::detached()});
  if (background)
    frame.insert(0, at, std::move(item));
  else
    frame.push(at, std::move(item));
}

// The line kinds: the metric by kind, the resolved stroke, and the
// segments the line keeps.
void draw_line(Frame& frame, const tx::Decoration& deco, const tx::TextItem& text, Point origin, Abs width, Abs shift,
               const vz::Paint& fill) {
  const tx::FontMetrics& m = text.font.metrics();
  // These point into the decoration and the font's metrics and are used only within this call.
  // Strikethrough leaves `evade` false, so it is always drawn in one piece.
  const vz::Stroke<Abs>* stroke = nullptr;
  const lx::foundations::Smart<Abs>* offset = nullptr;
  const tx::LineMetrics* metric = nullptr;
  bool evade = false, background = false;
  if (const auto* u = std::get_if<tx::DecoUnderline>(&deco.line.v)) {
    stroke = &u->stroke, offset = &u->offset, metric = &m.underline, evade = u->evade, background = u->background;
  } else if (const auto* s = std::get_if<tx::DecoStrikethrough>(&deco.line.v)) {
    stroke = &s->stroke, offset = &s->offset, metric = &m.strikethrough, background = s->background;
  } else {
    const auto& o = std::get<tx::DecoOverline>(deco.line.v);
    stroke = &o.stroke, offset = &o.offset, metric = &m.overline, evade = o.evade, background = o.background;
  }
  Abs size = text.size();
  // Font metrics count upward in ems while frame coordinates grow downward, hence the sign. A
  // position of -0.1 at size 10 gives dy = 1, below the baseline. A custom offset is taken as
  // already pointing down.
  double dy = offset->is_custom() ? offset->custom_value().get() : -metric->position * size.get();
  // The caller's origin already includes the baseline shift; taking it off again keeps the line at
  // the unshifted baseline when the text is raised or lowered.
  dy = finite_or_zero_deco(dy) - shift.get();

  vz::FixedStroke fallback;
  fallback.paint = fill;
  fallback.thickness = Abs::of(finite_or_zero_deco(metric->thickness * size.get()));
  vz::FixedStroke line_stroke = vz::unwrap_or(*stroke, fallback);

  Abs start = origin.x - deco.extent, end = origin.x + width + deco.extent;
  Point at{start, origin.y + Abs::of(dy)};
  if (!evade) {
    push_line(frame, background, at, end - start, line_stroke);
    return;
  }

  // Crossings with the outlines of the glyphs that reach the line's height.
  double gap = 0.08 * size.get();
  double upem = text.font.metrics().units_per_em;
  double scale = size.get() / upem;
  // At size 10 with 1000 units per em the scale is 0.01, so dy = 1 becomes -100.
  double line_up = -dy / scale;  // the line's height above the baseline, font units
  // The two ends act as crossings placed one gap outside the line, so trimming a gap from each
  // interval below restores the exact ends. For a line from 0 to 50 with a gap of 0.8, the
  // interval -0.8 to 50.8 yields 0 to 50.
  std::vector<double> xs{start.get() - gap, end.get() + gap};
  double x = origin.x.get();
  for (const tx::Glyph& g : text.glyphs) {
    double gx = x + g.x_offset.get() * size.get();
    // The box test avoids walking outlines that cannot reach the line. A glyph without a box adds
    // no crossings, but its advance still counts.
    if (auto box = text.font.glyph_box(g.id); box && box->y_min <= line_up && line_up <= box->y_max) {
      Crossings c;
      c.y = line_up;
      hb_font_get_glyph_shape(text.font.shaping_face(), g.id, draw_funcs(), &c);
      for (double cx : c.xs) xs.push_back(gx + cx * scale);
    }
    x += g.x_advance.get() * size.get();
  }
  // Offsets and overlapping glyphs can give crossings out of order, and the loop below relies on
  // neighbours being adjacent.
  std::sort(xs.begin(), xs.end());
  for (size_t i = 0; i + 1 < xs.size(); ++i) {
    double l = xs[i], r = xs[i + 1];
    if (r - l < gap) continue;
    double from = l + gap, to = r - gap;
    // Drops stubs too short to look like a line. At size 10 the gap is 0.8 and the minimum 1.62,
    // so crossings must lie at least 3.22 apart. Intervals inside a glyph are judged the same way,
    // so a wide counter can still hold a piece of line.
    if (to - from < 0.162 * size.get()) continue;
    push_line(frame, background, Point{Abs::of(from), at.y}, Abs::of(to - from), line_stroke);
  }
}

void draw_highlight(Frame& frame, const tx::Decoration& deco, const tx::TextItem& text, Point origin, Abs width,
                    Abs shift) {
  const auto& hl = std::get<tx::DecoHighlight>(deco.line.v);
  // Both start at zero and grow to the largest edge of any glyph, measured up and down from the
  // baseline, so one rectangle covers the whole item.
  Abs top, bottom;
  for (const tx::Glyph& g : text.glyphs) {
    auto [t, b] = text.font.edges(hl.top_edge, hl.bottom_edge, text.size(),
                                  tx::TextEdgeBounds{tx::TextEdgeBounds::Kind::Glyph, nullptr, g.id});
    top = std::max(top, t);
    bottom = std::max(bottom, b);
  }
  Size size{width + deco.extent + deco.extent, top + bottom};
  Point at{origin.x - deco.extent, origin.y - top - shift};
  // The rectangle's shapes go in front of everything, in the order the
  // shape helpers give them, so the glyphs and later lines lie over them.
  std::vector<vz::Shape> shapes = shapes::styled_rect(size, hl.radius, hl.fill, hl.stroke);
  // Going backwards keeps the helper's order, since each insertion at 0 pushes the earlier ones
  // back: inserting B and then A leaves A, B, then the text.
  for (size_t i = shapes.size(); i-- > 0;)
    frame.insert(0, at, lx::layout::FrameItem(lx::layout::ShapeItem{std::move(shapes[i]), Span::detached()}));
}

}  // namespace

void decorate(Frame& frame, const tx::Decorations& decos, const tx::TextItem& text, Point origin, Abs width, Abs shift,
              const vz::Paint& fill) {
  // Decorations apply in list order, so a later highlight or background line goes beneath the
  // earlier ones, while a foreground line is drawn above them.
  for (size_t i = 0; i < decos.size(); ++i) {
    if (std::holds_alternative<tx::DecoHighlight>(decos[i].line.v))
      draw_highlight(frame, decos[i], text, origin, width, shift);
    else
      draw_line(frame, decos[i], text, origin, width, shift, fill);
  }
}

}  // namespace lanyx_layout::inline_
