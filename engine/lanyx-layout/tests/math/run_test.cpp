// Math runs: alignment points, aligned rows with the operator space before
// the point, stacked multiline rows and their gaps, and the paragraph items
// of inline equations with their break opportunities.
#include "lanyx_layout/math/run.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "lanyx_library/math/equation.hpp"
#include "lanyx_library/text/settings.hpp"
#include "math_fixture.hpp"

namespace lanyx_layout::math {
namespace {

namespace lx = lanyx_library;
namespace ir = lx::math::ir;
using lanyx_syntax::Span;
using lx::layout::Abs;
using lx::layout::Em;
using lx::layout::Frame;
using testing::kRoundMath;

using testing::pt;

MathItem x_item(const StyleChain& styles) {
  ir::GlyphItem g;
  g.text = lanyx_utils::Str("x");
  return ir::make_boxed(std::move(g), styles, 0, Span::detached());
}

ir::multiline::AlignedRow row(const StyleChain& s, size_t cells) {
  ir::multiline::AlignedRow r;
  for (size_t i = 0; i < cells; ++i) r.segments.push_back(x_item(s));
  return r;
}

TEST(MathRun, AlignmentPoints) {
  auto [none, zero] = run::cumulative_alignment_points({});
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(zero, Abs::zero());
  auto [one, total1] = run::cumulative_alignment_points({Abs::pt(3)});
  EXPECT_TRUE(one.empty());
  EXPECT_EQ(pt(total1), 3);
  auto [points, total] = run::cumulative_alignment_points({Abs::pt(1), Abs::pt(2), Abs::pt(3)});
  EXPECT_EQ(points, (std::vector<Abs>{Abs::pt(1), Abs::pt(3), Abs::pt(6)}));
  EXPECT_EQ(pt(total), 6);
}

TEST(MathRun, MultilineRowsAlignAndStack) {
  lx::Engine e = testing::engine();
  const StyleChain& s = testing::font(kRoundMath);
  MathContext ctx(e, *get_font(e, s, Span::detached()), {Abs::pt(100), Abs::pt(100)});

  // Two columns: the first ends at its point, the second starts there. The
  // operator opening the second segment has its left space moved before
  // the point.
  std::vector<ir::multiline::AlignedRow> rows;
  rows.push_back(row(s, 2));
  rows.push_back(row(s, 2));
  rows[1].segments[1].component()->props.lspace = Em::of(0.2);
  rows[1].segments[1].component()->props.lspace_suppressed = true;
  auto built = run::layout_multiline(rows, ctx, s);
  ASSERT_TRUE(built.ok());
  ASSERT_EQ(built->frames.size(), 2u);
  // Columns of 7.5 (x and the moved 2pt space) and 5.5.
  EXPECT_EQ(pt(built->size.x), 13);
  EXPECT_EQ(pt(built->frames[0].first.width()), 13);
  // Rows 5pt high, the paragraph leading (0.65em) between them.
  EXPECT_EQ(pt(built->frames[1].second.y), 11.5);
  EXPECT_EQ(pt(built->size.y), 16.5);
  Frame frame = std::move(*built).build(true);
  EXPECT_EQ(pt(frame.baseline()), 5);

  // In script size the gap is a quarter of the text size.
  lx::foundations::Styles script;
  lx::math::EquationElem::set_size(script, lx::math::MathSize::Script);
  StyleChain small = s.chain(script);
  std::vector<ir::multiline::AlignedRow> small_rows;
  small_rows.push_back(row(small, 1));
  small_rows.push_back(row(small, 1));
  auto stacked = run::layout_multiline(small_rows, ctx, small);
  ASSERT_TRUE(stacked.ok());
  Abs first_height = stacked->frames[0].first.height();
  Abs gap = Abs::of(0.25 * lx::text::resolved_size(small).get());
  EXPECT_EQ(pt(stacked->frames[1].second.y), pt(first_height + gap));

  // Nothing to stack: an empty run.
  auto empty = run::layout_multiline({}, ctx, s);
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty->size, lx::layout::Size());
}

// Fragments of the given classes ('s' a 1pt space), each glyph 'x'.
std::vector<MathFragment> fragments(lx::Engine& e, const std::vector<int>& classes) {
  std::vector<MathFragment> out;
  for (int c : classes) {
    if (c < 0) {
      out.emplace_back(Abs::pt(1));
      continue;
    }
    auto g = GlyphFragment::make(e, "x", {}, testing::font(kRoundMath), Span::detached(), lx::math::MathSize::Text,
                                 uint8_t(c));
    g->class_ = uint8_t(c);
    out.emplace_back(std::move(*g));
  }
  return out;
}

// Frames as their widths in points, spacings as "w" (weak) with theirs.
std::vector<std::string> describe(const std::vector<lx::layout::InlineItem>& items) {
  std::vector<std::string> out;
  for (const auto& item : items) {
    if (const auto* s = std::get_if<lx::layout::InlineSpace>(&item.v)) {
      out.push_back((s->weak ? "w" : "s") + std::to_string(int(pt(s->width))));
    } else {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%.1f", pt(std::get<Frame>(item.v).width()));
      out.push_back(buf);
    }
  }
  return out;
}

TEST(MathRun, InlineItemsBreakAfterOperators) {
  lx::Engine e = testing::engine();
  constexpr int S = -1, N = 0, B = 2, C = 3, R = 10;
  struct Case {
    const char* what;
    std::vector<int> classes;
    std::vector<std::string> items;
  };
  const Case cases[] = {
      // a + b = c with spaces: the space after each operator becomes the
      // weak break opportunity.
      {"a + b = c", {N, S, B, S, N, S, R, S, N}, {"12.0", "w1", "12.0", "w1", "5.5"}},
      {"operator before a letter", {N, B, N}, {"11.0", "w0", "5.5"}},
      {"relation before closing", {N, R, C}, {"16.5"}},
      {"two relations", {N, R, R, N}, {"16.5", "w0", "5.5"}},
      {"trailing operator", {N, B}, {"11.0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto items = run::into_par_items(fragments(e, c.classes));
    EXPECT_EQ(describe(items), c.items);
  }
  // Each frame keeps the row's baseline.
  auto items = run::into_par_items(fragments(e, {N, B, N}));
  EXPECT_EQ(pt(std::get<Frame>(items[0].v).baseline()), 5);
  EXPECT_EQ(pt(std::get<Frame>(items[0].v).height()), 5);
}

}  // namespace
}  // namespace lanyx_layout::math
