// List layout.
#include "lanyx_layout/lists.hpp"

#include "common.hpp"
#include "flow/block.hpp"
#include "flow/resume.hpp"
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

namespace {

using flow::BodyResume;

// What every piece of one list's layout shares: the items as built, their
// locators and the columns' sizes.
struct ItemsShared {
  ItemsConfig config;
  std::vector<ItemContent> items;
  // Both layouts of a marker, and both of a body, share one locator.
  std::vector<std::pair<Locator, Locator>> locators;
  StyleChain styles;
  Locator stack_locator;
  Abs body_x;
  Axes<FixedAlignment> align;
};

// Where the items stand at a region break: the item to go on with, and,
// where it broke, the state its body's layout was in after its last drawn
// piece.
struct Cursor {
  size_t next = 0;
  // Its spacing went into the region before.
  bool spaced = false;
  std::shared_ptr<const BodyResume> body;
  Abs body_offset;
  // Its body's first piece held nothing but tags: the marker goes with the
  // next one.
  bool marker_pending = false;
};

// One piece of an item: the marker, if it goes with this piece, beside the
// body's piece.
Frame assemble(const ItemsShared& sh, Frame part, std::optional<Frame> marker, Abs marker_offset,
               Abs body_offset) {
  const ItemsConfig& config = sh.config;
  Abs w = sh.body_x + part.width();
  Abs h = part.height() + body_offset;
  if (marker) h = lay::max(h, marker->height() + marker_offset);
  Frame item = Frame::soft(Size(w, h));
  if (marker) {
    Abs x = config.rtl ? w - config.indent - config.marker_width : config.indent;
    item.push_frame(Point{x, marker_offset}, std::move(*marker));
  }
  item.push_frame(Point{config.rtl ? Abs::zero() : sh.body_x, body_offset}, std::move(part));
  return item;
}

Regions body_regions_of(const ItemsShared& sh, const Regions& current) {
  Regions body = current;
  body.size.x = sh.config.body_width ? *sh.config.body_width : nan_zero(current.size.x - sh.body_x);
  body.expand = Axes<bool>{sh.config.body_width ? true : current.expand.x, false};
  return body;
}

// An item's marker beside the first piece its body draws (`first()`, none
// where it draws none, asked once the marker is laid out): on that piece's
// baseline, or as tall as the piece. Where the marker's baseline lies
// deeper, the body moves down by `-b` instead, with that much less room in
// its first region: `lower(b)` lays it out so.
struct PlacedMarker {
  Frame frame;
  Abs marker_offset;
};
template <class First, class Lower>
diag::SourceResult<PlacedMarker> place_marker(Engine& engine, const ItemsShared& sh, size_t i, Abs full,
                                              First first, Lower lower) {
  const ItemsConfig& config = sh.config;
  Locator locator = sh.locators[i].first;
  auto marker = flow::layout_frame(engine, sh.items[i].marker, locator, sh.styles,
                                   Region{Size(config.marker_width, full), Axes<bool>{true, false}});
  if (!marker) return diag::fail(std::move(marker.error()));
  PlacedMarker out{std::move(*marker), Abs()};
  const Frame* piece = first();
  if (config.baseline) {
    if (out.frame.has_baseline() && piece && piece->has_baseline()) {
      Abs b = piece->baseline() - out.frame.baseline();
      if (b > Abs::zero()) {
        out.marker_offset = b;
      } else if (b < Abs::zero()) {
        if (auto r = lower(b); !r) return diag::fail(std::move(r.error()));
      }
    }
  } else {
    Abs height = out.frame.height();
    if (piece) height = lay::max(height, piece->height());
    auto tall = flow::layout_frame(engine, sh.items[i].marker, locator, sh.styles,
                                   Region{Size(config.marker_width, height), Axes<bool>{true, true}});
    if (!tall) return diag::fail(std::move(tall.error()));
    out.frame = std::move(*tall);
  }
  return out;
}

// The same layout of a body as `flow::layout_fragment` gives, with the state
// after each of its pieces but the last. None when the two do not agree in
// the first `drawn` pieces, those drawn from `laid`: the pieces after them
// come from the states.
diag::SourceResult<std::optional<std::vector<std::shared_ptr<const BodyResume>>>> body_states(
    Engine& engine, const ItemsShared& sh, size_t i, const Regions& regions, const Fragment& laid, size_t drawn) {
  using Out = std::optional<std::vector<std::shared_ptr<const BodyResume>>>;
  auto session = std::make_shared<flow::BodySession>();
  flow::BodyUse use{session.get(), flow::TrackedRoute(engine.route)};
  Locator locator = sh.locators[i].second;
  auto again = flow::layout_block_body(engine, sh.items[i].body, locator, sh.styles, regions, false, &use);
  if (!again) return diag::fail(std::move(again.error()));
  if (!session->last_run) return Out();
  // Drawn whole, the body must break as before in every piece. Drawn only up
  // to a piece, it must break as before up to there: its later pieces come
  // from the state after that piece, and the layout that left it may break
  // them otherwise (a block within kept as drawn).
  size_t count = laid.frames().size();
  bool whole = drawn >= count;
  if (whole ? again->frames().size() != count : again->frames().size() <= drawn) return Out();
  for (size_t j = 0; j < std::min(drawn, count); ++j) {
    if (lay::hash128(again->frames()[j]) != lay::hash128(laid.frames()[j])) return Out();
  }
  const flow::BodySession::Run& run = *session->last_run;
  size_t breaks = again->frames().size() - 1;
  if (run.states.size() < (whole ? breaks : drawn)) return Out();
  std::vector<std::shared_ptr<const BodyResume>> out;
  for (size_t j = 0; j < std::min(breaks, run.states.size()); ++j) {
    out.push_back(std::make_shared<BodyResume>(BodyResume{session, run.body, session->generation, *run.states[j],
                                                          nullptr, run.width, run.expand_x}));
  }
  return Out(std::move(out));
}

class ItemsResume;

// Lays the items out from `at` into the stack. With `record`, it keeps where
// the items stood at every region break (until one it cannot say); with
// `stopped`, it stops at the first break and leaves the cursor there instead.
diag::SourceResult<std::monostate> lay_items(Engine& engine, const std::shared_ptr<const ItemsShared>& shared,
                                             stack::StackLayouter& stack, Cursor at, flow::ResumeRecord* record,
                                             std::optional<Cursor>* stopped, Abs* overflow = nullptr,
                                             bool* cut = nullptr);

class ItemsResume final : public flow::LayoutResume {
 public:
  ItemsResume(std::shared_ptr<const ItemsShared> shared, Cursor at) : shared_(std::move(shared)), at_(std::move(at)) {}

  diag::SourceResult<flow::PieceNext> next(Engine& engine, const Regions& regions) const override {
    auto timing = lanyx_timing::scope("layout_items", shared_->config.span.raw());
    Regions stack_regions = regions;
    stack_regions.expand.y = false;
    stack::StackLayouter stack(shared_->config.span, Dir::TTB, shared_->stack_locator, shared_->styles,
                               stack_regions);
    std::optional<Cursor> stopped;
    Abs overflow;
    if (auto r = lay_items(engine, shared_, stack, at_, nullptr, &stopped, &overflow); !r)
      return diag::fail(std::move(r.error()));
    overflow = lay::max(overflow, nan_zero(stack.used_main() - regions.size.y));
    auto done = stack.finish();
    if (!done) return diag::fail(std::move(done.error()));
    flow::PieceNext out{std::move(done->frames_mut().front()), nullptr, overflow};
    if (stopped) out.after = std::make_shared<ItemsResume>(shared_, std::move(*stopped));
    return out;
  }

 private:
  std::shared_ptr<const ItemsShared> shared_;
  Cursor at_;
};

void keep(flow::ResumeRecord*& record, const std::shared_ptr<const ItemsShared>& shared, Cursor at) {
  if (record) record->states.push_back(std::make_shared<ItemsResume>(shared, std::move(at)));
}

// Whether a layout whose caller takes its first pieces alone has laid out
// enough: two regions, something drawn in them, and a state after each.
bool first_pieces_done(const stack::StackLayouter& stack, const flow::ResumeRecord* record) {
  if (!record || !record->first_pieces) return false;
  const auto& done = stack.finished();
  return done.size() >= 2 && record->states.size() >= done.size() &&
         std::any_of(done.begin(), done.end(), [](const Frame& f) { return !f.is_empty(); });
}

// The rest of a body that broke, from where its last drawn piece left it,
// with its marker if that is still to come.
diag::SourceResult<std::monostate> lay_rest(Engine& engine, const std::shared_ptr<const ItemsShared>& shared,
                                            stack::StackLayouter& stack, Cursor& at, std::optional<Cursor>* stopped,
                                            bool& went_on, Abs& overflow) {
  const ItemsShared& sh = *shared;
  size_t i = at.next;
  const Regions& current = stack.regions();
  Abs room = current.size.y;
  Regions body_regions = body_regions_of(sh, current);
  body_regions.size.x = at.body->width;
  body_regions.full = body_regions.size.y;
  auto resume = [&](const Regions& r) -> diag::SourceResult<flow::BodyNext> {
    auto next = flow::resume_block_body(engine, sh.items[i].body, *at.body, r);
    if (!next) return diag::fail(std::move(next.error()));
    if (!*next) lanyx_utils::panic("a list item lost the state its drawn pieces left");
    return std::move(**next);
  };
  auto piece = resume(body_regions);
  if (!piece) return diag::fail(std::move(piece.error()));
  Abs body_offset = at.body_offset;
  std::optional<Frame> marker;
  Abs marker_offset;
  if (at.marker_pending) {
    auto placed = place_marker(
        engine, sh, i, current.full, [&] { return &piece->frame; },
        [&](Abs b) -> diag::SourceResult<std::monostate> {
          Regions lower = body_regions;
          lower.size.y = nan_zero(lower.size.y + b);
          lower.full = lower.size.y;
          piece = resume(lower);
          if (!piece) return diag::fail(std::move(piece.error()));
          body_offset = -b;
          return std::monostate{};
        });
    if (!placed) return diag::fail(std::move(placed.error()));
    marker = std::move(placed->frame);
    marker_offset = placed->marker_offset;
  }
  Abs ran_past = piece->overflow;
  Frame item = assemble(sh, std::move(piece->frame), std::move(marker), marker_offset, body_offset);
  if (auto r = stack.layout_fragment(Fragment(std::move(item)), sh.align); !r) return r;
  overflow = lay::max(overflow, nan_zero(stack.used_main() + ran_past - room));
  if (piece->after) {
    *stopped = Cursor{i, false, std::move(piece->after), body_offset, false};
    return std::monostate{};
  }
  went_on = true;
  return std::monostate{};
}

diag::SourceResult<std::monostate> lay_items(Engine& engine, const std::shared_ptr<const ItemsShared>& shared,
                                             stack::StackLayouter& stack, Cursor at, flow::ResumeRecord* record,
                                             std::optional<Cursor>* stopped, Abs* overflow, bool* cut) {
  const ItemsShared& sh = *shared;
  const ItemsConfig& config = sh.config;
  size_t start = at.next;
  Abs room = stack.regions().size.y;
  Abs ignored;
  Abs& past = overflow ? *overflow : ignored;
  if (at.body) {
    bool went_on = false;
    if (auto r = lay_rest(engine, shared, stack, at, stopped, went_on, past); !r) return r;
    if (!went_on) return std::monostate{};
    ++start;
  }
  for (size_t i = start; i < sh.items.size(); ++i) {
    if (cut && first_pieces_done(stack, record)) {
      *cut = true;
      return std::monostate{};
    }
    auto item_timing = lanyx_timing::scope("layout_item", config.span.raw());
    bool spaced = i == at.next && at.spaced;
    if (i > 0 && !spaced) stack.layout_spacing(lay::Spacing::rel(Rel<Length>{Ratio::zero(), config.spacing}));
    if (stack.regions().size.y.get() <= kEpsilon && stack.regions().may_progress()) {
      if (stopped) {
        *stopped = Cursor{i, true, nullptr, Abs(), false};
        return std::monostate{};
      }
      if (auto r = stack.finish_region(); !r) return diag::fail(std::move(r.error()));
      keep(record, shared, Cursor{i, true, nullptr, Abs(), false});
    }
    const Regions& current = stack.regions();
    Locator body_locator = sh.locators[i].second;
    Regions body_regions = body_regions_of(sh, current);
    diag::SourceResult<Fragment> body = diag::fail(diag::Diagnostics{});
    size_t first = 0;
    bool body_laid = false;
    // A failure of the body's layout stays in `body`, returned below.
    auto lay_body = [&]() -> diag::SourceResult<std::monostate> {
      body_laid = true;
      body = flow::layout_fragment(engine, sh.items[i].body, body_locator, sh.styles, body_regions);
      if (!body) return diag::fail(diag::Diagnostics{});
      first = first_index(*body);
      return std::monostate{};
    };
    auto first_piece = [&]() -> const Frame* {
      if (!lay_body()) return nullptr;
      return first < body->frames().size() ? &body->frames()[first] : nullptr;
    };
    Abs body_offset;
    auto marker = place_marker(engine, sh, i, current.full, first_piece, [&](Abs b) {
      body_regions.size.y = nan_zero(body_regions.size.y + b);
      body_offset = -b;
      return lay_body();
    });
    if (body_laid && !body) return diag::fail(std::move(body.error()));
    if (!marker) return diag::fail(std::move(marker.error()));
    Abs marker_offset = marker->marker_offset;

    // A body that breaks leaves the state after each piece, for the list's
    // later pieces to go on from.
    std::vector<std::shared_ptr<const BodyResume>> states;
    size_t count = body->frames().size();
    if (count > 1 && (record || stopped)) {
      // Stopped, the body's first piece alone is drawn from this layout.
      auto kept = body_states(engine, sh, i, body_regions, *body, stopped ? 1 : count);
      if (!kept) return diag::fail(std::move(kept.error()));
      if (*kept) {
        states = std::move(**kept);
      } else if (stopped) {
        lanyx_utils::panic("a list item's body broke elsewhere when laid out again");
      } else {
        record = nullptr;
      }
    }

    std::vector<Frame> frames;
    frames.reserve(count);
    for (size_t j = 0; j < count; ++j) {
      std::optional<Frame> with;
      if (j == first) with = std::move(marker->frame);
      frames.push_back(assemble(sh, std::move(body->frames_mut()[j]), std::move(with), marker_offset, body_offset));
      if (stopped && count > 1) break;
    }
    if (stopped && count > 1) {
      if (auto r = stack.layout_fragment(Fragment(std::move(frames)), sh.align); !r) return r;
      // What the body's first piece holds may run past its region (a
      // piece of a block within kept as drawn).
      past = lay::max(past, nan_zero(stack.used_main() + states[0]->state->overflow - room));
      *stopped = Cursor{i, false, states[0], body_offset, first > 0};
      return std::monostate{};
    }
    if (auto r = stack.layout_fragment(Fragment(std::move(frames)), sh.align); !r) return diag::fail(std::move(r.error()));
    for (size_t j = 0; j + 1 < count && record; ++j) keep(record, shared, Cursor{i, false, states[j], body_offset, j < first});
  }
  return std::monostate{};
}

}  // namespace

diag::SourceResult<Fragment> layout_items(ItemsConfig& config, std::vector<ItemContent> items,
                                          Engine& engine, Locator& locator,
                                          const StyleChain& styles, const Regions& regions) {
  // Taken first: only this layout may keep states for the block it is the
  // body of, not one nested in it.
  flow::ResumeRecord* record = flow::take_resume_record();
  auto timing = lanyx_timing::scope("layout_items", config.span.raw());
  // The indents are spacing beside every item: of no finite size, they
  // leave the items no place.
  if (!config.indent.is_finite() || !config.body_indent.is_finite()) {
    return diag::fail(diag::Diagnostics{diag::SourceDiagnostic::error(config.span, "list indent is too large to lay out")});
  }
  SplitLocator split = locator.split();
  auto shared = std::make_shared<ItemsShared>();
  shared->locators.reserve(items.size());
  for (const ItemContent& item : items) {
    Locator marker = split.next(item.marker.span());
    Locator body = split.next(item.body.span());
    shared->locators.emplace_back(marker, body);
  }
  auto& locators = shared->locators;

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

  shared->config = config;
  shared->items = std::move(items);
  shared->styles = styles;
  shared->stack_locator = split.next_inner(unit_key());
  shared->body_x = config.indent + config.marker_width + config.body_indent;
  shared->align = resolved_align(styles);

  Regions stack_regions = regions;
  stack_regions.expand.y = false;
  stack::StackLayouter stack(config.span, Dir::TTB, shared->stack_locator, styles, stack_regions);
  bool cut = false;
  if (auto r = lay_items(engine, shared, stack, Cursor{}, record, nullptr, nullptr, &cut); !r)
    return diag::fail(std::move(r.error()));
  auto out = stack.finish();
  // Cut short, the region the layout stopped in is not given: its pieces
  // come from the states.
  if (out && cut) out->frames_mut().pop_back();
  return out;
}

}  // namespace lanyx_layout::lists
