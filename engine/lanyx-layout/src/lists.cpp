// List layout.
#include "lanyx_layout/lists.hpp"

#include "common.hpp"
#include "lanyx_layout/stack.hpp"
#include "lanyx_library/foundations/element.hpp"
#include "lanyx_library/foundations/style.hpp"
#include "lanyx_library/layout/align_elem.hpp"
#include "lanyx_library/layout/values.hpp"
#include "lanyx_library/model/list.hpp"
#include "lanyx_library/model/par.hpp"
#include "lanyx_library/pdf/pdf.hpp"
#include "lanyx_library/text/elem.hpp"
#include "lanyx_timing/timing.hpp"

namespace lanyx_layout::lists {

namespace model = lanyx_library::model;
namespace pdf = lanyx_library::pdf;
using flow::Locator;
using flow::SplitLocator;

namespace {

Content tagged(Content c, pdf::MarkerKind::Tag kind) {
  lanyx_syntax::Span span = c.span();
  return pdf::PdfMarkerTag::make(std::move(c), pdf::MarkerKind{kind, false}).spanned(span);
}

// The body of an item, closed by a paragraph break in a wide list so that
// its text always forms paragraphs, under the nesting style of its list.
Content item_body(const Content& body, bool tight, fnd::Style nesting) {
  Content out = tight ? body : fnd::content::sequence({body, model::ParbreakElem::shared()});
  return fnd::content::styled(std::move(out), std::move(nesting));
}

fnd::Style align_style(lay::Alignment align) {
  return fnd::Style(fnd::Property::make(lay::AlignElem::VTABLE,
                                        uint8_t(lay::AlignElem::Field::alignment), align));
}

// The settings both kinds of list share.
template <class E>
ItemsConfig common_config(const Content& content, const E& elem, const StyleChain& styles,
                          lay::Alignment marker_align) {
  ItemsConfig config;
  config.span = content.span();
  config.indent = resolve(elem.get_indent(styles), styles);
  config.body_indent = resolve(elem.get_body_indent(styles), styles);
  config.spacing = model::item_spacing(elem.get_spacing(styles), elem.get_tight(styles), styles);
  config.rtl = text_dir(styles) == Dir::RTL;
  config.baseline = !marker_align.y().has_value();
  return config;
}

// Nothing but introspection tags, at any depth of grouping.
bool only_tags(const Frame& frame) {
  for (const auto& [pos, item] : frame.items()) {
    if (std::holds_alternative<lanyx_library::introspection::Tag>(item.v)) continue;
    if (auto* g = std::get_if<lay::GroupItem>(&item.v); g && only_tags(g->frame)) continue;
    return false;
  }
  return true;
}

// The body frame the marker goes with: the second when the body began in
// the next region (the first holds only tags) and something follows.
size_t first_index(const Fragment& body) {
  const auto& frames = body.frames();
  if (frames.size() < 2 || !only_tags(frames[0])) return 0;
  for (size_t i = 1; i < frames.size(); ++i)
    if (!only_tags(frames[i])) return 1;
  return 0;
}

}  // namespace

diag::SourceResult<Fragment> layout_list(const Content& content, Engine& engine, Locator& locator,
                                         const StyleChain& styles, Regions regions) {
  auto timing = lanyx_timing::scope("layout_list", content.span().raw());
  const auto& elem = content.payload<model::ListElem>();
  lay::Alignment marker_align = elem.get_marker_align(styles);
  ItemsConfig config = common_config(content, elem, styles, marker_align);
  bool tight = elem.get_tight(styles);

  auto marker = elem.get_marker(styles).resolve(engine, styles, model::ListElem::depth_in(styles));
  if (!marker) return diag::fail(std::move(marker).error());
  Content label = fnd::content::styled(std::move(*marker), align_style(marker_align));

  std::vector<ItemContent> items;
  items.reserve(elem.children.size());
  for (const Content& child : elem.children) {
    const Content& body =
        child.is<model::ListItem>() ? child.payload<model::ListItem>().body : child;
    items.push_back({tagged(label, pdf::MarkerKind::Tag::ListItemLabel),
                     tagged(item_body(body, tight, model::ListElem::depth_step()),
                            pdf::MarkerKind::Tag::ListItemBody)});
  }
  return layout_items(config, std::move(items), engine, locator, styles, regions);
}

diag::SourceResult<Fragment> layout_enum(const Content& content, Engine& engine, Locator& locator,
                                         const StyleChain& styles, Regions regions) {
  auto timing = lanyx_timing::scope("layout_enum", content.span().raw());
  const auto& elem = content.payload<model::EnumElem>();
  lay::Alignment number_align = elem.get_number_align(styles);
  ItemsConfig config = common_config(content, elem, styles, number_align);
  bool tight = elem.get_tight(styles);

  // Numbers never hang into the margin, whatever the text says.
  fnd::Styles number_styles;
  fnd::styles::push(number_styles, align_style(number_align));
  fnd::styles::set(number_styles, lanyx_library::text::TextElem::VTABLE,
                   uint8_t(lanyx_library::text::TextElem::Field::overhang), false);

  std::vector<std::vector<uint64_t>> numbers = elem.numbers(styles);
  std::vector<ItemContent> items;
  items.reserve(elem.children.size());
  for (size_t i = 0; i < elem.children.size(); ++i) {
    const Content& child = elem.children[i];
    auto label = elem.label(engine, styles, numbers[i], child.span());
    if (!label) return diag::fail(std::move(label).error());
    Content number = fnd::content::styled_with_map(std::move(*label), number_styles);
    const Content& body =
        child.is<model::EnumItem>() ? child.payload<model::EnumItem>().body : child;
    items.push_back({tagged(std::move(number), pdf::MarkerKind::Tag::ListItemLabel),
                     tagged(item_body(body, tight, model::EnumElem::parent(numbers[i].back())),
                            pdf::MarkerKind::Tag::ListItemBody)});
  }
  return layout_items(config, std::move(items), engine, locator, styles, regions);
}

diag::SourceResult<Fragment> layout_items(ItemsConfig& config, std::vector<ItemContent> items,
                                          Engine& engine, Locator& locator,
                                          const StyleChain& styles, const Regions& regions) {
  auto timing = lanyx_timing::scope("layout_items", config.span.raw());
  // The indents are spacing beside every item: of no finite size, they
  // leave the items no place.
  if (!config.indent.is_finite() || !config.body_indent.is_finite()) {
    return diag::fail(diag::Diagnostics{diag::SourceDiagnostic::error(config.span, "list indent is too large to lay out")});
  }
  SplitLocator split = locator.split();
  // Both layouts of a marker, and both of a body, share one locator.
  std::vector<std::pair<Locator, Locator>> locators;
  locators.reserve(items.size());
  for (const ItemContent& item : items) {
    Locator marker = split.next(item.marker.span());
    Locator body = split.next(item.body.span());
    locators.emplace_back(marker, body);
  }

  // The marker column: as wide as the widest marker, at most what is left
  // beside the indents.
  Abs width = regions.size.x;
  Abs available = nan_zero(width - config.indent - config.body_indent);
  Abs widest;
  for (size_t i = 0; i < items.size(); ++i) {
    auto frame = flow::layout_frame(engine, items[i].marker, locators[i].first, styles,
                                    Region{Size(available, Abs::inf()), Axes<bool>{false, false}});
    if (!frame) return diag::fail(std::move(frame.error()));
    widest = lay::max(widest, frame->width());
  }
  config.marker_width = lay::min(available, widest);

  // In a container that sizes itself, the body column is only as wide as
  // the widest body.
  if (!width.is_finite() || !regions.expand.x) {
    Abs available_body = nan_zero(available - config.marker_width);
    Abs widest_body;
    for (size_t i = 0; i < items.size(); ++i) {
      auto frame =
          flow::layout_frame(engine, items[i].body, locators[i].second, styles,
                             Region{Size(available_body, Abs::inf()), Axes<bool>{false, false}});
      if (!frame) return diag::fail(std::move(frame.error()));
      widest_body = lay::max(widest_body, frame->width());
    }
    config.body_width = lay::min(available_body, widest_body);
  }

  Regions stack_regions = regions;
  stack_regions.expand.y = false;
  stack::StackLayouter stack(config.span, Dir::TTB, split.next_inner(unit_key()), styles,
                             stack_regions);
  Abs body_x = config.indent + config.marker_width + config.body_indent;
  Axes<FixedAlignment> align = resolved_align(styles);

  for (size_t i = 0; i < items.size(); ++i) {
    auto item_timing = lanyx_timing::scope("layout_item", config.span.raw());
    if (i > 0) stack.layout_spacing(lay::Spacing::rel(Rel<Length>{Ratio::zero(), config.spacing}));
    if (stack.regions().size.y.get() <= kEpsilon && stack.regions().may_progress()) {
      if (auto r = stack.finish_region(); !r) return diag::fail(std::move(r.error()));
    }
    const Regions& current = stack.regions();
    Locator& marker_locator = locators[i].first;
    Locator& body_locator = locators[i].second;

    auto marker = flow::layout_frame(
        engine, items[i].marker, marker_locator, styles,
        Region{Size(config.marker_width, current.full), Axes<bool>{true, false}});
    if (!marker) return diag::fail(std::move(marker.error()));

    Regions body_regions = current;
    body_regions.size.x =
        config.body_width ? *config.body_width : nan_zero(current.size.x - body_x);
    body_regions.expand = Axes<bool>{config.body_width ? true : current.expand.x, false};
    auto body = flow::layout_fragment(engine, items[i].body, body_locator, styles, body_regions);
    if (!body) return diag::fail(std::move(body.error()));
    size_t first = first_index(*body);

    Abs marker_offset, body_offset;
    if (config.baseline) {
      const auto& frames = body->frames();
      if (marker->has_baseline() && first < frames.size() && frames[first].has_baseline()) {
        Abs b = frames[first].baseline() - marker->baseline();
        if (b > Abs::zero()) {
          marker_offset = b;
        } else if (b < Abs::zero()) {
          // The marker's baseline lies deeper: the body moves down instead,
          // and has that much less room in its first region.
          Regions lower = body_regions;
          lower.size.y = nan_zero(lower.size.y + b);
          body = flow::layout_fragment(engine, items[i].body, body_locator, styles, lower);
          if (!body) return diag::fail(std::move(body.error()));
          first = first_index(*body);
          body_offset = -b;
        }
      }
    } else {
      Abs height = marker->height();
      if (first < body->frames().size()) height = lay::max(height, body->frames()[first].height());
      marker =
          flow::layout_frame(engine, items[i].marker, marker_locator, styles,
                             Region{Size(config.marker_width, height), Axes<bool>{true, true}});
      if (!marker) return diag::fail(std::move(marker.error()));
    }

    std::vector<Frame> frames;
    frames.reserve(body->frames().size());
    for (size_t j = 0; j < body->frames().size(); ++j) {
      Frame& part = body->frames_mut()[j];
      Abs w = body_x + part.width();
      Abs h = part.height() + body_offset;
      if (j == first) h = lay::max(h, marker->height() + marker_offset);
      Frame item = Frame::soft(Size(w, h));
      if (j == first) {
        Abs x = config.rtl ? w - config.indent - config.marker_width : config.indent;
        item.push_frame(Point{x, marker_offset}, std::move(*marker));
      }
      item.push_frame(Point{config.rtl ? Abs::zero() : body_x, body_offset}, std::move(part));
      frames.push_back(std::move(item));
    }
    if (auto r = stack.layout_fragment(Fragment(std::move(frames)), align); !r)
      return diag::fail(std::move(r.error()));
  }
  return stack.finish();
}

}  // namespace lanyx_layout::lists
