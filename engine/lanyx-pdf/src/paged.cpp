#include "lanyx_pdf/paged.hpp"

#include <utility>

#include "convert.hpp"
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

namespace in = lanyx_library::introspection;

// What the export asks of a paged document's index, taken out of it so that
// the index (an entry for every element located on every page) can go before
// the export makes its own records of the pages: the headings and the
// attachments, and the positions of the headings and of every link's target.
// It is asked nothing else.
class ExportIndex final : public in::PartialIntrospector {
 public:
  explicit ExportIndex(const lanyx_layout::introspect::PagedIntrospector& full)
      : PartialIntrospector("what the PDF export asks"),
        headings_(full.query(convert::heading_selector())),
        attachments_(full.query(convert::attachment_selector())) {
    for (const in::Content& h : headings_) {
      if (auto loc = h.location()) keep_position(full, *loc);
    }
    for (const in::Location& loc : full.link_targets()) keep_position(full, loc);
  }

  in::ContentList query(const in::Selector& selector) const override {
    if (selector == convert::heading_selector()) return headings_;
    if (selector == convert::attachment_selector()) return attachments_;
    return PartialIntrospector::query(selector);
  }
  std::optional<in::DocumentPosition> position(in::Location loc) const override {
    auto found = positions_.find(loc);
    if (found == positions_.end()) return std::nullopt;
    return found->second;
  }

 private:
  void keep_position(const lanyx_layout::introspect::PagedIntrospector& full, in::Location loc) {
    if (auto p = full.position(loc)) positions_.insert_or_assign(loc, *p);
  }

  in::ContentList headings_;
  in::ContentList attachments_;
  std::unordered_map<in::Location, in::DocumentPosition, in::LocationHash> positions_;
};

template <class P>
ExportPage export_page(P&& page) {
  ExportPage p;
  p.frame = std::forward<P>(page).frame;
  p.bleed = page.bleed;
  if (page.fill.is_custom()) p.fill = page.fill.custom_value();
  p.numbering = page.numbering;
  p.number = page.number;
  p.span = page.span;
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
  out.introspector = std::make_shared<const ExportIndex>(document.introspector());
  auto pages = lanyx_layout::document::PagedDocument::take_pages(std::move(document));
  // The document's index goes with what is left of it, unless another copy
  // of the document keeps it.
  document = lanyx_layout::document::PagedDocument(std::vector<lanyx_layout::document::Page>());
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
