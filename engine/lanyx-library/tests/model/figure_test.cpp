// Figures, captions and footnotes as realization prepares them: kinds,
// supplements, counters and captions filled by synthesis, the caption's
// separator by language, and the failures that need no laid-out document.
#include "lanyx_library/model/figure.hpp"

#include <gtest/gtest.h>

#include "lanyx_library/foundations/style.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/introspection/counter.hpp"
#include "lanyx_library/layout/container.hpp"
#include "lanyx_library/model/footnote.hpp"
#include "lanyx_library/model/table.hpp"
#include "lanyx_library/text/elem.hpp"
#include "lanyx_library/visualize/image_elem.hpp"
#include "lanyx_testing/test_world.hpp"

namespace lanyx_library::model {
namespace {

using foundations::StyleChain;
using foundations::Styles;
namespace caps = foundations::caps;

Content txt(std::string_view s) { return text::TextElem::packed(s); }
std::string plain(const Content& c) { return foundations::content::plain_text(c); }

// The cast is dereferenced unchecked, so the code passed in must be one that the Lang cast
// accepts. Three letters work too, as the "frr" case further down shows.
Styles lang(std::string_view code) {
  Styles s;
  foundations::styles::set(
      s, text::TextElem::VTABLE, uint8_t(text::TextElem::Field::lang),
      *foundations::Cast<text::Lang>::from_value(foundations::Value::str(lanyx_utils::Str(code))));
  return s;
}

// Finds the element's own synthesis through the capability table and runs it on the content in
// place, so a caller reads the filled fields from the same object afterwards. The looked-up
// pointer is not tested for null: pass only elements that have the Synthesize capability.
diag::SourceResult<std::monostate> synthesize(Content& c, Engine& engine,
                                              const StyleChain& styles) {
  const auto* ops = static_cast<const foundations::SynthesizeOps*>(
      foundations::capability(c.elem(), caps::Synthesize));
  return ops->synthesize(c, engine, styles);
}

// One table serves several tests: its refable part yields a figure's supplement and counter, while
// outlined decides whether the figure is listed.
const foundations::OutlinableOps& outlinable() {
  return *static_cast<const foundations::OutlinableOps*>(
      foundations::capability(FigureElem::elem(), caps::Outlinable));
}

// Sets the body and nothing else, so numbering, kind, caption and the rest stay at their defaults
// until a test changes them.
FigureElem figure_of(Content body) {
  FigureElem f;
  f.body = std::move(body);
  return f;
}
FigureCaption caption_of(Content body) {
  FigureCaption c;
  c.body = std::move(body);
  return c;
}

// A block's body is an optional choice of body types, hence the two layers of wrapping around
// plain content. It gives the kind detection something to search through.
Content block_of(Content body) {
  layout::BlockElem b;
  b.body.set(std::optional<layout::BlockBody>(layout::BlockBody{std::move(body)}));
  return std::move(b).pack();
}

// Each row builds a figure, synthesizes it and reads back both the figure and its caption. An
// empty kind or supplement in a row means that the field is left unset and synthesis has to work
// it out; an empty kind_name or supplement_text would instead be an expected result.
TEST(Figures, SynthesizeKindSupplementAndCaption) {
  lanyx_testing::TestWorld world;
  Engine engine = world.engine();
  struct Case {
    const char* name;
    Content body;
    std::optional<FigureKind> kind;
    std::optional<SupplementField> supplement;
    // True sets the numbering to none explicitly. False leaves the field untouched, so the default
    // numbering applies, and the caption is then expected to hold a numbering.
    bool unnumbered;
    Styles styles;
    std::string kind_name;  // the element's name or the string
    std::string supplement_text;
  };
  std::vector<Case> cases = {
      // A table nested in a block gives the table kind and its name.
      {"table in block", block_of(TableElem{}.pack()), {}, {}, false, {}, "table", "Table"},
      // Nothing detectable: the image kind, named "Figure".
      {"plain body", txt("x"), {}, {}, false, {}, "image", "Figure"},
      // The body itself counts, and the first match wins.
      {"image first",
       foundations::content::sequence({visualize::ImageElem{}.pack(), TableElem{}.pack()}),
       {},
       {},
       false,
       {},
       "image",
       "Figure"},
      // The name follows the language in effect.
      {"german", txt("x"), {}, {}, false, lang("de"), "image", "Abbildung"},
      // A custom kind without numbering needs no supplement.
      {"custom unnumbered",
       txt("x"),
       FigureKind{lanyx_utils::Str("chart")},
       {},
       true,
       {},
       "chart",
       ""},
      {"custom with content",
       txt("x"),
       FigureKind{lanyx_utils::Str("chart")},
       SupplementField::custom(Supplement{txt("Chart")}),
       false,
       {},
       "chart",
       "Chart"},
  };
  for (auto& c : cases) {
    FigureElem f;
    f.body = c.body;
    if (c.kind) f.kind.set(Smart<FigureKind>::custom(*c.kind));
    if (c.supplement) f.supplement.set(*c.supplement);
    // Setting nullopt is not the same as leaving the field unset: it switches numbering off, which
    // is what lets the custom kind "chart" pass without a supplement.
    if (c.unnumbered) f.numbering.set(std::nullopt);
    f.caption.set(Caption{caption_of(txt("Body")).pack()});
    Content fig = std::move(f).pack();
    StyleChain chain(c.styles);
    ASSERT_TRUE(synthesize(fig, engine, chain)) << c.name;
    const auto& out = fig.payload<FigureElem>();
    // Synthesis must have replaced the automatic kind with a concrete one, since custom_value is
    // read even for rows that set no kind.
    FigureKind kind = out.kind.local()->custom_value();
    // A kind is either an element or a string. The element is tested first, and name() is
    // dereferenced only when there is none.
    EXPECT_EQ(kind.elem() ? std::string(kind.elem()->name()) : std::string(kind.name()->view()),
              c.kind_name)
        << c.name;
    EXPECT_EQ(plain(outlinable().refable.supplement(fig)), c.supplement_text) << c.name;
    // The caption carries what the figure resolved.
    const auto& cap = (*out.caption.local())->v.payload<FigureCaption>();
    EXPECT_EQ(*cap.kind.local(), kind) << c.name;
    EXPECT_EQ(*cap.counter.local(), *out.counter.local()) << c.name;
    EXPECT_EQ(cap.numbering.local()->has_value(), !c.unnumbered) << c.name;
    // The caption was built without a separator, so a custom value here shows that synthesis
    // resolved it and stored the result.
    EXPECT_TRUE(cap.separator.local()->is_custom()) << c.name;
  }
}

// Numbering stays at its default here, so a supplement is required. Neither kind can provide one:
// a string has no translated name, and the block element, though a real element, has none to offer
// either. Both must end in the same message without hints.
TEST(Figures, RefuseANumberedKindWithoutName) {
  lanyx_testing::TestWorld world;
  Engine engine = world.engine();
  for (FigureKind kind :
       {FigureKind{lanyx_utils::Str("chart")}, FigureKind{layout::BlockElem::elem()}}) {
    FigureElem f;
    f.body = txt("x");
    f.kind.set(Smart<FigureKind>::custom(kind));
    Content fig = std::move(f).pack();
    auto r = synthesize(fig, engine, StyleChain());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().front().message, "please specify the figure's supplement");
    EXPECT_TRUE(r.error().front().hints.empty());
  }
}

TEST(Figures, ShareOneCounterPerKind) {
  lanyx_testing::TestWorld world;
  Engine engine = world.engine();
  // The supplement is set for every figure because a numbered custom kind such as "x" would
  // otherwise fail in synthesis. The check inside is EXPECT_TRUE since ASSERT_TRUE needs a
  // function that returns void, and this lambda returns the counter.
  auto counter_of = [&](Content body, std::optional<FigureKind> kind) {
    FigureElem f;
    f.body = std::move(body);
    if (kind) f.kind.set(Smart<FigureKind>::custom(*kind));
    f.supplement.set(SupplementField::custom(Supplement{txt("S")}));
    Content fig = std::move(f).pack();
    EXPECT_TRUE(synthesize(fig, engine, StyleChain()));
    return outlinable().refable.counter(fig);
  };
  // The first figure reaches the image kind by falling back from plain text, the second names it
  // outright. Equal counters mean that detected and explicit kinds are numbered in one sequence.
  EXPECT_EQ(counter_of(txt("a"), {}),
            counter_of(txt("b"), FigureKind{visualize::ImageElem::elem()}));
  EXPECT_FALSE(counter_of(txt("a"), FigureKind{lanyx_utils::Str("x")}) ==
               counter_of(txt("a"), FigureKind{lanyx_utils::Str("y")}));
  // Never synthesized: the counter of all figures.
  EXPECT_EQ(outlinable().refable.counter(figure_of(txt("c")).pack()),
            introspection::Counter::of(FigureElem::elem()));
}

// A run of figures, each synthesized right after the one before: every one
// keeps its own kind, counter and supplement, also when the one before had a
// supplement equal to its own but for the span.
TEST(Figures, SynthesizeEachOfARunOfFigures) {
  lanyx_testing::TestWorld world;
  Engine engine = world.engine();
  struct Case {
    const char* kind;
    const char* supplement;
    uint64_t span;
  };
  // Neighbouring rows differ in chosen ways: row two repeats row one, row three changes just the
  // span, row four just the kind, row five the kind and the text. The last two rows return to
  // earlier combinations after something else came between. A result wrongly carried over from the
  // preceding figure would show up as a stale kind, counter, text or span.
  const Case cases[] = {{"x", "S", 22}, {"x", "S", 22}, {"x", "S", 26}, {"y", "S", 26},
                        {"x", "T", 26}, {"x", "S", 22}, {"y", "S", 26}};
  // Builds the expected counter by hand, as a selector for figures filtered on their kind field,
  // so the comparison does not rely on synthesis for both sides.
  auto counter_of_kind = [&](const char* kind) {
    return introspection::Counter(introspection::CounterKey::selector(foundations::Selector::elem(
        FigureElem::elem(), foundations::Selector::Filters{
                                {uint8_t(FigureElem::Field::kind), into_value(FigureKind{lanyx_utils::Str(kind)})}})));
  };
  for (const Case& c : cases) {
    FigureElem f;
    f.body = txt("b");
    f.kind.set(Smart<FigureKind>::custom(FigureKind{lanyx_utils::Str(c.kind)}));
    f.supplement.set(
        SupplementField::custom(Supplement{txt(c.supplement).spanned(lanyx_syntax::Span::from_raw(c.span))}));
    Content fig = std::move(f).pack();
    ASSERT_TRUE(synthesize(fig, engine, StyleChain()));
    const auto& out = fig.payload<FigureElem>();
    EXPECT_EQ(out.kind.local()->custom_value().name()->view(), c.kind);
    EXPECT_EQ(outlinable().refable.counter(fig), counter_of_kind(c.kind)) << c.kind;
    Content supplement = outlinable().refable.supplement(fig);
    EXPECT_EQ(plain(supplement), c.supplement);
    // The plain text cannot tell rows two and three apart, as both read "S". Comparing spans does:
    // 22 for row two, 26 for row three.
    EXPECT_EQ(supplement.span(), lanyx_syntax::Span::from_raw(c.span)) << c.kind << c.supplement << c.span;
    // Passes both when the caption field was left unset and when it was set to no caption. The
    // first operand guards the dereference in the second.
    EXPECT_FALSE(out.caption.local() && *out.caption.local());
  }
}

// The bare figure has neither numbering nor caption, and setting outlined to true is not enough to
// list it. The numbered one has no caption either, yet it is counted and outlined, so numbering
// alone suffices.
TEST(Figures, CountAndOutlineOnlyWhenNumberedOrCaptioned) {
  const auto* count = static_cast<const foundations::CountOps*>(
      foundations::capability(FigureElem::elem(), caps::Count));
  FigureElem numbered = figure_of(txt("a"));
  FigureElem bare = figure_of(txt("a"));
  bare.numbering.set(std::nullopt);
  // A temporary copy is packed, which leaves the two named figures available for the outline
  // checks below.
  EXPECT_TRUE(count->update(FigureElem(numbered).pack()));
  EXPECT_FALSE(count->update(FigureElem(bare).pack()));
  bare.outlined.set(true);
  EXPECT_FALSE(outlinable().outlined(FigureElem(bare).pack()));
  EXPECT_TRUE(outlinable().outlined(FigureElem(numbered).pack()));
}

// The "frr" row guards against matching by prefix: it begins with "fr" but must get the default
// colon and space, not the French period, no-break space and en dash.
TEST(Captions, SeparateNumberAndBodyByLanguage) {
  struct Case {
    const char* lang;
    const char* separator;
  } cases[] = {{"zh", "\u2003"}, {"fr", ".\u00A0\u2013 "}, {"ru", ". "}, {"de", ": "}, {"en", ": "},
               {"frr", ": "}};
  for (const auto& c : cases) {
    Styles s = lang(c.lang);
    EXPECT_EQ(plain(FigureCaption::local_separator_in(StyleChain(s))), c.separator) << c.lang;
  }
  // A caption rule's separator beats the language; the caption's own beats
  // both, and an explicit auto still takes the rule's.
  Styles rule;
  // Puts the separator into the styles as a set rule on captions would, so that it is found
  // through the chain and not on the caption itself.
  foundations::styles::set(rule, FigureCaption::VTABLE, uint8_t(FigureCaption::Field::separator),
                           Smart<Content>::custom(txt(" | ")));
  StyleChain chain(rule);
  FigureCaption own = caption_of(txt("b"));
  own.separator.set(Smart<Content>::custom(txt(" / ")));
  FigureCaption automatic = caption_of(txt("b"));
  // A default-constructed Smart is auto. The field now counts as set, yet its value must not hide
  // the rule's " | ".
  automatic.separator.set(Smart<Content>());
  EXPECT_EQ(plain(FigureCaption::resolve_separator(FigureCaption(own).pack(), chain)), " / ");
  EXPECT_EQ(plain(FigureCaption::resolve_separator(FigureCaption(automatic).pack(), chain)), " | ");
}

TEST(Captions, OutsideAFigureShowTheirBodyAlone) {
  lanyx_testing::TestWorld world;
  Engine engine = world.engine();
  // The caption was not synthesized as part of a figure, so it holds no counter, numbering or
  // supplement to show, and no separator may appear before the body.
  auto shown = FigureCaption::realize(caption_of(txt("alone")).pack(), engine, StyleChain());
  ASSERT_TRUE(shown);
  EXPECT_EQ(plain(*shown), "alone");
}

// The note is built by hand and never given a location, which the entry needs from it. Realizing
// must therefore return an error whose hint points to other ways of customizing footnotes.
TEST(Footnotes, EntriesNeedTheirNotesLocation) {
  lanyx_testing::TestWorld world;
  Engine engine = world.engine();
  FootnoteElem note;
  note.body = FootnoteBody{txt("n")};
  FootnoteEntry entry;
  entry.note = FootnoteNote{std::move(note).pack()};
  auto r = FootnoteEntry::realize(std::move(entry).pack(), engine, StyleChain());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().front().message, "footnote entry must have a location");
  EXPECT_EQ(r.error().front().hint_texts(),
            std::vector<std::string>{
                "try using a query or a show rule to customize the footnote instead"});
}

// A footnote whose body is a label refers to another footnote and reuses its number. Stepping the
// counter for it would leave a gap in the numbers, so update must yield nothing.
TEST(Footnotes, CountOnlyContentBodies) {
  const auto* count = static_cast<const foundations::CountOps*>(
      foundations::capability(FootnoteElem::elem(), caps::Count));
  FootnoteElem content, repeat;
  content.body = FootnoteBody{txt("n")};
  repeat.body = FootnoteBody{foundations::Label::intern("other")};
  EXPECT_TRUE(count->update(std::move(content).pack()));
  EXPECT_FALSE(count->update(std::move(repeat).pack()));
}

}  // namespace
}  // namespace lanyx_library::model
