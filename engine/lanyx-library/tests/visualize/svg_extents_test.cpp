// The fill extents the SVG renderer gets for long paths: the same as cairo's
// tessellation gives, wherever they are answered from the path's points.
#include <cairo-pdf.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <random>
#include <string>

#include "../../src/visualize/image/svg_extents.hpp"

namespace lanyx_library::visualize {
namespace {

cairo_status_t discard(void*, const unsigned char*, unsigned int) { return CAIRO_STATUS_SUCCESS; }

struct Drawing {
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(discard, nullptr, 400, 400);
  cairo_t* cr = cairo_create(surface);
  Drawing() = default;
  Drawing(const Drawing&) = delete;
  Drawing& operator=(const Drawing&) = delete;
  ~Drawing() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
};

std::array<double, 4> tessellated(cairo_t* cr) {
  std::array<double, 4> box{};
  svg::tessellated_fill_extents(cr, &box[0], &box[1], &box[2], &box[3]);
  return box;
}

void expect_same(const std::array<double, 4>& got, const std::array<double, 4>& want, const std::string& what) {
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1e-9 * (1 + std::fabs(want[i]))) << what << " #" << i;
}

// The user-space box of the pixels a fill of the current path paints, one
// pixel wider on each side: where the fill truly reaches.
std::array<double, 4> painted(cairo_t* cr) {
  constexpr int kSize = 1800;
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_A8, kSize, kSize);
  cairo_surface_set_device_offset(image, kSize / 2, kSize / 2);
  cairo_t* paint = cairo_create(image);
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  cairo_set_matrix(paint, &m);
  cairo_set_fill_rule(paint, cairo_get_fill_rule(cr));
  cairo_path_t* path = cairo_copy_path(cr);
  cairo_append_path(paint, path);
  cairo_path_destroy(path);
  cairo_fill(paint);
  cairo_surface_flush(image);
  const unsigned char* data = cairo_image_surface_get_data(image);
  int stride = cairo_image_surface_get_stride(image);
  int x1 = kSize, y1 = kSize, x2 = -1, y2 = -1;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      if (data[y * stride + x]) x1 = std::min(x1, x), y1 = std::min(y1, y), x2 = std::max(x2, x), y2 = std::max(y2, y);
  std::array<double, 4> box{INFINITY, INFINITY, -INFINITY, -INFINITY};
  for (auto [x, y] : {std::pair{x1 - 1, y1 - 1}, {x2 + 2, y1 - 1}, {x1 - 1, y2 + 2}, {x2 + 2, y2 + 2}}) {
    double ux = x - kSize / 2, uy = y - kSize / 2;
    cairo_device_to_user(paint, &ux, &uy);
    box = {std::min(box[0], ux), std::min(box[1], uy), std::max(box[2], ux), std::max(box[3], uy)};
  }
  cairo_destroy(paint);
  cairo_surface_destroy(image);
  return box;
}

bool same(const std::array<double, 4>& a, const std::array<double, 4>& b) {
  for (int i = 0; i < 4; ++i)
    if (!(std::fabs(a[i] - b[i]) <= 1e-9 * (1 + std::fabs(b[i])))) return false;
  return true;
}

// Small paths on a coarse grid meet every way a fill can miss an extreme
// point of its path: repeated and coinciding points, spurs, straight runs
// through the extreme, lines and lone points, several subpaths that cancel
// under either rule, under transforms and group offsets.
TEST(SvgFillExtents, AnsweredOnlyWhereTheTessellationAgrees) {
  std::mt19937 rng(7);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  int answered = 0;
  for (int round = 0; round < 20000; ++round) {
    Drawing d;
    int grid = pick(2, 6);
    if (pick(0, 3) == 0) cairo_push_group(d.cr);
    cairo_translate(d.cr, pick(0, 40) + 0.25 * pick(0, 3), pick(0, 40) + 0.5 * pick(0, 1));
    switch (pick(0, 3)) {
      case 0:
        break;
      case 1:
        cairo_scale(d.cr, 1 + pick(0, 30) / 7.0, 1 + pick(0, 30) / 3.0);
        break;
      case 2:
        cairo_rotate(d.cr, pick(0, 7) * M_PI / 4);
        break;
      default:
        cairo_rotate(d.cr, pick(1, 100) / 37.0);
        cairo_scale(d.cr, 3, -2);
    }
    cairo_set_fill_rule(d.cr, pick(0, 1) ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    std::string what;
    for (int sub = pick(1, 3); sub > 0; --sub) {
      double x = pick(0, grid) * 10, y = pick(0, grid) * 10;
      cairo_move_to(d.cr, x, y);
      what += "M" + std::to_string(int(x)) + "," + std::to_string(int(y));
      for (int n = pick(0, 6); n > 0; --n) {
        x = pick(0, grid) * 10, y = pick(0, grid) * 10;
        cairo_line_to(d.cr, x, y);
        what += " L" + std::to_string(int(x)) + "," + std::to_string(int(y));
      }
      if (pick(0, 1)) {
        cairo_close_path(d.cr);
        what += " Z";
      }
    }
    cairo_matrix_t m;
    cairo_get_matrix(d.cr, &m);
    what += " under " + std::to_string(m.xx) + " " + std::to_string(m.yx) + " " + std::to_string(m.xy) + " " +
            std::to_string(m.yy) + " " + std::to_string(m.x0) + " " + std::to_string(m.y0);
    if (cairo_get_group_target(d.cr) != d.surface) what += " in a group";
    auto box = svg::fill_extents_of_points(d.cr);
    if (box) ++answered;
    if (!box || same(*box, tessellated(d.cr))) continue;
    // cairo's tessellation loses parts of some fills whose points touch
    // other edges, where its drawing of the same fill does not: the answer
    // is then the extents of what is painted.
    auto drawn = painted(d.cr);
    EXPECT_TRUE(drawn[0] <= (*box)[0] && (*box)[0] <= drawn[0] + 3) << what;
    EXPECT_TRUE(drawn[1] <= (*box)[1] && (*box)[1] <= drawn[1] + 3) << what;
    EXPECT_TRUE(drawn[2] - 3 <= (*box)[2] && (*box)[2] <= drawn[2]) << what;
    EXPECT_TRUE(drawn[3] - 3 <= (*box)[3] && (*box)[3] <= drawn[3]) << what;
  }
  // Many of them are answered, so the comparison is no empty one.
  EXPECT_GT(answered, 5000);
}

TEST(SvgFillExtents, OrdinaryLongPathsAreAnsweredAndCurvesAreNot) {
  std::mt19937 rng(3);
  auto step = [&] { return std::uniform_int_distribution<int>(-3, 3)(rng); };
  struct Case {
    const char* name;
    bool curves;
    std::function<void(cairo_t*, int)> draw;
  };
  const Case cases[] = {
      {"a plot with flat tops", false,
       [](cairo_t* cr, int i) {
         double y = std::clamp(200 + 190 * std::sin(i / 50.0), 30.0, 370.0);
         i == 0 ? cairo_move_to(cr, 0, y) : cairo_line_to(cr, i * 0.1, y);
       }},
      {"a plot of thin spikes", false,
       [&](cairo_t* cr, int i) {
         double y = 200 + std::uniform_real_distribution<double>(-150, 150)(rng);
         i == 0 ? cairo_move_to(cr, 0, y) : cairo_line_to(cr, i * 0.01, y);
       }},
      {"a random walk", false,
       [&, x = 200.0, y = 200.0](cairo_t* cr, int i) mutable {
         x += step(), y += step();
         i == 0 ? cairo_move_to(cr, x, y) : cairo_line_to(cr, x, y);
       }},
      {"random segments", false,
       [&](cairo_t* cr, int i) {
         double x = std::uniform_real_distribution<double>(0, 400)(rng);
         double y = std::uniform_real_distribution<double>(0, 400)(rng);
         i == 0 ? cairo_move_to(cr, x, y) : cairo_line_to(cr, x, y);
       }},
      {"curves", true,
       [](cairo_t* cr, int i) {
         i == 0 ? cairo_move_to(cr, 0, 0) : cairo_curve_to(cr, i % 400, 0, 0, i % 300, i % 200, i % 100);
       }},
  };
  for (const Case& c : cases) {
    Drawing d;
    cairo_scale(d.cr, 0.9, 0.9);
    for (int i = 0; i < 1500; ++i) c.draw(d.cr, i);
    auto box = svg::fill_extents_of_points(d.cr);
    ASSERT_EQ(box.has_value(), !c.curves) << c.name;
    if (box) expect_same(*box, tessellated(d.cr), c.name);
  }
  // The renderer's calls reach the answer.
  EXPECT_TRUE(svg::fill_extents_answered());
}

}  // namespace
}  // namespace lanyx_library::visualize
