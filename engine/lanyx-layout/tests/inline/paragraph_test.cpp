// Paragraphs laid out end to end: configuration, breaking (first fit and
// optimized, with hyphenation costs), justification, bidi order, CJK rules,
// font fallback, spacing and the costs of runts.
#include <gtest/gtest.h>

#include <cmath>

#include "lanyx_library/model/list.hpp"
#include "lanyx_library/text/item.hpp"
#include "par_fixture.hpp"

namespace lanyx_layout::inline_ {
namespace {

using testing::lay;
using testing::LayOptions;
using testing::lines;
using Strings = std::vector<std::string>;

ParConfigBase justified() {
  ParConfigBase b;
  b.justify = true;
  return b;
}

ParConfigBase optimized() {
  ParConfigBase b;
  b.linebreaks = lanyx_library::foundations::Smart<Linebreaks>::custom(Linebreaks::Optimized);
  return b;
}

TEST(ParConfig, ResolvesModeCostsAndIndents) {
  StyleChain none;
  ParConfigBase base;
  EXPECT_EQ(configuration({}, none, std::nullopt, base).linebreaks, Linebreaks::Simple);
  base.justify = true;
  ParConfig c = configuration({}, none, std::nullopt, base);
  EXPECT_EQ(c.linebreaks, Linebreaks::Optimized);
  EXPECT_EQ(c.hyphenate, std::optional<bool>(true));  // auto hyphenates justified text
  base.linebreaks = lanyx_library::foundations::Smart<Linebreaks>::custom(Linebreaks::Simple);
  EXPECT_EQ(configuration({}, none, std::nullopt, base).linebreaks, Linebreaks::Simple);

  c.costs.hyphenation = lanyx_library::layout::Ratio::of(2.0);
  c.costs.runt = lanyx_library::layout::Ratio::zero();
  BreakMetrics m = BreakMetrics::from(c);
  EXPECT_DOUBLE_EQ(m.hyphen_cost, 270);
  EXPECT_DOUBLE_EQ(m.runt_cost, 0);
  EXPECT_DOUBLE_EQ(m.lowest_ratio, -1.0);
  EXPECT_DOUBLE_EQ(m.lowest_estimate_ratio, -0.5);

  // The first line is indented after a paragraph, and elsewhere only with
  // `all`; inline layout outside a paragraph never indents.
  ParConfigBase indent;
  indent.first_line_indent.amount = Length::ems(1.5);
  indent.hanging_indent = Abs::pt(5);
  struct Case {
    std::optional<ParPosition> pos;
    bool all;
    double want_pt;
  };
  const Case cases[] = {
      {ParPosition::AfterParagraph, false, 16.5}, {ParPosition::AtStart, false, 0},
      {ParPosition::AfterOther, false, 0},        {ParPosition::AfterOther, true, 16.5},
      {ParPosition::AtStart, true, 16.5},         {std::nullopt, true, 0},
  };
  for (const Case& k : cases) {
    indent.first_line_indent.all = k.all;
    ParConfig got = configuration({}, none, k.pos, indent);
    EXPECT_NEAR(got.first_line_indent.to_pt(), k.want_pt, 1e-9);
    EXPECT_EQ(got.hanging_indent, k.pos ? Abs::pt(5) : Abs::zero());
  }

  // Inside a list, an enumeration or a term list the first paragraph of an
  // item is marked by its marker, not indented, even with `all`.
  namespace model = lanyx_library::model;
  namespace styles = lanyx_library::foundations::styles;
  indent.first_line_indent.all = true;
  for (auto nested : {model::ListElem::depth_step(), model::EnumElem::parent(3),
                      model::TermsElem::in_term_list()}) {
    lanyx_library::foundations::Styles local = styles::single(nested);
    StyleChain inside = none.chain(local);
    EXPECT_TRUE(
        configuration({}, inside, ParPosition::AtStart, indent).first_line_indent.is_zero());
    EXPECT_NEAR(
        configuration({}, inside, ParPosition::AfterParagraph, indent).first_line_indent.to_pt(),
        16.5, 1e-9);
  }
}

struct LayoutCase {
  std::string markup;
  double width;
  ParConfigBase base;
  Strings want;
};

void check(const LayoutCase& c, bool runs = false, bool expand = false) {
  LayOptions o;
  o.width_pt = c.width;
  o.base = c.base;
  o.runs = runs;
  o.expand = expand;
  EXPECT_EQ(lay(c.markup, o).lines, c.want) << c.markup << " @ " << c.width;
}

TEST(Linebreaking, FirstFitAndOptimized) {
  const LayoutCase cases[] = {
      // First fit fills "aaa bb" and leaves "cc" alone; the optimized
      // search balances the lines.
      {"aaa bb cc ddddd", 40, {}, {"aaa bb @ 34.26", "cc @ 11.00", "ddddd @ 31.74"}},
      {"aaa bb cc ddddd", 40, optimized(), {"aaa @ 18.38", "bb cc @ 26.87", "ddddd @ 31.74"}},
      {"The quick brown fox jumps over the lazy dog.",
       60,
       {},
       {"The quick @ 48.53", "brown fox @ 49.30", "jumps over @ 55.89", "the lazy @ 39.66",
        "dog. @ 21.99"}},
      // First fit puts a word wider than the line on a line of its own. The
      // optimized search pays the overfull badness once either way, and a
      // line of "a" alone would add the cost of stretching it.
      {"a unbreakable b", 30, {}, {"a @ 6.13", "unbreakable @ 62.22", "b @ 6.35"}},
      {"a unbreakable b", 30, optimized(), {"a unbreakable @ 70.46", "b @ 6.35"}},
      // No line spans a forced break; the line feed is trimmed.
      {"aaa #linebreak() bb cc", 200, optimized(), {"aaa @ 18.38", "bb cc @ 26.87"}},
  };
  for (const LayoutCase& c : cases) check(c);
}

TEST(Linebreaking, RuntsCostTheOptimizedSearch) {
  const std::string text = "a b c d e f g h i j k l m n o p q r s t u v w x y z";
  const LayoutCase cases[] = {
      // At the default runt cost a last line of one letter costs more than
      // a looser third line...
      {text,
       75,
       optimized(),
       {"a b c d e f g h @ 68.93", "i j k l m n o p @ 64.92", "q r s t u v w x @ 68.19",
        "y z @ 14.35"}},
      // ...and without it the fuller lines win.
      {"#set text(costs: (runt: 0%))\n" + text,
       75,
       optimized(),
       {"a b c d e f g h @ 68.93", "i j k l m n o p q @ 74.45", "r s t u v w x y @ 67.76",
        "z @ 5.25"}},
  };
  for (const LayoutCase& c : cases) check(c);
}

TEST(Linebreaking, IndentsMoveTheFirstOrTheFollowingLines) {
  auto laid = [](std::optional<ParPosition> position, Length first, Abs hanging, double width) {
    LayOptions o;
    o.width_pt = width;
    o.position = position;
    o.base.first_line_indent.amount = first;
    o.base.hanging_indent = hanging;
    return lay("aaa bb cc ddddd", o).lines;
  };
  // 2em of the 10pt text after another paragraph; none outside a paragraph.
  EXPECT_EQ(laid(ParPosition::AfterParagraph, Length::ems(2), Abs::zero(), 60),
            (Strings{"aaa bb @ 54.26", "cc ddddd @ 45.91"}));
  EXPECT_EQ(laid(std::nullopt, Length::ems(2), Abs::pt(10), 60),
            (Strings{"aaa bb cc @ 48.43", "ddddd @ 31.74"}));
  // A hanging indent narrows the lines by 10pt and moves all but the first.
  EXPECT_EQ(laid(ParPosition::AtStart, Length::zero(), Abs::pt(10), 40),
            (Strings{"aaa bb @ 34.26", "cc @ 21.00", "ddddd @ 41.74"}));
}

TEST(Linebreaking, JustifiedLinesFillTheWidthExceptTheLast) {
  const LayoutCase cases[] = {
      {"The quick brown fox jumps over the lazy dog.",
       60,
       justified(),
       {"The quick @ 60.00", "brown fox @ 60.00", "jumps over @ 60.00", "the lazy @ 60.00",
        "dog. @ 21.99"}},
      // A justified line break justifies the line before it.
      {"aa b#linebreak(justify: true)c", 60, {}, {"aa b @ 60.00", "c @ 5.50"}},
  };
  for (const LayoutCase& c : cases) check(c, false, true);
}

TEST(Linebreaking, HyphenatesJustifiedTextAtItsCost) {
  const LayoutCase cases[] = {
      // hy-phen-ation: too wide for 60pt, so it breaks after "hyphen" with a
      // visible (soft) hyphen.
      {"hyphenation", 60, justified(), {"hyphen\u00AD @ 41.04", "ation @ 25.28"}},
      // Not hyphenating leaves the word overfull.
      {"#set text(hyphenate: false)\nhyphenation", 60, justified(), {"hyphenation @ 62.71"}},
      // German patterns: Sil-ben-tren-nung; the fullest first line wins.
      {"#set text(lang: \"de\")\nSilbentrennung",
       60,
       justified(),
       {"Silbentren\u00AD @ 54.65", "nung @ 25.36"}},
  };
  for (const LayoutCase& c : cases) check(c);
}

TEST(Bidi, RunsStandInVisualOrderPerLine) {
  const LayoutCase cases[] = {
      // Hebrew inside English: the Hebrew words swap places, the number
      // between them stays left to right.
      {"abc שלום 123 עולם def", 300, {}, {"abc| עולם|123|שלום| def @ 109.23"}},
      // A right-to-left paragraph puts the Latin word and the number first.
      {"#set text(lang: \"ar\")\nمرحبا 123 abc", 300, {}, {"abc||123|مرحبا @ 66.54"}},
  };
  for (const LayoutCase& c : cases) check(c, true);
}

TEST(Cjk, CurlyQuotesStayWithTheirTextUnderTheChineseRules) {
  const LayoutCase cases[] = {
      {"#set text(lang: \"zh\")\n中文中文“中文”中文",
       25,
       {},
       {"中文 @ 20.00", "中文 @ 20.00", "“|中 @ 15.18", "文|” @ 15.18", "中文 @ 20.00"}},
      // The default rules glue the quotes to both neighbours instead.
      {"中文中文“中文”中文",
       25,
       {},
       {"中文 @ 20.00", "中 @ 10.00", "文|“|中 @ 25.18", "文|”|中 @ 25.18", "文 @ 10.00"}},
  };
  for (const LayoutCase& c : cases) check(c, true);
}

TEST(Cjk, LatinNeighboursGetAQuarterEmOnBothSides) {
  // 第 gets a gap after it and 章 before it, a quarter em each (2.5pt at 10pt).
  auto with = lines("第4章", 100),
       without = lines("#set text(cjk-latin-spacing: none)\n第4章", 100);
  ASSERT_EQ(with.size(), 1u);
  ASSERT_EQ(without.size(), 1u);
  double a = std::stod(with[0].substr(with[0].find('@') + 1));
  double b = std::stod(without[0].substr(without[0].find('@') + 1));
  EXPECT_NEAR(a - b, 5.0, 0.01);
}

TEST(Shaping, FallsBackToFontsThatCoverTheText) {
  auto families = [](const std::string& markup) {
    LayOptions o;
    o.width_pt = 300;
    Strings out;
    for (const Frame& f : lay(markup, o).frames)
      for (const auto& [pos, item] : f.items())
        if (auto* t = std::get_if<lanyx_library::text::TextItem>(&item.v)) {
          std::string glyphs;
          for (const auto& g : t->glyphs) glyphs += g.id == 0 ? "0" : "g";
          out.push_back(t->font.font().info().family + ":" + glyphs);
        }
    return out;
  };
  // Chinese and an emoji that DejaVu Sans lacks come from the fonts that
  // have them.
  EXPECT_EQ(families("hi 中文 🦀 ok"),
            (Strings{"DejaVu Sans:ggg", "WenQuanYi Micro Hei:gg", "DejaVu Sans:g",
                     "Noto Color Emoji:g", "DejaVu Sans:g", "DejaVu Sans:gg"}));
  // Without fallback they are boxes of the first font.
  EXPECT_EQ(families("#set text(fallback: false)\nhi 中文 🦀 ok"),
            (Strings{"DejaVu Sans:ggg", "DejaVu Sans:00g0g", "DejaVu Sans:gg"}));
}

}  // namespace
}  // namespace lanyx_layout::inline_
