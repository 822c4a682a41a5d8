// Citations and bibliographies in the exported PDF: the link annotations of
// entry URLs and DOIs, and the structure of the listing.
#include <gtest/gtest.h>

#include "compiled_doc.hpp"
#include "pdf_tools.hpp"

namespace lanyx_pdf {
namespace {

using namespace compiled;

// The document citing one YAML entry with the given fields, listed in APA.
std::string cited_entry_doc(const std::string& fields) {
  return "#let Z = bytes(\"m:\\n  type: webpage\\n  title: T\\n" + fields +
         "\")\n#cite(<m>)\n#bibliography(Z, title: none, style: \"apa\")\n";
}

TEST(BibliographyPdf, OnlyWebAndMailUrisAreLinked) {
  struct Case {
    const char* field;
    const char* uri;  // the annotation's URI, or empty for none
  };
  const Case cases[] = {
      {"  URL: https://example.org/a\\n", "/URI (https://example.org/a)"},
      {"  URL: javascript:alert(1)\\n", ""},
      {"  URL: file:///etc/passwd\\n", ""},
      {"  DOI: 10.1000/a b<c>\\n", "/URI (https://doi.org/10.1000/a%20b%3Cc%3E)"},
  };
  for (const auto& c : cases) {
    std::string q = pdf_tools::qdf(export_ok(compile_doc(cited_entry_doc(c.field)), PdfOptions{}));
    if (*c.uri) {
      EXPECT_NE(q.find(c.uri), std::string::npos) << c.field;
    } else {
      EXPECT_EQ(q.find("/URI"), std::string::npos) << c.field;
    }
  }
}

TEST(BibliographyPdf, ListingIsTagged) {
  auto doc = compile_doc(
      "#let X = bytes(\"@book{a, title = {Alpha}, author = {Xa, Jane}, year = {2001}}\")\n@a\n"
      "#bibliography(X)\n");
  std::string tree = tree_of(export_ok(doc, PdfOptions{}));
  EXPECT_NE(tree.find("BibEntry"), std::string::npos) << tree;
  EXPECT_NE(tree.find("Lbl"), std::string::npos) << tree;
}

}  // namespace
}  // namespace lanyx_pdf
