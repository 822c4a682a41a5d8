// Paints: colours, gradients (with stops chosen so that the viewer's plain
// interpolation follows the engine's), and strokes.

#include <cmath>
#include <limits>
#include <numbers>

#include "convert.hpp"
#include "lanyx_library/visualize/gradient.hpp"
#include "lanyx_library/visualize/tiling.hpp"

namespace lanyx_pdf::convert {

namespace {

using visualize::Color;
using visualize::ProcessColor;
using visualize::ProcessKind;

uint8_t byte(float v) {
  double x = std::round(static_cast<double>(v) * 255.0);
  return static_cast<uint8_t>(std::clamp(x, 0.0, 255.0));
}

}  // namespace

std::pair<w::Color, uint8_t> convert_process_solid(const ProcessColor& c) {
  switch (c.kind()) {
    case ProcessKind::Luma: {
      auto v = c.to_luma().to_vec4();
      return {w::Gray{byte(v[0])}, byte(v[3])};
    }
    case ProcessKind::Cmyk: {
      auto v = c.to_cmyk().to_vec4();
      return {w::Cmyk{byte(v[0]), byte(v[1]), byte(v[2]), byte(v[3])}, 255};
    }
    default: {
      auto v = c.to_rgb().to_vec4();
      return {w::Rgb{byte(v[0]), byte(v[1]), byte(v[2])}, byte(v[3])};
    }
  }
}

std::pair<w::Color, uint8_t> convert_solid(const Color& c) {
  if (const auto* p = c.process()) return convert_process_solid(*p);
  const auto& s = *c.spot();
  w::Separation sep;
  const auto& name = s.colorant.name();
  if (!name) {
    sep.colorant = w::Separation::Colorant::None;
  } else if (name->all) {
    sep.colorant = w::Separation::Colorant::All;
  } else {
    sep.colorant = w::Separation::Colorant::Named;
    sep.name = std::string(name->text.view());
  }
  auto alt = convert_process_solid(s.colorant.fallback()).first;
  if (const auto* r = std::get_if<w::Rgb>(&alt))
    sep.alternate = *r;
  else if (const auto* g = std::get_if<w::Gray>(&alt))
    sep.alternate = *g;
  else
    sep.alternate = std::get<w::Cmyk>(alt);
  double t = std::round(s.tint * 255.0);
  sep.tint = static_cast<uint8_t>(std::clamp(t, 0.0, 255.0));
  return {sep, 255};
}

namespace {

using visualize::ColorStop;
using visualize::GradientFields;
using visualize::GradientKind;
using visualize::ProcessColorSpace;

w::Stop stop_of(const Color& c, double offset) {
  auto [color, op] = convert_solid(c);
  return {color, static_cast<float>(offset), static_cast<float>(op) / 255.f};
}

bool needs_refinement(const visualize::ColorSpace& space) {
  const auto* p = space.process();
  if (!p) return false;
  return *p == ProcessColorSpace::Oklab || *p == ProcessColorSpace::Oklch ||
         *p == ProcessColorSpace::Hsl || *p == ProcessColorSpace::Hsv;
}

// sRGB with premultiplied alpha, for the distance between colours.
std::array<double, 3> premultiplied(const Color& c) {
  auto v = c.to_rgb().to_vec4();
  return {v[0] * v[3], v[1] * v[3], v[2] * v[3]};
}

Color mix_half(const Color& a, const Color& b) {
  visualize::WeightedColor ws[2] = {{a, 0.5}, {b, 0.5}};
  auto r = Color::mix(ws, visualize::ColorSpace(ProcessColorSpace::Srgb));
  return r.ok() ? r.value() : a;
}

Color mix_in(const Color& a, const Color& b, double t, const visualize::ColorSpace& space) {
  visualize::WeightedColor ws[2] = {{a, 1 - t}, {b, t}};
  auto r = Color::mix(ws, space);
  return r.ok() ? r.value() : a;
}

Color sample_at(const lanyx_library::foundations::Gradient& g, double t) {
  return visualize::sample(g, visualize::RatioOrAngle{layout::Ratio::of(t)});
}

// The narrowest part of a gradient that refinement stops are placed in, as
// a fraction of the gradient. The viewer's plain interpolation over a part
// this narrow differs from the exact colours only within a few hundredths
// of a point on any box a page holds, while refining every pair of a
// gradient of thousands of narrow stops to its full depth would multiply
// its stops by up to 64, and the cost of writing and drawing it with them.
// With this floor a gradient gains at most this many refinement stops.
constexpr double kFinestRefinement = 1.0 / 8192;

// Linear and radial stops: refinement stops between neighbours where the
// gradient interpolates in a space the viewer does not.
std::vector<w::Stop> linear_stops(const lanyx_library::foundations::Gradient& g,
                                  const GradientFields& f) {
  std::vector<w::Stop> out;
  const auto& stops = f.stops;
  if (stops.empty()) return out;
  bool refine = needs_refinement(f.space);
  for (size_t i = 0; i + 1 < stops.size(); ++i) {
    const ColorStop& a = stops[i];
    const ColorStop& b = stops[i + 1];
    out.push_back(stop_of(a.color, a.offset.get()));
    double t0 = a.offset.get(), t1 = b.offset.get();
    if (!(t0 < t1) || !refine) continue;
    double d = t1 - t0;
    uint32_t num = 1, den = 1;
    Color left = a.color;
    Color right = b.color;
    while (true) {
      double mid = t0 + (num - 0.5) * d / den;
      Color exact = sample_at(g, mid);
      Color viewer = mix_half(left, right);
      auto e = premultiplied(exact), v = premultiplied(viewer);
      double dist = std::sqrt((e[0] - v[0]) * (e[0] - v[0]) + (e[1] - v[1]) * (e[1] - v[1]) +
                              (e[2] - v[2]) * (e[2] - v[2]));
      if (den < 64 && dist > 0.001 && d / (2.0 * den) >= kFinestRefinement) {
        den *= 2;
        num = 2 * num - 1;
        right = sample_at(g, t0 + d * num / den);
        continue;
      }
      if (num >= den) break;
      double pos = t0 + d * num / den;
      out.push_back(stop_of(right, pos));
      left = right;
      while (num % 2 == 0) {
        num /= 2;
        den /= 2;
      }
      num += 1;
      right = num >= den && den == 1 ? b.color : sample_at(g, t0 + d * num / den);
      if (num == den) right = b.color;
    }
  }
  out.push_back(stop_of(stops.back().color, stops.back().offset.get()));
  return out;
}

std::vector<w::Stop> conic_stops(const GradientFields& f) {
  std::vector<w::Stop> out;
  const auto& stops = f.stops;
  if (stops.empty()) return out;
  out.push_back(stop_of(stops[0].color, stops[0].offset.get()));
  const auto* p = f.space.process();
  bool hue = p && (*p == ProcessColorSpace::Oklch || *p == ProcessColorSpace::Hsl ||
                   *p == ProcessColorSpace::Hsv);
  for (size_t i = 0; i + 1 < stops.size(); ++i) {
    const Color& c0 = stops[i].color;
    const Color& c1 = stops[i + 1].color;
    double t0 = stops[i].offset.get(), t1 = stops[i + 1].offset.get();
    double largest = c0 == c1 ? 0.25 : hue ? 0.005 : 0.05;
    if (t0 == t1) {
      out.push_back(stop_of(c1, t1));
      continue;
    }
    double step = std::min(t1 - t0, largest);
    double x = t0;
    while (x < t1) {
      double next = std::min(x + step, t1);
      double t = (next - t0) / (t1 - t0);
      out.push_back(stop_of(mix_in(c0, c1, t, f.space), next));
      x = next;
    }
    out.push_back(stop_of(c1, t1));
  }
  return out;
}

// Whether two gradients are sampled alike: the writer stops follow only from
// the stops, the space they mix in and whether they go around a centre,
// never from the angle, centre or radii that place them.
bool same_sampling(const GradientFields& a, const GradientFields& b) {
  if ((a.kind == GradientKind::Conic) != (b.kind == GradientKind::Conic) || !(a.space == b.space) ||
      a.stops.size() != b.stops.size())
    return false;
  for (size_t i = 0; i < a.stops.size(); ++i) {
    if (!a.stops[i].same_rendering(b.stops[i])) return false;
  }
  return true;
}

// The most writer stops kept for gradients drawn again. A document of many
// distinct gradients would otherwise keep every one's stops to the end of
// the export, some hundreds of kilobytes each; past this, the stops chosen
// longest ago go first (a gradient drawn again after that has its stops
// chosen anew, and the writer still shares the function they make).
constexpr size_t kMaxKeptStops = size_t(1) << 20;

// The writer stops of a gradient, chosen once per export for each set of
// stops that samples differently: the same stops at a thousand angles are
// refined once, and the writer shares the function they make.
std::shared_ptr<const std::vector<w::Stop>> gradient_stops(GlobalContext& gc,
                                                           const lanyx_library::foundations::Gradient& g,
                                                           const GradientFields& f) {
  lanyx_utils::hash::StableHasher h;
  h.write_u8(f.kind == GradientKind::Conic ? 1 : 0);
  lanyx_utils::hash::DynSinkOf<lanyx_utils::hash::StableHasher> sink(h);
  sink.write_usize(f.stops.size());
  for (const ColorStop& s : f.stops) {
    s.color.hash_into(sink);
    s.offset.hash_into(sink);
  }
  f.space.hash_into(sink);
  unsigned __int128 key = h.finish128();
  auto& same_hash = gc.gradient_stops[key];
  for (const auto& known : same_hash) {
    if (known.gradient.data.get() == g.data.get() || same_sampling(visualize::fields_of(known.gradient), f))
      return known.stops;
  }
  auto stops =
      std::make_shared<const std::vector<w::Stop>>(f.kind == GradientKind::Conic ? conic_stops(f) : linear_stops(g, f));
  same_hash.push_back({g, stops});
  gc.gradient_order.push_back(key);
  gc.gradient_stops_kept += stops->size();
  while (gc.gradient_stops_kept > kMaxKeptStops && gc.gradient_order.size() > 1) {
    auto oldest = gc.gradient_stops.find(gc.gradient_order.front());
    gc.gradient_order.pop_front();
    if (oldest == gc.gradient_stops.end() || oldest->second.empty()) continue;
    gc.gradient_stops_kept -= oldest->second.front().stops->size();
    oldest->second.erase(oldest->second.begin());
    if (oldest->second.empty()) gc.gradient_stops.erase(oldest);
  }
  return stops;
}

struct Box {
  layout::Point origin;
  layout::Size size;
};

Box painted_box(const visualize::Shape* shape, bool is_stroke) {
  Box b;
  if (shape) {
    const visualize::FixedStroke* st = is_stroke && shape->stroke ? &*shape->stroke : nullptr;
    auto bb = shape->geometry.bbox(st);
    b.origin = bb.min;
    Abs dx = bb.max.x - bb.min.x, dy = bb.max.y - bb.min.y;
    b.size = layout::Size(std::isnan(dx.get()) ? Abs::zero() : dx,
                          std::isnan(dy.get()) ? Abs::zero() : dy);
    if (const auto* r = std::get_if<layout::Size>(&shape->geometry.shape)) {
      // A mirrored rectangle mirrors its box too.
      if (std::signbit(r->x.get())) {
        b.origin.x = b.origin.x + b.size.x;
        b.size.x = Abs::zero() - b.size.x;
      }
      if (std::signbit(r->y.get())) {
        b.origin.y = b.origin.y + b.size.y;
        b.size.y = Abs::zero() - b.size.y;
      }
    }
  }
  if (b.size.x.get() == 0) b.size.x = Abs::pt(1);
  if (b.size.y.get() == 0) b.size.y = Abs::pt(1);
  return b;
}

// An automatic placement is the parent's for text and the shape's own for
// everything else.
template <class P>
bool is_parent(const P& relative, bool on_text) {
  return relative.is_auto() ? on_text : relative.custom_value() == visualize::RelativeTo::Parent;
}

// The transform that puts a paint in its placement's box: none for the
// shape's own, the way back to the enclosing hard frame for the parent's. A
// transform without inverse (a zero scale) draws in the shape's space.
template <class P>
Transform base_transform(const P& relative, bool on_text, const State& state) {
  if (!is_parent(relative, on_text)) return Transform::identity();
  auto inv = state.transform.invert();
  return inv ? inv->pre_concat(state.container_transform) : Transform::identity();
}

bool usable_box(float v) { return std::isfinite(v) && v >= 0 && v < std::numeric_limits<float>::max(); }

// A tiling: its cell drawn once by the frame walk on a surface of its own,
// repeated by the viewer every cell plus spacing.
lanyx_base::Result<ConvertedPaint, Diags> convert_tiling(GlobalContext& gc, const visualize::TilingFields& t,
                                                         bool on_text, w::Surface& surface, const State& state) {
  w::Transform transform = to_writer(base_transform(t.relative, on_text, state))
                               .pre_concat(w::Transform::translate(pt(t.offset.x), pt(t.offset.y)));
  w::Surface cell = surface.sub_surface();
  FrameContext fc(std::nullopt, t.frame.size());
  Status drawn;
  if (gc.options.tagged && !gc.tags.in_tiling) {
    // Cell content is decoration, drawn outside the structure tree.
    gc.tags.in_tiling = true;
    bool marked = false;
    if (!tags::open_artifact(gc.tags)) {
      float wd = pt(t.size.x), ht = pt(t.size.y);
      w::ArtifactTag tag{w::ArtifactType::Background, std::nullopt};
      if (usable_box(wd) && usable_box(ht))
        tag.bbox = std::pair{wd, ht};
      else if (gc.options.standards.version == PdfVersion::Pdf17)
        tag.type = w::ArtifactType::Other;
      cell.start_marked(tag);
      marked = true;
    }
    drawn = handle_frame(fc, t.frame, layout::Sides<Abs>{}, std::nullopt, cell, gc);
    if (marked) cell.end_marked();
    gc.tags.in_tiling = false;
  } else {
    drawn = handle_frame(fc, t.frame, layout::Sides<Abs>{}, std::nullopt, cell, gc);
  }
  // Links inside a cell are not exported: fc's annotations are dropped.
  if (!drawn.ok()) return lanyx_base::fail(std::move(drawn).error());
  w::Pattern pattern;
  pattern.content = cell.finish_pattern();
  pattern.transform = transform;
  pattern.width = pt(t.size.x + t.spacing.x);
  pattern.height = pt(t.size.y + t.spacing.y);
  return ConvertedPaint{std::move(pattern), 255};
}

}  // namespace

lanyx_base::Result<ConvertedPaint, Diags> convert_paint(GlobalContext& gc, const visualize::Paint& paint, bool on_text,
                                                        w::Surface& surface, const State& state,
                                                        const visualize::Shape* shape, bool is_stroke) {
  if (const auto* c = std::get_if<Color>(&paint.paint)) {
    auto [color, op] = convert_solid(*c);
    return ConvertedPaint{color, op};
  }
  if (const auto* t = std::get_if<lanyx_library::foundations::Tiling>(&paint.paint))
    return convert_tiling(gc, visualize::fields_of(*t), on_text, surface, state);
  const auto& g = std::get<lanyx_library::foundations::Gradient>(paint.paint);
  const GradientFields& f = visualize::fields_of(g);
  Transform base = base_transform(f.relative, on_text, state);
  Box box;
  if (is_parent(f.relative, on_text)) {
    box.size = state.container_size;
  } else {
    box = painted_box(shape, is_stroke);
  }
  w::Transform wt = to_writer(base)
                        .pre_concat(w::Transform::translate(pt(box.origin.x), pt(box.origin.y)))
                        .pre_concat(w::Transform::scale(pt(box.size.x), pt(box.size.y)));
  auto stops = [&] { return *gradient_stops(gc, g, f); };
  if (f.kind == GradientKind::Linear) {
    double a = f.angle.to_rad();
    if (std::isnan(a)) a = 0;
    double r = std::fabs(box.size.x.get() / box.size.y.get());
    if (std::isnan(r)) r = 0;
    double ac = std::atan2(std::sin(a) / r, std::cos(a));
    ac = std::fmod(ac, 2 * std::numbers::pi);
    if (ac < 0) ac += 2 * std::numbers::pi;
    double deg = ac * 180 / std::numbers::pi;
    double sx = 0, sy = 0;
    if (deg <= 90) {
    } else if (deg <= 180) {
      sx = 1;
    } else if (deg <= 270) {
      sx = 1;
      sy = 1;
    } else {
      sy = 1;
    }
    double k = std::fabs(std::cos(ac)) + std::fabs(std::sin(ac));
    w::LinearShading s;
    s.x1 = static_cast<float>(sx);
    s.y1 = static_cast<float>(sy);
    s.x2 = static_cast<float>(sx + k * std::cos(ac));
    s.y2 = static_cast<float>(sy + k * std::sin(ac));
    s.transform = wt;
    s.stops = stops();
    s.anti_alias = f.anti_alias;
    return ConvertedPaint{s, 255};
  }
  if (f.kind == GradientKind::Radial) {
    w::RadialShading s;
    s.fx = static_cast<float>(f.focal_center.x.get());
    s.fy = static_cast<float>(f.focal_center.y.get());
    s.fr = static_cast<float>(f.focal_radius.get());
    s.cx = static_cast<float>(f.center.x.get());
    s.cy = static_cast<float>(f.center.y.get());
    s.cr = static_cast<float>(f.radius.get());
    s.transform = wt;
    s.stops = stops();
    s.anti_alias = f.anti_alias;
    return ConvertedPaint{s, 255};
  }
  float cx = pt(box.size.x) * static_cast<float>(f.center.x.get());
  float cy = pt(box.size.y) * static_cast<float>(f.center.y.get());
  double rot = f.angle.to_rad() + std::numbers::pi;
  Transform r = Transform::rotate_at(layout::Angle::rads(rot), Abs::pt(cx), Abs::pt(cy));
  w::SweepShading s;
  s.cx = cx;
  s.cy = cy;
  s.transform = to_writer(base)
                    .pre_concat(to_writer(r))
                    .pre_concat(w::Transform::translate(pt(box.origin.x), pt(box.origin.y)));
  s.stops = stops();
  s.anti_alias = f.anti_alias;
  return ConvertedPaint{s, 255};
}

lanyx_base::Result<w::Stroke, Diags> convert_stroke(GlobalContext& gc,
                                                    const visualize::FixedStroke& stroke,
                                                    bool on_text, w::Surface& surface,
                                                    const State& state,
                                                    const visualize::Shape* shape) {
  auto p = convert_paint(gc, stroke.paint, on_text, surface, state, shape, true);
  if (!p.ok()) return lanyx_base::fail(std::move(p).error());
  w::Stroke s;
  s.paint = std::move(p->paint);
  s.width = pt(stroke.thickness);
  s.miter_limit = static_cast<float>(stroke.miter_limit.get());
  s.cap = static_cast<w::LineCap>(stroke.cap);
  s.join = static_cast<w::LineJoin>(stroke.join);
  s.opacity = static_cast<float>(p->opacity) / 255.f;
  if (stroke.dash) {
    w::Dash d;
    for (const Abs& a : stroke.dash->array) d.array.push_back(pt(a));
    d.offset = pt(stroke.dash->phase);
    s.dash = std::move(d);
  }
  return s;
}

}  // namespace lanyx_pdf::convert
