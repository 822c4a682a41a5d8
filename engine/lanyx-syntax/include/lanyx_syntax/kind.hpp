// Syntax kinds and syntax modes.
//
// Every token and node of the lossless syntax tree carries one `SyntaxKind`
// byte. The values are fixed (they are hashed and compared across runs), so
// the list below must only ever grow at its end. `name()` gives the lower-case
// human name used inside diagnostics; `debug_name()` the enumerator name.
// Everything here is constant data: safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace lanyx_syntax {

// X(enumerator, human name), in value order 0..136.
#define LANYX_SYNTAX_KINDS(X)                                      \
  X(End, "end of tokens")                                          \
  X(Error, "syntax error")                                         \
  X(Shebang, "shebang")                                            \
  X(LineComment, "line comment")                                   \
  X(BlockComment, "block comment")                                 \
  X(Markup, "markup")                                              \
  X(Text, "text")                                                  \
  X(Space, "space")                                                \
  X(Linebreak, "line break")                                       \
  X(Parbreak, "paragraph break")                                   \
  X(Escape, "escape sequence")                                     \
  X(Shorthand, "shorthand")                                        \
  X(SmartQuote, "smart quote")                                     \
  X(Strong, "strong content")                                      \
  X(Emph, "emphasized content")                                    \
  X(Raw, "raw block")                                              \
  X(RawLang, "raw language tag")                                   \
  X(RawDelim, "raw delimiter")                                     \
  X(RawTrimmed, "raw trimmed")                                     \
  X(Link, "link")                                                  \
  X(Label, "label")                                                \
  X(Ref, "reference")                                              \
  X(RefMarker, "reference marker")                                 \
  X(Heading, "heading")                                            \
  X(HeadingMarker, "heading marker")                               \
  X(ListItem, "list item")                                         \
  X(ListMarker, "list marker")                                     \
  X(EnumItem, "enum item")                                         \
  X(EnumMarker, "enum marker")                                     \
  X(TermItem, "term list item")                                    \
  X(TermMarker, "term marker")                                     \
  X(Equation, "equation")                                          \
  X(Math, "math")                                                  \
  X(MathText, "math text")                                         \
  X(MathIdent, "math identifier")                                  \
  X(MathFieldAccess, "math field access")                          \
  X(MathShorthand, "math shorthand")                               \
  X(MathAlignPoint, "math alignment point")                        \
  X(MathCall, "math function call")                                \
  X(MathArgs, "math call arguments")                               \
  X(MathDelimited, "delimited math")                               \
  X(MathAttach, "math attachments")                                \
  X(MathPrimes, "math primes")                                     \
  X(MathFrac, "math fraction")                                     \
  X(MathRoot, "math root")                                         \
  X(Hash, "hash")                                                  \
  X(LeftBrace, "opening brace")                                    \
  X(RightBrace, "closing brace")                                   \
  X(LeftBracket, "opening bracket")                                \
  X(RightBracket, "closing bracket")                               \
  X(LeftParen, "opening paren")                                    \
  X(RightParen, "closing paren")                                   \
  X(Comma, "comma")                                                \
  X(Semicolon, "semicolon")                                        \
  X(Colon, "colon")                                                \
  X(Star, "star")                                                  \
  X(Underscore, "underscore")                                      \
  X(Dollar, "dollar sign")                                         \
  X(Plus, "plus")                                                  \
  X(Minus, "minus")                                                \
  X(Slash, "slash")                                                \
  X(Hat, "hat")                                                    \
  X(Dot, "dot")                                                    \
  X(Eq, "equals sign")                                             \
  X(EqEq, "equality operator")                                     \
  X(ExclEq, "inequality operator")                                 \
  X(Lt, "less-than operator")                                      \
  X(LtEq, "less-than or equal operator")                           \
  X(Gt, "greater-than operator")                                   \
  X(GtEq, "greater-than or equal operator")                        \
  X(PlusEq, "add-assign operator")                                 \
  X(HyphEq, "subtract-assign operator")                            \
  X(StarEq, "multiply-assign operator")                            \
  X(SlashEq, "divide-assign operator")                             \
  X(Dots, "dots")                                                  \
  X(Arrow, "arrow")                                                \
  X(Root, "root")                                                  \
  X(Bang, "exclamation mark")                                      \
  X(Not, "operator `not`")                                         \
  X(And, "operator `and`")                                         \
  X(Or, "operator `or`")                                           \
  X(None, "`none`")                                                \
  X(Auto, "`auto`")                                                \
  X(Let, "keyword `let`")                                          \
  X(Set, "keyword `set`")                                          \
  X(Show, "keyword `show`")                                        \
  X(Context, "keyword `context`")                                  \
  X(If, "keyword `if`")                                            \
  X(Else, "keyword `else`")                                        \
  X(For, "keyword `for`")                                          \
  X(In, "keyword `in`")                                            \
  X(While, "keyword `while`")                                      \
  X(Break, "keyword `break`")                                      \
  X(Continue, "keyword `continue`")                                \
  X(Return, "keyword `return`")                                    \
  X(Import, "keyword `import`")                                    \
  X(Include, "keyword `include`")                                  \
  X(As, "keyword `as`")                                            \
  X(Code, "code")                                                  \
  X(Ident, "identifier")                                           \
  X(Bool, "boolean")                                               \
  X(Int, "integer")                                                \
  X(Float, "float")                                                \
  X(Numeric, "numeric value")                                      \
  X(Str, "string")                                                 \
  X(CodeBlock, "code block")                                       \
  X(ContentBlock, "content block")                                 \
  X(Parenthesized, "group")                                        \
  X(Array, "array")                                                \
  X(Dict, "dictionary")                                            \
  X(Named, "named pair")                                           \
  X(Keyed, "keyed pair")                                           \
  X(Unary, "unary expression")                                     \
  X(Binary, "binary expression")                                   \
  X(FieldAccess, "field access")                                   \
  X(FuncCall, "function call")                                     \
  X(Args, "call arguments")                                        \
  X(Spread, "spread")                                              \
  X(Closure, "closure")                                            \
  X(Params, "closure parameters")                                  \
  X(LetBinding, "`let` expression")                                \
  X(SetRule, "`set` expression")                                   \
  X(ShowRule, "`show` expression")                                 \
  X(Contextual, "`context` expression")                            \
  X(Conditional, "`if` expression")                                \
  X(WhileLoop, "while-loop expression")                            \
  X(ForLoop, "for-loop expression")                                \
  X(ModuleImport, "`import` expression")                           \
  X(ImportItems, "import items")                                   \
  X(ImportItemPath, "imported item path")                          \
  X(RenamedImportItem, "renamed import item")                      \
  X(ModuleInclude, "`include` expression")                         \
  X(LoopBreak, "`break` expression")                               \
  X(LoopContinue, "`continue` expression")                         \
  X(FuncReturn, "`return` expression")                             \
  X(Destructuring, "destructuring pattern")                        \
  X(DestructAssignment, "destructuring assignment expression")

// The enumerators carry no explicit values, so each one's number is its position in the list:
// `End` is 0, `Error` is 1, `Shebang` is 2, and so on to `DestructAssignment` at 136. Inserting,
// removing or reordering an entry therefore renumbers everything after it, which changes stored
// hashes and comparisons and can move kinds in or out of the range test in `is_keyword`. One byte
// holds 256 values, so 119 numbers are still free for appending. A zero-initialised kind is `End`,
// not `Error`.
enum class SyntaxKind : uint8_t {
// Keeps the enumerator name of each list entry and drops the human name. The trailing comma
// belongs to the macro because the list separates its entries with nothing but whitespace; the
// comma left after the last entry is legal in an enum.
#define LANYX_KIND_ENUM(name, human) name,
  // Expands the whole list in place, so `X(End, "end of tokens")` becomes `End,`. The helper macro
  // is undefined right afterwards so that it does not leak into files including this header, while
  // `LANYX_SYNTAX_KINDS` stays defined and can be expanded again with a different X wherever a
  // table must stay in the same order as the enum.
  LANYX_SYNTAX_KINDS(LANYX_KIND_ENUM)
#undef LANYX_KIND_ENUM
};

// One more than the highest value, 136, so it fits as the size of a table indexed by kind, with
// valid indices 0 to 136. The number is written out rather than derived from the list, so
// appending a kind means raising it in the same change: the next kind would get value 137 and the
// count would become 138.
inline constexpr int kSyntaxKindCount = 137;

// The lower-case human name, e.g. "group" for `Parenthesized`.
std::string_view name(SyntaxKind kind);
// The enumerator name, e.g. "Parenthesized"; what a debug print shows.
std::string_view debug_name(SyntaxKind kind);

// Kinds for whitespace, comments and the shebang. They still reach the parser as tokens and their
// text still counts toward node lengths and offsets, so code that skips them while looking for the
// next meaningful token must not drop them from the tree.
constexpr bool is_trivia(SyntaxKind k) {
  // `Parbreak` (9) counts as trivia but `Linebreak` (8) does not, although the two sit next to
  // each other in the list. The members are scattered over values 2, 3, 4, 7 and 9, so they are
  // compared one by one; a range from 2 to 9 would also take in `Markup`, `Text` and `Linebreak`.
  return k == SyntaxKind::Shebang || k == SyntaxKind::LineComment ||
         k == SyntaxKind::BlockComment || k == SyntaxKind::Space || k == SyntaxKind::Parbreak;
}
// Tests the keyword tokens, not the expressions built from them: `Let` (83) is a keyword, while
// `LetBinding` (120) is not. The literals `None` (81) and `Auto` (82) lie inside the range and so
// count as keywords too, whereas `Bool` (100) falls outside it.
constexpr bool is_keyword(SyntaxKind k) {
  // Relies on the list order: the 20 kinds from `Not` (78) to `As` (97) form one unbroken run,
  // with `Bang` (77) just below and `Code` (98) just above. A keyword appended at the end of the
  // list lands outside this run and needs its own comparison here. The casts are there to compare
  // the underlying numbers.
  return static_cast<uint8_t>(k) >= static_cast<uint8_t>(SyntaxKind::Not) &&
         static_cast<uint8_t>(k) <= static_cast<uint8_t>(SyntaxKind::As);
}
// Looks at this one kind alone. An inner node that merely contains an error somewhere below it has
// its own kind and gives false.
constexpr bool is_error(SyntaxKind k) { return k == SyntaxKind::Error; }
// Let, set, show, import and include expressions. Other keyword-led forms such as `Contextual`,
// `Conditional`, the loops and `FuncReturn` give false, and so do the bare keyword tokens `Let`,
// `Set`, `Show`, `Import` and `Include`.
constexpr bool is_stmt(SyntaxKind k) {
  // Values 120, 121, 122, 127 and 131. The gaps hold unrelated kinds, for example `ForLoop` at 126
  // and `ImportItems` at 128, so a range test like the one for keywords would not work.
  return k == SyntaxKind::LetBinding || k == SyntaxKind::SetRule || k == SyntaxKind::ShowRule ||
         k == SyntaxKind::ModuleImport || k == SyntaxKind::ModuleInclude;
}
// Tokens that end a run of expressions: the three closing delimiters, the semicolon and the end of
// the token stream. A loop that stops on this predicate also stops at the end of the input,
// because `End` is included. Opening delimiters and `Comma` give false, so a comma-separated list
// has to test for its separator itself.
constexpr bool is_terminator(SyntaxKind k) {
  // The closing kinds are 47, 49 and 51, with an opening bracket and an opening paren at 48 and 50
  // between them, so each is named separately.
  return k == SyntaxKind::End || k == SyntaxKind::RightBrace || k == SyntaxKind::RightBracket ||
         k == SyntaxKind::RightParen || k == SyntaxKind::Semicolon;
}

// The three grammars of the language.
enum class SyntaxMode : uint8_t { Markup = 0, Math = 1, Code = 2 };

// One accepted text of a mode cast, with the description a cast report lists.
struct SyntaxModeChoice {
  // The spelling to match, in lower case; "Markup" with a capital is not one of the accepted
  // texts. The views in this struct do not own their characters, which is fine for the table below
  // because string literals live as long as the program.
  std::string_view text;
  // The grammar this text selects. In the table below the row index equals the numeric value of
  // the mode (0, 1, 2), so a reordering of either one breaks that match.
  SyntaxMode mode;
  // Explanatory text shown to whoever supplied the value, so it is a full sentence and plays no
  // part in matching.
  std::string_view description;
};
// The accepted texts in the order a cast report lists them: markup, math, code.
inline constexpr SyntaxModeChoice kSyntaxModeChoices[] = {
    {"markup", SyntaxMode::Markup, "Evaluate as markup, as in a Lanyx file."},
    {"math", SyntaxMode::Math, "Evaluate as math, as in an equation."},
    {"code", SyntaxMode::Code, "Evaluate as code, as after a hash."},
};
// The mode named exactly by `text` (case-sensitive); the value-model cast
// builds its error report from `kSyntaxModeChoices` when this gives none.
std::optional<SyntaxMode> syntax_mode_from_str(std::string_view text);

}  // namespace lanyx_syntax
