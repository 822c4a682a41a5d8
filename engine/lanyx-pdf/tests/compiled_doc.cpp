/*
 * Takes a test from a source snippet to PDF bytes and on to what qpdf and poppler read in them. A
 * failed compile or export is recorded as a non-fatal gtest failure and yields an empty document
 * or no bytes, so callers run on; export_errors returns the errors for comparison instead.
 */
#include "compiled_doc.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "documents.hpp"
#include "pdf_tools.hpp"

namespace lanyx_pdf::compiled {

using nlohmann::json;

lanyx::PagedDocument compile_doc(const std::string& body) {
  auto r = lanyx::test_support::compile_body("width: 200pt, height: 200pt, margin: 10pt", body);
  if (!r.output) {
    ADD_FAILURE() << r.output.error().front().message;
    return lanyx::PagedDocument({});
  }
  return *r.output;
}

std::vector<uint8_t> export_ok(const lanyx::PagedDocument& doc, const PdfOptions& o) {
  auto r = pdf(doc, o);
  if (!r.ok()) {
    ADD_FAILURE() << r.error().front().message;
    return {};
  }
  auto bytes = std::move(r).value();
  auto check = pdf_tools::qpdf_check(bytes);
  // A failed check still hands back the bytes, so the caller's own expectations run too.
  EXPECT_EQ(check.status, 0) << check.out;
  return bytes;
}

PdfOptions untagged() {
  PdfOptions o;
  o.tagged = false;
  return o;
}

json qpdf_json(const std::vector<uint8_t>& bytes) {
  // Output that is not JSON makes parse throw, which ends the calling test.
  return json::parse(pdf_tools::run_on(bytes, "qpdf --json", " 2>/dev/null").out);
}

std::vector<std::string> export_errors(const lanyx::PagedDocument& doc, const PdfOptions& o) {
  auto r = pdf(doc, o);
  std::vector<std::string> out;
  if (r.ok()) return out;
  for (const auto& d : r.error()) {
    std::string line = d.message;
    for (const auto& h : d.hints) line += " | " + h.v;
    out.push_back(line);
  }
  return out;
}

PdfOptions ua() {
  PdfOptions o;
  o.standards.pdf_ua = true;
  return o;
}

// The structure tree poppler reads, without its remarks on the root.
std::string tree_of(const std::vector<uint8_t>& bytes) {
  std::string tree;
  std::istringstream lines(pdf_tools::struct_text(bytes));
  for (std::string line; std::getline(lines, line);) {
    // Searching back from position 0 can match only at the line's start.
    if (line.rfind("Syntax Warning", 0) != 0) tree += line + "\n";
  }
  return tree;
}

}  // namespace lanyx_pdf::compiled
