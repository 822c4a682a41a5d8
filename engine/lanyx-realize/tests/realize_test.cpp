// Realization over content trees built in C++: groupings, tags at group
// edges, space collapsing, show rules with their guards and depth limit, and
// regular-expression rules with revocation.
#include "lanyx_realize/realize.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <span>

#include "lanyx_library/foundations/element_impl.hpp"
#include "lanyx_library/foundations/leaf_elems.hpp"
#include "lanyx_library/foundations/native.hpp"
#include "lanyx_library/foundations/recipe.hpp"
#include "lanyx_library/foundations/regex.hpp"
#include "lanyx_library/foundations/selector.hpp"
#include "lanyx_library/foundations/sequence.hpp"
#include "lanyx_library/foundations/style.hpp"
#include "lanyx_library/foundations/target.hpp"
#include "lanyx_library/introspection/introspector.hpp"
#include "lanyx_library/introspection/locator.hpp"
#include "lanyx_library/introspection/tag.hpp"
#include "lanyx_library/layout/page.hpp"
#include "lanyx_library/math/equation.hpp"
#include "lanyx_library/math/frac.hpp"
#include "lanyx_library/model/cite.hpp"
#include "lanyx_library/model/document.hpp"
#include "lanyx_library/model/list.hpp"
#include "lanyx_library/model/par.hpp"
#include "lanyx_library/text/smartquote.hpp"
#include "sanitized.hpp"
#include "state.hpp"

namespace lanyx_library::realize {

using namespace foundations;
using introspection::TagElem;
using math::EquationElem;
using model::EnumElem;
using model::EnumItem;
using model::ListElem;
using model::ListItem;
using model::ParbreakElem;
using model::ParElem;
using model::TermItem;
using model::TermsElem;

// A locatable test element without fields.
#define LANYX_MARK_FIELDS(F, E)
struct MarkElem {
  LANYX_ELEMENT_PAYLOAD(MarkElem, LANYX_MARK_FIELDS)
};
namespace {
constexpr CapabilityEntry kMarkCaps[] = {{&caps::Locatable, nullptr}};
}
LANYX_ELEMENT_DEFINE(MarkElem, LANYX_MARK_FIELDS)
LANYX_ELEMENT_VTABLE(MarkElem, .name = "mark", .title = "Mark", .docs = "A test mark.",
                     .file = __FILE__, .type_name = "MarkElem", .capabilities = kMarkCaps);

namespace {

Content txt(std::string_view s) { return leaf::text(Str(s)); }
Content space() { return SpaceElem{}.pack(); }
Content seq(std::vector<Content> items) { return Content::make(SequenceElem{std::move(items)}); }
Content item(Content body) {
  ListItem i;
  i.body = std::move(body);
  return std::move(i).pack();
}
Content mark() { return MarkElem{}.pack(); }

Content with_rule(Content body, std::optional<Selector> selector, Transformation t) {
  return content::styled(std::move(body),
                         Style(Recipe(std::move(selector), std::move(t), Span::detached())));
}

// One line per pair: the element's name, a text's text in quotes, a tag's
// kind, and the children of paragraphs and lists in brackets.
std::string describe(const Content& c);
std::string describe_all(std::span<const Content> items) {
  std::string out;
  for (const Content& c : items) out += (out.empty() ? "" : " ") + describe(c);
  return out;
}
std::string describe(const Content& c) {
  if (c.is<TextElem>()) return "\"" + c.payload<TextElem>().text.to_string() + "\"";
  if (c.is<TagElem>()) {
    return c.payload<TagElem>().tag.kind == introspection::Tag::Kind::Start ? "<" : ">";
  }
  if (c.is<SequenceElem>()) return describe_all(c.payload<SequenceElem>().children);
  if (c.is<StyledElem>()) return "styled(" + describe(c.payload<StyledElem>().child) + ")";
  if (c.is<ParElem>()) return "par[" + describe(c.payload<ParElem>().body) + "]";
  if (c.is<model::cite::CiteGroup>())
    return "cite-group[" + describe_all(c.payload<model::cite::CiteGroup>().children) + "]";
  if (c.is<ListItem>()) return "item[" + describe(c.payload<ListItem>().body) + "]";
  if (c.is<ListElem>()) {
    const auto& l = c.payload<ListElem>();
    return std::string(l.tight.local().value_or(true) ? "tight" : "loose") + "-list[" +
           describe_all(l.children) + "]";
  }
  return std::string(c.elem().name());
}

struct Realizer {
  // Realization runs inside layout, on a route segment of its own.
  Route outer;
  Engine engine;
  Realizer() { engine.route = Route::extend(lanyx_utils::memo::Tracked<Route>(outer)); }
  introspection::SplitLocator locator{0, nullptr};
  Arenas arenas;
  StyleChain root;

  SourceResult<std::vector<Pair>> operator()(const RealizeKind& kind, const Content& c) {
    return realize(kind, engine, locator, arenas, c, root);
  }
  std::string text(const RealizeKind& kind, const Content& c) {
    auto r = (*this)(kind, c);
    if (!r) return "error: " + r.error().front().message;
    std::string out;
    for (const Pair& p : *r) out += (out.empty() ? "" : " ") + describe(*p.content);
    return out;
  }
};

// Each item's tags stay outside the list: the first item's start tag before
// the list's own, the others after it.
TEST(Realize, TextBeforeListItemsBecomesAParagraphBeforeTheList) {
  Realizer run;
  Content doc = seq({txt("a"), space(), item(txt("b")), space(), item(txt("c")), space()});
  EXPECT_EQ(run.text(RealizeKind::document(), doc),
            "< par[\"a\"] > < < tight-list[item[\"b\"] item[\"c\"]] > > < >");
  Content loose = seq({item(txt("b")), ParbreakElem{}.pack(), item(txt("c"))});
  EXPECT_EQ(run.text(RealizeKind::document(), loose),
            "< < loose-list[item[\"b\"] item[\"c\"]] > > < >");
}

// Adjacent citations and the space between them become one group; text
// ends a group.
TEST(Realize, AdjacentCitationsFormOneGroup) {
  Realizer run;
  auto cite = [](std::string_view key) { return model::cite::CiteElem::of(Label::intern(key)).pack(); };
  Content doc = seq({cite("a"), space(), cite("b"), space(), txt("x"), space(), cite("c")});
  EXPECT_EQ(run.text(RealizeKind::document(), doc),
            "< < cite-group[cite space cite] > > < > < par[\"x\"] > < < cite-group[cite] > >");
}

TEST(Realize, TagsAtGroupEdgesFollowTheirPartner) {
  Realizer run;
  // A located element shown as text: its tags enclose the text and move
  // into the paragraph with it.
  Content shown =
      with_rule(mark(), Selector::elem(MarkElem::VTABLE), Transformation::content(txt("m")));
  EXPECT_EQ(run.text(RealizeKind::paragraph(), shown), "< \"m\" >");
  // In a paragraph the rule's styles stay on the run they cover.
  EXPECT_EQ(run.text(RealizeKind::document(), seq({shown, txt("x")})),
            "< par[styled(< \"m\" >) \"x\"] >");
  // An element shown as nothing leaves both its tags outside the paragraph
  // that follows.
  Content gone = with_rule(mark(), Selector::elem(MarkElem::VTABLE),
                           Transformation::content(Content::empty()));
  EXPECT_EQ(run.text(RealizeKind::document(), seq({gone, txt("x")})), "< > < par[\"x\"] >");
}

TEST(Realize, SpacesCollapse) {
  Realizer run;
  Content line = seq({space(), txt("a"), space(), space(), txt("b"), space(),
                      LinebreakElem{}.pack(), txt("c"), space()});
  EXPECT_EQ(run.text(RealizeKind::paragraph(), line), "\"a\" space \"b\" linebreak \"c\"");
  // Tags are transparent: the space after a leading tag goes, a space
  // between a word and a tag followed by a word stays.
  std::vector<Pair> pairs;
  Arenas arenas;
  auto tag = [&](uint64_t n) {
    return &arenas.store(
        TagElem::packed(introspection::Tag::end(introspection::Location{n}, 0, {})));
  };
  const Content& a = arenas.store(txt("a"));
  const Content& sp = arenas.store(space());
  pairs = {{tag(1), {}}, {&sp, {}}, {&a, {}}, {&sp, {}}, {tag(2), {}}, {&a, {}}};
  collapse_spaces(pairs, 0);
  std::string out;
  for (const Pair& p : pairs) out += (out.empty() ? "" : " ") + describe(*p.content);
  EXPECT_EQ(out, "> \"a\" space > \"a\"");
}

TEST(Realize, ContainersReportFullyInlineContent) {
  Realizer run;
  uint8_t form = 1;
  EXPECT_EQ(run.text(RealizeKind::container(form), seq({txt("a"), space()})), "\"a\"");
  EXPECT_EQ(form, 0) << "inline content is reported";
  form = 1;
  EXPECT_EQ(
      run.text(RealizeKind::container(form), seq({txt("a"), ParbreakElem{}.pack(), txt("b")})),
      "< par[\"a\"] > < par[\"b\"] >");
  EXPECT_EQ(form, 1) << "a paragraph break makes block content";
}

TEST(Realize, MathUnwrapsEquationsAndMatchesEachText) {
  Realizer run;
  EquationElem eq;
  eq.body = seq({txt("ab")});
  Content doc =
      with_rule(std::move(eq).pack(), *Selector::text("b"), Transformation::content(txt("B")));
  EXPECT_EQ(run.text(RealizeKind::math(), doc), "\"a\" \"B\"");
  // The rest of a text after a match is not searched as a text of its own.
  auto start = Regex::create("^a");
  ASSERT_TRUE(start);
  EquationElem anchored;
  anchored.body = txt("aaa");
  Content once = with_rule(std::move(anchored).pack(), *Selector::regex(*start), Transformation::content(txt("X")));
  EXPECT_EQ(run.text(RealizeKind::math(), once), "\"X\" \"aa\"");
}

TEST(Realize, MathElementsOutsideAnEquationAreWrappedInline) {
  Realizer run;
  lanyx_library::math::FracElem frac;
  frac.num = txt("1");
  frac.denom = txt("2");
  // The pairs point into the realized content, so it outlives them.
  const Content doc = seq({txt("a"), std::move(frac).pack()});
  auto pairs = run(RealizeKind::paragraph(), doc);
  ASSERT_TRUE(pairs);
  size_t equations = 0;
  for (const Pair& p : *pairs) {
    if (!p.content->is<EquationElem>()) continue;
    ++equations;
    const auto& eq = p.content->payload<EquationElem>();
    EXPECT_TRUE(eq.body.is<lanyx_library::math::FracElem>());
    EXPECT_FALSE(eq.get_block(StyleChain())) << "the wrapping equation is inline";
  }
  EXPECT_EQ(equations, 1u);
}

TEST(Realize, BlockLevelDropsSpacesAndParagraphBreaks) {
  Realizer run;
  Content doc = seq({space(), ParbreakElem{}.pack(), mark(), space()});
  EXPECT_EQ(run.text(RealizeKind::document(), doc), "< mark >");
}

TEST(Realize, RegexRulesRevokeThemselvesButNotOuterRules) {
  Realizer run;
  auto regex_rule = [](Content body, std::string_view pattern, Content replacement) {
    return with_rule(std::move(body), *Selector::text(pattern),
                     Transformation::content(std::move(replacement)));
  };
  // The inner rule turns "a" into "xa"; its output is not matched by itself
  // again, but the outer rule still turns that "a" into "O".
  Content doc = regex_rule(regex_rule(txt("bab"), "a", txt("xa")), "a", txt("O"));
  EXPECT_EQ(run.text(RealizeKind::paragraph(), doc), "\"b\" \"x\" \"O\" \"b\"");
  // The earliest match wins over nesting.
  Content early = regex_rule(regex_rule(txt("cab"), "b", txt("B")), "a", txt("A"));
  EXPECT_EQ(run.text(RealizeKind::paragraph(), early), "\"c\" \"A\" \"B\"");
}

// Every match in a run of text is replaced in one pass over it, however many
// there are, with each rule still kept off its own output.
TEST(Realize, RegexRulesReplaceEveryMatchOfARun) {
  Realizer run;
  auto rule = [](Content body, Selector selector, Content replacement) {
    return with_rule(std::move(body), std::move(selector), Transformation::content(std::move(replacement)));
  };
  auto count = [](const std::string& text, const std::string& word) {
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
  };

  // Five thousand words in one paragraph.
  std::vector<Content> words;
  for (int i = 0; i < 5000; ++i) {
    if (i) words.push_back(space());
    words.push_back(txt("a"));
  }
  std::string many = run.text(RealizeKind::document(), rule(seq(words), *Selector::text("a"), txt("b")));
  ASSERT_EQ(many.rfind("< par[", 0), 0u) << many.substr(0, 200);
  EXPECT_EQ(count(many, "par["), 1u);
  EXPECT_EQ(count(many, "\"b\""), 5000u);
  EXPECT_EQ(count(many, "\"a\""), 0u);
  EXPECT_EQ(count(many, "space"), 4999u);

  // Several matches inside one text.
  EXPECT_EQ(run.text(RealizeKind::paragraph(), rule(txt("banana"), *Selector::text("a"), txt("o"))),
            "\"b\" \"o\" \"n\" \"o\" \"n\" \"o\"");
  // Each match's output is kept from the rule that made it, not from the
  // rules outside it.
  Content nested = rule(rule(txt("aaa"), *Selector::text("a"), txt("xa")), *Selector::text("a"), txt("O"));
  EXPECT_EQ(run.text(RealizeKind::paragraph(), nested), "\"x\" \"O\" \"x\" \"O\" \"x\" \"O\"");
  // The text after a match is searched as the rest of the same text, not as
  // a text of its own: `^` stays at its start.
  auto start = Regex::create("^a");
  ASSERT_TRUE(start);
  EXPECT_EQ(run.text(RealizeKind::paragraph(), rule(txt("aaa"), *Selector::regex(*start), txt("X"))), "\"X\" \"aa\"");
  // Nor does a word boundary appear where a match ended inside a word.
  auto word = Regex::create("\\ba");
  ASSERT_TRUE(word);
  Content two = seq({txt("aa"), space(), txt("ab")});
  EXPECT_EQ(run.text(RealizeKind::paragraph(), rule(two, *Selector::regex(*word), txt("X"))),
            "\"X\" \"a\" space \"X\" \"b\"");
}

// The pieces a document-level search leaves are realized once more by the
// paragraph that holds them, and no rule searches them again there.
TEST(Realize, TextSearchedInADocumentIsNotSearchedAgainInItsParagraph) {
  Realizer run;
  auto rule = [](Content body, std::string_view pattern, Content replacement) {
    auto re = Regex::create(pattern);
    return with_rule(std::move(body), *Selector::regex(*re), Transformation::content(std::move(replacement)));
  };
  Content doc = rule(rule(seq({txt("aaa"), space(), txt("ab")}), "\\ba", txt("X")), "^a", txt("Y"));
  auto pairs = run(RealizeKind::document(), doc);
  ASSERT_TRUE(pairs);
  ASSERT_EQ(pairs->size(), 3u) << "the paragraph between its tags";
  const Pair& par = (*pairs)[1];
  ASSERT_TRUE(par.content->is<ParElem>());
  // The inner rule wins at the start; the outer one finds no other start.
  EXPECT_EQ(describe(*par.content), "par[styled(\"X\") \"aa\" space styled(\"X\") \"b\"]");
  // Its layout realizes the body under the chain it was placed with.
  auto again = realize(RealizeKind::paragraph(), run.engine, run.locator, run.arenas,
                       par.content->payload<ParElem>().body, par.styles);
  ASSERT_TRUE(again);
  std::string text;
  for (const Pair& p : *again) text += (text.empty() ? "" : " ") + describe(*p.content);
  EXPECT_EQ(text, "\"X\" \"aa\" space \"X\" \"b\"");
}

// Two rules whose matches overlap in each of 100,000 words: the outer rule
// is searched again from inside each of its matches, over a text marked for
// its word boundary once. A generous bound; a text marked again for every
// search would take minutes.
TEST(Realize, RulesSearchedAgainInsideTheirMatchesStayLinear) {
  Realizer run;
  auto rule = [](Content body, std::string_view pattern, Content replacement) {
    auto re = Regex::create(pattern);
    return with_rule(std::move(body), *Selector::regex(*re), Transformation::content(std::move(replacement)));
  };
  std::vector<Content> words;
  for (int i = 0; i < 100000; ++i) {
    if (i) words.push_back(space());
    words.push_back(txt("abab"));
  }
  // The pairs point into the content: it lives as long as they are read.
  const Content doc = rule(rule(seq(words), "ab", txt("-")), "\\w+\\b", txt("W"));
  auto start = std::chrono::steady_clock::now();
  auto pairs = run(RealizeKind::paragraph(), doc);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30) * lanyx_test::kSanitizedSlower);
  ASSERT_TRUE(pairs);
  // The inner rule wins at each start; its output is no word for the outer.
  size_t dashes = 0, others = 0;
  for (const Pair& p : *pairs) {
    if (!p.content->is<TextElem>()) continue;
    (p.content->payload<TextElem>().text.view() == "-" ? dashes : others)++;
  }
  EXPECT_EQ(dashes, 200000u);
  EXPECT_EQ(others, 0u);

  // One word of 100,000 matches inside the outer rule's one long match.
  std::string word;
  for (int i = 0; i < 100000; ++i) word += "ab";
  const Content long_word = rule(rule(txt(word), "ab", txt("-")), "\\w+", txt("W"));
  start = std::chrono::steady_clock::now();
  pairs = run(RealizeKind::paragraph(), long_word);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30) * lanyx_test::kSanitizedSlower);
  ASSERT_TRUE(pairs);
  EXPECT_EQ(pairs->size(), 100000u);
}

SourceResult<Value> fail_show(Content) {
  return diag::Diagnostics{diag::SourceDiagnostic::error(Span::detached(), "broken rule")};
}
Content prefix_i(Content it) { return seq({txt("i"), std::move(it)}); }
Content prefix_o(Content it) { return seq({txt("o"), std::move(it)}); }
constexpr NativeParam kIt[] = {native::required("it", "")};
LANYX_NATIVE(kFailShow, fail_show, kIt, .name = "fail-show");
LANYX_NATIVE(kPrefixI, prefix_i, kIt, .name = "prefix-i");
LANYX_NATIVE(kPrefixO, prefix_o, kIt, .name = "prefix-o");

TEST(Realize, ShowRulesNestGuardAndStopAtTheDepthLimit) {
  Realizer run;
  // A rule whose output holds a new instance of what it matched applies
  // again and again until the show-rule depth limit.
  Content self =
      with_rule(mark(), Selector::elem(MarkElem::VTABLE), Transformation::content(mark()));
  EXPECT_EQ(run.text(RealizeKind::paragraph(), self), "error: maximum show rule depth exceeded");

  // The innermost matching rule applies first; the element in its output
  // carries that rule's guard, so the next rule further out applies to it,
  // and once both are guarded the element stays as it is.
  Selector marks = Selector::elem(MarkElem::VTABLE);
  Content nested =
      with_rule(with_rule(mark(), marks, Transformation::func(Func::native(&kPrefixI))), marks,
                Transformation::func(Func::native(&kPrefixO)));
  EXPECT_EQ(run.text(RealizeKind::paragraph(), nested), "< \"i\" \"o\" mark >");

  // A failing rule is delayed: the element shows as nothing.
  Content broken = with_rule(mark(), Selector::elem(MarkElem::VTABLE),
                             Transformation::func(Func::native(&kFailShow)));
  EXPECT_EQ(run.text(RealizeKind::paragraph(), broken), "< >");
  auto delayed = run.engine.sink.untracked().delayed();
  ASSERT_EQ(delayed.size(), 1u);
  EXPECT_EQ(delayed[0].message, "broken rule");

  // Without any enclosing route (a plain engine) the limit holds as well.
  Engine plain;
  introspection::SplitLocator locator{0, nullptr};
  Arenas arenas;
  auto r = realize(RealizeKind::paragraph(), plain, locator, arenas, self, StyleChain());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().front().message, "maximum show rule depth exceeded");
  EXPECT_EQ(plain.route.len(), 0u) << "every level is given back";
}

// A page set rule, as `set page(..)` leaves it around the rest of a document.
Content page_set(Content body, Span span) {
  Property p = Property::make(Element(layout::PageElem::VTABLE),
                              uint8_t(layout::PageElem::Field::flipped), true);
  p.span = span;
  return content::styled(std::move(body), Style(std::move(p)));
}

TEST(Realize, PageSetRulesApplyOnlyToDocuments) {
  Realizer run;
  Span at = Span::from_raw(7 << 16);
  uint8_t form = 1;
  auto boxed = run(RealizeKind::container(form), page_set(txt("a"), at));
  ASSERT_FALSE(boxed);
  EXPECT_EQ(boxed.error().front().message,
            "page configuration is not allowed inside of containers");
  EXPECT_EQ(boxed.error().front().span.span, at);
  EXPECT_FALSE(run(RealizeKind::paragraph(), page_set(txt("a"), at)));
  EXPECT_TRUE(run(RealizeKind::bundle(), page_set(txt("a"), at)));
  EXPECT_TRUE(run.engine.warnings().empty());

  // In a paged document the styled content is a page run: a weak break that
  // already carries the page styles, and the boundary break after it, outside
  // them.
  EXPECT_EQ(run.text(RealizeKind::document(), page_set(txt("a"), at)),
            "pagebreak < par[\"a\"] > pagebreak");
  auto paged = run(RealizeKind::document(), page_set(txt("a"), at));
  ASSERT_TRUE(paged);
  const Pair& open = paged->front();
  const Pair& close = paged->back();
  ASSERT_TRUE(open.content->is<layout::PagebreakElem>());
  ASSERT_TRUE(close.content->is<layout::PagebreakElem>());
  EXPECT_FALSE(open.content->payload<layout::PagebreakElem>().boundary.is_set());
  EXPECT_TRUE(close.content->payload<layout::PagebreakElem>().boundary.is_set());
  EXPECT_TRUE(layout::PageElem::flipped_in(open.styles));
  EXPECT_FALSE(layout::PageElem::flipped_in(close.styles));

  // An HTML export has no pages: the rule is ignored with a warning.
  Styles html = styles::single(
      Style(Property::make(TargetElem::elem(), uint8_t(TargetElem::Field::target), Target::Html)));
  run.root = StyleChain(html);
  EXPECT_EQ(run.text(RealizeKind::document(), page_set(txt("a"), at)), "< par[\"a\"] >");
  ASSERT_EQ(run.engine.warnings().size(), 1u);
  EXPECT_EQ(run.engine.warnings()[0].message, "page set rule was ignored during HTML export");
  EXPECT_EQ(run.engine.warnings()[0].span.span, at);
}

Content with_styles(Content body, Styles styles) { return content::styled_with_map(std::move(body), std::move(styles)); }

TEST(Realize, TopLevelDocumentAndTextRulesFillTheDocumentInfo) {
  using model::DocumentElem;
  auto doc_set = [](DocumentElem::Field f, auto value) {
    Styles s;
    styles::set(s, DocumentElem::VTABLE, uint8_t(f), std::move(value));
    return s;
  };
  Styles titled = doc_set(DocumentElem::Field::title, std::optional<Content>(txt("Report")));
  styles::set(titled, DocumentElem::VTABLE, uint8_t(DocumentElem::Field::keywords),
              model::Strings{{Str("a"), Str("b")}});
  Styles german;
  styles::set(german, TextElem::VTABLE, uint8_t(TextElem::Field::lang), *text::lang::parse_lang("de"));
  Styles french;
  styles::set(french, TextElem::VTABLE, uint8_t(TextElem::Field::lang), *text::lang::parse_lang("fr"));

  Realizer run;
  model::DocumentInfo info;
  // The first top-level language setting wins.
  Content doc = seq({with_styles(txt("a"), titled), with_styles(txt("b"), german), with_styles(txt("c"), french)});
  ASSERT_TRUE(run(RealizeKind::document(&info), doc));
  EXPECT_EQ(info.title, "Report");
  EXPECT_EQ(info.keywords, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(info.locale.custom_value().lang.as_str(), "de");

  // Inside a container metadata has no document to describe; outside a
  // bundle there is no format to set.
  Span at = Span::from_raw(9 << 16);
  styles::set_span(titled, at);
  uint8_t form = 1;
  auto boxed = run(RealizeKind::container(form), with_styles(txt("a"), titled));
  ASSERT_FALSE(boxed);
  EXPECT_EQ(boxed.error().front().message, "document set rules are not allowed inside of containers");
  EXPECT_EQ(boxed.error().front().span.span, at);
  Styles format = doc_set(DocumentElem::Field::format, Smart<model::DocumentFormat>::custom(model::DocumentFormat::Pdf));
  auto paged = run(RealizeKind::document(&info), with_styles(txt("a"), format));
  ASSERT_FALSE(paged);
  EXPECT_EQ(paged.error().front().message, "setting the document format is only supported in the bundle target");
  EXPECT_TRUE(run(RealizeKind::bundle(), with_styles(txt("a"), format)));
}

// An introspector that holds one element at its location, as the one of an
// earlier attempt holds what that attempt located, and knows nothing else.
class HoldingOne final : public introspection::Introspector {
 public:
  explicit HoldingOne(Content held) : held_(std::move(held)) {}
  introspection::ContentList query(const Selector&) const override { return {}; }
  std::optional<Content> query_first(const Selector& s) const override {
    if (s.kind() == Selector::Kind::Location && s.the_location() == held_.location()) return held_;
    return std::nullopt;
  }
  introspection::ContentOrError query_unique(const Selector& s) const override {
    return introspection::EmptyIntrospector::instance().query_unique(s);
  }
  introspection::ContentOrError query_label(Label l) const override {
    return introspection::EmptyIntrospector::instance().query_label(l);
  }
  introspection::ContentList query_labelled() const override { return {}; }
  uint64_t query_count_before(const Selector&, introspection::Location) const override { return 0; }
  uint64_t label_count(Label) const override { return 0; }
  std::optional<introspection::Location> locator(lanyx_utils::u128, introspection::Location) const override {
    return std::nullopt;
  }
  std::optional<uint64_t> pages(introspection::Location) const override { return std::nullopt; }
  std::optional<uint64_t> page(introspection::Location) const override { return std::nullopt; }
  std::optional<introspection::DocumentPosition> position(introspection::Location) const override {
    return std::nullopt;
  }
  const model::Numbering* page_numbering(introspection::Location) const override { return nullptr; }
  const Content* page_supplement(introspection::Location) const override { return nullptr; }
  const std::string* link_anchor(introspection::Location) const override { return nullptr; }
  std::optional<introspection::Location> document(introspection::Location) const override { return std::nullopt; }
  const lanyx_syntax::VirtualPath* path(introspection::Location) const override { return nullptr; }

 private:
  Content held_;
};

// The element of the first start tag a mark realizes to, seen through
// `seen` (the empty introspector if none).
Content located_mark(const introspection::Introspector* seen) {
  Engine base;
  Engine engine(base.world, *base.library,
                TrackedIntrospector(seen ? *seen : introspection::EmptyIntrospector::instance()), base.traced,
                base.sink, Route());
  introspection::SplitLocator locator{0, nullptr};
  Arenas arenas;
  auto pairs = realize(RealizeKind::document(), engine, locator, arenas, mark(), StyleChain());
  EXPECT_TRUE(pairs);
  for (const Pair& p : *pairs) {
    if (p.content->is<TagElem>()) return p.content->payload<TagElem>().tag.elem;
  }
  ADD_FAILURE() << "no start tag";
  return Content::empty();
}

// A later attempt keeps the copy an earlier one located when its own is
// equal, and only then.
TEST(Realize, AnElementEqualToTheEarlierAttemptsIsTheEarlierCopy) {
  Content first = located_mark(nullptr);
  ASSERT_TRUE(first.location());
  Content fresh = located_mark(nullptr);
  EXPECT_FALSE(ptr_eq(first, fresh));

  HoldingOne same(first);
  EXPECT_TRUE(ptr_eq(located_mark(&same), first));

  // Equality leaves the label and the span out; the copy taken must not.
  Content labelled = first;
  labelled.set_label(Label::intern("other"));
  Content moved = first;
  ASSERT_TRUE(first.span().is_detached());
  moved.set_span_if_detached(Span::from_raw(5 << 16));
  for (const Content& differing : {labelled, moved}) {
    HoldingOne holding(differing);
    Content own = located_mark(&holding);
    EXPECT_FALSE(ptr_eq(own, differing));
    EXPECT_EQ(own.label(), first.label());
    EXPECT_EQ(own.span(), first.span());
  }
}

}  // namespace
}  // namespace lanyx_library::realize
