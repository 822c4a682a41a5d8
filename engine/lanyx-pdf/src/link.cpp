// Links: annotations over the linked area, aimed at a URL, a named
// destination or a position.

#include "lanyx_library/model/link.hpp"

#include <algorithm>
#include <cmath>

#include "convert.hpp"

namespace lanyx_pdf::convert {

void push_link_annotation(FrameContext& fc, uint32_t group, LinkAnnotation a) {
  // The pieces of one link come one after another: its entry is nearly
  // always the last.
  if (!fc.link_annotations.empty() && fc.link_annotations.back().first == group) {
    fc.link_annotations.back().second.push_back(std::move(a));
    return;
  }
  for (auto& [id, list] : fc.link_annotations) {
    if (id == group) {
      list.push_back(std::move(a));
      return;
    }
  }
  fc.link_annotations.emplace_back(group, std::vector<LinkAnnotation>{std::move(a)});
}

std::optional<w::XyzDest> pos_to_xyz(const PageIndexMap& map, const lanyx_library::introspection::PagedPosition& pos) {
  if (pos.page == 0) return std::nullopt;
  auto page = map.get(static_cast<size_t>(pos.page - 1));
  if (!page) return std::nullopt;
  Abs y = pos.point.y - Abs::pt(10);
  double yv = y.get();
  if (std::isnan(yv) || yv < 0) y = Abs::zero();
  return w::XyzDest{*page, pt(pos.point.x), pt(y)};
}

Status handle_link(FrameContext& fc, GlobalContext& gc, const lanyx_library::model::Destination& dest,
                   layout::Size size) {
  using lanyx_library::introspection::Location;
  using lanyx_library::introspection::PagedPosition;
  w::LinkTarget target;
  if (const auto* url = std::get_if<lanyx_utils::Str>(&dest.target)) {
    target = std::string(url->view());
  } else if (const auto* pos = std::get_if<PagedPosition>(&dest.target)) {
    auto xyz = pos_to_xyz(gc.page_index_map, *pos);
    if (!xyz) return {};
    target = *xyz;
  } else {
    const Location& loc = std::get<Location>(dest.target);
    if (auto it = gc.named_destinations.find(loc); it != gc.named_destinations.end()) {
      target = it->second;
    } else {
      PagedPosition p;
      if (gc.document.introspector) {
        if (auto dp = gc.document.introspector->position(loc)) {
          if (const auto* pp = std::get_if<PagedPosition>(&dp->v)) p = *pp;
        }
      }
      auto xyz = pos_to_xyz(gc.page_index_map, p);
      if (!xyz) return {};
      target = *xyz;
    }
  }
  const Transform& t = fc.state().transform;
  w::Transform wt = to_writer(t);
  float wd = pt(size.x), ht = pt(size.y);
  w::Point corners[4] = {wt.apply({0, 0}), wt.apply({wd, 0}), wt.apply({0, ht}), wt.apply({wd, ht})};
  w::Rect r{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
  for (const auto& c : corners) {
    r.x1 = std::min(r.x1, c.x);
    r.y1 = std::min(r.y1, c.y);
    r.x2 = std::max(r.x2, c.x);
    r.y2 = std::max(r.y2, c.y);
  }
  bool ua = gc.options.standards.pdf_ua;
  auto artifact_link = [](lanyx_syntax::Span span) {
    return SourceDiagnostic::error(lanyx_library::diag::DiagSpan(span),
                                   "PDF/UA-1 error: PDF artifacts may not contain links");
  };
  if (!gc.options.tagged || gc.tags.in_tiling) {
    if (gc.tags.in_tiling && ua) {
      auto d = artifact_link(lanyx_syntax::Span::detached());
      d.hint("a link was used within a tiling");
      d.hint("references, citations, and footnotes are also considered links in PDF");
      return lanyx_base::fail(Diags{d});
    }
    // One annotation per link item, without alternate text.
    push_link_annotation(fc, kNoGroup,
                         {{r}, std::nullopt, std::move(target), std::nullopt, lanyx_syntax::Span::detached()});
    return {};
  }
  uint32_t id = gc.tags.current();
  while (id != 0 && id != tags::kNone && gc.tags.groups[id].kind != tags::GroupKind::Link)
    id = gc.tags.groups[id].parent;
  if (id == 0 || id == tags::kNone) {
    auto h = lanyx_library::diag::internal_error("expected link ancestor in logical tree", __FILE__, __LINE__, 0);
    return lanyx_base::fail(lanyx_library::diag::at(lanyx_syntax::Span::detached(), h));
  }
  tags::Group& link = gc.tags.groups[id];
  // The link's text, as its alternate description. A link broken over many
  // lines (a cite of a long name) is one annotation a line outside PDF/UA,
  // and one a page under it: the text goes into the first annotation of
  // the link, and under PDF/UA, which requires it of every annotation, into
  // the first of each page. Copied for every piece, it made the file and
  // the export grow with the square of the link's length.
  auto alt = [&]() -> std::optional<std::string> {
    if (link.elem.elem() != lanyx_library::foundations::Element(lanyx_library::model::LinkMarker::VTABLE))
      return std::nullopt;
    const auto& marker = link.elem.payload<lanyx_library::model::LinkMarker>();
    if (!marker.alt) return std::nullopt;
    return std::string(marker.alt->view());
  };
  if (tags::open_artifact(gc.tags)) {
    if (ua) {
      auto d = artifact_link(link.span);
      d.hint("references, citations, and footnotes are also considered links in PDF");
      return lanyx_base::fail(Diags{d});
    }
    std::optional<std::string> text = link.alt_given ? std::nullopt : alt();
    link.alt_given = true;
    push_link_annotation(fc, id, {{r}, std::move(text), std::move(target), std::nullopt, link.span});
    return {};
  }
  if (ua) {
    // Pieces of one link on one page become one annotation.
    auto merge = [&](std::vector<LinkAnnotation>& list) {
      if (list.empty()) return false;
      list.back().rects.push_back(r);
      return true;
    };
    if (!fc.link_annotations.empty() && fc.link_annotations.back().first == id &&
        merge(fc.link_annotations.back().second))
      return {};
    for (auto& [gid, list] : fc.link_annotations) {
      if (gid == id && merge(list)) return {};
    }
  }
  std::optional<std::string> text = ua || !link.alt_given ? alt() : std::nullopt;
  link.alt_given = true;
  uint32_t cell = static_cast<uint32_t>(gc.tags.annotation_cells.size());
  gc.tags.annotation_cells.emplace_back();
  push_link_annotation(fc, id, {{r}, std::move(text), std::move(target), cell, link.span});
  link.children.push_back(tags::GroupChild::annotation(cell));
  return {};
}

}  // namespace lanyx_pdf::convert
