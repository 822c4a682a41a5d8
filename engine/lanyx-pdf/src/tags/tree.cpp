// The tree builder: the markers of all pages, walked once before drawing,
// become tag groups, with the events, breaks and exits the drawing replays.

#include <algorithm>

#include "lanyx_library/diag.hpp"
#include "lanyx_library/foundations/context_elem.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/layout/grid.hpp"
#include "lanyx_library/layout/hide.hpp"
#include "lanyx_library/layout/place.hpp"
#include "lanyx_library/layout/repeat.hpp"
#include "lanyx_library/math/equation.hpp"
#include "lanyx_library/model/document.hpp"
#include "lanyx_library/model/emph.hpp"
#include "lanyx_library/model/figure.hpp"
#include "lanyx_library/model/footnote.hpp"
#include "lanyx_library/model/heading.hpp"
#include "lanyx_library/model/link.hpp"
#include "lanyx_library/model/list.hpp"
#include "lanyx_library/model/outline.hpp"
#include "lanyx_library/model/par.hpp"
#include "lanyx_library/model/quote.hpp"
#include "lanyx_library/model/table.hpp"
#include "lanyx_library/pdf/pdf.hpp"
#include "lanyx_library/text/deco.hpp"
#include "lanyx_library/text/raw.hpp"
#include "lanyx_library/text/shift.hpp"
#include "lanyx_library/visualize/image_elem.hpp"
#include "lanyx_utils/panic.hpp"
#include "tags.hpp"

namespace lanyx_pdf::tags {

namespace model = lanyx_library::model;
namespace ltext = lanyx_library::text;
using lanyx_library::diag::DiagSpan;

namespace {

// The function-local static lives until the program ends, so callers may keep the reference.
// Passing an empty chain makes lookups such as get_block(no_styles()) answer without any
// surrounding style taking part.
const fnd::StyleChain& no_styles() {
  static const fnd::StyleChain kEmpty;
  return kEmpty;
}

// Reports a broken assumption of the builder itself rather than a mistake in the user's document.
// __LINE__ expands here and is the same for all callers, so the message has to tell the cases
// apart.
SourceDiagnostic internal(std::string_view message, Span span) {
  auto h = lanyx_library::diag::internal_error(message, __FILE__, __LINE__, 0);
  return lanyx_library::diag::at(span, h).front();
}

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
  // Reached only if the value matches no enumerator; the switch has no default, so a compiler can
  // still warn when a new kind is left unmapped.
  return w::ArtifactType::Other;
}

// One open group. The location is what an end marker is matched against; it is empty for a logical
// child, which no marker can therefore close. The position is the index of the event that first
// names the group, which split_outer_group needs to rewrite events and place breaks.
struct StackEntry {
  std::optional<intro::Location> location;
  uint32_t group = 0;
  uint32_t position = 0;
};

// Walks the frames depth first and keeps the open groups on a stack. A start marker may push a
// group, an end marker removes one, and the group current after each marker is appended to events.
// When elements end out of nesting order, one side is split into continuations and a break is
// recorded. Markers must be visited in the order they are drawn, and the root must already be
// group 0 before the first visit.
struct TreeBuilder {
  // Holds the current group after each step: one entry per tagged marker and two per logical
  // child, on entering and on leaving. The leading 0 is the root, current before the first marker.
  std::vector<uint32_t> events{0};
  // Sorted by position with at most one break per position, which the binary search in add_break
  // relies on.
  std::vector<Break> breaks;
  // Pairs of event position and logical child, recorded where a child is left while groups inside
  // it are still open.
  std::vector<std::pair<uint32_t, uint32_t>> exits;
  Groups groups;
  Ctx ctx;
  std::vector<StackEntry> stack;
  bool pdf_ua = false;
  std::string validators;
  std::unordered_map<intro::Location, std::vector<uint32_t>, intro::LocationHash> logical_children;
  // Problems that do not stop the walk; build hands them back together with the finished tree.
  Diags errors;
  // Open groups taken off the stack at the end of one logical child, keyed by parent location,
  // waiting for the next child of the same parent. It must be empty once all pages are walked.
  std::unordered_map<intro::Location, std::vector<StackEntry>, intro::LocationHash> suspended;
  // The fatal counterpart of errors. Once set, visit_frame stops at its next check and build
  // returns it instead of a tree.
  std::optional<Diags> failure;

  uint32_t current() const { return stack.empty() ? 0 : stack.back().group; }
  // Index the next event will get. Visitors run before visit_frame appends their result, so a
  // group pushed now gets the position of the event that will name it.
  uint32_t pos() const { return static_cast<uint32_t>(events.size()); }

  uint32_t push_group(intro::Location loc, Span span, Group g) {
    g.parent = current();
    g.span = span;
    uint32_t id = groups.list.push(std::move(g));
    stack.push_back({loc, id, pos()});
    return id;
  }
  // Like push_group, but the group is also registered under its location, so that
  // attach_logical_children and close_group can find it through groups.located.
  uint32_t push_located(intro::Location loc, Span span, Group g) {
    uint32_t id = groups.new_located(loc, current(), span, std::move(g));
    stack.push_back({loc, id, pos()});
    return id;
  }
  uint32_t push_tag(intro::Location loc, Span span, w::Tag tag) {
    Group g;
    g.kind = GroupKind::Standard;
    g.tag = groups.tags.push(std::move(tag));
    return push_group(loc, span, std::move(g));
  }
  uint32_t push_tag(intro::Location loc, Span span, w::TagKind k) {
    w::Tag t;
    t.kind = k;
    return push_tag(loc, span, std::move(t));
  }
  static Group kind(GroupKind k) {
    Group g;
    g.kind = k;
    return g;
  }
  Group with_bbox(GroupKind k) {
    Group g = kind(k);
    g.bbox = ctx.new_bbox();
    return g;
  }
  // The id the next group pushed will receive. A figure, table or grid context stores it before
  // its group exists, so no other group may be pushed in between.
  uint32_t next_id() const { return static_cast<uint32_t>(groups.list.size()); }

  // A heading's tag carries its level and its title, the body's text.
  w::Tag heading_tag(const fnd::Content& e) {
    const auto& h = e.payload<model::HeadingElem>();
    w::Tag tag;
    tag.kind = w::TagKind::Hn;
    // Clamped before narrowing to 16 bits: a level of 70000 becomes 65535 instead of wrapping to
    // 4464.
    tag.level = static_cast<uint16_t>(std::min<uint64_t>(h.resolve_level(no_styles()), 65535));
    tag.title = fnd::content::plain_text(h.body);
    if (tag.title->empty() && pdf_ua) {
      // An empty title has two causes worth telling apart: a context expression in the body, whose
      // text plain_text did not yield, or a body with no text at all. The search only needs to
      // know whether one such element exists.
      bool contextual = fnd::content::traverse(h.body, [](const fnd::Content& c) {
                          return c.is<fnd::ContextElem>() ? std::optional<fnd::Content>(c) : std::nullopt;
                        }).has_value();
      if (contextual) {
        auto d = SourceDiagnostic::error(DiagSpan(e.span()), "PDF/UA-1 error: heading title could not be determined");
        d.hint("this seems to be caused by a context expression within the heading");
        d.hint("consider wrapping the entire heading in a context expression instead");
        errors.push_back(std::move(d));
      } else {
        errors.push_back(SourceDiagnostic::error(DiagSpan(e.span()), "PDF/UA-1 error: heading title is empty"));
      }
    }
    return tag;
  }

  uint32_t text_attr(intro::Location loc, const fnd::Content& e, TextAttrKind k) {
    Group g = kind(GroupKind::TextAttr);
    g.attr = k;
    g.elem = e;
    return push_group(loc, e.span(), std::move(g));
  }

  uint32_t list(intro::Location loc, Span span, const char* numbering) {
    Group g = kind(GroupKind::List);
    // The size before the push is the index of the new context, so the group and its list context
    // stay linked by number.
    g.ctx = static_cast<uint32_t>(ctx.lists.size());
    ctx.lists.push_back({});
    ctx.lists.back().numbering = numbering;
    return push_group(loc, span, std::move(g));
  }

  // The group a starting element opens, or the current group.
  uint32_t visit_start_tag(const fnd::Content& e) {
    using lanyx_library::pdf::MarkerKind;
    // End markers are matched by location alone, so an element without one could never be closed
    // again; this is treated as fatal.
    auto maybe_loc = e.location();
    if (!maybe_loc) {
      failure = Diags{internal("expected elem to have a location", e.span())};
      return current();
    }
    intro::Location loc = *maybe_loc;
    Span span = e.span();
    if (e.is<lanyx_library::layout::HideElem>()) {
      Group g = kind(GroupKind::Artifact);
      g.artifact = w::ArtifactType::Other;
      return push_group(loc, span, std::move(g));
    }
    if (e.is<lanyx_library::pdf::ArtifactElem>()) {
      Group g = kind(GroupKind::Artifact);
      const auto& k = e.payload<lanyx_library::pdf::ArtifactElem>().kind.local();
      // An artifact without a kind of its own falls back to Other.
      g.artifact = k ? artifact_of(*k) : w::ArtifactType::Other;
      return push_group(loc, span, std::move(g));
    }
    if (e.is<lanyx_library::layout::RepeatElem>()) {
      Group g = kind(GroupKind::Artifact);
      g.artifact = w::ArtifactType::Layout;
      return push_group(loc, span, std::move(g));
    }
    if (e.is<lanyx_library::pdf::PdfMarkerTag>()) {
      const MarkerKind& k = e.payload<lanyx_library::pdf::PdfMarkerTag>().kind;
      switch (k.tag) {
        case MarkerKind::Tag::OutlineBody: {
          Group g = kind(GroupKind::Outline);
          g.ctx = ctx.outlines.push({});
          return push_group(loc, span, std::move(g));
        }
        case MarkerKind::Tag::Bibliography:
          return list(loc, span, k.flag ? "Decimal" : "None");
        case MarkerKind::Tag::BibEntry:
          return push_group(loc, span, kind(GroupKind::BibEntry));
        case MarkerKind::Tag::ListItemLabel:
          return push_group(loc, span, kind(GroupKind::ListItemLabel));
        case MarkerKind::Tag::ListItemBody:
          return push_group(loc, span, kind(GroupKind::ListItemBody));
        case MarkerKind::Tag::TermsItemLabel:
          return push_group(loc, span, kind(GroupKind::TermsItemLabel));
        case MarkerKind::Tag::TermsItemBody:
          return push_group(loc, span, kind(GroupKind::TermsItemBody));
        case MarkerKind::Tag::Label:
          return push_tag(loc, span, w::TagKind::Lbl);
      }
    }
    if (e.elem() == fnd::Element(model::LinkMarker::VTABLE)) {
      Group g = kind(GroupKind::Link);
      g.elem = e;
      return push_group(loc, span, std::move(g));
    }
    if (e.is<model::TitleElem>()) return push_tag(loc, span, w::TagKind::Title);
    if (e.is<model::OutlineEntry>()) {
      Group g = kind(GroupKind::OutlineEntry);
      g.elem = e;
      return push_group(loc, span, std::move(g));
    }
    if (e.is<model::ListElem>()) return list(loc, span, "Circle");
    if (e.is<model::EnumElem>()) return list(loc, span, "Decimal");
    if (e.is<model::TermsElem>()) return list(loc, span, "None");
    if (e.is<model::FigureElem>()) {
      Group g = with_bbox(GroupKind::Figure);
      // The figure context gets next_id() as its group, which holds because push_group on the next
      // line is the next thing to add a group.
      g.ctx = ctx.figures.push({e, {}, next_id(), FigureCtx::State::Division});
      return push_group(loc, span, std::move(g));
    }
    if (e.is<model::FigureCaption>()) return push_group(loc, span, with_bbox(GroupKind::FigureCaption));
    if (e.is<lanyx_library::visualize::ImageElem>()) {
      Group g = with_bbox(GroupKind::Image);
      g.elem = e;
      return push_group(loc, span, std::move(g));
    }
    if (e.is<lanyx_library::math::EquationElem>()) {
      Group g = with_bbox(GroupKind::Formula);
      g.elem = e;
      return push_group(loc, span, std::move(g));
    }
    if (e.is<model::TableElem>()) {
      Group g = with_bbox(GroupKind::Table);
      uint32_t table = static_cast<uint32_t>(ctx.tables.size());
      g.ctx = ctx.tables.push(table_new(next_id(), table, e));
      return push_group(loc, span, std::move(g));
    }
    if (e.is<model::TableCell>()) {
      // Repeated headers and footers are layout, not content.
      if (e.payload<model::TableCell>().is_repeated.local().value_or(false)) {
        Group g = kind(GroupKind::Artifact);
        g.artifact = w::ArtifactType::Pagination;
        return push_located(loc, span, std::move(g));
      }
      Group g = kind(GroupKind::TableCell);
      g.tag = groups.tags.push(w::TagKind::TD);
      g.elem = e;
      return push_located(loc, span, std::move(g));
    }
    if (e.is<lanyx_library::layout::GridElem>()) {
      Group g = kind(GroupKind::Grid);
      g.ctx = ctx.grids.push(grid_new(next_id(), e));
      return push_group(loc, span, std::move(g));
    }
    if (e.is<lanyx_library::layout::GridCell>()) {
      // A cell whose current group is not a grid gets a transparent group. It is still located, so
      // logical children that name this cell as their parent can be attached.
      if (groups[current()].kind != GroupKind::Grid) return push_located(loc, span, kind(GroupKind::Transparent));
      if (e.payload<lanyx_library::layout::GridCell>().is_repeated.local().value_or(false)) {
        Group g = kind(GroupKind::Artifact);
        g.artifact = w::ArtifactType::Pagination;
        return push_located(loc, span, std::move(g));
      }
      Group g = kind(GroupKind::GridCell);
      g.elem = e;
      return push_located(loc, span, std::move(g));
    }
    if (e.is<model::HeadingElem>()) return push_tag(loc, span, heading_tag(e));
    if (e.is<model::FootnoteElem>()) {
      // The footnote reference only marks a place in the text. The group is located so that
      // content laid out elsewhere can join it, and it keeps the element because close_group looks
      // the children up by its location.
      Group g = kind(GroupKind::LogicalParent);
      g.elem = e;
      return push_located(loc, span, std::move(g));
    }
    if (e.is<model::FootnoteEntry>()) return push_tag(loc, span, w::TagKind::Note);
    if (e.is<model::QuoteElem>()) {
      bool block = e.payload<model::QuoteElem>().get_block(no_styles());
      return push_tag(loc, span, block ? w::TagKind::BlockQuote : w::TagKind::Quote);
    }
    if (e.is<ltext::RawElem>()) {
      if (e.payload<ltext::RawElem>().get_block(no_styles())) {
        Group g = kind(GroupKind::CodeBlock);
        g.elem = e;
        return push_group(loc, span, std::move(g));
      }
      return push_tag(loc, span, w::TagKind::Code);
    }
    if (e.is<ltext::RawLine>()) {
      // Outside a code block a line opens no group. Its end marker then finds no matching stack
      // entry and visit_end_tag leaves the current group as it is.
      if (groups[current()].kind != GroupKind::CodeBlock) return current();
      Group g = kind(GroupKind::CodeBlockLine);
      g.elem = e;
      return push_group(loc, span, std::move(g));
    }
    if (e.is<lanyx_library::layout::PlaceElem>()) {
      // Only floating placements are moved away from their place in the text and need a logical
      // parent; others stay in the current group.
      if (!e.payload<lanyx_library::layout::PlaceElem>().get_float_(no_styles())) return current();
      Group g = kind(GroupKind::LogicalParent);
      g.elem = e;
      return push_located(loc, span, std::move(g));
    }
    if (e.is<model::ParElem>()) {
      Group g = kind(GroupKind::Par);
      g.weak = true;
      return push_group(loc, span, std::move(g));
    }
    if (e.is<model::StrongElem>()) return text_attr(loc, e, TextAttrKind::Strong);
    if (e.is<model::EmphElem>()) return text_attr(loc, e, TextAttrKind::Emph);
    if (e.is<ltext::SuperElem>()) return text_attr(loc, e, TextAttrKind::Super);
    if (e.is<ltext::SubElem>()) return text_attr(loc, e, TextAttrKind::Sub);
    if (e.is<ltext::HighlightElem>()) return text_attr(loc, e, TextAttrKind::Highlight);
    if (e.is<ltext::UnderlineElem>()) return text_attr(loc, e, TextAttrKind::Underline);
    if (e.is<ltext::OverlineElem>()) return text_attr(loc, e, TextAttrKind::Overline);
    if (e.is<ltext::StrikeElem>()) return text_attr(loc, e, TextAttrKind::Strike);
    return current();
  }

  // Class 2 may be split in any document, class 1 only when PDF/UA is off, and other classes
  // never.
  bool splittable(Breakable b) const { return b.cls == 2 || (b.cls == 1 && !pdf_ua); }

  // The drawing closes the ending group and its inner groups here and
  // reopens continuations of the inner ones.
  uint32_t split_inner_groups(size_t k) {
    size_t n = stack.size();
    // Counts the ending group and its inner groups as closed and only the inner ones as reopened.
    // With A, B and C open and B ending, k is 1 and n is 3, so 2 are closed and 1 is reopened.
    // Earlier breaks lie before pos(), so appending keeps the order.
    breaks.push_back({pos(), static_cast<uint16_t>(n - k), static_cast<uint16_t>(n - k - 1)});
    uint32_t parent = groups[stack[k].group].parent;
    stack.erase(stack.begin() + static_cast<long>(k));
    for (size_t i = k; i < stack.size(); ++i) {
      // Each continuation is parented to the one before it, the first to the ending group's
      // parent. The stack entry keeps its location but takes the new id, so the element's own end
      // marker later closes the continuation.
      uint32_t c = groups.break_group(stack[i].group, parent);
      stack[i].group = c;
      stack[i].position = pos();
      parent = c;
    }
    return current();
  }

  void add_break(uint32_t position, uint16_t close, uint16_t reopen) {
    auto it = std::lower_bound(breaks.begin(), breaks.end(), position,
                               [](const Break& b, uint32_t p) { return b.position < p; });
    // When an earlier split already broke at this position, the counts add up. There the inner
    // group is already among the reopened ones, so 2 closed and 1 reopened plus 1 and 1 gives 3
    // and 2.
    if (it != breaks.end() && it->position == position) {
      it->close = static_cast<uint16_t>(it->close + close);
      it->reopen = static_cast<uint16_t>(it->reopen + reopen);
    } else if (close == 1 && reopen == 1) {
      // With no break here yet, the inner element was simply opened at this marker. Now the ending
      // group closes first, then both the inner element and the continuation inside it open, hence
      // 1 closed and 2 reopened.
      breaks.insert(it, Break{position, 1, 2});
    } else {
      breaks.insert(it, Break{position, close, reopen});
    }
  }

  // The ending group stays whole up to its first inner element, which moves
  // beside it; the rest of the ending group continues inside each inner
  // element in turn.
  uint32_t split_outer_group(size_t k) {
    uint32_t e = stack[k].group;
    uint32_t e_parent = groups[e].parent;
    // Say group 3 is ending with group 5 open inside it. Group 5 moves up to the parent of 3, a
    // continuation of 3, say 8, is made inside 5, and events that named 5 now name 8. The event
    // for this marker is then 5 itself.
    groups[stack[k + 1].group].parent = e_parent;
    for (size_t j = k + 1; j < stack.size(); ++j) {
      uint32_t inner = stack[j].group;
      uint32_t next_inner = j + 1 < stack.size() ? stack[j + 1].group : kNone;
      uint32_t c = groups.break_group(e, inner);
      // Groups opened inside the inner element have higher ids than it, so this range covers its
      // children so far. They move into the continuation, except the next open element, which
      // stays a direct child and gets a continuation of its own in the next round.
      for (uint32_t id = inner + 1; id < c; ++id) {
        if (id != next_inner && groups[id].parent == inner) groups[id].parent = c;
      }
      for (uint32_t p = stack[j].position; p < events.size(); ++p) {
        if (events[p] == inner) events[p] = c;
      }
      // Equal positions arise after split_inner_groups, which gives all its continuations the
      // position of one marker.
      bool shared = stack[j].position == stack[j - 1].position;
      // Inner elements that began at one marker: the continuation in the
      // outer one holds nothing, so only the new one is reopened.
      if (shared)
        add_break(stack[j].position, 0, 1);
      else
        add_break(stack[j].position, 1, 1);
    }
    // Erased only after the loop, because the first round compares against the position of the
    // ending group's entry.
    stack.erase(stack.begin() + static_cast<long>(k));
    return current();
  }

  SourceDiagnostic split_error(Span at, bool ua_message) {
    if (ua_message) {
      auto d = SourceDiagnostic::error(
          DiagSpan(at), validators + " error: invalid document structure, this element's PDF tag would be split up");
      d.hint("this is probably caused by paragraph grouping");
      d.hint("maybe you've used a `parbreak`, `colbreak`, or `pagebreak`");
      return d;
    }
    auto d =
        SourceDiagnostic::error(DiagSpan(at), "invalid document structure, this element's PDF tag would be split up");
    d.hint("please report this as a bug");
    return d;
  }

  // Closes the group opened at loc and returns the group current afterwards. Proper nesting is a
  // plain pop; otherwise either the inner groups or the ending one must be split, depending on
  // what breakable allows.
  uint32_t visit_end_tag(intro::Location loc) {
    if (!stack.empty() && stack.back().location == loc) {
      stack.pop_back();
      return current();
    }
    size_t k = stack.size();
    while (k > 0 && !(stack[k - 1].location == loc)) --k;
    // No open group has this location, as happens for elements that visit_start_tag gave no group.
    if (k == 0) return current();
    k -= 1;
    bool blocked = false;
    // Lowest priority among the inner groups that can be split. One inner group that cannot be
    // split sets blocked, after which this value no longer matters.
    uint8_t p = 255;
    Span error_span = Span::detached();
    bool inner_class_1 = false;
    for (size_t i = k + 1; i < stack.size(); ++i) {
      const Group& g = groups[stack[i].group];
      Breakable b = breakable(groups, g);
      if (splittable(b)) {
        if (!blocked) p = std::min(p, b.priority);
      } else {
        blocked = true;
        if (error_span.is_detached() && !g.span.is_detached()) error_span = g.span;
        if (pdf_ua && b.cls == 1) inner_class_1 = true;
      }
    }
    const Group& eg = groups[stack[k].group];
    Breakable be = breakable(groups, eg);
    if (!splittable(be)) {
      if (!blocked) return split_inner_groups(k);
    } else {
      // The side with the lower priority is split. With an inner minimum of 1 against 2 for the
      // ending group, the outer one is split; on a tie such as 2 and 2, the inner ones are.
      if (blocked || p < be.priority) return split_outer_group(k);
      return split_inner_groups(k);
    }
    // The PDF/UA wording is used only if that mode is what forbids the split, that is, if a class
    // 1 group is involved. Otherwise the structure could not be split in any document.
    bool ua_message = pdf_ua && (be.cls == 1 || inner_class_1);
    failure = Diags{split_error(error_span.is_detached() ? eg.span : error_span, ua_message)};
    return current();
  }

  void visit_logical_child(const layout::GroupItem& item) {
    const layout::FrameParent& parent = *item.parent();
    uint32_t before = current();
    Group g;
    g.kind = GroupKind::LogicalChild;
    g.inherit = parent.flag != 0;
    // An inheriting child belongs where it is drawn. Any other child has no parent until
    // attach_logical_children, since its logical parent may not have been visited yet.
    g.parent = g.inherit ? before : kNone;
    uint32_t id = groups.list.push(std::move(g));
    logical_children[parent.location].push_back(id);
    size_t own = stack.size();
    stack.push_back({std::nullopt, id, pos()});
    // Groups left open by the previous child of this parent go back on top of this child's entry,
    // so their end markers are found here. Erasing the record lets a nonempty map at the end
    // reveal groups that were never closed.
    if (auto it = suspended.find(parent.location); it != suspended.end()) {
      for (auto& entry : it->second) stack.push_back(entry);
      suspended.erase(it);
    }
    events.push_back(current());
    visit_frame(item.frame);
    if (failure) return;
    // An end marker inside the child may have matched a group outside it and removed entries
    // further down. The child's own entry must still be at the index where it was pushed.
    if (stack.size() <= own || stack[own].group != id) {
      failure = Diags{internal("expected stack entry", Span::detached())};
      return;
    }
    if (stack.size() > own + 1) {
      // The open groups are copied out before resize drops them. The exit carries the position of
      // the event pushed below, at which drawing returns to the surrounding group.
      suspended[parent.location].assign(stack.begin() + static_cast<long>(own + 1), stack.end());
      stack.resize(own + 1);
      exits.emplace_back(pos(), id);
    }
    stack.pop_back();
    // Restores the group that was current before the child, so content drawn after it does not
    // land inside the child.
    events.push_back(before);
  }

  void visit_frame(const layout::Frame& f) {
    for (const auto& [point, item] : f.items()) {
      if (const auto* g = std::get_if<layout::GroupItem>(&item.v)) {
        if (g->parent())
          visit_logical_child(*g);
        else
          visit_frame(g->frame);
      } else if (const auto* t = std::get_if<intro::Tag>(&item.v)) {
        // An untagged marker adds no event. Whoever replays the events has to skip the same
        // markers, or the two get out of step.
        if (!t->flags.pdf_tagged) continue;
        uint32_t next = t->kind == intro::Tag::Kind::Start ? visit_start_tag(t->elem) : visit_end_tag(t->location());
        events.push_back(next);
      }
      if (failure) return;
    }
  }

  // Logical children join the group located at their parent's location.
  std::optional<Diags> attach_logical_children() {
    for (const auto& [loc, ids] : logical_children) {
      auto it = groups.located.find(loc);
      if (it == groups.located.end()) return Diags{internal("parent group", Span::detached())};
      // Several groups at one location leave it open which one the children belong to; this is
      // fatal only for PDF/UA.
      if (pdf_ua && it->second.multiple) {
        auto d =
            SourceDiagnostic::error(DiagSpan(groups[it->second.id].span), "PDF/UA-1 error: ambiguous logical parent");
        d.hint("please report this as a bug");
        return Diags{d};
      }
      for (uint32_t id : ids) {
        Group& g = groups[id];
        if (g.kind != GroupKind::LogicalChild) return Diags{internal("logical child", Span::detached())};
        g.logical_parent = it->second.id;
        if (!g.inherit) {
          // A parent inside its own logical child would make the tree a loop.
          for (uint32_t a = it->second.id; a != kNone; a = groups[a].parent) {
            if (a == id) return Diags{internal("parent group", Span::detached())};
          }
          groups[id].parent = it->second.id;
        }
      }
    }
    return std::nullopt;
  }
};

}  // namespace

// Builds the whole tag tree or returns the diagnostics that stopped it. Without tagging, the
// result still has the root group and its single event.
lanyx_base::Result<Tags, Diags> build(const std::vector<const layout::Frame*>& pages, bool tagged, bool pdf_ua,
                                      const std::string& validators, std::optional<Locale> lang) {
  TreeBuilder b;
  b.pdf_ua = pdf_ua;
  b.validators = validators;
  Group root;
  root.kind = GroupKind::Root;
  root.lang = lang;
  // Must be the first group pushed: current() returns 0 for an empty stack, and the first event is
  // 0.
  b.groups.list.push(std::move(root));
  if (tagged) {
    for (const auto* f : pages) {
      b.visit_frame(*f);
      if (b.failure) return lanyx_base::fail(std::move(*b.failure));
    }
    if (!b.stack.empty()) {
      return lanyx_base::fail(Diags{internal("tags weren't properly closed", b.groups[b.stack.back().group].span)});
    }
    // With the stack empty, the last event must name the root again, and no logical child may
    // still be waiting for a continuation.
    if (!b.suspended.empty() || b.events.back() != b.events.front()) {
      return lanyx_base::fail(Diags{internal("tags weren't properly closed", Span::detached())});
    }
    // Runs after the last page, since a logical child can be drawn before the group it belongs to.
    if (auto err = b.attach_logical_children()) return lanyx_base::fail(std::move(*err));
  }
  Tags t;
  t.events = std::move(b.events);
  t.breaks = std::move(b.breaks);
  t.exits = std::move(b.exits);
  t.groups = std::move(b.groups);
  t.ctx = std::move(b.ctx);
  t.logical_children = std::move(b.logical_children);
  t.errors = std::move(b.errors);
  return t;
}

// Called when drawing leaves a group: undoes the state the group set up and files it under its
// parent. Items of lists, tables, grids and outlines go to the context of their container, which
// arranges them; most other kinds are appended in closing order.
uint32_t close_group(Tags& t, w::Surface& surface, uint32_t id) {
  Groups& groups = t.groups;
  TraversalState& ts = t.traversal.back();
  // Marked content is ended only by the group that opened the artifact; groups nested inside it
  // leave it running.
  if (ts.artifact && ts.artifact->group == id) {
    surface.end_marked();
    ts.artifact.reset();
  }
  {
    const Group& g = groups[id];
    // Popped only when this group's box is on top, so closing a group does not disturb the boxes
    // of the groups around it.
    if (g.bbox != kNone && !ts.bbox_ids.empty() && ts.bbox_ids.back() == g.bbox) ts.bbox_ids.pop_back();
    ts.text_attrs.resolved.reset();
    if (!ts.text_attrs.attrs.empty() && ts.text_attrs.attrs.back().first == id) ts.text_attrs.attrs.pop_back();
  }
  Group& g = groups[id];
  uint32_t p = g.parent;
  uint32_t a = groups.structural_ancestor(id);
  auto append = [&] {
    if (p != kNone) groups.push_group(p, id);
  };
  auto ancestor_is = [&](GroupKind k) { return a != kNone && groups[a].kind == k; };
  switch (g.kind) {
    case GroupKind::Root:
    case GroupKind::FigureWrapper:
      lanyx_utils::panic("this group is never closed");
    case GroupKind::LogicalParent: {
      auto loc = g.elem.location();
      if (loc) {
        auto it = groups.located.find(*loc);
        auto kids = t.logical_children.find(*loc);
        // Only the group registered for the location takes the children. Another group at the same
        // location would otherwise list them a second time.
        if (it != groups.located.end() && it->second.id == id && kids != t.logical_children.end())
          groups.push_groups(id, kids->second);
      }
      append();
      break;
    }
    case GroupKind::LogicalChild: {
      if (!g.inherit) {
        // A child whose parent is a LogicalParent is skipped, because that group adds all its
        // children itself when it closes.
        if (p != kNone && groups[p].kind != GroupKind::LogicalParent) append();
      } else {
        bool in_artifact = false;
        // Looks for an artifact at or above the logical parent. If there is one and drawing is not
        // inside an artifact itself, the child is filed where it is drawn; otherwise nothing is
        // added here.
        for (uint32_t q = g.logical_parent; q != kNone; q = groups[q].parent) {
          if (groups[q].kind == GroupKind::Artifact) in_artifact = true;
        }
        if (in_artifact && !t.traversal.back().artifact) append();
      }
      break;
    }
    case GroupKind::OutlineEntry:
      if (ancestor_is(GroupKind::Outline)) {
        g.parent = a;
        outline_insert(t.ctx, groups, a, id);
      } else {
        append();
      }
      break;
    case GroupKind::TableCell:
      if (ancestor_is(GroupKind::Table)) {
        g.parent = a;
        table_insert(t.ctx.tables[groups[a].ctx], groups[id].elem, groups[id].tag, id);
      } else {
        append();
      }
      break;
    case GroupKind::GridCell:
      if (ancestor_is(GroupKind::Grid)) {
        g.parent = a;
        grid_insert(t.ctx.grids[groups[a].ctx], groups[id].elem, id);
      } else {
        append();
      }
      break;
    case GroupKind::ListItemLabel:
      if (ancestor_is(GroupKind::List)) {
        g.parent = a;
        list_push_label(t.ctx, groups, a, id);
      } else {
        append();
      }
      break;
    case GroupKind::ListItemBody:
      if (ancestor_is(GroupKind::List)) {
        g.parent = a;
        list_push_body(t.ctx, groups, a, id);
      } else {
        append();
      }
      break;
    case GroupKind::TermsItemLabel:
      // The label is nested in the body and closes before it. It is kept on the body until the
      // body closes, so that the list can receive the label first and then the body.
      if (ancestor_is(GroupKind::TermsItemBody))
        groups[a].label = id;
      else
        append();
      break;
    case GroupKind::TermsItemBody:
      if (ancestor_is(GroupKind::List)) {
        g.parent = a;
        uint32_t label = g.label;
        if (label != kNone) {
          groups[label].parent = a;
          list_push_label(t.ctx, groups, a, label);
        }
        list_push_body(t.ctx, groups, a, id);
      } else {
        append();
      }
      break;
    case GroupKind::BibEntry:
      if (ancestor_is(GroupKind::List)) {
        g.parent = a;
        list_push_bib_entry(t.ctx, groups, a, id);
      } else {
        append();
      }
      break;
    case GroupKind::Figure: {
      Group wrapper;
      wrapper.kind = GroupKind::FigureWrapper;
      wrapper.ctx = g.ctx;
      wrapper.span = g.span;
      wrapper.parent = p;
      // The wrapper takes the figure's place under p and the figure becomes its child. What the
      // wrapper needs from g is read before this push; afterwards the figure is looked up by id
      // again, which holds even if the list moves its elements.
      uint32_t wid = groups.list.push(std::move(wrapper));
      if (p != kNone) groups.push_group(p, wid);
      groups[id].parent = wid;
      groups.push_group(wid, id);
      break;
    }
    case GroupKind::FigureCaption:
      // Captions are collected in the figure's context and not appended as ordinary children.
      if (ancestor_is(GroupKind::Figure))
        t.ctx.figures[groups[a].ctx].captions.push_back(id);
      else
        append();
      break;
    case GroupKind::Link:
      // Inside an outline entry the nesting becomes entry, Reference, link. Only the direct parent
      // counts here, not the structural ancestor.
      if (p != kNone && groups[p].kind == GroupKind::OutlineEntry) {
        uint32_t r = groups.push_tag(p, w::TagKind::Reference);
        groups[id].parent = r;
        groups.push_group(r, id);
      } else {
        append();
      }
      break;
    default:
      append();
      break;
  }
  // The parent as it was on entry, even if the group has since been moved under a list, a table or
  // a figure wrapper, so drawing goes back to the group it came from.
  return p;
}

}  // namespace lanyx_pdf::tags
