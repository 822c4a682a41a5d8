// The resolution: the finished groups become the writer's structure tree,
// with text attributes, languages, bounding boxes, loose content wrapped
// where its parent may not hold it, and the checks of PDF/UA.

#include <algorithm>
#include <cmath>

#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/math/equation.hpp"
#include "lanyx_library/visualize/image_elem.hpp"
#include "lanyx_utils/panic.hpp"
#include "tags.hpp"

namespace lanyx_pdf::tags {

using lanyx_library::diag::DiagSpan;
using K = w::TagKind;

namespace {

// Sorts tag kinds by where they may stand: 0 for grouping kinds, 1 for blocks, 2 for the parts of
// a table, 3 for the rest, which count as inline. Accumulator acts on two of these values. A
// parent of category 0 gets its loose content wrapped, and a child of category 3 below such a
// parent is given block placement. A kind added to the writer falls into category 3 until it is
// listed here.
int category(K k) {
  switch (k) {
    case K::Part:
    case K::Art:
    case K::Section:
    case K::Div:
    case K::BlockQuote:
    case K::Caption:
    case K::TOC:
    case K::TOCI:
    case K::Index:
    case K::NonStruct:
    case K::Terms:
      return 0;
    case K::P:
    case K::Hn:
    case K::L:
    case K::LI:
    case K::Lbl:
    case K::LBody:
    case K::Table:
    case K::Title:
      return 1;
    case K::TR:
    case K::TH:
    case K::TD:
    case K::THead:
    case K::TBody:
    case K::TFoot:
      return 2;
    default:
      return 3;
  }
}

// Each attribute kind at most once: a later one replaces the earlier.
void set_attr(w::Tag& t, w::TagAttr a) {
  for (auto& e : t.attrs) {
    if (e.owner == a.owner && e.key == a.key) {
      e = std::move(a);
      return;
    }
  }
  t.attrs.push_back(std::move(a));
}

w::TagAttr block_placement() { return w::attr_name("Layout", "Placement", "Block"); }

bool is_leaf(const w::TagNode& n) { return !w::group_of(n); }

// Collects the children of one structure element in reading order. The caller sets `cat` to the
// parent's category before the first push and calls flush() after the last, or trailing loose
// content stays in `grouping_span` and is missing from `nodes`.
struct Accumulator {
  std::vector<w::TagNode> nodes;
  std::optional<std::vector<w::TagNode>> grouping_span;
  // Category of the parent being filled. The default 0 also serves the document root, which has no
  // tag of its own but is treated as a grouping element.
  int cat = 0;

  // Grouping elements may not hold marked content or inline elements
  // directly: loose content is wrapped in a block span, inline elements
  // become blocks.
  void push(w::TagNode n) {
    // Parents outside category 0 take their children as they come, so `grouping_span` is never
    // filled for them and flush() does nothing.
    if (cat != 0) {
      nodes.push_back(std::move(n));
      return;
    }
    // Neighbouring leaves share one span. Pushing leaf, leaf, P, leaf gives Span[leaf, leaf], P,
    // Span[leaf].
    if (is_leaf(n)) {
      if (!grouping_span) grouping_span.emplace();
      grouping_span->push_back(std::move(n));
      return;
    }
    // The pending span has to be stored before this group, otherwise content that was drawn
    // earlier would be read after it.
    flush();
    w::TagGroup& g = *w::group_of(n);
    // Goes through set_attr because formulas, images and code blocks may already carry a
    // Placement, which must not appear twice.
    if (category(g.tag.kind) == 3) set_attr(g.tag, block_placement());
    nodes.push_back(std::move(n));
  }
  void flush() {
    if (!grouping_span) return;
    w::TagGroup span;
    span.tag.kind = K::Span;
    // The span stands for no source element. Its detached location makes validate_children report
    // the parent's position instead.
    span.tag.location = Span::detached().raw();
    span.tag.attrs.push_back(block_placement());
    span.children = std::move(*grouping_span);
    grouping_span.reset();
    nodes.emplace_back(std::move(span));
  }
};

// Walks the groups depth first and builds the writer's nodes bottom up. Three things travel with
// the recursion: the accumulator of the nearest tagged ancestor, the slot that gathers the
// surrounding language, and the bounding box of the nearest group that keeps one. resolve()
// initialises the first three members by position, so their order matters.
struct Resolver {
  Tags& t;
  bool pdf_ua = false;
  // The names of the standards checked, as messages start with them.
  std::string validators;
  // The level of the last heading resolved, 0 before the first.
  uint16_t last_heading = 0;
  // True while below an element with alternative text. resolve_group saves it before its children
  // and restores it afterwards, so siblings are not affected.
  bool in_alt = false;

  // Headings may go down any number of levels but up only by one.
  void check_heading(const w::Tag& tag, Span span) {
    if (!pdf_ua) return;
    uint16_t u = tag.level, last = last_heading;
    // Stored before the check, so one jump is reported once: levels 2, 4, 4 give a single error,
    // at the first 4.
    last_heading = u;
    // A first heading of level 2 fails as 2 > 0 + 1, and the zero in `last` then selects the
    // message about the first heading.
    if (u <= last + 1) return;
    if (last == 0) {
      t.errors.push_back(
          SourceDiagnostic::error(DiagSpan(span), "PDF/UA-1 error: the first heading must be of level 1"));
      return;
    }
    auto d = SourceDiagnostic::error(DiagSpan(span), "PDF/UA-1 error: skipped from heading level " +
                                                         std::to_string(last) + " to " + std::to_string(u));
    d.hint("heading levels must be consecutive");
    t.errors.push_back(std::move(d));
  }

  // Lists, tables and outlines may hold only their own parts.
  void validate_children(K parent_kind, Span parent_span, const std::vector<w::TagNode>& children) {
    std::vector<K> allowed;
    switch (parent_kind) {
      case K::TOC:
        allowed = {K::TOC, K::TOCI};
        break;
      case K::TOCI:
        allowed = {K::TOC, K::P, K::Lbl, K::Reference, K::NonStruct};
        break;
      case K::L:
        allowed = {K::L, K::LI, K::Caption};
        break;
      case K::LI:
        allowed = {K::Lbl, K::LBody};
        break;
      case K::Table:
        allowed = {K::TR, K::THead, K::TBody, K::TFoot, K::Caption};
        break;
      case K::TR:
        allowed = {K::TH, K::TD};
        break;
      case K::THead:
      case K::TBody:
      case K::TFoot:
        allowed = {K::TR};
        break;
      default:
        return;
    }
    std::string parent = w::tag_kind_display(parent_kind);
    auto invalid = [&](Span at, std::string first_hint) {
      auto d = SourceDiagnostic::error(DiagSpan(at), validators + " error: invalid " + parent + " structure");
      d.hint(std::move(first_hint));
      return d;
    };
    bool marked = false;
    bool counts_captions = parent_kind == K::L || parent_kind == K::Table;
    std::vector<Span> captions;
    for (const auto& node : children) {
      const w::TagGroup* child = w::group_of(node);
      if (!child) {
        // Reported once per parent, however many leaves there are. TOC and TOCI are grouping
        // kinds, so their loose content arrives here already wrapped and is reported as a Span
        // child instead.
        marked = true;
        continue;
      }
      K k = child->tag.kind;
      Span span = Span::from_raw(child->tag.location);
      // Captions of lists and tables are set aside, since a single one is valid and only their
      // number can be wrong.
      if (k == K::Caption && counts_captions) {
        captions.push_back(span);
        continue;
      }
      if (std::find(allowed.begin(), allowed.end(), k) != allowed.end()) continue;
      auto d = invalid(span.is_detached() ? parent_span : span, parent + " may not contain " + w::tag_kind_display(k));
      d.hint("this is probably caused by a show rule");
      t.errors.push_back(std::move(d));
    }
    if (marked) {
      auto d = invalid(parent_span, parent + " may not contain marked content directly");
      d.hint("this is probably caused by a show rule");
      t.errors.push_back(std::move(d));
    }
    if (captions.size() > 1) {
      // With a source position for every caption, each gets its own error. If even one is
      // detached, a single error at the parent replaces them all.
      bool all_attached = std::none_of(captions.begin(), captions.end(), [](const auto& c) { return c.is_detached(); });
      if (!all_attached) captions = {parent_span};
      for (const auto& at : captions) {
        auto d = invalid(at, parent + " may not contain multiple caption (Caption) tags");
        d.hint("avoid manually calling `figure.caption`");
        t.errors.push_back(std::move(d));
      }
    }
  }

  // Returns the tag of a group, or nothing when the group forms no element and its children belong
  // to the nearest tagged ancestor. For cells and Standard groups the stored tag is moved out, so
  // each group may be resolved only once.
  std::optional<w::Tag> build_group_tag(uint32_t id) {
    static const fnd::StyleChain kEmpty;
    Group& g = t.groups[id];
    auto of = [](K k) {
      w::Tag tag;
      tag.kind = k;
      return std::optional<w::Tag>(std::move(tag));
    };
    switch (g.kind) {
      case GroupKind::Root:
        lanyx_utils::panic("the root group is never resolved as a child");
      case GroupKind::Artifact:
      case GroupKind::LogicalParent:
      case GroupKind::LogicalChild:
      case GroupKind::TextAttr:
      case GroupKind::Transparent:
        return std::nullopt;
      case GroupKind::Outline:
        return of(K::TOC);
      case GroupKind::OutlineEntry:
        return of(K::TOCI);
      case GroupKind::Table:
        return table_tag(t.ctx.tables[g.ctx]);
      case GroupKind::TableCell:
      case GroupKind::Standard:
        return t.groups.tags.take(g.tag);
      case GroupKind::Grid:
      case GroupKind::GridCell:
        return of(K::Div);
      case GroupKind::List: {
        auto tag = of(K::L);
        tag->attrs.push_back(w::attr_name("List", "ListNumbering", t.ctx.lists[g.ctx].numbering));
        return tag;
      }
      case GroupKind::ListItemLabel:
      case GroupKind::TermsItemLabel:
        return of(K::Lbl);
      case GroupKind::ListItemBody:
      case GroupKind::TermsItemBody:
        return of(K::LBody);
      case GroupKind::BibEntry:
        return of(K::BibEntry);
      case GroupKind::FigureWrapper:
        // A wrapper is needed only to hold a figure together with its captions. Without captions
        // the figure goes straight to the surrounding element.
        if (t.ctx.figures[g.ctx].captions.empty()) return std::nullopt;
        return of(K::Div);
      case GroupKind::Figure:
        return figure_tag(t.ctx.figures[g.ctx]);
      case GroupKind::FigureCaption:
        return of(K::Caption);
      case GroupKind::Image: {
        auto tag = of(K::Figure);
        // The empty style chain means that no styles from the surroundings take part in the
        // lookup.
        if (auto alt = g.elem.payload<lanyx_library::visualize::ImageElem>().get_alt(kEmpty))
          tag->alt = std::string(alt->view());
        tag->attrs.push_back(block_placement());
        return tag;
      }
      case GroupKind::Formula: {
        const auto& eq = g.elem.payload<lanyx_library::math::EquationElem>();
        auto tag = of(K::Formula);
        if (auto alt = eq.get_alt(kEmpty)) tag->alt = std::string(alt->view());
        if (eq.get_block(kEmpty)) tag->attrs.push_back(block_placement());
        return tag;
      }
      case GroupKind::Link:
        return of(K::Link);
      case GroupKind::CodeBlock: {
        auto tag = of(K::Code);
        tag->attrs.push_back(block_placement());
        return tag;
      }
      case GroupKind::CodeBlockLine:
      case GroupKind::Par:
        return of(K::P);
    }
    return std::nullopt;
  }

  // FigureCaption is included although resolve_group writes no box for captions: its extent still
  // has to reach the group around it.
  static bool has_bbox_slot(GroupKind k) {
    return k == GroupKind::Table || k == GroupKind::Figure || k == GroupKind::FigureCaption || k == GroupKind::Image ||
           k == GroupKind::Formula;
  }

  // Joins a nested group's extent into its parent's slot.
  static void merge_bbox(BBoxCtx* into, const BBoxCtx& own) {
    if (!into || into->multi_page) return;
    if (own.multi_page) {
      into->multi_page = true;
      into->rect.reset();
      return;
    }
    if (!own.rect) return;
    if (!into->rect) {
      into->rect = own.rect;
      return;
    }
    if (into->rect->page != own.rect->page) {
      into->multi_page = true;
      into->rect.reset();
      return;
    }
    auto& r = *into->rect;
    const auto& o = *own.rect;
    // std::min and std::max give a result that depends on argument order when a value is not a
    // number, so such a box stops the export instead of being merged.
    for (double v : {r.x1, r.y1, r.x2, r.y2, o.x1, o.y1, o.x2, o.y2}) {
      if (std::isnan(v)) lanyx_utils::panic("float is NaN");
    }
    // With y pointing downwards, x1 and y1 are the smaller corner. Merging (5, 30, 40, 90) into
    // (10, 20, 50, 60) gives (5, 20, 50, 90).
    r.x1 = std::min(r.x1, o.x1);
    r.y1 = std::min(r.y1, o.y1);
    r.x2 = std::max(r.x2, o.x2);
    r.y2 = std::max(r.y2, o.y2);
  }

  // Runs without attributes are pushed as bare leaves. Others are nested from the inside out: an
  // underlined, strong and emphasised run becomes Em[Strong[Span[ids]]], and one that is only
  // strong becomes Strong[ids].
  void resolve_text(Accumulator& acc, const TextRun& run) {
    const ResolvedTextAttrs& a = run.attrs;
    if (!a.any()) {
      for (const auto& id : run.ids) acc.push(id);
      return;
    }
    std::vector<w::TagNode> ids(run.ids.begin(), run.ids.end());
    std::optional<w::TagGroup> node;
    auto wrap = [&](K k) {
      w::TagGroup g;
      g.tag.kind = k;
      g.tag.location = Span::detached().raw();
      // The first call takes the marked content, each later one takes the node made so far as its
      // only child.
      if (node)
        g.children.emplace_back(std::move(*node));
      else
        g.children = ids;
      node = std::move(g);
    };
    if (a.decoration || a.script || a.highlight) {
      wrap(K::Span);
      // This reference is valid only until the next wrap(), which moves the node away, so all span
      // attributes are set before Strong and Em are added.
      w::Tag& tag = node->tag;
      if (a.script) {
        tag.attrs.push_back(w::attr_number("Layout", "LineHeight", a.script->first));
        tag.attrs.push_back(w::attr_number("Layout", "BaselineShift", a.script->second));
      }
      if (a.highlight_color)
        tag.attrs.push_back(w::attr_raw("Layout", "BackgroundColor", rgb_syntax(*a.highlight_color)));
      if (a.decoration) {
        const char* type = a.decoration->kind == DecoKind::Underline  ? "Underline"
                           : a.decoration->kind == DecoKind::Overline ? "Overline"
                                                                      : "LineThrough";
        tag.attrs.push_back(w::attr_name("Layout", "TextDecorationType", type));
        if (a.decoration->color)
          tag.attrs.push_back(w::attr_raw("Layout", "TextDecorationColor", rgb_syntax(*a.decoration->color)));
        if (a.decoration->thickness)
          tag.attrs.push_back(w::attr_number("Layout", "TextDecorationThickness", *a.decoration->thickness));
      }
    }
    if (a.strong) wrap(K::Strong);
    if (a.emph) wrap(K::Em);
    acc.push(std::move(*node));
  }

  void resolve_node(std::optional<Locale>& lang, BBoxCtx* bbox, Accumulator& acc, const GroupChild& c) {
    switch (c.kind) {
      case GroupChild::Kind::Leaf:
        acc.push(c.leaf);
        break;
      case GroupChild::Kind::Annotation: {
        // An annotation's cell is reserved before the annotation exists and must be filled by the
        // time of resolution. An empty one stops the export.
        if (c.id >= t.annotation_cells.size() || !t.annotation_cells[c.id])
          lanyx_utils::panic("expected initialized annotation node");
        acc.push(*t.annotation_cells[c.id]);
        break;
      }
      case GroupChild::Kind::Text:
        resolve_text(acc, t.groups.texts[c.id]);
        break;
      case GroupChild::Kind::Group:
        resolve_group(lang, bbox, acc, c.id);
        break;
    }
  }

  // Artifacts add no structure, only their extent.
  void resolve_artifact_node(BBoxCtx* bbox, const GroupChild& c) {
    if (c.kind != GroupChild::Kind::Group) return;
    const Group& g = t.groups[c.id];
    BBoxCtx own;
    bool has_own = g.bbox != kNone;
    if (has_own) own = t.ctx.bboxes[g.bbox];
    for (const auto& child : g.children) resolve_artifact_node(has_own ? &own : bbox, child);
    if (has_own) merge_bbox(bbox, own);
  }

  // Resolves one group into `acc`. Tagged groups collect their children in `mine` and are pushed
  // as one node at the end; untagged ones let their children fall through to `acc`. `lang` and
  // `bbox` belong to the surroundings and are updated on the way out.
  void resolve_group(std::optional<Locale>& lang, BBoxCtx* bbox, Accumulator& acc, uint32_t id) {
    // Built even where alternative text discards it on the next step, because building is what
    // takes a stored tag out of its storage.
    std::optional<w::Tag> tag = build_group_tag(id);
    const Group& g = t.groups[id];
    // Inside alternative text only links keep their own structure.
    if (in_alt && g.kind != GroupKind::Link) tag.reset();
    // Comes after the reset above, so headings hidden by alternative text neither raise errors nor
    // change `last_heading`.
    if (tag && tag->kind == K::Hn) check_heading(*tag, g.span);
    bool own_lang_kind = carries_lang(g.kind);
    std::optional<Locale> own_lang = own_lang_kind ? g.lang : std::nullopt;
    bool has_own = has_bbox_slot(g.kind) && g.bbox != kNone;
    BBoxCtx own_bbox;
    // A copy, because the stored contexts are left unchanged while descendants widen this one.
    if (has_own) own_bbox = t.ctx.bboxes[g.bbox];

    Accumulator mine;
    bool saved_alt = in_alt;
    if (tag) {
      // Closes the parent's loose content before the children are walked. Even a weak group that
      // is dropped below therefore separates the spans before and after it.
      acc.flush();
      mine.cat = category(tag->kind);
      if (tag->alt) in_alt = true;
    }
    Accumulator& target = tag ? mine : acc;
    // A tagged group that carries a language gathers its descendants' languages in its own slot.
    // In all other cases they go to the slot of the surroundings.
    std::optional<Locale>& lslot = tag && own_lang_kind ? own_lang : lang;
    BBoxCtx* bslot = has_own ? &own_bbox : bbox;
    // Resolution reads the groups and never edits them, so the children
    // are walked where they are.
    const std::vector<GroupChild>& children = g.children;
    GroupKind kind = g.kind;
    Span span = g.span;
    bool weak = g.weak;
    // Only a size estimate to avoid regrowth. Grouping parents are left out, as their leaves go
    // into spans rather than into `nodes`.
    if (tag && mine.cat != 0) {
      size_t n = 0;
      for (const auto& c : children) n += c.kind == GroupChild::Kind::Text ? t.groups.texts[c.id].ids.size() : 1;
      mine.nodes.reserve(n);
    }
    for (const auto& c : children) {
      if (kind == GroupKind::Artifact)
        resolve_artifact_node(bslot, c);
      else
        resolve_node(lslot, bslot, target, c);
    }
    in_alt = saved_alt;

    // A group's language goes up unless its surroundings speak another.
    if (own_lang_kind && own_lang) {
      // An empty slot takes the first language that reaches it, and the tag stays without one. If
      // the slot already holds English, a German paragraph keeps the slot as it is and gets its
      // own language attribute.
      if (!lang || *lang == *own_lang) {
        lang = own_lang;
      } else if (tag) {
        tag->lang = own_lang->rfc_3066();
      }
    }
    // Stands before the return for untagged groups, so that a formula inside alternative text, for
    // example, still widens the box of its parent.
    if (has_own) merge_bbox(bbox, own_bbox);
    if (!tag) return;
    mine.flush();
    // Weak groups are continuations from a split and may have received no content. They would
    // otherwise leave empty elements in the tree.
    if (weak && mine.nodes.empty()) return;
    // An image also has the Figure tag and so gets its box here. An extent over several pages
    // cannot be given as one rectangle and is left out.
    if (has_own && (tag->kind == K::Formula || tag->kind == K::Figure || tag->kind == K::Table) && own_bbox.rect &&
        !own_bbox.multi_page)
      tag->bbox = own_bbox.to_writer();
    if (pdf_ua) validate_children(tag->kind, span, mine.nodes);
    // The parent's validate_children reads this location back to place its errors, so it must be
    // set before the node is pushed.
    tag->location = span.raw();
    w::TagGroup node;
    node.tag = std::move(*tag);
    node.children = std::move(mine.nodes);
    acc.push(std::move(node));
  }
};

}  // namespace

// Expects complete_contexts to have run, as rows, cell tags and the border summary of tables come
// from there. The root has no tag, so its children are walked here directly, without an enclosing
// bounding box.
Resolved resolve(Tags& t, bool pdf_ua, std::string validators) {
  Resolver r{t, pdf_ua, std::move(validators)};
  // Starts from the document's language. If there is none, the first language that rises out of
  // the content becomes the result.
  std::optional<Locale> lang = t.groups[0].lang;
  Accumulator acc;
  for (const auto& c : t.groups[0].children) r.resolve_node(lang, nullptr, acc, c);
  acc.flush();
  Resolved out;
  out.tree.children = std::move(acc.nodes);
  out.lang = lang;
  return out;
}

}  // namespace lanyx_pdf::tags
