// The HTML show rules: their order in the rule map, and the element trees of
// small documents.
#include "lanyx_html/rules.hpp"

#include <gtest/gtest.h>

#include "lanyx/compile.hpp"
#include "lanyx_html/elem.hpp"
#include "lanyx_html_testing/html_tree.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/foundations/target.hpp"
#include "lanyx_library/layout/grid_cells.hpp"
#include "lanyx_library/model/emph.hpp"
#include "lanyx_library/model/table.hpp"
#include "lanyx_library/text/elem.hpp"
#include "lanyx_testing/test_world.hpp"
#include "lanyx_utils/panic.hpp"

namespace lanyx_html {
namespace {

using namespace lanyx_library::foundations;
using testing::html_tree;

// Builds one string from the map's entries in the order they come, so a rule added, dropped or
// moved shows up as a difference in that string. The same entries are then looked for at the tail
// of the library's own map.
TEST(HtmlRules, RegisteredAfterThePagedRulesInTableOrder) {
  NativeRuleMap own;
  rules::register_rules(own);
  std::string names;
  // The suffix marks the one rule here that is not for the Html target, `frame`. Bare names cannot
  // tell the two `entry` rules apart; the element comparison further down can.
  for (const auto& [target, rule] : own.entries())
    names += std::string(rule.elem.name()) + (target == Target::Html ? " " : "/paged ");
  EXPECT_EQ(names,
            "par strong emph list enum terms link direct-link divider title heading figure caption quote "
            "footnote footnote-marker footnote-container entry outline entry ref cite-group bibliography csl-light "
            "csl-indent table cell sub super underline "
            "overline strike highlight smallcaps raw line image equation "
            "frame/paged ");
  // The library's map ends with exactly these, after every paged rule.
  auto all = lanyx::ROUTINES().native_rules().entries();
  auto mine = own.entries();
  // Stops the test before the subtraction below, which would wrap around to a huge index if the
  // library's map were the shorter one.
  ASSERT_GE(all.size(), mine.size());
  for (size_t i = 0; i < mine.size(); ++i) {
    // Lines the two maps up from the back. With 39 own entries and, say, 100 in all, i = 0 reads
    // index 61 and i = 38 reads index 99, the last.
    const auto& [target, rule] = all[all.size() - mine.size() + i];
    EXPECT_EQ(target, mine[i].first);
    // Element and function must both match: the same elements in the same order but with another
    // function behind one of them would still be a different rule.
    EXPECT_TRUE(rule.elem == mine[i].second.elem && rule.fn == mine[i].second.fn) << i;
  }
}

// Covers a clash at each end of the table. The full map already holds every rule, so the first one
// registered, `par`, collides; the second map holds nothing but `frame`, so registration runs
// through to its last rule before it fails.
TEST(HtmlRules, RegisteringARuleTwiceNamesItsElementAndTarget) {
  NativeRuleMap full = lanyx::ROUTINES().native_rules();
  try {
    rules::register_rules(full);
    // Reached when nothing was thrown. Without it a registration that quietly accepted duplicates
    // would skip the catch block and pass.
    ADD_FAILURE() << "no error";
  } catch (const lanyx_utils::InternalError& e) {
    EXPECT_STREQ(e.what(), "duplicate native show rule for `par` on Html target");
  }
  NativeRuleMap only_frame;
  // The key is the pair of target and element, so a different function for the same pair is still
  // a duplicate. Using Paged here also shows that the message takes its target from the clashing
  // rule and is not fixed to Html.
  only_frame.add(Target::Paged, FrameElem::VTABLE, &empty_rule);
  try {
    rules::register_rules(only_frame);
    ADD_FAILURE() << "no error";
  } catch (const lanyx_utils::InternalError& e) {
    EXPECT_STREQ(e.what(), "duplicate native show rule for `frame` on Paged target");
  }
}

// Fetches the rule by target and element and calls it by hand, with no document around it, so the
// result is the rule's own output before any further show rules run.
TEST(HtmlRules, InPagedOutputAFrameIsItsBody) {
  NativeRuleMap map = lanyx::ROUTINES().native_rules();
  auto rule = map.get(Target::Paged, FrameElem::elem());
  ASSERT_TRUE(rule);
  Content body = lanyx_library::text::TextElem::packed(Str("x"));
  FrameElem frame;
  // The test keeps its own handle in `body`, because the frame is moved into the packed content
  // below and cannot be read afterwards.
  frame.body = body;
  lanyx_testing::TestWorld world;
  lanyx_library::Engine engine = world.engine();
  auto shown = rule->fn(std::move(frame).pack(), engine, StyleChain());
  ASSERT_TRUE(shown);
  // Compares identity, not equality: the rule must hand back the very content it was given, so a
  // rebuilt copy with the same text would fail.
  EXPECT_TRUE(ptr_eq(*shown, body));
}

// A block-level result: the block has no span of its own, the HTML element
// inside carries the shown element's.
TEST(HtmlRules, TheWrappedElementCarriesTheSpan) {
  NativeRuleMap map = lanyx::ROUTINES().native_rules();
  lanyx_testing::TestWorld world;
  lanyx_library::Engine engine = world.engine();
  // Any attached span would do. It has to differ from a detached one, or the two span checks below
  // could not tell the block from the element inside it.
  Span span = Span::from_number(lanyx_syntax::FileId::from_raw(1), 7);
  Content divider = lanyx_library::model::DividerElem{}.pack().spanned(span);
  auto rule = map.get(Target::Html, divider);
  ASSERT_TRUE(rule);
  auto shown = rule->fn(divider, engine, StyleChain());
  ASSERT_TRUE(shown && shown->is<lanyx_library::layout::BlockElem>());
  EXPECT_TRUE(shown->span().is_detached());
  // Unwraps the block step by step: the body set on the block itself, then the variant inside it.
  // std::get throws if the variant holds something other than Content, which also fails the test.
  const auto& body = *shown->payload<lanyx_library::layout::BlockElem>().body.local();
  const Content& hr = std::get<Content>(body->v);
  ASSERT_TRUE(hr.is<HtmlElem>());
  EXPECT_EQ(hr.payload<HtmlElem>().tag, dom::HtmlTag::constant("hr"));
  EXPECT_EQ(hr.span(), span);
}

// One case of the table below. The members point at string literals, which live as long as the
// program, so nothing here owns memory.
struct Golden {
  // Printed when the trees differ; it is the quickest way to find the failing case, since all of
  // them run inside a single test.
  const char* name;
  // Markup compiled as a whole document. Line breaks inside the raw string are part of it, so they
  // can become spaces or paragraph breaks in the tree.
  const char* source;
  const char* tree;
};

// Headings sit one level down in HTML: `=` gives h2, level 5 gives h6, and level 6 has no tag
// left, so it becomes a div with aria-level 7 and a warning. In `#loc-N` the number stands for the
// element linked to: in "References" both links to `<intro>` carry 0 and the figure's carries 8.
// In "Links" one bad attribution accounts for two of the four script warnings, as a quote's link
// attribution feeds both the `cite` attribute and the link below the quote.
const Golden kGolden[] = {
    {"StrongEmphScriptsStrikeHighlight", R"g(a #strong[b] #emph[c] #sub[d] #super[e] #strike[f] #highlight[g])g",
     R"g(p
  "a"
  space
  strong
    "b"
  space
  em
    "c"
  space
  sub
    "d"
  space
  sup
    "e"
  space
  s
    "f"
  space
  mark
    "g"
)g"},
    {"UnderlineAndOverlineIgnoreTheirStroke", R"g(#underline[a] #underline(stroke: 2pt, offset: 1pt)[b] #overline[c])g",
     R"g(p
  span {text-decoration: underline}
    "a"
  space
  span {text-decoration: underline}
    "b"
  space
  span {text-decoration: overline}
    "c"
)g"},
    {"SmallcapsWithAndWithoutAll",
     R"g(#smallcaps[a] #set smallcaps(all: true)
#smallcaps[b])g",
     R"g(p
  span {font-variant-caps: small-caps}
    "a"
  space
  span {font-variant-caps: all-small-caps}
    "b"
)g"},
    {"DividerAndTitles",
     R"g(#divider()
#title[T]
#set document(title: [Doc])
#title())g",
     R"g(block
  hr
block
  h1
    "T"
block
  h1
    "Doc"
)g"},
    {"TitleWithoutABodyOrDocumentTitle", R"g(#title())g",
     R"g(error: document title was not set
hint: set the title with `set document(title: [...])`
hint: or provide an explicit body with `title[..]`
)g"},
    {"RawInlineAndBlock",
     R"g(`a` #raw("b", lang: "py")

```
x
y
```)g",
     R"g(p
  code
    "a"
  space
  code data-lang="py"
    "b"
block
  pre
    code
      "x"
      linebreak
      "y"
)g"},
    {"HeadingLevels",
     R"g(= One
===== Five
====== Six)g",
     R"g(block
  h2
    "One"
block
  h6
    "Five"
block
  div role="heading" aria-level="7"
    "Six"
warning: heading of level 6 was transformed to <div role="heading" aria-level="7">, which is not supported by all assistive technology
hint: HTML only supports <h1> to <h6>, not <h7>
hint: you may want to restructure your document so that it doesn't contain deep headings
)g"},
    {"FigureCaptionPositions",
     R"g(#figure([B], caption: [C])
#set figure.caption(position: top)
#figure([B2], caption: [C2])
#figure([B3]))g",
     R"g(block
  figure
    p
      "B"
    block
      figcaption
        "Figure"
        "\u{a0}"
        "1"
        ": "
        "C"
block
  figure
    block
      figcaption
        "Figure"
        "\u{a0}"
        "2"
        ": "
        "C2"
    p
      "B2"
block
  figure
    p
      "B3"
)g"},
    {"Quotes",
     R"g(#quote(block: true, attribution: link("https://q.org")[Q])[A]
#quote(block: true, attribution: <k>)[B]
#quote(block: true, quotes: true)[C]
#quote[D] #quote(attribution: <k>)[E] #quote(attribution: [X])[F]
#bibliography(bytes("@book{k, title = {K}, author = {Q, A}, year = {2000}}"), title: none))g",
     R"g(block
  blockquote cite="https://q.org"
    "A"
p
  "—"
  space
  a href="https://q.org"
    "Q"
block
  blockquote
    "B"
p
  "—"
  space
  a href="#loc-17" role=doc-biblioref
    "Q"
    " "
    "["
    "1"
    "]"
block
  blockquote
    "“"
    "C"
    "”"
p
  "“"
  "D"
  "”"
  space
  "“"
  "E"
  "”"
  space
  a href="#loc-17" role=doc-biblioref
    "["
    "1"
    "]"
  space
  "“"
  "F"
  "”"
block
  section role="doc-bibliography"
    ul {list-style-type: none}
      li
        span class="prefix"
          a href="#loc-5" role=doc-backlink
            "["
            "1"
            "]"
        space
        "A."
        " "
        "Q"
        ", "
        em
          "K"
        ". "
        "2000"
        "."
)g"},
    {"Links",
     R"g(#link("https://ok.org")[ok] #link("  JavaScript:alert(1)")[js] #link("vbscript:x")[vb] #link((page: 1, x: 0pt, y: 0pt))[pos] #quote(block: true, attribution: link("javascript:x")[Q])[A])g",
     R"g(p
  a href="https://ok.org"
    "ok"
  space
  a
    "js"
  space
  a
    "vb"
  space
  a
    "pos"
block
  blockquote
    "A"
p
  "—"
  space
  a
    "Q"
warning: link with a script URL was ignored during HTML export
warning: link with a script URL was ignored during HTML export
warning: positional link was ignored during HTML export
warning: link with a script URL was ignored during HTML export
warning: link with a script URL was ignored during HTML export
)g"},
    {"TightAndSpacedLists",
     R"g(- a
- b

#list(tight: false)[c][d])g",
     R"g(block
  ul
    li
      "a"
    li
      "b"
block
  ul
    li
      p
        "c"
    li
      p
        "d"
)g"},
    {"Enumerations",
     R"g(#enum(reversed: true, start: 10)[a][b]
#enum(enum.item(5)[x], [y]))g",
     R"g(block
  ol reversed="reversed" start="10"
    li
      "a"
    li
      "b"
block
  ol
    li value="5"
      "x"
    li
      "y"
)g"},
    {"TermLists",
     R"g(/ T: D
/ U: E)g",
     R"g(block
  dl
    dt
      "T"
    dd
      "D"
    dt
      "U"
    dd
      "E"
)g"},
    {"TablePlainRows", R"g(#table(columns: 2, [a], [b]))g",
     R"g(block
  table
    tr
      td
        "a"
      td
        "b"
)g"},
    {"TableHeaderBodyFooter", R"g(#table(columns: 2, table.header[H][I], [a], [b], table.footer[f][g]))g",
     R"g(block
  table
    thead
      tr
        th
          "H"
        th
          "I"
    tbody
      tr
        td
          "a"
        td
          "b"
    tfoot
      tr
        td
          "f"
        td
          "g"
)g"},
    {"TableHeaderNotAtRowZero", R"g(#table(columns: 2, [a], [b], table.header[H][I], [c], [d]))g",
     R"g(block
  table
    tr
      td
        "a"
      td
        "b"
    tr
      th
        "H"
      th
        "I"
    tr
      td
        "c"
      td
        "d"
)g"},
    {"TableLeadingHeadersAndALaterOne",
     R"g(#table(columns: 1, table.header[H1], table.header(level: 2)[H2], [a], table.header[H3], [b]))g",
     R"g(block
  table
    thead
      tr
        th
          "H1"
      tr
        th
          "H2"
    tbody
      tr
        td
          "a"
      tr
        th
          "H3"
      tr
        td
          "b"
)g"},
    {"TableColspanAndRowspan",
     R"g(#table(columns: 3, table.cell(colspan: 2)[a], table.cell(rowspan: 2)[b], [c], [d]))g",
     R"g(block
  table
    tr
      td colspan="2"
        "a"
      td rowspan="2"
        "b"
    tr
      td
        "c"
      td
        "d"
)g"},
    {"TableGuttersWithAFooter",
     R"g(#table(columns: 3, gutter: 1pt, [a], [b], [c], [d], [e], [f], table.footer[x][y][z]))g",
     R"g(block
  table
    tbody
      tr
        td
          "a"
        td
          "b"
        td
          "c"
      tr
        td
          "d"
        td
          "e"
        td
          "f"
    tfoot
      tr
        td
          "x"
        td
          "y"
        td
          "z"
)g"},
    {"NumberedHeadings",
     R"g(#set heading(numbering: "1.a")
= A
== B
= C)g",
     R"g(block
  h2
    "1"
    space
    "A"
block
  h3
    "1.a"
    space
    "B"
block
  h2
    "2"
    space
    "C"
)g"},
    {"OutlinesWithNestingAndPrefixes",
     R"g(#set heading(numbering: "1.")
#outline(title: none)
= A
== B
#heading(outlined: false)[Hidden]
= C
#figure([x], caption: [F])
#outline(title: [Figures], target: figure))g",
     R"g(block
  nav role="doc-toc"
    ol {list-style-type: none}
      li
        div
          a href="#loc-7"
            span class="prefix"
              "1."
            space
            "A"
        ol {list-style-type: none}
          li
            a href="#loc-8"
              span class="prefix"
                "1.1."
              space
              "B"
      li
        a href="#loc-10"
          span class="prefix"
            "3."
          space
          "C"
block
  h2
    "1."
    space
    "A"
block
  h3
    "1.1."
    space
    "B"
block
  h2
    "2."
    space
    "Hidden"
block
  h2
    "3."
    space
    "C"
block
  figure
    p
      "x"
    block
      figcaption
        "Figure"
        "\u{a0}"
        "1"
        ": "
        "F"
block
  nav role="doc-toc"
    block
      h2
        "Figures"
    ol {list-style-type: none}
      li
        a href="#loc-11"
          span class="prefix"
            "Figure"
            "\u{a0}"
            "1"
          ": "
          "F"
)g"},
    {"FootnotesAndTheirContainerSkipRepeats",
     R"g(See#footnote[first] <one> and#footnote(<one>) then#footnote[second].)g",
     R"g(p
  "See"
  h
  sup role=doc-noteref
    a href="#loc-15" role=doc-noteref
      "1"
  space
  "and"
  h
  sup role=doc-noteref
    a href="#loc-15" role=doc-noteref
      "1"
  space
  "then"
  h
  sup role=doc-noteref
    a href="#loc-16" role=doc-noteref
      "2"
  "."
block
  section role="doc-endnotes"
    ol {list-style-type: none}
      li
        sup role=doc-backlink
          a href="#loc-1" role=doc-backlink
            "1"
        "first"
      li
        sup role=doc-backlink
          a href="#loc-9" role=doc-backlink
            "2"
        "second"
)g"},
    // A reference is its own realization: a link to the element's location
    // with the supplement and number; a missing label is the reference's
    // error, passed on unchanged.
    {"References",
     R"g(#set heading(numbering: "1.")
= Intro <intro>
See @intro, @fig and #ref(<intro>, supplement: [Part]).
#figure([x], caption: [F]) <fig>)g",
     R"g(block
  h2
    "1."
    space
    "Intro"
p
  "See"
  space
  a href="#loc-0"
    "Section"
    "\u{a0}"
    "1"
  ","
  space
  a href="#loc-8"
    "Figure"
    "\u{a0}"
    "1"
  space
  "and"
  space
  a href="#loc-0"
    "Part"
    "\u{a0}"
    "1"
  "."
block
  figure
    p
      "x"
    block
      figcaption
        "Figure"
        "\u{a0}"
        "1"
        ": "
        "F"
)g"},
    {"AReferenceToAMissingLabel", R"g(See @nope.)g",
     R"g(p
  "See"
  space
  "."
error: label `<nope>` does not exist in the document
)g"},
    {"LinkToALocation",
     R"g(= Target <t>
#link(<t>)[to it])g",
     R"g(block
  h2
    "Target"
p
  a href="#loc-0"
    "to it"
)g"},
};

// The table cases fix when rows are grouped. Headers that start at row zero go into thead, and the
// rest into tbody; a footer makes a tfoot and also brings a tbody. With neither, rows sit directly
// under table. A header further down keeps its th cells but stays among the body rows, as H3 does
// after H1 and H2. Gutters leave no trace in the tree.
TEST(HtmlRules, GoldenTreesOfSmallDocuments) {
  // EXPECT rather than ASSERT, so one wrong tree does not hide the cases after it.
  for (const Golden& g : kGolden) EXPECT_EQ(html_tree(g.source), g.tree) << g.name;
}

// Grids the resolver never makes, built directly: no content columns, and a
// leading header reaching into the footer's rows.
TEST(HtmlRules, TableGridsTheResolverNeverMakes) {
  namespace grid = lanyx_library::layout::grid;
  // An empty chain: no set or show rule can influence the trees below.
  StyleChain none;
  // Makes a grid entry that holds a cell with plain text as its body and default values for
  // everything else, spans included.
  auto cell = [](const char* text) {
    grid::Cell c;
    c.body = lanyx_library::text::TextElem::packed(Str(text));
    return grid::Entry(std::move(c));
  };
  // Calls the grid function directly and prints what it returns, with no compilation or
  // realization in between. That is why the cells show up as bare text under tr, without the td or
  // th seen in the trees above.
  auto tree_of = [&](const grid::CellGrid& g) {
    Content shown = rules::show_cellgrid(g, lanyx_syntax::Span::detached(), none);
    return testing::content_tree(shown);
  };
  grid::CellGrid empty;
  // Without columns there is no row width to divide the entries by, so this cell belongs to no
  // row.
  empty.entries.push_back(cell("lost"));
  // The result is an empty table, not a failure: the cell is left out without a message.
  EXPECT_EQ(tree_of(empty), "block\n  table\n");

  grid::CellGrid g;
  // One column makes each entry its own row: "a" is row 0, "b" row 1 and "c" row 2.
  g.cols.resize(1);
  for (const char* t : {"a", "b", "c"}) g.entries.push_back(cell(t));
  // Row ranges exclude their end, so this header claims rows 0, 1 and 2, which is the entire grid.
  g.headers.push_back({grid::Header{.start = 0, .end = 3}});
  // The footer claims row 2, which the header above also covers, so "c" is wanted by both.
  g.footer = grid::Repeatable<grid::Footer>{grid::Footer{.start = 2, .end = 3}};
  // The footer wins the shared row. The header is cut off at row 2 and keeps "a" and "b", "c"
  // appears once under tfoot, and the tbody between them is still written although no row is left
  // for it.
  EXPECT_EQ(tree_of(g),
            "block\n  table\n    thead\n      tr\n        \"a\"\n      tr\n        \"b\"\n    tbody\n"
            "    tfoot\n      tr\n        \"c\"\n");
}

}  // namespace
}  // namespace lanyx_html
