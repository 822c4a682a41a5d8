// The built-in archive: every style and locale parses, names and titles are
// as the archive table says.
#include "lanyx_csl/archive.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "../src/style_ast.hpp"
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

}  // namespace
}  // namespace lanyx_csl
