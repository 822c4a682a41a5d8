// Equations written in markup, resolved and laid out through the math
// context with the fixture font of round MATH data (1000 units per em, at
// 10pt: 100 units are 1pt), each printed as its frame: every item with its
// position in points, text items with their glyph ids and size.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "lanyx/compile.hpp"
#include "lanyx_eval/eval.hpp"
#include "lanyx_layout/math/context.hpp"
#include "lanyx_library/foundations/element.hpp"
#include "lanyx_library/foundations/sequence.hpp"
#include "lanyx_library/foundations/style.hpp"
#include "lanyx_library/math/equation.hpp"
#include "lanyx_library/math/ir/resolve.hpp"
#include "lanyx_library/text/elem.hpp"
#include "lanyx_library/text/font/math.hpp"
#include "lanyx_testing/test_world.hpp"

namespace lanyx_layout::math {
namespace {

namespace lx = lanyx_library;
namespace fd = lanyx_library::foundations;
using lanyx_syntax::Span;
using lx::layout::Abs;

std::string pt(Abs a) {
  double v = std::round(a.to_pt() * 100) / 100;
  std::string s = fmt::format("{}", v == 0 ? 0.0 : v);
  return s;
}

std::string describe(const lx::layout::Frame& frame, int indent) {
  std::string out, pad(size_t(indent) * 2, ' ');
  for (const auto& [pos, item] : frame.items()) {
    out += pad + "(" + pt(pos.x) + "," + pt(pos.y) + ") ";
    if (const auto* g = std::get_if<lx::layout::GroupItem>(&item.v)) {
      out += "group " + pt(g->frame.width()) + "x" + pt(g->frame.height()) + "\n" + describe(g->frame, indent + 1);
      continue;
    }
    if (const auto* t = std::get_if<lx::text::TextItem>(&item.v)) {
      out += "text " + pt(t->size()) + " \"" + std::string(t->text.view()) + "\"";
      for (const auto& glyph : t->glyphs) out += " #" + std::to_string(glyph.id);
    } else if (const auto* sh = std::get_if<lx::layout::ShapeItem>(&item.v)) {
      out += "shape";
      // Filled shapes are bands: their size and whether they are outlined.
      const auto* rect = std::get_if<lx::layout::Size>(&sh->shape->geometry.shape);
      if (sh->shape->fill && rect) {
        out += " filled " + pt(rect->x) + "x" + pt(rect->y);
        if (sh->shape->stroke) out += " outlined " + pt(sh->shape->stroke->thickness);
      }
    }
    out += "\n";
  }
  return out;
}

struct Laid {
  std::string frame;
  std::string error;
  std::vector<std::string> warnings;
};

class Equations {
 public:
  explicit Equations(const std::string& family = "round math", const std::string& path = LANYX_MATH_TEST_FONT)
      : world_(make_world(path)), engine_(world_->engine()) {
    engine_.route = lx::Route::extend(lanyx_utils::memo::Tracked<lx::Route>(outer_));
    lx::text::FontList list;
    list.families.push_back(lx::text::FontFamily::with_coverage(family, std::nullopt));
    lx::text::TextElem::set_property(font_, lx::text::TextElem::Field::font, list);
    lx::text::TextElem::set_property(font_, lx::text::TextElem::Field::fallback, false);
    lx::text::TextElem::set_property(font_, lx::text::TextElem::Field::size,
                                     lx::text::TextSize{lx::layout::Length::pt(10)});
  }

  // The first equation of `markup`, under its show-set styles and the
  // fixture font, as a size, a baseline and its items.
  Laid run(std::string_view markup) {
    auto value =
        lanyx_eval::eval_string(engine_, markup, Span::detached(), lanyx_syntax::SyntaxMode::Markup, fd::Scope());
    if (!value) return {"", value.error().front().message, {}};
    const fd::Content* eq = find(value->as_content());
    if (!eq) return {"", "no equation", {}};
    const auto* ops = static_cast<const fd::ShowSetOps*>(fd::capability(eq->elem(), fd::caps::ShowSet));
    const fd::StyleChain& shown =
        chains_.emplace_back(root_.chain(styles_.emplace_back(ops->show_set(*eq, {}))));
    const fd::StyleChain& fonted = chains_.emplace_back(shown.chain(font_));
    size_t warned = world_->sink().warnings_list().size();
    Laid out;
    auto font = get_font(engine_, fonted, Span::detached());
    if (!font) {
      out.error = font.error().front().message;
      return out;
    }
    // Scripts scale by the font's own percentages, as in an equation.
    fd::Styles& scale = styles_.emplace_back();
    lx::math::EquationElem::set_script_scale(
        scale, lx::math::ScriptScale::from_font(font->math().script_percent_scale_down,
                                                font->math().script_script_percent_scale_down));
    const fd::StyleChain& styles = chains_.emplace_back(fonted.chain(scale));
    auto item = lx::math::ir::resolve_equation(*eq, engine_, lx::introspection::Locator::root(), arenas_, styles);
    if (!item) {
      out.error = item.error().front().message;
      return out;
    }
    MathContext ctx(engine_, *font, {Abs::pt(200), Abs::inf()});
    fd::StyleChain chain = styles;
    auto laid = ctx.layout_into_fragment(*item, chain);
    if (!laid) {
      out.error = laid.error().front().message;
      return out;
    }
    lx::layout::Frame frame = std::move(*laid).into_frame();
    out.frame =
        pt(frame.width()) + "x" + pt(frame.height()) + " baseline " + pt(frame.baseline()) + "\n" + describe(frame, 1);
    const auto& warnings = world_->sink().warnings_list();
    for (size_t i = warned; i < warnings.size(); ++i) out.warnings.push_back(warnings[i].message);
    return out;
  }

 private:
  const fd::Content* find(const fd::Content& c) {
    if (c.is<lx::math::EquationElem>()) return &c;
    if (c.is<fd::SequenceElem>()) {
      for (const fd::Content& child : c.payload<fd::SequenceElem>().children) {
        if (const fd::Content* eq = find(child)) return eq;
      }
    }
    return nullptr;
  }

  static std::unique_ptr<lanyx_testing::TestWorld> make_world(const std::string& path) {
    auto world = std::make_unique<lanyx_testing::TestWorld>(lx::LibraryBuilder(lanyx::ROUTINES()).build());
    world->add_font_path(path);
    return world;
  }

  std::unique_ptr<lanyx_testing::TestWorld> world_;
  lx::Route outer_;
  lx::Engine engine_;
  fd::Styles font_;
  lx::realize::Arenas arenas_;
  std::deque<fd::Styles> styles_;
  // The root every chain links to: a chain keeps a pointer to its parent.
  const fd::StyleChain root_;
  std::deque<fd::StyleChain> chains_;
};

struct Case {
  const char* source;
  const char* frame;
  const char* message = nullptr;
};

void expect_frames(Equations& eqs, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    Laid r = eqs.run(c.source);
    if (!c.frame) {
      EXPECT_EQ(r.error, c.message) << c.source;
      continue;
    }
    EXPECT_EQ(r.error, "") << c.source;
    EXPECT_EQ("\n" + r.frame, c.frame) << c.source;
    std::vector<std::string> warnings;
    if (c.message) warnings.push_back(c.message);
    EXPECT_EQ(r.warnings, warnings) << c.source;
  }
}

void expect_frames(const std::vector<Case>& cases) {
  Equations eqs;
  expect_frames(eqs, cases);
}

// Scripts at 70%: the superscript rises 3.5 (its shift-up), after the
// base's italics correction 0.5 and its cut-in kern 0.3 (the kern above
// height 300); the subscript drops 2 below the base without the italics
// correction; 0.5 space after the script. The display sum takes its 14pt
// variant centred on the axis (drawn 0.5 lower), its limits 3 above and 6
// below it. Five primes (missing glyphs, 3.5 wide) overlap by half.
TEST(MathLayoutGolden, ScriptsLimitsAndPrimes) {
  expect_frames({
      {R"~($x^x$)~", R"~(
10.15x7 baseline 7
  (0,7) text 10 "𝑥" #2
  (5.8,3.5) text 7 "𝑥" #2
)~"},
      {R"~($x_x^x$)~", R"~(
10.15x9 baseline 7
  (0,7) text 10 "𝑥" #2
  (5.8,3.5) text 7 "𝑥" #2
  (5,9) text 7 "𝑥" #2
)~"},
      {R"~($ sum_x^x $)~", R"~(
10x26.5 baseline 16
  (0,16.5) text 10 "∑" #13
  (3.08,3.5) text 7 "𝑥" #2
  (3.08,26.5) text 7 "𝑥" #2
)~"},
      {R"~($x'''''$)~", R"~(
16.8x8.4 baseline 8.4
  (0,8.4) text 10 "𝑥" #2
  (5.8,4.9) text 7 "′" #0
  (7.55,4.9) text 7 "′" #0
  (9.3,4.9) text 7 "′" #0
  (11.05,4.9) text 7 "′" #0
  (12.8,4.9) text 7 "′" #0
)~"},
  });
}

// Inline, the parts are at script size, raised 4 and dropped 3.5; in
// display they keep text size and move 7 either way; the 0.5 rule sits on
// the axis 2.5 and 1pt pads each side. The radical's missing sign is 7
// high, not the 6 asked for, so the gap above the body grows to 1; an
// outlined sign makes the rule an outlined band whose top edge lies half
// its thickness above the rule's centre line. Skewed, the denominator
// starts 3.5 (the horizontal gap) after the numerator and 1 (the vertical
// gap) below it; the missing slash, 7 high, is centred between them and
// the whole on the axis. Horizontal fractions are a row with a slash.
TEST(MathLayoutGolden, FractionsAndRadicals) {
  expect_frames({
      {R"~($frac(x, x)$)~", R"~(
5.85x11 baseline 7.5
  (1,3.5) text 7 "𝑥" #2
  (1,11) text 7 "𝑥" #2
  (1,5) shape
)~"},
      {R"~($ x/x $)~", R"~(
7.5x19 baseline 12
  (1,5) text 10 "𝑥" #2
  (1,19) text 10 "𝑥" #2
  (1,9.5) shape
)~"},
      {R"~($sqrt(x)$)~", R"~(
10.5x7.5 baseline 7
  (0,7.5) text 10 "√" #0
  (5,0.75) shape
  (5,7) text 10 "𝑥" #2
)~"},
      {R"~($frac(x, x, style: "skewed")$)~", R"~(
11.2x8 baseline 6.5
  (0,3.5) text 7 "𝑥" #2
  (7.35,8) text 7 "𝑥" #2
  (3.1,7.5) text 10 "⁄" #0
)~"},
      {R"~($ frac(x, x, style: "skewed") $)~", R"~(
14.5x11 baseline 8
  (0,5) text 10 "𝑥" #2
  (9,11) text 10 "𝑥" #2
  (4.75,9) text 10 "⁄" #0
)~"},
      {R"~($frac(x, x, style: "horizontal")$)~", R"~(
16x7 baseline 7
  (0,7) text 10 "𝑥" #2
  (5.5,7) text 10 "/" #0
  (10.5,7) text 10 "𝑥" #2
)~"},
      {R"~($ #text(stroke: 0.2pt)[$sqrt(x)$] $)~", R"~(
10.5x7.5 baseline 7.5
  (0,7.5) text 10 "√" #0
  (5,0.5) shape filled 5.5x0.5 outlined 0.2
  (5,7.5) text 10 "𝑥" #2
)~"},
  });
}

// The bars lie 1.5 from the body, 0.5 thick, with 0.5 more room outside;
// the underline leaves out the italics correction. The accent attaches at
// x's top accent 3 and sits 1.5 above the accent base height. The cancel
// line is the diagonal plus 3pt, centred on the body.
TEST(MathLayoutGolden, LinesAccentsAndCancel) {
  expect_frames({
      {R"~($x$)~", R"~(
5.5x5 baseline 5
  (0,5) text 10 "𝑥" #2
)~"},
      {R"~($overline(x)$)~", R"~(
5.5x7.5 baseline 7.5
  (0,7.5) text 10 "𝑥" #2
  (0,0.75) shape
)~"},
      {R"~($ underline(x) $)~", R"~(
5x7.5 baseline 5
  (0,5) text 10 "𝑥" #2
  (0,6.75) shape
)~"},
      {R"~($hat(x)$)~", R"~(
5.5x7.5 baseline 7.5
  (0,7.5) text 10 "𝑥" #2
  (3,7) text 10 "̂" #16
)~"},
      {R"~($ cancel(x) $)~", R"~(
5.5x5 baseline 5
  (0,5) text 10 "𝑥" #2
  (2.75,2.5) group 5.5x5
    (0,5.22) shape
)~"},
  });
}

// A fraction of 19pt around the axis: the paren takes its 20pt variant,
// the bar an assembly of two extenders whose small overlap warns. Rows
// lie 6.5 (the leading) apart; thick spaces of 5/18 em around relations.
// The arrow has constructions on both axes: stretched on both, it stays
// as it is and warns.
TEST(MathLayoutGolden, DelimitersAndRows) {
  expect_frames({
      {R"~($ lr(( x/x )) $)~", R"~(
15.5x20 baseline 12.5
  (0,12.5) text 10 "(" #5
  (4,5.5) text 10 "𝑥" #2
  (4,19.5) text 10 "𝑥" #2
  (4,10) shape
  (10.5,12.5) text 10 ")" #0
)~"},
      {R"~($ lr(|x/x|) $)~", R"~(
11.5x21.4 baseline 13.2
  (0,21.4) text 10 "|" #10 #11 #11 #10
  (3,6.2) text 10 "𝑥" #2
  (3,20.2) text 10 "𝑥" #2
  (3,10.7) shape
  (9.5,21.4) text 10 "|" #10 #11 #11 #10
)~",
       "glyph has assembly parts with overlap less than minConnectorOverlap"},
      {R"~($ stretch(↕, size: #200%) $)~", R"~(
4x10 baseline 10
  (0,10) text 10 "↕" #14
)~",
       "glyph has both vertical and horizontal constructions"},
      {R"~($ x \ x $)~", R"~(
5.5x16.5 baseline 16.5
  (0,5) text 10 "𝑥" #2
  (0,16.5) text 10 "𝑥" #2
)~"},
      {R"~($ x &= x \ x &= x $)~", R"~(
21.56x20.5 baseline 20.5
  (0,7) text 10 "𝑥" #2
  (8.28,7) text 10 "=" #0
  (16.06,7) text 10 "𝑥" #2
  (0,20.5) text 10 "𝑥" #2
  (8.28,20.5) text 10 "=" #0
  (16.06,20.5) text 10 "𝑥" #2
)~"},
  });
}

// Lengths too large to lay out end in an error of the equation, never in a
// frame of infinite size; every construct at a text size just inside the
// limit still lays out.
TEST(MathLayoutGolden, TooLargeEndsInAnError) {
  Equations eqs;
  for (std::string construct : {"x^x", "x'''", "sum_x^x", "frac(x, x)", "x/x", "binom(x, x)", "sqrt(x)", "root(x, x)",
                                "overline(x)", "underline(x)", "hat(x)", "cancel(x)", "overbrace(x, x)", "lr((x/x))",
                                "mat(x, x; x, x)", "vec(x, x)", "cases(x, x)", "x \\ x", "x &= x"}) {
    Laid huge = eqs.run("$ #text(size: 1e41pt)[$" + construct + "$] $");
    EXPECT_EQ(huge.error, "the text size is too large for math layout") << construct;
    Laid large = eqs.run("$ #text(size: 1e38pt)[$" + construct + "$] $");
    EXPECT_EQ(large.error, "") << construct;
    EXPECT_NE(large.frame, "") << construct;
  }
  expect_frames({
      {"$ x #h(1e308pt) x $", nullptr, "math content is too large to lay out"},
      {"$ x #h(1e307pt) #h(1e308pt) x $", nullptr, "math content is too large to lay out"},
      {"$ cancel(x, angle: #(a => a * 1e300 * 1e300)) $", nullptr, "the cancel angle must be finite"},
  });
}

// Words in an equation go through the paragraph layouter as one line,
// however far past the context's 200pt they run, and count as text for
// the scripts attached to them: no baseline drops, like a letter.
TEST(MathLayoutText, WordsAreOneLineOfText) {
  Equations eqs;
  std::string words;
  for (int i = 0; i < 60; ++i) words += "x ";
  Laid long_ = eqs.run("$ x \"" + words + "\" x $");
  ASSERT_EQ(long_.error, "");
  std::istringstream lines(long_.frame);
  std::string size, line;
  lines >> size;
  EXPECT_GT(std::stod(size.substr(0, size.find('x'))), 200) << long_.frame;
  std::set<std::string> baselines;
  int texts = 0;
  while (std::getline(lines, line)) {
    if (line.find(" text ") == std::string::npos) continue;
    ++texts;
    baselines.insert(line.substr(line.find(',') + 1, line.find(')') - line.find(',') - 1));
  }
  EXPECT_EQ(texts, 3) << long_.frame;
  EXPECT_EQ(baselines.size(), 1u) << long_.frame;
  expect_frames(eqs, {
                         {R"~($"x"^x$)~", R"~(
9.35x7 baseline 7
  (0,7) text 10 "x" #2
  (5,3.5) text 7 "𝑥" #2
)~"},
                         {R"~($"x x"$)~", R"~(
12.5x5 baseline 5
  (0,5) text 10 "x x" #2 #1 #2
)~"},
                     });
}

// Asana Math has cut-in kerns on its upright letters, in font units: A's
// superscript moves 82 in, its subscript 49 out (222 when it reaches above
// -200); L's superscript 90 in; V's superscript 100 out. The italic x has
// no kerns: its scripts only follow its italics correction.
TEST(MathLayoutFonts, CutInKerns) {
  const char* path = "/usr/share/fonts/opentype/asana-math/Asana-Math.otf";
  if (!std::ifstream(path)) {
    ADD_FAILURE() << path << " is missing: run scripts/setup";
    return;
  }
  Equations asana("asana math", path);
  expect_frames(asana, {
                           {R"~($upright(A)^x$)~", R"~(
11x7.16 baseline 7.13
  (0,7.13) text 10 "A" #34
  (6.95,3.52) text 7.3 "𝑥" #1575
)~"},
                           {R"~($upright(A)_x$)~", R"~(
14.04x9.18 baseline 7
  (0,7) text 10 "A" #34
  (9.99,9.1) text 7.3 "𝑥" #1575
)~"},
                           {R"~($upright(L)^x$)~", R"~(
9.25x7.16 baseline 7.13
  (0,7.13) text 10 "L" #45
  (5.2,3.52) text 7.3 "𝑥" #1575
)~"},
                           {R"~($upright(V)_x^x$)~", R"~(
12.26x9.31 baseline 7.13
  (0,7.13) text 10 "V" #55
  (8.21,3.52) text 7.3 "𝑥" #1575
  (7.21,9.23) text 7.3 "𝑥" #1575
)~"},
                           {R"~($x_x^x$)~", R"~(
9.04x9.31 baseline 7.13
  (0,7.13) text 10 "𝑥" #1575
  (4.99,3.52) text 7.3 "𝑥" #1575
  (4.99,9.23) text 7.3 "𝑥" #1575
)~"},
                       });
}

// The glyph ids of a frame's text items, in order.
std::vector<int> glyph_ids(const std::string& frame) {
  std::vector<int> ids;
  for (size_t at = frame.find('#'); at != std::string::npos; at = frame.find('#', at + 1))
    ids.push_back(std::stoi(frame.substr(at + 1)));
  return ids;
}

// With the installed math fonts (STIX Math has none of the three
// features in its substitutions): script forms at script size where the
// font has them, dotless i and j under accents, flattened accents over
// bases above the flattened accent base height.
TEST(MathLayoutFonts, ScriptFormsDotlessAndFlattenedAccents) {
  struct Font {
    const char* family;
    std::string path;
    bool script_forms, dotless, flattened;
  };
  const Font fonts[] = {
      {"latin modern math", "/usr/share/texmf/fonts/opentype/public/lm-math/latinmodern-math.otf", true, true, false},
      {"stix two math", LANYX_MATH_FONT_CACHE "/STIXTwoMath-Regular.otf", true, true, true},
      {"stix math", "/usr/share/fonts/opentype/stix-word/STIXMath-Regular.otf", false, false, false},
  };
  for (const Font& f : fonts) {
    if (!std::ifstream(f.path)) {
      ADD_FAILURE() << f.path << " is missing: run scripts/setup";
      continue;
    }
    Equations eqs(f.family, f.path);
    auto ids = [&](const char* source) {
      Laid r = eqs.run(source);
      EXPECT_EQ(r.error, "") << f.family << " " << source;
      return glyph_ids(r.frame);
    };
    std::vector<int> scripted = ids("$x^x$"), i = ids("$i$"), hat_i = ids("$hat(i)$");
    std::vector<int> hat_a = ids("$hat(a)$"), hat_tall = ids("$hat(A)$");
    ASSERT_EQ(scripted.size(), 2u);
    ASSERT_EQ(hat_i.size(), 2u);
    ASSERT_EQ(hat_a.size(), 2u);
    ASSERT_EQ(hat_tall.size(), 2u);
    EXPECT_EQ(scripted[0] != scripted[1], f.script_forms) << f.family;
    EXPECT_EQ(hat_i[0] != i[0], f.dotless) << f.family;
    EXPECT_EQ(hat_tall[1] != hat_a[1], f.flattened) << f.family;
  }
}

// The golden tables above with Latin Modern Math and STIX Math: regression
// goldens of real fonts, with their variants, assemblies, missing script
// forms and STIX Math's scripts at 75%.
TEST(MathLayoutFonts, RegressionGoldens) {
  Equations lm("latin modern math", "/usr/share/texmf/fonts/opentype/public/lm-math/latinmodern-math.otf");
  expect_frames(lm, {
                        {R"~($x^x$)~", R"~(
10.82x6.83 baseline 6.72
  (0,6.72) text 10 "𝑥" #1319
  (5.72,3.09) text 7 "𝑥" #1427
)~"},
                        {R"~($x_x^x$)~", R"~(
10.82x9.26 baseline 6.72
  (0,6.72) text 10 "𝑥" #1319
  (5.72,3.09) text 7 "𝑥" #1427
  (5.72,9.19) text 7 "𝑥" #1427
)~"},
                        {R"~($ sum_x^x $)~", R"~(
14.44x25.23 baseline 14.66
  (0,14.66) text 10 "∑" #3074
  (4.95,3.09) text 7 "𝑥" #1427
  (4.95,25.16) text 7 "𝑥" #1427
)~"},
                        {R"~($x'''''$)~", R"~(
14.83x7.58 baseline 7.47
  (0,7.47) text 10 "𝑥" #1319
  (5.72,3.84) text 7 "′" #2981
  (7.14,3.84) text 7 "′" #2981
  (8.57,3.84) text 7 "′" #2981
  (9.99,3.84) text 7 "′" #2981
  (11.42,3.84) text 7 "′" #2981
)~"},
                        {R"~($frac(x, x)$)~", R"~(
6.54x10.55 baseline 7.03
  (1,3.09) text 7 "𝑥" #1427
  (1,10.48) text 7 "𝑥" #1427
  (1,4.53) shape
)~"},
                        {R"~($ x/x $)~", R"~(
7.72x18.16 baseline 11.19
  (1,4.42) text 10 "𝑥" #1319
  (1,18.05) text 10 "𝑥" #1319
  (1,8.69) shape
)~"},
                        {R"~($sqrt(x)$)~", R"~(
14.05x10.4 baseline 8.01
  (0,0.8) text 10 "√" #3077
  (8.33,0.6) shape
  (8.33,8.01) text 10 "𝑥" #1319
)~"},
                        {R"~($frac(x, x, style: "skewed")$)~", R"~(
12.57x10 baseline 7.5
  (0,4.45) text 7 "𝑥" #1427
  (8.04,8.57) text 7 "𝑥" #1427
  (3.79,7.5) text 10 "⁄" #99
)~"},
                        {R"~($frac(x, x, style: "horizontal")$)~", R"~(
16.44x10 baseline 7.5
  (0,7.5) text 10 "𝑥" #1319
  (5.72,7.5) text 10 "/" #16
  (10.72,7.5) text 10 "𝑥" #1319
)~"},
                        {R"~($x$)~", R"~(
5.72x4.53 baseline 4.42
  (0,4.42) text 10 "𝑥" #1319
)~"},
                        {R"~($overline(x)$)~", R"~(
5.72x6.53 baseline 6.42
  (0,6.42) text 10 "𝑥" #1319
  (0,0.6) shape
)~"},
                        {R"~($ underline(x) $)~", R"~(
5.72x6.53 baseline 4.42
  (0,4.42) text 10 "𝑥" #1319
  (0,5.93) shape
)~"},
                        {R"~($hat(x)$)~", R"~(
5.72x7.45 baseline 7.34
  (0,7.34) text 10 "𝑥" #1319
  (5.93,7.34) text 10 "̂" #2270
)~"},
                        {R"~($ cancel(x) $)~", R"~(
5.72x4.53 baseline 4.42
  (0,4.42) text 10 "𝑥" #1319
  (2.86,2.27) group 5.72x4.53
    (0,5.15) shape
)~"},
                        {R"~($ lr(( x/x )) $)~", R"~(
20.98x20.92 baseline 12.96
  (0,12.96) text 10 "(" #2455
  (7.63,6.19) text 10 "𝑥" #1319
  (7.63,19.82) text 10 "𝑥" #1319
  (7.63,10.46) shape
  (14.35,12.96) text 10 ")" #2456
)~"},
                        {R"~($ lr(|x/x|) $)~", R"~(
13.28x20.84 baseline 12.92
  (0,12.92) text 10 "|" #2698
  (3.78,6.15) text 10 "𝑥" #1319
  (3.78,19.78) text 10 "𝑥" #1319
  (3.78,10.42) shape
  (10.5,12.92) text 10 "|" #2698
)~"},
                        {R"~($ x \ x $)~", R"~(
5.72x15.56 baseline 15.56
  (0,4.42) text 10 "𝑥" #1319
  (0,15.45) text 10 "𝑥" #1319
)~"},
                        {R"~($ x &= x \ x &= x $)~", R"~(
24.78x15.56 baseline 15.56
  (0,4.42) text 10 "𝑥" #1319
  (8.5,4.42) text 10 "=" #30
  (19.06,4.42) text 10 "𝑥" #1319
  (0,15.45) text 10 "𝑥" #1319
  (8.5,15.45) text 10 "=" #30
  (19.06,15.45) text 10 "𝑥" #1319
)~"},
                    });
  Equations stix("stix math", "/usr/share/fonts/opentype/stix-word/STIXMath-Regular.otf");
  expect_frames(stix, {
                          {R"~($x^x$)~", R"~(
10.04x7.4 baseline 7.31
  (0,7.31) text 10 "𝑥" #2407
  (5.5,3.31) text 7.5 "𝑥" #2407
)~"},
                          {R"~($x_x^x$)~", R"~(
10.04x9.88 baseline 7.31
  (0,7.31) text 10 "𝑥" #2407
  (5.5,3.31) text 7.5 "𝑥" #2407
  (5.5,9.81) text 7.5 "𝑥" #2407
)~"},
                          {R"~($ sum_x^x $)~", R"~(
12.92x26.88 baseline 16.06
  (0,21.3) text 10 "∑" #3814
  (4.4,3.31) text 7.5 "𝑥" #2407
  (4.4,26.81) text 7.5 "𝑥" #2407
)~"},
                          {R"~($x'''''$)~", R"~(
12.41x9.17 baseline 9.09
  (0,9.09) text 10 "𝑥" #2407
  (5.5,5.09) text 7.5 "′" #818
  (6.58,5.09) text 7.5 "′" #818
  (7.67,5.09) text 7.5 "′" #818
  (8.75,5.09) text 7.5 "′" #818
  (9.84,5.09) text 7.5 "′" #818
)~"},
                          {R"~($frac(x, x)$)~", R"~(
6.13x12.98 baseline 8.11
  (1,3.31) text 7.5 "𝑥" #2407
  (1,12.91) text 7.5 "𝑥" #2407
  (1,5.61) shape
)~"},
                          {R"~($ x/x $)~", R"~(
7.5x17.3 baseline 10.21
  (1,4.41) text 10 "𝑥" #2407
  (1,17.21) text 10 "𝑥" #2407
  (1,7.71) shape
)~"},
                          {R"~($sqrt(x)$)~", R"~(
14.78x12.98 baseline 9.72
  (0,10.39) text 10 "√" #1071
  (9.28,0.99) shape
  (9.28,9.72) text 10 "𝑥" #2407
)~"},
                          {R"~($frac(x, x, style: "skewed")$)~", R"~(
11.25x7.41 baseline 6.21
  (0,3.31) text 7.5 "𝑥" #2407
  (7.13,7.34) text 7.5 "𝑥" #2407
  (4.79,7.02) text 10 "⁄" #832
)~"},
                          {R"~($frac(x, x, style: "horizontal")$)~", R"~(
13.78x6.9 baseline 6.76
  (0,6.76) text 10 "𝑥" #2407
  (5.5,6.76) text 10 "/" #16
  (8.28,6.76) text 10 "𝑥" #2407
)~"},
                          {R"~($x$)~", R"~(
5.5x4.5 baseline 4.41
  (0,4.41) text 10 "𝑥" #2407
)~"},
                          {R"~($overline(x)$)~", R"~(
5.5x7.8 baseline 7.71
  (0,7.71) text 10 "𝑥" #2407
  (0,0.99) shape
)~"},
                          {R"~($ underline(x) $)~", R"~(
5.5x7.8 baseline 4.41
  (0,4.41) text 10 "𝑥" #2407
  (0,6.81) shape
)~"},
                          {R"~($hat(x)$)~", R"~(
5.5x7.76 baseline 7.67
  (0,7.67) text 10 "𝑥" #2407
  (-0.05,7.67) text 10 "̂" #3796
)~"},
                          {R"~($ cancel(x) $)~", R"~(
5.5x4.5 baseline 4.41
  (0,4.41) text 10 "𝑥" #2407
  (2.75,2.25) group 5.5x4.5
    (0,5.05) shape
)~"},
                          {R"~($ lr(( x/x )) $)~", R"~(
19.47x18.82 baseline 11.73
  (0,15.66) text 10 "(" #3890
  (6.89,5.93) text 10 "𝑥" #2407
  (6.89,18.72) text 10 "𝑥" #2407
  (6.89,9.22) shape
  (13.39,15.66) text 10 ")" #3891
)~"},
                          {R"~($ lr(|x/x|) $)~", R"~(
11.5x19.18 baseline 12.09
  (0,19.18) text 10 "|" #93 #93 #93
  (3,6.29) text 10 "𝑥" #2407
  (3,19.09) text 10 "𝑥" #2407
  (3,9.59) shape
  (9.5,19.18) text 10 "|" #93 #93 #93
)~",
                           "glyph has assembly parts with overlap less than minConnectorOverlap"},
                          {R"~($ x \ x $)~", R"~(
5.5x15.5 baseline 15.5
  (0,4.41) text 10 "𝑥" #2407
  (0,15.41) text 10 "𝑥" #2407
)~"},
                          {R"~($ x &= x \ x &= x $)~", R"~(
23.41x15.5 baseline 15.5
  (0,4.41) text 10 "𝑥" #2407
  (8.28,4.41) text 10 "=" #30
  (17.91,4.41) text 10 "𝑥" #2407
  (0,15.41) text 10 "𝑥" #2407
  (8.28,15.41) text 10 "=" #30
  (17.91,15.41) text 10 "𝑥" #2407
)~"},
                      });
}

}  // namespace
}  // namespace lanyx_layout::math
