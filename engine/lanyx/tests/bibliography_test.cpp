// Citations and bibliographies compiled end to end: which bibliography each
// citation goes to, the errors when none fits, numbering across
// bibliographies, notes, supplements, links, math in entries and the laid-out
// listing. Sources are bytes so that each case is self-contained.
#include "lanyx_library/model/bibliography.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "describe.hpp"
#include "documents.hpp"
#include "lanyx_layout/introspect.hpp"
#include "lanyx_library/model/cite.hpp"
#include "lanyx_library/model/works.hpp"

namespace lanyx {
namespace {

namespace bib = lanyx_library::model::bibliography;

// X and Y both hold `a` under different authors, so the text shows which
// bibliography a citation went to.
constexpr const char* kSources =
    "#let X = bytes(\"@book{a, title = {Alpha}, author = {Xa, Jane}, year = {2001}}\\n"
    "@book{c, title = {Gamma}, author = {Xc, Rick}, year = {2003}}\\n\")\n"
    "#let Y = bytes(\"@book{a, title = {Alpha}, author = {Ya, Jane}, year = {2001}}\\n"
    "@book{b, title = {Beta}, author = {Yb, Rick}, year = {2002}}\\n\")\n";

Warned<PagedDocument> compile_with_sources(const std::string& body, const char* page = "width: 400pt, height: auto") {
  return test_support::compile_body(std::string(page) + ", margin: 10pt", std::string(kSources) + body);
}

// The text runs of every page joined, without positions.
std::string joined_runs(const PagedDocument& doc) {
  std::string runs = test_support::page_runs(doc);
  static const std::regex position(R"(^\(\S+\) )");
  std::string out;
  size_t start = 0;
  while (start < runs.size()) {
    size_t end = runs.find('\n', start);
    if (end == std::string::npos) end = runs.size();
    std::string line = runs.substr(start, end - start);
    if (line.rfind("page ", 0) != 0) out += std::regex_replace(line, position, "");
    start = end + 1;
  }
  return out;
}

test_support::Printed sources_text(const std::string& body) {
  return test_support::print(compile_with_sources(body), &joined_runs);
}

struct CitedTextCase {
  const char* name;
  const char* body;
  const char* text;  // the pages' text, or empty when errors are expected
  std::vector<std::string> errors;
  std::vector<std::string> hints;
};

void check_text_case(const CitedTextCase& c) {
  auto out = sources_text(c.body);
  EXPECT_EQ(out.errors, c.errors) << c.name;
  EXPECT_EQ(out.hints, c.hints) << c.name;
  if (c.errors.empty()) {
    EXPECT_EQ(out.pages, c.text) << c.name;
  }
}

TEST(Works, AssignmentAndItsErrors) {
  const CitedTextCase cases[] = {
      {"before, between and after two bibliographies",
       "@a\n#bibliography(X, title: none, style: \"apa\")\n@a\n#bibliography(Y, title: none, style: \"apa\")\n@a\n",
       "(Xa, 2001)Xa, J. (2001). Alpha.(Ya, 2001)Ya, J. (2001). Alpha.(Ya, 2001)",
       {},
       {}},
      {"the earlier of two selecting bibliographies keeps the citation",
       "@a\n#bibliography(Y, title: none, style: \"apa\", target: cite)\n"
       "#bibliography(X, title: none, style: \"apa\", target: cite)\n",
       "(Ya, 2001)Ya, J. (2001). Alpha.",
       {},
       {}},
      {"a selecting bibliography without the key fails, the other is not tried",
       "@b\n#bibliography(X, title: none, target: cite.where(key: <b>))\n#bibliography(Y, title: none)\n",
       "",
       {"key `b` does not exist in the bibliography"},
       {"the citation was assigned to this bibliography"}},
      {"the only holder excludes the citation",
       "@b\n#bibliography(X, title: none)\n#bibliography(Y, title: none, target: heading)\n",
       "",
       {"citation is not covered by any bibliography"},
       {"a bibliography containing the key `b` exists, but its `target` excludes this citation"}},
      {"missing from the one bibliography",
       "#cite(<z>)\n#bibliography(X, title: none)\n",
       "",
       {"citation key `z` is not present in the bibliography"},
       {}},
      {"missing from every bibliography",
       "#cite(<z>)\n#bibliography(X, title: none)\n#bibliography(Y, title: none)\n",
       "",
       {"citation key `z` is not present in any bibliography"},
       {}},
      {"one failing citation of three gives only its error",
       "@a #cite(<z>) @c\n#bibliography(X, title: none)\n",
       "",
       {"citation key `z` is not present in the bibliography"},
       {}},
      {"subgroups split by bibliography keep the spaces between them",
       "@a @b @c\n#bibliography(X, title: none)\n#bibliography(Y, title: none)\n",
       "[1] [3] [2][1]J. Xa, Alpha. 2001.[2]R. Xc, Gamma. 2003.[3]R. Yb, Beta. 2002.",
       {},
       {}},
      {"two citations of one bibliography form one citation",
       "@a @c\n#bibliography(X, title: none)\n",
       "[1], [2][1]J. Xa, Alpha. 2001.[2]R. Xc, Gamma. 2003.",
       {},
       {}},
      {"the first citation's style is the subgroup's",
       "#cite(<a>) #cite(<c>, style: \"apa\")\n#bibliography(X, title: none)\n",
       "[1], [2][1]J. Xa, Alpha. 2001.[2]R. Xc, Gamma. 2003.",
       {},
       {}},
      {"numbers continue in the auto group",
       "@a @c\n#bibliography(X, title: none)\n@b\n#bibliography(Y, title: none)\n",
       "[1], [2][1]J. Xa, Alpha. 2001.[2]R. Xc, Gamma. 2003.[3][3]R. Yb, Beta. 2002.",
       {},
       {}},
      {"without groups numbers start again",
       "@a @c\n#bibliography(X, title: none, group: none)\n@b\n#bibliography(Y, title: none, group: none)\n",
       "[1], [2][1]J. Xa, Alpha. 2001.[2]R. Xc, Gamma. 2003.[1][1]R. Yb, Beta. 2002.",
       {},
       {}},
      {"a style without numbers leaves the count",
       "@c\n#bibliography(X, title: none, style: \"apa\")\n@b\n#bibliography(Y, title: none)\n",
       "(Xc, 2003)Xc, R. (2003). Gamma.[1][1]R. Yb, Beta. 2002.",
       {},
       {}},
      {"full lists every entry without citations",
       "#bibliography(X, title: none, full: true)\n",
       "[1]J. Xa, Alpha. 2001.[2]R. Xc, Gamma. 2003.",
       {},
       {}},
      {"a citation of the form none shows nothing but is listed",
       "#cite(<c>, form: none)\n#bibliography(X, title: none)\n",
       "[1]R. Xc, Gamma. 2003.",
       {},
       {}},
      {"the supplement stands where the style puts the locator",
       "@a[p. 7]\n#bibliography(X, title: none, style: \"apa\")\n",
       "(Xa, 2001, p. 7)Xa, J. (2001). Alpha.",
       {},
       {}},
  };
  for (const auto& c : cases) check_text_case(c);
}

TEST(Works, NoBibliographyRunsNoProcessor) {
  size_t before = bib::processor_runs();
  auto out = sources_text("#cite(<a>) and #cite(<c>)\n");
  EXPECT_EQ(out.errors, (std::vector<std::string>{"the document does not contain a bibliography",
                                                  "the document does not contain a bibliography"}));
  EXPECT_EQ(bib::processor_runs(), before);
}

TEST(Works, LaterAttemptsReuseTheGeneration) {
  // The processor runs once for each distinct set of citations the attempts
  // see: the first attempt sees none, the second the citation and the
  // bibliography. A document that keeps changing elsewhere takes every
  // attempt; the citations stay the same, so the later attempts reuse the
  // generation.
  size_t before = bib::processor_runs();
  auto settled = sources_text("@a\n#bibliography(X, title: none)\n");
  EXPECT_TRUE(settled.errors.empty());
  size_t runs = bib::processor_runs() - before;
  EXPECT_EQ(runs, 1u);
  before = bib::processor_runs();
  auto restless =
      sources_text("#let s = state(\"x\", 0)\n#context s.update(s.final() + 1)\n@a\n#bibliography(X, title: none)\n");
  EXPECT_TRUE(restless.errors.empty());
  EXPECT_FALSE(restless.warnings.empty());
  EXPECT_EQ(bib::processor_runs() - before, runs);
}

TEST(Works, UnsuitableStyle) {
  auto out = sources_text(
      "#let S = bytes(\"<?xml version=\\\"1.0\\\"?><style xmlns=\\\"http://purl.org/net/xbiblio/csl\\\" "
      "class=\\\"in-text\\\" version=\\\"1.0\\\"><info><title>T</title><id>t</id></info>"
      "<citation><layout><text variable=\\\"title\\\"/></layout></citation></style>\")\n"
      "@a\n#bibliography(X, title: none, style: S)\n");
  EXPECT_EQ(out.errors, (std::vector<std::string>{"CSL style is not suitable for bibliographies"}));
}

TEST(Works, UnsettledCitationsWarnAtTheAttemptLimit) {
  auto out = sources_text("#context { if calc.even(query(cite).len()) [@a] }\n#bibliography(X, title: none)\n");
  EXPECT_TRUE(out.errors.empty());
  EXPECT_NE(std::find(out.warnings.begin(), out.warnings.end(), "citations and bibliographies did not stabilize"),
            out.warnings.end());
}

TEST(Works, LookupsOfUnseenElements) {
  bib::Works works;
  lanyx_library::introspection::Location nowhere{42};
  auto cite = works.citation(nowhere, lanyx_syntax::Span::detached());
  ASSERT_FALSE(cite);
  EXPECT_EQ(cite.error().front().message, "citation could not be located");
  EXPECT_EQ(cite.error().front().hint_texts(),
            (std::vector<std::string>{"this citation is not stably present in the document",
                                      "this can be caused by measurement or introspection"}));
  auto listing = works.bibliography(nowhere, lanyx_syntax::Span::detached());
  ASSERT_FALSE(listing);
  EXPECT_EQ(listing.error().front().message, "bibliography could not be located");
}

TEST(Works, LocaleCodes) {
  using lanyx_library::text::Lang;
  using lanyx_library::text::Region;
  auto lang = [](const char* s, uint8_t len) { return Lang{{uint8_t(s[0]), uint8_t(s[1]), uint8_t(s[2])}, len}; };
  auto region = [](const char* s) { return Region{{uint8_t(s[0]), uint8_t(s[1])}}; };
  EXPECT_EQ(bib::locale(lang("en ", 2), region("US")), "en-US");
  EXPECT_EQ(bib::locale(lang("de ", 2), region("AT")), "de-AT");
  EXPECT_EQ(bib::locale(lang("en ", 2), std::nullopt), "en");
  EXPECT_EQ(bib::locale(lang("haw", 3), std::nullopt), "haw");
}

TEST(CitationRendering, NotesAndForms) {
  const CitedTextCase cases[] = {
      {"a normal citation in a note style becomes a footnote",
       "Text @a.\n#bibliography(X, title: none, style: \"chicago-notes\")\n",
       "Text1.Xa, Jane. Alpha, 2001.1Jane Xa, Alpha, 2001.",
       {},
       {}},
      {"prose names stay inline with the rest in a note, mixed subgroups stay inline",
       "#cite(<a>, form: \"prose\") and #cite(<a>)#cite(<c>, form: \"author\")\n"
       "#bibliography(X, title: none, style: \"chicago-notes\")\n",
       "Jane Xa1 and Xa.; Rick XcXa, Jane. Alpha, 2001.Xc, Rick. Gamma, 2003.1Alpha, 2001.",
       {},
       {}},
      {"a prose citation whose position gives the names alone keeps its note",
       "A: #cite(<a>, form: \"prose\") B: @a. C: #cite(<a>, form: \"prose\") says so again.\n"
       "#bibliography(X, title: none, style: \"chicago-notes\")\n",
       "A: Jane Xa1 B:2. C: Xa3 says so again.Xa, Jane. Alpha, 2001.1Alpha, 2001.2Xa.3Xa.",
       {},
       {}},
  };
  for (const auto& c : cases) check_text_case(c);
}

// An entry of the YAML source `Z` with the given fields, cited and listed in
// APA.
std::string yaml_entry_doc(const std::string& fields) {
  return "#let Z = bytes(\"m:\\n  type: webpage\\n" + fields +
         "\")\n#cite(<m>)\n#bibliography(Z, title: none, style: \"apa\")\n";
}

// Grouped cites with supplements in the two most used author-date styles:
// the cite after one with a page stands the layout's delimiter apart.
TEST(CitationRendering, GroupedCitesWithSupplements) {
  const std::string sources =
      "#let W = bytes(\"@book{wong1999, title = {A}, author = {Wong, Ann}, year = {1999}}\\n"
      "@book{wong2000, title = {B}, author = {Wong, Ann}, year = {2000}}\\n\")\n";
  const CitedTextCase cases[] = {
      {"apa", "@wong1999[328] @wong2000[475]\n#bibliography(W, title: none, style: \"apa\")\n",
       "(Wong, 1999, 328; 2000, 475)Wong, A. (1999). A.Wong, A. (2000). B.",
       {},
       {}},
      {"chicago-author-date",
       "@wong1999[328] @wong2000[475]\n#bibliography(W, title: none, style: \"chicago-author-date\")\n",
       "(Wong 1999, 328; 2000, 475)Wong, Ann. 1999. A.\u2014\u2014\u2014. 2000. B.",
       {},
       {}},
  };
  for (const auto& c : cases) {
    auto out = sources_text(sources + c.body);
    EXPECT_EQ(out.errors, c.errors) << c.name;
    EXPECT_EQ(out.pages, c.text) << c.name;
  }
}

TEST(CitationRendering, MathInEntriesNeverRunsCode) {
  // Each piece is shown as its own text; none is evaluated, so nothing is
  // read, nothing panics and nothing loops.
  for (const char* piece : {"#read(\\\"secret.txt\\\")", "std.read(\\\"secret.txt\\\")", "#panic(\\\"x\\\")",
                            "#while true {}", "#import \\\"other.lnx\\\"", "#plugin(\\\"p.wasm\\\")"}) {
    auto out = sources_text(yaml_entry_doc("  title: A $" + std::string(piece) + "$ B\\n"));
    EXPECT_TRUE(out.errors.empty()) << piece;
    std::string shown(piece);
    std::erase(shown, '\\');
    EXPECT_NE(out.pages.find("A " + shown + " B"), std::string::npos) << out.pages;
  }
}

TEST(CitationRendering, GoodMathIsEvaluated) {
  // The test world holds no math font: the entry's equations are set in its
  // text font, as a document without one would set them.
  auto out = sources_text("#show math.equation: set text(font: \"DejaVu Sans\")\n" +
                          yaml_entry_doc("  title: Sq $x^2$ and $alpha$ and $frac(1, 2)$\\n"));
  EXPECT_EQ(out.errors, std::vector<std::string>{});
  // Evaluated math is an equation, not its markup.
  EXPECT_EQ(out.pages.find("x^2"), std::string::npos);
  EXPECT_EQ(out.pages.find("frac"), std::string::npos);
}

size_t link_items(const PagedDocument& doc) {
  std::string d = lanyx_layout::testing::describe(doc);
  size_t n = 0;
  for (size_t at = d.find(") link "); at != std::string::npos; at = d.find(") link ", at + 1)) ++n;
  return n;
}

TEST(CitationRendering, SymbolsWithModifiersInEntryMath) {
  auto out = sources_text("#show math.equation: set text(font: \"DejaVu Sans\")\n" +
                          yaml_entry_doc("  title: Maps $A arrow.r B$ and $x arrow.l.double y$\n"));
  EXPECT_EQ(out.errors, std::vector<std::string>{});
  EXPECT_EQ(out.pages.find("arrow"), std::string::npos) << out.pages;
  EXPECT_NE(out.pages.find("\u2192"), std::string::npos) << out.pages;
  EXPECT_NE(out.pages.find("\u21D0"), std::string::npos) << out.pages;
}

TEST(CitationRendering, YamlNamesGivenAsText) {
  auto out =
      sources_text(yaml_entry_doc("  title: T\\n  issued: 1936\\n  author: Turing, Alan Mathison\\n  editor: "
                                  "[\\\"Church, Alonzo\\\", Stephen Cole Kleene]\\n"));
  EXPECT_EQ(out.errors, std::vector<std::string>{});
  EXPECT_EQ(out.pages, "(Turing, 1936)Turing, A. M. (1936). T (A. Church & S. C. Kleene, Eds.).");
}

// A cite the style renders as nothing for its entry (no author, no date)
// shows the entry's title in the cite's brackets, and warns at the cite with
// the entry and the style; a style that stands the title in for the author
// itself needs neither.
TEST(CitationRendering, ACiteThatRendersNothingShowsItsTitleAndWarns) {
  struct Case {
    const char* style;
    const char* cite;
    const char* text;
    bool warns;
  };
  const Case cases[] = {
      {"american-meteorological-society", "@ndt", "A (Anonymous Chronicle) B", true},
      {"american-meteorological-society", "@ndt[4]", "A (Anonymous Chronicle, 4) B", true},
      {"springer-basic-author-date", "@ndt", "A (Anonymous Chronicle) B", true},
      {"deutsche-sprache", "@ndt", "A (Anonymous Chronicle) B", true},
      {"apa", "@ndt", "A (Anonymous Chronicle, n.d.) B", false},
  };
  for (const Case& c : cases) {
    auto out = sources_text("#let Z = bytes(\"ndt:\\n  type: book\\n  title: Anonymous Chronicle\\n\")\nA " +
                            std::string(c.cite) + " B\n#bibliography(Z, title: none, style: \"" + c.style + "\")\n");
    EXPECT_EQ(out.errors, std::vector<std::string>{}) << c.style;
    EXPECT_EQ(out.pages.substr(0, out.pages.find(" B") + 2), c.text) << c.style << " " << out.pages;
    std::vector<std::string> warnings;
    if (c.warns)
      warnings.push_back("the citation of `ndt` shows nothing of its entry in the style \"" + std::string(c.style) +
                         "\"");
    EXPECT_EQ(out.warnings, warnings) << c.style;
  }
}

// The family name of a name given as text is everything after its last
// lower-case particle, and a last "Jr." is the suffix.
TEST(CitationRendering, YamlNamesWithParticlesAndSuffixesGivenAsText) {
  auto out = sources_text(yaml_entry_doc("  title: Fables\\n  issued: 1668\\n  author: Jean de La Fontaine\\n"));
  EXPECT_EQ(out.errors, std::vector<std::string>{});
  EXPECT_EQ(out.pages, "(La Fontaine, 1668)La Fontaine, J. de. (1668). Fables.");
  out = sources_text(yaml_entry_doc("  title: Yes I Can\\n  issued: 1965\\n  author: Sammy Davis Jr.\\n"));
  EXPECT_EQ(out.errors, std::vector<std::string>{});
  EXPECT_EQ(out.pages, "(Davis, 1965)Davis, S., Jr. (1965). Yes I Can.");
}

// Tags in a title that never close are shown as written, and take no
// longer for being many.
TEST(CitationRendering, UnclosedTagsInATitleAreText) {
  std::string tags;
  for (int k = 0; k < 40; k++) tags += k % 3 == 0 ? "<i>" : k % 3 == 1 ? "<sup>" : "<span class=\\\"nocase\\\">";
  auto out = sources_text(yaml_entry_doc("  title: " + tags + "T\\n  issued: 2001\\n  author: Roe, Ann\\n"));
  EXPECT_EQ(out.errors, std::vector<std::string>{});
  // Lines break at the spaces inside the tags, which the joined runs drop.
  std::string shown = tags + "T", pages = out.pages;
  std::erase(shown, '\\');
  std::erase(shown, ' ');
  std::erase(pages, ' ');
  EXPECT_NE(pages.find(shown), std::string::npos) << out.pages;
}

TEST(CitationRendering, OnlyWebAndMailUrlsBecomeLinks) {
  struct Case {
    const char* url;
    bool linked;
  };
  const Case cases[] = {
      {"https://example.org/a", true}, {"HTTP://example.org/a", true}, {"ftp://example.org/a", true},
      {"mailto:a@example.org", true},  {"javascript:alert(1)", false}, {"file:///etc/passwd", false},
      {"data:text/html,x", false},     {"example.org/a", false},
  };
  auto plain = compile_with_sources(yaml_entry_doc("  title: T\\n"));
  ASSERT_TRUE(plain.output);
  size_t citation_links = link_items(*plain.output);
  for (const auto& c : cases) {
    auto r = compile_with_sources(yaml_entry_doc("  title: T\\n  URL: " + std::string(c.url) + "\\n"));
    ASSERT_TRUE(r.output) << c.url;
    EXPECT_EQ(link_items(*r.output), citation_links + (c.linked ? 1 : 0)) << c.url;
    EXPECT_NE(joined_runs(*r.output).find(c.url), std::string::npos) << c.url;
  }
}

TEST(CitationRendering, UrlLengthLimit) {
  std::string ok = "https://example.org/" + std::string(8000 - 20, 'a');
  auto r = compile_with_sources(yaml_entry_doc("  title: T\\n  URL: " + ok + "\\n"));
  EXPECT_TRUE(r.output);
  auto out = sources_text(yaml_entry_doc("  title: T\\n  URL: " + ok + "a\\n"));
  EXPECT_EQ(out.errors, (std::vector<std::string>{"URL is too long"}));
  EXPECT_EQ(out.hints, (std::vector<std::string>{"the URL is in the `URL` field of the entry `m`"}));
}

TEST(BibliographyRule, GridOrBlocks) {
  // Numeric: label cells and entry cells, the entries 0.65em right of the
  // widest label.
  auto numeric = test_support::print(compile_with_sources("@a @c\n#bibliography(X, title: none)\n"),
                                     [](const PagedDocument& d) { return lanyx_layout::testing::describe(d); });
  EXPECT_NE(numeric.pages.find("start grid"), std::string::npos);
  // Author-date with a hanging indent: a block per entry whose first line
  // starts 1.5em (15pt) before the others, on the start side.
  const char* long_title = "A very long title that surely needs more than one line of this narrow page";
  std::string hanging = "#let L = bytes(\"@book{l, title = {" + std::string(long_title) +
                        "}, author = {Doe, Jane}, year = {2001}}\")\n@l\n";
  for (auto [dir, first, second] : {std::tuple{"ltr", "(10,", "(25,"}, std::tuple{"rtl", "", ""}}) {
    auto laid =
        compile_with_sources(hanging + "#set text(dir: " + dir + ")\n#bibliography(L, title: none, style: \"apa\")\n",
                             "width: 150pt, height: auto");
    ASSERT_TRUE(laid.output) << dir;
    std::string runs = test_support::page_runs(*laid.output);
    if (std::string(dir) == "ltr") {
      EXPECT_NE(runs.find(std::string(first) + "37.2) Doe"), std::string::npos) << runs;
      EXPECT_NE(runs.find(second), std::string::npos) << runs;
    } else {
      // The first line ends at the right edge, the others 15pt before it.
      EXPECT_EQ(runs.find("(25,"), std::string::npos) << runs;
    }
  }
}

TEST(BibliographyRule, Titles) {
  EXPECT_EQ(sources_text("@c\n#bibliography(X, style: \"apa\")\n").pages,
            "(Xc, 2003)BibliographyXc, R. (2003). Gamma.");
  EXPECT_EQ(sources_text("@c\n#bibliography(X, title: [Works], style: \"apa\")\n").pages,
            "(Xc, 2003)WorksXc, R. (2003). Gamma.");
}

}  // namespace
}  // namespace lanyx

namespace lanyx {
namespace {

// A style whose citation and bibliography layouts are given.
std::string custom_style_source(const std::string& citation, const std::string& bibliography, const char* extra = "") {
  auto escape = [](std::string s) {
    std::string out;
    for (char c : s) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    return out;
  };
  std::string csl =
      "<?xml version=\"1.0\"?><style xmlns=\"http://purl.org/net/xbiblio/csl\" class=\"in-text\" "
      "version=\"1.0\"><info><title>T</title><id>t</id></info><citation><layout>" +
      citation + "</layout></citation><bibliography " + extra + "><layout>" + bibliography +
      "</layout></bibliography></style>";
  return "#let S = bytes(\"" + escape(csl) + "\")\n";
}

std::string described_with_sources(const std::string& body) {
  return test_support::print(compile_with_sources(body),
                             [](const PagedDocument& d) { return lanyx_layout::testing::describe(d); })
      .pages;
}

TEST(CitationRendering, FormattingWrapsInOrder) {
  std::string doc = custom_style_source(
      "<text variable=\"title\" font-style=\"italic\" font-weight=\"bold\" text-decoration=\"underline\" "
      "vertical-align=\"sup\"/>",
      "<text variable=\"title\" font-weight=\"light\"/>");
  std::string d = described_with_sources(doc + "@a\n#bibliography(X, title: none, style: S)\n");
  // From the outside in: super, underline, strong, emph.
  std::regex nesting(R"(start super\n.*start underline\n.*start strong\n.*start emph\n.*text "Alpha")");
  EXPECT_TRUE(std::regex_search(d, nesting)) << d;
  EXPECT_NE(d.find("start csl-light"), std::string::npos) << d;
}

TEST(BibliographyRule, IndentedPartsOnlyInsideBibliographies) {
  std::string doc =
      custom_style_source("<text variable=\"title\"/>", "<group display=\"indent\"><text variable=\"title\"/></group>");
  auto runs =
      test_support::page_runs(*compile_with_sources(doc + "@a\n#bibliography(X, title: none, style: S)\n").output);
  // The pad of the indented part takes its 1em from the bibliography.
  EXPECT_NE(runs.find("(20,"), std::string::npos) << runs;
}

TEST(BibliographyRule, LabelsLinkBackToTheFirstCitation) {
  // `a` is cited (also in the form none first), `c` is listed only
  // through `full`: one label link, plus the citation's link to its entry.
  auto cited = compile_with_sources("#cite(<a>, form: none)\n@a\n#bibliography(X, title: none, full: true)\n");
  ASSERT_TRUE(cited.output);
  auto uncited = compile_with_sources("#bibliography(X, title: none, full: true)\n");
  ASSERT_TRUE(uncited.output);
  EXPECT_EQ(link_items(*uncited.output), 0u);
  EXPECT_EQ(link_items(*cited.output), 2u);
}

}  // namespace
}  // namespace lanyx

namespace lanyx {
namespace {

TEST(BibliographyRule, LinkTargetsHavePositions) {
  // Citations link to entries and labels to first citations: every target
  // must have a place in the laid-out document, or the link would lead to
  // the top of the first page.
  for (const char* style : {"ieee", "apa"}) {
    auto r = compile_with_sources("@a @c\n#bibliography(X, title: none, style: \"" + std::string(style) + "\")\n");
    ASSERT_TRUE(r.output) << style;
    const auto& intro = r.output->introspector();
    auto bibs = intro.query(lanyx_library::foundations::Selector::elem(bib::BibliographyElem::VTABLE));
    ASSERT_EQ(bibs.size(), 1u);
    lanyx_library::introspection::Location base = *bibs[0].location();
    for (uint64_t n = 1; n <= 2; ++n) EXPECT_TRUE(intro.position(base.variant(n))) << style << " entry " << n;
    auto cites = intro.query(lanyx_library::foundations::Selector::elem(lanyx_library::model::cite::CiteElem::VTABLE));
    ASSERT_EQ(cites.size(), 2u);
    for (const auto& c : cites) EXPECT_TRUE(intro.position(*c.location())) << style;
  }
}

}  // namespace
}  // namespace lanyx
