// The frame walk: every item of a frame, in stored order, on a surface.

#include <array>
#include <cmath>
#include <limits>

#include "convert.hpp"
#include "lanyx_timing/timing.hpp"

namespace lanyx_pdf::convert {

// Converts a length to points for the writer. NaN becomes 0, but an infinite length stays
// infinite, so callers that need a finite size test for it themselves, as draw_env does.
float pt(Abs a) {
  double v = a.to_pt();
  if (std::isnan(v)) return 0;
  return static_cast<float>(v);
}

w::Transform to_writer(const Transform& t) {
  return {static_cast<float>(t.sx.get()),
          static_cast<float>(t.ky.get()),
          static_cast<float>(t.kx.get()),
          static_cast<float>(t.sy.get()),
          pt(t.tx),
          pt(t.ty)};
}

w::Point to_writer(layout::Point p) { return {pt(p.x), pt(p.y)}; }

tags::DrawEnv draw_env(const FrameContext& fc, const GlobalContext& gc) {
  tags::DrawEnv env;
  env.version = gc.options.standards.version;
  // The size is read from the bottom of the state stack, not from the current state, because hard
  // frames replace container_size in the states pushed above it. Outside a page the box stays
  // unset.
  if (fc.page_index) {
    // A boxed background artifact needs a finite, non-negative page size.
    const layout::Size& s = fc.states.front().container_size;
    float wd = pt(s.x), ht = pt(s.y);
    if (std::isfinite(wd) && std::isfinite(ht) && wd >= 0 && ht >= 0) env.page_box = std::make_pair(wd, ht);
  }
  return env;
}

// Bounding boxes are tracked only for tagged PDF/UA output on a page; extend_bbox does nothing
// otherwise.
bool keeps_bbox(const FrameContext& fc, const GlobalContext& gc) {
  return gc.tagging() && gc.options.standards.pdf_ua && fc.page_index;
}

void extend_bbox(FrameContext& fc, GlobalContext& gc, layout::Point min, layout::Point max) {
  if (!keeps_bbox(fc, gc)) return;
  const Transform& t = fc.state().transform;
  // All four corners are needed because the transform may rotate or skew. For a 10 by 4 box turned
  // by 45 degrees, min and max alone span x from 0 to 4.24, while the other two corners reach
  // -2.83 and 7.07.
  std::array<layout::Point, 4> corners = {layout::transform(min, t), layout::transform(layout::Point{max.x, min.y}, t),
                                          layout::transform(layout::Point{min.x, max.y}, t), layout::transform(max, t)};
  tags::extend_bbox(gc.tags, fc.page_index, corners);
}

namespace {

Status handle_group(FrameContext& fc, const layout::GroupItem& group, GlobalContext& gc, w::Surface& surface) {
  // Records whether a clip was really pushed, since building or transforming the path can yield
  // nothing. The pop below must match exactly one push.
  bool clipped = false;
  if (const visualize::Curve* clip = group.clip()) {
    w::PathBuilder b;
    convert_path(*clip, b);
    if (auto path = b.finish()) {
      // The path is moved into the coordinates of the current state first, as no transform is
      // pushed on the surface here.
      if (auto moved = path->transform(to_writer(fc.state().transform))) {
        surface.push_clip_path(*moved, w::FillRule::NonZero);
        clipped = true;
      }
    }
  }
  // The status is held back so that the clip is popped on failure too. Groups pass no bleed and no
  // fill, so they paint no background.
  Status r = handle_frame(fc, group.frame, {}, std::nullopt, surface, gc);
  if (clipped) surface.pop();
  return r;
}

Status dispatch(FrameContext& fc, const layout::FrameItem& item, w::Surface& surface, GlobalContext& gc) {
  return std::visit(
      [&](const auto& v) -> Status {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, layout::GroupItem>) {
          fc.push();
          fc.pre_concat(v.transform());
          Status r;
          if (!gc.tagging() || !v.parent()) {
            r = handle_group(fc, v, gc, surface);
          } else {
            // A frame placed away from its logical parent (a footnote entry,
            // a float) is a scope of its own in the tag replay.
            tags::enter_group_item(gc.tags, surface, draw_env(fc, gc));
            r = handle_group(fc, v, gc, surface);
            tags::exit_group_item(gc.tags, surface);
          }
          fc.pop();
          return r;
        } else if constexpr (std::is_same_v<T, text::TextItem>) {
          return handle_text(fc, v, surface, gc);
        } else if constexpr (std::is_same_v<T, layout::ShapeItem>) {
          return handle_shape(fc, *v.shape, surface, gc, v.span, w::ArtifactType::Layout);
        } else if constexpr (std::is_same_v<T, layout::ImageItem>) {
          return handle_image(gc, fc, v.image, v.size, surface, v.span);
        } else if constexpr (std::is_same_v<T, layout::LinkItem>) {
          return handle_link(fc, gc, *v.dest, v.size);
        } else {
          // What remains is an introspection tag. It draws nothing and only tells the tag replay
          // that an element starts or ends.
          if (v.flags.pdf_tagged && gc.tagging())
            tags::on_marker(gc.tags, surface, draw_env(fc, gc),
                            v.kind == lanyx_library::introspection::Tag::Kind::Start);
          return {};
        }
      },
      item.v);
}

}  // namespace

Status handle_frame(FrameContext& fc, const layout::Frame& frame, const layout::Sides<Abs>& bleed,
                    const std::optional<visualize::Paint>& fill, w::Surface& surface, GlobalContext& gc) {
  auto scope = lanyx_timing::scope("handle page");
  fc.push();
  // A hard frame becomes the new container for its content. This comes after the push, so the
  // final pop brings the outer container back.
  if (frame.kind() == layout::FrameKind::Hard) {
    fc.state().container_transform = fc.state().transform;
    fc.state().container_size = frame.size();
  }
  if (fill) {
    visualize::Shape bg;
    bg.geometry.shape =
        layout::Size(frame.width() + bleed.left + bleed.right, frame.height() + bleed.top + bleed.bottom);
    bg.fill = *fill;
    // The background is painted before the shift by the bleed and so starts at the outer edge. A
    // frame 100 wide with a bleed of 3 on both sides gets a background 106 wide, and its content
    // begins at 3.
    Status r = handle_shape(fc, bg, surface, gc, lanyx_syntax::Span::detached(), w::ArtifactType::Background);
    if (!r.ok()) return r;
  }
  fc.push();
  fc.pre_concat(Transform::translate(bleed.left, bleed.top));
  for (const auto& [pos, item] : frame.items()) {
    // Each item gets its own state, so positions count from the frame and do not add up: items at
    // 10 and 30 land there, not at 10 and 40.
    fc.push();
    fc.pre_concat(Transform::translate(pos.x, pos.y));
    Status r = dispatch(fc, item, surface, gc);
    if (!r.ok()) return r;
    fc.pop();
  }
  fc.pop();
  fc.pop();
  return {};
}

}  // namespace lanyx_pdf::convert
