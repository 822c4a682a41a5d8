// Highlighting tags of nodes in parsed trees.
#include <gtest/gtest.h>

#include "lanyx_syntax/highlight.hpp"
#include "lanyx_syntax/parser.hpp"

namespace lanyx_syntax {
namespace {

// The tag of the first leaf (in text order) whose text is `text` and whose
// kind is `kind`, in a tree parsed from `source`.
std::optional<HighlightTag> tag_of(const SyntaxNode& root, SyntaxKind kind, std::string_view text,
                                   size_t skip = 0) {
  // The match is kept as a LinkedNode because highlight() judges a node by its surroundings; the
  // bare SyntaxNode would not tell it the parent or the siblings.
  std::optional<LinkedNode> found;
  std::function<void(const LinkedNode&)> walk = [&](const LinkedNode& n) {
    // Returning from one call does not stop the loops of its callers, so each later call has to
    // notice the match itself. Without this check a later match would replace the first.
    if (found) return;
    // An empty `text` accepts any node of the kind, which the Heading, LineComment and Numeric
    // checks below rely on.
    if (n.kind() == kind && (text.empty() || n->full_text() == text)) {
      if (skip == 0) {
        found = n;
        return;
      }
      // A skipped match still has its children searched, so a nested node of the same kind counts
      // towards `skip` too.
      skip--;
    }
    for (const auto& c : n.children()) walk(c);
  };
  walk(LinkedNode(root));
  // A missing node and a node without a tag both come back as nullopt. This check tells them
  // apart, so a test expecting nullopt cannot pass just because nothing was found.
  EXPECT_TRUE(found) << debug_name(kind) << " " << text;
  return found ? highlight(*found) : std::nullopt;
}

using K = SyntaxKind;
using T = HighlightTag;

TEST(Highlight, IdentifiersByContext) {
  SyntaxNode call = parse("#f(x)");
  // The parenthesis directly after `f` makes it a call. The hash takes the tag of the expression
  // it introduces: Function here, Keyword before `let` in the last check.
  EXPECT_EQ(tag_of(call, K::Ident, "f"), T::Function);
  EXPECT_EQ(tag_of(call, K::Hash, "#"), T::Function);
  // The space ends the embedded expression, so `(x)` is plain markup and `f` is merely
  // interpolated.
  SyntaxNode spaced = parse("#f (x)");
  EXPECT_EQ(tag_of(spaced, K::Ident, "f"), T::Interpolated);
  SyntaxNode chain = parse("#a.b.c");
  EXPECT_EQ(tag_of(chain, K::Ident, "a"), T::Interpolated);
  EXPECT_EQ(tag_of(chain, K::Ident, "b"), T::Interpolated);
  EXPECT_EQ(tag_of(chain, K::Ident, "c"), T::Interpolated);
  SyntaxNode show = parse_code("show heading: it => it");
  EXPECT_EQ(tag_of(show, K::Ident, "heading"), T::Function);
  EXPECT_EQ(tag_of(parse_code("x"), K::Ident, "x"), std::nullopt);
  EXPECT_EQ(tag_of(parse_math("ab"), K::MathIdent, "ab"), T::Interpolated);
  EXPECT_EQ(tag_of(parse("#let x = 1"), K::Hash, "#"), T::Keyword);
}

TEST(Highlight, MarkersByParent) {
  // The same token kind is tagged by its parent: the star of strong text gets no tag of its own,
  // while the one in a product is an operator.
  EXPECT_EQ(tag_of(parse("*a*"), K::Star, "*"), std::nullopt);
  EXPECT_EQ(tag_of(parse_code("1 * 2"), K::Star, "*"), T::Operator);
  EXPECT_EQ(tag_of(parse_math("a_b"), K::Underscore, "_"), T::MathOperator);
  EXPECT_EQ(tag_of(parse_math("a/b"), K::Slash, "/"), T::MathOperator);
  EXPECT_EQ(tag_of(parse_code("a / b"), K::Slash, "/"), T::Operator);
  EXPECT_EQ(tag_of(parse_math("(a+b)/c"), K::LeftParen, "("), T::MathParen);
  EXPECT_EQ(tag_of(parse_code("f(x)"), K::LeftParen, "("), T::Punctuation);
  EXPECT_EQ(tag_of(parse("= A"), K::HeadingMarker, "="), std::nullopt);
  EXPECT_EQ(tag_of(parse("= A"), K::Heading, ""), T::Heading);
  SyntaxNode term = parse("/ term: desc");
  // Term and description are both Markup nodes, so they are picked by their full text; the one
  // before the colon is the list term.
  EXPECT_EQ(tag_of(term, K::Markup, "term"), T::ListTerm);
  EXPECT_EQ(tag_of(term, K::Markup, "desc"), std::nullopt);
  // No expression follows this hash, so there is no tag for it to take over.
  EXPECT_EQ(tag_of(parse("#)"), K::Hash, "#"), std::nullopt);
  EXPECT_EQ(tag_of(parse("// c"), K::LineComment, ""), T::Comment);
  EXPECT_EQ(tag_of(parse_code("\"s\" 1pt"), K::Numeric, ""), T::Number);
  EXPECT_EQ(scope(T::Keyword), "keyword.lanyx");
  EXPECT_EQ(scope(T::Error), "invalid.lanyx");
}

}  // namespace
}  // namespace lanyx_syntax
