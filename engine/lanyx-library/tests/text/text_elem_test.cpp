// The text element's property table, its set rule and constructor, and the
// casts of the text property types with their messages.
#include <gtest/gtest.h>

#include "../foundations/support.hpp"
#include "fonts.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/text/elem.hpp"
#include "lanyx_testing/test_world.hpp"

namespace lanyx_library::text {
namespace {

using namespace foundations;
using foundations::testing::Arr;
using foundations::testing::B;
using foundations::testing::Dct;
using foundations::testing::Em;
using foundations::testing::I;
using foundations::testing::make_args;
using foundations::testing::Pct;
using foundations::testing::Pt;
using foundations::testing::S;

// Turns either outcome of a cast into one string, so a table can mix good and bad inputs. A
// success is converted back to a script value and shows its repr, which also tests the way back; a
// failure gives the message followed by its hints, separated by " | ".
template <class T>
std::string cast_text(Value v) {
  auto r = Cast<T>::from_value(std::move(v));
  if (r) return into_value(*r).repr().to_string();
  std::string out = r.error().message();
  for (const auto& h : r.error().hints()) out += " | " + h;
  return out;
}

// Unwraps the created regex, so the pattern has to compile. The patterns refused below are
// therefore valid regexes that fail the coverage rule, not syntax errors.
Value regex(std::string_view p) { return Regex::create(p)->into_value(); }

TEST(TextCasts, FontFamiliesAndLists) {
  // Family names are lowercased, and a list of one reads back as its bare entry instead of an
  // array. The expected types differ by level: an array is allowed at the top but not inside a
  // list. The `covers` keyword is matched with its case.
  const std::pair<Value, std::string> cases[] = {
      {S("Noto Sans"), "\"noto sans\""},
      {Arr({S("A"), S("B")}), "(\"a\", \"b\")"},
      {Arr({Dct({{"name", S("X")}, {"covers", S("latin-in-cjk")}})}), "(name: \"x\", covers: \"latin-in-cjk\")"},
      {Arr({}), "font fallback list must not be empty"},
      {Arr({S("A"), I(1)}), "expected string or dictionary, found integer"},
      {I(3), "expected string, dictionary, or array, found integer"},
      {Dct({{"covers", S("latin-in-cjk")}}), "dictionary does not contain key \"name\""},
      {Dct({{"name", S("x")}, {"size", I(1)}}), "unexpected key \"size\", valid keys are \"name\" and \"covers\""},
      {Dct({{"name", S("x")}, {"covers", S("Latin-In-CJK")}}), "expected \"latin-in-cjk\" or regex"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(cast_text<FontList>(in), want) << in.repr().to_string();
}

TEST(TextCasts, CoverageRegexesAreSingleAtoms) {
  // Classes do not nest: a '[' inside one is a literal, unless it opens a
  // POSIX class.
  for (std::string_view ok : {"[0-9]", ".", "a", "\\d", "\\p{Han}", "\\p{Greek}", "\\.", "[^a-z]", "\\x41", "[[]",
                              "[[:alpha:]]", "]", "}"})
    EXPECT_TRUE(Cast<Covers>::from_value(regex(ok))) << ok;
  // A pattern must match exactly one character. "^" and "\\b" match a position, and "ab" or "a{2}"
  // need two characters. In "[a[]b]" the class already ends at the first "]", which leaves "b]" as
  // further atoms, so it is refused while "[[]" passes.
  for (std::string_view bad : {"[0-9]+", "ab", "a|b", "(a)", "^", "(?i)a", "", "[a[]b]", "\\b", "a{2}", "[a]{2}"}) {
    auto r = Cast<Covers>::from_value(regex(bad));
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().message(), "coverage regex may only use dot, letters, and character classes");
    EXPECT_EQ(r.error().hints(), std::vector<std::string>{"the regex is applied to each letter individually"});
  }
  // Uses the default coverage. It takes in "A" and the ideographic full stop, but leaves out the
  // curly quote and the ellipsis, which Latin and CJK text share.
  Covers cjk;
  FontFamily f = FontFamily::with_coverage("x", cjk);
  EXPECT_TRUE(f.covers_char("A"));
  EXPECT_TRUE(f.covers_char("\u3002"));
  EXPECT_FALSE(f.covers_char("\u201C"));
  EXPECT_FALSE(f.covers_char("\u2026"));
}

TEST(TextCasts, VariantsTagsAndFeatures) {
  // Out-of-range numbers are clamped, not refused: 0 and -5 become the lightest weight, 70000 the
  // heaviest. A number that equals a named weight reads back as the name, as 300 does; 450 has no
  // name and stays a number.
  const std::pair<Value, std::string> weights[] = {{I(450), "450"},
                                                   {I(0), "\"thin\""},
                                                   {I(-5), "\"thin\""},
                                                   {I(70000), "\"black\""},
                                                   {S("semibold"), "\"semibold\""},
                                                   {I(300), "\"light\""}};
  for (const auto& [in, want] : weights) EXPECT_EQ(cast_text<FontWeight>(in), want);
  // Compares just the start, because the message goes on to list the other weight names.
  EXPECT_TRUE(cast_text<FontWeight>(S("heavy")).starts_with("expected integer, \"thin\", \"extralight\""));
  // The ratio is stored in thousandths and cut off, not rounded: 66.66% gives 666, not 667. Ratios
  // outside 50% to 200% are clamped to 500 and 2000.
  EXPECT_EQ(Cast<FontStretch>::from_value(Pct(66.66))->value, 666);
  EXPECT_EQ(Cast<FontStretch>::from_value(Pct(40))->value, 500);
  EXPECT_EQ(Cast<FontStretch>::from_value(Pct(250))->value, 2000);

  // Short tags are padded with spaces to four bytes, so a space is refused before or between
  // letters. The last input is both too long and not ASCII, and the message names the character:
  // that check comes before the one on length.
  const std::pair<Value, std::string> tags[] = {
      {S("wght"), "\"wght\""},
      {S("ab"), "\"ab  \""},
      {S(""), "tag must be one to four characters in length | found 0 characters"},
      {S("abcde"), "tag must be one to four characters in length | found 5 characters"},
      {S(" ab"), "spaces may only appear as padding following a tag"},
      {S("a b"), "spaces may only appear as padding following a tag"},
      {S("ab\u00E9cdef"), "tag may contain only printable ASCII characters | found invalid cluster `\"\u00E9\"`"},
  };
  for (const auto& [in, want] : tags) EXPECT_EQ(cast_text<Tag>(in), want);

  // The list form has no room for values, so "frac=1" is read as a six-character tag. The hints
  // pile up in order: the length found, the place in the list, then the advice to use a
  // dictionary.
  EXPECT_EQ(cast_text<FontFeatures>(Arr({S("frac=1")})),
            "tag must be one to four characters in length | found 6 characters | occurred in tag at index 0 "
            "(`\"frac=1\"`) | to set features with custom values, consider supplying a dictionary");
  EXPECT_EQ(cast_text<FontFeatures>(Dct({{"calt", I(0)}})), "(calt: 0)");
  // Features given as a list are switched on with the value 1; the dictionary form above keeps the
  // number it is given, including 0.
  EXPECT_EQ(cast_text<FontFeatures>(Arr({S("liga"), S("smcp")})), "(liga: 1, smcp: 1)");
  // The index counts dictionary entries from zero, so the bad second key is reported at index 1.
  // The dictionary advice is absent here, as the input already is one.
  EXPECT_EQ(cast_text<FontVariations>(Dct({{"wght", I(700)}, {"abcde", I(1)}})),
            "tag must be one to four characters in length | found 5 characters | occurred in tag at index 1 "
            "(`\"abcde\"`)");
  EXPECT_EQ(cast_text<FontVariations>(Dct({{"wght", S("x")}})),
            "expected float, found string | occurred in tag at index 0 (`\"wght\"`)");
  EXPECT_EQ(cast_text<StylisticSets>(Arr({I(1), I(2), I(3)})), "(1, 2, 3)");
  // Both ends are tested just outside the range of 1 to 20. An empty value, in contrast, is
  // accepted and gives no sets.
  EXPECT_EQ(cast_text<StylisticSets>(I(21)), "stylistic set must be between 1 and 20");
  EXPECT_EQ(cast_text<StylisticSets>(I(0)), "stylistic set must be between 1 and 20");
  EXPECT_EQ(cast_text<StylisticSets>(Value()), "()");
  EXPECT_EQ(cast_text<Alternates>(B(true)), "1");
  EXPECT_EQ(cast_text<Alternates>(B(false)), "0");
}

TEST(TextCasts, EdgesDirectionsCostsAndSizes) {
  // The two edges accept different names: "descender" is valid at the bottom but not at the top,
  // and "cap-height" the other way round. The messages list what the edge in question takes.
  EXPECT_EQ(cast_text<TopEdge>(S("descender")),
            "expected \"ascender\", \"cap-height\", \"x-height\", \"baseline\", \"bounds\", or length");
  EXPECT_EQ(cast_text<BottomEdge>(S("cap-height")), "expected \"baseline\", \"descender\", \"bounds\", or length");
  EXPECT_EQ(cast_text<TopEdge>(Em(0.8)), "0.8em");
  EXPECT_EQ(cast_text<TextDir>(Value::auto_()), "auto");
  // Keys that are not given read back as 100%, so a partial dictionary still prints all four
  // costs.
  EXPECT_EQ(cast_text<Costs>(Dct({{"widow", Pct(0)}})),
            "(\n  hyphenation: 100%,\n  runt: 100%,\n  widow: 0%,\n  orphan: 100%,\n)");
  EXPECT_EQ(cast_text<Costs>(Dct({{"widows", Pct(0)}})),
            "unexpected key \"widows\", valid keys are \"hyphenation\", \"runt\", \"widow\", and \"orphan\"");
  // Both entries are wrong, but the value of the known key is cast before unknown keys are
  // reported, so the type error is the one that surfaces.
  EXPECT_EQ(cast_text<Costs>(Dct({{"hyphenation", I(2)}, {"x", I(1)}})), "expected ratio, found integer");
  EXPECT_EQ(cast_text<TextSize>(I(12)), "expected length, found integer | a length needs a unit - did you mean 12pt?");
  // Sizes fold inner onto outer: 2em in 0.5em in 11pt is 11pt.
  TextSize folded = fold(TextSize{layout::Length::ems(2)}, fold(TextSize{layout::Length::ems(0.5)}, TextSize{}));
  // The inner fold gives 0.5 * 11pt = 5.5pt, and 2em of that is 11pt. Nothing relative is left, so
  // the em part is zero.
  EXPECT_DOUBLE_EQ(folded.v.abs.to_pt(), 11);
  EXPECT_EQ(folded.v.em.get(), 0);
  TextSize mixed =
      fold(TextSize{layout::Length{layout::Abs::pt(1), layout::Em::of(2)}}, TextSize{layout::Length::pt(10)});
  // The absolute part is added after scaling: 1pt + 2 * 10pt = 21pt.
  EXPECT_DOUBLE_EQ(mixed.v.abs.to_pt(), 21);
}

TEST(TextCasts, LanguagesRegionsScripts) {
  // Codes are lowercased. The hint about `region` needs a two-letter part after the hyphen, so
  // "en-USA" gets the bare message, and it repeats the region in the case the user typed.
  const std::pair<Value, std::string> langs[] = {
      {S("EN"), "\"en\""},
      {S("deu"), "\"deu\""},
      {S("12"), "\"12\""},
      {S("e"), "expected two or three letter language code (ISO 639-1/2/3)"},
      {S("zh-TW"),
       "expected two or three letter language code (ISO 639-1/2/3) | you should leave only \"zh\" in the `lang` "
       "parameter and specify \"TW\" in the `region` parameter"},
      {S("zh-tw"),
       "expected two or three letter language code (ISO 639-1/2/3) | you should leave only \"zh\" in the `lang` "
       "parameter and specify \"tw\" in the `region` parameter"},
      {S("en-USA"), "expected two or three letter language code (ISO 639-1/2/3)"},
      // Only length and ASCII count: three bytes with a hyphen are a code.
      {S("en-"), "\"en-\""},
      {S("engl"), "expected two or three letter language code (ISO 639-1/2/3)"},
      {I(1), "expected string, found integer"},
  };
  for (const auto& [in, want] : langs) EXPECT_EQ(cast_text<Lang>(in), want);
  // Regions are stored in upper case, while languages and scripts are stored in lower case.
  EXPECT_EQ(cast_text<Region>(S("us")), "\"US\"");
  EXPECT_EQ(cast_text<Region>(S("USA")), "expected two letter region code (ISO 3166-1 alpha-2)");
  EXPECT_EQ(cast_text<WritingScript>(S("Latn")), "\"latn\"");
  EXPECT_EQ(cast_text<WritingScript>(S("LATN")), "\"latn\"");
  EXPECT_EQ(cast_text<WritingScript>(S("Math")), "\"math\"");
  EXPECT_EQ(cast_text<WritingScript>(S("ab")), "expected three or four letter script code (ISO 15924 or 'math')");
  // "AR" counts as right-to-left because the cast lowercases it first. The three-letter "ara" does
  // not, so the direction depends on the code as written, not on the language it names.
  for (auto [code, rtl] : {std::pair{"ar", true}, {"AR", true}, {"yi", true}, {"ara", false}, {"en", false}})
    EXPECT_EQ(Cast<Lang>::from_value(S(code))->dir() == layout::Dir::RTL, rtl) << code;
  EXPECT_EQ((Locale{*lang::parse_lang("pt"), lang::parse_region("BR")}.rfc_3066()), "pt-BR");
  // The debug form shows all three stored bytes and the length, so the default two-letter code has
  // a padding byte behind it.
  EXPECT_EQ(debug_text(Lang{}), "Lang([101, 110, 32], 2)");
}

TEST(TextElem, UnknownFamiliesWarnButAreSet) {
  lanyx_testing::TestWorld world;
  world.add_font_path(testing::kDejaVu + "DejaVuSans.ttf");
  Engine engine = world.engine();
  // `font` is given twice on purpose: "Nope" is unknown too, but the later argument replaces it,
  // and it must not cause a warning.
  Args args =
      make_args({}, {{Str("font"), S("Nope")}, {Str("font"), Arr({S("Missing One"), S("DejaVu Sans"), S("Other")})}});
  auto styles = TextElem::VTABLE.set(engine, args);
  ASSERT_TRUE(styles);
  std::vector<std::string> warned;
  for (const auto& w : engine.warnings()) warned.push_back(w.message);
  // Only the last `font` counts, and the known family is not named.
  EXPECT_EQ(warned, (std::vector<std::string>{"unknown font family: missing one", "unknown font family: other"}));
  // The warnings do not filter the list: unknown families stay in it beside the known one.
  EXPECT_EQ(TextElem::font_in(StyleChain(*styles)).families.size(), 3u);
}

TEST(TextElem, SetRuleOrderAndReadBack) {
  Engine engine;
  // Positional values are matched by type, the colour to `fill` and the length to `size`. With
  // `weight` given twice, the later 450 wins.
  Args args = make_args({Value::color(visualize::Color(visualize::ProcessColor::luma(0.5f))), Pt(14)},
                        {{Str("weight"), I(700)}, {Str("lang"), S("AR")}, {Str("weight"), I(450)}});
  auto styles = TextElem::VTABLE.set(engine, args);
  ASSERT_TRUE(styles);
  // The rule must consume what it reads; arguments left over here would look unexpected to a
  // caller that checks for them.
  EXPECT_TRUE(args.items.empty());
  StyleChain chain(*styles);
  EXPECT_EQ(TextElem::weight_in(chain).value, 450);
  EXPECT_DOUBLE_EQ(TextElem::size_in(chain).v.abs.to_pt(), 14);
  EXPECT_EQ(TextElem::lang_in(chain).as_str(), "ar");
  std::string debug = styles::debug(*styles);
  // The entries follow a fixed property order, not the order of the arguments: the colour was
  // passed first, yet `fill` comes last.
  EXPECT_LT(debug.find("text.weight"), debug.find("text.size")) << debug;
  EXPECT_LT(debug.find("text.size"), debug.find("text.fill")) << debug;

  // Defaults read back as script values.
  StyleChain empty;
  EXPECT_EQ(into_value(TextElem::weight_in(empty)).repr().to_string(), "\"regular\"");
  EXPECT_EQ(into_value(FontWeight{700}).repr().to_string(), "\"bold\"");
  EXPECT_EQ(into_value(FontWeight{450}).repr().to_string(), "450");
  EXPECT_EQ(into_value(TextElem::style_in(empty)).repr().to_string(), "\"normal\"");
  EXPECT_EQ(into_value(TextElem::stretch_in(empty)).repr().to_string(), "100%");
  EXPECT_EQ(into_value(TextElem::size_in(empty)).repr().to_string(), "11pt");
  EXPECT_EQ(into_value(TextElem::font_in(empty)).repr().to_string(), "\"libertinus serif\"");
  EXPECT_EQ(into_value(TextElem::dir_in(empty)).repr().to_string(), "auto");
  EXPECT_FALSE(TextElem::region_in(empty).has_value());
}

TEST(TextElem, ConstructorStylesTheBody) {
  Engine engine;
  Args only_body = make_args({S("hi")});
  auto plain = TextElem::VTABLE.construct(engine, only_body);
  ASSERT_TRUE(plain);
  // With no properties given, the body comes back without a visible wrapper around it.
  EXPECT_EQ(plain->repr().to_string(), "[hi]");
  Args missing = make_args({}, {{Str("size"), Pt(3)}});
  auto none = TextElem::VTABLE.construct(engine, missing);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error()[0].message, "missing argument: body");
  // With size named, a positional length is left for the body, which rejects it.
  Args both = make_args({Pt(4)}, {{Str("size"), Pt(3)}});
  auto rejected = TextElem::VTABLE.construct(engine, both);
  ASSERT_FALSE(rejected);
  EXPECT_EQ(rejected.error()[0].message, "expected content, found length");
}

TEST(TextElem, FieldsByName) {
  // These numbers are positions in the property table, so inserting or moving a property changes
  // them. `body` is an argument of the constructor and has no field.
  EXPECT_EQ(field_id(TextElem::VTABLE, "text"), 34);
  EXPECT_EQ(field_id(TextElem::VTABLE, "top-edge"), 13);
  EXPECT_EQ(field_id(TextElem::VTABLE, "variations"), 32);
  EXPECT_EQ(field_id(TextElem::VTABLE, "body"), std::nullopt);
  // Both forms show the characters as they are: no quotes, no escapes.
  Content t = TextElem::packed(std::string_view("a \"b\"\\"));
  EXPECT_EQ(t.repr().to_string(), "[a \"b\"\\]");
  EXPECT_EQ(t.debug(), "Text(a \"b\"\\)");
}

TEST(TextElem, NamedArgumentErrorsNameTheirWrappers) {
  // An integer fits none of these properties. The message has to include the extra value a wrapper
  // allows, "none" for `region` and "auto" for `script`, and not just the inner type.
  const std::pair<std::string, std::string> cases[] = {
      {"region", "expected string or none, found integer"},
      {"script", "expected string or auto, found integer"},
      {"lang", "expected string, found integer"},
      {"features", "expected array or dictionary, found integer"},
      {"costs", "expected dictionary, found integer"},
  };
  for (const auto& [name, want] : cases) {
    // Engine and arguments are made anew per case, because a set rule takes items out of its
    // arguments.
    Engine engine;
    Args args = make_args({}, {{Str(name), I(1)}});
    auto styles = TextElem::VTABLE.set(engine, args);
    ASSERT_FALSE(styles) << name;
    EXPECT_EQ(styles.error()[0].message, want) << name;
  }
}

TEST(TextElem, FoldedFeaturesAndCostsReadBack) {
  Engine engine;
  Args outer_args = make_args({}, {{Str("features"), Arr({S("liga"), S("smcp")})},
                                   {Str("costs"), Dct({{"hyphenation", Pct(50)}, {"widow", Pct(10)}})}});
  Args inner_args = make_args({}, {{Str("features"), Dct({{"liga", I(0)}, {"calt", I(2)}})},
                                   {Str("costs"), Dct({{"runt", Pct(200)}, {"widow", Pct(30)}})}});
  auto outer = TextElem::VTABLE.set(engine, outer_args);
  auto inner = TextElem::VTABLE.set(engine, inner_args);
  ASSERT_TRUE(outer && inner);
  StyleChain base(*outer);
  StyleChain chain = base.chain(*inner);
  // The outer rule's pairs come first; a repeated tag keeps its first place
  // and takes the later value when read back.
  FontFeatures folded = TextElem::features_in(chain);
  // Folding joins the lists without merging: liga 1 and smcp 1 from outside, then liga 0 and calt
  // 2 from inside. The second `liga` therefore sits at index 2, and the repr drops to three
  // entries by keeping its later value.
  ASSERT_EQ(folded.pairs.size(), 4u);
  EXPECT_EQ(folded.pairs[2], (std::pair{Tag::of("liga"), 0u}));
  EXPECT_EQ(into_value(folded).repr().to_string(), "(liga: 0, smcp: 1, calt: 2)");
  // Costs fold key by key: the innermost rule that sets a key wins.
  EXPECT_EQ(into_value(TextElem::costs_in(chain)).repr().to_string(),
            "(\n  hyphenation: 50%,\n  runt: 200%,\n  widow: 30%,\n  orphan: 100%,\n)");
}

TEST(TextElem, InternalCellsFold) {
  Styles outer, inner;
  TextElem::set_weight_delta(outer, WeightDelta{300});
  TextElem::set_weight_delta(inner, WeightDelta{300});
  TextElem::set_italic_toggle(outer, ItalicToggle{true});
  TextElem::set_italic_toggle(inner, ItalicToggle{true});
  StyleChain base(outer);
  StyleChain chain = base.chain(inner);
  // Weight deltas add up, 300 + 300 = 600, where an ordinary property would keep the inner value.
  // Italic toggles cancel in pairs: two give false, and the outer one alone stays true.
  EXPECT_EQ(TextElem::weight_delta_in(chain).v, 600);
  EXPECT_FALSE(TextElem::italic_toggle_in(chain).v);
  EXPECT_TRUE(TextElem::italic_toggle_in(StyleChain(outer)).v);
}

}  // namespace
}  // namespace lanyx_library::text
