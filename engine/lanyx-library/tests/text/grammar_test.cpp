// The general highlighter on a small syntax of our own: matches and their
// captures, push, pop, set and embed with escape, the prototype, variables,
// state carried across lines, the bounded line, and loading errors of
// syntaxes and themes. Pieces print as "[text]" followed by the colour's hex
// digits when it is not black, and "*" when bold.
#include "lanyx_library/text/grammar.hpp"

#include <gtest/gtest.h>

#include <cstdio>

namespace lanyx_library::text::grammar {
namespace {

constexpr std::string_view kToy = R"(%YAML 1.2
---
name: Toy
file_extensions: [toy, ty]
scope: source.toy
variables:
  ident: '[a-z]+'
contexts:
  prototype:
    - match: '#.*$'
      scope: comment.line.toy
  main:
    - match: '\b(let)\s+({{ident}})'
      captures:
        1: keyword.toy
        2: entity.name.toy
    - match: '"'
      scope: punctuation.string.toy
      push: string
    - match: '<<([A-Z]+)'
      push: heredoc
    - match: '\bsql\{'
      scope: keyword.embed.toy
      embed: scope:source.sql
      escape: '\}'
      escape_captures:
        0: keyword.embed.toy
    - match: '\bthen\b'
      scope: keyword.toy
      set: after
  string:
    - meta_scope: string.quoted.toy
    - meta_include_prototype: false
    - match: '\\.'
      scope: constant.character.escape.toy
    - match: '"'
      pop: true
  heredoc:
    - meta_content_scope: string.unquoted.toy
    - match: '^\1$'
      pop: true
  after:
    - match: '\d+'
      scope: constant.numeric.toy
    - match: ';'
      pop: true
)";

constexpr std::string_view kSql = R"(
name: SQL
scope: source.sql
file_extensions: [sql]
contexts:
  main:
    - match: '\b(?i:select|from)\b'
      scope: keyword.sql
)";

Theme test_theme() {
  Theme t;
  auto add = [&](std::string_view sel, std::optional<Rgba> fg, std::optional<uint8_t> fs = std::nullopt) {
    t.items.push_back({parse_selectors(sel), {fg, std::nullopt, fs}});
  };
  add("keyword", Rgba{0xd7, 0x39, 0x48, 255});
  add("entity.name", Rgba{0x4b, 0x69, 0xc6, 255});
  add("string", Rgba{0x19, 0x88, 0x10, 255});
  add("constant", Rgba{0xb6, 0x01, 0x57, 255});
  add("comment", Rgba{0x74, 0x74, 0x7c, 255});
  add("source.sql keyword", std::nullopt, kBold);
  return t;
}

std::string hex(const Rgba& c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02x%02x%02x", c[0], c[1], c[2]);
  return buf;
}

std::string describe(const LineHighlighter::Pieces& pieces) {
  std::string out;
  for (const auto& [style, text] : pieces) {
    out += "[" + std::string(text) + "]";
    if (style.foreground != Rgba{0, 0, 0, 255}) out += hex(style.foreground);
    if (style.font_style & kBold) out += "*";
  }
  return out;
}

struct Toy {
  SyntaxSet set;
  Theme theme = test_theme();
  Toy() {
    auto toy = load_syntax(kToy);
    auto sql = load_syntax(kSql);
    EXPECT_TRUE(toy && sql);
    set = SyntaxSet({*sql, *toy});
  }
  std::vector<std::string> run(std::vector<std::string_view> lines) {
    LineHighlighter h(set, *set.find_by_name("toy"), theme);
    std::vector<std::string> out;
    for (std::string_view l : lines) {
      auto r = h.highlight(l);
      out.push_back(r ? describe(*r) : "error: " + r.error());
    }
    return out;
  }
};

TEST(Grammar, BuiltinCollectionLoadsWhole) {
  // Every grammar the build converts decodes, and each is found by its
  // package name.
  const SyntaxSet& set = builtin_syntaxes();
  EXPECT_EQ(set.syntaxes().size(), size_t(LANYX_RAW_SYNTAX_COUNT));
  for (std::string_view name : {"python", "cpp", "json", "diff", "rust", "shellscript", "bash"})
    EXPECT_NE(set.find_by_extension(name), nullptr) << name;
  EXPECT_EQ(syntax_name(*set.find_by_extension("c++")), "C++");
  // The notices hold the package's licence and the grammars' own notices.
  std::string_view notices = builtin_notices();
  EXPECT_NE(notices.find("tm-grammars (MIT)"), std::string_view::npos);
  EXPECT_NE(notices.find("Grammars: "), std::string_view::npos);
  EXPECT_NE(notices.find(" python,"), std::string_view::npos);
}

TEST(Grammar, LooksUpByExtensionAndName) {
  Toy toy;
  EXPECT_EQ(syntax_name(*toy.set.find_by_extension("TY")), "Toy");
  EXPECT_EQ(syntax_scope(*toy.set.find_by_name("sql")), "source.sql");
  EXPECT_EQ(toy.set.find_by_extension("py"), nullptr);
}

TEST(Grammar, HighlightsLines) {
  Toy toy;
  struct Case {
    std::string_view line, pieces;
  } cases[] = {
      // Captures take their scopes; variables expand; the rest stays plain.
      {"let abc = 1", "[let]d73948[ ][abc]4b69c6[ = 1]"},
      // A pushed context's meta scope covers the text that pushes and pops it.
      {R"(x "a\"b" y)", R"([x ]["a]198810[\"]b60157[b"]198810[ y])"},
      // The prototype reaches every context that does not opt out.
      {"let x # note", "[let]d73948[ ][x]4b69c6[ ][# note]74747c"},
      {R"("in # string")", R"(["in # string"]198810)"},
      // Set replaces the context: numbers are constants only after `then`.
      {"1 then 2;3", "[1 ][then]d73948[ ][2]b60157[;3]"},
      // An embedded syntax runs until the escape, under its own scope.
      {"sql{select x} select", "[sql{]d73948[select]d73948*[ x][}]d73948[ select]"},
  };
  for (const Case& c : cases) EXPECT_EQ(toy.run({c.line})[0], c.pieces) << c.line;
}

TEST(Grammar, CarriesStateAcrossLines) {
  Toy toy;
  // A string left open continues; a heredoc ends at the word its opening
  // line captured.
  EXPECT_EQ(toy.run({R"(x "open)", R"(still" let)"}),
            (std::vector<std::string>{R"([x ]["open]198810)", R"([still"]198810[ let])"}));
  EXPECT_EQ(toy.run({"<<END", "let END x", "END", "let a"}),
            (std::vector<std::string>{"[<<END]", "[let END x]198810", "[END]", "[let]d73948[ ][a]4b69c6"}));
}

TEST(Grammar, BoundsEveryLine) {
  constexpr std::string_view kSlow = R"(
name: Slow
scope: source.slow
contexts:
  main:
    - match: '"'
      push: [{meta_scope: string.slow}, {match: '"', pop: true}, {match: '^(\w+\s?)*$', scope: keyword.slow}]
)";
  auto slow = load_syntax(kSlow);
  ASSERT_TRUE(slow);
  SyntaxSet set({*slow});
  Theme theme = test_theme();
  LineHighlighter h(set, **slow, theme);
  ASSERT_TRUE(h.highlight("\"open"));
  // Catastrophic backtracking hits the retry limit: the line fails and the
  // state stays as before it, inside the string.
  std::string slow_line;
  for (int i = 0; i < 40; ++i) slow_line += "aaaa ";
  auto bad = h.highlight(slow_line + "!");
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().find("retry"), std::string::npos) << bad.error();
  auto next = h.highlight("a\" b");
  ASSERT_TRUE(next);
  EXPECT_EQ(describe(*next), "[a\"]198810[ b]");
}

TEST(Grammar, ReportsBrokenSyntaxes) {
  struct Case {
    std::string_view yaml, description;
    std::optional<size_t> line;
  } cases[] = {
      {"name: x\nscope: [a\ncontexts: {}\n", "did not find expected ',' or ']'", 2},
      {"name: x\ncontexts: {main: []}\n", "the syntax has no `scope`", std::nullopt},
      {"scope: source.x\ncontexts: {other: []}\n", "the syntax has no `main` context", std::nullopt},
      {"scope: source.x\ncontexts:\n  main:\n    - match: a\n      push: nowhere\n", "no context named `nowhere`",
       std::nullopt},
      {"scope: source.x\ncontexts:\n  main:\n    - match: a\n      captures: {x: y}\n",
       "capture group `x` is not a number", std::nullopt},
  };
  for (const Case& c : cases) {
    auto r = load_syntax(c.yaml);
    ASSERT_FALSE(r) << c.yaml;
    EXPECT_NE(r.error().description.find(c.description), std::string::npos) << r.error().description;
    EXPECT_EQ(r.error().mark.has_value(), c.line.has_value());
    if (c.line && r.error().mark) {
      EXPECT_EQ(r.error().mark->line, *c.line);
    }
  }
  // A pattern that does not compile fails the lines that reach it.
  auto bad = load_syntax("scope: source.x\ncontexts:\n  main:\n    - match: 'a(b'\n");
  ASSERT_TRUE(bad);
  SyntaxSet set({*bad});
  Theme theme;
  LineHighlighter h(set, **bad, theme);
  auto line = h.highlight("ab");
  ASSERT_FALSE(line);
  EXPECT_NE(line.error().find("invalid regular expression"), std::string::npos);
}

std::span<const uint8_t> bytes(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

TEST(Grammar, ReadsThemes) {
  constexpr std::string_view kTheme = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>name</key><string>Test</string>
  <key>settings</key><array>
    <dict><key>settings</key><dict><key>foreground</key><string>#102030</string></dict></dict>
    <dict><key>scope</key><string>comment, string - string.regexp</string>
      <key>settings</key><dict><key>foreground</key><string>#a0b0c0</string>
      <key>fontStyle</key><string>italic bold</string></dict></dict>
  </array>
</dict></plist>)";
  auto theme = read_theme(bytes(kTheme));
  ASSERT_TRUE(theme) << theme.error();
  EXPECT_EQ(theme->name, "Test");
  EXPECT_EQ(style_for(*theme, std::vector<std::string>{"source.x"}).foreground, (Rgba{0x10, 0x20, 0x30, 255}));
  PieceStyle c = style_for(*theme, std::vector<std::string>{"source.x", "comment.line"});
  EXPECT_EQ(c.foreground, (Rgba{0xa0, 0xb0, 0xc0, 255}));
  EXPECT_EQ(c.font_style, kBold | kItalic);
  EXPECT_EQ(style_for(*theme, std::vector<std::string>{"string.regexp"}).foreground, (Rgba{0x10, 0x20, 0x30, 255}));

  static constexpr unsigned char kNulName[] = {0x62, 0x70, 0x6c, 0x69, 0x73, 0x74, 0x30, 0x30, 0xd1, 0x01, 0x02, 0x54,
                                               0x6e, 0x61, 0x6d, 0x65, 0x63, 0x00, 0xe9, 0x00, 0x00, 0x00, 0x62, 0x08,
                                               0x0b, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00,
                                               0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                               0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x17};
  struct Case {
    std::string_view data, error;
  } cases[] = {
      {"not a plist", "the data is not a property list"},
      {R"(<plist version="1.0"><array/></plist>)", "the theme is not a dictionary"},
      {R"(<plist version="1.0"><dict><key>name</key><string>x</string></dict></plist>)",
       "the theme has no `settings` array"},
      {R"(<plist version="1.0"><dict><key>settings</key><array><dict><key>settings</key><dict>
         <key>foreground</key><string>red</string></dict></dict></array></dict></plist>)",
       "invalid colour `red`"},
      // A binary property list whose name, stored as UTF-16, holds a NUL.
      {std::string_view(reinterpret_cast<const char*>(kNulName), sizeof kNulName),
       "a string of the theme holds a NUL character"},
  };
  for (const Case& c : cases) {
    auto r = read_theme(bytes(c.data));
    ASSERT_FALSE(r) << c.data;
    EXPECT_EQ(r.error(), c.error);
  }
}

}  // namespace
}  // namespace lanyx_library::text::grammar
