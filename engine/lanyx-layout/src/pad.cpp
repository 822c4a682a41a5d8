// Padding layout: the regions shrink by the padding, the body is laid out in
// them, and every frame grows back around it.
#include "lanyx_layout/pad.hpp"

#include <algorithm>

#include "common.hpp"
#include "flow/compose.hpp"
#include "flow/resume.hpp"
#include "lanyx_library/layout/pad.hpp"
#include "lanyx_timing/timing.hpp"

namespace lanyx_layout::pad {

using flow::Locator;

namespace {

// v - (abs + ratio × v).
Abs shrink(Abs v, const Rel<Abs>& sum) { return nan_zero(v - lay::relative_to(sum, v)); }

struct Padding {
  lay::Sides<Rel<Abs>> sides;
  Rel<Abs> horizontal;
  Rel<Abs> vertical;

  Regions shrink_regions(const Regions& regions, std::span<const Abs> backlog) const {
    Regions pod = regions;
    pod.size = Size{shrink(regions.size.x, horizontal), shrink(regions.size.y, vertical)};
    pod.full = shrink(regions.full, vertical);
    pod.backlog = backlog;
    if (regions.last) pod.last = shrink(*regions.last, vertical);
    return pod;
  }

  Regions shrink_regions(const Regions& regions, std::vector<Abs>& backlog) const {
    for (Abs h : regions.backlog) backlog.push_back(shrink(h, vertical));
    flow::count_heights_shrunk(regions.backlog.size());
    return shrink_regions(regions, std::span<const Abs>(backlog));
  }

  void grow(Frame& frame) const {
    auto grown = [](Abs size, const Rel<Abs>& sum) {
      double d = 1.0 - sum.rel.get();
      if (std::isnan(d)) d = 1.0;
      return nan_zero(Abs::of((size + sum.abs).get() / d));
    };
    Size size{grown(frame.width(), horizontal), grown(frame.height(), vertical)};
    Point offset{lay::relative_to(sides.left, size.x), lay::relative_to(sides.top, size.y)};
    frame.set_size(size);
    if (!offset.is_zero()) frame.translate(offset);
  }
};

// Where a padded body stands after one of its pieces: the next is laid out
// from the body's own state, into the room less the padding.
class PadResume final : public flow::LayoutResume {
 public:
  PadResume(std::shared_ptr<const flow::LayoutResume> body, Padding padding,
            std::shared_ptr<const flow::ShrunkBacklog> shrunk = nullptr)
      : body_(std::move(body)), padding_(padding), shrunk_(std::move(shrunk)) {}

  diag::SourceResult<flow::PieceNext> next(Engine& engine, const Regions& regions) const override {
    // The regions left of the composition asking, where they are a part of
    // its backlog: that backlog is held unchanged while it lasts, and the
    // next pieces are given less of it.
    auto shrunk = flow::shrunk_backlog(regions.backlog, shrunk_,
                                       [&](Abs h, bool&) { return shrink(h, padding_.vertical); });
    auto piece = [&] {
      if (!shrunk) {
        std::vector<Abs> backlog;
        return body_->next(engine, padding_.shrink_regions(regions, backlog));
      }
      flow::ComposingShrunk held(shrunk.get(), regions.backlog.size());
      return body_->next(engine, padding_.shrink_regions(regions, held.part()));
    }();
    if (!piece) return piece;
    padding_.grow(piece->frame);
    if (piece->after) piece->after = std::make_shared<PadResume>(std::move(piece->after), padding_, std::move(shrunk));
    return piece;
  }

 private:
  std::shared_ptr<const flow::LayoutResume> body_;
  Padding padding_;
  std::shared_ptr<const flow::ShrunkBacklog> shrunk_;
};

}  // namespace

diag::SourceResult<Fragment> layout_pad(const Content& content, Engine& engine, Locator locator,
                                        const StyleChain& styles, const Regions& regions) {
  auto timing = lanyx_timing::scope("layout_pad", content.span().raw());
  // Taken first: what the body lays out must not see it.
  flow::ResumeRecord* record = flow::take_resume_record();
  const auto& elem = content.payload<lay::PadElem>();
  Padding padding;
  padding.sides = {resolve(elem.get_left(styles), styles), resolve(elem.get_top(styles), styles),
                   resolve(elem.get_right(styles), styles), resolve(elem.get_bottom(styles), styles)};
  padding.horizontal = padding.sides.left + padding.sides.right;
  padding.vertical = padding.sides.top + padding.sides.bottom;
  // Ratios that take the whole width or height leave no room to grow back.
  if (padding.horizontal.rel.get() >= 1.0 || padding.vertical.rel.get() >= 1.0) {
    return diag::fail(diag::Diagnostics{diag::SourceDiagnostic::error(
        content.span(), "padding ratios must add up to less than 100% on each axis")});
  }

  std::vector<Abs> backlog;
  Regions pod = padding.shrink_regions(regions, backlog);
  // Where the block holding the padding resumes its pieces, a body that
  // breaks leaves its state after each piece, so that a next piece costs
  // what it holds.
  std::vector<std::shared_ptr<const flow::LayoutResume>> states;
  auto fragment = flow::layout_fragment_kept(engine, elem.body, locator, styles, pod, record, states);
  if (!fragment) return diag::fail(std::move(fragment.error()));
  for (Frame& frame : fragment->frames_mut()) padding.grow(frame);
  // A share of the room as padding makes the body's room depend on it.
  fragment->set_room_independent(fragment->room_independent() && padding.vertical.rel.is_zero());
  if (record) {
    for (auto& state : states) record->states.push_back(std::make_shared<PadResume>(std::move(state), padding));
  }
  return fragment;
}

}  // namespace lanyx_layout::pad
