// Pages of other PDF files, embedded as form XObjects.
//
// A `PdfPage` belongs to no document: it copies the page's content and every
// object the page's resources reach out of its source once, when it is
// made, and may then be drawn into any number of documents from any thread.
// A document writes each copied object once, sharing objects between the
// pages of one source. Problems (a page the source does not have, a page
// that cannot be read, a source of a later PDF version than the document)
// are reported when the document is finished, at the drawing's location.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include "lanyx_pdf_reader/reader.hpp"
#include "lanyx_pdf_writer/standards.hpp"

namespace lanyx_pdf_writer {

class PdfPage {
 public:
  // A page of a PDF file that a document places.
  static std::shared_ptr<const PdfPage> make(std::shared_ptr<const lanyx_pdf_reader::Document> source, size_t index);
  // The first page of a PDF file that a renderer drew for the caller (an
  // SVG image): it counts as drawing, not as an embedded file, and its
  // transparency counts as the document's own.
  static std::shared_ptr<const PdfPage> make_drawing(std::shared_ptr<const lanyx_pdf_reader::Document> source);

  const lanyx_pdf_reader::Document& source() const { return *source_; }
  size_t index() const { return index_; }
  bool exists() const { return index_ < source_->page_count(); }
  // The copied page; none when it does not exist or could not be read.
  const std::optional<lanyx_pdf_reader::PageCopy>& copy() const { return copy_; }
  // The source's version, as the nearest version the writer names (a file
  // older than PDF 1.4 counts as PDF 1.4, one newer than PDF 2.0 as 2.0).
  PdfVersion version() const { return version_; }
  bool is_drawing() const { return drawing_; }
  // Whether the copied page uses transparency (a transparency group, soft
  // masks or constant opacity).
  bool transparent() const { return transparent_; }

 private:
  PdfPage() = default;
  std::shared_ptr<const lanyx_pdf_reader::Document> source_;
  size_t index_ = 0;
  std::optional<lanyx_pdf_reader::PageCopy> copy_;
  PdfVersion version_ = PdfVersion::Pdf14;
  bool drawing_ = false;
  bool transparent_ = false;
};

}  // namespace lanyx_pdf_writer
