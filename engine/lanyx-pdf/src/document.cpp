// The document pass: writer settings, the pages in order, attached files,
// outline and metadata, and the finishing step.

#include <cmath>
#include <limits>

#include "convert.hpp"
#include "errors.hpp"
#include "lanyx_pdf/metadata.hpp"
#include "lanyx_pdf/outline.hpp"
#include "lanyx_pdf/page.hpp"
#include "lanyx_timing/timing.hpp"
#include "lanyx_utils/version.hpp"

namespace lanyx_pdf {

bool page_selected(const std::optional<std::vector<PageRange>>& ranges, uint64_t number) {
  if (!ranges) return true;
  for (const auto& r : *ranges) {
    if (r.contains(number)) return true;
  }
  return false;
}

namespace convert {

namespace {

SourceDiagnostic plain_error(std::string message) {
  return SourceDiagnostic::error(lanyx_library::diag::DiagSpan(lanyx_syntax::Span::detached()), std::move(message));
}

SourceDiagnostic internal(std::string_view message) {
  auto h = lanyx_library::diag::internal_error(message, __FILE__, __LINE__, 0);
  return lanyx_library::diag::at(lanyx_syntax::Span::detached(), h).front();
}

w::Settings writer_settings(const PdfOptions& o) {
  w::Settings s;
  s.standards = o.standards;
  s.tagged = o.tagged;
  s.xmp_metadata = true;
  s.no_device_cs = true;
  s.pretty = o.pretty;
  s.ascii_compatible = o.pretty;
  s.compress_content_streams = !o.pretty;
  return s;
}

float finite_or_zero(double v) { return std::isnan(v) ? 0.f : static_cast<float>(v); }

bool rtl(const lanyx_library::text::Lang& lang) {
  static const char* codes[] = {"ar", "dv", "fa", "he", "ks", "pa", "ps", "sd", "ug", "ur", "yi"};
  for (const char* c : codes) {
    if (lang.as_str() == c) return true;
  }
  return false;
}

}  // namespace

PdfResult convert(const ExportDocument& doc, const PdfOptions& options) {
  auto scope = lanyx_timing::scope("convert document");
  w::Document writer(writer_settings(options));
  GlobalContext gc{doc, options, writer, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};

  uint32_t next = 0;
  for (size_t i = 0; i < doc.pages.size(); ++i) {
    if (page_selected(options.page_ranges, i + 1))
      gc.page_index_map.map.emplace(i, next++);
    else
      ++gc.page_index_map.skipped;
  }

  collect_named_destinations(gc);

  if (options.tagged && options.page_ranges) {
    return lanyx_base::fail(Diags{plain_error("cannot enable tagged PDF and export a page range")});
  }
  {
    std::vector<const layout::Frame*> frames;
    for (const auto& p : doc.pages) frames.push_back(&p.frame);
    std::optional<tags::Locale> lang;
    if (doc.info.lang) lang = tags::Locale{*doc.info.lang, doc.info.region};
    auto built = tags::build(frames, options.tagged, options.standards.pdf_ua,
                             to_comma_list(w::StandardSet{options.standards.pdf_a, options.standards.pdf_ua}), lang);
    if (!built.ok()) return lanyx_base::fail(std::move(built).error());
    gc.tags = std::move(built).value();
  }

  for (size_t i = 0; i < doc.pages.size(); ++i) {
    auto index = gc.page_index_map.get(i);
    if (!index) continue;
    const ExportPage& page = doc.pages[i];
    const auto& b = page.bleed;
    float wd = std::max(finite_or_zero((b.left + page.frame.width() + b.right).to_pt()), 3.f);
    float ht = std::max(finite_or_zero((b.top + page.frame.height() + b.bottom).to_pt()), 3.f);
    constexpr float kMax = std::numeric_limits<float>::max();
    if (!std::isfinite(wd) || !std::isfinite(ht) || !(wd < kMax) || !(ht < kMax)) {
      return lanyx_base::fail(Diags{internal("invalid page size")});
    }
    w::PageSettings ps;
    ps.media_box = {0, 0, wd, ht};
    if (b.left.get() != 0 || b.top.get() != 0 || b.right.get() != 0 || b.bottom.get() != 0) {
      float l = pt(b.left), t = pt(b.top);
      float r = l + pt(page.frame.width()), btm = t + pt(page.frame.height());
      bool ok = std::isfinite(l) && std::isfinite(t) && std::isfinite(r) && std::isfinite(btm) && l <= r && t <= btm &&
                (r - l) < kMax && (btm - t) < kMax;
      if (ok) ps.trim_box = w::Rect{l, t, r, btm};
    }
    if (page.numbering) ps.label = page::generate_label(*page.numbering, page.number);
    if (!ps.label && gc.page_index_map.skipped > 0 && i + 1 <= 4294967295ull) {
      ps.label = w::PageLabel{w::NumberingStyle::Arabic, std::nullopt, static_cast<uint32_t>(i + 1)};
    }
    w::Page wp = writer.start_page(ps);
    FrameContext fc(*index,
                    layout::Size(page.frame.width() + b.left + b.right, page.frame.height() + b.top + b.bottom));
    // A fill left on auto and a fill of none both draw no background.
    std::optional<visualize::Paint> fill;
    if (page.fill && *page.fill) fill = **page.fill;
    // An artifact still open from the previous page continues here.
    if (options.tagged) {
      if (const auto* a = tags::open_artifact(gc.tags)) wp.surface().start_marked(a->tag);
    }
    Status drawn = handle_frame(fc, page.frame, b, fill, wp.surface(), gc);
    // An artifact still open at the page's end continues on the next page.
    if (options.tagged && tags::open_artifact(gc.tags)) wp.surface().end_marked();
    if (!drawn.ok()) return lanyx_base::fail(std::move(drawn).error());
    for (auto& [group, annots] : fc.link_annotations) {
      (void)group;
      for (auto& a : annots) {
        w::LinkAnnotation la;
        la.rects = a.rects;
        la.quads = a.rects.size() > 1;
        la.target = a.target;
        la.alt = a.alt;
        la.location = a.span.raw();
        if (a.tagged_id) {
          gc.tags.annotation_cells[*a.tagged_id] = wp.add_tagged_annotation(std::move(la));
        } else {
          wp.add_annotation(std::move(la));
        }
      }
    }
    wp.finish();
  }

  if (Status attached = attach_files(gc); !attached.ok()) return lanyx_base::fail(std::move(attached).error());

  if (gc.tags.event_cursor + 1 != gc.tags.events.size() || gc.tags.break_cursor != gc.tags.breaks.size() ||
      gc.tags.exit_cursor != gc.tags.exits.size()) {
    return lanyx_base::fail(Diags{internal("tree traversal didn't complete properly")});
  }
  std::optional<tags::Locale> doc_lang = gc.tags.groups[0].lang;
  if (options.tagged) {
    tags::complete_contexts(gc.tags);
    tags::Resolved resolved =
        tags::resolve(gc.tags, options.standards.pdf_ua,
                      to_comma_list(w::StandardSet{options.standards.pdf_a, options.standards.pdf_ua}));
    // Every accessibility error of the run is reported together.
    if (!gc.tags.errors.empty()) return lanyx_base::fail(std::move(gc.tags.errors));
    doc_lang = resolved.lang;
    writer.set_tag_tree(std::move(resolved.tree));
  }

  writer.set_outline(outline::convert_list(outline::heading_tree(doc, options), doc, gc.page_index_map));

  w::Metadata m;
  if (!doc.info.keywords.empty()) m.keywords = doc.info.keywords;
  if (!doc.info.author.empty()) m.authors = doc.info.author;
  m.language = doc_lang ? doc_lang->rfc_3066() : std::string("en");
  switch (options.creator.kind) {
    case Creator::Kind::None:
      break;
    case Creator::Kind::Auto:
      m.creator = "Lanyx " + std::string(lanyx_utils::version::version().text);
      break;
    case Creator::Kind::Custom:
      m.creator = options.creator.text;
      break;
  }
  m.title = doc.info.title;
  m.description = doc.info.description;
  m.document_id = options.ident;
  m.creation_date = metadata::creation_date(doc, options);
  m.text_direction = doc_lang && rtl(doc_lang->lang) ? w::TextDirection::RightToLeft : w::TextDirection::LeftToRight;
  writer.set_metadata(std::move(m));

  auto finish_scope = lanyx_timing::scope("finish export");
  auto bytes = writer.finish();
  if (!bytes.ok()) return lanyx_base::fail(finish_errors(gc, bytes.error()));
  return std::move(bytes).value();
}

}  // namespace convert

PdfResult pdf(const ExportDocument& document, const PdfOptions& options) {
  auto scope = lanyx_timing::scope("pdf");
  return convert::convert(document, options);
}

}  // namespace lanyx_pdf
