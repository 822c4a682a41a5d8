// The built-in archive: every style and locale parses, names and titles are
// as the archive table says.
#include "lanyx_csl/archive.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "../src/style_ast.hpp"
#include "lanyx_csl/driver.hpp"
#include "lanyx_csl/locale.hpp"

namespace lanyx_csl {
namespace {

TEST(Archive, EveryStyleParsesAsAnIndependentStyle) {
  ASSERT_EQ(BuiltinStyle::all().size(), 80u);
  for (auto s : BuiltinStyle::all()) {
    auto r = parse_style(s.text());
    auto* err = std::get_if<ParseError>(&r);
    EXPECT_EQ(err, nullptr) << s.names()[0] << ": " << (err ? err->display() : "");
    EXPECT_FALSE(s.title().empty()) << s.names()[0];
  }
}

TEST(Archive, NamesAliasesAndTitles) {
  std::set<std::string> seen;
  size_t names = 0;
  for (auto s : BuiltinStyle::all()) {
    for (auto n : s.names()) {
      EXPECT_TRUE(seen.insert(std::string(n)).second) << n;
      auto found = BuiltinStyle::by_name(n);
      ASSERT_TRUE(found) << n;
      EXPECT_EQ(found->index(), s.index());
      names++;
    }
  }
  EXPECT_EQ(names, 93u);
  struct Case {
    size_t index;
    std::vector<std::string_view> names;
  };
  const Case cases[] = {
      {0, {"alphanumeric"}},
      {11, {"american-psychological-association", "apa"}},
      {23, {"british-medical-journal", "bmj"}},
      {26, {"chicago-notes", "chicago-fullnotes"}},
      {29, {"cse-citation-sequence-brackets-8th-edition", "council-of-science-editors"}},
      {30, {"cse-name-year", "council-of-science-editors-author-date"}},
      {46, {"institute-of-electrical-and-electronics-engineers", "ieee"}},
      {52, {"modern-humanities-research-association-notes", "modern-humanities-research-association"}},
      {53, {"modern-language-association", "mla", "modern-language-association-8", "mla-8"}},
      {56, {"nlm-citation-sequence", "vancouver"}},
      {57, {"nlm-citation-sequence-superscript", "vancouver-superscript"}},
      {59, {"public-library-of-science", "plos"}},
      {79, {"turabian-fullnote-8"}},
  };
  for (auto& c : cases) {
    auto got = BuiltinStyle(c.index).names();
    EXPECT_EQ(std::vector<std::string_view>(got.begin(), got.end()), c.names) << c.index;
  }
  EXPECT_EQ(BuiltinStyle(23).title(), "BMJ");
  EXPECT_EQ(BuiltinStyle(22).title(), "Bristol University Press");
  EXPECT_FALSE(BuiltinStyle::by_name("APA"));
  EXPECT_FALSE(BuiltinStyle::by_name(""));
  EXPECT_TRUE(BuiltinStyle::by_name("deutsche-gesellschaft-f\xc3\xbcr-psychologie"));
}

TEST(Archive, EveryLocaleParses) {
  auto& locales = builtin_locales();
  ASSERT_EQ(locales.size(), 54u);
  for (auto& l : locales) {
    EXPECT_GT(l.data().terms.size(), 50u) << l.code();
    EXPECT_TRUE(l.data().text.present) << l.code();
  }
}

// A small fixed set of entries of the common types.
std::vector<Entry> sample_entries() {
  auto person = [](const char* family, const char* given) {
    Name n;
    n.family = family;
    n.given = given;
    return n;
  };
  auto date = [](int64_t y, int m) {
    Date d;
    DateParts p;
    p.year = y;
    p.month = m;
    p.has_year = true;
    d.start = p;
    return d;
  };
  std::vector<Entry> out(5);
  out[0].key = "book";
  out[0].type = "book";
  out[0].names["author"] = {person("Doe", "Jane"), person("van Roe", "Rick")};
  out[0].ordinary["title"] = RichText::parse("A <i>Book</i> about Things");
  out[0].ordinary["publisher"] = RichText::plain("Example Press");
  out[0].ordinary["publisher-place"] = RichText::plain("Bristol");
  out[0].dates["issued"] = date(2001, 0);
  out[1].key = "article";
  out[1].type = "article-journal";
  out[1].names["author"] = {person("Smith", "Ann"), person("Jones", "Bo"), person("Li", "Wei"), person("Ng", "Kim")};
  out[1].ordinary["title"] = RichText::plain("An Article");
  out[1].ordinary["container-title"] = RichText::plain("Journal of Examples");
  out[1].numbers["volume"] = "12";
  out[1].numbers["issue"] = "3";
  out[1].numbers["page"] = "100-110";
  out[1].ordinary["DOI"] = RichText::plain("10.1000/xyz");
  out[1].dates["issued"] = date(2019, 5);
  out[2].key = "chapter";
  out[2].type = "chapter";
  out[2].names["author"] = {person("Doe", "Jane")};
  out[2].names["editor"] = {person("Editor", "Ed")};
  out[2].ordinary["title"] = RichText::plain("A Chapter");
  out[2].ordinary["container-title"] = RichText::plain("Collected Works");
  out[2].numbers["page"] = "5-9";
  out[2].dates["issued"] = date(2001, 0);
  out[3].key = "report";
  out[3].type = "report";
  Name inst;
  inst.literal = "Institute of Things";
  out[3].names["author"] = {inst};
  out[3].ordinary["title"] = RichText::plain("Annual Report");
  out[3].numbers["number"] = "7";
  out[3].dates["issued"] = date(2020, 0);
  out[4].key = "web";
  out[4].type = "webpage";
  out[4].ordinary["title"] = RichText::plain("A Page");
  out[4].ordinary["URL"] = RichText::plain("https://example.com/page");
  out[4].dates["accessed"] = date(2024, 2);
  return out;
}

TEST(Archive, EveryStyleRendersCitationsAndBibliography) {
  auto entries = sample_entries();
  for (auto s : BuiltinStyle::all()) {
    Driver d;
    CitationRequest all{{}, &s.style(), std::nullopt, builtin_locales(), std::nullopt};
    for (auto& e : entries) {
      CitationItem it;
      it.entry = &e;
      all.items.push_back(it);
      CitationItem one = it;
      Locator l;
      l.value = "23";
      one.locator = l;
      d.citation({{one}, &s.style(), std::nullopt, builtin_locales(), std::nullopt});
    }
    d.citation(all);
    RunOutput out = d.finish({&s.style(), std::nullopt, builtin_locales()});
    ASSERT_EQ(out.citations.size(), entries.size() + 1) << s.names()[0];
    for (auto& c : out.citations) EXPECT_FALSE(plain_text(c.children).empty()) << s.names()[0];
    if (s.style().has_bibliography()) {
      ASSERT_TRUE(out.bibliography) << s.names()[0];
      EXPECT_EQ(out.bibliography->items.size(), entries.size()) << s.names()[0];
      for (auto& item : out.bibliography->items) EXPECT_FALSE(plain_text(item.content).empty()) << s.names()[0];
    } else {
      EXPECT_FALSE(out.bibliography) << s.names()[0];
    }
  }
}

}  // namespace
}  // namespace lanyx_csl
