// Pages of other PDF files: copied once, drawn as form XObjects, and
// written with the objects they reach when the document is finished.

#include "lanyx_pdf_writer/pdf_page.hpp"

#include <cmath>

#include "surface_impl.hpp"
#include "syntax.hpp"
#include "writer_parts.hpp"

namespace lanyx_pdf_writer {

namespace {

using lanyx_pdf_reader::CopiedObject;
using lanyx_pdf_reader::Syntax;

PdfVersion nearest_version(std::pair<int, int> v) {
  if (v.first >= 2) return PdfVersion::Pdf20;
  if (v.first < 1 || v.second <= 4) return PdfVersion::Pdf14;
  if (v.second == 5) return PdfVersion::Pdf15;
  if (v.second == 6) return PdfVersion::Pdf16;
  return PdfVersion::Pdf17;
}

struct Bbox {
  double x0, y0, x1, y1;
  double width() const { return x1 - x0; }
  double height() const { return y1 - y0; }
};

// The part of the page that shows: the crop box within the media box. A
// box of no extent shows nothing; it is drawn as an empty A4 page, the size
// such a page is placed at.
Bbox visible_box(const lanyx_pdf_reader::PageInfo& page) {
  const auto& m = page.media;
  const auto& c = page.crop;
  double x0 = std::fmax(c.x0, m.x0), x1 = std::fmin(c.x1, m.x1);
  double y0 = std::fmax(c.y0, m.y0), y1 = std::fmin(c.y1, m.y1);
  Bbox b{x0, y0, std::fmax(x1, x0), std::fmax(y1, y0)};
  constexpr double kTiny = 1.0 / 4096.0;
  bool sane = std::isfinite(b.x0) && std::isfinite(b.y0) && std::isfinite(b.x1) && std::isfinite(b.y1) &&
              b.width() > kTiny && b.height() > kTiny;
  if (!sane) return {0, 0, 595.2756, 841.8898};
  return b;
}

// Maps the page's own space onto the box (0, 0) to (w, h) of the surface
// (y downwards): first turned as the page is displayed, then stretched.
Transform page_transform(const lanyx_pdf_reader::PageInfo& page, const Bbox& b, float w, float h) {
  // (a, b, c, d, e, f): displayed X = a x + c y + e, Y = b x + d y + f,
  // with y upwards and the origin at the displayed page's lower left.
  double a = 1, bb = 0, c = 0, d = 1, e = -b.x0, f = -b.y0;
  double dw = b.width(), dh = b.height();
  switch (page.rotation) {
    case 90:
      a = 0, bb = -1, c = 1, d = 0, e = -b.y0, f = b.x1;
      std::swap(dw, dh);
      break;
    case 180:
      a = -1, bb = 0, c = 0, d = -1, e = b.x1, f = b.y1;
      break;
    case 270:
      a = 0, bb = 1, c = -1, d = 0, e = b.y1, f = -b.x0;
      std::swap(dw, dh);
      break;
    default:
      break;
  }
  double sx = double(w) / dw, sy = double(h) / dh;
  return Transform{float(sx * a),  float(-sy * bb), float(sx * c),
                   float(-sy * d), float(sx * e),   float(-sy * f + double(h))};
}

// The syntax with this document's object numbers in place of the source's.
std::string splice(const Syntax& s, const std::map<std::pair<const void*, uint64_t>, int>& refs, const void* source) {
  std::string out;
  size_t at = 0;
  for (const auto& r : s.refs) {
    out.append(s.text, at, r.offset - at);
    at = r.offset;
    auto it = refs.find({source, r.key});
    if (it == refs.end()) {
      out += "null";
    } else {
      syn::ref(out, it->second);
    }
  }
  out.append(s.text, at, std::string::npos);
  return out;
}

// A dictionary's syntax without its closing brackets, as stream bodies are
// kept.
std::string open_dict(std::string dict) {
  if (dict.size() >= 2 && dict.compare(dict.size() - 2, 2, ">>") == 0) dict.resize(dict.size() - 2);
  return dict;
}

}  // namespace

std::shared_ptr<const PdfPage> PdfPage::make(std::shared_ptr<const lanyx_pdf_reader::Document> source, size_t index) {
  auto page = std::shared_ptr<PdfPage>(new PdfPage());
  page->index_ = index;
  page->version_ = nearest_version(source->version());
  if (index < source->page_count()) page->copy_ = source->copy_page(index);
  page->source_ = std::move(source);
  if (const auto& c = page->copy_) {
    auto has = [](const Syntax& s, std::string_view token) { return s.text.find(token) != std::string::npos; };
    bool t = c->group && has(*c->group, "/Transparency");
    for (const CopiedObject& o : c->objects) {
      if (t) break;
      t = has(o.body, "/CA ") || has(o.body, "/ca ") || (has(o.body, "/SMask ") && !has(o.body, "/SMask /None"));
    }
    page->transparent_ = t;
  }
  return page;
}

std::shared_ptr<const PdfPage> PdfPage::make_drawing(std::shared_ptr<const lanyx_pdf_reader::Document> source) {
  auto page = std::const_pointer_cast<PdfPage>(make(std::move(source), 0));
  page->drawing_ = true;
  return page;
}

PdfPageUse& DocState::use_pdf_page(const std::shared_ptr<const PdfPage>& page) {
  auto it = pdf_page_index.find(page.get());
  if (it != pdf_page_index.end()) return pdf_pages[it->second];
  PdfPageUse u;
  u.page = page;
  u.ref = alloc();
  u.name = "Pg" + std::to_string(pdf_pages.size());
  pdf_page_index.emplace(page.get(), pdf_pages.size());
  pdf_pages.push_back(std::move(u));
  return pdf_pages.back();
}

void Surface::draw_pdf_page(const std::shared_ptr<const PdfPage>& page, float width, float height) {
  Impl& im = *impl_;
  if (!page) return;
  PdfPageUse& use = im.doc->use_pdf_page(page);
  if (!use.first_location && im.location) use.first_location = im.location;
  if (!page->is_drawing()) im.doc->embedded_pdfs.push_back(im.location);
  if (page->is_drawing() && page->transparent()) im.doc->transparency.push_back({im.location});
  im.res.xobjects[use.name] = use.ref;
  Transform t{1, 0, 0, 1, 0, 0};
  if (page->exists()) {
    const auto& info = page->source().page(page->index());
    t = page_transform(info, visible_box(info), width, height);
  }
  im.q();
  for (float v : {t.sx, t.ky, t.kx, t.sy, t.tx, t.ty}) {
    im.note_real(v);
    syn::real(im.out, v);
    im.out += ' ';
  }
  im.out += "cm\n";
  syn::name(im.out, use.name);
  im.out += " Do\n";
  im.Q();
}

std::optional<FinishError> write_pdf_pages(DocState& d) {
  using Err = FinishError;
  for (PdfPageUse& u : d.pdf_pages) {
    const PdfPage& page = *u.page;
    if (!page.exists()) return Err{Err::Kind::InvalidPdfPage, std::nullopt, {}, u.first_location, {}, {}};
    if (page.version() > d.settings.standards.version) {
      return Err{Err::Kind::PdfVersionTooHigh, std::nullopt, version_name(page.version()), u.first_location, {}, {}};
    }
    if (!page.copy()) {
      return Err{Err::Kind::Image, std::nullopt, "the PDF page could not be read", u.first_location, {}, {}};
    }
    const lanyx_pdf_reader::PageCopy& copy = *page.copy();
    const void* source = &page.source();
    // Numbers for every object first (objects refer to each other in any
    // order); objects another page of the same source brought are there.
    std::vector<std::pair<const CopiedObject*, int>> fresh;
    for (const CopiedObject& o : copy.objects) {
      auto [it, inserted] = d.foreign_refs.try_emplace({source, o.key}, 0);
      if (!inserted) continue;
      it->second = d.alloc();
      fresh.emplace_back(&o, it->second);
    }
    for (auto [o, ref] : fresh) {
      Obj& obj = d.obj(ref);
      std::string body = splice(o->body, d.foreign_refs, source);
      if (!o->stream) {
        obj.body = std::move(body);
        continue;
      }
      obj.make_stream();
      obj.body = open_dict(std::move(body));
      obj.stream->data = o->data;
      // Data the source filtered goes as it is; the rest is compressed
      // like the document's own streams.
      obj.stream->compress = !o->filtered;
      obj.stream->raw = o->filtered;
    }

    const auto& info = page.source().page(page.index());
    Bbox b = visible_box(info);
    std::string form = "<</Type /XObject /Subtype /Form /BBox [";
    for (double v : {b.x0, b.y0, b.x1, b.y1}) {
      syn::real(form, v);
      form += ' ';
    }
    form += "] /Resources " + splice(copy.resources, d.foreign_refs, source);
    if (copy.group) form += " /Group " + splice(*copy.group, d.foreign_refs, source);
    Obj& obj = d.obj(u.ref);
    obj.make_stream();
    obj.body = std::move(form);
    obj.stream->data = copy.content;
    obj.stream->compress = d.settings.compress_content_streams;
  }
  return std::nullopt;
}

}  // namespace lanyx_pdf_writer
