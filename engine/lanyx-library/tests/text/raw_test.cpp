// Raw text: preparing lines (tabs, line breaks, spans), the built-in theme,
// and highlighting the engine's own languages, printed compactly: one line
// per raw line, "number/count: pieces", each piece its text in brackets,
// prefixed by "*" (strong), "_" (emph), "u" (underline), followed by its
// colour when it has one and "+offset" when it starts inside the line.
#include "lanyx_library/text/raw.hpp"

#include <gtest/gtest.h>

#include "lanyx_library/engine.hpp"
#include "lanyx_library/foundations/sequence.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/foundations/target.hpp"
#include "lanyx_library/model/emph.hpp"
#include "lanyx_library/text/elem.hpp"
#include "lanyx_library/text/grammar.hpp"
#include "lanyx_library/visualize/color.hpp"

namespace lanyx_library::text {
namespace {

using foundations::SequenceElem;
using foundations::StyledElem;

// Flattens styled content into the compact notation by recursion. Sequences concatenate their
// children, styled nodes extend the chain that the text below them is read with, and strong, emph
// and underline add their sign to the prefix. The outermost wrapper comes first, so underline
// around strong prints "u*". Any other element prints "?", which makes unexpected content show up
// in the comparison.
std::string piece(const Content& c, const StyleChain& chain, std::string prefix) {
  if (c.is<SequenceElem>()) {
    std::string out;
    for (const Content& child : c.payload<SequenceElem>().children) out += piece(child, chain, prefix);
    return out;
  }
  if (c.is<StyledElem>()) {
    const auto& s = c.payload<StyledElem>();
    StyleChain inner = chain.chain(s.styles);
    return piece(s.child, inner, prefix);
  }
  if (c.is<model::StrongElem>()) return piece(c.payload<model::StrongElem>().body, chain, prefix + "*");
  if (c.is<model::EmphElem>()) return piece(c.payload<model::EmphElem>().body, chain, prefix + "_");
  if (c.is<UnderlineElem>()) return piece(c.payload<UnderlineElem>().body, chain, prefix + "u");
  if (!c.is<TextElem>()) return "?";
  std::string out = prefix + "[" + std::string(c.payload<TextElem>().text.view()) + "]";
  visualize::Paint fill = TextElem::fill_in(chain);
  // A fill equal to the default prints nothing, so a missing colour in an expected string means
  // default fill. std::get throws if the paint holds something other than a plain colour.
  if (!(fill == default_fill())) out += std::get<foundations::Color>(fill.paint).to_hex();
  // An offset of zero is not printed, so a piece at the start of its line has no "+".
  if (size_t off = TextElem::span_offset_in(chain)) out += "+" + std::to_string(off);
  return out;
}

// Each element must hold a RawLine. Printing starts from an empty chain, so only styles stored in
// the line's own body appear, not those of the chain that was given to highlight.
std::string describe(const std::vector<Content>& lines) {
  std::string out;
  for (const Content& l : lines) {
    const auto& line = l.payload<RawLine>();
    out += std::to_string(line.number) + "/" + std::to_string(line.count) + ": " + piece(line.body, StyleChain(), "") +
           "\n";
  }
  return out;
}

Content raw(std::string text, std::optional<std::string> lang) {
  RawElem e;
  e.text = RawContent{Str(text)};
  // Without a language the field stays unset, rather than being set to an empty string.
  if (lang) e.lang.set(Str(*lang));
  return std::move(e).pack();
}

std::string highlighted(std::string text, std::optional<std::string> lang) {
  return describe(highlight(raw(std::move(text), std::move(lang)), StyleChain()));
}

TEST(RawLines, TabsExpandToStopsPerLine) {
  struct Row {
    const char* in;
    uint64_t size;
    const char* out;
  };
  // A tab fills up to the next multiple of the size: "ab" ends in column 2, so a size of 4 adds
  // two spaces, while "abcd" already stands on a stop and gets four. The column restarts after a
  // line break, a letter with its combining accent counts as one column, and a size of 0 drops the
  // tab.
  const Row rows[] = {
      {"ab\tc", 4, "ab  c"},
      {"\tx", 4, "    x"},
      {"abcd\tx", 4, "abcd    x"},
      {"a\tb", 0, "ab"},
      {"ab\r\n\tc", 4, "ab\r\n    c"},
      {"e\u0301\tx", 4, "e\u0301   x"},
      {"a\tb", 2, "a b"},
      {"\tb", 2, "  b"},
  };
  for (const Row& r : rows) EXPECT_EQ(expand_tabs(r.in, r.size), r.out) << r.in;
}

// Empty text still gives one line, a trailing line break gives an empty last line, and "\r\n"
// counts as one break. An unknown language is no error; the text just stays unstyled.
TEST(RawLines, PlainLanguagesGiveTheirLinesUnstyled) {
  EXPECT_EQ(highlighted("", std::nullopt), "1/1: []\n");
  EXPECT_EQ(highlighted("x\n", "no-such-language"), "1/2: [x]\n2/2: []\n");
  EXPECT_EQ(highlighted("a\r\nb", "unknown"), "1/2: [a]\n2/2: [b]\n");
}

TEST(RawHighlight, GeneralLanguagesWithTheDefaultTheme) {
  // Offsets restart on each line and count from its beginning: in "def f(x):" the name f stands at
  // 4 and the rest at 5. Neighbouring text with the same look is one piece, as with "(x):", even
  // though it is made of several tokens. The upper-case "JSON" shows that case does not matter in
  // the lookup.
  struct Case {
    std::string_view lang, text, lines;
  } cases[] = {
      {"python", "def f(x):\n    return 'a' # done",
       "1/2: [def]#d73948[ ]+3[f]#4b69c6+4[(x):]+5\n"
       "2/2: [    ][return]#d73948+4[ ]+10['a']#198810+11[ ]+14[# done]#74747c+15\n"},
      // Found by an alias as well as by name.
      {"py", "import os", "1/1: [import]#d73948[ os]+6\n"},
      {"cpp", "#include <vector>\nint main() { return 0; } // c",
       "1/2: [#include]#d73948[ ]+8[<vector>]#198810+9\n"
       "2/2: [int]#d73948[ ]+3[main]#4b69c6+4[() { ]+8[return]#d73948+13[ ]+19[0]#b60157+20[; }]+21[ // "
       "c]#74747c+24\n"},
      // Keys are property names (blue), values strings (green).
      {"JSON", "{\"key\": \"value\", \"n\": 1}",
       "1/1: [{][\"key\"]#4b69c6+1[: ]+6[\"value\"]#198810+8[, ]+15[\"n\"]#4b69c6+17[: ]+20[1]#b60157+22[}]+23\n"},
      {"diff", "--- a\n+++ b\n@@ -1 +1 @@\n-old\n+new",
       "1/5: [--- a]#d73948\n2/5: [+++ b]#198810\n3/5: [@@ -1 +1 @@]#8b41b1\n4/5: [-old]#d73948\n5/5: [+new]#198810\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(highlighted(std::string(c.text), std::string(c.lang)), c.lines) << c.lang;
}

foundations::Bytes bytes_of(std::string_view s) {
  return foundations::Bytes::borrow({reinterpret_cast<const uint8_t*>(s.data()), s.size()});
}

// Builds a syntax with a single rule that gives whatever matches the pattern a keyword scope,
// which the default theme prints in #d73948. The pattern lands in a single-quoted YAML string:
// backslashes pass through unchanged, but a single quote inside it would end the string early.
RawSyntax user_syntax(std::string_view name, std::string_view ext, std::string_view pattern) {
  std::string yaml = "name: " + std::string(name) + "\nfile_extensions: [" + std::string(ext) + "]\nscope: source." +
                     std::string(name) + "\ncontexts:\n  main:\n    - match: '" + std::string(pattern) +
                     "'\n      scope: keyword.user\n";
  auto s = RawSyntax::decode(bytes_of(yaml));
  EXPECT_TRUE(s) << s.error().message;
  return *s;
}

// Highlights text with its own syntaxes and, if given, its own theme. Everything is decoded
// beforehand and set directly on the element, so no file is read.
std::string with_user(std::string text, std::string lang, std::vector<RawSyntax> sets,
                      std::optional<std::string_view> theme = std::nullopt) {
  RawElem e;
  e.text = RawContent{Str(text)};
  e.lang.set(Str(lang));
  RawSyntaxes value;
  for (RawSyntax& s : sets) {
    // Sources and sets are parallel lists. The source is an empty placeholder that keeps them the
    // same length.
    value.sources.push_back(loading::DataSource{foundations::Bytes{}});
    value.sets.push_back(std::move(s));
  }
  e.syntaxes.set(std::move(value));
  if (theme) {
    auto t = RawTheme::decode(bytes_of(*theme));
    EXPECT_TRUE(t) << t.error().message;
    e.theme.set(RawThemeValue{RawThemeValue::Kind::Loaded, loading::DataSource{foundations::Bytes{}}, *t});
  }
  return describe(highlight(std::move(e).pack(), StyleChain()));
}

TEST(RawSyntaxes, SetRulesAddUpOuterFirstAndTheElementLast) {
  // Uses the path as the syntax name too, so the merged value can be traced back to the place
  // where each part was set.
  auto value = [](std::string_view path) {
    RawSyntaxes v;
    v.sources.push_back(loading::DataSource{foundations::PathOrStr{Str(path)}});
    v.sets.push_back(user_syntax(path, path, "x"));
    return v;
  };
  foundations::Styles outer, inner;
  foundations::styles::set(outer, RawElem::VTABLE, uint8_t(RawElem::Field::syntaxes), value("a"));
  foundations::styles::set(inner, RawElem::VTABLE, uint8_t(RawElem::Field::syntaxes), value("b"));
  StyleChain base;
  StyleChain in_outer = base.chain(outer);
  // The inner link hangs on the outer one, as nested set rules would. The field is folded over the
  // links instead of the nearest one winning, which is why three entries are expected below.
  StyleChain in_inner = in_outer.chain(inner);
  RawElem e;
  e.syntaxes.set(value("c"));
  RawSyntaxes got = e.get_syntaxes(in_inner);
  ASSERT_EQ(got.sources.size(), 3u);
  std::string order;
  // Reads the names from the sets, while the last check reads a path from the sources; together
  // they show that both lists are merged in the same order.
  for (const RawSyntax& s : got.sets) order += syntax_name(*s.set->syntaxes()[0]);
  EXPECT_EQ(order, "abc");
  EXPECT_EQ(got.sources[0].path().str().view(), "a");
}

TEST(RawHighlight, HtmlPiecesGoThroughTheSpanRoutine) {
  // A fake span routine marks what it wraps as emphasised.
  Routines routines;
  // The routine ignores the colour it receives, so the comment prints as "_[# c]" with no colour:
  // for HTML the colour goes to the routine and is not also set as a fill. The uncoloured x is not
  // wrapped at all.
  routines.html_span_filled = [](Content c, const visualize::Color&) {
    model::EmphElem e;
    e.body = std::move(c);
    return std::move(e).pack();
  };
  foundations::Styles html;
  foundations::styles::set(html, foundations::TargetElem::VTABLE, uint8_t(foundations::TargetElem::Field::target),
                           foundations::Target::Html);
  StyleChain chain(html);
  std::vector<Content> lines = highlight(raw("# c\nx", "python"), chain, &routines);
  EXPECT_EQ(describe(lines), "1/2: _[# c]\n2/2: [x]\n");
}

// Compares identity, not equality: the second call with the same element and an equal chain must
// return the very same line contents.
TEST(RawHighlight, RepeatsComeFromTheCache) {
  Content r = raw("def f(): pass", "python");
  std::vector<Content> first = highlight(r, StyleChain());
  std::vector<Content> again = highlight(r, StyleChain());
  ASSERT_EQ(first.size(), again.size());
  for (size_t i = 0; i < first.size(); ++i) EXPECT_TRUE(ptr_eq(first[i], again[i]));
}

TEST(RawHighlight, UserSyntaxesAndThemes) {
  // A theme's own foreground is the reference: pieces in it get no fill.
  constexpr std::string_view kTheme = R"(<plist version="1.0"><dict><key>settings</key><array>
    <dict><key>settings</key><dict><key>foreground</key><string>#333333</string></dict></dict>
    <dict><key>scope</key><string>keyword</string><key>settings</key><dict>
      <key>foreground</key><string>#0000ff</string><key>fontStyle</key><string>bold</string></dict></dict>
    </array></dict></plist>)";
  // The keyword takes the theme's blue and bold, which prints as "*". The rest is in #333333, the
  // theme's own foreground, so it prints without a colour.
  EXPECT_EQ(with_user("fn x", "toy", {user_syntax("toy", "toy", "fn")}, kTheme), "1/1: *[fn]#0000ff[ x]+2\n");
  // A user syntax wins over the collection, and the first user set over
  // later ones.
  EXPECT_EQ(with_user("def x", "py", {user_syntax("mine", "py", "x")}), "1/1: [def ][x]#d73948+4\n");
  // Both syntaxes claim the extension "toy", and that is how the language finds them. Only the
  // first one's pattern is applied, so a is coloured and b is not.
  EXPECT_EQ(with_user("ab", "toy", {user_syntax("one", "toy", "a"), user_syntax("two", "toy", "b")}),
            "1/1: [a]#d73948[b]+1\n");
  // A line the highlighter cannot finish keeps its text, unstyled: a
  // pattern that does not compile, or one that backtracks past the limit.
  EXPECT_EQ(with_user("a(b\nc", "bad", {user_syntax("bad", "bad", "a(b")}), "1/2: [a(b]\n2/2: [c]\n");
  // The nested repetition can split each run of letters in many ways, and the "!" after them rules
  // out a match to the end of the line, so the number of attempts grows exponentially with the
  // length.
  std::string slow;
  for (int i = 0; i < 40; ++i) slow += "aaaa ";
  // Giving up affects only the slow line: on the next one the first alternative fails at once at
  // "!" and b is still coloured. With the pattern that does not compile, above, both lines stay
  // plain.
  EXPECT_EQ(with_user(slow + "!\n!b", "slow", {user_syntax("slow", "slow", "^(\\w+\\s?)*$|b")}),
            "1/2: [" + slow + "!]\n2/2: [!][b]#d73948+1\n");
}

TEST(RawLines, MarkupLinesKeepTheirSpansUnlessATabRejoinsThem) {
  auto span = [](uint64_t n) { return Span::from_number(lanyx_syntax::FileId::from_raw(1), n); };
  RawElem e;
  // Gives the text as lines that each carry their own span, instead of as one string.
  e.text = RawContent{std::vector<std::pair<Str, Span>>{{Str("a"), span(10)}, {Str("b"), span(12)}}};
  Content plain = std::move(e).pack();
  auto lines = highlight(plain, StyleChain());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].span(), span(12));
  RawElem t;
  t.text = RawContent{std::vector<std::pair<Str, Span>>{{Str("\ta"), span(10)}, {Str("b"), span(12)}}};
  // The element gets a span of its own, 8, distinct from the spans of its lines, so the check
  // below can tell which one was used.
  Content tabbed = std::move(t).pack().spanned(span(8));
  lines = highlight(tabbed, StyleChain());
  EXPECT_EQ(lines[0].payload<RawLine>().text.view(), "  a");
  // The tab is in the first line, yet the second loses its span 12 as well: expanding tabs joins
  // all lines and splits them again, and each then takes the element's span.
  EXPECT_EQ(lines[1].span(), span(8));
}

TEST(RawTheme, MoreSpecificItemsWin) {
  // The stack lists scopes from the outermost to the innermost.
  auto style = [](std::vector<std::string> stack) { return grammar::style_for(raw_theme(), stack); };
  EXPECT_EQ(style({"comment.line.lanyx"}).foreground, (grammar::Rgba{0x74, 0x74, 0x7c, 255}));
  // The engine's own heading scope has both bits set, where the reStructuredText one below has
  // only the first. The same difference gives engine headings the underline that prints as "u*".
  EXPECT_EQ(style({"markup.heading.lanyx"}).font_style, 1 | 2);
  EXPECT_EQ(style({"markup.heading.rst"}).font_style, 1);
  EXPECT_EQ(style({"keyword.operator.math.lanyx"}).foreground, (grammar::Rgba{0x1d, 0x6c, 0x76, 255}));
  // The innermost scope is a string in both this check and the next, but the enclosing key scope
  // makes this one blue. This is what separates property names from values in the JSON case above.
  EXPECT_EQ(style({"meta.mapping.key.json", "string.quoted.double.json"}).foreground,
            (grammar::Rgba{0x4b, 0x69, 0xc6, 255}));
  EXPECT_EQ(style({"string.quoted.double.json"}).foreground, (grammar::Rgba{0x19, 0x88, 0x10, 255}));
  // A scope that no item matches gives the default style, not an error.
  EXPECT_EQ(style({"source.unknown"}), grammar::PieceStyle{});
}

// Covers the three modes by tag: markup, code and math, with the tag accepted in upper case.
// Strong text keeps its delimiters as separate pieces, so "*b*" prints as three pieces that all
// carry the strong sign. The empty piece at +4 sits at the end of "= Hi", which is four characters
// long.
TEST(RawHighlight, EnginesOwnLanguages) {
  // Markup: a heading (bold and underlined by the most specific item) over
  // a line of strong text and a comment. The line break's leaf leaves an
  // empty piece at the end of the first line and the start of the second.
  EXPECT_EQ(highlighted("= Hi\n*b* // c", "LNX"),
            "1/2: u*[=]u*[ ]+1u*[Hi]+2[]+4\n"
            "2/2: []*[*]*[b]+1*[*]+2[ ]+3[// c]#74747c+4\n");
  // Code: the keyword and the operator in red, the number as a constant.
  EXPECT_EQ(highlighted("let x = 1", "lnxc"), "1/1: [let]#d73948[ ]+3[x]+4[ ]+5[=]#d73948+6[ ]+7[1]#b60157+8\n");
  // Math: the attachment's operator.
  EXPECT_EQ(highlighted("x^2", "lnxm"), "1/1: [x][^]#1d6c76+1[2]+2\n");
  // Without a language the same text stays plain.
  EXPECT_EQ(highlighted("let x = 1", std::nullopt), "1/1: [let x = 1]\n");
}

}  // namespace
}  // namespace lanyx_library::text
