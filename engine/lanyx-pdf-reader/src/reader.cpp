// Loading a PDF file with qpdf and reading its pages' boxes (C++17: see
// parsed.hpp).
#include <cmath>
#include <limits>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include "impl.hpp"

namespace lanyx_pdf_reader::detail {

namespace {

// Marks a box coordinate that could not be read, so a bad box travels on as data instead of
// failing the load.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double number(QPDFObjectHandle h) {
  if (!h.isNumber()) return kNaN;
  return h.getNumericValue();
}

// An array of any length but four gives four NaNs; in an array of four, a non-numeric entry spoils
// only its own coordinate.
Box box_of(QPDFObjectHandle h) {
  if (!h.isArray() || h.getArrayNItems() != 4) return {kNaN, kNaN, kNaN, kNaN};
  return {number(h.getArrayItem(0)), number(h.getArrayItem(1)), number(h.getArrayItem(2)), number(h.getArrayItem(3))};
}

// Rotations the file gives as multiples of 90 degrees, negative ones
// counter-clockwise; anything else is no rotation.
uint32_t rotation_of(QPDFObjectHandle h) {
  // A real number such as 90.0 is not an integer object and so gives 0.
  if (!h.isInteger()) return 0;
  // The remainder keeps the sign: -90 stays -90 and becomes 270 below, 450 becomes 90, and 45 ends
  // as 0.
  long long r = h.getIntValue() % 360;
  if (r < 0) r += 360;
  return r % 90 == 0 ? uint32_t(r) : 0;
}

// "1.7" gives {1, 7}; text without a dot keeps {1, 4}.
std::pair<int, int> parse_version(const std::string& v) {
  int major = 1, minor = 4;
  size_t dot = v.find('.');
  try {
    if (dot != std::string::npos) {
      major = std::stoi(v.substr(0, dot));
      minor = std::stoi(v.substr(dot + 1));
    }
  } catch (const std::exception&) {
    // `major` may already be set when the minor part throws, so the pair is returned afresh: "2.x"
    // gives {1, 4}, not {2, 4}.
    return {1, 4};
  }
  return {major, minor};
}

}  // namespace

void prepare_parser() {
  // The initialiser of a local static runs once, and concurrent callers wait for it. An exception
  // leaving it would make the next call run it again, hence the catch inside.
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

// The deleter in parsed.hpp sees only a forward declaration; the delete needs the complete type
// from impl.hpp.
void destroy(ParsedFile* file) { delete file; }

std::optional<LoadError> parse(const uint8_t* data, size_t size, Parsed& out) {
  out.file.reset(new ParsedFile);
  ParsedFile& file = *out.file;
  try {
    file.pdf.setSuppressWarnings(true);
    file.pdf.processMemoryFile("image", reinterpret_cast<const char*>(data), size);
    QPDFPageDocumentHelper pages(file.pdf);
    for (QPDFPageObjectHelper& page : pages.getAllPages()) {
      PageInfo info;
      info.media = box_of(page.getMediaBox());
      // Inherited from the page tree, else the media box.
      QPDFObjectHandle crop = page.getCropBox(false, false);
      // Only a crop box that is no array falls back to the media box; an array of the wrong length
      // becomes NaNs.
      info.crop = crop.isArray() ? box_of(crop) : info.media;
      info.rotation = rotation_of(page.getAttribute("/Rotate", false));
      out.pages.push_back(info);
      // Pushed in step with `out.pages`, so an index checked against one list holds for the other.
      file.pages.push_back(page.getObjectHandle());
    }
    out.optional_content = file.pdf.getRoot().hasKey("/OCProperties");
    out.version = parse_version(file.pdf.getPDFVersion());
  } catch (const QPDFExc& e) {
    // QPDFExc is itself a std::exception, so this handler must come first for the password case to
    // be told apart.
    return e.getErrorCode() == qpdf_e_password ? LoadError::Encrypted : LoadError::Invalid;
  } catch (const std::exception&) {
    return LoadError::Invalid;
  }
  return std::nullopt;
}

}  // namespace lanyx_pdf_reader::detail
