// Parser golden trees in compact form, the stored errors with their hints,
// the depth limit, and losslessness over random and garbled input.
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "lanyx_syntax/linked.hpp"
#include "lanyx_syntax/parser.hpp"
#include "lanyx_syntax/source.hpp"
#include "lanyx_syntax/path.hpp"
#include "parser.hpp"  // the parser itself, for its work count
#include "small_stack.hpp"
#include "tree_print.hpp"

namespace lanyx_syntax {
namespace {

using testing::tree;
using M = SyntaxMode;

// Maps each of the three modes to its public entry point. The switch has no default label, so a
// compiler with enum warnings on can point out a mode added later; a value outside the three cases
// reaches the final return and is parsed as markup.
SyntaxNode parse_in(SyntaxMode mode, std::string_view text) {
  switch (mode) {
    case M::Markup: return parse(text);
    case M::Math: return parse_math(text);
    case M::Code: return parse_code(text);
  }
  return parse(text);
}

// Holds views, not strings, so the text must outlive the registered test parameters. The string
// literals below do. A case built from a temporary std::string would dangle by the time the test
// body runs.
struct TreeCase {
  SyntaxMode mode;
  std::string_view input;
  std::string_view tree;
};

// The cases carry no names, so gtest numbers them by position within their suite, as in
// Frame/ParserGolden.Tree/0. A case added in the middle shifts the numbers after it, and with them
// any test filter that uses them.
class ParserGolden : public ::testing::TestWithParam<TreeCase> {};

// In the compact form an inner node is Kind[children] and a leaf is Kind"text".
// Error("message")"text" is an error leaf with the text it covers, which is empty where something
// is missing, and !("message") before a node marks a warning on a node that keeps its kind and
// children. Both checks use EXPECT, so a wrong tree does not hide lost text.
TEST_P(ParserGolden, Tree) {
  const auto& c = GetParam();
  SyntaxNode root = parse_in(c.mode, c.input);
  EXPECT_EQ(tree(root), c.tree) << "input: " << c.input;
  EXPECT_EQ(root.full_text(), c.input);
}

// Empty input still gives a root of the kind of its mode, and trivia at the end hangs directly
// under the root: in "(1) " the space follows the Parenthesized node. The raw strings need the ~
// in their delimiter because the trees contain )" themselves, as in RightParen")", which would end
// a plain raw string too early.
INSTANTIATE_TEST_SUITE_P(Frame, ParserGolden, ::testing::Values(
    TreeCase{M::Markup, "", "Markup[]"},
    TreeCase{M::Code, "", "Code[]"},
    TreeCase{M::Math, "", "Math[]"},
    TreeCase{M::Code, " // c", R"~(Code[Space" " LineComment"// c"])~"},
    TreeCase{M::Code, "(1) ", R"~(Code[Parenthesized[LeftParen"(" Int"1" RightParen")"] Space" "])~"},
    TreeCase{M::Code, "\"open", R"~(Code[Error("unclosed string")"\"open"])~"}));

// Nesting shows precedence and associativity: "a - b - c" groups to the left, "a = b = c" to the
// right. A line break ends an expression before "+", which then starts a unary one, but not before
// ".b". "x not y" gets a single error for the missing `in` and no second one about a separator. In
// "{a ]" the open brace becomes the error, the block ends after "a", and the stray bracket is
// reported at the root.
INSTANTIATE_TEST_SUITE_P(Code, ParserGolden, ::testing::Values(
    TreeCase{M::Code, "a + b * c", R"~(Code[Binary[Ident"a" Space" " Plus"+" Space" " Binary[Ident"b" Space" " Star"*" Space" " Ident"c"]]])~"},
    TreeCase{M::Code, "a - b - c", R"~(Code[Binary[Binary[Ident"a" Space" " Minus"-" Space" " Ident"b"] Space" " Minus"-" Space" " Ident"c"]])~"},
    TreeCase{M::Code, "a = b = c", R"~(Code[Binary[Ident"a" Space" " Eq"=" Space" " Binary[Ident"b" Space" " Eq"=" Space" " Ident"c"]]])~"},
    TreeCase{M::Code, "a < b < c", R"~(Code[Binary[Binary[Ident"a" Space" " Lt"<" Space" " Ident"b"] Space" " Lt"<" Space" " Ident"c"]])~"},
    TreeCase{M::Code, "not a and b", R"~(Code[Binary[Unary[Not"not" Space" " Ident"a"] Space" " And"and" Space" " Ident"b"]])~"},
    TreeCase{M::Code, "x not in y", R"~(Code[Binary[Ident"x" Space" " Not"not" Space" " In"in" Space" " Ident"y"]])~"},
    TreeCase{M::Code, "x not y", R"~(Code[Ident"x" Space" " Not"not" Error("expected keyword `in`")"" Space" " Ident"y"])~"},
    TreeCase{M::Code, "f (x)", R"~(Code[Ident"f" Error("expected semicolon or line break")"" Space" " Parenthesized[LeftParen"(" Ident"x" RightParen")"]])~"},
    TreeCase{M::Code, "a\n+ b", R"~(Code[Ident"a" Space"\n" Unary[Plus"+" Space" " Ident"b"]])~"},
    TreeCase{M::Code, "a\n.b", R"~(Code[FieldAccess[Ident"a" Space"\n" Dot"." Ident"b"]])~"},
    TreeCase{M::Code, "x => x + 1", R"~(Code[Closure[Params[Ident"x"] Space" " Arrow"=>" Space" " Binary[Ident"x" Space" " Plus"+" Space" " Int"1"]]])~"},
    TreeCase{M::Code, "{a b}", R"~(Code[CodeBlock[LeftBrace"{" Code[Ident"a" Error("expected semicolon or line break")"" Space" " Ident"b"] RightBrace"}"]])~"},
    TreeCase{M::Code, "{a ]", R"~(Code[CodeBlock[Error("unclosed delimiter")"{" Code[Ident"a"]] Space" " Error("unexpected closing bracket")"]"])~"},
    TreeCase{M::Code, "{_ = 1}", R"~(Code[CodeBlock[LeftBrace"{" Code[DestructAssignment[Underscore"_" Space" " Eq"=" Space" " Int"1"]] RightBrace"}"]])~"},
    TreeCase{M::Code, "_", R"~(Code[Error("expected expression, found underscore")"_"])~"}));

// What a group is depends on its contents and on what follows it. "(x)" before "=>" becomes
// Params; "(x,)" before "=" becomes Destructuring, while "(x) = 1" stays a Binary over a
// Parenthesized. The first item fixes the collection: "(1, a: 2)" is an Array and its pair is the
// error, "(a: 1, 2)" is a Dict and its integer is. Duplicates are reported on the later entry, and
// the identifier a and the string "a" count as the same key. Field access is allowed as an
// assignment target but not as a let pattern.
INSTANTIATE_TEST_SUITE_P(Collections, ParserGolden, ::testing::Values(
    TreeCase{M::Code, "()", R"~(Code[Array[LeftParen"(" RightParen")"]])~"},
    TreeCase{M::Code, "(:)", R"~(Code[Dict[LeftParen"(" Colon":" RightParen")"]])~"},
    TreeCase{M::Code, "(1,)", R"~(Code[Array[LeftParen"(" Int"1" Comma"," RightParen")"]])~"},
    TreeCase{M::Code, "(..a)", R"~(Code[Array[LeftParen"(" Spread[Dots".." Ident"a"] RightParen")"]])~"},
    TreeCase{M::Code, "(: ..a, ..b)", R"~(Code[Dict[LeftParen"(" Colon":" Space" " Spread[Dots".." Ident"a"] Comma"," Space" " Spread[Dots".." Ident"b"] RightParen")"]])~"},
    TreeCase{M::Code, "(a: 1, \"a\": 2)", R"~(Code[Dict[LeftParen"(" Named[Ident"a" Colon":" Space" " Int"1"] Comma"," Space" " Keyed[Error("duplicate key: a")"\"a\"" Colon":" Space" " Int"2"] RightParen")"]])~"},
    TreeCase{M::Code, "(1, a: 2)", R"~(Code[Array[LeftParen"(" Int"1" Comma"," Space" " Error("expected expression, found named pair")"a: 2" RightParen")"]])~"},
    TreeCase{M::Code, "(a: 1, 2)", R"~(Code[Dict[LeftParen"(" Named[Ident"a" Colon":" Space" " Int"1"] Comma"," Space" " Error("expected named or keyed pair, found integer")"2" RightParen")"]])~"},
    TreeCase{M::Code, "(x) => x", R"~(Code[Closure[Params[LeftParen"(" Ident"x" RightParen")"] Space" " Arrow"=>" Space" " Ident"x"]])~"},
    TreeCase{M::Code, "(x, y) = (1, 2)", R"~(Code[DestructAssignment[Destructuring[LeftParen"(" Ident"x" Comma"," Space" " Ident"y" RightParen")"] Space" " Eq"=" Space" " Array[LeftParen"(" Int"1" Comma"," Space" " Int"2" RightParen")"]]])~"},
    TreeCase{M::Code, "(x) = 1", R"~(Code[Binary[Parenthesized[LeftParen"(" Ident"x" RightParen")"] Space" " Eq"=" Space" " Int"1"]])~"},
    TreeCase{M::Code, "(x,) = t", R"~(Code[DestructAssignment[Destructuring[LeftParen"(" Ident"x" Comma"," RightParen")"] Space" " Eq"=" Space" " Ident"t"]])~"},
    TreeCase{M::Code, "(a.b: c) = d", R"~(Code[DestructAssignment[Destructuring[LeftParen"(" Named[Error("expected identifier, found field access")"a.b" Colon":" Space" " Ident"c"] RightParen")"] Space" " Eq"=" Space" " Ident"d"]])~"},
    TreeCase{M::Code, "(a.b, c) = d", R"~(Code[DestructAssignment[Destructuring[LeftParen"(" FieldAccess[Ident"a" Dot"." Ident"b"] Comma"," Space" " Ident"c" RightParen")"] Space" " Eq"=" Space" " Ident"d"]])~"},
    TreeCase{M::Code, "(a, a) => 1", R"~(Code[Closure[Params[LeftParen"(" Ident"a" Comma"," Space" " Error("duplicate parameter: a")"a" RightParen")"] Space" " Arrow"=>" Space" " Int"1"]])~"},
    TreeCase{M::Code, "(..a, ..b) => 1", R"~(Code[Closure[Params[LeftParen"(" Spread[Dots".." Ident"a"] Comma"," Space" " Error("only one argument sink is allowed")"..b" RightParen")"] Space" " Arrow"=>" Space" " Int"1"]])~"},
    TreeCase{M::Code, "(x: 1) => x", R"~(Code[Closure[Params[LeftParen"(" Named[Ident"x" Colon":" Space" " Int"1"] RightParen")"] Space" " Arrow"=>" Space" " Ident"x"]])~"},
    TreeCase{M::Code, "let (a, ..b, ..c) = x", R"~(Code[LetBinding[Let"let" Space" " Destructuring[LeftParen"(" Ident"a" Comma"," Space" " Spread[Dots".." Ident"b"] Comma"," Space" " Error("only one destructuring sink is allowed")"..c" RightParen")"] Space" " Eq"=" Space" " Ident"x"]])~"},
    TreeCase{M::Code, "let (a, a) = x", R"~(Code[LetBinding[Let"let" Space" " Destructuring[LeftParen"(" Ident"a" Comma"," Space" " Error("duplicate binding: a")"a" RightParen")"] Space" " Eq"=" Space" " Ident"x"]])~"},
    TreeCase{M::Code, "let (a.b,) = x", R"~(Code[LetBinding[Let"let" Space" " Destructuring[LeftParen"(" Error("expected pattern, found field access")"a.b" Comma"," RightParen")"] Space" " Eq"=" Space" " Ident"x"]])~"},
    TreeCase{M::Code, "f(a: 1, a: 2)", R"~(Code[FuncCall[Ident"f" Args[LeftParen"(" Named[Ident"a" Colon":" Space" " Int"1"] Comma"," Space" " Named[Error("duplicate argument: a")"a" Colon":" Space" " Int"2"] RightParen")"]]])~"},
    TreeCase{M::Code, "f(x)[a][b]", R"~(Code[FuncCall[Ident"f" Args[LeftParen"(" Ident"x" RightParen")" ContentBlock[LeftBracket"[" Markup[Text"a"] RightBracket"]"] ContentBlock[LeftBracket"[" Markup[Text"b"] RightBracket"]"]]]])~"},
    TreeCase{M::Code, "f[a]", R"~(Code[FuncCall[Ident"f" Args[ContentBlock[LeftBracket"[" Markup[Text"a"] RightBracket"]"]]]])~"},
    TreeCase{M::Code, "(1, 2", R"~(Code[Array[Error("unclosed delimiter")"(" Int"1" Comma"," Space" " Int"2"]])~"}));

// Missing parts become errors with empty text and parsing goes on: "if a b" gives one for the
// block, then one for the separator before b. "let x" is complete without a value, but "let (a,
// b)" needs the equals sign. Import items may end in a comma, and in parentheses they may span
// lines, with the parentheses outside the ImportItems node. The line break after return ends it,
// so x is a separate expression.
INSTANTIATE_TEST_SUITE_P(Statements, ParserGolden, ::testing::Values(
    TreeCase{M::Code, "let x", R"~(Code[LetBinding[Let"let" Space" " Ident"x"]])~"},
    TreeCase{M::Code, "let f(x, y: 2) = x", R"~(Code[LetBinding[Let"let" Space" " Closure[Ident"f" Params[LeftParen"(" Ident"x" Comma"," Space" " Named[Ident"y" Colon":" Space" " Int"2"] RightParen")"] Space" " Eq"=" Space" " Ident"x"]]])~"},
    TreeCase{M::Code, "let (a, b)", R"~(Code[LetBinding[Let"let" Space" " Destructuring[LeftParen"(" Ident"a" Comma"," Space" " Ident"b" RightParen")"] Error("expected equals sign")""]])~"},
    TreeCase{M::Code, "set text.x(1) if y", R"~(Code[SetRule[Set"set" Space" " FieldAccess[Ident"text" Dot"." Ident"x"] Args[LeftParen"(" Int"1" RightParen")"] Space" " If"if" Space" " Ident"y"]])~"},
    TreeCase{M::Code, "show: it => it", R"~(Code[ShowRule[Show"show" Colon":" Space" " Closure[Params[Ident"it"] Space" " Arrow"=>" Space" " Ident"it"]]])~"},
    TreeCase{M::Code, "show x", R"~(Code[ShowRule[Show"show" Error("expected colon")"" Space" " Ident"x"]])~"},
    TreeCase{M::Code, "if a {b} else if c {d} else {e}", R"~(Code[Conditional[If"if" Space" " Ident"a" Space" " CodeBlock[LeftBrace"{" Code[Ident"b"] RightBrace"}"] Space" " Else"else" Space" " Conditional[If"if" Space" " Ident"c" Space" " CodeBlock[LeftBrace"{" Code[Ident"d"] RightBrace"}"] Space" " Else"else" Space" " CodeBlock[LeftBrace"{" Code[Ident"e"] RightBrace"}"]]]])~"},
    TreeCase{M::Code, "if a b", R"~(Code[Conditional[If"if" Space" " Ident"a" Error("expected block")""] Error("expected semicolon or line break")"" Space" " Ident"b"])~"},
    TreeCase{M::Code, "if a {b}\nelse {c}", R"~(Code[Conditional[If"if" Space" " Ident"a" Space" " CodeBlock[LeftBrace"{" Code[Ident"b"] RightBrace"}"] Space"\n" Else"else" Space" " CodeBlock[LeftBrace"{" Code[Ident"c"] RightBrace"}"]]])~"},
    TreeCase{M::Code, "for x, y in z {}", R"~(Code[ForLoop[For"for" Space" " Ident"x" Error("unexpected comma")"," Space" " Ident"y" Space" " In"in" Space" " Ident"z" Space" " CodeBlock[LeftBrace"{" Code[] RightBrace"}"]]])~"},
    TreeCase{M::Code, "while x [y]", R"~(Code[WhileLoop[While"while" Space" " Ident"x" Space" " ContentBlock[LeftBracket"[" Markup[Text"y"] RightBracket"]"]]])~"},
    TreeCase{M::Code, "import \"a\": b, c.d as e,", R"~(Code[ModuleImport[Import"import" Space" " Str"\"a\"" Colon":" Space" " ImportItems[ImportItemPath[Ident"b"] Comma"," Space" " RenamedImportItem[ImportItemPath[Ident"c" Dot"." Ident"d"] Space" " As"as" Space" " Ident"e"] Comma","]]])~"},
    TreeCase{M::Code, "import \"a\": (b,\nc)", R"~(Code[ModuleImport[Import"import" Space" " Str"\"a\"" Colon":" Space" " LeftParen"(" ImportItems[ImportItemPath[Ident"b"] Comma"," Space"\n" ImportItemPath[Ident"c"]] RightParen")"]])~"},
    TreeCase{M::Code, "import \"a\": (b", R"~(Code[ModuleImport[Import"import" Space" " Str"\"a\"" Colon":" Space" " Error("unclosed delimiter")"(" ImportItems[ImportItemPath[Ident"b"]]]])~"},
    TreeCase{M::Code, "import \"a\" as b: *", R"~(Code[ModuleImport[Import"import" Space" " Str"\"a\"" Space" " As"as" Space" " Ident"b" Colon":" Space" " Star"*"]])~"},
    TreeCase{M::Code, "import \"a\": b c", R"~(Code[ModuleImport[Import"import" Space" " Str"\"a\"" Colon":" Space" " ImportItems[ImportItemPath[Ident"b"] Error("expected comma")"" Space" " ImportItemPath[Ident"c"]]]])~"},
    TreeCase{M::Code, "{return\nx}", R"~(Code[CodeBlock[LeftBrace"{" Code[FuncReturn[Return"return"] Space"\n" Ident"x"] RightBrace"}"]])~"},
    TreeCase{M::Code, "include \"x\"", R"~(Code[ModuleInclude[Include"include" Space" " Str"\"x\""]])~"}));

// Balanced brackets are plain text, and a closer with no opener is an error; inside "#[a [b] c]"
// the same balance keeps the first "]" from ending the block. A paragraph break ends an open
// Strong, with the error on its star. Indentation decides what a list item holds: in "- a\n  b\nc"
// the indented b belongs to it, c does not. An embedded expression stops at a space, so "#f (x)"
// is no call and "#context a + b" takes only a. Unlike in code, "else" after a line break is text
// here.
INSTANTIATE_TEST_SUITE_P(Markup, ParserGolden, ::testing::Values(
    TreeCase{M::Markup, "*a*", R"~(Markup[Strong[Star"*" Markup[Text"a"] Star"*"]])~"},
    TreeCase{M::Markup, "**", R"~(Markup[!("no text within stars")Strong[Star"*" Markup[] Star"*"]])~"},
    TreeCase{M::Markup, "__", R"~(Markup[!("no text within underscores")Emph[Underscore"_" Markup[] Underscore"_"]])~"},
    TreeCase{M::Markup, "*a\n\nb", R"~(Markup[Strong[Error("unclosed delimiter")"*" Markup[Text"a" Parbreak"\n\n"]] Text"b"])~"},
    TreeCase{M::Markup, "*a _b_ c*", R"~(Markup[Strong[Star"*" Markup[Text"a" Space" " Emph[Underscore"_" Markup[Text"b"] Underscore"_"] Space" " Text"c"] Star"*"]])~"},
    TreeCase{M::Markup, "a [b] c ]", R"~(Markup[Text"a" Space" " Text"[" Text"b" Text"]" Space" " Text"c" Space" " Error("unexpected closing bracket")"]"])~"},
    TreeCase{M::Markup, "#[a [b] c]", R"~(Markup[Hash"#" ContentBlock[LeftBracket"[" Markup[Text"a" Space" " Text"[" Text"b" Text"]" Space" " Text"c"] RightBracket"]"]])~"},
    TreeCase{M::Markup, "a == b\n== c", R"~(Markup[Text"a" Space" " Text"==" Space" " Text"b" Space"\n" Heading[HeadingMarker"==" Space" " Markup[Text"c"]]])~"},
    TreeCase{M::Markup, "= a <l> b", R"~(Markup[Heading[HeadingMarker"=" Space" " Markup[Text"a"]] Space" " Label"<l>" Space" " Text"b"])~"},
    TreeCase{M::Markup, "- a\n  b\nc", R"~(Markup[ListItem[ListMarker"-" Space" " Markup[Text"a" Space"\n  " Text"b"]] Space"\n" Text"c"])~"},
    TreeCase{M::Markup, "- a\n  - b", R"~(Markup[ListItem[ListMarker"-" Space" " Markup[Text"a" Space"\n  " ListItem[ListMarker"-" Space" " Markup[Text"b"]]]]])~"},
    TreeCase{M::Markup, "+ a\n1. b", R"~(Markup[EnumItem[EnumMarker"+" Space" " Markup[Text"a"]] Space"\n" EnumItem[EnumMarker"1." Space" " Markup[Text"b"]]])~"},
    TreeCase{M::Markup, "/ term\n  : desc", R"~(Markup[TermItem[TermMarker"/" Space" " Markup[Text"term"] Space"\n  " Colon":" Space" " Markup[Text"desc"]]])~"},
    TreeCase{M::Markup, "/ term", R"~(Markup[TermItem[TermMarker"/" Space" " Markup[Text"term"] Error("expected colon")"" Markup[]]])~"},
    TreeCase{M::Markup, "a - b: c", R"~(Markup[Text"a" Space" " Text"-" Space" " Text"b" Text":" Space" " Text"c"])~"},
    TreeCase{M::Markup, "@r[s] @r [x]", R"~(Markup[Ref[RefMarker"@r" ContentBlock[LeftBracket"[" Markup[Text"s"] RightBracket"]"]] Space" " Ref[RefMarker"@r"] Space" " Text"[" Text"x" Text"]"])~"},
    TreeCase{M::Markup, "$ x $", R"~(Markup[Equation[Dollar"$" Space" " Math[MathText"x"] Space" " Dollar"$"]])~"},
    TreeCase{M::Markup, "$", R"~(Markup[Equation[Error("unclosed delimiter")"$" Math[]]])~"},
    TreeCase{M::Markup, "#x.y. z", R"~(Markup[Hash"#" FieldAccess[Ident"x" Dot"." Ident"y"] Text". z"])~"},
    TreeCase{M::Markup, "#x;y", R"~(Markup[Hash"#" Ident"x" Semicolon";" Text"y"])~"},
    TreeCase{M::Markup, "#-1", R"~(Markup[Hash"#" Error("unexpected minus")"-" Text"1"])~"},
    TreeCase{M::Markup, "# x", R"~(Markup[Hash"#" Error("expected expression")"" Space" " Text"x"])~"},
    TreeCase{M::Markup, "#f (x)", R"~(Markup[Hash"#" Ident"f" Space" " Text"(x)"])~"},
    TreeCase{M::Markup, "#x => 1", R"~(Markup[Hash"#" Ident"x" Space" " Text"=" Text"> 1"])~"},
    TreeCase{M::Markup, "#let x = 1 y", R"~(Markup[Hash"#" LetBinding[Let"let" Space" " Ident"x" Space" " Eq"=" Space" " Int"1"] Error("expected semicolon or line break")"" Space" " Text"y"])~"},
    TreeCase{M::Markup, "#let x = 1\ny", R"~(Markup[Hash"#" LetBinding[Let"let" Space" " Ident"x" Space" " Eq"=" Space" " Int"1"] Space"\n" Text"y"])~"},
    TreeCase{M::Markup, "[#let x = 1]", R"~(Markup[Text"[" Hash"#" LetBinding[Let"let" Space" " Ident"x" Space" " Eq"=" Space" " Int"1"] Text"]"])~"},
    TreeCase{M::Markup, "#if a [b]\nelse [c]", R"~(Markup[Hash"#" Conditional[If"if" Space" " Ident"a" Space" " ContentBlock[LeftBracket"[" Markup[Text"b"] RightBracket"]"]] Space"\n" Text"else" Space" " Text"[" Text"c" Text"]"])~"},
    TreeCase{M::Markup, "#context a + b", R"~(Markup[Hash"#" Contextual[Context"context" Space" " Ident"a"] Space" " Text"+" Space" " Text"b"])~"},
    TreeCase{M::Markup, "#f(x)[body]", R"~(Markup[Hash"#" FuncCall[Ident"f" Args[LeftParen"(" Ident"x" RightParen")" ContentBlock[LeftBracket"[" Markup[Text"body"] RightBracket"]"]]]])~"}));

INSTANTIATE_TEST_SUITE_P(Math, ParserGolden, ::testing::Values(
    TreeCase{M::Math, "a_1^2", R"~(Math[MathAttach[MathText"a" Underscore"_" MathText"1" Hat"^" MathText"2"]])~"},
    TreeCase{M::Math, "a^2_1", R"~(Math[MathAttach[MathText"a" Hat"^" MathText"2" Underscore"_" MathText"1"]])~"},
    TreeCase{M::Math, "a_b_c", R"~(Math[MathAttach[MathText"a" Underscore"_" MathAttach[MathText"b" Underscore"_" MathText"c"]]])~"},
    TreeCase{M::Math, "a_b'^c", R"~(Math[MathAttach[MathText"a" Underscore"_" MathAttach[MathText"b" MathPrimes"'"] Hat"^" MathText"c"]])~"},
    TreeCase{M::Math, "a/b/c", R"~(Math[MathFrac[MathFrac[MathText"a" Slash"/" MathText"b"] Slash"/" MathText"c"]])~"},
    TreeCase{M::Math, "a^b/c", R"~(Math[MathFrac[MathAttach[MathText"a" Hat"^" MathText"b"] Slash"/" MathText"c"]])~"},
    TreeCase{M::Math, "(a+b)/c", R"~(Math[MathFrac[Math[LeftParen"(" Math[MathText"a" MathText"+" MathText"b"] RightParen")"] Slash"/" MathText"c"]])~"},
    TreeCase{M::Math, "[a]/c", R"~(Math[MathFrac[MathDelimited[MathText"[" Math[MathText"a"] MathText"]"] Slash"/" MathText"c"]])~"},
    TreeCase{M::Math, "f(x) f (x)", R"~(Math[Math[MathText"f" MathDelimited[MathText"(" Math[MathText"x"] MathText")"]] Space" " MathText"f" Space" " MathDelimited[MathText"(" Math[MathText"x"] MathText")"]])~"},
    TreeCase{M::Math, "n! n !", R"~(Math[Math[MathText"n" MathText"!"] Space" " MathText"n" Space" " MathText"!"])~"},
    TreeCase{M::Math, "(a", R"~(Math[Math[MathText"(" MathText"a"]])~"},
    TreeCase{M::Math, "ab(x", R"~(Math[MathCall[MathIdent"ab" MathArgs[Error("unclosed delimiter")"(" MathText"x"]]])~"},
    TreeCase{M::Math, "ff(a,,b c)", R"~(Math[MathCall[MathIdent"ff" MathArgs[LeftParen"(" MathText"a" Comma"," Math[] Comma"," Math[MathText"b" Space" " MathText"c"] RightParen")"]]])~"},
    TreeCase{M::Math, "ff(a-b: 1, x := 2)", R"~(Math[MathCall[MathIdent"ff" MathArgs[LeftParen"(" Named[Ident"a-b" Colon":" Space" " MathText"1"] Comma"," Space" " Math[MathText"x" Space" " MathShorthand":=" Space" " MathText"2"] RightParen")"]]])~"},
    TreeCase{M::Math, "ff(a: 1, a: 2)", R"~(Math[MathCall[MathIdent"ff" MathArgs[LeftParen"(" Named[Ident"a" Colon":" Space" " MathText"1"] Comma"," Space" " Named[Error("duplicate argument: a")"a" Colon":" Space" " MathText"2"] RightParen")"]]])~"},
    TreeCase{M::Math, "ff(..x, .. y)", R"~(Math[MathCall[MathIdent"ff" MathArgs[LeftParen"(" Spread[Dots".." MathText"x"] Comma"," Space" " Math[MathText"." MathText"." Space" " MathText"y"] RightParen")"]]])~"},
    TreeCase{M::Math, "ff(_: 1)", R"~(Math[MathCall[MathIdent"ff" MathArgs[LeftParen"(" Named[Error("expected identifier, found underscore")"_" Colon":" Space" " MathText"1"] RightParen")"]]])~"},
    TreeCase{M::Math, "x_)", R"~(Math[MathAttach[MathText"x" Underscore"_" MathText")"]])~"},
    TreeCase{M::Math, "^a", R"~(Math[Error("unexpected hat")"^" MathText"a"])~"},
    TreeCase{M::Math, "a_", R"~(Math[MathAttach[MathText"a" Underscore"_" Error("expected expression")""]])~"},
    TreeCase{M::Math, "\u221B(x)", "Math[MathRoot[Root\"\u221B\" Math[LeftParen\"(\" Math[MathText\"x\"] RightParen\")\"]]]"},
    TreeCase{M::Math, "[|x|]", R"~(Math[MathDelimited[MathShorthand"[|" Math[MathText"x"] MathShorthand"|]"]])~"}));

// Errors keep their hints where the grammar adds them.
TEST(ParserErrors, HintsStayWithTheirErrors) {
  // A local type with the message and the full hint list. The lists are compared whole, so a hint
  // that is missing, added or moved fails the case.
  struct Case {
    SyntaxMode mode;
    std::string_view input;
    std::string_view message;
    std::vector<std::string_view> hints;
  };
  // The hints are the exact stored text, so the backslash in the first one is doubled only for
  // C++. "a <l>" has two hints, which must come in this order.
  const Case cases[] = {
      {M::Markup, "a ]", "unexpected closing bracket", {"try using a backslash escape: \\]"}},
      {M::Markup, "#-1", "unexpected minus",
       {"to use a unary operator here, wrap the entire expression in parentheses"}},
      {M::Code, "a <l>", "expected semicolon or line break",
       {"labels can only be applied in markup mode", "try wrapping your code in a markup block (`[ ]`)"}},
      {M::Code, "set text (1)", "expected argument list", {"there may not be any spaces before the argument list"}},
      {M::Code, "for x, y in z {}", "unexpected comma", {"destructuring patterns must be wrapped in parentheses"}},
      {M::Code, "let let = 1", "expected pattern, found keyword `let`",
       {"keyword `let` is not allowed as an identifier; try `let_` instead"}},
      {M::Code, "set if(1)", "expected identifier, found keyword `if`",
       {"keyword `if` is not allowed as an identifier; try `if_` instead"}},
  };
  for (const auto& c : cases) {
    SyntaxNode root = parse_in(c.mode, c.input);
    // Kept in a named variable because the reference e and the hint views below refer to its
    // contents.
    auto diags = root.errors_and_warnings();
    // ASSERT leaves the test here, so front() is not called on an empty list; the cases after a
    // failing one are then not run.
    ASSERT_FALSE(diags.errors.empty()) << c.input;
    // Only the first error is compared, so a case may produce further errors without failing.
    const auto& e = diags.errors.front();
    EXPECT_EQ(e.message, c.message) << c.input;
    std::vector<std::string_view> hints;
    for (const auto& h : e.hints) hints.push_back(h.v);
    EXPECT_EQ(hints, c.hints) << c.input;
  }
}

TEST(ParserErrors, LexerErrorIsTheOnlyErrorAtItsPlace) {
  auto diags = parse_code("1 + \"open").errors_and_warnings();
  ASSERT_EQ(diags.errors.size(), 1u);
  EXPECT_EQ(diags.errors[0].message, "unclosed string");
}

// ---- depth limit -------------------------------------------------------------

// A 4 MiB stack: deep enough for the depth limit, far too shallow for
// recursion over unbounded input.
template <typename F>
void on_small_stack(F f) {
  // 4 << 20 is 4,194,304 bytes. Both callers pass lambdas that capture their local case tables by
  // reference, so the helper has to be done with f before it returns.
  lanyx_test::on_small_stack(std::move(f), size_t(4) << 20);
}

// Counts exact matches among the errors and leaves warnings out. Reading the errors member
// straight from the call's result is valid in the loop header, since the range reference keeps
// that result alive until the loop ends.
size_t count_message(const SyntaxNode& root, std::string_view message) {
  size_t n = 0;
  for (const auto& e : root.errors_and_warnings().errors) n += e.message == message;
  return n;
}

TEST(ParserDepth, NestingAtAndPastTheLimit) {
  // The input is open n times, then middle, then close n times. With "(" and n = 3 that gives
  // "(((1)))".
  struct Case {
    SyntaxMode mode;
    std::string open, middle, close;
  };
  // The table covers nesting through delimiters as well as through prefixes: "-" and "x_" have an
  // empty close because each one takes the rest of the input as its operand. "*_" opens two nodes
  // per repeat, so ten repeats are already twenty levels.
  const Case cases[] = {
      {M::Code, "(", "1", ")"},       {M::Code, "-", "1", ""},         {M::Code, "{", "1", "}"},
      {M::Markup, "[", "a", "]"},     {M::Markup, "#[", "a", "]"},     {M::Markup, "*_", "a", "_*"},
      {M::Math, "(", "x", ")"},       {M::Math, "x_", "y", ""},        {M::Code, "let (", "a", ") = 1"},
  };
  // Each root is created and destroyed inside this lambda, so parsing, reading the text back and
  // freeing the tree must all manage with the small stack.
  on_small_stack([&] {
    for (const auto& c : cases) {
      // Ten repeats must fit within the limit. The larger sizes check that deep input neither
      // overflows the stack nor loses text: "let (" at 5000 makes 25,000 + 1 + 25,000 = 50,001
      // bytes.
      for (size_t n : {size_t(10), size_t(300), size_t(5000)}) {
        std::string text;
        for (size_t i = 0; i < n; i++) text += c.open;
        text += c.middle;
        for (size_t i = 0; i < n; i++) text += c.close;
        SyntaxNode root = parse_in(c.mode, text);
        EXPECT_EQ(root.full_text(), text) << c.open << " x" << n;
        // Only the depth message is ruled out here, not errors in general, since repeated "let ("
        // is not valid code in itself. For the larger sizes no count is demanded, only the round
        // trip above.
        if (n == 10) {
          EXPECT_EQ(count_message(root, "maximum parsing depth exceeded"), 0u) << c.open;
        }
      }
    }
  });
}

// The 601 characters must come back in full although the inner part is not parsed, so the skipped
// text has to be stored in the tree.
TEST(ParserDepth, ThreeHundredParenthesesSkipTheInnermostPart) {
  std::string text = std::string(300, '(') + "1" + std::string(300, ')');
  SyntaxNode root = parse_code(text);
  EXPECT_EQ(root.full_text(), text);
  // Exactly one, not one for each level past the limit: the part that is too deep is skipped as a
  // whole, and the closing parentheses of the outer levels must still match.
  EXPECT_EQ(count_message(root, "maximum parsing depth exceeded"), 1u);
  // Nesting just under the limit parses cleanly.
  std::string fits = std::string(120, '(') + "1" + std::string(120, ')');
  // Stricter than counting the depth message, as an error of any kind fails it. Together with the
  // check above it places the limit for parentheses above 120 and below 300 levels.
  EXPECT_FALSE(parse_code(fits).erroneous());
}

// Chains the grammar builds in loops nest the tree as deeply as recursion
// does; their links count toward the limit, so a million-term chain is
// parsed, numbered, hashed and dropped on a small stack, and ends in one
// depth error.
TEST(ParserDepth, LongChainsCountTowardTheLimit) {
  // The input is open, head, n copies of link, then close. "#(", "1", "+1" and ")" with n = 3 give
  // "#(1+1+1+1)".
  struct Case {
    const char* open;
    const char* head;
    const char* link;
    const char* close;
    size_t long_chain;
  };
  // The rows cover binary operators, field access, calls, fractions and attachments. The sum has
  // the longest chain: a million links make 2 + 1 + 2,000,000 + 1 = 2,000,004 characters.
  const Case cases[] = {
      {"#(", "1", "+1", ")", 1000000}, {"#(", "a", ".b", ")", 100000},     {"#", "f", "()", "", 100000},
      {"#(", "x", " and x", ")", 100000}, {"$", "a", "/b", "$", 100000}, {"$", "a", "_1", "$", 100000},
  };
  on_small_stack([&] {
    for (const auto& c : cases) {
      // 200 links must stay below the limit and long_chain must go past it.
      for (size_t n : {size_t(200), c.long_chain}) {
        // The first operand has to be a std::string, because two const char pointers cannot be
        // added.
        std::string text = std::string(c.open) + c.head;
        for (size_t i = 0; i < n; i++) text += c.link;
        text += c.close;
        {
          // The inner scope ends the life of this Source before the next text is built, so its
          // destructor also runs on the small stack.
          Source source(FileId::from_raw(1), text);
          EXPECT_EQ(source.root().full_text(), text) << c.link << " x" << n;
          // The threshold of 1000 only tells the two sizes apart: 200 expects no depth error,
          // 100,000 or more expects one.
          EXPECT_EQ(count_message(source.root(), "maximum parsing depth exceeded"), n > 1000 ? 1u : 0u)
              << c.link << " x" << n;
          // The call matters more than the value: it makes hashing run over the limited tree on
          // this stack.
          EXPECT_NE(source.hash(), 0u);
        }
      }
    }
  });
}

// ---- random and garbled input -----------------------------------------------

void check_numbering(const SyntaxNode& root) {
  // Every node is found again by its number, at its own offset.
  std::vector<std::pair<uint64_t, size_t>> numbers;
  // A std::function because the lambda calls itself and needs a name it can capture by reference.
  std::function<void(const LinkedNode&)> walk = [&](const LinkedNode& n) {
    // A node is recorded before its children. For "#x" the offsets come out as 0 for Markup, 0 for
    // the hash and 1 for the identifier, so offsets may repeat while numbers may not.
    numbers.push_back({n->span().number(), n.offset()});
    for (const auto& c : n.children()) walk(c);
  };
  LinkedNode linked(root);
  walk(linked);
  // Strictly rising numbers in this order also prove them unique, without which the lookup below
  // would be ambiguous. A failed ASSERT returns from this helper only; the calling test goes on
  // with its next round.
  for (size_t i = 1; i < numbers.size(); i++) ASSERT_LT(numbers[i - 1].first, numbers[i].first);
  for (const auto& [number, offset] : numbers) {
    auto found = linked.find_number(number);
    // Must come before the offset check, which dereferences the result.
    ASSERT_TRUE(found) << number;
    EXPECT_EQ(found->offset(), offset);
  }
}

TEST(ParserRandom, TreesAreLosslessAndNumbered) {
  // Besides ordinary tokens the pieces hold openers that may never be closed, several kinds of
  // line break, multi-byte characters and bytes that are not valid UTF-8: a lone 0xff and a
  // three-byte sequence cut after two. Neighbours can also join into new tokens, such as "/" and
  // "*".
  const std::vector<std::string> pieces = {
      "#", "let", " ", "\n", "\n\n", "x", "(", ")", "[", "]", "{", "}", "$", "*", "_", "=",
      "-", "+", "/", ":", ";", ",", ".", "..", "\"", "\\", "`", "```", "<", ">", "@", "'",
      "1", "0x", "e", "em", "if", "else", "for", "in", "import", "show", "set", "=>", "!",
      "^", "&", "é", "漢", "😀", "\r\n", "\r", "\u0085", "\u2028", "//", "/*", "*/", "\t",
      "\xff", "\xe2\x82", "√", "|", "~", "?", "%", "a-b", "not", "context", "return"};
  // The standard fixes the output of mt19937, so the seed gives the same texts on each run and a
  // failing round can be repeated. Taking remainders avoids the standard distributions, whose
  // results differ between libraries. Changing the list of pieces changes the texts.
  std::mt19937 rng(12345);
  for (int round = 0; round < 600; round++) {
    std::string text;
    // Gives 0 to 39 pieces, so empty input is possible too.
    size_t len = rng() % 40;
    for (size_t i = 0; i < len; i++) text += pieces[rng() % pieces.size()];
    for (SyntaxMode mode : {M::Markup, M::Code, M::Math}) {
      SyntaxNode root = parse_in(mode, text);
      // The message carries the mode and the text, which is enough to turn a failure into a golden
      // case.
      ASSERT_EQ(root.full_text(), text) << "mode " << int(mode) << ": " << text;
    }
    // Both results are dereferenced without a check, which relies on this fixed path being
    // accepted.
    auto id = FileId::make(RootedPath(ProjectRoot{}, *VirtualPath::from_str("/random.lnx")));
    Source source(*id, text);
    ASSERT_EQ(source.root().full_text(), text);
    // Runs on the tree held by the Source; the three bare trees above are checked for their text
    // alone.
    check_numbering(source.root());
  }
}

// Parameter defaults that are themselves parenthesized closures, nested:
// each level would double the tokens lexed without the backtracking memo.
TEST(ParserRandom, BacktrackingGroupsParseInLinearTime) {
  auto work = [](int levels) {
    // Builds the text from the inside out: "x", then "(a: x) => a", then "(a: (a: x) => a) => a".
    // Each level adds 10 characters, so 10 levels make 101 and 20 make 201. A group reads as a
    // dictionary until its "=>" is seen, which is why it may have to be parsed again as
    // parameters.
    std::string text = "x";
    for (int i = 0; i < levels; i++) text = "(a: " + text + ") => a";
    // Drives the parser class directly because its token count is read after the tree is finished.
    detail::Parser p(text, 0, SyntaxMode::Code);
    p.code_exprs(detail::KindSet{SyntaxKind::End});
    SyntaxNode root = p.finish_into(SyntaxKind::Code);
    // EXPECT and not ASSERT, since ASSERT returns without a value and this lambda returns the
    // count.
    EXPECT_EQ(root.full_text(), text);
    EXPECT_FALSE(root.erroneous());
    // Confirms that the outer group really ended as parameters; if it had stayed a dictionary, the
    // count would not measure backtracking.
    EXPECT_EQ(root.children()[0].kind(), SyntaxKind::Closure);
    return p.lexed_tokens();
  };
  // Compares token counts instead of times, so the result does not depend on the speed or load of
  // the machine.
  size_t ten = work(10), twenty = work(20);
  // Twice the text, about twice the tokens (2^10 times as many if each level
  // were parsed twice).
  EXPECT_LT(twenty, 3 * ten) << ten << " tokens for 10 levels, " << twenty << " for 20";
}

}  // namespace
}  // namespace lanyx_syntax
