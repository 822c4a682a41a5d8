// The model's elements as realization and layout read them: enumeration
// numbers and labels, list markers by depth, item spacing, the folding
// paragraph settings, heading levels, counting and synthesis, the title's
// body, document metadata, quote marks and the divider's styles.
#include <gtest/gtest.h>

#include "lanyx_library/foundations/func.hpp"
#include "lanyx_library/foundations/style.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/introspection/counter.hpp"
#include "lanyx_library/layout/container.hpp"
#include "lanyx_library/layout/pad.hpp"
#include "lanyx_library/layout/spacing.hpp"
#include "lanyx_library/layout/values.hpp"
#include "lanyx_library/model/document.hpp"
#include "lanyx_library/model/emph.hpp"
#include "lanyx_library/model/heading.hpp"
#include "lanyx_library/model/list.hpp"
#include "lanyx_library/model/par.hpp"
#include "lanyx_library/model/quote.hpp"
#include "lanyx_library/text/elem.hpp"
#include "lanyx_library/visualize/line.hpp"
#include "lanyx_testing/test_world.hpp"

namespace lanyx_library::model {
namespace {

using foundations::Func;
using foundations::StyleChain;
using foundations::Styles;
using foundations::Value;
using lanyx_syntax::Span;
namespace styles = foundations::styles;
namespace caps = foundations::caps;

Content txt(std::string_view s) { return text::TextElem::packed(s); }
std::string plain(const Content& c) { return foundations::content::plain_text(c); }

// Builds a style list with a single property. The value type is deduced from the argument and not
// converted here, so callers spell out wrappers such as `Smart` or `std::optional` wherever the
// field is declared with one.
template <class E, class T>
Styles set(typename E::Field f, T value) {
  Styles s;
  styles::set(s, E::VTABLE, uint8_t(f), std::move(value));
  return s;
}

// Makes an enumeration with one item per entry. An empty entry leaves the item's number unset, so
// it is counted automatically; a value fixes it. The bodies are all the same because only the
// numbers matter.
EnumElem enum_of(std::vector<std::optional<uint64_t>> numbers) {
  EnumElem e;
  for (auto n : numbers) {
    EnumItem item;
    if (n) item.number.set(Smart<Unsigned>::custom({*n}));
    item.body = txt("x");
    e.children.push_back(std::move(item).pack());
  }
  return e;
}

TEST(EnumNumbers, FollowStartReversedAndExplicitNumbers) {
  struct Case {
    std::vector<std::optional<uint64_t>> items;
    std::optional<uint64_t> start;
    bool reversed;
    std::vector<uint64_t> want;
  };
  // The columns are the items' own numbers, the start, the direction and the result. Reversed
  // without a start begins at the item count, so three items give 3, 2, 1. Reversed from 1 stops
  // at zero and does not wrap around: 1, 0, 0. An explicit number resets the count for what
  // follows, so 10 is followed by 11. Counting up from the largest value stays there.
  const Case cases[] = {
      {{{}, {}, {}}, {}, false, {1, 2, 3}},
      {{{}, {}, {}}, {}, true, {3, 2, 1}},
      {{{}, {}, {}}, 1, true, {1, 0, 0}},
      {{{}, 10, {}}, {}, false, {1, 10, 11}},
      {{1, 5, {}}, {}, false, {1, 5, 6}},
      {{{}, {}}, 7, false, {7, 8}},
      {{UINT64_MAX, {}}, {}, false, {UINT64_MAX, UINT64_MAX}},
  };
  for (const Case& c : cases) {
    EnumElem e = enum_of(c.items);
    if (c.start) e.start.set(Smart<Unsigned>::custom({*c.start}));
    // Set in every case, even to false, so an explicit false is covered as well as true.
    e.reversed.set(c.reversed);
    std::vector<uint64_t> got;
    // A label is a list of numbers from the outermost level inwards. Its last entry is the item's
    // own number, the only part this table compares.
    for (const auto& label : e.numbers(StyleChain())) got.push_back(label.back());
    EXPECT_EQ(got, c.want);
  }
}

TEST(EnumLabels, UseTheLevelsPatternOrAllParentNumbers) {
  lanyx_testing::TestWorld world;
  Engine engine = world.engine();
  EnumElem e = enum_of({{}, {}});
  // The pattern has a piece for each of two levels: `1.` for the outer one and `a)` for the nested
  // one.
  e.numbering.set(*foundations::Cast<Numbering>::from_value(Value::str(lanyx_utils::Str("1.a)"))));
  // Inside the second item of an outer enumeration.
  Styles inside;
  styles::push(inside, EnumElem::parent(2));
  StyleChain chain(inside);
  auto labels = e.numbers(chain);
  // Without `full` the label holds just the item's own number. The level is taken from the chain,
  // so number 1 is formatted with the second piece of the pattern and gives `a)`, not `1.`.
  EXPECT_EQ(labels[0], std::vector<uint64_t>{1});
  auto nested = e.label(engine, chain, labels[0], Span::detached());
  ASSERT_TRUE(nested);
  EXPECT_EQ(plain(*nested), "a)");

  e.full.set(true);
  // The labels have to be computed again, since `full` changes their content: the second item now
  // carries its parent's number as well, {2, 2}, which the pattern renders as `2.b)`.
  labels = e.numbers(chain);
  EXPECT_EQ(labels[1], (std::vector<uint64_t>{2, 2}));
  auto full = e.label(engine, chain, labels[1], Span::detached());
  ASSERT_TRUE(full);
  EXPECT_EQ(plain(*full), "2.b)");

  // The default pattern outside any enumeration.
  EnumElem plain_enum = enum_of({{}});
  // `label` formats the number it is given and does not check it against the items: 4 works
  // although this enumeration has a single item.
  auto top = plain_enum.label(engine, StyleChain(), std::vector<uint64_t>{4}, Span::detached());
  ASSERT_TRUE(top);
  EXPECT_EQ(plain(*top), "4.");
}

TEST(ListMarkers, CycleByDepthOrComeFromAFunction) {
  lanyx_testing::TestWorld world;
  Engine engine = world.engine();
  StyleChain none;
  ListMarker def = default_list_marker();
  std::vector<std::string> got;
  // Three default markers are used in turn, so depth 3 wraps around to 3 mod 3 = 0 and shows the
  // first one again.
  for (uint64_t d = 0; d < 4; ++d) got.push_back(plain(*def.resolve(engine, none, d)));
  EXPECT_EQ(got, (std::vector<std::string>{"•", "‣", "–", "•"}));

  // With two markers depth 2 gives index 0 and depth 3 gives index 1, so the cycle length follows
  // the number of markers.
  ListMarker two({txt("a"), txt("b")});
  EXPECT_EQ(plain(*two.resolve(engine, none, 2)), "a");
  EXPECT_EQ(plain(*two.resolve(engine, none, 3)), "b");

  // `repr` stands in for a script function: it receives the depth.
  ListMarker by_depth(Func::native(foundations::repr_function()));
  EXPECT_EQ(plain(*by_depth.resolve(engine, none, 1)), "1");

  // The nesting depth sums along the chain.
  Styles outer, inner;
  // Each step adds one, and reading the depth sums the steps along the chain: none gives 0, the
  // outer list 1, and both together 2. A list is considered nested as soon as the sum is above
  // zero.
  styles::push(outer, ListElem::depth_step());
  styles::push(inner, ListElem::depth_step());
  StyleChain a(outer);
  EXPECT_EQ(ListElem::depth_in(StyleChain()), 0u);
  EXPECT_EQ(ListElem::depth_in(a), 1u);
  EXPECT_EQ(ListElem::depth_in(a.chain(inner)), 2u);
  EXPECT_TRUE(in_list(a));
  EXPECT_FALSE(in_list(StyleChain()));
}

TEST(ListMarkers, CastFromContentArraysAndFunctions) {
  using foundations::Cast;
  // A single piece of content becomes a list of one marker, so the same cycling applies and it is
  // repeated at every depth.
  auto one = Cast<ListMarker>::from_value(Value::str(lanyx_utils::Str("-")));
  ASSERT_TRUE(one);
  EXPECT_EQ(one->markers()->size(), 1u);
  // Elements of an array are turned into content, so integers are accepted here. A bare integer is
  // refused further down, because outside an array the value itself must be content, an array or a
  // function.
  auto ints = Cast<ListMarker>::from_value(
      Value::array(foundations::Array({Value::integer(1), Value::integer(2)})));
  ASSERT_TRUE(ints);
  EXPECT_EQ(plain(ints->markers()->at(1)), "2");
  // An empty array is refused at the cast, so resolving a marker by cycling can count on having at
  // least one to choose from.
  auto empty = Cast<ListMarker>::from_value(Value::array(foundations::Array()));
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message(), "array must contain at least one marker");
  auto wrong = Cast<ListMarker>::from_value(Value::integer(3));
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().message(), "expected content, array, or function, found integer");
}

TEST(ItemSpacing, FallsBackToLeadingOrParagraphSpacing) {
  StyleChain none;
  // The flag says whether the list is tight. Tight lists use the paragraph's line leading, 0.65em
  // by default, and others its paragraph spacing, 1.2em. An explicit length wins over both.
  EXPECT_EQ(item_spacing(Smart<Length>(), true, none), Length::ems(0.65));
  EXPECT_EQ(item_spacing(Smart<Length>(), false, none), Length::ems(1.2));
  EXPECT_EQ(item_spacing(Smart<Length>::custom(Length::pt(3)), false, none), Length::pt(3));
  // Changes the leading through a rule, so the result must come from the chain and not from a
  // constant.
  Styles par = set<ParElem>(ParElem::Field::leading, Length::ems(0.55));
  EXPECT_EQ(item_spacing(Smart<Length>(), true, StyleChain(par)), Length::ems(0.55));
}

TEST(ParSettings, FoldPartByPart) {
  // An outer `all: true` survives an inner plain length.
  Styles outer =
      set<ParElem>(ParElem::Field::first_line_indent, FirstLineIndent{Length::ems(2), true});
  Styles inner = set<ParElem>(ParElem::Field::first_line_indent,
                              FirstLineIndent{Length::ems(1), std::nullopt});
  // The inner rule gives an amount and leaves `all` empty. Folding takes 1em from the inner rule
  // and true from the outer one; simply replacing the whole value would lose the outer `all`.
  FirstLineIndent fli = ParElem::first_line_indent_in(StyleChain(outer).chain(inner));
  EXPECT_EQ(fli.amount, Length::ems(1));
  EXPECT_EQ(fli.all, true);
  EXPECT_EQ(ParElem::first_line_indent_in(StyleChain()).amount_or_default(), Length{});
  // A script reading the setting gets both parts, the unset ones from the
  // default.
  const foundations::FieldVtable& field = ParElem::VTABLE.fields[5];
  ASSERT_EQ(field.name, "first-line-indent");
  auto read = [&](const StyleChain& chain) { return field.get_from_styles(chain)->repr().to_string(); };
  EXPECT_EQ(read(StyleChain()), "(amount: 0pt, all: false)");
  Styles one_em = set<ParElem>(ParElem::Field::first_line_indent, FirstLineIndent{Length::ems(1), std::nullopt});
  EXPECT_EQ(read(StyleChain(one_em)), "(amount: 1em, all: false)");
  EXPECT_EQ(read(StyleChain(outer).chain(inner)), "(amount: 1em, all: true)");
  // The default is complete in itself. It is what fills the parts that no rule has set in the
  // readings above.
  EXPECT_EQ(field.default_value().repr().to_string(), "(amount: 0pt, all: false)");

  // Only tracking set: spacing keeps the default two thirds to 150 %.
  JustificationLimits tracking{std::nullopt, Limits<Length>{Length::ems(-0.01), Length::ems(0.02)}};
  Styles s = set<ParElem>(ParElem::Field::justification_limits, tracking);
  JustificationLimits got = ParElem::justification_limits_in(StyleChain(s));
  EXPECT_EQ(got.tracking, tracking.tracking);
  // Must be a fatal assertion, because the lines below dereference the optional.
  ASSERT_TRUE(got.spacing);
  EXPECT_EQ(got.spacing->min.rel, layout::Ratio::of(2.0 / 3.0));
  EXPECT_EQ(got.spacing->max.rel, layout::Ratio::of(1.5));
}

TEST(ParSettings, CheckLimitBounds) {
  using foundations::Rel;
  // A ratio of zero is refused too, so the lower bound must be strictly above zero. Lengths are
  // looser: zero is allowed on both sides, with a minimum at or below it and a maximum at or above
  // it.
  EXPECT_EQ(checked_min(Rel{layout::Ratio::of(0), Length{}}).error(), "ratio must be positive");
  EXPECT_EQ(checked_min(Rel{layout::Ratio::of(1), Length::pt(1)}).error(),
            "length must be negative or zero");
  EXPECT_EQ(checked_max(Length::pt(-1)).error(), "length must be positive or zero");
  // A valid bound comes back unchanged. A plain length has no ratio part, so only its sign is
  // checked.
  EXPECT_EQ(checked_min(Length::pt(-1)).value(), Length::pt(-1));
  // The ratio is checked first.
  EXPECT_EQ(checked_max(Rel{layout::Ratio::of(-1), Length::pt(-1)}).error(),
            "ratio must be positive");
}

// Builds a heading in which an omitted level or depth stays unset, so the level is resolved from
// the styles. When numbered it gets the pattern `1.a`; otherwise numbering stays unset as well.
Content heading(std::optional<uint64_t> level, std::optional<uint64_t> depth, bool numbered) {
  HeadingElem h;
  if (level) h.level.set(Smart<Positive>::custom({*level}));
  if (depth) h.depth.set(Positive{*depth});
  if (numbered) h.numbering.set(Numbering(*NumberingPattern::from_str("1.a")));
  h.body = txt("Intro");
  return std::move(h).pack();
}

TEST(Headings, ResolveTheirLevel) {
  Styles offset = set<HeadingElem>(HeadingElem::Field::offset, Unsigned{1});
  StyleChain chain(offset);
  // Without an explicit level the offset and the depth are added: 1 + 2 = 3. An explicit level
  // ignores both, so level 2 with depth 5 stays 2. With nothing set, the defaults give 0 + 1 = 1.
  EXPECT_EQ(heading({}, 2, false).payload<HeadingElem>().resolve_level(chain), 3u);
  EXPECT_EQ(heading(2, 5, false).payload<HeadingElem>().resolve_level(chain), 2u);
  EXPECT_EQ(heading({}, {}, false).payload<HeadingElem>().resolve_level(StyleChain()), 1u);
}

TEST(Headings, StepTheCounterOnlyWhenNumbered) {
  const auto* count = static_cast<const foundations::CountOps*>(
      foundations::capability(HeadingElem::elem(), caps::Count));
  ASSERT_NE(count, nullptr);
  // The update receives no style chain, so it can read only what is on the element. The helper
  // therefore sets the level explicitly; in a document, synthesis writes it there first.
  EXPECT_FALSE(count->update(heading(2, {}, false)));
  auto step = count->update(heading(2, {}, true));
  ASSERT_TRUE(step);
  EXPECT_EQ(*step, introspection::CounterUpdate::step(2));
}

TEST(Headings, ShowSetBySizeAndLevel) {
  const auto* ops = static_cast<const foundations::ShowSetOps*>(
      foundations::capability(HeadingElem::elem(), caps::ShowSet));
  ASSERT_NE(ops, nullptr);
  // Returns a zero length when the rule sets no size, so a missing size fails the comparisons
  // instead of dereferencing a null pointer.
  auto size_of = [&](uint64_t level) {
    Styles s = ops->show_set(heading(level, {}, false), StyleChain());
    const auto* size = StyleChain(s).find_as<text::TextSize>(text::TextElem::VTABLE,
                                                             uint8_t(text::TextElem::Field::size));
    return size ? size->v : Length{};
  };
  EXPECT_EQ(size_of(1), Length::ems(1.4));
  EXPECT_EQ(size_of(2), Length::ems(1.2));
  EXPECT_EQ(size_of(3), Length::ems(1));
  // Level 9 has the same size as level 3: there is no size step beyond the second level, and deep
  // headings do not shrink below the text around them.
  EXPECT_EQ(size_of(9), Length::ems(1));
  Styles s = ops->show_set(heading(1, {}, false), StyleChain());
  StyleChain chain(s);
  EXPECT_EQ(text::TextElem::weight_in(chain).value, 700);
  // Spacing relative to the heading's own size: 1.8 and 0.75 times the
  // surrounding size at level 1.
  auto above = layout::BlockElem::above_in(chain);
  ASSERT_TRUE(above.is_custom());
  // An em inside the heading is 1.4 times the surrounding one, so the wanted 1.8 is divided by
  // 1.4. That gives about 1.286em, and 1.286 times 1.4 is 1.8 again. Changing the level 1 size
  // without this divisor would change the gaps.
  EXPECT_EQ(above.custom_value().as_rel()->abs, Length::ems(1.8 / 1.4));
  EXPECT_EQ(layout::BlockElem::below_in(chain).custom_value().as_rel()->abs,
            Length::ems(0.75 / 1.4));
  EXPECT_TRUE(layout::BlockElem::sticky_in(chain));
}

TEST(Headings, SynthesizeLevelSupplementAndBookmarkTitle) {
  lanyx_testing::TestWorld world;
  Engine engine = world.engine();
  const auto* synth = static_cast<const foundations::SynthesizeOps*>(
      foundations::capability(HeadingElem::elem(), caps::Synthesize));
  ASSERT_NE(synth, nullptr);
  Content h = heading({}, 3, false);
  // Synthesis changes the heading in place: depth 3 with no offset becomes an explicit level 3,
  // which later steps can read without a style chain.
  ASSERT_TRUE(synth->synthesize(h, engine, StyleChain()));
  const auto& p = h.payload<HeadingElem>();
  EXPECT_EQ(p.level.local(), Smart<Positive>::custom({3}));
  const auto* refable = static_cast<const foundations::RefableOps*>(
      foundations::capability(HeadingElem::elem(), caps::Refable));
  // The supplement was left at auto, so synthesis fills in the default word for the chain's
  // language, which is English here.
  EXPECT_EQ(plain(refable->supplement(h)), "Section");
  EXPECT_FALSE(p.numbers);
  EXPECT_EQ(p.bookmark_title(), "Intro");

  // A supplement of none gives empty content.
  Content none = heading(1, {}, false);
  // Setting the field to a custom empty value means none, which differs from auto. Synthesis must
  // keep that choice and not replace it with the localized word.
  none.payload_mut<HeadingElem>().supplement.set(
      Smart<std::optional<Supplement>>::custom(std::nullopt));
  ASSERT_TRUE(synth->synthesize(none, engine, StyleChain()));
  EXPECT_EQ(plain(refable->supplement(none)), "");

  HeadingElem numbered = heading(1, {}, true).payload<HeadingElem>();
  // The number text is stored directly, without running a counter. The bookmark title puts it
  // before the plain body text with one space, and does not format the pattern `1.a` itself.
  numbered.numbers = lanyx_utils::Str("1.b");
  EXPECT_EQ(numbered.bookmark_title(), "1.b Intro");
}

TEST(Headings, AreBookmarkedByFlagOrOutline) {
  HeadingElem h = heading(1, {}, false).payload<HeadingElem>();
  // With `bookmarked` left at auto the answer follows `outlined`, which is true by default. An
  // explicit value decides alone, so the heading is bookmarked at the end although it is not
  // outlined.
  EXPECT_TRUE(h.is_bookmarked());
  h.outlined.set(false);
  EXPECT_FALSE(h.is_bookmarked());
  h.bookmarked.set(Smart<bool>::custom(true));
  EXPECT_TRUE(h.is_bookmarked());
}

TEST(Title, ResolvesItsBodyOrTheDocumentTitle) {
  Styles doc = set<DocumentElem>(DocumentElem::Field::title, std::optional<Content>(txt("Report")));
  Styles rule = set<TitleElem>(TitleElem::Field::body, Smart<Content>::custom(txt("X")));
  TitleElem bare;
  // An unset body first takes the value of a set rule and then falls back to the document title.
  // Here there is no such rule, so the document title is used.
  EXPECT_EQ(plain(*bare.resolve_body(StyleChain(doc))), "Report");
  EXPECT_EQ(plain(*bare.resolve_body(StyleChain(doc).chain(rule))), "X");
  // Auto written on the element is a set value, so it hides the rule's `X` and leads straight to
  // the document title. A bare title under the same chain shows `X`.
  TitleElem explicit_auto;
  explicit_auto.body.set(Smart<Content>());
  EXPECT_EQ(plain(*explicit_auto.resolve_body(StyleChain(doc).chain(rule))), "Report");

  auto missing = bare.resolve_body(StyleChain());
  ASSERT_FALSE(missing);
  // The first part is the error message itself and the others are hints for the user, so their
  // order matters.
  EXPECT_EQ(missing.error().parts(),
            (std::vector<std::string>{"document title was not set",
                                      "set the title with `set document(title: [...])`",
                                      "or provide an explicit body with `title[..]`"}));
}

TEST(DocumentInfo, FollowsTheLastRuleAndTheFirstLanguage) {
  StrongElem strong;
  strong.body = txt("Annual");
  // The title mixes strong and plain text. Metadata keeps plain text only, so the two pieces join
  // to `Annual Report` and the space comes from the second one.
  Styles first = set<DocumentElem>(DocumentElem::Field::title,
                                   std::optional<Content>(foundations::content::sequence(
                                       {std::move(strong).pack(), txt(" Report")})));
  styles::set(first, DocumentElem::VTABLE, uint8_t(DocumentElem::Field::author),
              Strings{{lanyx_utils::Str("Ann")}});
  Styles second =
      set<DocumentElem>(DocumentElem::Field::title, std::optional<Content>(txt("Final")));
  Styles no_date = set<DocumentElem>(DocumentElem::Field::date,
                                     Smart<std::optional<foundations::Datetime>>::custom({}));

  DocumentInfo info;
  info.populate(first);
  EXPECT_EQ(info.title, "Annual Report");
  // This rule sets a title and nothing else. It replaces the earlier title but must leave the
  // author from the first rule in place, so each call updates only the fields its styles contain.
  info.populate(second);
  EXPECT_EQ(info.title, "Final");
  EXPECT_EQ(info.author, std::vector<std::string>{"Ann"});
  EXPECT_TRUE(info.date.is_auto());
  // Auto means that no rule spoke about the date, while a custom empty value means that the
  // document asked for none. The two must stay apart, so the date moves from auto to an explicit
  // none.
  info.populate(no_date);
  EXPECT_EQ(info.date, (Smart<std::optional<foundations::Datetime>>::custom(std::nullopt)));

  auto lang = [](const char* code) {
    return set<text::TextElem>(text::TextElem::Field::lang, *text::lang::parse_lang(code));
  };
  DocumentInfo loc;
  loc.populate_locale(Styles());
  EXPECT_TRUE(loc.locale.is_auto());
  // Here the first rule wins: `fr` comes later and is ignored. Titles behave the other way round,
  // where the last rule counts.
  loc.populate_locale(lang("de"));
  loc.populate_locale(lang("fr"));
  EXPECT_EQ(loc.locale.custom_value().lang.as_str(), "de");

  DocumentInfo gb;
  // A region without a language still produces a locale. The language falls back to `en`, giving
  // `en-GB`.
  gb.populate_locale(set<text::TextElem>(
      text::TextElem::Field::region, std::optional<text::Region>(*text::lang::parse_region("GB"))));
  EXPECT_EQ(gb.locale.custom_value().rfc_3066(), "en-GB");
}

TEST(DocumentInfo, ShowSetReappliesOnlyTheFieldsSetOnTheElement) {
  DocumentElem d;
  d.title.set(std::optional<Content>(txt("T")));
  d.body = txt("body");
  const auto* ops = static_cast<const foundations::ShowSetOps*>(
      foundations::capability(DocumentElem::elem(), caps::ShowSet));
  Styles s = ops->show_set(std::move(d).pack(), StyleChain());
  // The title is the only settable field that was given, so one entry is expected. The body is
  // content and not a setting, and unset fields must not appear, or their defaults would override
  // rules from outside.
  EXPECT_EQ(styles::entries(s).size(), 1u);
  EXPECT_EQ(plain(*DocumentElem::title_in(StyleChain(s))), "T");
}

TEST(Quotes, AlternateTheirMarksByNesting) {
  Styles german = set<text::TextElem>(text::TextElem::Field::lang, *text::lang::parse_lang("de"));
  // Runs the same nesting in both languages, so the choice between double and single marks is
  // checked independently of the characters used.
  for (bool de : {false, true}) {
    StyleChain base = de ? StyleChain(german) : StyleChain();
    Content outer = QuoteElem::quoted(txt("a"), base);
    EXPECT_EQ(plain(outer), de ? "„a“" : "“a”");
    // The depth inside the first quote is one: single marks.
    Styles one;
    // Adds one nesting level directly, without realizing a quote around the text.
    styles::push(one, foundations::Property::make(QuoteElem::VTABLE, QuoteElem::kDepth,
                                                  foundations::Depth{1}));
    StyleChain inside = base.chain(one);
    EXPECT_EQ(plain(QuoteElem::quoted(txt("b"), inside)), de ? "‚b‘" : "‘b’");
    // A copy of the same step. Depths add up along the chain, so linking it after the first gives
    // 1 + 1 = 2, and an even depth brings the double marks back.
    Styles two = one;
    EXPECT_EQ(plain(QuoteElem::quoted(txt("c"), inside.chain(two))), de ? "„c“" : "“c”");
  }
}

TEST(Quotes, OnlyBlockQuotesAreIndentedAndSpaced) {
  const auto* ops = static_cast<const foundations::ShowSetOps*>(
      foundations::capability(QuoteElem::elem(), caps::ShowSet));
  ASSERT_NE(ops, nullptr);
  QuoteElem q;
  q.body = txt("q");
  Content inline_quote = std::move(q).pack();
  EXPECT_TRUE(styles::entries(ops->show_set(inline_quote, StyleChain())).empty());
  // `block` set by a rule, not on the element.
  Styles rule = set<QuoteElem>(QuoteElem::Field::block, true);
  // The same element is passed again, and only the chain differs. The styles now appear, so the
  // rule has to read `block` through the chain and not from the element alone.
  Styles s = ops->show_set(inline_quote, StyleChain(rule));
  StyleChain chain(s);
  // The chain is built from the returned styles alone, so these values come from the quote's own
  // rule and not from the rule that set `block`.
  EXPECT_EQ(layout::PadElem::left_in(chain),
            (foundations::Rel{layout::Ratio::zero(), Length::ems(1)}));
  EXPECT_EQ(layout::PadElem::right_in(chain),
            (foundations::Rel{layout::Ratio::zero(), Length::ems(1)}));
  EXPECT_EQ(layout::BlockElem::above_in(chain).custom_value().as_rel()->abs, Length::ems(2.4));
  EXPECT_EQ(layout::BlockElem::below_in(chain).custom_value().as_rel()->abs, Length::ems(1.8));
}

TEST(Divider, DrawsAFullWidthThinLine) {
  const auto* ops = static_cast<const foundations::ShowSetOps*>(
      foundations::capability(DividerElem::elem(), caps::ShowSet));
  ASSERT_NE(ops, nullptr);
  Styles s = ops->show_set(DividerElem{}.pack(), StyleChain());
  StyleChain chain(s);
  // The length is a full ratio with no absolute part, so the line spans whatever width it is laid
  // out in.
  EXPECT_EQ(visualize::LineElem::length_in(chain),
            (visualize::RelLength{layout::Ratio::one(), Length{}}));
  auto stroke = visualize::LineElem::stroke_in(chain);
  EXPECT_EQ(stroke.thickness, Smart<Length>::custom(Length::ems(0.05)));
  // The paint stays auto while the thickness is set, so a color chosen elsewhere is not overridden
  // by the divider's own styles.
  EXPECT_TRUE(stroke.paint.is_auto());
  EXPECT_EQ(layout::BlockElem::above_in(chain).custom_value().as_rel()->abs, Length::ems(2));
  EXPECT_EQ(layout::BlockElem::below_in(chain).custom_value().as_rel()->abs, Length::ems(2));
}

}  // namespace
}  // namespace lanyx_library::model
