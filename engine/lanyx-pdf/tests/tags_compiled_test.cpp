// Tagged output of documents compiled from source: the structure tree as
// poppler reads it, the attributes as qpdf shows them, and the PDF/UA
// errors of structures that cannot be tagged.

#include <gtest/gtest.h>

#include "compiled_doc.hpp"
#include "pdf_tools.hpp"

namespace lanyx_pdf {
namespace {

using namespace compiled;

struct TreeCase {
  const char* name;
  const char* source;
  const char* tree;
};

void expect_trees(const std::vector<TreeCase>& cases) {
  for (const auto& c : cases) {
    auto bytes = export_ok(compile_doc(c.source), PdfOptions{});
    EXPECT_EQ(tree_of(bytes), c.tree) << c.name;
  }
}

TEST(TaggedDocuments, TextAttributesBecomeSpans) {
  expect_trees({
      // Strong and emphasis nest with the emphasis outermost; both are
      // spans in PDF 1.7.
      {"strong and emph", "A *strong _both_* word.\n",
       "P (block)\n"
       "  \"A \"\n"
       "  Span (inline)\n"
       "    \"strong \"\n"
       "  Span (inline)\n"
       "    Span (inline)\n"
       "      \"both\"\n"
       "  \" word.\"\n"},
      {"decorations, scripts and highlights", "#underline[under] #super[up] #highlight[lit] #strike[gone]\n",
       "P (block)\n"
       "  Span (inline):\n"
       "     /TextDecorationType /Underline\n"
       "    \"under\"\n"
       "  \" \"\n"
       "  Span (inline):\n"
       "     /LineHeight 4.8959\n"
       "     /BaselineShift 3.35846\n"
       "    \"up\"\n"
       "  \" \"\n"
       "  Span (inline):\n"
       "     /BackgroundColor [1 0.9922 0.0667]\n"
       "    \"lit\"\n"
       "  \" \"\n"
       "  Span (inline):\n"
       "     /TextDecorationType /LineThrough\n"
       "    \"gone\"\n"},
  });
  // A stroke's colour and thickness reach the decoration; two runs with
  // equal attributes share one span.
  auto doc = compile_doc("#underline(stroke: 2pt + blue)[two #text(size: 10pt)[runs]]\n");
  std::string q = pdf_tools::qdf(export_ok(doc, PdfOptions{}));
  EXPECT_NE(q.find("/TextDecorationThickness 2"), std::string::npos) << q;
  EXPECT_NE(q.find("/TextDecorationColor ["), std::string::npos);
  auto tree = tree_of(export_ok(doc, PdfOptions{}));
  EXPECT_EQ(tree.find("Span"), tree.rfind("Span")) << tree;

  // Under PDF/UA a run may carry one kind of line only.
  EXPECT_EQ(export_errors(compile_doc("#set document(title: [T])\n#underline[#strike[x]]\n"), ua()),
            std::vector<std::string>{"PDF/UA-1 error: cannot combine underline, overline, or strike"});
}

TEST(TaggedDocuments, InterleavedElementsAreSplit) {
  expect_trees({
      // The paragraph break ends the first paragraph inside the strong run:
      // the run continues in the next paragraph.
      {"strong across paragraphs", "A #strong[one\n\ntwo] B\n",
       "P (block)\n"
       "  \"A \"\n"
       "  Span (inline)\n"
       "    \"one\"\n"
       "P (block)\n"
       "  Span (inline)\n"
       "    \"two\"\n"
       "  \" B\"\n"},
      // Outside PDF/UA a link may be split at a paragraph break too.
      {"link across paragraphs", "A #link(\"https://example.org\")[one\n\ntwo] B\n",
       "P (block)\n"
       "  \"A \"\n"
       "  Link (inline)\n"
       "    \"one\"\n"
       "    Object 12 0\n"
       "P (block)\n"
       "  Link (inline)\n"
       "    \"two\"\n"
       "    Object 13 0\n"
       "  \" B\"\n"},
      // The link stays whole inside the strong run.
      {"link inside strong", "*bold #link(\"https://example.org\")[link] rest*\n",
       "P (block)\n"
       "  Span (inline)\n"
       "    \"bold \"\n"
       "  Link (inline)\n"
       "    Span (inline)\n"
       "      \"link\"\n"
       "    Object 12 0\n"
       "  Span (inline)\n"
       "    \" rest\"\n"},
  });
  EXPECT_EQ(
      export_errors(compile_doc("#set document(title: [T])\nA #link(\"https://example.org\")[one\n\ntwo] B\n"), ua()),
      std::vector<std::string>{"PDF/UA-1 error: invalid document structure, this element's PDF tag would be split up"
                               " | this is probably caused by paragraph grouping"
                               " | maybe you've used a `parbreak`, `colbreak`, or `pagebreak`"});
}

TEST(TaggedDocuments, OneDocumentElementHoldsEverythingWhenAsked) {
  auto doc = compile_doc("= Title\n\nFirst.\n\nSecond.\n");
  PdfOptions o;
  o.document_root = true;
  EXPECT_EQ(tree_of(export_ok(doc, o)),
            "Document\n"
            "  H1 \"Title\" (block)\n"
            "    \"Title\"\n"
            "  P (block)\n"
            "    \"First.\"\n"
            "  P (block)\n"
            "    \"Second.\"\n");
  // Without the option the elements stand at the root.
  EXPECT_EQ(tree_of(export_ok(doc, PdfOptions{})).rfind("H1", 0), 0u);
}

TEST(TaggedDocuments, FiguresCaptionsAndImages) {
  expect_trees({
      // Content without structure of its own makes the figure a figure;
      // its caption comes first inside a division.
      {"drawn figure", "#figure(rect(), caption: [A box])\n",
       "Div\n"
       "  Caption\n"
       "    Span (inline):\n"
       "       /Placement /Block\n"
       "      \"Figure\u00a0"
       "1: A box\"\n"
       "  Figure:\n"
       "     /Placement /Block\n"},
      // A figure of one table: the caption is the table's first child.
      {"table figure", "#figure(table(columns: 1, [a]), caption: [T])\n",
       "Div\n"
       "  Table (block):\n"
       "     /BorderThickness 1\n"
       "    Caption\n"
       "      Span (inline):\n"
       "         /Placement /Block\n"
       "        \"Table\u00a0"
       "1: T\"\n"
       "    TR\n"
       "      TD\n"
       "        \"a\"\n"},
      // With alternative text only links keep their structure inside.
      {"described figure", "#figure(alt: \"desc\", [#heading[Inside] #link(\"https://example.org\")[l]])\n",
       "Figure:\n"
       "   /Placement /Block\n"
       "  \"Inside\"\n"
       "  Link (inline)\n"
       "    \"l\"\n"
       "    Object 12 0\n"},
  });
  // A figure of one image: the image's own figure tag stands, with the
  // image's alternative text.
  auto image = compile_doc(
      "#figure(image(bytes(\"<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>\"), "
      "alt: \"a picture\"), caption: [Cap])\n");
  auto bytes = export_ok(image, PdfOptions{});
  EXPECT_EQ(tree_of(bytes),
            "Div\n"
            "  Caption\n"
            "    Span (inline):\n"
            "       /Placement /Block\n"
            "      \"Figure\u00a0"
            "1: Cap\"\n"
            "  Figure:\n"
            "     /Placement /Block\n"
            "    \"\"\n");
  EXPECT_NE(pdf_tools::qdf(bytes).find("/Alt (a picture)"), std::string::npos);

  // Under PDF/UA figures get their drawn extent, in PDF coordinates; one
  // without alternative text fails.
  auto boxed = compile_doc("#set document(title: [T])\n#figure(rect(), alt: \"box\")\n");
  std::string q = pdf_tools::qdf(export_ok(boxed, ua()));
  EXPECT_NE(q.find("/BBox [\n        77\n        159.5\n        123\n        190.5\n      ]"), std::string::npos) << q;
  for (const char* body :
       {"#figure(rect())\n", "#image(bytes(\"<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>\"))\n"}) {
    auto errors = export_errors(compile_doc(std::string("#set document(title: [T])\n") + body), ua());
    ASSERT_EQ(errors.size(), 1u) << body;
    EXPECT_EQ(errors[0].rfind("PDF/UA-1 error: missing alt text", 0), 0u) << errors[0];
  }
}

// Equations (in a text font, which the math layout accepts with a warning)
// are formulas: a block one placed as a block, each with its
// alternative text; their characters reach the page in order. Under PDF/UA
// an equation without alternative text fails.
TEST(TaggedDocuments, EquationsAreFormulasWithTheirAlt) {
  auto doc = compile_doc(
      "#set document(title: [T])\n"
      "#show math.equation: set text(font: \"DejaVu Sans\")\n"
      "#math.equation(block: true, alt: \"one plus two\", $1 + 2$)\n"
      "Inline #math.equation(alt: \"three\", $3$) here.\n");
  auto bytes = export_ok(doc, ua());
  EXPECT_EQ(tree_of(bytes),
            "Formula:\n"
            "   /Placement /Block\n"
            "   /BBox [88.3247 182.578 111.773 190]\n"
            "  \"1\"\n"
            "  \"+\"\n"
            "  \"2\"\n"
            "P (block)\n"
            "  \"Inline \"\n"
            "  Formula:\n"
            "     /BBox [41.2744 162.839 46.0742 170.402]\n"
            "    \"3\"\n"
            "  \" here.\"\n");
  std::string q = pdf_tools::qdf(bytes);
  EXPECT_NE(q.find("/Alt (one plus two)"), std::string::npos);
  EXPECT_NE(q.find("/Alt (three)"), std::string::npos);
  EXPECT_EQ(pdf_tools::pdftotext(bytes), "1+2\nInline 3 here.\n\n\f");

  auto errors = export_errors(
      compile_doc("#set document(title: [T])\n#show math.equation: set text(font: \"DejaVu Sans\")\n$ 1 $\n"), ua());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "PDF/UA-1 error: missing alt text | make sure your images and equations have alt text");
}

TEST(TaggedDocuments, NotesOutlinesCodeListsAndArtifacts) {
  expect_trees({
      // The footnote's entry is drawn at the page's foot but belongs to
      // its marker.
      {"footnote", "Text#footnote[The note.] more.\n",
       "P (block)\n"
       "  \"Text\"\n"
       "  Lbl (block)\n"
       "    Link (inline)\n"
       "      Span (inline):\n"
       "         /LineHeight 4.8959\n"
       "         /BaselineShift 3.35846\n"
       "        \"1\"\n"
       "      Object 12 0\n"
       "  Note (inline)\n"
       "    Lbl (block)\n"
       "      Link (inline)\n"
       "        Span (inline):\n"
       "           /LineHeight 4.16151\n"
       "           /BaselineShift 2.85469\n"
       "          \"1\"\n"
       "        Object 13 0\n"
       "    \"The note.\"\n"
       "  \" more.\"\n"},
      // Entries nest by level; their links become references.
      {"outline", "#outline()\n= One\n== Two\n= Three\n",
       "H1 \"Contents\" (block)\n"
       "  \"Contents\"\n"
       "TOC\n"
       "  TOCI\n"
       "    Reference (inline):\n"
       "       /Placement /Block\n"
       "      Link (inline)\n"
       "        \"One \"\n"
       "        \" 1\"\n"
       "        Object 12 0\n"
       "  TOC\n"
       "    TOCI\n"
       "      Reference (inline):\n"
       "         /Placement /Block\n"
       "        Link (inline)\n"
       "          \"Two \"\n"
       "          \" 1\"\n"
       "          Object 13 0\n"
       "  TOCI\n"
       "    Reference (inline):\n"
       "       /Placement /Block\n"
       "      Link (inline)\n"
       "        \"Three \"\n"
       "        \" 1\"\n"
       "        Object 14 0\n"
       "H1 \"One\" (block)\n"
       "  \"One\"\n"
       "H2 \"Two\" (block)\n"
       "  \"Two\"\n"
       "H1 \"Three\" (block)\n"
       "  \"Three\"\n"},
      // Each line a paragraph of its highlighted pieces, with the spaces
      // between two pieces as text of their own.
      {"code block", "```rust\nfn main() {}\nlet x = 1;\n```\n",
       "Code (inline):\n"
       "   /Placement /Block\n"
       "  P (block)\n"
       "    \"fn\"\n"
       "    \" \"\n"
       "    \"main\"\n"
       "    \"() {}\"\n"
       "  P (block)\n"
       "    \"let\"\n"
       "    \" x \"\n"
       "    \"=\"\n"
       "    \" \"\n"
       "    \"1\"\n"
       "    \";\"\n"},
      {"inline code", "Inline `code` here.\n",
       "P (block)\n"
       "  \"Inline \"\n"
       "  Code (inline)\n"
       "    \"code\"\n"
       "  \" here.\"\n"},
      // A nested list that ends an item stands beside the item.
      {"nested list", "+ one\n  - nested\n+ two\n",
       "L (block):\n"
       "   /ListNumbering /Decimal\n"
       "  LI (block)\n"
       "    Lbl (block)\n"
       "      \"1.\"\n"
       "    LBody (block)\n"
       "      P (block)\n"
       "        \"one\"\n"
       "  L (block):\n"
       "     /ListNumbering /Circle\n"
       "    LI (block)\n"
       "      Lbl (block)\n"
       "        \"\u2022\"\n"
       "      LBody (block)\n"
       "        \"nested\"\n"
       "  LI (block)\n"
       "    Lbl (block)\n"
       "      \"2.\"\n"
       "    LBody (block)\n"
       "      \"two\"\n"},
      // Skipped outline levels nest in TOCs without entries of their own.
      {"outline levels 1 and 3", "#outline()\n= A\n=== C\n",
       "H1 \"Contents\" (block)\n"
       "  \"Contents\"\n"
       "TOC\n"
       "  TOCI\n"
       "    Reference (inline):\n"
       "       /Placement /Block\n"
       "      Link (inline)\n"
       "        \"A \"\n"
       "        \" 1\"\n"
       "        Object 12 0\n"
       "  TOC\n"
       "    TOC\n"
       "      TOCI\n"
       "        Reference (inline):\n"
       "           /Placement /Block\n"
       "          Link (inline)\n"
       "            \"C \"\n"
       "            \" 1\"\n"
       "            Object 13 0\n"
       "H1 \"A\" (block)\n"
       "  \"A\"\n"
       "H3 \"C\" (block)\n"
       "  \"C\"\n"},
      // A grid is a division of divisions, its cells in reading order.
      {"grid", "#grid(columns: 2, [a], [b], grid.cell(colspan: 2)[c])\n",
       "Div\n"
       "  Div\n"
       "    Span (inline):\n"
       "       /Placement /Block\n"
       "      \"a\"\n"
       "  Div\n"
       "    Span (inline):\n"
       "       /Placement /Block\n"
       "      \"b\"\n"
       "  Div\n"
       "    Span (inline):\n"
       "       /Placement /Block\n"
       "      \"c\"\n"},
      {"terms", "/ Term: description\n",
       "L (block):\n"
       "   /ListNumbering /None\n"
       "  LI (block)\n"
       "    Lbl (block)\n"
       "      Span (inline)\n"
       "        \"Term\"\n"
       "    LBody (block)\n"
       "      \"description\"\n"},
      // Page headers and hidden content are artifacts, outside the tree.
      {"artifacts", "#set page(header: [Head])\n#hide[Hidden] Body\n",
       "P (block)\n"
       "  \" Body\"\n"},
      // A float is drawn where it lands but keeps its content.
      {"float", "#place(top, float: true)[Floating]\nText\n",
       "Span (inline):\n"
       "   /Placement /Block\n"
       "  \"Floating\"\n"
       "P (block)\n"
       "  \"Text\"\n"},
  });
}

// A footnote entry too long for its page goes on at the foot of the next
// ones; its pieces stay one note under its marker.
TEST(TaggedDocuments, AFootnoteOverSeveralPagesIsOneNote) {
  auto doc = compile_doc("#set page(height: 80pt)\nText#footnote[#lorem(40)] more.\n\nNext\n");
  ASSERT_GE(doc.pages().size(), 3u);
  std::string tree = tree_of(export_ok(doc, PdfOptions{}));
  size_t note = tree.find("  Note (inline)\n");
  ASSERT_NE(note, std::string::npos) << tree;
  EXPECT_EQ(tree.find("Note", note + 8), std::string::npos) << tree;
  size_t last = tree.find("    \"consequat. Duis aute irure dolor.\"\n  \" more.\"\nP (block)\n  \"Next\"\n");
  EXPECT_NE(last, std::string::npos) << tree;
}

// A cell broken over pages is one cell.
TEST(TaggedDocuments, ACellOverSeveralPagesIsOneCell) {
  auto doc = compile_doc("#set page(height: 60pt)\n#table(columns: 1, [#lorem(30)])\n");
  ASSERT_GE(doc.pages().size(), 3u);
  std::string tree = tree_of(export_ok(doc, PdfOptions{}));
  EXPECT_EQ(tree.rfind("Table (block):\n   /BorderThickness 1\n  TR\n    TD\n      \"Lorem ipsum", 0), 0u) << tree;
  EXPECT_EQ(tree.find("TD", tree.find("TD") + 1), std::string::npos) << tree;
}

TEST(TaggedDocuments, TablesCarryBordersAndBackgrounds) {
  auto bytes = export_ok(compile_doc("#table(columns: 2, fill: red, stroke: (x: 2pt), [a], [b])\n"), PdfOptions{});
  std::string q = pdf_tools::qdf(bytes);
  EXPECT_NE(q.find("/BackgroundColor [\n"), std::string::npos) << q;
  EXPECT_NE(q.find("/BorderStyle"), std::string::npos);
}

TEST(TaggedDocuments, TextInAnotherLanguageSaysSo) {
  auto bytes = export_ok(compile_doc("#set text(lang: \"en\")\nHello #text(lang: \"de\")[Hallo]\n"), PdfOptions{});
  std::string q = pdf_tools::qdf(bytes);
  EXPECT_NE(q.find("/Lang (de)"), std::string::npos);
  EXPECT_NE(q.find("/Lang (en)"), std::string::npos);
}

}  // namespace
}  // namespace lanyx_pdf
