// The entry points of grid and table layout, the layout of one cell's body
// with its introspection tags, and the paged rules of the grid family and
// of titles.
#include "lanyx_layout/grid.hpp"

#include "../rules/families.hpp"
#include "../rules/wrap.hpp"
#include "lanyx_layout/flow.hpp"
#include "lanyx_layout/shapes.hpp"
#include "lanyx_library/foundations/style.hpp"
#include "lanyx_library/introspection/tag.hpp"
#include "lanyx_library/layout/align_elem.hpp"
#include "lanyx_library/layout/pad.hpp"
#include "lanyx_library/model/document.hpp"
#include "lanyx_timing/timing.hpp"
#include "lanyx_utils/panic.hpp"
#include "layouter.hpp"

namespace lanyx_layout::grid {

using lanyx_library::introspection::Tag;
using lanyx_library::introspection::TagFlags;
using lanyx_library::model::TableCell;
using lanyx_library::model::TableElem;

// Only sets up the call: the layout itself is done by `layout_cell_grid_resumable`, which tables
// share, and the element's span goes along with the resolved cells. Nothing here changes the
// element.
FragmentResult layout_grid(const fnd::Packed<lay::GridElem>& elem, Engine& engine, Locator& locator,
                           const StyleChain& styles, Regions regions) {
  auto timing = lanyx_timing::scope("layout_grid", elem.content().span().raw());
  const auto& grid = elem->grid;
  // The cells must have been resolved into `grid` before layout. A missing one is a broken
  // precondition of the program, not an error in the document, so it panics instead of returning a
  // failure.
  if (!grid) lanyx_utils::panic("a grid reached layout without its resolved cells");
  return layout_cell_grid_resumable(grid, engine, locator, styles, regions, elem.content().span());
}

// Differs from `layout_grid` only in the timing label and the panic's text, so a change to how
// cells are laid out belongs in the shared function.
FragmentResult layout_table(const fnd::Packed<TableElem>& elem, Engine& engine, Locator& locator,
                            const StyleChain& styles, Regions regions) {
  auto timing = lanyx_timing::scope("layout_table", elem.content().span().raw());
  const auto& grid = elem->grid;
  if (!grid) lanyx_utils::panic("a table reached layout without its resolved cells");
  return layout_cell_grid_resumable(grid, engine, locator, styles, regions, elem.content().span());
}

namespace {

// A cell's body laid out by `lay`, between the tags of its located copy.
// Frames after the first of a cell that breaks say which cell they belong
// to; `parent` is set to that.
template <class Lay>
FragmentResult tagged_cell(const Cell& cell, Engine& engine, const Locator& locator, bool is_repeated,
                           std::optional<lay::FrameParent>& parent, const Lay& lay) {
  // Split once, for two uses in a fixed order: first the location of the tagged copy, if there is
  // one, then the locator of the body.
  SplitLocator split = locator.split();
  std::optional<Content> tagged;
  lanyx_library::introspection::Location location;
  u128 key = 0;
  // A body of another kind gets no tags, and `parent` stays unset for it however many frames it
  // breaks into.
  if (cell.body.is<TableCell>() || cell.body.is<lay::GridCell>()) {
    // The flag is set on a copy, so the cell's own body, which `lay` lays out, stays as it is. The
    // order matters: the key is hashed with the flag in place, the location is made from the key,
    // and only then is the location set on the copy.
    Content copy = cell.body;
    if (copy.is<TableCell>()) {
      copy.payload_mut<TableCell>().is_repeated.set(is_repeated);
    } else {
      copy.payload_mut<lay::GridCell>().is_repeated.set(is_repeated);
    }
    key = lanyx_utils::hash::hash128(copy);
    location = split.next_location(engine, key, copy.span());
    copy.set_location(location);
    tagged = std::move(copy);
  }
  Locator body_locator = split.next(cell.body.span());
  // Counts as inside a cell until this function returns, so the whole of `lay` runs with
  // `in_cells()` true.
  InCells scope;
  auto laid = lay(body_locator);
  if (!laid) return laid;
  auto& frames = laid->frames_mut();
  // With no frame there is nowhere to put the tags, and the cell leaves none.
  if (tagged && !frames.empty()) {
    TagFlags flags{true, true};
    if (frames.size() == 1) {
      // In a single frame the tags enclose the content: start before every item, end after the
      // last.
      frames[0].insert(0, Point(), Tag::start(*tagged, flags));
      frames[0].push(Point(), Tag::end(location, key, flags));
    } else {
      // A pair around the content would have its ends in different frames. Both tags therefore
      // open the first frame, start at index 0 and end at index 1, and every frame, the first
      // included, names the cell's location as its parent instead.
      parent = lay::FrameParent{location, 0};
      for (Frame& f : frames) f.set_parent(*parent);
      frames[0].insert(0, Point(), Tag::start(*tagged, flags));
      frames[0].insert(1, Point(), Tag::end(location, key, flags));
    }
  }
  return laid;
}

// A cell's inset follows the rule of a box's: one wider than the cell's
// columns leaves its body no room, and the cell warns of that. Only the
// width is the cell's own: the room below a row that is being measured is
// the page's, not the cell's.
constexpr double kRounding = 1e-6;

void check_inset(const Cell& cell, Engine& engine, const StyleChain& styles, const Regions& regions) {
  fnd::Smart<lay::InsetSides> inset;
  const char* what = nullptr;
  if (cell.body.is<TableCell>()) {
    inset = cell.body.payload<TableCell>().get_inset(styles);
    what = "table cell";
  } else if (cell.body.is<lay::GridCell>()) {
    inset = cell.body.payload<lay::GridCell>().get_inset(styles);
    what = "grid cell";
  }
  // The empty cells that complete a row are the grid's own, not the user's.
  if (!what || !inset.is_custom() || cell.body.span().is_detached()) return;
  Abs whole = regions.size.x;
  // In an unbounded width no inset can be too wide, and a relative side would have nothing finite
  // to resolve against.
  if (!whole.is_finite()) return;
  // A side left unset takes no room. In a width of 100pt, a left inset of 60% and a right one of
  // 50pt leave 100 - 60 - 50 = -10pt, which is reported below.
  auto side = [&](const std::optional<fnd::Rel>& r) {
    return r ? lay::relative_to(resolve(*r, styles), whole) : Abs::zero();
  };
  const auto& sides = inset.custom_value();
  Abs left = whole - side(sides.left) - side(sides.right);
  // An automatic column is as wide as its cells' bodies and insets: what
  // it leaves may fall a rounding below zero.
  if (!(left.get() < -kRounding)) return;
  shapes::InsetFit fit(engine, cell.body.span(), what);
  fit.room(whole, left);
}

}  // namespace

namespace {
// A depth and not a flag, since cells nest: leaving an inner cell must still leave the outer one
// counted. Each thread has its own count, starting at zero.
thread_local int t_in_cells = 0;
}  // namespace

bool in_cells() { return t_in_cells > 0; }
int cells_deep() { return t_in_cells; }
InCells::InCells() { ++t_in_cells; }
InCells::~InCells() { --t_in_cells; }

// For callers that take the frames whole: the parent set for a broken cell is dropped on return,
// as the frames already carry it.
FragmentResult layout_cell(const Cell& cell, Engine& engine, const Locator& locator,
                           const StyleChain& styles, const Regions& regions, bool is_repeated) {
  std::optional<lay::FrameParent> parent;
  check_inset(cell, engine, styles, regions);
  return tagged_cell(cell, engine, locator, is_repeated, parent, [&](const Locator& body) {
    // No list of states is handed on here, so an enclosing scope that keeps them is switched off
    // for the body.
    flow::KeepNestedStates none(false);
    return flow::layout_fragment(engine, cell.body, body, styles, regions);
  });
}

// Like `layout_cell`, but hands out what is needed to go on from a piece. Frames made later from
// `states` do not pass through `tagged_cell`, so `parent` is what ties them to the cell. It is
// left untouched if the layout fails or gives fewer than two frames.
FragmentResult layout_cell_kept(const Cell& cell, Engine& engine, const Locator& locator,
                                const StyleChain& styles, const Regions& regions, bool is_repeated,
                                std::vector<std::shared_ptr<const flow::LayoutResume>>& states,
                                std::optional<lay::FrameParent>& parent) {
  check_inset(cell, engine, styles, regions);
  return tagged_cell(cell, engine, locator, is_repeated, parent, [&](const Locator& body) {
    flow::KeepNestedStates keep;
    return flow::layout_fragment_resumable(engine, cell.body, body, styles, regions, states);
  });
}

// An automatic inset, or an unset side of a custom one, counts as zero.
Content show_cell(Content body, const fnd::Smart<lay::InsetSides>& inset,
                  const fnd::Smart<lay::Alignment>& align) {
  lay::Sides<fnd::Rel> sides;
  if (inset.is_custom()) {
    sides = inset.custom_value().map(
        [](const std::optional<fnd::Rel>& s) { return s.value_or(fnd::Rel()); });
  }
  // All three parts are tested because em is not resolved yet: an inset of 0% + 0pt + 0.5em still
  // needs padding.
  auto nonzero = [](const fnd::Rel& r) {
    return !r.rel.is_zero() || !r.abs.abs.is_zero() || !r.abs.em.is_zero();
  };
  // With four zero sides the body goes without a padding element around it.
  if (nonzero(sides.left) || nonzero(sides.top) || nonzero(sides.right) || nonzero(sides.bottom)) {
    lay::PadElem pad;
    pad.left.set(sides.left);
    pad.top.set(sides.top);
    pad.right.set(sides.right);
    pad.bottom.set(sides.bottom);
    // The padding is the cell's: an error of it points at the cell's body.
    lanyx_syntax::Span span = body.span();
    pad.body = std::move(body);
    body = std::move(pad).pack().spanned(span);
  }
  // Set as a style around the padding, so it reaches the body within. An automatic alignment sets
  // nothing and leaves the surrounding one in force.
  if (align.is_custom()) {
    fnd::Styles set;
    fnd::styles::set(set, lay::AlignElem::elem(), uint8_t(lay::AlignElem::Field::alignment),
                     align.custom_value());
    body = fnd::content::styled_with_map(std::move(body), std::move(set));
  }
  return body;
}

namespace {

// Checks the kind before the payload is read, so a rule registered for the wrong element stops at
// once.
template <class E>
const E& payload(const Content& c) {
  if (!c.is<E>()) lanyx_utils::panic("a grid rule was handed another element");
  return c.payload<E>();
}

}  // namespace

RuleResult grid_cell_rule(const Content& elem, Engine&, const StyleChain& styles) {
  const auto& cell = payload<lay::GridCell>(elem);
  return show_cell(cell.body, cell.get_inset(styles), cell.get_align(styles));
}

RuleResult table_cell_rule(const Content& elem, Engine&, const StyleChain& styles) {
  const auto& cell = payload<TableCell>(elem);
  return show_cell(cell.body, cell.get_inset(styles), cell.get_align(styles));
}

RuleResult grid_rule(const Content& elem, Engine&, const StyleChain&) {
  // Called for its check alone, before the unconditional dereference of `from_ref` below.
  payload<lay::GridElem>(elem);
  // Nothing is laid out yet: the rule wraps the element with `layout_grid` as a callback, which
  // runs when the block is laid out.
  auto cb = lay::BlockMultiCallback::of<lay::GridElem, &layout_grid>(
      *fnd::Packed<lay::GridElem>::from_ref(elem));
  return rules::multi_wrapper(cb.captured, cb.f);
}

RuleResult table_rule(const Content& elem, Engine&, const StyleChain&) {
  payload<TableElem>(elem);
  auto cb = lay::BlockMultiCallback::of<TableElem, &layout_table>(
      *fnd::Packed<TableElem>::from_ref(elem));
  return rules::multi_wrapper(cb.captured, cb.f);
}

RuleResult title_rule(const Content& elem, Engine&, const StyleChain& styles) {
  const auto& title = payload<lanyx_library::model::TitleElem>(elem);
  auto body = title.resolve_body(styles);
  // The error of resolving the body carries no position, so it is placed at the title.
  if (!body) return diag::fail(diag::at(elem.span(), body.error()));
  return lay::BlockElem::packed(std::move(*body));
}

}  // namespace lanyx_layout::grid

namespace lanyx_layout::rules {

void register_grids(NativeRuleMap& map) {
  using lanyx_library::foundations::Target;
  namespace lay = lanyx_library::layout;
  namespace model = lanyx_library::model;
  // Each entry ties an element's type to the rule that checks for that same type, so the two must
  // be changed together.
  map.add(Target::Paged, lay::GridElem::VTABLE, &grid::grid_rule);
  map.add(Target::Paged, model::TableElem::VTABLE, &grid::table_rule);
  map.add(Target::Paged, lay::GridCell::VTABLE, &grid::grid_cell_rule);
  map.add(Target::Paged, model::TableCell::VTABLE, &grid::table_cell_rule);
  map.add(Target::Paged, model::TitleElem::VTABLE, &grid::title_rule);
}

}  // namespace lanyx_layout::rules
