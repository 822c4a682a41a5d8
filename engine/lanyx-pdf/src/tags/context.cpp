// The contexts of lists, outlines, figures, grids and bounding boxes:
// structures that the markers alone cannot tag.

#include <cmath>

#include "cell_position.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/layout/grid.hpp"
#include "lanyx_library/model/figure.hpp"
#include "lanyx_library/model/outline.hpp"
#include "lanyx_utils/panic.hpp"
#include "tags.hpp"

namespace lanyx_pdf::tags {

namespace model = lanyx_library::model;

// ---- Lists.

namespace {

// The item waiting for its body, or a new item with an empty label.
uint32_t ensure_within_item(ListCtx& l, Groups& groups, uint32_t list) {
  // A pending label means list_push_label has already made the LI and left it in l.item. Clearing
  // the flag gives that item to one body only, so a second body in a row gets an LI of its own.
  if (l.label_pending) {
    l.label_pending = false;
    return l.item;
  }
  uint32_t item = groups.push_tag(list, w::TagKind::LI);
  groups.push_tag(item, w::TagKind::Lbl);
  l.item = item;
  return item;
}

}  // namespace

// Starts an LI for the label and leaves it pending until list_push_body or list_push_bib_entry
// fills it.
void list_push_label(Ctx& ctx, Groups& groups, uint32_t list, uint32_t label) {
  ListCtx& l = ctx.lists.at(groups[list].ctx);
  // Two labels in a row: the earlier item got no body, so it is completed with an empty LBody
  // before the next LI begins.
  if (l.label_pending) groups.push_tag(l.item, w::TagKind::LBody);
  uint32_t item = groups.push_tag(list, w::TagKind::LI);
  // Both directions of the link are kept: parent serves the upward walks such as
  // structural_ancestor, the child list gives the order in the tree.
  groups[label].parent = item;
  groups.push_group(item, label);
  l.item = item;
  l.label_pending = true;
}

void list_push_body(Ctx& ctx, Groups& groups, uint32_t list, uint32_t body) {
  ListCtx& l = ctx.lists.at(groups[list].ctx);
  uint32_t item = ensure_within_item(l, groups, list);
  groups[body].parent = item;
  groups.push_group(item, body);
  // A nested list that ends the item's body stands beside the item.
  auto& children = groups[body].children;
  // Only the last child is looked at, so a list followed by more content stays in the body. A body
  // of text and a list keeps the text, and the outer list then holds the LI followed by the nested
  // list.
  if (!children.empty() && children.back().kind == GroupChild::Kind::Group &&
      groups[children.back().id].kind == GroupKind::List) {
    uint32_t nested = children.back().id;
    groups[body].children.pop_back();
    groups[nested].parent = list;
    groups.push_group(list, nested);
  }
}

// Unlike in list_push_body, the entry is not the body itself, so it is wrapped in a new LBody.
void list_push_bib_entry(Ctx& ctx, Groups& groups, uint32_t list, uint32_t entry) {
  ListCtx& l = ctx.lists.at(groups[list].ctx);
  uint32_t item = ensure_within_item(l, groups, list);
  uint32_t body = groups.push_tag(item, w::TagKind::LBody);
  groups[entry].parent = body;
  groups.push_group(body, entry);
}

// ---- Outlines.

void outline_insert(Ctx& ctx, Groups& groups, uint32_t outline, uint32_t entry) {
  OutlineCtx& o = ctx.outlines[groups[outline].ctx];
  const auto& e = groups[entry].elem.payload<model::OutlineEntry>();
  uint64_t level = e.level.v;
  // Level 1 sits directly in the outline, so level L needs L - 1 nested TOC groups: level 3 gives
  // n = 2. Level 0 counts as level 1, which keeps the unsigned subtraction from wrapping round.
  size_t n = level > 0 ? static_cast<size_t>(level - 1) : 0;
  // Skipped levels are opened one inside the other: going from level 1 straight to level 3 makes
  // two TOC groups, and the entry lands in the inner one.
  while (o.stack.size() < n) {
    uint32_t parent = o.stack.empty() ? outline : o.stack.back();
    o.stack.push_back(groups.push_tag(parent, w::TagKind::TOC));
  }
  // Deeper TOC groups leave the stack but stay in the tree. A later deep entry therefore opens new
  // ones under its own predecessor instead of joining the old ones.
  if (o.stack.size() > n) o.stack.resize(n);
  uint32_t parent = o.stack.empty() ? outline : o.stack.back();
  groups[entry].parent = parent;
  groups.push_group(parent, entry);
}

// ---- Figures.

void complete_figure(Ctx& ctx, Groups& groups, uint32_t figure) {
  static const fnd::StyleChain kEmpty;
  FigureCtx& f = ctx.figures[figure];
  const auto& elem = f.elem.payload<model::FigureElem>();
  // An alternative text settles the matter: the figure is tagged as a whole, whatever its body
  // holds.
  if (elem.get_alt(kEmpty)) {
    f.state = FigureCtx::State::Figure;
  } else {
    uint32_t cur = f.group;
    // Descends through single transparent children. If the body holds a Par, that a TextAttr and
    // that a Table, cur stops at the TextAttr, whose only child is then the table.
    while (groups[cur].children.size() == 1 && groups[cur].children[0].kind == GroupChild::Kind::Group &&
           is_transparent(groups[groups[cur].children[0].id].kind)) {
      cur = groups[cur].children[0].id;
    }
    const auto& cc = groups[cur].children;
    if (cc.size() == 1 && cc[0].kind == GroupChild::Kind::Group) {
      // That single element carries the structure itself.
      f.state = FigureCtx::State::None;
      uint32_t only = cc[0].id;
      // Captions of a table go into the table itself, ahead of what it holds by then, and not to
      // the wrapper, hence the early return.
      if (groups[only].kind == GroupKind::Table) {
        for (uint32_t c : f.captions) groups[c].parent = only;
        groups.prepend_groups(only, f.captions);
        return;
      }
    } else {
      // This looks at the figure's own group again, not at cur. A body without subgroups, even an
      // empty one, becomes a Figure; otherwise the state stays as it was.
      bool any_group = false;
      for (const auto& c : groups[f.group].children) any_group = any_group || c.kind == GroupChild::Kind::Group;
      if (!any_group) f.state = FigureCtx::State::Figure;
    }
  }
  uint32_t wrapper = groups[f.group].parent;
  if (wrapper == kNone) return;
  for (uint32_t c : f.captions) groups[c].parent = wrapper;
  groups.prepend_groups(wrapper, f.captions);
}

// Reads the state that complete_figure settles, so the answer is final only after that has run. No
// tag means that the single element inside carries the structure.
std::optional<w::Tag> figure_tag(const FigureCtx& f) {
  static const fnd::StyleChain kEmpty;
  if (f.state == FigureCtx::State::None) return std::nullopt;
  w::Tag t;
  t.kind = f.state == FigureCtx::State::Figure ? w::TagKind::Figure : w::TagKind::Div;
  if (auto alt = f.elem.payload<model::FigureElem>().get_alt(kEmpty)) t.alt = std::string(alt->view());
  t.attrs.push_back(w::attr_name("Layout", "Placement", "Block"));
  return t;
}

// ---- Grids.

namespace {

// n tracks with gutters between them hold n / 2 + 1 real ones.
uint64_t real_count(size_t tracks, bool gutter) { return gutter ? tracks / 2 + 1 : tracks; }

}  // namespace

// Sizes the matrix before any cell arrives, as place_cell derives the row count from it. Without a
// resolved grid the matrix stays empty and grid_insert files each cell as unplaced.
GridCtx grid_new(uint32_t group, const fnd::Content& grid) {
  GridCtx g;
  g.group = group;
  const auto& cells = grid.payload<lanyx_library::layout::GridElem>().grid;
  if (cells) {
    g.cols = real_count(cells->cols.size(), cells->has_gutter);
    uint64_t rows = real_count(cells->rows.size(), cells->has_gutter);
    // real_count gives 1 for zero tracks with gutters (0 / 2 + 1), so an empty axis is set to 0 by
    // hand.
    if (cells->cols.empty()) g.cols = 0;
    if (cells->rows.empty()) rows = 0;
    g.entries.resize(static_cast<size_t>(g.cols * rows));
  }
  return g;
}

void grid_insert(GridCtx& ctx, const fnd::Content& cell, uint32_t group) {
  CellPosition p = cell_position(cell.payload<lanyx_library::layout::GridCell>());
  if (!place_cell(ctx.entries, ctx.cols, p, group, NoData{})) ctx.unplaced.push_back(group);
}

// Entries are stored row by row, so placed cells come out in reading order whatever order they
// were inserted in. A cell spanning two columns is pushed once, as its second position is not of
// kind Cell. Unplaced cells follow at the end. A second run would add the cells again.
void complete_grid(Ctx& ctx, Groups& groups, uint32_t grid) {
  GridCtx& g = ctx.grids[grid];
  for (const auto& e : g.entries) {
    if (e.kind == GridEntry<NoData>::Kind::Cell) groups.push_group(g.group, e.group);
  }
  groups.push_groups(g.group, g.unplaced);
}

// ---- Bounding boxes.

void BBoxCtx::extend(uint32_t page, const std::array<layout::Point, 4>& corners) {
  // A box names a single page. Once content reaches a second page the box is dropped for good, and
  // later calls change nothing.
  if (multi_page) return;
  if (rect && rect->page != page) {
    multi_page = true;
    rect.reset();
    return;
  }
  if (!rect) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    // The box starts inside out, so the first corner sets all four sides through min and max.
    rect = Rect{page, inf, inf, -inf, -inf};
  }
  for (const auto& c : corners) {
    rect->x1 = std::min(rect->x1, c.x.get());
    rect->y1 = std::min(rect->y1, c.y.get());
    rect->x2 = std::max(rect->x2, c.x.get());
    rect->y2 = std::max(rect->y2, c.y.get());
  }
}

std::optional<w::TagBBox> BBoxCtx::to_writer() const {
  if (!rect) return std::nullopt;
  auto pt = [](double raw) { return static_cast<float>(layout::Abs::of(raw).to_pt()); };
  w::TagBBox b{rect->page, pt(rect->x1), pt(rect->y1), pt(rect->x2), pt(rect->y2)};
  // Checked after the narrowing to float, in the form the writer receives. A box whose sides never
  // left their infinite start values fails here too.
  bool finite = std::isfinite(b.x1) && std::isfinite(b.y1) && std::isfinite(b.x2) && std::isfinite(b.y2);
  if (!finite || b.x1 > b.x2 || b.y1 > b.y2) lanyx_utils::panic("a bounding box is not finite");
  return b;
}

}  // namespace lanyx_pdf::tags
