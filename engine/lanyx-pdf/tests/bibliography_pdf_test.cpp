// Citations and bibliographies in the exported PDF: the link annotations of
// entry URLs and DOIs, and the structure of the listing.
#include <gtest/gtest.h>

#include <chrono>

#include "compiled_doc.hpp"
#include "pdf_tools.hpp"
#include "sanitized.hpp"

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

size_t occurrences(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + what.size())) ++n;
  return n;
}

// A cite that runs over more than a thousand lines, the cite of a long
// name: outside PDF/UA one annotation a line, the cite's text in the first
// alone; under PDF/UA one annotation a page, each with the text, as the
// standard requires. The file and the export grow with the cite, where a
// copy of the text in every line's annotation made them grow with its
// square.
TEST(BibliographyPdf, ACiteOverAThousandLinesCarriesItsTextOnce) {
  constexpr int kSlower = lanyx_test::kSanitizedSlower;
  std::string name;
  for (int k = 0; k < 4000; k++) name += (k ? " Word" : "Word") + std::to_string(k);
  auto start = std::chrono::steady_clock::now();
  auto doc = compile_doc(
      "#set document(title: [Long cite])\n#let Y = bytes(\"m:\\n  type: book\\n  title: T\\n  author:\\n    - "
      "family: " +
      name + "\\n  issued: 2000\\n\")\n#cite(<m>)\n#bibliography(Y, title: none, style: \"apa\")\n");
  for (bool ua : {false, true}) {
    SCOPED_TRACE(ua ? "PDF/UA-1" : "tagged");
    auto bytes = export_ok(doc, ua ? compiled::ua() : PdfOptions{});
    std::string q = pdf_tools::qdf(bytes);
    size_t links = occurrences(q, "/Subtype /Link"), texts = occurrences(q, "/Contents (");
    if (ua) {
      EXPECT_EQ(texts, links);
      EXPECT_GT(links, 1u);
      EXPECT_LT(links, 1000u);
    } else {
      EXPECT_GT(links, 1000u);
      EXPECT_EQ(texts, 1u);
      EXPECT_LT(bytes.size(), 10 * name.size()) << links << " annotations";
    }
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60) * kSlower);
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
