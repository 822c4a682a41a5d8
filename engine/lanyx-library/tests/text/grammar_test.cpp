// The general highlighter on a small syntax of our own: matches and their
// captures, push, pop, set and embed with escape, the prototype, variables,
// state carried across lines, the bounded line, and loading errors of
// syntaxes and themes. Pieces print as "[text]" followed by the colour's hex
// digits when it is not black, and "*" when bold.
#include "lanyx_library/text/grammar.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>

#include "lanyx_library/text/raw.hpp"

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

// The braces of a C++ function body: both take the body's punctuation
// scopes, the lines between are its body, and the code after it is outside
// it again.
TEST(Grammar, CppFunctionBodiesCloseWithTheirBrace) {
  const SyntaxSet& set = builtin_syntaxes();
  const SyntaxDef* cpp = set.find_by_extension("cpp");
  ASSERT_NE(cpp, nullptr);
  Theme theme;
  auto add = [&](std::string_view sel, Rgba fg) {
    theme.items.push_back({parse_selectors(sel), {fg, std::nullopt, {}}});
  };
  add("punctuation.section.block.begin.bracket.curly.function.definition", Rgba{0x11, 0, 0, 255});
  add("punctuation.section.block.end.bracket.curly.function.definition", Rgba{0x22, 0, 0, 255});
  add("meta.body.function.definition", Rgba{0x33, 0, 0, 255});
  add("meta.head.function.definition", Rgba{0x44, 0, 0, 255});
  add("meta.function.definition", Rgba{0x55, 0, 0, 255});
  add("meta.tail.function.definition", Rgba{0x66, 0, 0, 255});
  LineHighlighter h(set, *cpp, theme);
  std::vector<std::string> out;
  for (std::string_view line : {"int f(int x) {", "  return x;", "}", "int y;"}) {
    auto r = h.highlight(line);
    out.push_back(r ? describe(*r) : "error: " + r.error());
  }
  // Head 44, parameters 55, body 33, the braces 11 and 22; the head's
  // anchored rule does not begin again where the head ends.
  EXPECT_EQ(out, (std::vector<std::string>{"[int f(]440000[int x]550000[) ]440000[{]110000", "[  return x;]330000",
                                           "[}]220000", "[int y;]"}));
}

TEST(Grammar, EveryBuiltinGrammarHasALicenceBlockOfItsOwn) {
  // The notices are blocks between rules of "=": the package's licence, then
  // blocks headed "Grammars: a, b" with the licence those grammars ship
  // under. Each embedded grammar (named by its first extension, the
  // package's name for it) is listed in one such block with text below.
  std::string notices(builtin_notices());
  const std::string rule = "\n\n" + std::string(79, '=') + "\n\n";
  std::map<std::string, std::string> licence_of;
  for (size_t at = 0; at < notices.size();) {
    size_t end = notices.find(rule, at);
    if (end == std::string::npos) end = notices.size();
    std::string block = notices.substr(at, end - at);
    at = end == notices.size() ? end : end + rule.size();
    if (!block.starts_with("Grammars: ")) continue;
    size_t eol = block.find('\n');
    ASSERT_NE(eol, std::string::npos) << block;
    std::string body = block.substr(eol + 1);
    std::string names = block.substr(10, eol - 10);
    for (size_t i = 0; i <= names.size();) {
      size_t comma = std::min(names.find(", ", i), names.size());
      EXPECT_TRUE(licence_of.emplace(names.substr(i, comma - i), body).second) << names.substr(i, comma - i);
      i = comma + 2;
    }
  }
  EXPECT_EQ(notices.find("own licence"), std::string::npos);
  std::set<std::string> embedded;
  for (const SyntaxRef& s : builtin_syntaxes().syntaxes()) {
    ASSERT_FALSE(syntax_extensions(*s).empty()) << syntax_name(*s);
    const std::string& name = syntax_extensions(*s).front();
    embedded.insert(name);
    auto it = licence_of.find(name);
    ASSERT_NE(it, licence_of.end()) << name << " has no licence block";
    EXPECT_GT(it->second.size(), 40u) << name;
  }
  // Grammars without a stated licence are not embedded; our own are.
  for (std::string_view left_out : {"glsl"}) EXPECT_EQ(embedded.count(std::string(left_out)), 0u) << left_out;
  EXPECT_EQ(syntax_scope(*builtin_syntaxes().find_by_extension("yml")), "source.yaml");
  EXPECT_EQ(syntax_scope(*builtin_syntaxes().find_by_extension("toml")), "source.toml");
  EXPECT_NE(licence_of["yaml"].find("no third-party material"), std::string::npos);
}

// Lines highlighted with the built-in collection (under the test theme
// unless another is given).
std::vector<std::string> highlight_builtin(std::string_view ext, std::vector<std::string_view> lines,
                                           const Theme* given = nullptr) {
  const SyntaxSet& set = builtin_syntaxes();
  const SyntaxDef* syntax = set.find_by_extension(ext);
  EXPECT_NE(syntax, nullptr) << ext;
  if (!syntax) return {};
  Theme theme = given ? *given : test_theme();
  LineHighlighter h(set, *syntax, theme);
  std::vector<std::string> out;
  for (std::string_view l : lines) {
    auto r = h.highlight(l);
    out.push_back(r ? describe(*r) : "error: " + r.error());
  }
  return out;
}

TEST(Grammar, CppRawGlslStringsShowPlain) {
  // The C++ grammars embed GLSL in R"glsl(...)glsl" strings, in code and in
  // macro bodies. Without a GLSL grammar in the collection that text takes
  // no colour under the default theme (a GLSL grammar would colour `float`,
  // `vec4` and `return`), and the C++ around it keeps its colours.
  auto out = highlight_builtin("cpp",
                               {R"(void f() { auto s = R"glsl(float x = 1.0; return;)glsl"; })",
                                R"(#define SHADER R"glsl(vec4 f(float y) { return vec4(y); })glsl")"},
                               &raw_theme());
  ASSERT_EQ(out.size(), 2u);
  EXPECT_NE(out[0].find("[ R\"glsl(float x = 1.0; return;)glsl\"; }]"), std::string::npos) << out[0];
  EXPECT_NE(out[0].find("[f]4b69c6"), std::string::npos) << out[0];
  EXPECT_NE(out[1].find("[ R\"glsl(vec4 f(float y) { return vec4(y); })glsl\"]"), std::string::npos) << out[1];
  EXPECT_NE(out[1].find("[#define]d73948"), std::string::npos) << out[1];
}

TEST(Grammar, OwnYamlAndTomlSyntaxesHighlight) {
  // Keys take entity.name, strings and plain scalars string, numbers and
  // booleans constant, comments comment; block scalars run while indented.
  EXPECT_EQ(highlight_builtin("yaml",
                              {"# settings", "name: \"Ann \\\"A\\\"\" # who", "- count: 3", "  flags: [on, true, 1.5]",
                               "text: |", "  let: x", "  more", "other: &a ~", "ref: *a", "plain: a b: c"}),
            (std::vector<std::string>{
                "[# settings]74747c",
                "[name]4b69c6[: ][\"Ann ]198810[\\\"]b60157[A]198810[\\\"]b60157[\"]198810[ ][# who]74747c",
                "[- ][count]4b69c6[: ][3]b60157",
                "[  ][flags]4b69c6[: [][on]198810[, ][true]b60157[, ][1.5]b60157[]]",
                "[text]4b69c6[: ][|]d73948",
                "[  let: x]198810",
                "[  more]198810",
                "[other]4b69c6[: ][&a]4b69c6[ ][~]b60157",
                "[ref]4b69c6[: *a]",
                "[plain]4b69c6[: ][a b]198810[: ][c]198810",
            }));
  EXPECT_EQ(
      highlight_builtin("toml", {"# config", "[server.main]", "host = \"a\\tb\" # here", "ports = [8000, 0x1F,",
                                 "  'x']", "when = 1979-05-27T07:32:00Z", "on = { enabled = true, ratio = -1.5e3 }",
                                 "text = \"\"\"", "many \"\"\"", "x = 1"}),
      (std::vector<std::string>{
          "[# config]74747c",
          "[[][server.main]4b69c6[]]",
          "[host]4b69c6[ = ][\"a]198810[\\t]b60157[b\"]198810[ ][# here]74747c",
          "[ports]4b69c6[ = [][8000]b60157[, ][0x1F]b60157[,]",
          "[  ]['x']198810[]]",
          "[when]4b69c6[ = ][1979-05-27T07:32:00Z]b60157",
          "[on]4b69c6[ = { ][enabled]4b69c6[ = ][true]b60157[, ][ratio]4b69c6[ = ][-1.5e3]b60157[ }]",
          "[text]4b69c6[ = ][\"\"\"]198810",
          "[many \"\"\"]198810",
          "[x]4b69c6[ = ][1]b60157",
      }));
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

// Keys of the format the reader does not implement are refused, each at the
// place it stands (zero-based line and column), never dropped.
TEST(Grammar, RefusesKeysItDoesNotImplement) {
  constexpr std::string_view kHead = "scope: source.x\nvariables:\n  fail: x\n  branch: y\ncontexts:\n";
  struct Case {
    std::string yaml;
    std::string_view key;
    size_t line, column;
  } cases[] = {
      {"name: x\nextends: Packages/C++/C.sublime-syntax\nscope: source.x\ncontexts: {main: []}\n", "extends", 1, 0},
      {std::string(kHead) + "  main:\n    - match: a\n      push: main\n      with_prototype:\n        - match: b\n",
       "with_prototype", 8, 6},
      {std::string(kHead) + "  main:\n    - match: a\n      branch_point: p\n      branch: [main]\n", "branch_point", 7,
       6},
      {std::string(kHead) + "  main:\n    - match: a\n      branch: [main]\n", "branch", 7, 6},
      // In a later context, and in an anonymous context inside a pattern:
      // the variables of the same names are not what is pointed at.
      {std::string(kHead) + "  main:\n    - match: a\n  other:\n    - match: b\n      fail: p\n", "fail", 9, 6},
      {std::string(kHead) + "  main:\n    - match: a\n      push:\n        - {match: b, fail: p}\n", "fail", 8, 21},
  };
  for (const Case& c : cases) {
    auto r = load_syntax(c.yaml);
    ASSERT_FALSE(r) << c.yaml;
    EXPECT_EQ(r.error().description, "the key `" + std::string(c.key) + "` is not supported") << c.yaml;
    ASSERT_TRUE(r.error().mark) << c.yaml;
    EXPECT_EQ(r.error().mark->line, c.line) << c.yaml;
    EXPECT_EQ(r.error().mark->column, c.column) << c.yaml;
  }
  // Keys that change nothing about highlighting may stay.
  EXPECT_TRUE(load_syntax("scope: source.x\nhidden: true\nfirst_line_match: '^#!'\ncontexts: {main: []}\n"));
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
