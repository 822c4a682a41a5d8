#include "lanyx_pdf/paged.hpp"

#include <utility>

#include "lanyx_layout/introspect.hpp"

namespace lanyx_pdf {

namespace {

DocumentInfo export_info(const lanyx_library::model::DocumentInfo& in) {
  DocumentInfo out;
  out.title = in.title;
  out.description = in.description;
  out.author = in.author;
  out.keywords = in.keywords;
  if (in.date.is_auto()) {
    out.date_kind = DocumentInfo::DateKind::Auto;
  } else if (const auto& d = in.date.custom_value(); !d) {
    out.date_kind = DocumentInfo::DateKind::None;
  } else {
    // A time of day alone names no date: given, but without a value.
    out.date_kind = DocumentInfo::DateKind::Given;
    if (d->has_date()) {
      DocumentDate date{d->year(), static_cast<uint8_t>(d->month()), static_cast<uint8_t>(d->day()), {}, {}, {}};
      if (d->has_time()) {
        date.hour = static_cast<uint8_t>(d->hour());
        date.minute = static_cast<uint8_t>(d->minute());
        date.second = static_cast<uint8_t>(d->second());
      }
      out.date = date;
    }
  }
  if (in.locale.is_custom()) {
    out.lang = in.locale.custom_value().lang;
    out.region = in.locale.custom_value().region;
  }
  return out;
}

template <class P>
ExportPage export_page(P&& page) {
  ExportPage p;
  p.frame = std::forward<P>(page).frame;
  p.bleed = page.bleed;
  if (page.fill.is_custom()) p.fill = page.fill.custom_value();
  p.numbering = page.numbering;
  p.number = page.number;
  return p;
}

}  // namespace

ExportDocument export_document(const lanyx_layout::document::PagedDocument& document) {
  ExportDocument out;
  out.pages.reserve(document.pages().size());
  for (const auto& page : document.pages()) out.pages.push_back(export_page(page));
  out.info = export_info(document.info());
  out.introspector = document.introspector_ptr();
  return out;
}

ExportDocument export_document(lanyx_layout::document::PagedDocument&& document) {
  ExportDocument out;
  out.info = export_info(document.info());
  out.introspector = document.introspector_ptr();
  auto pages = lanyx_layout::document::PagedDocument::take_pages(std::move(document));
  out.pages.reserve(pages.size());
  for (auto& page : pages) out.pages.push_back(export_page(std::move(page)));
  return out;
}

PdfResult pdf(const lanyx_layout::document::PagedDocument& document, const PdfOptions& options) {
  return pdf(export_document(document), options);
}

PdfResult pdf(lanyx_layout::document::PagedDocument&& document, const PdfOptions& options) {
  return pdf(export_document(std::move(document)), options);
}

}  // namespace lanyx_pdf
