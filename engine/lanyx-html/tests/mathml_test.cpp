// Equations in the HTML target: the MathML tree of each equation of a
// table, and equations nested deeper than the stack would allow.
#include "../src/mathml/mathml.hpp"

#include <gtest/gtest.h>

#include <string>

#include "lanyx_html/elem.hpp"
#include "lanyx_html_testing/html_tree.hpp"
#include "lanyx_library/foundations/sequence.hpp"
#include "lanyx_testing/test_world.hpp"
#include "lanyx_utils/stack.hpp"

namespace lanyx_html {
namespace {

namespace ir = lanyx_library::math::ir;
using lanyx_library::foundations::Content;
using lanyx_library::foundations::StyleChain;
using testing::html_tree;

// One row of the table below. The pointers refer to string literals, which live as long as the
// program, so a row owns nothing and copying it is cheap. A new case needs only a new row, because
// the test loops over the whole table.
struct Equation {
  // Printed when the row fails and used for nothing else. It states the rule the row pins down, so
  // a changed tree should be checked against that rule before the expected text is updated.
  const char* name;
  // A whole document, not only an equation. Spaces just inside the dollar signs make a display
  // equation: "$x$" gives a p holding math, while "$ sum_(i=0)^n i $" gives a block holding math
  // with display="block". A row may hold two equations, as the factorial row does to compare "!"
  // at the end with "!" before a plus.
  const char* source;
  const char* tree;
};

// Each row is a small document and the tree the HTML target makes of it.
const Equation kEquations[] = {
    {"AnItalicLetterNeedsNoVariant", R"s($x$)s",
     R"t(p
  math
    mi
      "𝑥"
)t"},
    {"AnUprightLetterIsNormal", R"s($upright(x)$)s",
     R"t(p
  math
    mi mathvariant="normal"
      "x"
)t"},
    {"OperatorsWithDictionarySpacingHaveNoAttributes", R"s($x + y = z$)s",
     R"t(p
  math
    mi
      "𝑥"
    mo
      "+"
    mi
      "𝑦"
    mo
      "="
    mi
      "𝑧"
)t"},
    {"AGroupOfOneIsItsChildAnEmptyGroupAnEmptyRow", R"s($(x) ()$)s",
     R"t(p
  math
    mrow
      mo
        "("
      mi
        "𝑥"
      mo
        ")"
    mrow
      mo
        "("
      mrow
      mo
        ")"
)t"},
    {"ScriptLevelsCompareCappedAtTwo", R"s($x_(y_(z_w))$)s",
     R"t(p
  math
    msub
      mi
        "𝑥"
      msub
        mi
          "𝑦"
        msub
          mi
            "𝑧"
          mi
            "𝑤"
)t"},
    {"AScriptSizedItemInText", R"s($script(x) y$)s",
     R"t(p
  math
    mi scriptlevel="1" {math-shift: compact}
      "𝑥"
    mi
      "𝑦"
)t"},
    {"DisplayStyleAndCrampedInAnInlineEquation", R"s($display(x, cramped: #true) y$)s",
     R"t(p
  math
    mi displaystyle="true" {math-shift: compact}
      "𝑥"
    mi
      "𝑦"
)t"},
    {"SubscriptBeforeSuperscript", R"s($x_1^2$)s",
     R"t(p
  math
    msubsup
      mi
        "𝑥"
      mn
        "1"
      mn
        "2"
)t"},
    {"LeftAttachmentsGivePlaceholders", R"s($attach(x, tl: a) attach(y, bl: b, br: c)$)s",
     R"t(p
  math
    mmultiscripts
      mi
        "𝑥"
      mrow
      mrow
      mprescripts
      mrow
      mi
        "𝑎"
    mmultiscripts
      mi
        "𝑦"
      mi
        "𝑐"
      mrow
      mprescripts
      mi
        "𝑏"
      mrow
)t"},
    {"LimitsInADisplayEquation", R"s($ sum_(i=0)^n i $)s",
     R"t(block
  math display="block"
    munderover
      mo lspace="0em"
        "∑"
      mrow
        mi
          "𝑖"
        mo lspace="0em" rspace="0em"
          "="
        mn
          "0"
      mi
        "𝑛"
    mi
      "𝑖"
)t"},
    {"LimitsInlineAreNotMovable", R"s($limits(sum)_a^b x$)s",
     R"t(p
  math
    munderover
      mo lspace="0em" movablelimits="false"
        "∑"
      mi
        "𝑎"
      mi
        "𝑏"
    mi
      "𝑥"
)t"},
    {"AFractionWithAndWithoutLine", R"s($a/b binom(n, k)$)s",
     R"t(p
  math
    mfrac
      mi
        "𝑎"
      mi
        "𝑏"
    mrow
      mo
        "("
      mfrac linethickness="0"
        mi
          "𝑛"
        mi
          "𝑘"
      mo
        ")"
)t"},
    {"ASkewedFractionIsItsNumerator", R"s($frac(a, b, style: "skewed")$)s",
     R"t(p
  math
    mi scriptlevel="1"
      "𝑎"
warning: skewed fraction was ignored during MathML export
)t"},
    {"TheSolidusAlwaysCarriesItsSpacing", R"s($frac(a, b, style: "horizontal")$)s",
     R"t(p
  math
    mi
      "𝑎"
    mo lspace="0em" rspace="0em"
      "/"
    mi
      "𝑏"
)t"},
    {"MatrixSegmentsAlternate", R"s($mat(a &= b, c; d &= e, f)$)s",
     R"t(p
  math
    mrow
      mo
        "("
      mtable
        mtr
          mtd class="right-align right-flush"
            mi
              "𝑎"
          mtd class="left-align left-flush"
            mo form="infix" lspace="0em" rspace="0em"
              "="
            mi
              "𝑏"
          mtd
            mi
              "𝑐"
        mtr
          mtd class="right-align right-flush"
            mi
              "𝑑"
          mtd class="left-align left-flush"
            mo form="infix" lspace="0em" rspace="0em"
              "="
            mi
              "𝑒"
          mtd
            mi
              "𝑓"
      mo
        ")"
)t"},
    {"AOneColumnMatrixWithAlignmentIsAligned", R"s($mat(a &= b; c &= d)$)s",
     R"t(p
  math
    mrow
      mo
        "("
      mtable class="aligned"
        mtr
          mtd
            mi
              "𝑎"
          mtd
            mo form="infix" lspace="0em" rspace="0em"
              "="
            mi
              "𝑏"
        mtr
          mtd
            mi
              "𝑐"
          mtd
            mo form="infix" lspace="0em" rspace="0em"
              "="
            mi
              "𝑑"
      mo
        ")"
)t"},
    {"Cases", R"s($cases(a, b)$)s",
     R"t(p
  math
    mrow
      mo
        "{"
      mtable class="cases"
        mtr
          mtd
            mi
              "𝑎"
        mtr
          mtd
            mi
              "𝑏"
)t"},
    {"ARightAlignedMatrix", R"s($mat(align: #right, a, b)$)s",
     R"t(p
  math
    mrow
      mo
        "("
      mtable class="right-align"
        mtr
          mtd
            mi
              "𝑎"
          mtd
            mi
              "𝑏"
      mo
        ")"
)t"},
    {"AMultilineEquationAlignedAndNot", R"s($ a &= b \ c &= d $
$ a = b \ c $)s",
     R"t(block
  math display="block"
    mtable class="multiline-equation aligned"
      mtr
        mtd
          mi
            "𝑎"
        mtd
          mo form="infix"
            "="
          mi
            "𝑏"
      mtr
        mtd
          mi
            "𝑐"
        mtd
          mo form="infix"
            "="
          mi
            "𝑑"
block
  math display="block"
    mtable class="multiline-equation"
      mtr
        mtd
          mi
            "𝑎"
          mo
            "="
          mi
            "𝑏"
      mtr
        mtd
          mi
            "𝑐"
)t"},
    {"ABinaryOperatorFirstInARowIsInfix", R"s($class("binary", -) x$)s",
     R"t(p
  math
    mo form="infix" lspace="0em"
      "−"
    mi
      "𝑥"
)t"},
    {"AnOpeningParenthesisThatDoesNotStretch", R"s($\( x$)s",
     R"t(p
  math
    mo stretchy="false"
      "("
    mi
      "𝑥"
)t"},
    {"SeparatorsListedAndNot", R"s($a, b class("punctuation", x) y$)s",
     R"t(p
  math
    mi
      "𝑎"
    mo
      ","
    mi
      "𝑏"
    mo separator="true" lspace="0em" rspace="0.16666666666666666em"
      "𝑥"
    mi
      "𝑦"
)t"},
    {"AStretchedMidIsStretchyAndSymmetric", R"s($lr(\( x mid(bar.v) y \))$)s",
     R"t(p
  math
    mrow
      mo
        "("
      mrow
        mi
          "𝑥"
        mo fence="false" stretchy="true" symmetric="true"
          "|"
        mi
          "𝑦"
      mo
        ")"
)t"},
    {"ARequestedSizeIsAMinimum", R"s($lr(( x ), size: #200%)$)s",
     R"t(p
  math
    mrow
      mo minsize="200%"
        "("
      mi
        "𝑥"
      mo minsize="200%"
        ")"
)t"},
    {"AComposedSizeOfExactlyAHundredPercentIsNoMinimum", R"s($stretch(stretch(|, size: #50%), size: #200%)$)s",
     R"t(p
  math
    mo lspace="0em" rspace="0em" stretchy="true" symmetric="true"
      "|"
)t"},
    {"AScriptOperatorKeepsNoFormOrSpacing", R"s($x^+$)s",
     R"t(p
  math
    msup
      mi
        "𝑥"
      mo
        "+"
)t"},
    {"Primes", R"s($#math.primes(0) x' y'''''$)s",
     R"t(p
  math
    mo form="postfix" lspace="0em" rspace="0em"
      ""
    msup
      mi
        "𝑥"
      mo
        "′"
    msup
      mi
        "𝑦"
      mo
        "′′′′′"
)t"},
    {"TheFactorialIsPostfix", R"s($n!$ $n! + 1$)s",
     R"t(p
  math
    mi
      "𝑛"
    mo
      "!"
  space
  math
    mi
      "𝑛"
    mo form="postfix"
      "!"
    mo
      "+"
    mn
      "1"
)t"},
    {"IgnoredConstructsWarn", R"s($cancel(x) underline(y) overline(z)$)s",
     R"t(p
  math
    mi
      "𝑥"
    mi
      "𝑦"
    mi
      "𝑧"
warning: cancel was ignored during MathML export
warning: underline was ignored during MathML export
warning: overline was ignored during MathML export
)t"},
    {"AnEmbellishedOperatorHandsItsSpacingToItsCore", R"s($a lim_x b$)s",
     R"t(p
  math
    mi
      "𝑎"
    msub
      mo form="prefix" lspace="0.16666666666666666em" rspace="0.16666666666666666em"
        "lim"
      mi
        "𝑥"
    mi
      "𝑏"
)t"},
    {"Roots", R"s($sqrt(x) root(3, y)$)s",
     R"t(p
  math
    msqrt
      mi
        "𝑥"
    mroot
      mi
        "𝑦"
      mn
        "3"
)t"},
    {"Accents", R"s($hat(x) hat(y, dotless: #false) overbrace(z, w) underbrace(u, v)$)s",
     R"t(p
  math
    mover accent="true"
      mi
        "𝑥"
      mo
        "\u{302}"
    mover accent="true" class="dotted"
      mi
        "𝑦"
      mo
        "\u{302}"
    mover
      mover accent="true"
        mi {math-shift: normal}
          "𝑧"
        mo
          "⏞"
      mi
        "𝑤"
    munder
      munder accentunder="true"
        mi
          "𝑢"
        mo
          "⏟"
      mi
        "𝑣"
)t"},
    {"TextNumbersAndSpacing", R"s($x "text" 12 #h(1em) y$)s",
     R"t(p
  math
    mi
      "𝑥"
    mspace width="0.2222em"
    mtext
      "text"
    mspace width="0.2222em"
    mn
      "12"
    mspace width="1em"
    mi
      "𝑦"
)t"},
    {"ASpacingThatIsNotFiniteHasNoWidth", R"s($a #h(float.inf * 1pt) b$)s",
     R"t(p
  math
    mi
      "𝑎"
    mspace
    mi
      "𝑏"
warning: CSS value must be finite
)t"},
    {"SpacingAroundANonOperatorItem", R"s($a cancel(+) b$)s",
     R"t(p
  math
    mi
      "𝑎"
    mspace width="0.2222222222222222em"
    mo form="prefix"
      "+"
    mspace width="0.2222222222222222em"
    mi
      "𝑏"
warning: cancel was ignored during MathML export
)t"},
    {"ASuppressedLeftSpace", R"s($ a &cancel(=) b \ c $)s",
     R"t(block
  math display="block"
    mtable class="multiline-equation aligned"
      mtr
        mtd
          mi
            "𝑎"
        mtd
          mo lspace="0em" rspace="0em"
            "="
          mspace width="0.2777777777777778em"
          mi
            "𝑏"
      mtr
        mtd
          mi
            "𝑐"
        mtd
warning: cancel was ignored during MathML export
)t"},
    {"AFencedBodyAcrossRows", R"s($ lr(( a \ b )) $)s",
     R"t(block
  math display="block"
    mtable class="multiline-equation"
      mtr
        mtd
          mrow
            mo
              "("
            mi
              "𝑎"
      mtr
        mtd
          mrow
            mi
              "𝑏"
            mo
              ")"
)t"},
    {"AMathmlElementAndABox", R"s($#html.elem("mrow", $x + 1$) #box[t]$)s",
     R"t(p
  math
    mrow
      mi
        "𝑥"
      mo
        "+"
      mn
        "1"
    mspace width="0.2222em"
    box
)t"},
};

// Rows are independent: each is turned into a tree by its own call, so their order in the table
// doesn't matter.
TEST(Mathml, EquationsAndTheirTrees) {
  // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run reports all the
  // failing rows, each with its name.
  for (const Equation& e : kEquations) EXPECT_EQ(html_tree(e.source), e.tree) << e.name;
}

// A primes count is checked before the text of its `mo` is built: markup
// primes reach the converter without the primes element's own check.
TEST(Mathml, TooManyPrimesEndTheEquation) {
  // 5000 is 904 over the limit of 4096. The primes are typed as plain apostrophes after the x,
  // which is the route that skips the element's check. Five of them become a single mo with five
  // prime characters, as a row of the table shows, so the text grows with the count and needs a
  // bound.
  std::string source = "$x" + std::string(5000, '\'') + "$";
  // The error is the whole output: no partial tree comes before it.
  EXPECT_EQ(html_tree(source), "error: a group holds at most 4096 primes\n");
}

// A script nests fractions far deeper than the resolver allows: the
// equation ends with the resolver's error, never with an exhausted stack.
TEST(Mathml, FractionsNestedTenThousandDeepEndWithAnError) {
  // A pass wraps the previous x as the numerator of a new fraction: after one pass it is a over 2,
  // after two it is that fraction over 2. The loop adds one level at a time, so the full depth of
  // 10000 is only met when the last line shows x.
  std::string out = html_tree("#let x = $a$\n#for i in range(10000) { x = $#x / 2$ }\n#x");
  // Comparing the full text also shows that the error is reported once, not once per level.
  EXPECT_EQ(out, "error: equation is nested too deeply (the limit is 256 levels)\n");
}

// A tree far deeper than one stack segment holds converts on a thread with
// little stack: the walk moves on to fresh segments instead of overflowing.
TEST(Mathml, ADeepTreeConvertsOnASmallStack) {
  // Far above the resolver's limit of 256 levels. That limit doesn't apply here, because the test
  // builds the resolved items by hand and gives them straight to the converter.
  constexpr size_t kDepth = 5000;
  lanyx_testing::TestWorld world;
  lanyx_library::Engine engine = world.engine();
  StyleChain styles;
  // Makes a leaf item holding one letter. It captures by reference and uses the styles declared
  // above, so it must not outlive this test.
  auto glyph = [&](const char* text) {
    ir::GlyphItem g;
    g.text = lanyx_utils::Str(text);
    return ir::make_boxed(std::move(g), styles, ir::kUnsetClass, lanyx_syntax::Span::detached());
  };
  // Declared outside the lambda so that the count is still there once the tree is gone. It stays 0
  // if the lambda returns early, which makes the last check fail as well.
  size_t depth = 0;
  // The outer call gives plenty of stack for building the nested tree. The tree and the converted
  // nodes are locals of this lambda, so they are also destroyed on that stack and not on the
  // test's own.
  lanyx_utils::stack::run_on_large_stack([&] {
    // The innermost letter. The denominators use "b", so the two can be told apart.
    ir::MathItem tree = glyph("a");
    for (size_t i = 0; i < kDepth; ++i) {
      // The old tree is moved into the numerator and the new fraction takes its place, so the
      // growing tree is never copied. Three passes give ((a/b)/b)/b: the depth lies wholly on the
      // numerator side.
      tree = ir::make_boxed(ir::FractionItem{std::move(tree), glyph("b"), ir::Em::zero(), true}, styles,
                            ir::kUnsetClass, lanyx_syntax::Span::detached());
    }
    mathml::MathContext ctx(engine, true, styles.links(), lanyx_syntax::Span::detached());
    // Starts as a success with no nodes, and lives outside the inner lambda so that the result
    // survives it. If the assignment never happened, the size check below would fail on the empty
    // vector.
    lanyx_library::diag::SourceResult<std::vector<Content>> nodes = std::vector<Content>();
    // Despite the function's name, the second argument makes this stack small: 256 * 1024 is
    // 262144 bytes, about 52 for each of the 5000 levels. A recursive walk can't fit in that, so
    // the conversion succeeds only if it moves to new segments on the way.
    lanyx_utils::stack::run_on_large_stack([&] { nodes = ctx.handle_into_nodes(tree); }, 256 * 1024);
    // The result is tested before its size is read. One node is expected because the outermost
    // fraction holds the others. A failed ASSERT leaves only this lambda, not the test.
    ASSERT_TRUE(nodes && nodes->size() == 1);
    // Down the numerators to the innermost letter.
    const Content* c = &nodes->front();
    // A loop rather than recursion, so checking the depth needs no deep stack itself. The type is
    // tested before the payload is read. The walk ends at the letter, whose tag is not mfrac.
    while (c->is<HtmlElem>() && c->payload<HtmlElem>().tag == dom::HtmlTag::constant("mfrac")) {
      ++depth;
      // A reference into the tree that nodes owns, so nothing is copied. A fraction with no body
      // would throw here, and the test would fail instead of reading a missing value.
      const Content& body = c->payload<HtmlElem>().body.local()->value();
      // The body is a sequence with the numerator first and the denominator second. Taking the
      // last child instead would land on a "b" at once and stop the count at 1.
      c = &body.payload<lanyx_library::foundations::SequenceElem>().children.front();
    }
  });
  // Equality, not a lower bound: a level that was dropped, merged or cut off during the conversion
  // would change the count.
  EXPECT_EQ(depth, kDepth);
}

}  // namespace
}  // namespace lanyx_html
