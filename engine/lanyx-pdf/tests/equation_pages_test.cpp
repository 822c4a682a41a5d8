// Equations in New Computer Modern Math exported to PDF, one construct a
// page, and read back the way a reader sees them: poppler's picture at 300
// dpi against the frames the layout made (the ink of every formula, the
// rules and lines drawn in it, stretched shapes drawn without a gap), its
// text extraction, and qpdf's check. The whole document is compiled,
// exported and rendered once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <variant>

#include "lanyx/compile.hpp"
#include "lanyx_library/layout/transform.hpp"
#include "lanyx_library/text/item.hpp"
#include "lanyx_library/visualize/shape.hpp"
#include "lanyx_pdf/paged.hpp"
#include "lanyx_testing/test_world.hpp"
#include "pdf_tools.hpp"

namespace lanyx_pdf {
namespace {

namespace lx = lanyx_library;
using lx::layout::Abs;
using lx::layout::Point;
using lx::layout::Transform;

constexpr int kDpi = 300;
constexpr double kPx = kDpi / 72.0;  // pixels per point

// One construct a page, in the order of `kPages` below.
const char* const kConstructs[] = {
    "$ frac(a + 1, b) $",
    "$ x_(i_k)^(n^2) $",
    "$ root(3, x + 1) $",
    "$ sum_(k = 0)^n k $",
    "$ lr(( #box(height: 55pt) )) $",
    "$ mat(1, 2; 3, 4; augment: #1) $",
    "$ f = cases(1 \"if\" x > 0, 0 \"else\") $",
    "$ hat(x) + tilde(y) $",
    "$ overbrace(a + b + c, n) $",
    "$ f'(x) + g'' $",
    "$ cancel(x + y) $",
    "#[#set math.equation(numbering: \"(1)\")\n$ a &= b + c \\ &= d $]",
};

// A box in page pixels: x0 <= x < x1, y0 <= y < y1, fractional.
struct PxBox {
  double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
  bool empty() const { return x1 < x0; }
  void add(double x, double y) {
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x);
    y1 = std::max(y1, y);
  }
  void add(const PxBox& b) {
    if (b.empty()) return;
    add(b.x0, b.y0);
    add(b.x1, b.y1);
  }
};

// What the frames draw, in page pixels.
struct Drawn {
  PxBox box;
  std::string text;                // text items: their text
  std::optional<PxBox> line_ends;  // a stroked line: (x0, y0) to (x1, y1), unordered
  bool horizontal() const { return line_ends && line_ends->y0 == line_ends->y1; }
  bool vertical() const { return line_ends && line_ends->x0 == line_ends->x1; }
};

Point eq_pages_map(const Transform& t, double x, double y) {
  return lx::layout::transform(Point{Abs::pt(x), Abs::pt(y)}, t);
}

void eq_pages_collect(const lx::layout::Frame& frame, const Transform& outer, std::vector<Drawn>& out) {
  for (const auto& [pos, item] : frame.items()) {
    Transform at = outer.pre_concat(Transform::translate(pos.x, pos.y));
    auto corners = [&](double ax, double ay, double bx, double by) {
      PxBox b;
      for (auto [x, y] : {std::pair{ax, ay}, {bx, ay}, {ax, by}, {bx, by}}) {
        Point p = eq_pages_map(at, x, y);
        b.add(p.x.to_pt() * kPx, p.y.to_pt() * kPx);
      }
      return b;
    };
    if (const auto* g = std::get_if<lx::layout::GroupItem>(&item.v)) {
      eq_pages_collect(g->frame, at.pre_concat(g->transform()), out);
    } else if (const auto* t = std::get_if<lx::text::TextItem>(&item.v)) {
      auto [lo, hi] = t->bbox();
      Drawn d;
      d.box = corners(lo.x.to_pt(), lo.y.to_pt(), hi.x.to_pt(), hi.y.to_pt());
      d.text = std::string(t->text.view());
      out.push_back(d);
    } else if (const auto* s = std::get_if<lx::layout::ShapeItem>(&item.v)) {
      const auto* stroke = s->shape->stroke ? &*s->shape->stroke : nullptr;
      auto bb = s->shape->geometry.bbox(stroke);
      Drawn d;
      d.box = corners(bb.min.x.to_pt(), bb.min.y.to_pt(), bb.max.x.to_pt(), bb.max.y.to_pt());
      if (const auto* delta = std::get_if<Point>(&s->shape->geometry.shape); delta && stroke) {
        Point a = eq_pages_map(at, 0, 0), b = eq_pages_map(at, delta->x.to_pt(), delta->y.to_pt());
        d.line_ends = PxBox{a.x.to_pt() * kPx, a.y.to_pt() * kPx, b.x.to_pt() * kPx, b.y.to_pt() * kPx};
      }
      out.push_back(d);
    }
  }
}

// Ink: a pixel darker than white by more than `level` in some channel.
bool eq_pages_inked(const pdf_tools::Picture& pic, int x, int y, int level) {
  auto c = pic.at(x, y);
  if (x < 0 || y < 0 || x >= pic.width || y >= pic.height) return false;
  return 255 - std::min({c[0], c[1], c[2]}) > level;
}

// Any coverage at all counts for the extent of the ink (the renderer's
// coverage steps are 1/16); half coverage for runs and connectedness, so
// that a hairline gap shows.
constexpr int kAnyInk = 8;
constexpr int kHalfInk = 128;

PxBox ink_box(const pdf_tools::Picture& pic) {
  PxBox b;
  for (int y = 0; y < pic.height; ++y)
    for (int x = 0; x < pic.width; ++x)
      if (eq_pages_inked(pic, x, y, kAnyInk)) b.add(PxBox{double(x), double(y), x + 1.0, y + 1.0});
  return b;
}

// The largest 8-connected piece of ink within `area` (grown by a pixel).
PxBox largest_piece(const pdf_tools::Picture& pic, const PxBox& area) {
  int x0 = std::max(0, int(std::floor(area.x0)) - 1), y0 = std::max(0, int(std::floor(area.y0)) - 1);
  int x1 = std::min(pic.width, int(std::ceil(area.x1)) + 1), y1 = std::min(pic.height, int(std::ceil(area.y1)) + 1);
  int w = x1 - x0, h = y1 - y0;
  std::vector<int> seen(size_t(std::max(0, w * h)), 0);
  PxBox best;
  size_t best_size = 0;
  for (int sy = y0; sy < y1; ++sy) {
    for (int sx = x0; sx < x1; ++sx) {
      if (seen[size_t((sy - y0) * w + (sx - x0))] || !eq_pages_inked(pic, sx, sy, kHalfInk)) continue;
      PxBox piece;
      size_t size = 0;
      std::vector<std::pair<int, int>> todo{{sx, sy}};
      seen[size_t((sy - y0) * w + (sx - x0))] = 1;
      while (!todo.empty()) {
        auto [x, y] = todo.back();
        todo.pop_back();
        ++size;
        piece.add(PxBox{double(x), double(y), x + 1.0, y + 1.0});
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            int nx = x + dx, ny = y + dy;
            if (nx < x0 || ny < y0 || nx >= x1 || ny >= y1) continue;
            int& s = seen[size_t((ny - y0) * w + (nx - x0))];
            if (s || !eq_pages_inked(pic, nx, ny, kHalfInk)) continue;
            s = 1;
            todo.push_back({nx, ny});
          }
        }
      }
      if (size > best_size) {
        best_size = size;
        best = piece;
      }
    }
  }
  return best;
}

// The run of ink through (x, y) along a row (or a column): [start, end).
std::pair<int, int> ink_run(const pdf_tools::Picture& pic, int x, int y, bool along_row) {
  auto inked = [&](int i) {
    return along_row ? eq_pages_inked(pic, i, y, kHalfInk) : eq_pages_inked(pic, x, i, kHalfInk);
  };
  int at = along_row ? x : y, a = at, b = at;
  if (!inked(at)) return {at, at};
  while (inked(a - 1)) --a;
  while (inked(b + 1)) ++b;
  return {a, b + 1};
}

std::string eq_pages_box_text(const PxBox& b) {
  return "(" + std::to_string(b.x0) + ", " + std::to_string(b.y0) + ")-(" + std::to_string(b.x1) + ", " +
         std::to_string(b.y1) + ")";
}

// The pixels a box touches, as the ink of its edges shows at best.
PxBox whole_pixels(const PxBox& b) { return {std::floor(b.x0), std::floor(b.y0), std::ceil(b.x1), std::ceil(b.y1)}; }

// The ink against the pixels the frame's box touches, within `tolerance`
// pixels on every side. The renderer puts large glyphs on whole pixels, so
// their ink may start up to a pixel before where the frame puts them.
void expect_box_near(const PxBox& got, const PxBox& frame_box, const std::string& what, double tolerance = 1.0) {
  ASSERT_FALSE(got.empty()) << what << ": no ink";
  PxBox want = whole_pixels(frame_box);
  std::string both = ": ink " + eq_pages_box_text(got) + ", frame " + eq_pages_box_text(frame_box);
  EXPECT_NEAR(got.x0, want.x0, tolerance) << what << both;
  EXPECT_NEAR(got.y0, want.y0, tolerance) << what << both;
  EXPECT_NEAR(got.x1, want.x1, tolerance) << what << both;
  EXPECT_NEAR(got.y1, want.y1, tolerance) << what << both;
}

PxBox union_of(const std::vector<Drawn>& drawn, const std::function<bool(const Drawn&)>& which) {
  PxBox b;
  for (const Drawn& d : drawn)
    if (which(d)) b.add(d.box);
  return b;
}

const Drawn* first_of(const std::vector<Drawn>& drawn, const std::function<bool(const Drawn&)>& which) {
  for (const Drawn& d : drawn)
    if (which(d)) return &d;
  return nullptr;
}

std::string without_spaces(const std::string& s) {
  std::string out;
  for (char c : s)
    if (!std::isspace(static_cast<unsigned char>(c))) out += c;
  return out;
}

struct Rendered {
  std::vector<std::vector<Drawn>> frames;  // what each page draws
  std::vector<pdf_tools::Picture> pictures;
  std::vector<std::string> texts;  // each page's extracted text, without spaces
};

// Compiled, exported and rendered once for all tests of this file.
const Rendered& rendered() {
  static const Rendered r = [] {
    Rendered out;
    lanyx_testing::TestWorld world(lanyx_library::LibraryBuilder(lanyx::ROUTINES()).build());
    world.add_font_path(LANYX_MATH_FONT_CACHE "/NewCM10-Book.otf");
    world.add_font_path(LANYX_MATH_FONT_CACHE "/NewCMMath-Book.otf");
    std::string source =
        "#set page(width: 240pt, height: 160pt, margin: 20pt)\n"
        "#set text(font: \"New Computer Modern\", size: 14pt)\n"
        "#show math.equation: set text(font: \"New Computer Modern Math\")\n";
    for (size_t i = 0; i < std::size(kConstructs); ++i)
      source += std::string(i ? "#pagebreak()\n" : "") + kConstructs[i] + "\n";
    world.add_source("/main.lnx", source);
    auto compiled = lanyx::compile(world);
    if (!compiled.output) {
      ADD_FAILURE() << compiled.output.error().front().message;
      return out;
    }
    EXPECT_TRUE(compiled.warnings.empty()) << compiled.warnings.front().message;
    for (const auto& page : compiled.output->pages()) {
      out.frames.emplace_back();
      eq_pages_collect(page.frame, Transform::identity(), out.frames.back());
    }
    auto bytes = pdf(*compiled.output, PdfOptions{});
    if (!bytes.ok()) {
      ADD_FAILURE() << bytes.error().front().message;
      return out;
    }
    auto check = pdf_tools::qpdf_check(bytes.value());
    EXPECT_EQ(check.status, 0) << check.out;
    out.pictures = pdf_tools::render_pages(bytes.value(), kDpi);
    std::string text = pdf_tools::pdftotext_raw(bytes.value());
    for (size_t at = 0, ff; (ff = text.find('\f', at)) != std::string::npos; at = ff + 1)
      out.texts.push_back(without_spaces(text.substr(at, ff - at)));
    return out;
  }();
  return r;
}

class EquationPages : public ::testing::Test {
 protected:
  void SetUp() override {
    const Rendered& r = rendered();
    ASSERT_EQ(r.frames.size(), std::size(kConstructs));
    ASSERT_EQ(r.pictures.size(), std::size(kConstructs));
    ASSERT_EQ(r.texts.size(), std::size(kConstructs));
  }
  static const std::vector<Drawn>& frame(size_t page) { return rendered().frames[page]; }
  static const pdf_tools::Picture& picture(size_t page) { return rendered().pictures[page]; }
};

TEST_F(EquationPages, EachFormulasInkIsWhereItsFrameIs) {
  for (size_t i = 0; i < std::size(kConstructs); ++i) {
    PxBox want = union_of(frame(i), [](const Drawn&) { return true; });
    expect_box_near(ink_box(picture(i)), want, kConstructs[i]);
  }
}

// An assembled delimiter, a radical sign with its rule and a brace are each
// one piece of ink as large as the frame's glyphs and rule together: a gap
// would split it into pieces many pixels shorter. (Half coverage trims up to
// a pixel more off curved ends.)
TEST_F(EquationPages, StretchedShapesAreDrawnWithoutAGap) {
  struct Shape {
    size_t page;
    const char* what;
    std::function<bool(const Drawn&)> parts;
  };
  const std::vector<Shape> shapes = {
      {4, "opening delimiter", [](const Drawn& d) { return d.text == "("; }},
      {4, "closing delimiter", [](const Drawn& d) { return d.text == ")"; }},
      {2, "radical sign and rule", [](const Drawn& d) { return d.text == "√" || d.horizontal(); }},
      {8, "brace", [](const Drawn& d) { return d.text == "⏞"; }},
  };
  for (const Shape& s : shapes) {
    PxBox want = union_of(frame(s.page), s.parts);
    ASSERT_FALSE(want.empty()) << s.what;
    expect_box_near(largest_piece(picture(s.page), want), want, s.what, 2.0);
  }
  // The delimiters are taller than the font's largest variant: assembled.
  const Drawn* open = first_of(frame(4), [](const Drawn& d) { return d.text == "("; });
  ASSERT_NE(open, nullptr);
  EXPECT_GT(open->box.y1 - open->box.y0, 80 * kPx);
}

// The fraction rule and the augmentation line: the ink across them spans
// the frame's rule and line to the pixel, and along them their length.
TEST_F(EquationPages, RulesAndLinesAreWhereTheFrameSays) {
  const Drawn* rule = first_of(frame(0), [](const Drawn& d) { return d.horizontal(); });
  ASSERT_NE(rule, nullptr);
  int cx = int((rule->box.x0 + rule->box.x1) / 2), cy = int((rule->box.y0 + rule->box.y1) / 2);
  auto [top, bottom] = ink_run(picture(0), cx, cy, false);
  EXPECT_NEAR(top, rule->box.y0, 1.0) << "fraction rule";
  EXPECT_NEAR(bottom, rule->box.y1, 1.0) << "fraction rule";
  auto [left, right] = ink_run(picture(0), cx, cy, true);
  EXPECT_NEAR(left, rule->box.x0, 1.0) << "fraction rule";
  EXPECT_NEAR(right, rule->box.x1, 1.0) << "fraction rule";

  const Drawn* line = first_of(frame(5), [](const Drawn& d) { return d.vertical(); });
  ASSERT_NE(line, nullptr);
  cx = int((line->box.x0 + line->box.x1) / 2);
  cy = int((line->box.y0 + line->box.y1) / 2);
  std::tie(left, right) = ink_run(picture(5), cx, cy, true);
  EXPECT_NEAR(left, line->box.x0, 1.0) << "augmentation line";
  EXPECT_NEAR(right, line->box.x1, 1.0) << "augmentation line";
  std::tie(top, bottom) = ink_run(picture(5), cx, cy, false);
  EXPECT_NEAR(top, line->box.y0, 1.0) << "augmentation line";
  EXPECT_NEAR(bottom, line->box.y1, 1.0) << "augmentation line";
}

// The cancel line is inked all along its length, from end to end of the
// frame's line, and it crosses the whole body diagonally.
TEST_F(EquationPages, CancelLineIsWhereTheFrameSays) {
  const Drawn* line = first_of(frame(10), [](const Drawn& d) { return d.line_ends.has_value(); });
  ASSERT_NE(line, nullptr);
  const PxBox& e = *line->line_ends;
  EXPECT_GT(std::abs(e.x1 - e.x0), 10 * kPx);
  EXPECT_GT(std::abs(e.y1 - e.y0), 5 * kPx);
  for (int k = 0; k <= 20; ++k) {
    double t = 0.02 + 0.96 * k / 20;
    int x = int(e.x0 + (e.x1 - e.x0) * t), y = int(e.y0 + (e.y1 - e.y0) * t);
    EXPECT_TRUE(eq_pages_inked(picture(10), x, y, kHalfInk))
        << "cancel line at " << t << ": (" << x << ", " << y << ")";
  }
  // Its ends stick out beyond the glyphs, so the ink reaches them.
  PxBox glyphs = union_of(frame(10), [](const Drawn& d) { return !d.line_ends; });
  EXPECT_LT(line->box.y0, glyphs.y0);
  EXPECT_GT(line->box.y1, glyphs.y1);
}

// Every character comes back, in the order the formula is drawn: a base
// before its limits and scripts, a matrix column by column.
TEST_F(EquationPages, TextComesOutInOrder) {
  const char* const want[] = {
      "𝑎+1𝑏",           "𝑥𝑛2𝑖𝑘", "3√𝑥+1",   "∑𝑛𝑘=0𝑘",   "()",  "(1324)",
      "𝑓={1if𝑥>00else", "𝑥̂+𝑦̃",   "𝑎+𝑏+𝑐⏞𝑛", "𝑓′(𝑥)+𝑔″", "𝑥+𝑦", "𝑎=𝑏+𝑐=𝑑(1)",
  };
  for (size_t i = 0; i < std::size(kConstructs); ++i) EXPECT_EQ(rendered().texts[i], want[i]) << kConstructs[i];
}

}  // namespace
}  // namespace lanyx_pdf
