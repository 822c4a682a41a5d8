// PDF export: a laid-out paged document to the bytes of a PDF file.
//
// `pdf` is the one entry. It converts the pages in order on the calling
// thread (only image encoding and stream compression use the thread pool)
// and returns either the complete file or the errors that stopped it, never
// both and never warnings. It keeps nothing of the document or the options;
// the conversions of fonts it memoises are process-wide and leave with the
// engine's cache eviction.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "lanyx_base/result.hpp"
#include "lanyx_library/diag.hpp"
#include "lanyx_library/foundations/content.hpp"
#include "lanyx_library/introspection/introspector.hpp"
#include "lanyx_library/layout/frame.hpp"
#include "lanyx_library/model/numbering.hpp"
#include "lanyx_library/visualize/paint.hpp"
#include "lanyx_pdf_writer/standards.hpp"

namespace lanyx_pdf {

using lanyx_library::diag::SourceDiagnostic;
using lanyx_pdf_writer::PdfA;
using lanyx_pdf_writer::PdfVersion;
using lanyx_pdf_writer::Standards;

// Pages from `first` to `last`, 1-based and inclusive; an absent bound is
// open.
struct PageRange {
  std::optional<uint64_t> first, last;
  bool contains(uint64_t n) const { return (!first || *first <= n) && (!last || n <= *last); }
};

struct Creator {
  enum class Kind : uint8_t { None, Auto, Custom } kind = Kind::Auto;
  std::string text;
};

// The time of the export, used as the creation date of a document that
// leaves its date on auto.
struct Timestamp {
  int32_t year = 1970;
  uint8_t month = 1, day = 1, hour = 0, minute = 0, second = 0;
  enum class Zone : uint8_t { Utc, Offset, Unspecified } zone = Zone::Utc;
  int32_t offset_hours = 0;
  uint32_t offset_minutes = 0;
};

struct PdfOptions {
  std::optional<std::string> ident;
  std::optional<std::vector<PageRange>> page_ranges;
  Creator creator;
  std::optional<Timestamp> timestamp;
  Standards standards;
  bool tagged = true;
  // Whether the structure tree holds everything under one Document
  // element, as assistive technology expects of a whole document.
  bool document_root = false;
  bool pretty = false;
};

// A page is exported when there are no ranges or its number lies in one.
bool page_selected(const std::optional<std::vector<PageRange>>& ranges, uint64_t number);

// A calendar date, with the time of day when the document's date has one.
struct DocumentDate {
  int32_t year = 1970;
  uint8_t month = 1, day = 1;
  std::optional<uint8_t> hour, minute, second;
};

// The document information the export writes into the metadata.
struct DocumentInfo {
  std::optional<std::string> title, description;
  std::vector<std::string> author, keywords;
  // None: no date; auto: the options' timestamp; else the date.
  enum class DateKind : uint8_t { None, Auto, Given } date_kind = DateKind::Auto;
  std::optional<DocumentDate> date;
  std::optional<lanyx_library::text::Lang> lang;
  std::optional<lanyx_library::text::Region> region;
};

// One laid-out page as the exporter reads it.
struct ExportPage {
  lanyx_library::layout::Frame frame;
  lanyx_library::layout::Sides<lanyx_library::layout::Abs> bleed;
  // Absent: automatic; a present empty paint: none.
  std::optional<std::optional<lanyx_library::visualize::Paint>> fill;
  std::optional<lanyx_library::model::Numbering> numbering;
  uint64_t number = 1;
  // Where an error of the page as a whole points when nothing on it comes
  // from the source.
  lanyx_syntax::Span span = lanyx_syntax::Span::detached();
};

// The laid-out document: its pages in document order, its information and
// its introspector.
struct ExportDocument {
  std::vector<ExportPage> pages;
  DocumentInfo info;
  std::shared_ptr<const lanyx_library::introspection::Introspector> introspector;
};

using PdfResult = lanyx_base::Result<std::vector<uint8_t>, std::vector<SourceDiagnostic>>;

PdfResult pdf(const ExportDocument& document, const PdfOptions& options);
// The same bytes; each page's frame is freed once the page is written.
PdfResult pdf(ExportDocument&& document, const PdfOptions& options);

}  // namespace lanyx_pdf
