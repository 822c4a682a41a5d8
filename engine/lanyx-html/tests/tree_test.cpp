// The tag tables, the routines the library reaches the HTML target through,
// and realization of documents for the HTML target.
#include <gtest/gtest.h>

#include <sstream>

#include "lanyx_html/elem.hpp"
#include "lanyx_html/html.hpp"
#include "lanyx_html/tag.hpp"
#include "lanyx_html_testing/html_tree.hpp"
#include "lanyx_library/foundations/sequence.hpp"
#include "lanyx_library/foundations/style.hpp"
#include "lanyx_library/foundations/target.hpp"
#include "lanyx_library/introspection/locator.hpp"
#include "lanyx_library/text/elem.hpp"
#include "lanyx_library/text/space.hpp"
#include "lanyx_library/visualize/color.hpp"
#include "lanyx_realize/realize.hpp"
#include "lanyx_testing/test_world.hpp"

namespace lanyx_html {
namespace {

using namespace lanyx_library::foundations;
using property::Display;
using testing::html_tree;

// Dereferences the result without a check, so callers must pass names that `intern` accepts. Names
// it refuses have to go through `HtmlTag::constant`, as the MathML loop below does.
dom::HtmlTag tag_of(const std::string& name) { return *dom::HtmlTag::intern(name); }

// Splits at whitespace so that the tag tables can be written as plain text. Literals continued on
// the next line need a space at the join: "form " followed by "h1" gives two names, while without
// the space they would fuse into "formh1".
std::vector<std::string> words(const char* text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Rows are grouped by display value, and each tag is looked up on its own, so a failure prints the
// tag concerned.
TEST(HtmlTags, DefaultDisplayOfEveryKnownTag) {
  struct Row {
    Display display;
    const char* tags;
  };
  const Row rows[] = {
      {Display::Block,
       "address article aside blockquote body dd details dialog div dl dt fieldset figcaption figure footer form "
       "h1 h2 h3 h4 h5 h6 header hgroup hr html legend main menu nav ol optgroup option p pre search section "
       "summary ul"},
      {Display::Inline,
       "a abbr audio b bdi bdo br canvas cite code data del dfn em embed i iframe img ins kbd label map mark "
       "noscript object output picture q s samp small source span strong sub sup time track u var video wbr"},
      {Display::Table, "table"},
      {Display::Ruby, "ruby"},
      {Display::ListItem, "li"},
      {Display::TableRowGroup, "tbody"},
      {Display::TableHeaderGroup, "thead"},
      {Display::TableFooterGroup, "tfoot"},
      {Display::TableRow, "tr mtr"},
      {Display::TableCell, "td th mtd"},
      {Display::TableColumnGroup, "colgroup"},
      {Display::TableColumn, "col"},
      {Display::TableCaption, "caption"},
      {Display::RubyText, "rt"},
      {Display::Contents, "slot"},
      {Display::None, "area base datalist head link meta rp script style template title"},
      {Display::InlineBlock, "button input meter progress select textarea"},
      {Display::InlineTable, "mtable"},
      {Display::Math, "math"},
  };
  size_t count = 0;
  for (const Row& r : rows) {
    for (const std::string& t : words(r.tags)) {
      EXPECT_EQ(property::default_for(tag_of(t)), r.display) << t;
      ++count;
    }
  }
  // Guards the table itself: a name lost, or two names fused at a line join, would change the
  // number of tags checked.
  EXPECT_EQ(count, 116u);
  // Tags without an entry give no value instead of falling back to inline. "DIV" shows that case
  // matters, and "mi" that a MathML name is not enough, although `mtr`, `mtd` and `mtable` do have
  // entries.
  for (const char* t : {"DIV", "my-element", "mi", "x"}) EXPECT_EQ(property::default_for(tag_of(t)), std::nullopt) << t;
}

// Checks the grouping rule from both sides: phrasing tags group unless they are hidden, and
// everything else, unknown names included, does not.
TEST(HtmlTags, PhrasingTagsThatAreShownGroupIntoParagraphs) {
  const auto phrasing = words(
      "a abbr area audio b bdi bdo br button canvas cite code data datalist del dfn em embed i iframe img input "
      "ins kbd label link map mark math meta meter noscript object output picture progress q ruby s samp script "
      "select slot small span strong sub sup template textarea time u var video wbr");
  ASSERT_EQ(phrasing.size(), 55u);
  // These six are phrasing tags whose default display is None in the table above. They produce
  // nothing visible, so they must not open a paragraph.
  const auto hidden = words("area datalist link meta script template");
  size_t grouped = 0;
  for (const std::string& t : phrasing) {
    bool expect = std::find(hidden.begin(), hidden.end(), t) == hidden.end();
    EXPECT_EQ(tag::should_group_into_pars(tag_of(t)), expect) << t;
    // The bool adds 1 or 0, so the total below must be 55 - 6 = 49. A misspelt name in `hidden`
    // would match nothing and show up there.
    grouped += expect;
  }
  EXPECT_EQ(grouped, 49u);
  for (const char* t : {"div", "p", "li", "table", "figure", "SPAN", "my-el", "mi"})
    EXPECT_FALSE(tag::should_group_into_pars(tag_of(t))) << t;
  const auto mathml = words(
      "annotation annotation-xml maction math merror mfrac mi mmultiscripts mn mo mover mpadded mphantom "
      "mprescripts mroot mrow ms mspace msqrt mstyle msub msubsup msup mtable mtd mtext mtr munder munderover "
      "semantics");
  ASSERT_EQ(mathml.size(), 30u);
  // Names fixed in the source, since scripts may not make annotation-xml.
  for (const std::string& t : mathml) EXPECT_TRUE(tag::is_mathml(dom::HtmlTag::constant(t))) << t;
  EXPECT_FALSE(tag::is_mathml(tag_of("span")));
  // Display alone does not decide this: `br` and `wbr` are both inline by default, yet spaces go
  // beside the first and stay beside the second. An unknown tag leaves them alone too.
  EXPECT_TRUE(tag::breaks_spaces(tag_of("br")));
  EXPECT_TRUE(tag::breaks_spaces(tag_of("div")));
  EXPECT_FALSE(tag::breaks_spaces(tag_of("wbr")));
  EXPECT_FALSE(tag::breaks_spaces(tag_of("my-el")));
}

// The result has two layers. The outer optional is empty when the content is not a MathML element;
// the inner one is empty when it is such an element but has no body.
TEST(HtmlRoutines, MathmlBodyOnlyForMathmlElements) {
  StyleChain none;
  auto mi = html_mathml_body(HtmlElem::make(dom::HtmlTag::constant("mi")).pack(), none);
  ASSERT_TRUE(mi.has_value());
  EXPECT_FALSE(mi->has_value());
  Content x = lanyx_library::text::TextElem::packed(Str("x"));
  auto mn = html_mathml_body(HtmlElem::make(dom::HtmlTag::constant("mn")).with_body(x).pack(), none);
  // Tests both layers before the double dereference on the next line: first that `mn` counts as
  // MathML, then that a body was found.
  ASSERT_TRUE(mn && *mn);
  EXPECT_TRUE(ptr_eq(**mn, x));
  // A body set by a set rule is read through the styles.
  Styles set = styles::single(Style(Property::make(HtmlElem::elem(), 2, std::optional<Content>(x))));
  // This `mo` has no body of its own, so a body in the result can only have come from the style
  // chain.
  auto styled = html_mathml_body(HtmlElem::make(dom::HtmlTag::constant("mo")).pack(), StyleChain(set));
  ASSERT_TRUE(styled && *styled);
  // Two ways of not being MathML: an HTML element with another tag, and content that is not an
  // HTML element at all.
  EXPECT_FALSE(html_mathml_body(HtmlElem::make(dom::HtmlTag::constant("span")).pack(), none).has_value());
  EXPECT_FALSE(html_mathml_body(x, none).has_value());
}

TEST(HtmlRoutines, SpanFilledPaintsTheTextWithTheColour) {
  // Attached to the body so that the last check can show the new span element taking over its
  // source position.
  Span span = Span::from_number(lanyx_syntax::FileId::from_raw(1), 2);
  Content body = lanyx_library::text::TextElem::packed(Str("x")).spanned(span);
  Content c = html_span_filled(body, lanyx_library::visualize::ProcessColor::rgb(1.f, 0.f, 0.f));
  ASSERT_TRUE(c.is<HtmlElem>());
  const HtmlElem& e = c.payload<HtmlElem>();
  EXPECT_EQ(e.tag, dom::HtmlTag::constant("span"));
  // Reads the CSS set on the element itself, where the colour must be the single property.
  // Channels run from 0 to 1, so (1, 0, 0) is written as ff, 00, 00.
  EXPECT_EQ(css::debug_text(*e.css.local()), "Properties([(\"color\", \"#ff0000\")])");
  EXPECT_TRUE(ptr_eq(**e.body.local(), body));
  EXPECT_EQ(c.span(), span);
}

// Elements made by the user follow the same grouping rule as the tag table above, here seen
// through the compilation of a whole document.
TEST(HtmlRealize, PhrasingElementsStayInTheParagraph) {
  EXPECT_EQ(html_tree("a #html.span[b] #html.strong[c] d"),
            "p\n  \"a\"\n  space\n  span\n    \"b\"\n  space\n  strong\n    \"c\"\n  space\n  \"d\"\n");
  // A block element splits the paragraph, and the spaces beside it go.
  EXPECT_EQ(html_tree("a #html.div[b] c"), "p\n  \"a\"\ndiv\n  \"b\"\np\n  \"c\"\n");
}

TEST(HtmlRealize, LineBreaksInsideAParagraphTakeTheSpacesAround) {
  // The `br` stays in the paragraph but both space nodes around it are gone, since a space next to
  // a line break would have no visible effect.
  EXPECT_EQ(html_tree("a #html.br() b"), "p\n  \"a\"\n  br\n  \"b\"\n");
  // An element that does not group splits the paragraph around it.
  EXPECT_EQ(html_tree("a #html.elem(\"my-el\")[x] b"), "p\n  \"a\"\nmy-el\n  \"x\"\np\n  \"b\"\n");
}

TEST(HtmlRealize, TheTreeShowsAttributesInOrder) {
  // Attributes keep the order of the call, and an array value for `class` is joined with spaces.
  EXPECT_EQ(html_tree("#html.a(href: \"x\", class: (\"p\", \"q\"))[link]"),
            "p\n  a href=\"x\" class=\"p q\"\n    \"link\"\n");
  // Attributes from the set rule are merged with those of the call rather than replaced by them.
  // The element's own `class` comes first and the inherited `id` after it.
  EXPECT_EQ(html_tree("#set html.elem(attrs: (id: \"o\"))\n#html.elem(\"p\", attrs: (class: \"c\"))[t]"),
            "p class=\"c\" id=\"o\"\n  \"t\"\n");
}

TEST(HtmlRealize, RawHighlightingColoursPiecesWithSpans) {
  // The two show rules strip the usual wrappers from raw text and its lines, leaving the
  // highlighted pieces themselves in the output.
  std::string tree = html_tree(
      "#show raw.line: it => it.body\n#show raw: it => it.lines.join()\n"
      "#raw(\"let x = 1\", lang: \"rust\")");
  // Looks for the start of a coloured span and leaves the colour open, so the check does not
  // depend on the highlighting theme.
  EXPECT_NE(tree.find("span {color: #"), std::string::npos) << tree;
}

// Realization as layout runs it, for the HTML target.
struct Realizer {
  // Members are initialized in the order they are declared, so `world` must stay above `engine`,
  // which is made from it, and `target` above `chain`.
  lanyx_testing::TestWorld world;
  lanyx_library::Engine engine = world.engine();
  lanyx_library::Route outer;
  lanyx_library::introspection::SplitLocator locator{0, nullptr};
  // Holds the content that `run` stores and that the returned pairs refer to by pointer, so a
  // Realizer has to outlive the results read from it.
  lanyx_library::realize::Arenas arenas;
  Styles target = styles::single(Style(Property::make(TargetElem::elem(), 0, Target::Html)));
  StyleChain chain{target};
  // Runs once all members exist, which is why it may use `outer` although that is declared after
  // `engine`. The engine then continues from that route instead of starting without a parent.
  Realizer() { engine.route = lanyx_library::Route::extend(lanyx_utils::memo::Tracked<lanyx_library::Route>(outer)); }

  std::vector<lanyx_library::realize::Pair> run(const lanyx_library::realize::RealizeKind& kind,
                                                std::vector<Content> items) {
    // Realization takes a single piece of content, so the items are wrapped in a sequence, kept in
    // the arena for as long as the results are needed.
    const Content& c = arenas.store(Content::make(SequenceElem{std::move(items)}));
    auto r = lanyx_library::realize::realize(kind, engine, locator, arenas, c, chain);
    // ASSERT_TRUE would not compile here, as it returns without a value from a function that has
    // one. On failure the caller gets an empty list.
    EXPECT_TRUE(r);
    return r ? *r : std::vector<lanyx_library::realize::Pair>();
  }
};

// Short builders for bare input: the element has no attributes and no body, so its tag alone
// decides how it is treated.
Content elem(const char* t) { return HtmlElem::make(dom::HtmlTag::constant(t)).pack(); }
Content text(const char* t) { return lanyx_library::text::TextElem::packed(Str(t)); }
Content space() { return lanyx_library::text::space::SpaceElem{}.pack(); }

TEST(HtmlRealize, SpacesCollapseBesideLineBreaksAndBlocksOnly) {
  Realizer r;
  // Realizes `a`, space, element, space, `b` as one paragraph and lists what is left: the tag for
  // an HTML element, the element's name for anything else. A space that survives appears as the
  // word "space".
  auto line = [&](const char* tag) {
    std::string out;
    for (const auto& p :
         r.run(lanyx_library::realize::RealizeKind::paragraph(), {text("a"), space(), elem(tag), space(), text("b")})) {
      const Content& c = *p.content;
      out += (out.empty() ? "" : " ") +
             (c.is<HtmlElem>() ? c.payload<HtmlElem>().tag.resolve() : std::string(c.elem().name()));
    }
    return out;
  };
  EXPECT_EQ(line("br"), "text br text");
  EXPECT_EQ(line("div"), "text div text");
  EXPECT_EQ(line("span"), "text space span space text");
  // In the document test above, the spaces around `my-el` vanished because it split the paragraph.
  // Here the paragraph is already fixed, so nothing splits and both spaces stay.
  EXPECT_EQ(line("my-el"), "text space my-el space text");
  EXPECT_EQ(line("wbr"), "text space wbr space text");
}

TEST(HtmlRealize, AContainerOfBlockElementsIsNotInline) {
  Realizer r;
  auto form_of = [&](std::vector<Content> items) {
    // Passed to the realizer, which reports through it. Starting at 1 means that a 0 at the end
    // must have been written during the run; 0 is the inline form.
    uint8_t form = 1;
    r.run(lanyx_library::realize::RealizeKind::container(form), std::move(items));
    return form;
  };
  EXPECT_EQ(form_of({elem("div"), elem("div")}), 1);
  EXPECT_EQ(form_of({elem("span"), text("x")}), 0);
  // HTML elements that do not group are passed over, like tags, before the
  // paragraph run that decides.
  EXPECT_EQ(form_of({elem("div"), text("x")}), 0);
}

}  // namespace
}  // namespace lanyx_html
