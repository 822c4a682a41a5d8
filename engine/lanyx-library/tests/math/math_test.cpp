// The math elements' own operations: the equation's styles, synthesis and
// outline entry, the size rules, the fields read through set rules, the
// accent and bracket function tables.
#include "lanyx_library/math/math.hpp"

#include <gtest/gtest.h>

#include "lanyx_library/foundations/args.hpp"
#include "lanyx_library/foundations/func.hpp"
#include "lanyx_library/foundations/native.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/introspection/counter.hpp"
#include "lanyx_library/layout/align_elem.hpp"
#include "lanyx_library/layout/container.hpp"
#include "lanyx_library/math/accent.hpp"
#include "lanyx_library/math/attach.hpp"
#include "lanyx_library/math/cancel.hpp"
#include "lanyx_library/math/equation.hpp"
#include "lanyx_library/math/frac.hpp"
#include "lanyx_library/math/lr.hpp"
#include "lanyx_library/math/matrix.hpp"
#include "lanyx_library/math/root.hpp"
#include "lanyx_library/math/style.hpp"
#include "lanyx_library/math/underover.hpp"
#include "lanyx_library/model/par.hpp"
#include "lanyx_library/text/elem.hpp"
#include "lanyx_testing/test_world.hpp"

namespace lanyx_library::math {
namespace {

using foundations::StyleChain;
using foundations::Styles;

// The capability lookup yields an untyped pointer, so the cast has to name the table type that
// belongs to the requested capability. The styles returned are only those the element contributes;
// the outer chain is just input.
Styles show_set_of(const Content& eq, const StyleChain& outer) {
  const auto* ops =
      static_cast<const foundations::ShowSetOps*>(foundations::capability(eq.elem(), foundations::caps::ShowSet));
  EXPECT_NE(ops, nullptr);
  return ops->show_set(eq, outer);
}

TEST(Equation, ShowSetStylesInlineAndBlock) {
  for (bool block : {false, true}) {
    EquationElem e;
    e.body = Content::empty();
    // The inline case leaves the field unset instead of storing false, so it also checks the
    // default.
    if (block) e.block.set(true);
    Content eq = std::move(e).pack();
    Styles s = show_set_of(eq, StyleChain());
    // The chain holds the show-set styles alone, so a property they leave out reads as its
    // default.
    StyleChain chain(s);
    EXPECT_EQ(EquationElem::size_in(chain), block ? MathSize::Display : MathSize::Text);
    EXPECT_EQ(text::TextElem::weight_in(chain).value, 450);
    ASSERT_EQ(text::TextElem::font_in(chain).families.size(), 1u);
    EXPECT_EQ(text::TextElem::font_in(chain).families[0].name.view(), "new computer modern math");
    // A block equation must not break across regions, while an inline one reads as breakable.
    EXPECT_EQ(layout::BlockElem::breakable_in(chain), !block);
    if (block) {
      EXPECT_EQ(layout::AlignElem::alignment_in(chain).x(), layout::HAlignment::Center);
      EXPECT_FALSE(model::ParLine::numbering_in(chain).has_value());
    }
  }
  // An unset `block` follows the innermost set rule.
  Styles set_block;
  // The rule is in the outer chain passed to show_set, not in the element, so Display can only
  // come from resolving the field through that chain.
  foundations::styles::set(set_block, EquationElem::VTABLE, uint8_t(EquationElem::Field::block), true);
  EquationElem e;
  e.body = Content::empty();
  Styles s = show_set_of(std::move(e).pack(), StyleChain(set_block));
  EXPECT_EQ(EquationElem::size_in(StyleChain(s)), MathSize::Display);
}

TEST(Equation, OutlinePrefixCountAndOutlined) {
  const auto* ops = static_cast<const foundations::OutlinableOps*>(
      foundations::capability(EquationElem::elem(), foundations::caps::Outlinable));
  const auto* count = static_cast<const foundations::CountOps*>(
      foundations::capability(EquationElem::elem(), foundations::caps::Count));
  ASSERT_NE(ops, nullptr);
  ASSERT_NE(count, nullptr);
  // An equation does not carry the marker itself.
  EXPECT_FALSE(can(EquationElem::elem(), MathMarker));
  // The supplement is stored as a custom value even when it is none. The outline prefix is called
  // here without synthesis, so nothing would have resolved an automatic supplement first.
  auto make = [](bool block, bool numbered, std::optional<Content> supplement) {
    EquationElem e;
    e.body = Content::empty();
    e.block.set(block);
    if (numbered) e.numbering.set(std::optional(model::Numbering(*model::NumberingPattern::from_str("(1)"))));
    if (supplement) {
      e.supplement.set(model::SupplementField::custom(model::Supplement{*supplement}));
    } else {
      e.supplement.set(model::SupplementField::custom(std::nullopt));
    }
    return std::move(e).pack();
  };
  Content numbers = text::TextElem::packed(foundations::Str("1"));
  // Supplement none: the numbers alone.
  Content bare = make(true, true, std::nullopt);
  EXPECT_EQ(ops->prefix(bare, numbers), numbers);
  // With a supplement: it, a no-break space, the numbers.
  Content named = make(true, true, text::TextElem::packed(foundations::Str("Equation")));
  EXPECT_EQ(foundations::content::plain_text(ops->prefix(named, numbers)), "Equation\u00A01");
  EXPECT_TRUE(ops->outlined(named));
  EXPECT_EQ(ops->level(named), 1u);
  // A returned update means that the equation steps its counter.
  EXPECT_TRUE(count->update(named).has_value());
  // Unnumbered or inline: neither outlined nor counted.
  for (Content c : {make(true, false, std::nullopt), make(false, true, std::nullopt)}) {
    EXPECT_FALSE(ops->outlined(c));
    EXPECT_FALSE(count->update(c).has_value());
  }
}

// A supplement function that shows what it was called with: it takes
// exactly one argument, so a second one would fail the call.
Content describe(Content target) {
  std::string what = target.is<EquationElem>() ? "equation" : "other";
  // The empty chain means that a set rule's block is not seen, only the element's own value or the
  // default.
  if (target.is<EquationElem>() && target.payload<EquationElem>().get_block(StyleChain())) what += " block";
  return text::TextElem::packed(foundations::Str(what));
}
constexpr foundations::NativeParam kTargetParam[] = {foundations::native::required("target", "")};
LANYX_NATIVE(kDescribe, describe, kTargetParam, .name = "describe");
// A plain string converts to the error side of the result, so every call fails with this message.
diag::StrResult<Content> refuse(Content) { return std::string("no supplement today"); }
LANYX_NATIVE(kRefuseSupplement, refuse, kTargetParam, .name = "refuse");

// Synthesis writes into the content passed in, so callers must read the payload again afterwards
// to see what was stored.
diag::SourceResult<std::monostate> synthesize(Content& c, Engine& engine, const StyleChain& styles) {
  const auto* ops =
      static_cast<const foundations::SynthesizeOps*>(foundations::capability(c.elem(), foundations::caps::Synthesize));
  EXPECT_NE(ops, nullptr);
  return ops->synthesize(c, engine, styles);
}

// Language and region go through the same casts as script values. The results are dereferenced
// unchecked, so the codes must be valid. Without a region the property stays unset, and the locale
// prints as "fr" alone and not as a pair such as "de-CH".
Styles locale_styles(std::string_view lang, std::optional<std::string_view> region) {
  Styles s;
  text::TextElem::set_property(
      s, text::TextElem::Field::lang,
      *foundations::Cast<text::Lang>::from_value(foundations::Value::str(foundations::Str(lang))));
  if (region) {
    text::TextElem::set_property(s, text::TextElem::Field::region,
                                 std::optional(*foundations::Cast<text::Region>::from_value(
                                     foundations::Value::str(foundations::Str(*region)))));
  }
  return s;
}

// Synthesis turns every kind of supplement into content, taken from the
// element, else the set rules, else auto, and stores the locale in force;
// the outline prefix then reads what it stored.
TEST(Equation, SynthesisFillsSupplementAndLocale) {
  lanyx_testing::TestWorld world;
  Engine engine = world.engine();
  using model::SupplementField;
  auto func = [](const foundations::NativeFuncData& f) {
    return SupplementField::custom(model::Supplement{foundations::Func::native(&f)});
  };
  // A missing optional means that the field or the rule is not set at all. This differs from a
  // custom value holding none, which is an explicit choice and overrides a set rule.
  struct Case {
    const char* name;
    std::optional<SupplementField> own;
    std::optional<SupplementField> set_rule;
    Styles locale;
    std::string supplement;
    std::string locale_text;
  };
  std::vector<Case> cases;
  cases.push_back({"default", std::nullopt, std::nullopt, Styles(), "Equation", "en"});
  cases.push_back(
      {"auto follows the language", SupplementField(), std::nullopt, locale_styles("de", "CH"), "Gleichung", "de-CH"});
  cases.push_back({"none", SupplementField::custom(std::nullopt), std::nullopt, Styles(), "", "en"});
  cases.push_back({"content",
                   SupplementField::custom(model::Supplement{text::TextElem::packed(foundations::Str("Eq."))}),
                   std::nullopt, Styles(), "Eq.", "en"});
  cases.push_back({"function gets the equation", func(kDescribe), std::nullopt, Styles(), "equation block", "en"});
  cases.push_back(
      {"from the set rule", std::nullopt, func(kDescribe), locale_styles("fr", std::nullopt), "equation block", "fr"});
  // The set rule would give "equation block"; the empty result proves that the element's own none
  // wins and that the function's output is not used.
  cases.push_back(
      {"own none over the set rule", SupplementField::custom(std::nullopt), func(kDescribe), Styles(), "", "en"});
  const auto* outline = static_cast<const foundations::OutlinableOps*>(
      foundations::capability(EquationElem::elem(), foundations::caps::Outlinable));
  ASSERT_NE(outline, nullptr);
  for (Case& c : cases) {
    EquationElem e;
    e.body = Content::empty();
    // The describing function reads this own field, hence "equation block" in the expected texts.
    e.block.set(true);
    if (c.own) e.supplement.set(*c.own);
    Content eq = std::move(e).pack();
    // Hashing before synthesis makes sure that a hash already exists, so the later comparison
    // would notice one that was not refreshed.
    lanyx_utils::u128 before = eq.payload_hash();
    // Works on a copy of the locale styles, so the locale and the supplement rule end up in one
    // chain.
    Styles styles = c.locale;
    if (c.set_rule) {
      foundations::styles::set(styles, EquationElem::VTABLE, uint8_t(EquationElem::Field::supplement), *c.set_rule);
    }
    ASSERT_TRUE(synthesize(eq, engine, StyleChain(styles))) << c.name;
    const auto& out = eq.payload<EquationElem>();
    ASSERT_TRUE(out.supplement.is_set()) << c.name;
    const auto& stored = *out.supplement.local();
    // Always content from now on, whatever it was before.
    ASSERT_TRUE(stored.is_custom() && stored.custom_value()) << c.name;
    // Even an explicit none is stored as content here, with empty plain text, so the prefix needs
    // no separate case for a function or a missing supplement.
    const auto* content = std::get_if<Content>(&stored.custom_value()->v);
    ASSERT_NE(content, nullptr) << c.name;
    EXPECT_EQ(foundations::content::plain_text(*content), c.supplement) << c.name;
    ASSERT_TRUE(out.locale) << c.name;
    EXPECT_EQ(out.locale->rfc_3066(), c.locale_text) << c.name;
    // The cached hash went with the old supplement.
    EXPECT_NE(eq.payload_hash(), before) << c.name;
    Content numbers = text::TextElem::packed(foundations::Str("1"));
    // An empty supplement must not leave a stray no-break space before the numbers.
    EXPECT_EQ(foundations::content::plain_text(outline->prefix(eq, numbers)),
              c.supplement.empty() ? "1" : c.supplement + "\u00A01")
        << c.name;
  }
}

TEST(Equation, FailingSupplementFunctionStoresNothing) {
  lanyx_testing::TestWorld world;
  Engine engine = world.engine();
  EquationElem e;
  e.body = Content::empty();
  // The function is the element's own supplement, so synthesis has to call it and meets its error.
  e.supplement.set(model::SupplementField::custom(model::Supplement{foundations::Func::native(&kRefuseSupplement)}));
  Content eq = std::move(e).pack();
  auto r = synthesize(eq, engine, StyleChain());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().front().message, "no supplement today");
  const auto& out = eq.payload<EquationElem>();
  // The locale is checked as well as the supplement: a failure must not leave the element half
  // filled. The supplement still holds the function, not content.
  EXPECT_FALSE(out.locale);
  EXPECT_TRUE(std::holds_alternative<foundations::Func>(out.supplement.local()->custom_value()->v));
}

TEST(MathStyle, NumeratorAndSuperscriptSizes) {
  struct Case {
    std::optional<MathSize> current;
    MathSize numerator;
    MathSize superscript;
  };
  // From Display a numerator drops one step to Text, while a superscript goes straight to Script.
  // ScriptScript is the smallest size and maps to itself. With no size set, the results are those
  // of Text.
  const Case cases[] = {
      {MathSize::Display, MathSize::Text, MathSize::Script},
      {MathSize::Text, MathSize::Script, MathSize::Script},
      {MathSize::Script, MathSize::ScriptScript, MathSize::ScriptScript},
      {MathSize::ScriptScript, MathSize::ScriptScript, MathSize::ScriptScript},
      {std::nullopt, MathSize::Script, MathSize::Script},
  };
  for (const Case& c : cases) {
    Styles s;
    // The unset case must leave the property out altogether, so that the lookup falls back to the
    // default size.
    if (c.current) EquationElem::set_size(s, *c.current);
    StyleChain chain(s);
    // The returned style is read in a chain of its own, so the size seen is the one it sets and
    // not the current one.
    EXPECT_EQ(EquationElem::size_in(StyleChain(style_for_numerator(chain))), c.numerator);
    EXPECT_EQ(EquationElem::size_in(StyleChain(style_for_superscript(chain))), c.superscript);
  }
}

TEST(MathStyle, ScriptScaleFromTheFont) {
  struct Case {
    int64_t script, script_script;
    uint16_t a, b;
  };
  // The two numbers are judged separately: 1 and 100 are kept, while 0, 101 and -5 are replaced by
  // the default, 70 for script and 50 for script-script. So 101 with 100 gives 70 and 100.
  const Case cases[] = {{60, 40, 60, 40}, {0, 0, 70, 50}, {101, 100, 70, 100}, {-5, 1, 70, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(ScriptScale::from_font(c.script, c.script_script), (ScriptScale{c.a, c.b})) << c.script;
  }
  // Without any style the property has the same values as the fallback for a font that gives
  // zeros.
  EXPECT_EQ(EquationElem::script_scale_in(StyleChain()), (ScriptScale{70, 50}));
}

// Optional content fields do not fold: an element's own none hides what a
// set rule gives, and a set rule's none is one property that hides an
// outer rule's attachment.
TEST(MathAttach, OptionalContentFieldsDoNotFold) {
  // Builds an argument list with one named argument, as a set rule on the element would receive
  // it.
  auto named = [](std::string_view name, foundations::Value v) {
    foundations::Args args(foundations::Span::detached());
    args.items.push_back(foundations::Arg{foundations::Span::detached(), foundations::Str(name), std::move(v),
                                          foundations::Span::detached()});
    return args;
  };
  Content a = text::TextElem::packed(foundations::Str("a"));
  foundations::Args outer_args = named("t", foundations::Value::content(a));
  auto outer = AttachElem::set_fields(outer_args);
  ASSERT_TRUE(outer);
  foundations::Args none_args = named("t", foundations::Value());
  auto hiding = AttachElem::set_fields(none_args);
  ASSERT_TRUE(hiding);
  // The none has to be recorded as a property. If it were dropped as "nothing given", the outer
  // rule's attachment would show through.
  ASSERT_EQ(hiding->size(), 1u);

  StyleChain under_outer(*outer);
  AttachElem plain;
  plain.base = Content::empty();
  // Copied before the field is set, so the two elements differ only in whether t is unset or none.
  AttachElem own_none = plain;
  own_none.t.set(std::nullopt);
  EXPECT_EQ(plain.get_t(under_outer), std::optional<Content>(a));
  EXPECT_EQ(own_none.get_t(under_outer), std::nullopt);
  // The hiding rule is chained inside the outer one, so it is found first and the lookup stops
  // there.
  EXPECT_EQ(plain.get_t(under_outer.chain(*hiding)), std::nullopt);
  // A rule for t must not leak into another attachment field.
  EXPECT_EQ(plain.get_b(under_outer), std::nullopt);
  // Unset and explicitly none are different elements.
  EXPECT_NE(AttachElem(plain).pack(), AttachElem(own_none).pack());

  // Positional settable fields: a set rule's content reaches a root whose
  // index is unset (as `sqrt` makes it), not one whose index is none (as
  // the square-root sign makes it); the same for an annotation.
  foundations::Args root_args(foundations::Span::detached());
  // The empty name makes the argument positional; the set rule takes it as the root's index.
  root_args.items.push_back(foundations::Arg{foundations::Span::detached(), std::nullopt,
                                             foundations::Value::content(a), foundations::Span::detached()});
  auto root_rule = RootElem::set_fields(root_args);
  ASSERT_TRUE(root_rule);
  ASSERT_EQ(root_rule->size(), 1u);
  RootElem from_sqrt;
  from_sqrt.radicand = Content::empty();
  RootElem from_sign = from_sqrt;
  from_sign.index.set(std::nullopt);
  EXPECT_EQ(from_sqrt.get_index(StyleChain(*root_rule)), std::optional<Content>(a));
  EXPECT_EQ(from_sign.get_index(StyleChain(*root_rule)), std::nullopt);
  Styles annotation;
  // This rule is written straight into the styles, without going through an argument list as the
  // root's does.
  foundations::styles::set(annotation, UnderbraceElem::VTABLE, uint8_t(UnderbraceElem::Field::annotation),
                           std::optional<Content>(a));
  UnderbraceElem brace;
  brace.body = Content::empty();
  EXPECT_EQ(brace.get_annotation(StyleChain(annotation)), std::optional<Content>(a));
  brace.annotation.set(std::nullopt);
  EXPECT_EQ(brace.get_annotation(StyleChain(annotation)), std::nullopt);
}

// The slash syntax's flags: the element's own value, else a style
// property, else false.
TEST(MathFrac, DeparenthesizedFlagsReadOwnThenStyles) {
  FracElem f;
  f.num = Content::empty();
  f.denom = Content::empty();
  EXPECT_FALSE(f.get_num_deparenthesized(StyleChain()));
  EXPECT_FALSE(f.get_denom_deparenthesized(StyleChain()));
  Styles s;
  // The flag is addressed by a property constant of its own, not by a Field enumerator as
  // elsewhere in these tests.
  foundations::styles::set(s, FracElem::VTABLE, FracElem::kDenomDeparenthesizedProperty, true);
  EXPECT_TRUE(f.get_denom_deparenthesized(StyleChain(s)));
  // The two flags are separate properties, so setting the denominator's leaves the numerator's
  // false.
  EXPECT_FALSE(f.get_num_deparenthesized(StyleChain(s)));
  // An explicit false must win over the true from the styles, which shows that being set counts
  // and not the value.
  f.denom_deparenthesized.set(false);
  f.num_deparenthesized.set(true);
  EXPECT_FALSE(f.get_denom_deparenthesized(StyleChain(s)));
  EXPECT_TRUE(f.get_num_deparenthesized(StyleChain()));
  // No script name reaches them.
  EXPECT_FALSE(foundations::field_id(FracElem::elem(), "num_deparenthesized"));
  EXPECT_FALSE(foundations::field_id(FracElem::elem(), "num-deparenthesized"));
}

// Debug forms name fields as the element declares them, keyword-safe C++
// names included, and value types print as themselves.
TEST(MathDebug, ElementsAndValues) {
  ClassElem cls;
  cls.class_ = MathClass::Relation;
  cls.body = text::TextElem::packed(foundations::Str("x"));
  LimitsElem limits;
  limits.body = Content::empty();
  // Stored as false to show that an optional field is printed once it is set, whatever its value.
  limits.inline_.set(false);
  CancelElem cancel;
  cancel.body = Content::empty();
  cancel.angle.set(foundations::Smart<CancelAngle>::custom(CancelAngle{layout::Angle::deg(45.0)}));
  struct Case {
    Content content;
    std::string_view starts;
  };
  // Only the start of each form is compared, because the printed body follows and is not the point
  // here.
  const Case cases[] = {
      {AlignPointElem::shared(), "AlignPointElem"},
      {std::move(cls).pack(), "ClassElem { class: Relation, body: "},
      {std::move(limits).pack(), "LimitsElem { body: "},
  };
  for (const Case& c : cases) EXPECT_EQ(c.content.debug().substr(0, c.starts.size()), c.starts);
  EXPECT_EQ(AlignPointElem::shared().debug(), "AlignPointElem");
  EXPECT_NE(cases[2].content.debug().find("inline: Some(false)"), std::string::npos) << cases[2].content.debug();
  // The outer Some says that the field is set, and Custom says that it is not auto.
  EXPECT_NE(std::move(cancel).pack().debug().find("angle: Some(Custom(Angle(45.0deg)))"), std::string::npos);
}

TEST(Accent, CombiningAndFunctionTable) {
  struct Case {
    std::string_view text;
    std::optional<char32_t> mark;
  };
  // Several spellings lead to one mark: the ASCII caret, the modifier letter and the combining
  // character itself all give U+0302. A trailing text variation selector is ignored, as with
  // U+2194. Empty text, longer text and characters without an accent give nothing.
  const Case cases[] = {
      {"^", U'\u0302'},      {"\u02C6", U'\u0302'},       {"\u0302", U'\u0302'}, {"-", U'\u0305'},
      {"\u2212", U'\u0305'}, {"\u2194\uFE0E", U'\u20E1'}, {"\u2192", U'\u20D7'}, {"x", std::nullopt},
      {"(", std::nullopt},   {"", std::nullopt},          {"ab", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Accent::combining(c.text), c.mark) << c.text;
    // The function table must accept exactly the texts that have a combining mark.
    auto f = get_accent_func(c.text);
    EXPECT_EQ(f.has_value(), c.mark.has_value()) << c.text;
  }
  auto arrow = get_accent_func("\u2192");
  ASSERT_TRUE(arrow);
  // The title shows the combining mark, not the arrow that was looked up.
  EXPECT_EQ(arrow->native_data()->title, "Accent (\u20D7)");
  EXPECT_EQ(arrow->native_data()->name, "(..) => ..");
}

TEST(Lr, WrapperFunctionTable) {
  struct Case {
    std::string_view text;
    std::optional<std::string_view> title;
  };
  // The table is keyed by the opening delimiter alone, so a closing one or a whole pair finds
  // nothing. Floor and ceiling have titles of their own; the others are named after the pair, and
  // a bar pairs with itself.
  const Case cases[] = {
      {"\u230A", "Floor"},
      {"\u2308", "Ceil"},
      {"(", "() Left/Right"},
      {"\u27E8", "\u27E8\u27E9 Left/Right"},
      {"\u23B1", "\u23B1\u23B0 Left/Right"},
      {"|", "|| Left/Right"},
      {")", std::nullopt},
      {"()", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    auto f = get_lr_wrapper_func(c.text);
    // Has to be an assertion that stops the test: the title is dereferenced below whenever a
    // function is found.
    ASSERT_EQ(f.has_value(), c.title.has_value()) << c.text;
    if (f) {
      EXPECT_EQ(f->native_data()->title, *c.title) << c.text;
    }
  }
}

TEST(MathFonts, FontListThenDefaultsUnlessFallbackIsOff) {
  Styles one;
  text::TextElem::set_property(one, text::TextElem::Field::font,
                               text::FontList{{text::FontFamily::with_coverage("Fira Math", std::nullopt)}});
  MathFamilies with = families(StyleChain(one));
  // One configured family plus six defaults. Names come back in lower case, so "Fira Math" is
  // found as "fira math".
  ASSERT_EQ(with.size(), 7u);
  EXPECT_EQ(with[0].name.view(), "fira math");
  EXPECT_EQ(with[1].name.view(), "new computer modern math");
  EXPECT_EQ(with[6].name.view(), "segoe ui emoji");
  text::TextElem::set_property(one, text::TextElem::Field::fallback, false);
  // With fallback off, only the configured family is left of the seven.
  EXPECT_EQ(families(StyleChain(one)).size(), 1u);
  // The list also converts to an ordinary vector, which must hold the same families.
  std::vector<text::FontFamily> copied = families(StyleChain(one));
  ASSERT_EQ(copied.size(), 1u);
  EXPECT_EQ(copied[0].name.view(), "fira math");
  // Without a font setting the text element's default list comes first.
  MathFamilies plain = families(StyleChain());
  std::vector<text::FontFamily> defaults = text::TextElem::font_in(StyleChain()).families;
  // The same six math defaults follow whatever the text font list holds.
  ASSERT_EQ(plain.size(), defaults.size() + 6);
  std::vector<std::string> names;
  for (const text::FontFamily& f : plain) names.push_back(std::string(f.name.view()));
  EXPECT_EQ(names.front(), std::string(defaults.front().name.view()));
  EXPECT_EQ(names.back(), "segoe ui emoji");
}

// The augmentation folds outward from the innermost set rule: a none between
// two rules does not cut the chain, an innermost none hides it, and the
// element's own value folds with what the rules give.
TEST(MathMatrix, AugmentFoldsAlongTheStyles) {
  using Stroke = visualize::Stroke<layout::Length>;
  // Only the thickness is set; the other parts stay auto, so folding can fill them from elsewhere.
  auto thick = [](double pt) {
    Stroke s;
    s.thickness = foundations::Smart<layout::Length>::custom(layout::Length::pt(pt));
    return s;
  };
  // Parts that are not given stay unset, which lets each rule contribute a single piece.
  auto aug = [](std::optional<int64_t> vline, std::optional<Stroke> stroke) {
    Augment<layout::Length> a;
    if (vline) a.vline = AugmentOffsets(*vline);
    if (stroke) a.stroke = foundations::Smart<Stroke>::custom(*stroke);
    return OptionalAugment{a};
  };
  const uint8_t id = uint8_t(MatElem::Field::augment);
  Styles s;
  // Rules set later are further in. From the outside the order is a 2pt stroke, a none, then a
  // line offset of 1. The result has offset 1 and still the 2pt thickness, so the none in the
  // middle was skipped.
  foundations::styles::set(s, MatElem::VTABLE, id, aug(std::nullopt, thick(2)));
  foundations::styles::set(s, MatElem::VTABLE, id, OptionalAugment{});
  foundations::styles::set(s, MatElem::VTABLE, id, aug(1, std::nullopt));
  EXPECT_EQ(MatElem::augment_in(StyleChain(s)), aug(1, thick(2)));

  MatElem own;
  Stroke dashed;
  // Sets just the cap, so the thickness has to come from the styles.
  dashed.cap = foundations::Smart<visualize::LineCap>::custom(visualize::LineCap::Round);
  own.augment.set(aug(3, dashed));
  Stroke both = dashed;
  both.thickness = thick(2).thickness;
  // The element's offset 3 replaces the rule's 1, its round cap is kept, and the 2pt thickness
  // arrives from the outermost rule.
  EXPECT_EQ(own.get_augment(StyleChain(s)), aug(3, both));

  // Now a none is the innermost rule, and it discards everything the earlier rules gave.
  foundations::styles::set(s, MatElem::VTABLE, id, OptionalAugment{});
  EXPECT_EQ(MatElem::augment_in(StyleChain(s)), OptionalAugment{});
  EXPECT_EQ(MatElem::augment_in(StyleChain()), OptionalAugment{});
}

}  // namespace
}  // namespace lanyx_library::math
