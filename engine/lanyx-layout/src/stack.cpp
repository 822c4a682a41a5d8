// Stack layout.
#include "lanyx_layout/stack.hpp"

#include "common.hpp"
#include "lanyx_library/foundations/sequence.hpp"
#include "lanyx_library/layout/align_elem.hpp"
#include "lanyx_timing/timing.hpp"

namespace lanyx_layout::stack {

using flow::Locator;
using flow::SplitLocator;
using lay::HElem;
using lay::StackElem;
using lay::VElem;

namespace {
bool is_horizontal(Dir d) { return d == Dir::LTR || d == Dir::RTL; }
bool is_backward(Dir d) { return d == Dir::RTL || d == Dir::BTT; }
Abs main_of(Size s, bool h) { return h ? s.x : s.y; }
Abs cross_of(Size s, bool h) { return h ? s.y : s.x; }
}  // namespace

StackLayouter::StackLayouter(lanyx_syntax::Span span, Dir dir, Locator locator,
                             const StyleChain& styles, const Regions& regions)
    : span_(span),
      dir_(dir),
      horizontal_(is_horizontal(dir)),
      backlog_(regions.backlog.begin(), regions.backlog.end()),
      regions_(regions),
      expand_(regions.expand),
      initial_(regions.size),
      locator_(locator.split()),
      styles_(styles) {
  regions_.backlog = backlog_;
  if (horizontal_) {
    regions_.expand.x = false;
  } else {
    regions_.expand.y = false;
  }
}

void StackLayouter::layout_spacing(const Spacing& spacing) {
  if (const Fr* f = spacing.as_fr()) {
    fr_ += f->get();
    Item it;
    it.kind = Item::Kind::Fractional;
    it.fr = *f;
    items_.push_back(std::move(it));
    return;
  }
  Rel<Abs> rel = resolve(*spacing.as_rel(), styles_);
  Abs base = horizontal_ ? regions_.size.x : regions_.full;
  Abs v = nan_zero(lay::relative_to(rel, base));
  Abs remaining = horizontal_ ? regions_.size.x : regions_.size.y;
  v = lay::min(v, remaining);
  if (!horizontal_) regions_.size.y = nan_zero(regions_.size.y - v);
  used_main_ = used_main_ + v;
  Item it;
  it.kind = Item::Kind::Absolute;
  it.abs = v;
  items_.push_back(std::move(it));
}

diag::SourceResult<std::monostate> StackLayouter::layout_fragment(Fragment fragment,
                                                                  Axes<FixedAlignment> align) {
  auto& frames = fragment.frames_mut();
  for (size_t i = 0; i < frames.size(); ++i) {
    Frame& f = frames[i];
    Size s = f.size();
    if (!horizontal_) regions_.size.y = nan_zero(regions_.size.y - s.y);
    used_main_ = used_main_ + main_of(s, horizontal_);
    used_cross_ = lay::max(used_cross_, cross_of(s, horizontal_));
    Item it;
    it.kind = Item::Kind::Child;
    it.frame = std::move(f);
    it.align = align;
    items_.push_back(std::move(it));
    if (i + 1 < frames.size()) {
      if (auto r = finish_region(); !r) return r;
    }
  }
  return std::monostate{};
}

diag::SourceResult<std::monostate> StackLayouter::finish_region() {
  bool expand_main = horizontal_ ? expand_.x : expand_.y;
  bool expand_cross = horizontal_ ? expand_.y : expand_.x;
  Abs init_main = main_of(initial_, horizontal_);
  Abs init_cross = cross_of(initial_, horizontal_);
  Abs size_main = lay::min(expand_main ? init_main : used_main_, init_main);
  Abs size_cross = lay::min(expand_cross ? init_cross : used_cross_, init_cross);
  Abs remaining;
  if (fr_ > 0 && init_main.is_finite()) {
    size_main = init_main;
    remaining = nan_zero(init_main - used_main_);
    used_main_ = init_main;
  }
  if (!size_main.is_finite() || !size_cross.is_finite()) {
    return diag::fail(
        diag::Diagnostics{diag::SourceDiagnostic::error(span_, "stack spacing is infinite")});
  }
  Size size = horizontal_ ? Size{size_main, size_cross} : Size{size_cross, size_main};
  Frame out = Frame::hard(size);
  bool backward = is_backward(dir_);
  FixedAlignment ruler = backward ? FixedAlignment::End : FixedAlignment::Start;
  Abs cursor;
  for (Item& it : items_) {
    switch (it.kind) {
      case Item::Kind::Absolute:
        cursor = cursor + it.abs;
        break;
      case Item::Kind::Fractional: {
        double q = it.fr.get() / fr_ * remaining.get();
        if (std::isfinite(q) && std::isfinite(remaining.get()))
          cursor = cursor + lay::max(Abs(), Abs::of(q));
        break;
      }
      case Item::Kind::Child: {
        FixedAlignment main_align = horizontal_ ? it.align.x : it.align.y;
        FixedAlignment cross_align = horizontal_ ? it.align.y : it.align.x;
        ruler = backward ? std::min(ruler, main_align) : std::max(ruler, main_align);
        Abs child_main = main_of(it.frame.size(), horizontal_);
        Abs child_cross = cross_of(it.frame.size(), horizontal_);
        Abs main = lay::position(ruler, nan_zero(size_main - used_main_));
        main = backward ? main + used_main_ - cursor - child_main : main + cursor;
        Abs cross = lay::position(cross_align, nan_zero(size_cross - child_cross));
        Point pos = horizontal_ ? Point{main, cross} : Point{cross, main};
        out.push_frame(pos, std::move(it.frame));
        cursor = cursor + child_main;
        break;
      }
    }
  }

  regions_.next();
  initial_ = regions_.size;
  used_main_ = Abs();
  used_cross_ = Abs();
  fr_ = 0;
  items_.clear();
  finished_.push_back(std::move(out));
  return std::monostate{};
}

diag::SourceResult<Fragment> StackLayouter::finish() {
  if (auto r = finish_region(); !r) return diag::fail(std::move(r.error()));
  return Fragment(std::move(finished_));
}

diag::SourceResult<Fragment> layout_stack(const Content& content, Engine& engine, Locator locator,
                                          const StyleChain& styles, const Regions& regions) {
  auto timing = lanyx_timing::scope("layout_stack", content.span().raw());
  const StackElem& elem = content.payload<StackElem>();
  Dir dir = elem.get_dir(styles);
  std::optional<Spacing> spacing = elem.get_spacing(styles);
  StackLayouter layouter(content.span(), dir, locator, styles, regions);
  bool horizontal = is_horizontal(dir);
  std::optional<Spacing> pending;
  auto outer_align = lay::AlignElem::alignment_in(styles);
  for (const lay::StackChild& child : elem.children) {
    if (const Spacing* s = child.as_spacing()) {
      layouter.layout_spacing(*s);
      pending.reset();
      continue;
    }
    const Content& block = *child.as_content();
    if (horizontal && block.is<HElem>()) {
      layouter.layout_spacing(block.payload<HElem>().amount);
      pending.reset();
      continue;
    }
    if (!horizontal && block.is<VElem>()) {
      layouter.layout_spacing(block.payload<VElem>().amount);
      pending.reset();
      continue;
    }
    if (pending) layouter.layout_spacing(*pending);
    const Regions& current = layouter.regions();
    if (current.size.y.get() <= kEpsilon && current.may_progress()) {
      if (auto r = layouter.finish_region(); !r) return diag::fail(std::move(r.error()));
    }
    // The child's alignment: its own (an `align` child), or the one its
    // styles set, over the stack's.
    lay::Alignment a = outer_align;
    Dir text = text_dir(styles);
    if (block.is<lay::AlignElem>()) {
      a = lay::fold(block.payload<lay::AlignElem>().get_alignment(styles), outer_align);
    } else if (block.is<fnd::StyledElem>()) {
      StyleChain inner = styles.chain(block.payload<fnd::StyledElem>().styles);
      a = lay::AlignElem::alignment_in(inner);
      text = text_dir(inner);
    }
    Axes<FixedAlignment> align = lay::resolve(a, text);
    Locator child_locator =
        layouter.locator().next_inner(lanyx_utils::hash::hash128(block.span().raw()));
    auto fragment = flow::layout_fragment(engine, block, child_locator, styles, layouter.regions());
    if (!fragment) return diag::fail(std::move(fragment.error()));
    if (auto r = layouter.layout_fragment(std::move(*fragment), align); !r)
      return diag::fail(std::move(r.error()));
    pending = spacing;
  }
  return layouter.finish();
}

}  // namespace lanyx_layout::stack
