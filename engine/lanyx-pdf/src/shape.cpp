// Shapes: the writer path of a geometry, filled and stroked.

#include <cmath>
#include <limits>

#include "convert.hpp"
#include "lanyx_timing/timing.hpp"

namespace lanyx_pdf::convert {

// Each item becomes one builder call in curve order; p2 and p3 are read for cubics alone, and a
// close reads no point.
void convert_path(const visualize::Curve& curve, w::PathBuilder& b) {
  using K = visualize::CurveItem::Kind;
  for (const auto& item : curve) {
    switch (item.kind) {
      case K::Move:
        b.move_to(to_writer(item.p1));
        break;
      case K::Line:
        b.line_to(to_writer(item.p1));
        break;
      case K::Cubic:
        b.cubic_to(to_writer(item.p1), to_writer(item.p2), to_writer(item.p3));
        break;
      case K::Close:
        b.close();
        break;
    }
  }
}

namespace {

// Rejects NaN, both infinities and the largest finite float of either sign.
bool usable(float v) { return std::isfinite(v) && std::fabs(v) < std::numeric_limits<float>::max(); }

}  // namespace

Status handle_shape(FrameContext& fc, const visualize::Shape& shape, w::Surface& surface, GlobalContext& gc,
                    lanyx_syntax::Span span, w::ArtifactType artifact) {
  auto scope = lanyx_timing::scope("handle shape");
  // Drawn shapes are decoration: outside an artifact they become one.
  bool marked = false;
  // The stroke goes into the box computation when there is one; without it a null pointer is
  // passed.
  if (keeps_bbox(fc, gc)) {
    auto box = shape.geometry.bbox(shape.stroke ? &*shape.stroke : nullptr);
    extend_bbox(fc, gc, box.min, box.max);
  }
  // An artifact that is already open covers this shape, so none is nested in it. `marked` records
  // that this call opened one and has to end it.
  if (gc.tagging() && !tags::open_artifact(gc.tags)) {
    w::ArtifactTag tag{artifact, std::nullopt};
    // The tag made here has no box, so a PDF 1.7 background is written as Other, as artifact_tag()
    // does without a page box.
    if (artifact == w::ArtifactType::Background && gc.options.standards.version == PdfVersion::Pdf17) {
      tag.type = w::ArtifactType::Other;
    }
    surface.start_marked(tag);
    marked = true;
  }
  surface.set_location(span.raw());
  // From here on failures are kept in `result` instead of returned, so that the pop, the location
  // reset and the artifact's end below run in any case.
  surface.push_transform(to_writer(fc.state().transform));

  w::PathBuilder b;
  if (const auto* p = std::get_if<layout::Point>(&shape.geometry.shape)) {
    b.move_to({0, 0});
    b.line_to(to_writer(*p));
  } else if (const auto* s = std::get_if<layout::Size>(&shape.geometry.shape)) {
    float wd = pt(s->x), ht = pt(s->y);
    // A size with an unusable side adds no rectangle to the builder.
    if (usable(wd) && usable(ht)) b.push_rect({0, 0, wd, ht});
  } else {
    convert_path(std::get<visualize::Curve>(shape.geometry.shape), b);
  }

  Status result;
  if (auto path = b.finish()) {
    std::optional<w::Fill> fill;
    std::optional<w::Stroke> stroke;
    if (shape.fill) {
      auto p = convert_paint(gc, *shape.fill, false, surface, fc.state(), &shape, false);
      if (!p.ok()) {
        result = lanyx_base::fail(std::move(p).error());
      } else {
        w::FillRule rule =
            shape.fill_rule == visualize::FillRule::EvenOdd ? w::FillRule::EvenOdd : w::FillRule::NonZero;
        // Opacity is scaled from 0..255 to 0..1: 255 gives 1 and 51 gives 0.2.
        fill = w::Fill{std::move(p->paint), static_cast<float>(p->opacity) / 255.f, rule};
      }
    }
    // Skipped once the fill has failed, which keeps the first error; a stroke of zero or negative
    // thickness counts as no stroke.
    if (result.ok() && shape.stroke && pt(shape.stroke->thickness) > 0) {
      auto s = convert_stroke(gc, *shape.stroke, false, surface, fc.state(), &shape);
      if (!s.ok())
        result = lanyx_base::fail(std::move(s).error());
      else
        stroke = std::move(s).value();
    }
    if (result.ok() && (fill || stroke)) {
      // Both are set, a missing one as nullopt, so this draw states its fill and its stroke in
      // full.
      surface.set_fill(std::move(fill));
      surface.set_stroke(std::move(stroke));
      surface.draw_path(*path);
    }
  }
  surface.pop();
  surface.reset_location();
  if (marked) surface.end_marked();
  return result;
}

}  // namespace lanyx_pdf::convert
