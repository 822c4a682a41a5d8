// Block and inline equations: the font, the script scale-down, resolution,
// layout, and the conversion into region frames or paragraph items.
#include "lanyx_layout/math/equation.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "common.hpp"
#include "lanyx_layout/flow.hpp"
#include "lanyx_layout/math/context.hpp"
#include "lanyx_layout/math/run.hpp"
#include "lanyx_library/arenas.hpp"
#include "lanyx_library/introspection/counter.hpp"
#include "lanyx_library/introspection/counter_display.hpp"
#include "lanyx_library/math/equation.hpp"
#include "lanyx_library/math/ir/resolve.hpp"
#include "lanyx_library/text/elem.hpp"
#include "lanyx_library/text/font/math.hpp"
#include "lanyx_timing/timing.hpp"
#include "lanyx_utils/panic.hpp"

namespace lanyx_layout::math {

namespace lx = lanyx_library;
namespace ir = lx::math::ir;
namespace tx = lx::text;
namespace intro = lx::introspection;
using lx::math::EquationElem;
using lx::math::ir::MathItem;
using run::MathRunFrameBuilder;

namespace {

// What both entries share once the body is resolved.
struct Prepared {
  lx::text::FontInstance font;
  MathItem item;
};

// The show rule never hands an entry an equation of the other kind; if
// one does, the fault is the engine's, and the compile reports it as such
// instead of ending the program that embeds it.
[[noreturn]] void contradiction(const char* message) {
  lanyx_utils::panic(std::string("assertion failed: ") + message);
}

// Runs in a fixed order: check the kind, find the font, store its script percentages in `scale`,
// link `scale` into `chained`, then resolve. `scale`, `chained` and `arenas` belong to the caller
// because the returned item still refers to them; they have to outlive the Prepared value.
lx::diag::SourceResult<Prepared> prepare(const Content& elem, Engine& engine, const intro::Locator& locator,
                                         const StyleChain& styles, bool block, fnd::Styles& scale, StyleChain& chained,
                                         lx::realize::Arenas& arenas) {
  const auto& eq = elem.payload<EquationElem>();
  // The flag is read through `styles`, so a kind set by a style rule counts as much as one set on
  // the element.
  if (eq.get_block(styles) != block) contradiction(block ? "elem.block.get(styles)" : "!elem.block.get(styles)");
  auto font = get_font(engine, styles, elem.span());
  if (!font) return diag::fail(std::move(font).error());
  warn_non_math_font(font->font().info().flags, engine, elem.span());
  const tx::MathConstants& constants = font->math();
  // The percentages come from the font's own constants, so the font must be loaded first. They
  // must also be in `scale` before resolution, which reads its styles through `chained`.
  EquationElem::set_script_scale(scale, lx::math::ScriptScale::from_font(constants.script_percent_scale_down,
                                                                         constants.script_script_percent_scale_down));
  // The resolved items keep chains linked to this one: it lives in the
  // caller for the whole layout.
  chained = styles.chain(scale);
  auto item = ir::resolve_equation(elem, engine, locator, arenas, chained);
  if (!item) return diag::fail(std::move(item).error());
  return Prepared{std::move(*font), std::move(*item)};
}

// An item without a component, for which component() gives null, counts as a single line.
bool is_multiline(const MathItem& item) {
  const ir::Component* c = item.component();
  return c && c->tag() == ir::MathKindTag::Multiline;
}

diag::Diagnostics too_large(lanyx_syntax::Span span) {
  return diag::Diagnostics{diag::SourceDiagnostic::error(span, "math content is too large to lay out")};
}

bool finite(Size s) { return s.x.is_finite() && s.y.is_finite(); }

// The rows of the equation, each at its place in the whole.
lx::diag::SourceResult<MathRunFrameBuilder> rows_of(const MathItem& item, MathContext& ctx, const StyleChain& styles) {
  // A multiline body already carries its rows; anything else is laid out as one row and wrapped in
  // a builder, so the callers handle both in the same way.
  if (is_multiline(item)) {
    return run::layout_multiline(std::get<ir::MultilineItem>(item.component()->kind).rows, ctx, styles);
  }
  StyleChain chain = styles;
  auto fragments = ctx.layout_into_fragments(item, chain);
  if (!fragments) return diag::fail(std::move(fragments).error());
  // One cell and no alignment points: row_into_line_frame then starts the cell at x = 0, and the
  // alternation passed along has no effect.
  run::RowCells cells;
  cells.push_back(std::move(*fragments));
  Frame frame = run::row_into_line_frame(std::move(cells), {}, ir::Alternation::Right);
  MathRunFrameBuilder builder;
  builder.size = frame.size();
  builder.frames.emplace_back(std::move(frame), Point{});
  return builder;
}

// The rows spread over the regions: a row that does not fit moves on while
// moving on can give more room, and otherwise stays and overflows. Every
// region gets a run, even one left empty, so that the parts line up with
// the regions.
std::vector<MathRunFrameBuilder> distribute(MathRunFrameBuilder all, const Regions& regions) {
  // Works greedily from top to bottom. With rows at y = 0, 12 and 24, each 10 high, and regions of
  // 25 and then 40, the first two rows end at 10 and 22 and stay. The third would end at 34, so it
  // opens the second run at y = 0.
  std::vector<MathRunFrameBuilder> runs;
  // Each run keeps the width of the whole equation, not that of its own rows, so the x positions
  // of the rows stay valid in all regions.
  Abs width = all.size.x;
  Abs height = regions.size.y;
  std::span<const Abs> backlog = regions.backlog;
  MathRunFrameBuilder current{{}, Size{width, Abs()}};
  // The y in the whole equation of the first row in the current run; subtracting it makes that row
  // start at the top of its region.
  Abs y0;
  // Closes the current run, empty or not, and takes the next height: first from the backlog, then
  // from the repeating last region. It is called only when one of the two exists, so `height` is
  // fresh after each call.
  auto next_region = [&] {
    runs.push_back(std::move(current));
    current = MathRunFrameBuilder{{}, Size{width, Abs()}};
    if (!backlog.empty()) {
      height = backlog.front();
      backlog = backlog.subspan(1);
    } else if (regions.last) {
      height = *regions.last;
    }
  };
  for (auto& [row, pos] : all.frames) {
    while (true) {
      // In an empty run a row is measured from its own top, so only its height counts; `y0` still
      // belongs to the previous run at this point.
      Abs top = current.frames.empty() ? pos.y : y0;
      bool fit = fits(pos.y - top + row.height(), height);
      bool place = fit;
      if (!fit) {
        if (!backlog.empty()) {
          place = false;
        } else if (!regions.last) {
          // There is no further region to move to, so the row stays here and overflows.
          place = true;
        } else {
          // Only the repeating last height is left. Moving on helps if this region has another
          // height or already holds rows. An empty run at the last height is as good as it gets,
          // so the row is placed there, which is what ends the loop for a row taller than all
          // regions.
          place = !(height != *regions.last || !current.frames.empty());
        }
      }
      if (!place) {
        next_region();
        continue;
      }
      if (current.frames.empty()) y0 = pos.y;
      Abs y = pos.y - y0;
      current.size.y = std::max(current.size.y, y + row.height());
      current.frames.emplace_back(std::move(row), Point{pos.x, y});
      break;
    }
  }
  runs.push_back(std::move(current));
  return runs;
}

// Where the number goes, from the text direction: start and end turn with
// it, left and right do not.
bool number_on_left(lay::OuterHAlignment h, Dir dir) {
  // Top-to-bottom text is grouped with left-to-right. Start therefore gives the left side for LTR
  // and the right side for RTL, and End the reverse.
  bool ltr = dir == Dir::LTR || dir == Dir::TTB;
  switch (h) {
    case lay::OuterHAlignment::Left:
      return true;
    case lay::OuterHAlignment::Right:
      return false;
    case lay::OuterHAlignment::Start:
      return ltr;
    case lay::OuterHAlignment::End:
      return !ltr;
  }
  return false;
}

// Computed once per equation and shared by all its runs. `number` is borrowed from the caller,
// which must keep that frame alive until the last run is built.
struct NumberPlacement {
  const Frame* number;
  // The number's width plus half the text size: the room kept free when the rows are aligned to
  // the number's own side.
  Abs gap;
  bool left;
  lay::VAlignment v;
  FixedAlignment align;
  // May be infinite, in which case number_run derives a width from the content.
  Abs region_width;
};

// Joins one run with the number in three steps: size the frame for both, move the rows clear of
// the number, then set the number at a y that depends on the vertical alignment.
Frame number_run(MathRunFrameBuilder run, const NumberPlacement& p) {
  size_t n = run.frames.size();
  // For an empty run the baselines and positions stay zero and the last height falls back to the
  // run's own, so the formulas below still hold.
  Abs a_first, y_first, a_last, y_last, h_last = run.size.y;
  if (n > 0) {
    a_first = run.frames.front().first.baseline();
    y_first = run.frames.front().second.y;
    a_last = run.frames.back().first.baseline();
    h_last = run.frames.back().first.height();
    y_last = run.frames.back().second.y;
  }
  // Building consumes the run, so the row metrics above have to be read before this line.
  Frame frame = std::move(run).build(true);
  // In an unbounded region the frame gets the gap on both sides, which keeps centred rows centred.
  // Rows 100 wide with a gap of 25 give a width of 150.
  Abs width = p.region_width.is_finite() ? p.region_width : frame.width() + p.gap * 2.0;
  const Frame& number = *p.number;
  Abs b = number.baseline();
  Abs h_n = number.height();
  Abs d_n = h_n - b;

  Abs dy;
  // With several rows and a centred number, the frame only has to be as tall as the taller of the
  // two, and the rows are centred in it.
  if (p.v == lay::VAlignment::Horizon && n >= 2) {
    Point off =
        frame.resize(Size{width, std::max(frame.height(), h_n)}, Axes<FixedAlignment>{p.align, FixedAlignment::Center});
    dy = off.y;
  } else {
    // How far the number rises above the first row's ascent. It counts unless the number sits on
    // the last of several rows. With a number baseline of 12 and a row baseline of 8 the frame
    // grows by 4, the row moves down 4, and the number lands at y = 0 + 4 + 8 - 12 = 0.
    Abs top_ext = (p.v == lay::VAlignment::Bottom && n >= 2) ? Abs() : std::max(Abs(), b - a_first);
    // The same below: how far the number hangs under the last row, ignored when it sits on the
    // first of several rows. A single row is both first and last, so both extensions apply.
    Abs bottom_ext = (p.v == lay::VAlignment::Top && n >= 2) ? Abs() : std::max(Abs(), d_n - (h_last - a_last));
    // Start alignment puts all the new height at the bottom; the translation that follows moves
    // the rows down by the share that belongs on top.
    frame.resize(Size{width, frame.height() + top_ext + bottom_ext},
                 Axes<FixedAlignment>{p.align, FixedAlignment::Start});
    if (top_ext.get() != 0) frame.translate(Point{Abs(), top_ext});
    dy = top_ext;
  }

  // Rows aligned to the side that holds the number are pushed away from it by the gap. Centred
  // rows, and rows on the opposite side, keep their place.
  if (p.align == FixedAlignment::Start && p.left) frame.translate(Point{p.gap, Abs()});
  if (p.align == FixedAlignment::End && !p.left) frame.translate(Point{-p.gap, Abs()});

  Abs x = p.left ? Abs() : width - number.width();
  Abs y;
  // A lone row shares its baseline with the number even under Horizon; centring against the whole
  // frame is kept for two rows or more.
  if (p.v == lay::VAlignment::Top || (p.v == lay::VAlignment::Horizon && n <= 1)) {
    y = y_first + dy + a_first - b;
  } else if (p.v == lay::VAlignment::Bottom) {
    y = y_last + dy + a_last - b;
  } else {
    y = (frame.height() - h_n) / 2.0;
  }
  // Pushed after all resizing and translating, since x and y are already coordinates in the
  // finished frame.
  frame.push_frame(Point{x, y}, number);
  return frame;
}

}  // namespace

lx::diag::SourceResult<Fragment> layout_equation_block(const Content& elem, Engine& engine, intro::Locator& locator,
                                                       const StyleChain& styles, Regions regions) {
  auto timing = lanyx_timing::scope("layout_equation_block", elem.span().raw());
  // The body takes the sub-locator 0 and the number 1, so the two are located apart from each
  // other.
  intro::SplitLocator split = locator.split();
  // `scale`, `arenas` and `chained` are declared before `prepared` so that they are destroyed
  // after it; the resolved item refers to them until layout is done.
  fnd::Styles scale;
  lx::realize::Arenas arenas;
  StyleChain chained = styles;
  auto prepared = prepare(elem, engine, split.next_inner(0), styles, true, scale, chained, arenas);
  if (!prepared) return diag::fail(std::move(prepared).error());
  // Takes its height from `regions.full`, whereas distribute starts from `regions.size.y`. The
  // number is laid out against the same base.
  Size base{regions.size.x, regions.full};
  MathContext ctx(engine, prepared->font, base);

  auto rows = rows_of(prepared->item, ctx, chained);
  if (!rows) return diag::fail(std::move(rows).error());
  // Tested before the rows are distributed, so that the fit tests and the number placement start
  // from finite sizes.
  if (!finite(rows->size)) return diag::fail(too_large(elem.span()));

  std::vector<MathRunFrameBuilder> runs;
  if (lay::BlockElem::breakable_in(chained)) {
    runs = distribute(std::move(*rows), regions);
  } else {
    runs.push_back(std::move(*rows));
  }

  const auto& eq = elem.payload<EquationElem>();
  // Numbering, number alignment and text size are read from `styles`, not `chained`, so the script
  // scale set for the body does not reach them.
  std::optional<lx::model::Numbering> numbering = eq.get_numbering(styles);
  std::vector<Frame> frames;
  frames.reserve(runs.size());
  if (!numbering) {
    for (MathRunFrameBuilder& r : runs) frames.push_back(std::move(r).build(true));
    return Fragment(std::move(frames));
  }

  auto location = elem.location();
  // The counter is displayed as of the equation's location, so without one there is no value to
  // show.
  if (!location) lanyx_utils::panic("a numbered equation was laid out without a location");
  auto number = intro::counter_display_at(intro::Counter::of(EquationElem::elem()), engine, *location, &styles,
                                          *numbering, elem.span());
  if (!number) return diag::fail(std::move(number).error());
  intro::Locator number_locator = split.next_inner(1);
  auto number_frame =
      flow::layout_frame(engine, *number, number_locator, styles, Region{base, Axes<bool>{false, false}});
  if (!number_frame) return diag::fail(std::move(number_frame).error());
  if (!finite(number_frame->size())) return diag::fail(too_large(elem.span()));

  lay::EquationNumberAlign align = eq.get_number_align(styles);
  // An alignment that names one axis gets a default for the other: a vertical one alone goes to
  // the End side, a horizontal one alone is centred vertically. A plain bottom thus means End and
  // Bottom.
  lay::OuterHAlignment h = align.tag == lay::Alignment::Tag::V ? lay::OuterHAlignment::End : align.h;
  lay::VAlignment v = align.tag == lay::Alignment::Tag::H ? lay::VAlignment::Horizon : align.v;
  NumberPlacement placement{&*number_frame,
                            number_frame->width() + text_size(styles) * 0.5,
                            number_on_left(h, text_dir(styles)),
                            v,
                            resolved_align(styles).x,
                            regions.size.x};
  for (MathRunFrameBuilder& r : runs) {
    // A region left empty next to others gets no number, while each part with rows does. An
    // equation that forms a single empty run is still numbered.
    if (r.frames.empty() && runs.size() >= 2) {
      frames.push_back(std::move(r).build(true));
    } else {
      frames.push_back(number_run(std::move(r), placement));
    }
  }
  // Checked again because adding the gap, the region width and the number's extents may have
  // produced new sizes since the first test.
  for (const Frame& f : frames)
    if (!finite(f.size())) return diag::fail(too_large(elem.span()));
  return Fragment(std::move(frames));
}

// Resolves and lays out the body as paragraph items, then trims the height of each frame so that a
// tall formula disturbs the line spacing less.
lx::diag::SourceResult<std::vector<lay::InlineItem>> layout_equation_inline(const Content& elem, Engine& engine,
                                                                            intro::Locator& locator,
                                                                            const StyleChain& styles,
                                                                            Axes<Abs> region) {
  auto timing = lanyx_timing::scope("layout_equation_inline", elem.span().raw());
  fnd::Styles scale;
  lx::realize::Arenas arenas;
  StyleChain chained = styles;
  auto prepared = prepare(elem, engine, locator, styles, false, scale, chained, arenas);
  if (!prepared) return diag::fail(std::move(prepared).error());
  MathContext ctx(engine, prepared->font, Size{region.x, region.y});

  std::vector<lay::InlineItem> items;
  // A multiline body becomes one fragment and so one paragraph item; a single line is handed over
  // as the separate items made by into_par_items.
  if (is_multiline(prepared->item)) {
    StyleChain chain = chained;
    auto fragment = ctx.layout_into_fragment(prepared->item, chain);
    if (!fragment) return diag::fail(std::move(fragment).error());
    items.push_back(lay::InlineItem{std::move(*fragment).into_frame()});
  } else {
    StyleChain chain = chained;
    auto fragments = ctx.layout_into_fragments(prepared->item, chain);
    if (!fragments) return diag::fail(std::move(fragments).error());
    items = run::into_par_items(std::move(*fragments));
    // An empty equation still yields one item, an empty frame, so the result has at least one
    // entry.
    if (items.empty()) items.push_back(lay::InlineItem{Frame()});
  }

  Abs leading = par_leading_in(styles);
  tx::TopEdge top_edge = tx::TextElem::top_edge_in(styles);
  tx::BottomEdge bottom_edge = tx::TextElem::bottom_edge_in(styles);
  Abs size = text_size(styles);
  for (lay::InlineItem& item : items) {
    Frame* frame = std::get_if<Frame>(&item.v);
    // Items that hold no frame have no edges to adjust and pass through unchanged.
    if (!frame) continue;
    Abs a = frame->baseline();
    Abs d = frame->height() - a;
    auto [top, bottom] =
        ctx.font().edges(top_edge, bottom_edge, size, tx::TextEdgeBounds{tx::TextEdgeBounds::Kind::Frame, frame, 0});
    // A frame may reach into the line gap by up to 70% of the leading, but its box does not shrink
    // below the text edges. With leading 10, baseline 20 and top edge 8, the ascent becomes max(8,
    // 13) = 13.
    Abs ascent = std::max(top, a - leading * 0.7);
    Abs descent = std::max(bottom, d - leading * 0.7);
    // Moves the contents by the change in ascent so that the baseline meets the new one, by -7 for
    // 20 cut to 13. Tall content then sticks out of its box.
    if (ascent != a) frame->translate(Point{Abs(), ascent - a});
    frame->set_size(Size{frame->width(), ascent + descent});
    if (!finite(frame->size())) return diag::fail(too_large(elem.span()));
  }
  return items;
}

}  // namespace lanyx_layout::math
