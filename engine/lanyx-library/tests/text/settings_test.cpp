// Settings derived from text styles: families, variant, features, language
// tag, size inside equations, direction and locale.
#include "lanyx_library/text/settings.hpp"

#include <gtest/gtest.h>

#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/layout/resolve.hpp"
#include "lanyx_library/math/equation.hpp"

namespace lanyx_library::text {
namespace {

using Field = TextElem::Field;

// Keeps order and duplicates, since both are part of what the family test checks.
std::vector<std::string> names(const std::vector<const FontFamily*>& fs) {
  std::vector<std::string> out;
  for (const FontFamily* f : fs) out.push_back(std::string(f->name.view()));
  return out;
}

// Turns records into readable pairs. A tag packs four characters with the first in the highest
// byte, so the shifts run 24, 16, 8, 0 to spell "kern" in order. It also checks that each record
// covers the whole text, from 0 to UINT32_MAX.
std::vector<std::pair<std::string, uint32_t>> records(const std::vector<FeatureRecord>& rs) {
  std::vector<std::pair<std::string, uint32_t>> out;
  for (const FeatureRecord& r : rs) {
    std::string t;
    for (int b = 3; b >= 0; --b) t += char(r.tag >> (8 * b));
    out.push_back({t, r.value});
    EXPECT_EQ(r.start, 0u);
    EXPECT_EQ(r.end, UINT32_MAX);
  }
  return out;
}

TEST(TextSettings, FamiliesWithAndWithoutFallback) {
  Styles s;
  TextElem::set_property(s, Field::font, FontList{{FontFamily::with_coverage("Libertinus Serif", std::nullopt)}});
  StyleChain chain(s);
  // The chosen family comes first and the fallback list follows without removing repeats, so
  // "libertinus serif" appears twice. Names come back in lower case.
  EXPECT_EQ(names(families(chain)),
            (std::vector<std::string>{"libertinus serif", "libertinus serif", "twitter color emoji", "noto color emoji",
                                      "apple color emoji", "segoe ui emoji"}));
  Styles off;
  TextElem::set_property(off, Field::fallback, false);
  // The second link only turns fallback off; the font list is still inherited from the first.
  StyleChain both = chain.chain(off);
  EXPECT_EQ(names(families(both)), (std::vector<std::string>{"libertinus serif"}));
}

TEST(TextSettings, VariantAppliesStrongAndEmphasis) {
  StyleChain empty;
  EXPECT_EQ(variant(empty), (FontVariant{FontStyle::Normal, FontWeight{400}, FontStretch{1000}}));
  EXPECT_TRUE(features(empty).empty());
  Styles strong;
  // Weight deltas add up along the chain and apply on top of the weight in force. Both 700 + 300
  // and 400 + 300 + 300 make 1000, which is held at 900.
  TextElem::set_weight_delta(strong, WeightDelta{300});
  Styles bold;
  TextElem::set_property(bold, Field::weight, FontWeight{700});
  StyleChain b(bold);
  StyleChain strong_bold = b.chain(strong);
  EXPECT_EQ(variant(strong_bold).weight.value, 900);
  StyleChain s1(strong);
  StyleChain s2 = s1.chain(strong);
  EXPECT_EQ(variant(s2).weight.value, 900);
  Styles emph;
  // Toggles cancel in pairs: one gives italic, two give normal again. Over an oblique base, a
  // single toggle also gives normal.
  TextElem::set_italic_toggle(emph, ItalicToggle{true});
  StyleChain e1(emph);
  StyleChain e2 = e1.chain(emph);
  EXPECT_EQ(variant(e1).style, FontStyle::Italic);
  EXPECT_EQ(variant(e2).style, FontStyle::Normal);
  Styles oblique;
  TextElem::set_property(oblique, Field::style, FontStyle::Oblique);
  StyleChain o(oblique);
  EXPECT_EQ(variant(o.chain(emph)).style, FontStyle::Normal);
}

TEST(TextSettings, FeatureRecordsInOrder) {
  Styles s;
  // Raw features come after those derived from the other properties, even though they are set
  // first here.
  TextElem::set_property(s, Field::features, FontFeatures{{{Tag::of("calt"), 0}}});
  TextElem::set_property(s, Field::kerning, false);
  TextElem::set_property(s, Field::ligatures, false);
  // Bit n stands for set n, so bits 1 to 3 give ss01, ss02 and ss03.
  TextElem::set_property(s, Field::stylistic_set, StylisticSets{(1u << 1) | (1u << 2) | (1u << 3)});
  TextElem::set_property(s, Field::alternates, Alternates{3});
  TextElem::set_property(s, Field::number_type, Smart<NumberType>::custom(NumberType::OldStyle));
  Styles inner;
  // Raw features of nested styles are appended, outer before inner. The result therefore holds
  // "liga" twice: 0 from the disabled ligatures, then 1 from here.
  TextElem::set_property(inner, Field::features, FontFeatures{{{Tag::of("liga"), 1}}});
  StyleChain outer(s);
  StyleChain chain = outer.chain(inner);
  using R = std::vector<std::pair<std::string, uint32_t>>;
  EXPECT_EQ(records(features(chain)), (R{{"kern", 0},
                                         {"salt", 3},
                                         {"ss01", 1},
                                         {"ss02", 1},
                                         {"ss03", 1},
                                         {"liga", 0},
                                         {"clig", 0},
                                         {"onum", 1},
                                         {"calt", 0},
                                         {"liga", 1}}));
}

TEST(TextSettings, MathSizeScalesTheTextAndPicksScriptGlyphs) {
  using math::EquationElem;
  using math::MathSize;
  using R = std::vector<std::pair<std::string, uint32_t>>;
  Styles ten;
  TextElem::set_property(ten, Field::size, TextSize{layout::Length::pt(10)});
  StyleChain base(ten);
  struct Case {
    std::optional<MathSize> size;
    double pt;
    R feature;
  };
  // By default script takes 70% and script-script 50% of the 10pt text size, and only these two
  // ask for script glyphs. Display, text and an unset size leave both the size and the features
  // alone.
  const Case cases[] = {
      {std::nullopt, 10, {}},
      {MathSize::Display, 10, {}},
      {MathSize::Text, 10, {}},
      {MathSize::Script, 7, {{"ssty", 1}}},
      {MathSize::ScriptScript, 5, {{"ssty", 2}}},
  };
  for (const Case& c : cases) {
    Styles math;
    if (c.size) EquationElem::set_size(math, *c.size);
    StyleChain chain = base.chain(math);
    EXPECT_NEAR(resolved_size(chain).to_pt(), c.pt, 1e-9) << int(c.size.value_or(MathSize::Text));
    EXPECT_EQ(records(features(chain)), c.feature);
  }
  // The math font's own percentages replace the defaults; raw features
  // still come after the script feature.
  Styles scaled;
  EquationElem::set_size(scaled, MathSize::Script);
  // The first number is for script and the second for script-script, so the size becomes 10pt ×
  // 60% = 6pt, and half an em below resolves to 3pt.
  EquationElem::set_script_scale(scaled, math::ScriptScale{60, 40});
  TextElem::set_property(scaled, Field::features, FontFeatures{{{Tag::of("ssty"), 0}}});
  StyleChain chain = base.chain(scaled);
  EXPECT_NEAR(resolved_size(chain).to_pt(), 6, 1e-9);
  EXPECT_NEAR(layout::resolve(layout::Em::of(0.5), chain).to_pt(), 3, 1e-9) << "em lengths follow the script size";
  EXPECT_EQ(records(features(chain)), (R{{"ssty", 1}, {"ssty", 0}}));
  // Outside equations an em size is relative to the size in force.
  EXPECT_NEAR(resolve(TextSize{layout::Length{layout::Abs::pt(1), layout::Em::of(2)}}, base).to_pt(), 21, 1e-9);
}

TEST(TextSettings, LanguageDirectionAndLocale) {
  StyleChain empty;
  EXPECT_EQ(language(empty), "en");
  EXPECT_EQ(Locale::get_in(empty).rfc_3066(), "en");
  Styles s;
  // Parsing ignores case. The language tag is all lower case, "zh-tw", while the locale form
  // writes the region in capitals, "zh-TW".
  TextElem::set_property(s, Field::lang, *lang::parse_lang("ZH"));
  TextElem::set_property(s, Field::region, lang::parse_region("tw"));
  StyleChain zh(s);
  EXPECT_EQ(language(zh), "zh-tw");
  EXPECT_EQ(Locale::get_in(zh).rfc_3066(), "zh-TW");
  Styles ar;
  TextElem::set_property(ar, Field::lang, *lang::parse_lang("ar"));
  // A default direction leaves the choice to the language, so Arabic resolves to right-to-left.
  TextElem::set_property(ar, Field::dir, TextDir{});
  EXPECT_EQ(resolved_dir(StyleChain(ar)), layout::Dir::RTL);
  EXPECT_EQ(resolved_dir(empty), layout::Dir::LTR);
  // A region of none hides one set further out.
  Styles none;
  // An explicitly set empty region differs from an unset one: it stops the lookup, so "tw" from
  // the outer link is not found and the tag is just "zh".
  TextElem::set_property(none, Field::region, std::optional<Region>());
  EXPECT_EQ(language(zh.chain(none)), "zh");
}

}  // namespace
}  // namespace lanyx_library::text
