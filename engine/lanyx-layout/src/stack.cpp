// Stack layout.
#include "lanyx_layout/stack.hpp"

#include <memory>
#include <optional>

#include "common.hpp"
#include "flow/resume.hpp"
#include "lanyx_library/foundations/sequence.hpp"
#include "lanyx_library/layout/align_elem.hpp"
#include "lanyx_timing/timing.hpp"
#include "lanyx_utils/panic.hpp"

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
      regions_(regions),
      expand_(regions.expand),
      initial_(regions.size),
      locator_(locator.split()),
      styles_(styles) {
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

namespace {

// Where a stack's children stand at a region break: the child to go on
// with and, where that child broke, the state its layout was in after its
// last drawn piece.
struct StackCursor {
  size_t next = 0;
  std::shared_ptr<const flow::LayoutResume> body;
};

// What a stack's pieces share, fixed by its first layout: the stack (which
// holds the children), its styles and direction, and each child's locator
// and alignment.
struct StackShared {
  Content content;
  Dir dir = Dir::TTB;
  std::optional<Spacing> spacing;
  StyleChain styles;
  Locator locator;
  std::vector<Locator> locators;
  std::vector<Axes<FixedAlignment>> aligns;
};

class StackResume;

void keep(flow::ResumeRecord*& record, const std::shared_ptr<const StackShared>& shared, StackCursor at);

// Lays the children out from `at`. With `record`, keeps where they stood at
// every region break (until a child that cannot say where it stands); with
// `stopped`, stops at the first break and leaves the cursor there instead.
// `past` is how far what the region holds runs past its height.
diag::SourceResult<std::monostate> lay_children(Engine& engine, const std::shared_ptr<const StackShared>& shared,
                                                StackLayouter& layouter, const StackCursor& at,
                                                flow::ResumeRecord* record, std::optional<StackCursor>* stopped,
                                                Abs& past) {
  const StackShared& sh = *shared;
  const auto& children = sh.content.payload<StackElem>().children;
  bool horizontal = is_horizontal(sh.dir);
  Abs room = layouter.regions().size.y;
  std::optional<Spacing> pending;
  size_t start = at.next;
  if (at.body) {
    auto piece = at.body->next(engine, layouter.regions());
    if (!piece) return diag::fail(std::move(piece.error()));
    past = lay::max(past, nan_zero(layouter.used_main() + piece->frame.height() + piece->overflow - room));
    if (auto r = layouter.layout_fragment(Fragment(std::move(piece->frame)), sh.aligns[start]); !r) return r;
    if (piece->after) {
      *stopped = StackCursor{start, std::move(piece->after)};
      return std::monostate{};
    }
    pending = sh.spacing;
    ++start;
  }
  for (size_t i = start; i < children.size(); ++i) {
    const lay::StackChild& child = children[i];
    if (const Spacing* sp = child.as_spacing()) {
      layouter.layout_spacing(*sp);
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
      if (stopped) {
        *stopped = StackCursor{i, nullptr};
        return std::monostate{};
      }
      if (auto r = layouter.finish_region(); !r) return diag::fail(std::move(r.error()));
      keep(record, shared, StackCursor{i, nullptr});
    }
    Abs before = layouter.used_main();
    auto fragment = flow::layout_fragment(engine, block, sh.locators[i], sh.styles, layouter.regions());
    if (!fragment) return diag::fail(std::move(fragment.error()));
    // A child that breaks leaves the state after each piece, for the
    // stack's later pieces to go on from.
    size_t count = fragment->frames().size();
    // Even one that draws nothing in this region keeps its state: laid out
    // from its start again, a child that opens with a column break would
    // break there once more in every region after.
    std::vector<std::shared_ptr<const flow::LayoutResume>> states;
    if (count > 1 && (record || stopped)) {
      auto again = flow::layout_fragment_resumable(engine, block, sh.locators[i], sh.styles, layouter.regions(), states);
      if (!again) return diag::fail(std::move(again.error()));
      if (again->frames().size() == count) {
        fragment = std::move(again);
      } else if (stopped) {
        // Laid out again to keep its states, the child broke elsewhere than
        // the layout it was given (one found in a cache may have laid the
        // blocks within out whole, where this one resumes them). Going on
        // from these states, the stack draws this layout's piece.
        count = again->frames().size();
        fragment = std::move(again);
      } else {
        // Drawn as it was found, the child leaves no state that matches its
        // pieces: the stack keeps none from here on, and its later pieces
        // are laid out from its start.
        states.clear();
        record = nullptr;
      }
      if (states.size() + 1 < count) {
        if (stopped) lanyx_utils::panic("a stack's child that broke left no state after its first piece");
        record = nullptr;
      }
    }
    if (stopped && count > 1) {
      Frame first = std::move(fragment->frames_mut().front());
      past = lay::max(past, nan_zero(before + first.height() - room));
      if (auto r = layouter.layout_fragment(Fragment(std::move(first)), sh.aligns[i]); !r) return r;
      *stopped = StackCursor{i, std::move(states.front())};
      return std::monostate{};
    }
    if (auto r = layouter.layout_fragment(std::move(*fragment), sh.aligns[i]); !r) return r;
    for (size_t j = 0; j + 1 < count && record; ++j) keep(record, shared, StackCursor{i, states[j]});
    pending = sh.spacing;
  }
  return std::monostate{};
}

// A stack standing at a region break: its next piece goes on from there,
// into the room it gets.
class StackResume final : public flow::LayoutResume {
 public:
  StackResume(std::shared_ptr<const StackShared> shared, StackCursor at) : shared_(std::move(shared)), at_(std::move(at)) {}

  diag::SourceResult<flow::PieceNext> next(Engine& engine, const Regions& regions) const override {
    auto timing = lanyx_timing::scope("layout_stack", shared_->content.span().raw());
    StackLayouter layouter(shared_->content.span(), shared_->dir, shared_->locator, shared_->styles, regions);
    std::optional<StackCursor> stopped;
    Abs past;
    if (auto r = lay_children(engine, shared_, layouter, at_, nullptr, &stopped, past); !r)
      return diag::fail(std::move(r.error()));
    past = lay::max(past, nan_zero(layouter.used_main() - regions.size.y));
    auto done = layouter.finish();
    if (!done) return diag::fail(std::move(done.error()));
    flow::PieceNext out{std::move(done->frames_mut().front()), nullptr, past};
    if (stopped) out.after = std::make_shared<StackResume>(shared_, std::move(*stopped));
    return out;
  }

 private:
  std::shared_ptr<const StackShared> shared_;
  StackCursor at_;
};

void keep(flow::ResumeRecord*& record, const std::shared_ptr<const StackShared>& shared, StackCursor at) {
  if (record) record->states.push_back(std::make_shared<StackResume>(shared, std::move(at)));
}

}  // namespace

diag::SourceResult<Fragment> layout_stack(const Content& content, Engine& engine, Locator locator,
                                          const StyleChain& styles, const Regions& regions) {
  auto timing = lanyx_timing::scope("layout_stack", content.span().raw());
  // Taken first: what the children lay out must not see it. Only a stack
  // along the page's own direction breaks into pieces a block resumes.
  flow::ResumeRecord* record = flow::take_resume_record();
  const StackElem& elem = content.payload<StackElem>();
  Dir dir = elem.get_dir(styles);
  if (dir != Dir::TTB || !flow::keeps_nested_states()) record = nullptr;
  auto shared = std::make_shared<StackShared>();
  shared->content = content;
  shared->dir = dir;
  shared->spacing = elem.get_spacing(styles);
  shared->styles = styles;
  shared->locator = locator;
  StackLayouter layouter(content.span(), dir, locator, styles, regions);
  // Each block child's locator, in the order the children are laid out,
  // and its alignment: its own (an `align` child), or the one its styles
  // set, over the stack's.
  bool horizontal = is_horizontal(dir);
  auto outer_align = lay::AlignElem::alignment_in(styles);
  shared->locators.resize(elem.children.size(), locator);
  shared->aligns.resize(elem.children.size());
  for (size_t i = 0; i < elem.children.size(); ++i) {
    const lay::StackChild& child = elem.children[i];
    if (child.as_spacing()) continue;
    const Content& block = *child.as_content();
    if ((horizontal && block.is<HElem>()) || (!horizontal && block.is<VElem>())) continue;
    lay::Alignment a = outer_align;
    Dir text = text_dir(styles);
    if (block.is<lay::AlignElem>()) {
      a = lay::fold(block.payload<lay::AlignElem>().get_alignment(styles), outer_align);
    } else if (block.is<fnd::StyledElem>()) {
      StyleChain inner = styles.chain(block.payload<fnd::StyledElem>().styles);
      a = lay::AlignElem::alignment_in(inner);
      text = text_dir(inner);
    }
    shared->aligns[i] = lay::resolve(a, text);
    shared->locators[i] = layouter.locator().next_inner(lanyx_utils::hash::hash128(block.span().raw()));
  }
  Abs past;
  if (auto r = lay_children(engine, shared, layouter, StackCursor{}, record, nullptr, past); !r)
    return diag::fail(std::move(r.error()));
  return layouter.finish();
}

}  // namespace lanyx_layout::stack
