// Collection: the realized pairs of a flow become flow children.
#include "collect.hpp"

#include <fmt/format.h>

#include "../cache_names.hpp"
#include "block.hpp"
#include "lanyx_layout/inline.hpp"
#include "lanyx_library/introspection/tag.hpp"
#include "lanyx_library/layout/columns.hpp"
#include "lanyx_library/layout/container.hpp"
#include "lanyx_library/layout/page.hpp"
#include "lanyx_library/layout/place.hpp"
#include "lanyx_library/layout/spacing.hpp"
#include "lanyx_library/model/par.hpp"
#include "lanyx_library/text/elem.hpp"
#include "lanyx_library/text/smartquote.hpp"
#include "memoised.hpp"

namespace lanyx_layout::flow {

using lanyx_library::introspection::TagElem;

// The lines come with heights only. Each goes out with a need, its own height or that of the lines
// it must stay with, and a leading goes between neighbours. Four lines of height 10 with leading
// 5, orphans and widows both prevented, get needs 25, 10, 25, 10; three such lines get 40, 10, 10.
// No lines give no children.
void push_lines(std::vector<Child>& out, ChildArena& arena, std::vector<Frame> lines,
                const StyleChain& styles, Abs leading) {
  Axes<FixedAlignment> align = resolved_align(styles);
  auto costs = lanyx_library::text::TextElem::costs_in(styles);
  size_t n = lines.size();
  auto h = [&](size_t i) { return lines[i].height(); };
  // The test of n comes first, since `lines[1]` does not exist for a single line and `n - 2` would
  // wrap around below two. An empty second line, or an empty last but one, turns its rule off.
  bool prevent_orphans = costs.orphan_or_default().get() > 0 && n >= 2 && !lines[1].is_empty();
  bool prevent_widows = costs.widow_or_default().get() > 0 && n >= 2 && !lines[n - 2].is_empty();
  // With three lines the middle one belongs to both pairs, so keeping the first two and the last
  // two together keeps the three whole, and the first line carries the need for them.
  bool prevent_all = n == 3 && prevent_orphans && prevent_widows;

  // Worked out in a pass of its own: a need looks ahead to the heights of later lines, and the
  // loop below moves the frames out one by one.
  std::vector<Abs> needs(n);
  for (size_t i = 0; i < n; ++i) {
    if (i == 0) {
      if (prevent_all) {
        needs[i] = nan_zero(h(0) + leading + h(1) + leading + h(2));
      } else if (prevent_orphans) {
        needs[i] = nan_zero(h(0) + leading + h(1));
      } else {
        needs[i] = h(0);
      }
    } else if (i >= 2 && prevent_widows && i == n - 2) {
      needs[i] = nan_zero(h(n - 2) + leading + h(n - 1));
    } else {
      needs[i] = h(i);
    }
  }
  for (size_t i = 0; i < n; ++i) {
    // The number is the spacing's weakness. Those given here run from 0 or 1 for explicit spacing
    // over 2 and 3 for a block's own fractional or fixed spacing and 4 for paragraph spacing up to
    // 5 for leading.
    if (i > 0) out.push_back(Child::of_rel(Rel<Abs>{Ratio(), leading}, 5));
    LineChild& line = arena.lines.emplace_back(LineChild{std::move(lines[i]), needs[i], align});
    out.push_back(Child::of_line(line));
  }
}

namespace {

// A flow of inline content alone (a block's text) is laid out at the
// column's width and the region's full height, whatever room is left in the
// region: memoised apart from the flow, the same text need not be shaped and
// broken again when its block is laid out anew into other room. Text that
// reads only the width is found again whatever the full height: a table
// cell's region changes it each time the page's footnotes take room.
struct InlineCall {
  std::span<const Pair> children;
  const StyleChain& shared;
  Size base;
  bool expand;
  u128 local;  // the inline locator's own part, under the flow's link
  // Found before the call is hashed, as it decides whether the full height is part of the key.
  // Wrongly false, it would let a layout made for one height answer for another.
  bool reads_height;
  template <class H>
  void hash_into(H& h) const {
    // With content that does not read the height, a base of 200 by 700 and one of 200 by 650 hash
    // alike and share one layout. The flag is hashed as well, so the two kinds of key differ in
    // more than the height.
    hash_pairs(h, children);
    h.write_u128(shared.hash());
    base.x.hash_into(h);
    h.write_u8(reads_height ? 1 : 0);
    if (reads_height) base.y.hash_into(h);
    h.write_u8(expand ? 1 : 0);
    h.write_u128(local);
  }
};

// Runs when the cache has no answer. Whatever the result depends on has to come in through a
// tracked argument or be hashed by `InlineCall`, or a stale layout would be found for changed
// input.
diag::SourceResult<Fragment> inline_impl(TrackedWorld world, const LazyLibrary& library,
                                         TrackedIntrospector introspector, TrackedTraced traced,
                                         TrackedSink sink, TrackedRoute route, TrackedLocator outer,
                                         const InlineCall& call) {
  Engine engine(world, library, introspector, traced, sink, Route::extend(route));
  // A link to the same outer locator resolves as the flow's own does, so the
  // inline elements get the locations they would get without the cache.
  LocatorLink link = LocatorLink::outer(outer);
  Locator locator(call.local, &link);
  return inline_::layout_inline(engine, call.children, locator, call.shared, call.base, call.expand);
}

diag::SourceResult<Fragment> layout_inline_memoized(Engine& engine, std::span<const Pair> children,
                                                    Locator& locator, const StyleChain& shared,
                                                    Size base, bool expand) {
  // The cache takes the outer locator as one of its tracked arguments. A locator without a link,
  // or whose link has no outer locator, has none to give, and the text is laid out directly.
  const LocatorLink* link = locator.link();
  if (!link || !link->outer_locator())
    return inline_::layout_inline(engine, children, locator, shared, base, expand);
  static lanyx_utils::memo::Cache<diag::SourceResult<Fragment>, TrackedWorld, const LazyLibrary&,
                                  TrackedIntrospector, TrackedTraced, TrackedSink, TrackedRoute,
                                  TrackedLocator, const InlineCall&>
      cache(cache_names::kInline);
  InlineCall call{children, shared, base, expand, locator.local(), inline_::reads_region_height(children)};
  return cache.call(&inline_impl, engine.world, *engine.library, engine.introspector(), engine.traced,
                    engine.sink, TrackedRoute(engine.route), *link->outer_locator(), call);
}

diag::Diagnostics error_at(lanyx_syntax::Span span, std::string message, std::string hint = {}) {
  auto d = diag::SourceDiagnostic::error(span, std::move(message));
  if (!hint.empty()) d.hint(std::move(hint));
  return {std::move(d)};
}

// Spacing of no finite size has no place in a region: its sum with anything
// is no height at all.
bool spacing_finite(const Rel<Abs>& r) { return r.abs.is_finite() && std::isfinite(r.rel.get()); }

// Called before the spacing is pushed, so that a child with an infinite or undefined size does not
// reach `out_`. Fractional spacing does not come through here.
diag::SourceResult<std::monostate> check_spacing(lanyx_syntax::Span span, const Rel<Abs>& r) {
  if (spacing_finite(r)) return std::monostate{};
  return diag::fail(error_at(span, "spacing is too large to lay out"));
}

// Goes through the pairs once, in order, and appends to `out_`. Good for a single run, which moves
// `out_` away. What a paragraph is told of its surroundings depends on the pairs handled before
// it, through `position_`.
class Collector {
 public:
  Collector(Engine& engine, ChildArena& arena, std::span<const Pair> children,
            const FlowConfig& config, const Regions& regions, SplitLocator& locator)
      : engine_(engine),
        arena_(arena),
        children_(children),
        base_(Size{config.columns.width, regions.full}),
        expand_(regions.expand.x),
        locator_(locator) {
    // A block takes its spacing above and below as children of their own;
    // the records of a long document's top level are many.
    size_t records = 0;
    // An estimate for the reservation: a paragraph counts as one though it gives two spacings and
    // its lines, and the vector still grows where that falls short.
    for (const Pair& pair : children) records += pair.content->is<lay::BlockElem>() ? 3 : 1;
    out_.reserve(records);
  }

  // The first error ends the run, and the children gathered until then are not returned.
  diag::SourceResult<std::vector<Child>> run(FlowMode mode) {
    if (mode == FlowMode::Inline) return run_inline();
    for (const Pair& pair : children_) {
      if (auto r = child(pair); !r) return diag::fail(std::move(r.error()));
    }
    return std::move(out_);
  }

 private:
  // Inline content only: one run of lines, tags around it kept apart.
  diag::SourceResult<std::vector<Child>> run_inline() {
    auto is_tag = [](const Pair& p) { return p.content->is<TagElem>(); };
    size_t first = 0;
    while (first < children_.size() && is_tag(children_[first])) ++first;
    // Stops at `first`, so a flow of nothing but tags has an empty middle and its tags go out
    // once, by the first loop below. For tag, text, tag, text, tag, `first` is 1 and `last` is 4:
    // the inner tag stays with the text.
    size_t last = children_.size();
    while (last > first && is_tag(children_[last - 1])) --last;
    std::span<const Pair> middle = children_.subspan(first, last - first);
    std::vector<std::pair<Content, StyleChain>> pairs;
    for (const Pair& p : middle) pairs.emplace_back(*p.content, p.styles);
    // The styles the run has in common stand in for a paragraph's: they give the leading, the
    // alignment and the orphan and widow costs of its lines. Where none are found, an empty chain
    // gives the defaults.
    StyleChain shared = fnd::trunk_from_pairs(pairs).value_or(StyleChain());
    // The run may hold many elements, so it has no one span to take a key from as `locator_for`
    // does.
    Locator inline_locator = locator_.next_inner(unit_key());
    auto laid = layout_inline_memoized(engine_, middle, inline_locator, shared, base_, expand_);
    if (!laid) return diag::fail(std::move(laid.error()));
    for (size_t i = 0; i < first; ++i)
      out_.push_back(Child::of_tag(children_[i].content->payload<TagElem>().tag));
    Abs leading = par_leading_in(shared);
    // An empty middle has no element whose span the error could point to, and no lines for the
    // leading to part.
    if (!leading.is_finite() && !middle.empty())
      return diag::fail(error_at(middle.front().content->span(), "spacing is too large to lay out"));
    push_lines(out_, arena_, std::move(laid->frames_mut()), shared, leading);
    for (size_t i = last; i < children_.size(); ++i) {
      out_.push_back(Child::of_tag(children_[i].content->payload<TagElem>().tag));
    }
    return std::move(out_);
  }

  // The key comes from the element's span and not from its place among the children, so inserting
  // another element before it leaves the key as it was.
  Locator locator_for(const Content& c) {
    return locator_.next_inner(lanyx_utils::hash::hash128(c.span().raw()));
  }

  // Spacing above or below a block: automatic takes the paragraph spacing.
  diag::SourceResult<std::monostate> block_spacing(const Content& c, const fnd::Smart<lay::Spacing>& s,
                                                   const StyleChain& styles, std::optional<Abs>& par_spacing) {
    // `par_spacing` belongs to the caller and lasts for both sides of one block: with above and
    // below automatic, the styles are asked once, and with neither they are not asked.
    if (s.is_auto()) {
      if (!par_spacing) par_spacing = par_spacing_in(styles);
      Rel<Abs> amount{Ratio(), *par_spacing};
      if (auto ok = check_spacing(c.span(), amount); !ok) return ok;
      out_.push_back(Child::of_rel(amount, 4));
    } else if (const auto* r = s.custom_value().as_rel()) {
      Rel<Abs> amount = resolve(*r, styles);
      if (auto ok = check_spacing(c.span(), amount); !ok) return ok;
      out_.push_back(Child::of_rel(amount, 3));
    } else {
      out_.push_back(Child::of_fr(*s.custom_value().as_fr(), 2));
    }
    return std::monostate{};
  }

  // Turns one pair into its children. Content with no place in a flow is dropped with a warning
  // and the flow goes on, while a page break is an error and ends the collection.
  diag::SourceResult<std::monostate> child(const Pair& pair) {
    const Content& c = *pair.content;
    const StyleChain& styles = pair.styles;
    if (c.is<TagElem>()) {
      out_.push_back(Child::of_tag(c.payload<TagElem>().tag));
    } else if (c.is<lay::VElem>()) {
      const auto& v = c.payload<lay::VElem>();
      uint8_t weakness = v.get_weak(styles) ? 1 : 0;
      if (const auto* r = v.amount.as_rel()) {
        Rel<Abs> amount = resolve(*r, styles);
        if (auto ok = check_spacing(c.span(), amount); !ok) return ok;
        out_.push_back(Child::of_rel(amount, weakness));
      } else {
        out_.push_back(Child::of_fr(*v.amount.as_fr(), weakness));
      }
    } else if (c.is<lanyx_library::model::ParElem>()) {
      return paragraph(c, styles);
    } else if (c.is<lay::BlockElem>()) {
      return block(c, styles);
    } else if (c.is<lay::PlaceElem>()) {
      return placed(c, styles);
    } else if (c.is<lay::FlushElem>()) {
      out_.push_back(Child::of_flush());
    } else if (c.is<lay::ColbreakElem>()) {
      out_.push_back(Child::of_break(c.payload<lay::ColbreakElem>().get_weak(styles)));
      // A paragraph after a column break is laid out as one at the start of the flow.
      position_ = inline_::ParPosition::AtStart;
    } else if (c.is<lay::PagebreakElem>()) {
      return diag::fail(error_at(c.span(), "pagebreaks are not allowed inside of containers",
                                 "try using a `#colbreak()` instead"));
    } else {
      engine_.warn(diag::SourceDiagnostic::warning(
          c.span(), fmt::format("{} was ignored during paged export", c.elem().name())));
    }
    return std::monostate{};
  }

  diag::SourceResult<std::monostate> paragraph(const Content& c, const StyleChain& styles) {
    // `position_` still tells what came before this paragraph; it is set for the next one at the
    // end.
    auto laid =
        inline_::layout_par_impl(c, engine_, locator_for(c), styles, base_, expand_, position_);
    if (!laid) return diag::fail(std::move(laid.error()));
    Abs spacing = par_spacing_in(styles);
    Abs leading = par_leading_in(styles);
    // Checked before the first push, as both amounts go into children here without
    // `check_spacing`.
    if (!spacing.is_finite() || !leading.is_finite())
      return diag::fail(error_at(c.span(), "spacing is too large to lay out"));
    out_.push_back(Child::of_rel(Rel<Abs>{Ratio(), spacing}, 4));
    push_lines(out_, arena_, std::move(laid->frames_mut()), styles, leading);
    out_.push_back(Child::of_rel(Rel<Abs>{Ratio(), spacing}, 4));
    position_ = inline_::ParPosition::AfterParagraph;
    return std::monostate{};
  }

  diag::SourceResult<std::monostate> block(const Content& c, const StyleChain& styles) {
    const auto& elem = c.payload<lay::BlockElem>();
    Axes<FixedAlignment> align = resolved_align(styles);
    bool sticky = elem.get_sticky(styles);
    bool breakable = elem.get_breakable(styles);
    lay::Sizing height = elem.get_height(styles);
    std::optional<Abs> par_spacing;
    if (auto ok = block_spacing(c, elem.get_above(styles), styles, par_spacing); !ok) return ok;
    // Counts the pairs given, tags among them, and not the spacing children made here. It decides
    // whether the block keeps the region's vertical expansion when it is laid out: beside another
    // pair it does not.
    bool only = children_.size() == 1;
    // A single child is laid out into one region, a multi child into a series of regions it may
    // break over. A fractional height makes a block single even if it is breakable.
    if (height.as_fr() || !breakable) {
      SingleChild& s = arena_.singles.emplace_back();
      if (const auto* f = height.as_fr()) s.fraction = *f;
      s.locator = locator_for(c);
      // A pointer to the pair's content, not a copy. The block is laid out later through it, so
      // the content has to outlive the child.
      s.elem = &c;
      s.styles = styles;
      s.align = align;
      s.sticky = sticky;
      s.only_child = only;
      out_.push_back(Child::of_single(s));
    } else {
      MultiChild& m = arena_.multis.emplace_back();
      m.locator = locator_for(c);
      m.elem = &c;
      m.styles = styles;
      m.align = align;
      m.sticky = sticky;
      m.only_child = only;
      out_.push_back(Child::of_multi(m));
    }
    if (auto ok = block_spacing(c, elem.get_below(styles), styles, par_spacing); !ok) return ok;
    position_ = inline_::ParPosition::AfterOther;
    return std::monostate{};
  }

  // Settles the alignment first, then refuses combinations that cannot be laid out. What remains
  // is a float at auto or at a fixed vertical place other than the centre, or a placement in its
  // own scope with a fixed vertical alignment or none.
  diag::SourceResult<std::monostate> placed(const Content& c, const StyleChain& styles) {
    const auto& elem = c.payload<lay::PlaceElem>();
    auto alignment = elem.get_alignment(styles);
    Dir dir = text_dir(styles);
    PlacedChild p;
    if (alignment.is_auto()) {
      p.align_x = FixedAlignment::Center;
      p.align_y = PlacedY{PlacedY::Kind::Auto};
    } else {
      lay::Alignment a = alignment.custom_value();
      p.alignment = a;
      // The horizontal part depends on the text direction; left out, it is the start. A vertical
      // part left out is kept apart as `None`, since a float must not lack one.
      p.align_x = a.x() ? lay::resolve(*a.x(), dir) : FixedAlignment::Start;
      if (a.y()) {
        p.align_y = PlacedY{PlacedY::Kind::Fixed, lay::resolve(*a.y())};
      } else {
        p.align_y = PlacedY{PlacedY::Kind::None};
      }
    }
    p.parent_scope = elem.get_scope(styles) == lay::PlacementScope::Parent;
    p.floating = elem.get_float_(styles);
    const char* hint = "you can enable floating placement with `place(float: true, ..)`";
    if (!p.floating && p.align_y.kind == PlacedY::Kind::Auto) {
      return diag::fail(error_at(
          c.span(), "automatic positioning is only available for floating placement", hint));
    }
    if (!p.floating && p.parent_scope) {
      return diag::fail(error_at(c.span(),
                                 "parent-scoped positioning is currently only "
                                 "available for floating placement",
                                 hint));
    }
    bool horizon =
        p.align_y.kind == PlacedY::Kind::Fixed && p.align_y.fixed == FixedAlignment::Center;
    if (p.floating && (p.align_y.kind == PlacedY::Kind::None || horizon)) {
      return diag::fail(
          error_at(c.span(), "vertical floating placement must be `auto`, `top`, or `bottom`"));
    }
    p.clearance = resolve(elem.get_clearance(styles), styles);
    // The clearance is spacing beside the float: of no finite size, it has
    // no place in a region either.
    if (!p.clearance.is_finite()) return diag::fail(error_at(c.span(), "clearance is too large to lay out"));
    p.dx = resolve(elem.get_dx(styles), styles);
    p.dy = resolve(elem.get_dy(styles), styles);
    p.locator = locator_for(c);
    p.styles = styles;
    p.elem = &c;
    // Stored once the checks have passed, so a refused placement leaves no record in the arena.
    // `position_` is left alone: a paragraph after it is laid out as if the placed element were
    // not there.
    PlacedChild& stored = arena_.placed.emplace_back(std::move(p));
    out_.push_back(Child::of_placed(stored));
    return std::monostate{};
  }

  Engine& engine_;
  ChildArena& arena_;
  std::span<const Pair> children_;
  // The column's width and the region's full height, not the room left in it, so what is laid out
  // during collection does not depend on where in the region it will stand.
  Size base_;
  bool expand_;
  SplitLocator& locator_;
  std::vector<Child> out_;
  // What the next paragraph follows. Paragraphs, blocks and column breaks change it; tags,
  // spacing, flushes and placed elements do not.
  inline_::ParPosition position_ = inline_::ParPosition::AtStart;
};

}  // namespace

// The records behind the children go into the caller's arena and locators are drawn from the
// caller's `locator`. After an error, records already added stay in the arena.
diag::SourceResult<std::vector<Child>> collect(Engine& engine, ChildArena& arena,
                                               std::span<const Pair> children,
                                               const FlowConfig& config, const Regions& regions,
                                               SplitLocator& locator) {
  return Collector(engine, arena, children, config, regions, locator).run(config.mode);
}

}  // namespace lanyx_layout::flow
