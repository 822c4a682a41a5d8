// The YAML bibliography reader: each kind of field, each error with its
// line and column, the top-level rule and bounded alias expansion.
#include "lanyx_csl/yaml_bibliography.hpp"

#include <gtest/gtest.h>

#include "dump.hpp"

namespace lanyx_csl::yaml {
namespace {

std::string dump_all(std::string_view text) {
  auto r = read(text);
  if (auto* e = std::get_if<Error>(&r)) return "error: " + e->message;
  std::string out;
  for (const Entry& e : std::get<std::vector<Entry>>(r)) out += testing::dump(e);
  return out;
}

TEST(YamlBibliography, EachFieldKind) {
  const char* text = R"(
darwin:
  type: book
  title: On the <i>Origin</i> of $a^2$ costs \$5
  author:
    - family: Darwin
      given: Charles
    - Huxley, Thomas Henry
    - literal: Royal Society
    - family: Beethoven
      given: Ludwig
      non-dropping-particle: van
  issued: 1859-11-24
  accessed: {date-parts: [[2020, 1], [2020, 3]], circa: true}
  event-date: 2019/2020
  original-date: 2020~
  available-date: {season: 2, date-parts: [[2021]]}
  submitted: {literal: forthcoming}
  volume: 3
  page: 12-14
  language: en-GB
untyped:
  title: No type
)";
  EXPECT_EQ(dump_all(text),
            "@darwin book\n"
            "  author: [family=Darwin|given=Charles] [family=Huxley|given=Thomas Henry] [literal=Royal Society] "
            "[family=Beethoven|given=Ludwig|ndp=van]\n"
            "  accessed: 2020-1 / 2020-3 circa\n"
            "  available-date: 2021 season 2\n"
            "  event-date: 2019 / 2020\n"
            "  issued: 1859-11-24\n"
            "  original-date: 2020 circa\n"
            "  submitted: literal forthcoming\n"
            "  page: 12-14\n"
            "  page-first: 12\n"
            "  volume: 3\n"
            "  language: en-GB\n"
            "  title: On the <i>Origin</i> of <math>a^2</math> costs $5\n"
            "  (language en-GB)\n"
            "@untyped document\n"
            "  title: No type\n");
}

TEST(YamlBibliography, NamesAsTexts) {
  struct Case {
    const char* value;
    const char* names;
  };
  const Case cases[] = {
      {"Turing, Alan Mathison", "[family=Turing|given=Alan Mathison]"},
      {"Alan Mathison Turing", "[family=Turing|given=Alan Mathison]"},
      {"Plato", "[family=Plato]"},
      {"van Gogh, Vincent", "[family=Gogh|given=Vincent|ndp=van]"},
      {"Vincent van Gogh", "[family=Gogh|given=Vincent|ndp=van]"},
      {"Ludwig van der Waals", "[family=Waals|given=Ludwig|ndp=van der]"},
      {"Humboldt, Alexander von", "[family=Humboldt|given=Alexander|dp=von]"},
      {"King, Martin Luther, Jr.", "[family=King|given=Martin Luther|suffix=Jr.]"},
      // The family name is everything after the last lower-case particle;
      // before a family name of several words the particle is dropped.
      {"Jean de La Fontaine", "[family=La Fontaine|given=Jean|dp=de]"},
      {"Maria de los Angeles Garcia", "[family=Angeles Garcia|given=Maria|dp=de los]"},
      {"La Fontaine, Jean de", "[family=La Fontaine|given=Jean|dp=de]"},
      // A last word that is a suffix, with or without a comma.
      {"Sammy Davis Jr.", "[family=Davis|given=Sammy|suffix=Jr.]"},
      {"Sammy Davis, Jr.", "[family=Davis|given=Sammy|suffix=Jr.]"},
      {"Bill Gates III", "[family=Gates|given=Bill|suffix=III]"},
      {"Ludwig van Beethoven Sr.", "[family=Beethoven|given=Ludwig|ndp=van|suffix=Sr.]"},
      {"Davis, Sammy Jr.", "[family=Davis|given=Sammy|suffix=Jr.]"},
      {"Jr.", "[family=Jr.]"},
      // Every generational suffix, with or without the period, in capitals
      // or small letters; numerals in mixed case are names.
      {"John Smith IV", "[family=Smith|given=John|suffix=IV]"},
      {"Sammy Davis Jr", "[family=Davis|given=Sammy|suffix=Jr]"},
      {"Sammy Davis JR.", "[family=Davis|given=Sammy|suffix=JR.]"},
      {"Sammy Davis sr", "[family=Davis|given=Sammy|suffix=sr]"},
      {"Smith, John VIII", "[family=Smith|given=John|suffix=VIII]"},
      {"John Smith,IX", "[family=Smith|given=John|suffix=IX]"},
      // A numeral in small letters is a suffix after a comma or in a name in
      // small letters throughout; after capitalised words it is a word of
      // the name.
      {"John Smith, ii", "[family=Smith|given=John|suffix=ii]"},
      {"Smith, John, iii", "[family=Smith|given=John|suffix=iii]"},
      {"john smith iii", "[family=smith|ndp=john|suffix=iii]"},
      {"Nguyen Van vi", "[family=vi|given=Nguyen Van]"},
      {"John Smith ii", "[family=ii|given=John Smith]"},
      {"Sammy Davis jr.", "[family=Davis|given=Sammy|suffix=jr.]"},
      {"John Smith V", "[family=Smith|given=John|suffix=V]"},
      {"Smith, John, X", "[family=Smith|given=John|suffix=X]"},
      {"Jinping Xi", "[family=Xi|given=Jinping]"},
      {"Tuong Vi", "[family=Vi|given=Tuong]"},
      // A numeral of one letter after a given name alone is an initial or
      // the family name itself.
      {"Doe, Jane X", "[family=Doe|given=Jane X]"},
      {"Malcolm X", "[family=X|given=Malcolm]"},
      // Lower-case words only: the family name, split as the data reader
      // splits every family name.
      {"bell hooks", "[family=hooks|ndp=bell]"},
      // One name or a list of them, texts and mappings mixed.
      {"[\"Lovelace, Ada\", Charles Babbage, {literal: Royal Society}]",
       "[family=Lovelace|given=Ada] "
       "[family=Babbage|given=Charles] [literal=Royal Society]"},
      {"{family: Hopper, given: Grace}", "[family=Hopper|given=Grace]"},
  };
  for (const auto& c : cases) {
    std::string text = std::string("a:\n  author: ") + c.value + "\n";
    EXPECT_EQ(dump_all(text), std::string("@a document\n  author: ") + c.names + "\n") << c.value;
  }
  // Every numeral in small letters: a word of the name after capitalised
  // words, the suffix after a comma; in capitals the suffix either way.
  for (std::string numeral : {"ii", "iii", "iv", "v", "vi", "vii", "viii", "ix", "x"}) {
    auto author = [&](const std::string& name) { return dump_all("a:\n  author: " + name + "\n"); };
    EXPECT_EQ(author("Nguyen Van " + numeral), "@a document\n  author: [family=" + numeral + "|given=Nguyen Van]\n");
    EXPECT_EQ(author("Nguyen Van, " + numeral),
              "@a document\n  author: [family=Van|given=Nguyen|suffix=" + numeral + "]\n");
    std::string upper;
    for (char ch : numeral) upper += char(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(author("Nguyen Van " + upper), "@a document\n  author: [family=Van|given=Nguyen|suffix=" + upper + "]\n");
  }
}

// Years of one to four digits and negative years, the years before the
// common era, as texts and as date parts.
TEST(YamlBibliography, YearsOfAnyLengthAndBeforeTheCommonEra) {
  struct Case {
    const char* value;
    const char* date;
  } cases[] = {
      {"950", "950"},
      {"-350", "-350"},
      {"7", "7"},
      {"0950-03-04", "950-3-4"},
      {"-44-03-15", "-44-3-15"},
      {"-8/17", "-8 / 17"},
      {"{date-parts: [[-350]]}", "-350"},
  };
  for (const auto& c : cases) {
    std::string text = std::string("a:\n  issued: ") + c.value + "\n";
    EXPECT_EQ(dump_all(text), std::string("@a document\n  issued: ") + c.date + "\n") << c.value;
  }
}

TEST(YamlBibliography, TopLevelMustBeAMapping) {
  EXPECT_EQ(dump_all(""), "");
  EXPECT_EQ(dump_all("# only a comment\n"), "");
  EXPECT_EQ(dump_all("~\n"), "");
  // BibLaTeX after a line of text reads as one YAML scalar.
  for (const char* text : {"Exported references\n@book{key, title = {BibLaTeX}}\n", "- a\n- b\n", "just text"}) {
    auto r = read(text);
    ASSERT_TRUE(std::holds_alternative<Error>(r)) << text;
    EXPECT_EQ(std::get<Error>(r).message, "bibliography must be a mapping from keys to entries") << text;
  }
}

TEST(YamlBibliography, ErrorsAtTheirPosition) {
  struct Case {
    const char* text;
    size_t line, column;
    const char* message;
  };
  const Case cases[] = {
      {"a:\n  titel: Typo\n", 1, 2, "unknown field `titel`"},
      {"a:\n  type: bok\n", 1, 8, "unknown entry type `bok`"},
      {"a: just a string\n", 0, 3, "an entry must be a mapping from fields to values"},
      {"a:\n  author: ~\n", 1, 10,
       "expected a name or a list of names: a text \"Family, Given\" or \"Given Family\", or a mapping of "
       "`family`, `given`, `dropping-particle`, `non-dropping-particle`, `suffix` and `literal`"},
      {"a:\n  author:\n    - famly: Darwin\n", 2, 6, "unknown name part `famly`"},
      {"a:\n  author:\n    - [Darwin]\n", 2, 6,
       "expected a name: a text \"Family, Given\" or \"Given Family\", or a mapping of `family`, `given`, "
       "`dropping-particle`, `non-dropping-particle`, `suffix` and `literal`"},
      {"a:\n  author: [Darwin, \" , \"]\n", 1, 19,
       "expected a name: a text \"Family, Given\" or \"Given Family\", or a mapping of `family`, `given`, "
       "`dropping-particle`, `non-dropping-particle`, `suffix` and `literal`"},
      {"a:\n  issued: 2021-13\n", 1, 10, "date out of range"},
      {"a:\n  issued: next year\n", 1, 10, "malformed date"},
      {"a:\n  issued: \"-\"\n", 1, 10, "malformed date"},
      {"a:\n  issued: 95x\n", 1, 10, "malformed date"},
      {"a:\n  issued: 950-5\n", 1, 10, "malformed date"},
      {"a:\n  issued: -350-13\n", 1, 10, "date out of range"},
      {"a:\n  title: T\n  issued: 12345678901\n", 2, 10, "date out of range"},
      {"a:\n  issued: {date-parts: [[2021, 14]]}\n", 1, 31, "date out of range"},
      {"a:\n  issued: {year: 2021}\n", 1, 11, "unknown date field `year`"},
      {"a:\n  title: [x]\n", 1, 9, "expected a string"},
      {"a:\n  volume: {x: 1}\n", 1, 10, "expected a number or a string"},
      {"a: {title: [unclosed\n", 1, 0, "while parsing a flow sequence, did not find expected ',' or ']'"},
  };
  for (const auto& c : cases) {
    auto r = read(c.text);
    ASSERT_TRUE(std::holds_alternative<Error>(r)) << c.text;
    const Error& e = std::get<Error>(r);
    EXPECT_EQ(e.message, c.message) << c.text;
    EXPECT_TRUE(e.has_position);
    EXPECT_EQ(e.line, c.line) << c.text;
    EXPECT_EQ(e.column, c.column) << c.text;
  }
}

TEST(YamlBibliography, AliasesAreBounded) {
  // Each level doubles the one before: a few lines that would expand to
  // millions of nodes.
  std::string bomb = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
  char prev = 'a';
  for (char c = 'b'; c <= 'j'; c++, prev++)
    bomb += std::string(1, c) + ": &" + c + " [*" + prev + ", *" + prev + ", *" + prev + ", *" + prev + "]\n";
  auto r = read(bomb);
  ASSERT_TRUE(std::holds_alternative<Error>(r));
  EXPECT_EQ(std::get<Error>(r).message, "aliases expand to too many nodes");

  // Aliases within the bound work as copies.
  auto ok = read("base: &b {type: book, title: Shared}\ncopy: *b\n");
  ASSERT_TRUE(std::holds_alternative<std::vector<Entry>>(ok));
  EXPECT_EQ(std::get<std::vector<Entry>>(ok).size(), 2u);
}

TEST(YamlBibliography, DeepNestingIsAnError) {
  std::string deep = "a: " + std::string(200, '[') + std::string(200, ']') + "\n";
  auto r = read(deep);
  ASSERT_TRUE(std::holds_alternative<Error>(r));
  EXPECT_EQ(std::get<Error>(r).message, "nesting too deep");
}

}  // namespace
}  // namespace lanyx_csl::yaml
