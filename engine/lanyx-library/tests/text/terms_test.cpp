// Translated terms: the bundle format, the built-in table and the lookup
// through the region, the language and English.
#include "lanyx_library/text/terms.hpp"

#include <gtest/gtest.h>

#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/layout/page.hpp"
#include "lanyx_library/model/table.hpp"
#include "lanyx_library/text/elem.hpp"

namespace lanyx_library::text::lang {
namespace {

constexpr std::string_view kKeys[] = {"figure",   "table",   "equation", "bibliography",
                                      "heading",  "outline", "raw",      "page",
                                      "footnote", "email",   "telephone"};

Lang L(std::string_view code) { return *parse_lang(code); }
std::optional<Region> R(std::string_view code) { return parse_region(code); }

TEST(Terms, LookupFallsBackThroughRegionLanguageAndEnglish) {
  struct Case {
    const char* lang;
    const char* region;
    const char* key;
    const char* term;
  };
  const Case cases[] = {
      {"fr", "CA", "email", "Courriel"},
      {"fr", "CA", "figure", "Fig."},
      {"fr", nullptr, "email", "E-mail"},
      {"pt", "PT", "heading", "Secção"},
      {"pt", "PT", "page", "página"},
      {"pt", "BR", "heading", "Seção"},
      {"zh", "TW", "outline", "目錄"},
      {"zh", nullptr, "outline", "目录"},
      {"fur", nullptr, "equation", "Equation"},
      {"gu", nullptr, "figure", "Figure"},
      {"gu", nullptr, "page", "પાનુ"},
      {"en", nullptr, "page", "page"},
      {"de", "AT", "outline", "Inhaltsverzeichnis"},
      {"xx", nullptr, "telephone", "Telephone"},
      {"ar", nullptr, "footnote", "Footnote"},
      {"ru", nullptr, "figure", "Рис."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(localized_str(L(c.lang), c.region ? R(c.region) : std::nullopt, c.key), c.term)
        << c.lang << " " << c.key;
  }
  EXPECT_EQ(localized_str(L("ku"), std::nullopt, "page"),
            localized_str(L("kmr"), std::nullopt, "page"));
}

TEST(Terms, EveryBundleParsesAndKeepsToTheKnownKeys) {
  auto bundles = language_bundles();
  ASSERT_EQ(bundles.size(), 100u);
  EXPECT_EQ(bundles.front().name, "af");
  EXPECT_EQ(bundles.back().name, "zh-TW");
  for (const auto& b : bundles) {
    auto map = parse_bundle_text(b.text);
    ASSERT_TRUE(map) << b.name << ": " << map.error();
    for (const auto& [key, term] : *map) {
      EXPECT_NE(std::find(std::begin(kKeys), std::end(kKeys), key), std::end(kKeys))
          << b.name << " " << key;
    }
    // Every key resolves, whatever the bundle leaves out.
    std::string_view name = b.name;
    size_t dash = name.find('-');
    auto region = dash == std::string_view::npos ? std::nullopt : R(name.substr(dash + 1));
    for (std::string_view key : kKeys)
      EXPECT_FALSE(localized_str(L(name.substr(0, dash)), region, key).empty());
  }
  EXPECT_EQ(parse_language_bundle(L("en"), std::nullopt)->size(), 11u);
  EXPECT_EQ(parse_language_bundle(L("fr"), R("CA"))->size(), 1u);
  EXPECT_TRUE(parse_language_bundle(L("de"), R("AT"))->empty());
}

TEST(Terms, BundleFormat) {
  struct Case {
    const char* text;
    const char* out;  // the map as "key=term;" in key order, or the error
  };
  const Case cases[] = {
      {"figure = Fig.\r\n# table =\n  # anything = goes\nequation = a = b\n",
       "equation=a = b;figure=Fig.;"},
      {"figure = Bild\ntable\n", "malformed translation file: line without \"=\""},
      {"figure =\n", "malformed translation file: empty translation value"},
      {"table = A\ntable = B\n", "malformed translation file: duplicate key"},
      {" = nameless\n", "=nameless;"},
  };
  for (const auto& c : cases) {
    auto map = parse_bundle_text(c.text);
    std::string out;
    if (map) {
      std::map<std::string_view, std::string_view> sorted(map->begin(), map->end());
      for (const auto& [k, v] : sorted) out += std::string(k) + "=" + std::string(v) + ";";
    } else {
      out = map.error();
    }
    EXPECT_EQ(out, c.out) << c.text;
  }
}

TEST(Terms, LocalNameFollowsTheTextLanguage) {
  Styles s;
  TextElem::set_property(s, TextElem::Field::lang, L("pt"));
  TextElem::set_property(s, TextElem::Field::region, R("PT"));
  constexpr LocalName kOutline{"outline"};
  EXPECT_EQ(kOutline.local_name_in(foundations::StyleChain(s)), "Índice");
  EXPECT_EQ(kOutline.local_name_in(foundations::StyleChain()), "Contents");
  EXPECT_EQ(kOutline.local_name(L("de"), std::nullopt), "Inhaltsverzeichnis");
}

TEST(Terms, PageNamesItselfInTheTextLanguage) {
  // The page counter's supplement ("Seite 3") comes from here.
  Styles s;
  TextElem::set_property(s, TextElem::Field::lang, L("de"));
  EXPECT_EQ(layout::PageElem::local_name_in(foundations::StyleChain(s)).view(), "Seite");
  EXPECT_EQ(layout::PageElem::local_name_in(foundations::StyleChain()).view(), "page");
}

TEST(Terms, TableNamesItselfInTheTextLanguage) {
  auto* name = model::TableElem::VTABLE.local_name;
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name(L("de"), nullptr).view(), "Tabelle");
  EXPECT_EQ(name(L("en"), nullptr).view(), "Table");
}

}  // namespace
}  // namespace lanyx_library::text::lang
