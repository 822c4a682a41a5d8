// Text show rules through whole documents: a rule applies once to each piece
// of text, wherever the text stands. Text at the top of a document, or in a
// container that holds more than a paragraph, is searched where it is
// realized first and laid out by a paragraph that realizes it again; text in
// `#par[…]` is realized once. Both must read the same.
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "documents.hpp"
#include "lanyx_library/layout/frame.hpp"
#include "lanyx_library/text/item.hpp"
#include "lanyx_testing/test_world.hpp"

namespace lanyx {
namespace {

// The text of every page, its runs joined in the order the frames hold them.
void collect_text(const lanyx_library::layout::Frame& frame, std::string& out) {
  for (const auto& [pos, item] : frame.items()) {
    if (const auto* g = std::get_if<lanyx_library::layout::GroupItem>(&item.v)) collect_text(g->frame, out);
    if (const auto* t = std::get_if<lanyx_library::text::TextItem>(&item.v)) out += t->text.view();
  }
}

std::string document_text(const std::string& body) {
  lanyx_testing::TestWorld world(lanyx_library::LibraryBuilder(ROUTINES()).build());
  world.add_font_path("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  world.add_font_path(LANYX_MATH_TEST_FONT);
  world.add_source("/main.lnx",
                   "#set page(width: 300pt, height: auto)\n#set text(font: \"DejaVu Sans\", size: 10pt)\n"
                   "#show math.equation: set text(font: \"round math\")\n" +
                       body);
  auto r = compile(world);
  if (!r.output) return "error: " + test_support::messages(r.output.error()).front();
  std::string text;
  for (const auto& page : r.output->pages()) collect_text(page.frame, text);
  return text;
}

std::string replace_all(std::string s, const std::string& what, const std::string& with) {
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
    s.replace(at, what.size(), with);
  return s;
}

TEST(TextShowRules, ApplyOnceToEachPieceOfTextInEveryContainer) {
  struct Rule {
    const char* rules;
    const char* text;
    const char* shown;  // what `#par[…]` of the text shows
  };
  const Rule kRules[] = {
      {"#show regex(\"\\\\b\\\\w\"): it => upper(it.text)", "hello world again", "Hello World Again"},
      {"#show regex(\"^a\"): \"X\"", "aaa", "Xaa"},
      {"#show regex(\"a$\"): \"X\"", "aaa", "aaX"},
      // A pattern whose first match from where another rule's match ended
      // is empty does not apply there, though the rest of the text alone
      // would start with a non-empty match.
      {"#show \"b\": \"c\"\n#show regex(\"\\\\bx*\"): \"X\"", "bxx axx", "cxx axx"},
      // A match in the middle leaves pieces on both sides of it.
      {"#show regex(\"\\\\bw\"): \"W\"", "hello world again", "hello World again"},
      {"#show regex(\"\\\\Bl\"): \"L\"", "hello world again", "heLLo worLd again"},
      // A style ends a text: the piece of another style is searched on its
      // own, once, and the text after it again from its start.
      {"#show regex(\"\\\\b\\\\w\"): it => upper(it.text)", "hel#strong[lo] world", "HelLo World"},
      // Two rules on one text, each applied once.
      {"#show regex(\"^h\"): \"J\"\n#show regex(\"\\\\bw\"): \"W\"", "hello world", "Jello World"},
      // Output that the same rule would match again is left as it is.
      {"#show regex(\"\\\\ba\"): \"ab a\"", "a b", "ab a b"},
  };
  // Each container holds the text at `@`.
  const char* kContainers[] = {
      "@",
      "Intro.\n\n@\n\nOutro.",
      "- @",
      "- Intro.\n\n  @",
      "+ @",
      "/ Term: @",
      "#box[@]",
      "#block[@]",
      "#block[Intro.\n\n@]",
      "= @",
      "#quote(block: true)[@]",
      "#quote(block: true)[Intro.\n\n@]",
      "#table(columns: 1)[@]",
      "#grid(columns: 1)[Intro.\n\n@]",
      "Note#footnote[@]",
      "Note#footnote[Intro.\n\n@]",
      "#block[- #quote(block: true)[Intro.\n\n_@_]]",
      "#link(\"https://example.org\")[@]",
      "#smallcaps[@]",
      "#strong[@]",
      "#emph[@]",
      "Intro.\n\n#strong[@]",
      "#columns(2)[Intro.\n\n@]",
      "#align(center)[Intro.\n\n@]",
  };
  // Raw text and text in equations, where the container cannot take
  // `#par[…]` around the text.
  const char* kWhole[][2] = {
      {"`@`", "#par[`@`]"},
      {"Intro.\n\n`@`", "Intro.\n\n#par[`@`]"},
      {"$\"@\"$", "#par[$\"@\"$]"},
      {"Intro.\n\n$\"@\"$", "Intro.\n\n#par[$\"@\"$]"},
  };
  for (const Rule& rule : kRules) {
    std::string prefix = std::string(rule.rules) + "\n";
    for (const auto& whole : kWhole) {
      EXPECT_EQ(document_text(prefix + replace_all(whole[0], "@", rule.text)),
                document_text(prefix + replace_all(whole[1], "@", rule.text)))
          << rule.rules << "\nin: " << whole[0];
    }
  }
  for (const Rule& rule : kRules) {
    std::string prefix = std::string(rule.rules) + "\n";
    ASSERT_EQ(document_text(prefix + "#par[" + rule.text + "]"), rule.shown) << rule.rules;
    for (const char* container : kContainers) {
      std::string source = replace_all(container, "@", rule.text);
      // The same container with the text in `#par[…]`, under the same rules
      // (which may change the container's own text too).
      std::string around = document_text(prefix + replace_all(container, "@", "#par[" + std::string(rule.text) + "]"));
      EXPECT_EQ(document_text(prefix + source), around) << rule.rules << "\nin: " << container;
      EXPECT_NE(around.find(rule.shown), std::string::npos) << rule.rules << "\nin: " << container << "\n" << around;
    }
  }
}

}  // namespace
}  // namespace lanyx
