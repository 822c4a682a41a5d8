// Syntax nodes: error conversion and hints, warnings, numbering, synthesis
// and hashing.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "lanyx_syntax/node.hpp"
#include "lanyx_syntax/parser.hpp"
#include "lanyx_syntax/path.hpp"
#include "lanyx_utils/hash.hpp"

namespace lanyx_syntax {
namespace {

// Spans need a file id to belong to. The tests use it only for that and do not read a file at this
// path.
FileId test_file() {
  return *FileId::make(RootedPath(ProjectRoot{}, *VirtualPath::from_str("/node-test.lnx")));
}

TEST(SyntaxNode, ExpectedNamesWhatWasFoundAndHintsAtKeywords) {
  SyntaxNode let = SyntaxNode::leaf(SyntaxKind::Let, "let");
  let.expected("identifier");
  EXPECT_EQ(let.kind(), SyntaxKind::Error);
  EXPECT_EQ(let.error_message(), "expected identifier, found keyword `let`");
  ASSERT_EQ(let.error_hints().size(), 1u);
  EXPECT_EQ(let.error_hints()[0].text, "keyword `let` is not allowed as an identifier; try `let_` instead");

  // The hint about renaming a keyword is tied to an expected identifier; with any other
  // expectation the same token gets none.
  SyntaxNode other = SyntaxNode::leaf(SyntaxKind::Let, "let");
  other.expected("expression");
  EXPECT_TRUE(other.error_hints().empty());

  // An error keeps its first message.
  SyntaxNode err = SyntaxNode::error("first", "x");
  err.convert_to_error("second");
  err.unexpected();
  EXPECT_EQ(err.error_message(), "first");
  // Turning an error back into an ordinary kind counts as a programming mistake, so it throws
  // instead of returning a failed result.
  EXPECT_THROW(err.convert_to_kind(SyntaxKind::Text), std::logic_error);
}

TEST(SyntaxNode, WarningsWrapOutermostFirstAndKeepTheSpan) {
  SyntaxNode inner = SyntaxNode::inner(SyntaxKind::Strong, {SyntaxNode::leaf(SyntaxKind::Star, "*"),
                                                            SyntaxNode::leaf(SyntaxKind::Star, "*")});
  // Set before the warnings are added, so the check at the end shows that wrapping the node does
  // not lose its span.
  inner.set_span(Span::from_number(test_file(), 10));
  inner.warn("first");
  inner.warn_at(0, 1, "second");
  // Becomes the outermost warning, so the hint that follows attaches to it and not to "first".
  inner.hint("about the second");
  // Kind, length and text are those of the wrapped node, so code that reads the tree need not know
  // that a warning is there.
  EXPECT_EQ(inner.kind(), SyntaxKind::Strong);
  EXPECT_EQ(inner.len(), 2u);
  EXPECT_EQ(inner.full_text(), "**");
  SyntaxNode root = SyntaxNode::inner(SyntaxKind::Markup, {inner});
  auto diags = root.errors_and_warnings();
  ASSERT_EQ(diags.warnings.size(), 2u);
  EXPECT_EQ(diags.warnings[0].message, "second");
  // The range counts bytes within the node: 0 to 1 is the first star. A plain warn() carries no
  // such range and covers the whole node.
  EXPECT_EQ(diags.warnings[0].span.sub_range(), SubRange::make(0, 1));
  EXPECT_EQ(diags.warnings[0].hints.at(0).v, "about the second");
  EXPECT_EQ(diags.warnings[1].message, "first");
  EXPECT_EQ(diags.warnings[1].span.span, inner.span());
  EXPECT_FALSE(diags.warnings[1].span.sub_range());
  // The node is 2 bytes long, so a range ending at 3 is refused.
  EXPECT_THROW(inner.warn_at(0, 3, "past the end"), std::logic_error);
  SyntaxNode leaf = SyntaxNode::leaf(SyntaxKind::Text, "a");
  // A hint needs an error or a warning to belong to, and this leaf has neither.
  EXPECT_THROW(leaf.hint("no error here"), std::logic_error);
}

TEST(SyntaxNode, CopiesAreUnaffectedByMutation) {
  SyntaxNode original = parse_code("a + b");
  SyntaxNode copy = original;
  // Changes a child reached through the copy. If copying shared the children without separating
  // them on write, the original would turn erroneous too. Conversion keeps the text, which is why
  // both still read the same.
  copy.children_mut()[0].convert_to_error("changed");
  EXPECT_FALSE(original.erroneous());
  EXPECT_EQ(copy.children()[0].kind(), SyntaxKind::Error);
  EXPECT_EQ(original.full_text(), copy.full_text());
}

TEST(SyntaxNode, NumberingLeavesHalfOfEveryInterval) {
  SyntaxNode root = SyntaxNode::inner(SyntaxKind::Markup, {SyntaxNode::leaf(SyntaxKind::Text, "a"),
                                                           SyntaxNode::leaf(SyntaxKind::Space, " "),
                                                           SyntaxNode::leaf(SyntaxKind::Text, "b")});
  FileId id = test_file();
  ASSERT_TRUE(root.numberize(id, std::nullopt, Range{2, uint64_t(1) << 47}).ok());
  // Four nodes take the first half of the interval, so its width is divided by 2 * 4 = 8, giving a
  // stride of 17592186044415. Each node gets one slot of that width and the second half stays
  // free.
  uint64_t stride = ((uint64_t(1) << 47) - 2) / 8;
  // The root takes the first slot, from 2 to 2 + stride, and is numbered with its middle. The
  // children follow in order, hence the i + 1 below.
  EXPECT_EQ(root.span(), Span::from_number(id, (2 + 2 + stride) / 2));
  // The upper bound is the end of the whole interval, including the free half.
  EXPECT_EQ(root.upper(), uint64_t(1) << 47);
  for (size_t i = 0; i < 3; i++) {
    uint64_t start = 2 + stride * (i + 1);
    EXPECT_EQ(root.children()[i].span(), Span::from_number(id, (start + start + stride) / 2)) << i;
  }
  // The range 2 to 5 holds three numbers, too few for four nodes.
  EXPECT_FALSE(root.numberize(id, std::nullopt, Range{2, 5}).ok());
}

TEST(SyntaxNode, SynthesizedSpansFollowTheMapper) {
  FileId id = test_file();
  SyntaxNode tree = parse_code("a+b");
  // Maps a text of 2 bytes while the tree has 3. The mismatch has to be noticed before any span is
  // written, so the tree stays detached.
  OffsetMapper short_mapper{2, {{0, 0}}};
  auto refused = tree.synthesize_mapped(id, short_mapper);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "text length (3) is greater than mapper length (2)");
  EXPECT_TRUE(tree.span().is_detached());

  // The string "a+b" lies at 10..13 of the source, with an escape that makes
  // the bytes after the plus sign start 2 bytes later.
  OffsetMapper mapper{3, {{0, 10}, {2, 14}}};
  ASSERT_TRUE(tree.synthesize_mapped(id, mapper).ok());
  const SyntaxNode& binary = tree.children()[0];
  EXPECT_EQ(binary.children()[0].span(), Span::from_range(id, 10, 11));
  // The plus sign ends at offset 2, where the next piece begins. Its end is still counted in its
  // own piece, giving 12; looked up as a start it would be 14 and the span would swallow the
  // escape.
  EXPECT_EQ(binary.children()[1].span(), Span::from_range(id, 11, 12));
  EXPECT_EQ(binary.children()[2].span(), Span::from_range(id, 14, 15));

  SyntaxNode empty = parse_code("");
  // Empty text still gets a position, as an empty range at the mapped start.
  ASSERT_TRUE(empty.synthesize_mapped(id, OffsetMapper{0, {{0, 7}}}).ok());
  EXPECT_EQ(empty.span(), Span::from_range(id, 7, 7));

  SyntaxNode one = parse_code("a+b");
  Span s = Span::from_range(id, 1, 2);
  // Gives the one span to the whole tree, down to the leaves, so the upper bound is simply that
  // span's number.
  one.synthesize(s);
  EXPECT_EQ(one.children()[0].children()[2].span(), s);
  EXPECT_EQ(one.upper(), s.number());
}

TEST(SyntaxNode, EqualTreesHashEquallyAndAnyChangeShows) {
  using lanyx_utils::hash::hash128;
  auto h = [](const SyntaxNode& n) { return hash128(n); };
  EXPECT_EQ(h(parse("*a* b")), h(parse("*a* b")));
  EXPECT_NE(h(parse("*a* b")), h(parse("*a* c")));
  EXPECT_NE(h(parse_code("a")), h(parse("a")));  // kinds differ
  SyntaxNode spanned = parse("a");
  // The span is part of the hash, so trees with equal text at different places are told apart.
  spanned.set_span(Span::from_number(test_file(), 5));
  EXPECT_NE(h(spanned), h(parse("a")));
}

TEST(SyntaxNode, LeafTextsOfEveryLengthSurviveStorage) {
  // Short texts are packed into the node word by word; every length up to
  // past the inline capacity, with bytes that show any shift or mask error.
  for (size_t n = 0; n <= 20; n++) {
    std::string text;
    // Odd positions get bytes from 0xF1 up, with the high bit set, so a sign extension while
    // packing would spill into neighbouring bytes. Even positions get letters that differ from
    // each other.
    for (size_t i = 0; i < n; i++) text += char(i % 2 ? 0xF0 + i % 16 : 'a' + i);
    SyntaxNode leaf = SyntaxNode::leaf(SyntaxKind::Text, text);
    SyntaxNode copy = leaf;
    // The copy is moved from and the first leaf is read afterwards, so both ways of passing on the
    // stored text are covered.
    SyntaxNode moved = std::move(copy);
    EXPECT_EQ(leaf.leaf_text(), text) << n;
    EXPECT_EQ(moved.leaf_text(), text) << n;
    EXPECT_EQ(leaf.kind(), SyntaxKind::Text);
    EXPECT_EQ(leaf.span(), Span::detached());
    // One longer than n because an empty identifier would give no child. The letters run on as a,
    // ab, abc and so on, so each length parses as one identifier.
    std::string ident(n + 1, 'x');
    for (size_t i = 0; i < ident.size(); i++) ident[i] = char('a' + i % 26);
    SyntaxNode code = parse_code(ident);
    ASSERT_EQ(code.children().size(), 1u);
    EXPECT_EQ(code.children()[0].leaf_text(), ident);
  }
}

TEST(SyntaxNode, SubtreesOutliveTheirTreeAndDropOnAnyThread) {
  // Inner nodes of one parse share large blocks; a block must stay while
  // any node in it lives, wherever the other nodes went.
  std::string code;
  for (int i = 0; i < 3000; i++)
    code += "let v" + std::to_string(i) + " = f(x, y: " + std::to_string(i) + ") + (a, b).at(0)\n";
  std::vector<SyntaxNode> kept;
  std::vector<std::string> texts;
  {
    SyntaxNode root = parse_code(code);
    // Taking one child in 97 leaves the kept nodes scattered, with most of their neighbours
    // released when `root` goes out of scope.
    for (size_t i = 0; i < root.children().size(); i += 97) {
      kept.push_back(root.children()[i]);
      texts.push_back(kept.back().full_text());
    }
  }
  // Another parse reuses whatever blocks were given back.
  SyntaxNode other = parse_code(std::string(code.rbegin(), code.rend()));
  for (size_t i = 0; i < kept.size(); i++) EXPECT_EQ(kept[i].full_text(), texts[i]) << i;
  std::vector<SyntaxNode> half(kept.begin(), kept.begin() + long(kept.size() / 2));
  kept.erase(kept.begin(), kept.begin() + long(kept.size() / 2));
  // The closure owns the moved nodes, and clear() releases them on the other thread while this one
  // is parsing. `mutable` is needed because clearing changes the captured vector.
  std::thread dropper([moved = std::move(half)]() mutable { moved.clear(); });
  SyntaxNode third = parse_code(code);
  dropper.join();
  for (size_t i = 0; i < kept.size(); i++)
    EXPECT_EQ(kept[i].full_text(), texts[texts.size() - kept.size() + i]) << i;
  EXPECT_EQ(third.full_text(), code);
}

}  // namespace
}  // namespace lanyx_syntax
