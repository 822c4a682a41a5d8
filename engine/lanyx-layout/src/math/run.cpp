// Aligned rows, multiline runs and inline paragraph items.
#include "lanyx_layout/math/run.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "common.hpp"
#include "lanyx_library/math/equation.hpp"
#include "lanyx_library/text/settings.hpp"
#include "lanyx_utils/math_class.hpp"

namespace lanyx_layout::math::run {

namespace lx = lanyx_library;
namespace ir = lx::math::ir;
using lanyx_syntax::Span;
using lanyx_utils::math_class::MathClass;
using lx::layout::Size;

namespace {

void check_finite(Size size) {
  if (!size.x.is_finite() || !size.y.is_finite()) {
    std::fputs("assertion failed: size.is_finite()\n", stderr);
    std::abort();
  }
}

// The first item of a segment that decides its spacing: a group's first
// child that is not a tag, else the segment; spacing and spaces decide none.
const ir::Component* leading_component(const MathItem& segment) {
  const MathItem* item = &segment;
  if (const ir::Component* c = segment.component(); c && c->tag() == ir::MathKindTag::Group) {
    // Only one level is opened: a nested group stands for itself. A group that is empty or holds
    // only tags gives null.
    item = nullptr;
    for (const MathItem& child : std::get<ir::GroupKind>(c->kind).items) {
      if (child.is_tag()) continue;
      item = &child;
      break;
    }
  }
  return item ? item->component() : nullptr;
}

Abs sum_widths(const std::vector<MathFragment>& cell) {
  Abs w;
  for (const MathFragment& f : cell) w += f.width();
  return w;
}

}  // namespace

// Uses up the builder, as the rows are moved out of it. The baseline is read from the first row
// before that, and it fits the whole frame because layout_multiline puts that row at height zero.
Frame MathRunFrameBuilder::build(bool first_row_baseline) && {
  check_finite(size);
  Frame frame = Frame::soft(size);
  if (first_row_baseline && !frames.empty() && frames.front().first.has_baseline())
    frame.set_baseline(frames.front().first.baseline());
  for (auto& [row, pos] : frames) frame.push_frame(pos, std::move(row));
  return frame;
}

// Returns the running right edges and the full width: 3, 4, 5 give points 3, 7, 12 and total 12.
// With fewer than two columns the points are empty, which tells layout_multiline to place rows by
// the text alignment.
std::pair<std::vector<Abs>, Abs> cumulative_alignment_points(const std::vector<Abs>& widths) {
  Abs total;
  std::vector<Abs> points;
  for (Abs w : widths) {
    total += w;
    points.push_back(total);
  }
  if (widths.size() < 2) points.clear();
  return {points, total};
}

lx::diag::SourceResult<RowCells> layout_aligned_row(const ir::multiline::AlignedRow& row, MathContext& ctx,
                                                    const StyleChain& styles) {
  RowCells cells;
  for (const MathItem& segment : row.segments) {
    StyleChain chain = styles;
    auto laid = ctx.layout_into_fragments(segment, chain);
    if (!laid.ok()) return lx::diag::SourceResult<RowCells>(std::move(laid).error());
    cells.push_back(std::move(*laid));
  }
  // Where an even cell meets the odd one after it, the left spacing suppressed on the odd cell's
  // leading item goes to the end of the even cell and counts towards that column's width. A
  // spacing of 0.3 em at size 10 adds 3. Borders from an odd cell to an even one get nothing.
  for (size_t i = 0; i + 1 < cells.size(); i += 2) {
    const ir::Component* next = leading_component(row.segments[i + 1]);
    if (!next || !next->props.lspace || !next->props.lspace_suppressed) continue;
    double w = next->props.lspace->get() * lx::text::resolved_size(next->styles).get();
    cells[i].emplace_back(Abs::of(std::isfinite(w) ? w : 0.0));
  }
  return cells;
}

lx::diag::SourceResult<MathRunFrameBuilder> layout_multiline(const std::vector<ir::multiline::AlignedRow>& rows,
                                                             MathContext& ctx, const StyleChain& styles) {
  MathRunFrameBuilder builder;
  if (rows.empty() || rows.front().segments.empty()) return builder;
  // The first row fixes the number of columns. Later rows may be shorter, but a longer one aborts
  // below, since `widths` has no slot for it.
  size_t columns = rows.front().segments.size();
  std::vector<Abs> widths(columns);
  std::vector<RowCells> laid;
  laid.reserve(rows.size());
  for (const ir::multiline::AlignedRow& row : rows) {
    auto cells = layout_aligned_row(row, ctx, styles);
    if (!cells.ok()) return lx::diag::SourceResult<MathRunFrameBuilder>(std::move(cells).error());
    if (cells->size() > columns) {
      std::fputs("assertion failed: a row has more cells than the first\n", stderr);
      std::abort();
    }
    for (size_t j = 0; j < cells->size(); ++j) widths[j] = std::max(widths[j], sum_widths((*cells)[j]));
    laid.push_back(std::move(*cells));
  }

  lx::math::MathSize size = lx::math::EquationElem::size_in(styles);
  // Script sizes put a quarter of the font size between rows, 2.5 at size 10; other sizes use the
  // paragraph leading.
  Abs gap = size == lx::math::MathSize::Script || size == lx::math::MathSize::ScriptScript
                ? nan_zero(Abs::of(0.25 * lx::text::resolved_size(styles).get()))
                : par_leading_in(styles);
  if (!gap.is_finite()) gap = Abs::zero();
  lx::layout::FixedAlignment align = resolved_align(styles).x;
  auto [points, total] = cumulative_alignment_points(widths);

  Abs y, width;
  for (size_t i = 0; i < laid.size(); ++i) {
    // The row has to be measured before its cells are moved into the frame.
    auto [a, d] = measure_row(laid[i]);
    Frame frame = row_into_line_frame(std::move(laid[i]), points, ir::Alternation::Right, std::make_pair(a, d));
    if (i > 0) y += gap;
    Abs x;
    // Without alignment points, a row narrower than the widest is shifted: total 100 and row 60
    // give an `x` of 40, or 20 when centred.
    if (points.empty() && align != lx::layout::FixedAlignment::Start) {
      x = total - frame.width();
      if (align == lx::layout::FixedAlignment::Center) x = Abs::of(x.get() / 2);
    }
    width = std::max(width, frame.width());
    builder.frames.emplace_back(std::move(frame), Point{x, y});
    y += a + d;
  }
  builder.size = Size(width, y);
  return builder;
}

// Cuts the fragments after binary operators and relations, so `a + b` becomes a frame with `a +`,
// a space, and a frame with `b`. Empty input gives an empty list.
std::vector<lx::layout::InlineItem> into_par_items(std::vector<MathFragment> fragments) {
  std::vector<lx::layout::InlineItem> out;
  auto class_of = [](const MathFragment& f) -> uint8_t {
    if (const GlyphFragment* g = f.glyph()) return g->class_;
    if (const FrameFragment* fr = f.frame()) return fr->class_;
    return uint8_t(f.is_space() ? MathClass::Space : MathClass::Special);
  };
  Frame frame = Frame::soft(Size());
  Abs x, ascent, descent;
  bool empty = true, after_break = false;
  // Fragments are first placed around a baseline at zero, because a piece's ascent is known only
  // at its end. Here they move down by it: fragments with ascents 7 and 9 go from -7 and -9 to 2
  // and 0.
  auto finish = [&] {
    frame.set_size(Size(x, ascent + descent));
    frame.translate(Point{Abs::zero(), ascent});
    frame.set_baseline(ascent);
    out.push_back({std::move(frame)});
    frame = Frame::soft(Size());
    x = ascent = descent = Abs::zero();
    empty = true;
  };
  for (size_t i = 0; i < fragments.size(); ++i) {
    MathFragment& f = fragments[i];
    // Spaces right after a cut become items between the frames. `after_break` stays set, so
    // several in a row are handled alike.
    if (after_break && f.is_space()) {
      out.push_back({lx::layout::InlineSpace{f.width(), true}});
      continue;
    }
    uint8_t cls = class_of(f);
    bool boxed = f.glyph() || f.frame();
    if (boxed) {
      ascent = std::max(ascent, f.ascent());
      descent = std::max(descent, f.descent());
    }
    Abs width = f.width(), up = boxed ? f.ascent() : Abs::zero();
    frame.push_frame(Point{x, Abs::zero() - up}, std::move(f).into_frame());
    x += width;
    empty = false;

    const MathFragment* next = i + 1 < fragments.size() ? &fragments[i + 1] : nullptr;
    bool breaks = false;
    // No cut follows the last fragment, so a trailing operator stays in its piece.
    if (next) {
      uint8_t n = class_of(*next);
      if (cls == uint8_t(MathClass::Binary)) breaks = n != uint8_t(MathClass::Closing);
      // Relations in a row stay together, and a closing fragment stays with the operator before
      // it.
      if (cls == uint8_t(MathClass::Relation))
        breaks = n != uint8_t(MathClass::Closing) && n != uint8_t(MathClass::Relation);
    }
    if (breaks) {
      finish();
      // If no space follows, a zero-width one marks the cut.
      if (!next->is_space()) out.push_back({lx::layout::InlineSpace{Abs::zero(), true}});
      after_break = true;
    } else {
      after_break = false;
    }
  }
  if (!empty) finish();
  return out;
}

}  // namespace lanyx_layout::math::run
