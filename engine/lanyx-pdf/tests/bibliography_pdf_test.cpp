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

#include <tbb/global_control.h>

namespace lanyx_pdf {
namespace {

// A BibLaTeX and a YAML source, each cited and listed.
std::string two_sources(const char* style) {
  return "#let B = bytes(\"@book{knuth, title = {The Art}, author = {Knuth, Donald}, year = {1968}}\")\n"
         "#let Y = bytes(\"turing:\\n  type: article-journal\\n  title: Machines\\n  author:\\n    - family: Turing\\n "
         "     given: Alan\\n"
         "  issued: 1950\\n\")\n"
         "#set bibliography(style: \"" +
         std::string(style) +
         "\")\n"
         "First @knuth, then @turing.\n#bibliography(B, title: [Books])\n#bibliography(Y, title: [Papers])\n";
}

TEST(BibliographyPdf, StylesEndToEnd) {
  struct Case {
    const char* style;
    const char* citation;  // how the first citation reads in the text
  };
  const Case cases[] = {
      {"american-psychological-association", "(Knuth, 1968)"},
      {"institute-of-electrical-and-electronics-engineers", "[1]"},
      {"chicago-notes", "Knuth"},
      {"alphanumeric", "[Knu68]"},
  };
  for (const auto& c : cases) {
    auto bytes = export_ok(compile_doc(two_sources(c.style)), PdfOptions{});
    std::string text = pdf_tools::pdftotext(bytes);
    size_t first = text.find("First");
    size_t books = text.find("Books");
    size_t papers = text.find("Papers");
    EXPECT_NE(text.find(c.citation), std::string::npos) << c.style << "\n" << text;
    EXPECT_LT(first, books) << c.style;
    EXPECT_LT(books, papers) << c.style;
    EXPECT_NE(text.find("Machines"), std::string::npos) << c.style;
  }
}

TEST(BibliographyPdf, SameBytesOnOneThreadAndMany) {
  std::vector<uint8_t> one;
  {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 1);
    one = export_ok(compile_doc(two_sources("chicago-notes")), PdfOptions{});
  }
  auto many = export_ok(compile_doc(two_sources("chicago-notes")), PdfOptions{});
  EXPECT_EQ(one, many);
}

}  // namespace
}  // namespace lanyx_pdf
