// Citations and bibliographies in the HTML target: the role of citation
// groups, the bibliography's section with its back links and hanging
// indent, the light and indented parts of entries, and URLs of entries.
#include <gtest/gtest.h>

#include <string>

#include "lanyx_html_testing/html_tree.hpp"

namespace lanyx_html {
namespace {

using testing::html_tree;

// `a` and `b` are cited, `c` is listed only because the bibliography is full.
const testing::Files kRefs = {{"/refs.bib",
                               "@book{a, title = {Alpha}, author = {Xa, Jane}, year = {2001}}\n"
                               "@book{b, title = {Beta}, author = {Xb, Rick}, year = {2002}}\n"
                               "@book{c, title = {Gamma}, author = {Xc, Ann}, year = {2003}}\n"}};

// The tree is compared whole, down to the final newline, and includes any error or warning lines.
// The name only labels a mismatch.
struct BibCase {
  const char* name;
  const char* source;
  const char* tree;
};

// The number in "#loc-N" is the target's place in the index of the printed tree, so a change in
// which elements get indexed shifts it even when the visible text stays the same. In the first
// case both citations of a share #loc-13 and b has #loc-15. In the numbered case b is cited first
// and becomes 1, back links lead to the earlier #loc-2 and #loc-7, and the uncited c has a prefix
// without a link. A missing key leaves an empty list and an error line after the tree.
const BibCase kCases[] = {
    {"CitationGroupsCarryTheirRole", R"b(See @a and @a @b.
#bibliography("/refs.bib", title: none, style: "apa"))b",
     R"b(p
  "See"
  space
  "("
  a href="#loc-13" role=doc-biblioref
    "Xa"
    ", "
    "2001"
  ")"
  space
  "and"
  space
  "("
  a href="#loc-13" role=doc-biblioref
    "Xa"
    ", "
    "2001"
  "; "
  a href="#loc-15" role=doc-biblioref
    "Xb"
    ", "
    "2002"
  ")"
  "."
block
  section role="doc-bibliography" class="hanging-indent"
    ul {list-style-type: none}
      li
        "Xa, J. (2001). "
        em
          "Alpha"
        "."
      li
        "Xb, R. (2002). "
        em
          "Beta"
        "."
)b"},
    {"HangingIndentWithoutPrefixes", R"b(As @a.
#bibliography("/refs.bib", style: "apa"))b",
     R"b(p
  "As"
  space
  "("
  a href="#loc-7" role=doc-biblioref
    "Xa"
    ", "
    "2001"
  ")"
  "."
block
  section role="doc-bibliography" class="hanging-indent"
    block
      h2
        "Bibliography"
    ul {list-style-type: none}
      li
        "Xa, J. (2001). "
        em
          "Alpha"
        "."
)b"},
    {"NumberedEntriesLinkBackToTheirFirstCitation", R"b(As @b @a.
#bibliography("/refs.bib", title: [Works], full: true))b",
     R"b(p
  "As"
  space
  a href="#loc-10" role=doc-biblioref
    "["
    "1"
    "]"
  ", "
  a href="#loc-13" role=doc-biblioref
    "["
    "2"
    "]"
  "."
block
  section role="doc-bibliography"
    block
      h2
        "Works"
    ul {list-style-type: none}
      li
        span class="prefix"
          a href="#loc-2" role=doc-backlink
            "["
            "1"
            "]"
        space
        "R."
        " "
        "Xb"
        ", "
        em
          "Beta"
        ". "
        "2002"
        "."
      li
        span class="prefix"
          a href="#loc-7" role=doc-backlink
            "["
            "2"
            "]"
        space
        "J."
        " "
        "Xa"
        ", "
        em
          "Alpha"
        ". "
        "2001"
        "."
      li
        span class="prefix"
          "["
          "3"
          "]"
        space
        "A."
        " "
        "Xc"
        ", "
        em
          "Gamma"
        ". "
        "2003"
        "."
)b"},
    {"MissingKeyIsTheGroupsError", R"b(As @zz.
#bibliography("/refs.bib", title: none))b",
     R"b(p
  "As"
  space
  "."
block
  section role="doc-bibliography"
    ul {list-style-type: none}
error: label `<zz>` does not exist in the document
)b"},
};

// The cases share one set of references; what differs is the source: its citations, style, title
// and the full flag.
TEST(HtmlBibliography, TreesOfCitedDocuments) {
  for (const BibCase& c : kCases) EXPECT_EQ(html_tree(c.source, kRefs), c.tree) << c.name;
}

// A style whose entries have a light title and an indented second part.
TEST(HtmlBibliography, LightAndIndentedPartsOfEntries) {
  // The citation layout is just the title, so the link in the text reads "Alpha". In the entry,
  // the light font weight becomes a span with class "light", and the group with display="indent"
  // becomes a block of its own after the paragraph that holds the rest.
  const char* csl =
      "<?xml version=\"1.0\"?><style xmlns=\"http://purl.org/net/xbiblio/csl\" class=\"in-text\" "
      "version=\"1.0\"><info><title>T</title><id>t</id></info><citation><layout><text variable=\"title\"/>"
      "</layout></citation><bibliography><layout><text variable=\"title\" font-weight=\"light\"/>"
      "<group display=\"indent\"><date variable=\"issued\"><date-part name=\"year\"/>"
      "</date></group></layout></bibliography></style>";
  // Copied because kRefs is constant and shared with the other tests.
  testing::Files files = kRefs;
  files.emplace_back("/t.csl", csl);
  EXPECT_EQ(html_tree("As @a.\n#bibliography(\"/refs.bib\", title: none, style: \"/t.csl\")", files),
            R"b(p
  "As"
  space
  a href="#loc-6" role=doc-biblioref
    "Alpha"
  "."
block
  section role="doc-bibliography"
    ul {list-style-type: none}
      li
        p
          span class="light"
            "Alpha"
        block
          div class="indent"
            "2001"
)b");
}

// Entries come from files the author of the document may not have written:
// a script URL in one is never written as a link.
TEST(HtmlBibliography, ScriptUrlsOfEntriesAreNotLinked) {
  // The two entries differ in the scheme of their URL. The https one is the control: without it,
  // the test would also pass if no entry URL were ever linked.
  testing::Files files = {
      {"/refs.bib",
       "@online{s, title = {Trap}, author = {Evil, Eve}, year = {2020}, url = {javascript:alert(1)}}\n"
       "@online{w, title = {Web}, author = {Good, Gus}, year = {2021}, url = {https://ok.org/w}}\n"}};
  // Only fragments are searched for, so index numbers and the layout of the entries may change
  // without touching this test.
  std::string tree = html_tree("As @s @w.\n#bibliography(\"/refs.bib\", title: none)", files);
  // The pattern starts at href= so that it does not match the text leaf, which prints the same URL
  // in quotes.
  EXPECT_EQ(tree.find("href=\"javascript"), std::string::npos) << tree;
  // The URL is still shown, as text.
  EXPECT_NE(tree.find("\"javascript:alert(1)\""), std::string::npos) << tree;
  EXPECT_NE(tree.find("a href=\"https://ok.org/w\""), std::string::npos) << tree;
}

}  // namespace
}  // namespace lanyx_html
