// Table-driven lexer cases: (mode, input) to the kinds and texts of every
// token up to the end, error tokens shown with their message.
#include <gtest/gtest.h>

#include "lanyx_syntax/lexer.hpp"
#include "tree_print.hpp"

namespace lanyx_syntax {
namespace {

using M = SyntaxMode;

// Runs a fresh lexer over `text` and joins the printed tokens with single spaces, so a whole token
// sequence can be compared as one string. Whitespace tokens are printed like any other, which
// keeps a lost or split space visible.
std::string lex_all(SyntaxMode mode, std::string_view text) {
  Lexer lexer(text, mode);
  std::string out;
  // The bound turns a lexer that stops advancing into a failed comparison instead of a test that
  // hangs.
  for (int guard = 0; guard < 10000; guard++) {
    auto [kind, node] = lexer.next();
    // End is tested before anything is appended, so empty input gives an empty string.
    if (kind == SyntaxKind::End) break;
    if (!out.empty()) out += " ";
    // A token may be more than a leaf: raw text and math field accesses arrive as inner nodes,
    // printed as Kind[children]. A warning shows as a !("...") prefix.
    out += testing::tree(node);
  }
  return out;
}

// The views point at string literals, which live as long as the program, so the cases can be
// stored and copied by the test framework without owning any text.
struct LexCase {
  SyntaxMode mode;
  std::string_view input;
  std::string_view tokens;
};

// Holds no state. Each INSTANTIATE_TEST_SUITE_P below feeds its own group of cases through the one
// test body, and the group's name leads the name of the resulting tests.
class LexerTable : public ::testing::TestWithParam<LexCase> {};

TEST_P(LexerTable, Tokens) {
  const auto& c = GetParam();
  EXPECT_EQ(lex_all(c.mode, c.input), c.tokens) << "input: " << c.input;
}

INSTANTIATE_TEST_SUITE_P(Frame, LexerTable, ::testing::Values(
    LexCase{M::Markup, "", ""},
    LexCase{M::Markup, "a \n\n b", R"~(Text"a" Parbreak" \n\n " Text"b")~"},
    LexCase{M::Code, "a \n\n b", R"~(Ident"a" Space" \n\n " Ident"b")~"},
    LexCase{M::Code, "#!x\n", R"~(Shebang"#!x" Space"\n")~"},
    LexCase{M::Markup, "#!x", R"~(Shebang"#!x")~"},
    LexCase{M::Markup, "a#!x", R"~(Text"a" Hash"#" Text"!x")~"},
    LexCase{M::Code, "/* a /* b */ c */d", R"~(BlockComment"/* a /* b */ c */" Ident"d")~"},
    LexCase{M::Code, "/* open", R"~(BlockComment"/* open")~"},
    LexCase{M::Code, "/*/ x", R"~(BlockComment"/*/ x")~"},
    LexCase{M::Markup, "*/", R"~(Error("unexpected end of block comment")"*/")~"},
    LexCase{M::Code, "// c\nx", R"~(LineComment"// c" Space"\n" Ident"x")~"}));

INSTANTIATE_TEST_SUITE_P(Markup, LexerTable, ::testing::Values(
    LexCase{M::Markup, "ab cd", R"~(Text"ab cd")~"},
    LexCase{M::Markup, "ab  cd", R"~(Text"ab" Space"  " Text"cd")~"},
    LexCase{M::Markup, "ab .", R"~(Text"ab" Space" " Text".")~"},
    LexCase{M::Markup, "a_b _c 漢_字", R"~(Text"a" Text"_b" Space" " Underscore"_" Text"c 漢" Underscore"_" Text"字")~"},
    LexCase{M::Markup, "-1 - a -b", R"~(Shorthand"-" Text"1" Space" " ListMarker"-" Space" " Text"a" Space" " Text"-b")~"},
    LexCase{M::Markup, "--- -- -? ... ~", R"~(Shorthand"---" Space" " Shorthand"--" Space" " Shorthand"-?" Space" " Shorthand"..." Space" " Shorthand"~")~"},
    LexCase{M::Markup, "12. 12.a", R"~(EnumMarker"12." Space" " Text"12.a")~"},
    LexCase{M::Markup, "99999999999999999999. x", R"~(Text"99999999999999999999. x")~"},
    LexCase{M::Markup, "== a ==b =", R"~(HeadingMarker"==" Space" " Text"a" Space" " Text"==b" Space" " HeadingMarker"=")~"},
    LexCase{M::Markup, "+ x / y", R"~(EnumMarker"+" Space" " Text"x" Space" " TermMarker"/" Space" " Text"y")~"},
    LexCase{M::Markup, R"~(\u{1F600}\u{D800}\u{})~", R"~(Escape"\u{1F600}" Error("invalid Unicode codepoint: D800")"\u{D800}" Error("invalid Unicode codepoint: ")"\u{}")~"},
    LexCase{M::Markup, "\\u{41 \\\n", R"~(Error("unclosed Unicode escape sequence")"\u{41" Space" " Linebreak"\" Space"\n")~"},
    LexCase{M::Markup, R"~(\u{000000041}\u{110000})~", R"~(Escape"\u{000000041}" Error("invalid Unicode codepoint: 110000")"\u{110000}")~"},
    LexCase{M::Markup, R"~(\#\é)~", R"~(Escape"\#" Escape"\é")~"},
    LexCase{M::Markup, "https://a.org/x. ", R"~(Link"https://a.org/x" Text"." Space" ")~"},
    LexCase{M::Markup, "https://a.org/(b)c", R"~(Link"https://a.org/(b)c")~"},
    LexCase{M::Markup, "https://a.org/b)", R"~(Link"https://a.org/b" Text")")~"},
    LexCase{M::Markup, "https://a.org/(b", R"~(Error("automatic links cannot contain unbalanced brackets, use the `link` function instead")"https://a.org/(b")~"},
    LexCase{M::Markup, "httpx", R"~(Text"httpx")~"},
    LexCase{M::Markup, "<a:b> <x < > <-", R"~(Label"<a:b>" Space" " Error("unclosed label")"<x" Space" " Text"<" Space" " Text">" Space" " Error("unclosed label")"<-")~"},
    LexCase{M::Markup, "@sec. @ x", R"~(RefMarker"@sec" Text"." Space" " Text"@ x")~"},
    LexCase{M::Markup, "a:b a>b", R"~(Text"a" Colon":" Text"b a" Text">b")~"},
    LexCase{M::Markup, "a//c", R"~(Text"a" LineComment"//c")~"},
    LexCase{M::Markup, "a/b -//c", R"~(Text"a/b" Space" " ListMarker"-" LineComment"//c")~"},
    LexCase{M::Markup, "a\u00A0b", "Text\"a\" Text\"\u00A0b\""},
    LexCase{M::Markup, "#[]$'\"", R"~(Hash"#" LeftBracket"[" RightBracket"]" Dollar"$" SmartQuote"'" SmartQuote"\"")~"}));

// Two backticks are an empty raw element, not an opening, and a run of four is not closed by
// three. The line with the closing fence takes part in finding the common indentation: with the
// fence indented by two spaces, two are trimmed from each line, and with the fence at column 0 the
// lines keep theirs. One space beside each fence is trimmed in the case whose text ends in a
// backtick. A doubtful language tag gives a warning on a usable Raw node, whereas a missing fence
// gives an Error.
INSTANTIATE_TEST_SUITE_P(Raw, LexerTable, ::testing::Values(
    LexCase{M::Markup, "``a", R"~(Raw[RawDelim"`" RawDelim"`"] Text"a")~"},
    LexCase{M::Markup, "`a`", R"~(Raw[RawDelim"`" Text"a" RawDelim"`"])~"},
    LexCase{M::Markup, "`a\n`", R"~(Raw[RawDelim"`" Text"a" RawTrimmed"\n" Text"" RawDelim"`"])~"},
    LexCase{M::Markup, "```\n  a\n  b\n  ```", R"~(Raw[RawDelim"```" RawTrimmed"\n  " Text"a" RawTrimmed"\n  " Text"b" RawTrimmed"\n  " RawDelim"```"])~"},
    LexCase{M::Markup, "```\n  a\n  b\n```", R"~(Raw[RawDelim"```" RawTrimmed"\n" Text"  a" RawTrimmed"\n" Text"  b" RawTrimmed"\n" RawDelim"```"])~"},
    LexCase{M::Markup, "```rust```", R"~(!("empty raw text")Raw[RawDelim"```" RawLang"rust" RawDelim"```"])~"},
    LexCase{M::Markup, "```c++ x```", R"~(!("no whitespace between language tag and raw text")Raw[RawDelim"```" RawLang"c" Text"++ x" RawDelim"```"])~"},
    LexCase{M::Markup, "```1 x```", R"~(!("no whitespace before raw text")Raw[RawDelim"```" Text"1 x" RawDelim"```"])~"},
    LexCase{M::Markup, "``` a` ```", R"~(Raw[RawDelim"```" RawTrimmed" " Text"a`" RawTrimmed" " RawDelim"```"])~"},
    LexCase{M::Markup, "````a```", R"~(Error("unclosed raw text")"````a```")~"},
    LexCase{M::Code, "`a`", R"~(Raw[RawDelim"`" Text"a" RawDelim"`"])~"},
    LexCase{M::Math, "`", R"~(MathText"`")~"}));

// A hyphen continues an identifier, so `x-1` is one token and a subtraction needs spaces. After a
// single dot `let` is a field name, after two dots it is the keyword again. `1..3` and `1.max`
// leave the dot out of the number, while `1.` alone is a Float. `1e` lacks exponent digits, yet
// `1em` is a number with a unit. An integer too large for 64 bits still lexes as Int. `a<b` starts
// a label; spaces around the sign make it a comparison. U+2212 stands for the minus sign in both
// of its operators.
INSTANTIATE_TEST_SUITE_P(Code, LexerTable, ::testing::Values(
    LexCase{M::Code, "x-1 x - 1", R"~(Ident"x-1" Space" " Ident"x" Space" " Minus"-" Space" " Int"1")~"},
    LexCase{M::Code, "a.let ..let _ _a", R"~(Ident"a" Dot"." Ident"let" Space" " Dots".." Let"let" Space" " Underscore"_" Space" " Ident"_a")~"},
    LexCase{M::Code, "0x1F 0xG 0x 0o 0b102", R"~(Int"0x1F" Space" " Error("invalid hexadecimal number: `0xG`")"0xG" Space" " Error("expected a hexadecimal number")"0x" Space" " Error("expected an octal number")"0o" Space" " Error("invalid binary number: `0b102`")"0b102")~"},
    LexCase{M::Code, "0b101pt 0x10pt 0x10%", R"~(Error("binary numbers cannot have a suffix")"0b101pt" Space" " Error("invalid hexadecimal number: `0x10pt`")"0x10pt" Space" " Error("hexadecimal numbers cannot have a suffix")"0x10%")~"},
    LexCase{M::Code, "1.5 .5 1e3 2E-4 1.", R"~(Float"1.5" Space" " Float".5" Space" " Float"1e3" Space" " Float"2E-4" Space" " Float"1.")~"},
    LexCase{M::Code, "1e 1e+ 1em 2% 45deg 3kg", R"~(Error("invalid floating point number: `1e`")"1e" Space" " Error("invalid floating point number: `1e+`")"1e+" Space" " Numeric"1em" Space" " Numeric"2%" Space" " Numeric"45deg" Space" " Error("invalid number suffix: `kg`")"3kg")~"},
    LexCase{M::Code, "1..3 1.max 1e3pt", R"~(Int"1" Dots".." Int"3" Space" " Int"1" Dot"." Ident"max" Space" " Numeric"1e3pt")~"},
    LexCase{M::Code, "123456789012345678901234567890", R"~(Int"123456789012345678901234567890")~"},
    LexCase{M::Code, R"~("a\"b" "c\\" "open)~", R"~(Str"\"a\\"b\"" Space" " Str"\"c\\\"" Space" " Error("unclosed string")"\"open")~"},
    LexCase{M::Code, "a<b a < b <= >= =>", R"~(Ident"a" Error("unclosed label")"<b" Space" " Ident"a" Space" " Lt"<" Space" " Ident"b" Space" " LtEq"<=" Space" " GtEq">=" Space" " Arrow"=>")~"},
    LexCase{M::Code, "&& & || ~= !", R"~(Error("`&&` is not valid in code")"&&" Space" " Error("the character `&` is not valid in code")"&" Space" " Error("`||` is not valid in code")"||" Space" " Error("`~=` is not valid in code")"~=" Space" " Error("the character `!` is not valid in code")"!")~"},
    LexCase{M::Code, "\u2212= \u2212 += *= /= == != ", "HyphEq\"\u2212=\" Space\" \" Minus\"\u2212\" Space\" \" PlusEq\"+=\" Space\" \" StarEq\"*=\" Space\" \" SlashEq\"/=\" Space\" \" EqEq\"==\" Space\" \" ExclEq\"!=\" Space\" \""}));

// One letter is MathText and several are a MathIdent. A field access needs a MathIdent before the
// dot and a letter after it, so `x.y` and `ab.1` stay separate tokens. Longer chains nest to the
// left: `ab.cd.ef` is (ab.cd).ef. The longest shorthand wins, so three dots are one token and two
// dots are two. A letter with its combining accent stays one token. The no-break space is a Space
// here, although markup keeps it in Text.
INSTANTIATE_TEST_SUITE_P(Math, LexerTable, ::testing::Values(
    LexCase{M::Math, "''' - ->> != !x", R"~(MathPrimes"'''" Space" " MathShorthand"-" Space" " MathShorthand"->>" Space" " MathShorthand"!=" Space" " Bang"!" MathText"x")~"},
    LexCase{M::Math, ".. ... <==> < x", R"~(Dot"." Dot"." Space" " MathShorthand"..." Space" " MathShorthand"<==>" Space" " MathText"<" Space" " MathText"x")~"},
    LexCase{M::Math, "[| |] | { ] (", R"~(LeftBrace"[|" Space" " RightBrace"|]" Space" " MathText"|" Space" " LeftBrace"{" Space" " RightBrace"]" Space" " LeftParen"(")~"},
    LexCase{M::Math, "3.14 2.", R"~(MathText"3.14" Space" " MathText"2" Dot".")~"},
    LexCase{M::Math, "x ab x_1", R"~(MathText"x" Space" " MathIdent"ab" Space" " MathText"x" Underscore"_" MathText"1")~"},
    LexCase{M::Math, "ab.c ab.1 ab.cd.ef", R"~(MathFieldAccess[MathIdent"ab" Dot"." MathIdent"c"] Space" " MathIdent"ab" Dot"." MathText"1" Space" " MathFieldAccess[MathFieldAccess[MathIdent"ab" Dot"." MathIdent"cd"] Dot"." MathIdent"ef"])~"},
    LexCase{M::Math, "e\u0301 x.y", "MathText\"e\u0301\" Space\" \" MathText\"x\" Dot\".\" MathText\"y\""},
    LexCase{M::Math, "\u221A\u221B & # $ ^ / ; ,", "Root\"\u221A\" Root\"\u221B\" Space\" \" MathAlignPoint\"&\" Space\" \" Hash\"#\" Space\" \" Dollar\"$\" Space\" \" Hat\"^\" Space\" \" Slash\"/\" Space\" \" Semicolon\";\" Space\" \" Comma\",\""},
    LexCase{M::Math, "\u00A0\"s\"", "Space\"\u00A0\" Str\"\\\"s\\\"\""}));

// End is a lasting state, so a caller that looks ahead may ask again without remembering that the
// text has run out.
TEST(Lexer, EndRepeats) {
  Lexer lexer("", SyntaxMode::Markup);
  EXPECT_EQ(lexer.next().first, SyntaxKind::End);
  EXPECT_EQ(lexer.next().first, SyntaxKind::End);
}

TEST(Lexer, NewlineFlagCountsBreaks) {
  // A single space in code is a Space without a line break; CR LF is one
  // break (a Space in markup), two CRs are two (a paragraph break).
  struct Case { SyntaxMode mode; std::string_view text; SyntaxKind kind; bool newline; };
  for (const auto& c : {Case{SyntaxMode::Code, " ", SyntaxKind::Space, false},
                        Case{SyntaxMode::Markup, "\r\n", SyntaxKind::Space, true},
                        Case{SyntaxMode::Markup, "\r\r", SyntaxKind::Parbreak, true}}) {
    Lexer lexer(c.text, c.mode);
    EXPECT_EQ(lexer.next().first, c.kind) << c.text;
    // newline() describes the token returned last, so it has to be read after next() and before
    // another call.
    EXPECT_EQ(lexer.newline(), c.newline) << c.text;
  }
}

TEST(Lexer, ErrorTokensCarryHints) {
  Lexer lexer("*/", SyntaxMode::Markup);
  // The table above compares the message of this same token; hints are not part of that printed
  // form and need a check of their own.
  auto [kind, node] = lexer.next();
  ASSERT_EQ(node.error_hints().size(), 1u);
  EXPECT_EQ(node.error_hints()[0].text,
            "consider escaping the `*` with a backslash or opening the block comment with `/*`");

  Lexer code("x#?", SyntaxMode::Code);
  // Starts at the `?`, straight after the hash. The second hint depends on that preceding
  // character, so the lexer has to look back in the text even for a token reached by a jump.
  code.jump(2);
  auto hinted = code.next().second;
  EXPECT_EQ(hinted.error_message(), "the character `?` is not valid in code");
  // Stops the test here if a hint is missing, because the next line indexes the second one.
  ASSERT_EQ(hinted.error_hints().size(), 2u);
  EXPECT_EQ(hinted.error_hints()[1].text, "try escaping the preceding hash: `\\#`");

  Lexer suffix("0b101pt 0b101kg", SyntaxMode::Code);
  // The hint converts the digits as well as keeping the suffix: binary 101 is 5, hence `5pt`.
  EXPECT_EQ(suffix.next().second.error_hints()[0].text, "try using a decimal number: `5pt`");
  // Steps over the Space between the two numbers.
  suffix.next();
  // `kg` is not a known unit, so the first hint names the suffix instead of proposing a decimal
  // number that would be invalid too.
  EXPECT_EQ(suffix.next().second.error_hints()[0].text, "invalid number suffix: `kg`");
}

TEST(Lexer, ColumnAndJumpCountCharacters) {
  // In bytes: `a` 0, `b` 1, the line break 2, `ç` 3 and 4, `d` 5, `é` 6 and 7, which makes the
  // text 8 bytes long. Offsets passed in are bytes, while columns are characters counted from the
  // last line break.
  Lexer lexer("ab\nçdé", SyntaxMode::Markup);
  EXPECT_EQ(lexer.column(1), 1u);
  EXPECT_EQ(lexer.column(3), 0u);
  EXPECT_EQ(lexer.column(6), 2u);  // after "çd": characters, not bytes
  lexer.jump(4);                   // inside "ç": moved back to its start
  EXPECT_EQ(lexer.cursor(), 3u);
  // An offset past the end is clamped to the length of the text.
  lexer.jump(100);
  EXPECT_EQ(lexer.cursor(), 8u);
}

TEST(LinkPrefix, TrimsTrailingPunctuationAndTracksBrackets) {
  // The space ends the candidate, and then the trailing `?!,` is dropped, which leaves the 7 bytes
  // of `a.org/x`.
  EXPECT_EQ(link_prefix("a.org/x?!, y").len, 7u);
  EXPECT_TRUE(link_prefix("a(b)").balanced);
  EXPECT_FALSE(link_prefix("a[b").balanced);
  // A closing bracket that does not match the open one ends the link before it, so `a(b` remains,
  // 3 bytes.
  EXPECT_EQ(link_prefix("a(b]").len, 3u);
}

}  // namespace
}  // namespace lanyx_syntax
