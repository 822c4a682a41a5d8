// Typed views: accessors over parsed trees, literal decoding, placeholders.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <deque>

#include "lanyx_syntax/ast.hpp"
#include "lanyx_syntax/parser.hpp"

namespace lanyx_syntax {
namespace {

// The first expression of a parsed code text, as view V.
template <class V>
V code(const SyntaxNode& root) {
  // Takes child 0, so the text must begin with the expression itself. The view refers to the tree,
  // which is why tests that use a view over several statements keep the root in a local.
  auto e = ast::Expr::from_untyped(root.children().at(0));
  EXPECT_TRUE(e);
  auto v = e->to<V>();
  EXPECT_TRUE(v) << debug_name(root.children().at(0).kind());
  return *v;
}

// A leaf kept alive for the rest of the test run, for views over single tokens.
const SyntaxNode* leaf(SyntaxKind kind, std::string_view text) {
  // A deque's `push_back` leaves existing elements where they are, so pointers handed out earlier
  // stay valid; a vector could move them when it grows.
  static std::deque<SyntaxNode> kept;
  kept.push_back(SyntaxNode::leaf(kind, std::string(text)));
  return &kept.back();
}

// The first child of kind V::kKind anywhere below `node`.
template <class V>
std::optional<V> find(const SyntaxNode& node) {
  // Tests the node itself before its children, depth first, so the outermost and earliest match in
  // the text wins.
  if (auto v = V::from_untyped(node)) return v;
  for (const auto& c : node.children())
    if (auto v = find<V>(c)) return v;
  return std::nullopt;
}

TEST(AstMarkup, LeafDecoding) {
  auto escape = [](std::string_view t) { return ast::Escape(leaf(SyntaxKind::Escape, t)).get(); };
  EXPECT_EQ(escape("\\u{1F600}"), U'\U0001F600');
  // A surrogate is no Unicode scalar value, so it decodes to 0, as do empty braces.
  EXPECT_EQ(escape("\\u{D800}"), 0u);
  EXPECT_EQ(escape("\\u{}"), 0u);
  // In markup a backslash only escapes the next character: this is the letter n, not a line feed.
  EXPECT_EQ(escape("\\n"), U'n');
  auto shorthand = [](std::string_view t) { return ast::Shorthand(leaf(SyntaxKind::Shorthand, t)).get(); };
  EXPECT_EQ(shorthand("---"), 0x2014u);
  EXPECT_EQ(shorthand("-?"), 0x00ADu);
  // Shorthands must match as a whole; a fourth hyphen gives 0 rather than an em dash with a rest.
  EXPECT_EQ(shorthand("----"), 0u);
  auto math_short = [](std::string_view t) { return ast::MathShorthand(leaf(SyntaxKind::MathShorthand, t)).get(); };
  EXPECT_EQ(math_short("<==>"), 0x27FAu);
  EXPECT_EQ(math_short("||"), 0x2016u);
  EXPECT_EQ(math_short("<=>>"), 0u);
}

TEST(AstMarkup, StructureAccessors) {
  SyntaxNode root = parse("=== Title <lab>\n12. item\n+ auto\n@ref[more] `x` ```rust\nfn\n```\n#let x = 1\ntext");
  EXPECT_EQ(find<ast::Heading>(root)->depth(), 3u);
  // The label after the title does not count as a second expression of the body.
  EXPECT_EQ(find<ast::Heading>(root)->body().exprs().size(), 1u);
  EXPECT_EQ(find<ast::Label>(root)->get(), "lab");
  // Doubled angle brackets are stripped as well, not just the outer pair.
  EXPECT_EQ(ast::Label(leaf(SyntaxKind::Label, "<<lab>>")).get(), "lab");
  EXPECT_EQ(find<ast::EnumItem>(root)->number(), 12u);
  EXPECT_EQ(find<ast::Ref>(root)->target(), "ref");
  EXPECT_TRUE(find<ast::Ref>(root)->supplement());
  std::vector<ast::EnumItem> items;
  // `find` returns only the first match, so both items are collected from the root's children.
  for (const auto& c : root.children())
    if (auto e = ast::EnumItem::from_untyped(c)) items.push_back(*e);
  ASSERT_EQ(items.size(), 2u);
  // A `+` item carries no number of its own, which differs from having the number 0.
  EXPECT_FALSE(items[1].number());

  std::vector<ast::Raw> raws;
  for (const auto& c : root.children())
    if (auto r = ast::Raw::from_untyped(c)) raws.push_back(*r);
  ASSERT_EQ(raws.size(), 2u);
  // Single backticks give inline text without a language; the fenced one with a line break is a
  // block, and its fence lines don't show up among its lines.
  EXPECT_FALSE(raws[0].block());
  EXPECT_FALSE(raws[0].lang());
  EXPECT_TRUE(raws[1].block());
  EXPECT_EQ(raws[1].lang()->get(), "rust");
  EXPECT_EQ(raws[1].lines().at(0).get(), "fn");

  // The line break after the let binding is dropped; the space after text stays.
  SyntaxNode stmt = parse("#let x = 1\ntext  more");
  std::vector<SyntaxKind> kinds;
  for (const auto& e : ast::Markup::from_untyped(stmt)->exprs()) kinds.push_back(e.kind());
  EXPECT_EQ(kinds, (std::vector<SyntaxKind>{SyntaxKind::LetBinding, SyntaxKind::Text, SyntaxKind::Space,
                                            SyntaxKind::Text}));
}

TEST(AstMarkup, EquationsAndTerms) {
  SyntaxNode root = parse("$ x $ $y$\n/ term: desc");
  std::vector<ast::Equation> eqs;
  for (const auto& c : root.children())
    if (auto e = ast::Equation::from_untyped(c)) eqs.push_back(*e);
  ASSERT_EQ(eqs.size(), 2u);
  // The spaces inside the dollar signs make the first equation a block; `$y$` has none and stays
  // inline.
  EXPECT_TRUE(eqs[0].block());
  EXPECT_FALSE(eqs[1].block());
  auto term = find<ast::TermItem>(root);
  EXPECT_EQ(term->term().exprs().at(0).to<ast::Text>()->get(), "term");
  EXPECT_EQ(term->description().exprs().at(0).to<ast::Text>()->get(), "desc");
  // A missing body is a placeholder, never a failure.
  EXPECT_TRUE(ast::Strong::placeholder().body().exprs().empty());
}

TEST(AstMath, AttachmentsFractionsRootsAndArgs) {
  // One text covers several constructs, so each lookup below must find its kind only once or want
  // the first.
  SyntaxNode root = parse_math("a_1^2'' 2/x \u221B(y) abc.de(p; #x;, r: 1) m");
  auto attach = find<ast::MathAttach>(root);
  EXPECT_EQ(attach->base().kind(), SyntaxKind::MathText);
  EXPECT_EQ(attach->bottom()->to<ast::MathText>()->get().text, "1");
  EXPECT_TRUE(attach->top());
  auto frac = find<ast::MathFrac>(root);
  // The same kind of leaf holds `2` and `x`; the value's own kind tells a number from characters.
  EXPECT_EQ(frac->num().to<ast::MathText>()->get().kind, ast::MathTextValue::Number);
  EXPECT_EQ(frac->denom().to<ast::MathText>()->get().kind, ast::MathTextValue::Chars);
  // The cube root sign itself supplies the index 3. The plain square root sign at the end of this
  // test has no index.
  EXPECT_EQ(find<ast::MathRoot>(root)->index(), 3);
  auto call = find<ast::MathCall>(root);
  EXPECT_EQ(call->callee().kind, ast::MathAccess::FieldAccess);
  EXPECT_EQ(call->callee().field_access()->field().as_str(), "de");
  // The bool comparisons add 0 or 1, so these count the items of each kind.
  size_t semicolons = 0, args = 0;
  for (const auto& item : call->args().content_items()) {
    semicolons += item.kind == ast::MathArgItem::Semicolon;
    args += item.kind == ast::MathArgItem::Arg;
  }
  EXPECT_EQ(semicolons, 1u);  // the one closing `#x` does not separate rows
  EXPECT_EQ(args, 3u);        // p, x, r: 1

  SyntaxNode primes = parse_math("f''");
  // Both marks belong to one primes node, which reports how many it holds.
  EXPECT_EQ(find<ast::MathAttach>(primes)->primes()->count(), 2u);
  EXPECT_FALSE(find<ast::MathRoot>(parse_math("\u221Ax"))->index());
}

TEST(AstCode, Literals) {
  auto int_of = [](std::string_view t) { return ast::Int(leaf(SyntaxKind::Int, t)).get(); };
  EXPECT_EQ(int_of("0xff"), 255);
  EXPECT_EQ(int_of("0b101"), 5);
  // Only the lowercase prefix is accepted, so `0XFF` has no value.
  EXPECT_FALSE(int_of("0XFF"));
  EXPECT_EQ(int_of("9223372036854775807"), INT64_MAX);
  // One past the largest 64-bit signed value gives no result instead of wrapping round.
  EXPECT_FALSE(int_of("9223372036854775808"));
  // 1e400 is beyond the range of a double, and a float literal becomes infinity there instead of
  // failing.
  EXPECT_TRUE(std::isinf(code<ast::Float>(parse_code("1e400")).get()));
  auto numeric = [](std::string_view t) { return code<ast::Numeric>(parse_code(t)).get(); };
  EXPECT_EQ(numeric("1.5em"), std::make_pair(1.5, ast::NumericUnit::Em));
  EXPECT_EQ(numeric("50%"), std::make_pair(50.0, ast::NumericUnit::Percent));
  // Here `e3` is an exponent and `pt` the unit, whereas in `1.5em` the `e` already belongs to the
  // unit.
  EXPECT_EQ(numeric("1e3pt"), std::make_pair(1000.0, ast::NumericUnit::Pt));
  auto str = [](std::string_view t) { return code<ast::Str>(parse_code(t)).get(); };
  EXPECT_EQ(str(R"("\u{48}i")"), "Hi");
  // Leading zeros don't matter: the ten digits still mean 0x48, the letter H.
  EXPECT_EQ(str(R"("\u{0000000048}i")"), "Hi");
  EXPECT_EQ(str(R"("\u{D800}x")"), "\\u{D800}x");
  EXPECT_EQ(str(R"("\q")"), "\\q");
  EXPECT_EQ(str(R"("a\"b\\c\n\t")"), "a\"b\\c\n\t");
  EXPECT_EQ(str(R"("\u41")"), "\\u41");
  EXPECT_TRUE(code<ast::Bool>(parse_code("true")).get());
}

// The window shell runs under the user's locale; a German one must not turn
// 1.5 into 1 or 2.5em into 2em.
TEST(AstCode, NumberLiteralsIgnoreTheProcessLocale) {
  // Copied into a string because a later `setlocale` call may overwrite the buffer the pointer
  // refers to.
  std::string saved = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "run scripts/setup to generate de_DE.UTF-8";
  // Parsing and decoding both run under the German locale, where the decimal separator is a comma
  // and `strtod` would stop at the point.
  double f = code<ast::Float>(parse_code("1.5")).get();
  auto n = code<ast::Numeric>(parse_code("2.5em")).get();
  double big = code<ast::Float>(parse_code("1.5e400")).get();
  // Restored before the checks, so the tests that follow run under the old locale whatever the
  // outcome.
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(f, 1.5);
  EXPECT_EQ(n, std::make_pair(2.5, ast::NumericUnit::Em));
  EXPECT_TRUE(std::isinf(big));
}

TEST(AstCode, Operators) {
  // Two words make one operator, distinct from the plain `in` on the next line.
  EXPECT_EQ(code<ast::Binary>(parse_code("a not in b")).op(), ast::BinaryOp::NotIn);
  EXPECT_EQ(code<ast::Binary>(parse_code("a in b")).op(), ast::BinaryOp::In);
  EXPECT_EQ(code<ast::Binary>(parse_code("a -= b")).op(), ast::BinaryOp::SubtractAssign);
  EXPECT_EQ(ast::Binary::placeholder().op(), ast::BinaryOp::Add);
  EXPECT_EQ(code<ast::Unary>(parse_code("-x")).op(), ast::UnaryOp::Negate);
  SyntaxNode sum = parse_code("a + b * c");
  auto bin = code<ast::Binary>(sum);
  EXPECT_EQ(bin.lhs().to<ast::Ident>()->as_str(), "a");
  // Multiplication binds tighter, so `b * c` is the right operand of the sum and not the other way
  // round.
  EXPECT_EQ(bin.rhs().to<ast::Binary>()->op(), ast::BinaryOp::Multiply);
}

TEST(AstCode, CallsClosuresAndControlFlow) {
  SyntaxNode call_root = parse_code("f(1, a: 2, ..r)[body]");
  auto call = code<ast::FuncCall>(call_root);
  auto items = call.args().items();
  // Three arguments in the parentheses and the content block after them.
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].kind, ast::CallArg::Positional);
  EXPECT_EQ(items[1].kind, ast::CallArg::Named);
  EXPECT_EQ(items[2].kind, ast::CallArg::Spread);
  // The trailing content block is reachable as the last positional argument.
  ASSERT_EQ(items[3].kind, ast::CallArg::Positional);
  auto body = items[3].positional().to<ast::ContentBlock>();
  ASSERT_TRUE(body);
  EXPECT_EQ(body->body().exprs().at(0).to<ast::Text>()->get(), "body");

  SyntaxNode anon = parse_code("(x, y: 1) => x");
  auto closure = code<ast::Closure>(anon);
  EXPECT_FALSE(closure.name());
  // Counts parameters only: the parentheses and the comma are not among these children.
  EXPECT_EQ(closure.params().children().size(), 2u);
  EXPECT_EQ(closure.body().to<ast::Ident>()->as_str(), "x");

  SyntaxNode cond_root = parse_code("if a {b}");
  auto cond = code<ast::Conditional>(cond_root);
  EXPECT_FALSE(cond.else_body());
  EXPECT_EQ(cond.condition().to<ast::Ident>()->as_str(), "a");
  SyntaxNode loop_root = parse_code("for (k, v) in d {}");
  auto loop = code<ast::ForLoop>(loop_root);
  EXPECT_EQ(loop.iterable().to<ast::Ident>()->as_str(), "d");
  // The pattern binds both `k` and `v`; `d` is not part of it.
  EXPECT_EQ(loop.pattern().bindings().size(), 2u);
  SyntaxNode dict_root = parse_code("(a: 1, \"b\": 2, ..c)");
  auto dict = code<ast::Dict>(dict_root).items();
  ASSERT_EQ(dict.size(), 3u);
  // A string before the colon makes a keyed entry, whose key is an expression, unlike the bare
  // name in `a: 1`.
  EXPECT_EQ(dict[1].kind, ast::DictEntry::Keyed);
}

TEST(AstBindings, PatternsAndLets) {
  SyntaxNode root = parse_code("let (a, b: (c, d), ..e) = x");
  auto let = code<ast::LetBinding>(root);
  auto kind = let.kind();
  ASSERT_EQ(kind.kind, ast::LetKind::Plain);
  std::vector<std::string_view> names;
  for (const auto& id : kind.pattern->bindings()) names.push_back(id.as_str());
  // Names come in source order and include nested ones. `b` is missing because it only says which
  // entry to take apart; its value goes to `c` and `d`.
  EXPECT_EQ(names, (std::vector<std::string_view>{"a", "c", "d", "e"}));
  EXPECT_EQ(let.init()->to<ast::Ident>()->as_str(), "x");

  // A spread without a name takes up the rest but binds nothing, so only `a` counts.
  EXPECT_TRUE(code<ast::LetBinding>(parse_code("let (a, ..) = x")).kind().pattern->bindings().size() == 1);
  SyntaxNode placeholder = parse_code("let _ = 5");
  EXPECT_TRUE(code<ast::LetBinding>(placeholder).kind().pattern->bindings().empty());
  EXPECT_EQ(code<ast::LetBinding>(placeholder).init()->to<ast::Int>()->get(), 5);
  SyntaxNode plain = parse_code("let x = 2");
  // The initializer is the value after the equals sign, not the bound `x`, which is an identifier
  // too; `let x` alone must therefore report none.
  EXPECT_EQ(code<ast::LetBinding>(plain).init()->to<ast::Int>()->get(), 2);
  EXPECT_FALSE(code<ast::LetBinding>(parse_code("let x")).init());
  SyntaxNode func = parse_code("let f(x) = x");
  auto fk = code<ast::LetBinding>(func).kind();
  EXPECT_EQ(fk.kind, ast::LetKind::Function);
  EXPECT_EQ(fk.name->as_str(), "f");
  // With a parameter list, the closure itself is the initializer, and the name is read from the
  // let's kind.
  EXPECT_EQ(code<ast::LetBinding>(func).init()->kind(), SyntaxKind::Closure);
}

TEST(AstBindings, RulesAndImports) {
  // Without a colon the only expression is the transform, so there is no selector.
  EXPECT_FALSE(code<ast::ShowRule>(parse_code("show x")).selector());
  SyntaxNode show = parse_code("show heading: it => it");
  EXPECT_EQ(code<ast::ShowRule>(show).selector()->to<ast::Ident>()->as_str(), "heading");
  EXPECT_EQ(code<ast::ShowRule>(show).transform().kind(), SyntaxKind::Closure);
  SyntaxNode set = parse_code("set text(red) if x");
  EXPECT_EQ(code<ast::SetRule>(set).condition()->to<ast::Ident>()->as_str(), "x");

  auto bare = [](std::string_view text) { return code<ast::ModuleImport>(parse_code(text)).bare_name(); };
  // The name is the last path segment without its extension; for a package it is the package name
  // without namespace and version.
  EXPECT_EQ(*bare("import \"utils/tables.lnx\""), "tables");
  EXPECT_EQ(*bare("import \"@shelf/my-widget:1.0.0\""), "my-widget");
  // Dropping the last extension leaves `x.y`, which still has a dot and so can't be a name.
  EXPECT_EQ(bare("import \"x.y.z\"").error(), ast::BareNameError::InvalidName);
  EXPECT_EQ(bare("import \"@shelf\"").error(), ast::BareNameError::InvalidPackage);
  // A call's result is known only at run time, so no name can be read from the syntax, while `a.b`
  // offers its last field.
  EXPECT_EQ(bare("import f(x)").error(), ast::BareNameError::NotStatic);
  EXPECT_EQ(*bare("import a.b"), "b");

  SyntaxNode imp = parse_code("import \"m\" as n: a, b.c as d");
  auto import = code<ast::ModuleImport>(imp);
  EXPECT_EQ(import.new_name()->as_str(), "n");
  auto entries = ast::ImportItems::from_untyped(*import.imports()->node)->iter();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].bound_name().as_str(), "a");
  // The name after `as` is the one bound, not the last part of the path `b.c`.
  EXPECT_EQ(entries[1].bound_name().as_str(), "d");
  EXPECT_EQ(code<ast::ModuleImport>(parse_code("import \"m\": *")).imports()->kind, ast::ImportList::Wildcard);
}

}  // namespace
}  // namespace lanyx_syntax
