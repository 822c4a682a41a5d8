// Block layout: one block in one region, or spread over several.
//
// Both share the sizing of the pod the body is laid out in (fixed sizes
// measured against the offered space, the inset taken off) and the
// finishing of each frame: the inset put back on, clipping to the frame's
// rectangle, the label. Fill, stroke, radius and outset are not drawn yet:
// they need the shape helpers of the paged show rules.
#include "block.hpp"

#include "resume.hpp"

#include "lanyx_layout/modifiers.hpp"
#include "lanyx_layout/shapes.hpp"
#include "lanyx_library/layout/align_elem.hpp"
#include "lanyx_library/layout/container.hpp"
#include "lanyx_library/layout/place.hpp"
#include "lanyx_library/layout/values.hpp"
#include "lanyx_timing/timing.hpp"

namespace lanyx_layout::flow::block {

using lay::BlockElem;
using lay::Sides;

namespace {

Sides<Rel<Abs>> resolve_sides(const Sides<std::optional<fnd::Rel>>& s, const StyleChain& styles) {
  return s.map(
      [&](const std::optional<fnd::Rel>& v) { return v ? resolve(*v, styles) : Rel<Abs>(); });
}
using lay::is_zero;

Abs shrink(Abs v, const Rel<Abs>& sum) { return nan_zero(v - lay::relative_to(sum, v)); }

// Clip, fill and stroke, label: the finishing every block frame gets. A
// first piece left empty because the contents moved to the next region
// carries neither the label nor the background.
struct Finish {
  const Content& content;
  const BlockElem& elem;
  const StyleChain& styles;

  diag::SourceResult<std::monostate> apply(Frame& frame, bool label) const {
    if (label) {
      auto done = shapes::finish_container(frame, elem.get_clip(styles), elem.get_fill(styles),
                                           elem.get_stroke(styles), elem.get_radius(styles),
                                           elem.get_outset(styles), styles, content.span(), "block");
      if (!done) return done;
    } else if (elem.get_clip(styles)) {
      frame.clip(lanyx_library::visualize::rect_curve(frame.size()));
    }
    if (label) {
      if (auto l = content.label()) frame.label(*l);
    }
    return std::monostate{};
  }
};

}  // namespace

diag::SourceResult<Frame> layout_single_block(const Content& content, Engine& engine,
                                              Locator locator, const StyleChain& styles,
                                              Region region) {
  auto timing = lanyx_timing::scope("block", content.span().raw());
  const BlockElem& elem = content.payload<BlockElem>();
  auto width = elem.get_width(styles);
  lay::Sizing height = elem.get_height(styles);
  Sides<Rel<Abs>> inset = resolve_sides(elem.get_inset(styles), styles);
  shapes::InsetFit check(engine, content.span(), "block");
  if (auto ok = check.check(inset); !ok) return diag::fail(std::move(ok.error()));
  Region pod = unbreakable_pod(width, height, inset, styles, region.size);
  if (!is_zero(inset)) {
    Size before = unbreakable_pod(width, height, {}, styles, region.size).size;
    pod.size.x = check.room(before.x, pod.size.x);
    pod.size.y = check.room(before.y, pod.size.y);
  }

  auto body = elem.get_body(styles);
  Frame frame;
  bool explicit_body = true;
  if (!body) {
    frame = Frame::hard(Size{});
  } else if (const Content* c = std::get_if<Content>(&body->v)) {
    auto laid = flow::layout_block_body(engine, *c, locator, styles, Regions::one(pod));
    if (!laid) return diag::fail(std::move(laid.error()));
    frame = std::move(*laid).into_frame();
  } else if (const auto* single = std::get_if<lay::BlockSingleCallback>(&body->v)) {
    explicit_body = false;
    RecordResumes none(nullptr);
    auto laid = (*single)(engine, locator, styles, pod);
    if (!laid) return laid;
    frame = std::move(*laid);
  } else {
    explicit_body = false;
    const auto& multi = std::get<lay::BlockMultiCallback>(body->v);
    Axes<bool> expand{(pod.expand.x || region.expand.x) && pod.size.x.is_finite(),
                      (pod.expand.y || region.expand.y) && pod.size.y.is_finite()};
    Regions regions{pod.size, expand, pod.size.y, {}, std::nullopt};
    RecordResumes none(nullptr);
    auto laid = multi(engine, locator, styles, regions);
    if (!laid) return diag::fail(std::move(laid.error()));
    frame = std::move(*laid).into_frame();
  }
  if (explicit_body) frame.set_kind(lay::FrameKind::Hard);
  Size size = frame.size();
  if (pod.expand.x) size.x = pod.size.x;
  if (pod.expand.y) size.y = pod.size.y;
  frame.set_size(size);
  if (!is_zero(inset)) {
    if (auto grown = check.grow(frame, inset); !grown) return diag::fail(std::move(grown.error()));
  }
  if (auto done = Finish{content, elem, styles}.apply(frame, true); !done) return diag::fail(std::move(done.error()));
  return frame;
}

namespace {

// More regions than one block may be spread over: a height that needs them
// cannot be laid out.
constexpr size_t kMaxBlockRegions = size_t(1) << 16;

// Spreads a fixed height over the regions: each takes what it can, the
// last one taking what is left over. Nothing when the height is infinite
// or would need more than `kMaxBlockRegions` regions.
std::optional<std::vector<Abs>> distribute_fixed_height(Abs total, const Regions& regions) {
  std::vector<Abs> out;
  if (total.get() <= 0) return std::vector<Abs>{total};
  if (!total.is_finite()) return std::nullopt;
  Abs remaining = total;
  Abs current = regions.size.y;
  size_t next = 0;
  while (true) {
    Abs limited = current.get() < 0 ? Abs() : lay::min(current, remaining);
    if (out.size() == kMaxBlockRegions) return std::nullopt;
    out.push_back(limited);
    remaining = remaining - limited;
    if (remaining.get() <= kEpsilon) return out;
    if (next >= regions.backlog.size() && !regions.last) break;
    if (next < regions.backlog.size()) {
      current = regions.backlog[next++];
      continue;
    }
    if (limited.get() <= kEpsilon && *regions.last == current) break;
    current = *regions.last;
  }
  out.back() = out.back() + remaining;
  return out;
}

}  // namespace

diag::SourceResult<Fragment> layout_multi_block(const Content& content, Engine& engine,
                                                Locator locator, const StyleChain& styles,
                                                const Regions& regions, bool sketch, const BodyUse* use) {
  auto timing = lanyx_timing::scope("block", content.span().raw());
  const BlockElem& elem = content.payload<BlockElem>();
  auto width = elem.get_width(styles);
  lay::Sizing height = elem.get_height(styles);
  Sides<Rel<Abs>> inset = resolve_sides(elem.get_inset(styles), styles);
  shapes::InsetFit check(engine, content.span(), "block");
  if (auto ok = check.check(inset); !ok) return diag::fail(std::move(ok.error()));

  // The pod.
  std::vector<Abs> heights;
  Regions pod = regions;
  if (const auto* rel = height.as_rel()) {
    Abs total = lay::relative_to(resolve(*rel, styles), regions.full);
    auto spread = distribute_fixed_height(total, regions);
    if (!spread) {
      return diag::fail(
          diag::Diagnostics{diag::SourceDiagnostic::error(content.span(), "block height is too large to lay out")});
    }
    heights = std::move(*spread);
    pod.size.y = heights.front();
    pod.full = total;
    heights.erase(heights.begin());
    pod.last.reset();
  } else {
    heights.assign(regions.backlog.begin(), regions.backlog.end());
  }
  if (width.is_custom())
    pod.size.x = lay::relative_to(resolve(width.custom_value(), styles), regions.size.x);
  if (!is_zero(inset)) {
    Rel<Abs> x = inset.left + inset.right;
    Rel<Abs> y = inset.top + inset.bottom;
    auto take = [&](Abs v, const Rel<Abs>& sum) { return check.room(v, shrink(v, sum)); };
    pod.size.x = take(pod.size.x, x);
    pod.size.y = take(pod.size.y, y);
    pod.full = take(pod.full, y);
    for (Abs& h : heights) h = take(h, y);
    if (pod.last) pod.last = take(*pod.last, y);
  }
  pod.backlog = heights;
  pod.expand = Axes<bool>{width.is_custom() && pod.size.x.is_finite(),
                          !height.is_auto() && pod.size.y.is_finite()};

  auto body = elem.get_body(styles);
  Fragment fragment;
  bool explicit_body = true;
  if (!body) {
    fragment.frames_mut().push_back(Frame::hard(Size{}));
    if (pod.expand.y) {
      for (size_t i = 0; i < pod.backlog.size(); ++i)
        fragment.frames_mut().push_back(Frame::hard(Size{}));
    }
  } else if (const Content* c = std::get_if<Content>(&body->v)) {
    auto laid = flow::layout_block_body(engine, *c, locator, styles, pod, sketch, use);
    if (!laid) return laid;
    fragment = std::move(*laid);
    if (sketch) return fragment;
    const auto& frames = fragment.frames();
    bool uneven = false;
    Abs widest;
    for (size_t i = 0; i < frames.size(); ++i) {
      widest = lay::max(widest, frames[i].width());
      if (i > 0 && std::abs((frames[i].width() - frames[i - 1].width()).get()) >= kEpsilon)
        uneven = true;
    }
    // Pieces of different widths are laid out again at the widest, so the
    // block's pieces line up.
    if (!pod.expand.x && frames.size() >= 2 && uneven) {
      Regions again = pod;
      again.size.x = widest;
      again.expand.x = true;
      auto relaid = flow::layout_block_body(engine, *c, locator, styles, again, false, use);
      if (!relaid) return relaid;
      fragment = std::move(*relaid);
    }
  } else if (const auto* single = std::get_if<lay::BlockSingleCallback>(&body->v)) {
    explicit_body = false;
    RecordResumes none(nullptr);
    auto laid = (*single)(engine, locator, styles, Region{Size{pod.size.x, pod.full}, pod.expand});
    if (!laid) return diag::fail(std::move(laid.error()));
    fragment = Fragment(std::move(*laid));
  } else {
    explicit_body = false;
    Regions r = pod;
    r.expand = Axes<bool>{(pod.expand.x || regions.expand.x) && pod.size.x.is_finite(),
                          (pod.expand.y || regions.expand.y) && pod.size.y.is_finite()};
    // In a session, the callback leaves the state after each piece, for
    // the block's next pieces to be laid out from (see `BodyResume`).
    ResumeRecord record;
    bool keep = use && !sketch && height.is_auto();
    record.first_pieces = keep && use->first_pieces;
    diag::SourceResult<Fragment> laid = diag::fail(diag::Diagnostics{});
    {
      RecordResumes recording(keep ? &record : nullptr);
      laid = std::get<lay::BlockMultiCallback>(body->v)(engine, locator, styles, r);
    }
    if (keep) {
      BodySession& s = *use->session;
      ++s.runs;
      s.last_run.reset();
      if (laid) s.last_run = BodySession::Run{nullptr, r.size.x, r.expand.x, {}, std::move(record.states)};
    }
    if (!laid) return laid;
    fragment = std::move(*laid);
  }

  // Of a body that no room shaped, the block is as free of it unless it
  // fills its region or takes a share of the room as its inset.
  bool independent = fragment.room_independent() && height.is_auto() && !regions.expand.y && !pod.expand.y &&
                     inset.top.rel.is_zero() && inset.bottom.rel.is_zero();
  auto& frames = fragment.frames_mut();
  bool skip_first =
      frames.size() > 1 && frames.front().is_empty() &&
      std::any_of(frames.begin() + 1, frames.end(), [](const Frame& f) { return !f.is_empty(); });
  Finish finish{content, elem, styles};
  for (size_t i = 0; i < frames.size(); ++i) {
    Frame& frame = frames[i];
    std::optional<Abs> region_height;
    if (i == 0) {
      region_height = pod.size.y;
    } else if (i - 1 < pod.backlog.size()) {
      region_height = pod.backlog[i - 1];
    } else if (pod.last) {
      region_height = *pod.last;
    }
    bool skipped = i == 0 && skip_first;
    if (region_height) {
      if (explicit_body) frame.set_kind(lay::FrameKind::Hard);
      Size size = frame.size();
      if (pod.expand.x) size.x = pod.size.x;
      if (pod.expand.y) size.y = *region_height;
      frame.set_size(size);
      if (!is_zero(inset)) {
        if (auto grown = check.grow(frame, inset); !grown) return diag::fail(std::move(grown.error()));
      }
      if (auto done = finish.apply(frame, !skipped); !done) return diag::fail(std::move(done.error()));
    } else if (!skipped) {
      if (auto l = content.label()) frame.label(*l);
    }
  }
  fragment.set_room_independent(independent);
  return fragment;
}

bool resumable(const Content& content, const StyleChain& styles) {
  const BlockElem& elem = content.payload<BlockElem>();
  auto body = elem.get_body(styles);
  return elem.get_height(styles).is_auto() && body && !std::holds_alternative<lay::BlockSingleCallback>(body->v);
}

bool resumable_callback(const Content& content, const StyleChain& styles) {
  auto body = content.payload<BlockElem>().get_body(styles);
  return resumable(content, styles) && std::holds_alternative<lay::BlockMultiCallback>(body->v);
}

diag::SourceResult<std::optional<BodyNext>> layout_multi_block_next(const Content& content, Engine& engine,
                                                                    const StyleChain& styles,
                                                                    const Regions& regions,
                                                                    const BodyResume& from) {
  auto timing = lanyx_timing::scope("block", content.span().raw());
  const BlockElem& elem = content.payload<BlockElem>();
  Sides<Rel<Abs>> inset = resolve_sides(elem.get_inset(styles), styles);
  shapes::InsetFit check(engine, content.span(), "block");
  if (auto ok = check.check(inset); !ok) return diag::fail(std::move(ok.error()));
  // The pod as the block's first layout made it, at the width its body
  // was collected for. Without an inset the heights after the first are the
  // regions' own; with one, they are shrunk once for all the pieces given a
  // part of the same composition's regions (see `ShrunkBacklog`): a copy of
  // them for each piece would cost the square of the regions a long block
  // goes on over.
  Regions pod = regions;
  std::vector<Abs> heights;
  std::shared_ptr<const ShrunkBacklog> shrunk;
  std::optional<ComposingShrunk> held;
  if (!is_zero(inset)) {
    Rel<Abs> y = inset.top + inset.bottom;
    auto take = [&](Abs v) { return check.room(v, shrink(v, y)); };
    pod.size.y = take(pod.size.y);
    pod.full = take(pod.full);
    if (pod.last) pod.last = take(*pod.last);
    shrunk = shrunk_backlog(regions.backlog, from.shrunk, [&](Abs h, bool& short_of_room) {
      Abs left = shrink(h, y);
      short_of_room = shapes::InsetFit::leaves_no_room(h, left);
      return check.room(h, left);
    });
    size_t count = regions.backlog.size();
    if (!shrunk) {
      heights.assign(regions.backlog.begin(), regions.backlog.end());
      for (Abs& h : heights) h = take(h);
      pod.backlog = heights;
    } else {
      // Kept from the piece before, the heights warn as they did when shrunk.
      if (shrunk == from.shrunk && shrunk->short_in_last(count))
        take(regions.backlog[*shrunk->last_short + count - shrunk->heights.size()]);
      held.emplace(shrunk.get(), count);
      pod.backlog = held->part();
    }
  }
  pod.size.x = from.width;
  // The region loop hands each region after the first over as its full
  // height, as it moves on to it: the region's own, which the entries of
  // footnotes and floats that leave the piece less room do not change, as
  // they do not for the block's first piece.
  pod.full = lay::max(pod.size.y, pod.full);
  pod.expand = Axes<bool>{from.expand_x, false};
  diag::SourceResult<std::optional<BodyNext>> next = std::optional<BodyNext>();
  bool custom_width = elem.get_width(styles).is_custom();
  if (from.callback) {
    // As in the block's first layout, a callback fills the height where
    // the block's region does (a padded cell's body, whose floats at the
    // bottom sit at the cell's foot).
    Regions given = pod;
    given.expand.y = regions.expand.y && pod.size.y.is_finite();
    RecordResumes none(nullptr);
    auto piece = from.callback->next(engine, given);
    if (!piece) return diag::fail(std::move(piece.error()));
    std::shared_ptr<const BodyResume> after;
    if (piece->after) {
      auto state = std::make_shared<BodyResume>(from);
      state->callback = std::move(piece->after);
      state->shrunk = shrunk;
      after = std::move(state);
    }
    next = std::optional<BodyNext>(BodyNext{std::move(piece->frame), std::move(after), piece->overflow});
  } else {
    next = flow::resume_block_body(engine, content, from, pod, shrunk);
  }
  if (!next || !*next) return next;
  Frame& frame = (*next)->frame;
  if (!from.callback) {
    frame.set_kind(lay::FrameKind::Hard);
    if (pod.expand.x) frame.set_size(Size{pod.size.x, frame.height()});
  } else if (custom_width) {
    frame.set_size(Size{pod.size.x, frame.height()});
  }
  if (!is_zero(inset)) {
    if (auto grown = check.grow(frame, inset); !grown) return diag::fail(std::move(grown.error()));
  }
  if (auto done = Finish{content, elem, styles}.apply(frame, true); !done) return diag::fail(std::move(done.error()));
  return next;
}

}  // namespace lanyx_layout::flow::block

namespace lanyx_layout::flow::block {

Region unbreakable_pod(const fnd::Smart<fnd::Rel>& width, const lay::Sizing& height,
                       const lay::Sides<Rel<Abs>>& inset, const StyleChain& styles, Size base) {
  Size size = base;
  if (width.is_custom()) size.x = lay::relative_to(resolve(width.custom_value(), styles), base.x);
  if (const auto* rel = height.as_rel()) size.y = lay::relative_to(resolve(*rel, styles), base.y);
  if (!is_zero(inset)) {
    Size whole = size;
    size.x = nan_zero(size.x - lay::relative_to(inset.left, whole.x) -
                      lay::relative_to(inset.right, whole.x));
    size.y = nan_zero(size.y - lay::relative_to(inset.top, whole.y) -
                      lay::relative_to(inset.bottom, whole.y));
  }
  Axes<bool> expand{width.is_custom() && size.x.is_finite(),
                    !height.is_auto() && size.y.is_finite()};
  return Region{size, expand};
}

}  // namespace lanyx_layout::flow::block

namespace lanyx_layout::flow::block {

diag::SourceResult<Frame> layout_placed_body(const Content& content, Engine& engine,
                                             Locator locator, const StyleChain& styles, Size base) {
  const auto& elem = content.payload<lay::PlaceElem>();
  auto alignment = elem.get_alignment(styles);
  fnd::Styles local;
  fnd::styles::set(local, lay::AlignElem::elem(), uint8_t(lay::AlignElem::Field::alignment),
                   alignment.is_auto() ? lay::Alignment::kCenter : alignment.custom_value());
  StyleChain inner = styles.chain(local);
  auto modifiers = modifiers::FrameModifiers::get_in(inner);
  fnd::Styles unlinked = modifiers::without_link();
  StyleChain body_styles = modifiers.dest ? inner.chain(unlinked) : inner;
  bool floating = elem.get_float_(styles);
  Locator start = locator;
  auto frame = flow::layout_frame(engine, elem.body, locator, body_styles,
                                  Region{base, Axes<bool>{false, false}});
  if (!frame) return frame;
  // A float's body taller than its base comes out cut to the base, and the
  // float's alignment (mostly at the bottom) sets what it holds against the
  // cut frame's foot: its lines rise above the frame, over what stands above
  // the float (a table's header over the cell it floats in). Such a body is
  // laid out again without a bound, so that the float is as tall as what it
  // holds and is measured and placed whole. Only a frame as tall as the base
  // can have been cut; a body that needs a bound (relative heights) stays as
  // it was.
  if (floating && base.y.is_finite() && fits(base.y, frame->height())) {
    auto whole = flow::layout_frame(engine, elem.body, start, body_styles,
                                    Region{Size{base.x, Abs::inf()}, Axes<bool>{false, false}});
    if (whole && whole->height().is_finite() && !fits(whole->height(), base.y)) frame = std::move(whole);
  }
  modifiers::modify_frame(*frame, modifiers, std::nullopt);
  if (floating) {
    if (auto loc = content.location()) frame->set_parent(lay::FrameParent{*loc, 0});
  }
  return frame;
}

}  // namespace lanyx_layout::flow::block
