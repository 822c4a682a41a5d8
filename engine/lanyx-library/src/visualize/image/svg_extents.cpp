// librsvg asks cairo for the fill extents of every shape it draws, filled or
// not, to know its bounding box. cairo finds them by tessellating the whole
// fill, and its tessellation grows with the crossings of the path and with
// how many of its segments a line of the sweep meets: a long plot line or a
// random walk of 700,000 segments takes seconds to minutes there, although
// drawing it into a PDF only writes it out.
//
// The extents of a fill are those of its points whenever each of the four
// extreme points of the path is a corner of the fill, and that is a local
// fact: a point that is extreme on one side, met by no other edge than its
// own two and not lying on a straight line with them, has the outside
// beyond it (winding zero) and, across one of its edges, a wedge of winding
// one, which either fill rule fills. For a path of straight segments that
// shows this at every side, cairo's path extents (the box of its points, no
// tessellation) are its fill extents; any other path goes to cairo's own.
//
// The answer reaches librsvg by defining `cairo_fill_extents` in the program:
// the dynamic linker binds the shared library's calls to the program's
// definition, which calls cairo's own for everything it does not show. On
// macOS each image's imports are bound to the library they were linked
// against, so a definition of that name reaches nobody; there the answer is
// a function of another name that dyld's interposing section puts in place
// of cairo's for every other image, while this image's own calls of
// `cairo_fill_extents` still reach cairo's.
#include "svg_extents.hpp"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace lanyx_library::visualize::svg {

namespace {

using FillExtents = void (*)(cairo_t*, double*, double*, double*, double*);

// Paths of fewer parts than this (cairo's path data holds two for a
// segment) are cheap to tessellate; they keep cairo's answer.
constexpr int kLongPath = 2048;

// Points farther out than this (in device pixels) stay with cairo, well
// inside the range of its 24.8 fixed-point numbers.
constexpr double kMaxCoordinate = double(1 << 20);

// How wide (in 1/256 pixel) the fill must be next to an extreme point for
// it to count as reached there: wider than the slivers that rounding points
// to cairo's grid makes of a spur (under a pixel's 1/256), narrower than
// the spikes of a plot of a million samples across a page.
constexpr double kWedgeWidth = 2;

#if defined(__APPLE__)
// Calls from this image are never interposed: this is cairo's own.
FillExtents cairos_own() { return &cairo_fill_extents; }
#else
FillExtents cairos_own() {
  static const FillExtents own = [] {
    void* sym = dlsym(RTLD_NEXT, "cairo_fill_extents");
    if (!sym) {
      if (void* lib = dlopen("libcairo.so.2", RTLD_NOW | RTLD_NOLOAD)) sym = dlsym(lib, "cairo_fill_extents");
    }
    auto fn = reinterpret_cast<FillExtents>(sym);
    return fn == &cairo_fill_extents ? nullptr : fn;
  }();
  return own;
}
#endif

// A point as cairo holds it: device pixels in 24.8 fixed point.
struct Fixed {
  int64_t x = 0, y = 0;
  bool operator==(const Fixed&) const = default;
};

struct DeviceMap {
  double sx = 1, sy = 1, ox = 0, oy = 0;
};

DeviceMap device_map(cairo_t* cr) {
  DeviceMap m;
  cairo_surface_t* target = cairo_get_group_target(cr);
  cairo_surface_get_device_scale(target, &m.sx, &m.sy);
  cairo_surface_get_device_offset(target, &m.ox, &m.oy);
  return m;
}

std::optional<Fixed> to_fixed(cairo_t* cr, const DeviceMap& m, double x, double y) {
  cairo_user_to_device(cr, &x, &y);
  x = x * m.sx + m.ox;
  y = y * m.sy + m.oy;
  if (!(std::fabs(x) < kMaxCoordinate) || !(std::fabs(y) < kMaxCoordinate)) return std::nullopt;
  return Fixed{std::llround(x * 256), std::llround(y * 256)};
}

// The subpaths as closed rings of points, each without repeats in a row
// (its closing point included).
struct Rings {
  std::vector<Fixed> points;
  std::vector<std::pair<size_t, size_t>> rings;
};

std::optional<Rings> read_rings(cairo_t* cr, const cairo_path_t& path, const DeviceMap& m) {
  Rings out;
  out.points.reserve(size_t(path.num_data));
  size_t begin = 0;
  bool segments = false;
  std::optional<Fixed> start;
  auto end_ring = [&] {
    size_t end = out.points.size();
    while (end - begin > 1 && out.points[end - 1] == out.points[begin]) --end;
    out.points.resize(end);
    // A subpath without a segment is no part of the path's extents.
    if (segments) {
      out.rings.emplace_back(begin, end);
    } else {
      out.points.resize(begin);
    }
    begin = out.points.size();
    segments = false;
  };
  auto add = [&](Fixed p) {
    if (out.points.size() == begin || !(out.points.back() == p)) out.points.push_back(p);
  };
  for (int i = 0; i < path.num_data; i += path.data[i].header.length) {
    const cairo_path_data_t& head = path.data[i];
    if (head.header.length < 1 || i + head.header.length > path.num_data) return std::nullopt;
    switch (head.header.type) {
      case CAIRO_PATH_MOVE_TO: {
        if (head.header.length < 2) return std::nullopt;
        end_ring();
        auto p = to_fixed(cr, m, path.data[i + 1].point.x, path.data[i + 1].point.y);
        if (!p) return std::nullopt;
        start = *p;
        add(*p);
        break;
      }
      case CAIRO_PATH_LINE_TO: {
        if (head.header.length < 2) return std::nullopt;
        auto p = to_fixed(cr, m, path.data[i + 1].point.x, path.data[i + 1].point.y);
        if (!p) return std::nullopt;
        if (out.points.size() == begin) {
          // A segment after a closed subpath starts at that subpath's start.
          if (!start) return std::nullopt;
          add(*start);
        }
        add(*p);
        segments = true;
        break;
      }
      case CAIRO_PATH_CLOSE_PATH:
        end_ring();
        break;
      default:
        // Curves are flattened by the tessellation at its tolerance: not
        // the box of their points.
        return std::nullopt;
    }
  }
  end_ring();
  return out;
}

int64_t along(const Fixed& p, bool vertical) { return vertical ? p.y : p.x; }

// Whether the one point of the rings at `at` is a corner of the fill: met
// only by its own two edges, which open a wedge of the fill.
bool corner(const Rings& rings, const Fixed& at) {
  size_t found = 0, ring = 0, index = 0;
  for (size_t r = 0; r < rings.rings.size(); ++r) {
    for (size_t i = rings.rings[r].first; i < rings.rings[r].second; ++i) {
      if (rings.points[i] == at) {
        if (++found > 1) return false;
        ring = r, index = i;
      }
    }
  }
  if (found != 1) return false;
  auto [begin, end] = rings.rings[ring];
  size_t n = end - begin;
  if (n < 3) return false;
  const Fixed& prev = rings.points[begin + (index - begin + n - 1) % n];
  const Fixed& next = rings.points[begin + (index - begin + 1) % n];
  // The wedge between them must be wide enough at the end of the shorter
  // one for the tessellation's rounding to keep it: a sliver thinner than
  // that (a spur whose points rounding moved off one line) is lost there.
  double ax = double(prev.x - at.x), ay = double(prev.y - at.y), bx = double(next.x - at.x),
         by = double(next.y - at.y);
  double cross = std::fabs(ax * by - ay * bx);
  return cross >= kWedgeWidth * std::max(std::hypot(ax, ay), std::hypot(bx, by));
}

// Whether the fill reaches the path's extreme on one side: the first or the
// last point along the extreme line is a corner (no edge can pass over
// either of them, since every edge on that line ends at points of it).
bool side_reached(const Rings& rings, bool vertical_axis, bool maximum) {
  // vertical_axis: the side is an extreme of y; otherwise of x.
  auto key = [&](const Fixed& p) { return maximum ? (vertical_axis ? p.y : p.x) : -(vertical_axis ? p.y : p.x); };
  int64_t extreme = INT64_MIN;
  for (const Fixed& p : rings.points) extreme = std::max(extreme, key(p));
  const Fixed* first = nullptr;
  const Fixed* last = nullptr;
  for (const Fixed& p : rings.points) {
    if (key(p) != extreme) continue;
    if (!first || along(p, !vertical_axis) < along(*first, !vertical_axis)) first = &p;
    if (!last || along(p, !vertical_axis) > along(*last, !vertical_axis)) last = &p;
  }
  return first && (corner(rings, *first) || corner(rings, *last));
}

}  // namespace

void tessellated_fill_extents(cairo_t* cr, double* x1, double* y1, double* x2, double* y2) {
  if (FillExtents own = cairos_own()) {
    own(cr, x1, y1, x2, y2);
    return;
  }
  // cairo is linked, so its own is always found; were it not, the box of
  // the points, the extents of any ordinary fill.
  cairo_path_extents(cr, x1, y1, x2, y2);
}

namespace {

std::optional<std::array<double, 4>> from_points(cairo_t* cr, const cairo_path_t* path) {
  std::optional<std::array<double, 4>> answer;
  DeviceMap m = device_map(cr);
  if (path->status == CAIRO_STATUS_SUCCESS && m.sx != 0 && m.sy != 0) {
    auto rings = read_rings(cr, *path, m);
    if (rings && !rings->points.empty() && side_reached(*rings, false, false) && side_reached(*rings, false, true) &&
        side_reached(*rings, true, false) && side_reached(*rings, true, true)) {
      // cairo's box of the points, checked against the box read here so that
      // a path cairo holds otherwise than it gave it out keeps cairo's
      // tessellation.
      Fixed lo = rings->points.front(), hi = lo;
      for (const Fixed& p : rings->points) {
        lo.x = std::min(lo.x, p.x), lo.y = std::min(lo.y, p.y);
        hi.x = std::max(hi.x, p.x), hi.y = std::max(hi.y, p.y);
      }
      double ux1 = INFINITY, uy1 = INFINITY, ux2 = -INFINITY, uy2 = -INFINITY;
      for (const Fixed& c : {lo, hi, Fixed{lo.x, hi.y}, Fixed{hi.x, lo.y}}) {
        double x = (double(c.x) / 256 - m.ox) / m.sx, y = (double(c.y) / 256 - m.oy) / m.sy;
        cairo_device_to_user(cr, &x, &y);
        ux1 = std::min(ux1, x), uy1 = std::min(uy1, y), ux2 = std::max(ux2, x), uy2 = std::max(uy2, y);
      }
      std::array<double, 4> box{};
      cairo_path_extents(cr, &box[0], &box[1], &box[2], &box[3]);
      double tolerance = 1e-9 * (std::fabs(ux1) + std::fabs(uy1) + std::fabs(ux2) + std::fabs(uy2));
      if (std::fabs(box[0] - ux1) <= tolerance && std::fabs(box[1] - uy1) <= tolerance &&
          std::fabs(box[2] - ux2) <= tolerance && std::fabs(box[3] - uy2) <= tolerance)
        answer = box;
    }
  }
  return answer;
}

}  // namespace

std::optional<std::array<double, 4>> fill_extents_of_points(cairo_t* cr) {
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  cairo_path_t* path = cairo_copy_path(cr);
  if (!path) return std::nullopt;
  auto answer = from_points(cr, path);
  cairo_path_destroy(path);
  return answer;
}

namespace {

// What the renderer's calls for fill extents get: the box of the points of
// a long path that shows it, cairo's tessellation for every other.
void answer_fill_extents(cairo_t* cr, double* x1, double* y1, double* x2, double* y2) {
  if (cairo_status(cr) == CAIRO_STATUS_SUCCESS) {
    // Copying the path out is cheap beside any tessellation of it.
    cairo_path_t* path = cairo_copy_path(cr);
    std::optional<std::array<double, 4>> box;
    if (path && path->status == CAIRO_STATUS_SUCCESS && path->num_data >= kLongPath)
      box = from_points(cr, path);
    cairo_path_destroy(path);
    if (box) {
      if (x1) *x1 = (*box)[0];
      if (y1) *y1 = (*box)[1];
      if (x2) *x2 = (*box)[2];
      if (y2) *y2 = (*box)[3];
      return;
    }
  }
  tessellated_fill_extents(cr, x1, y1, x2, y2);
}

}  // namespace

}  // namespace lanyx_library::visualize::svg

#if defined(__APPLE__)

// The replacement dyld calls instead of cairo's for every other image. It
// has external linkage so that the library's users can ask the linker to
// keep it (nothing in the program calls it, and an archive's member that
// nothing refers to is not linked).
extern "C" void lanyx_interposed_cairo_fill_extents(cairo_t* cr, double* x1, double* y1, double* x2, double* y2) {
  lanyx_library::visualize::svg::answer_fill_extents(cr, x1, y1, x2, y2);
}

namespace {
// One {replacement, replacee} pair in dyld's interposing section, in the
// form of <mach-o/dyld-interposing.h>.
struct Interpose {
  const void* replacement;
  const void* replacee;
};
__attribute__((used, section("__DATA,__interpose"))) Interpose kInterposeFillExtents = {
    reinterpret_cast<const void*>(&lanyx_interposed_cairo_fill_extents),
    reinterpret_cast<const void*>(&cairo_fill_extents)};
}  // namespace

namespace lanyx_library::visualize::svg {
// dyld answers a lookup of an interposed name with its replacement.
bool fill_extents_answered() {
  return reinterpret_cast<FillExtents>(dlsym(RTLD_DEFAULT, "cairo_fill_extents")) ==
         &lanyx_interposed_cairo_fill_extents;
}
}  // namespace lanyx_library::visualize::svg

#else

namespace lanyx_library::visualize::svg {
bool fill_extents_answered() {
  return reinterpret_cast<FillExtents>(dlsym(RTLD_DEFAULT, "cairo_fill_extents")) == &cairo_fill_extents &&
         cairos_own() != nullptr;
}
}  // namespace lanyx_library::visualize::svg

extern "C" void cairo_fill_extents(cairo_t* cr, double* x1, double* y1, double* x2, double* y2) {
  lanyx_library::visualize::svg::answer_fill_extents(cr, x1, y1, x2, y2);
}

#endif
