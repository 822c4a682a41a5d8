// The tag groups: building them from markers, replaying them while drawing,
// and resolving them into the structure tree.

#include "tags.hpp"

#include <algorithm>
#include <functional>

#include "lanyx_library/foundations/context_elem.hpp"
#include "lanyx_library/foundations/standin_elems.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/model/document.hpp"
#include "lanyx_library/model/heading.hpp"
#include "lanyx_library/model/link.hpp"
#include "lanyx_library/model/list.hpp"
#include "lanyx_library/model/par.hpp"
#include "lanyx_library/model/quote.hpp"
#include "lanyx_library/model/table.hpp"
#include "lanyx_library/pdf/pdf.hpp"

namespace lanyx_pdf::tags {

namespace fnd = lanyx_library::foundations;
namespace intro = lanyx_library::introspection;
namespace layout = lanyx_library::layout;
using lanyx_library::diag::DiagSpan;

// Trailing spaces of the language code are dropped before the region is added: "de " with region
// "AT" gives "de-AT", and without a region just "de".
std::string Locale::rfc_3066() const {
  std::string s(lang.as_str());
  while (!s.empty() && s.back() == ' ') s.pop_back();
  if (region) s += "-" + std::string(region->as_str());
  return s;
}

namespace {

// Marks a cell coordinate that isn't known. It is the largest uint64_t, so it must be tested for
// before a span is added: adding 1 would wrap it to 0.
constexpr uint64_t kUnknownCoord = ~uint64_t(0);

// Translates the library's artifact kinds to the writer's; a value outside the listed ones ends up
// as Other.
w::ArtifactType artifact_of(lanyx_library::pdf::ArtifactKind k) {
  using K = lanyx_library::pdf::ArtifactKind;
  switch (k) {
    case K::Header:
      return w::ArtifactType::Header;
    case K::Footer:
      return w::ArtifactType::Footer;
    case K::Watermark:
      return w::ArtifactType::Watermark;
    case K::PageNumber:
      return w::ArtifactType::PageNum;
    case K::LineNumber:
      return w::ArtifactType::LineNum;
    case K::Redaction:
      return w::ArtifactType::Redaction;
    case K::Bates:
      return w::ArtifactType::Bates;
    case K::Page:
      return w::ArtifactType::Page;
    case K::PaginationOther:
      return w::ArtifactType::Pagination;
    case K::Layout:
      return w::ArtifactType::Layout;
    case K::Background:
      return w::ArtifactType::Background;
    case K::Other:
      return w::ArtifactType::Other;
  }
  return w::ArtifactType::Other;
}

// One element whose start marker was seen and whose end marker is still to come. The location is
// what the end marker is matched by.
struct Entry {
  intro::Location loc;
  uint32_t group;  // kNone: the element made no group
};

// Walks the frames and turns start and end markers into groups and events. Group 0 must exist
// before the first marker, because current() falls back to it. A structural problem goes into
// `error` and stops the walk, while content problems such as a missing heading title go into
// tags.errors and let it continue.
struct Builder {
  Tags tags;
  std::vector<Entry> stack;
  bool pdf_ua = false;
  std::optional<SourceDiagnostic> error;

  // The innermost open group. Entries without a group are looked through: with groups 3 and kNone
  // on the stack the result is 3, and with nothing open it is the root, 0.
  uint32_t current() const {
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
      if (it->group != kNone) return it->group;
    }
    return 0;
  }

  // Appends a group and returns its index, which serves as its id. The parent is read from the
  // stack, so this has to run before the element's own entry is pushed. The vector may reallocate
  // here, so references to groups taken earlier must not be used afterwards.
  uint32_t push(GroupKind kind, const fnd::Content& elem) {
    Group g;
    g.kind = kind;
    g.span = elem.span();
    g.parent = current();
    g.elem = elem;
    g.weak = kind == GroupKind::Par;
    tags.groups.push_back(std::move(g));
    return static_cast<uint32_t>(tags.groups.size() - 1);
  }

  // A group whose tag kind is already settled; resolve() later copies this tag into the tree.
  uint32_t standard(const fnd::Content& elem, w::TagKind k) {
    uint32_t id = push(GroupKind::Standard, elem);
    tags.groups[id].tag.kind = k;
    return id;
  }

  // A heading's tag carries its level and its title, the body's text.
  uint32_t heading(const fnd::Content& e) {
    using lanyx_library::model::HeadingElem;
    // The level is resolved against an empty style chain, as no styles are at hand at this point.
    static const fnd::StyleChain kEmpty;
    const HeadingElem& h = e.payload<HeadingElem>();
    uint32_t id = standard(e, w::TagKind::Hn);
    w::Tag& tag = tags.groups[id].tag;
    // Clamped before the cast: 65536 would otherwise become level 0.
    tag.level = static_cast<uint16_t>(std::min<uint64_t>(h.resolve_level(kEmpty), 65535));
    tag.title = fnd::content::plain_text(h.body);
    // The title stays on the tag even when it is empty. The error is only collected, so the build
    // goes on and can gather others.
    if (tag.title->empty() && pdf_ua) {
      // A context expression anywhere in the body explains why no plain text was found, and
      // selects the message with hints over the plain one.
      bool contextual =
          fnd::content::traverse(h.body, [](const fnd::Content& c) {
            return c.is<fnd::ContextElem>() ? std::optional<fnd::Content>(c) : std::nullopt;
          }).has_value();
      if (contextual) {
        auto d = SourceDiagnostic::error(DiagSpan(e.span()),
                                         "PDF/UA-1 error: heading title could not be determined");
        d.hint("this seems to be caused by a context expression within the heading");
        d.hint("consider wrapping the entire heading in a context expression instead");
        tags.errors.push_back(std::move(d));
      } else {
        tags.errors.push_back(
            SourceDiagnostic::error(DiagSpan(e.span()), "PDF/UA-1 error: heading title is empty"));
      }
    }
    return id;
  }

  // The group a starting element opens, or kNone.
  uint32_t start(const fnd::Content& e) {
    using lanyx_library::pdf::MarkerKind;
    if (e.is<lanyx_library::model::HeadingElem>()) return heading(e);
    if (e.is<lanyx_library::model::QuoteElem>()) {
      // A quote that doesn't set `block` itself counts as inline.
      bool block = e.payload<lanyx_library::model::QuoteElem>().block.local().value_or(false);
      return standard(e, block ? w::TagKind::BlockQuote : w::TagKind::Quote);
    }
    if (e.is<lanyx_library::model::TitleElem>()) return standard(e, w::TagKind::Title);
    if (e.is<lanyx_library::model::TableElem>()) {
      uint32_t id = push(GroupKind::Table, e);
      // The index is taken before the context is appended, so that it names the entry added on the
      // next line. The group and its TableCtx then refer to each other.
      tags.groups[id].table = static_cast<uint32_t>(tags.tables.size());
      tags.tables.push_back(TableCtx{id, e, {}});
      return id;
    }
    if (e.is<lanyx_library::model::TableCell>()) {
      // Repeated headers and footers are layout, not content.
      if (e.payload<lanyx_library::model::TableCell>().is_repeated.local().value_or(false)) {
        // As an Artifact group the cell isn't picked up by place_cell(), so it takes no slot in
        // the table's grid, and resolve() gives it no node.
        uint32_t id = push(GroupKind::Artifact, e);
        tags.groups[id].artifact = w::ArtifactType::Pagination;
        return id;
      }
      return push(GroupKind::TableCell, e);
    }
    if (e.is<lanyx_library::model::ParElem>()) return push(GroupKind::Par, e);
    if (e.is<lanyx_library::model::ListElem>() || e.is<lanyx_library::model::EnumElem>() ||
        e.is<lanyx_library::model::TermsElem>()) {
      uint32_t id = push(GroupKind::List, e);
      const char* numbering = e.is<lanyx_library::model::ListElem>()   ? "Circle"
                              : e.is<lanyx_library::model::EnumElem>() ? "Decimal"
                                                                       : "None";
      // Kept on the group for now; resolve() adds it to the list's tag.
      tags.groups[id].numbering = w::attr_name("List", "ListNumbering", numbering);
      return id;
    }
    if (e.is<fnd::EquationElem>()) return push(GroupKind::Formula, e);
    if (e.elem() == fnd::Element(lanyx_library::model::LinkMarker::VTABLE))
      return push(GroupKind::Link, e);
    if (e.is<lanyx_library::pdf::ArtifactElem>()) {
      uint32_t id = push(GroupKind::Artifact, e);
      const auto& kind = e.payload<lanyx_library::pdf::ArtifactElem>().kind.local();
      // An artifact without a kind of its own is written as Other.
      tags.groups[id].artifact = kind ? artifact_of(*kind) : w::ArtifactType::Other;
      return id;
    }
    if (e.is<lanyx_library::pdf::PdfMarkerTag>()) {
      const MarkerKind& k = e.payload<lanyx_library::pdf::PdfMarkerTag>().kind;
      switch (k.tag) {
        case MarkerKind::Tag::Bibliography: {
          uint32_t id = push(GroupKind::List, e);
          tags.groups[id].numbering =
              w::attr_name("List", "ListNumbering", k.flag ? "Decimal" : "None");
          return id;
        }
        case MarkerKind::Tag::BibEntry:
          return push(GroupKind::BibEntry, e);
        case MarkerKind::Tag::ListItemLabel:
          return push(GroupKind::ListItemLabel, e);
        case MarkerKind::Tag::ListItemBody:
          return push(GroupKind::ListItemBody, e);
        case MarkerKind::Tag::TermsItemLabel:
          return push(GroupKind::TermsItemLabel, e);
        case MarkerKind::Tag::TermsItemBody:
          return push(GroupKind::TermsItemBody, e);
        case MarkerKind::Tag::Label:
          return standard(e, w::TagKind::Lbl);
        case MarkerKind::Tag::OutlineBody:
          // No group is made, so whatever lies inside joins the group around it.
          return kNone;
      }
    }
    return kNone;
  }

  // Handles one marker: a start pushes an entry, an end removes the matching one. Either way the
  // group that is current afterwards is appended to the events, which on_marker() replays step by
  // step.
  void marker(const intro::Tag& tag) {
    if (error) return;
    if (tag.kind == intro::Tag::Kind::Start) {
      auto loc = tag.elem.location();
      if (!loc) {
        // Without a location the end marker could not be matched to this element.
        error = SourceDiagnostic::error(DiagSpan(tag.elem.span()),
                                        "internal error: expected elem to have a location");
        return;
      }
      stack.push_back({*loc, start(tag.elem)});
    } else {
      // Searches from the innermost entry outwards. k ends one past the match: with A, B, C open,
      // the end of B gives k = 2, and the entries from index 2 on, here C, are still open inside
      // it. k = 0 means no match, and the stack is left alone.
      size_t k = stack.size();
      while (k > 0 && !(stack[k - 1].loc == tag.location)) --k;
      if (k > 0) {
        // Inner elements that are still open make the structure impossible
        // unless none of them has a group of its own.
        for (size_t i = k; i < stack.size(); ++i) {
          // Overlap matters only if both elements own a group, since then neither could contain
          // the other. If one of them has none, the structure is still a tree.
          if (stack[i].group != kNone && stack[k - 1].group != kNone) {
            auto d = SourceDiagnostic::error(
                DiagSpan(tags.groups[stack[i].group].span),
                "invalid document structure, this element's PDF tag would be split up");
            d.hint("please report this as a bug");
            error = d;
            return;
          }
        }
        // Removes just the entry that ended. Entries above it stay open until their own end
        // markers arrive.
        stack.erase(stack.begin() + static_cast<long>(k - 1));
      }
    }
    // Recorded even when the group didn't change, because the replay moves on by one event per
    // marker.
    tags.events.push_back(current());
  }

  // Visits items in frame order and descends into nested frames at their place, which gives the
  // markers their document order.
  void frame(const layout::Frame& f) {
    for (const auto& [pos, item] : f.items()) {
      if (const auto* g = std::get_if<layout::GroupItem>(&item.v)) {
        frame(g->frame);
      } else if (const auto* t = std::get_if<intro::Tag>(&item.v)) {
        // Markers without this flag leave no event. Drawing has to call on_marker() for the same
        // markers in the same order, or the cursor and the events drift apart.
        if (t->flags.pdf_tagged) marker(*t);
      }
      if (error) return;
    }
  }
};

}  // namespace

// Builds the groups for the whole document. An untagged document gets the root alone. Structural
// errors fail the call with a single diagnostic; those in Tags::errors come back with a successful
// result, so the caller has to look at them separately.
lanyx_base::Result<Tags, Diags> build(const std::vector<const layout::Frame*>& pages, bool tagged,
                                      bool pdf_ua, std::optional<Locale> lang) {
  Builder b;
  b.pdf_ua = pdf_ua;
  Group root;
  root.kind = GroupKind::Root;
  root.lang = lang;
  // The root has to be the first group: current() returns 0 when nothing is open, and resolving
  // starts from group 0.
  b.tags.groups.push_back(std::move(root));
  if (tagged) {
    for (const auto* f : pages) {
      // The stack carries over from page to page, so an element may start on one page and end on a
      // later one. That is why it is checked for leftovers only after the last page.
      b.frame(*f);
      if (b.error) return lanyx_base::fail(Diags{*b.error});
    }
    if (!b.stack.empty()) {
      return lanyx_base::fail(
          Diags{SourceDiagnostic::error(DiagSpan(lanyx_syntax::Span::detached()),
                                        "internal error: tags weren't properly closed")});
    }
  }
  return std::move(b.tags);
}

// The artifact of the innermost traversal, or null. The traversal stack must not be empty. The
// pointer leads into `t` and is good only until that artifact is closed or the stack changes.
const OpenArtifact* open_artifact(const Tags& t) {
  return t.traversal.back().artifact ? &*t.traversal.back().artifact : nullptr;
}

// The marked content tag for an artifact group. A background in PDF 1.7 gets the page box if one
// is given and is downgraded to Other if not; other kinds and versions keep their type and get no
// box.
w::ArtifactTag artifact_tag(const Group& g, w::PdfVersion version,
                            std::optional<std::pair<float, float>> page_box) {
  w::ArtifactTag tag{g.artifact, std::nullopt};
  if (g.artifact == w::ArtifactType::Background && version == w::PdfVersion::Pdf17) {
    // PDF 1.7 wants a box on background artifacts.
    if (page_box)
      tag.bbox = page_box;
    else
      tag.type = w::ArtifactType::Other;
  }
  return tag;
}

namespace {

// Where a closed table cell goes: into its table's context, when the
// nearest structural ancestor is that table.
bool place_cell(Tags& t, uint32_t id) {
  using lanyx_library::model::TableCell;
  Group& g = t.groups[id];
  // Paragraphs between the cell and its table are stepped over, so Table > Par > TableCell still
  // places the cell. Any other group in between makes this return false, and the cell is then
  // linked like an ordinary child.
  uint32_t a = g.parent;
  while (a != kNone && t.groups[a].kind == GroupKind::Par) a = t.groups[a].parent;
  if (a == kNone || t.groups[a].kind != GroupKind::Table) return false;
  const TableCell& c = g.elem.payload<TableCell>();
  TableCellEntry e;
  e.group = id;
  // A cell whose position is unknown leaves the table unstructured.
  auto coord = [](const auto& p) -> uint64_t {
    // Only an explicit value counts; an unset or automatic coordinate is unknown.
    return p && p->is_custom() ? p->custom_value().v : kUnknownCoord;
  };
  e.x = coord(c.x.local());
  e.y = coord(c.y.local());
  // An unset or zero span becomes 1, so that a cell covers at least one slot.
  e.colspan = std::max<uint64_t>(1, c.colspan.local() ? c.colspan.local()->v : 1);
  e.rowspan = std::max<uint64_t>(1, c.rowspan.local() ? c.rowspan.local()->v : 1);
  if (const auto& k = c.kind.local(); k && k->is_custom()) e.kind = k->custom_value();
  // The cell now hangs directly under the table, past any paragraph. inherited() climbs this link
  // when it looks for a language.
  g.parent = a;
  t.tables[t.groups[a].table].cells.push_back(e);
  return true;
}

// Attaches a group that has just closed to its parent. Groups are linked as they close, so
// siblings end up in the order of their ends. Table cells go into the table's context and list
// parts into the list's items; the rest, including list parts outside a list, become plain
// children.
void link_group(Tags& t, uint32_t id) {
  Group& g = t.groups[id];
  if (g.parent == kNone) return;
  if (g.kind == GroupKind::TableCell && place_cell(t, id)) return;
  Group& p = t.groups[g.parent];
  bool item = g.kind == GroupKind::ListItemLabel || g.kind == GroupKind::ListItemBody ||
              g.kind == GroupKind::TermsItemLabel || g.kind == GroupKind::TermsItemBody ||
              g.kind == GroupKind::BibEntry;
  if (item && p.kind == GroupKind::List) {
    bool label = g.kind == GroupKind::ListItemLabel || g.kind == GroupKind::TermsItemLabel;
    // The flag tells labels from bodies when the list is put together. A BibEntry counts as no
    // label.
    p.items.emplace_back(id, label);
    return;
  }
  p.children.push_back({Child::Kind::Group, id, {}});
}

}  // namespace

// Replays one event while drawing. The same group before and after means nothing opened or closed;
// a next group whose parent is the previous one means it opened; anything else means the previous
// one closed. For events 0, 3, 3, 0 the steps are: open 3, nothing, close 3. Two entries are read
// per call, so the events must hold one more entry than there are markers.
void on_marker(Tags& t, w::Surface& surface) {
  uint32_t prev = t.events[t.event_cursor];
  t.event_cursor += 1;
  uint32_t next = t.events[t.event_cursor];
  if (next == prev) return;
  if (t.groups[next].parent == prev) {
    Group& g = t.groups[next];
    // Only the outermost artifact starts marked content; one opened inside it is covered already.
    if (g.kind == GroupKind::Artifact && !t.traversal.back().artifact) {
      w::ArtifactTag tag{g.artifact, std::nullopt};
      t.traversal.back().artifact = OpenArtifact{next, tag};
      surface.start_marked(tag);
    }
    return;
  }
  // The group id is compared so that closing an artifact nested in the open one doesn't end the
  // outer marked content.
  if (auto& a = t.traversal.back().artifact; a && a->group == prev) {
    surface.end_marked();
    a.reset();
  }
  link_group(t, prev);
}

namespace {

// Turns groups into writer tags by recursion from the root. Findings are appended to Tags::errors
// and don't stop it. `last_heading` is carried through the recursion, so groups have to be
// resolved once and in document order, or the heading check compares the wrong levels.
struct Resolver {
  Tags& t;
  bool pdf_ua = false;
  // The names of the standards checked, as messages start with them.
  std::string validators;
  // The level of the last heading resolved, 0 before the first.
  uint16_t last_heading = 0;

  // Headings may go down any number of levels but up only by one.
  void check_heading(const w::Tag& tag, lanyx_syntax::Span span) {
    if (!pdf_ua) return;
    uint16_t u = tag.level, last = last_heading;
    // Updated before the check, so that one jump is reported once: levels 1, 4, 4 give a single
    // error, for the first 4.
    last_heading = u;
    // With no heading before, `last` is 0 and level 1 passes while level 2 fails; after level 2,
    // level 3 passes and level 4 fails.
    if (u <= last + 1) return;
    if (last == 0) {
      t.errors.push_back(SourceDiagnostic::error(
          DiagSpan(span), "PDF/UA-1 error: the first heading must be of level 1"));
      return;
    }
    auto d = SourceDiagnostic::error(DiagSpan(span), "PDF/UA-1 error: skipped from heading level " +
                                                         std::to_string(last) + " to " +
                                                         std::to_string(u));
    d.hint("heading levels must be consecutive");
    t.errors.push_back(std::move(d));
  }

  // Lists, tables and outlines may hold only their own parts.
  void validate(const w::TagGroup& g) {
    if (!pdf_ua) return;
    using K = w::TagKind;
    // Only direct children are compared with this list. Kinds not named in the switch accept
    // anything.
    std::vector<K> allowed;
    switch (g.tag.kind) {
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
    auto parent_span = lanyx_syntax::Span::from_raw(g.tag.location);
    std::string parent = w::tag_kind_display(g.tag.kind);
    auto invalid = [&](lanyx_syntax::Span at, std::string first_hint) {
      auto d = SourceDiagnostic::error(DiagSpan(at),
                                       validators + " error: invalid " + parent + " structure");
      d.hint(std::move(first_hint));
      return d;
    };
    bool marked = false;
    std::vector<lanyx_syntax::Span> captions;
    for (const auto& node : g.children) {
      const auto* child = std::get_if<w::TagGroup>(&node);
      if (!child) {
        // A child that isn't a tag group is content placed directly in the structure. It is
        // reported once per group after the loop, however many there are.
        marked = true;
        continue;
      }
      K k = child->tag.kind;
      auto span = lanyx_syntax::Span::from_raw(child->tag.location);
      // Captions are gathered first because a single one is fine here; their number is judged
      // after the loop. In other checked kinds a caption is an ordinary misplaced child.
      if (k == K::Caption && (g.tag.kind == K::L || g.tag.kind == K::Table)) {
        captions.push_back(span);
        continue;
      }
      if (std::find(allowed.begin(), allowed.end(), k) != allowed.end()) continue;
      // Points at the child, or at the parent if the child has no source position.
      auto d = invalid(span.is_detached() ? parent_span : span,
                       parent + " may not contain " + w::tag_kind_display(k));
      d.hint("this is probably caused by a show rule");
      t.errors.push_back(std::move(d));
    }
    if (marked) {
      auto d = invalid(parent_span, parent + " may not contain marked content directly");
      d.hint("this is probably caused by a show rule");
      t.errors.push_back(std::move(d));
    }
    if (captions.size() > 1) {
      bool all_attached = std::none_of(captions.begin(), captions.end(),
                                       [](const auto& c) { return c.is_detached(); });
      // With a source position for every caption, each gets its own error. If even one is
      // detached, a single error at the parent replaces them all.
      if (!all_attached) captions = {parent_span};
      for (const auto& at : captions) {
        auto d = invalid(at, parent + " may not contain multiple caption (Caption) tags");
        d.hint("avoid manually calling `figure.caption`");
        t.errors.push_back(std::move(d));
      }
    }
  }

  // The nodes for a group's plain children, in order. A child group may contribute nothing, for
  // example an artifact or an empty paragraph, so the result can be shorter than the list of
  // children.
  std::vector<w::TagNode> children(const Group& g) {
    std::vector<w::TagNode> out;
    for (const Child& c : g.children) {
      switch (c.kind) {
        case Child::Kind::Leaf:
          out.emplace_back(c.leaf);
          break;
        case Child::Kind::Annotation:
          // An annotation whose cell is missing or still unset is left out.
          if (c.id < t.annotation_cells.size() && t.annotation_cells[c.id])
            out.emplace_back(*t.annotation_cells[c.id]);
          break;
        case Child::Kind::Group:
          for (auto& n : resolve(c.id)) out.push_back(std::move(n));
          break;
      }
    }
    return out;
  }

  // The language in force above a group: its nearest ancestor's.
  std::optional<Locale> inherited(uint32_t id) const {
    // Starts at the parent, so the group's own language is not considered. The root is part of the
    // walk, which makes the document's language the last resort.
    for (uint32_t p = t.groups[id].parent; p != kNone; p = t.groups[p].parent) {
      if (t.groups[p].lang) return t.groups[p].lang;
    }
    return std::nullopt;
  }

  // Builds the tag for a group and, through children(), everything below it. `check` is false for
  // lists and tables, whose items and rows are added by the caller and would be missing if
  // validated here.
  w::TagGroup make(uint32_t id, w::TagKind kind, bool check = true) {
    w::TagGroup tg;
    tg.tag.kind = kind;
    tg.tag.location = t.groups[id].span.raw();
    // A group in another language than its surroundings says so.
    if (const auto& lang = t.groups[id].lang; lang && !(lang == inherited(id)))
      tg.tag.lang = lang->rfc_3066();
    tg.children = children(t.groups[id]);
    if (check) validate(tg);
    return tg;
  }

  // The cells of a table as rows of header and data cells, with header
  // references and spans; a table with a hole or an overlap keeps its
  // cells in reading order without rows.
  void arrange(uint32_t table_id, w::TagGroup& table) {
    using Kind = lanyx_library::pdf::TableCellKind::Kind;
    using lanyx_library::pdf::TableHeaderScope;
    // These references stay valid while nested tables are resolved below, since resolving adds
    // neither groups nor tables.
    TableCtx& ctx = t.tables[table_id];
    auto& cells = ctx.cells;
    // Orders cells by row, then column; cells that compare equal keep their reading order. Unknown
    // coordinates sort last.
    std::stable_sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) {
      return a.y != b.y ? a.y < b.y : a.x < b.x;
    });
    uint64_t cols = 0, rows = 0;
    bool complete = !cells.empty();
    for (const auto& c : cells) {
      // Tested before the sums below, where an unknown x with a colspan of 1 would wrap to 0.
      if (c.x == kUnknownCoord || c.y == kUnknownCoord) complete = false;
      if (!complete) break;
      // The grid's size is the furthest edge reached: a cell at x = 1 with colspan 2 makes at
      // least 3 columns.
      cols = std::max(cols, c.x + c.colspan);
      rows = std::max(rows, c.y + c.rowspan);
    }
    std::vector<int64_t> owner;
    // The grid takes one entry per slot. Beyond 2^24 slots the table is treated as incomplete
    // rather than allocated.
    if (complete && cols * rows <= (uint64_t(1) << 24)) {
      // Maps slot (x, y), stored at y * cols + x, to the index of the cell covering it; -1 is an
      // empty slot. A spanning cell fills several slots.
      owner.assign(cols * rows, -1);
      for (size_t i = 0; i < cells.size() && complete; ++i) {
        const auto& c = cells[i];
        for (uint64_t y = c.y; y < c.y + c.rowspan && complete; ++y) {
          for (uint64_t x = c.x; x < c.x + c.colspan; ++x) {
            int64_t& o = owner[y * cols + x];
            // A slot claimed twice is an overlap.
            if (o != -1) {
              complete = false;
              break;
            }
            o = static_cast<int64_t>(i);
          }
        }
      }
      // A slot still at -1 is a hole.
      for (int64_t o : owner) complete = complete && o != -1;
    } else {
      complete = false;
    }
    auto append_cell = [&](std::vector<w::TagNode>& into, const TableCellEntry& c) {
      for (auto& n : resolve(c.group)) into.push_back(std::move(n));
    };
    if (!complete) {
      // The cells become direct children of the table and, as their tags were not filled in, are
      // written as TD. Under PDF/UA the table's validation then reports them, since a Table may
      // not hold TD.
      for (const auto& c : cells) append_cell(table.children, c);
      return;
    }
    auto id_of = [&](const TableCellEntry& c) {
      // The first table's cell at x = 2, y = 1 gets "1x2y1". The table number keeps ids of
      // different tables apart.
      return std::to_string(table_id + 1) + "x" + std::to_string(c.x) + "y" + std::to_string(c.y);
    };
    auto is_header = [](const TableCellEntry& c, TableHeaderScope along) {
      return c.kind.kind == Kind::Header &&
             (c.kind.scope == TableHeaderScope::Both || c.kind.scope == along);
    };
    std::vector<std::vector<std::string>> refs(cells.size());
    // One pass along every column (outer = x) or every row (outer = y):
    // header cells open references that the cells after them collect.
    auto pass = [&](bool columns) {
      uint64_t outer_n = columns ? cols : rows, inner_n = columns ? rows : cols;
      TableHeaderScope along = columns ? TableHeaderScope::Column : TableHeaderScope::Row;
      for (uint64_t o = 0; o < outer_n; ++o) {
        // The headers open along this column or row, outermost first, as a level with the ids at
        // that level. It starts empty for each line.
        std::vector<std::pair<uint32_t, std::vector<std::string>>> stack;
        int64_t last = -1;
        bool last_header = false;
        for (uint64_t i = 0; i < inner_n; ++i) {
          int64_t k = columns ? owner[i * cols + o] : owner[o * cols + i];
          // A cell that spans several slots along the line is handled once.
          if (k == last) continue;
          last = k;
          const auto& c = cells[static_cast<size_t>(k)];
          if (is_header(c, along)) {
            // Headers of a deeper level end where a higher one begins: a level 1 header drops an
            // open level 2 entry.
            uint32_t level = c.kind.level;
            while (!stack.empty() && stack.back().first > level) stack.pop_back();
            // Header cells next to each other at one level head together.
            if (last_header && !stack.empty() && stack.back().first == level)
              stack.back().second.push_back(id_of(c));
            else
              stack.push_back({level, {id_of(c)}});
            last_header = true;
            continue;
          }
          last_header = false;
          auto& mine = refs[static_cast<size_t>(k)];
          // Nearest header first: below header A of level 1 and header B of level 2, a data cell
          // collects B, then A. A cell spanning several lines meets the same headers again, hence
          // the duplicate test.
          for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
            for (const auto& ref : it->second) {
              if (std::find(mine.begin(), mine.end(), ref) == mine.end()) mine.push_back(ref);
            }
          }
        }
      }
    };
    // Column headers come before row headers in a cell's references.
    pass(true);
    pass(false);
    for (size_t i = 0; i < cells.size(); ++i) {
      const auto& c = cells[i];
      w::Tag& tag = t.groups[c.group].tag;
      // The tag is rebuilt from scratch on the cell's group. resolve() reads it from there, so
      // this loop has to finish before any cell is appended below.
      tag = w::Tag{};
      if (c.kind.kind == Kind::Header) {
        tag.kind = w::TagKind::TH;
        const char* scope = c.kind.scope == TableHeaderScope::Both     ? "Both"
                            : c.kind.scope == TableHeaderScope::Column ? "Column"
                                                                       : "Row";
        tag.attrs.push_back(w::attr_name("Table", "Scope", scope));
        tag.id = id_of(c);
      } else {
        tag.kind = w::TagKind::TD;
      }
      if (!refs[i].empty()) {
        // Written as an array of strings, for example "[(1x0y0) (1x0y1)]".
        std::string list = "[";
        for (const auto& r : refs[i]) {
          if (list.size() > 1) list += " ";
          list += "(" + r + ")";
        }
        tag.attrs.push_back(w::attr_raw("Table", "Headers", list + "]"));
      }
      if (c.rowspan != 1)
        tag.attrs.push_back(w::attr_number("Table", "RowSpan", static_cast<double>(c.rowspan)));
      if (c.colspan != 1)
        tag.attrs.push_back(w::attr_number("Table", "ColSpan", static_cast<double>(c.colspan)));
    }
    // Rows by the kind of their first cell; header, body and footer rows
    // are grouped only when the table has both kinds.
    std::vector<Kind> row_kind(rows);
    bool special = false, data = false;
    for (uint64_t y = 0; y < rows; ++y) {
      // The owner of the first slot may be a cell that began in a row above; its kind then decides
      // this row too.
      row_kind[y] = cells[static_cast<size_t>(owner[y * cols])].kind.kind;
      (row_kind[y] == Kind::Data ? data : special) = true;
    }
    bool grouped = special && data;
    std::optional<w::TagGroup> section;
    Kind opened = Kind::Data;
    // Validates the section before moving it into the table; does nothing when none is open.
    auto close_section = [&] {
      if (!section) return;
      validate(*section);
      table.children.emplace_back(std::move(*section));
      section.reset();
    };
    for (uint64_t y = 0; y < rows; ++y) {
      if (grouped && (!section || row_kind[y] != opened)) {
        close_section();
        section = w::TagGroup{};
        // A run of rows of the same kind shares one section: header, data, data, footer give
        // THead, TBody and TFoot. Header rows that don't start the table go into a TBody.
        w::TagKind k = row_kind[y] == Kind::Footer             ? w::TagKind::TFoot
                       : row_kind[y] == Kind::Header && y == 0 ? w::TagKind::THead
                                                               : w::TagKind::TBody;
        section->tag.kind = k;
        opened = row_kind[y];
      }
      w::TagGroup row;
      row.tag.kind = w::TagKind::TR;
      for (uint64_t x = 0; x < cols; ++x) {
        const auto& c = cells[static_cast<size_t>(owner[y * cols + x])];
        // A spanning cell is added once, at its top left slot. A row covered entirely by cells
        // from above is therefore an empty TR.
        if (c.x == x && c.y == y) append_cell(row.children, c);
      }
      validate(row);
      (section ? section->children : table.children).emplace_back(std::move(row));
    }
    // The loop closes a section only when the next one starts, so the last is closed here.
    close_section();
  }

  // The nodes for one group: none for the root, an artifact or an empty paragraph, and exactly one
  // otherwise.
  std::vector<w::TagNode> resolve(uint32_t id) {
    Group& g = t.groups[id];
    std::vector<w::TagNode> out;
    switch (g.kind) {
      case GroupKind::Root:
      case GroupKind::Artifact:
        // Artifacts stay out of the structure tree along with everything inside them.
        return out;
      case GroupKind::Par: {
        auto tg = make(id, w::TagKind::P);
        if (tg.children.empty()) return out;
        out.emplace_back(std::move(tg));
        return out;
      }
      case GroupKind::Standard: {
        // Heading levels are checked in document order, before the
        // headings nested in this one.
        if (g.tag.kind == w::TagKind::Hn) check_heading(g.tag, g.span);
        auto tg = make(id, g.tag.kind);
        // The group's tag replaces the one from make(), so the language worked out there is saved
        // and put back.
        auto lang = tg.tag.lang;
        tg.tag = g.tag;
        tg.tag.lang = lang;
        tg.tag.location = g.span.raw();
        out.emplace_back(std::move(tg));
        return out;
      }
      case GroupKind::List: {
        // Checked once its items have joined it.
        w::TagGroup list = make(id, w::TagKind::L, false);
        list.tag.attrs.push_back(g.numbering);
        // The list item being filled: a label starts one, a body joins the
        // label before it or starts its own.
        w::TagGroup item;
        bool open_item = false;
        auto flush = [&] {
          if (open_item) {
            validate(item);
            list.children.emplace_back(std::move(item));
          }
          item = w::TagGroup{};
          open_item = false;
        };
        for (auto [child, label] : g.items) {
          // Bibliography entries go into the list without an LI around them. The item in progress
          // is flushed first to keep the order.
          if (t.groups[child].kind == GroupKind::BibEntry) {
            flush();
            for (auto& n : resolve(child)) list.children.push_back(std::move(n));
            continue;
          }
          w::TagGroup part = make(child, label ? w::TagKind::Lbl : w::TagKind::LBody);
          // Label, body, label, body gives two items. Label, label, body gives one item with just
          // a label and one with both. After label, body, a second body starts a new item, as the
          // current one already has two children.
          if (label || !open_item || item.children.size() != 1) {
            flush();
            item.tag.kind = w::TagKind::LI;
            open_item = true;
          }
          item.children.emplace_back(std::move(part));
        }
        // The last item has no successor to flush it.
        flush();
        validate(list);
        out.emplace_back(std::move(list));
        return out;
      }
      // Reached for parts outside a list; those in a list are built in the List case above.
      case GroupKind::ListItemLabel:
      case GroupKind::TermsItemLabel:
        out.emplace_back(make(id, w::TagKind::Lbl));
        return out;
      case GroupKind::ListItemBody:
      case GroupKind::TermsItemBody:
        out.emplace_back(make(id, w::TagKind::LBody));
        return out;
      case GroupKind::BibEntry:
        out.emplace_back(make(id, w::TagKind::BibEntry));
        return out;
      case GroupKind::Formula:
        out.emplace_back(make(id, w::TagKind::Formula));
        return out;
      case GroupKind::Link: {
        auto tg = make(id, w::TagKind::Link);
        out.emplace_back(std::move(tg));
        return out;
      }
      case GroupKind::Table: {
        // Checked once its rows have joined it.
        w::TagGroup table = make(id, w::TagKind::Table, false);
        const auto& summary = g.elem.payload<lanyx_library::model::TableElem>().summary.local();
        if (summary) table.tag.attrs.push_back(w::attr_text("Table", "Summary", summary->view()));
        // Fills in the cells' tags and adds the rows, so it must come before the validation.
        arrange(g.table, table);
        validate(table);
        out.emplace_back(std::move(table));
        return out;
      }
      case GroupKind::TableCell: {
        // The cell's tag was completed when its table was arranged; a cell
        // outside a table is a data cell.
        w::Tag tag = g.tag;
        if (tag.kind != w::TagKind::TH) tag.kind = w::TagKind::TD;
        auto tg = make(id, tag.kind);
        // Taken from make() before its tag is replaced, so the cell keeps its language mark.
        tag.lang = tg.tag.lang;
        tag.location = g.span.raw();
        tg.tag = std::move(tag);
        out.emplace_back(std::move(tg));
        return out;
      }
    }
    return out;
  }
};

}  // namespace

Resolved resolve(Tags& t, bool pdf_ua, std::string validators) {
  Resolver r{t, pdf_ua, std::move(validators)};
  Resolved out;
  // Begins with the root's children because resolve() returns nothing for the root itself. The
  // root's language is handed out separately, and groups in that same language carry no mark of
  // their own unless an ancestor in between differs.
  out.tree.children = r.children(t.groups[0]);
  out.lang = t.groups[0].lang;
  return out;
}

}  // namespace lanyx_pdf::tags
