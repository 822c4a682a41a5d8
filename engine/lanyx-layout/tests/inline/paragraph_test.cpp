// Paragraphs laid out end to end: configuration, breaking (first fit and
// optimized, with hyphenation costs), justification, bidi order, CJK rules,
// font fallback, spacing and the costs of runts.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <random>
#include <sstream>

#include "lanyx_library/model/list.hpp"
#include "lanyx_library/text/item.hpp"
#include "par_fixture.hpp"

namespace lanyx_layout::inline_ {
namespace {

using testing::Laid;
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
      // A word wider than the line stands on a line of its own in both
      // modes: an overfull line costs the more the farther it runs over, so
      // the optimized search does not take "a" onto it to save a line.
      {"a unbreakable b", 30, {}, {"a @ 6.13", "unbreakable @ 62.22", "b @ 6.35"}},
      {"a unbreakable b", 30, optimized(), {"a @ 6.13", "unbreakable @ 62.22", "b @ 6.35"}},
      // No line spans a forced break; the line feed is trimmed.
      {"aaa #linebreak() bb cc", 200, optimized(), {"aaa @ 18.38", "bb cc @ 26.87"}},
  };
  for (const LayoutCase& c : cases) check(c);
}

// Random paragraphs of short and overlong words in narrow columns, broken
// by the optimized search, ragged and justified: a line that runs over
// holds no words before the one that makes it run over, however many lines
// that takes, and every word is laid out once, in order.
TEST(Linebreaking, AnOverfullLineTakesOnNoWordThatFitsBeforeIt) {
  std::mt19937 rng(20270102);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  // The natural width of one word, laid out alone in room enough.
  auto alone = [](const std::string& word) {
    std::string got = lines("#set text(hyphenate: false)\n" + word, 1000)[0];
    return std::stod(got.substr(got.rfind('@') + 1));
  };
  size_t overfull = 0;
  for (int round = 0; round < 120; ++round) {
    std::vector<std::string> words;
    int count = pick(3, 14);
    for (int i = 0; i < count; ++i) {
      // One word in four may be long enough to run over the narrowest lines.
      int letters = pick(1, pick(0, 3) == 0 ? 14 : 4);
      words.push_back(std::string(size_t(letters), char('a' + pick(0, 25))));
    }
    std::string text;
    for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
    double width = pick(20, 60);
    ParConfigBase base = optimized();
    base.justify = pick(0, 1) == 1;
    std::vector<std::string> drawn;
    for (const std::string& line : lines("#set text(hyphenate: false)\n" + text, width, base)) {
      size_t at = line.rfind(" @ ");
      std::istringstream in(line.substr(0, at));
      std::vector<std::string> held{std::istream_iterator<std::string>(in), {}};
      drawn.insert(drawn.end(), held.begin(), held.end());
      if (std::stod(line.substr(at + 3)) <= width + 0.01) continue;
      ++overfull;
      if (held.size() < 2) continue;
      EXPECT_GT(alone(held[0]), width) << "\"" << line << "\" at " << width << "pt in: " << text;
    }
    EXPECT_EQ(drawn, words) << text << " at " << width << "pt";
  }
  // The sweep meets many lines that must run over.
  EXPECT_GT(overfull, 40u);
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

// The default font list names families the world lacks, so every piece of
// text comes from the fallback search, which looks past white space: a
// space between two styled pieces is a run of its own and still gets the
// space of the family beside it.
TEST(Shaping, SpacesBetweenStyledPiecesKeepTheirWidth) {
  const std::string dejavu = "/usr/share/fonts/truetype/dejavu/";
  auto world =
      testing::world_of({dejavu + "DejaVuSans.ttf", dejavu + "DejaVuSans-Bold.ttf", dejavu + "DejaVuSans-Oblique.ttf"});
  auto line = [&](const std::string& markup) {
    Laid laid = testing::lay_in(*world, "#set text(size: 10pt)\n" + markup);
    EXPECT_TRUE(laid.warnings.empty()) << markup;
    return laid.lines.empty() ? std::string() : laid.lines[0];
  };
  // Each piece against the same text with its space set explicitly in the
  // regular face of the pieces' family.
  const std::pair<const char*, const char*> cases[] = {
      {"*a* *b*", "*a*#text(font: \"DejaVu Sans\")[ ]*b*"},
      {"_a_ _b_", "_a_#text(font: \"DejaVu Sans\")[ ]_b_"},
      {"#text(red)[a] #text(blue)[b]", "a b"},
      {"#box[a] #box[b]", "a b"},
      {"#underline[a] #underline[b]", "a b"},
      {"#link(\"https://example.com\")[a] #link(\"https://example.com\")[b]", "a b"},
      // White space with no text before it takes the family after it.
      {"#box[a] *b*", "#box[a]#text(font: \"DejaVu Sans\")[ ]*b*"},
  };
  for (const auto& [markup, reference] : cases) {
    std::string got = line(markup);
    EXPECT_EQ(got.substr(0, 3), "a b") << markup;
    EXPECT_EQ(got, line(reference)) << markup;
  }
}

TEST(Shaping, AnUncoveredSpaceTakesTheFamilyOfItsNeighboursBeforeTheBooksOrder) {
  // The Hebrew face comes first in the book and has a narrower space (0.26
  // em against DejaVu Sans' 0.318), but the letters beside the space are
  // DejaVu Sans.
  auto world = testing::world_of(
      {"/usr/share/fonts/truetype/noto/NotoSansHebrew-Regular.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"});
  auto line = [&](const std::string& markup) {
    Laid laid = testing::lay_in(*world, "#set text(size: 10pt)\n" + markup);
    return laid.lines.empty() ? std::string() : laid.lines[0];
  };
  const std::string sans = "#set text(font: \"DejaVu Sans\")\n";
  EXPECT_EQ(line("#text(font: \"DejaVu Sans\")[a] #text(font: \"DejaVu Sans\")[b]"), line(sans + "a b"));
  // With no text beside it the space comes from the face that covers it
  // best, here the Hebrew one (2.7 wide): still a space, not nothing.
  EXPECT_EQ(line("#box[#set text(font: \"DejaVu Sans\"); a] #box[#set text(font: \"DejaVu Sans\"); b]"), "a b @ 15.18");
}

// What a reader sees of a line's pieces: each text with where its baseline
// starts, its size and how far its first glyph is moved sideways; each box
// with where its drawing sits. In points, relative to the line's
// baseline.
struct Piece {
  std::string what;
  double x, y, size = 0, dx = 0;
};
std::vector<Piece> pieces(const Frame& line) {
  std::vector<Piece> out;
  double base = line.baseline().to_pt();
  for (const auto& [pos, item] : line.items()) {
    if (auto* t = std::get_if<lanyx_library::text::TextItem>(&item.v)) {
      double dx = t->glyphs.empty() ? 0 : t->glyphs[0].x_offset.get() * t->size().to_pt();
      out.push_back(
          {"text " + std::string(t->text.view()), pos.x.to_pt(), pos.y.to_pt() - base, t->size().to_pt(), dx});
    } else if (auto* g = std::get_if<lanyx_library::layout::GroupItem>(&item.v)) {
      // Where the box's drawing is: its first item.
      if (g->frame.items().empty()) continue;
      lanyx_library::layout::Point at = pos + (*g->frame.items().begin()).first;
      out.push_back({"box", at.x.to_pt(), at.y.to_pt() - base});
    }
  }
  return out;
}

const Piece* find(const std::vector<Piece>& ps, const std::string& what) {
  for (const Piece& p : ps)
    if (p.what == what) return &p;
  return nullptr;
}

// DejaVu Sans Oblique moves its superscripts left by 187/2048 em and its
// subscripts right by 54/2048 em; both faces raise superscripts by 983/2048
// em and lower subscripts by 286/2048 em, at 1433/2048 of the size. At
// 20pt: -1.83, 0.53, 9.60, 2.79 and 14.
TEST(Shaping, SynthesizedScriptsAndTheirBoxesMoveByTheFontsOffsets) {
  const std::string dejavu = "/usr/share/fonts/truetype/dejavu/";
  auto world = testing::world_of({dejavu + "DejaVuSans.ttf", dejavu + "DejaVuSans-Oblique.ttf"});
  auto line = [&](const std::string& style, const std::string& markup) {
    Laid laid =
        testing::lay_in(*world, "#set text(font: \"DejaVu Sans\", size: 20pt, style: \"" + style + "\")\n" + markup);
    return laid.frames.empty() ? std::vector<Piece>{} : pieces(laid.frames[0]);
  };
  struct Case {
    const char* style;
    const char* markup;
    double dx, up;
  };
  const Case texts[] = {
      {"oblique", "x#super(typographic: false)[2]", -1.83, 9.60},
      {"oblique", "x#sub(typographic: false)[2]", 0.53, -2.79},
      {"normal", "x#super(typographic: false)[2]", 0, 9.60},
  };
  for (const Case& c : texts) {
    auto ps = line(c.style, c.markup);
    const Piece* two = find(ps, "text 2");
    ASSERT_TRUE(two) << c.markup;
    EXPECT_NEAR(two->dx, c.dx, 0.01) << c.style << " " << c.markup;
    EXPECT_NEAR(-two->y, c.up, 0.01) << c.style << " " << c.markup;
    EXPECT_NEAR(two->size, 13.99, 0.01) << c.markup;
  }
  // A box in a script sits on the script's baseline, moved as its glyphs
  // are, against the same box outside the script.
  const Case boxes[] = {
      {"normal", "x#super[#box(width: 2pt, height: 2pt, fill: red)]", 0, 9.60},
      {"oblique", "x#super[#box(width: 2pt, height: 2pt, fill: red)]", -1.83, 9.60},
      {"oblique", "x#sub[#box(width: 2pt, height: 2pt, fill: red)]", 0.53, -2.79},
  };
  for (const Case& c : boxes) {
    auto ps = line(c.style, c.markup);
    const Piece* x = find(ps, "text x");
    const Piece* box = find(ps, "box");
    ASSERT_TRUE(x && box) << c.markup;
    auto plain = line(c.style, "x#box(width: 2pt, height: 2pt, fill: red)");
    const Piece* at = find(plain, "box");
    ASSERT_TRUE(at);
    EXPECT_NEAR(box->x - at->x, c.dx, 0.01) << c.style << " " << c.markup;
    EXPECT_NEAR(at->y - box->y, c.up, 0.01) << c.style << " " << c.markup;
  }
}

// Noto Sans has superscript glyphs for the digits but none for the space:
// "12" is set in them at the full size; "1 2" is synthesized as a whole,
// at 600/1000 of the size, rather than mixing the two kinds.
TEST(Shaping, TypographicScriptsNeedTheFontsGlyphForEveryCharacter) {
  auto world = testing::world_of({"/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf"});
  auto sizes = [&](const std::string& body) {
    Laid laid = testing::lay_in(*world, "#set text(font: \"Noto Sans\", size: 10pt)\nx#super[" + body + "]");
    std::vector<double> out;
    if (laid.frames.empty()) return out;
    for (const Piece& p : pieces(laid.frames[0]))
      if (p.what != "text x") out.push_back(std::round(p.size * 100) / 100);
    return out;
  };
  EXPECT_EQ(sizes("12"), std::vector<double>{10});
  EXPECT_EQ(sizes("1 2"), std::vector<double>{6});
}

}  // namespace
}  // namespace lanyx_layout::inline_
