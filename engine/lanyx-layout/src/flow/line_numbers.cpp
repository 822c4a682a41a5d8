// Line numbers: one number per marked line, in the margin beside the column.
//
// Paragraph layout leaves a located line marker at the baseline of every
// numbered line. Each number is content (a counter step and a display of the
// marker counter inside a line-number artifact), so numbering patterns,
// counters and introspection work as for any counter.
#include <algorithm>

#include "compose.hpp"
#include "lanyx_library/foundations/element.hpp"
#include "lanyx_library/introspection/counter.hpp"
#include "lanyx_library/introspection/tag.hpp"
#include "lanyx_library/model/par.hpp"
#include "lanyx_library/pdf/pdf.hpp"
#include "lanyx_utils/hash.hpp"

namespace lanyx_layout::flow {

namespace {

namespace in = lanyx_library::introspection;
namespace model = lanyx_library::model;

struct Found {
  Abs y;
  const model::ParLineMarker* marker;
};

// Every line marker's start tag with its y in the column, in the order of
// discovery (floats and footnote entries included: they are groups too).
void find_markers(const Frame& frame, Abs dy, std::vector<Found>& out) {
  for (const auto& [pos, item] : frame.items()) {
    if (const auto* g = std::get_if<lay::GroupItem>(&item.v)) {
      find_markers(g->frame, dy + pos.y, out);
    } else if (const auto* tag = std::get_if<in::Tag>(&item.v)) {
      if (tag->kind == in::Tag::Kind::Start && tag->elem.is<model::ParLineMarker>())
        out.push_back({dy + pos.y, &tag->elem.payload<model::ParLineMarker>()});
    }
  }
}

in::Counter marker_counter() { return in::Counter::of(fnd::Element(model::ParLineMarker::VTABLE)); }

// The locators of the reset and of every number: all under one key.
u128 numbers_key() { return lanyx_utils::hash::hash128(std::string_view("line numbers")); }

Content counter_update(in::CounterUpdate update) {
  in::CounterUpdateElem elem;
  elem.key = marker_counter().key();
  elem.update = std::move(update);
  return Content::make(std::move(elem));
}

Content number_content(const model::ParLineMarker& marker) {
  in::CounterDisplayElem display;
  display.counter = marker_counter();
  display.numbering = fnd::Smart<model::Numbering>::custom(marker.numbering);
  lanyx_library::pdf::ArtifactElem artifact;
  artifact.kind.set(lanyx_library::pdf::ArtifactKind::LineNumber);
  artifact.body = fnd::content::sequence(
      {counter_update(in::CounterUpdate::step(1)), Content::make(std::move(display))});
  return Content::make(std::move(artifact));
}

}  // namespace

diag::SourceResult<std::monostate> layout_line_numbers(Engine& engine, const FlowConfig& config,
                                                       Locator locator, size_t column,
                                                       Frame& frame) {
  const LineNumberSettings& settings = *config.line_numbers;
  SplitLocator split = locator.split();

  // Numbering per page restarts in the page's first column.
  if (column == 0 && settings.per_page) {
    Content reset = counter_update(in::CounterUpdate::set(in::CounterState{0}));
    Locator loc = split.next_inner(numbers_key());
    auto laid =
        layout_frame(engine, reset, loc, config.shared, Region{Size(), Axes<bool>{false, false}});
    if (!laid) return diag::fail(std::move(laid.error()));
    frame.push_frame(Point{}, std::move(*laid));
  }

  std::vector<Found> markers;
  find_markers(frame, Abs::zero(), markers);
  if (markers.empty()) return std::monostate{};
  std::stable_sort(markers.begin(), markers.end(),
                   [](const Found& a, const Found& b) { return a.y < b.y; });

  // Lines closer than the previous number's height share its number.
  struct Number {
    Abs y;
    const model::ParLineMarker* marker;
    Frame frame;
  };
  std::vector<Number> numbers;
  Abs widest;
  std::optional<Abs> threshold;
  for (const Found& found : markers) {
    if (threshold && found.y < *threshold) continue;
    Locator loc = split.next_inner(numbers_key());
    auto laid = layout_frame(engine, number_content(*found.marker), loc, config.shared,
                             Region{Size(Abs::inf(), Abs::inf()), Axes<bool>{false, false}});
    if (!laid) return diag::fail(std::move(laid.error()));
    // Its baseline (or bottom) at y = 0, so that it sits on the line's.
    Abs base = laid->baseline();
    laid->translate(Point{Abs::zero(), -base});
    widest = lay::max(widest, laid->width());
    threshold = found.y + lay::max(laid->height(), Abs::pt(1));
    numbers.push_back({found.y, found.marker, std::move(*laid)});
  }

  Dir dir = text_dir(config.shared);
  Abs width = frame.width();
  for (Number& n : numbers) {
    lay::OuterHAlignment margin = config.columns.count > 1 && column + 1 == config.columns.count
                                      ? lay::OuterHAlignment::End
                                      : n.marker->number_margin;
    bool left = lay::resolve(margin, dir) == FixedAlignment::Start;
    Abs clearance = n.marker->number_clearance.is_custom()
                        ? resolve(n.marker->number_clearance.custom_value(), config.shared)
                        : settings.default_clearance;
    Abs x0 = left ? -(clearance + widest) : width + clearance;
    // By default the numbers face the text.
    FixedAlignment align = n.marker->number_align.is_custom()
                               ? lay::resolve(n.marker->number_align.custom_value(), dir)
                               : (left ? FixedAlignment::End : FixedAlignment::Start);
    Abs room = widest - n.frame.width();
    Abs offset = align == FixedAlignment::Start    ? Abs::zero()
                 : align == FixedAlignment::Center ? Abs::of(room.get() / 2)
                                                   : room;
    frame.push_frame(Point{x0 + offset, n.y}, std::move(n.frame));
  }
  return std::monostate{};
}

}  // namespace lanyx_layout::flow
