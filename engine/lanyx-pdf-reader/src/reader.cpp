// Loading a PDF file with qpdf and reading its pages' boxes.
#include "lanyx_pdf_reader/reader.hpp"

#include <cmath>
#include <limits>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include "impl.hpp"

namespace lanyx_pdf_reader {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double number(QPDFObjectHandle h) {
  if (!h.isNumber()) return kNaN;
  return h.getNumericValue();
}

Box box_of(QPDFObjectHandle h) {
  if (!h.isArray() || h.getArrayNItems() != 4) return {kNaN, kNaN, kNaN, kNaN};
  return {number(h.getArrayItem(0)), number(h.getArrayItem(1)), number(h.getArrayItem(2)), number(h.getArrayItem(3))};
}

// Rotations the file gives as multiples of 90 degrees, negative ones
// counter-clockwise; anything else is no rotation.
uint32_t rotation_of(QPDFObjectHandle h) {
  if (!h.isInteger()) return 0;
  long long r = h.getIntValue() % 360;
  if (r < 0) r += 360;
  return r % 90 == 0 ? uint32_t(r) : 0;
}

std::pair<int, int> parse_version(const std::string& v) {
  int major = 1, minor = 4;
  size_t dot = v.find('.');
  try {
    if (dot != std::string::npos) {
      major = std::stoi(v.substr(0, dot));
      minor = std::stoi(v.substr(dot + 1));
    }
  } catch (const std::exception&) {
    return {1, 4};
  }
  return {major, minor};
}

}  // namespace

void prepare() {
  static const bool ready = [] {
    // Loading a small file and reading its page reaches the state that
    // loading and copying pages use.
    static const char kTiny[] =
        "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] >> endobj\n"
        "trailer << /Root 1 0 R >>\n%%EOF\n";
    try {
      QPDF pdf;
      pdf.setSuppressWarnings(true);
      pdf.processMemoryFile("prepare", kTiny, sizeof kTiny - 1);
      for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) (void)page.getMediaBox();
    } catch (const std::exception&) {
    }
    return true;
  }();
  (void)ready;
}

Document::~Document() = default;

lanyx_base::Result<std::shared_ptr<const Document>, LoadError> Document::load(std::shared_ptr<const void> owner,
                                                                              std::span<const uint8_t> data) {
  auto doc = std::shared_ptr<Document>(new Document());
  doc->impl_ = std::make_unique<Impl>();
  Impl& impl = *doc->impl_;
  impl.owner = std::move(owner);
  try {
    impl.pdf.setSuppressWarnings(true);
    impl.pdf.processMemoryFile("image", reinterpret_cast<const char*>(data.data()), data.size());
    QPDFPageDocumentHelper pages(impl.pdf);
    for (QPDFPageObjectHelper& page : pages.getAllPages()) {
      PageInfo info;
      info.media = box_of(page.getMediaBox());
      // Inherited from the page tree, else the media box.
      QPDFObjectHandle crop = page.getCropBox(false, false);
      info.crop = crop.isArray() ? box_of(crop) : info.media;
      info.rotation = rotation_of(page.getAttribute("/Rotate", false));
      doc->pages_.push_back(info);
      impl.pages.push_back(page.getObjectHandle());
    }
    doc->optional_content_ = impl.pdf.getRoot().hasKey("/OCProperties");
    doc->version_ = parse_version(impl.pdf.getPDFVersion());
  } catch (const QPDFExc& e) {
    return lanyx_base::fail(e.getErrorCode() == qpdf_e_password ? LoadError::Encrypted : LoadError::Invalid);
  } catch (const std::exception&) {
    return lanyx_base::fail(LoadError::Invalid);
  }
  return std::shared_ptr<const Document>(std::move(doc));
}

}  // namespace lanyx_pdf_reader
