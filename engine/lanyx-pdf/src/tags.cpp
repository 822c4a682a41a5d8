// The tag groups: building them from markers, replaying them while drawing,
// and resolving them into the structure tree.

#include "tags.hpp"

#include <functional>

#include "lanyx_library/model/link.hpp"
#include "lanyx_library/model/list.hpp"
#include "lanyx_library/model/par.hpp"
#include "lanyx_library/foundations/standin_elems.hpp"
#include "lanyx_library/pdf/pdf.hpp"

namespace lanyx_pdf::tags {

namespace fnd = lanyx_library::foundations;
namespace intro = lanyx_library::introspection;
namespace layout = lanyx_library::layout;
using lanyx_library::diag::DiagSpan;

std::string Locale::rfc_3066() const {
  std::string s(lang.as_str());
  while (!s.empty() && s.back() == ' ') s.pop_back();
  if (region) s += "-" + std::string(region->as_str());
  return s;
}

namespace {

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

struct Entry {
  intro::Location loc;
  uint32_t group;  // kNone: the element made no group
};

struct Builder {
  Tags tags;
  std::vector<Entry> stack;
  bool pdf_ua = false;
  std::optional<SourceDiagnostic> error;

  uint32_t current() const {
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
      if (it->group != kNone) return it->group;
    }
    return 0;
  }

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

  uint32_t standard(const fnd::Content& elem, w::TagKind k) {
    uint32_t id = push(GroupKind::Standard, elem);
    tags.groups[id].tag.kind = k;
    return id;
  }

  // The group a starting element opens, or kNone.
  uint32_t start(const fnd::Content& e) {
    using lanyx_library::pdf::MarkerKind;
    if (e.is<lanyx_library::model::ParElem>()) return push(GroupKind::Par, e);
    if (e.is<lanyx_library::model::ListElem>() || e.is<lanyx_library::model::EnumElem>() ||
        e.is<lanyx_library::model::TermsElem>()) {
      uint32_t id = push(GroupKind::List, e);
      const char* numbering = e.is<lanyx_library::model::ListElem>()   ? "Circle"
                              : e.is<lanyx_library::model::EnumElem>() ? "Decimal"
                                                      : "None";
      tags.groups[id].numbering = w::attr_name("List", "ListNumbering", numbering);
      return id;
    }
    if (e.is<fnd::EquationElem>()) return push(GroupKind::Formula, e);
    if (e.elem() == fnd::Element(lanyx_library::model::LinkMarker::VTABLE)) return push(GroupKind::Link, e);
    if (e.is<lanyx_library::pdf::ArtifactElem>()) {
      uint32_t id = push(GroupKind::Artifact, e);
      const auto& kind = e.payload<lanyx_library::pdf::ArtifactElem>().kind.local();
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
          return kNone;
      }
    }
    return kNone;
  }

  void marker(const intro::Tag& tag) {
    if (error) return;
    if (tag.kind == intro::Tag::Kind::Start) {
      auto loc = tag.elem.location();
      if (!loc) {
        error = SourceDiagnostic::error(DiagSpan(tag.elem.span()),
                                        "internal error: expected elem to have a location");
        return;
      }
      stack.push_back({*loc, start(tag.elem)});
    } else {
      size_t k = stack.size();
      while (k > 0 && !(stack[k - 1].loc == tag.location)) --k;
      if (k > 0) {
        // Inner elements that are still open make the structure impossible
        // unless none of them has a group of its own.
        for (size_t i = k; i < stack.size(); ++i) {
          if (stack[i].group != kNone && stack[k - 1].group != kNone) {
            auto d = SourceDiagnostic::error(
                DiagSpan(tags.groups[stack[i].group].span),
                "invalid document structure, this element's PDF tag would be split up");
            d.hint("please report this as a bug");
            error = d;
            return;
          }
        }
        stack.erase(stack.begin() + static_cast<long>(k - 1));
      }
    }
    tags.events.push_back(current());
  }

  void frame(const layout::Frame& f) {
    for (const auto& [pos, item] : f.items()) {
      if (const auto* g = std::get_if<layout::GroupItem>(&item.v)) {
        frame(g->frame);
      } else if (const auto* t = std::get_if<intro::Tag>(&item.v)) {
        if (t->flags.pdf_tagged) marker(*t);
      }
      if (error) return;
    }
  }
};

}  // namespace

lanyx_base::Result<Tags, Diags> build(const std::vector<const layout::Frame*>& pages, bool tagged,
                                      bool pdf_ua, std::optional<Locale> lang) {
  Builder b;
  b.pdf_ua = pdf_ua;
  Group root;
  root.kind = GroupKind::Root;
  root.lang = lang;
  b.tags.groups.push_back(std::move(root));
  if (tagged) {
    for (const auto* f : pages) {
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

const OpenArtifact* open_artifact(const Tags& t) {
  return t.traversal.back().artifact ? &*t.traversal.back().artifact : nullptr;
}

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

void link_group(Tags& t, uint32_t id) {
  Group& g = t.groups[id];
  if (g.parent == kNone) return;
  Group& p = t.groups[g.parent];
  bool item = g.kind == GroupKind::ListItemLabel || g.kind == GroupKind::ListItemBody ||
              g.kind == GroupKind::TermsItemLabel || g.kind == GroupKind::TermsItemBody ||
              g.kind == GroupKind::BibEntry;
  if (item && p.kind == GroupKind::List) {
    bool label = g.kind == GroupKind::ListItemLabel || g.kind == GroupKind::TermsItemLabel;
    p.items.emplace_back(id, label);
    return;
  }
  p.children.push_back({Child::Kind::Group, id, {}});
}

}  // namespace

void on_marker(Tags& t, w::Surface& surface) {
  uint32_t prev = t.events[t.event_cursor];
  t.event_cursor += 1;
  uint32_t next = t.events[t.event_cursor];
  if (next == prev) return;
  if (t.groups[next].parent == prev) {
    Group& g = t.groups[next];
    if (g.kind == GroupKind::Artifact && !t.traversal.back().artifact) {
      w::ArtifactTag tag{g.artifact, std::nullopt};
      t.traversal.back().artifact = OpenArtifact{next, tag};
      surface.start_marked(tag);
    }
    return;
  }
  if (auto& a = t.traversal.back().artifact; a && a->group == prev) {
    surface.end_marked();
    a.reset();
  }
  link_group(t, prev);
}

namespace {

struct Resolver {
  Tags& t;

  std::vector<w::TagNode> children(const Group& g) {
    std::vector<w::TagNode> out;
    for (const Child& c : g.children) {
      switch (c.kind) {
        case Child::Kind::Leaf:
          out.emplace_back(c.leaf);
          break;
        case Child::Kind::Annotation:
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
    for (uint32_t p = t.groups[id].parent; p != kNone; p = t.groups[p].parent) {
      if (t.groups[p].lang) return t.groups[p].lang;
    }
    return std::nullopt;
  }

  w::TagGroup make(uint32_t id, w::TagKind kind) {
    w::TagGroup tg;
    tg.tag.kind = kind;
    tg.tag.location = t.groups[id].span.raw();
    // A group in another language than its surroundings says so.
    if (const auto& lang = t.groups[id].lang; lang && !(lang == inherited(id)))
      tg.tag.lang = lang->rfc_3066();
    tg.children = children(t.groups[id]);
    return tg;
  }

  std::vector<w::TagNode> resolve(uint32_t id) {
    Group& g = t.groups[id];
    std::vector<w::TagNode> out;
    switch (g.kind) {
      case GroupKind::Root:
      case GroupKind::Artifact:
        return out;
      case GroupKind::Par: {
        auto tg = make(id, w::TagKind::P);
        if (tg.children.empty()) return out;
        out.emplace_back(std::move(tg));
        return out;
      }
      case GroupKind::Standard: {
        auto tg = make(id, g.tag.kind);
        auto lang = tg.tag.lang;
        tg.tag = g.tag;
        tg.tag.lang = lang;
        tg.tag.location = g.span.raw();
        out.emplace_back(std::move(tg));
        return out;
      }
      case GroupKind::List: {
        w::TagGroup list = make(id, w::TagKind::L);
        list.tag.attrs.push_back(g.numbering);
        // The list item being filled: a label starts one, a body joins the
        // label before it or starts its own.
        w::TagGroup item;
        bool open_item = false;
        auto flush = [&] {
          if (open_item) list.children.emplace_back(std::move(item));
          item = w::TagGroup{};
          open_item = false;
        };
        for (auto [child, label] : g.items) {
          if (t.groups[child].kind == GroupKind::BibEntry) {
            flush();
            for (auto& n : resolve(child)) list.children.push_back(std::move(n));
            continue;
          }
          w::TagGroup part = make(child, label ? w::TagKind::Lbl : w::TagKind::LBody);
          if (label || !open_item || item.children.size() != 1) {
            flush();
            item.tag.kind = w::TagKind::LI;
            open_item = true;
          }
          item.children.emplace_back(std::move(part));
        }
        flush();
        out.emplace_back(std::move(list));
        return out;
      }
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
    }
    return out;
  }
};

}  // namespace

Resolved resolve(Tags& t) {
  Resolver r{t};
  Resolved out;
  out.tree.children = r.children(t.groups[0]);
  out.lang = t.groups[0].lang;
  return out;
}

}  // namespace lanyx_pdf::tags
